// The statistics of the demonstration plan against figures worked out from its files directly,
// with collar positions in WGS 84 that must be brought into the plan's system first.
#include "kit/GisCS.h"
#include "kit/GisLayerSHP.h"
#include "kit/GisTopology.h"
#include "OutputTestSupport.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDate>
#include <QSvgRenderer>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

std::vector<std::unique_ptr<TGIS_Shape>> shapesOf(const QString &path) {
  auto lay = openShapes(path);
  std::vector<std::unique_ptr<TGIS_Shape>> out;
  for (TGIS_Shape *shp : lay->Loop()) out.push_back(shp->CreateCopy());
  return out;
}

}  // namespace

TEST(DemoPlanStat, FiguresMatchTheFilesAndEachSeasonsCollarCountsOnce) {
  TempDir data;
  PlanDefs defs(data.path());
  ReportStandIns standIns;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  const QString root = TzkDemoData::PlanRoot(data.path());
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  const TGIS_Topology topo;
  const auto sweref = TGIS_CSFactory::ByEPSG(3006), wgs = TGIS_CSFactory::ByEPSG(4326);

  // Every season has tracts b1, b2; cores k1 under b1 and k2 under b2; a key n1 under k1.
  struct Expected {
    double Trakt, Karn, Nyckel;
  };
  std::vector<Expected> expected;
  std::vector<Pos> positions;
  // The year: every tract, clipped core and clipped key of all seasons, overlaps once.
  std::vector<std::unique_ptr<TGIS_Shape>> yearShapes[3];
  for (int j = 0; j < arstider.Count(); ++j) {
    const TzkArstid &at = *arstider.ItemsGet(j);
    const auto b = shapesOf(TzkRBPDefsPlan::BetesLandPath(root, bltBete, at.Arstid()));
    const auto k = shapesOf(TzkRBPDefsPlan::BetesLandPath(root, bltKarn, at.Arstid()));
    const auto n = shapesOf(TzkRBPDefsPlan::BetesLandPath(root, bltNyckel, at.Arstid()));
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(k.size(), 2u);
    ASSERT_EQ(n.size(), 1u);
    const auto k1 = topo.Intersection(*k[0], *b[0]), k2 = topo.Intersection(*k[1], *b[1]);
    ASSERT_TRUE(k1 && k2);
    const auto n1 = topo.Intersection(*n[0], *k1);
    ASSERT_TRUE(n1);
    ASSERT_TRUE(topo.Union(*b[0], *b[1]));
    ASSERT_TRUE(topo.Union(*k1, *k2));
    expected.push_back({topo.Union(*b[0], *b[1])->Area(), topo.Union(*k1, *k2)->Area(), n1->Area()});
    yearShapes[0].push_back(b[0]->CreateCopy());
    yearShapes[0].push_back(b[1]->CreateCopy());
    yearShapes[1].push_back(k1->CreateCopy());
    yearShapes[1].push_back(k2->CreateCopy());
    yearShapes[2].push_back(n1->CreateCopy());
    // A collar in the key area, three days into the season.
    const QDate day(2024, at.StartMonth(), at.StartDay());
    positions.push_back({sweref->ToCS(*wgs, n1->PointOnShape()), day.addDays(3).toString(Qt::ISODate) + QStringLiteral(" 12:00:00")});
  }
  const QString db = data.file(QStringLiteral("Positioner/Positions.sqlite"));
  QDir().mkpath(QFileInfo(db).absolutePath());
  writePosDB(db, 4326, positions);

  TzkSameBy by(QStringLiteral("Demo sameby"), TzkDemoData::ExtId(), TzkDemoData::IntId());
  TzkRBPExportSameByar sets;
  TzkRBPExportSameBy *set = sets.Add(std::make_unique<TzkRBPExportSameBy>());
  ASSERT_TRUE(set->Search4Layers(root));
  set->SetBy(&by);
  ASSERT_TRUE(set->Build(0));
  clipLikeTheExport(*set);

  TzkRBPStatBetesTrakt stat;
  stat.SetSameByar(&sets);
  stat.SetPathPDF(data.file(QStringLiteral("Demo.pdf")));
  stat.SetDoGPS(true);
  stat.SetDoGPSFromDB(true);
  stat.ListGPSDB() << db;
  ASSERT_TRUE(stat.Execute()) << stat.Log().join(u'\n').toStdString();

  ASSERT_EQ(stat.Arstider().size(), size_t(arstider.Count()));
  for (int j = 0; j < arstider.Count(); ++j) {
    const TzkRBPStatBetesTraktItem &s = *stat.Arstider()[size_t(j)];
    SCOPED_TRACE(s.ArsTid.toStdString());
    EXPECT_EQ(s.ArsTid, arstider.ItemsGet(j)->Namn());
    ASSERT_TRUE(s.PolyBetesTrakt && s.PolyKarn && s.PolyNyckel);
    EXPECT_NEAR(s.PolyBetesTrakt->Area(), expected[size_t(j)].Trakt, 1.0);
    EXPECT_NEAR(s.PolyKarn->Area(), expected[size_t(j)].Karn, 1.0);
    EXPECT_NEAR(s.PolyNyckel->Area(), expected[size_t(j)].Nyckel, 1.0);
    EXPECT_EQ(s.CountTrakt, 2);
    EXPECT_EQ(s.CountKarn, 2);
    EXPECT_EQ(s.CountNyckel, 1);
    EXPECT_EQ(s.CountGPSNyckel, 1);
    EXPECT_EQ(s.CountGPSKarn, 1);
    EXPECT_EQ(s.CountGPSBetesTrakt, 1);
  }
  // Neighbouring seasons' tracts overlap, so the year is less than the sum of the seasons.
  const TzkRBPStatBetesTraktItem &year = stat.Total();
  using PolyMember = std::unique_ptr<TGIS_Shape> TzkRBPStatBetesTraktItem::*;
  const PolyMember polys[3] = {&TzkRBPStatBetesTraktItem::PolyBetesTrakt,
                                                      &TzkRBPStatBetesTraktItem::PolyKarn,
                                                      &TzkRBPStatBetesTraktItem::PolyNyckel};
  for (int i = 0; i < 3; ++i) {
    std::vector<const TGIS_Shape *> list;
    double sum = 0;
    for (const auto &shp : yearShapes[i]) list.push_back(shp.get());
    for (const auto &s : stat.Arstider()) sum += (s.get()->*polys[i])->Area();
    ASSERT_TRUE(topo.UnionOnList(list)) << i;
    const double want = topo.UnionOnList(list)->Area();
    ASSERT_TRUE(year.*polys[i]) << i;
    EXPECT_NEAR((year.*polys[i])->Area(), want, 8.0) << i;
    EXPECT_LE(want, sum + 1.0);
  }
  EXPECT_EQ(year.CountTrakt, 16);
  EXPECT_EQ(year.CountKarn, 16);
  EXPECT_EQ(year.CountNyckel, 8);
  EXPECT_EQ(year.CountGPSNyckel, 8);
  EXPECT_EQ(stat.GPSCountInside(), 8);
  // Twelve points in the key and core areas, all visited by their first code ("112 602" too);
  // the first four have two photos each.
  EXPECT_EQ(year.CountInvPnt, 12);
  EXPECT_EQ(year.CountInvPntBesok, 12);
  EXPECT_EQ(year.CountInvImg, 8);
  EXPECT_EQ(year.CountInvImgBesok, 8);

  EXPECT_TRUE(QSvgRenderer(stat.EMFArealFord()).isValid());
  EXPECT_TRUE(QSvgRenderer(stat.EMFGPSFord()).isValid());
  EXPECT_EQ(standIns.opened.size(), 2u);
  set->ResetLayers(true);
}
