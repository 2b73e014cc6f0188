// The photographs and documents that travel with the replicated objects, when the server's answers
// about them cannot be read: nothing is lost or sent twice, and the object stays listed until its
// files have moved.
#include "arcgis/zkArcGISDefs.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "arcgis/zkArcGISReplicaConflicts.h"
#include "ArcGISDemoSupport.h"
#include "core/zkSplash.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"

#include <gtest/gtest.h>

using mirvalo::test::Demo;
using mirvalo::test::HttpFixture;
using mirvalo::test::MockFeatureService;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::photos;
using mirvalo::test::upAll;

namespace {

// Answers that say nothing of a feature's attachments or of an object id, and the message each
// shows (none for a list that is simply missing).
struct Unreadable {
  const char *what;
  HttpFixture::Response answer;
  const char *box;
};
std::vector<Unreadable> unreadable(bool withMissingList) {
  std::vector<Unreadable> rows{
      {"error 498 with HTTP 200", MockFeatureService::error(498, "Ogiltig token"), "Kod: 498 - Ogiltig token"},
      {"HTTP 401 page", {401, "text/html", "<html>Ej behörig</html>"}, "HTTP 401"},
      {"HTML page with HTTP 200", {200, "text/html", "<html>relä</html>"}, "HTTP 200"}};
  if (withMissingList) rows.push_back({"an answer without the list", {200, "application/json", "{}"}, nullptr});
  return rows;
}

TzkArcGISReplicaConflict *entryOfGuid(TzkArcGISReplicaConflicts &c, const QString &guid) {
  for (int i = 0; i < c.Count(); ++i) {
    TzkArcGISReplicaConflict *e = c.Items(i);
    if (TGIS_Shape *shp = e->layClient ? e->layClient->GetShape(e->UId) : nullptr)
      if (shp->GetFieldAsString(QStringLiteral("GUID")) == guid) return e;
  }
  return nullptr;
}

// The local object of a GUID.
TGIS_Shape *localShape(TzkArcGISReplicaConflicts &c, const QString &guid) {
  for (TGIS_LayerVector *lay : c.LayersClient())
    for (TGIS_Shape *shp : lay->Loop())
      if (shp->GetFieldAsString(QStringLiteral("GUID")) == guid) return shp;
  return nullptr;
}

// The first server point with two attachments.
qint64 pointWithTwo(MockFeatureService &mock) {
  for (const auto &[id, f] : mock.features(1))
    if (mock.attachments(1, id).size() == 2) return id;
  return -1;
}

// The server's error messages of a run: each one gathered for the caller and written in the log.
void expectGathered(const TzkArcGISErrorsGathered &Gathered, const TzkArcGISDefs &Defs, const char *sBox, int iTimes) {
  if (!sBox) {
    EXPECT_TRUE(Gathered.Errors().isEmpty());
    return;
  }
  const QString box = QString::fromUtf8(sBox);
  ASSERT_EQ(Gathered.Errors().size(), iTimes);
  for (const QString &e : Gathered.Errors()) EXPECT_TRUE(e.contains(box)) << e.toStdString();
  EXPECT_GE(Defs.Log().filter(box).size(), iTimes) << Defs.Log().join(u'\n').toStdString();
}

} // namespace

