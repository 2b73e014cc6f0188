/*
 * Brings the plan's shapefiles under the home folder up to date: the grazing-land polygons, one
 * file per kind and season, the inventory points and the replica file. A full run takes their
 * layers out of the map, repairs coordinate systems, creates or upgrades the files, links children
 * to parents by GUID and stamps the plan version if no step failed. Steps share open layers
 * through FLayers, which a guard empties when the run ends, so a file that is rewritten on disk
 * has to be handled before it is first opened there. The order matters: old fields are read before
 * the upgrade removes them, and lands are handled before the points that look for a parent among
 * them.
 */
#include "plan/zkLayersCheck.h"

#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "core/zkMessages.h"
#include "editing/zkLayerRefSys.h"
#include "kit/GisCS.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "plan/zkBeskrText.h"
#include "plan/zkCodeTables.h"
#include "plan/zkLayersCheckRun.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <limits>

namespace {

using zklayerscheck::SplashShown;

// The four columns that take over from the single Tradslag text, as percentages.
const QString kTall = QStringLiteral("Tall");
const QString kGran = QStringLiteral("Gran");
const QString kLov = QStringLiteral("Lov");
const QString kCont = QStringLiteral("Cont");
// Parent holds the GUID of the enclosing land, so an object without a GUID can neither be given as
// a parent nor, among lands, be given one.
const QString kGUID = QStringLiteral("GUID");
const QString kParent = QStringLiteral("Parent");

// The layers a run opened are let go when it ends.
struct RunLayers {
  // Holds a reference, so the map itself is emptied. Pointers handed out by layerOf die here and
  // must not outlive the run.
  std::map<QString, std::unique_ptr<TGIS_LayerVector>> &layers;
  ~RunLayers() { layers.clear(); }
};

// The table of contents catches up with the map at the end of a scope that took layers out.
struct LegendRefreshAfter {
  // Copied from what mapRelease reported, so the guard has to be created after that call.
  bool on;
  ~LegendRefreshAfter() {
    if (on && zkDefs && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
  }
};

// Compares first, so a field that already holds the value is not written again.
void setIfDifferent(TGIS_Shape &shp, const QString &field, const QVariant &value) {
  if (shp.GetField(field) != value) shp.SetField(field, value);
}

// The date of an old audit field as the program writes date-times, at midnight.
QString midnightText(const TGIS_Shape &shp, const QString &field) {
  const QDateTime d = shp.GetFieldAsDateTime(field);
  // Without a valid date only the time part is left, after an empty date.
  return (d.isValid() ? d.date().toString(QStringLiteral("yyyy-MM-dd")) : QString()) + QStringLiteral(" 00:00:00");
}

// Copies part by part with 3D points. The target is reset before the source is read, so the two
// must be different shapes.
void geometrySet(TGIS_Shape &dst, const TGIS_Shape &src) {
  dst.Reset();
  for (int part = 0; part < src.GetNumParts(); ++part) {
    dst.AddPart();
    for (int i = 0; i < src.GetPartSize(part); ++i) dst.AddPoint(src.GetPoint3D(part, i));
  }
}

// A save a crash interrupted is finished or undone before a file is taken for missing, which
// would have it made anew, empty.
void planFileRecover(const QString &sPath) { GisRecoverFileSet(sPath, TGIS_LayerSHP::CompanionExtensions()); }

// Recovery comes before the existence test. A null result means there was no file; callers take it
// as a failed step or leave the layer out.
std::unique_ptr<TGIS_LayerVector> openLayer(const QString &sPath) {
  planFileRecover(sPath);
  if (!QFileInfo::exists(sPath)) return nullptr;
  return TzkRBPDefsPlan::OpenVectorLayer(sPath);
}

void saveAndTidy(TGIS_LayerVector &lay) {
  lay.SaveAll();
  TzkDefs::LayerDeleteTempFiles(lay.Path());
}

// The kinds whose lands can be the parent of an inventory point.
bool isParentTyp(TBeteslandsTyp t) { return t == bltNyckel || t == bltKarn || t == bltBete; }

}  // namespace

TzkLayersCheck::TzkLayersCheck(QObject *Owner) : QObject(Owner) {
  // The other methods use zkRBPDefs without testing it, so the object must not come into being
  // without the definitions.
  if (!zkRBPDefs) throw Exception(QStringLiteral("Planens definitioner saknas"));
  const QString dataRoot = zkRBPDefs->Env() ? zkRBPDefs->Env()->DataRoot() : QString();
  // Without a data folder there is no home folder: nothing is created anywhere else.
  if (!dataRoot.isEmpty()) FsHomeDir = zkRBPDefs->Env()->DataRoot4RBRPlanMinBy();
}

QString TzkLayersCheck::betesLandPath(const TzkBetesLandsTyp &typ, const TzkArstid &at) const {
  return TzkRBPDefsPlan::BetesLandPath(FsHomeDir, typ, at);
}

QString TzkLayersCheck::invPktPath() const { return TzkRBPDefsPlan::InvPktPath(FsHomeDir); }

QString TzkLayersCheck::replicaPath() const { return FsHomeDir + QStringLiteral("/Replica/Replica.shp"); }

// The files a run may touch: one per kind and season plus two, so 5 kinds and 2 seasons would give
// 12. Required recovers them and mapRelease frees them from the map, so a new file kind has to be
// added here too.
std::vector<QString> TzkLayersCheck::homeFiles() const {
  std::vector<QString> files;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) files.push_back(betesLandPath(*typ, *at));
  files.push_back(invPktPath());
  files.push_back(replicaPath());
  return files;
}

