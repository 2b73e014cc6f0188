// The driving plan's display layers and its module object.
#include "TKPTestSupport.h"

#include "core/zkSplash.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// These tests fill, activate, look up and free the plan's display layers, checking results by
// counting shapes and comparing pointers. A fixture supplies the database file and the definitions
// object; the module object is then reached through GetTKPDefs and opens its own database when a
// layer is looked up. Layers of one set hold raw pointers to each other, while ownership moves as
// unique_ptr between database and project or legend, so much of the checking concerns who owns a
// layer and who still points at it. Module tests that create the shared module object clear it at
// the end.
int shapesOf(TGIS_LayerVector &lay, const QString &query = {}) {
  int n = 0;
  for (TGIS_Shape *shp : lay.Loop(GisWholeWorld(), query)) n += shp ? 1 : 0;
  return n;
}

}  // namespace

TEST(TKPLayers, AFillHidesDeletedRowsTakesTheNewRowsShapeAndEmptiesTheEditActions) {
  TKPFixture fx;
  auto db = fx.Created();
  // Four rows go in: three polygons, one of them with Borttag 2, and a point. The fill keeps the
  // polygons and hides one, so the count below is 3 with 1 hidden; shapesOf counts hidden shapes
  // too.
  fx.Write(QStringLiteral("BasLed"), {{TGIS_ShapeType::Polygon, rect(0, 0, 10, 10), {{"SamebyId", "TA"}, {"Borttag", 1}}},
                                      {TGIS_ShapeType::Polygon, rect(0, 0, 20, 20), {{"SamebyId", "TA"}, {"Borttag", 2}}},
                                      {TGIS_ShapeType::Polygon, rect(0, 0, 30, 30), {{"SamebyId", "RG"}, {"Borttag", 1}}},
                                      {TGIS_ShapeType::Point, {{5, 5}}, {{"SamebyId", "TA"}, {"Borttag", 1}}}});
  db->Open(zkSplashNone());
  ASSERT_TRUE(db->Active());
  std::vector<TzkTKPLayer *> layers = db->OpenLayers();
  ASSERT_EQ(layers.size(), 3u);
  TzkTKPLayer *basLed = layers[0];
  EXPECT_EQ(basLed->ClassName(), "TzkTKPLayerBasLed");
  EXPECT_EQ(layers[1]->ClassName(), "TzkTKPLayerStracka");
  EXPECT_EQ(layers[2]->ClassName(), "TzkTKPLayerAtgard");
  for (TzkTKPLayer *lay : layers) {
    // Each layer's links cover the whole set, itself included, so these checks hold unchanged for
    // all three.
    EXPECT_EQ(lay->layBasLed(), layers[0]);
    EXPECT_EQ(lay->layStracka(), layers[1]);
    EXPECT_EQ(lay->layAtgard(), layers[2]);
    EXPECT_EQ(lay->DB(), db.get());
  }
  EXPECT_EQ(shapesOf(*basLed), 3) << "the point row is not a base route";
  int hidden = 0;
  for (TGIS_Shape *shp : basLed->Loop()) {
    hidden += shp->IsHidden() ? 1 : 0;
    EXPECT_TRUE(shp->GetField(QStringLiteral("ORIG_ID")).isNull());
  }
  EXPECT_EQ(hidden, 1);

  // A second fill under the own sameby's scope replaces the rows and keeps the set.
  db->SetScopeToCurrentBy();
  // The count drops from 3 to the two TA polygons. Rows added on top of the old ones would give 5.
  basLed->BuildFromLayer(db->LayerDBBasLed());
  EXPECT_EQ(shapesOf(*basLed), 2);
  EXPECT_EQ(basLed->layStracka(), layers[1]);
  EXPECT_EQ(basLed->Transparency(), 50);
}

