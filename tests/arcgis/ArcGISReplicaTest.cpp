// The replication of the sameby's plan with the server: the comparison of one object, the list of
// differences over the demonstration plan and its facilities, and the run both ways until nothing
// differs.
#include "arcgis/zkArcGISDefs.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "arcgis/zkArcGISReplicaConflicts.h"
#include "ArcGISDemoSupport.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "QuietSplash.h"
#include "../plan/PlanTestSupport.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDateTime.h"
#include "core/zkSplash.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"
#include "tools/demodata/zkDemoData.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::Demo;
using mirvalo::test::HttpFixture;
using mirvalo::test::MockFeatureService;
using mirvalo::test::PlanDefs;
using mirvalo::test::TempDir;
using mirvalo::test::later;
using mirvalo::test::photos;
using mirvalo::test::upAll;

namespace {

// The date is fixed at 1 June 2025, so times in these tests differ by the clock alone and don't
// depend on the day of the run.
TDateTime at(int h, int m, int s) { return zkDateTime::FromQt(QDate(2025, 6, 1), QTime(h, m, s)); }
// Goes through the data set's own conversion, so a stamp put into the mock has the same form as
// one the replication would write.
qint64 ms(TDateTime dt) { return TzkArcGISDataSet::ArcGISDateTimeTo(dt).toLongLong(); }

} // namespace

// Calls the comparison directly, with no server. The server table holds just GUID, AndradDen and
// Borttag, so a difference in another attribute cannot influence the verdict. An object changed
// without moving its AndradDen would therefore count as the same.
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
  // The rows probe both sides of the thirty-second limit around 10:00:00. 10:00:29 is the same,
  // 10:00:31 is the server's change and 09:59:29, 31 seconds earlier, is the local one. Borttag is
  // weighed too: {D} has equal times but is deleted on the server, so the deletion decides. {E} is
  // deleted here with an older server time, so the local deletion holds, while in {F} the server
  // changed a minute later and wins over it. {G} is deleted on both sides and needs nothing.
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
  // Column 0 is the GUID, the key by which the comparison is asked for a row; the index is made
  // after the last row has been appended.
  srv.IndexOn(0);
  for (const Row &r : rows) {
    // The shape's own GUID field is left empty. The comparison gets its key as an argument and
    // takes just the stamp and Borttag from the shape.
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(TGIS_Point{1, 1});
    shp->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(at(10, 0, 0)));
    shp->SetField(QStringLiteral("Borttag"), r.localBorttag);
    TDateTime dtServer = 0, dtLocal = 0;
    EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QString::fromLatin1(r.guid), *shp, &dtServer, &dtLocal), r.expected)
        << r.guid;
    // Both times are handed back whatever the verdict, also for deletions. The local one has been
    // through a text field and back to a floating-point number, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(dtLocal, at(10, 0, 0), 1e-9);
    EXPECT_NEAR(dtServer, at(r.h, r.m, r.s), 1e-9);
  }
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(at(10, 0, 0)));
  // The server table has no {X}, so there is no server time to weigh against and the object counts
  // as new here.
  EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QStringLiteral("{X}"), *shp), slcNewLocally);
  // Deleted here before it ever reached the server: nothing to send.
  shp->SetField(QStringLiteral("Borttag"), 2);
  EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QStringLiteral("{X}"), *shp), slcNone);
  // The shape still carries Borttag 2 from above; with no GUID to look up there is again nothing
  // to send.
  EXPECT_EQ(TzkArcGISDataSet::ServerLocalCompare(srv, QString(), *shp), slcNone);
}

