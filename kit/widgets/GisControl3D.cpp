#include "kit/widgets/GisControl3D.h"

#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisRenderer.h"
#include "kit/GisWorkers.h"
#include "kit/widgets/GisViewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

const char *kVertexShader = R"(#version 120
attribute vec3 pos;
attribute vec3 nrm;
attribute vec2 uv;
uniform mat4 mvp;
varying vec3 vN;
varying vec2 vUV;
void main() {
  vN = nrm;
  vUV = uv;
  gl_Position = mvp * vec4(pos, 1.0);
})";

const char *kFragmentShader = R"(#version 120
uniform sampler2D tex;
uniform vec3 light;
uniform float lit;
varying vec3 vN;
varying vec2 vUV;
void main() {
  vec4 c = vUV.x < 0.0 ? vec4(0.55, 0.47, 0.38, 1.0) : texture2D(tex, vUV);
  float s = mix(1.0, 0.35 + 0.65 * max(dot(normalize(vN), light), 0.0), lit);
  gl_FragColor = vec4(c.rgb * s, 1.0);
})";

// Light from the north-west, 45 degrees up, as hill shading has it.
const QVector3D kLight = QVector3D(-0.5f, 0.5f, 0.70710678f).normalized();

const QString kNoOpenGL = QStringLiteral("OpenGL måste installeras på datorn för att visa 3D.");

// Degrees an orbit turns and tilts per pixel dragged.
constexpr double kOrbitTurnPerPixel = 0.4;
constexpr double kOrbitTiltPerPixel = 0.3;

void paintNavigationControl(QPainter &p, const TGIS_Navigation3D &nav, double azimuth, TGIS_Navigation3DAction hover) {
  using A = TGIS_Navigation3DAction;
  const QColor face(255, 255, 255, 210), lit(255, 222, 140, 235), rim(60, 60, 60, 230), mark(45, 45, 45);
  const QPointF c = nav.Centre();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rim, 1.5));
  QPainterPath ring;
  ring.addEllipse(c, TGIS_Navigation3D::OuterRadius, TGIS_Navigation3D::OuterRadius);
  ring.addEllipse(c, TGIS_Navigation3D::InnerRadius, TGIS_Navigation3D::InnerRadius);
  p.setBrush(hover == A::Ring ? lit : face);
  p.drawPath(ring);
  for (const TGIS_Navigation3D::Button &b : nav.Buttons()) {
    if (b.Action == A::Reset) {
      // The needle points north, as the map lies turned.
      p.setPen(QPen(rim, 1.5));
      p.setBrush(hover == b.Action ? lit : face);
      p.drawEllipse(b.Centre, b.Radius - 3, b.Radius - 3);
      p.save();
      p.translate(b.Centre);
      p.rotate(-azimuth);
      const double r = b.Radius - 7, w = 5;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 30, 30));
      p.drawPolygon(QPolygonF({QPointF(0, -r), QPointF(w, 0), QPointF(-w, 0)}));
      p.setBrush(QColor(120, 120, 120));
      p.drawPolygon(QPolygonF({QPointF(0, r), QPointF(w, 0), QPointF(-w, 0)}));
      p.restore();
    } else if (b.Action == A::ZoomIn || b.Action == A::ZoomOut) {
      p.setPen(QPen(rim, 1.5));
      p.setBrush(hover == b.Action ? lit : face);
      p.drawEllipse(b.Centre, b.Radius, b.Radius);
      p.setPen(QPen(mark, 2.5, Qt::SolidLine, Qt::RoundCap));
      const double a = b.Radius * 0.5;
      p.drawLine(b.Centre - QPointF(a, 0), b.Centre + QPointF(a, 0));
      if (b.Action == A::ZoomIn) p.drawLine(b.Centre - QPointF(0, a), b.Centre + QPointF(0, a));
    } else {
      // An arrow on the ring pointing outward.
      if (hover == b.Action) {
        p.setPen(Qt::NoPen);
        p.setBrush(lit.darker(115));
        p.drawEllipse(b.Centre, b.Radius, b.Radius);
      }
      const QPointF d = b.Centre - c;
      const QPointF u = d / std::hypot(d.x(), d.y()), n(-u.y(), u.x());
      p.setPen(Qt::NoPen);
      p.setBrush(mark);
      p.drawPolygon(QPolygonF({b.Centre + u * 5, b.Centre - u * 4 + n * 5.5, b.Centre - u * 4 - n * 5.5}));
    }
  }
  p.restore();
}

// Four vertices of a mesh row worked on together; each lane is worked as on its own, so the
// results are those of the same steps one vertex at a time.
using MeshF4 = float __attribute__((vector_size(16)));
using MeshI4 = int __attribute__((vector_size(16)));
using MeshU4 = uint32_t __attribute__((vector_size(16)));
using MeshF2 = float __attribute__((vector_size(8)));
using MeshD2 = double __attribute__((vector_size(16)));

