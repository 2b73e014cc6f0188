/*
 * Manages one plan module's SQLite database: its table layers, the map layers built from them,
 * copying and deleting a whole sameby, backups and the version check. FTables describes the tables
 * and FlayTables holds the open ones at the same indexes; it is all or nothing, as a database with
 * one table missing is closed again. FlstMade lists the map layers made or adopted here, each with
 * an owning pointer that is empty while the map or legend holds the layer. The check asks the user
 * in Prepare, then creates and opens the database in Execute and stores the version when all
 * tables pass.
 */
#include "modules/tkp_rbpis/zkPlanModuleDB.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkFeature.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkLayerSQLite.h"
#include "editing/zkSplashScope.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A built-in sameby's own external id: only such an id names a documents folder, so that an id
// from a package ("..\x") never reaches outside the documents folder.
bool pmBuiltInExtId(const QString &sExtId) {
  if (sExtId.isEmpty() || !zkRBPDefs) return false;
  const TzkSameByar *byar = zkRBPDefs->SameByar();
  // Whatever Find matches by, only a hit whose own id equals sExtId apart from case counts.
  const TzkSameBy *by = byar ? byar->Find(sExtId) : nullptr;
  return by && by->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0;
}

// Copies a folder's files and subfolders into sDst (made when missing), keeping files that are
// there already; links are not followed.
void pmCopyFolder(const QString &sSrc, const QString &sDst) {
  QDir().mkpath(sDst);
  const QDir src(sSrc);
  for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString dst = sDst + QLatin1Char('/') + fi.fileName();
    // Skipped before the folder test, because a link to a folder also answers true to isDir and
    // could lead the copy out of the tree or round in a loop.
    if (fi.isSymLink()) continue;
    if (fi.isDir()) pmCopyFolder(fi.filePath(), dst);
    else if (!QFileInfo::exists(dst)) QFile::copy(fi.filePath(), dst);
  }
}

// The documents folder of one object's GUID in sDocsDir, or empty when the GUID may not name one
// or there is none.
QString pmGUIDDocsFolder(const QString &sDocsDir, const QString &sGUID) {
  if (!zkIsBracedGUID(sGUID)) return {};
  const QString dir = sDocsDir + QLatin1Char('/') + sGUID;
  return QFileInfo(dir).isDir() ? dir : QString();
}

}  // namespace

TzkFld zkModuleFld(const char *sName, TGIS_FieldType Type, int iLength, int iDec) {
  return TzkFld{QString::fromLatin1(sName), Type, iLength, iDec, {}};
}

// Appends the columns that every module table ends with to a copy of Head. GUID has room for 38
// characters: the 36 of a GUID's text and its two braces.
std::vector<TzkFld> zkModuleFldsWithTail(std::vector<TzkFld> Head) {
  using FT = TGIS_FieldType;
  for (const TzkFld &f : {zkModuleFld("GUID", FT::String, 38), zkModuleFld("Borttag", FT::Number, 4),
                          zkModuleFld("SkapadAv", FT::String, 60), zkModuleFld("SkapadDen", FT::String, 20),
                          zkModuleFld("AndradAv", FT::String, 60), zkModuleFld("AndradDen", FT::String, 20)})
    Head.push_back(f);
  return Head;
}

TzkPlanModuleDB::TzkPlanModuleDB(const QString &sPath, std::vector<TTable> Tables, const QString &sBackupPrefix)
    : FsPath(sPath), FsBackupPrefix(sBackupPrefix), FTables(std::move(Tables)) {
  // One slot for each table description, all empty until OpenTables fills them.
  FlayTables.resize(FTables.size());
}

TzkPlanModuleDB::~TzkPlanModuleDB() {
  Close();
  // A map or the legend frees the layers it took; those still owned here go with the list.
  std::vector<MadeLayer> made = std::move(FlstMade);
  FlstMade.clear();
  for (const MadeLayer &m : made) m.Layer->SetDB(nullptr);
}

// The pointer is released, not reset: the layer is already being destroyed, and resetting would
// delete it a second time.
void TzkPlanModuleDB::LayerGone(TzkPlanModuleLayer *lay) {
  // Whoever frees it, the list only forgets it.
  for (MadeLayer &m : FlstMade)
    if (m.Layer == lay) (void)m.Own.release();
  std::erase_if(FlstMade, [lay](const MadeLayer &m) { return m.Layer == lay; });
}

