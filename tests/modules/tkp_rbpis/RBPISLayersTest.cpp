// The facilities' display layers: the set and how it is hung, and how the layers draw.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Creates the file at the path the definitions themselves read. A caller may drop the returned
// object, as the first test does: the file stays and Add2Viewer finds it.
std::unique_ptr<TzkRBPISDB> rbpisDB() {
  return TKPFixture::Created<TzkRBPISDB, TzkRBPISLayersCheck>(TzkRBPISDefs::DBPath());
}

// Red pixels of a drawn frame.
int redPixels(const QImage &img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The limits leave room for smoothed edges: pure red (255, 0, 0) counts, an edge pixel half
      // blended with white (255, 128, 128) does not.
      n += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
    }
  return n;
}

}  // namespace

TEST(RBPISLayers, TheSetIsHungActiveAsOneGroupOnceAndNotWhileEditing) {
  TKPFixture fx;
  TzkRBPISDefs *defs = GetRBPISDefs();
  // This is also the index order of OpenLayers in the tests below: routes 0, stretches 1, measures
  // 2, facilities 3. The hanging order further down is a different one.
  EXPECT_EQ(defs->ClassNames(), (QStringList{"TzkRBPISLayerFlyttLed", "TzkRBPISLayerFlyttStracka",
                                             "TzkRBPISLayerFlyttAtgard", "TzkRBPISLayerAnlaggning"}));
  defs->Add2Viewer(nullptr, zkSplashNone());
  EXPECT_TRUE(fx.Hung().empty()) << "no file, nothing hung";
  rbpisDB();
  defs->Add2Viewer(nullptr, zkSplashNone());
  ASSERT_EQ(fx.Hung().size(), 4u);
  QStringList classes;
  for (TGIS_Layer *l : fx.Hung()) classes << dynamic_cast<TzkRBPISLayer *>(l)->ClassName();
  // The legend hangs from the last: facilities, then "Flyttleder" with measures, stretches, routes.
  EXPECT_EQ(classes, (QStringList{"TzkRBPISLayerAnlaggning", "TzkRBPISLayerFlyttLed", "TzkRBPISLayerFlyttStracka",
                                  "TzkRBPISLayerFlyttAtgard"}));
  EXPECT_EQ(fx.HungAs(), (QStringList{QString::fromUtf8("Mina anläggningar"), "active", "Flyttleder"}));
  // The layers of a set reach each other whichever one is asked: facilities and routes from hung
  // layer 0, and the facilities again from the measures, hung layer 3.
  auto *anl = dynamic_cast<TzkRBPISLayer *>(fx.Hung()[0]);
  EXPECT_EQ(anl->layAnlaggning(), anl);
  EXPECT_EQ(anl->layFlyttLed(), fx.Hung()[1]);
  EXPECT_EQ(dynamic_cast<TzkRBPISLayer *>(fx.Hung()[3])->layAnlaggning(), anl);
  EXPECT_EQ(anl->DB(), defs->DB());

  // Once the routes are in a map, adding again hangs nothing.
  TGIS_ViewerBmp bmp(QSize(10, 10));
  const std::vector<TzkRBPISLayer *> again = defs->DB()->OpenLayers();
  // Giving the routes' layer a viewer is enough to count as being in a map; the other three have
  // none. It is taken back below, before the edit session starts and before the local bitmap is
  // destroyed.
  again[0]->SetViewer(&bmp);
  const std::vector<TGIS_Layer *> before = fx.Hung();
  defs->DB()->Add2Viewer(nullptr, TzkRBPISDB::Caption(), again);
  EXPECT_EQ(fx.Hung(), before);
  again[0]->SetViewer(nullptr);

  defs->DB()->Open4Edit(nullptr, zkSplashNone());
  ASSERT_TRUE(defs->DB()->InEdit());
  const std::vector<TGIS_Layer *> edit = fx.Hung();
  defs->Add2Viewer(nullptr, zkSplashNone());
  EXPECT_EQ(fx.Hung(), edit) << "the edit layers stay";
  // The database is still in edit mode here, so the definitions object is detached while the
  // fixture stands.
  fx.Defs().MyClasses()->SetRBPISDefsObject(nullptr);
}

