// The 3D view over a synthetic terrain: a north-south ridge, a no-data square in the south-east
// and a red square draped on the west slope. The mesh math, the camera and the navigation
// control's layout run everywhere; the drawn images need an OpenGL context (software rendering
// counts) and are skipped without one.
#include "kit/GisCS.h"
#include "kit/GisCamera3D.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/widgets/GisControl3D.h"
#include "kit/widgets/GisViewer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr int kSize = 200;           // cells of 10 m
constexpr double kX0 = 700000, kY1 = 7302000;
constexpr double kNoData = -9999;

double ridge(double x) { return 300 - std::abs(x - (kX0 + 1000)) * 0.3; }
bool inHole(int c, int r) { return c >= 150 && c < 190 && r >= 150 && r < 190; }

QString writeTerrain(const mirvalo::test::TempDir &dir) {
  const QString path = dir.file("dtm.tif");
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), kSize, kSize, 1, GDT_Float32, nullptr);
  double gt[6] = {kX0, 10, 0, kY1, 0, -10};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, TGIS_CSFactory::ByEPSG(3006)->FullWKT().toUtf8().constData());
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetRasterNoDataValue(band, kNoData);
  std::vector<float> v(size_t(kSize) * kSize);
  for (int r = 0; r < kSize; ++r)
    for (int c = 0; c < kSize; ++c)
      v[size_t(r) * kSize + size_t(c)] = inHole(c, r) ? float(kNoData) : float(ridge(kX0 + (c + 0.5) * 10));
  EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, kSize, kSize, v.data(), kSize, kSize, GDT_Float32, 0, 0), CE_None);
  GDALClose(ds);
  return path;
}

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
    red->Params()->Area.OutlineWidth = 0;
    viewer.Add(std::move(red));
    view.SetViewer(&viewer);
  }
};

bool glOrSkip() { return TGIS_Control3D::OpenGLAvailable(); }

QColor colourAt(const QImage &img, QPointF p) { return img.pixelColor(int(std::lround(p.x())), int(std::lround(p.y()))); }

// A left press at one point, a move to the other (when it is another) and the release there.
void leftDrag(QWidget &w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}) {
  QMouseEvent press(QEvent::MouseButtonPress, from, w.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, mods);
  QCoreApplication::sendEvent(&w, &press);
  if (to != from) {
    QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(&w, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, w.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, mods);
  QCoreApplication::sendEvent(&w, &release);
}

// Pixels that differ clearly between two pictures of one size, leaving out a rectangle.
int changedPixels(const QImage &a, const QImage &b, QRect without = {}) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (without.contains(x, y)) continue;
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      n += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 24;
    }
  return n;
}

// Difference of two compass angles, in (-180, 180].
double angleDiff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// A mesh as read: cols x rows heights (NaN for no data) over the extent, and their range.
TGIS_Mesh3D gridMesh(int cols, int rows, const TGIS_Extent &extent, std::vector<float> heights, float zMin, float zMax) {
  TGIS_Mesh3D mesh;
  mesh.Cols = cols;
  mesh.Rows = rows;
  mesh.Extent = extent;
  mesh.Heights = std::move(heights);
  mesh.ZMin = zMin;
  mesh.ZMax = zMax;
  return mesh;
}

// A vertex of mesh buffers as recorded: its index and its x, y, z, normal and texture coordinates.
struct Vertex {
  size_t index;
  std::array<float, GIS_MESH3D_STRIDE> v;
};

template <class Cases> void expectVertices(const TGIS_Mesh3DBuffers &b, const Cases &cases) {
  for (const Vertex &c : cases)
    for (int k = 0; k < GIS_MESH3D_STRIDE; ++k)
      EXPECT_FLOAT_EQ(b.Vertices[c.index * GIS_MESH3D_STRIDE + size_t(k)], c.v[size_t(k)]) << c.index << "." << k;
}

} // namespace

TEST(Mesh3D, ReadIsDecimatedToTheBudgetAndNeverFinerThanTheRaster) {
  Scene s;
  struct Case {
    int budget;
    bool full;
  } cases[] = {{2000, false}, {20000, false}, {10000000, true}};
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
  for (uint32_t i : b.Indices) {
    const int c = int(i) % kSize, r = int(i) / kSize;
    ASSERT_FALSE(inHole(c, r)) << c << "," << r;
  }
  auto normalX = [&](int c) { return b.Vertices[(size_t(100) * kSize + size_t(c)) * GIS_MESH3D_STRIDE + 3]; };
  ASSERT_GE(b.Vertices.size(), (size_t(100) * kSize + 151) * GIS_MESH3D_STRIDE);
  EXPECT_LT(normalX(50), -0.1f);
  EXPECT_GT(normalX(150), 0.1f);
  // Walls add triangles along the outer edge only.
  EXPECT_GT(GisMesh3DBuffers(mesh, 1, true).Triangles(), b.Triangles());
}