// Drops the entry and passes on what ownership it had. Null means either that the layer is not
// listed or that somebody else holds it, so the caller cannot tell the two apart.
std::unique_ptr<TGIS_Layer> TzkPlanModuleDB::forget(const TGIS_Layer *lay) {
  const auto it = std::find_if(FlstMade.begin(), FlstMade.end(), [lay](const MadeLayer &m) { return m.Layer == lay; });
  if (it == FlstMade.end()) return nullptr;
  std::unique_ptr<TGIS_Layer> own = std::move(it->Own);
  FlstMade.erase(it);
  return own;
}

// The entry stays with an empty owner, so the layer still counts as made here and TakeBack can
// return it. A second call for the same layer gives null.
std::unique_ptr<TGIS_Layer> TzkPlanModuleDB::HandOut(const TGIS_Layer *lay) {
  for (MadeLayer &m : FlstMade)
    if (m.Layer == lay) return std::move(m.Own);
  return nullptr;
}

// Accepts only a listed layer whose owner is empty; one that finds no such entry is freed when the
// parameter goes.
void TzkPlanModuleDB::TakeBack(std::unique_ptr<TGIS_Layer> lay) {
  for (MadeLayer &m : FlstMade)
    if (lay && m.Layer == lay.get() && !m.Own) {
      m.Own = std::move(lay);
      return;
    }
}

bool TzkPlanModuleDB::Made(const TGIS_Layer *lay) const {
  return std::any_of(FlstMade.begin(), FlstMade.end(), [lay](const MadeLayer &m) { return m.Layer == lay; });
}

// Gives one layer for each kind, in the order of Kinds: the one already on the map when there is
// one, else a new one. If several on the map fit, the last is taken. A kind's Is must accept only
// plan module layers, because the cast is unchecked.
std::vector<TzkPlanModuleLayer *> TzkPlanModuleDB::OpenLayersOf(const std::vector<TLayerKind> &Kinds) {
  std::vector<TzkPlanModuleLayer *> found(Kinds.size(), nullptr);
  if (TGIS_ViewerBase *viewer = zkMainViewerBase())
    for (int i = 0; i < viewer->Count(); ++i) {
      TGIS_Layer *l = viewer->Items(i);
      for (size_t k = 0; k < Kinds.size(); ++k)
        if (Kinds[k].Is(l)) found[k] = static_cast<TzkPlanModuleLayer *>(l);
    }
  for (size_t k = 0; k < Kinds.size(); ++k) {
    TzkPlanModuleLayer *lay = found[k];
    if (lay) {
      // Pending edits of a reused layer are dropped before it is built again from the table.
      lay->RevertShapes();
      Adopt(*lay);
    } else {
      lay = Adopt(Kinds[k].Make());
    }
    lay->BuildFromLayer(Table(Kinds[k].Table));
    found[k] = lay;
  }
  return found;
}

void TzkPlanModuleDB::Adopt(TzkPlanModuleLayer &lay) {
  if (lay.ModuleDB() == this && Made(&lay)) return;
  // Must come before SetDB, while ModuleDB still names the former database. The owner travels
  // along if the layer was waiting there; if the map holds it, the new entry has an empty owner.
  std::unique_ptr<TGIS_Layer> own = lay.ModuleDB() ? lay.ModuleDB()->forget(&lay) : nullptr;
  lay.SetDB(this);
  FlstMade.push_back({&lay, std::move(own)});
}

// The list owns the layer from here on; the returned pointer only refers to it. Null in gives null
// out, with nothing listed.
TzkPlanModuleLayer *TzkPlanModuleDB::Adopt(std::unique_ptr<TzkPlanModuleLayer> lay) {
  TzkPlanModuleLayer *raw = lay.get();
  if (!raw) return nullptr;
  raw->SetDB(this);
  FlstMade.push_back({raw, std::move(lay)});
  return raw;
}

// True while the database itself still owns the layer, that is before HandOut or after TakeBack.
bool TzkPlanModuleDB::Waiting(const TGIS_Layer *lay) const {
  return std::any_of(FlstMade.begin(), FlstMade.end(), [lay](const MadeLayer &m) { return m.Layer == lay && m.Own; });
}

