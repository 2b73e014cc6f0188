/*
 * Turns sets found from a legend selection into one output: shapefiles and a KML packed in a zip,
 * a KML alone, a PDF report or a zipped point package. IsOkToRun collects the sets and
 * DefaultOutDirName gives them names with a common time stamp, both ahead of Execute. Execute
 * builds and, if asked, clips the sets for the modes that need it, then hands over to the method
 * for the mode. Progress goes to a shared log, where an error line also raises a flag that makes
 * the run's result false.
 */
#include "output/zkRBPExport.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/formats/GisLayerSHP.h"
#include "output/zkOutputHooks.h"
#include "output/zkRBPKML.h"
#include "plan/zkBeskrText.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Hourglass.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TzkRBPExport::TzkRBPExport(QObject *Owner)
    : QObject(Owner), FSameByar(std::make_unique<TzkRBPExportSameByar>()), FBeskrText(std::make_unique<TzkBeskrText>()) {
  SetMode(emNone);
}

TzkRBPExport::~TzkRBPExport() = default;

QString TzkRBPExport::ModeNameOf(TRBPExportMode Mode) {
  switch (Mode) {
    case emNone: return QStringLiteral("***");
    case emExternal: return QStringLiteral("Export till extern person - filtrerade data");
    case emInternal: return QStringLiteral("Export av alla data");
    case emKML: return QStringLiteral("Export till Google Earth (kml)");
    case emReport: return QStringLiteral("Sammanställningsrapport (pdf)");
    case emBetesSyn: return QStringLiteral("Underlag för betessyn till Videzizoza");
    case emLavInv: return QStringLiteral("Lavinventering till SLU");
  }
  return {};
}

void TzkRBPExport::SetMode(TRBPExportMode Value) {
  FMode = Value;
  const QString name = ModeNameOf(Value);
  // ModeNameOf gives an empty name for a value outside its cases; the previous name is then kept
  // although FMode has changed.
  if (!name.isEmpty()) FsModeName = name;
}

// The reference is to a static shared by the whole process, so assigning to it replaces the time
// source for every later stamp, in all instances.
TzkRBPExport::TClock &TzkRBPExport::Clock() {
  static TClock clock = [] { return QDateTime::currentDateTime(); };
  return clock;
}

// Packs the season choices into a bit mask where the position in flags is the bit number, so the
// order must stay in step with whoever reads the mask. ExportVinter (bit 1) and ExportVar (bit 3)
// give 2 + 8 = 10; no choice gives 0, which Execute refuses for most modes.
int TzkRBPExport::Arstider() const {
  const bool flags[8] = {ExportForVinter, ExportVinter,  ExportVarVinter, ExportVar,
                         ExportForSommar, ExportSommar, ExportSenSommar, ExportHost};
  int b = 0;
  for (int i = 0; i < 8; ++i)
    if (flags[i]) b |= 1 << i;
  return b;
}

void TzkRBPExport::logAdd(const QString &sLine) {
  FLog << sLine;
  if (OnLog) OnLog(sLine);
}

// The flag stays up until the next Execute, so one error line fails the run even when later steps
// succeed.
void TzkRBPExport::logError(const QString &sLine) {
  FbErrors = true;
  logAdd(sLine);
}

QString TzkRBPExport::OutDirTimeStamp() const { return zkDateTime::TimeStamp(Clock()(), QLatin1Char('.')); }

QString TzkRBPExport::baseName() const {
  QString name = QFileInfo(FsOutDirName).fileName();
  // A folder "Samebyar.20240131.101500" with the stamp "20240131.101500" becomes "Samebyar".
  // Without the test, an empty stamp would strip every point from the name.
  if (!FsTimeStamp.isEmpty()) name.remove(u'.' + FsTimeStamp);
  return name;
}

// --- Sets -----------------------------------------------------------------------------------------

