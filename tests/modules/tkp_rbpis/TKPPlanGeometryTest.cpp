// The off-road driving plan's computed geometries: a base route's corridor from its
// sub-stretches, and a measure's line laid onto its sub-stretch.
#include "../../plan/PlanTestSupport.h"
#include "core/zkSplash.h"
#include "editing/zkFeature.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using mirvalo::test::PlanDefs;
using mirvalo::test::TempDir;

namespace {

using TKPParts = std::vector<std::vector<TGIS_Point>>;

// A layer of the module's display fields (those a feature reads) and of its own.
std::unique_ptr<TGIS_LayerVector> tkpGeomLayer(TGIS_ShapeType type, int epsg = 3006) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), type);
  lay->SetCSByEPSG(epsg);
  for (const char *f : {"GUID", "Namn", "Beskr", "AndradAv", "AndradDen"})
    lay->AddField(QLatin1String(f), TGIS_FieldType::String, 60);
  lay->AddField("Borttag", TGIS_FieldType::Number, 4);
  lay->AddField("BreddM", TGIS_FieldType::Number, 6);
  lay->AddField("LangdKM", TGIS_FieldType::Float, 12, 6);
  return lay;
}

TGIS_Shape *tkpGeomAddShape(TGIS_LayerVector &lay, const TKPParts &parts) {
  TGIS_Shape *shp = lay.CreateShape();
  for (const auto &part : parts) {
    shp->AddPart();
    for (const TGIS_Point &p : part) shp->AddPoint(p);
  }
  return shp;
}

TKPParts tkpGeomParts(const TGIS_Shape &shp) {
  TKPParts parts(size_t(shp.GetNumParts()));
  for (int p = 0; p < shp.GetNumParts(); ++p)
    for (int i = 0; i < shp.GetPartSize(p); ++i) parts[size_t(p)].push_back(shp.GetPoint(p, i));
  return parts;
}

// Parts as text, coordinates to the given decimals, for comparisons that print what differs.
std::string tkpGeomText(const TKPParts &parts, int decimals = 6) {
  QStringList out;
  for (const auto &part : parts) {
    QStringList pts;
    for (const TGIS_Point &p : part)
      pts << QStringLiteral("%1 %2").arg(p.X, 0, 'f', decimals).arg(p.Y, 0, 'f', decimals);
    out << "(" + pts.join(", ") + ")";
  }
  return out.join(' ').toStdString();
}

// The sub-stretches of a base route, as the plan reads them into its feature tree.
struct TKPStracka {
  std::vector<TGIS_Point> Points;
  int BreddM;
  bool Deleted = false;
};

// The three layers, a base route of sub-stretches, and the samebyar with one boundary polygon
// (Gabna, 400000..410000 x 7000000..7010000 in SWEREF 99 TM) under the definitions object.
class TKPPlanGeometry : public testing::Test {
protected:
  TKPPlanGeometry() {
    mirvalo::test::writeShapes(tmp.file("LstGIS.1/sameby.shp"), TGIS_ShapeType::Polygon,
                               {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}}, 3006,
                               {{mirvalo::test::rect(400000, 7000000, 410000, 7010000), {{"Sameby_Id", 105}}}});
    byar = std::make_unique<TzkSameByar>(tmp.file("LstGIS.1"));
    defs = std::make_unique<PlanDefs>(byar.get());
  }
  // The base route, new unless it is given a shape of the base-route layer.
  std::unique_ptr<TzkFeature> basLed(const std::vector<TKPStracka> &strackor, TGIS_Shape *shp = nullptr) {
    auto led = TzkFeature::Create();
    if (shp) led->AssignFromShape(shp);
    for (const TKPStracka &s : strackor) {
      TGIS_Shape *line = tkpGeomAddShape(*layStracka, {s.Points});
      line->SetField("BreddM", s.BreddM);
      auto child = TzkFeature::Create();
      child->AssignFromShape(line);
      child->SetDeleted(s.Deleted);
      child->SetParent(led.get());
      led->Add(std::move(child));
    }
    return led;
  }

  // A base-route layer of its own, in a system of its own, and the plan over it.
  void newBasLedLayer(int epsg) {
    layBasLed = tkpGeomLayer(TGIS_ShapeType::Polygon, epsg);
    plan = std::make_unique<TzkTKPPlan>(zkSplashNone(), layBasLed.get(), layStracka.get(), layAtgard.get());
  }

  // A saved route and a new one, each of one sub-stretch of this width on Gabna's land, given to
  // build (which checks what it gives); the saved one stays as it was and no new one remains.
  void expectRoutesKept(int breddM, const std::function<void(TzkFeature *)> &build) {
    const TKPParts ring{{{1, 1}, {1, 2}, {2, 2}, {1, 1}}};
    TGIS_Shape *old = tkpGeomAddShape(*layBasLed, ring);
    old->SetField("LangdKM", 7.5);
    layBasLed->SaveAll();
    const TKPStracka stracka{{{405000, 7005000}, {405000, 7005250}}, breddM};
    build(basLed({stracka}, old).get());
    build(basLed({stracka}).get());
    int live = 0;
    for (TGIS_Shape *shp : layBasLed->Loop()) live += shp->IsDeleted() ? 0 : 1;
    EXPECT_EQ(live, 1) << "no new shape stays behind";
    EXPECT_EQ(tkpGeomText(tkpGeomParts(*old)), tkpGeomText(ring));
    EXPECT_EQ(old->GetFieldAsFloat("LangdKM"), 7.5);
  }

  TempDir tmp;
  std::unique_ptr<TzkSameByar> byar;
  std::unique_ptr<PlanDefs> defs;
  std::unique_ptr<TGIS_LayerVector> layBasLed = tkpGeomLayer(TGIS_ShapeType::Polygon);
  std::unique_ptr<TGIS_LayerVector> layStracka = tkpGeomLayer(TGIS_ShapeType::Arc);
  std::unique_ptr<TGIS_LayerVector> layAtgard = tkpGeomLayer(TGIS_ShapeType::Arc);
  std::unique_ptr<TzkTKPPlan> plan = std::make_unique<TzkTKPPlan>(zkSplashNone(), layBasLed.get(), layStracka.get(), layAtgard.get());
};

}  // namespace