void TzkPlanModuleDB::FreeWaiting() {
  // The owners are moved out first, because a dying layer erases its entry from FlstMade and would
  // upset a loop running over it.
  std::vector<std::unique_ptr<TGIS_Layer>> doomed;
  for (MadeLayer &m : FlstMade)
    if (m.Own) doomed.push_back(std::move(m.Own));
  // Each one leaves the list as it goes.
  doomed.clear();
}

namespace {

// Layers offered to the legend: it takes out those it hangs, the rest go back to the database,
// also when the legend throws.
template <class Item>
struct TOffer {
  TzkPlanModuleDB &DB;
  std::vector<Item> Layers;
  // The two overloads let one destructor serve both plain layers and layers paired with their
  // active flag.
  static std::unique_ptr<TGIS_Layer> &own(std::unique_ptr<TGIS_Layer> &l) { return l; }
  static std::unique_ptr<TGIS_Layer> &own(std::pair<std::unique_ptr<TGIS_Layer>, bool> &l) { return l.first; }
  // What the legend took has left a null pointer behind; what is still owned goes back.
  ~TOffer() {
    for (Item &l : Layers)
      if (own(l)) DB.TakeBack(std::move(own(l)));
  }
};

}  // namespace

// Definitions object and hook are tested before the first HandOut, so a throw there leaves the
// ownership untouched. Layers that are not waiting go to the hook as null, each keeping its place
// and flag.
void TzkPlanModuleDB::HandOverIn(QTreeWidgetItem *NodeParent, const QStringList &Groups,
                                 const std::vector<std::pair<TGIS_Layer *, bool>> &Layers, bool bExpand) {
  if (!zkDefs) throw Exception(QStringLiteral("no definitions object"));
  const auto &hook = zkHook(zkDefs->OnAddModuleLayersIn, "OnAddModuleLayersIn");
  TOffer<std::pair<std::unique_ptr<TGIS_Layer>, bool>> offer{*this, {}};
  for (const auto &[lay, bActive] : Layers) offer.Layers.emplace_back(HandOut(lay), bActive);
  hook(NodeParent, Groups, offer.Layers, bExpand);
}

// Works like HandOverIn, but with one active flag for all layers.
void TzkPlanModuleDB::HandOver(QTreeWidgetItem *NodeParent, const QString &sCaption,
                               const std::vector<TGIS_Layer *> &Layers, bool bActive, const QString &sSubGroup) {
  if (!zkDefs) throw Exception(QStringLiteral("no definitions object"));
  const auto &hook = zkHook(zkDefs->OnAddModuleLayers, "OnAddModuleLayers");
  TOffer<std::unique_ptr<TGIS_Layer>> offer{*this, {}};
  for (TGIS_Layer *lay : Layers) offer.Layers.push_back(HandOut(lay));
  hook(NodeParent, sCaption, offer.Layers, bActive, sSubGroup);
}

void TzkPlanModuleDB::SetActive(bool Value, TzkSplash &Progress) {
  if (Value) Open(Progress);
  else Close();
}

bool TzkPlanModuleDB::AllTablesOpen() const {
  return std::all_of(FlayTables.begin(), FlayTables.end(), [](const auto &lay) { return bool(lay); });
}

// Prepares a table layer without opening it. It starts with the current scope, so tables that are
// opened again show the same rows as before.
std::unique_ptr<TzkLayerSQLite> TzkPlanModuleDB::makeTable(const TTable &Table) {
  auto lay = std::make_unique<TzkLayerSQLite>();
  TzkLayerSQLite *l = lay.get();
  l->SetSupportedShapes(Table.Shapes);
  l->SetDefaultShapeType(Table.NewShape);
  l->SetPath(FsPath);
  l->SetLayerName(Table.Name);
  l->SetName(Table.Name);
  l->SetCaption(Table.Caption);
  l->SetScope(FsScope);
  // Copied because the callbacks live as long as the layer and must not depend on the Table
  // reference.
  const TzkFlds Flds = Table.Flds;
  l->OnAddFields = [this, l, Flds] {
    // FFlds is shared by all tables, so what the previous one left is cleared first.
    FFlds.Clear();
    FFlds.AddFields(l, Flds);
  };
  // Fix runs only when Check fails, and its result then decides.
  l->OnCheckFields = [this, l, Flds] { return FFlds.Check(l, Flds) || FFlds.Fix(l, Flds); };
  return lay;
}