MeshF4 meshLoad(const float *p) {
  MeshF4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The lanes as doubles, in two halves, and back, rounded to float.
void meshWiden(MeshF4 a, MeshD2 &lo, MeshD2 &hi) {
  lo = __builtin_convertvector(__builtin_shufflevector(a, a, 0, 1), MeshD2);
  hi = __builtin_convertvector(__builtin_shufflevector(a, a, 2, 3), MeshD2);
}

MeshF4 meshNarrow(MeshD2 lo, MeshD2 hi) {
  return __builtin_shufflevector(__builtin_convertvector(lo, MeshF2), __builtin_convertvector(hi, MeshF2), 0, 1, 2, 3);
}

MeshF4 meshSqrt(MeshF4 a) {
#if defined(__SSE__)
  return _mm_sqrt_ps(a);
#else
  for (int k = 0; k < 4; ++k) a[k] = std::sqrt(a[k]);
  return a;
#endif
}

// Stores to 16-byte aligned p past the caches: the buffers are far larger than they are and
// are read next by the upload, so reading their lines in before writing them is wasted.
void meshStream(void *p, MeshF4 v) {
#if defined(__SSE__)
  _mm_stream_ps(static_cast<float *>(p), v);
#else
  std::memcpy(p, &v, sizeof v);
#endif
}

void meshStream(void *p, MeshU4 v) {
  MeshF4 f;
  std::memcpy(&f, &v, sizeof v);
  meshStream(p, f);
}

// Makes the streamed stores seen by the thread that takes the buffers over.
void meshStreamed() {
#if defined(__SSE__)
  _mm_sfence();
#endif
}

bool meshAligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

MeshF4 meshAbs(MeshF4 a) {
  MeshI4 bits;
  std::memcpy(&bits, &a, sizeof a);
  bits &= 0x7fffffff;
  std::memcpy(&a, &bits, sizeof a);
  return a;
}

// Rows a, b, c, d to columns: out[k] = {a[k], b[k], c[k], d[k]}.
void meshTranspose(MeshF4 a, MeshF4 b, MeshF4 c, MeshF4 d, MeshF4 out[4]) {
  const MeshF4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const MeshF4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  out[0] = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  out[2] = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// Vertices a band of mesh rows built on a thread holds at least: below it the hand-over costs
// more than the band.
constexpr size_t kMeshBandVertices = 16384;

// A padded copy of a mesh row: heights (NaN for no data) and scaled heights (0 there).
struct MeshRow {
  float *H;
  float *Z;
  bool Gaps = false;   // a vertex without data
};

} // namespace

int GisMesh3DTriangleBudget(QSize view) {
  const qint64 px = qint64(std::max(1, view.width())) * std::max(1, view.height());
  return int(std::clamp<qint64>(px / 2, 20000, 2000000));
}

TGIS_Mesh3D GisMesh3DRead(const TGIS_LayerPixel &layer, int maxTriangles) {
  TGIS_Mesh3D mesh;
  const int w = layer.BitWidth(), h = layer.BitHeight();
  if (w < 2 || h < 2 || layer.Extent().IsEmpty()) return mesh;
  // (cols - 1)(rows - 1) cells of two triangles each, in the raster's aspect.
  const double cells = std::max(1.0, maxTriangles / 2.0);
  const double f = std::min(1.0, std::sqrt(cells / (double(w - 1) * double(h - 1))));
  const int cols = std::clamp(int(std::floor((w - 1) * f)) + 1, 2, w);
  const int rows = std::clamp(int(std::floor((h - 1) * f)) + 1, 2, h);
  std::pair<float, float> range;
  if (!layer.ReadDecimated(cols, rows, mesh.Heights, &range)) return mesh;
  mesh.Cols = cols;
  mesh.Rows = rows;
  mesh.Extent = layer.Extent();
  mesh.ZMin = range.first;
  mesh.ZMax = range.second;
  return mesh;
}

TGIS_Mesh3DBuffers GisMesh3DBuffers(const TGIS_Mesh3D &mesh, double heightScale, bool walls) {
  TGIS_Mesh3DBuffers out;
  if (mesh.IsEmpty()) return out;
  const int C = mesh.Cols, R = mesh.Rows;
  const size_t cols = size_t(C);
  const TGIS_Point centre = mesh.Extent.Center();
  const double dx = mesh.Extent.Width() / C, dy = mesh.Extent.Height() / R;
  const float *heights = mesh.Heights.data();
  auto H = [&](int c, int r) { return heights[size_t(r) * cols + size_t(c)]; };
  auto zOf = [&](float h) { return float((h - mesh.ZMin) * heightScale); };
  // Wall segments along the outer edge: both ends need data. Counted first, so that each buffer
  // is sized once for the surface and the walls together.
  auto hasData = [&](int c, int r) { return !std::isnan(H(c, r)); };
  size_t wallSegments = 0;
  if (walls) {
    for (int c = 0; c + 1 < C; ++c)
      wallSegments += size_t(hasData(c, 0) && hasData(c + 1, 0)) + size_t(hasData(c, R - 1) && hasData(c + 1, R - 1));
    for (int r = 0; r + 1 < R; ++r)
      wallSegments += size_t(hasData(0, r) && hasData(0, r + 1)) + size_t(hasData(C - 1, r) && hasData(C - 1, r + 1));
  }
  const size_t surfaceVertices = cols * size_t(R);
  out.Vertices.resize((surfaceVertices + 4 * wallSegments) * GIS_MESH3D_STRIDE);
  // Rows are worked four vertices at a time. Per column once: positions and texture
  // coordinates, to a whole number of lanes.
  const size_t padded = (cols + 3) / 4 * 4 + 4;
  std::vector<float> xs(padded), us(padded);
  for (int c = 0; c < C; ++c) {
    xs[size_t(c)] = float(mesh.X(c) - centre.X);
    us[size_t(c)] = float((c + 0.5) / C);
  }
  // Padded copies of the rows north, here and south: heights and scaled heights (0 where no
  // data), each worked out once. The padding repeats the edge vertex, so a neighbour beyond the
  // edge counts as the vertex itself, as does a neighbour without data; the lanes past the last
  // column are not stored.
  auto copyRow = [&](int r, MeshRow &row) {
    const float *h = heights + size_t(r) * cols;
    row.H[0] = h[0];
    std::copy(h, h + cols, row.H + 1);
    std::fill(row.H + cols + 1, row.H + padded, h[cols - 1]);
    MeshI4 gaps = {};
    for (size_t i = 0; i < padded; i += 4) {
      const MeshF4 h = meshLoad(row.H + i);
      MeshD2 lo, hi;
      meshWiden(h - mesh.ZMin, lo, hi);   // as zOf
      gaps |= h != h;
      const MeshF4 z = h != h ? MeshF4{} : meshNarrow(lo * heightScale, hi * heightScale);
      std::memcpy(row.Z + i, &z, sizeof z);
    }
    row.Gaps = (gaps[0] | gaps[1] | gaps[2] | gaps[3]) != 0;
  };
  const float perDx = float(1 / (2 * dx)), perDy = float(1 / (2 * dy));
  // Bands of rows are built side by side; a small grid stays on one thread. A few bands a thread
  // let the others take over the bands of one that the system holds back.
  TGIS_Workers &workers = TGIS_Workers::Shared();
  const int bands = int(std::clamp<size_t>(surfaceVertices / kMeshBandVertices, 1, size_t(std::min(R, 4 * workers.Size()))));
  out.Threads = bands == 1 ? 1 : std::min(bands + int(walls), workers.Size());
  auto bandRows = [&](int band) { return std::pair{int(qint64(R) * band / bands), int(qint64(R) * (band + 1) / bands)}; };
  // Rows with a no-data vertex, and where each row's triangles start (cells with a no-data corner
  // give none): known first, so that a band writes its triangles as soon as its vertices.
  std::vector<char> gappy(static_cast<size_t>(R));
  for (size_t r = 0; r < size_t(R); ++r) {
    const float *h = heights + r * cols;
    MeshI4 gaps = {};
    size_t c = 0;
    for (; c + 4 <= cols; c += 4) {
      const MeshF4 v = meshLoad(h + c);
      gaps |= v != v;
    }
    bool any = (gaps[0] | gaps[1] | gaps[2] | gaps[3]) != 0;
    for (; c < cols; ++c) any = any || std::isnan(h[c]);
    gappy[r] = any;
  }
  // A cell south-east of vertex i with data at its four corners.
  auto fullCell = [&](size_t i) {
    return !std::isnan(heights[i]) && !std::isnan(heights[i + 1]) && !std::isnan(heights[i + cols]) && !std::isnan(heights[i + cols + 1]);
  };
  std::vector<size_t> firstCell(static_cast<size_t>(R), 0);   // the last is all the cells
  for (size_t r = 0; r + 1 < size_t(R); ++r) {
    size_t cells = cols - 1;
    if (gappy[r] || gappy[r + 1]) {
      cells = 0;
      for (size_t c = 0; c + 1 < cols; ++c) cells += size_t(fullCell(r * cols + c));
    }
    firstCell[r + 1] = firstCell[r] + cells;
  }
  auto idx = [&](int c, int r) { return uint32_t(size_t(r) * cols + size_t(c)); };
  out.Indices.resize((firstCell.back() + wallSegments) * 6);
  const uint32_t down = uint32_t(C);
  // Two triangles a cell, corners a (north-west), a + down, a + 1 and a + 1, a + down,
  // a + down + 1; four cells take six lanes of four indices, from a for the first cell.
  constexpr uint32_t kCorner[6] = {0, 2, 1, 1, 2, 3};   // 2 for a + down, 3 for a + down + 1
  MeshU4 quad[6];
  for (int i = 0; i < 24; ++i) {
    const uint32_t corner = kCorner[i % 6];
    quad[i / 4][i % 4] = uint32_t(i / 6) + (corner & 1) + (corner & 2 ? down : 0);
  }
  // Walls down from the outer edge to a little below the lowest point, after the surface in
  // both buffers: a task beside the bands.
  auto buildWalls = [&] {
    uint32_t *ix = out.Indices.data() + firstCell.back() * 6;
    const double relief = (mesh.ZMax - mesh.ZMin) * heightScale;
    const float base = -float(std::max(relief * 0.1, std::max(dx, dy)));
    uint32_t next = uint32_t(surfaceVertices);
    auto wall = [&](int c0, int r0, int c1, int r1, QVector3D outward) {
      if (!hasData(c0, r0) || !hasData(c1, r1)) return;
      const uint32_t first = next;
      for (auto [c, r] : {std::pair{c0, r0}, std::pair{c1, r1}})
        for (float z : {zOf(H(c, r)), base}) {
          float *v = &out.Vertices[size_t(next++) * GIS_MESH3D_STRIDE];
          const float x = xs[size_t(c)], y = float(mesh.Y(r) - centre.Y);   // as the surface vertex
          for (float f : {x, y, z, outward.x(), outward.y(), outward.z(), -1.0f, 0.0f}) *v++ = f;
        }
      for (uint32_t i : {first, first + 1, first + 2, first + 2, first + 1, first + 3}) *ix++ = i;
    };
    for (int c = 0; c + 1 < C; ++c) {
      wall(c, 0, c + 1, 0, {0, 1, 0});
      wall(c, R - 1, c + 1, R - 1, {0, -1, 0});
    }
    for (int r = 0; r + 1 < R; ++r) {
      wall(0, r, 0, r + 1, {-1, 0, 0});
      wall(C - 1, r, C - 1, r + 1, {1, 0, 0});
    }
  };
  const bool streams = meshAligned(out.Vertices.data());
  auto buildBand = [&](int band) {
    const auto [r0, r1] = bandRows(band);
    std::vector<float> scratch(6 * padded);
    MeshRow north{scratch.data(), scratch.data() + padded}, here{north.Z + padded, north.Z + 2 * padded},
        south{here.Z + padded, here.Z + 2 * padded};
    if (r0 > 0) copyRow(r0 - 1, north);
    copyRow(r0, here);
    for (int r = r0; r < r1; ++r) {
      if (r + 1 < R) copyRow(r + 1, south);
      const MeshRow &n = r > 0 ? north : here, &s = r + 1 < R ? south : here;
      const float y = float(mesh.Y(r) - centre.Y), t = float((r + 0.5) / R);
      float *v = &out.Vertices[size_t(r) * cols * GIS_MESH3D_STRIDE];
      // Rows without gaps, mostly all of them, leave out the neighbours' checks.
      auto vertices = [&](auto gaps) {
        for (size_t c = 0; c < cols; c += 4) {
          const MeshF4 z = meshLoad(here.Z + c + 1);
          // Central differences; rows run south.
          auto other = [&](const MeshRow &row, size_t i) {
            if constexpr (!decltype(gaps)::value) return meshLoad(row.Z + i);
            const MeshF4 oh = meshLoad(row.H + i);
            return oh != oh ? z : meshLoad(row.Z + i);
          };
          // Multiplied by reciprocals worked out once: the divider is what this loop waits on.
          const MeshF4 dzdx = (other(here, c + 2) - other(here, c)) * perDx;
          const MeshF4 dzdy = (other(n, c + 1) - other(s, c + 1)) * perDy;
          // As QVector3D::normalized, without its overflow-safe length: |n| >= 1 here. Near unit
          // length it is kept as it is, which dividing by one does too.
          const MeshF4 len = meshSqrt(dzdx * dzdx + dzdy * dzdy + 1.0f);
          const MeshF4 inv = meshAbs(len - 1.0f) <= 0.00001f ? MeshF4{} + 1.0f : 1.0f / len;
          // Vertex by vertex: x, y, z and the normal's x, then its y and z and the texture coordinates.
          MeshF4 head[4], tail[4];
          meshTranspose(MeshF4{xs[c], xs[c + 1], xs[c + 2], xs[c + 3]}, MeshF4{} + y, z, -dzdx * inv, head);
          meshTranspose(-dzdy * inv, inv, MeshF4{us[c], us[c + 1], us[c + 2], us[c + 3]}, MeshF4{} + t, tail);
          float *o = v + c * GIS_MESH3D_STRIDE;
          const size_t lanes = std::min<size_t>(4, cols - c);
          if (lanes == 4 && streams) {
#pragma GCC unroll 4
            for (size_t k = 0; k < 4; ++k, o += GIS_MESH3D_STRIDE) {
              meshStream(o, head[k]);
              meshStream(o + 4, tail[k]);
            }
            continue;
          }
          for (size_t k = 0; k < lanes; ++k, o += GIS_MESH3D_STRIDE) {
            std::memcpy(o, &head[k], sizeof head[k]);
            std::memcpy(o + 4, &tail[k], sizeof tail[k]);
          }
        }
      };
      if (n.Gaps || here.Gaps || s.Gaps) vertices(std::true_type{});
      else vertices(std::false_type{});
      std::swap(north, here);
      std::swap(here, south);
    }
    uint32_t *ix = out.Indices.data() + firstCell[size_t(r0)] * 6;
    auto cell = [&](uint32_t a) {
      for (uint32_t i : {a, a + down, a + 1, a + 1, a + down, a + down + 1}) *ix++ = i;
    };
    for (int r = r0; r < std::min(r1, R - 1); ++r) {
      uint32_t a = idx(0, r);
      if (!gappy[size_t(r)] && !gappy[size_t(r) + 1]) {
        // Every cell of the row pair has its four corners. A cell of six indices first where
        // that aligns the next four cells' lanes.
        int c = 0;
        if (C > 5 && !meshAligned(ix) && meshAligned(ix + 6)) cell(a++), ++c;
        if (meshAligned(ix))
          for (; c + 4 < C; c += 4, a += 4, ix += 24)
#pragma GCC unroll 6
            for (int i = 0; i < 6; ++i) meshStream(ix + 4 * i, quad[i] + a);
        for (; c + 4 < C; c += 4, a += 4, ix += 24)
#pragma GCC unroll 6
          for (int i = 0; i < 6; ++i) {
            const MeshU4 lanes = quad[i] + a;
            std::memcpy(ix + 4 * i, &lanes, sizeof lanes);
          }
        for (; c + 1 < C; ++c, ++a) cell(a);
        continue;
      }
      for (size_t c = 0; c + 1 < cols; ++c, ++a)
        if (fullCell(a)) cell(a);
    }
    meshStreamed();
  };
  // The walls are a task of their own, taken first.
  if (bands == 1) {
    buildBand(0);
    if (walls) buildWalls();
    return out;
  }
  workers.ForEach(bands + int(walls), [&](int task) {
    if (walls && task == 0) buildWalls();
    else buildBand(task - int(walls));
  });
  return out;
}

// ---- the control

struct TGIS_Control3D::Gpu {
  QOpenGLShaderProgram program;
  QOpenGLBuffer vbo{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer ibo{QOpenGLBuffer::IndexBuffer};
  GLuint texture = 0;
  unsigned revision = ~0u;
  int count = 0;
  bool ok = false;
  ~Gpu() {
    if (texture && QOpenGLContext::currentContext()) QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &texture);
  }
};

TGIS_Control3D::TGIS_Control3D(QWidget *parent) : QOpenGLWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  camera_.Ground = [this](double x, double y) { return groundAt(x, y); };
}

