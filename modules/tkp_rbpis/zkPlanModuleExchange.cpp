/*
 * Packs plan objects as shapefiles with their documents into a zip, and loads such a zip back to
 * be compared and imported. The position of a kind in FDesc.Kinds ties everything together:
 * package file, preview layer, local layer and database table are found by the same index. Compare
 * runs ReplicaValidate, whose ReplicaAction and Replica results importObject then relies on, so a
 * comparison has to come before ImportOwn. ImportOwn changes the local layers within an edit
 * history transaction, while Replace swaps a sameby's rows directly in the database inside an
 * SQLite transaction. Export and Load share one work folder that each empties first, and the steps
 * report to the user through FLog.
 */
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"

#include "core/zkDefs.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"
#include "modules/tkp_rbpis/zkPlanModuleDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkBeskrText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// In a loaded package this field holds the sender's edit action as an integer; importObject writes
// the local action into the same field of the own layer.
const QString kOrig = QStringLiteral("ORIG_ID");
const QString kGUID = QStringLiteral("GUID");
// The value 2 marks a deleted row: importObject writes it for deletions and hides shapes that
// carry it.
const QString kBorttag = QStringLiteral("Borttag");
// Must equal the number of names in BeskrFields, since exportObject uses one index for both the
// fields and the pieces.
constexpr int kPieces = 5;

// Copies a feature's documents folder (named by its GUID) into sDstDir.
void copyFeatureDocs(TzkFeature *f, const QString &sDstDir) {
  const QString folder = f->DocsFolder();
  // A feature without a documents folder is normal and is passed over without a message, as is an
  // empty destination.
  if (folder.isEmpty() || !QFileInfo(folder).isDir() || sDstDir.isEmpty()) return;
  TzkFeatureDocs docs;
  docs.BuildList(folder);
  docs.CopyDocs(sDstDir);
}

// A feature's depth below the container.
int depthOf(const TzkFeature *f, const TzkFeature *Container) {
  // A direct child of the container gives 0 and its child 1. When the container is not among the
  // ancestors, the count runs up to the topmost feature.
  int d = 0;
  for (const TzkFeature *p = f->Parent(); p && p != Container; p = p->Parent()) ++d;
  return d;
}

// Gives the size of the list when the layer is not in it, so the result has to be checked against
// a size before it is used as an index.
size_t indexOf(const std::vector<TGIS_LayerVector *> &Layers, const TGIS_LayerVector *lay) {
  return size_t(std::find(Layers.begin(), Layers.end(), lay) - Layers.begin());
}

}  // namespace

// The order matters: BeskrPieces fills the fields in this order and BeskrJoin reads them back in
// it.
QStringList TzkPlanModuleExchange::BeskrFields() {
  return {QStringLiteral("Beskr"), QStringLiteral("Beskr1"), QStringLiteral("Beskr2"), QStringLiteral("Beskr3"),
          QStringLiteral("Beskr4")};
}

// Cuts the text into consecutive pieces that each fit one field, dropping nothing between them, so
// that joining them gives the text back as far as five pieces reach. What is left after the fifth
// is not returned; exportObject compares lengths to find that out.
QStringList TzkPlanModuleExchange::BeskrPieces(const QString &sText) {
  QStringList pieces;
  qsizetype pos = 0;
  while (pos < sText.size() && pieces.size() < kPieces) {
    // Asks for the first piece of what remains, because the cut may be moved back below and the
    // next piece must then start from the moved position.
    qsizetype len = TzkBeskrText::Pieces(sText.mid(pos), 1).front().size();
    // A dBase text loses the blanks at its ends: no piece is cut next to a blank.
    const qsizetype full = len;
    // The last piece has no cut after it and keeps its length. For others the cut moves back until
    // letters stand on both sides: if four characters fit, "abc def" would be cut after the blank,
    // then after "c", and ends up after "b", giving "ab", "c de" and "f". The surrogate test keeps
    // both halves of a character outside the basic plane in one field.
    if (pos + len < sText.size())
      while (len > 1 && (sText[pos + len - 1].isSpace() || sText[pos + len].isSpace() ||
                         sText[pos + len - 1].isHighSurrogate()))
        --len;
    // When blanks push the cut back to a single character, the full length is used after all, so
    // that one of the five pieces is not spent on one letter.
    if (len <= 1) len = full;
    pieces << sText.mid(pos, len);
    pos += len;
  }
  while (pieces.size() < kPieces) pieces << QString();
  // The list has five entries whatever the length of the text, with empty strings at the end, so
  // short texts also clear the fields they do not need.
  return pieces;
}