void TzkLayersCheck::logException(const std::exception &e) { logAdd(ExceptionMessage(e)); }

// Rounds half to even: 50.5 gives 50, 51.5 gives 52 and 50.6 gives 51. Callers must make sure that
// dChild is above zero, as it is the divisor.
int TzkLayersCheck::SharePercent(double dIntersection, double dChild) {
  const double x = dIntersection * 100.0 / dChild;
  double r = std::floor(x);
  const double frac = x - r;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return int(r);
}

// Opens a file once per run and then returns the same layer, which FLayers owns. A missing file is
// remembered as null too, so a step that may create the file tests for it on disk before calling
// this.
TGIS_LayerVector *TzkLayersCheck::layerOf(const QString &sPath) {
  auto it = FLayers.find(sPath);
  if (it == FLayers.end()) it = FLayers.emplace(sPath, openLayer(sPath)).first;
  return it->second.get();
}

// ---- asking

bool TzkLayersCheck::Required() {
  if (!FsHomeDir.isEmpty() && QFileInfo(FsHomeDir).isDir())
    for (const QString &path : homeFiles()) planFileRecover(path);
  // The point file stands for the whole set here: a missing land file does not by itself lead to a
  // question, but Execute makes it anew.
  if (FsHomeDir.isEmpty() || !QFileInfo(FsHomeDir).isDir() || !QFileInfo::exists(invPktPath())) return true;
  return zkRBPDefs->BetesLandDBVersion() != zkPlanDBVersion;
}

