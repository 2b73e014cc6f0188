#include "kit/GisLabels.h"

#include "kit/GisRenderer.h"
#include "kit/GisShape.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace {
QString fieldText(const TGIS_Shape &shape, const QString &name) {
  if (name.isEmpty() || shape.FindField(name) < 0) return {};
  return shape.GetFieldAsString(name);
}
} // namespace

QString GisLabelText(const TGIS_ParamsLabels &label, const TGIS_Shape &shape) {
  if (label.Value.isEmpty()) return fieldText(shape, label.Field);
  static const QRegularExpression field(QStringLiteral("\\{([^{}]*)\\}"));
  static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  auto it = field.globalMatch(label.Value);
  while (it.hasNext()) {
    const auto m = it.next();
    out += label.Value.mid(last, m.capturedStart() - last);
    out += fieldText(shape, m.captured(1).trimmed());
    last = m.capturedEnd();
  }
  out += label.Value.mid(last);
  out.replace(br, QStringLiteral("\n"));
  return out;
}

QFont GisLabelFont(const TGIS_ParamsLabels &label, double dpi) {
  QFont f;
  if (!label.FontName.isEmpty()) f.setFamily(label.FontName);
  const double pt = label.FontSize > 0 ? label.FontSize : 8;
  f.setPixelSize(std::max(1, int(std::lround(pt * dpi / 72.0))));
  return f;
}

QSizeF GisLabelSize(const QString &text, const QFont &font) {
  const QFontMetricsF fm(font);
  const QRectF r = fm.boundingRect(QRectF(0, 0, 1e5, 1e5), Qt::AlignLeft | Qt::AlignTop, text);
  return r.size();
}

QRectF GisLabelRect(const QPointF &point, const QSizeF &size, TGIS_LabelPosition position, double gap) {
  double x = point.x() - size.width() / 2;
  double y = point.y() - size.height() / 2;
  switch (position) {
  case TGIS_LabelPosition::UpLeft: case TGIS_LabelPosition::MiddleLeft: case TGIS_LabelPosition::DownLeft:
    x = point.x() - gap - size.width();
    break;
  case TGIS_LabelPosition::UpRight: case TGIS_LabelPosition::MiddleRight: case TGIS_LabelPosition::DownRight:
    x = point.x() + gap;
    break;
  default: break;
  }
  switch (position) {
  case TGIS_LabelPosition::UpLeft: case TGIS_LabelPosition::UpCenter: case TGIS_LabelPosition::UpRight:
    y = point.y() - gap - size.height();
    break;
  case TGIS_LabelPosition::DownLeft: case TGIS_LabelPosition::DownCenter: case TGIS_LabelPosition::DownRight:
    y = point.y() + gap;
    break;
  default: break;
  }
  return QRectF(QPointF(x, y), size);
}

bool TGIS_LabelAllocator::Add(const void *layerKey, const QRectF &rect, const QString &text,
                              const QFont &font, const TGIS_ParamsLabels &style) {
  if (text.isEmpty()) return false;
  if (collecting_) {
    items_.push_back({rect, text, font, style});
    keys_.push_back(layerKey);
    return true;
  }
  if (!style.Duplicates) {
    for (const auto &t : texts_)
      if (t.first == layerKey && t.second == text) return false;
  }
  auto allocated = [](const TGIS_ParamsLabels &l) { return l.Allocator && !l.Overlap; };
  for (const Item &i : items_) {
    if ((allocated(style) || allocated(i.Style)) && i.Rect.intersects(rect)) return false;
  }
  items_.push_back({rect, text, font, style});
  texts_.emplace_back(layerKey, text);
  return true;
}

void TGIS_LabelAllocator::AddAll(const TGIS_LabelAllocator &collected) {
  for (size_t i = 0; i < collected.items_.size(); ++i) {
    const Item &it = collected.items_[i];
    Add(collected.keys_[i], it.Rect, it.Text, it.Font, it.Style);
  }
}

void TGIS_LabelAllocator::Clear() {
  items_.clear();
  texts_.clear();
  keys_.clear();
}

void TGIS_LabelAllocator::Draw(QPainter &painter) const {
  for (const Item &i : items_) {
    painter.save();
    if (i.Style.Pattern != TGIS_BrushStyle::Clear) {
      const bool outlined = i.Style.OutlineStyle != TGIS_PenStyle::Clear;
      painter.setPen(outlined ? QPen(QColor::fromRgba(i.Style.OutlineColor.ARGB), 1, GisPenStyle(int(i.Style.OutlineStyle)))
                              : QPen(Qt::NoPen));
      painter.setBrush(QBrush(QColor::fromRgba(i.Style.Color.ARGB), GisBrushStyle(int(i.Style.Pattern))));
      painter.drawRect(i.Rect);
    }
    painter.setFont(i.Font);
    painter.setPen(QColor::fromRgba(i.Style.FontColor.ARGB));
    int align = Qt::AlignVCenter;
    switch (i.Style.Alignment) {
    case TGIS_LabelAlignment::Center: case TGIS_LabelAlignment::Follow: align |= Qt::AlignHCenter; break;
    case TGIS_LabelAlignment::RightJustify: align |= Qt::AlignRight; break;
    default: align |= Qt::AlignLeft; break;
    }
    painter.drawText(i.Rect, align, i.Text);
    painter.restore();
  }
}