TGIS_Control3D::~TGIS_Control3D() {
  if (gpu_) {
    makeCurrent();
    gpu_.reset();
    doneCurrent();
  }
}

void TGIS_Control3D::SetViewer(TGIS_ViewerWnd *viewer) {
  viewer_ = viewer;
  terrainPath_.clear();
  mesh_ = {};
  buffers_ = {};
  drape_ = {};
  ++revision_;
}

void TGIS_Control3D::SetOptions(unsigned options) {
  const bool walls = (options ^ options_) & Walls;
  options_ = options;
  if (walls && !mesh_.IsEmpty()) {
    buffers_ = GisMesh3DBuffers(mesh_, scaleZ_, options_ & Walls);
    ++revision_;
  }
  update();
}

void TGIS_Control3D::SetScaleZ(double scale) {
  if (!(scale > 0) || scale == scaleZ_) return;
  // The target stays at the terrain's middle height and the camera where it was relative to it.
  const double before = scaleZ_;
  scaleZ_ = scale;
  TGIS_Point3D t = camera_.Target();
  t.Z += (mesh_.ZMax - mesh_.ZMin) / 2 * (scale - before);
  camera_.SetTarget(t);
  if (!mesh_.IsEmpty()) {
    buffers_ = GisMesh3DBuffers(mesh_, scaleZ_, options_ & Walls);
    ++revision_;
    homeCamera();
  }
  update();
}