bool TzkRBPExport::IsOkToRun(QTreeWidgetItem *Node) {
  const auto tryNode = [this](QTreeWidgetItem *node) {
    auto set = std::make_unique<TzkRBPExportSameBy>();
    // Only a set the search accepts joins FSameByar, which then owns it. A rejected set is
    // destroyed on return, so its log is copied out first, replacing what FLog held.
    if (zkHook(zkOutputHooks().LegendSearch4Layers, "LegendSearch4Layers")(*set, node)) {
      FSameByar->Add(std::move(set));
      return true;
    }
    FLog = set->Log();
    return false;
  };
  if (Node)
    for (QTreeWidgetItem *node : zkHook(zkOutputHooks().LegendSelectedNodes, "LegendSelectedNodes")(Node))
      tryNode(node);
  // The fallback node is tried only while the list is empty; sets from earlier calls count too,
  // both here and in the answer.
  if (FSameByar->Count() == 0 && Node && zkDefs)
    if (QTreeWidgetItem *minBy = zkHook(zkOutputHooks().LegendMinByNode, "LegendMinByNode")(Node)) tryNode(minBy);
  return FSameByar->Count() > 0;
}

QString TzkRBPExport::DefaultOutDirName() {
  // Read once, so that the sets and the joint name carry the same stamp; baseName later strips it.
  FsTimeStamp = OutDirTimeStamp();
  for (int i = 0; i < FSameByar->Count(); ++i) {
    TzkRBPExportSameBy *set = FSameByar->ByGet(i);
    set->SetOutDirName(set->DefaultOutDirName(FMode, FsTimeStamp));
  }
  // A single set lends its own name. Several share one: in emReport, two sets give
  // "Samebyar.<stamp>.pdf" in the export folder, while the shapefile modes get no extension
  // because their output is a folder.
  if (FSameByar->Count() == 1) return FSameByar->ByGet(0)->OutDirName();
  if (FMode == emNone || !zkDefs) return {};
  QString name = zkDefs->ExportDir() + QStringLiteral("/Samebyar.") + FsTimeStamp;
  switch (FMode) {
    case emKML: name += QStringLiteral(".kml"); break;
    case emReport: name += QStringLiteral(".pdf"); break;
    case emBetesSyn:
    case emLavInv: name += QStringLiteral(".zip"); break;
    default: break;
  }
  return name;
}

bool TzkRBPExport::buildSets() {
  // One flag per set, by index. A set whose Build fails keeps false and is skipped, and the loop
  // goes on with the next.
  FBuilt.assign(size_t(FSameByar->Count()), false);
  for (int i = 0; i < FSameByar->Count(); ++i) {
    TzkRBPExportSameBy *set = FSameByar->ByGet(i);
    logAdd(QStringLiteral("Bearbetar %1").arg(set->By() ? set->By()->Namn() : QString()));
    set->SetClipped(false);
    if (!set->Build(Arstider())) continue;
    FBuilt[size_t(i)] = true;
    if (!DoClip) continue;
    // Cores are clipped once against the whole collection, keys against each of its layers in
    // turn. Clip stands left of the && so that it still runs for the remaining layers after a
    // failure.
    bool ok = set->ShapesKarn()->Clip(set->ShapesBete());
    for (int t = 0; t < set->ShapesBete()->Count(); ++t)
      ok = set->ShapesNyckel()->Clip(set->ShapesBete()->ShapeGet(t)->Shapes()) && ok;
    // A clip that failed would export cores and keys only partly.
    for (const QString &line : set->ShapesKarn()->Log() + set->ShapesNyckel()->Log()) logError(line);
    set->ShapesKarn()->Log().clear();
    set->ShapesNyckel()->Log().clear();
    set->SetClipped(ok);
  }
  return true;
}

// --- The run --------------------------------------------------------------------------------------

