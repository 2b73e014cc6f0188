/*
 * Turns map layers into legend rows and paints them. Layers are first flattened into a list of
 * items, the layout then gives each item a place in 96 dpi units, and drawing scales those rows to
 * the target resolution. Rows keep only a layer pointer and a section index, and styles are read
 * again while painting, so the layers must outlive the layout. Swatches are made by running small
 * sample shapes through the shape renderer. The list of sub-layer listers is shared by all callers
 * and guarded by a mutex.
 */
#include "kit/GisLegend.h"

#include "kit/GisDraw.h"
#include "kit/GisLabels.h"
#include "kit/GisLayer.h"
#include "kit/GisParams.h"
#include "kit/GisRenderer.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Base units of a layout.
constexpr double kBaseDpi = 96;
constexpr double kMargin = 4;
constexpr double kBox = 9;
constexpr double kIndent = 14;      // one level; also the room of the expand box
constexpr double kSwatchW = 24;
constexpr double kSwatchH = 14;
constexpr double kGap = 4;
// Sizes taken from fields have no value in a legend: swatches draw them at these (pixels).
constexpr int kFieldMarker = 10;
constexpr int kFieldLine = 3;
constexpr int kFieldOutline = 1;
} // namespace

bool GisSectionShowsLegend(const TGIS_ParamsSectionVector &s) {
  return s.Area.ShowLegend || s.Line.ShowLegend || s.Marker.ShowLegend || s.Labels.ShowLegend;
}

namespace {
// The style sections of a layer that the legend lists, as (index, section, swatch).
template <class F>
void forEachLegendSection(const TGIS_Layer &layer, F &&f) {
  const TGIS_ParamsList *list = layer.ParamsList();
  if (!list) return;
  // The index passed on counts skipped sections too, so it stays valid for ItemsVector when the
  // row is painted.
  for (int i = 0; i < list->Count(); ++i) {
    if (const TGIS_ParamsSectionVector *v = list->ItemsVector(i)) {
      if (v->Visible && GisSectionShowsLegend(*v)) f(i, *v, true);
    } else if (const TGIS_ParamsSectionPixel *p = list->ItemsPixel(i)) {
      if (p->Visible && p->Pixel.ShowLegend) f(i, *p, false);
    }
  }
}
struct LegendListers {
  QMutex lock;
  std::vector<TGIS_LegendSubLayers> listers;
};

// The local static is built on first use, so a lister can register during static initialization,
// whatever the order of the source files.
LegendListers &legendListers() {
  static LegendListers l;
  return l;
}

std::vector<TGIS_LegendSubLayer> legendSubLayersOf(const TGIS_Layer &layer) {
  std::vector<TGIS_LegendSubLayers> listers;
  {
    // The list is copied under the lock and the listers run after it is released. The mutex is not
    // recursive, so a lister that registered another one would otherwise deadlock.
    QMutexLocker lock(&legendListers().lock);
    listers = legendListers().listers;
  }
  for (const auto &lister : listers) {
    std::vector<TGIS_LegendSubLayer> subs = lister(layer);
    // The first lister with a non-empty answer wins, so registration order is priority; later ones
    // are not asked.
    if (!subs.empty()) return subs;
  }
  return {};
}

} // namespace

bool GisLayerHasLegendEntries(const TGIS_Layer &layer) {
  bool any = false;
  forEachLegendSection(layer, [&](int, const TGIS_ParamsSection &, bool) { any = true; });
  return any;
}

void GisRegisterLegendSubLayers(const TGIS_LegendSubLayers &lister) {
  QMutexLocker lock(&legendListers().lock);
  legendListers().listers.push_back(lister);
}

std::vector<TGIS_LegendItem> GisLegendItems(const TGIS_ViewerBase &viewer, const TGIS_LegendOptions &options) {
  std::vector<TGIS_Layer *> layers;
  // Walks backwards, so the viewer's last layer heads the legend: three layers come out as 2, 1,
  // 0.
  for (int i = viewer.Count() - 1; i >= 0; --i) layers.push_back(viewer.Items(i));
  return GisLegendItems(layers, options);
}

