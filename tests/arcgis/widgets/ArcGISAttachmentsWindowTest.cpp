// The inventory-point window showing the attachments of the server's point that could be fetched.
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "../ArcGISMockService.h"
#include "../ArcGISTestSupport.h"
#include "plan/widgets/FInvPkt.h"
#include "../../plan/PlanTestSupport.h"
#include "kit/formats/GisLayerJSON.h"

#include <QListWidget>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::PlanDefs;
using mirvalo::test::ScopedRestore;
using mirvalo::test::Server;
using mirvalo::test::TempDir;

// The window is given a point from a local GeoJSON file while the attachments come from the
// loopback server. One of the two downloads fails, and the point must still show the other.
TEST(ArcGISAttachments, APointOfTheServersLayerShowsTheAttachmentsThatCouldBeFetched) {
  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  Client client;
  client.defs->SetInvPktLayerURL(server.layer());
  // The login state is set by hand, so no real login takes place; the hook on the next line
  // answers for it.
  client.defs->SetLoginActive(true);
  client.defs->OnLoginSaved = [](TzkArcGISDefs &) { return true; };
  // The hooks are shared by the whole program, so the old ones are kept before the line below
  // replaces one, and they come back when the test ends.
  ScopedRestore<TzkInvPktHooks> keep(zkInvPktHooks());
  zkInvPktHooks().ArcGISAttachmentsCreate = zkArcGISInvPktAttachmentsCreate;

  QFile f(data.file("server.geojson"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // OBJECTID 7 is the link to the server, whose attachment routes exist only for feature 7.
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
  {
    mirvalo::test::ScopedScriptedQuestions questions;
    // The second attachment answers with status 500, so the user first sees the new login attempt
    // and then the notice that the file is skipped.
    questions->ExpectMessage(mrOk, QStringLiteral("Provar att logga in igen ..."))
        .ExpectMessage(mrOk, QStringLiteral("Hoppar över och går vidare med nästa ..."));
    frm.SetShape(shp);
  }
  ASSERT_EQ(frm.lvImg->count(), 1);
  // The item shows the attachment's name, bild1.jpg, without its suffix.
  EXPECT_EQ(frm.lvImg->item(0)->text(), QStringLiteral("bild1"));
  EXPECT_FALSE(frm.lvImg->isHidden());
}

// Here the login and the layer both go through the client, so the point's origin and the
// credentials are the ones a user would have.
TEST(ArcGISAttachments, APointReadFromTheLoggedInServerShowsItsPhotos) {
  TempDir data;
  PlanDefs plan(data.path());
  mirvalo::test::MockFeatureService mock;
  Client client;
  ScopedRestore<TzkInvPktHooks> keep(zkInvPktHooks());
  zkInvPktHooks().ArcGISAttachmentsCreate = zkArcGISInvPktAttachmentsCreate;
  ASSERT_TRUE(client.defs->LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));

  std::unique_ptr<TGIS_LayerJSON> lay = client.defs->LayerInvPkt()->OpenLayer(false);
  ASSERT_TRUE(lay);
  TGIS_Shape *shp = nullptr;
  for (TGIS_Shape *s : lay->Loop()) shp = lay->GetShape(s->Uid());
  ASSERT_TRUE(shp);
  // Declared after the layer, so the window is destroyed first and its shape outlives it.
  TfrmInvPkt frm;
  frm.SetShape(shp);
  ASSERT_EQ(frm.lvImg->count(), 1);
  EXPECT_EQ(frm.lvImg->item(0)->text(), QStringLiteral("bild 1"));
  // The photo came with the login's credentials; the list through the client's POST.
  const auto photo = mock.last(mock.servicePath() + QStringLiteral("/1/7/attachments/1"));
  EXPECT_EQ(photo.Headers.value("authorization"), "Basic " + QByteArray("ren:pw").toBase64());
  EXPECT_EQ(mock.last(mock.servicePath() + QStringLiteral("/1/7/attachments")).Method, "POST");
}
