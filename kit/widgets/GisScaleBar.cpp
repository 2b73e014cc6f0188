#include "kit/widgets/GisScaleBar.h"

#include "kit/widgets/GisViewer.h"

#include <QPainter>

#include <cmath>

TGIS_ControlScaleBar::TGIS_ControlScaleBar(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void TGIS_ControlScaleBar::SetViewer(TGIS_ViewerWnd *viewer) {
  if (connection_) disconnect(connection_);
  viewer_ = viewer;
  if (viewer) connection_ = connect(viewer, &TGIS_ViewerWnd::VisibleExtentChanged, this, [this] { Recalculate(); });
  Recalculate();
}

void TGIS_ControlScaleBar::SetUnitsEPSG(int epsg) {
  unitsEpsg_ = epsg;
  Recalculate();
}

namespace {

struct Bar {
  double Meters = 0;
  double Pixels = 0;
  QString Text;
};

// The longest round length that fits into room pixels of metersPerPixel.
Bar layoutBar(double metersPerPixel, double room) {
  Bar b;
  if (!(metersPerPixel > 0) || !std::isfinite(metersPerPixel) || room <= 0) return b;
  const double ground = room * metersPerPixel;
  double step = std::pow(10.0, std::floor(std::log10(ground)));
  for (double f : {5.0, 2.0, 1.0}) {
    if (step * f <= ground) {
      step *= f;
      break;
    }
  }
  b.Meters = step;
  b.Pixels = step / metersPerPixel;
  b.Text = step >= 1000 ? QString::number(step / 1000, 'g', 6) + QStringLiteral(" km")
                        : QString::number(step, 'g', 6) + QStringLiteral(" m");
  return b;
}

// Draws the bar in a rectangle; unit is the size of a screen pixel in the painter's pixels.
void drawBar(QPainter &p, const QRectF &r, const Bar &bar, double unit) {
  if (bar.Pixels <= 0) return;
  const double x0 = r.left() + 10 * unit, y0 = r.bottom() - 12 * unit, h = 6 * unit;
  const double half = bar.Pixels / 2;
  p.fillRect(QRectF(x0, y0, half, h), Qt::black);
  p.fillRect(QRectF(x0 + half, y0, bar.Pixels - half, h), Qt::white);
  p.setPen(QPen(Qt::black, unit));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(x0, y0, bar.Pixels, h));
  p.drawText(QRectF(x0, r.top(), std::max(bar.Pixels, 80 * unit), y0 - 2 * unit - r.top()),
             Qt::AlignLeft | Qt::AlignBottom, bar.Text);
}

} // namespace

void TGIS_ControlScaleBar::Recalculate() {
  barMeters_ = 0;
  barPixels_ = 0;
  barText_.clear();
  if (viewer_ && !viewer_->IsEmpty() && viewer_->Zoom() > 0) {
    // Every system the program uses measures in metres (degrees are taken on the ground), so the
    // unit system only decides how the length is written.
    const Bar b = layoutBar(viewer_->MetersPerUnit() / viewer_->Zoom(), std::max(20, width() - 20));
    barMeters_ = b.Meters;
    barPixels_ = int(std::lround(b.Pixels));
    barText_ = b.Text;
  }
  update();
}

void TGIS_ControlScaleBar::resizeEvent(QResizeEvent *) { Recalculate(); }

void TGIS_ControlScaleBar::paintEvent(QPaintEvent *) {
  if (barPixels_ <= 0) return;
  QPainter p(this);
  drawBar(p, QRectF(rect()), Bar{barMeters_, double(barPixels_), barText_}, 1);
}

void TGIS_ControlScaleBar::PrintTo(QPainter &painter, const QRectF &rect, double dpi) const {
  PrintForMap(painter, rect, dpi, viewer_ && !viewer_->IsEmpty() ? viewer_->Scale() : 0);
}

void TGIS_ControlScaleBar::PrintForMap(QPainter &painter, const QRectF &rect, double dpi, double mapScale) const {
  if (!(mapScale > 0) || !(dpi > 0)) return;
  // Paper metres of a device pixel over the scale give the ground metres of a printed pixel.
  const double unit = dpi / 96.0;
  const Bar b = layoutBar(0.0254 / dpi / mapScale, std::max(20 * unit, rect.width() - 20 * unit));
  QFont font = painter.font();
  font.setPixelSize(std::max(1, int(std::lround(8 * dpi / 72.0))));
  painter.save();
  painter.setFont(font);
  painter.setRenderHint(QPainter::Antialiasing);
  drawBar(painter, rect, b, unit);
  painter.restore();
}