bool TzkPlanModuleDB::OpenTables(TzkSplash &Progress) {
  // Each table is tried even after another has failed, so FlstOpenErrors gets a reason for each
  // one that threw. Close does not clear that list, which lets the table check read it afterwards.
  Close();
  FlstOpenErrors.assign(FTables.size(), QString());
  for (size_t i = 0; i < FTables.size(); ++i) {
    std::unique_ptr<TzkLayerSQLite> &slot = FlayTables[i];
    slot = makeTable(FTables[i]);
    try {
      slot->CreateTable(Progress);
    } catch (const std::exception &e) {
      // The table stays closed; the table check tells the user why.
      FlstOpenErrors[i] = ExceptionMessage(e);
    }
    // An unopened layer is dropped, so a filled slot means an open table; AllTablesOpen relies on
    // this.
    if (!slot->IsOpened()) slot.reset();
  }
  return AllTablesOpen();
}

void TzkPlanModuleDB::Open4Edit(QTreeWidgetItem *NodeParent, TzkSplash &Progress) {
  Open(Progress);
  if (!Active()) return;
  // Set before the layers are hung, so that they are built from the chosen sameby's rows only.
  SetScopeToCurrentBy();
  hangLayers(NodeParent, true, Progress);
  FbInEdit = true;
}

void TzkPlanModuleDB::Open4Read(QTreeWidgetItem *NodeParent, TzkSplash &Progress) {
  Open(Progress);
  if (Active()) {
    SetScopeToAllaByar();
    hangLayers(NodeParent, false, zkSplashNone());  // reading makes nothing
  }
  FbInEdit = false;
}

void TzkPlanModuleDB::Open(TzkSplash &Progress) {
  if (FbActive) return;
  // The file must exist already: making it is CreateDB's work, which goes through the same
  // OpenTables. If one table of three fails, Close below empties all three slots.
  if (QFileInfo(FsPath).isFile() && OpenTables(Progress)) {
    FbActive = true;
    return;
  }
  Close();
}

// The table layers are made anew, so pointers taken from Table before this call are dead after it.
// A database that is not active stays closed.
void TzkPlanModuleDB::ReadAgain(TzkSplash &Progress) {
  if (!FbActive) return;
  const QString scope = FsScope;
  Close();
  Open(Progress);
  SetScope(scope);
}

void TzkPlanModuleDB::Close() {
  FbActive = false;
  for (auto &slot : FlayTables) slot.reset();
}

void TzkPlanModuleDB::CreateDB(TzkSplash &Progress) {
  Close();
  // An existing file is left as it is; updating its fields is left to the table check.
  if (QFileInfo::exists(FsPath)) return;
  const bool made = OpenTables(Progress);
  // Closed before Created runs, so that step meets a finished file with no table open, and the
  // caller has to open the database itself.
  Close();
  if (made) Created(Progress);
}

void TzkPlanModuleDB::SetScope(const QString &sScope) {
  // Remembered as well as passed on, so tables opened later get it from makeTable. An empty scope
  // stands for all rows.
  FsScope = sScope;
  for (auto &lay : FlayTables)
    if (lay) lay->SetScope(sScope);
}

void TzkPlanModuleDB::SetScopeToCurrentBy() {
  // Without a chosen sameby no row is anybody's.
  const TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  SetScope(zkSamebyScope(by ? by->ExtId() : QString()));
}

void TzkPlanModuleDB::SetScopeToAllaByar() { SetScope(QString()); }

// ---- a whole sameby

