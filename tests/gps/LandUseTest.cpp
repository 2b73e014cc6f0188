#include "TestSupport.h"
#include "TimeSerieSupport.h"
#include "gps/zkLandUse.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBmp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

struct LandUseFix {
  double X, Y;
  const char *Time;
};

// A map of collar layers for the intensity computation: a 1000 × 1000 pixel viewer in SWEREF 99 TM.
class IntensityMap {
public:
  IntensityMap() {
    viewer.SetCSByEPSG(3006);
    landUse.SetViewer(&viewer);
    landUse.SetMyMemo(&memo);
  }
  void collar(const std::vector<LandUseFix> &fixes) {
    auto lay = timeserie_test::pointLayer(QStringLiteral("Ren %1").arg(layers.size() + 1));
    for (const LandUseFix &f : fixes)
      timeserie_test::point(*lay, f.X, f.Y, QStringLiteral("TimeStamp"), QString::fromLatin1(f.Time));
    lay->RecalcExtent();
    viewer.AddBorrowed(*lay);
    layers.push_back(std::move(lay));
  }
  // A collar of two positions adds no time, but its extent gives the grid room around the others.
  void room() { collar({{0, 0, "2021-03-04 00:00:00"}, {2000, 2000, "2021-03-04 01:00:00"}}); }
  // Collects, prepares and lays the corridors over the visible extent.
  bool run(const TGIS_Extent &visible) {
    viewer.SetVisibleExtent(visible);
    return landUse.LayersCollect() && landUse.GridPrepare() && landUse.Execute();
  }
  double cellSum() const {
    double sum = 0;
    for (const auto &row : landUse.Grid().Rows())
      for (const auto &cell : row.second) sum += cell.second;
    return sum;
  }

  // The layers outlive the viewer, which does not own them.
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
  TGIS_ViewerBmp viewer{QSize(1000, 1000)};
  TzkMemoLines memo;
  TLandUse landUse;
};

std::unique_ptr<TGIS_Shape> polygon(const std::vector<std::vector<TGIS_Point>> &rings) {
  auto shp = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  for (const auto &ring : rings) {
    shp->AddPart();
    for (const TGIS_Point &p : ring) shp->AddPoint(p);
  }
  return shp;
}

std::unique_ptr<TGIS_Shape> box(const TGIS_Extent &e) {
  return polygon({{{e.XMin, e.YMin}, {e.XMin, e.YMax}, {e.XMax, e.YMax}, {e.XMax, e.YMin}, {e.XMin, e.YMin}}});
}

// The hours per cell as a general overlay lays them: every corridor piece intersected with each
// cell of its extent (widened by a cell) whose centre or a corner lies inside it.
std::map<std::pair<int, int>, float> overlayGrid(const TLandUse &landUse, const std::vector<TGIS_Point> &track) {
  std::map<std::pair<int, int>, float> grid;
  const TGIS_Topology topo;
  const double cell = landUse.CellSize(), half = cell / 2;
  const TGIS_Point o = landUse.GridOrigin();
  std::unique_ptr<TGIS_Shape> previous;
  auto add = [&](const TGIS_Point &a, const TGIS_Point &p) {
    TGIS_Shape line(TGIS_ShapeType::Arc);
    line.AddPart();
    line.AddPoint(GisPoint((a.X + p.X) / 2, (a.Y + p.Y) / 2));
    line.AddPoint(p);
    std::unique_ptr<TGIS_Shape> g = topo.Buffer(line, landUse.WidthOfTrack() / 2);
    if (previous)
      if (auto d = topo.Difference(*g, *previous)) g = std::move(d);
    const double area = g->Area();
    const TGIS_Extent e = g->Extent();
    const TGIS_TopologyPrepared prepared(*g);
    for (int r = std::max(0, int(std::floor((o.Y - e.YMax) / cell)) - 1);
         r <= std::min(landUse.Rows() - 1, int(std::floor((o.Y - e.YMin) / cell)) + 1); ++r)
      for (int c = std::max(0, int(std::floor((e.XMin - o.X) / cell)) - 1);
           c <= std::min(landUse.Cols() - 1, int(std::floor((e.XMax - o.X) / cell)) + 1); ++c) {
        const double cx = o.X + c * cell, cy = o.Y - r * cell;
        const TGIS_Point probes[] = {{cx, cy}, {cx - half, cy + half}, {cx + half, cy + half}, {cx + half, cy - half}, {cx - half, cy - half}};
        if (std::none_of(std::begin(probes), std::end(probes), [&](const TGIS_Point &q) { return prepared.InteriorsMeet(q); }))
          continue;
        if (const auto part = prepared.Intersection(*box(GisExtent(cx - half, cy - half, cx + half, cy + half)))) {
          float &v = grid[{r, c}];
          v = float(v + part->Area() * 0.5 / area);
        }
      }
    previous = std::move(g);
  };
  for (size_t i = 1; i + 1 < track.size(); ++i) {
    add(track[i - 1], track[i]);
    add(track[i + 1], track[i]);
  }
  return grid;
}