bool TzkLayersCheck::Prepare() {
  // The log serves as the text of the question here, and Execute clears it again. The conditions
  // are those of Required, though without the recovery, so Required is best called first.
  FlstLog.clear();
  const QStringList steps = {
      QStringLiteral(" 1. Innehållsförteckningen rensas på sitt innehåll"),
      QStringLiteral(" 2. Filer för betesland kontrolleras/uppdateras/skapas"),
      QStringLiteral(" 3. Innehållsförteckningen återskapas"),
  };
  if (FsHomeDir.isEmpty() || !QFileInfo(FsHomeDir).isDir() || !QFileInfo::exists(invPktPath())) {
    FlstLog << QStringLiteral("Filer för betesland saknas och kommer att skapas. Innan dessa skapas bör du kontrollera ")
            << QStringLiteral("aktuella inställningar av referenssystem och sameby. Detta görs via Inställningar (statuspanelen ")
            << QStringLiteral("längst ned på programfönstret).") << QString() << QStringLiteral("Detta kommer att utföras:")
            << steps << QString() << QStringLiteral("Vill du skapa filerna nu?");
  } else if (zkRBPDefs->BetesLandDBVersion() != zkPlanDBVersion) {
    FlstLog << QStringLiteral("Filer för betesland kommer att kontrolleras och vid behov uppdateras till nuvarande version.")
            << QString() << steps << QString() << QStringLiteral("Vill du göra detta nu?");
  }
  // Neither condition held, so there is nothing to ask about and the caller may go on.
  if (FlstLog.isEmpty()) return true;
  return MessageDlgLocalized(FlstLog.join(u'\n'), mtConfirmation, {mbYes, mbNo}) == mrYes;
}

// ---- the map

bool TzkLayersCheck::mapRelease(bool &bReleased) {
  // With no map window there is nothing to release, and that counts as success. bReleased tells
  // whether some layer was taken out, so that the legend is refreshed later.
  bReleased = false;
  if (!zkDefs || !zkDefs->ViewerWnd()) return true;
  for (const QString &path : homeFiles()) {
    int count = 0;
    if (!zkDefs->Search4LayerFromPath(path, count)) continue;
    zkDefs->DeleteFromLegend(path);
    bReleased = true;
    // The same path is looked up again after the removal, and a layer still found there stops the
    // run before a file is changed.
    if (zkDefs->Search4LayerFromPath(path, count)) {
      // A layer the map keeps would later write its old contents over the checked file.
      logAdd(QStringLiteral("För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning."));
      logAdd(QStringLiteral("Ta bort alla teman (enklast är kanske att avsluta och starta om Mirvalo)."));
      return false;
    }
  }
  return true;
}

// ---- one file