bool TzkPlanModuleDB::CopyFeatureRow(TzkFeature *Feature, TzkLayerSQLite *layDst, const QString &sDocsDir) {
  // Adds one shape to the target without saving; SaveCopied later keeps or drops it together with
  // the others. False for a source that is missing or deleted, or without a target layer.
  TGIS_LayerVector *laySrc = Feature->Layer();
  TGIS_Shape *src = laySrc ? laySrc->GetShape(Feature->UId()) : nullptr;
  if (!src || src->IsDeleted() || !layDst) return false;
  TGIS_Shape *dst = layDst->CreateShape(layDst->DefaultShapeType());
  zkDefs->CopyGeometry(src, dst);
  // Goes by the target's fields: those the source lacks keep what CreateShape gave them, and extra
  // source fields are ignored.
  for (int i = 0; i < layDst->FieldCount(); ++i) {
    const QString name = layDst->FieldInfo(i).Name;
    if (laySrc->FindField(name) >= 0) dst->SetField(name, src->GetField(name));
  }
  // Exchange files split the description over Beskr and Beskr1 to Beskr4.
  if (laySrc->FindField(QStringLiteral("Beskr1")) >= 0 && layDst->FindField(QStringLiteral("Beskr")) >= 0) {
    // The parts are joined without a separator, "abc" and "def" giving "abcdef", and replace the
    // plain Beskr copied by the loop above.
    QString beskr;
    for (const QString &f : {QStringLiteral("Beskr"), QStringLiteral("Beskr1"), QStringLiteral("Beskr2"),
                             QStringLiteral("Beskr3"), QStringLiteral("Beskr4")})
      if (laySrc->FindField(f) >= 0) beskr += src->GetField(f).toString();
    dst->SetField(QStringLiteral("Beskr"), beskr);
  }
  if (!sDocsDir.isEmpty() && QFileInfo(sDocsDir).isDir()) {
    const QString folder = Feature->DocsFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
      TzkFeatureDocs docs;
      docs.BuildList(folder);
      docs.CopyDocs(sDocsDir);
    }
  }
  return true;
}

bool TzkPlanModuleDB::CopyTree(TzkFeature *Parent, const std::vector<TzkLayerSQLite *> &Levels, const QString &sDocsDir) {
  if (Levels.empty()) return true;
  // The first level takes Parent's children and the rest what lies below them: with two levels,
  // children go into the first table, grandchildren into the second, and anything deeper is not
  // copied.
  const std::vector<TzkLayerSQLite *> below(Levels.begin() + 1, Levels.end());
  bool ok = true;
  for (int i = 0; i < Parent->Count(); ++i) {
    TzkFeature *f = Parent->Features(i);
    // A row that fails is not followed downwards, so no child is copied without its parent. Its
    // siblings are still tried, but the result stays false.
    if (!CopyFeatureRow(f, Levels.front(), sDocsDir) || !CopyTree(f, below, sDocsDir)) ok = false;
  }
  return ok;
}

void TzkPlanModuleDB::CopySameByDocs(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir) {
  // Empty unless sExtId belongs to a built-in sameby, so a foreign id copies nothing. The target's
  // documents folder must exist already.
  const QString byDocs = SameByDocsFolder(SameBySrc->DocsDir(), sExtId);
  if (!sDocsDir.isEmpty() && QFileInfo(sDocsDir).isDir() && !byDocs.isEmpty() && QFileInfo(byDocs).isDir())
    pmCopyFolder(byDocs, sDocsDir + QLatin1Char('/') + sExtId);
}

bool TzkPlanModuleDB::SaveCopied(bool ok) {
  // Every table must be open here, as the slots are used without a test.
  for (auto &lay : FlayTables) {
    // Nothing of a failed copy may reach the file with a later save.
    if (!ok) lay->RevertShapes();
    else lay->SaveAll();
  }
  return ok;
}

void TzkPlanModuleDB::CopyFolder(const QString &sSrc, const QString &sDst) { pmCopyFolder(sSrc, sDst); }

void TzkPlanModuleDB::DocsDelete(const QStringList &Folders) {
  for (const QString &dir : Folders) {
    const QFileInfo fi(dir);
    if (!fi.isDir() || fi.isSymLink()) continue;
    // A folder named by a GUID is emptied through its document list; one with another name is
    // removed with everything below it, so the list must hold only folders that are meant to go.
    if (zkIsBracedGUID(fi.fileName())) {
      TzkFeatureDocs docs;
      docs.BuildList(dir);
      docs.DeleteAll();
    } else {
      QDir(dir).removeRecursively();
    }
  }
}