// A 4 x 3 grid with one no-data vertex on the east edge, at a height scale of 2: the surface,
// the cells it takes out and the walls, none along the gap: vertex for vertex.
TEST(Mesh3D, BuffersOfASmallGridWithAGapAndWalls) {
  const float nd = std::numeric_limits<float>::quiet_NaN();
  const TGIS_Mesh3D mesh = gridMesh(4, 3, {1000, 2000, 1040, 2030}, {10, 12, 15, 11, 9, 14, 20, nd, 8, 10, 13, 12}, 8, 20);
  const decltype(TGIS_Mesh3DBuffers::Indices) surface = {0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6, 4, 8, 5, 5, 8, 9, 5, 9, 6, 6, 9, 10};
  const Vertex surfaceVertices[] = {
      {3, {15, 10, 6, 0.3713907f, 0, 0.928476751f, 0.875f, 0.166666672f}},
      {5, {-5, 0, 12, -0.733333409f, -0.13333334f, 0.666666746f, 0.375f, 0.5f}},
      {7, {15, 0, 0, 0.766651869f, 0.0638876557f, 0.638876557f, 0.875f, 0.5f}},
      {10, {5, -10, 10, -0.161690414f, -0.565916479f, 0.80845207f, 0.625f, 0.833333313f}},
  };
  const Vertex wallVertices[] = {
      {12, {-15, 10, 4, 0, 1, 0, -1, 0}},   {13, {-15, 10, -10, 0, 1, 0, -1, 0}},
      {19, {-5, -10, -10, 0, -1, 0, -1, 0}}, {34, {15, -10, 8, 0, -1, 0, -1, 0}},
      {38, {-15, 0, 2, -1, 0, 0, -1, 0}},    {43, {-15, -10, -10, -1, 0, 0, -1, 0}},
  };

  const TGIS_Mesh3DBuffers flat = GisMesh3DBuffers(mesh, 2, false);
  ASSERT_EQ(flat.Vertices.size(), size_t(12 * GIS_MESH3D_STRIDE));
  EXPECT_EQ(flat.Indices, surface);
  expectVertices(flat, surfaceVertices);

  const TGIS_Mesh3DBuffers walled = GisMesh3DBuffers(mesh, 2, true);
  // Three segments along the north and south edges and two along the west one, four vertices each.
  ASSERT_EQ(walled.Vertices.size(), size_t(44 * GIS_MESH3D_STRIDE));
  ASSERT_EQ(walled.Indices.size(), size_t(72));
  EXPECT_TRUE(std::equal(surface.begin(), surface.end(), walled.Indices.begin()));
  for (uint32_t w = 0; w < 8; ++w) {
    const uint32_t f = 12 + 4 * w;
    const std::vector<uint32_t> quad = {f, f + 1, f + 2, f + 2, f + 1, f + 3};
    EXPECT_TRUE(std::equal(quad.begin(), quad.end(), walled.Indices.begin() + 24 + 6 * w)) << w;
  }
  expectVertices(walled, surfaceVertices);
  expectVertices(walled, wallVertices);
}