TEST_F(TKPPlanGeometry, TheCorridorLiesHalfTheWidthFromTheLiveSubStretches) {
  const std::vector<TGIS_Point> west{{0, 0}, {100, 0}}, north{{100, 0}, {100, 100}};
  const struct {
    const char *name;
    std::vector<TKPStracka> strackor;
    double langdKM;
  } cases[] = {
      {"two widths meeting at a point", {{west, 10}, {north, 20}}, 0.2},
      {"a deleted sub-stretch adds neither area nor length", {{west, 10}, {north, 20, true}}, 0.1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto led = basLed(c.strackor);
    const int before = layBasLed->GetLastUid();
    TGIS_Shape *shp = plan->BuildBasLedFromStrackor(led.get());
    ASSERT_NE(shp, nullptr);
    EXPECT_EQ(shp->Layer(), layBasLed.get());
    EXPECT_GT(shp->Uid(), before) << "a route without a uid gets a new shape";
    EXPECT_EQ(shp->ShapeType(), TGIS_ShapeType::Polygon);
    EXPECT_EQ(shp->GetNumParts(), 1);
    EXPECT_DOUBLE_EQ(shp->GetFieldAsFloat("LangdKM"), c.langdKM);
    // Every vertex of the outline lies half a width from a live sub-stretch and no nearer to
    // any other; the buffers' arcs are chords, a few centimetres inside the circle.
    const double eps = 0.06;
    const TKPParts outline = tkpGeomParts(*shp);
    for (const TGIS_Point &v : outline[0]) {
      bool onOne = false, outsideAll = true;
      for (int i = 0; i < led->Count(); ++i) {
        if (c.strackor[size_t(i)].Deleted) continue;
        const double half = c.strackor[size_t(i)].BreddM / 2.0;
        const double d = layStracka->GetShape(led->Features(i)->UId())->Distance(v);
        onOne = onOne || std::abs(d - half) < eps;
        outsideAll = outsideAll && d > half - eps;
      }
      EXPECT_TRUE(onOne && outsideAll) << "vertex (" << v.X << ", " << v.Y << ")";
    }
    EXPECT_TRUE(shp->IsPointInside({50, 4.9}));
    EXPECT_FALSE(shp->IsPointInside({50, 5.1}));
    EXPECT_EQ(shp->IsPointInside({109.9, 50}), !c.strackor[1].Deleted);
  }
}

TEST_F(TKPPlanGeometry, WithoutAnyWidthTheRouteIsASquareOnTheSamebysPolygonInItsOwnSystem) {
  // The route's layer in RT 90 2.5 gon V, the boundary polygon in SWEREF 99 TM.
  newBasLedLayer(3021);
  TGIS_Shape *old = tkpGeomAddShape(*layBasLed, {{{1, 1}, {1, 2}, {2, 2}, {1, 1}}});
  const TGIS_Uid uid = old->Uid();
  layBasLed->SaveAll();
  (*defs)->SetSameBy(byar->Find("PE"));
  const auto led = basLed({{{{405000, 7005000}, {405000, 7005250}}, 0}}, layBasLed->GetShape(uid));

  TGIS_Shape *shp = plan->BuildBasLedFromStrackor(led.get());
  ASSERT_NE(shp, nullptr);
  EXPECT_EQ(shp->Uid(), uid) << "the route's own shape changes in place";
  EXPECT_EQ(layBasLed->GetShape(uid), shp);
  EXPECT_DOUBLE_EQ(shp->GetFieldAsFloat("LangdKM"), 0.25);
  const TGIS_Point c = layBasLed->CS()->FromCS(*TGIS_CSFactory::ByEPSG(3006), {405000, 7005000});
  const TKPParts square{{{c.X - 100, c.Y - 100}, {c.X - 100, c.Y + 100}, {c.X + 100, c.Y + 100},
                         {c.X + 100, c.Y - 100}, {c.X - 100, c.Y - 100}}};
  EXPECT_EQ(tkpGeomText(tkpGeomParts(*shp), 3), tkpGeomText(square, 3));
  EXPECT_GT(std::abs(c.X - 405000), 1000) << "the two systems differ, so the centre moved";
}

TEST_F(TKPPlanGeometry, WithoutTheSamebysPolygonNothingChangesAndTheLogSaysWhy) {
  const struct {
    const char *name;
    const char *sameBy;  // null: none chosen
    bool defsObject;
    const char *log;
  } cases[] = {
      {"no sameby chosen", nullptr, true, "Ingen aktuell sameby är vald"},
      {"no definitions object", nullptr, false, "Ingen aktuell sameby är vald"},
      {"a sameby without a polygon", "PF", true, "Hittar inte samebyns gränspolygon"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    defs.reset();  // its hooks come back before the next one takes them
    defs = std::make_unique<PlanDefs>(byar.get());
    (*defs)->SetSameBy(c.sameBy ? byar->Find(c.sameBy) : nullptr);
    if (!c.defsObject) defs.reset();
    newBasLedLayer(3006);
    expectRoutesKept(0, [this](TzkFeature *led) { EXPECT_EQ(plan->BuildBasLedFromStrackor(led), nullptr); });
    EXPECT_EQ(plan->Log(), QStringList({QString::fromUtf8(c.log), QString::fromUtf8(c.log)}));
    EXPECT_FALSE(layBasLed->MustSave()) << "no shape made or changed";
  }
}

TEST_F(TKPPlanGeometry, ARouteWhoseShapeIsGoneGetsNoNewOne) {
  TGIS_Shape *old = tkpGeomAddShape(*layBasLed, {{{1, 1}, {1, 2}, {2, 2}, {1, 1}}});
  const auto led = basLed({{{{0, 0}, {100, 0}}, 10}}, old);
  old->Delete();
  layBasLed->SaveAll();
  EXPECT_EQ(plan->BuildBasLedFromStrackor(led.get()), nullptr);
  EXPECT_EQ(plan->Log(), QStringList{QStringLiteral("Hittar inte basledens yta (%1)").arg(led->UId())});
  EXPECT_FALSE(layBasLed->MustSave());
}

TEST_F(TKPPlanGeometry, AFailedTransformationLeavesTheRoutesLayerAsItWas) {
  (*defs)->SetSameBy(byar->Find("PE"));
  const struct {
    const char *name;
    int breddM;
  } cases[] = {{"the corridor", 10}, {"the square", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    newBasLedLayer(1);  // no such system
    ASSERT_TRUE(layBasLed->CS()->Error());
    expectRoutesKept(c.breddM, [this](TzkFeature *led) {
      EXPECT_THROW(plan->BuildBasLedFromStrackor(led), EGIS_CSException);
    });
  }
}

TEST_F(TKPPlanGeometry, AMeasureFollowsItsSubStretchBetweenItsSnappedEnds) {
  const std::vector<TGIS_Point> straight{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  const double t = 66.0 / 116;  // (25, 0) onto the segment (20, 4)-(30, 0)
  const struct {
    const char *name;
    TKPParts stracka;
    std::vector<TGIS_Point> atg;
    std::vector<TGIS_Point> expected;  // empty: no result, the measure as it was
  } cases[] = {
      {"a moved vertex of the sub-stretch is followed",
       {{{0, 0}, {10, 0}, {20, 4}, {30, 0}}},
       {{5, 0}, {12, 3}, {25, 0}},
       {{5, 0}, {10, 0}, {20, 4}, {20 + 10 * t, 4 - 4 * t}}},
      {"ends nearest to different parts", {{{0, 0}, {10, 0}}, {{0, 10}, {10, 10}}}, {{2, 1}, {8, 9}}, {}},
      {"a first point beyond the last vertex snaps to it",
       {{{0, 0}, {10, 0}, {20, 0}}},
       {{25, 2}, {5, 1}},
       {{5, 0}, {10, 0}, {20, 0}}},
      {"both ends on one segment run from the last to the first", {straight}, {{2, 1}, {7, -1}}, {{7, 0}, {2, 0}}},
      {"an end on a vertex belongs to the earlier segment",
       {straight},
       {{10, 3}, {25, 1}},
       {{10, 0}, {10, 0}, {20, 0}, {25, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TGIS_Shape *stracka = tkpGeomAddShape(*layStracka, c.stracka);
    TGIS_Shape *atg = tkpGeomAddShape(*layAtgard, {c.atg});
    TGIS_Shape *res = plan->BuildAtgFromStracka(atg, stracka);
    EXPECT_EQ(res, c.expected.empty() ? nullptr : atg);
    EXPECT_EQ(tkpGeomText(tkpGeomParts(*atg)), tkpGeomText({c.expected.empty() ? c.atg : c.expected}));
  }
  TGIS_Shape *any = layAtgard->GetShape(1);
  EXPECT_EQ(plan->BuildAtgFromStracka(nullptr, any), nullptr);
  EXPECT_EQ(plan->BuildAtgFromStracka(any, nullptr), nullptr);
}
