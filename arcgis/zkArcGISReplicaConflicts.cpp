/*
 * Finds what differs between the local plan layers and the server's layers, and keeps it as a list
 * the user can tick. BuildLayers must run before Build, since the passes walk the layers and kinds
 * it registers. Build reads one attribute snapshot for each server layer, then runs three passes
 * over them: local objects against their server rows, server rows no local object answered for,
 * and logged deletions of objects gone from the local layers. The passes share the snapshots, the
 * set of GUIDs already dealt with and the entry list, so their order matters. SaveLayers
 * afterwards writes changed layers and the deletion log to disk.
 */
#include "arcgis/zkArcGISReplicaConflicts.h"

#include "arcgis/zkArcGISDefs.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkLayerSQLite.h"
#include "editing/zkSplashScope.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByLayers.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <stdexcept>

namespace {

// A TDateTime counts days, so this is 30 seconds as a fraction of a day. Stamps 20 seconds apart
// count as equal, stamps 40 seconds apart do not.
constexpr TDateTime kTolerance = 30.0 / 86400.0;

// A server Borttag: "0", 0 or empty for present.
bool srvDeleted(const TzkClientDataSet &ds, int iRow) {
  // A table without the column counts its rows as present.
  if (ds.FindColumn(QStringLiteral("Borttag")) < 0) return false;
  const QString v = ds.Value(iRow, QStringLiteral("Borttag")).toString().trimmed();
  return !v.isEmpty() && v != QStringLiteral("0");
}
TDateTime srvDate(const TzkClientDataSet &ds, int iRow, const char *sCol = "AndradDen") {
  // A value that does not convert to a number becomes 0, which the comparison takes as older than
  // a real date.
  return ds.Value(iRow, QString::fromLatin1(sCol)).toDouble();
}
bool localDeleted(const TGIS_Shape &shp) {
  // Only the value 2 means deleted here, while on the server anything but "0" or empty does. The
  // two flags cannot be tested with the same function.
  return shp.FindField(QStringLiteral("Borttag")) >= 0 && shp.GetFieldAsInteger(QStringLiteral("Borttag")) == 2;
}
QString stampText(TDateTime dt) {
  return dt > 0 ? zkDateTime::ToQt(dt).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// The grazing-land kinds by land type, and back.
TzkArcGISPlanKind kindOfLandType(TBeteslandsTyp t) {
  switch (t) {
    case bltNyckel: return TzkArcGISPlanKind::Nyckel;
    case bltKarn: return TzkArcGISPlanKind::Karn;
    case bltBete: return TzkArcGISPlanKind::Bete;
    case bltAtgard: return TzkArcGISPlanKind::Atgard;
    case bltLagUt: return TzkArcGISPlanKind::LagUtn;
  }
  // Reached only by a value outside the five cases above, which is then treated as Bete.
  return TzkArcGISPlanKind::Bete;
}
std::optional<TBeteslandsTyp> landTypeOfKind(TzkArcGISPlanKind k) {
  switch (k) {
    case TzkArcGISPlanKind::Nyckel: return bltNyckel;
    case TzkArcGISPlanKind::Karn: return bltKarn;
    case TzkArcGISPlanKind::Bete: return bltBete;
    case TzkArcGISPlanKind::Atgard: return bltAtgard;
    case TzkArcGISPlanKind::LagUtn: return bltLagUt;
    // Inventory points and facilities end here; receiver takes the empty result to mean a kind
    // without a land type and looks for its layer by kind instead.
    default: return std::nullopt;
  }
}
// The land type a layer's tag carries: season + 10 * land type.
std::optional<TBeteslandsTyp> landTypeOfTag(int iTag) {
  // Tag 23 is land type 2 with season 3, and 47 is the highest, land type 4 with season 7. A tag
  // such as 38 is refused because there is no season 8, and -1 is what BuildLayers gives layers
  // that are not grazing land.
  if (iTag < 0 || iTag > 47 || iTag % 10 > 7) return std::nullopt;
  return TBeteslandsTyp(iTag / 10);
}
bool hasSeason(TzkArcGISPlanKind k) {
  return k == TzkArcGISPlanKind::Bete || k == TzkArcGISPlanKind::Karn || k == TzkArcGISPlanKind::Nyckel;
}

} // namespace

// --- The comparison ---

std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::openSnapshot(const QStringList &arrFlds) {
  // Null means that the server's side is unknown: the request failed or the reply holds no
  // features array, as when it is an error object. An empty array gives a data set without rows
  // instead, which means the server has no objects. Build depends on this difference, since a
  // missing snapshot excludes the kind from the comparison while an empty one makes every local
  // object new.
  prepare(QStringLiteral("/query"));
  PrepareParams4ReturnIdsOnly(false);
  PrepareParams4Where(true);
  PrepareParams4OutFields(arrFlds);
  // The comparison uses attributes only, so the shapes are left out of the reply.
  FDefs.Request().AddParameter(QStringLiteral("returnGeometry"), QStringLiteral("False"));
  FDefs.RestPrepareFinalize(true);
  if (!FDefs.RestRequestExecute()) return nullptr;
  const QJsonObject jo = QJsonDocument::fromJson(FDefs.Response().Body).object();
  if (!jo.value(QStringLiteral("features")).isArray()) return nullptr;
  std::unique_ptr<TzkClientDataSet> cds = DataSetBuild();
  DataSetPopulate(*cds, jo.value(QStringLiteral("features")));
  return cds;
}

std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::OpenTable4ConflictsArstid() {
  // SkapadAv and SkapadDen too, so that the season upload keeps the record's creator.
  return openSnapshot({QStringLiteral("SameBy_Id"), QStringLiteral("OBJECTID"), QStringLiteral("GUID"),
                       QStringLiteral("GlobalId"), QStringLiteral("Namn"), QStringLiteral("Arstid"),
                       QStringLiteral("SkapadAv"), QStringLiteral("SkapadDen"), QStringLiteral("AndradAv"),
                       QStringLiteral("AndradDen"), QStringLiteral("Deleted"), FsFldGUID});
}

// The snapshot Build compares against. Rows lacking the program's own stamps or GUID are filled
// from the server's ArcGIS_ columns and GlobalId, in the data set only; nothing is written back to
// the server.
std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::OpenTable4Conflicts() {
  TzkArcGISDataSet &Layer = *this;
  std::unique_ptr<TzkClientDataSet> cds =
      openSnapshot({QStringLiteral("SameBy_Id"), QStringLiteral("OBJECTID"), QStringLiteral("GUID"),
                    QStringLiteral("GlobalId"), QStringLiteral("Namn"), QStringLiteral("Arstid"),
                    QStringLiteral("SkapadAv"), QStringLiteral("SkapadDen"), QStringLiteral("AndradAv"),
                    QStringLiteral("AndradDen"), QStringLiteral("ArcGIS_SkapadAv"),
                    QStringLiteral("ArcGIS_SkapadDen"), QStringLiteral("ArcGIS_AndradAv"),
                    QStringLiteral("ArcGIS_AndradDen"), QStringLiteral("Borttag"), Layer.FldGUID()});
  if (!cds) return nullptr;
  // The index is switched off while the loop writes to the rows and put back before returning, so
  // the caller gets the data set with the index column it was opened with.
  const int index = cds->IndexColumn();
  cds->IndexOn(-1);
  const int guid = cds->FindColumn(Layer.FldGUID()), global = cds->FindColumn(QStringLiteral("GlobalId"));
  // Date and user are replaced as a pair, and the date alone decides. If AndradDen is 0, both it
  // and AndradAv come from the ArcGIS_ columns; if it has a value, both stay, even when the user
  // is empty. Otherwise one person's name could end up beside another's time.
  const auto fill = [&](int row, const char *den, const char *av) {
    const int col = cds->FindColumn(QString::fromLatin1(den));
    if (col < 0 || cds->Value(row, col).toDouble() > 0) return;
    const QString a = QStringLiteral("ArcGIS_") + QString::fromLatin1(den), b = QStringLiteral("ArcGIS_") + QString::fromLatin1(av);
    if (cds->FindColumn(a) >= 0) cds->SetValue(row, col, cds->Value(row, a));
    if (cds->FindColumn(b) >= 0 && cds->FindColumn(QString::fromLatin1(av)) >= 0)
      cds->SetValue(row, cds->FindColumn(QString::fromLatin1(av)), cds->Value(row, b));
  };
  for (int row = 0; row < cds->RecordCount(); ++row) {
    // Without this a row with no GUID of its own could not be told apart from other such rows when
    // it is matched by GUID.
    if (guid >= 0 && global >= 0 && cds->Value(row, guid).toString().isEmpty()) cds->SetValue(row, guid, cds->Value(row, global));
    fill(row, "AndradDen", "AndradAv");
    fill(row, "SkapadDen", "SkapadAv");
  }
  cds->IndexOn(index);
  return cds;
}

// The newer side wins, beyond a tolerance of 30 seconds. With local 12:00:00 and server 12:05:00
// the result is an update or a deletion from the server, even if the object is deleted locally;
// with the times swapped the local version wins, even over a server deletion. dtLocal is set as
// soon as there is a GUID, dtServer only when a server row is found, so the caller must give both
// a starting value.
TzkArcGISServerLocalCompare TzkArcGISDataSet::ServerLocalCompare(const TzkClientDataSet &dsServer, const QString &sGUID,
                                                                 const TGIS_Shape &shpLocal, TDateTime *dtServer,
                                                                 TDateTime *dtLocal) {
  if (sGUID.isEmpty()) return slcNone;
  const TDateTime local = TzkDefs::StringToDateTime(shpLocal.GetFieldAsString(QStringLiteral("AndradDen")));
  if (dtLocal) *dtLocal = local;
  const int row = dsServer.Find(sGUID);
  // Deleted here before it ever reached the server: nothing to send.
  if (row < 0) return localDeleted(shpLocal) ? slcNone : slcNewLocally;
  const TDateTime server = srvDate(dsServer, row);
  if (dtServer) *dtServer = server;
  const bool deleted = srvDeleted(dsServer, row);
  // Deleted on both sides: nothing is left to move either way.
  if (deleted && localDeleted(shpLocal)) return slcSame;
  if (server < local - kTolerance) return localDeleted(shpLocal) ? slcDeletedLocally : slcUpdatedLocally;
  if (server > local + kTolerance) return deleted ? slcDeletedServer : slcUpdatedServer;
  // The stamps agree within the tolerance. A server deletion still counts, because the case where
  // both sides are deleted has returned above.
  return deleted ? slcDeletedServer : slcSame;
}

// --- One entry ---

QString TzkArcGISReplicaConflict::Text() const {
  switch (Type) {
    case rctNone: return QStringLiteral("Ingen konflikt");
    case rctSrvInserted: return QStringLiteral("Skapad på server");
    case rctSrvDeleted: return QStringLiteral("Borttagen på server");
    case rctSrvUpdated: return QStringLiteral("Ändrad på server");
    case rctClientInserted: return QStringLiteral("Skapad på klienten");
    case rctClientDeleted: return QStringLiteral("Borttagen på klienten");
    case rctClientUpdated: return QStringLiteral("Ändrad på klienten");
  }
  return {};
}

QString TzkArcGISReplicaConflict::LayerName() const {
  // The most specific name is tried first: land type with season, then the inventory points by
  // their file name, then land type alone, then the layer's caption. An entry with neither land
  // type nor local layer ends as question marks.
  const TzkBetesLandsTyp *typ = BLandTyp ? TzkRBPDefsPlan::BetesLandsTyper().Find(*BLandTyp) : nullptr;
  if (typ && ArsTid) return QStringLiteral("%1 %2").arg(typ->Namn(), ArsTid->Namn());
  if (layClient && QFileInfo(layClient->Path()).fileName().compare(QStringLiteral("Punkter.shp"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Inv. punkt");
  if (typ) return typ->Namn();
  if (layClient && !layClient->Caption().isEmpty()) return layClient->Caption();
  return QStringLiteral("???");
}

QString TzkArcGISReplicaConflict::TimeStampClient() const { return stampText(ClientDate); }
QString TzkArcGISReplicaConflict::TimeStampServer() const { return stampText(SrvDate); }

// --- The list ---

TzkArcGISReplicaConflicts::TzkArcGISReplicaConflicts(TzkArcGISDefs &Defs, const QString &sHomeDir)
    : FDefs(Defs),
      FsHomeDir(sHomeDir.isEmpty() ? zkDefs->Env()->DataRoot4RBRPlanMinBy() : sHomeDir),
      FLayers(std::make_unique<TzkSameByLayers>()),
      FReplicaShp(std::make_unique<TzkRBPReplicaShp>(FsHomeDir)) {}

TzkArcGISReplicaConflicts::~TzkArcGISReplicaConflicts() {
  // The entries go before the layers, since they hold plain pointers to them. FDB is set only in
  // BuildLayers, so it is null if that never ran.
  Clear();
  FLayers->ResetLayers();
  if (FDB) FDB->Close();
}

namespace {

// Empty when zkDefs does not exist; both functions below then do nothing, and no object counts as
// pending.
QString uploadPendingKey() { return zkDefs ? zkDefs->KeyAppSettings() + QStringLiteral("\\ArcGISBilagorKvar") : QString(); }

} // namespace

// Tells whether an object's files are still owed to the server. The mark is the mere presence of a
// value named after the GUID; its number is not read. Being in the registry, it outlasts the
// program run, and localPass uses it to send an otherwise unchanged object again.
bool TzkArcGISReplicaConflicts::UploadPending(const QString &sGUID) {
  const QString key = uploadPendingKey();
  if (key.isEmpty() || sGUID.isEmpty()) return false;
  TRegistry reg;
  return reg.OpenKeyReadOnly(key) && reg.ValueExists(sGUID);
}

void TzkArcGISReplicaConflicts::UploadPendingSet(const QString &sGUID, bool bPending) {
  const QString key = uploadPendingKey();
  if (key.isEmpty() || sGUID.isEmpty()) return;
  TRegistry reg;
  // Setting a mark creates the key if needed, while clearing one opens it without creating it, so
  // that clearing leaves no empty key behind.
  if (bPending) {
    if (reg.OpenKey(key, true)) reg.WriteInteger(sGUID, 1);
  } else if (reg.OpenKey(key, false)) {
    reg.DeleteValue(sGUID);
  }
}

// Null when the service lacks the layer, so callers taking a kind from elsewhere than an existing
// snapshot must check the result.
TzkArcGISLayer *TzkArcGISReplicaConflicts::ServerLayer(TzkArcGISPlanKind Kind) const {
  switch (Kind) {
    case TzkArcGISPlanKind::Bete: return FDefs.LayerBete();
    case TzkArcGISPlanKind::Karn: return FDefs.LayerKarn();
    case TzkArcGISPlanKind::Nyckel: return FDefs.LayerNyckel();
    case TzkArcGISPlanKind::LagUtn: return FDefs.LayerLagUtn();
    case TzkArcGISPlanKind::Atgard: return FDefs.LayerAtgard();
    case TzkArcGISPlanKind::InvPkt: return FDefs.LayerInvPkt();
    case TzkArcGISPlanKind::FlyttLed: return FDefs.LayerFlyttLed();
    case TzkArcGISPlanKind::FlyttStracka: return FDefs.LayerFlyttStracka();
    case TzkArcGISPlanKind::FlyttAtgard: return FDefs.LayerFlyttAtgard();
    case TzkArcGISPlanKind::Anlaggning: return FDefs.LayerAnlaggning();
  }
  return nullptr;
}

bool TzkArcGISReplicaConflicts::KindOf(const TGIS_LayerVector *lay, TzkArcGISPlanKind &Kind) const {
  const auto it = FLayerKinds.find(lay);
  // Kind is left unset on false, so callers must test the result before reading it.
  if (it == FLayerKinds.end()) return false;
  Kind = it->second;
  return true;
}

void TzkArcGISReplicaConflicts::BuildLayers(TzkSplash &Progress) {
  // Both lists hold plain pointers to the layers, so they are emptied before the layers are reset.
  FlstLayersClient.clear();
  FLayerKinds.clear();
  FLayers->ResetLayers();
  FLayers->Search4Layers(FsHomeDir);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 8; ++j) {
      TGIS_LayerVector *lay = FLayers->Layer(TBeteslandsTyp(i), TArsTid(j));
      if (!lay) continue;
      lay->SetTag(j + 10 * i);
      FlstLayersClient.push_back(lay);
      FLayerKinds[lay] = kindOfLandType(TBeteslandsTyp(i));
    }
  if (TGIS_LayerVector *inv = FLayers->layInvPkt()) {
    // A tag of 0 would read as land type 0 with season 0, so layers that are not grazing land get
    // -1, which landTypeOfTag refuses.
    inv->SetTag(-1);
    FlstLayersClient.push_back(inv);
    FLayerKinds[inv] = TzkArcGISPlanKind::InvPkt;
  }
  FDB = GetRBPISDefs()->DB();
  // Closed first so that the facilities are read anew.
  FDB->Close();
  FDB->Open(Progress);
  if (!FDB->Active()) {
    // Only the facilities are lost by this. The grazing lands and inventory points are already
    // registered and can still be compared.
    FDefs.Log() << QStringLiteral("Anläggningsdatabasen kunde inte öppnas: %1").arg(FDB->Path());
    return;
  }
  FDB->SetScopeToCurrentBy();
  const std::pair<TGIS_LayerVector *, TzkArcGISPlanKind> tables[] = {
      {FDB->LayerDBAnlaggning(), TzkArcGISPlanKind::Anlaggning},
      {FDB->LayerDBFlyttLed(), TzkArcGISPlanKind::FlyttLed},
      {FDB->LayerDBFlyttStracka(), TzkArcGISPlanKind::FlyttStracka},
      {FDB->LayerDBFlyttAtgard(), TzkArcGISPlanKind::FlyttAtgard}};
  for (const auto &[lay, kind] : tables) {
    if (!lay) continue;
    lay->SetTag(-1);
    FlstLayersClient.push_back(lay);
    FLayerKinds[lay] = kind;
  }
}

// Drops the results of a Build but keeps the registered layers, so Build can run again without
// BuildLayers.
void TzkArcGISReplicaConflicts::Clear() {
  for (auto &s : FSnapshots) s.reset();
  FKindsFailed.clear();
  FDone.clear();
  FItems.clear();
}

// A null entry with a GUID marks an object as dealt with without listing it. localPass needs this
// for unchanged objects, which serverOnlyPass would otherwise report as new on the server. An
// empty GUID is never stored, as it would make every row without one look handled.
void TzkArcGISReplicaConflicts::Add(std::unique_ptr<TzkArcGISReplicaConflict> Entry, const QString &sGUID) {
  if (Entry) FItems.push_back(std::move(Entry));
  if (!sGUID.isEmpty()) FDone.insert(sGUID);
}

int TzkArcGISReplicaConflicts::CountSelected() const {
  int n = 0;
  for (const auto &e : FItems) n += e->Selected ? 1 : 0;
  return n;
}

void TzkArcGISReplicaConflicts::SelectAll(bool Value) {
  for (auto &e : FItems) e->Selected = Value;
}

TGIS_LayerVector *TzkArcGISReplicaConflicts::Search4Layer(const std::vector<TGIS_LayerVector *> &Layers,
                                                          const QString &sFileName) {
  // Folders and letter case are ignored, and if several layers share the file name the last one is
  // returned.
  TGIS_LayerVector *found = nullptr;
  for (TGIS_LayerVector *lay : Layers)
    if (QFileInfo(lay->Path()).fileName().compare(sFileName, Qt::CaseInsensitive) == 0) found = lay;
  return found;
}

bool TzkArcGISReplicaConflicts::SaveLayers(const std::vector<TGIS_LayerVector *> &Layers) {
  // A failure does not stop the loop: the remaining layers are still saved, and the result is
  // false if any save failed.
  bool ok = true;
  for (TGIS_LayerVector *lay : Layers) {
    if (!lay->MustSave()) continue;
    TzkArcGISPlanKind kind;
    // The facilities' database is backed up before its first save, as its own window does.
    if (FDB && !FbDBBackedUp && KindOf(lay, kind) && zkArcGISPlanKindIsRBPIS(kind)) {
      FDB->Backup();
      // Saves are repeated during a run. The flag lasts as long as this list, so the backup keeps
      // the state from before the first of them.
      FbDBBackedUp = true;
    }
    try {
      // A layer that never had a shape has nothing to calculate an extent from, so it gets an
      // inverted one, with the minimum 1 above the maximum -1, to stand for empty.
      if (lay->GetLastUid() <= 0) lay->SetExtent(TGIS_Extent{1, 1, -1, -1});
      else lay->RecalcExtent();
      lay->SaveAll();
    } catch (const std::exception &e) {
      FDefs.Log() << QStringLiteral("Kunde inte spara %1: %2").arg(lay->Path(), QString::fromUtf8(e.what()));
      ok = false;
    }
  }
  // The deletion log is committed even if a layer could not be saved, and its own failure also
  // makes the result false.
  try {
    FReplicaShp->Commit();
  } catch (const std::exception &e) {
    FDefs.Log() << QStringLiteral("Kunde inte spara borttagningsloggen: %1").arg(QString::fromUtf8(e.what()));
    ok = false;
  }
  return ok;
}

// Returns the number of entries. An exception also gives 0, so only the log tells a failed
// comparison from one that found no differences.
int TzkArcGISReplicaConflicts::Build(TzkSplash &Progress) {
  Clear();
  TzkSplashScope splash(Progress, QStringLiteral("Söker efter förändringar ..."));
  try {
    // The facility kinds must stay last: the loop is left altogether at the first of them when the
    // service has no route layer.
    static const TzkArcGISPlanKind order[] = {
        TzkArcGISPlanKind::Bete,   TzkArcGISPlanKind::Karn,     TzkArcGISPlanKind::Nyckel,
        TzkArcGISPlanKind::Atgard, TzkArcGISPlanKind::LagUtn,   TzkArcGISPlanKind::InvPkt,
        TzkArcGISPlanKind::FlyttLed, TzkArcGISPlanKind::FlyttStracka, TzkArcGISPlanKind::FlyttAtgard,
        TzkArcGISPlanKind::Anlaggning};
    for (TzkArcGISPlanKind k : order) {
      // Without a route layer the service has no facilities at all.
      if (zkArcGISPlanKindIsRBPIS(k) && !FDefs.LayerFlyttLed()) break;
      TzkArcGISLayer *srv = ServerLayer(k);
      // The snapshot stays null and every pass skips the kind. Unlike a failed read, this is not
      // recorded in FKindsFailed.
      if (!srv) continue;
      FSnapshots[size_t(k)] = srv->OpenTable4Conflicts();
      // Without the server's side, every local object would look new and go up twice.
      if (!FSnapshots[size_t(k)]) {
        FKindsFailed.insert(k);
        FDefs.Log() << QStringLiteral("Kunde inte läsa %1 från servern; de jämförs inte.").arg(srv->Name());
      }
    }
    // The order is required. localPass fills FDone, which serverOnlyPass reads to find rows
    // without a local object. logPass comes last because an object removed from the local layers
    // has by then been listed as new on the server, and that entry must give way to the deletion.
    localPass();
    serverOnlyPass();
    logPass();
  } catch (const std::exception &e) {
    // A half-built list is dropped rather than offered to the user.
    FItems.clear();
    FDefs.Log() << QString::fromUtf8(e.what());
  }
  return Count();
}

void TzkArcGISReplicaConflicts::localPass() {
  for (TGIS_LayerVector *lay : FlstLayersClient) {
    TzkArcGISPlanKind kind;
    if (!KindOf(lay, kind)) continue;
    const TzkClientDataSet *ds = FSnapshots[size_t(kind)].get();
    if (!ds) continue;
    const std::optional<TBeteslandsTyp> blt = landTypeOfTag(lay->Tag());
    // A layer without a land type is looked up with season 0. LayerName shows the season only
    // together with a land type, so this does not appear in the name.
    const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(TArsTid(blt ? lay->Tag() % 10 : 0));
    for (TGIS_Shape *shp : lay->Loop()) {
      // Caught for each shape, so one that cannot be read is logged and the rest are still
      // compared.
      try {
        const QString guid = shp->GetFieldAsString(QStringLiteral("GUID"));
        TDateTime dtServer = 0, dtLocal = 0;
        TzkArcGISServerLocalCompare cmp = TzkArcGISDataSet::ServerLocalCompare(*ds, guid, *shp, &dtServer, &dtLocal);
        // Either there is no GUID, or the object was deleted before it reached the server. No
        // server row can belong to it, so it need not be marked as dealt with.
        if (cmp == slcNone) continue;
        // Its files are still owed to the server: it goes up again with them.
        if (cmp == slcSame && !localDeleted(*shp) && UploadPending(guid)) cmp = slcUpdatedLocally;
        if (cmp == slcSame) {
          Add(nullptr, guid);
          continue;
        }
        auto e = std::make_unique<TzkArcGISReplicaConflict>();
        e->Kind = kind;
        e->BLandTyp = blt;
        e->ArsTid = at;
        e->ServerDataSet = ServerLayer(kind);
        e->layClient = lay;
        e->UId = shp->Uid();
        e->ClientDate = dtLocal;
        e->ClientUser = shp->GetFieldAsString(QStringLiteral("AndradAv"));
        // Route measures have no name of their own.
        if (shp->FindField(QStringLiteral("Namn")) >= 0) e->Namn = shp->GetFieldAsString(QStringLiteral("Namn"));
        const int row = ds->Find(guid);
        // Missing only for an object that is new locally, whose ObjectId and server stamps keep
        // their defaults.
        if (row >= 0) {
          e->ObjectId = ds->Value(row, QStringLiteral("OBJECTID")).toLongLong();
          e->SrvDate = dtServer;
          e->SrvUser = ds->Value(row, QStringLiteral("AndradAv")).toString();
        }
        switch (cmp) {
          case slcNewLocally: e->Type = rctClientInserted; break;
          case slcUpdatedLocally: e->Type = rctClientUpdated; break;
          case slcDeletedLocally: e->Type = rctClientDeleted; break;
          // These two results come only when a server row was found, so row is valid here. The
          // name shown is then the server's, since that is the version that would be applied.
          case slcUpdatedServer:
          case slcDeletedServer:
            e->Type = cmp == slcUpdatedServer ? rctSrvUpdated : rctSrvDeleted;
            e->Namn = ds->Value(row, QStringLiteral("Namn")).toString();
            break;
          default: break;
        }
        Add(std::move(e), guid);
      } catch (const std::exception &ex) {
        FDefs.Log() << QString::fromUtf8(ex.what());
      }
    }
  }
}

// Finds the local layer that would take a server row, or null if the plan has none. At is set only
// for kinds that have a season. A row of land type 2 with Arstid 3 goes to the layer for that
// pair.
TGIS_LayerVector *TzkArcGISReplicaConflicts::receiver(TzkArcGISPlanKind Kind, const TzkClientDataSet &ds, int iRow,
                                                      const TzkArstid *&At) const {
  At = nullptr;
  if (const std::optional<TBeteslandsTyp> blt = landTypeOfKind(Kind)) {
    // A missing column or a value that is not a number gives season 0. The range is checked before
    // the cast, so Arstid 8 finds no layer instead of becoming an invalid TArsTid.
    int season = 0;
    if (hasSeason(Kind) && ds.FindColumn(QStringLiteral("Arstid")) >= 0) season = ds.Value(iRow, QStringLiteral("Arstid")).toInt();
    if (season < 0 || season > 7) return nullptr;
    if (hasSeason(Kind)) {
      At = TzkRBPDefsPlan::Arstider().Find(TArsTid(season));
      return FLayers->Layer(*blt, TArsTid(season));
    }
    // The server keeps no season for these kinds: the entry has none, and is named by its land
    // type alone.
    for (TGIS_LayerVector *lay : FlstLayersClient)
      if (lay->Tag() == 10 * int(*blt)) return lay;
    // Only the layer for season 0 is accepted. For land type 3 that is tag 30; layers tagged 31 to
    // 37 are not used in its place.
    return nullptr;
  }
  for (TGIS_LayerVector *lay : FlstLayersClient) {
    TzkArcGISPlanKind k;
    if (KindOf(lay, k) && k == Kind) return lay;
  }
  return nullptr;
}

// Lists what exists only on the server. Rows deleted there are passed over, since there is nothing
// to fetch.
void TzkArcGISReplicaConflicts::serverOnlyPass() {
  static const TzkArcGISPlanKind order[] = {
      TzkArcGISPlanKind::Bete,     TzkArcGISPlanKind::Karn,         TzkArcGISPlanKind::Nyckel,
      TzkArcGISPlanKind::LagUtn,   TzkArcGISPlanKind::Atgard,       TzkArcGISPlanKind::InvPkt,
      TzkArcGISPlanKind::FlyttLed, TzkArcGISPlanKind::FlyttStracka, TzkArcGISPlanKind::FlyttAtgard,
      TzkArcGISPlanKind::Anlaggning};
  for (TzkArcGISPlanKind k : order) {
    const TzkClientDataSet *ds = FSnapshots[size_t(k)].get();
    if (!ds) continue;
    TzkArcGISLayer *srv = ServerLayer(k);
    const int guidCol = ds->FindColumn(srv->FldGUID());
    for (int row = 0; row < ds->RecordCount(); ++row) {
      // A row without a GUID is never found in FDone, so it is listed as new.
      const QString guid = guidCol >= 0 ? ds->Value(row, guidCol).toString() : QString();
      if (FDone.count(guid) || srvDeleted(*ds, row)) continue;
      auto e = std::make_unique<TzkArcGISReplicaConflict>();
      e->Type = rctSrvInserted;
      e->Kind = k;
      e->Namn = ds->FindColumn(QStringLiteral("Namn")) >= 0 ? ds->Value(row, QStringLiteral("Namn")).toString() : srv->Name();
      e->BLandTyp = landTypeOfKind(k);
      // Also sets the entry's ArsTid through the reference. The layer may be null; the entry is
      // listed all the same.
      e->layClient = receiver(k, *ds, row, e->ArsTid);
      e->ObjectId = ds->Value(row, QStringLiteral("OBJECTID")).toLongLong();
      e->SrvDate = srvDate(*ds, row);
      e->SrvUser = ds->Value(row, QStringLiteral("AndradAv")).toString();
      e->ServerDataSet = srv;
      // Adding the GUID to FDone also means that a second row with the same GUID is skipped.
      Add(std::move(e), guid);
    }
  }
}

// Turns logged deletions into entries, for objects no longer in the local layers for localPass to
// see. A log row counts only if its layer is registered, its kind was read from the server and the
// object is still present there.
void TzkArcGISReplicaConflicts::logPass() {
  if (!FReplicaShp->IsOpened()) return;
  for (TGIS_Shape *pt : FReplicaShp->Loop()) {
    const QString guid = pt->GetFieldAsString(QStringLiteral("GUID"));
    if (guid.isEmpty()) continue;
    const QString file = pt->GetFieldAsString(QStringLiteral("FileName"));
    TGIS_LayerVector *lay = Search4Layer(FlstLayersClient, file);
    if (!lay) continue;
    TzkArcGISPlanKind kind;
    if (!KindOf(lay, kind)) continue;
    const std::optional<TBeteslandsTyp> blt = landTypeOfTag(lay->Tag());
    // Facilities are not handled through this log, only inventory points and grazing lands.
    if (kind != TzkArcGISPlanKind::InvPkt && !blt) continue;
    const TzkClientDataSet *ds = FSnapshots[size_t(kind)].get();
    if (!ds) continue;
    const int row = ds->Find(guid);
    if (row < 0 || srvDeleted(*ds, row)) continue;
    const TDateTime server = srvDate(*ds, row);
    const TDateTime client = TzkDefs::StringToDateTime(pt->GetFieldAsString(QStringLiteral("AndradDen")));
    // The deletion must be strictly later than the server's last change, here without the 30
    // second tolerance. If the server's version is as new or newer, its own entry stays and the
    // object can be fetched back.
    if (!(client > server)) continue;
    auto e = std::make_unique<TzkArcGISReplicaConflict>();
    e->Type = rctClientDeleted;
    e->Kind = kind;
    e->ObjectId = ds->Value(row, QStringLiteral("OBJECTID")).toLongLong();
    e->ServerDataSet = ServerLayer(kind);
    e->SrvDate = server;
    e->ClientDate = client;
    e->SrvUser = ds->Value(row, QStringLiteral("AndradAv")).toString();
    e->ClientUser = pt->GetFieldAsString(QStringLiteral("AndradAv"));
    e->BLandTyp = blt;
    e->ArsTid = blt ? TzkRBPDefsPlan::Arstider().Find(TArsTid(lay->Tag() % 10)) : nullptr;
    e->layClient = lay;
    // OBJECTID is unique only within one layer, so the server layer must match as well.
    const auto same = std::find_if(FItems.begin(), FItems.end(), [&](const auto &x) {
      return x->ObjectId == e->ObjectId && x->ServerDataSet == e->ServerDataSet;
    });
    if (same != FItems.end()) {
      if (!(e->ClientDate > (*same)->SrvDate)) continue;
      // The entry removed is typically the one from serverOnlyPass, which would bring the deleted
      // object back. If the log holds two valid rows for one object, the later row replaces the
      // earlier in the same way, leaving one entry.
      FItems.erase(same);
    }
    FItems.push_back(std::move(e));
  }
}
