#pragma once
// The 3D view: the viewer's terrain layer (the raster layer with View3D set) as a lit surface,
// with the viewer's other active layers drawn by the kit's renderer and draped on it.
//
// World coordinates: x, y are map units of the terrain layer's system, taken from the centre of
// its extent; z is (height - lowest height) × height scale. The camera looks at a point at the
// terrain's middle height, at first its centre; its position is given in map coordinates with Z
// as the world z (so multiplying Z moves the camera up and away).
//
// Mouse: a drag with the mode button zooms or moves as the mode says; with Ctrl held it turns
// the view around the point under the pointer (across) and tilts it (up and down). While
// Navigation is on, the navigation control in the top-right corner takes the left button.
#include "kit/GisCamera3D.h"
#include "kit/GisTypes.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Property.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLWidget>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class QPainter;
class TGIS_LayerPixel;

// Modes of the 3D viewer (what a drag with the mode button does): Zoom moves the camera toward
// the centre and away from it; CameraXYZ moves the camera and the centre over the map.
enum class TGIS_Viewer3DMode { CameraXYZ = 0, Zoom = 1 };

// A terrain grid read for the view: Cols × Rows heights (row 0 at the top, NaN for no data)
// over the layer's extent, cell centres as vertices.
struct TGIS_Mesh3D {
  int Cols = 0;
  int Rows = 0;
  TGIS_Extent Extent;
  std::vector<float> Heights;
  float ZMin = 0;
  float ZMax = 0;
  bool IsEmpty() const { return Cols < 2 || Rows < 2; }
  // Map position of vertex (c, r).
  double X(int c) const { return Extent.XMin + (c + 0.5) * Extent.Width() / Cols; }
  double Y(int r) const { return Extent.YMax - (r + 0.5) * Extent.Height() / Rows; }
};

// Triangles the mesh of a view of this size may have (about one per two screen pixels).
int GisMesh3DTriangleBudget(QSize view);
// Reads the terrain decimated so that its surface has at most maxTriangles triangles, never
// finer than the raster itself. Empty when the layer cannot be read.
TGIS_Mesh3D GisMesh3DRead(const TGIS_LayerPixel &layer, int maxTriangles);

// Storage for buffers that are written in full once sized: resizing leaves the new elements
// uninitialised instead of zeroing them first.
template <class T> struct TGIS_Mesh3DAllocator : std::allocator<T> {
  template <class U> struct rebind {
    using other = TGIS_Mesh3DAllocator<U>;
  };
  TGIS_Mesh3DAllocator() = default;
  template <class U> TGIS_Mesh3DAllocator(const TGIS_Mesh3DAllocator<U> &) noexcept {}
  template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
  template <class U, class... A> void construct(U *p, A &&...args) { ::new (static_cast<void *>(p)) U(std::forward<A>(args)...); }
};

// Vertex buffers of a mesh at a height scale: per vertex x, y, z, normal x, y, z, texture u, v
// (u < 0 marks a wall vertex); triangles skip cells with a no-data corner, so holes stay open.
struct TGIS_Mesh3DBuffers {
  std::vector<float, TGIS_Mesh3DAllocator<float>> Vertices;
  std::vector<uint32_t, TGIS_Mesh3DAllocator<uint32_t>> Indices;
  int Threads = 1;   // threads the buffers were built on
  size_t Triangles() const { return Indices.size() / 3; }
};
inline constexpr int GIS_MESH3D_STRIDE = 8;
TGIS_Mesh3DBuffers GisMesh3DBuffers(const TGIS_Mesh3D &mesh, double heightScale, bool walls);

class TGIS_Control3D : public QOpenGLWidget {
  Q_OBJECT
public:
  // Display options; navigation, pointer coordinates with height, lights, scalings and walls are
  // on by default, the others are kept as switches.
  enum Option : unsigned {
    Navigation = 1u << 0,
    Coordinates = 1u << 1,
    ReferencePoint = 1u << 2,
    Lights = 1u << 3,
    FrameModes = 1u << 4,
    Scalings = 1u << 5,
    Floods = 1u << 6,
    Walls = 1u << 7,
    AllOptions = 0xFFu,
  };