void TzkLayersCheck::upgrade(TGIS_LayerVector &lay, const std::vector<TFld> &arrFlds) {
  // Field names are compared without regard to case, so a column differing only in case is kept
  // instead of being dropped with its data.
  auto named = [&](const QString &name) {
    for (const TFld &f : arrFlds)
      if (name.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  // Runs from the last field to the first, since a deletion shifts the later ones down: with field
  // 2 gone, old field 3 becomes 2, which has already been checked.
  for (int i = lay.FieldCount() - 1; i >= 0; --i) {
    const QString name = lay.FieldInfo(i).Name;
    if (!named(name)) lay.DeleteField(name);
  }
  // Only missing fields are added. One that exists under its name keeps its type and length, so a
  // changed definition does not reach old files this way.
  for (const TFld &f : arrFlds) {
    const QString name = QString::fromLatin1(f.Name);
    if (lay.FindField(name) < 0) lay.AddField(name, f.FldType, f.Length, f.Dec);
  }
}

// Creates the file or upgrades its columns, without filling in values. ShapeType counts only when
// the file is created. Works on a layer of its own, not one from FLayers, and throws if the folder
// cannot be made.
bool TzkLayersCheck::CheckOne(const QString &sPath, TGIS_ShapeType ShapeType, const std::vector<TFld> &arrFlds) {
  planFileRecover(sPath);
  if (!QFileInfo::exists(sPath)) {
    const QString folder = QFileInfo(sPath).absolutePath();
    if (!QDir().mkpath(folder)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(folder));
    // The .shp is gone but files beside it may remain, so they are cleared before a layer is built
    // under the same name.
    TzkDefs::LayerDeleteFiles(sPath);
    TGIS_LayerSHP lay;
    lay.SetName(QFileInfo(sPath).completeBaseName());
    lay.SetSupportedShapes({ShapeType});
    lay.Build(sPath, GisNoWorld(), ShapeType);
    zkAddFlds(lay, arrFlds);
    lay.SetCSByEPSG(zkDefs->RefSysEPSG());
    saveAndTidy(lay);
    return true;
  }
  TGIS_LayerSHP lay;
  lay.SetName(QFileInfo(sPath).completeBaseName());
  lay.SetPath(sPath);
  lay.Open();
  upgrade(lay, arrFlds);
  saveAndTidy(lay);
  return true;
}

// Fills the shared columns from the older by and date fields. Only empty values are replaced for
// the audit pairs and the GUID, while Sameby_Id follows the current setting whenever one exists.
void TzkLayersCheck::commonColumnsFill(TGIS_LayerVector &lay, const QString &sOldBy, const QString &sOldAt) {
  TzkSameBy *by = zkRBPDefs->SameBy();
  // Away from the server, an object without a GUID gets one only if its ID is -999; others stay
  // without and are then passed over when parents are set.
  const bool server = zkRBPDefs->IsServer();
  for (TGIS_Shape *shp : lay.Loop()) {
    if (by) setIfDifferent(*shp, QStringLiteral("Sameby_Id"), by->IntId());
    for (auto [who, when] : {std::pair{QStringLiteral("SkapadAv"), QStringLiteral("SkapadDen")},
                             std::pair{QStringLiteral("AndradAv"), QStringLiteral("AndradDen")}}) {
      // Name and date go together: a name already present protects its date as well. Both pairs
      // draw on the same old fields, so an old object gets equal created and changed values.
      if (!shp->GetFieldAsString(who).isEmpty()) continue;
      setIfDifferent(*shp, who, shp->GetFieldAsString(sOldBy));
      setIfDifferent(*shp, when, midnightText(*shp, sOldAt));
    }
    // Objects that carry a server id but no identity get theirs from the server.
    if (shp->GetFieldAsString(kGUID).isEmpty() && (server || shp->GetFieldAsInteger(QStringLiteral("ID")) == -999))
      shp->SetField(kGUID, TzkDefs::GUIDGetNew());
  }
}

// Rewrites the layer by importing it into itself. A layer without records has no shapes to take an
// extent from, so it gets the no-world extent. The caller saves afterwards.
void TzkLayersCheck::Pack(TGIS_LayerVector &lay) {
  if (lay.GetLastUid() > 0)
    lay.RecalcExtent();
  else
    lay.SetExtent(GisNoWorld());
  // Every record is kept, also one without geometry, and no uid field is added.
  lay.ImportLayer(lay, GisWholeWorld(), TGIS_ShapeType::Unknown, QString(), false);
  lay.RecalcExtent();
}

// A new file goes through CheckOne and is not yet in FLayers, so the parent steps open it fresh.
// An existing one stays open there after the save and is used again by them.
bool TzkLayersCheck::betesLandStep(const TzkBetesLandsTyp &typ, const TzkArstid &at) {
  const QString path = betesLandPath(typ, at);
  if (!QFileInfo::exists(path)) return CheckOne(path, TGIS_ShapeType::Polygon, FldsBetesLand);
  TGIS_LayerVector *lay = layerOf(path);
  if (!lay) return false;
  // Upgrade, fill and pack are written in one save: a failure leaves the file as it was.
  upgrade(*lay, FldsBetesLand);
  commonColumnsFill(*lay, QStringLiteral("Digg_Av"), QStringLiteral("Datum"));
  Pack(*lay);
  saveAndTidy(*lay);
  return true;
}

// ---- inventory points

void TzkLayersCheck::invPktAtgMigrate(TGIS_LayerVector &lay) {
  // The old column marks a file not yet migrated. Once the upgrade has dropped it, later runs stop
  // here and leave the texts alone.
  if (lay.FindField(QStringLiteral("Atg1")) < 0) return;
  TzkBeskrText beskr;
  beskr.SetFldBaseName(QStringLiteral("Text"));
  beskr.AddFlds(lay);
  for (TGIS_Shape *shp : lay.Loop()) beskr.ShapeSet(*shp, beskr.TextSet(*shp));
}

void TzkLayersCheck::invPktTradslagMigrate(TGIS_LayerVector &lay) {
  // As with Atg1, the old column's presence decides whether to migrate, so shares entered later
  // are not recomputed.
  if (lay.FindField(QStringLiteral("Tradslag")) < 0) return;
  for (const QString &name : {kTall, kGran, kLov, kCont})
    if (lay.FindField(name) < 0) lay.AddField(name, TGIS_FieldType::Number, 3, 0);
  TzkTradslagM *tsl = zkRBPDefs->TradslagM();
  if (!tsl) throw Exception(QStringLiteral("Tabellen över trädslag saknas"));
  for (TGIS_Shape *shp : lay.Loop()) {
    tsl->Expand(shp->GetFieldAsString(QStringLiteral("Tradslag")));
    const QStringList names = tsl->Strings();
    if (names.isEmpty()) continue;
    // Integer division: three names get 33 each. With codes 1, 2 and 5 the sum is 99, and the loop
    // further down lifts tall to 34.
    const int share = 100 / int(names.size());
    int tall = 0, gran = 0, cont = 0, lov = 0;
    for (const QString &name : names) {
      // A name without a row, or with another code, adds nothing. Its part goes to the first share
      // of at least 2: of two names, one with code 1 and one unknown, tall starts at 50 and ends
      // at 100.
      const TzkTradslag *row = tsl->Find(name);
      const QString kod = row ? row->Kod() : QString();
      if (kod == u"1" || kod == u"4")
        tall += share;
      else if (kod == u"2")
        gran += share;
      else if (kod == u"3")
        cont += share;
      else if (kod == u"5" || kod == u"6")
        lov += share;
    }
    const std::array<int *, 4> order = {&tall, &gran, &cont, &lov};
    auto total = [&] { return tall + gran + cont + lov; };
    // No name gave a share, so the four fields are left as they are rather than forced to 100.
    if (total() <= 0) continue;
    // The shares are made to sum to 100, a step at a time on the first that is at least 2.
    auto firstAtLeast2 = [&]() -> int * {
      for (int *v : order)
        if (*v >= 2) return v;
      return nullptr;
    };
    while (total() > 100) {
      int *v = firstAtLeast2();
      if (!v) break;
      --*v;
    }
    // A raised share stays at least 2, so the same one is picked in each turn and takes the whole
    // remainder. The break prevents an endless loop when no share reaches 2.
    while (total() < 100) {
      int *v = firstAtLeast2();
      if (!v) break;
      ++*v;
    }
    shp->SetField(kTall, tall);
    shp->SetField(kGran, gran);
    shp->SetField(kCont, cont);
    shp->SetField(kLov, lov);
  }
}

bool TzkLayersCheck::invPktStep() {
  const QString path = invPktPath();
  bool repaired = false;
  // Has to come before layerOf, because the repair may rewrite the file on disk and a layer opened
  // earlier would save its old coordinates back. The result is not needed: a missing file is
  // created below.
  refSysFix(path, repaired);
  if (!QFileInfo::exists(path)) {
    CheckOne(path, TGIS_ShapeType::Point, FldsInvPunkt);
    return QDir().mkpath(TzkRBPDefsPlan::InvPktDirOfRoot(FsHomeDir));
  }
  TGIS_LayerVector *lay = layerOf(path);
  if (!lay) return false;
  // The migrations read the old fields before the upgrade drops them; all of it is one save.
  invPktAtgMigrate(*lay);
  invPktTradslagMigrate(*lay);
  upgrade(*lay, FldsInvPunkt);
  if (!QDir().mkpath(TzkRBPDefsPlan::InvPktDirOfRoot(FsHomeDir))) return false;
  commonColumnsFill(*lay, QStringLiteral("AndrAv"), QStringLiteral("AndrDatum"));
  // Runs after the upgrade, so that Parent is among the columns if FldsInvPunkt names it, and
  // before the single save. It reads the land layers, which Execute has brought up to date by
  // then.
  invPktParentsSet(*lay);
  Pack(*lay);
  saveAndTidy(*lay);
  return true;
}

bool TzkLayersCheck::replicaStep() { return CheckOne(replicaPath(), TGIS_ShapeType::Point, FldsReplica); }

// ---- parents

void TzkLayersCheck::parentsSet(TGIS_LayerVector &layChild, TGIS_LayerVector &layMaster) {
  const TGIS_Topology topo;
  int record = 0;  // the child's number in the file, as the file is read again
  for (TGIS_Shape *child : layChild.Loop()) {
    ++record;
    // A parent already set is kept, so a land that was linked and clipped once is not clipped
    // again by a later run.
    if (child->GetFieldAsString(kGUID).isEmpty() || !child->GetFieldAsString(kParent).isEmpty()) continue;
    const TGIS_Shape *candidate = nullptr;
    double best = std::numeric_limits<double>::max();
    std::unique_ptr<TGIS_Shape> clipped;
    const TGIS_Shape *geom = child;
    for (TGIS_Shape *master : layMaster.Loop(child->Extent())) {
      if (master->GetFieldAsString(kGUID).isEmpty()) continue;
      // Among masters that cover enough, the smallest wins; with equal areas the first one found
      // stays.
      if (candidate && !(master->Area() < best)) continue;
      std::unique_ptr<TGIS_Shape> inter = topo.Intersection(*geom, *master);
      const double childArea = geom->Area();
      if (!inter || childArea <= 0) continue;
      const double interArea = inter->Area();
      // The share is rounded first, so exactly 50.5 percent counts as 50 and fails, while 50.6
      // counts as 51 and passes.
      if (SharePercent(interArea, childArea) <= 50) continue;
      candidate = master;
      best = master->Area();
      // Later candidates are tested against the child as clipped to this one.
      if (interArea < childArea * (1.0 - 1e-9)) {
        clipped = std::move(inter);
        geom = clipped.get();
      }
    }
    if (!candidate) continue;
    child->SetField(kParent, candidate->GetFieldAsString(kGUID));
    // The shape itself is changed only now, once the choice is final. If the child lay wholly
    // inside its masters there is no clipped copy and its points stay untouched.
    if (clipped) {
      geometrySet(*child, *clipped);
      logAdd(FormatMessage(QStringLiteral("Betesland klippt mot sin förälder: %s %d"),
                           {QFileInfo(layChild.Path()).fileName(), QString::number(record)}));
    }
  }
}

// The master is opened only if the child could be, and only the child is saved, as the master is
// just read.
bool TzkLayersCheck::parentsSet(const QString &sChildPath, const QString &sMasterPath) {
  TGIS_LayerVector *child = layerOf(sChildPath);
  TGIS_LayerVector *master = child ? layerOf(sMasterPath) : nullptr;
  if (!child || !master) return false;
  parentsSet(*child, *master);
  saveAndTidy(*child);
  return true;
}

bool TzkLayersCheck::parentsOfBetesLand() {
  bool ok = true;
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  for (const auto &typ : typer.Items()) {
    if (typ->Typ() != bltNyckel && typ->Typ() != bltKarn && typ->Typ() != bltLagUt) continue;
    // bltNyckel looks for its parent in bltKarn; bltKarn and bltLagUt look in bltBete. Child and
    // master are of the same season.
    const TzkBetesLandsTyp *master = typer.Find(typ->Typ() == bltNyckel ? bltKarn : bltBete);
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
      if (parentsSet(betesLandPath(*typ, *at), betesLandPath(*master, *at))) continue;
      // A failed pair is logged and the rest still run, but the final answer is false, which keeps
      // Execute from setting the version.
      logAdd(FormatMessage(QStringLiteral("Kunde ej skapa/uppdatera föräldrar: %s %s"), {typ->Namn(), at->Namn()}));
      ok = false;
    }
  }
  return ok;
}

void TzkLayersCheck::invPktParentsSet(TGIS_LayerVector &layPkt) {
  // Lands of the three parent kinds in all seasons compete for a point. Files that cannot be
  // opened are simply left out.
  std::vector<TGIS_LayerVector *> lands;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items()) {
    if (!isParentTyp(typ->Typ())) continue;
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      if (TGIS_LayerVector *lay = layerOf(betesLandPath(*typ, *at))) lands.push_back(lay);
  }
  for (TGIS_Shape *pkt : layPkt.Loop()) {
    if (pkt->IsEmpty()) continue;
    const TGIS_Point p = pkt->GetFirstPoint();
    QString guid;
    double best = std::numeric_limits<double>::max();
    for (TGIS_LayerVector *lay : lands)
      for (TGIS_Shape *land : lay->Loop(pkt->Extent())) {
        const QString g = land->GetFieldAsString(kGUID);
        // The smallest land around the point wins: inside lands of area 400, 50 and 5, it gets the
        // GUID of the last. Lands without a GUID cannot be referred to.
        if (g.isEmpty() || (!guid.isEmpty() && !(land->Area() < best))) continue;
        if (!land->IsPointInside(p)) continue;
        guid = g;
        best = land->Area();
      }
    // Unlike for lands, an earlier parent is replaced when a different one is found. A point
    // outside all the lands keeps the value it had.
    if (!guid.isEmpty()) setIfDifferent(*pkt, kParent, guid);
  }
}