namespace {

// Local shapes with a GUID.
int withGuid(const std::vector<TGIS_LayerVector *> &layers) {
  int n = 0;
  for (TGIS_LayerVector *lay : layers)
    for (TGIS_Shape *shp : lay->Loop()) n += shp->GetFieldAsString(QStringLiteral("GUID")).isEmpty() ? 0 : 1;
  return n;
}

// Gives the shape back ready for editing, as the tests usually go on to change it. An empty layer
// gives null.
TGIS_Shape *firstOf(TGIS_LayerVector *lay) {
  for (TGIS_Shape *shp : lay->Loop()) return shp->MakeEditable();
  return nullptr;
}

// For reading: unlike firstOf it does not make the shape editable. Null means that no shape in the
// layer has the GUID, which is how a test sees that an object was removed.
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

// The first match in the order of the list, or null. The entry belongs to the list, so the pointer
// should not be kept across a new Build.
TzkArcGISReplicaConflict *entryOf(TzkArcGISReplicaConflicts &c, TzkArcGISPlanKind k, TzkArcGISReplicaConflictType t) {
  for (int i = 0; i < c.Count(); ++i)
    if (c.Items(i)->Kind == k && c.Items(i)->Type == t) return c.Items(i);
  return nullptr;
}

} // namespace