// Joins without a separator, because the pieces were cut without removing anything. Fields the
// layer lacks are skipped, so a source with Beskr alone gives that text unchanged, and a null
// shape gives an empty string.
QString TzkPlanModuleExchange::BeskrJoin(const TGIS_Shape *Shp) {
  QString s;
  if (!Shp) return s;
  for (const QString &f : BeskrFields())
    if (Shp->FindField(f) >= 0) s += Shp->GetFieldAsString(f);
  return s;
}

TzkPlanModuleExchange::TzkPlanModuleExchange(TzkExchangeDescription Desc, TzkSplash &Progress)
    : FDesc(std::move(Desc)), FProgress(Progress) {}
TzkPlanModuleExchange::~TzkPlanModuleExchange() = default;

// The folder depends on the description alone, so two exchanges with the same WorkName, or the
// same Prefix and no WorkName, use the same one.
QString TzkPlanModuleExchange::TempDir() const {
  const QString name = FDesc.WorkName.isEmpty() ? FDesc.Prefix + QStringLiteral("ImpExp") : FDesc.WorkName;
  return zkDefs->TempDir() + QLatin1Char('/') + name;
}

// The pointers are borrowed from FlayPreview and become invalid at the next loadPreview or
// freePreview.
std::vector<TGIS_LayerVector *> TzkPlanModuleExchange::PreviewLayers() const {
  std::vector<TGIS_LayerVector *> out;
  for (const auto &l : FlayPreview) out.push_back(l.get());
  return out;
}

// Old files must go first: Export zips the whole folder, and Load looks for files in it by name,
// so leftovers would be taken for part of the package. Whatever an earlier Load unpacked here,
// documents included, is gone afterwards.
QString TzkPlanModuleExchange::recreateTempDir() const {
  const QString dir = TempDir();
  if (QFileInfo::exists(dir)) TzkDefs::DelTree(dir);
  QDir().mkpath(dir);
  return dir;
}

QString TzkPlanModuleExchange::DefaultFileName(const QString &sDir, const QString &sName, const QString &sExt) const {
  return sDir + QLatin1Char('/') + FDesc.Prefix + QLatin1Char(' ') + TzkDefs::Name2FileName(sName) + QLatin1Char(' ') +
         TzkDefs::OutPutTimeStamp() + sExt;
}

// ---- export

QString TzkPlanModuleExchange::defaultPackageName(const QString &sName) const {
  return DefaultFileName(zkDefs->ExportDir(), sName, QStringLiteral(".zip"));
}

// Accepts a package only with one layer for every kind, since the layers are later found by the
// kind's index. Otherwise the preview is left empty and false is returned.
bool TzkPlanModuleExchange::loadPreview(const QString &sZip, const std::function<TzkPlanModuleLayer *(size_t)> &Make) {
  FlayPreview = Load(sZip, Make);
  if (FlayPreview.size() == FDesc.Kinds.size()) return true;
  FlayPreview.clear();
  return false;
}

void TzkPlanModuleExchange::freePreview() { FlayPreview.clear(); }

void TzkPlanModuleExchange::logExportStart(const QString &sWhat, const QString &sZip) {
  FLog << QStringLiteral("Export av ") + sWhat << QStringLiteral("Export sparas i  ") + QDir::toNativeSeparators(sZip)
       << QStringLiteral("Export startad ...");
}

