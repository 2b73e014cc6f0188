#include "kit/GisRenderer.h"

#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisSymbols.h"
#include "kit/GisWorkers.h"
#include "platform/Exception.h"

#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

// ---- conversions

Qt::PenStyle GisPenStyle(int ordinal) {
  switch (ordinal) {
  case 0: return Qt::SolidLine;
  case 1: return Qt::DashLine;
  case 2: return Qt::DotLine;
  case 3: return Qt::DashDotLine;
  case 4: return Qt::DashDotDotLine;
  default: return Qt::NoPen;
  }
}

Qt::BrushStyle GisBrushStyle(int ordinal) {
  switch (ordinal) {
  case 0: return Qt::SolidPattern;
  case 2: return Qt::HorPattern;
  case 3: return Qt::VerPattern;
  case 4: return Qt::FDiagPattern;
  case 5: return Qt::BDiagPattern;
  case 6: return Qt::CrossPattern;
  case 7: return Qt::DiagCrossPattern;
  default: return Qt::NoBrush;
  }
}

namespace {
QColor qcolor(TGIS_Color c) { return QColor::fromRgba(c.ARGB); }
} // namespace

double GisSizePixels(const TGIS_ParamSize &size, const TGIS_DrawContext &ctx, const TGIS_Shape *shape) {
  if (!size.IsField()) return ctx.SizeToPixels(size.Value());
  if (!shape || shape->FindField(size.Field()) < 0) return 0;
  const double stored = shape->GetFieldAsFloat(size.Field());
  // A negative stored size is in points; the factor of another unit does not apply to it.
  if (stored < 0)
    return ctx.PointsToPixels(std::abs(stored * (size.Unit() == TGIS_SizeUnit::Points ? size.Factor() : 1.0)));
  const double v = std::abs(stored * size.Factor());
  switch (size.Unit()) {
  case TGIS_SizeUnit::Metres: return ctx.MetersToPixels(v);
  case TGIS_SizeUnit::Points: return ctx.PointsToPixels(v);
  case TGIS_SizeUnit::Pixels: return v;
  case TGIS_SizeUnit::Radians: break;
  }
  return 0;
}

double GisAngleRadians(const TGIS_ParamSize &angle, const TGIS_Shape *shape) {
  if (!angle.IsField()) return angle.Value() * M_PI / 180.0;
  const double v = angle.ValueFor(shape);
  return angle.Unit() == TGIS_SizeUnit::Radians ? v : v * M_PI / 180.0;
}

const TGIS_ParamsSectionVector *GisShapeSection(const TGIS_Shape &shape) {
  const TGIS_ParamsSectionVector *p = shape.Params();
  if (!p || (shape.Layer() && shape.Layer()->IgnoreShapeParams())) return nullptr;
  return p;
}

// ---- drawer registry and layer <-> viewer conversions

namespace {
struct Registration {
  TGIS_LayerDrawerAccepts accepts;
  TGIS_LayerDrawerFactory factory;
};
std::vector<Registration> &registry() {
  static std::vector<Registration> r;
  return r;
}

bool needsTransform(const TGIS_Layer &layer, const TGIS_DrawContext &ctx) {
  const auto &lcs = layer.CS();
  if (!lcs || !ctx.CS || lcs->IsNone() || ctx.CS->IsNone() || lcs->Error() || ctx.CS->Error()) return false;
  return lcs.get() != ctx.CS.get() && !lcs->IsSame(*ctx.CS);
}

std::unique_ptr<TGIS_LayerDrawJob> makeVectorJob(TGIS_LayerVector &layer, TGIS_DrawContext &ctx);

bool registeredDrawerTakes(const TGIS_Layer &layer) {
  for (const auto &r : registry())
    if (r.accepts(layer)) return true;
  return false;
}
} // namespace

void GisRegisterLayerDrawer(TGIS_LayerDrawerAccepts accepts, TGIS_LayerDrawerFactory factory) {
  registry().push_back({std::move(accepts), std::move(factory)});
}

std::unique_ptr<TGIS_LayerDrawJob> GisCreateLayerDrawJob(TGIS_Layer &layer, TGIS_DrawContext &ctx) {
  auto &r = registry();
  for (auto it = r.rbegin(); it != r.rend(); ++it)
    if (it->accepts(layer)) return it->factory(layer, ctx);
  if (auto *v = dynamic_cast<TGIS_LayerVector *>(&layer)) return makeVectorJob(*v, ctx);
  return nullptr;
}

bool GisLayerToViewer(const TGIS_Layer &layer, const TGIS_DrawContext &ctx, const TGIS_Point &in, TGIS_Point &out) {
  if (!needsTransform(layer, ctx)) {
    out = in;
    return true;
  }
  return layer.CS()->TryToCS(*ctx.CS, in, out);
}

TGIS_Extent GisViewerToLayer(const TGIS_Layer &layer, const TGIS_DrawContext &ctx, const TGIS_Extent &extent) {
  if (!needsTransform(layer, ctx)) return extent;
  try {
    return ctx.CS->ExtentToCS(*layer.CS(), extent);
  } catch (const Exception &) {
    return GisWholeWorld();
  }
}

// ---- shape drawing