bool TzkRBPExport::Execute() {
  // Each run packs only its own files.
  FZipList.clear();
  FbErrors = false;
  bool bResult = true;
  // What a mode always does holds for its run only; the user's own choices come back after.
  struct Keep {
    // The destructor puts the values back, which covers the early return and exceptions too. The
    // copies are taken at construction, so keep must stand before the overrides below.
    TzkRBPExport &E;
    bool bImg = E.InvPktAddImg, bClip = E.DoClip;
    ~Keep() {
      E.InvPktAddImg = bImg;
      E.DoClip = bClip;
    }
  } keep{*this};
  if (FMode == emInternal) InvPktAddImg = false;
  if (FMode == emLavInv) InvPktAddImg = true;
  if (FMode == emReport) DoClip = true;
  // The modes that read their sets by season refuse none chosen before anything is written; the
  // lichen points do not depend on the season.
  if (FMode != emNone && FMode != emLavInv && Arstider() == 0) {
    logError(TzkRBPExportSameBy::TxtNoArstid());
    return false;
  }
  try {
    // The working folders of the point packages belong to this run alone.
    std::unique_ptr<QTemporaryDir> work;
    if (FMode == emBetesSyn || FMode == emLavInv) {
      const QString tmp = zkTempDir();
      QDir().mkpath(tmp);
      // QTemporaryDir replaces the X's with a unique ending and deletes the folder when work goes
      // out of scope, also after an exception. The package must therefore be complete before
      // executePoints returns.
      work = std::make_unique<QTemporaryDir>(tmp + QStringLiteral("/ExportXXXXXX"));
      if (!work->isValid()) throw Exception(QStringLiteral("Kan inte skapa en arbetsmapp i %1").arg(tmp));
    }
    // This range test depends on the order of the enumerators: a mode inserted between these two
    // would get its sets built as well.
    if (FMode >= emExternal && FMode <= emReport) buildSets();
    switch (FMode) {
      case emExternal:
      case emInternal: bResult = executeShapes(); break;
      case emKML: bResult = executeKML(); break;
      case emReport: bResult = executeReport(); break;
      case emBetesSyn: bResult = executePoints(esBetesSyn, work->path() + QStringLiteral("/BetesSyn")); break;
      case emLavInv: bResult = executePoints(esLavInv, work->path() + QStringLiteral("/LavInv")); break;
      case emNone: break;
    }
  } catch (const Exception &e) {
    logAdd(e.Message());
    return false;
  } catch (const std::exception &e) {
    logAdd(QString::fromLocal8Bit(e.what()));
    return false;
  }
  // Either sign of failure is enough: a clip error from buildSets gives false even when the mode's
  // own method returned true.
  return bResult && !FbErrors;
}

bool TzkRBPExport::finished() {
  // Only a run without a single error line is done.
  if (FbErrors) return false;
  logAdd(QStringLiteral("Export klar"));
  return true;
}

bool TzkRBPExport::executeShapes() {
  logAdd(QStringLiteral("Sparar shapefiler till %1").arg(FsOutDirName));
  Save(FsOutDirName);
  TzkRBPKML kml;
  kml.SetDoClipVisibleExtent(DoClipVisibleExtent);
  kml.SetDoClipEverPolyToVisibleExtent(DoClipEverPolyToVisibleExtent);
  kml.SetLevel(FMode == emInternal ? kmlInternal : kmlExternal);
  // The sets go through the same kml object, which is saved once after the loop, so they share one
  // file. A failing set does not stop the run: the KML and the zip are still written, but
  // finished() returns false.
  for (int i = 0; i < FSameByar->Count(); ++i) {
    TzkRBPExportSameBy *set = FSameByar->ByGet(i);
    kml.SetSameBy(set);
    logAdd(QStringLiteral("Skapar Google Earth-fil för %1").arg(set->By() ? set->By()->Namn() : QString()));
    if (!kml.Execute()) {
      for (const QString &line : kml.Log()) logError(line);
      kml.Log().clear();
    }
  }
  const QString sKML = FsOutDirName + u'/' + baseName() + QStringLiteral(".kml");
  logAdd(QStringLiteral("Sparar till %1").arg(sKML));
  kml.Save(sKML);
  FZipList << sKML;
  const QString sZip = FsOutDirName + QStringLiteral(".zip");
  logAdd(QStringLiteral("Packar exporterade filer i ") + sZip);
  zkDefs->ZipFileList(sZip, FZipList);
  return finished();
}