QStringList fileLines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(LandUse, ThreePositionsAddOnlyTheHalvesAroundTheMiddleOne) {
  IntensityMap map;
  map.collar({{1000, 1000, "2021-03-04 00:00:00"}, {1200, 1000, "2021-03-04 01:00:00"}, {1400, 1000, "2021-03-04 02:00:00"}});
  map.room();
  ASSERT_TRUE(map.run(GisExtent(0, 0, 2000, 2000)));
  // Half an hour towards each neighbour.
  EXPECT_NEAR(map.landUse.TotalTimeSpan(), 1.0, 1e-9);
  ASSERT_GT(map.landUse.Grid().Count(), 0);
  // The corridor runs from the midpoint towards the first to the midpoint towards the third,
  // widened by half the corridor: no cell outside it gets time.
  const TGIS_Point o = map.landUse.GridOrigin();
  for (const auto &row : map.landUse.Grid().Rows())
    for (const auto &cell : row.second) {
      const double x = o.X + cell.first * 25, y = o.Y - row.first * 25;
      EXPECT_TRUE(x > 1100 - 125 - 25 && x < 1300 + 125 + 25 && std::abs(y - 1000) < 125 + 25) << x << " " << y;
    }
  // Cells only crossed by the outline get nothing, so a little less than the hours is laid.
  EXPECT_GT(map.cellSum(), 0.9);
  EXPECT_LE(map.cellSum(), 1.0 + 1e-4);
  // The overlap around the middle position is counted once: a cell wholly inside gets its share.
  const int r = int((o.Y + 12.5 - 1010) / 25), c = int((1210 - (o.X - 12.5)) / 25);
  EXPECT_GT(map.landUse.Grid().PixelGet(r, c), 0.0f);
}

