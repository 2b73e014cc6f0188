// The 3D view over a synthetic terrain: a north-south ridge, a no-data square in the south-east
// and a red square draped on the west slope. The mesh math runs everywhere; the drawn images need
// an OpenGL context (software rendering counts) and are skipped without one.
#include "kit/GisCS.h"
#include "kit/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/widgets/GisControl3D.h"
#include "kit/widgets/GisViewer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kSize = 200;           // cells of 10 m
// The grid's north-west corner. With 200 cells of 10 m it spans x 700000 to 702000 and y 7300000
// to 7302000.
constexpr double kX0 = 700000, kY1 = 7302000;
// Lies far outside the ridge's 0 to 300 m and is exact as a 32-bit float, so stored cells equal
// the band's no-data value.
constexpr double kNoData = -9999;

// The crest runs along x = 701000 at 300 m and drops 0.3 m per metre to both sides: x = 700450 is
// 550 m away, so 300 - 165 = 135 m.
double ridge(double x) { return 300 - std::abs(x - (kX0 + 1000)) * 0.3; }
// Rows count from the north, so the hole covers x 701500 to 701900 and y 7300100 to 7300500.
bool inHole(int c, int r) { return c >= 150 && c < 190 && r >= 150 && r < 190; }

QString writeTerrain(const mirvalo::test::TempDir &dir) {
  const QString path = dir.file("dtm.tif");
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), kSize, kSize, 1, GDT_Float32, nullptr);
  // The negative row step puts row 0 at the north edge, with y falling as rows rise.
  double gt[6] = {kX0, 10, 0, kY1, 0, -10};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(3006)->FullWKT().toUtf8().constData());
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetRasterNoDataValue(band, kNoData);
  std::vector<float> v(size_t(kSize) * kSize);
  // Heights are taken at cell centres, so no cell reaches 300: columns 99 and 100 lie 5 m either
  // side of the crest and both get 298.5.
  for (int r = 0; r < kSize; ++r)
    for (int c = 0; c < kSize; ++c)
      v[size_t(r) * kSize + size_t(c)] = inHole(c, r) ? float(kNoData) : float(ridge(kX0 + (c + 0.5) * 10));
  EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, kSize, kSize, v.data(), kSize, kSize, GDT_Float32, 0, 0), CE_None);
  // Closing writes out what GDAL still holds in memory, so it must come before the path is handed
  // to a layer.
  GDALClose(ds);
  return path;
}

// Members are destroyed in reverse order: the view goes before the viewer it points to, and the
// folder with the raster goes last.
struct Scene {
  mirvalo::test::TempDir dir;
  TGIS_ViewerWnd viewer;
  TGIS_Control3D view;
  TGIS_LayerPixel *terrain = nullptr;
  Scene() {
    viewer.resize(400, 300);
    view.resize(400, 300);
    viewer.SetCS(TGIS_CSFactory::ByEPSG(3006));
    auto dtm = std::make_unique<TGIS_LayerPixel>();
    dtm->SetName("dtm");
    dtm->SetPath(writeTerrain(dir));
    dtm->SetView3D(true);
    terrain = viewer.Add(std::move(dtm));
    auto red = std::make_unique<TGIS_LayerVector>();
    red->SetName("red");
    red->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
    red->SetCS(TGIS_CSFactory::ByEPSG(3006));
    TGIS_Shape *s = red->CreateShape();
    s->AddPart();
    for (auto p : {GisPoint(700300, 7301300), GisPoint(700300, 7301700), GisPoint(700600, 7301700), GisPoint(700600, 7301300)})
      s->AddPoint(p);
    red->Params()->Area.Color = TGIS_Color(0xFFFF0000u);
    // Without an outline the square's pixels come from the red fill alone.
    red->Params()->Area.OutlineWidth = 0;
    viewer.Add(std::move(red));
    view.SetViewer(&viewer);
  }
};

bool glOrSkip() { return TGIS_Control3D::OpenGLAvailable(); }

QColor colourAt(const QImage &img, QPointF p) { return img.pixelColor(int(std::lround(p.x())), int(std::lround(p.y()))); }

} // namespace

TEST(Mesh3D, ReadIsDecimatedToTheBudgetAndNeverFinerThanTheRaster) {
  Scene s;
  struct Case {
    int budget;
    bool full;
  } cases[] = {{2000, false}, {20000, false}, {10000000, true}};
  // The full grid needs 2 * 199 * 199 = 79202 triangles, so the first two budgets force a coarser
  // mesh and the third leaves room for every cell.
  for (const Case &c : cases) {
    const TGIS_Mesh3D mesh = GisMesh3DRead(*s.terrain, c.budget);
    ASSERT_FALSE(mesh.IsEmpty()) << c.budget;
    EXPECT_LE(2 * (mesh.Cols - 1) * (mesh.Rows - 1), c.budget) << c.budget;
    EXPECT_EQ(mesh.Cols == kSize && mesh.Rows == kSize, c.full) << c.budget;
    EXPECT_NEAR(mesh.ZMax, 300, 15) << c.budget;
  }
  EXPECT_EQ(GisMesh3DTriangleBudget(QSize(1920, 1080)), 1920 * 1080 / 2);
}