// A 7 x 5 grid with no data at a vertex of the west edge and at the south-east corner, at a height
// scale of 1.5: rows of more than four vertices, row pairs with and without a gap, and neighbours
// beyond the edge and without data, vertex for vertex.
TEST(Mesh3D, BuffersOfAWiderGridWithGapsOnItsEdges) {
  const float nd = std::numeric_limits<float>::quiet_NaN();
  const TGIS_Mesh3D mesh = gridMesh(7, 5, {500, 800, 563, 840},
                                    {31, 33, 36, 40, 45, 51, 58, 30, 32, 37, 42, 44, 49, 55, 28, 29, 35, 41, 46, 50, 53,
                                     nd, 27, 33, 39, 47, 52, 54, 25, 26, 31, 38, 48, 56, nd},
                                    25, 58);
  const Vertex vertices[] = {
      {0, {-27, 16, 9, -0.163700551f, -0.0920815542f, 0.982203245f, 0.0714285746f, 0.100000001f}},
      {11, {9, 8, 28.5f, -0.502226949f, 0.0807150528f, 0.860960543f, 0.642857134f, 0.300000012f}},
      {13, {27, 8, 45, -0.412431389f, -0.386654437f, 0.824862778f, 0.928571403f, 0.300000012f}},
      {17, {0, 0, 24, -0.661654174f, -0.203007519f, 0.721804559f, 0.5f, 0.5f}},
      {21, {-27, -8, 0, -0.158415839f, -0.267326713f, 0.950495005f, 0.0714285746f, 0.699999988f}},
      {22, {-18, -8, 3, -0.433701485f, -0.243957087f, 0.867402971f, 0.214285716f, 0.699999988f}},
      {27, {27, -8, 43.5f, -0.163700551f, 0.0920815542f, 0.982203245f, 0.928571403f, 0.699999988f}},
      {33, {18, -16, 46.5f, -0.529522717f, 0.297856539f, 0.794284046f, 0.785714269f, 0.899999976f}},
      {73, {18, -16, 46.5f, 0, -1, 0, -1, 0}},
      {93, {27, 0, 42, 1, 0, 0, -1, 0}},
  };
  const TGIS_Mesh3DBuffers b = GisMesh3DBuffers(mesh, 1.5, true);
  // Wall segments: six along the north edge, five along the south, two along the west, three along the east.
  ASSERT_EQ(b.Vertices.size(), size_t((35 + 4 * 16) * GIS_MESH3D_STRIDE));
  // Two triangles for each cell with data at its four corners, row by row, before the walls.
  std::vector<uint32_t> surface;
  auto has = [&](uint32_t i) { return !std::isnan(mesh.Heights[i]); };
  for (uint32_t r = 0; r + 1 < 5; ++r)
    for (uint32_t c = 0; c + 1 < 7; ++c) {
      const uint32_t a = 7 * r + c, s = a + 7;
      if (has(a) && has(a + 1) && has(s) && has(s + 1)) surface.insert(surface.end(), {a, s, a + 1, a + 1, s, s + 1});
    }
  ASSERT_EQ(surface.size(), size_t(21 * 6));
  ASSERT_EQ(b.Indices.size(), surface.size() + 16 * 6);
  EXPECT_TRUE(std::equal(surface.begin(), surface.end(), b.Indices.begin()));
  expectVertices(b, vertices);
}

// A grid large enough to be built in bands, with gaps scattered over its rows: the triangles are
// those of every cell with data at its four corners, in row order, and each vertex has the
// height and normal it has in a grid of just its row and the rows north and south of it.
TEST(Mesh3D, BuffersBuiltInBandsAreThoseOfOneRowAtATime) {
  const int C = 260, R = 300;
  std::vector<float> heights(size_t(C) * R);
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c)
      heights[size_t(r) * C + size_t(c)] = (c * 7 + r * 13) % 97 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                       : float(100 + 40 * std::sin(c * 0.05) * std::cos(r * 0.03));
  const TGIS_Mesh3D mesh = gridMesh(C, R, {0, 0, 10.0 * C, 10.0 * R}, heights, 50, 150);
  const TGIS_Mesh3DBuffers b = GisMesh3DBuffers(mesh, 1.5, false);
  EXPECT_GE(b.Threads, 1);
  std::vector<uint32_t> surface;
  auto has = [&](size_t i) { return !std::isnan(heights[i]); };
  for (uint32_t r = 0; r + 1 < R; ++r)
    for (uint32_t c = 0; c + 1 < C; ++c) {
      const uint32_t a = C * r + c, s = a + C;
      if (has(a) && has(a + 1) && has(s) && has(s + 1)) surface.insert(surface.end(), {a, s, a + 1, a + 1, s, s + 1});
    }
  ASSERT_TRUE(std::equal(surface.begin(), surface.end(), b.Indices.begin(), b.Indices.end()));
  ASSERT_EQ(b.Vertices.size(), size_t(C) * R * GIS_MESH3D_STRIDE);
  // The walls come after the surface, which they leave as it is: six indices to four vertices.
  const TGIS_Mesh3DBuffers walled = GisMesh3DBuffers(mesh, 1.5, true);
  ASSERT_GT(walled.Vertices.size(), b.Vertices.size());
  EXPECT_TRUE(std::equal(b.Vertices.begin(), b.Vertices.end(), walled.Vertices.begin()));
  EXPECT_TRUE(std::equal(b.Indices.begin(), b.Indices.end(), walled.Indices.begin()));
  EXPECT_EQ((walled.Indices.size() - b.Indices.size()) * 4 * GIS_MESH3D_STRIDE, (walled.Vertices.size() - b.Vertices.size()) * 6);
  EXPECT_LT(*std::max_element(walled.Indices.begin(), walled.Indices.end()), walled.Vertices.size() / GIS_MESH3D_STRIDE);
  for (int r = 1; r + 1 < R; ++r) {
    const auto first = heights.begin() + ptrdiff_t(r - 1) * C;
    const TGIS_Mesh3D rows = gridMesh(C, 3, {0, 10.0 * (R - r - 2), 10.0 * C, 10.0 * (R - r + 1)},
                                      std::vector<float>(first, first + 3 * C), 50, 150);
    const TGIS_Mesh3DBuffers one = GisMesh3DBuffers(rows, 1.5, false);
    ASSERT_EQ(one.Threads, 1);
    // z, the normal and u; x, y and v are taken from the extent.
    for (size_t c = 0; c < size_t(C); ++c)
      for (size_t k = 2; k < 7; ++k)
        ASSERT_EQ(b.Vertices[(size_t(r) * C + c) * GIS_MESH3D_STRIDE + k], one.Vertices[(size_t(C) + c) * GIS_MESH3D_STRIDE + k])
            << r << "," << c << "." << k;
  }
}