// Three runs, each with a replica of its own on the same folder. A later block sees what the
// earlier one saved to the files, not what it held in memory, so the blocks depend on their order.
TEST(ArcGISReplica, ThePlanAndItsFacilitiesGoUpAndComeBackUntilNothingDiffers) {
  Demo s;
  int objects = 0;
  QString badName, pointGuid;
  // Check-in of every object; ten successes save, and so does a failing eleventh with ok still ten.
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers(zkSplashNone());
    objects = withGuid(c.LayersClient());
    // Guards the arithmetic below, which needs well over eleven objects: ten to send, one to fail
    // and a remainder for the second run.
    ASSERT_GT(objects, 60);
    // The server is still empty, so each local object with a GUID must be listed, and as inserted
    // here.
    ASSERT_EQ(c.Build(zkSplashNone()), objects);
    EXPECT_EQ(countOf(c, rctClientInserted), objects);
    EXPECT_TRUE(c.KindsFailed().empty());
    TzkArcGISReplicaConflict *bad = entryOf(c, TzkArcGISPlanKind::Anlaggning, rctClientInserted);
    ASSERT_NE(bad, nullptr);
    TGIS_Shape *anl = bad->layClient->GetShape(bad->UId)->MakeEditable();
    // 999 is not a known facility type. The change is saved with the run, so the next two blocks
    // meet it again in the file.
    anl->SetField(QStringLiteral("AnlTyp"), 999);
    badName = anl->GetFieldAsString(QStringLiteral("Namn"));
    for (int i = 0; i < 10; ++i) c.Items(i)->Selected = true;
    // The facility must lie after the first ten entries. Otherwise it would be ticked twice and
    // ten objects processed instead of eleven.
    bad->Selected = true;
    // True although one object fails: the result does not say that everything went through, the
    // counts do.
    EXPECT_TRUE(r.Execute(zkSplashNone()));
    EXPECT_EQ(r.Counts().Processed, 11);
    EXPECT_EQ(r.Counts().Ok, 10);
    EXPECT_EQ(r.Counts().Other, 1);
    // The tenth success and the failed eleventh account for two of the saves, which leaves one
    // more for the run.
    EXPECT_EQ(r.Counts().Saves, 3);
    EXPECT_TRUE(s.d.Log().join(u'\n').contains(QStringLiteral("Okänd kod 999 i AnlTyp för ") + badName)) << s.d.Log().join(u'\n').toStdString();
    // The unknown code stops the facility before anything is created on the server, so no
    // half-filled object is left there.
    EXPECT_TRUE(s.mock.features(10).empty());
  }
  // The rest; the facility with the unknown code fails alone.
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers(zkSplashNone());
    // The ten sent objects now agree on both sides and drop out; the failed facility was not sent
    // and is still listed.
    ASSERT_EQ(c.Build(zkSplashNone()), objects - 10);
    c.SelectAll(true);
    EXPECT_TRUE(r.Execute(zkSplashNone()));
    // Of the objects - 10 listed, one fails. With 70 objects, 60 would be listed and 59 succeed.
    EXPECT_EQ(r.Counts().Ok, objects - 11);
    EXPECT_EQ(r.Counts().Other, 1);
    EXPECT_EQ(s.mock.features(10).size(), 3u);

    // A created point got its object id through its GUID, and its photographs.
    TzkArcGISReplicaConflict *pkt = nullptr;
    // Not each point need have photographs, so the search goes on to the first point with exactly
    // two, giving the attachment count below a known value.
    for (int i = 0; i < c.Count() && !pkt; ++i) {
      TzkArcGISReplicaConflict *e = c.Items(i);
      if (e->Kind != TzkArcGISPlanKind::InvPkt) continue;
      TzkRBPInvImgs imgs;
      imgs.SearchFromShape(e->layClient->GetShape(e->UId));
      if (imgs.Count() == 2) pkt = e;
    }
    ASSERT_NE(pkt, nullptr);
    pointGuid = pkt->layClient->GetShape(pkt->UId)->GetFieldAsString(QStringLiteral("GUID"));
    // The list has not been built again since the run, so this object id was filled into the entry
    // by Execute itself, after the server had created the point.
    EXPECT_EQ(pkt->ObjectId, s.mock.find(1, QStringLiteral("InvPktGUID"), pointGuid));
    EXPECT_EQ(s.mock.attachments(1, pkt->ObjectId).size(), 2u);

    // What went up: a core area with its tract, season, codes and text; a stretch with its route.
    TGIS_Shape *karn = firstOf(c.LayersClient()[8]);
    ASSERT_NE(karn, nullptr);
    const QJsonObject k = s.mock.attributes(3, s.mock.find(3, QStringLiteral("KarnGUID"), karn->GetFieldAsString(QStringLiteral("GUID"))));
    // The tract's GUID is kept in the local field Parent but goes up as BetTraktGUID; in the same
    // way Beskr_Fri becomes Beskrivning.
    EXPECT_EQ(k.value("BetTraktGUID").toString(), karn->GetFieldAsString(QStringLiteral("Parent")));
    EXPECT_EQ(k.value("Arstid").toInt(), 0);
    EXPECT_EQ(k.value("SameBy_Id").toInt(), TzkDemoData::IntId());
    EXPECT_EQ(k.value("Beskrivning").toString(), karn->GetFieldAsString(QStringLiteral("Beskr_Fri")));
    // Borttag is coded differently on the two sides: 1 and 2 here stand for "0" and "1" on the
    // server.
    EXPECT_EQ(k.value("Borttag").toString(), QStringLiteral("0"));
    EXPECT_FALSE(k.value("OrsKarn").toString().isEmpty());
    // The object id is the server's to give. It may be absent or filled in, but a null must not
    // have been sent and stored.
    EXPECT_FALSE(k.contains("OBJECTID") && k.value("OBJECTID").isNull());
    for (const auto &[oid, f] : s.mock.features(8)) {
      const QJsonObject a = f.value("attributes").toObject();
      // A stretch points to its route by GUID, so a stretch without its route on the server would
      // be an orphan.
      EXPECT_EQ(s.mock.find(7, QStringLiteral("LedGUID"), a.value("LedGUID").toString()) > 0, true) << oid;
    }
  }
  // The code mended, the facility goes up; then nothing differs.
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers(zkSplashNone());
    // Finds the facility by the code saved two runs ago. AndradDen needs no new value here,
    // because the server does not have the object and so has no stamp to compare with.
    for (TGIS_Shape *shp : c.LayersClient()[40 + 1]->Loop())
      if (shp->GetFieldAsInteger(QStringLiteral("AnlTyp")) == 999) shp->MakeEditable()->SetField(QStringLiteral("AnlTyp"), 12);
    ASSERT_EQ(c.Build(zkSplashNone()), 1);
    c.SelectAll(true);
    EXPECT_TRUE(r.Execute(zkSplashNone()));
    EXPECT_EQ(r.Counts().Ok, 1);
    EXPECT_EQ(c.Build(zkSplashNone()), 0);
  }
}