bool TzkLayersCheck::invPktParentsSet() {
  TGIS_LayerVector *lay = layerOf(invPktPath());
  if (!lay) return false;
  invPktParentsSet(*lay);
  saveAndTidy(*lay);
  return true;
}

// ---- reference systems

bool TzkLayersCheck::refSysFix(const QString &sPath, bool &bRepaired) {
  // Returns true only if the file already had one of the accepted systems. A repaired file gives
  // false with bRepaired set; false with bRepaired unset means that the file is missing or the
  // repair failed.
  bRepaired = false;
  if (!QFileInfo::exists(sPath)) return false;
  try {
    // A stored national grid needs no look at the data.
    const QString prj = GisFileWithExt(sPath, QStringLiteral(".prj"));
    if (QFileInfo::exists(prj)) {
      const TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByWKTFile(prj);
      if (!cs->Error() && (cs->EPSG() == 3006 || cs->EPSG() == 2400)) return true;
    }
    {
      // The inner scope closes this layer before the conversion below works on the same path.
      std::unique_ptr<TGIS_LayerVector> lay = openLayer(sPath);
      if (!lay) return false;
      TzkRBPDefsPlan::LayerProjectionSet(*lay);
      const int epsg = lay->CS() ? lay->CS()->EPSG() : 0;
      // Found again at every open, the system needs no .prj: the file is left as it is (a
      // read-only medium too), and the file's next save writes it.
      if (epsg == 3006 || epsg == 2400) return true;
      if (lay->Extent().IsEmpty()) {
        // Nothing to move: the file only gets the working system (in "x.prj").
        lay->SetCSByEPSG(zkDefs->RefSysEPSG());
        lay->SaveAll();
        bRepaired = true;
        return false;
      }
    }
    // Reached only when the file holds data in neither accepted system, so the coordinates have to
    // be converted and not just labelled.
    TzkLayerRefSys refSys;
    refSys.InPathSet(sPath);
    refSys.SetRefSysOut(zkDefs->RefSysEPSG());
    if (refSys.Execute())
      bRepaired = true;
    else
      logAdd(FormatMessage(QStringLiteral("%s %s"), {sPath, refSys.Status()}));
  } catch (const std::exception &) {
    // Counts as not repaired.
  }
  return false;
}

