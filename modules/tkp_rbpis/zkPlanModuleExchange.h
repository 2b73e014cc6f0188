#pragma once
// Exchange packages of the database-backed plan modules: a zip file with one shapefile per
// display layer (SWEREF 99 TM or RT90) and the objects' documents, written for one sameby and
// read back either object by object after a comparison with the local plan, or as a whole
// sameby that replaces the local one. A small description of the kinds (file names, shape kinds,
// the module's database file) makes the machinery serve every module.
#include "editing/zkFeature.h"
#include "kit/GisTypes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TGIS_LayerSHP;
class TGIS_LayerVector;
class TGIS_Shape;
class TzkEditHistory;
class TzkPlanModuleDB;
class TzkPlanModuleLayer;
class TzkSplash;

// Who receives a package: another installation of the same sameby (deleted objects and the
// objects' documents come along), or anybody else (neither).
enum TzkImpExpReceiver { iemInternal, iemExternal };
// What the exchange window is open for.
enum TzkImpExpMode { iemImport, iemExport };

// One kind of object in a package: its file (without ".shp") and its shape kind; kinds are
// listed in the order of the module's display layers.
struct TzkExchangeKind {
  QString File;
  TGIS_ShapeType Shape;
};

struct TzkExchangeDescription {
  // The module's short name, the start of the package names ("TKP").
  QString Prefix;
  // The module database's file name, which a package may hold instead of shapefiles.
  QString DBFileName;
  std::vector<TzkExchangeKind> Kinds;
  // The working folder's name in the temporary folder; prefix + "ImpExp" when empty.
  QString WorkName{};
};

// A row of the comparison: an imported object whose replica action is not raNone, the texts of
// its columns (one per tree level below the sameby, then the status).
struct TzkExchangeRow {
  TzkFeature *Imported = nullptr;
  QStringList Cells;
};

class TzkPlanModuleExchange {
public:
  // The description fields and their pieces: Beskr holds characters 1 to 240, Beskr1 241 to
  // 480, and so on to Beskr4; a piece is cut shorter, between characters, where it would pass
  // the field's 254 bytes (what the five do not hold is not written; the export says so).
  static QStringList BeskrFields();
  static QStringList BeskrPieces(const QString &sText);
  // The pieces of a shape joined in field order (the fields its layer has).
  static QString BeskrJoin(const TGIS_Shape *Shp);
  // The reference systems a package is written in.
  static constexpr int EPSGSweref = 3006;
  static constexpr int EPSGRT90 = 2400;

  // Progress shows the building of the package's plan and the local tables read anew.
  TzkPlanModuleExchange(TzkExchangeDescription Desc, TzkSplash &Progress);
  virtual ~TzkPlanModuleExchange();
  Q_DISABLE_COPY(TzkPlanModuleExchange)

  const TzkExchangeDescription &Description() const { return FDesc; }
  // The lines for the result memo of the last operation.
  QStringList &Log() { return FLog; }
  // The working folder: the temporary folder + "/" + the description's working name.
  QString TempDir() const;
  // The preview layers of the package loaded last, in the kinds' order; empty without one.
  virtual std::vector<TGIS_LayerVector *> PreviewLayers() const;
  // prefix + " " + the name made file-safe + " " + the output time stamp + sExt, in sDir.
  QString DefaultFileName(const QString &sDir, const QString &sName, const QString &sExt) const;

  // Writes the package of a sameby (the children of Roots and theirs, in that order, each in the
  // display layer of its kind, Show in the kinds' order) in iEPSG into sZip. An object that cannot be written
  // is reported and its children are left out; an external receiver gets no deleted objects
  // and no objects' documents. The sameby's own folder (by its external id) of sDocsDir comes
  // along. Zip failures throw TzkZipException.
  void Export(const std::vector<TzkFeature *> &Roots, const QString &sExtId, const std::vector<TGIS_LayerVector *> &Show,
              TzkImpExpReceiver Receiver, int iEPSG, const QString &sDocsDir, const QString &sZip);

  // Unzips the package into the working folder (refusing entries outside it and oversized
  // archives: TzkZipException) and fills one new preview layer per kind (Make gives it) from
  // the module's database file in the package when this program wrote it, else from the
  // shapefiles when all are there; the edit actions the package carries stay in ORIG_ID.
  // Empty when neither serves (the memo says why).
  std::vector<std::unique_ptr<TzkPlanModuleLayer>> Load(const QString &sZip,
                                                         const std::function<TzkPlanModuleLayer *(size_t)> &Make);

  // Compares the imported sameby with the local one (or null) and lists, in tree order, every
  // imported object that differs.
  static std::vector<TzkExchangeRow> Compare(TzkFeature *ImpSameBy, TzkFeature *LocalSameBy, int iLevels);
  // Externally changed rows (raNew, raEdit, raDelete); locally changed (raOrigEdit, raOrigDelete).
  static bool ChangedExternally(const TzkFeature *f);
  static bool ChangedLocally(const TzkFeature *f);

