#pragma once
// What a page item needs of a control that can be printed: the legend and the scale bar draw
// themselves into a rectangle of a page, at the page's resolution, not as a copy of the screen.
#include <QRectF>

class QPainter;

class TGIS_Printable {
public:
  virtual ~TGIS_Printable() = default;
  // Draws into rect (painter units are device pixels of a device of dpi dots per inch). Sizes
  // given in points or twips scale with dpi, so the printed item looks as on screen, only finer.
  virtual void PrintTo(QPainter &painter, const QRectF &rect, double dpi) const = 0;
  // The same beside a printed map of a kit scale (1e-4 = 1:10 000), for items that measure the
  // map (the scale bar); the others print as PrintTo.
  virtual void PrintForMap(QPainter &painter, const QRectF &rect, double dpi, double mapScale) const {
    (void)mapScale;
    PrintTo(painter, rect, dpi);
  }
};