TEST(ArcGISReplicaFiles, OnACheckOutAnUnreadableListKeepsThePhotographsAndDocumentsAndTheEntriesListed) {
  Demo s;
  upAll(s.d, s.plan.Home());
  const QString imgDir = TzkRBPDefsPlan::InvPktDirOfRoot(s.plan.Home());
  const auto before = photos(imgDir);
  ASSERT_EQ(before.size(), 8u);
  // Newer on the server: a point with its two photographs, and a facility with a document.
  const qint64 pkt = pointWithTwo(s.mock);
  ASSERT_GT(pkt, 0);
  const QString pktGuid = s.mock.attributes(1, pkt).value("InvPktGUID").toString();
  s.mock.setAttributes(1, pkt, {{"AndradDen", mirvalo::test::later(s.mock, 1, pkt)}});
  const qint64 anl = s.mock.features(10).begin()->first;
  const QString anlGuid = s.mock.attributes(10, anl).value("AnlGUID").toString();
  s.mock.setAttributes(10, anl, {{"AndradDen", mirvalo::test::later(s.mock, 10, anl)}});
  s.mock.attach(10, anl, QStringLiteral("ritning.pdf"), "%PDF ny");
  const QString docs = QFileInfo(TzkRBPISDefs::DBPath()).absolutePath() + u'/' + anlGuid;
  ASSERT_TRUE(QDir().mkpath(docs));
  mirvalo::test::writeFile(docs + QStringLiteral("/tillstånd.txt"), "beviljat");

  TzkArcGISRBPReplica r(s.d, s.plan.Home());
  TzkArcGISReplicaConflicts &c = r.Conflicts();
  c.BuildLayers(zkSplashNone());
  ASSERT_NE(localShape(c, pktGuid), nullptr);
  const QString pktStamp = localShape(c, pktGuid)->GetFieldAsString(QStringLiteral("AndradDen"));
  const MockFeatureService::Rule lists = [&, p = s.mock.attachmentList(1, pkt), a = s.mock.attachmentList(10, anl)](
                                             const HttpFixture::Request &q) { return p(q) || a(q); };
  for (const Unreadable &row : unreadable(true)) {
    SCOPED_TRACE(row.what);
    s.mock.failWhen(lists, row.answer);
    ASSERT_EQ(c.Build(zkSplashNone()), 2);
    c.SelectAll(true);
    {
      // No box of its own: the run's caller tells the server's errors once, the log holds them.
      ScopedScriptedQuestions questions;
      TzkArcGISErrorsGathered gathered;
      EXPECT_TRUE(r.Execute(zkSplashNone()));
      expectGathered(gathered, s.d, row.box, 2);
    }
    EXPECT_EQ(r.Counts().Ok, 0);
    EXPECT_EQ(photos(imgDir), before);
    EXPECT_EQ(mirvalo::test::readAll(docs + QStringLiteral("/tillstånd.txt")), "beviljat");
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/ritning.pdf")));
    EXPECT_EQ(s.mock.attachments(1, pkt).size(), 2u);
    EXPECT_EQ(localShape(c, pktGuid)->GetFieldAsString(QStringLiteral("AndradDen")), pktStamp);
  }
  // Once the lists can be read, both come over, and nothing differs any more.
  s.mock.failWhenClear();
  ASSERT_EQ(c.Build(zkSplashNone()), 2);
  c.SelectAll(true);
  EXPECT_TRUE(r.Execute(zkSplashNone()));
  EXPECT_EQ(r.Counts().Ok, 2);
  EXPECT_EQ(photos(imgDir).size(), 8u);
  EXPECT_EQ(mirvalo::test::readAll(docs + QStringLiteral("/ritning.pdf")), "%PDF ny");
  EXPECT_EQ(c.Build(zkSplashNone()), 0);
}

TEST(ArcGISReplicaFiles, OnACheckInAnUnreadableListSendsNoPhotographTwiceAndThePointStaysListed) {
  Demo s;
  upAll(s.d, s.plan.Home());
  const qint64 pkt = pointWithTwo(s.mock);
  ASSERT_GT(pkt, 0);
  const QString guid = s.mock.attributes(1, pkt).value("InvPktGUID").toString();
  TzkArcGISRBPReplica r(s.d, s.plan.Home());
  TzkArcGISReplicaConflicts &c = r.Conflicts();
  c.BuildLayers(zkSplashNone());
  ASSERT_EQ(c.Build(zkSplashNone()), 0);
  // Changed here since.
  ASSERT_NE(localShape(c, guid), nullptr);
  localShape(c, guid)->MakeEditable()->SetField(QStringLiteral("AndradDen"), TzkDefs::TimeAsString(TzkDefs::NowAsGMT()));
  for (const Unreadable &row : unreadable(true)) {
    SCOPED_TRACE(row.what);
    s.mock.failWhen(s.mock.attachmentList(1, pkt), row.answer);
    ASSERT_EQ(c.Build(zkSplashNone()), 1);
    EXPECT_EQ(c.Items(0)->Type, rctClientUpdated);
    c.SelectAll(true);
    {
      ScopedScriptedQuestions questions;
      TzkArcGISErrorsGathered gathered;
      EXPECT_TRUE(r.Execute(zkSplashNone()));
      expectGathered(gathered, s.d, row.box, 1);
    }
    EXPECT_EQ(r.Counts().Ok, 0);
    EXPECT_EQ(r.Counts().Other, 1);
    EXPECT_EQ(s.mock.attachments(1, pkt).size(), 2u);
  }
  s.mock.failWhenClear();
  ASSERT_EQ(c.Build(zkSplashNone()), 1);
  c.SelectAll(true);
  EXPECT_TRUE(r.Execute(zkSplashNone()));
  EXPECT_EQ(r.Counts().Ok, 1);
  EXPECT_EQ(s.mock.attachments(1, pkt).size(), 2u);
  EXPECT_EQ(c.Build(zkSplashNone()), 0);
}