void TGIS_Control3D::SetCameraPosition(const TGIS_Point3D &pos) {
  camera_.SetEye(pos);
  update();
}

double TGIS_Control3D::middleHeight() const { return (mesh_.ZMax - mesh_.ZMin) / 2 * scaleZ_; }

double TGIS_Control3D::groundAt(double x, double y) const {
  if (mesh_.IsEmpty()) return std::numeric_limits<double>::quiet_NaN();
  // The highest corner of the cell around the point, so that the camera clears the cell.
  const double fc = (x - mesh_.Extent.XMin) / mesh_.Extent.Width() * mesh_.Cols - 0.5;
  const double fr = (mesh_.Extent.YMax - y) / mesh_.Extent.Height() * mesh_.Rows - 0.5;
  if (!(fc >= 0 && fr >= 0 && fc <= mesh_.Cols - 1 && fr <= mesh_.Rows - 1)) return std::numeric_limits<double>::quiet_NaN();
  const int c0 = std::min(int(fc), mesh_.Cols - 2), r0 = std::min(int(fr), mesh_.Rows - 2);
  float hi = std::numeric_limits<float>::quiet_NaN();
  for (int r = r0; r <= r0 + 1; ++r)
    for (int c = c0; c <= c0 + 1; ++c) {
      const float h = mesh_.Heights[size_t(r) * size_t(mesh_.Cols) + size_t(c)];
      if (!std::isnan(h) && !(h <= hi)) hi = h;
    }
  return std::isnan(hi) ? hi : (hi - mesh_.ZMin) * scaleZ_;
}