// Creates one shapefile per kind, writes the objects below each root, adds the sameby's own
// documents folder and zips the result. The roots themselves are containers and are not written;
// null roots are skipped. Show must be in the order of the kinds.
void TzkPlanModuleExchange::Export(const std::vector<TzkFeature *> &Roots, const QString &sExtId, const std::vector<TGIS_LayerVector *> &Show,
                                   TzkImpExpReceiver Receiver, int iEPSG, const QString &sDocsDir, const QString &sZip) {
  const QString work = recreateTempDir();
  std::vector<std::unique_ptr<TGIS_LayerSHP>> files;
  std::vector<TGIS_LayerVector *> filePtrs;
  for (size_t i = 0; i < FDesc.Kinds.size(); ++i) {
    const TzkExchangeKind &kind = FDesc.Kinds[i];
    // A kind without a display layer still gets its file, with just the Beskr fields, because
    // loadFromShapes refuses a package where one of the files is missing.
    files.push_back(CreateFile(work + QLatin1Char('/') + kind.File + QStringLiteral(".shp"), kind.Shape,
                               i < Show.size() ? Show[i] : nullptr, iEPSG));
    filePtrs.push_back(files.back().get());
  }
  for (TzkFeature *root : Roots)
    if (root) exportChildren(root, Show, filePtrs, Receiver, sDocsDir, work);
  const QString byDocs = TzkPlanModuleDB::SameByDocsFolder(sDocsDir, sExtId);
  if (!byDocs.isEmpty() && QFileInfo(byDocs).isDir()) TzkPlanModuleDB::CopyFolder(byDocs, work + QLatin1Char('/') + sExtId);
  // The files must be saved and closed before zipping, or the archive could get incomplete ones.
  for (auto &lay : files) FinishFile(std::move(lay));
  // The archive takes the place of an earlier package only once it is complete: a zip that
  // fails leaves that one as it was.
  zkDefs->ZipDir(sZip, work);
}

// Copies the field layout of Source with text fields narrowed to what dBase holds, then adds the
// Beskr fields that Source does not have, so a long description can be spread over them.
std::unique_ptr<TGIS_LayerSHP> TzkPlanModuleExchange::CreateFile(const QString &sPath, TGIS_ShapeType Shape,
                                                                 TGIS_LayerVector *Source, int iEPSG) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->Build(sPath, GisNoWorld(), Shape);
  lay->SetCSByEPSG(iEPSG);
  if (Source)
    for (int k = 0; k < Source->FieldCount(); ++k) {
      const TGIS_FieldInfo &fi = Source->FieldInfo(k);
      // A dBase text holds at most 254 bytes.
      const int width = fi.FieldType == TGIS_FieldType::String ? std::min(fi.Width, TzkBeskrText::FieldWidth) : fi.Width;
      lay->AddField(fi.Name, fi.FieldType, width, fi.Decimals);
    }
  for (const QString &f : BeskrFields())
    if (lay->FindField(f) < 0) lay->AddField(f, TGIS_FieldType::String, TzkBeskrText::FieldWidth);
  return lay;
}

// Takes ownership of the file, saves and closes it. The path is read first because the layer is
// already freed when its temporary files are deleted.
void TzkPlanModuleExchange::FinishFile(std::unique_ptr<TGIS_LayerSHP> File) {
  if (!File) return;
  const QString path = File->Path();
  bool any = false;
  // Looks only for a first shape: an extent is calculated from shapes, so a file without any gets
  // GisNoWorld instead.
  for (TGIS_Shape *shp : File->Loop()) {
    (void)shp;
    any = true;
    break;
  }
  if (any) File->RecalcExtent();
  else File->SetExtent(GisNoWorld());
  File->SaveAll();
  File.reset();
  TzkDefs::LayerDeleteTempFiles(path);
}