TEST(Mesh3D, NoDataCellsLeaveHolesAndSlopesFaceTheirSide) {
  Scene s;
  const TGIS_Mesh3D mesh = GisMesh3DRead(*s.terrain, 10000000);
  const TGIS_Mesh3DBuffers b = GisMesh3DBuffers(mesh, 1, false);
  // Every full cell gives two triangles; the 40 x 40 hole cuts 41 x 41 cells.
  EXPECT_EQ(b.Triangles(), size_t(2 * (199 * 199 - 41 * 41)));
  // Index = row * 200 + column holds only because this budget keeps the mesh at full resolution.
  for (uint32_t i : b.Indices) {
    const int c = int(i) % kSize, r = int(i) / kSize;
    ASSERT_FALSE(inHole(c, r)) << c << "," << r;
  }
  // The normal follows the three position values of each vertex, so offset 3 is its x part. Row
  // 100 lies north of the hole, which starts at row 150.
  auto normalX = [&](int c) { return b.Vertices[(size_t(100) * kSize + size_t(c)) * GIS_MESH3D_STRIDE + 3]; };
  ASSERT_GE(b.Vertices.size(), (size_t(100) * kSize + 151) * GIS_MESH3D_STRIDE);
  // Column 50 is on the west slope, where the ground rises eastward and the upward normal leans
  // west: for a unit normal about -0.29.
  EXPECT_LT(normalX(50), -0.1f);
  EXPECT_GT(normalX(150), 0.1f);
  // Walls add triangles along the outer edge only.
  EXPECT_GT(GisMesh3DBuffers(mesh, 1, true).Triangles(), b.Triangles());
}

TEST(Control3D, WheelStepsTheCameraHeightAndOwnerHandlersTakeOver) {
  Scene s;
  s.view.SetCameraPosition({1, 2, 1000});
  QWheelEvent forward(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&s.view, &forward);
  EXPECT_NEAR(s.view.CameraPosition().Z, 1050, 1e-9);
  // The step back must undo the step forward exactly; taking 5% off 1050 would give 997.5 and
  // fail.
  QWheelEvent back(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&s.view, &back);
  EXPECT_NEAR(s.view.CameraPosition().Z, 1000, 1e-9);
  int calls = 0;
  // The handler leaves its bool argument alone, yet the height must stay at 1000: being assigned
  // is enough to replace the built-in step.
  s.view.OnMouseWheel = [&](TGIS_Control3D &, int, bool &) { ++calls; };
  QCoreApplication::sendEvent(&s.view, &forward);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(s.view.CameraPosition().Z, 1000, 1e-9);
}

TEST(Control3D, DrawnViewShowsDrapeLightHeightScaleAndHoles) {
  if (!glOrSkip()) GTEST_SKIP() << "no OpenGL context on this machine";
  Scene s;
  const QSize size(400, 300);
  s.view.UpdateWholeMap();
  ASSERT_TRUE(s.view.Failure().isEmpty());
  const QImage img = s.view.RenderImage(size);
  ASSERT_FALSE(img.isNull());

  // The red square on the west slope.
  const QColor red = colourAt(img, s.view.Project({700450, 7301500, ridge(700450)}, size));
  EXPECT_GT(red.red(), red.green() + 60) << red.name().toStdString();
  EXPECT_GT(red.red(), red.blue() + 60) << red.name().toStdString();

  // Light from the north-west: the west slope is brighter than the east one.
  const QColor west = colourAt(img, s.view.Project({700700, 7301000, ridge(700700)}, size));
  // Both points are 300 m from the crest at height 210, and the west one is clear of the red
  // square, which ends at 700600, so the slope's direction makes the difference.
  const QColor east = colourAt(img, s.view.Project({701300, 7301000, ridge(701300)}, size));
  EXPECT_GT(west.lightness(), east.lightness() + 20) << west.name().toStdString() << " " << east.name().toStdString();

  // The hole shows the background.
  EXPECT_EQ(colourAt(img, s.view.Project({701700, 7300300, 100}, size)), s.view.Background());

  // A higher scale lifts the peak on screen, where the drawing shows it too.
  auto topOfPeak = [&](const QImage &im) {
    // Projects with the scale in force at the call, so each image must be measured while the view
    // still has the scale it was drawn with.
    const int x = int(std::lround(s.view.Project({kX0 + 1000, 7301600, 300}, size).x()));
    for (int y = 0; y < im.height(); ++y)
      if (im.pixelColor(x, y) != s.view.Background()) return y;
    return im.height();
  };
  // Taken before the scale changes, since the same call gives another answer afterwards. Screen y
  // grows downward, so a lifted peak has a smaller y.
  const double before = s.view.Project({kX0 + 1000, 7301000, 300}, size).y();
  const int drawnBefore = topOfPeak(img);
  s.view.SetScaleZ(3);
  const double after = s.view.Project({kX0 + 1000, 7301000, 300}, size).y();
  const QImage higher = s.view.RenderImage(size);
  EXPECT_LT(after, before - 10);
  EXPECT_LT(topOfPeak(higher), drawnBefore - 10);
}