// Both sides start equal, then nine cases are prepared. Seven must be listed; a tract made and
// deleted on the server, and a log point no later than the server's change, must not be.
TEST(ArcGISReplica, ChangesOnBothSidesMoveByTheLaterSideAndDeletionsAreNotListedAgain) {
  Demo s;
  upAll(s.d, s.plan.Home());
  const QString newGuid = QStringLiteral("{5E0F6A1C-0000-4000-8000-000000000001}");
  QString traktGuid, ledGuid, nyckelGuid, lagGuid, atgGuid, keptGuid, anlGuid;
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers(zkSplashNone());
    // The area layers are ordered by type and then season, eight to a type: type 1 in season 0 is
    // position 8. The facilities and routes follow the areas, at 41 and 42.
    const auto layer = [&](TBeteslandsTyp t, int season) { return c.LayersClient()[size_t(8 * int(t) + season)]; };

    // Newer on the server: a grazing tract and a route.
    traktGuid = firstOf(layer(bltBete, 2))->GetFieldAsString(QStringLiteral("GUID"));
    qint64 oid = s.mock.find(0, QStringLiteral("BetTraktGUID"), traktGuid);
    // The new name alone would not be noticed; the later AndradDen is what gets the object listed.
    s.mock.setAttributes(0, oid, {{"Namn", "Trakten ändrad"}, {"AndradDen", later(s.mock, 0, oid)}});
    ledGuid = firstOf(c.LayersClient()[42])->GetFieldAsString(QStringLiteral("GUID"));
    oid = s.mock.find(7, QStringLiteral("LedGUID"), ledGuid);
    s.mock.setAttributes(7, oid, {{"LedTyp", 20}, {"AndradDen", later(s.mock, 7, oid)}});
    // Newer here: a key area.
    TGIS_Shape *nyckel = firstOf(layer(bltNyckel, 1));
    nyckelGuid = nyckel->GetFieldAsString(QStringLiteral("GUID"));
    nyckel->SetField(QStringLiteral("Namn"), QStringLiteral("Nyckeln ändrad"));
    // The stamp is written in GMT and must move together with the name, or the comparison would
    // call the two sides the same.
    nyckel->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(TzkDefs::NowAsGMT()));
    // Deleted on the server: a low-use area.
    lagGuid = firstOf(layer(bltLagUt, 0))->GetFieldAsString(QStringLiteral("GUID"));
    oid = s.mock.find(5, QStringLiteral("LagUtnGUID"), lagGuid);
    s.mock.setAttributes(5, oid, {{"Borttag", "1"}, {"AndradDen", later(s.mock, 5, oid)}});
    // Made on the server: a tract of the summer, and one already deleted there.
    const QJsonObject ring{{"rings", QJsonArray{QJsonArray{QJsonArray{500000, 7000000}, QJsonArray{500000, 7001000},
                                                           QJsonArray{501000, 7001000}, QJsonArray{500000, 7000000}}}},
                           {"spatialReference", QJsonObject{{"wkid", 3006}}}};
    // Arstid 5 decides the local layer, the grazing tracts of season 5, where the new object is
    // expected below.
    const QJsonObject made{{"SameBy_Id", TzkDemoData::IntId()}, {"Arstid", 5}, {"Namn", "Ny trakt"}, {"AndradAv", "server"},
                           {"AndradDen", ms(at(12, 0, 0))}, {"SkapadAv", "server"}, {"SkapadDen", ms(at(12, 0, 0))},
                           {"Beskrivning", "Från servern"}, {"Borttag", "0"}};
    // A copy to which each feature's own GUID is added. Inserting an existing key replaces its
    // value, so the second feature differs just in GUID and Borttag.
    QJsonObject a = made;
    a.insert("BetTraktGUID", newGuid);
    s.mock.putFeature(0, a, ring);
    a.insert("BetTraktGUID", "{5E0F6A1C-0000-4000-8000-000000000002}");
    // Deleted on the server and never held here: there is nothing to fetch and nothing to delete,
    // so it must not be listed.
    a.insert("Borttag", "1");
    s.mock.putFeature(0, a, ring);
    // Deleted here: a measure area through the deletion log, and a facility by its Borttag.
    TGIS_Shape *atg = firstOf(layer(bltAtgard, 3));
    atgGuid = atg->GetFieldAsString(QStringLiteral("GUID"));
    // The log entry is made from the shape, so it comes before Delete. Without it the object would
    // exist on the server alone and look like one newly made there.
    c.ReplicaShp().DoDelete(atg);
    atg->Delete();
    // A log point at the very time of the server's last change is no deletion after it.
    TGIS_Shape *kept = firstOf(layer(bltAtgard, 4));
    keptGuid = kept->GetFieldAsString(QStringLiteral("GUID"));
    // Written by hand so that its time equals the object's own stamp exactly. The object itself
    // stays in its layer and must survive the run.
    TGIS_Shape *pt = c.ReplicaShp().CreateShape(TGIS_ShapeType::Point);
    pt->AddPoint(kept->Centroid());
    pt->SetField(QStringLiteral("GUID"), keptGuid);
    pt->SetField(QStringLiteral("FileName"), QFileInfo(layer(bltAtgard, 4)->Path()).fileName());
    pt->SetField(QStringLiteral("AndradDen"), kept->GetFieldAsString(QStringLiteral("AndradDen")));
    TGIS_Shape *anl = firstOf(c.LayersClient()[41]);
    anlGuid = anl->GetFieldAsString(QStringLiteral("GUID"));
    // A facility is marked as deleted and stays in its layer; the later stamp makes the mark win
    // over the server's version.
    anl->SetField(QStringLiteral("Borttag"), 2);
    anl->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(TzkDefs::NowAsGMT()));

    // 2 changed and 1 deleted on the server, 1 made there, 1 changed here and 2 deleted here make
    // 7.
    ASSERT_EQ(c.Build(zkSplashNone()), 7);
    EXPECT_EQ(countOf(c, rctSrvUpdated), 2);
    EXPECT_EQ(countOf(c, rctClientUpdated), 1);
    EXPECT_EQ(countOf(c, rctSrvDeleted), 1);
    EXPECT_EQ(countOf(c, rctSrvInserted), 1);
    EXPECT_EQ(countOf(c, rctClientDeleted), 2);
    TzkArcGISReplicaConflict *made1 = entryOf(c, TzkArcGISPlanKind::Bete, rctSrvInserted);
    ASSERT_NE(made1, nullptr);
    // The server's tract has no local shape yet, so the entry must already know the layer where it
    // will be created.
    EXPECT_EQ(made1->layClient, layer(bltBete, 5));
    EXPECT_EQ(made1->LayerName(), TzkRBPDefsPlan::BetesLandsTyper().Find(bltBete)->Namn() + u' ' + made1->ArsTid->Namn());
    c.SelectAll(true);
    EXPECT_TRUE(r.Execute(zkSplashNone()));
    EXPECT_EQ(r.Counts().Ok, 7);

    EXPECT_EQ(byGuid(layer(bltBete, 2), traktGuid)->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Trakten ändrad"));
    EXPECT_EQ(byGuid(c.LayersClient()[42], ledGuid)->GetFieldAsInteger(QStringLiteral("LedTyp")), 20);
    EXPECT_EQ(s.mock.attributes(4, s.mock.find(4, QStringLiteral("NyckelGUID"), nyckelGuid)).value("Namn").toString(),
              QStringLiteral("Nyckeln ändrad"));
    // A deletion from the server removes the local shape altogether, not just marks it.
    EXPECT_EQ(byGuid(layer(bltLagUt, 0), lagGuid), nullptr);
    TGIS_Shape *got = byGuid(layer(bltBete, 5), newGuid);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetFieldAsString(QStringLiteral("Namn")), QStringLiteral("Ny trakt"));
    EXPECT_EQ(got->GetFieldAsString(QStringLiteral("Beskr_Fri")), QStringLiteral("Från servern"));
    EXPECT_EQ(got->GetFieldAsString(QStringLiteral("ArstidsL")), made1->ArsTid->Namn());
    // On the server a deleted object keeps its row: it can still be found by its GUID, with
    // Borttag set to "1".
    EXPECT_EQ(s.mock.attributes(6, s.mock.find(6, QStringLiteral("AtgGUID"), atgGuid)).value("Borttag").toString(), QStringLiteral("1"));
    EXPECT_EQ(s.mock.attributes(10, s.mock.find(10, QStringLiteral("AnlGUID"), anlGuid)).value("Borttag").toString(), QStringLiteral("1"));
  }
  // Saved on both sides: the server's deletion left a log point, and nothing is listed again.
  TzkRBPReplicaShp log(s.plan.Home());
  int logged = 0;
  for (TGIS_Shape *pt : log.Loop()) logged += pt->GetFieldAsString(QStringLiteral("GUID")) == lagGuid ? 1 : 0;
  EXPECT_EQ(logged, 1);
  TzkArcGISRBPReplica r(s.d, s.plan.Home());
  r.Conflicts().BuildLayers(zkSplashNone());
  EXPECT_EQ(r.Conflicts().Build(zkSplashNone()), 0);
}

