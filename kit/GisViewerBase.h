#pragma once
// Map viewers: the layer list, reference system and view arithmetic shared by the window viewer
// (TGIS_ViewerWnd, a Qt widget) and the bitmap viewer without a window (GisViewerBmp.h).
//
// View: the viewer shows its centre at the middle of its client area at Zoom pixels per map
// unit; pixels are square. Screen coordinates have (0, 0) at the top-left corner of the client
// area, y downwards. Scale is a fraction of the ground (1e-4 = 1:10 000) from the zoom, the
// pixel density (DPI) and the ground metres of a map unit (degrees count 111 319.49 m); it is
// 0 for an empty map.
//
// Layers: the list is in drawing order (the first is drawn first, at the bottom). Names are
// unique within a viewer, compared without regard to case. Every viewer, window or bitmap, owns
// the layers given to it as std::unique_ptr and frees them on Delete and Close and when it is
// destroyed; a layer added with AddBorrowed stays its caller's and is never freed by the viewer.
// Remove hands an owned layer back without freeing it.
//
// Reference system: the viewer's system (none by default) is the system of its extents and
// screen conversions; layers in another system are converted while drawing. A layer without a
// system, or either side being "none", is drawn as it is.
#include "kit/GisDraw.h"
#include "kit/GisRenderer.h"
#include "kit/GisTypes.h"
#include "platform/Exception.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TGIS_CSCoordinateSystem;
class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_Shape;

class EGIS_ViewerException : public Exception {
public:
  using Exception::Exception;
};

class TGIS_ViewerBase {
public:
  TGIS_ViewerBase();
  virtual ~TGIS_ViewerBase();
  Q_DISABLE_COPY(TGIS_ViewerBase)

  // ---- layers
  int Count() const { return int(layers_.size()); }
  TGIS_Layer *Items(int index) const { return layers_.at(size_t(index)); }
  const std::vector<TGIS_Layer *> &Layers() const { return layers_; }
  bool IsEmpty() const { return layers_.empty(); }
  // Appends a layer at the top and takes it. An active layer that is not open is opened first; a
  // layer whose name is already in the viewer is refused with EGIS_ViewerException. When Add
  // throws (refused, or Open failed) the caller keeps the layer. A window viewer also refuses a
  // layer that another window viewer holds. The first layer of an empty viewer sets the visible
  // extent to the full extent.
  template <class T>
  T *Add(std::unique_ptr<T> &&layer) {
    checkAdd(layer.get());
    T *raw = layer.get();
    attach(*raw, std::move(layer));
    return raw;
  }
  // The same for a layer the caller keeps owning; it must outlive its place in the viewer.
  void AddBorrowed(TGIS_Layer &layer);
  // The layer of a name (case-insensitive), or null.
  TGIS_Layer *Get(const QString &name) const;
  int IndexOf(const TGIS_Layer *layer) const;
  // Removes the layer of a name and frees it when the viewer owns it. False when there is none.
  bool Delete(const QString &name);
  // Takes a layer out of the list without freeing it; the caller owns it from then on (the
  // pointer is null when the viewer does not hold it or only borrows it).
  std::unique_ptr<TGIS_Layer> Remove(TGIS_Layer *layer);
  // Moves a layer to a position of the drawing order (clamped); Count() - 1 is the top.
  void Move(TGIS_Layer *layer, int index);
  void MoveToTop(TGIS_Layer *layer) { Move(layer, Count() - 1); }
  // Removes every layer, freeing those the viewer owns; the system stays.
  void Close();