TEST(Control3D, WheelStepsTheCameraHeightAndOwnerHandlersTakeOver) {
  Scene s;
  s.view.SetCameraPosition({1, 2, 1000});
  QWheelEvent forward(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&s.view, &forward);
  EXPECT_NEAR(s.view.CameraPosition().Z, 1050, 1e-9);
  QWheelEvent back(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&s.view, &back);
  EXPECT_NEAR(s.view.CameraPosition().Z, 1000, 1e-9);
  int calls = 0;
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
  const QColor east = colourAt(img, s.view.Project({701300, 7301000, ridge(701300)}, size));
  EXPECT_GT(west.lightness(), east.lightness() + 20) << west.name().toStdString() << " " << east.name().toStdString();

  // The hole shows the background.
  EXPECT_EQ(colourAt(img, s.view.Project({701700, 7300300, 100}, size)), s.view.Background());

  // A higher scale lifts the peak on screen, where the drawing shows it too.
  auto topOfPeak = [&](const QImage &im) {
    const int x = int(std::lround(s.view.Project({kX0 + 1000, 7301600, 300}, size).x()));
    for (int y = 0; y < im.height(); ++y)
      if (im.pixelColor(x, y) != s.view.Background()) return y;
    return im.height();
  };
  const double before = s.view.Project({kX0 + 1000, 7301000, 300}, size).y();
  const int drawnBefore = topOfPeak(img);
  s.view.SetScaleZ(3);
  const double after = s.view.Project({kX0 + 1000, 7301000, 300}, size).y();
  const QImage higher = s.view.RenderImage(size);
  EXPECT_LT(after, before - 10);
  EXPECT_LT(topOfPeak(higher), drawnBefore - 10);
}