// Hourly positions on cell corners, along cell borders and across them: the corridor's sides lie
// on cell borders, so corners of cells fall on its outline, and its rounded ends cut cells.
TEST(LandUse, EachCellGetsTheExactAreaOfEveryCorridorPieceInIt) {
  const std::vector<TGIS_Point> track = {{1000, 1000}, {1100, 1000}, {1100, 1100}, {1250, 1250}, {1312.5, 1262.5},
                                         {1200, 1400}, {1000, 1000}, {1037, 1311.3}, {900, 1150}};
  IntensityMap map;
  std::vector<LandUseFix> fixes;
  std::vector<QByteArray> times;
  for (size_t i = 0; i < track.size(); ++i)
    times.push_back(QStringLiteral("2021-03-04 %1:00:00").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
  for (size_t i = 0; i < track.size(); ++i) fixes.push_back({track[i].X, track[i].Y, times[i].constData()});
  map.collar(fixes);
  map.room();
  ASSERT_TRUE(map.run(GisExtent(0, 0, 2000, 2000)));
  ASSERT_EQ(map.landUse.GridOrigin(), GisPoint(12.5, 2012.5));

  const auto expected = overlayGrid(map.landUse, track);
  ASSERT_EQ(map.landUse.Grid().Count(), int(expected.size()));
  for (const auto &[rc, v] : expected)
    EXPECT_NEAR(map.landUse.Grid().PixelGet(rc.first, rc.second), v, 1e-6 * v) << rc.first << " " << rc.second;
}

// A polygon cut by boxes as a general overlay cuts it: a concave outline with a hole, two
// parts, and a round corridor; boxes inside, outside, across and along its edges.
TEST(CorridorPiece, TheAreaInABoxAndTheInsideOfAPointAreTheOverlays) {
  const TGIS_Topology topo;
  TGIS_Shape line(TGIS_ShapeType::Arc);
  line.AddPart();
  line.AddPoint(GisPoint(10, 10));
  line.AddPoint(GisPoint(37, 21));
  const std::unique_ptr<TGIS_Shape> shapes[] = {
      // An L with a square hole, edges on the box borders below.
      polygon({{{0, 0}, {0, 40}, {20, 40}, {20, 20}, {40, 20}, {40, 0}, {0, 0}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}}),
      polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{20, 20}, {30, 30}, {40, 20}, {20, 20}}}),
      topo.Buffer(line, 12.5),
  };
  const TGIS_Extent boxes[] = {GisExtent(0, 0, 10, 10),   GisExtent(5, 5, 15, 15),   GisExtent(10, 10, 30, 30),
                               GisExtent(-5, -5, 45, 45), GisExtent(17, 17, 23, 23), GisExtent(20, 20, 40, 40),
                               GisExtent(50, 50, 60, 60), GisExtent(25, 15, 35, 25), GisExtent(3.3, 1.7, 8.1, 38.9)};
  for (size_t s = 0; s < std::size(shapes); ++s) {
    TCorridorPiece piece(*shapes[s]);
    const TGIS_TopologyPrepared prepared(*shapes[s]);
    for (const TGIS_Extent &b : boxes) {
      const auto part = topo.Intersection(*shapes[s], *box(b));
      const double expected = part ? part->Area() : 0;
      EXPECT_NEAR(piece.AreaIn(b), expected, 1e-9 * std::max(1.0, expected)) << s << " " << b.XMin << " " << b.YMin;
      // The box's corners and centre, also as points of its band.
      const TGIS_Point probes[] = {{b.XMin, b.YMin}, {b.XMax, b.YMin}, {b.XMin, b.YMax}, {b.XMax, b.YMax},
                                   {(b.XMin + b.XMax) / 2, (b.YMin + b.YMax) / 2}};
      piece.BandSet(b.YMin, b.YMax, (b.YMin + b.YMax) / 2);
      for (const TGIS_Point &p : probes) {
        EXPECT_EQ(piece.Inside(p), prepared.InteriorsMeet(p)) << s << " " << p.X << " " << p.Y;
        EXPECT_EQ(piece.BandInside(p), prepared.InteriorsMeet(p)) << s << " " << p.X << " " << p.Y;
      }
    }
  }
}

TEST(LandUse, PositionsTooFarApartInSpaceOrTimeAddNothing) {
  struct Case {
    const char *Name;
    std::vector<LandUseFix> Fixes;
  };
  const Case cases[] = {
      {"12,000 m", {{0, 0, "2021-03-04 00:00:00"}, {12000, 0, "2021-03-04 01:00:00"}, {24000, 0, "2021-03-04 02:00:00"}}},
      {"60 hours", {{0, 0, "2021-03-01 00:00:00"}, {100, 0, "2021-03-03 12:00:00"}, {200, 0, "2021-03-06 00:00:00"}}},
  };
  for (const auto &[name, fixes] : cases) {
    IntensityMap map;
    map.collar(fixes);
    ASSERT_TRUE(map.run(GisExtent(-1000, -13000, 25000, 13000))) << name;
    EXPECT_EQ(map.landUse.TotalTimeSpan(), 0.0) << name;
    EXPECT_EQ(map.landUse.Grid().Count(), 0) << name;
  }
}