TEST(ArcGISReplica, APointsPhotographsAreReplacedOnlyWhenAllArrivedAndAKindThatCannotBeReadIsNotCompared) {
  Demo s;
  upAll(s.d, s.plan.Home());
  const QString imgDir = TzkRBPDefsPlan::InvPktDirOfRoot(s.plan.Home());
  const std::map<QString, QByteArray> before = photos(imgDir);
  ASSERT_EQ(before.size(), 8u);
  // The first point with photographs is newer on the server; one of its photographs cannot be fetched.
  qint64 oid = -1;
  // The test on oid keeps the first match; later points with two attachments don't replace it.
  for (const auto &[id, f] : s.mock.features(1))
    if (oid < 0 && s.mock.attachments(1, id).size() == 2) oid = id;
  ASSERT_GT(oid, 0);
  // The name is written back unchanged, so the stamp is the whole difference between the sides.
  s.mock.setAttributes(1, oid, {{"Namn", s.mock.attributes(1, oid).value("Namn")}, {"AndradDen", later(s.mock, 1, oid)}});
  // One of the two photographs can still be fetched. A run that replaced files as they came would
  // therefore leave a mixed set, which the comparison with the earlier photographs would show.
  s.mock.failDownload(s.mock.attachments(1, oid)[1].Id);
  {
    TzkArcGISRBPReplica r(s.d, s.plan.Home());
    TzkArcGISReplicaConflicts &c = r.Conflicts();
    c.BuildLayers(zkSplashNone());
    ASSERT_EQ(c.Build(zkSplashNone()), 1);
    EXPECT_EQ(c.Items(0)->Type, rctSrvUpdated);
    c.SelectAll(true);
    {
      // The run shows no box itself: its caller tells the gathered messages once; the log holds
      // them beside the point.
      mirvalo::test::ScopedScriptedQuestions questions;
      // Must exist while Execute runs in order to receive its errors. The one failed photograph
      // gives two messages, the login hint and the notice that the object is skipped.
      TzkArcGISErrorsGathered gathered;
      EXPECT_TRUE(r.Execute(zkSplashNone()));
      ASSERT_EQ(gathered.Errors().size(), 2);
      EXPECT_TRUE(gathered.Errors()[0].endsWith(QStringLiteral("Provar att logga in igen ...")));
      EXPECT_TRUE(gathered.Errors()[1].endsWith(QStringLiteral("Hoppar över och går vidare med nästa ...")));
      EXPECT_EQ(s.d.Log().filter(QStringLiteral("Hoppar över och går vidare med nästa ...")).size(), 1);
    }
    EXPECT_EQ(r.Counts().Ok, 0);
    // Compares names and contents, so a file that was overwritten or lost would be noticed as well
    // as a new one.
    EXPECT_EQ(photos(imgDir), before);
    // Still listed, for its photographs.
    ASSERT_EQ(c.Build(zkSplashNone()), 1);
    s.mock.failDownloadsClear();
    c.SelectAll(true);
    EXPECT_TRUE(r.Execute(zkSplashNone()));
    EXPECT_EQ(r.Counts().Ok, 1);
    // Still eight: the two fetched photographs took the place of the old ones and were not added
    // beside them.
    EXPECT_EQ(photos(imgDir).size(), 8u);
    EXPECT_EQ(c.Build(zkSplashNone()), 0);
  }
  // Without the measure areas' snapshot their objects are not compared, rather than all listed as new.
  s.mock.removeLayer(6);
  TzkArcGISRBPReplica r(s.d, s.plan.Home());
  TzkArcGISReplicaConflicts &c = r.Conflicts();
  c.BuildLayers(zkSplashNone());
  mirvalo::test::ScopedScriptedQuestions questions;
  // No gatherer is in place this time, so the error comes as a box, which the script must expect
  // and answer.
  questions->ExpectMessage(mrOk, QStringLiteral("HTTP 404"));
  EXPECT_EQ(c.Build(zkSplashNone()), 0);
  // A Build of 0 alone does not mean that the sides agree. The caller has to look here as well to
  // learn which kinds were left out.
  EXPECT_EQ(c.KindsFailed(), std::set<TzkArcGISPlanKind>{TzkArcGISPlanKind::Atgard});
  EXPECT_TRUE(s.d.Log().join(u'\n').contains(QStringLiteral("Åtgärdsområden"))) << s.d.Log().join(u'\n').toStdString();
}