  // ---- reference system
  std::shared_ptr<TGIS_CSCoordinateSystem> CS() const { return cs_; }
  // Changes the system; the visible extent is converted so that the same ground stays in view.
  void SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs);
  // 0 sets the "none" placeholder.
  void SetCSByEPSG(int epsg);
  double MetersPerUnit() const;

  // ---- extents and view
  // The union of the layers' extents in the viewer's system (empty for an empty map).
  TGIS_Extent Extent() const;
  // A layer's extent converted into the viewer's system.
  TGIS_Extent LayerProjectedExtent(const TGIS_Layer &layer) const;
  TGIS_Extent VisibleExtent() const;
  // Shows the whole of an extent, centred; ignored when it is empty.
  void SetVisibleExtent(const TGIS_Extent &extent);
  void FullExtent();
  double Zoom() const { return zoom_; }
  // Pixels per map unit; values that are not positive and finite are ignored.
  void SetZoom(double zoom);
  // Zooms by a factor (2 = in) keeping the map point under the pixel where it is.
  void ZoomBy(double factor, const QPoint &pixel);
  TGIS_Point Center() const { return centre_; }
  void SetCenter(const TGIS_Point &point);
  void Center(const TGIS_Point &point) { SetCenter(point); }
  double Scale() const;
  void SetScale(double scale);
  // "1:50 000" (blank as thousands separator); empty for an empty map.
  QString ScaleAsText() const;

  QPointF MapToScreenF(const TGIS_Point &point) const;
  QPoint MapToScreen(const TGIS_Point &point) const;
  TGIS_Point ScreenToMap(const QPointF &pixel) const;
  TGIS_Point ScreenToMap(const QPoint &pixel) const { return ScreenToMap(QPointF(pixel)); }
  QRect MapToScreenRect(const TGIS_Extent &extent) const;
  TGIS_Extent ScreenToMapRect(const QRect &rect) const;

  // Asks for the whole map to be drawn again (a window viewer repaints; a bitmap draws on demand).
  virtual void InvalidateWholeMap() {}
  // Asks for the part of the map within an extent to be drawn again.
  virtual void InvalidateExtent(const TGIS_Extent &) { InvalidateWholeMap(); }

  // The client area in pixels and its pixel density.
  virtual QSize ClientSize() const = 0;
  virtual double PPI() const = 0;

  // Selection look; Width in pixels, Transparency as opacity percent.
  const TGIS_SelectionLook &SelectionLook() const { return selection_; }
  void SetSelectionOutlineOnly(bool on) { selection_.OutlineOnly = on; selectionChanged(); }
  void SetSelectionWidth(int width) { selection_.Width = width; selectionChanged(); }
  void SetSelectionTransparency(int percent) { selection_.Transparency = percent; selectionChanged(); }
  void SetSelectionColor(TGIS_Color color) { selection_.Color = color; selectionChanged(); }

  // Drawing errors of layers; the frame goes on without the layer.
  std::function<void(TGIS_Layer &layer, const QString &message)> OnPaintException;

  // The frame description of the current view for a target image (used by both viewers).
  TGIS_Renderer::Frame MakeFrame(QImage *image, const TGIS_Extent &extent, double dpi) const;
  // The same for a painter target of a size in pixels (a printed page's map box).
  TGIS_Renderer::Frame MakeFrame(QPainter *painter, const QSize &size, const TGIS_Extent &extent, double dpi) const;

protected:
  // Hooks for the subclasses. checkAttach throws EGIS_ViewerException to refuse a layer.
  virtual void checkAttach(const TGIS_Layer &) const {}
  virtual void layerAttached(TGIS_Layer &) {}
  virtual void layerDetached(TGIS_Layer &) {}
  virtual void layersChanged() {}
  virtual void viewChanged() {}
  virtual void selectionChanged() {}

private:
  // What Add refuses, before anything changes (the layer is opened when active).
  void checkAdd(TGIS_Layer *layer);
  // Puts a checked layer at the top; the viewer frees it when it is given as own.
  void attach(TGIS_Layer &layer, std::unique_ptr<TGIS_Layer> own);
  // Takes the layer out of the list; the viewer's own layer is handed back, a borrowed one gives null.
  std::unique_ptr<TGIS_Layer> detach(size_t index);

  // The layers by case-folded name, the first in drawing order for a name, as of the rename
  // count namesAt_ (GisLayerRenames) it was last found good at.
  TGIS_Layer *findByName(const QString &name) const;
  void namesForget() const {
    namesMade_ = false;
    names_.clear();
  }

  mutable std::unordered_map<QString, TGIS_Layer *> names_;
  mutable bool namesMade_ = false;
  mutable uint64_t namesAt_ = 0;
  // Drawing order, bottom first; the layers the viewer owns are held in owned_ as well.
  std::vector<TGIS_Layer *> layers_;
  std::vector<std::unique_ptr<TGIS_Layer>> owned_;
  std::shared_ptr<TGIS_CSCoordinateSystem> cs_;
  TGIS_Point centre_;
  double zoom_ = 1;
  TGIS_SelectionLook selection_;
};