// Walks the tree downwards and writes each object to the file of its own layer's kind. When an
// object is not exported, nothing below it is either, so no child arrives in the package without
// its parent.
void TzkPlanModuleExchange::exportChildren(TzkFeature *Parent, const std::vector<TGIS_LayerVector *> &Show,
                                           const std::vector<TGIS_LayerVector *> &Files, TzkImpExpReceiver Receiver,
                                           const QString &sDocsDir, const QString &sWork) {
  for (int i = 0; i < Parent->Count(); ++i) {
    TzkFeature *f = Parent->Features(i);
    const size_t k = indexOf(Show, f->Layer());
    // Objects from a layer that is not among the exported ones are left out together with what
    // lies below them.
    if (k >= Files.size()) continue;
    if (exportObject(f, Show[k], Files[k], Receiver, sDocsDir, sWork))
      exportChildren(f, Show, Files, Receiver, sDocsDir, sWork);
  }
}

// Returns the shape written, or null when the object is left out or failed, which makes
// exportChildren skip its children. An external receiver gets neither deleted objects nor the
// features' documents; an internal one gets both, so that deletions can be imported too.
TGIS_Shape *TzkPlanModuleExchange::exportObject(TzkFeature *f, TGIS_LayerVector *layShow, TGIS_LayerVector *layFile,
                                                TzkImpExpReceiver Receiver, const QString &sDocsDir, const QString &sWork) {
  if (Receiver == iemExternal && f->Deleted()) return nullptr;
  try {
    TGIS_Shape *src = layShow->GetShape(f->UId());
    if (!src) return nullptr;
    TGIS_Shape *dst = layFile->CreateShape(layFile->DefaultShapeType());
    zkDefs->CopyGeometry(src, dst);
    for (int i = 0; i < layFile->FieldCount(); ++i) {
      const QString name = layFile->FieldInfo(i).Name;
      if (layShow->FindField(name) >= 0) dst->SetField(name, src->GetField(name));
    }
    // The loop above has copied Beskr as one field; the whole text is read from the source again
    // here and the five pieces overwrite that copy.
    const QString text = src->GetFieldAsString(QStringLiteral("Beskr"));
    const QStringList pieces = BeskrPieces(text);
    const QStringList fields = BeskrFields();
    for (int i = 0; i < fields.size(); ++i) dst->SetField(fields[i], pieces[i]);
    // Letters of two bytes or more make the five pieces hold less: the user hears what is left out.
    if (const qsizetype held = pieces.join(QString()).size(); held < text.size())
      FLog << QStringLiteral("Beskrivningen av %1 ryms inte i paketet: bara de första %2 av %3 tecken kommer med")
                  .arg(f->DisplayName(), QString::number(held), QString::number(text.size()));
    if (Receiver == iemInternal && !sDocsDir.isEmpty()) copyFeatureDocs(f, sWork);
    return dst;
  } catch (const std::exception &e) {
    FLog << QStringLiteral("Kunde ej exportera: %1").arg(ExceptionMessage(e));
    return nullptr;
  }
}

// ---- loading a package

std::vector<std::unique_ptr<TzkPlanModuleLayer>> TzkPlanModuleExchange::Load(
    const QString &sZip, const std::function<TzkPlanModuleLayer *(size_t)> &Make) {
  // Prefers the database file in the package and falls back on the shapefiles when it is missing
  // or unreadable. Layers read before a database failure are dropped first, since the shapefiles
  // supply every kind anew. An empty list means that neither could be read.
  std::vector<std::unique_ptr<TzkPlanModuleLayer>> layers;
  const QString work = recreateTempDir();
  zkDefs->UnZip(sZip, work);
  const QString db = work + QLatin1Char('/') + FDesc.DBFileName;
  if (QFileInfo::exists(db) && loadFromDB(db, layers, Make)) return layers;
  layers.clear();
  loadFromShapes(work, layers, Make);
  return layers;
}

