// The inventory-point window showing the attachments of the server's point that could be fetched.
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDefs.h"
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
