// The statistics of the demonstration plan against figures worked out from its files directly
// by OGR and GEOS, not by the kit the statistics use, with collar positions in WGS 84 that must
// be brought into the plan's system first.
#include "OutputTestSupport.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDate>
#include <QSvgRenderer>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

using Geom = std::unique_ptr<OGRGeometry>;

// The polygons of a plan file as OGR reads them.
std::vector<Geom> ogrPolygons(const QString &path) {
  GDALAllRegister();
  std::vector<Geom> out;
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  EXPECT_TRUE(ds) << path.toStdString();
  if (!ds) return out;
  for (auto &f : *ds->GetLayer(0)) out.emplace_back(f->StealGeometry());
  return out;
}

double ogrArea(const Geom &g) { return OGR_G_Area(OGRGeometry::ToHandle(g.get())); }
Geom intersectionOf(const Geom &a, const Geom &b) { return Geom(a->Intersection(b.get())); }
Geom unionOf(const std::vector<const OGRGeometry *> &list) {
  Geom acc(list.front()->clone());
  for (size_t i = 1; i < list.size(); ++i) acc.reset(acc->Union(list[i]));
  return acc;
}

// A point inside an area, in WGS 84 longitude and latitude.
TGIS_Point wgs84PointIn(const Geom &area) {
  Geom p(OGRGeometry::FromHandle(OGR_G_PointOnSurface(OGRGeometry::ToHandle(area.get()))));
  OGRSpatialReference from, to;
  from.importFromEPSG(3006);
  to.importFromEPSG(4326);
  // Easting before northing, longitude before latitude, as the files hold them.
  from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&from, &to));
  double x = p->toPoint()->getX(), y = p->toPoint()->getY();
  EXPECT_TRUE(ct && ct->Transform(1, &x, &y));
  return {x, y};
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
  ASSERT_TRUE(OGRGeometryFactory::haveGEOS());

  // Every season has tracts b1, b2; cores k1 under b1 and k2 under b2; a key n1 under k1.
  struct Expected {
    double Trakt, Karn, Nyckel;
  };
  std::vector<Expected> expected;
  std::vector<Pos> positions;
  // The year: every tract, clipped core and clipped key of all seasons, overlaps once.
  std::vector<Geom> yearShapes[3];
  for (int j = 0; j < arstider.Count(); ++j) {
    const TzkArstid &at = *arstider.ItemsGet(j);
    auto b = ogrPolygons(TzkRBPDefsPlan::BetesLandPath(root, bltBete, at.Arstid()));
    auto k = ogrPolygons(TzkRBPDefsPlan::BetesLandPath(root, bltKarn, at.Arstid()));
    auto n = ogrPolygons(TzkRBPDefsPlan::BetesLandPath(root, bltNyckel, at.Arstid()));
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(k.size(), 2u);
    ASSERT_EQ(n.size(), 1u);
    Geom k1 = intersectionOf(k[0], b[0]), k2 = intersectionOf(k[1], b[1]);
    ASSERT_TRUE(k1 && k2);
    Geom n1 = intersectionOf(n[0], k1);
    ASSERT_TRUE(n1);
    expected.push_back({ogrArea(unionOf({b[0].get(), b[1].get()})), ogrArea(unionOf({k1.get(), k2.get()})), ogrArea(n1)});
    // A collar in the key area, three days into the season.
    const QDate day(2024, at.StartMonth(), at.StartDay());
    positions.push_back({wgs84PointIn(n1), day.addDays(3).toString(Qt::ISODate) + QStringLiteral(" 12:00:00")});
    yearShapes[0].push_back(std::move(b[0]));
    yearShapes[0].push_back(std::move(b[1]));
    yearShapes[1].push_back(std::move(k1));
    yearShapes[1].push_back(std::move(k2));
    yearShapes[2].push_back(std::move(n1));
  }
  const QString db = data.file(QStringLiteral("Positioner/Positions.sqlite"));
  QDir().mkpath(QFileInfo(db).absolutePath());
  writePosDB(db, 4326, positions);

  TzkSameBy by(QStringLiteral("Demo sameby"), TzkDemoData::ExtId(), TzkDemoData::IntId());
  TzkRBPExportSameByar sets;
  TzkRBPExportSameBy *set = sets.Add(std::make_unique<TzkRBPExportSameBy>());
  ASSERT_TRUE(set->Search4Layers(root));
  set->SetBy(&by);
  ASSERT_TRUE(set->Build(kArstiderAlla));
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
    std::vector<const OGRGeometry *> list;
    double sum = 0;
    for (const auto &shp : yearShapes[i]) list.push_back(shp.get());
    for (const auto &s : stat.Arstider()) sum += (s.get()->*polys[i])->Area();
    const Geom year3 = unionOf(list);
    ASSERT_TRUE(year3) << i;
    const double want = ogrArea(year3);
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
  set->ResetLayers();
}
