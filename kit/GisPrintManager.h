#pragma once
// Printing a page from a print template (GisPrintTemplate.h): boxes in the file's order, the
// maps drawn as vectors at the device's resolution, scale bars, legends, pictures and texts, in
// that order. The page is what the painter's device covers (a printer's printable area, a PDF
// writer's page), in its size and orientation.
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>

class QPagedPaintDevice;
class QPainter;
class TGIS_TemplatePrint;

// Where a map lands on a page and what it shows there.
struct TGIS_PrintedMap {
  QRectF Rect;          // the map box, device pixels
  TGIS_Extent Extent;   // the ground the whole box covers (square pixels, centred on the map's extent)
  double Scale = 0;     // kit scale of the printed map (1e-4 = 1:10 000); 0 for an empty map
};

class TGIS_PrintManager {
public:
  explicit TGIS_PrintManager(TGIS_TemplatePrint *templatePrint = nullptr);

  MIRVALO_PROPERTY(TGIS_TemplatePrint *, Template, template_)

  // Reads the pictures of the template; throws EGIS_Exception when there is no template or a
  // picture cannot be read. Print does this first, so a page is never left half drawn.
  void Prepare();
  // Prints one page on a device.
  void Print(QPagedPaintDevice &device);
  // Draws the page on an active painter whose device is the page.
  void Print(QPainter &painter);
  // Writes the page as a PDF file of A4 paper in an orientation (written beside the target and
  // moved into place only when complete). Throws EGIS_Exception when it cannot be written.
  void ExportToPDF(const QString &path, QPageLayout::Orientation orientation = QPageLayout::Portrait);
  // The same on a paper of a size, the page covering the whole sheet.
  void ExportToPDF(const QString &path, const QPageSize &paper, QPageLayout::Orientation orientation);

  // Where map i of the template lands on a page of a size in device pixels at a resolution.
  TGIS_PrintedMap PrintedMap(int i, const QSizeF &page, double dpi) const;
  // Drawing errors of the maps' layers on the last page, as "layer: message" lines.
  const QStringList &Errors() const { return errors_; }
  // How long a page waits for web maps to fetch what its maps lack (0: not at all); the web
  // layers still incomplete on the last page, as "caption: reason" lines.
  int TileWaitMs() const { return tileWaitMs_; }
  void SetTileWaitMs(int ms) { tileWaitMs_ = std::max(0, ms); }
  const QStringList &MissingTiles() const { return missingTiles_; }

private:
  TGIS_TemplatePrint &checkedTemplate() const;
  void printPrepared(QPagedPaintDevice &device);
  void drawPage(QPainter &painter);
  TGIS_TemplatePrint *template_;
  std::map<int, QImage> pictures_;
  QStringList errors_;
  QStringList missingTiles_;
  int tileWaitMs_;
};
