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

void TGIS_ControlScaleBar::Recalculate() {
  barMeters_ = 0;
  barPixels_ = 0;
  barText_.clear();
  if (viewer_ && !viewer_->IsEmpty() && viewer_->Zoom() > 0) {
    // Every system the program uses measures in metres (degrees are taken on the ground), so the
    // unit system only decides how the length is written.
    const double metersPerPixel = viewer_->MetersPerUnit() / viewer_->Zoom();
    const double room = std::max(20, width() - 20) * metersPerPixel;
    double step = std::pow(10.0, std::floor(std::log10(room)));
    for (double f : {5.0, 2.0, 1.0}) {
      if (step * f <= room) {
        step *= f;
        break;
      }
    }
    barMeters_ = step;
    barPixels_ = int(std::lround(step / metersPerPixel));
    barText_ = step >= 1000 ? QString::number(step / 1000, 'g', 6) + QStringLiteral(" km")
                            : QString::number(step, 'g', 6) + QStringLiteral(" m");
  }
  update();
}

void TGIS_ControlScaleBar::resizeEvent(QResizeEvent *) { Recalculate(); }

void TGIS_ControlScaleBar::paintEvent(QPaintEvent *) {
  if (barPixels_ <= 0) return;
  QPainter p(this);
  const int x0 = 10, y0 = height() - 12, h = 6;
  const int half = barPixels_ / 2;
  p.fillRect(QRect(x0, y0, half, h), Qt::black);
  p.fillRect(QRect(x0 + half, y0, barPixels_ - half, h), Qt::white);
  p.setPen(Qt::black);
  p.drawRect(QRect(x0, y0, barPixels_, h));
  p.drawText(QRect(x0, 0, std::max(barPixels_, 80), y0 - 2), Qt::AlignLeft | Qt::AlignBottom, barText_);
}
