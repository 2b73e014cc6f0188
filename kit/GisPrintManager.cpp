/*
 * Lays the items of a print template out on one page and paints them kind by kind, so a later kind
 * covers an earlier one. Printing and PDF export both start with Prepare, which loads the pictures
 * into a map keyed by item number. drawPage then takes size and resolution from the painter's
 * device and turns item positions into device pixels. Maps go through a renderer over the viewer's
 * layers, and PrintedMap supplies their ground extent as well as the scale that the scale bars
 * show.
 */
#include "kit/GisPrintManager.h"

#include "kit/GisException.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerFetching.h"
#include "kit/GisPrintTemplate.h"
#include "kit/GisPrintable.h"
#include "kit/GisRenderer.h"
#include "kit/GisViewerBase.h"
#include "kit/GisViewerBmp.h"

#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace {

constexpr double kMetersPerInch = 0.0254;
// Fine enough for text and raster layers on paper; vectors stay vectors whatever it is.
constexpr int kPdfResolution = 300;

// A map box in whole device pixels, so that the map's pixels are square and match the frame.
QRect mapBox(const QRectF &r) {
  // Position and size are rounded separately, so the size does not depend on where the box lies:
  // left 10.4 and width 100.3 give 10 and 100.
  return QRect(int(std::lround(r.left())), int(std::lround(r.top())), int(std::lround(r.width())),
               int(std::lround(r.height())));
}

// The pointers reach into the template's own list, so they hold until another template text is
// set.
std::vector<const TGIS_TemplateItem *> itemsOf(const TGIS_TemplatePrint &t, TGIS_TemplateItemKind kind) {
  std::vector<const TGIS_TemplateItem *> out;
  for (const TGIS_TemplateItem &i : t.Items())
    if (i.Kind == kind) out.push_back(&i);
  return out;
}

} // namespace

TGIS_TemplatePrint &TGIS_PrintManager::checkedTemplate() const {
  if (!template_) throw EGIS_Exception(QStringLiteral("The print manager has no template"));
  return *template_;
}

void TGIS_PrintManager::Prepare() {
  const TGIS_TemplatePrint &t = checkedTemplate();
  pictures_.clear();
  for (const TGIS_TemplateItem *g : itemsOf(t, TGIS_TemplateItemKind::Graphic)) {
    QImageReader reader(g->Path);
    // Turns photos that carry an orientation tag upright; without it they would print as stored.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
      throw EGIS_Exception(QStringLiteral("Cannot read the picture %1 of the print template (line %2): %3")
                               .arg(g->Path, QString::number(g->Line), reader.errorString()));
    pictures_[g->Index] = std::move(img);
  }
}

TGIS_PrintManager::TGIS_PrintManager(TGIS_TemplatePrint *templatePrint)
    : template_(templatePrint), tileWaitMs_(kGisTileWaitMs) {}

TGIS_PrintedMap TGIS_PrintManager::PrintedMap(int i, const QSizeF &page, double dpi) const {
  const TGIS_TemplatePrint &t = checkedTemplate();
  TGIS_PrintedMap m;
  const TGIS_TemplateItem *item = t.Item(TGIS_TemplateItemKind::Map, i);
  if (!item) return m;
  const QRect box = mapBox(item->Rect(page, dpi));
  m.Rect = box;
  const TGIS_Extent e = t.MapExtent(i);
  // A point has no size to derive a zoom from, so the result keeps its box but gets no extent. An
  // extent flat in one direction still works, because the other side sets the zoom.
  if (box.isEmpty() || e.IsEmpty() || (e.Width() <= 0 && e.Height() <= 0)) return m;
  // The whole extent fits into the box; the box's other side shows more of the ground around it.
  const double zoom = std::min(e.Width() > 0 ? box.width() / e.Width() : HUGE_VAL,
                               e.Height() > 0 ? box.height() / e.Height() : HUGE_VAL);
  const double cx = (e.XMin + e.XMax) / 2, cy = (e.YMin + e.YMax) / 2;
  // Zoom is in pixels per map unit. A 600 by 400 box and a 300 by 100 extent give min(2, 4) = 2,
  // so the half sizes are 150 and 100 and the box covers 300 by 200 units.
  const double hw = box.width() / zoom / 2, hh = box.height() / zoom / 2;
  m.Extent = TGIS_Extent{cx - hw, cy - hh, cx + hw, cy + hh};
  const TGIS_ViewerBase *viewer = t.GIS_Viewer();
  // Paper metres per pixel over ground metres per pixel: at 300 dpi, zoom 2 and one metre per unit
  // this is 0.0000847 / 0.5, about 1:5900.
  if (viewer && !viewer->IsEmpty() && viewer->MetersPerUnit() > 0)
    m.Scale = (kMetersPerInch / dpi) / (viewer->MetersPerUnit() / zoom);
  return m;
}