void TGIS_Control3D::homeCamera() {
  const TGIS_Point c = mesh_.Extent.Center();
  const double d = std::max(mesh_.Extent.Width(), mesh_.Extent.Height());
  // From the south, looking down at 45 degrees; no nearer than a two-hundredth of the terrain
  // and no farther than ten times it.
  camera_.SetHome({c.X, c.Y, middleHeight()}, d * 0.9 * std::numbers::sqrt2);
  camera_.SetDistanceLimits(d * 0.005, d * 10);
}

QVector3D TGIS_Control3D::world(const TGIS_Point3D &p) const {
  const TGIS_Point c = mesh_.Extent.Center();
  return QVector3D(float(p.X - c.X), float(p.Y - c.Y), float((p.Z - mesh_.ZMin) * scaleZ_));
}

QMatrix4x4 TGIS_Control3D::matrix(QSize size) const {
  const double extent = std::max({mesh_.Extent.Width(), mesh_.Extent.Height(), 1e-3});
  return camera_.ProjectionMatrix(size, extent * 4 + (mesh_.ZMax - mesh_.ZMin) * scaleZ_ * 2) *
         camera_.ViewMatrix(mesh_.Extent.Center());
}

QPointF TGIS_Control3D::Project(const TGIS_Point3D &mapPoint, QSize size) const {
  const QVector3D ndc = matrix(size).map(world(mapPoint));   // map() divides by w
  return {(ndc.x() + 1) / 2 * size.width(), (1 - ndc.y()) / 2 * size.height()};
}