namespace {

struct Current {
  TGIS_DrawContext *ctx = nullptr;
  const TGIS_Layer *layer = nullptr;
  const TGIS_ParamsSectionVector *section = nullptr;
};
thread_local Current tlsCurrent;

// What drawing a shape needs of its layer, taken on the layer's thread before drawing.
struct LayerLook {
  const TGIS_Layer *layer = nullptr;          // the key of its labels
  std::shared_ptr<TGIS_CSCoordinateSystem> cs;
  bool transform = false;                     // cs is not the frame's
  bool ignoreParams = false;
  const TGIS_LayerVector *events = nullptr;   // whose LabelPosEvent runs (the layer's thread only)
};

LayerLook lookOf(const TGIS_Layer &layer, const TGIS_DrawContext &ctx) {
  LayerLook look;
  look.layer = &layer;
  look.cs = layer.CS();
  look.transform = needsTransform(layer, ctx);
  const auto *v = dynamic_cast<const TGIS_LayerVector *>(&layer);
  look.ignoreParams = v && v->IgnoreShapeParams();
  look.events = v && v->LabelPosEvent ? v : nullptr;
  return look;
}

const TGIS_ParamsSectionVector *ownSection(const TGIS_Shape &shape, const LayerLook &look) {
  return look.ignoreParams ? nullptr : shape.Params();
}

// A shape's parts in screen coordinates, in buffers kept from shape to shape.
struct ScreenParts {
  std::vector<QPolygonF> polys;
  size_t count = 0;
  const QPolygonF &operator[](size_t i) const { return polys[i]; }
};
thread_local ScreenParts tlsParts;

// False when nothing could be converted.
bool screenParts(const TGIS_DrawContext &ctx, const LayerLook &look, const TGIS_Shape &shape, ScreenParts &out) {
  const TGIS_GeometryView v = shape.GeometryView();
  const uint32_t parts = v.NumPoints ? v.NumParts : 0;
  out.count = 0;
  for (uint32_t p = 0; p < parts; ++p) {
    if (out.polys.size() <= out.count) out.polys.emplace_back();
    QPolygonF &poly = out.polys[out.count];
    poly.clear();
    const uint32_t s = v.PartStart(p), e = v.PartEnd(p);
    poly.reserve(qsizetype(e - s));
    for (uint32_t i = s; i < e; ++i) {
      TGIS_Point pt = v.Points[i];
      if (look.transform && !look.cs->TryToCS(*ctx.CS, pt, pt)) continue;
      poly.append(ctx.MapToScreen(pt));
    }
    if (!poly.isEmpty()) ++out.count;
  }
  return out.count > 0;
}

QPen makePen(TGIS_Color color, double width, TGIS_PenStyle style) {
  if (style == TGIS_PenStyle::Clear || color.A() == 0) return QPen(Qt::NoPen);
  QPen pen(qcolor(color), std::max(0.0, width), GisPenStyle(int(style)));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A section's pens and brushes, made once for the shapes of a section whose sizes do not come
// from fields.
struct SectionPaint {
  bool area = false;
  QPen areaPen;
  QBrush areaBrush;
  bool line = false;
  double lineWidth = 0, lineOutline = 0;
  QPen linePen, lineOutlinePen;
};

QBrush areaBrushOf(const TGIS_ParamsArea &a) {
  const Qt::BrushStyle bs = GisBrushStyle(int(a.Pattern));
  return bs != Qt::NoBrush && a.Color.A() != 0 ? QBrush(qcolor(a.Color), bs) : QBrush(Qt::NoBrush);
}

QPen areaPenOf(const TGIS_ParamsArea &a, const TGIS_DrawContext &ctx, const TGIS_Shape *shape) {
  return a.OutlineWidth == TGIS_ParamSize(0) ? QPen(Qt::NoPen)
                                             : makePen(a.OutlineColor, GisSizePixels(a.OutlineWidth, ctx, shape), a.OutlineStyle);
}

SectionPaint paintOf(const TGIS_ParamsSectionVector &s, const TGIS_DrawContext &ctx) {
  SectionPaint p;
  if (!s.Area.OutlineWidth.IsField()) {
    p.area = true;
    p.areaPen = areaPenOf(s.Area, ctx, nullptr);
    p.areaBrush = areaBrushOf(s.Area);
  }
  if (!s.Line.Width.IsField() && !s.Line.OutlineWidth.IsField()) {
    p.line = true;
    p.lineWidth = GisSizePixels(s.Line.Width, ctx, nullptr);
    p.lineOutline = GisSizePixels(s.Line.OutlineWidth, ctx, nullptr);
    p.linePen = makePen(s.Line.Color, p.lineWidth, s.Line.Style);
    p.lineOutlinePen = makePen(s.Line.OutlineColor, p.lineWidth + 2 * p.lineOutline, s.Line.OutlineStyle);
  }
  return p;
}

void drawSymbolsAlong(QPainter &p, const QPolygonF &line, const TGIS_Symbol &sym, double size, double gap,
                      double extraRotation, const QColor &color) {
  const double step = std::max(size + gap, 2.0);
  double carry = step / 2;
  for (int i = 0; i + 1 < line.size(); ++i) {
    const QPointF a = line[i], b = line[i + 1];
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (len <= 0) continue;
    const double angle = std::atan2(-(b.y() - a.y()), b.x() - a.x()) + extraRotation;
    double at = carry;
    while (at <= len) {
      const double t = at / len;
      sym.Draw(p, a + (b - a) * t, size, angle, color, Qt::transparent);
      at += step;
    }
    carry = at - len;
  }
}

void drawMarker(TGIS_DrawContext &ctx, const TGIS_Shape &shape, const TGIS_ParamsMarker &m, const QPointF &at,
                double size) {
  QPainter &p = *ctx.Painter;
  const double rotation = GisAngleRadians(m.SymbolRotate, &shape);
  const bool outlined = m.OutlineStyle != TGIS_PenStyle::Clear && !(m.OutlineWidth == TGIS_ParamSize(0));
  if (!m.Symbol.isEmpty()) {
    if (auto sym = TGIS_SymbolList::Prepare(m.Symbol)) {
      sym->Draw(p, at, size, rotation, qcolor(m.Color), outlined ? qcolor(m.OutlineColor) : QColor(Qt::transparent));
      return;
    }
  }
  QPainterPath path = GisMarkerPath(m.Style, size);
  p.save();
  p.translate(at);
  if (rotation != 0) p.rotate(-rotation * 180.0 / M_PI);
  if (GisMarkerIsOpen(m.Style)) {
    // Crosses are drawn in the marker's colour, at least an eighth of their size wide.
    const double w = outlined ? GisSizePixels(m.OutlineWidth, ctx, &shape) : 0;
    p.setPen(makePen(m.Color, std::max({1.0, size / 8, w}), TGIS_PenStyle::Solid));
    p.setBrush(Qt::NoBrush);
  } else {
    p.setPen(outlined ? makePen(m.OutlineColor, GisSizePixels(m.OutlineWidth, ctx, &shape), m.OutlineStyle)
                      : QPen(Qt::NoPen));
    const Qt::BrushStyle bs = GisBrushStyle(int(m.Pattern));
    p.setBrush(bs == Qt::NoBrush ? QBrush(Qt::NoBrush) : QBrush(qcolor(m.Color), bs));
  }
  p.drawPath(path);
  p.restore();
}

// A label laid along a line or a polygon's outer ring, from the shape's parts on screen.
void addFollowLabel(TGIS_DrawContext &ctx, const LayerLook &look, TGIS_Shape &shape, const TGIS_ParamsLabels &labels,
                    const QString &text, const ScreenParts &parts) {
  const QFont font = GisLabelFont(labels, ctx.DPI);
  const QRectF clip = ctx.PixelSize.isEmpty() ? QRectF() : QRectF(QPointF(0, 0), QSizeF(ctx.PixelSize));
  TGIS_LabelRun run = GisLabelFollow(std::span<const QPolygonF>(parts.polys.data(), parts.count),
                                     shape.ShapeType() == TGIS_ShapeType::Polygon, text, font, labels.Position, clip);
  if (run.IsEmpty()) return;
  if (look.events) {
    const QRectF rect = run.BoundingRect();
    QPoint topLeft = rect.topLeft().toPoint();
    if (ctx.Painter) look.events->LabelPosEvent(shape, rect.toRect(), topLeft, *ctx.Painter);
    run.Translate(QPointF(topLeft) - rect.topLeft().toPoint());
  }
  ctx.Labels->Add(look.layer, run, text, font, labels);
}

void addLabel(TGIS_DrawContext &ctx, const LayerLook &look, TGIS_Shape &shape, const TGIS_ParamsLabels &labels,
              double markerSize, const ScreenParts &parts) {
  if (!ctx.Labels || !labels.Visible) return;
  const QString text = GisLabelText(labels, shape);
  if (text.isEmpty()) return;
  if (labels.Alignment == TGIS_LabelAlignment::Follow &&
      (shape.ShapeType() == TGIS_ShapeType::Polygon || shape.ShapeType() == TGIS_ShapeType::Arc)) {
    addFollowLabel(ctx, look, shape, labels, text, parts);
    return;
  }
  TGIS_Point anchor = shape.ShapeType() == TGIS_ShapeType::Polygon || shape.ShapeType() == TGIS_ShapeType::Arc
                          ? shape.PointOnShape()
                          : shape.GetFirstPoint();
  if (look.transform && !look.cs->TryToCS(*ctx.CS, anchor, anchor)) return;
  const QFont font = GisLabelFont(labels, ctx.DPI);
  const QSizeF size = GisLabelSize(text, font);
  QRectF rect = GisLabelRect(ctx.MapToScreen(anchor), size, labels.Position, markerSize / 2 + 2);
  if (look.events) {
    QPoint topLeft = rect.topLeft().toPoint();
    if (ctx.Painter) look.events->LabelPosEvent(shape, rect.toRect(), topLeft, *ctx.Painter);
    rect.moveTopLeft(topLeft);
  }
  ctx.Labels->Add(look.layer, rect, text, font, labels);
}

void drawSelection(TGIS_DrawContext &ctx, const QPainterPath &path, bool filled) {
  QPainter &p = *ctx.Painter;
  p.save();
  p.setOpacity(p.opacity() * std::clamp(ctx.Selection.Transparency, 0, 100) / 100.0);
  const QColor c = qcolor(ctx.Selection.Color);
  p.setPen(QPen(c, std::max(1, ctx.Selection.Width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(filled && !ctx.Selection.OutlineOnly ? QBrush(c) : QBrush(Qt::NoBrush));
  p.drawPath(path);
  p.restore();
}

// The SmartSize of a line or an area in pixels (a fixed value is in pixels whatever its sign);
// 0 for markers and when off.
double smartSizePixels(const TGIS_Shape &shape, const TGIS_ParamsSectionVector &style, const TGIS_DrawContext &ctx) {
  const TGIS_ShapeType type = shape.ShapeType();
  const TGIS_ParamSize &size = type == TGIS_ShapeType::Polygon ? style.Area.SmartSize : style.Line.SmartSize;
  if (type != TGIS_ShapeType::Polygon && type != TGIS_ShapeType::Arc) return 0;
  if (!size.IsField()) return std::abs(size.Value());
  return GisSizePixels(size, ctx, &shape);
}

// Draws one shape; paint holds the section's pens and brushes when it was made for this section.
void drawShape(TGIS_DrawContext &ctx, const LayerLook &look, TGIS_Shape &shape, const TGIS_ParamsSectionVector &style,
               const SectionPaint *paint) {
  if (!ctx.Painter || shape.IsEmpty()) return;
  // Lines and areas smaller on screen than their SmartSize are left out, labels too; the
  // shape's extent tells that before any point is converted.
  const double smart = smartSizePixels(shape, style, ctx);
  if (smart > 0 && !look.transform) {
    const TGIS_Extent e = shape.Extent();
    if (std::max(e.Width(), e.Height()) * ctx.Zoom < smart) return;
  }
  QPainter &p = *ctx.Painter;
  ScreenParts &parts = tlsParts;
  if (!screenParts(ctx, look, shape, parts)) return;
  if (smart > 0 && look.transform) {
    QRectF r;
    for (size_t i = 0; i < parts.count; ++i) r = r.united(parts[i].boundingRect());
    if (std::max(r.width(), r.height()) < smart) return;
  }
  double markerSize = 0;
  switch (shape.ShapeType()) {
  case TGIS_ShapeType::Polygon: {
    const TGIS_ParamsArea &a = style.Area;
    const bool cached = paint && paint->area;
    const QBrush brush = cached ? paint->areaBrush : areaBrushOf(a);
    const QPen pen = cached ? paint->areaPen : areaPenOf(a, ctx, &shape);
    const Qt::BrushStyle bs = brush.style();
    const bool backed = bs != Qt::SolidPattern && bs != Qt::NoBrush && a.OutlineBackColor.A() != 0;
    if (parts.count == 1 && a.Symbol.isEmpty() && !backed && !shape.IsSelected()) {
      // The common case in one call; the painter skips a pen or brush it has already.
      p.setPen(pen);
      p.setBrush(brush);
      p.drawPolygon(parts[0], Qt::OddEvenFill);
      break;
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (size_t i = 0; i < parts.count; ++i) {
      path.addPolygon(parts[i]);
      path.closeSubpath();
    }
    if (backed) p.fillPath(path, qcolor(a.OutlineBackColor));
    p.fillPath(path, brush);
    if (!a.Symbol.isEmpty()) {
      if (auto sym = TGIS_SymbolList::Prepare(a.Symbol)) {
        const double size = std::max(2.0, GisSizePixels(a.SymbolSize, ctx, &shape));
        const double gap = GisSizePixels(a.SymbolGap, ctx, &shape);
        const int cell = int(std::ceil(size + gap));
        QImage tile(cell, cell, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        {
          QPainter tp(&tile);
          tp.setRenderHint(QPainter::Antialiasing);
          sym->Draw(tp, QPointF(cell / 2.0, cell / 2.0), size, 0, qcolor(a.Color), Qt::transparent);
        }
        p.fillPath(path, QBrush(tile));
      }
    }
    if (pen.style() != Qt::NoPen) p.strokePath(path, pen);
    if (shape.IsSelected()) drawSelection(ctx, path, true);
    break;
  }
  case TGIS_ShapeType::Arc: {
    QPainterPath path;
    for (size_t i = 0; i < parts.count; ++i) path.addPolygon(parts[i]);
    const TGIS_ParamsLine &l = style.Line;
    const bool cached = paint && paint->line;
    const double width = cached ? paint->lineWidth : GisSizePixels(l.Width, ctx, &shape);
    const double outline = cached ? paint->lineOutline : GisSizePixels(l.OutlineWidth, ctx, &shape);
    if (outline > 0)
      p.strokePath(path, cached ? paint->lineOutlinePen : makePen(l.OutlineColor, width + 2 * outline, l.OutlineStyle));
    if (!l.Symbol.isEmpty()) {
      if (auto sym = TGIS_SymbolList::Prepare(l.Symbol)) {
        const double size = std::max(2.0, width);
        const double rot = GisAngleRadians(l.SymbolRotate, &shape);
        for (size_t i = 0; i < parts.count; ++i)
          drawSymbolsAlong(p, parts[i], *sym, size, GisSizePixels(l.SymbolGap, ctx, &shape), rot, qcolor(l.Color));
      }
    } else if (width > 0) {
      p.strokePath(path, cached ? paint->linePen : makePen(l.Color, width, l.Style));
    }
    if (shape.IsSelected()) drawSelection(ctx, path, false);
    break;
  }
  default: {
    // Points and multipoints.
    const TGIS_ParamsMarker &m = style.Marker;
    markerSize = GisSizePixels(m.Size, ctx, &shape);
    if (markerSize <= 0) break;
    for (size_t i = 0; i < parts.count; ++i) {
      for (const QPointF &pt : parts[i]) {
        drawMarker(ctx, shape, m, pt, markerSize);
        if (shape.IsSelected()) {
          QPainterPath sel;
          const double h = markerSize / 2 + 2;
          sel.addRect(QRectF(pt.x() - h, pt.y() - h, 2 * h, 2 * h));
          drawSelection(ctx, sel, true);
        }
      }
    }
    break;
  }
  }
  addLabel(ctx, look, shape, style.Labels, markerSize, parts);
}

} // namespace

void GisDrawShapeWith(TGIS_DrawContext &ctx, const TGIS_Layer &layer, TGIS_Shape &shape,
                      const TGIS_ParamsSectionVector &style) {
  drawShape(ctx, lookOf(layer, ctx), shape, style, nullptr);
}

TGIS_DrawContext *GisCurrentDrawContext() { return tlsCurrent.ctx; }

bool GisDrawShape(TGIS_Shape &shape, const TGIS_ParamsSectionVector &section) {
  if (!tlsCurrent.ctx) return false;
  const TGIS_Layer *layer = shape.Layer() ? static_cast<const TGIS_Layer *>(shape.Layer()) : tlsCurrent.layer;
  if (!layer) return false;
  GisDrawShapeWith(*tlsCurrent.ctx, *layer, shape, section);
  return true;
}

bool GisDrawShape(TGIS_Shape &shape) {
  if (!tlsCurrent.ctx || !tlsCurrent.section) return false;
  const TGIS_ParamsSectionVector *own = GisShapeSection(shape);
  return GisDrawShape(shape, own ? *own : *tlsCurrent.section);
}

// ---- the built-in vector drawer

namespace {

// The sections of a layer as they are when the layer starts drawing: the program may change
// them meanwhile.
std::vector<TGIS_ParamsSectionVector> sectionsOf(const TGIS_LayerVector &layer) {
  std::vector<TGIS_ParamsSectionVector> out;
  if (const TGIS_ParamsList *list = layer.ParamsList())
    for (int i = 0; i < list->Count(); ++i)
      if (const TGIS_ParamsSectionVector *v = list->ItemsVector(i)) out.push_back(*v);
  if (out.empty()) out.emplace_back();
  return out;
}

// Draws a layer on the thread that owns it, a slice at a time, through its loops.
class VectorJob : public TGIS_LayerDrawJob {
public:
  VectorJob(TGIS_LayerVector &layer, TGIS_DrawContext &ctx)
      : layer_(layer), styles_(sectionsOf(layer)), extent_(GisViewerToLayer(layer, ctx, ctx.Extent)),
        look_(lookOf(layer, ctx)) {}

  bool Step(TGIS_DrawContext &ctx, const QDeadlineTimer &deadline) override {
    Current saved = tlsCurrent;
    if (layer_.PaintLayerEvent) {
      // The handler draws the layer in one go.
      tlsCurrent = {&ctx, &layer_, &styles_.front()};
      try {
        layer_.PaintLayerEvent(layer_);
      } catch (...) {
        tlsCurrent = saved;
        throw;
      }
      tlsCurrent = saved;
      return true;
    }
    int count = 0;
    while (section_ < styles_.size()) {
      const TGIS_ParamsSectionVector &style = styles_[section_];
      if (!loop_) {
        if (!style.Visible || !style.InScale(ctx.Scale)) {
          ++section_;
          continue;
        }
        // A bad query throws here; the renderer reports it and goes on with the next layer.
        loop_.emplace(layer_.Loop(extent_, style.Query));
        paint_ = paintOf(style, ctx);
      }
      tlsCurrent = {&ctx, &layer_, &style};
      while (loop_->MoveNext()) {
        TGIS_Shape *shape = loop_->GetCurrent();
        if (!shape->IsHidden()) drawOne(ctx, *shape, style);
        if ((++count & 63) == 0 && (deadline.hasExpired() || ctx.Cancelled())) {
          tlsCurrent = saved;
          return false;
        }
      }
      loop_.reset();
      ++section_;
    }
    tlsCurrent = saved;
    return true;
  }

private:
  void drawOne(TGIS_DrawContext &ctx, TGIS_Shape &shape, const TGIS_ParamsSectionVector &style) {
    if (layer_.PaintShapeEvent) {
      layer_.PaintShapeEvent(shape);
      return;
    }
    const TGIS_ParamsSectionVector *own = ownSection(shape, look_);
    drawShape(ctx, look_, shape, own ? *own : style, own ? nullptr : &paint_);
  }

  TGIS_LayerVector &layer_;
  std::vector<TGIS_ParamsSectionVector> styles_;
  TGIS_Extent extent_;
  LayerLook look_;
  SectionPaint paint_;
  size_t section_ = 0;
  std::optional<TGIS_LayerVectorEnumerator> loop_;
};

std::unique_ptr<TGIS_LayerDrawJob> makeVectorJob(TGIS_LayerVector &layer, TGIS_DrawContext &ctx) {
  return std::make_unique<VectorJob>(layer, ctx);
}

} // namespace

namespace {
// Rows of small layers that a batch of them gathers before it takes an image of its own.
constexpr uint64_t kBatchRows = 8192;
} // namespace

// A vector layer as it is when a frame starts, for drawing on another thread: its rows (shared
// where they do not change, copied where they may), scope, reference system and settings; of a
// storage that streams its rows, the rows it holds (those changed since the save among them)
// and readers of the stored rows on connections of their own. Made and dropped on the layer's
// thread.
class TGIS_LayerSnapshot {
public:
  // Whether the layer can draw from a snapshot: it holds its rows or reads them apart, and no
  // handler of the program takes part in drawing it.
  static bool Possible(const TGIS_LayerVector &l) {
    return (l.holdsAllRows() || l.doDetachedRows({})) && !l.PaintShapeEvent && !l.PaintLayerEvent &&
           !l.LabelPosEvent && !registeredDrawerTakes(l);
  }
  // The rows the layer draws as far as is known now, to share the work out among the workers:
  // a storage that streams its rows, whose count is not known, counts as a batch.
  static uint64_t Rows(const TGIS_LayerVector &l) { return l.holdsAllRows() ? l.rows_.Count() : kBatchRows; }

  TGIS_LayerSnapshot(TGIS_LayerVector &l, const TGIS_DrawContext &ctx)
      : layer_(&l), rows_(l.rows_.Snapshot()), scope_(l.scope_), styles_(sectionsOf(l)), look_(lookOf(l, ctx)) {
    extent_ = GisViewerToLayer(l, ctx, ctx.Extent);
    whole_ = GisIsWholeWorld(extent_);
    if (!whole_ && extent_.IsEmpty()) return;
    // Queries are read here: a storage's reader takes them as its own query language.
    const bool detached = !l.holdsAllRows();
    for (const TGIS_ParamsSectionVector &style : styles_) {
      Section &section = sections_.emplace_back();
      if (!style.Visible || !style.InScale(ctx.Scale)) continue;
      try {
        if (!style.Query.trimmed().isEmpty()) section.Query = TGIS_Filter::Parse(style.Query);
        if (detached) {
          TGIS_LayerVector::TGIS_StreamRequest request;
          request.Extent = extent_;
          request.WholeWorld = whole_;
          request.Scope = scope_;
          request.Query = section.Query;
          request.MaxUid = l.lastUid_;
          section.Stored = l.doDetachedRows(request);
        }
      } catch (const Exception &e) {
        section.Error = e.Message();
      } catch (const std::exception &e) {
        section.Error = QString::fromLocal8Bit(e.what());
      }
    }
    if (detached) {
      // The rows held, in uid order, come in among the stored rows, and stand for them.
      for (uint32_t r = 0; r < rows_.Count(); ++r) {
        if (rows_.Flags(r) & TGIS_ShapeRows::Dead) continue;
        held_.push_back(rows_.Uid(r));
        candidates_.push_back(r);
      }
      std::sort(held_.begin(), held_.end());
      std::sort(candidates_.begin(), candidates_.end(), [this](uint32_t a, uint32_t b) { return rows_.Uid(a) < rows_.Uid(b); });
      listed_ = true;
    } else if (!whole_) {
      // The spatial index belongs to the layer's thread: its candidates are taken here.
      listed_ = l.rtreeCandidates(extent_, candidates_);
    }
  }

  // Draws the layer (any thread); throws for a section query that does not parse or a storage
  // that cannot be read, leaving what was drawn so far.
  void Draw(TGIS_DrawContext &ctx) const {
    if (!whole_ && extent_.IsEmpty()) return;
    int count = 0;
    auto cancelled = [&] { return (++count & 63) == 0 && ctx.Cancelled(); };
    TGIS_Shape view(TGIS_Shape::Kind::View, layer_, &rows_, 0);
    TGIS_Shape stored(TGIS_ShapeType::Unknown, TGIS_DimensionType::XY);
    stored.setStreamed(TGIS_ShapeData(), rows_.Fields());
    for (size_t i = 0; i < styles_.size(); ++i) {
      const TGIS_ParamsSectionVector &style = styles_[i];
      const Section &section = sections_[i];
      if (!style.Visible || !style.InScale(ctx.Scale)) continue;
      if (!section.Error.isEmpty()) throw Exception(section.Error);
      const TGIS_RowFilter scope(scope_, rows_), filter(section.Query, rows_);
      const SectionPaint paint = paintOf(style, ctx);
      auto visit = [&](uint32_t r) {
        const uint8_t f = rows_.Flags(r);
        if (f & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead | TGIS_ShapeRows::Hidden)) return;
        if (!whole_ && !GisIsCommonExtent(rows_.Bounds(r), extent_)) return;
        if (!scope.Matches(rows_, r) || !filter.Matches(rows_, r)) return;
        view.setRow(r);
        const TGIS_ParamsSectionVector *own = ownSection(view, look_);
        drawShape(ctx, look_, view, own ? *own : style, own ? nullptr : &paint);
      };
      size_t next = 0;   // of the listed rows
      if (section.Stored) {
        section.Stored([&](TGIS_ShapeData &row) {
          if (std::binary_search(held_.begin(), held_.end(), row.Uid)) return !cancelled();
          for (; next < candidates_.size() && rows_.Uid(candidates_[next]) < row.Uid; ++next) visit(candidates_[next]);
          std::swap(stored.streamedData(), row);
          drawShape(ctx, look_, stored, style, &paint);
          return !cancelled();
        });
        if (ctx.Cancelled()) return;
      }
      if (listed_) {
        for (; next < candidates_.size(); ++next) {
          visit(candidates_[next]);
          if (cancelled()) return;
        }
      } else {
        for (uint32_t r = 0; r < rows_.Count(); ++r) {
          visit(r);
          if (cancelled()) return;
        }
      }
    }
  }

private:
  // A style section's query, and of a storage that streams its rows its reader of them.
  struct Section {
    std::shared_ptr<const TGIS_Filter> Query;
    TGIS_LayerVector::TGIS_DetachedRows Stored;
    QString Error;   // the query does not parse, or the reader could not be made
  };
  TGIS_LayerVector *layer_;
  TGIS_ShapeRows rows_;
  std::shared_ptr<const TGIS_Filter> scope_;
  std::vector<TGIS_ParamsSectionVector> styles_;
  std::vector<Section> sections_;
  LayerLook look_;
  TGIS_Extent extent_;
  bool whole_ = true;
  bool listed_ = false;
  std::vector<uint32_t> candidates_;
  std::vector<TGIS_Uid> held_;   // of a streaming storage: the uids held, sorted
};

// ---- frames

// One layer of a frame. Layers drawn on workers go in batches of consecutive layers, each batch
// one task drawing its layers in order into one image, so that small layers do not each cost an
// image to fill and put onto the frame. The batch's first slot holds the image.
struct TGIS_Renderer::Slot {
  TGIS_Layer *Layer = nullptr;
  bool Parallel = false;   // drawn from a snapshot on a worker thread
  size_t BatchEnd = 0;     // of a batch's first slot: one past its last
  bool Prepared = false;
  bool Skip = false;       // nothing to draw
  std::unique_ptr<TGIS_LayerSnapshot> Snapshot;
  QImage Image;
  TGIS_LabelAllocator Labels;
  QString Error;
  bool Done = false;       // of a batch's first slot, under Sync::Mutex
};

// What the frame shares with its worker threads.
struct TGIS_Renderer::Sync {
  std::mutex Mutex;
  std::condition_variable Finished;
  int Running = 0;
  std::atomic<bool> Cancel{false};   // the workers' view of the frame's cancel flag
};

TGIS_Renderer::TGIS_Renderer() : sync_(std::make_shared<Sync>()) {}

TGIS_Renderer::~TGIS_Renderer() { Cancel(); }

void TGIS_Renderer::Begin(const Frame &frame, std::vector<TGIS_Layer *> layers) {
  Cancel();
  if (frame.Painter ? !frame.Painter->isActive() || frame.Size.isEmpty() : !frame.Image || frame.Image->isNull())
    return;
  frame_ = frame;
  layers_ = std::move(layers);
  index_ = 0;
  cancel_ = false;
  sync_->Cancel = false;
  labels_.Clear();
  QSize size;
  if (frame_.Painter) {
    size = frame_.Size;
    target_ = frame_.Painter;
    target_->save();
    target_->setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    target_->fillRect(QRect(QPoint(0, 0), size), frame_.Background);
  } else {
    size = frame_.Image->size();
    frame_.Image->fill(frame_.Background);
    painter_ = std::make_unique<QPainter>(frame_.Image);
    target_ = painter_.get();
  }
  target_->setRenderHint(QPainter::Antialiasing);
  target_->setRenderHint(QPainter::TextAntialiasing);
  ctx_ = TGIS_DrawContext();
  ctx_.Painter = target_;
  ctx_.Extent = frame_.Extent;
  ctx_.CS = frame_.CS;
  ctx_.PixelSize = size;
  ctx_.DPI = frame_.DPI;
  ctx_.Zoom = frame_.Extent.Width() > 0 && size.width() > 0 ? size.width() / frame_.Extent.Width() : 1;
  ctx_.Scale = frame_.Scale;
  ctx_.MetersPerUnit = frame_.MetersPerUnit;
  ctx_.Cancel = &cancel_;
  ctx_.Labels = &labels_;
  ctx_.Selection = frame_.Selection;
  // A page is drawn straight onto its painter, which cannot be shared with workers.
  threads_ = frame_.Painter ? 1 : frame_.Threads > 0 ? frame_.Threads : TGIS_Workers::Shared().Size();
  // Workers must find the layers as they will stay for the frame.
  for (TGIS_Layer *l : layers_)
    if (l && l->OnBeforePaint && drawsLayer(*l)) l->OnBeforePaint(*l);
  slots_.clear();
  std::vector<uint64_t> rows;
  for (TGIS_Layer *l : layers_) {
    auto slot = std::make_unique<Slot>();
    slot->Layer = l;
    auto *v = dynamic_cast<TGIS_LayerVector *>(l);
    slot->Parallel = threads_ > 1 && v && TGIS_LayerSnapshot::Possible(*v);
    rows.push_back(slot->Parallel ? TGIS_LayerSnapshot::Rows(*v) : 0);
    slots_.push_back(std::move(slot));
  }
  // Consecutive layers join a batch until it holds enough rows to be worth its image. A layer
  // that is not opaque keeps an image of its own, which takes its opacity as a whole.
  for (size_t i = 0; i < slots_.size();) {
    if (!slots_[i]->Parallel) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    uint64_t held = rows[i];
    if (slots_[i]->Layer->Transparency() >= 100)
      while (end < slots_.size() && held < kBatchRows && slots_[end]->Parallel && slots_[end]->Layer->Transparency() >= 100)
        held += rows[end++];
    slots_[i]->BatchEnd = end;
    i = end;
  }
  ahead_ = 0;
  busy_ = true;
}

bool TGIS_Renderer::drawsLayer(TGIS_Layer &layer) const {
  const bool inScale = (layer.MinScale() <= 0 || ctx_.Scale >= layer.MinScale()) &&
                       (layer.MaxScale() <= 0 || ctx_.Scale <= layer.MaxScale());
  return layer.Active() && layer.Transparency() > 0 && inScale;
}

void TGIS_Renderer::prepareAhead() {
  // Batches drawn on workers are handed over in the frame's order, a few ahead of the layer being
  // composed, so that their images do not all wait at once.
  size_t limit = index_;
  for (size_t n = 0; limit < slots_.size() && n < 2 * size_t(threads_); ++n)
    limit = slots_[limit]->BatchEnd ? slots_[limit]->BatchEnd : limit + 1;
  for (; ahead_ < limit; ++ahead_) {
    Slot &lead = *slots_[ahead_];
    if (!lead.BatchEnd || lead.Prepared) continue;
    std::vector<Slot *> members;
    for (size_t k = ahead_; k < lead.BatchEnd; ++k) {
      Slot &slot = *slots_[k];
      slot.Prepared = true;
      TGIS_Layer &layer = *slot.Layer;
      try {
        if (!drawsLayer(layer)) {
          slot.Skip = true;
          continue;
        }
        if (!layer.IsOpened()) layer.Open();
        slot.Snapshot = std::make_unique<TGIS_LayerSnapshot>(static_cast<TGIS_LayerVector &>(layer), ctx_);
      } catch (const Exception &e) {
        slot.Error = e.Message();
        slot.Skip = true;
        continue;
      } catch (const std::exception &e) {
        slot.Error = QString::fromLocal8Bit(e.what());
        slot.Skip = true;
        continue;
      }
      slot.Labels.SetCollecting(true);
      members.push_back(&slot);
    }
    std::lock_guard<std::mutex> lock(sync_->Mutex);
    if (members.empty()) {
      lead.Done = true;
      continue;
    }
    ++sync_->Running;
    TGIS_DrawContext ctx = ctx_;
    ctx.Cancel = &sync_->Cancel;
    TGIS_Workers::Shared().Run([sync = sync_, lead = &lead, members = std::move(members), size = frame_.Image->size(),
                                ctx, hints = painter_->renderHints()]() mutable {
      if (!ctx.Cancelled()) {
        lead->Image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        lead->Image.fill(Qt::transparent);
        QPainter p(&lead->Image);
        p.setRenderHints(hints);
        ctx.Painter = &p;
        for (Slot *s : members) {
          if (ctx.Cancelled()) break;
          ctx.Labels = &s->Labels;
          p.save();
          try {
            s->Snapshot->Draw(ctx);
          } catch (const Exception &e) {
            s->Error = e.Message();
          } catch (const std::exception &e) {
            s->Error = QString::fromLocal8Bit(e.what());
          }
          p.restore();
        }
      }
      std::lock_guard<std::mutex> lock(sync->Mutex);
      lead->Done = true;
      --sync->Running;
      sync->Finished.notify_all();
    });
  }
}

bool TGIS_Renderer::composeParallel(Slot &lead, const QDeadlineTimer &deadline) {
  {
    std::unique_lock<std::mutex> lock(sync_->Mutex);
    if (deadline.isForever()) {
      sync_->Finished.wait(lock, [&] { return lead.Done; });
    } else {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
      if (!sync_->Finished.wait_until(lock, until, [&] { return lead.Done; })) return false;
    }
  }
  if (!lead.Image.isNull() && !cancel_) {
    // A batch of several layers holds opaque layers only.
    const bool alone = lead.BatchEnd == index_ + 1;
    painter_->save();
    painter_->setOpacity(alone ? std::clamp(lead.Layer->Transparency(), 0, 100) / 100.0 : 1.0);
    painter_->drawImage(0, 0, lead.Image);
    painter_->restore();
  }
  lead.Image = QImage();
  for (size_t k = index_; k < lead.BatchEnd; ++k) {
    Slot &slot = *slots_[k];
    if (!slot.Skip && !cancel_) labels_.AddAll(slot.Labels);
    if (!slot.Error.isEmpty() && OnPaintException) OnPaintException(*slot.Layer, slot.Error);
    slot.Snapshot.reset();
    slot.Labels.Clear();
  }
  return true;
}

void TGIS_Renderer::finishLayer() {
  job_.reset();
  if (layerPainter_) {
    layerPainter_->end();
    layerPainter_.reset();
    painter_->save();
    painter_->setOpacity(std::clamp(layers_[index_]->Transparency(), 0, 100) / 100.0);
    painter_->drawImage(0, 0, layerImage_);
    painter_->restore();
    layerImage_ = QImage();
  }
  ctx_.Painter = target_;
  ++index_;
}

bool TGIS_Renderer::Step(const QDeadlineTimer &deadline) {
  if (!busy_) return true;
  while (index_ < layers_.size()) {
    if (cancel_) break;
    prepareAhead();
    Slot &slot = *slots_[index_];
    if (slot.Parallel) {
      if (!composeParallel(slot, deadline)) return false;
      index_ = slot.BatchEnd;
      if (deadline.hasExpired() && index_ < layers_.size()) return false;
      continue;
    }
    TGIS_Layer &layer = *layers_[index_];
    try {
      if (!job_) {
        if (!drawsLayer(layer)) {
          ++index_;
          continue;
        }
        if (!layer.IsOpened()) layer.Open();
        job_ = GisCreateLayerDrawJob(layer, ctx_);
        if (!job_) {
          ++index_;
          continue;
        }
        if (layer.Transparency() < 100 && !frame_.Painter) {
          layerImage_ = QImage(frame_.Image->size(), QImage::Format_ARGB32_Premultiplied);
          layerImage_.fill(Qt::transparent);
          layerPainter_ = std::make_unique<QPainter>(&layerImage_);
          layerPainter_->setRenderHints(painter_->renderHints());
          ctx_.Painter = layerPainter_.get();
        }
      }
      bool done = false;
      {
        struct StateGuard {
          QPainter *p;
          ~StateGuard() { p->restore(); }
        } guard{(ctx_.Painter->save(), ctx_.Painter)};
        if (frame_.Painter && layer.Transparency() < 100)
          ctx_.Painter->setOpacity(std::clamp(layer.Transparency(), 0, 100) / 100.0);
        done = job_->Step(ctx_, deadline);
      }
      if (!done) return false;
      finishLayer();
    } catch (const Exception &e) {
      if (OnPaintException) OnPaintException(layer, e.Message());
      finishLayer();
    } catch (const std::exception &e) {
      if (OnPaintException) OnPaintException(layer, QString::fromLocal8Bit(e.what()));
      finishLayer();
    }
    if (deadline.hasExpired() && index_ < layers_.size()) return false;
  }
  if (!cancel_) labels_.Draw(*target_);
  endTarget();
  slots_.clear();
  busy_ = false;
  return true;
}

void TGIS_Renderer::endTarget() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  } else if (target_) {
    target_->restore();
  }
  target_ = nullptr;
}

void TGIS_Renderer::Run() {
  while (!Step(QDeadlineTimer(QDeadlineTimer::Forever))) {
  }
}

void TGIS_Renderer::Cancel() {
  if (!busy_) return;
  cancel_ = true;
  sync_->Cancel = true;
  {
    // The workers stop at their next check; their snapshots are dropped here, on this thread.
    std::unique_lock<std::mutex> lock(sync_->Mutex);
    sync_->Finished.wait(lock, [this] { return sync_->Running == 0; });
  }
  slots_.clear();
  job_.reset();
  layerPainter_.reset();
  layerImage_ = QImage();
  endTarget();
  layers_.clear();
  busy_ = false;
}
