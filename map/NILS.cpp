/*
 * Finds the grazing-land polygons that contain each plot and writes their type into one field per
 * season of a copied plot layer. Execute runs the steps in a fixed order: PrepareFiles opens the
 * layers and creates the empty output, classify fills it, and replaceOutput moves the saved files
 * into place. The steps share their layers and paths through the members, so none of them works
 * alone. A cancel or a missing input ends in a plain false, while later failures travel as
 * exceptions to Execute, which tells the user.
 */
#include "map/NILS.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The field of a grazing-land layer that names the season a polygon applies to.
const QString kArstidsL = QStringLiteral("ArstidsL");
// What a season field gets when no polygon for that season contains the plot.
const QString kOutside = QStringLiteral("-");

// Opens a file as a vector layer or throws. The type is tested while the first pointer still owns
// the layer, so nothing leaks on the throw; a null from the factory fails the same test and gives
// the same message.
std::unique_ptr<TGIS_LayerVector> openVector(const QString &sPath) {
  std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(sPath).completeBaseName(), sPath);
  if (!dynamic_cast<TGIS_LayerVector *>(lay.get()))
    throw Exception(QStringLiteral("%1 är inget vektorskikt").arg(QDir::toNativeSeparators(sPath)));
  std::unique_ptr<TGIS_LayerVector> vec(static_cast<TGIS_LayerVector *>(lay.release()));
  vec->Open();
  return vec;
}

}  // namespace

TzkNILS::TzkNILS(QObject *Owner) : QObject(Owner) {}

// The layers are closed before the temporary folder is removed, because the output layer may still
// have files open in it. The output path is empty when no run got past the input checks, and then
// there is nothing to clean up.
TzkNILS::~TzkNILS() {
  FlayNILSShape.reset();
  FlayNILSShapeOut.reset();
  FlayBeteShape.reset();
  FlayKarnShape.reset();
  FlayNyckelShape.reset();
  FTempDir.reset();
  if (!FsNILSShapeOut.isEmpty()) TzkDefs::LayerDeleteTempFiles(FsNILSShapeOut);
}

QString TzkNILS::OutputPathOf(const QString &sNILSShape) {
  // Only the last extension is dropped: "plots.2020.shp" gives "plots.2020 BeteslandsTyp.shp" in
  // the same folder.
  const QFileInfo fi(sNILSShape);
  return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(" BeteslandsTyp.shp"));
}

QString TzkNILS::AskFileName() {
  TFileQuestion q;
  q.Filter = QStringLiteral("Shape|*.shp|Alla|*.*");
  q.DefaultExt = QStringLiteral("shp");
  const TFileAnswer a = Questions().OpenFile(q);
  // A cancel and an empty selection both give an empty string, which PrepareFiles takes as a
  // cancel.
  return a.Accepted && !a.Files.isEmpty() ? a.Files.first() : QString();
}

bool TzkNILS::Execute() {
  try {
    if (!PrepareFiles()) return false;
    classify();
    // Saved and closed before the move, so that the files are complete and no longer held open
    // when replaceOutput renames them.
    FlayNILSShapeOut->SaveAll();
    FlayNILSShapeOut.reset();
    replaceOutput();
  } catch (const std::exception &e) {
    // Nothing of a broken run reaches the output's place: the earlier output stays.
    FlayNILSShapeOut.reset();
    FTempDir.reset();
    MessageDlgLocalized(TxtFailed().arg(ExceptionMessage(e)), mtError, {mbOK});
    return false;
  }
  return true;
}