bool TzkPlanModuleDB::SameByDelete(const QString &sExtId, const QString &sDocsDir, QStringList *DocsToDelete) {
  if (sExtId.isEmpty()) return true;
  // The day's backup first, as before any save, so that the removed plan has a copy; a backup
  // that fails does not stop the deletion.
  Backup();
  bool ok = true;
  const bool docs = !sDocsDir.isEmpty() && QFileInfo(sDocsDir).isDir();
  QStringList folders;
  for (auto &slot : FlayTables) {
    TzkLayerSQLite *lay = slot.get();
    // A closed table makes the result false, but the remaining tables are still handled.
    if (!lay) {
      ok = false;
      continue;
    }
    try {
      // The rows first: deleting while the loop runs would move it.
      std::vector<std::pair<TGIS_Uid, QString>> rows;
      // The GUID is read along with the uid because it names the documents folder and cannot be
      // read once the row is deleted.
      for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), zkSamebyScope(sExtId)))
        rows.emplace_back(shp->Uid(), shp->GetField(QStringLiteral("GUID")).toString());
      for (const auto &[uid, guid] : rows) lay->Delete(uid);
      lay->SaveAll();
      // Reached only after SaveAll went through, so objects whose deletion threw keep their
      // documents.
      if (docs)
        for (const auto &[uid, guid] : rows)
          if (const QString dir = pmGUIDDocsFolder(sDocsDir, guid); !dir.isEmpty()) folders << dir;
    } catch (const std::exception &e) {
      Questions().MessageBox({mtError, QString(),
                              FormatMessage(QStringLiteral("Fel vid borttag av hel sameby: %s"), {ExceptionMessage(e)}),
                              {mbOK}, {}, {}});
      ok = false;
    }
  }
  const QString byDocs = SameByDocsFolder(sDocsDir, sExtId);
  if (docs && !byDocs.isEmpty() && QFileInfo(byDocs).isDir()) folders << byDocs;
  // A caller that passes a list gets the folders added to it and decides when they go; without one
  // they are deleted here.
  if (DocsToDelete) *DocsToDelete << folders;
  else DocsDelete(folders);
  return ok;
}

// Builds the path without testing that the folder exists; callers do that themselves.
QString TzkPlanModuleDB::SameByDocsFolder(const QString &sDocsDir, const QString &sExtId) {
  if (sDocsDir.isEmpty() || !pmBuiltInExtId(sExtId)) return {};
  return sDocsDir + QLatin1Char('/') + sExtId;
}

// ---- backups

TzkPlanModuleDB::TClock &TzkPlanModuleDB::Clock() {
  // Returned by reference, so the clock can be replaced, and BackUp then names its files by that
  // day.
  static TClock clock = [] { return QDate::currentDate(); };
  return clock;
}

QString TzkPlanModuleDB::BackupFileName(const QString &sPrefix, const QString &sDir, const QDate &Today) {
  const QString date = Today.toString(QStringLiteral("yyyy-MM-dd"));
  // Ordered from the rarest to the most frequent. With a _Year and a _Month file already there,
  // the _Week name is chosen; on day 65 of the year the last candidate reads _Day065_. When all
  // four are taken the result is empty and no backup is due.
  QStringList candidates = {
      sPrefix + QStringLiteral("_Year%1_").arg(Today.year(), 4, 10, QLatin1Char('0')),
      sPrefix + QStringLiteral("_Month%1_").arg(Today.month(), 2, 10, QLatin1Char('0')),
      sPrefix + QStringLiteral("_Week%1_").arg(Today.weekNumber(), 2, 10, QLatin1Char('0')),
      sPrefix + QStringLiteral("_Day%1_").arg(Today.dayOfYear(), 3, 10, QLatin1Char('0')),
  };
  for (const QFileInfo &fi : QDir(sDir).entryInfoList(QDir::Files)) {
    const QString name = fi.fileName();
    if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) continue;
    // A backup of today, whatever it is called, is enough.
    if (name.chopped(4).endsWith(date, Qt::CaseInsensitive)) return {};
    // Only the start of the name is compared, since the date that follows differs from file to
    // file.
    candidates.removeIf([&name](const QString &c) { return name.startsWith(c, Qt::CaseInsensitive); });
  }
  if (candidates.isEmpty()) return {};
  const QString base = sDir + QLatin1Char('/') + candidates.first() + date;
  QString file = base + QStringLiteral(".zip");
  for (int n = 1; QFileInfo::exists(file); ++n) file = base + QStringLiteral("_%1.zip").arg(n);
  return file;
}

