// Attachments of the server's inventory points: the list the server gives, downloads into the
// private temporary folder under a cleaned name, one new login after a failed download, and the
// inventory-point window showing what could be fetched.
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDefs.h"
#include "kit/formats/GisLayerJSON.h"
#include "plan/widgets/FInvPkt.h"
#include "HttpFixture.h"
#include "../plan/PlanTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QListWidget>

#include <gtest/gtest.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::PlanDefs;
using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

QByteArray jpeg() {
  QImage img(12, 8, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPG");
  return bytes;
}

// A server whose feature 7 of layer 0 has two attachments: the first downloads, the second fails
// unless good is set.
struct Server {
  HttpFixture http;
  std::atomic<bool> good{false};
  explicit Server(const QByteArray &secondName = "\"../x.jpg\"") {
    http.Route("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments",
               HttpFixture::Response{200, "application/json",
                                     "{\"attachmentInfos\":[{\"id\":1,\"contentType\":\"image/jpeg\",\"size\":10,"
                                     "\"name\":\"bild1.jpg\"},{\"id\":2,\"contentType\":\"image/jpeg\",\"size\":10,"
                                     "\"name\":" + secondName + "}]}"});
    http.Route("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments/1", HttpFixture::Response{200, "image/jpeg", jpeg()});
    http.Route("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments/2", [this](const HttpFixture::Request &) {
      return good ? HttpFixture::Response{200, "image/jpeg", jpeg()} : HttpFixture::Response{500, "text/plain", "fel"};
    });
  }
  QString layer() const { return http.BaseUrl() + QStringLiteral("/arcgis/rest/services/Plan/FeatureServer/0"); }
};

// The program-wide client, given back as it was.
struct Client {
  Client() {
    FreeArcGISDefs();
    defs = GetArcGISDefs();
  }
  ~Client() { FreeArcGISDefs(); }
  TzkArcGISDefs *defs;
};

} // namespace

TEST(ArcGISAttachments, TheListIsReadAndAFailedDownloadLogsInAgainOnce) {
  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  Client client;
  int logins = 0;
  client.defs->SetLoginActive(true);
  client.defs->OnLoginSaved = [&logins](TzkArcGISDefs &) { return ++logins > 0; };
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  ASSERT_EQ(att.Load(server.layer() + QStringLiteral("/7")), 2);
  EXPECT_EQ(att.ItemsGet(0).Name, QStringLiteral("bild1.jpg"));
  EXPECT_EQ(att.ItemsGet(1).Id, 2);
  EXPECT_EQ(att.ItemsGet(1).ContentType, QStringLiteral("image/jpeg"));

  const QString first = att.DownLoad(1);
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(first.startsWith(plan->TempDir() + u'/'));
  EXPECT_EQ(logins, 0);
  EXPECT_TRUE(att.DownLoad(2).isEmpty());
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(server.http.RequestCount("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments/2"), 2);
  EXPECT_TRUE(att.DownLoad(99).isEmpty());   // not in the list

  // Only https, or the loopback host, is asked.
  EXPECT_EQ(att.Load(QStringLiteral("http://example.org/arcgis/rest/services/Plan/FeatureServer/0/7")), 0);
  EXPECT_TRUE(TzkArcGISAttachments::URLAllowed(QUrl("https://example.org/x")));
  EXPECT_FALSE(TzkArcGISAttachments::URLAllowed(QUrl("file:///etc/passwd")));
}

TEST(ArcGISAttachments, AServersNameNeverLeavesThePrivateTemporaryFolder) {
  struct Row {
    const char *name, *local;
  };
  for (const Row &r : {Row{"../x.jpg", "x.jpg"}, Row{"..\\..\\y.jpg", "y.jpg"}, Row{"/etc/passwd", "passwd"},
                       Row{"..", "Bilaga_5"}, Row{"", "Bilaga_5"}, Row{"a:b?.jpg", "a_b_.jpg"}})
    EXPECT_EQ(TzkArcGISAttachments::LocalName(QString::fromUtf8(r.name), 5), QString::fromUtf8(r.local)) << r.name;

  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  server.good = true;
  Client client;
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  ASSERT_EQ(att.Load(server.layer() + QStringLiteral("/7")), 2);
  const QString path = att.DownLoad(2);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("x.jpg"));
  EXPECT_TRUE(QFileInfo(path).absolutePath().startsWith(QFileInfo(plan->TempDir()).absoluteFilePath() + u'/'));
  EXPECT_FALSE(QFile::exists(QFileInfo(plan->TempDir()).absolutePath() + QStringLiteral("/x.jpg")));
}

TEST(ArcGISAttachments, APointOfTheServersLayerShowsTheAttachmentsThatCouldBeFetched) {
  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  Client client;
  client.defs->SetInvPktLayerURL(server.layer());
  client.defs->SetLoginActive(true);
  client.defs->OnLoginSaved = [](TzkArcGISDefs &) { return true; };
  ScopedRestore<TzkInvPktHooks> keep(zkInvPktHooks());
  zkInvPktHooks().ArcGISAttachmentsCreate = zkArcGISInvPktAttachmentsCreate;

  QFile f(data.file("server.geojson"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"OBJECTID\":7,"
          "\"Namn\":\"P\",\"Yta\":\"1\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[510000,7010000]}}]}");
  f.close();
  TGIS_LayerJSON lay;
  lay.SetPath(data.file("server.geojson"));
  lay.Open();
  TGIS_Uid uid = -1;
  for (TGIS_Shape *s : lay.Loop()) uid = s->Uid();
  TGIS_Shape *shp = lay.GetShape(uid);
  ASSERT_TRUE(shp);
  TfrmInvPkt frm;
  frm.SetShape(shp);
  ASSERT_EQ(frm.lvImg->count(), 1);
  EXPECT_EQ(frm.lvImg->item(0)->text(), QStringLiteral("bild1"));
  EXPECT_FALSE(frm.lvImg->isHidden());
}