bool TzkRBPExport::executeKML() {
  TzkRBPKML kml;
  kml.SetDoClipVisibleExtent(DoClipVisibleExtent);
  kml.SetDoClipEverPolyToVisibleExtent(DoClipEverPolyToVisibleExtent);
  kml.SetLevel(kmlSummary);
  for (int i = 0; i < FSameByar->Count(); ++i) {
    TzkRBPExportSameBy *set = FSameByar->ByGet(i);
    const QString namn = set->By() ? set->By()->Namn() : QString();
    kml.SetSameBy(set);
    if (kml.Execute()) {
      logAdd(QStringLiteral("Export ok: %1").arg(namn));
    } else {
      // This line raises the error flag; the details after it are plain lines. The remaining sets
      // are still tried and the file is saved.
      logError(QStringLiteral("Export fel: %1").arg(namn));
      for (const QString &line : set->Log() + kml.Log()) logAdd(line);
      kml.Log().clear();
    }
  }
  logAdd(QStringLiteral("Sparar till %1").arg(FsOutDirName));
  kml.Save(FsOutDirName);
  return finished();
}

bool TzkRBPExport::executeReport() {
  TzkRBPStatBetesTrakt stat;
  stat.SetPathPDF(FsOutDirName);
  stat.SetBackGroundLayer(FsBackGroundLayer);
  stat.SetBackgroundLMTopoWeb(FbBackgroundLMTopoWeb);
  stat.SummarySettings().Assign(FSummarySettings);
  // The report borrows the sets; FSameByar keeps ownership and outlives stat.
  stat.SetSameByar(FSameByar.get());
  stat.SetDoGPS(DoGPS);
  stat.SetDoGPSFromLegend(DoGPSFromLegend);
  stat.SetDoGPSFromDB(DoGPSFromDB);
  stat.ListGPSDB() = ListGPSDB;
  if (stat.Execute()) {
    logAdd(QStringLiteral("Sammanställningsrapport ok"));
    for (const QString &line : stat.Log()) logAdd(line);
    return true;
  }
  logError(QStringLiteral("Sammanställningsrapport fel"));
  for (const QString &line : stat.Log()) logAdd(line);
  return false;
}

bool TzkRBPExport::executePoints(TRBPExportShapeFile Kind, const QString &sWorkDir) {
  const THourglass wait;
  logAdd(QStringLiteral("Tar bort gamla filer"));
  // The whole folder is packed below, so anything left in it would end up in the package.
  TzkDefs::DelTree(sWorkDir);
  if (!QDir().mkpath(sWorkDir)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(sWorkDir));
  const QString sFile = QFileInfo(FsOutDirName).fileName();
  SavePoints(Kind, sWorkDir + u'/' + sFile);
  logAdd(QStringLiteral("Packar exporterade filer i ") + sFile);
  QDir().mkpath(QFileInfo(FsOutDirName).absolutePath());
  // The whole working folder, so that the images keep their "Bilder" folder and the points'
  // references to them resolve.
  zkDefs->ZipDir(FsOutDirName, sWorkDir);
  if (Kind == esBetesSyn && BurnResult) burn();
  return finished();
}

void TzkRBPExport::burn() {
  logAdd(QStringLiteral("Skickar resultatet till CD/DVD för bränning"));
  const QString sArea = zkDefs->CDBurnArea();
  if (sArea.isEmpty()) {
    // burn has no result of its own; the error line is what makes finished() fail the run. The zip
    // at FsOutDirName is already written and stays.
    logError(QStringLiteral("Hittar ingen mapp att skicka filer för bränning till ..."));
    return;
  }
  const QString sDst = sArea + u'/' + QFileInfo(FsOutDirName).fileName();
  // QFile::copy refuses to overwrite, so an earlier file of the same name has to go first.
  QFile::remove(sDst);
  if (!QFile::copy(FsOutDirName, sDst)) {
    logError(QStringLiteral("Kan inte kopiera %1 till %2").arg(FsOutDirName, sArea));
    return;
  }
  // With no BurnUnit the file is still placed in the staging folder, but without the message or
  // the file manager window.
  if (!BurnUnit.isEmpty()) {
    MessageDlgLocalized(
        QStringLiteral("Filhanteraren kommer att öppnas i ett nytt fönster. För att filen verkligen \r"
                       "ska skrivas över till CD/DVD måste detta utföras med ett brännprogram från det öppnade fönstret. Hur du gör detta \r"
                       "varierar mellan olika skrivbordsmiljöer och det finns olika sätt att göra det. Studera fönstret \r"
                       "som öppnas så framgår det hur du ska göra."),
        mtInformation, {mbOK});
    // The user's own burning program takes the files from the staging folder.
    TzkDefs::ExploreDir(sArea);
  }
}