QString TzkPlanModuleDB::BackUp(const QString &) {
  // The whole folder of the database is zipped, and the zip goes into the folder above it so that
  // it does not become part of what it packs.
  const QString dbDir = QFileInfo(FsPath).absolutePath();
  const QString file = BackupFileName(FsBackupPrefix, QFileInfo(dbDir).absolutePath(), Clock()());
  // An empty name means that no backup is due; callers get the same empty result when the zipping
  // fails.
  if (file.isEmpty() || !zkDefs) return {};
  try {
    // The database may be open: the folder is zipped from a copy.
    return zkDefs->ZipDir(file, dbDir, true) ? file : QString();
  } catch (const std::exception &) {
    // The save goes on without a backup.
    return {};
  }
}

// ---- the table check

bool TzkPlanModuleLayersCheck::Required() {
  // A missing file settles it before the stored version is looked at. Versions are compared as
  // text, and a difference in either direction asks for a check.
  if (!QFileInfo(FDB->Path()).isFile()) return true;
  return zkDefs->ValueGet(zkDefs->KeyAppSettings(), FsVersionValue, QString()).compare(FsVersion, Qt::CaseInsensitive) != 0;
}

// Builds the question in FlstLog. When the file exists and the version fits, as can happen with a
// forced check, the log stays empty and the answer is true without asking.
bool TzkPlanModuleLayersCheck::Prepare() {
  FlstLog.clear();
  const QString quoted = FbQuoted ? QStringLiteral("\"%1\"").arg(FsModule) : FsModule;
  const QStringList steps = {
      QStringLiteral("Detta kommer att utföras:"),
      QStringLiteral(" 1. Innehållsförteckningen rensas på sitt innehåll"),
      QStringLiteral(" 2. Filer för %1 kontrolleras/uppdateras/skapas").arg(quoted),
      QStringLiteral(" 3. Innehållsförteckningen återskapas"),
  };
  if (!QFileInfo(FDB->Path()).isFile()) {
    FlstLog << QStringLiteral("Filer för %1 saknas och kommer att skapas. Innan dessa skapas bör du kontrollera ").arg(quoted)
            << QStringLiteral("aktuella inställningar av referenssystem och sameby. Detta görs via Inställningar (statuspanelen ")
            << QStringLiteral("längst ned på programfönstret).") << QString() << steps << QString()
            << QStringLiteral("Vill du skapa filerna nu?");
  } else if (Required()) {
    FlstLog << QStringLiteral("Filer för %1 kommer att kontrolleras och vid behov uppdateras till nuvarande version.").arg(FsModule)
            << QString() << steps << QString() << QStringLiteral("Vill du göra detta nu?");
  }
  if (FlstLog.isEmpty()) return true;
  return Questions().MessageBox({mtConfirmation, QString(), FlstLog.join(u'\n'), {mbYes, mbNo}, {}, {}}) == mrYes;
}

bool TzkPlanModuleLayersCheck::Execute(TzkSplash &Progress) {
  FlstLog.clear();
  const TzkSplashScope splash(Progress, QStringLiteral("Skapar/uppdaterar skikt för %1 ...").arg(FsModule));
  try {
    // Does something only when the file is missing; Open then opens old and new databases alike.
    FDB->CreateDB(Progress);
    FDB->Open(Progress);
    bool ok = true;
    // All tables are gone through even after a failure, so the log names each one that did not
    // pass.
    for (size_t i = 0; i < FDB->TableCount(); ++i) {
      TzkLayerSQLite *lay = FDB->Table(i);
      const QString word = FlstWords.value(qsizetype(i));
      if (!lay) {
        FlstLog << QStringLiteral("Hittar ej tabell för ") + word;
        // If one table failed to open, Open has emptied every slot: all tables are then reported
        // as missing, and the reason stands with those that have an error text.
        if (const QString why = FDB->OpenError(i); !why.isEmpty()) FlstLog << why;
        ok = false;
      } else if (lay->Open(Progress); !lay->IsOpened()) {
        FlstLog << QStringLiteral("Kunde ej öppna tabell ") + word;
        ok = false;
      } else if (!lay->Check()) {
        FlstLog << QStringLiteral("Kunde ej skapa/uppdatera ") + word;
        ok = false;
      }
    }
    // Stored only when all tables passed, so after a failure Required still answers true and the
    // check comes back.
    if (ok) zkDefs->ValueSet(zkDefs->KeyAppSettings(), FsVersionValue, FsVersion);
    return ok;
  } catch (const std::exception &e) {
    FlstLog << ExceptionMessage(e);
    return false;
  }
}