// True only if every file already had an accepted system, so a missing or just repaired one gives
// false. Execute ignores the answer and uses this for the repairs alone, before the land layers
// are opened through layerOf.
bool TzkLayersCheck::refSysFixDir(const QString &sDir) {
  int count = 0;
  bool all = true;
  QString current;
  try {
    for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
      for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
        current = TzkRBPDefsPlan::BetesLandPath(sDir, *typ, *at);
        bool repaired = false;
        if (refSysFix(current, repaired)) continue;
        all = false;
        if (repaired) ++count;
      }
  } catch (const std::exception &e) {
    logAdd(FormatMessage(QStringLiteral("%s %s"), {current, ExceptionMessage(e)}));
    return false;
  }
  // The tally adds up over calls, while the logged number is for this folder only.
  FTally.RefSys += count;
  if (count > 0) logAdd(FormatMessage(QStringLiteral("%d teman som med åtgärdat koordinatsystem"), {QString::number(count)}));
  return all;
}

// ---- the whole run

bool TzkLayersCheck::Execute(TzkSplash &Progress) {
  FlstLog.clear();
  if (FsHomeDir.isEmpty()) {
    logAdd(QStringLiteral("Datamappen är inte angiven"));
    return false;
  }
  bool released = false;
  // Comes before the first write, and a layer that stays in the map ends the run with the files
  // unchanged.
  if (!mapRelease(released)) return false;
  const LegendRefreshAfter refresh{released};
  const SplashShown splash(Progress, QStringLiteral("Skapar/uppdaterar shapefiler ..."));
  // Guards are undone in reverse order, so the layers are closed before the legend refresh reacts
  // to the finished files.
  const RunLayers layers{FLayers};
  refSysFixDir(FsHomeDir);
  bool result = true;
  try {
    for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
      for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
        // A step that returns false is logged and the others still run; an exception skips
        // everything that remains.
        if (betesLandStep(*typ, *at)) continue;
        logAdd(FormatMessage(QStringLiteral("Kunde ej skapa/uppdatera beteslandsshape: %s %s"), {typ->Namn(), at->Namn()}));
        result = false;
      }
    if (!invPktStep()) {
      logAdd(QStringLiteral("Kunde ej skapa/uppdatera inventeringsshape"));
      result = false;
    }
    if (!replicaStep()) {
      logAdd(QStringLiteral("Kunde ej skapa/uppdatera replikeringsshape"));
      result = false;
    }
    if (!parentsOfBetesLand()) result = false;
    // The stamp is what Required compares with, so it is set only when every step succeeded.
    // Otherwise the question comes back.
    if (result) zkRBPDefs->SetBetesLandDBVersion(zkPlanDBVersion);
  } catch (const std::exception &e) {
    // The rest is skipped and the stamp stays, so the next start asks again.
    logException(e);
    result = false;
  }
  return result;
}

// Updates only the parent links, and clips lands where needed, without upgrading columns,
// repairing coordinate systems or touching the version stamp.
bool TzkLayersCheck::CheckParents(TzkSplash &Progress) {
  FlstLog.clear();
  bool released = false;
  if (!mapRelease(released)) return false;
  const LegendRefreshAfter refresh{released};
  const SplashShown splash(Progress, QStringLiteral("Uppdaterar föräldrar till betesland och inventeringspunkter ..."));
  const RunLayers layers{FLayers};
  try {
    // The result is not used: without a point file the lands are still handled, and they alone
    // decide the answer.
    invPktParentsSet();
    return parentsOfBetesLand();
  } catch (const std::exception &e) {
    logException(e);
    return false;
  }
}