TEST(ArcGISReplicaFiles, AnAddedPointWhoseObjectIdCannotBeLookedUpStaysListedUntilItsPhotographsAreUp) {
  Demo s;
  TzkArcGISRBPReplica r(s.d, s.plan.Home());
  TzkArcGISReplicaConflicts &c = r.Conflicts();
  c.BuildLayers(zkSplashNone());
  const int objects = c.Build(zkSplashNone());
  // The points with two photographs, one for each refused lookup.
  QStringList guids;
  for (int i = 0; i < c.Count(); ++i) {
    TzkArcGISReplicaConflict *e = c.Items(i);
    if (e->Kind != TzkArcGISPlanKind::InvPkt) continue;
    TzkRBPInvImgs imgs;
    imgs.SearchFromShape(e->layClient->GetShape(e->UId));
    if (imgs.Count() == 2) guids << e->layClient->GetShape(e->UId)->GetFieldAsString(QStringLiteral("GUID"));
  }
  const std::vector<Unreadable> rows = unreadable(false);
  ASSERT_GE(guids.size(), qsizetype(rows.size()));
  // The lookup of a point's object id by its GUID.
  const QString query = s.mock.servicePath() + QStringLiteral("/1/query");
  const MockFeatureService::Rule lookup = [query](const HttpFixture::Request &q) {
    return q.Url.path() == query && q.FormValue(QStringLiteral("where")).startsWith(QStringLiteral("InvPktGUID ="));
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    s.mock.failWhen(lookup, rows[i].answer);
    c.SelectAll(false);
    entryOfGuid(c, guids[qsizetype(i)])->Selected = true;
    {
      ScopedScriptedQuestions questions;
      TzkArcGISErrorsGathered gathered;
      EXPECT_TRUE(r.Execute(zkSplashNone()));
      expectGathered(gathered, s.d, rows[i].box, 1);
    }
    EXPECT_EQ(r.Counts().Ok, 0);
    const qint64 oid = s.mock.find(1, QStringLiteral("InvPktGUID"), guids[qsizetype(i)]);
    ASSERT_GT(oid, 0);  // the point itself went up
    EXPECT_TRUE(s.mock.attachments(1, oid).empty());
  }
  // Listed again as changed here, though the server holds the point with this computer's stamps.
  s.mock.failWhenClear();
  ASSERT_EQ(c.Build(zkSplashNone()), objects);
  c.SelectAll(false);
  for (size_t i = 0; i < rows.size(); ++i) {
    TzkArcGISReplicaConflict *e = entryOfGuid(c, guids[qsizetype(i)]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type, rctClientUpdated);
    e->Selected = true;
  }
  EXPECT_TRUE(r.Execute(zkSplashNone()));
  EXPECT_EQ(r.Counts().Ok, int(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    int copies = 0;
    for (const auto &[oid, f] : s.mock.features(1))
      copies += f.value("attributes").toObject().value("InvPktGUID").toString() == guids[qsizetype(i)] ? 1 : 0;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(s.mock.attachments(1, s.mock.find(1, QStringLiteral("InvPktGUID"), guids[qsizetype(i)])).size(), 2u);
  }
  EXPECT_EQ(c.Build(zkSplashNone()), objects - int(rows.size()));
}