void TGIS_PrintManager::Print(QPagedPaintDevice &device) {
  Prepare();
  printPrepared(device);
}

// Expects Prepare to have run. ExportToPDF comes here directly so that the pictures are not read
// twice.
void TGIS_PrintManager::printPrepared(QPagedPaintDevice &device) {
  QPainter painter;
  if (!painter.begin(&device)) throw EGIS_Exception(QStringLiteral("Cannot start printing the page"));
  drawPage(painter);
  painter.end();
}

void TGIS_PrintManager::Print(QPainter &painter) {
  if (!painter.isActive() || !painter.device()) throw EGIS_Exception(QStringLiteral("No page to print on"));
  Prepare();
  drawPage(painter);
}

void TGIS_PrintManager::drawPage(QPainter &painter) {
  const TGIS_TemplatePrint &t = checkedTemplate();
  errors_.clear();
  missingTiles_.clear();
  const QPaintDevice &dev = *painter.device();
  // Without a resolution, lengths in inches would shrink to nothing, hence the fallback. The
  // horizontal value serves both axes.
  const double dpi = dev.logicalDpiX() > 0 ? dev.logicalDpiX() : 96;
  const QSizeF page(dev.width(), dev.height());

  // Pairs with the restore at the end, which gives the caller's painter back its font, pen and
  // render hints.
  painter.save();
  for (const TGIS_TemplateItem *b : itemsOf(t, TGIS_TemplateItemKind::Box)) {
    const QRectF r = b->Rect(page, dpi);
    if (!r.isEmpty()) painter.fillRect(r, b->Color);
  }

  for (const TGIS_TemplateItem *m : itemsOf(t, TGIS_TemplateItemKind::Map)) {
    const TGIS_PrintedMap pm = PrintedMap(m->Index, page, dpi);
    TGIS_ViewerBase *viewer = t.GIS_Viewer();
    if (pm.Rect.isEmpty() || !viewer) continue;
    const QRect box = pm.Rect.toRect();
    // A box without an extent means there is nothing to show; the frame becomes plain white.
    if (pm.Extent.IsEmpty()) {
      painter.fillRect(box, Qt::white);
      continue;
    }
    // Web maps fetch their tiles at the page's resolution first, drawn off the page.
    std::vector<TGIS_Layer *> webs;
    for (TGIS_Layer *l : viewer->Layers())
      if (dynamic_cast<TGIS_LayerFetching *>(l)) webs.push_back(l);
    if (!webs.empty() && tileWaitMs_ > 0) {
      QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
      QPainter off(&scratch);
      // The one-pixel image just gives the painter a target. The frame has the same size, extent
      // and resolution as the one drawn on the page below, so both passes need the same tiles.
      missingTiles_ << GisDrawWaitingForTiles(webs, [&] {
        TGIS_Renderer r;
        r.Begin(viewer->MakeFrame(&off, box.size(), pm.Extent, dpi), webs);
        r.Run();
      }, tileWaitMs_);
    }
    painter.save();
    // The frame is made from the box size alone, so the origin has to move to the box's corner.
    painter.translate(box.topLeft());
    TGIS_Renderer renderer;
    renderer.OnPaintException = [this](TGIS_Layer &layer, const QString &message) {
      errors_ << layer.Name() + QStringLiteral(": ") + message;
    };
    renderer.Begin(viewer->MakeFrame(&painter, box.size(), pm.Extent, dpi), viewer->Layers());
    renderer.Run();
    painter.restore();
  }

  for (const TGIS_TemplateItem *s : itemsOf(t, TGIS_TemplateItemKind::Scale)) {
    const TGIS_Printable *bar = t.Scale(s->Index);
    const QRectF r = s->Rect(page, dpi);
    if (!bar || r.isEmpty()) continue;
    // A scale bar measures its own map, or the first one.
    const int map = t.Item(TGIS_TemplateItemKind::Map, s->Index) ? s->Index : 1;
    painter.save();
    // When map 1 is absent too, PrintedMap returns its default and the bar receives scale 0.
    bar->PrintForMap(painter, r, dpi, PrintedMap(map, page, dpi).Scale);
    painter.restore();
  }

  for (const TGIS_TemplateItem *l : itemsOf(t, TGIS_TemplateItemKind::Legend)) {
    const TGIS_Printable *legend = t.Legend(l->Index);
    const QRectF r = l->Rect(page, dpi);
    if (!legend || r.isEmpty()) continue;
    painter.save();
    legend->PrintTo(painter, r, dpi);
    painter.restore();
  }

  for (const TGIS_TemplateItem *g : itemsOf(t, TGIS_TemplateItemKind::Graphic)) {
    const QRectF r = g->Rect(page, dpi);
    const auto pic = pictures_.find(g->Index);
    if (r.isEmpty() || pic == pictures_.end()) continue;
    // A 400 by 200 picture in a 100 by 100 box becomes 100 by 50, then is centred.
    QSizeF size = QSizeF(pic->second.size()).scaled(r.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(r.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, pic->second);
  }

  for (const TGIS_TemplateItem *x : itemsOf(t, TGIS_TemplateItemKind::Text)) {
    const QRectF r = x->Rect(page, dpi);
    const QString text = t.Text(x->Index);
    if (r.isEmpty() || text.isEmpty()) continue;
    QFont font = x->FontName.isEmpty() ? QFont() : QFont(x->FontName);
    // A pixel size ties the text to the same dpi as the boxes: 10 points at 300 dpi are 41.67, so
    // 42 pixels. The lower bound is there because Qt does not accept a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(x->FontSize * dpi / 72.0))));
    font.setBold(x->Bold);
    font.setItalic(x->Italic);
    font.setUnderline(x->Underline);
    font.setStrikeOut(x->StrikeOut);
    painter.setFont(font);
    painter.setPen(x->Color);
    painter.drawText(r, int(x->Align | Qt::AlignTop) | Qt::TextWordWrap, text);
  }
  painter.restore();
}

void TGIS_PrintManager::ExportToPDF(const QString &path, QPageLayout::Orientation orientation) {
  ExportToPDF(path, QPageSize(QPageSize::A4), orientation);
}

void TGIS_PrintManager::ExportToPDF(const QString &path, const QPageSize &paper, QPageLayout::Orientation orientation) {
  // Runs before the file is opened, so a missing template or picture fails before any output is
  // started.
  Prepare();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw EGIS_Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  {
    // The block destroys the writer before the commit, when the PDF must be complete. If drawing
    // throws, the file goes out of scope uncommitted and an existing target stays as it was.
    QPdfWriter writer(&file);
    writer.setResolution(kPdfResolution);
    writer.setPageLayout(QPageLayout(paper, orientation, QMarginsF(0, 0, 0, 0)));
    printPrepared(writer);
  }
  if (!file.commit()) throw EGIS_Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}