  // Brings the imported objects into the local display layers (Local, in the kinds' order, as
  // Preview are the package's) inside one undo transaction: a new object as new, any other as a
  // change of its local counterpart; an external deletion stays deleted (Borttag 2, edit action
  // delete). With both documents folders the objects' folders and the sameby's are copied.
  // One memo line per object; true when all came in. Nothing is saved.
  // The transaction goes into the history SetHistory gave (a window's own), else the program's.
  void SetHistory(TzkEditHistory *Value) { FHistory = Value; }
  bool ImportOwn(const std::vector<TzkFeature *> &Objects, const std::vector<TGIS_LayerVector *> &Preview,
                 const std::vector<TGIS_LayerVector *> &Local, const QString &sExtId, const QString &sImportDocs,
                 const QString &sLocalDocs);

  // Replaces the rows of the sameby sExtId in DB by the imported sameby's (the trees below
  // ImpRoots, documents in sImportDocs), in one transaction on the file: deletion and copy (Add,
  // writing without documents) are stored together or not at all; only then are the old
  // documents deleted and the package's copied into sLocalDocs. The memo tells each step;
  // false, the old rows kept, when anything failed.
  bool Replace(TzkPlanModuleDB *DB, const std::vector<TzkFeature *> &ImpRoots, const QString &sImportDocs,
               const QString &sExtId, const QString &sName, const QString &sLocalDocs, const std::function<bool()> &Add);
  // The same for any part of a sameby (named sWhat in the memo): Delete removes the local rows
  // inside the transaction and gives the documents' folders to delete after the commit. The
  // progress window shows Progress[0] while deleting and Progress[1] while copying.
  bool Replace(TzkPlanModuleDB *DB, const std::vector<TzkFeature *> &ImpRoots, const QString &sImportDocs,
               const QString &sExtId, const QString &sWhat, const QString &sName, const QString &sLocalDocs,
               const std::function<bool(QStringList *)> &Delete, const std::function<bool()> &Add,
               const QStringList &Progress);
  // Fills the local display layers (Local, in the order of DB's tables) again from the file.
  static void RefillFromTables(TzkPlanModuleDB *DB, const std::vector<TGIS_LayerVector *> &Local);

  // The pieces of an export, for modules whose packages hold several file sets: the working
  // folder emptied; an empty shapefile with Source's fields (text cut to 254 bytes) and the
  // description pieces; one object written (its new shape, null when none); a file finished
  // (extent, saved, closed, its temporary files gone).
  QString NewTempDir() const { return recreateTempDir(); }
  static std::unique_ptr<TGIS_LayerSHP> CreateFile(const QString &sPath, TGIS_ShapeType Shape, TGIS_LayerVector *Source,
                                                   int iEPSG);
  TGIS_Shape *ExportObject(TzkFeature *f, TGIS_LayerVector *layShow, TGIS_LayerVector *layFile,
                           TzkImpExpReceiver Receiver, const QString &sDocsDir, const QString &sWork) {
    return exportObject(f, layShow, layFile, Receiver, sDocsDir, sWork);
  }
  static void FinishFile(std::unique_ptr<TGIS_LayerSHP> File);
  // Fills a preview layer from Src keeping the edit actions Src carries in ORIG_ID (by GUID).
  static void BuildKeepingActions(TzkPlanModuleLayer *Layer, TGIS_LayerVector *Src);
  // ImportOwn with the local layer of each object and kind given by Local.
  bool ImportOwn(const std::vector<TzkFeature *> &Objects, const std::vector<TGIS_LayerVector *> &Preview,
                 const std::function<TGIS_LayerVector *(TzkFeature *, size_t)> &Local, const QString &sExtId,
                 const QString &sImportDocs, const QString &sLocalDocs);

private:
  TGIS_Shape *exportObject(TzkFeature *f, TGIS_LayerVector *layShow, TGIS_LayerVector *layFile,
                           TzkImpExpReceiver Receiver, const QString &sDocsDir, const QString &sWork);
  void exportChildren(TzkFeature *Parent, const std::vector<TGIS_LayerVector *> &Show,
                      const std::vector<TGIS_LayerVector *> &Files, TzkImpExpReceiver Receiver,
                      const QString &sDocsDir, const QString &sWork);
  bool importObject(TzkFeature *f, const std::vector<TGIS_LayerVector *> &Preview,
                    const std::function<TGIS_LayerVector *(TzkFeature *, size_t)> &Local, const QString &sImportDocs,
                    const QString &sLocalDocs);
  bool loadFromDB(const QString &sDB, std::vector<std::unique_ptr<TzkPlanModuleLayer>> &Layers,
                  const std::function<TzkPlanModuleLayer *(size_t)> &Make);
  bool loadFromShapes(const QString &sWork, std::vector<std::unique_ptr<TzkPlanModuleLayer>> &Layers,
                      const std::function<TzkPlanModuleLayer *(size_t)> &Make);
  QString recreateTempDir() const;

  TzkEditHistory *history() const;