TEST(TKPLayers, SubStretchesAndMeasuresGetTheirSectionsOnTheFirstActivation) {
  TKPFixture fx;
  TzkTKPLayerStracka stracka;
  // One section exists before activation. The first SetActive(true) adds the second, and switching
  // off and on again must leave the count at 2, not 3.
  EXPECT_EQ(stracka.ParamsList()->Count(), 1);
  stracka.SetActive(true);
  stracka.SetActive(false);
  stracka.SetActive(true);
  // ASSERT rather than EXPECT, because Items(1) is read next and needs the second section to
  // exist.
  ASSERT_EQ(stracka.ParamsList()->Count(), 2);
  const auto &near = static_cast<TGIS_ParamsSectionVector &>(stracka.ParamsList()->Items(1));
  EXPECT_EQ(near.Line.WidthAsText(), "FIELD:BreddM:1m");
  EXPECT_DOUBLE_EQ(near.MinScale, 0.0001);
  EXPECT_TRUE(stracka.Active());

  TzkTKPLayerAtgard atgard;
  atgard.AddField(QStringLiteral("UtfordDen"), TGIS_FieldType::String, 20);
  // Two measures have an empty UtfordDen and one has a date. The queries of sections 0 and 1
  // therefore match all 3 shapes, and those of sections 2 and 3 match only the dated one.
  for (const char *done : {"", "2026-06-01", ""}) {
    TGIS_Shape *shp = atgard.CreateShape();
    shp->AddPart();
    for (const TGIS_Point &p : line(0, 0, 1, 1)) shp->AddPoint(p);
    shp->SetField(QStringLiteral("UtfordDen"), QString::fromLatin1(done));
  }
  atgard.SetActive(false);
  atgard.SetActive(true);
  ASSERT_EQ(atgard.ParamsList()->Count(), 4);
  const QStringList legends = {"Ej utförda åtgärder", "Ej utförda åtgärder", "Utförda åtgärder", "Utförda åtgärder"};
  const int drawn[] = {3, 3, 1, 1};
  for (int i = 0; i < 4; ++i) {
    const auto &s = static_cast<TGIS_ParamsSectionVector &>(atgard.ParamsList()->Items(i));
    EXPECT_EQ(s.Legend, legends[i]) << i;
    EXPECT_EQ(s.Line.Color, TGIS_Color(i < 2 ? 0xFFFF0000u : 0xFF008000u)) << i;
    EXPECT_EQ(shapesOf(atgard, s.Query), drawn[i]) << "every measure red, the carried-out one green too: " << i;
  }
}

TEST(TKPModule, OneModuleObjectWhoseLayersAProjectFindsByClassName) {
  TKPFixture fx;
  TzkTKPDefs *defs = GetTKPDefs();
  EXPECT_EQ(GetTKPDefs(), defs);
  EXPECT_EQ(defs->ClassNames(), (QStringList{"TzkTKPLayerBasLed", "TzkTKPLayerStracka", "TzkTKPLayerAtgard"}));
  // No file: no layers, and the next lookup tries again.
  EXPECT_EQ(fx.Defs().MyClasses()->FindLayer(QStringLiteral("TzkTKPLayerStracka"), QString(), nullptr, zkSplashNone()).Layer, nullptr);
  // The failed lookup leaves no layer set behind, which is what lets the lookup after Created
  // succeed.
  EXPECT_EQ(defs->Layers(), nullptr);
  // The returned database object is dropped at once; the lookup below works through the module's
  // own.
  fx.Created();
  // The name is given in lower case on purpose: the class is found regardless of case.
  TzkProjectLayer found = fx.Defs().MyClasses()->FindLayer(QStringLiteral("tzktkplayerstracka"), QString(), nullptr, zkSplashNone());
  // The raw pointer is kept for the identity checks, since found.Own is moved away further down.
  TGIS_Layer *stracka = found.Layer;
  ASSERT_NE(stracka, nullptr);
  EXPECT_EQ(dynamic_cast<TzkTKPLayer *>(stracka)->ClassName(), "TzkTKPLayerStracka");
  // Handed over; one the project cannot place goes back to the database, and its set still has it.
  ASSERT_NE(found.Own, nullptr);
  ASSERT_EQ(found.From, defs);
  EXPECT_EQ(defs->DB()->HandOut(stracka), nullptr) << "the project holds it";
  found.From->TakeBack(std::move(found.Own));
  std::unique_ptr<TGIS_Layer> again = defs->DB()->HandOut(stracka);
  EXPECT_EQ(again.get(), stracka) << "the database owns it again";
  // Handing it back matters: otherwise the layer would be freed with this local at the end of the
  // test, while the module's set is still in use below.
  defs->DB()->TakeBack(std::move(again));
  // Going to the base route layer and back shows that the sibling links survived both hand-overs.
  EXPECT_EQ(dynamic_cast<TzkTKPLayer *>(stracka)->layBasLed()->layStracka(), stracka);
  // The common base class name finds nothing; only the concrete layer classes can be looked up.
  EXPECT_EQ(fx.Defs().MyClasses()->FindLayer(QStringLiteral("TzkTKPLayer"), QString(), nullptr, zkSplashNone()).Layer, nullptr);

  // Adding for reading hangs the three layers, but not while the database is open for editing.
  defs->Add2Viewer(nullptr, zkSplashNone());
  EXPECT_EQ(fx.Hung().size(), 3u);
  defs->DB()->Open4Edit(nullptr, zkSplashNone());
  ASSERT_TRUE(defs->DB()->InEdit());
  const std::vector<TGIS_Layer *> before = fx.Hung();
  defs->Add2Viewer(nullptr, zkSplashNone());
  EXPECT_EQ(fx.Hung(), before) << "the edit layers stay";

  // Clearing the object makes the next GetTKPDefs build a fresh one with its own database, so defs
  // must not be used from here on. The second clearing keeps that new object out of later tests.
  fx.Defs().MyClasses()->SetTKPDefsObject(nullptr);
  EXPECT_NE(GetTKPDefs()->DB(), nullptr);
  fx.Defs().MyClasses()->SetTKPDefsObject(nullptr);
}