TEST(RBPISLayers, AFacilityDrawsItsTypesSymbolSizedByItsDiameterUntilOneToHalfAMillion) {
  TKPFixture fx;
  auto db = rbpisDB();
  // The second facility lies 10 km east, outside the two close views. The 31 750 m view spans x
  // from -10 875 to 20 875 and takes in both, so its zero count holds for both.
  TKPFixture::Write(*TKPFixture::Table(TzkRBPISDefs::DBPath(), QStringLiteral("Anlaggning")),
                    {{TGIS_ShapeType::Point, {{5000, 5000}}, {{"AnlTyp", 12}, {"AnlDiam", 800}, {"Namn", "Hage"}}},
                     {TGIS_ShapeType::Point, {{15000, 5000}}, {{"AnlTyp", 99}, {"AnlDiam", 800}}}});
  db->Open(zkSplashNone());
  std::vector<TzkRBPISLayer *> layers = db->OpenLayers();
  TzkRBPISLayer *anl = layers[3];
  ASSERT_EQ(anl->ClassName(), "TzkRBPISLayerAnlaggning");
  anl->SetActive(true);
  TGIS_ViewerBmp bmp(QSize(200, 200));
  bmp.SetCSByEPSG(3006);
  bmp.AddBorrowed(*anl);
  EXPECT_EQ(anl->ParamsList()->Count(), 1) << "sections come with the first drawing";
  // 200 pixels at 96 dpi are 52.9 mm: 1:50 000 shows 2 646 m, 1:600 000 31 750 m.
  const auto drawAt = [&](double width) {
    return bmp.DrawExtent({5000 - width / 2, 5000 - width / 2, 5000 + width / 2, 5000 + width / 2});
  };
  // 1:50 000: the 800 m wide symbol is 60 pixels wide.
  const int near = redPixels(drawAt(2646));
  // Section 0 was there before the drawing; the first drawing adds 20 more, type 12 at index 2.
  ASSERT_EQ(anl->ParamsList()->Count(), 21);
  const auto &beteshage = static_cast<const TGIS_ParamsSectionVector &>(anl->ParamsList()->Items(2));
  EXPECT_EQ(beteshage.Query, "AnlTyp = 12");
  EXPECT_EQ(beteshage.Legend, "Beteshage");
  EXPECT_EQ(beteshage.Marker.Symbol, "Olvena ren symbols:44");
  EXPECT_EQ(beteshage.Labels.Field, "Namn");
  EXPECT_EQ(beteshage.Labels.Position, TGIS_LabelPosition::MiddleRight);
  EXPECT_GT(near, 50) << "the symbol is drawn";
  // At 1 323 m the symbol is about 121 pixels wide instead of 60. An outline of constant thickness
  // then doubles its red pixels and a filled area quadruples them; the factor 1.5 accepts either.
  EXPECT_GT(redPixels(drawAt(1323)), near * 3 / 2) << "twice as close, twice as wide";
  EXPECT_EQ(redPixels(drawAt(31750)), 0) << "1:600 000";
  // A section laid down stays: a second drawing does not add more.
  EXPECT_EQ(anl->ParamsList()->Count(), 21);
  bmp.Remove(anl);
}

TEST(RBPISLayers, RoutesStretchesAndMeasuresGetTheirSections) {
  TKPFixture fx;
  auto db = rbpisDB();
  db->Open(zkSplashNone());
  std::vector<TzkRBPISLayer *> layers = db->OpenLayers();
  TGIS_ViewerBmp bmp(QSize(20, 20));
  bmp.SetCSByEPSG(3006);
  for (TzkRBPISLayer *l : layers) {
    l->SetName(l->ClassName());
    l->SetActive(true);
    bmp.AddBorrowed(*l);
  }
  // The tables are empty: the sections come with the drawing, not with the rows.
  bmp.DrawExtent({0, 0, 1000, 1000});
  const auto section = [](TzkRBPISLayer *l, int i) {
    // The cast is unchecked, so this serves vector layers with an index below Count; the counts
    // are asserted first.
    return static_cast<const TGIS_ParamsSectionVector &>(l->ParamsList()->Items(i));
  };
  ASSERT_EQ(layers[0]->ParamsList()->Count(), 5);
  EXPECT_EQ(section(layers[0], 1).Query, "LedTyp = 10");
  EXPECT_EQ(section(layers[0], 1).Area.Color, TGIS_Color(0xFFC8C833u));
  EXPECT_EQ(layers[0]->Transparency(), 80);
  ASSERT_EQ(layers[1]->ParamsList()->Count(), 2);
  // Scales are fractions, so 1:75 000 is stored as 1.0 / 75000.
  EXPECT_DOUBLE_EQ(section(layers[1], 1).MinScale, 1.0 / 75000);
  // The width is taken from each stretch's BreddM in metres, not from a fixed pen.
  EXPECT_EQ(section(layers[1], 1).Line.Width.AsText(), "FIELD:BreddM:1m");
  ASSERT_EQ(layers[2]->ParamsList()->Count(), 4);
  // A measure counts as carried out when its date text is not empty; there is no separate flag in
  // this query.
  EXPECT_EQ(section(layers[2], 2).Query, "UtfordDen <> ''");
  EXPECT_EQ(section(layers[2], 2).Legend, QString::fromUtf8("Utförda åtgärder"));
  for (TzkRBPISLayer *l : layers) bmp.Remove(l);
}