bool TzkPlanModuleExchange::loadFromDB(const QString &sDB, std::vector<std::unique_ptr<TzkPlanModuleLayer>> &Layers,
                                       const std::function<TzkPlanModuleLayer *(size_t)> &Make) {
  try {
    for (size_t i = 0; i < FDesc.Kinds.size(); ++i) {
      TGIS_LayerSQLite table;
      table.SetSQLParameter(QStringLiteral("Sqlite"), sDB);
      table.SetSQLParameter(QStringLiteral("Layer"), FDesc.Kinds[i].File);
      table.Open();
      // Only a file of this program has the bookkeeping fields the objects are known by.
      for (const QString &f : {kGUID, kBorttag, QStringLiteral("SamebyId")})
        if (table.FindField(f) < 0) throw Exception(FDesc.Kinds[i].File);
      // Make hands over a new layer, owned here from this point, so it is freed if the fill
      // throws.
      std::unique_ptr<TzkPlanModuleLayer> lay(Make(i));
      lay->BuildFromLayer(&table);
      Layers.push_back(std::move(lay));
    }
    return true;
  } catch (const std::exception &) {
    FLog << QStringLiteral("Databasfilen %1 i paketet kan inte läsas, paketets shapefiler används om de finns")
                .arg(FDesc.DBFileName);
    return false;
  }
}

bool TzkPlanModuleExchange::loadFromShapes(const QString &sWork,
                                           std::vector<std::unique_ptr<TzkPlanModuleLayer>> &Layers,
                                           const std::function<TzkPlanModuleLayer *(size_t)> &Make) {
  // All files are checked before any is opened, so an incomplete package is refused with the name
  // of the first missing file and without layers half loaded.
  for (const TzkExchangeKind &kind : FDesc.Kinds)
    if (!QFileInfo::exists(sWork + QLatin1Char('/') + kind.File + QStringLiteral(".shp"))) {
      FLog << QStringLiteral("Paketet saknar %1.shp").arg(kind.File);
      return false;
    }
  try {
    for (size_t i = 0; i < FDesc.Kinds.size(); ++i) {
      TGIS_LayerSHP shp;
      shp.SetPath(sWork + QLatin1Char('/') + FDesc.Kinds[i].File + QStringLiteral(".shp"));
      shp.Open();
      std::unique_ptr<TzkPlanModuleLayer> lay(Make(i));
      BuildKeepingActions(lay.get(), &shp);
      Layers.push_back(std::move(lay));
    }
    return true;
  } catch (const std::exception &e) {
    FLog << ExceptionMessage(e);
    Layers.clear();
    return false;
  }
}

// Fills a preview layer from a shapefile in three steps: remember the actions, fill, write the
// actions back. Without the last step the preview would lose what the sender had done to objects
// not yet saved.
void TzkPlanModuleExchange::BuildKeepingActions(TzkPlanModuleLayer *Layer, TGIS_LayerVector *Src) {
  // The fill empties ORIG_ID, which here carries the sender's edit actions: kept by GUID.
  QHash<QString, int> actions;
  if (Src->FindField(kOrig) >= 0)
    for (TGIS_Shape *s : Src->Loop()) actions.insert(s->GetFieldAsString(kGUID), s->GetFieldAsInteger(kOrig));
  // The preview layer needs fields for all the pieces before it is filled, because BeskrJoin reads
  // the description from the preview shape at import.
  for (const QString &f : BeskrFields())
    if (Layer->FindField(f) < 0) Layer->AddField(f, TGIS_FieldType::String, TzkBeskrText::FieldWidth);
  Layer->BuildFromLayer(Src);
  for (TGIS_Shape *s : Layer->Loop()) {
    const auto it = actions.constFind(s->GetFieldAsString(kGUID));
    // Objects without an action are not touched, so they do not become edited shapes in the
    // preview.
    if (it != actions.constEnd() && it.value() != eaNone) s->MakeEditable()->SetField(kOrig, it.value());
  }
}

// ---- comparison