  explicit TGIS_Control3D(QWidget *parent = nullptr);
  ~TGIS_Control3D() override;

  // The viewer whose layers are shown (not owned; a viewer that goes away unbinds itself).
  void SetViewer(TGIS_ViewerWnd *viewer);
  TGIS_ViewerWnd *Viewer() const { return viewer_; }

  unsigned Options() const { return options_; }
  void SetOptions(unsigned options);
  MIRVALO_PROPERTY(TGIS_Viewer3DMode, Mode, mode_)
  MIRVALO_PROPERTY(Qt::MouseButton, ModeMouseButton, modeButton_)
  // Height scale (1 = true heights).
  double ScaleZ() const { return scaleZ_; }
  void SetScaleZ(double scale);

  TGIS_Point3D CameraPosition() const { return camera_.Eye(); }
  // The camera keeps looking at its target from there, within its limits.
  void SetCameraPosition(const TGIS_Point3D &pos);
  const TGIS_Camera3D &Camera() const { return camera_; }
  QColor Background() const { return background_; }

  // Reads the terrain and draws the drape again (after layers or the view changed); the
  // camera goes back to its start position when the terrain itself changed.
  void UpdateWholeMap();
  // The mesh as read for the present size.
  const TGIS_Mesh3D &Mesh() const { return mesh_; }
  const QImage &Drape() const { return drape_; }

  // Where a map point at a terrain height appears in a view of the size (pixels from top-left).
  QPointF Project(const TGIS_Point3D &mapPoint, QSize size) const;
  // The view drawn off-screen into an image of the size; null when no OpenGL context can be
  // made (Failure() says so then).
  QImage RenderImage(QSize size);

  // Whether an OpenGL context can be made on this machine (software rendering counts).
  static bool OpenGLAvailable();
  // The message when the view cannot be shown; empty while it can.
  QString Failure() const { return failure_; }
  // Told once when the view finds it cannot draw (no OpenGL context).
  std::function<void(TGIS_Control3D &, const QString &message)> OnFailure;

  // Wheel: delta > 0 for a forward turn; set handled to keep the control's own step out.
  std::function<void(TGIS_Control3D &, int delta, bool &handled)> OnMouseWheel;
  std::function<void(TGIS_Control3D &, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
  std::function<void(TGIS_Control3D &, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
  // Pointer position on the terrain (map coordinates and height) while Coordinates is on.
  std::function<void(TGIS_Control3D &, const TGIS_Point3D &)> OnPointerCoordinates;

protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeGL(int w, int h) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  struct Gpu;
  QMatrix4x4 matrix(QSize size) const;
  QVector3D world(const TGIS_Point3D &mapPoint) const;
  double middleHeight() const;
  double groundAt(double x, double y) const;
  void homeCamera();
  void readTerrain(QSize size);
  void drawDrape();
  void fail();
  void draw(Gpu &gpu, QSize size);
  bool pick(QPoint pos, TGIS_Point3D &out);
  void setHover(TGIS_Navigation3DAction hover);
  void paintOverlay(QPainter &painter, QSize size) const;

  QPointer<TGIS_ViewerWnd> viewer_;
  unsigned options_ = Navigation | Coordinates | Lights | Scalings | Walls;
  TGIS_Viewer3DMode mode_ = TGIS_Viewer3DMode::CameraXYZ;
  Qt::MouseButton modeButton_ = Qt::LeftButton;
  double scaleZ_ = 1;
  TGIS_Camera3D camera_;
  QColor background_{200, 220, 240};
  TGIS_Mesh3D mesh_;
  TGIS_Mesh3DBuffers buffers_;
  QString terrainPath_;
  QImage drape_;
  unsigned revision_ = 0;   // of the buffers and drape, for the GPU copies
  std::unique_ptr<Gpu> gpu_;
  QString failure_;
  enum class Drag { None, Mode, Orbit, Ring };
  Drag drag_ = Drag::None;
  QPoint dragLast_;
  TGIS_Point pivot_;              // of an orbit, map x, y
  bool navigationPress_ = false;  // the left button went down on the navigation control
  TGIS_Navigation3DAction hover_ = TGIS_Navigation3DAction::None;
};