  TzkExchangeDescription FDesc;
  TzkSplash &FProgress;
  QStringList FLog;
  TzkEditHistory *FHistory = nullptr;

protected:
  TzkSplash &progress() const { return FProgress; }
  // The memo's first lines of an export of sWhat into sZip.
  void logExportStart(const QString &sWhat, const QString &sZip);
  // DefaultFileName of sName, a zip file in the export folder.
  QString defaultPackageName(const QString &sName) const;
  // Load into the preview layers; false, none kept, unless every kind of the description came.
  bool loadPreview(const QString &sZip, const std::function<TzkPlanModuleLayer *(size_t)> &Make);
  void freePreview();

  std::vector<std::unique_ptr<TzkPlanModuleLayer>> FlayPreview;
};

// The exchange of a module whose plan (Plan: Find, Clear, Build, ReBuild, DocsDir, DB) is built
// from its display layers, per sameby (SameBy: ExtId, DisplayName): a package of one sameby
// written, read into an import plan, compared with and imported into the own sameby, or
// replacing other samebyar whole.
template <class Plan, class SameBy>
class TzkPlanModuleExchangeOf : public TzkPlanModuleExchange {
public:
  // The module's prefix + " " + the sameby's name + " " + the time stamp + ".zip" in the export
  // folder.
  QString DefaultPackageName(SameBy *By) const { return defaultPackageName(By ? By->DisplayName() : QString()); }
  // Writes the sameby's package from the plan's display layers and documents.
  void ExportSameBy(Plan *P, SameBy *By, TzkImpExpReceiver Receiver, int iEPSG, const QString &sZip) {
    Log().clear();
    if (!P || !By) return;
    logExportStart(By->DisplayName(), sZip);
    Export(rootsOf(By), By->ExtId(), layersOf(P), Receiver, iEPSG, P->DocsDir(), sZip);
    Log() << QStringLiteral("Export klar ...");
  }

  // Reads a package into the import plan (its documents folder the working folder); false, the
  // import plan empty, when the package holds no readable set of all the module's kinds. Zip
  // failures throw.
  bool LoadPackage(const QString &sZip) {
    Log().clear();
    ClearPackage();
    if (!loadPreview(sZip, [this](size_t i) { return makePreview(i); })) return false;
    FImpPlan.Build(linkPreview(), TempDir());
    return true;
  }
  // Empties the import plan and frees the preview layers.
  void ClearPackage() {
    FImpPlan.Clear();
    // The plan holds the layers only by pointer; it is rebuilt over nothing before they go.
    FImpPlan.Build(nullptr, QString());
    freePreview();
  }
  Plan *ImpPlan() { return &FImpPlan; }

  // Imports the objects into the local plan's layers in one undo step and rebuilds it.
  bool ImportOwnObjects(Plan *Local, const QString &sExtId, const std::vector<TzkFeature *> &Objects) {
    if (!Local) return false;
    const bool ok = ImportOwn(Objects, PreviewLayers(), layersOf(Local), sExtId, FImpPlan.DocsDir(), Local->DocsDir());
    Local->ReBuild();
    return ok;
  }
  // Replaces each sameby's rows in the local database by the package's; the local plan's layers
  // are filled again from the file and the plan rebuilt. True when all came in.
  bool ReplaceOther(Plan *Local, const std::vector<SameBy *> &SameByar) {
    Log().clear();
    TzkPlanModuleDB *db = Local ? Local->DB() : nullptr;
    if (!db) return false;
    bool all = true;
    for (SameBy *by : SameByar) {
      const QString extId = by->ExtId();
      all = Replace(db, rootsOf(by), importDocsOf(by), extId, by->DisplayName(), Local->DocsDir(),
                    [this, Local, by, extId] { return addSameBy(Local, by, extId); }) &&
            all;
    }
    RefillFromTables(db, layersOf(Local));
    Local->ReBuild();
    return all;
  }

protected:
  TzkPlanModuleExchangeOf(TzkExchangeDescription Desc, TzkSplash &Progress)
      : TzkPlanModuleExchange(std::move(Desc), Progress), FImpPlan(Progress) {}

  // The trees of a sameby that a package holds, and a plan's display layers, in the kinds' order.
  virtual std::vector<TzkFeature *> rootsOf(SameBy *By) const = 0;
  virtual std::vector<TGIS_LayerVector *> layersOf(const Plan *P) const = 0;
  // A new preview layer of kind i; the preview layers linked to each other, and the one the
  // import plan is built from.
  virtual TzkPlanModuleLayer *makePreview(size_t i) const = 0;
  virtual TGIS_LayerVector *linkPreview() = 0;
  // The documents folder of an imported sameby.
  virtual QString importDocsOf(SameBy *) const { return FImpPlan.DocsDir(); }
  // Copies an imported sameby into the local database (without documents).
  virtual bool addSameBy(Plan *Local, SameBy *By, const QString &sExtId) = 0;
  // The import plan's sameby of the external id; null, with the status-bar text in Status, when
  // the package holds none.
  SameBy *impSameBy(const QString &sExtId, QString &Status) {
    Status.clear();
    SameBy *imp = FImpPlan.Find(sExtId);
    if (!imp) Status = QStringLiteral("Aktuell fil innehåller inga data för samebyn");
    return imp;
  }

  Plan FImpPlan;
};