std::vector<TzkExchangeRow> TzkPlanModuleExchange::Compare(TzkFeature *ImpSameBy, TzkFeature *LocalSameBy, int iLevels) {
  std::vector<TzkExchangeRow> rows;
  if (!ImpSameBy) return rows;
  ImpSameBy->ReplicaValidate(LocalSameBy);
  std::function<void(TzkFeature *)> walk = [&](TzkFeature *parent) {
    for (int i = 0; i < parent->Count(); ++i) {
      TzkFeature *f = parent->Features(i);
      if (f->ReplicaAction() != raNone) {
        TzkExchangeRow row{f, {}};
        const int depth = depthOf(f, ImpSameBy);
        QStringList names;
        for (TzkFeature *p = f; p && p != ImpSameBy; p = p->Parent()) names.prepend(p->DisplayName());
        // The cells hold the names from the top down to the object and "-" for deeper levels. With
        // iLevels 3, an object at depth 1 gives its parent's name, its own name and "-", followed
        // by the replica text.
        for (int c = 0; c < iLevels; ++c) row.Cells << (c <= depth && c < names.size() ? names[c] : QStringLiteral("-"));
        row.Cells << f->ReplicaText();
        rows.push_back(std::move(row));
      }
      walk(f);
    }
  };
  walk(ImpSameBy);
  return rows;
}

// Together with ChangedLocally this splits the differences by side: here the package brings the
// change, there the own data has it. An object with raNone belongs to neither.
bool TzkPlanModuleExchange::ChangedExternally(const TzkFeature *f) {
  const TzkFeatureReplicaAction a = f->ReplicaAction();
  return a == raNew || a == raEdit || a == raDelete;
}

bool TzkPlanModuleExchange::ChangedLocally(const TzkFeature *f) {
  const TzkFeatureReplicaAction a = f->ReplicaAction();
  return a == raOrigEdit || a == raOrigDelete;
}

// ---- import into the own sameby

TzkEditHistory *TzkPlanModuleExchange::history() const { return FHistory ? FHistory : EditHistory(); }

// Finds the local layer by kind index alone, ignoring the object. A kind beyond the end of Local
// gives null, which makes the import of that object fail.
bool TzkPlanModuleExchange::ImportOwn(const std::vector<TzkFeature *> &Objects, const std::vector<TGIS_LayerVector *> &Preview,
                                      const std::vector<TGIS_LayerVector *> &Local, const QString &sExtId,
                                      const QString &sImportDocs, const QString &sLocalDocs) {
  return ImportOwn(
      Objects, Preview, [&Local](TzkFeature *, size_t k) { return k < Local.size() ? Local[k] : nullptr; }, sExtId,
      sImportDocs, sLocalDocs);
}

// Imports the chosen objects one by one in a single history transaction. An object that fails is
// logged and the rest go on, so false means that at least one failed, not that nothing was
// imported.
bool TzkPlanModuleExchange::ImportOwn(const std::vector<TzkFeature *> &Objects, const std::vector<TGIS_LayerVector *> &Preview,
                                      const std::function<TGIS_LayerVector *(TzkFeature *, size_t)> &Local,
                                      const QString &sExtId, const QString &sImportDocs, const QString &sLocalDocs) {
  FLog.clear();
  bool all = true;
  TzkEditHistory *h = history();
  h->TransactionInitialize();
  for (TzkFeature *f : Objects) {
    const bool ok = importObject(f, Preview, Local, sImportDocs, sLocalDocs);
    FLog << (ok ? QStringLiteral("%1 importerad ok") : QStringLiteral("Fel vid import av %1")).arg(f->DisplayName());
    all = all && ok;
  }
  const QString byDocs = TzkPlanModuleDB::SameByDocsFolder(sImportDocs, sExtId);
  if (!sLocalDocs.isEmpty() && !byDocs.isEmpty() && QFileInfo(byDocs).isDir())
    TzkPlanModuleDB::CopyFolder(byDocs, sLocalDocs + QLatin1Char('/') + sExtId);
  // With no shape changed there is nothing to undo, so the transaction is dropped instead of
  // leaving an empty step in the history.
  if (h->Current() && h->Current()->ShapesPost()->Count() > 0)
    h->TransactionFinalize();
  else
    h->TransactionDrop();
  return all;
}