bool TzkNILS::PrepareFiles() {
  FsNILSShape = AskFileName();
  if (FsNILSShape.isEmpty()) return false;
  const QString exportDir = zkDefs ? zkDefs->ExportDir() : QString();
  FsBeteShape = QDir(exportDir).filePath(QStringLiteral("Alla bete.shp"));
  FsKarnShape = QDir(exportDir).filePath(QStringLiteral("Alla karn.shp"));
  FsNyckelShape = QDir(exportDir).filePath(QStringLiteral("Alla nyckel.shp"));
  // All missing files are gathered into one message. With an empty export folder the names would
  // point into the working directory, so the check then fails without looking at the disk.
  QStringList missing;
  for (const QString &f : {FsNILSShape, FsBeteShape, FsKarnShape, FsNyckelShape})
    if (exportDir.isEmpty() || !QFileInfo(f).isFile()) missing << TxtMissingFile().arg(QDir::toNativeSeparators(f));
  if (!missing.isEmpty()) {
    MessageDlgLocalized(missing.join(QLatin1Char('\n')), mtError, {mbOK});
    return false;
  }
  FlayNILSShape = openVector(FsNILSShape);
  FlayBeteShape = openVector(FsBeteShape);
  FlayKarnShape = openVector(FsKarnShape);
  FlayNyckelShape = openVector(FsNyckelShape);
  // classify searches these three by a small box for every plot, which the spatial index speeds
  // up. The plots themselves are read once from start to end and need none.
  for (TGIS_LayerVector *lay : {FlayBeteShape.get(), FlayKarnShape.get(), FlayNyckelShape.get()}) lay->SetUseRTree(true);

  FsNILSShapeOut = OutputPathOf(FsNILSShape);
  // The new output is written into a folder beside the final one and moved in when complete.
  FTempDir = std::make_unique<QTemporaryDir>(QFileInfo(FsNILSShapeOut).dir().filePath(QStringLiteral(".NILS-XXXXXX")));
  if (!FTempDir->isValid())
    throw Exception(QStringLiteral("kan inte skriva i mappen %1").arg(QDir::toNativeSeparators(QFileInfo(FsNILSShapeOut).path())));
  // The file keeps its final name inside the temporary folder, because replaceOutput picks the
  // files to move by that name.
  FsNILSShapeNew = QDir(FTempDir->path()).filePath(QFileInfo(FsNILSShapeOut).fileName());

  // The output takes over shape kinds, dimension, reference system and fields from the plots.
  // Their fields are imported before the season fields are added, so that the search below can
  // find a season field that is already there.
  const TGIS_LayerVector &plots = *FlayNILSShape;
  auto out = std::make_unique<TGIS_LayerSHP>();
  out->SetSupportedShapes(plots.SupportedShapes());
  out->SetDefaultDimension(plots.DefaultDimension());
  out->Build(FsNILSShapeNew, GisNoWorld(), plots.DefaultShapeType(), plots.DefaultDimension());
  out->SetCS(plots.CS());
  out->ImportStructure(plots);
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  for (int i = 0; i < arstider.Count(); ++i) {
    const QString name = arstider.ItemsGet(i)->DirNamn();
    // A plot file that is itself an earlier output has the season fields already.
    if (out->FindField(name) < 0) out->AddField(name, TGIS_FieldType::String, 16, 0);
  }
  FlayNILSShapeOut = std::move(out);
  return true;
}

