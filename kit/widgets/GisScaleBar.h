#pragma once
// The scale bar of a viewer: a bar of a round ground length (1, 2 or 5 times a power of ten)
// in metres or kilometres, redrawn whenever the viewer's view changes. Printed, it measures the
// printed map (PrintForMap) or, without one, the viewer's view.
#include "kit/GisPrintable.h"

#include <QPointer>
#include <QWidget>

class TGIS_ViewerWnd;

class TGIS_ControlScaleBar : public QWidget, public TGIS_Printable {
  Q_OBJECT
public:
  explicit TGIS_ControlScaleBar(QWidget *parent = nullptr);

  TGIS_ViewerWnd *Viewer() const { return viewer_; }
  void SetViewer(TGIS_ViewerWnd *viewer);
  // The reference system whose linear unit the bar is measured in; 0 = the viewer's. Systems in
  // degrees measure in metres on the ground.
  int UnitsEPSG() const { return unitsEpsg_; }
  void SetUnitsEPSG(int epsg);

  // The bar as last laid out: its ground length in metres, its length in pixels and its text
  // ("500 m", "2 km"); 0 and empty for an empty map.
  double BarMeters() const { return barMeters_; }
  int BarPixels() const { return barPixels_; }
  QString BarText() const { return barText_; }
  // Lays the bar out for the viewer's present view.
  void Recalculate();

  QSize sizeHint() const override { return {180, 34}; }

  void PrintTo(QPainter &painter, const QRectF &rect, double dpi) const override;
  void PrintForMap(QPainter &painter, const QRectF &rect, double dpi, double mapScale) const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  QPointer<TGIS_ViewerWnd> viewer_;
  QMetaObject::Connection connection_;
  int unitsEpsg_ = 0;
  double barMeters_ = 0;
  int barPixels_ = 0;
  QString barText_;
};