void TGIS_Control3D::readTerrain(QSize size) {
  TGIS_LayerPixel *terrain = nullptr;
  if (viewer_)
    for (TGIS_Layer *l : viewer_->Layers())
      if (l->View3D())
        if (auto *p = dynamic_cast<TGIS_LayerPixel *>(l)) {
          terrain = p;
          break;
        }
  if (!terrain) {
    mesh_ = {};
    buffers_ = {};
    terrainPath_.clear();
    ++revision_;
    return;
  }
  const bool same = terrain->Path() == terrainPath_ && !mesh_.IsEmpty();
  mesh_ = GisMesh3DRead(*terrain, GisMesh3DTriangleBudget(size));
  buffers_ = GisMesh3DBuffers(mesh_, scaleZ_, options_ & Walls);
  terrainPath_ = terrain->Path();
  if (same) {
    camera_.Limit();
  } else {
    homeCamera();
    camera_.Reset();
  }
  ++revision_;
}

void TGIS_Control3D::drawDrape() {
  drape_ = {};
  if (!viewer_ || mesh_.IsEmpty()) return;
  TGIS_LayerPixel *terrain = nullptr;
  std::vector<TGIS_Layer *> layers;
  for (TGIS_Layer *l : viewer_->Layers()) {
    if (l->View3D()) {
      if (!terrain) terrain = dynamic_cast<TGIS_LayerPixel *>(l);
    } else if (l->Active()) {
      layers.push_back(l);
    }
  }
  const double w = mesh_.Extent.Width(), h = mesh_.Extent.Height();
  const int longSide = 2048;
  const QSize size = w >= h ? QSize(longSide, std::max(1, int(longSide * h / w))) : QSize(std::max(1, int(longSide * w / h)), longSide);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  TGIS_Renderer::Frame frame = viewer_->MakeFrame(&image, mesh_.Extent, 96);
  // The drape lies in the terrain's own system, so layers are drawn into that system.
  if (terrain && terrain->CS()) frame.CS = terrain->CS();
  frame.Background = Qt::white;
  TGIS_Renderer renderer;
  renderer.OnPaintException = viewer_->OnPaintException;
  renderer.Begin(frame, layers);
  renderer.Run();
  drape_ = image;
  ++revision_;
}

void TGIS_Control3D::UpdateWholeMap() {
  if (!OpenGLAvailable()) {
    fail();
    return;
  }
  readTerrain(size().expandedTo(QSize(640, 480)));
  drawDrape();
  update();
}

void TGIS_Control3D::fail() {
  if (!failure_.isEmpty()) return;
  failure_ = kNoOpenGL;
  if (OnFailure) OnFailure(*this, failure_);
}