// The legend owns the layers it hangs from then on; those it leaves stay the database's and go with it.
TEST(TKPModule, TheLegendOwnsWhatItHangsAndTheDatabaseFreesTheRest) {
  TKPFixture fx;
  auto db = TKPFixture::Created();
  std::unique_ptr<TGIS_Layer> taken;
  std::vector<TGIS_LayerHandle> left;
  // The hook stands in for the legend: it moves the first layer out and leaves the others in the
  // vector, watching them through handles. It captures locals by reference, so it must be removed
  // before the test ends.
  fx.Defs().OnAddModuleLayers = [&](QTreeWidgetItem *, const QString &, std::vector<std::unique_ptr<TGIS_Layer>> &Layers,
                                    bool, const QString &) {
    // Guards Layers[0], which would be undefined on an empty vector.
    if (Layers.empty()) return;
    taken = std::move(Layers[0]);
    for (size_t i = 1; i < Layers.size(); ++i) left.emplace_back(Layers[i].get());
  };
  db->Open4Read(nullptr, zkSplashNone());
  ASSERT_NE(taken, nullptr);
  ASSERT_EQ(left.size(), 2u);
  const TGIS_LayerHandle kept(taken.get());
  // With the database gone, the two layers left behind are freed, while the taken one lives on and
  // must have dropped its pointer to the database.
  db.reset();
  for (const TGIS_LayerHandle &h : left) EXPECT_TRUE(h.Gone());
  EXPECT_FALSE(kept.Gone());
  EXPECT_EQ(dynamic_cast<TzkPlanModuleLayer &>(*taken).ModuleDB(), nullptr) << "its database is gone";
  taken.reset();
  EXPECT_TRUE(kept.Gone());
  fx.Defs().OnAddModuleLayers = nullptr;
}

// Any layer of a set may go first (the user removes one theme, or the map refuses one): the others
// forget it and keep each other.
TEST(TKPLayers, ALayerFreedFromItsSetIsForgottenByTheOthers) {
  TKPFixture fx;
  {
    std::vector<std::unique_ptr<TzkTKPLayer>> set;
    set.push_back(std::make_unique<TzkTKPLayerBasLed>());
    set.push_back(std::make_unique<TzkTKPLayerStracka>());
    set.push_back(std::make_unique<TzkTKPLayerAtgard>());
    for (auto &l : set) l->SetSiblings(set[0].get(), set[1].get(), set[2].get());
    // The reset leaves an empty slot, so the remaining layers keep indices 0 and 2.
    set[1].reset();
    for (size_t i : {0u, 2u}) {
      EXPECT_EQ(set[i]->layStracka(), nullptr) << i;
      EXPECT_EQ(set[i]->layBasLed(), set[0].get()) << i;
      EXPECT_EQ(set[i]->layAtgard(), set[2].get()) << i;
    }
  }
  // The same rule for the set of four, this time with two layers freed one after the other, the
  // first and the last.
  std::vector<std::unique_ptr<TzkRBPISLayer>> set;
  set.push_back(std::make_unique<TzkRBPISLayerAnlaggning>());
  set.push_back(std::make_unique<TzkRBPISLayerFlyttLed>());
  set.push_back(std::make_unique<TzkRBPISLayerFlyttStracka>());
  set.push_back(std::make_unique<TzkRBPISLayerFlyttAtgard>());
  for (auto &l : set) l->SetSiblings(set[0].get(), set[1].get(), set[2].get(), set[3].get());
  set[0].reset();
  set[3].reset();
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(set[i]->layAnlaggning(), nullptr) << i;
    EXPECT_EQ(set[i]->layAtgard(), nullptr) << i;
    EXPECT_EQ(set[i]->layFlyttLed(), set[1].get()) << i;
    EXPECT_EQ(set[i]->layFlyttStracka(), set[2].get()) << i;
  }
}

TEST(TKPModule, CodeListsAreMadeOnceAndShared) {
  TKPFixture fx;
  TzkTKPDefs *defs = GetTKPDefs();
  EXPECT_EQ(defs->Prio2s(), defs->Prio2s());
  // Find goes by code, not position: code 15 is the entry at index 0. Comparing pointers shows
  // that both calls give the same object.
  EXPECT_EQ(defs->AtgDefs()->Find(15), defs->AtgDefs()->Items(0));
  EXPECT_EQ(defs->Sasonger()->Count(), 4);
  fx.Defs().MyClasses()->SetTKPDefsObject(nullptr);
}
