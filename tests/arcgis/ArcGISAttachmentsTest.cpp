// Attachments of the server's inventory points: the list the server gives, downloads into the
// private temporary folder under a cleaned name, and one new login after a failed download.
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDefs.h"
#include "ArcGISTestSupport.h"
#include "../plan/PlanTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::PlanDefs;
using mirvalo::test::Server;
using mirvalo::test::TempDir;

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