TEST(ArcGISReplica, AnEntryShowsItsKindItsLayerAndItsTimesAsTheListDoes) {
  TempDir data;
  PlanDefs plan(data.path());
  const struct {
    TzkArcGISReplicaConflictType Type;
    const char *Text;
  } kinds[] = {{rctNone, "Ingen konflikt"},          {rctSrvInserted, "Skapad på server"},
               {rctSrvDeleted, "Borttagen på server"},  {rctSrvUpdated, "Ändrad på server"},
               {rctClientInserted, "Skapad på klienten"}, {rctClientDeleted, "Borttagen på klienten"},
               {rctClientUpdated, "Ändrad på klienten"}};
  for (const auto &k : kinds) {
    TzkArcGISReplicaConflict e;
    e.Type = k.Type;
    EXPECT_EQ(e.Text(), QString::fromUtf8(k.Text));
  }
  const QString karn = TzkRBPDefsPlan::BetesLandsTyper().Find(bltKarn)->Namn();
  const TzkArstid *var = TzkRBPDefsPlan::Arstider().Find(atVar);
  TGIS_LayerVector punkter, egen, namnlos;
  // Only the path is set and no file is opened. This layer's entry reads "Inv. punkt" and not the
  // layer's caption.
  punkter.SetPath(data.path() + QStringLiteral("/Punkter/PUNKTER.shp"));
  punkter.SetCaption(QStringLiteral("Punkterna"));
  egen.SetPath(data.path() + QStringLiteral("/Anlaggning.shp"));
  egen.SetCaption(QStringLiteral("Anläggningar"));
  namnlos.SetCaption(QString());
  const struct {
    std::optional<TBeteslandsTyp> Typ;
    const TzkArstid *Season;
    TGIS_LayerVector *Layer;
    QString Name;
  } layers[] = {{bltKarn, var, &egen, karn + u' ' + var->Namn()},
                {std::nullopt, var, &punkter, QStringLiteral("Inv. punkt")},
                {bltKarn, nullptr, &egen, karn},
                {std::nullopt, nullptr, &egen, QStringLiteral("Anläggningar")},
                {std::nullopt, nullptr, &namnlos, QStringLiteral("???")},
                {std::nullopt, nullptr, nullptr, QStringLiteral("???")}};
  // A land type comes first and takes the season's name after it if there is one, so the caption
  // of egen is not used. Without a type or season the caption is shown.
  for (const auto &l : layers) {
    TzkArcGISReplicaConflict e;
    e.BLandTyp = l.Typ;
    e.ArsTid = l.Season;
    e.layClient = l.Layer;
    EXPECT_EQ(e.LayerName(), l.Name);
  }
  TzkArcGISReplicaConflict e;
  // An unset time is shown as empty text, not as the zero date.
  EXPECT_EQ(e.TimeStampClient(), QString());
  EXPECT_EQ(e.TimeStampServer(), QString());
  e.ClientDate = at(9, 5, 7);
  // Hours, minutes and seconds are padded to two digits, so 9:05:07 reads 09:05:07.
  EXPECT_EQ(e.TimeStampClient(), QStringLiteral("2025-06-01 09:05:07"));
}

