// The replication of the sameby's plan with the server: the comparison of one object, the list of
// differences over the demonstration plan and its facilities, and the run both ways until nothing
// differs.
#include "arcgis/zkArcGISDefs.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "arcgis/zkArcGISReplicaConflicts.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "QuietSplash.h"
#include "../plan/PlanTestSupport.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDateTime.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"
#include "tools/demodata/zkDemoData.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::MockFeatureService;
using mirvalo::test::PlanDefs;
using mirvalo::test::TempDir;

namespace {

TDateTime at(int h, int m, int s) { return zkDateTime::FromQt(QDate(2025, 6, 1), QTime(h, m, s)); }
qint64 ms(TDateTime dt) { return TzkArcGISDataSet::ArcGISDateTimeTo(dt).toLongLong(); }

} // namespace

TEST(ArcGISReplica, TimesWithinThirtySecondsAreTheSameAndTheLaterSideOrADeletionDecides) {
  TGIS_LayerVector lay;
  lay.AddField(QStringLiteral("GUID"), TGIS_FieldType::String, 38);
  lay.AddField(QStringLiteral("AndradDen"), TGIS_FieldType::String, 20);
  lay.AddField(QStringLiteral("Borttag"), TGIS_FieldType::Number, 4);
  TzkClientDataSet srv;
  srv.AddColumn(QStringLiteral("GUID"), TzkCDSType::String, 38);
  srv.AddColumn(QStringLiteral("AndradDen"), TzkCDSType::DateTime);
  srv.AddColumn(QStringLiteral("Borttag"), TzkCDSType::String, 1);
  struct Row {
    const char *guid;
    int h, m, s;         // the server's AndradDen; the local one is 10:00:00
    const char *borttag;  // on the server
    int localBorttag;     // 1 present, 2 deleted here
    TzkArcGISServerLocalCompare expected;
  };
  const Row rows[] = {
      {"{A}", 10, 0, 29, "0", 1, slcSame},           {"{B}", 10, 0, 31, "0", 1, slcUpdatedServer},
      {"{C}", 9, 59, 29, "0", 1, slcUpdatedLocally}, {"{D}", 10, 0, 0, "1", 1, slcDeletedServer},
      {"{E}", 9, 59, 0, "0", 2, slcDeletedLocally},  {"{F}", 10, 1, 0, "0", 2, slcUpdatedServer},
      {"{G}", 10, 0, 0, "1", 2, slcSame},            {"{H}", 10, 0, 0, "1", 1, slcDeletedServer}};
  for (const Row &r : rows) {
    const int i = srv.Append();
    srv.SetValue(i, 0, QString::fromLatin1(r.guid));
    srv.SetValue(i, 1, at(r.h, r.m, r.s));
    srv.SetValue(i, 2, QString::fromLatin1(r.borttag));
  }
  srv.IndexOn(0);
  for (const Row &r : rows) {
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(TGIS_Point{1, 1});
    shp->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(at(10, 0, 0)));
    shp->SetField(QStringLiteral("Borttag"), r.localBorttag);
    TDateTime dtServer = 0, dtLocal = 0;
    EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QString::fromLatin1(r.guid), *shp, &dtServer, &dtLocal), r.expected)
        << r.guid;
    EXPECT_NEAR(dtLocal, at(10, 0, 0), 1e-9);
    EXPECT_NEAR(dtServer, at(r.h, r.m, r.s), 1e-9);
  }
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(at(10, 0, 0)));
  EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QStringLiteral("{X}"), *shp), slcNewLocally);
  EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QString(), *shp), slcNone);
}

namespace {

// The demonstration plan and its facilities in a data folder of the test's own, its sameby the
// current one, and a client logged in to a service of the plan's ten kinds.
struct Demo {
  TempDir data;
  bool written = TzkDemoData().Write(data.path());
  PlanDefs plan{data.path(), 3006, TzkDemoData::ExtId()};
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  Demo() {
    EXPECT_TRUE(written);
    // PlanDefs gives the hooks back.
    zkDefsHooks().SplashCreate = mirvalo::test::quietSplashCreate;
    mock.addPlanLayers();
    TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
    byar.SetCurrentBy(byar.Find(TzkDemoData::ExtId()));
    EXPECT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  }
};

// Local shapes with a GUID.
int withGuid(const std::vector<TGIS_LayerVector *> &layers) {
  int n = 0;
  for (TGIS_LayerVector *lay : layers)
    for (TGIS_Shape *shp : lay->Loop()) n += shp->GetFieldAsString(QStringLiteral("GUID")).isEmpty() ? 0 : 1;
  return n;
}

TGIS_Shape *firstOf(TGIS_LayerVector *lay) {
  for (TGIS_Shape *shp : lay->Loop()) return shp->MakeEditable();
  return nullptr;
}

TGIS_Shape *byGuid(TGIS_LayerVector *lay, const QString &guid) {
  for (TGIS_Shape *shp : lay->Loop())
    if (shp->GetFieldAsString(QStringLiteral("GUID")) == guid) return shp;
  return nullptr;
}

int countOf(TzkArcGISReplicaConflicts &c, TzkArcGISReplicaConflictType t) {
  int n = 0;
  for (int i = 0; i < c.Count(); ++i) n += c.Items(i)->Type == t ? 1 : 0;
  return n;
}

TzkArcGISReplicaConflict *entryOf(TzkArcGISReplicaConflicts &c, TzkArcGISPlanKind k, TzkArcGISReplicaConflictType t) {
  for (int i = 0; i < c.Count(); ++i)
    if (c.Items(i)->Kind == k && c.Items(i)->Type == t) return c.Items(i);
  return nullptr;
}

QByteArray digest(const QString &path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The points' photographs as file name and content digest.
std::map<QString, QByteArray> photos(const QString &dir) {
  std::map<QString, QByteArray> out;
  for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files)) out[fi.fileName()] = digest(fi.filePath());
  return out;
}

} // namespace

