#include "modules/tkp_rbpis/zkTKPDB.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "core/zkRBPDefs.h"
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
#include <array>

namespace {

using FT = TGIS_FieldType;

const std::array kTKPFldsBasLed = {
    TzkFld{QStringLiteral("Namn"), FT::String, 60, 0, {}},      TzkFld{QStringLiteral("Syfte"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Sasong"), FT::Number, 4, 0, {}},     TzkFld{QStringLiteral("Prio1"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Prio2"), FT::Number, 4, 0, {}},      TzkFld{QStringLiteral("Prio3"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Beskr"), FT::String, 1024, 0, {}},   TzkFld{QStringLiteral("LangdKM"), FT::Float, 8, 8, {}},
    TzkFld{QStringLiteral("SamebyId"), FT::String, 12, 0, {}},  TzkFld{QStringLiteral("GUID"), FT::String, 38, 0, {}},
    TzkFld{QStringLiteral("Borttag"), FT::Number, 4, 0, {}},    TzkFld{QStringLiteral("SkapadAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("SkapadDen"), FT::String, 20, 0, {}}, TzkFld{QStringLiteral("AndradAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("AndradDen"), FT::String, 20, 0, {}},
};

const std::array kTKPFldsStracka = {
    TzkFld{QStringLiteral("Namn"), FT::String, 60, 0, {}},      TzkFld{QStringLiteral("Sasong"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Hydrologi"), FT::Number, 4, 0, {}},  TzkFld{QStringLiteral("BreddM"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("Beskr"), FT::String, 1024, 0, {}},   TzkFld{QStringLiteral("SamebyId"), FT::String, 12, 0, {}},
    TzkFld{QStringLiteral("Parent"), FT::String, 38, 0, {}},    TzkFld{QStringLiteral("GUID"), FT::String, 38, 0, {}},
    TzkFld{QStringLiteral("Borttag"), FT::Number, 4, 0, {}},    TzkFld{QStringLiteral("SkapadAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("SkapadDen"), FT::String, 20, 0, {}}, TzkFld{QStringLiteral("AndradAv"), FT::String, 60, 0, {}},
    TzkFld{QStringLiteral("AndradDen"), FT::String, 20, 0, {}},
};

const std::array kTKPFldsAtgard = {
    TzkFld{QStringLiteral("AtgKod"), FT::Number, 4, 0, {}},     TzkFld{QStringLiteral("UtfordDen"), FT::String, 20, 0, {}},
    TzkFld{QStringLiteral("BreddM"), FT::Number, 4, 0, {}},     TzkFld{QStringLiteral("Beskr"), FT::String, 1024, 0, {}},
    TzkFld{QStringLiteral("SamebyId"), FT::String, 12, 0, {}},  TzkFld{QStringLiteral("Parent"), FT::String, 38, 0, {}},
    TzkFld{QStringLiteral("GUID"), FT::String, 38, 0, {}},      TzkFld{QStringLiteral("Borttag"), FT::Number, 4, 0, {}},
    TzkFld{QStringLiteral("SkapadAv"), FT::String, 60, 0, {}},  TzkFld{QStringLiteral("SkapadDen"), FT::String, 20, 0, {}},
    TzkFld{QStringLiteral("AndradAv"), FT::String, 60, 0, {}},  TzkFld{QStringLiteral("AndradDen"), FT::String, 20, 0, {}},
};

// A built-in sameby's own external id: only such an id names a documents folder, so that an id
// from a package ("..\x") never reaches outside the documents folder.
bool tkpBuiltInExtId(const QString &sExtId) {
  if (sExtId.isEmpty() || !zkDefs) return false;
  const TzkSameByar *byar = zkDefs->SameByar();
  const TzkSameBy *by = byar ? byar->Find(sExtId) : nullptr;
  return by && by->ExtId().compare(sExtId, Qt::CaseInsensitive) == 0;
}

// The sameby's folder sDir + "/" + sExtId when the id may name one, else empty.
QString tkpSameByFolder(const QString &sDir, const QString &sExtId) {
  if (sDir.isEmpty() || !tkpBuiltInExtId(sExtId)) return {};
  return sDir + QLatin1Char('/') + sExtId;
}

// Copies a folder's files and subfolders into sDst (made when missing), keeping files that are
// there already; links are not followed.
void tkpCopyFolder(const QString &sSrc, const QString &sDst) {
  QDir().mkpath(sDst);
  const QDir src(sSrc);
  for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString dst = sDst + QLatin1Char('/') + fi.fileName();
    if (fi.isSymLink()) continue;
    if (fi.isDir()) tkpCopyFolder(fi.filePath(), dst);
    else if (!QFileInfo::exists(dst)) QFile::copy(fi.filePath(), dst);
  }
}

// The documents folder of one object's GUID in sDocsDir, or empty when the GUID may not name one
// or there is none.
QString tkpGUIDDocsFolder(const QString &sDocsDir, const QString &sGUID) {
  if (!zkIsBracedGUID(sGUID)) return {};
  const QString dir = sDocsDir + QLatin1Char('/') + sGUID;
  return QFileInfo(dir).isDir() ? dir : QString();
}

}  // namespace

TzkFlds TzkTKPDB::FldsBasLed() { return kTKPFldsBasLed; }
TzkFlds TzkTKPDB::FldsStracka() { return kTKPFldsStracka; }
TzkFlds TzkTKPDB::FldsAtgard() { return kTKPFldsAtgard; }

TzkTKPDB::TzkTKPDB(const QString &sPath) : FsPath(sPath) {}

TzkTKPDB::~TzkTKPDB() {
  Close();
  // A map or the legend frees the layers it took; the rest go here.
  const std::vector<MadeLayer> made = std::move(FlstMade);
  FlstMade.clear();
  for (const MadeLayer &m : made) {
    m.Layer->SetDB(nullptr);
    if (!m.HandedOver && !m.Layer->Viewer()) delete m.Layer;
  }
}

void TzkTKPDB::LayerGone(TzkTKPLayer *lay) {
  std::erase_if(FlstMade, [lay](const MadeLayer &m) { return m.Layer == lay; });
}

bool TzkTKPDB::Made(const TGIS_Layer *lay) const {
  return std::any_of(FlstMade.begin(), FlstMade.end(), [lay](const MadeLayer &m) { return m.Layer == lay; });
}

void TzkTKPDB::SetActive(bool Value) {
  if (Value) Open();
  else Close();
}

std::unique_ptr<TzkLayerSQLite> TzkTKPDB::makeTable(const QString &sName, const QString &sCaption, TzkFlds Flds,
                                                   const TGIS_ShapeTypes &Shapes, TGIS_ShapeType NewShape) {
  auto lay = std::make_unique<TzkLayerSQLite>();
  TzkLayerSQLite *l = lay.get();
  l->SetSupportedShapes(Shapes);
  l->SetDefaultShapeType(NewShape);
  l->SetPath(FsPath);
  l->SetLayerName(sName);
  l->SetName(sName);
  l->SetCaption(sCaption);
  l->SetScope(FsScope);
  l->OnAddFields = [this, l, Flds] {
    FFlds.Clear();
    FFlds.AddFields(l, Flds);
  };
  l->OnCheckFields = [this, l, Flds] { return FFlds.Check(l, Flds) || FFlds.Fix(l, Flds); };
  return lay;
}

bool TzkTKPDB::OpenTables() {
  Close();
  const auto open = [this](std::unique_ptr<TzkLayerSQLite> &slot, const QString &sName, const QString &sCaption,
                           TzkFlds Flds, bool bBasLed) {
    slot = bBasLed ? makeTable(sName, sCaption, Flds, {TGIS_ShapeType::Point, TGIS_ShapeType::Polygon}, TGIS_ShapeType::Polygon)
                   : makeTable(sName, sCaption, Flds, {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc);
    try {
      slot->CreateTable();
    } catch (const std::exception &) {
      // Reported by the table check; here the table just stays closed.
    }
    if (!slot->IsOpened()) slot.reset();
  };
  open(FlayDBBasLed, QStringLiteral("BasLed"), QStringLiteral("Basled"), FldsBasLed(), true);
  open(FlayDBStracka, QStringLiteral("DelStracka"), QStringLiteral("Delsträcka"), FldsStracka(), false);
  open(FlayDBAtgard, QStringLiteral("AtgardsStracka"), QStringLiteral("Åtgärd"), FldsAtgard(), false);
  return FlayDBBasLed && FlayDBStracka && FlayDBAtgard;
}

void TzkTKPDB::Open() {
  if (FbActive) return;
  if (QFileInfo(FsPath).isFile() && OpenTables()) {
    FbActive = true;
    return;
  }
  Close();
}

void TzkTKPDB::Close() {
  FbActive = false;
  for (auto *slot : {&FlayDBBasLed, &FlayDBStracka, &FlayDBAtgard}) {
    // A table a map holds is the map's.
    if (*slot && (*slot)->Viewer()) (void)slot->release();
    slot->reset();
  }
}

void TzkTKPDB::CreateDB() {
  Close();
  if (QFileInfo::exists(FsPath)) return;
  OpenTables();
  Close();
}

void TzkTKPDB::SetScope(const QString &sScope) {
  FsScope = sScope;
  for (TzkLayerSQLite *lay : {FlayDBBasLed.get(), FlayDBStracka.get(), FlayDBAtgard.get()})
    if (lay) lay->SetScope(sScope);
}

void TzkTKPDB::SetScopeToCurrentBy() {
  // Without a chosen sameby no row is anybody's.
  const TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  SetScope(zkSamebyScope(by ? by->ExtId() : QString()));
}

void TzkTKPDB::SetScopeToAllaByar() { SetScope(QString()); }

void TzkTKPDB::Open4Edit(QTreeWidgetItem *NodeParent) {
  Open();
  if (!FbActive) return;
  SetScopeToCurrentBy();
  Add2Viewer(NodeParent, OpenLayers());
  FbInEdit = true;
}

void TzkTKPDB::Open4Read(QTreeWidgetItem *NodeParent) {
  Open();
  if (FbActive) {
    SetScopeToAllaByar();
    Add2Viewer(NodeParent, OpenLayers());
  }
  FbInEdit = false;
}

void TzkTKPDB::Add2Viewer(QTreeWidgetItem *NodeParent, const std::vector<TzkTKPLayer *> &Layers) {
  if (!zkDefs) throw Exception(QStringLiteral("no definitions object"));
  const std::vector<TGIS_Layer *> list(Layers.begin(), Layers.end());
  const std::vector<TGIS_Layer *> taken = zkHook(zkDefs->OnAddModuleLayers, "OnAddModuleLayers")(NodeParent, Caption(), list, false);
  for (MadeLayer &m : FlstMade)
    if (std::find(taken.begin(), taken.end(), m.Layer) != taken.end()) m.HandedOver = true;
}

std::vector<TzkTKPLayer *> TzkTKPDB::OpenLayers() {
  TzkTKPLayer *found[3] = {nullptr, nullptr, nullptr};
  if (TGIS_ViewerBase *viewer = zkMainViewerBase())
    for (int i = 0; i < viewer->Count(); ++i) {
      TGIS_Layer *l = viewer->Items(i);
      if (auto *b = dynamic_cast<TzkTKPLayerBasLed *>(l)) found[0] = b;
      else if (auto *s = dynamic_cast<TzkTKPLayerStracka *>(l)) found[1] = s;
      else if (auto *a = dynamic_cast<TzkTKPLayerAtgard *>(l)) found[2] = a;
    }
  TzkLayerSQLite *tables[3] = {FlayDBBasLed.get(), FlayDBStracka.get(), FlayDBAtgard.get()};
  for (int i = 0; i < 3; ++i) {
    TzkTKPLayer *lay = found[i];
    if (lay) {
      lay->RevertShapes();
      if (lay->DB() != this) {
        if (lay->DB()) lay->DB()->LayerGone(lay);
        lay->SetDB(this);
        FlstMade.push_back({lay, true});
      }
    } else {
      if (i == 0) lay = new TzkTKPLayerBasLed(this);
      else if (i == 1) lay = new TzkTKPLayerStracka(this);
      else lay = new TzkTKPLayerAtgard(this);
      FlstMade.push_back({lay, false});
    }
    lay->BuildFromLayer(tables[i]);
    found[i] = lay;
  }
  for (TzkTKPLayer *lay : found) lay->SetSiblings(found[0], found[1], found[2]);
  return {found[0], found[1], found[2]};
}

// ---- a whole sameby

bool TzkTKPDB::CopyFeatureRow(TzkFeature *Feature, TzkLayerSQLite *layDst, const QString &sDocsDir) {
  TGIS_LayerVector *laySrc = Feature->Layer();
  TGIS_Shape *src = laySrc ? laySrc->GetShape(Feature->UId()) : nullptr;
  if (!src || src->IsDeleted() || !layDst) return false;
  TGIS_Shape *dst = layDst->CreateShape(layDst->DefaultShapeType());
  zkDefs->CopyGeometry(src, dst);
  for (int i = 0; i < layDst->FieldCount(); ++i) {
    const QString name = layDst->FieldInfo(i).Name;
    if (laySrc->FindField(name) >= 0) dst->SetField(name, src->GetField(name));
  }
  // Exchange files split the description over Beskr and Beskr1 to Beskr4.
  if (laySrc->FindField(QStringLiteral("Beskr1")) >= 0 && layDst->FindField(QStringLiteral("Beskr")) >= 0) {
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

bool TzkTKPDB::SameByAdd(TzkFeature *SameBySrc, const QString &sExtId, const QString &sDocsDir) {
  if (!SameBySrc) return true;
  if (!FlayDBBasLed || !FlayDBStracka || !FlayDBAtgard) return false;
  if (!sDocsDir.isEmpty()) QDir().mkpath(sDocsDir);
  bool ok = true;
  for (int i = 0; i < SameBySrc->Count(); ++i) {
    TzkFeature *basLed = SameBySrc->Features(i);
    if (!CopyFeatureRow(basLed, FlayDBBasLed.get(), sDocsDir)) {
      ok = false;
      continue;
    }
    for (int j = 0; j < basLed->Count(); ++j) {
      TzkFeature *stracka = basLed->Features(j);
      if (!CopyFeatureRow(stracka, FlayDBStracka.get(), sDocsDir)) {
        ok = false;
        continue;
      }
      for (int k = 0; k < stracka->Count(); ++k)
        if (!CopyFeatureRow(stracka->Features(k), FlayDBAtgard.get(), sDocsDir)) ok = false;
    }
  }
  const QString byDocs = tkpSameByFolder(SameBySrc->DocsDir(), sExtId);
  if (!sDocsDir.isEmpty() && QFileInfo(sDocsDir).isDir() && !byDocs.isEmpty() && QFileInfo(byDocs).isDir())
    tkpCopyFolder(byDocs, sDocsDir + QLatin1Char('/') + sExtId);
  TzkLayerSQLite *tables[] = {FlayDBBasLed.get(), FlayDBStracka.get(), FlayDBAtgard.get()};
  if (!ok) {
    // Nothing of a failed copy may reach the file with a later save.
    for (TzkLayerSQLite *lay : tables) lay->RevertShapes();
    return false;
  }
  for (TzkLayerSQLite *lay : tables) lay->SaveAll();
  return true;
}

void TzkTKPDB::DocsDelete(const QStringList &Folders) {
  for (const QString &dir : Folders) {
    const QFileInfo fi(dir);
    if (!fi.isDir() || fi.isSymLink()) continue;
    if (zkIsBracedGUID(fi.fileName())) {
      TzkFeatureDocs docs;
      docs.BuildList(dir);
      docs.DeleteAll();
    } else {
      QDir(dir).removeRecursively();
    }
  }
}

bool TzkTKPDB::SameByDelete(const QString &sExtId, const QString &sDocsDir, QStringList *DocsToDelete) {
  if (sExtId.isEmpty()) return true;
  bool ok = true;
  const bool docs = !sDocsDir.isEmpty() && QFileInfo(sDocsDir).isDir();
  QStringList folders;
  for (TzkLayerSQLite *lay : {FlayDBBasLed.get(), FlayDBStracka.get(), FlayDBAtgard.get()}) {
    if (!lay) {
      ok = false;
      continue;
    }
    try {
      // The rows first: deleting while the loop runs would move it.
      std::vector<std::pair<TGIS_Uid, QString>> rows;
      for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), zkSamebyScope(sExtId)))
        rows.emplace_back(shp->Uid(), shp->GetField(QStringLiteral("GUID")).toString());
      for (const auto &[uid, guid] : rows) lay->Delete(uid);
      lay->SaveAll();
      if (docs)
        for (const auto &[uid, guid] : rows)
          if (const QString dir = tkpGUIDDocsFolder(sDocsDir, guid); !dir.isEmpty()) folders << dir;
    } catch (const std::exception &e) {
      const auto *own = dynamic_cast<const Exception *>(&e);
      Questions().MessageBox({mtError, QString(),
                              FormatMessage(QStringLiteral("Fel vid borttag av hel sameby: %s"),
                                            {own ? own->Message() : QString::fromLocal8Bit(e.what())}),
                              {mbOK}, {}, {}});
      ok = false;
    }
  }
  const QString byDocs = tkpSameByFolder(sDocsDir, sExtId);
  if (docs && !byDocs.isEmpty() && QFileInfo(byDocs).isDir()) folders << byDocs;
  if (DocsToDelete) *DocsToDelete << folders;
  else DocsDelete(folders);
  return ok;
}

QString TzkTKPDB::SameByDocsFolder(const QString &sDocsDir, const QString &sExtId) {
  return tkpSameByFolder(sDocsDir, sExtId);
}

// ---- backups

TzkTKPDB::TClock &TzkTKPDB::Clock() {
  static TClock clock = [] { return QDate::currentDate(); };
  return clock;
}

QString TzkTKPDB::BackupFileName(const QString &sDir, const QDate &Today) {
  const QString date = Today.toString(QStringLiteral("yyyy-MM-dd"));
  const QString prefix = QStringLiteral("TKP");
  QStringList candidates = {
      prefix + QStringLiteral("_Year%1_").arg(Today.year(), 4, 10, QLatin1Char('0')),
      prefix + QStringLiteral("_Month%1_").arg(Today.month(), 2, 10, QLatin1Char('0')),
      prefix + QStringLiteral("_Week%1_").arg(Today.weekNumber(), 2, 10, QLatin1Char('0')),
      prefix + QStringLiteral("_Day%1_").arg(Today.dayOfYear(), 3, 10, QLatin1Char('0')),
  };
  for (const QFileInfo &fi : QDir(sDir).entryInfoList(QDir::Files)) {
    const QString name = fi.fileName();
    if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) continue;
    // A backup of today, whatever it is called, is enough.
    if (name.chopped(4).endsWith(date, Qt::CaseInsensitive)) return {};
    candidates.removeIf([&name](const QString &c) { return name.startsWith(c, Qt::CaseInsensitive); });
  }
  if (candidates.isEmpty()) return {};
  const QString base = sDir + QLatin1Char('/') + candidates.first() + date;
  QString file = base + QStringLiteral(".zip");
  for (int n = 1; QFileInfo::exists(file); ++n) file = base + QStringLiteral("_%1.zip").arg(n);
  return file;
}

QString TzkTKPDB::BackUp(const QString &) {
  const QString dbDir = QFileInfo(FsPath).absolutePath();
  const QString file = BackupFileName(QFileInfo(dbDir).absolutePath(), Clock()());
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

bool TzkTKPLayersCheck::Required() {
  if (!QFileInfo(FDB->Path()).isFile()) return true;
  return zkDefs->ValueGet(zkDefs->KeyAppSettings(), VersionValue(), QString()).compare(Version(), Qt::CaseInsensitive) != 0;
}

bool TzkTKPLayersCheck::Prepare() {
  FlstLog.clear();
  const QStringList steps = {
      QStringLiteral("Detta kommer att utföras:"),
      QStringLiteral(" 1. Innehållsförteckningen rensas på sitt innehåll"),
      QStringLiteral(" 2. Filer för TerrängKörningsPlan (TKP) kontrolleras/uppdateras/skapas"),
      QStringLiteral(" 3. Innehållsförteckningen återskapas"),
  };
  if (!QFileInfo(FDB->Path()).isFile()) {
    FlstLog << QStringLiteral("Filer för TerrängKörningsPlan (TKP) saknas och kommer att skapas. Innan dessa skapas bör du kontrollera ")
            << QStringLiteral("aktuella inställningar av referenssystem och sameby. Detta görs via Inställningar (statuspanelen ")
            << QStringLiteral("längst ned på programfönstret).") << QString() << steps << QString()
            << QStringLiteral("Vill du skapa filerna nu?");
  } else if (Required()) {
    FlstLog << QStringLiteral("Filer för TerrängKörningsPlan (TKP) kommer att kontrolleras och vid behov uppdateras till nuvarande version.")
            << QString() << steps << QString() << QStringLiteral("Vill du göra detta nu?");
  }
  if (FlstLog.isEmpty()) return true;
  return Questions().MessageBox({mtConfirmation, QString(), FlstLog.join(u'\n'), {mbYes, mbNo}, {}, {}}) == mrYes;
}

bool TzkTKPLayersCheck::Execute() {
  FlstLog.clear();
  const TzkSplashScope splash(QStringLiteral("Skapar/uppdaterar skikt för TerrängKörningsPlan (TKP) ..."));
  try {
    FDB->CreateDB();
    FDB->Open();
    bool ok = true;
    const std::pair<TzkLayerSQLite *, QString> tables[] = {{FDB->LayerDBBasLed(), QStringLiteral("basleder")},
                                                           {FDB->LayerDbStracka(), QStringLiteral("delsträckor")},
                                                           {FDB->LayerDBAtgard(), QStringLiteral("åtgärder")}};
    for (const auto &[lay, word] : tables) {
      if (!lay) {
        FlstLog << QStringLiteral("Hittar ej tabell för ") + word;
        ok = false;
      } else if (lay->Open(); !lay->IsOpened()) {
        FlstLog << QStringLiteral("Kunde ej öppna tabell ") + word;
        ok = false;
      } else if (!lay->Check()) {
        FlstLog << QStringLiteral("Kunde ej skapa/uppdatera ") + word;
        ok = false;
      }
    }
    if (ok) zkDefs->ValueSet(zkDefs->KeyAppSettings(), VersionValue(), Version());
    return ok;
  } catch (const std::exception &e) {
    const auto *own = dynamic_cast<const Exception *>(&e);
    FlstLog << (own ? own->Message() : QString::fromLocal8Bit(e.what()));
    return false;
  }
}