void TzkNILS::classify() {
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  // One grazing-land layer that can be used, with the text it writes. The layer is borrowed from
  // the members.
  struct Source {
    TGIS_LayerVector *Layer;
    QString Value;
    // The plot's point in this layer's system, when that differs from the plots'.
    std::shared_ptr<TGIS_CSCoordinateSystem> CS;
  };
  std::vector<Source> sources;
  // In this order, so that a core area wins over pasture and a key area over both.
  const std::array<std::pair<TBeteslandsTyp, TGIS_LayerVector *>, 3> order{
      {{bltBete, FlayBeteShape.get()}, {bltKarn, FlayKarnShape.get()}, {bltNyckel, FlayNyckelShape.get()}}};
  const auto plotCS = FlayNILSShape->CS();
  for (const auto &[bt, lay] : order) {
    const TzkBetesLandsTyp *typ = typer.Find(bt);
    // A layer whose type is unknown or that lacks the season field is left out; the others still
    // count.
    if (!typ || lay->FindField(kArstidsL) < 0) continue;
    std::shared_ptr<TGIS_CSCoordinateSystem> cs;
    // Set only when both systems are known and their codes differ. Otherwise the coordinates are
    // compared as they stand.
    if (plotCS && lay->CS() && plotCS->EPSG() != lay->CS()->EPSG()) cs = lay->CS();
    sources.push_back({lay, typ->DirNamn(), cs});
  }
  std::vector<QString> fields;
  // A season has the same index in fields, in values and in the answer of seasonIndex.
  for (int i = 0; i < arstider.Count(); ++i) fields.push_back(arstider.ItemsGet(i)->DirNamn());
  // Looks the name up without surrounding blanks and then finds the position of that same object
  // in the list; -1 for an unknown season.
  const auto seasonIndex = [&arstider](const QString &sNamn) {
    const TzkArstid *at = arstider.Find(sNamn.trimmed());
    for (int i = 0; at && i < arstider.Count(); ++i)
      if (arstider.ItemsGet(i) == at) return i;
    return -1;
  };

  std::vector<QString> values(fields.size());
  for (TGIS_Shape *plot : FlayNILSShape->Loop()) {
    // The plot is copied before the search, so a plot without geometry still gets its row, with
    // "-" for each season.
    TGIS_Shape *out = FlayNILSShapeOut->AddShape(*plot, true);
    std::fill(values.begin(), values.end(), kOutside);
    if (!plot->IsEmpty()) {
      // Only the first point decides, also for a shape with several points.
      const TGIS_Point P = plot->GetFirstPoint();
      for (const Source &src : sources) {
        const TGIS_Point p = src.CS ? plotCS->ToCS(*src.CS, P) : P;
        // The box only narrows the search; IsPointInside decides. A point at 500, 800 searches 490
        // to 510 and 790 to 810, in the units of the grazing-land layer.
        const TGIS_Extent box = GisExtent(p.X - 10, p.Y - 10, p.X + 10, p.Y + 10);
        for (TGIS_Shape *poly : src.Layer->Loop(box)) {
          if (!poly->IsPointInside(p)) continue;
          const int i = seasonIndex(poly->GetFieldAsString(kArstidsL));
          // The loops do not stop at a hit, so a later one overwrites an earlier one for the same
          // season. A plot in pasture for seasons 0 and 1 and in a key area for season 0 ends with
          // the key type in 0, pasture in 1 and "-" in the rest.
          if (i >= 0) values[size_t(i)] = src.Value;
        }
      }
    }
    // Every season field is written, which also clears old values copied from a plot file that was
    // an earlier output.
    for (size_t i = 0; i < fields.size(); ++i) out->SetField(fields[i], values[i]);
  }
}

void TzkNILS::replaceOutput() {
  // The new output moves beside the earlier one under a temporary name and replaces it as one
  // set, so that a crash leaves the one or the other whole.
  const QFileInfo out(FsNILSShapeOut);
  const QString base = out.dir().filePath(out.completeBaseName());
  const QString tempBase = GisTempBesideBase(FsNILSShapeOut);
  // Starts with the known companion files and the index file; the loop adds any other extension
  // this run has written.
  QStringList exts = TGIS_LayerSHP::CompanionExtensions();
  exts << QStringLiteral(".shp.rtree");
  const QString prefix = out.completeBaseName() + QLatin1Char('.');
  for (const QFileInfo &f : QDir(FTempDir->path()).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (!f.fileName().startsWith(prefix)) continue;
    // Keeps the dot and everything after it: "plots BeteslandsTyp.shp.rtree" gives ".shp.rtree".
    const QString ext = f.fileName().mid(prefix.size() - 1);
    if (!exts.contains(ext)) exts << ext;
    if (!QFile::rename(f.absoluteFilePath(), tempBase + ext)) {
      // Files already moved in this loop are removed again, and the earlier output has not been
      // touched yet.
      GisRemoveFileSet(tempBase, exts);
      throw Exception(QStringLiteral("kan inte skriva %1").arg(QDir::toNativeSeparators(base + ext)));
    }
  }
  try {
    GisReplaceFileSet(base, tempBase, exts);
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("kan inte ersätta %1 (%2)").arg(QDir::toNativeSeparators(FsNILSShapeOut), e.Message()));
  }
  // Removes the temporary folder, now that its files have been moved out.
  FTempDir.reset();
}
