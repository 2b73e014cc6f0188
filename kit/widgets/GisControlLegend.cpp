/*
 * Shows the viewer's layers as a scrollable legend in which a click can select a layer or collapse
 * it. The layout is not cached: sizing, painting, hit testing and pictures each build it afresh
 * from the viewer and the options. Its sizes are at 96 dpi, and the factor dpi() / 96 converts
 * them to widget pixels. Viewer signals connected in SetViewer lead to refresh(), which resets the
 * scroll ranges and repaints.
 */
#include "kit/widgets/GisControlLegend.h"

#include "kit/GisLayer.h"
#include "kit/widgets/GisViewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

TGIS_ControlLegend::TGIS_ControlLegend(QWidget *parent) : QAbstractScrollArea(parent) {
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

// Qt would cut these connections only in the QObject destructor, after this class's members are
// gone; cutting them here keeps a late signal from running a handler on destroyed members.
TGIS_ControlLegend::~TGIS_ControlLegend() {
  for (const auto &c : connections_) disconnect(c);
}

void TGIS_ControlLegend::SetViewer(TGIS_ViewerWnd *viewer) {
  for (const auto &c : connections_) disconnect(c);
  connections_.clear();
  viewer_ = viewer;
  selected_ = nullptr;
  if (viewer) {
    connections_.push_back(connect(viewer, &TGIS_ViewerWnd::LayersChanged, this, [this] {
      // A layer that left the viewer may be freed: forget it before anything can follow it.
      if (selected_ && (!viewer_ || viewer_->IndexOf(selected_) < 0)) select(nullptr);
      refresh();
    }));
    connections_.push_back(connect(viewer, &TGIS_ViewerWnd::VisibleExtentChanged, this, [this] { refresh(); }));
    connections_.push_back(connect(viewer, &TGIS_ViewerWnd::FrameDrawn, this, [this] { refresh(); }));
  }
  refresh();
}

void TGIS_ControlLegend::SetMode(TGIS_ControlLegendMode mode) {
  mode_ = mode;
  refresh();
}

void TGIS_ControlLegend::SetOptions(TGIS_ControlLegendOptions options) {
  options_ = options;
  // Goes through select() so that listeners hear that the selection is gone.
  if (!options_.testFlag(TGIS_ControlLegendOption::AllowSelect)) select(nullptr);
  refresh();
}

TGIS_Layer *TGIS_ControlLegend::SelectedLayer() const {
  return selected_ && viewer_ && viewer_->IndexOf(selected_) >= 0 ? selected_ : nullptr;
}

// The early return means SelectedLayerChanged is emitted only on a real change; clicking the
// selected layer again is silent.
void TGIS_ControlLegend::select(TGIS_Layer *layer) {
  if (layer == selected_) return;
  selected_ = layer;
  viewport()->update();
  emit SelectedLayerChanged(layer);
}

double TGIS_ControlLegend::dpi() const {
  const int d = logicalDpiX();
  return d > 0 ? d : 96;
}

TGIS_LegendLayout TGIS_ControlLegend::Layout() const {
  TGIS_LegendOptions o;
  o.Params = options_.testFlag(TGIS_ControlLegendOption::AllowParams);
  o.SubLayers = options_.testFlag(TGIS_ControlLegendOption::ShowSubLayers);
  o.ExpandBoxes = options_.testFlag(TGIS_ControlLegendOption::AllowExpand);
  std::vector<TGIS_LegendItem> items;
  if (viewer_) items = GisLegendItems(*viewer_, o);
  return TGIS_LegendLayout(std::move(items), font(), o.ExpandBoxes);
}

// At 144 dpi the factor is 1.5, so a 200 × 400 layout needs 300 × 600 pixels; in a 250 × 500
// viewport the bars then run to 50 and 100. Content that fits gives a range of 0. Sizes are
// rounded up so the last partial pixel can be reached.
void TGIS_ControlLegend::refresh() {
  const QSizeF size = Layout().Size() * (dpi() / 96.0);
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.width())) - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.height())) - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  viewport()->update();
}

void TGIS_ControlLegend::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  refresh();
}

void TGIS_ControlLegend::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  const TGIS_LegendLayout layout = Layout();
  const double k = dpi() / 96.0;
  const QSizeF size = layout.Size() * k;
  TGIS_LegendLayout::Look look;
  look.Selected = SelectedLayer();
  look.Text = palette().color(QPalette::Text);
  look.Highlight = palette().color(QPalette::Highlight);
  look.HighlightedText = palette().color(QPalette::HighlightedText);
  // Scrolling moves the drawing origin up and left; mousePressEvent adds the same offsets back.
  const QPointF origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  layout.Draw(p, QRectF(origin, size), dpi(), look);
}

void TGIS_ControlLegend::mousePressEvent(QMouseEvent *event) {
  QAbstractScrollArea::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Undoes scroll and then scale to get layout coordinates: at 144 dpi, a click at y 50 with the
  // bar at 100 is (50 + 100) / 1.5 = 100.
  const double k = dpi() / 96.0;
  const QPointF at((event->position().x() + horizontalScrollBar()->value()) / k,
                   (event->position().y() + verticalScrollBar()->value()) / k);
  const TGIS_LegendLayout layout = Layout();
  const int row = layout.RowAt(at);
  if (row < 0) return;
  const TGIS_LegendLayout::Row &r = layout.Rows()[size_t(row)];
  // The box is tested before selection, so a click on it toggles the layer without selecting it.
  if (options_.testFlag(TGIS_ControlLegendOption::AllowExpand) && r.Box.contains(at)) {
    r.Item.Layer->SetCollapsed(!r.Item.Layer->Collapsed());
    refresh();
    return;
  }
  if (options_.testFlag(TGIS_ControlLegendOption::AllowSelect)) select(r.Item.Layer);
}

QImage TGIS_ControlLegend::Picture() const {
  const TGIS_LegendLayout layout = Layout();
  const double k = dpi() / 96.0;
  // At least one pixel each way, because an empty legend would otherwise give a null image that
  // cannot be painted on.
  const QSize size(std::max(1, int(std::ceil(layout.Size().width() * k))),
                   std::max(1, int(std::ceil(layout.Size().height() * k))));
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  layout.Draw(p, QRectF(QPointF(0, 0), QSizeF(size)), dpi());
  p.end();
  return img;
}

// Takes the target's resolution from the caller, since the widget's own dpi() does not apply to a
// printer.
void TGIS_ControlLegend::PrintTo(QPainter &painter, const QRectF &rect, double dpi) const {
  Layout().Draw(painter, rect, dpi);
}