// Writes one package object into the local layer as a new, edited or deleted shape and records it
// in the current history transaction. Returns false when the package shape, the local layer or a
// needed local counterpart is missing, or when the geometry cannot be copied.
bool TzkPlanModuleExchange::importObject(TzkFeature *f, const std::vector<TGIS_LayerVector *> &Preview,
                                         const std::function<TGIS_LayerVector *(TzkFeature *, size_t)> &Local,
                                         const QString &sImportDocs, const QString &sLocalDocs) {
  const size_t k = indexOf(Preview, f->Layer());
  TGIS_Shape *src = k < Preview.size() ? Preview[k]->GetShape(f->UId()) : nullptr;
  TGIS_LayerVector *local = src ? Local(f, k) : nullptr;
  if (!src || !local) return false;
  TzkEditHistoryItem *tr = history()->Current();
  TGIS_Shape *dst = nullptr;
  TzkFeatureEditAction action = eaEdit;
  // A change the sender had not saved yet is new here when there is no local counterpart.
  const bool asNew = f->ReplicaAction() == raNew || (f->ReplicaAction() == raEdit && !f->Replica());
  switch (asNew ? raNew : f->ReplicaAction()) {
  case raNew:
    dst = local->CreateShape(local->DefaultShapeType());
    action = eaNew;
    break;
  // These four write the package's version over the own shape, also where the change was made
  // locally (raOrigEdit, raOrigDelete). The own shape goes into the prior list before it is
  // written to, as its old state cannot be read from it afterwards.
  case raEdit:
  case raOrigEdit:
  case raDelete:
  case raOrigDelete: {
    TGIS_Shape *own = f->Replica() ? local->GetShape(f->Replica()->UId()) : nullptr;
    if (!own) return false;
    if (tr) tr->ShapesPrior()->Add(own);
    dst = own->MakeEditable();
    break;
  }
  default:
    return false;
  }
  try {
    zkDefs->CopyGeometry(src, dst);
  } catch (const std::exception &) {
    // A shape created for this object is removed again, or an empty one would stay in the local
    // layer.
    if (action == eaNew) local->Delete(dst->Uid());
    return false;
  }
  for (int i = 0; i < local->FieldCount(); ++i) {
    const QString name = local->FieldInfo(i).Name;
    // ORIG_ID is left out because the package's value tells what the sender did; the action
    // carried out here is written below instead.
    if (name.compare(kOrig, Qt::CaseInsensitive) != 0 && Preview[k]->FindField(name) >= 0)
      dst->SetField(name, src->GetField(name));
  }
  // The field loop copied just the first piece into Beskr; the local field takes the whole
  // description, joined again.
  dst->SetField(QStringLiteral("Beskr"), BeskrJoin(src));
  // An object the sender deleted is deleted here too, not brought back to life by the save.
  const bool deleted = f->ReplicaAction() == raDelete;
  if (deleted) {
    dst->SetField(kBorttag, 2);
    action = eaDelete;
  }
  // Borttag may have come with the copied fields, so visibility is set for every action: an own
  // shape that was hidden is shown again when the package's row is not deleted.
  dst->SetHidden(dst->GetFieldAsInteger(kBorttag) == 2);
  dst->SetField(kOrig, int(action));
  if (tr) tr->ShapesPost()->Add(dst);
  if (!sImportDocs.isEmpty() && QFileInfo(sImportDocs).isDir() && !sLocalDocs.isEmpty()) {
    QDir().mkpath(sLocalDocs);
    copyFeatureDocs(f, sLocalDocs);
  }
  return true;
}

// ---- replacing another sameby

bool TzkPlanModuleExchange::Replace(TzkPlanModuleDB *DB, const std::vector<TzkFeature *> &ImpRoots,
                                    const QString &sImportDocs, const QString &sExtId, const QString &sName,
                                    const QString &sLocalDocs, const std::function<bool()> &Add) {
  return Replace(
      DB, ImpRoots, sImportDocs, sExtId, FDesc.Prefix, sName, sLocalDocs,
      [&](QStringList *OldDocs) { return DB->SameByDelete(sExtId, sLocalDocs, OldDocs); }, Add,
      {QStringLiteral("Tar bort nuvarande version för ") + sName, QStringLiteral("Importerar ") + sName});
}