namespace {

// A progress window whose user asks to stop when the n-th entry is shown.
struct StopAt : TzkSplash {
  int n;
  // Counts the lines that begin with a digit, so headings and empty messages don't bring the stop
  // nearer.
  int shown = 0;
  explicit StopAt(int iAt) : n(iAt) {}
  // An entry's line reads "3/4: name (layer)".
  void ShowMsg(const QString &sMsg) override { shown += !sMsg.isEmpty() && sMsg.front().isDigit() ? 1 : 0; }
  // Stays true once the n-th entry has been shown, however often the run asks.
  bool QuitRequested() override { return shown >= n; }
  // Ignored, so the run cannot take back the wish to stop.
  void SetQuitRequested(bool) override {}
  void show() override {}
  void hide() override {}
  void raise() override {}
  bool isVisible() const override { return false; }
};

} // namespace

// The entries are made by hand instead of by Build, to put cases in one list that a comparison
// would hardly give together.
TEST(ArcGISReplica, TheRunCountsWhatItReachedAndStopsWhenTheUserAsks) {
  Demo s;
  const qint64 refused = s.mock.putFeature(0, QJsonObject{{"Namn", "A"}, {"Borttag", "0"}}, QJsonObject{}),
               last = s.mock.putFeature(0, QJsonObject{{"Namn", "B"}, {"Borttag", "0"}}, QJsonObject{});
  TzkArcGISRBPReplica r(s.d, s.plan.Home());
  TzkArcGISReplicaConflicts &c = r.Conflicts();
  c.BuildLayers(zkSplashNone());
  ASSERT_FALSE(c.LayersClient().empty());
  // Adds a deletion made here, with or without a local layer and ticked or not. The list takes
  // over the entry, which must not be used through e afterwards.
  const auto deletion = [&](qint64 oid, bool local, bool ticked) {
    auto e = std::make_unique<TzkArcGISReplicaConflict>();
    e->Type = rctClientDeleted;
    e->ObjectId = oid;
    e->layClient = local ? c.LayersClient()[0] : nullptr;
    e->ClientUser = QStringLiteral("ren");
    e->ClientDate = at(10, 0, 0);
    e->Selected = ticked;
    c.Add(std::move(e), QString());
  };
  deletion(-1, true, true);        // not on the server: nothing to do, nothing counted
  deletion(refused, false, true);  // no local layer: skipped
  deletion(last, true, false);     // not ticked
  deletion(refused, true, true);   // the server refuses it
  deletion(last, true, true);      // the user stops before it
  // A deletion reaches the server as an update that sets Borttag, so refusing updateFeatures on
  // layer 0 is enough to refuse it.
  s.mock.failWhen([&](const HttpFixture::Request &q) { return q.Url.path().endsWith(QStringLiteral("/0/updateFeatures")); },
                  MockFeatureService::error(400, "Ej behörig"));
  // Four entries are ticked, so the request to stop comes when the last of them is shown and
  // before its update is sent.
  StopAt stop(4);
  EXPECT_TRUE(r.Execute(stop));
  s.mock.failWhenClear();
  EXPECT_EQ(r.Counts().Selected, 4);
  // The entry at which the run stops counts as processed. So do the two with nothing to send,
  // although they fall under neither ok nor error.
  EXPECT_EQ(r.Counts().Processed, 4);
  EXPECT_EQ(r.Counts().Ok, 0);
  // The refused update is counted as a lack of rights and not among the other errors.
  EXPECT_EQ(r.Counts().UnAuth, 1);
  EXPECT_EQ(r.Counts().Other, 0);
  // Proof that the stop came in time: the last object is not marked as deleted on the server.
  EXPECT_EQ(s.mock.attributes(0, last).value("Borttag").toString(), QStringLiteral("0"));
  const QStringList log = s.d.Log();
  EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("  Fel: ")));
  // Takes the summary from the end of the log, so what the run wrote before it does not matter. "4
  // av 5" is the ticked entries out of all listed.
  const QStringList tail = log.mid(log.size() - 5);
  EXPECT_EQ(tail, (QStringList{"Antal markerade objekt: 4 av 5", "  - antal bearbetade: 4", "  - antal ok: 0",
                               "  - antal ej behörig: 1", "  - antal övriga fel: 0"}));
}