TEST(ArcGISReplica, ThePlanAndItsFacilitiesGoUpAndComeBackUntilNothingDiffers) {
  Demo s;
  int objects = 0;
  QString badName, pointGuid;
  // Check-in of every object; ten successes save, and so does a failing eleventh with ok still ten.
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers();
    objects = withGuid(c.LayersClient());
    ASSERT_GT(objects, 60);
    ASSERT_EQ(c.Build(), objects);
    EXPECT_EQ(countOf(c, rctClientInserted), objects);
    EXPECT_TRUE(c.KindsFailed().empty());
    TzkArcGISReplicaConflict *bad = entryOf(c, TzkArcGISPlanKind::Anlaggning, rctClientInserted);
    ASSERT_NE(bad, nullptr);
    TGIS_Shape *anl = bad->layClient->GetShape(bad->UId)->MakeEditable();
    anl->SetField(QStringLiteral("AnlTyp"), 999);
    badName = anl->GetFieldAsString(QStringLiteral("Namn"));
    for (int i = 0; i < 10; ++i) c.Items(i)->Selected = true;
    bad->Selected = true;
    EXPECT_TRUE(r.Execute());
    EXPECT_EQ(r.Counts().Processed, 11);
    EXPECT_EQ(r.Counts().Ok, 10);
    EXPECT_EQ(r.Counts().Other, 1);
    EXPECT_EQ(r.Counts().Saves, 3);
    EXPECT_TRUE(s.d.Log().join(u'\n').contains(QStringLiteral("Okänd kod 999 i AnlTyp för ") + badName)) << s.d.Log().join(u'\n').toStdString();
    EXPECT_TRUE(s.mock.features(10).empty());
  }
  // The rest; the facility with the unknown code fails alone.
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers();
    ASSERT_EQ(c.Build(), objects - 10);
    c.SelectAll(true);
    EXPECT_TRUE(r.Execute());
    EXPECT_EQ(r.Counts().Ok, objects - 11);
    EXPECT_EQ(r.Counts().Other, 1);
    EXPECT_EQ(s.mock.features(10).size(), 3u);

    // A created point got its object id through its GUID, and its photographs.
    TzkArcGISReplicaConflict *pkt = nullptr;
    for (int i = 0; i < c.Count() && !pkt; ++i) {
      TzkArcGISReplicaConflict *e = c.Items(i);
      if (e->Kind != TzkArcGISPlanKind::InvPkt) continue;
      TzkRBPInvImgs imgs;
      imgs.SearchFromShape(e->layClient->GetShape(e->UId));
      if (imgs.Count() == 2) pkt = e;
    }
    ASSERT_NE(pkt, nullptr);
    pointGuid = pkt->layClient->GetShape(pkt->UId)->GetFieldAsString(QStringLiteral("GUID"));
    EXPECT_EQ(pkt->ObjectId, s.mock.find(1, QStringLiteral("InvPktGUID"), pointGuid));
    EXPECT_EQ(s.mock.attachments(1, pkt->ObjectId).size(), 2u);

    // What went up: a core area with its tract, season, codes and text; a stretch with its route.
    TGIS_Shape *karn = firstOf(c.LayersClient()[8]);
    ASSERT_NE(karn, nullptr);
    const QJsonObject k = s.mock.attributes(3, s.mock.find(3, QStringLiteral("KarnGUID"), karn->GetFieldAsString(QStringLiteral("GUID"))));
    EXPECT_EQ(k.value("BetTraktGUID").toString(), karn->GetFieldAsString(QStringLiteral("Parent")));
    EXPECT_EQ(k.value("Arstid").toInt(), 0);
    EXPECT_EQ(k.value("SameBy_Id").toInt(), TzkDemoData::IntId());
    EXPECT_EQ(k.value("Beskrivning").toString(), karn->GetFieldAsString(QStringLiteral("Beskr_Fri")));
    EXPECT_EQ(k.value("Borttag").toString(), QStringLiteral("0"));
    EXPECT_FALSE(k.value("OrsKarn").toString().isEmpty());
    EXPECT_FALSE(k.contains("OBJECTID") && k.value("OBJECTID").isNull());
    for (const auto &[oid, f] : s.mock.features(8)) {
      const QJsonObject a = f.value("attributes").toObject();
      EXPECT_EQ(s.mock.find(7, QStringLiteral("LedGUID"), a.value("LedGUID").toString()) > 0, true) << oid;
    }
  }
  // The code mended, the facility goes up; then nothing differs.
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers();
    for (TGIS_Shape *shp : c.LayersClient()[40 + 1]->Loop())
      if (shp->GetFieldAsInteger(QStringLiteral("AnlTyp")) == 999) shp->MakeEditable()->SetField(QStringLiteral("AnlTyp"), 12);
    ASSERT_EQ(c.Build(), 1);
    c.SelectAll(true);
    EXPECT_TRUE(r.Execute());
    EXPECT_EQ(r.Counts().Ok, 1);
    EXPECT_EQ(c.Build(), 0);
  }
}