bool TGIS_Control3D::OpenGLAvailable() {
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
  context.doneCurrent();
  return true;
}

void TGIS_Control3D::draw(Gpu &gpu, QSize size) {
  QOpenGLFunctions *f = QOpenGLContext::currentContext()->functions();
  if (!gpu.program.isLinked()) {
    gpu.ok = gpu.program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
             gpu.program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) &&
             (gpu.program.bindAttributeLocation("pos", 0), gpu.program.bindAttributeLocation("nrm", 1),
              gpu.program.bindAttributeLocation("uv", 2), gpu.program.link());
    gpu.vbo.create();
    gpu.ibo.create();
    f->glGenTextures(1, &gpu.texture);
  }
  // The overlay's painter leaves its own state behind.
  f->glDisable(GL_BLEND);
  f->glDisable(GL_SCISSOR_TEST);
  f->glDisable(GL_STENCIL_TEST);
  f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  f->glDepthMask(GL_TRUE);
  f->glDepthFunc(GL_LESS);
  f->glViewport(0, 0, size.width(), size.height());
  f->glClearColor(background_.redF(), background_.greenF(), background_.blueF(), 1.0f);
  f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!gpu.ok || buffers_.Indices.empty()) return;
  if (gpu.revision != revision_) {
    gpu.vbo.bind();
    gpu.vbo.allocate(buffers_.Vertices.data(), int(buffers_.Vertices.size() * sizeof(float)));
    gpu.ibo.bind();
    gpu.ibo.allocate(buffers_.Indices.data(), int(buffers_.Indices.size() * sizeof(uint32_t)));
    gpu.count = int(buffers_.Indices.size());
    QImage tex = drape_.isNull() ? QImage(1, 1, QImage::Format_RGBA8888) : drape_.convertToFormat(QImage::Format_RGBA8888);
    if (drape_.isNull()) tex.fill(Qt::white);
    f->glBindTexture(GL_TEXTURE_2D, gpu.texture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tex.width(), tex.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.constBits());
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gpu.revision = revision_;
  }
  f->glEnable(GL_DEPTH_TEST);
  gpu.program.bind();
  gpu.program.setUniformValue("mvp", matrix(size));
  gpu.program.setUniformValue("light", kLight);
  gpu.program.setUniformValue("lit", (options_ & Lights) ? 1.0f : 0.0f);
  gpu.program.setUniformValue("tex", 0);
  f->glActiveTexture(GL_TEXTURE0);
  f->glBindTexture(GL_TEXTURE_2D, gpu.texture);
  gpu.vbo.bind();
  gpu.ibo.bind();
  const int stride = GIS_MESH3D_STRIDE * sizeof(float);
  gpu.program.enableAttributeArray(0);
  gpu.program.enableAttributeArray(1);
  gpu.program.enableAttributeArray(2);
  gpu.program.setAttributeBuffer(0, GL_FLOAT, 0, 3, stride);
  gpu.program.setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, stride);
  gpu.program.setAttributeBuffer(2, GL_FLOAT, 6 * sizeof(float), 2, stride);
  f->glDrawElements(GL_TRIANGLES, gpu.count, GL_UNSIGNED_INT, nullptr);
  gpu.program.disableAttributeArray(0);
  gpu.program.disableAttributeArray(1);
  gpu.program.disableAttributeArray(2);
  gpu.vbo.release();
  gpu.ibo.release();
  gpu.program.release();
}

QImage TGIS_Control3D::RenderImage(QSize size) {
  QOpenGLContext context;
  QOffscreenSurface surface;
  if (context.create()) {
    surface.setFormat(context.format());
    surface.create();
  }
  if (!context.isValid() || !surface.isValid() || !context.makeCurrent(&surface)) {
    fail();
    return {};
  }
  if (mesh_.IsEmpty()) {
    readTerrain(size);
    drawDrape();
  }
  QImage image;
  {
    QOpenGLFramebufferObject fbo(size, QOpenGLFramebufferObject::Depth);
    fbo.bind();
    Gpu gpu;
    draw(gpu, size);
    context.functions()->glFinish();
    image = fbo.toImage();
    fbo.release();
  }
  context.doneCurrent();
  QPainter painter(&image);
  paintOverlay(painter, size);
  return image;
}

void TGIS_Control3D::paintOverlay(QPainter &painter, QSize size) const {
  if (options_ & Navigation) paintNavigationControl(painter, TGIS_Navigation3D(size), camera_.Azimuth(), hover_);
}

void TGIS_Control3D::initializeGL() { gpu_ = std::make_unique<Gpu>(); }

void TGIS_Control3D::resizeGL(int, int) {}

void TGIS_Control3D::paintGL() {
  if (!gpu_ || !context() || !context()->isValid()) {
    fail();
    return;
  }
  draw(*gpu_, size() * devicePixelRatio());
  QPainter painter(this);
  paintOverlay(painter, size());
}