TEST(LandUse, TheWorkingExtentIsTheLayersOrTheVisibleAreaWhenALayerIsPartlyOutOfView) {
  struct Case {
    const char *Name;
    double X1, Y1;  // the last position; the first is at 100, 100
    TGIS_Extent Expected;
    int Rows, Cols;
  };
  const Case cases[] = {
      // 200 × 300 m: 9 columns and 13 rows of 25 m, widened from the lower-left corner.
      {"inside", 300, 400, GisExtent(100, 100, 100 + 9 * 25, 100 + 13 * 25), 13, 9},
      // Partly outside the visible 1000 × 1000 m: the visible area, 41 cells each way.
      {"partly out", 3000, 3000, GisExtent(0, 0, 41 * 25, 41 * 25), 41, 41},
  };
  for (const Case &c : cases) {
    IntensityMap map;
    map.collar({{100, 100, "2021-03-04 00:00:00"}, {c.X1, c.Y1, "2021-03-04 01:00:00"}});
    map.viewer.SetVisibleExtent(GisExtent(0, 0, 1000, 1000));
    ASSERT_TRUE(map.landUse.LayersCollect()) << c.Name;
    ASSERT_TRUE(map.landUse.GridPrepare()) << c.Name;
    EXPECT_EQ(map.landUse.Extent(), c.Expected) << c.Name;
    EXPECT_EQ(map.landUse.Rows(), c.Rows) << c.Name;
    EXPECT_EQ(map.landUse.Cols(), c.Cols) << c.Name;
  }
}

TEST(LandUse, WithoutCollarLayersTheMemoSaysSo) {
  IntensityMap map;
  auto lay = timeserie_test::pointLayer(QStringLiteral("Punkter"), QStringLiteral("Namn"));
  map.viewer.AddBorrowed(*lay);
  map.layers.push_back(std::move(lay));
  EXPECT_FALSE(map.landUse.LayersCollect());
  EXPECT_EQ(map.memo.Lines, QStringList{TLandUse::TxtNoLayers()});
}

// The grid and the inside test of the positions cover the same widened extent, so a position in
// the top band of cells (above the visible area, inside the widened one) lands in the grid.
TEST(LandUse, APositionInTheTopBandOfCellsLandsInTheGrid) {
  IntensityMap map;
  map.collar({{400, 900, "2021-03-04 00:00:00"}, {510, 1015, "2021-03-04 01:00:00"}, {600, 900, "2021-03-04 02:00:00"}});
  ASSERT_TRUE(map.run(GisExtent(0, 0, 1000, 1000)));
  const TGIS_Extent e = map.landUse.Extent();
  EXPECT_EQ(e.YMax, 1025);
  EXPECT_EQ(map.landUse.GridOrigin().Y + 12.5, e.YMax);
  EXPECT_EQ(map.landUse.GridOrigin().X - 12.5, e.XMin);
  EXPECT_GT(map.landUse.TotalTimeSpan(), 0);
  // The position's own cell: row 0 (1000 to 1025), column 20 (500 to 525).
  EXPECT_GT(map.landUse.Grid().PixelGet(0, 20), 0.0f);
}

TEST(LandUseClasses, BoundsComeFromEqualCountsAndAValueEqualToABoundFallsBelowIt) {
  TSortedItemList sl;
  sl.Items = {3, 1, 6, 2, 5, 4};
  sl.Sort();
  // The descending list at indexes 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 5, 5.
  const std::array<float, 12> expected{6, 5, 4, 4, 4, 3, 2, 2, 2, 1, 1, 1};
  EXPECT_EQ(sl.FarrValues, expected);
  const std::pair<double, int> classes[] = {{6.5, 0}, {6, 1}, {5.5, 1}, {4, 5}, {1, 11}, {0.5, 11}};
  for (const auto &[value, ix] : classes) EXPECT_EQ(sl.ColorIx(value), ix) << value;
  EXPECT_EQ(sl.Color(6.5), sl.FarrColors[0]);
}

TEST(LandUseClasses, TheDefaultColoursRunFromDarkRedToPaleBlue) {
  EXPECT_EQ(TSortedItemList::DefaultColor(0), TGIS_Color::FromARGB(255, 155, 5, 5));
  EXPECT_EQ(TSortedItemList::DefaultColor(11), TGIS_Color::FromARGB(255, 236, 240, 254));
  const TSortedItemList sl;
  for (int i = 1; i < 6; ++i) EXPECT_GT(sl.FarrColors[size_t(i)].R(), sl.FarrColors[size_t(i - 1)].R()) << i;
  for (int i = 6; i < 12; ++i) EXPECT_GT(sl.FarrColors[size_t(i)].B(), sl.FarrColors[size_t(i)].R()) << i;
}

