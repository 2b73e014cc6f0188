#include "kit/GisRenderer.h"

#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisSymbols.h"
#include "platform/Exception.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>
#include <unordered_set>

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

// A shape's parts in screen coordinates; false when nothing could be converted.
bool screenParts(const TGIS_DrawContext &ctx, const TGIS_Layer &layer, const TGIS_Shape &shape,
                 std::vector<QPolygonF> &parts) {
  const bool transform = needsTransform(layer, ctx);
  const int n = shape.GetNumParts();
  parts.clear();
  parts.reserve(size_t(n));
  for (int p = 0; p < n; ++p) {
    const int size = shape.GetPartSize(p);
    QPolygonF poly;
    poly.reserve(size);
    for (int i = 0; i < size; ++i) {
      TGIS_Point pt = shape.GetPoint(p, i);
      if (transform && !layer.CS()->TryToCS(*ctx.CS, pt, pt)) continue;
      poly.append(ctx.MapToScreen(pt));
    }
    if (!poly.isEmpty()) parts.push_back(std::move(poly));
  }
  return !parts.empty();
}

QPen makePen(TGIS_Color color, double width, TGIS_PenStyle style) {
  if (style == TGIS_PenStyle::Clear || color.A() == 0) return QPen(Qt::NoPen);
  QPen pen(qcolor(color), std::max(0.0, width), GisPenStyle(int(style)));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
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

void addLabel(TGIS_DrawContext &ctx, const TGIS_Layer &layer, TGIS_Shape &shape, const TGIS_ParamsLabels &labels,
              double markerSize) {
  if (!ctx.Labels || !labels.Visible) return;
  const QString text = GisLabelText(labels, shape);
  if (text.isEmpty()) return;
  TGIS_Point anchor = shape.ShapeType() == TGIS_ShapeType::Polygon || shape.ShapeType() == TGIS_ShapeType::Arc
                          ? shape.PointOnShape()
                          : shape.GetFirstPoint();
  if (!GisLayerToViewer(layer, ctx, anchor, anchor)) return;
  const QFont font = GisLabelFont(labels, ctx.DPI);
  const QSizeF size = GisLabelSize(text, font);
  QRectF rect = GisLabelRect(ctx.MapToScreen(anchor), size, labels.Position, markerSize / 2 + 2);
  if (auto *v = dynamic_cast<const TGIS_LayerVector *>(&layer); v && v->LabelPosEvent) {
    QPoint topLeft = rect.topLeft().toPoint();
    v->LabelPosEvent(shape, rect.toRect(), topLeft);
    rect.moveTopLeft(topLeft);
  }
  ctx.Labels->Add(&layer, rect, text, font, labels);
}

void drawSelection(TGIS_DrawContext &ctx, const QPainterPath &path, bool filled) {
  QPainter &p = *ctx.Painter;
  p.save();
  p.setOpacity(std::clamp(ctx.Selection.Transparency, 0, 100) / 100.0);
  const QColor c = qcolor(ctx.Selection.Color);
  p.setPen(QPen(c, std::max(1, ctx.Selection.Width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(filled && !ctx.Selection.OutlineOnly ? QBrush(c) : QBrush(Qt::NoBrush));
  p.drawPath(path);
  p.restore();
}

} // namespace

void GisDrawShapeWith(TGIS_DrawContext &ctx, const TGIS_Layer &layer, TGIS_Shape &shape,
                      const TGIS_ParamsSectionVector &style) {
  if (!ctx.Painter || shape.IsEmpty()) return;
  QPainter &p = *ctx.Painter;
  std::vector<QPolygonF> parts;
  if (!screenParts(ctx, layer, shape, parts)) return;
  double markerSize = 0;
  switch (shape.ShapeType()) {
  case TGIS_ShapeType::Polygon: {
    const TGIS_ParamsArea &a = style.Area;
    const Qt::BrushStyle bs = GisBrushStyle(int(a.Pattern));
    const QBrush brush = bs != Qt::NoBrush && a.Color.A() != 0 ? QBrush(qcolor(a.Color), bs) : QBrush(Qt::NoBrush);
    const QPen pen = a.OutlineWidth == TGIS_ParamSize(0)
                         ? QPen(Qt::NoPen)
                         : makePen(a.OutlineColor, GisSizePixels(a.OutlineWidth, ctx, &shape), a.OutlineStyle);
    const bool backed = bs != Qt::SolidPattern && bs != Qt::NoBrush && a.OutlineBackColor.A() != 0;
    if (parts.size() == 1 && a.Symbol.isEmpty() && !backed && !shape.IsSelected()) {
      // The common case in one call.
      p.setPen(pen);
      p.setBrush(brush);
      p.drawPolygon(parts[0], Qt::OddEvenFill);
      break;
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &ring : parts) {
      path.addPolygon(ring);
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
    for (const QPolygonF &line : parts) path.addPolygon(line);
    const TGIS_ParamsLine &l = style.Line;
    const double width = GisSizePixels(l.Width, ctx, &shape);
    const double outline = GisSizePixels(l.OutlineWidth, ctx, &shape);
    if (outline > 0) p.strokePath(path, makePen(l.OutlineColor, width + 2 * outline, l.OutlineStyle));
    if (!l.Symbol.isEmpty()) {
      if (auto sym = TGIS_SymbolList::Prepare(l.Symbol)) {
        const double size = std::max(2.0, width);
        const double rot = GisAngleRadians(l.SymbolRotate, &shape);
        for (const QPolygonF &line : parts)
          drawSymbolsAlong(p, line, *sym, size, GisSizePixels(l.SymbolGap, ctx, &shape), rot, qcolor(l.Color));
      }
    } else if (width > 0) {
      p.strokePath(path, makePen(l.Color, width, l.Style));
    }
    if (shape.IsSelected()) drawSelection(ctx, path, false);
    break;
  }
  default: {
    // Points and multipoints.
    const TGIS_ParamsMarker &m = style.Marker;
    markerSize = GisSizePixels(m.Size, ctx, &shape);
    if (markerSize <= 0) break;
    for (const QPolygonF &part : parts) {
      for (const QPointF &pt : part) {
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
  addLabel(ctx, layer, shape, style.Labels, markerSize);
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

class VectorJob : public TGIS_LayerDrawJob {
public:
  VectorJob(TGIS_LayerVector &layer, TGIS_DrawContext &ctx) : layer_(layer) {
    // Copies: the program may change the sections between two slices.
    if (const TGIS_ParamsList *list = layer.ParamsList())
      for (int i = 0; i < list->Count(); ++i)
        if (const TGIS_ParamsSectionVector *v = list->ItemsVector(i)) styles_.push_back(*v);
    if (styles_.empty()) styles_.emplace_back();
    extent_ = GisViewerToLayer(layer, ctx, ctx.Extent);
  }

  bool Step(TGIS_DrawContext &ctx, const QDeadlineTimer &deadline) override {
    Current saved = tlsCurrent;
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
    const TGIS_ParamsSectionVector *own = GisShapeSection(shape);
    GisDrawShapeWith(ctx, layer_, shape, own ? *own : style);
  }

  TGIS_LayerVector &layer_;
  std::vector<TGIS_ParamsSectionVector> styles_;
  TGIS_Extent extent_;
  size_t section_ = 0;
  std::optional<TGIS_LayerVectorEnumerator> loop_;
};

std::unique_ptr<TGIS_LayerDrawJob> makeVectorJob(TGIS_LayerVector &layer, TGIS_DrawContext &ctx) {
  return std::make_unique<VectorJob>(layer, ctx);
}

} // namespace

// ---- frames

TGIS_Renderer::~TGIS_Renderer() { Cancel(); }

void TGIS_Renderer::Begin(const Frame &frame, std::vector<TGIS_Layer *> layers) {
  Cancel();
  if (!frame.Image || frame.Image->isNull()) return;
  frame_ = frame;
  layers_ = std::move(layers);
  index_ = 0;
  cancel_ = false;
  labels_.Clear();
  frame_.Image->fill(frame_.Background);
  painter_ = std::make_unique<QPainter>(frame_.Image);
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setRenderHint(QPainter::TextAntialiasing);
  const QSize size = frame_.Image->size();
  ctx_ = TGIS_DrawContext();
  ctx_.Painter = painter_.get();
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
  busy_ = true;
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
  ctx_.Painter = painter_.get();
  ++index_;
}

bool TGIS_Renderer::Step(const QDeadlineTimer &deadline) {
  if (!busy_) return true;
  while (index_ < layers_.size()) {
    if (cancel_) break;
    TGIS_Layer &layer = *layers_[index_];
    try {
      if (!job_) {
        const bool inScale = (layer.MinScale() <= 0 || ctx_.Scale >= layer.MinScale()) &&
                             (layer.MaxScale() <= 0 || ctx_.Scale <= layer.MaxScale());
        if (!layer.Active() || layer.Transparency() <= 0 || !inScale) {
          ++index_;
          continue;
        }
        if (!layer.IsOpened()) layer.Open();
        job_ = GisCreateLayerDrawJob(layer, ctx_);
        if (!job_) {
          ++index_;
          continue;
        }
        if (layer.Transparency() < 100) {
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
  if (!cancel_) labels_.Draw(*painter_);
  painter_->end();
  painter_.reset();
  busy_ = false;
  return true;
}

void TGIS_Renderer::Run() {
  while (!Step(QDeadlineTimer(QDeadlineTimer::Forever))) {
  }
}

void TGIS_Renderer::Cancel() {
  if (!busy_) return;
  cancel_ = true;
  job_.reset();
  layerPainter_.reset();
  layerImage_ = QImage();
  if (painter_) painter_->end();
  painter_.reset();
  layers_.clear();
  busy_ = false;
}