TEST(Control3D, NavigationControlAndOrbitDragTurnTheDrawnView) {
  if (!glOrSkip()) GTEST_SKIP() << "no OpenGL context on this machine";
  using A = TGIS_Navigation3DAction;
  Scene s;
  const QSize size(400, 300);   // the view's own size, so the control lies where it is clicked
  s.view.UpdateWholeMap();
  ASSERT_TRUE(s.view.Failure().isEmpty());
  int ownerPresses = 0;
  s.view.OnMouseDown = [&](TGIS_Control3D &, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ownerPresses; };
  const TGIS_Navigation3D nav(size);
  const QRect control = nav.Bounds().toAlignedRect().adjusted(-2, -2, 2, 2);
  auto at = [&](A action) {
    for (const TGIS_Navigation3D::Button &b : nav.Buttons())
      if (b.Action == action) return b.Centre;
    ADD_FAILURE() << "no button " << int(action);
    return QPointF();
  };
  auto click = [&](QPointF p) { leftDrag(s.view, p, p); };

  // The control is drawn only while Navigation is on, over the picture and nowhere else.
  const QImage shown = s.view.RenderImage(size);
  ASSERT_FALSE(shown.isNull());
  s.view.SetOptions(s.view.Options() & ~TGIS_Control3D::Navigation);
  const QImage hidden = s.view.RenderImage(size);
  EXPECT_GT(changedPixels(shown.copy(control), hidden.copy(control)), 500);
  EXPECT_EQ(changedPixels(shown, hidden, control), 0);
  // Without it a click there is the owner's and turns nothing.
  click(at(A::TurnRight));
  EXPECT_EQ(ownerPresses, 1);
  EXPECT_DOUBLE_EQ(s.view.Camera().Azimuth(), 0);
  s.view.SetOptions(s.view.Options() | TGIS_Control3D::Navigation);

  // The turn button turns the view; the click is the control's own.
  click(at(A::TurnRight));
  EXPECT_EQ(ownerPresses, 1);
  EXPECT_NEAR(s.view.Camera().Azimuth(), TGIS_Navigation3D::TurnStep, 1e-9);
  const QImage turned = s.view.RenderImage(size);
  EXPECT_GT(changedPixels(shown, turned, control), 5000);

  // Dragging the ring a quarter clockwise turns the needle with it and the view left.
  const double r = (TGIS_Navigation3D::OuterRadius + TGIS_Navigation3D::InnerRadius) / 2 / std::sqrt(2.0);
  leftDrag(s.view, nav.Centre() + QPointF(r, -r), nav.Centre() + QPointF(r, r));
  EXPECT_NEAR(angleDiff(s.view.Camera().Azimuth(), TGIS_Navigation3D::TurnStep - 90), 0, 1e-6);
  const QImage ringTurned = s.view.RenderImage(size);
  EXPECT_GT(changedPixels(turned, ringTurned, control), 5000);

  // Ctrl and a drag over the terrain turn around it (across) and tilt (down), at one distance.
  const double distance = s.view.Camera().Distance(), az = s.view.Camera().Azimuth();
  leftDrag(s.view, QPointF(150, 150), QPointF(200, 170), Qt::ControlModifier);
  EXPECT_EQ(ownerPresses, 2);
  EXPECT_NEAR(angleDiff(s.view.Camera().Azimuth(), az + 20), 0, 1e-6);
  EXPECT_NEAR(s.view.Camera().Tilt(), TGIS_Camera3D::HomeTilt + 6, 1e-6);
  EXPECT_NEAR(s.view.Camera().Distance(), distance, 1e-6 * distance);
  EXPECT_GT(changedPixels(ringTurned, s.view.RenderImage(size), control), 2000);

  // Reset brings the first picture back.
  click(at(A::Reset));
  EXPECT_DOUBLE_EQ(s.view.Camera().Azimuth(), 0);
  EXPECT_EQ(changedPixels(shown, s.view.RenderImage(size)), 0);

  // On screen the control is painted over the terrain frame after frame, and a click there
  // turns what the window shows as it turns the picture.
  s.view.show();
  const QImage before = s.view.grabFramebuffer().convertToFormat(shown.format());
  ASSERT_EQ(before.size(), size);
  EXPECT_EQ(changedPixels(shown, before, control), 0);
  click(at(A::TurnLeft));
  const QImage after = s.view.grabFramebuffer().convertToFormat(shown.format());
  EXPECT_NEAR(s.view.Camera().Azimuth(), 360 - TGIS_Navigation3D::TurnStep, 1e-9);
  EXPECT_GT(changedPixels(before, after, control), 5000);
  EXPECT_EQ(changedPixels(after, s.view.RenderImage(size), control), 0);
  s.view.SetOptions(s.view.Options() & ~TGIS_Control3D::Navigation);
  EXPECT_GT(changedPixels(after.copy(control), s.view.RenderImage(size).copy(control)), 500);
}