TEST(LandUseOutput, TheImageComesWithItsLegendParameterReferenceAndWorldFiles) {
  struct Case {
    const char *Name;
    QStringList Files;
    const char *NotWritten;
  };
  const Case cases[] = {
      {"x.bmp", {"x.bmp", "x.csv", "x.bmp.ini", "x.bmp.prj", "x.bpw"}, "x.pgw"},
      {"x.png", {"x.png", "x.csv", "x.png.ini", "x.png.prj", "x.pgw"}, "x.bpw"},
  };
  for (const Case &c : cases) {
    mirvalo::test::TempDir dir;
    IntensityMap map;
    map.collar({{1000, 1000, "2021-03-04 00:00:00"}, {1200, 1000, "2021-03-04 01:00:00"}, {1400, 1000, "2021-03-04 02:00:00"}});
    map.room();
    ASSERT_TRUE(map.run(GisExtent(0, 0, 2000, 2000)));
    map.landUse.ClassesCompute();
    const QString path = dir.file(QStringLiteral("out/") + QString::fromLatin1(c.Name));
    map.landUse.SetPath(path);
    ASSERT_TRUE(map.landUse.OutputWrite()) << map.memo.Lines.join('\n').toStdString();
    for (const QString &f : c.Files) EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("out/") + f))) << f.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("out/") + QString::fromLatin1(c.NotWritten)))) << c.Name;

    const TGIS_Point o = map.landUse.GridOrigin();
    EXPECT_EQ(fileLines(TLandUse::WorldPath(path)),
              (QStringList{"25.0000", "0", "0", "-25.0000", QString::asprintf("%.4f", o.X), QString::asprintf("%.4f", o.Y)}));
    EXPECT_EQ(fileLines(path + QStringLiteral(".ini")),
              (QStringList{"[TatukGIS Layer]", "Pixel.TransparentZone1=$FFFFFF,$FFFFFF", "Transparency=50", "Visible=YES"}));
    QFile csv(TLandUse::CsvPath(path));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << c.Name;
    const QStringList rows = QString::fromUtf8(bytes.mid(3)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(rows[0], QStringLiteral("Value;Red;Green;Blue;RenTim/km²/årMin;RenTim/km²/årMax"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2;155;5;5;"))) << rows[1].toStdString();

    const QImage img(path);
    ASSERT_FALSE(img.isNull()) << c.Name;
    EXPECT_EQ(img.format(), QImage::Format_Indexed8) << c.Name;
    EXPECT_EQ(img.size(), QSize(map.landUse.Cols(), map.landUse.Rows()));
    EXPECT_EQ(img.color(2), map.landUse.MyStat().FarrColors[0].ARGB);
    EXPECT_EQ(img.color(0), qRgb(255, 255, 255));
    EXPECT_EQ(img.color(14), qRgb(255, 255, 255));
    // A cell with time shows its class; an empty cell is white.
    const int r = int((o.Y + 12.5 - 1010) / 25), col = int((1210 - (o.X - 12.5)) / 25);
    EXPECT_GE(img.pixelIndex(col, r), 2);
    EXPECT_LE(img.pixelIndex(col, r), 13);
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
  }
}

TEST(LandUse, TheGridSizeTextNamesPixelsKilopixelsOrMegapixels) {
  IntensityMap map;
  map.collar({{0, 0, "2021-03-04 00:00:00"}, {900, 900, "2021-03-04 01:00:00"}});
  map.viewer.SetVisibleExtent(GisExtent(0, 0, 1000, 1000));
  ASSERT_TRUE(map.landUse.LayersCollect());
  const std::tuple<double, const char *, bool> cases[] = {
      {25, "37 kolumner * 37 rader =  1369 pixlar", true},
      {1, "901 kolumner * 901 rader =  811 kilopixlar", true},
  };
  for (const auto &[cell, text, green] : cases) {
    map.landUse.SetCellSize(cell);
    ASSERT_TRUE(map.landUse.GridPrepare());
    EXPECT_EQ(map.landUse.GridSize(), QString::fromUtf8(text));
    EXPECT_EQ(map.landUse.GridSizeColor() == QColor(0, 255, 0), green);
  }
}