bool TGIS_Control3D::pick(QPoint pos, TGIS_Point3D &out) {
  if (!gpu_ || mesh_.IsEmpty()) return false;
  makeCurrent();
  const QSize s = size() * devicePixelRatio();
  const int x = int(pos.x() * devicePixelRatio()), y = s.height() - 1 - int(pos.y() * devicePixelRatio());
  float depth = 1;
  QOpenGLFunctions *f = context()->functions();
  f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  f->glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  doneCurrent();
  if (!(depth < 1)) return false;
  const QVector3D ndc(2.0f * (x + 0.5f) / s.width() - 1, 2.0f * (y + 0.5f) / s.height() - 1, 2 * depth - 1);
  const QVector3D w = matrix(s).inverted().map(ndc);
  const TGIS_Point c = mesh_.Extent.Center();
  out = {w.x() + c.X, w.y() + c.Y, w.z() / scaleZ_ + mesh_.ZMin};
  return true;
}

void TGIS_Control3D::setHover(TGIS_Navigation3DAction hover) {
  if (hover == hover_) return;
  hover_ = hover;
  update();
}

void TGIS_Control3D::mousePressEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if ((options_ & Navigation) && event->button() == Qt::LeftButton) {
    const TGIS_Navigation3DAction action = TGIS_Navigation3D(size()).HitTest(p);
    if (action != TGIS_Navigation3DAction::None) {
      // The control's own click: the owner does not see it.
      navigationPress_ = true;
      if (action == TGIS_Navigation3DAction::Ring) {
        drag_ = Drag::Ring;
        dragLast_ = p;
      } else if (TGIS_Navigation3D::Apply(action, camera_)) {
        update();
      }
      return;
    }
  }
  if (OnMouseDown) OnMouseDown(*this, event->button(), event->modifiers(), p.x(), p.y());
  if (event->button() == modeButton_) {
    drag_ = (event->modifiers() & Qt::ControlModifier) ? Drag::Orbit : Drag::Mode;
    dragLast_ = p;
    if (drag_ == Drag::Orbit) {
      TGIS_Point3D at;
      const TGIS_Point3D t = camera_.Target();
      pivot_ = pick(p, at) ? TGIS_Point{at.X, at.Y} : TGIS_Point{t.X, t.Y};
    }
  }
}

void TGIS_Control3D::mouseMoveEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (drag_ != Drag::None) {
    if (mesh_.IsEmpty()) return;
    const QPoint d = p - dragLast_;
    switch (drag_) {
      case Drag::Ring: camera_.Turn(TGIS_Navigation3D(size()).RingTurn(dragLast_, p)); break;
      case Drag::Orbit:
        camera_.TurnAround(pivot_, d.x() * kOrbitTurnPerPixel);
        camera_.TiltBy(d.y() * kOrbitTiltPerPixel);
        break;
      case Drag::Mode:
        if (mode_ == TGIS_Viewer3DMode::Zoom) {
          // Dragging down moves away, up moves closer.
          camera_.ZoomBy(std::exp(d.y() * 0.01));
        } else {
          // The map follows the pointer, along the view's ground directions.
          const double per = camera_.Distance() / std::max(1, height());
          const double a = camera_.Azimuth() * std::numbers::pi / 180;
          const double fx = std::sin(a), fy = std::cos(a);   // forward
          camera_.Move(-d.x() * per * fy + d.y() * per * fx, d.x() * per * fx + d.y() * per * fy);
        }
        break;
      case Drag::None: break;
    }
    dragLast_ = p;
    update();
    return;
  }
  const TGIS_Navigation3DAction over =
      (options_ & Navigation) ? TGIS_Navigation3D(size()).HitTest(p) : TGIS_Navigation3DAction::None;
  setHover(over);
  if (over == TGIS_Navigation3DAction::None && (options_ & Coordinates) && OnPointerCoordinates) {
    TGIS_Point3D at;
    if (pick(p, at)) OnPointerCoordinates(*this, at);
  }
}

void TGIS_Control3D::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (navigationPress_ && event->button() == Qt::LeftButton) {
    navigationPress_ = false;
    if (drag_ == Drag::Ring) drag_ = Drag::None;
    return;
  }
  if (event->button() == modeButton_) drag_ = Drag::None;
  if (OnMouseUp) OnMouseUp(*this, event->button(), event->modifiers(), p.x(), p.y());
}

void TGIS_Control3D::leaveEvent(QEvent *event) {
  setHover(TGIS_Navigation3DAction::None);
  QOpenGLWidget::leaveEvent(event);
}

void TGIS_Control3D::wheelEvent(QWheelEvent *event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  if (OnMouseWheel) {
    bool handled = false;
    OnMouseWheel(*this, delta, handled);
    if (handled) event->accept();
    return;
  }
  TGIS_Point3D c = camera_.Eye();
  c.Z = delta > 0 ? c.Z * 1.05 : c.Z / 1.05;
  SetCameraPosition(c);
}
