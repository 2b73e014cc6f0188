#include "kit/widgets/GisControl3D.h"

#include "kit/GisCS.h"
#include "kit/GisLayerPixel.h"
#include "kit/GisRenderer.h"
#include "kit/widgets/GisViewer.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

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
  if (!layer.ReadDecimated(cols, rows, mesh.Heights)) return mesh;
  mesh.Cols = cols;
  mesh.Rows = rows;
  mesh.Extent = layer.Extent();
  float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
  for (float v : mesh.Heights)
    if (!std::isnan(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  if (lo > hi) lo = hi = 0;
  mesh.ZMin = lo;
  mesh.ZMax = hi;
  return mesh;
}

TGIS_Mesh3DBuffers GisMesh3DBuffers(const TGIS_Mesh3D &mesh, double heightScale, bool walls) {
  TGIS_Mesh3DBuffers out;
  if (mesh.IsEmpty()) return out;
  const int C = mesh.Cols, R = mesh.Rows;
  const TGIS_Point centre = mesh.Extent.Center();
  const double dx = mesh.Extent.Width() / C, dy = mesh.Extent.Height() / R;
  auto H = [&](int c, int r) { return mesh.Heights[size_t(r) * size_t(C) + size_t(c)]; };
  auto Z = [&](int c, int r) { return float((H(c, r) - mesh.ZMin) * heightScale); };
  out.Vertices.resize(size_t(C) * size_t(R) * GIS_MESH3D_STRIDE);
  for (int r = 0; r < R; ++r) {
    for (int c = 0; c < C; ++c) {
      float *v = &out.Vertices[(size_t(r) * size_t(C) + size_t(c)) * GIS_MESH3D_STRIDE];
      const bool ok = !std::isnan(H(c, r));
      const float z = ok ? Z(c, r) : 0.0f;
      // Central differences, falling back to this vertex where a neighbour has no data.
      auto zAt = [&](int cc, int rr) {
        cc = std::clamp(cc, 0, C - 1);
        rr = std::clamp(rr, 0, R - 1);
        return std::isnan(H(cc, rr)) ? z : Z(cc, rr);
      };
      const float dzdx = float((zAt(c + 1, r) - zAt(c - 1, r)) / (2 * dx));
      const float dzdy = float((zAt(c, r - 1) - zAt(c, r + 1)) / (2 * dy));   // rows run south
      const QVector3D n = QVector3D(-dzdx, -dzdy, 1.0f).normalized();
      v[0] = float(mesh.X(c) - centre.X);
      v[1] = float(mesh.Y(r) - centre.Y);
      v[2] = z;
      v[3] = n.x();
      v[4] = n.y();
      v[5] = n.z();
      v[6] = float((c + 0.5) / C);
      v[7] = float((r + 0.5) / R);
    }
  }
  auto idx = [&](int c, int r) { return uint32_t(size_t(r) * size_t(C) + size_t(c)); };
  out.Indices.reserve(size_t(C - 1) * size_t(R - 1) * 6);
  for (int r = 0; r + 1 < R; ++r)
    for (int c = 0; c + 1 < C; ++c) {
      if (std::isnan(H(c, r)) || std::isnan(H(c + 1, r)) || std::isnan(H(c, r + 1)) || std::isnan(H(c + 1, r + 1)))
        continue;
      const uint32_t a = idx(c, r), b = idx(c + 1, r), d = idx(c, r + 1), e = idx(c + 1, r + 1);
      out.Indices.insert(out.Indices.end(), {a, d, b, b, d, e});
    }
  if (!walls) return out;
  // Walls down from the outer edge to a little below the lowest point.
  const double relief = (mesh.ZMax - mesh.ZMin) * heightScale;
  const float base = -float(std::max(relief * 0.1, std::max(dx, dy)));
  auto wall = [&](int c0, int r0, int c1, int r1, QVector3D outward) {
    if (std::isnan(H(c0, r0)) || std::isnan(H(c1, r1))) return;
    const uint32_t first = uint32_t(out.Vertices.size() / GIS_MESH3D_STRIDE);
    for (auto [c, r] : {std::pair{c0, r0}, std::pair{c1, r1}})
      for (float z : {Z(c, r), base}) {
        const float *top = &out.Vertices[size_t(idx(c, r)) * GIS_MESH3D_STRIDE];
        out.Vertices.insert(out.Vertices.end(), {top[0], top[1], z, outward.x(), outward.y(), outward.z(), -1.0f, 0.0f});
      }
    out.Indices.insert(out.Indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
  };
  for (int c = 0; c + 1 < C; ++c) {
    wall(c, 0, c + 1, 0, {0, 1, 0});
    wall(c, R - 1, c + 1, R - 1, {0, -1, 0});
  }
  for (int r = 0; r + 1 < R; ++r) {
    wall(0, r, 0, r + 1, {-1, 0, 0});
    wall(C - 1, r, C - 1, r + 1, {1, 0, 0});
  }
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
  // Keep the camera at the same place relative to the terrain's middle height.
  const double mid = (mesh_.ZMax - mesh_.ZMin) / 2;
  camera_.Z += mid * (scale - scaleZ_);
  scaleZ_ = scale;
  if (!mesh_.IsEmpty()) {
    buffers_ = GisMesh3DBuffers(mesh_, scaleZ_, options_ & Walls);
    ++revision_;
  }
  update();
}

void TGIS_Control3D::SetCameraPosition(const TGIS_Point3D &pos) {
  camera_ = pos;
  update();
}

TGIS_Point3D TGIS_Control3D::target() const {
  return {centre_.X, centre_.Y, (mesh_.ZMax - mesh_.ZMin) / 2 * scaleZ_};
}

void TGIS_Control3D::resetCamera() {
  const TGIS_Point c = mesh_.Extent.Center();
  centre_ = {c.X, c.Y, 0};
  const double d = std::max(mesh_.Extent.Width(), mesh_.Extent.Height());
  const TGIS_Point3D t = target();
  // From the south, looking down at about 45 degrees.
  camera_ = {c.X, c.Y - d * 0.9, t.Z + d * 0.9};
}

QVector3D TGIS_Control3D::world(const TGIS_Point3D &p) const {
  const TGIS_Point c = mesh_.Extent.Center();
  return QVector3D(float(p.X - c.X), float(p.Y - c.Y), float((p.Z - mesh_.ZMin) * scaleZ_));
}

QMatrix4x4 TGIS_Control3D::matrix(QSize size) const {
  const TGIS_Point c = mesh_.Extent.Center();
  const QVector3D eye(float(camera_.X - c.X), float(camera_.Y - c.Y), float(camera_.Z));
  const TGIS_Point3D t = target();
  const QVector3D at(float(t.X - c.X), float(t.Y - c.Y), float(t.Z));
  const float dist = std::max(1e-3f, (eye - at).length());
  const float extent = float(std::max({mesh_.Extent.Width(), mesh_.Extent.Height(), 1e-3}));
  QMatrix4x4 proj;
  proj.perspective(45.0f, float(std::max(1, size.width())) / float(std::max(1, size.height())),
                   dist / 1000.0f, dist + extent * 4 + float((mesh_.ZMax - mesh_.ZMin) * scaleZ_) * 2);
  QMatrix4x4 view;
  const QVector3D flat = eye - at;
  const bool above = std::abs(flat.x()) < 1e-6f * dist && std::abs(flat.y()) < 1e-6f * dist;
  view.lookAt(eye, at, above ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1));
  return proj * view;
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
  if (!same) resetCamera();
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
  return image;
}

void TGIS_Control3D::initializeGL() { gpu_ = std::make_unique<Gpu>(); }

void TGIS_Control3D::resizeGL(int, int) {}

void TGIS_Control3D::paintGL() {
  if (!gpu_ || !context() || !context()->isValid()) {
    fail();
    return;
  }
  draw(*gpu_, size() * devicePixelRatio());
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

void TGIS_Control3D::mousePressEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(*this, event->button(), event->modifiers(), p.x(), p.y());
  if (event->button() == modeButton_) {
    dragging_ = true;
    dragLast_ = p;
  }
}

void TGIS_Control3D::mouseMoveEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (dragging_ && !mesh_.IsEmpty()) {
    const QPoint d = p - dragLast_;
    dragLast_ = p;
    const TGIS_Point3D t = target();
    const double ex = camera_.X - t.X, ey = camera_.Y - t.Y, ez = camera_.Z - t.Z;
    if (mode_ == TGIS_Viewer3DMode::Zoom) {
      // Dragging down moves away, up moves closer.
      const double k = std::exp(d.y() * 0.01);
      camera_ = {t.X + ex * k, t.Y + ey * k, t.Z + ez * k};
    } else {
      // The map follows the pointer: camera and centre move together, along the view's ground
      // directions.
      const double dist = std::sqrt(ex * ex + ey * ey + ez * ez);
      const double per = dist / std::max(1, height());
      const double flat = std::hypot(ex, ey);
      const double fx = flat > 0 ? -ex / flat : 0, fy = flat > 0 ? -ey / flat : 1;   // forward
      const double mx = -d.x() * per * fy + d.y() * per * fx;
      const double my = d.x() * per * fx + d.y() * per * fy;
      camera_.X += mx;
      camera_.Y += my;
      centre_.X += mx;
      centre_.Y += my;
    }
    update();
  } else if ((options_ & Coordinates) && OnPointerCoordinates) {
    TGIS_Point3D at;
    if (pick(p, at)) OnPointerCoordinates(*this, at);
  }
}

void TGIS_Control3D::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == modeButton_) dragging_ = false;
  if (OnMouseUp) OnMouseUp(*this, event->button(), event->modifiers(), p.x(), p.y());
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
  TGIS_Point3D c = camera_;
  c.Z = delta > 0 ? c.Z * 1.05 : c.Z / 1.05;
  SetCameraPosition(c);
}