// Deletes the old rows and adds the new ones in one transaction, so the file ends up with either
// the old sameby or the new one. Documents are not covered by the transaction and are therefore
// touched only after the commit. Progress holds the text for the deletion first and the one for
// the copy second.
bool TzkPlanModuleExchange::Replace(TzkPlanModuleDB *DB, const std::vector<TzkFeature *> &ImpRoots,
                                    const QString &sImportDocs, const QString &sExtId, const QString &sWhat,
                                    const QString &sName, const QString &sLocalDocs,
                                    const std::function<bool(QStringList *)> &Delete, const std::function<bool()> &Add,
                                    const QStringList &Progress) {
  const QString prefix = sWhat;
  // The deletion must see every row of the file and the copy number its rows after them.
  if (DB) DB->ReadAgain(FProgress);
  const auto step = [&](int i) {
    if (i < Progress.size() && !Progress[i].isEmpty()) FProgress.ShowMsg(Progress[i]);
  };
  if (!DB || !DB->Table(0)) {
    FLog << QStringLiteral("Fel vid borttag av %1 för %2").arg(prefix, sName);
    return false;
  }
  // The rows replaced keep a copy in the day's backup, written before the transaction starts; a
  // backup that fails does not stop the import.
  DB->Backup();
  QStringList oldDocs;
  bool deleted = false, added = false;
  QString reason;
  try {
    TGIS_SQLiteTransaction tr(*DB->Table(0));
    step(0);
    deleted = Delete(&oldDocs);
    if (deleted) {
      step(1);
      added = Add();
    }
    // Without this call the changes are not written to the file. Both steps must have succeeded.
    if (deleted && added) tr.Commit();
  } catch (const std::exception &e) {
    reason = ExceptionMessage(e);
    // An exception from Commit also ends up here: deleted is still true and added becomes false,
    // so it is reported as a failed import and the tables are reverted.
    added = false;
  }
  if (!deleted || !added) {
    // Whatever the deletion or the copy left unsaved goes: the file keeps the old rows.
    for (size_t i = 0; i < DB->TableCount(); ++i)
      if (TzkLayerSQLite *t = DB->Table(i)) t->RevertShapes();
    FLog << (deleted ? QStringLiteral("Fel vid import av %1 för %2") : QStringLiteral("Fel vid borttag av %1 för %2"))
                .arg(prefix, sName);
    if (!reason.isEmpty()) FLog << reason;
    return false;
  }
  FLog << QStringLiteral("%1 för %2 borttagen ok").arg(prefix, sName);
  // The old folders go before the new ones are copied in. Folders are named by GUID, so an object
  // present in both versions uses the same one, and the reverse order would delete the documents
  // just imported.
  TzkPlanModuleDB::DocsDelete(oldDocs);
  if (!sLocalDocs.isEmpty()) {
    QDir().mkpath(sLocalDocs);
    std::function<void(TzkFeature *)> docs = [&](TzkFeature *parent) {
      for (int i = 0; i < parent->Count(); ++i) {
        copyFeatureDocs(parent->Features(i), sLocalDocs);
        docs(parent->Features(i));
      }
    };
    for (TzkFeature *root : ImpRoots)
      if (root) docs(root);
    const QString byDocs = TzkPlanModuleDB::SameByDocsFolder(sImportDocs, sExtId);
    if (!byDocs.isEmpty() && QFileInfo(byDocs).isDir())
      TzkPlanModuleDB::CopyFolder(byDocs, sLocalDocs + QLatin1Char('/') + sExtId);
  }
  FLog << QStringLiteral("%1 för %2 importerad ok").arg(prefix, sName);
  return true;
}

// Reloads the display layers from the tables after rows were changed there directly. Local must be
// in the order of the tables; layers of another class and tables that are not open are skipped,
// and a null DB does nothing.
void TzkPlanModuleExchange::RefillFromTables(TzkPlanModuleDB *DB, const std::vector<TGIS_LayerVector *> &Local) {
  for (size_t i = 0; DB && i < Local.size(); ++i)
    if (auto *lay = dynamic_cast<TzkPlanModuleLayer *>(Local[i]); lay && DB->Table(i)) lay->BuildFromLayer(DB->Table(i));
}