std::vector<TGIS_LegendItem> GisLegendItems(const std::vector<TGIS_Layer *> &layers, const TGIS_LegendOptions &options) {
  std::vector<TGIS_LegendItem> out;
  for (TGIS_Layer *layer : layers) {
    if (!layer || layer->HideFromLegend()) continue;
    std::vector<TGIS_LegendItem> entries;
    if (options.Params) {
      forEachLegendSection(*layer, [&](int index, const TGIS_ParamsSection &s, bool swatch) {
        TGIS_LegendItem e;
        e.Kind = TGIS_LegendItemKind::Section;
        e.Layer = layer;
        e.Section = index;
        e.Level = 1;
        e.Caption = s.Legend.isEmpty() ? layer->Caption() : s.Legend;
        e.Swatch = swatch;
        entries.push_back(e);
      });
    }
    if (options.SubLayers) {
      for (const TGIS_LegendSubLayer &sub : legendSubLayersOf(*layer)) {
        TGIS_LegendItem e;
        e.Kind = TGIS_LegendItemKind::SubLayer;
        e.Layer = layer;
        e.SubLayer = sub.SubLayer;
        // Depth 0 gives level 1, directly under the layer, and depth 2 gives level 3; a negative
        // depth counts as 0.
        e.Level = 1 + std::max(0, sub.Depth);
        e.Caption = sub.Caption;
        entries.push_back(e);
      }
    }
    TGIS_LegendItem item;
    item.Layer = layer;
    item.Caption = layer->Caption();
    // Entries are gathered even for a collapsed layer, so this stays true and the row keeps the
    // box that expands it again.
    item.HasEntries = !entries.empty();
    out.push_back(item);
    if (!layer->Collapsed()) out.insert(out.end(), entries.begin(), entries.end());
  }
  return out;
}

// ---- swatches

namespace {
// The section as a swatch draws it: sizes from fields made fixed, sizes larger than the swatch
// cut to it, no labels from the shapes (the sample is drawn apart).
TGIS_ParamsSectionVector swatchStyle(const TGIS_ParamsSectionVector &s, const TGIS_DrawContext &ctx, double h) {
  TGIS_ParamsSectionVector out = s;
  const auto fixed = [&](TGIS_ParamSize &size, int pixels, double limit) {
    // A negative size means pixels. With h = 14 an outline may take 3.5 pixels, so a wider one
    // becomes -3, while one that fits keeps its own value.
    if (size.IsField()) size = TGIS_ParamSize(-pixels);
    else if (ctx.SizeToPixels(size.Value()) > limit) size = TGIS_ParamSize(-int(std::floor(limit)));
  };
  fixed(out.Area.OutlineWidth, kFieldOutline, h / 4);
  fixed(out.Area.SymbolSize, kFieldMarker, h);
  fixed(out.Area.SymbolGap, 0, h);
  fixed(out.Line.Width, kFieldLine, h);
  fixed(out.Line.OutlineWidth, kFieldOutline, h / 4);
  fixed(out.Line.SymbolGap, 0, h);
  fixed(out.Marker.Size, kFieldMarker, h);
  fixed(out.Marker.OutlineWidth, kFieldOutline, h / 4);
  if (out.Line.SymbolRotate.IsField()) out.Line.SymbolRotate = TGIS_ParamSize(0);
  if (out.Marker.SymbolRotate.IsField()) out.Marker.SymbolRotate = TGIS_ParamSize(0);
  out.Labels.Visible = false;
  return out;
}
} // namespace