namespace {
// The camera on its own.

constexpr TGIS_Point3D kTarget{700000, 7300000, 150};
constexpr double kHalfRoot2 = std::numbers::sqrt2 / 2;

TGIS_Camera3D homeCamera() {
  TGIS_Camera3D c;
  c.SetHome(kTarget, 2000);
  c.Reset();
  return c;
}

double spaceDist(const TGIS_Point3D &a, const TGIS_Point3D &b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }
double flatDist(const TGIS_Point3D &a, const TGIS_Point &b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

} // namespace

TEST(Camera3D, HomeLooksNorthFromTheSouthHalfWayDown) {
  const TGIS_Camera3D c = homeCamera();
  const TGIS_Point3D e = c.Eye();
  EXPECT_DOUBLE_EQ(c.Azimuth(), 0);
  EXPECT_DOUBLE_EQ(c.Tilt(), 45);
  EXPECT_NEAR(e.X, kTarget.X, 1e-6);
  EXPECT_NEAR(kTarget.Y - e.Y, 2000 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(e.Z - kTarget.Z, 2000 / std::sqrt(2.0), 1e-6);
}

TEST(Camera3D, TurningKeepsTheDistanceAndAFullTurnReturns) {
  for (double step : {15.0, -7.5, 90.0, 1.0, -360.0 / 7}) {
    TGIS_Camera3D c = homeCamera();
    c.SetTilt(30);
    const TGIS_Point3D start = c.Eye();
    const double flat = flatDist(start, {kTarget.X, kTarget.Y});
    const int turns = int(std::lround(360 / std::abs(step)));
    for (int i = 0; i < turns; ++i) {
      c.Turn(step);
      ASSERT_GE(c.Azimuth(), 0) << step;
      ASSERT_LT(c.Azimuth(), 360) << step;
      ASSERT_NEAR(spaceDist(c.Eye(), kTarget), 2000, 1e-6) << step << " turn " << i;
      ASSERT_NEAR(flatDist(c.Eye(), {kTarget.X, kTarget.Y}), flat, 1e-6) << step << " turn " << i;
      ASSERT_NEAR(c.Eye().Z, start.Z, 1e-6) << step << " turn " << i;
    }
    EXPECT_NEAR(angleDiff(c.Azimuth(), 0), 0, 1e-9) << step;
    EXPECT_NEAR(spaceDist(c.Eye(), start), 0, 1e-6) << step;
  }
  // A quarter turn to the right looks east, from the west.
  TGIS_Camera3D c = homeCamera();
  c.Turn(90);
  EXPECT_NEAR(c.Azimuth(), 90, 1e-9);
  EXPECT_LT(c.Eye().X, kTarget.X - 1000);
  EXPECT_NEAR(c.Eye().Y, kTarget.Y, 1e-6);
}

TEST(Camera3D, TurningAroundAPivotCirclesItAndAFullTurnReturns) {
  TGIS_Camera3D c = homeCamera();
  const TGIS_Point pivot{kTarget.X + 300, kTarget.Y + 400};
  const TGIS_Point3D eye0 = c.Eye(), target0 = c.Target();
  const double eyeToPivot = flatDist(eye0, pivot);
  for (int i = 0; i < 8; ++i) {
    c.TurnAround(pivot, 45);
    ASSERT_NEAR(flatDist(c.Eye(), pivot), eyeToPivot, 1e-6) << i;
    ASSERT_NEAR(flatDist(c.Target(), pivot), 500, 1e-6) << i;
    ASSERT_NEAR(spaceDist(c.Eye(), c.Target()), 2000, 1e-6) << i;
    ASSERT_NEAR(c.Target().Z, target0.Z, 1e-9) << i;
  }
  EXPECT_NEAR(spaceDist(c.Eye(), eye0), 0, 1e-6);
  EXPECT_NEAR(spaceDist(c.Target(), target0), 0, 1e-6);
}

TEST(Camera3D, TiltAndDistanceStayWithinTheirLimits) {
  struct Case {
    double set;
    double tilt;
  } cases[] = {{30, 30}, {-20, TGIS_Camera3D::MinTilt}, {0, TGIS_Camera3D::MinTilt}, {90, 90}, {95, 90}, {400, 90}, {std::nan(""), 45}};
  for (const Case &k : cases) {
    TGIS_Camera3D c = homeCamera();
    c.SetTilt(k.set);
    EXPECT_DOUBLE_EQ(c.Tilt(), k.tilt) << k.set;
    EXPECT_GT(c.Eye().Z, kTarget.Z) << k.set;
  }
  TGIS_Camera3D c = homeCamera();
  for (int i = 0; i < 20; ++i) c.TiltBy(-10);
  EXPECT_DOUBLE_EQ(c.Tilt(), TGIS_Camera3D::MinTilt);
  for (int i = 0; i < 20; ++i) c.TiltBy(10);
  EXPECT_DOUBLE_EQ(c.Tilt(), TGIS_Camera3D::MaxTilt);

  c.SetDistanceLimits(10, 20000);
  c.ZoomBy(1e-6);
  EXPECT_DOUBLE_EQ(c.Distance(), 10);
  c.ZoomBy(1e9);
  EXPECT_DOUBLE_EQ(c.Distance(), 20000);
  for (double bad : {0.0, -1.0, std::nan("")}) {
    c.ZoomBy(bad);
    c.SetDistance(bad);
    EXPECT_DOUBLE_EQ(c.Distance(), 20000) << bad;
  }
  // The eye set far beyond the limit is brought back along its line of sight.
  c.SetEye({kTarget.X, kTarget.Y - 1e6, kTarget.Z + 1e6});
  EXPECT_DOUBLE_EQ(c.Distance(), 20000);
  EXPECT_NEAR(c.Tilt(), 45, 1e-9);
}

TEST(Camera3D, TheEyeStaysAboveTheGround) {
  // A hill of 900 south of the target, and a plateau of 5000 far out.
  TGIS_Camera3D c = homeCamera();
  c.Ground = [](double x, double y) {
    if (std::hypot(x - kTarget.X, y - kTarget.Y) > 5000) return 5000.0;
    return y < kTarget.Y - 200 ? 900.0 : 0.0;
  };
  c.SetTilt(15);
  const TGIS_Point3D e = c.Eye();
  EXPECT_GT(c.Tilt(), 15);
  EXPECT_GE(e.Z, 900 + TGIS_Camera3D::Clearance * c.Distance());
  EXPECT_NEAR(spaceDist(e, kTarget), 2000, 1e-6);
  // Tilting down further keeps it there; a turn to where the ground is low lets it down.
  const double held = c.Tilt();
  c.TiltBy(-20);
  EXPECT_DOUBLE_EQ(c.Tilt(), held);
  c.Turn(180);
  c.SetTilt(15);
  EXPECT_DOUBLE_EQ(c.Tilt(), 15);
  // Where no tilt clears the ground, the camera goes up.
  c.Move(10000, 0);
  EXPECT_DOUBLE_EQ(c.Tilt(), 90);
  EXPECT_GE(c.Eye().Z, 5000 + TGIS_Camera3D::Clearance * c.Distance() - 1e-6);
  // No ground under the eye (NaN) limits nothing.
  c.Ground = [](double, double) { return std::nan(""); };
  c.SetTilt(20);
  EXPECT_DOUBLE_EQ(c.Tilt(), 20);
}

TEST(Camera3D, SetEyeRoundTripsAndStraightAboveKeepsTheAzimuth) {
  TGIS_Camera3D c;
  c.SetEye({1, 2, 1000});
  EXPECT_NEAR(c.Eye().X, 1, 1e-9);
  EXPECT_NEAR(c.Eye().Y, 2, 1e-9);
  EXPECT_NEAR(c.Eye().Z, 1000, 1e-9);
  c = homeCamera();
  c.SetAzimuth(90);
  c.SetEye({kTarget.X, kTarget.Y, kTarget.Z + 500});
  EXPECT_DOUBLE_EQ(c.Azimuth(), 90);
  EXPECT_DOUBLE_EQ(c.Tilt(), 90);
  EXPECT_NEAR(c.Distance(), 500, 1e-9);
}

TEST(Camera3D, ViewMatrixFollowsAzimuthAndTilt) {
  // Looking straight down, the azimuth is up on the screen (view y > 0), its right is view x > 0.
  struct Case {
    double azimuth;
    TGIS_Point up, right;
  } cases[] = {{0, {0, 1}, {1, 0}}, {90, {1, 0}, {0, -1}}, {180, {0, -1}, {-1, 0}}, {270, {-1, 0}, {0, 1}}};
  const TGIS_Point origin{kTarget.X, kTarget.Y};
  for (const Case &k : cases) {
    TGIS_Camera3D c = homeCamera();
    c.SetAzimuth(k.azimuth);
    c.SetTilt(90);
    const QMatrix4x4 v = c.ViewMatrix(origin);
    const float tz = float(kTarget.Z);
    EXPECT_NEAR(v.map(QVector3D(0, 0, tz)).z(), -2000, 1e-2) << k.azimuth;
    const QVector3D up = v.map(QVector3D(float(k.up.X * 100), float(k.up.Y * 100), tz));
    const QVector3D right = v.map(QVector3D(float(k.right.X * 100), float(k.right.Y * 100), tz));
    EXPECT_NEAR(up.y(), 100, 1e-2) << k.azimuth;
    EXPECT_NEAR(up.x(), 0, 1e-2) << k.azimuth;
    EXPECT_NEAR(right.x(), 100, 1e-2) << k.azimuth;
    EXPECT_NEAR(right.y(), 0, 1e-2) << k.azimuth;
  }
  // At a low tilt a point ahead lies above a point behind the target on the screen.
  TGIS_Camera3D c = homeCamera();
  c.SetTilt(20);
  c.SetAzimuth(90);
  const QMatrix4x4 m = c.ProjectionMatrix(QSize(400, 300), 10000) * c.ViewMatrix(origin);
  const float tz = float(kTarget.Z);
  EXPECT_GT(m.map(QVector3D(500, 0, tz)).y(), m.map(QVector3D(-500, 0, tz)).y());
}

TEST(Camera3D, ResetGoesHomeFromAnywhere) {
  TGIS_Camera3D c = homeCamera();
  const TGIS_Point3D home = c.Eye();
  c.Turn(123);
  c.TiltBy(30);
  c.ZoomBy(0.3);
  c.Move(500, -800);
  c.TurnAround({kTarget.X - 1000, kTarget.Y}, 40);
  ASSERT_GT(spaceDist(c.Eye(), home), 100);
  c.Reset();
  EXPECT_NEAR(spaceDist(c.Eye(), home), 0, 1e-6);
  EXPECT_NEAR(spaceDist(c.Target(), kTarget), 0, 1e-9);
  EXPECT_DOUBLE_EQ(c.Azimuth(), 0);
  EXPECT_DOUBLE_EQ(c.Tilt(), 45);
}

TEST(Navigation3D, HitAreasMapToTheirActions) {
  using A = TGIS_Navigation3DAction;
  const QSize view(400, 300);
  const TGIS_Navigation3D nav(view);
  const QPointF c = nav.Centre();
  EXPECT_TRUE(QRectF(0, 0, view.width(), view.height()).contains(nav.Bounds()));
  EXPECT_GT(c.x(), view.width() / 2);
  EXPECT_LT(c.y(), view.height() / 2);
  const double mid = (TGIS_Navigation3D::OuterRadius + TGIS_Navigation3D::InnerRadius) / 2;
  struct Case {
    QPointF at;
    A action;
  } cases[] = {
      {c, A::Reset},
      {c + QPointF(5, -5), A::Reset},
      {c + QPointF(0, -mid), A::TiltUp},
      {c + QPointF(0, mid), A::TiltDown},
      {c + QPointF(-mid, 0), A::TurnLeft},
      {c + QPointF(mid, 0), A::TurnRight},
      {c + QPointF(mid, 0) * kHalfRoot2 + QPointF(0, -mid) * kHalfRoot2, A::Ring},
      {c + QPointF(-mid, mid) * kHalfRoot2, A::Ring},
      {c + QPointF(0, TGIS_Navigation3D::OuterRadius + 22), A::ZoomIn},
      {c + QPointF(0, TGIS_Navigation3D::OuterRadius + 54), A::ZoomOut},
      {c + QPointF(TGIS_Navigation3D::OuterRadius + 2, 0), A::None},
      {c + QPointF(30, TGIS_Navigation3D::OuterRadius + 22), A::None},
      {QPointF(10, 10), A::None},
      {QPointF(200, 150), A::None},
  };
  for (const Case &k : cases) EXPECT_EQ(nav.HitTest(k.at), k.action) << k.at.x() << "," << k.at.y();
  // Every button is hit at its own centre.
  for (const TGIS_Navigation3D::Button &b : nav.Buttons()) EXPECT_EQ(nav.HitTest(b.Centre), b.Action);
}

TEST(Navigation3D, ButtonsStepTheCamera) {
  using A = TGIS_Navigation3DAction;
  struct Case {
    A action;
    bool applies;
    double azimuth, tilt, distance;
  } cases[] = {
      {A::TurnLeft, true, 345, 45, 2000},
      {A::TurnRight, true, 15, 45, 2000},
      {A::TiltUp, true, 0, 35, 2000},
      {A::TiltDown, true, 0, 55, 2000},
      {A::ZoomIn, true, 0, 45, 1600},
      {A::ZoomOut, true, 0, 45, 2500},
      {A::Ring, false, 0, 45, 2000},
      {A::None, false, 0, 45, 2000},
  };
  for (const Case &k : cases) {
    TGIS_Camera3D c = homeCamera();
    EXPECT_EQ(TGIS_Navigation3D::Apply(k.action, c), k.applies) << int(k.action);
    EXPECT_NEAR(c.Azimuth(), k.azimuth, 1e-9) << int(k.action);
    EXPECT_NEAR(c.Tilt(), k.tilt, 1e-9) << int(k.action);
    EXPECT_NEAR(c.Distance(), k.distance, 1e-6) << int(k.action);
  }
  TGIS_Camera3D c = homeCamera();
  c.Turn(70);
  c.ZoomBy(3);
  EXPECT_TRUE(TGIS_Navigation3D::Apply(A::Reset, c));
  EXPECT_DOUBLE_EQ(c.Azimuth(), 0);
  EXPECT_DOUBLE_EQ(c.Distance(), 2000);
}

TEST(Navigation3D, DraggingTheRingTurnsTheNeedleWithThePointer) {
  const TGIS_Navigation3D nav(QSize(400, 300));
  const QPointF c = nav.Centre();
  const double r = 34;
  // A quarter clockwise on the screen turns the needle clockwise, so the view turns left.
  EXPECT_NEAR(nav.RingTurn(c + QPointF(0, -r), c + QPointF(r, 0)), -90, 1e-9);
  EXPECT_NEAR(nav.RingTurn(c + QPointF(r, 0), c + QPointF(0, -r)), 90, 1e-9);
  // Across the bottom, where the bearing jumps from 180 to -180, the turn stays small.
  EXPECT_NEAR(nav.RingTurn(c + QPointF(-1, r), c + QPointF(1, r)), std::atan2(1, r) * 2 * 180 / std::numbers::pi, 1e-9);
}