void GisDrawLegendSwatch(QPainter &painter, const QRectF &rect, const TGIS_Layer &layer,
                         const TGIS_ParamsSectionVector &section) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const double w = rect.width(), h = rect.height();
  // A frame whose map units are the swatch's pixels, y upwards as on a map.
  TGIS_DrawContext ctx;
  ctx.Painter = &painter;
  ctx.Extent = TGIS_Extent{0, 0, w, h};
  ctx.PixelSize = QSize(int(std::ceil(w)), int(std::ceil(h)));
  ctx.DPI = kBaseDpi;
  ctx.Zoom = 1;
  // The context must be filled in before this call, because the style's sizes are converted to
  // pixels through it.
  const TGIS_ParamsSectionVector style = swatchStyle(section, ctx, h);

  painter.save();
  // Clipping comes before the translation because rect is in the caller's coordinates;
  // intersecting keeps any clip the caller has set.
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.translate(rect.topLeft());
  painter.setRenderHint(QPainter::Antialiasing);
  if (section.Area.ShowLegend) {
    TGIS_Shape area(TGIS_ShapeType::Polygon);
    area.AddPart();
    // The sample is inset by one unit to leave room for its outline: a 24 by 14 swatch gets
    // corners (1, 1) and (23, 13).
    for (const TGIS_Point &p : {GisPoint(1, 1), GisPoint(w - 1, 1), GisPoint(w - 1, h - 1), GisPoint(1, h - 1)})
      area.AddPoint(p);
    GisDrawShapeWith(ctx, layer, area, style);
  }
  if (section.Line.ShowLegend) {
    TGIS_Shape line(TGIS_ShapeType::Arc);
    line.AddPart();
    line.AddPoint(GisPoint(2, h / 2));
    line.AddPoint(GisPoint(w - 2, h / 2));
    GisDrawShapeWith(ctx, layer, line, style);
  }
  if (section.Marker.ShowLegend) {
    TGIS_Shape marker(TGIS_ShapeType::Point);
    marker.AddPoint(GisPoint(w / 2, h / 2));
    GisDrawShapeWith(ctx, layer, marker, style);
  }
  if (section.Labels.ShowLegend) {
    QFont font = GisLabelFont(section.Labels, kBaseDpi);
    font.setPixelSize(std::clamp(font.pixelSize(), 1, int(h)));
    const QString sample = QStringLiteral("Abc");
    const QSizeF size = GisLabelSize(sample, font);
    // A local allocator holds just this sample, so no other label competes with it for space.
    TGIS_LabelAllocator labels;
    labels.Add(&layer, QRectF(QPointF((w - size.width()) / 2, (h - size.height()) / 2), size), sample, font,
               section.Labels);
    labels.Draw(painter);
  }
  painter.restore();
}

// ---- layout

namespace {
QFont baseFont(const QFont &font) {
  QFont f = font;
  // Fixes the text size in base units, so the layout does not depend on the output device: 9
  // points become 12 pixels. A font set in pixels reports no point size and is kept as it is.
  if (font.pointSizeF() > 0) f.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * kBaseDpi / 72.0))));
  return f;
}
} // namespace

TGIS_LegendLayout::TGIS_LegendLayout(std::vector<TGIS_LegendItem> items, const QFont &font, bool expandBoxes)
    : font_(baseFont(font)), bold_(font_) {
  bold_.setBold(true);
  const QFontMetricsF fm(font_), fb(bold_);
  // Both fonts count, so bold layer rows and plain rows get the same height.
  const double rowH = std::ceil(std::max(fm.height(), fb.height()) + 4);
  const double lineH = std::max(rowH, kSwatchH + 4);
  double y = kMargin, width = 0;
  rows_.reserve(items.size());
  for (TGIS_LegendItem &item : items) {
    Row r;
    const bool layer = item.Kind == TGIS_LegendItemKind::Layer;
    const double h = item.Swatch ? lineH : rowH;
    // With expand boxes level 1 starts at 4 + 14 = 18 and level 2 at 32; without them, at 4 and
    // 18.
    double x = kMargin + (expandBoxes ? kIndent : 0) + (item.Level - 1) * kIndent;
    if (layer) {
      x = kMargin;
      if (expandBoxes) {
        if (item.HasEntries) r.Box = QRectF(x, y + (h - kBox) / 2, kBox, kBox);
        // The indent is added even when there is no box, so captions of layers with and without
        // entries line up.
        x += kIndent;
      }
    } else if (item.Swatch) {
      r.Swatch = QRectF(x, y + (h - kSwatchH) / 2, kSwatchW, kSwatchH);
      x += kSwatchW + kGap;
    }
    const double textW = std::ceil((layer ? fb : fm).horizontalAdvance(item.Caption)) + 2;
    r.Text = QRectF(x, y, textW, h);
    r.Rect = QRectF(0, y, x + textW, h);
    width = std::max(width, x + textW);
    y += h;
    // Moving empties the item, so this has to follow every use of its caption and flags.
    r.Item = std::move(item);
    rows_.push_back(std::move(r));
  }
  size_ = QSizeF(width + kMargin, y + kMargin);
  // The full width is known only after the last row. Widening the rows lets RowAt find one from a
  // point beside a short caption.
  for (Row &r : rows_) r.Rect.setWidth(size_.width());
}

// Expects a point in base units, not device pixels. Returns -1 in the margins above and below the
// rows; a point on the edge shared by two rows belongs to the upper one.
int TGIS_LegendLayout::RowAt(const QPointF &point) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Rect.contains(point)) return int(i);
  return -1;
}

void TGIS_LegendLayout::Draw(QPainter &painter, const QRectF &rect, double dpi, const Look &look) const {
  if (rect.isEmpty() || dpi <= 0) return;
  // At 192 dpi k is 2, so a rect 200 pixels high has room for 100 base units of rows.
  const double k = dpi / kBaseDpi;
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.translate(rect.topLeft());
  painter.scale(k, k);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double bottom = rect.height() / k;
  for (const Row &r : rows_) {
    // Rows are stored top to bottom, so the first one below the rect ends the loop; a row that is
    // partly inside is cut by the clip.
    if (r.Rect.top() >= bottom) break;
    const TGIS_Layer *layer = r.Item.Layer;
    const bool isLayer = r.Item.Kind == TGIS_LegendItemKind::Layer;
    const bool selected = isLayer && look.Selected && layer == look.Selected;
    if (selected) painter.fillRect(r.Text, look.Highlight);
    if (!r.Box.isEmpty()) {
      painter.setPen(QPen(look.Text, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(r.Box);
      const QPointF c = r.Box.center();
      const double arm = kBox / 2 - 2;
      painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
      // The horizontal stroke alone is a minus; the vertical one makes it a plus. The state is
      // read at paint time, but the rows themselves change only with a new layout.
      if (layer->Collapsed()) painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }
    // The section list may have become shorter since the layout was built, so the index is checked
    // again before use.
    if (!r.Swatch.isEmpty() && layer && layer->ParamsList() && r.Item.Section < layer->ParamsList()->Count()) {
      if (const TGIS_ParamsSectionVector *s = layer->ParamsList()->ItemsVector(r.Item.Section))
        GisDrawLegendSwatch(painter, r.Swatch, *layer, *s);
    }
    painter.setFont(isLayer ? bold_ : font_);
    painter.setPen(selected ? look.HighlightedText : look.Text);
    painter.drawText(r.Text.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, r.Item.Caption);
  }
  painter.restore();
}

// ---- printed legend

void TGIS_LegendPrint::PrintTo(QPainter &painter, const QRectF &rect, double dpi) const {
  // Items and layout are rebuilt on each call, so a print shows the layers as they are now.
  // Nothing is shrunk to fit: rows beyond the bottom of rect are left out.
  TGIS_LegendOptions options;
  options.ExpandBoxes = false;
  TGIS_LegendLayout(GisLegendItems(Layers, options), Font, false).Draw(painter, rect, dpi);
}
