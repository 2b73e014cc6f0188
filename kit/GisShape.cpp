#include "kit/GisShape.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisTopology.h"
#include "kit/GisValue.h"

#include <algorithm>
#include <cmath>

namespace {

TGIS_RelateFunction g_relate = GisTopologyRelate;

const std::shared_ptr<const TGIS_FieldList> &noFields() {
  static const std::shared_ptr<const TGIS_FieldList> empty = std::make_shared<TGIS_FieldList>();
  return empty;
}

int zmStride(TGIS_DimensionType d) {
  switch (d) {
  case TGIS_DimensionType::XYZ: case TGIS_DimensionType::XYM: return 1;
  case TGIS_DimensionType::XYZM: return 2;
  default: return 0;
  }
}

// The point of segment a-b nearest to p: the foot of the perpendicular, or the nearer end.
TGIS_Point segmentNearest(const TGIS_Point &p, const TGIS_Point &a, const TGIS_Point &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return {a.X + t * dx, a.Y + t * dy};
}

double segmentDistance(const TGIS_Point &p, const TGIS_Point &a, const TGIS_Point &b) {
  const TGIS_Point q = segmentNearest(p, a, b);
  return std::hypot(p.X - q.X, p.Y - q.Y);
}

// On-ring tolerance: 1e-12 of the coordinates' size (about 7 micrometres at SWEREF northings).
double tolerance(const TGIS_Point &p) { return 1e-12 * std::max({1.0, std::fabs(p.X), std::fabs(p.Y)}); }

// Ring position of a point: 1 inside, 0 on the ring, -1 outside. The ring closes itself.
int ringSide(const TGIS_Point *pts, int n, const TGIS_Point &p) {
  if (n == 0) return -1;
  const double eps = tolerance(p);
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const TGIS_Point &a = pts[i], &b = pts[j];
    if (segmentDistance(p, a, b) <= eps) return 0;
    if ((a.Y > p.Y) != (b.Y > p.Y)) {
      const double x = a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
      if (p.X < x) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

// Signed area and area-weighted centre of a ring, computed about an origin for precision.
void ringMoments(const TGIS_Point *pts, int n, const TGIS_Point &o, double &area, double &cx, double &cy) {
  area = cx = cy = 0;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double x0 = pts[j].X - o.X, y0 = pts[j].Y - o.Y, x1 = pts[i].X - o.X, y1 = pts[i].Y - o.Y;
    const double c = x0 * y1 - x1 * y0;
    area += c;
    cx += (x0 + x1) * c;
    cy += (y0 + y1) * c;
  }
  area /= 2;
}

} // namespace

void GisSetRelateFunction(TGIS_RelateFunction function) { g_relate = function; }
TGIS_RelateFunction GisRelateFunction() { return g_relate; }

TGIS_Shape::TGIS_Shape(TGIS_ShapeType type, TGIS_DimensionType dim)
    : type_(type), dim_(dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim), fields_(noFields()) {}

TGIS_Shape::~TGIS_Shape() = default;

void TGIS_Shape::copyFrom(const TGIS_Shape &src) {
  type_ = src.type_;
  dim_ = src.dim_;
  deleted_ = src.deleted_;
  points_ = src.points_;
  zm_ = src.zm_;
  parts_ = src.parts_;
  extentValid_ = false;
  params_ = src.params_ ? std::make_unique<TGIS_ParamsSectionVector>(*src.params_) : nullptr;
  if (owned_ && layer_ && !points_.empty()) layer_->SetExtent(GisMaxExtent(layer_->Extent(), Extent()));
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateCopy() const {
  auto copy = std::make_unique<TGIS_Shape>(type_, dim_);
  copy->copyFrom(*this);
  copy->layerCell_ = owned_ && layer_ ? layer_->self_ : layerCell_;
  copy->uid_ = uid_;
  copy->hidden_ = hidden_;
  copy->selected_ = selected_;
  copy->fields_ = fields_;
  copy->values_ = values_;
  return copy;
}

void TGIS_Shape::transformPoints(const std::shared_ptr<TGIS_CSCoordinateSystem> &from,
                                 const std::shared_ptr<TGIS_CSCoordinateSystem> &to) {
  if (!from || !to || from->IsNone() || to->IsNone() || from->IsSame(*to)) return;
  std::vector<TGIS_Point> moved;
  moved.reserve(points_.size());
  for (const TGIS_Point &p : points_) moved.push_back(from->ToCS(*to, p));
  touch();
  points_ = std::move(moved);
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateCopyCS(const TGIS_Layer &target) const {
  auto copy = CreateCopy();
  if (TGIS_LayerVector *l = Layer()) copy->transformPoints(l->CS(), target.CS());
  return copy;
}

TGIS_Shape *TGIS_Shape::MakeEditable() {
  if (owned_) return this;
  TGIS_LayerVector *l = Layer();
  return l ? l->GetShape(uid_) : nullptr;
}

void TGIS_Shape::Assign(const TGIS_Shape &src) {
  if (&src == this) return;
  if (owned_ && layer_ && !layer_->SupportedShapes().Contains(src.type_))
    throw EGIS_Exception(QStringLiteral("The layer %1 does not hold shapes of this type").arg(layer_->Name()));
  touch();
  const bool hidden = hidden_, selected = selected_;
  copyFrom(src);
  hidden_ = hidden;
  selected_ = selected;
  const TGIS_FieldList &mine = *fields_;
  const TGIS_FieldList &theirs = *src.fields_;
  for (int i = 0; i < mine.Count(); ++i) {
    const int j = theirs.Find(mine.At(i).Name);
    if (j < 0) continue;
    const TGIS_FieldInfo &f = mine.At(i);
    try {
      values_[size_t(i)] = GisValueForField(src.values_[size_t(j)], f.FieldType, f.Decimals, f.Name);
    } catch (const EGIS_Exception &) {
      values_[size_t(i)] = QVariant();   // a value the field cannot hold stays empty
    }
  }
}

void TGIS_Shape::touch() {
  extentValid_ = false;
  if (owned_ && layer_) layer_->recordEdit(this);
}

void TGIS_Shape::Delete() {
  if (deleted_) return;
  touch();
  deleted_ = true;
  selected_ = false;
}

void TGIS_Shape::SetParams(std::unique_ptr<TGIS_ParamsSectionVector> params) { params_ = std::move(params); }

// ---- geometry

void TGIS_Shape::Reset() {
  touch();
  points_.clear();
  zm_.clear();
  parts_.clear();
}

void TGIS_Shape::AddPart() {
  if (points_.empty() || (!parts_.empty() && parts_.back() == int(points_.size()))) return;
  touch();
  parts_.push_back(int(points_.size()));
}

void TGIS_Shape::AddPoint(const TGIS_Point &point) { AddPoint(TGIS_Point3D{point.X, point.Y, 0, 0}); }

void TGIS_Shape::AddPoint(const TGIS_Point3D &point) {
  if (type_ == TGIS_ShapeType::Point && !points_.empty())
    throw EGIS_Exception(QStringLiteral("A point shape holds one point"));
  if (!std::isfinite(point.X) || !std::isfinite(point.Y))
    throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
  touch();
  points_.push_back({point.X, point.Y});
  if (owned_ && layer_) layer_->SetExtent(GisExtentAdd(layer_->Extent(), points_.back()));
  switch (dim_) {
  case TGIS_DimensionType::XYZ: zm_.push_back(point.Z); break;
  case TGIS_DimensionType::XYM: zm_.push_back(point.M); break;
  case TGIS_DimensionType::XYZM: zm_.push_back(point.Z); zm_.push_back(point.M); break;
  default: break;
  }
}

int TGIS_Shape::GetNumParts() const { return points_.empty() ? 0 : int(parts_.size()) + 1; }
int TGIS_Shape::partStart(int part) const { return part == 0 ? 0 : parts_[size_t(part - 1)]; }
int TGIS_Shape::partEnd(int part) const {
  return size_t(part) < parts_.size() ? parts_[size_t(part)] : int(points_.size());
}

int TGIS_Shape::GetPartSize(int part) const {
  if (part < 0 || part >= GetNumParts()) return 0;
  return partEnd(part) - partStart(part);
}

void TGIS_Shape::checkPart(int part, int index) const {
  if (part < 0 || part >= GetNumParts() || index < 0 || index >= GetPartSize(part))
    throw EGIS_Exception(QStringLiteral("No point %1 in part %2 of shape %3").arg(index).arg(part).arg(uid_));
}

TGIS_Point TGIS_Shape::GetPoint(int part, int index) const {
  checkPart(part, index);
  return points_[size_t(partStart(part) + index)];
}

TGIS_Point3D TGIS_Shape::GetPoint3D(int part, int index) const {
  checkPart(part, index);
  const size_t i = size_t(partStart(part) + index);
  TGIS_Point3D p{points_[i].X, points_[i].Y, 0, 0};
  const int stride = zmStride(dim_);
  if (stride > 0 && zm_.size() >= (i + 1) * size_t(stride)) {
    const double *v = &zm_[i * size_t(stride)];
    if (dim_ == TGIS_DimensionType::XYZ) p.Z = v[0];
    else if (dim_ == TGIS_DimensionType::XYM) p.M = v[0];
    else { p.Z = v[0]; p.M = v[1]; }
  }
  return p;
}

TGIS_Point TGIS_Shape::GetFirstPoint() const {
  if (points_.empty()) throw EGIS_Exception(QStringLiteral("Shape %1 has no points").arg(uid_));
  return points_.front();
}

TGIS_Extent TGIS_Shape::Extent() const {
  if (!extentValid_) {
    TGIS_Extent e = GisNoWorld();
    if (!points_.empty()) {
      e = GisExtentOfPoint(points_.front());
      for (const TGIS_Point &p : points_) {
        e.XMin = std::min(e.XMin, p.X);
        e.YMin = std::min(e.YMin, p.Y);
        e.XMax = std::max(e.XMax, p.X);
        e.YMax = std::max(e.YMax, p.Y);
      }
    }
    extent_ = e;
    extentValid_ = true;
  }
  return extent_;
}

namespace {
// Signs of polygon rings read even-odd: +1 for a ring inside an even number of other rings.
std::vector<int> ringSigns(const std::vector<std::pair<const TGIS_Point *, int>> &rings) {
  std::vector<int> signs(rings.size(), 1);
  for (size_t r = 0; r < rings.size(); ++r) {
    int depth = 0;
    for (size_t o = 0; o < rings.size(); ++o) {
      if (o == r) continue;
      // The first vertex of r that is not on ring o tells whether r lies inside o.
      for (int i = 0; i < rings[r].second; ++i) {
        const int side = ringSide(rings[o].first, rings[o].second, rings[r].first[i]);
        if (side == 0) continue;
        if (side > 0) ++depth;
        break;
      }
    }
    signs[r] = depth % 2 == 0 ? 1 : -1;
  }
  return signs;
}
} // namespace

std::vector<std::pair<const TGIS_Point *, int>> TGIS_Shape::rings() const {
  std::vector<std::pair<const TGIS_Point *, int>> out;
  for (int p = 0; p < GetNumParts(); ++p)
    if (GetPartSize(p) > 0) out.emplace_back(&points_[size_t(partStart(p))], GetPartSize(p));
  return out;
}

double TGIS_Shape::Area() const {
  if (type_ != TGIS_ShapeType::Polygon || points_.empty()) return 0;
  const auto rings = this->rings();
  const std::vector<int> signs = ringSigns(rings);
  const TGIS_Point o = points_.front();
  double total = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    double a, cx, cy;
    ringMoments(rings[r].first, rings[r].second, o, a, cx, cy);
    total += signs[r] * std::fabs(a);
  }
  return std::fabs(total);
}

double TGIS_Shape::Length() const {
  if (type_ != TGIS_ShapeType::Arc && type_ != TGIS_ShapeType::Polygon) return 0;
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  double len = 0;
  for (int p = 0; p < GetNumParts(); ++p) {
    const int s = partStart(p), e = partEnd(p);
    for (int i = s + 1; i < e; ++i)
      len += std::hypot(points_[size_t(i)].X - points_[size_t(i - 1)].X, points_[size_t(i)].Y - points_[size_t(i - 1)].Y);
    if (closed && e - s > 2)
      len += std::hypot(points_[size_t(s)].X - points_[size_t(e - 1)].X, points_[size_t(s)].Y - points_[size_t(e - 1)].Y);
  }
  return len;
}

TGIS_Point TGIS_Shape::Centroid() const {
  if (points_.empty()) throw EGIS_Exception(QStringLiteral("Shape %1 has no points").arg(uid_));
  const TGIS_Point o = points_.front();
  if (type_ == TGIS_ShapeType::Polygon) {
    const auto rings = this->rings();
    const std::vector<int> signs = ringSigns(rings);
    double area = 0, sx = 0, sy = 0;
    for (size_t r = 0; r < rings.size(); ++r) {
      double a, cx, cy;
      ringMoments(rings[r].first, rings[r].second, o, a, cx, cy);
      // cx/(6a) is the ring's centre whatever its orientation; weight it by the signed |a|.
      if (a == 0) continue;
      const double w = signs[r] * std::fabs(a);
      sx += w * cx / (6 * a);
      sy += w * cy / (6 * a);
      area += w;
    }
    if (std::fabs(area) > 0) return {o.X + sx / area, o.Y + sy / area};
  }
  if (type_ == TGIS_ShapeType::Arc || type_ == TGIS_ShapeType::Polygon) {
    double len = 0, sx = 0, sy = 0;
    for (int p = 0; p < GetNumParts(); ++p) {
      const int s = partStart(p), e = partEnd(p);
      for (int i = s + 1; i < e; ++i) {
        const TGIS_Point &a = points_[size_t(i - 1)], &b = points_[size_t(i)];
        const double l = std::hypot(b.X - a.X, b.Y - a.Y);
        sx += l * ((a.X + b.X) / 2 - o.X);
        sy += l * ((a.Y + b.Y) / 2 - o.Y);
        len += l;
      }
    }
    if (len > 0) return {o.X + sx / len, o.Y + sy / len};
  }
  double sx = 0, sy = 0;
  for (const TGIS_Point &p : points_) {
    sx += p.X - o.X;
    sy += p.Y - o.Y;
  }
  return {o.X + sx / double(points_.size()), o.Y + sy / double(points_.size())};
}

TGIS_Point TGIS_Shape::PointOnShape() const {
  if (points_.empty()) throw EGIS_Exception(QStringLiteral("Shape %1 has no points").arg(uid_));
  if (type_ == TGIS_ShapeType::Polygon) {
    const TGIS_Point c = Centroid();
    if (IsPointInside(c)) return c;
    // The middle of the widest inside span of a horizontal line through the centroid (or
    // through the middle of the extent).
    const double ys[] = {c.Y, Extent().Center().Y};
    for (double y : ys) {
      std::vector<double> xs;
      for (int p = 0; p < GetNumParts(); ++p) {
        const int s = partStart(p), e = partEnd(p);
        for (int i = s, j = e - 1; i < e; j = i++) {
          const TGIS_Point &a = points_[size_t(i)], &b = points_[size_t(j)];
          if ((a.Y > y) != (b.Y > y)) xs.push_back(a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y));
        }
      }
      std::sort(xs.begin(), xs.end());
      double best = -1, bx = 0;
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        if (xs[k + 1] - xs[k] > best) {
          best = xs[k + 1] - xs[k];
          bx = (xs[k] + xs[k + 1]) / 2;
        }
      if (best > 0) return {bx, y};
    }
    return points_.front();
  }
  if (type_ == TGIS_ShapeType::Arc) {
    // The point halfway along the first part.
    const int s = partStart(0), e = partEnd(0);
    double total = 0;
    for (int i = s + 1; i < e; ++i)
      total += std::hypot(points_[size_t(i)].X - points_[size_t(i - 1)].X, points_[size_t(i)].Y - points_[size_t(i - 1)].Y);
    double left = total / 2;
    for (int i = s + 1; i < e; ++i) {
      const TGIS_Point &a = points_[size_t(i - 1)], &b = points_[size_t(i)];
      const double l = std::hypot(b.X - a.X, b.Y - a.Y);
      if (l >= left && l > 0) return {a.X + (b.X - a.X) * left / l, a.Y + (b.Y - a.Y) * left / l};
      left -= l;
    }
  }
  return points_.front();
}

bool TGIS_Shape::IsPointInside(const TGIS_Point &point) const {
  if (type_ != TGIS_ShapeType::Polygon || !GisIsPointInsideExtent(point, GisWidenExtent(Extent(), tolerance(point))))
    return false;
  bool inside = false;
  for (int p = 0; p < GetNumParts(); ++p) {
    const int side = ringSide(&points_[size_t(partStart(p))], GetPartSize(p), point);
    if (side == 0) return true;
    if (side > 0) inside = !inside;
  }
  return inside;
}

double TGIS_Shape::Distance(const TGIS_Point &point) const {
  if (points_.empty()) return GIS_MAX_DOUBLE;
  if (type_ == TGIS_ShapeType::Polygon && IsPointInside(point)) return 0;
  double best = GIS_MAX_DOUBLE;
  if (type_ == TGIS_ShapeType::Point || type_ == TGIS_ShapeType::MultiPoint) {
    for (const TGIS_Point &p : points_) best = std::min(best, std::hypot(p.X - point.X, p.Y - point.Y));
    return best;
  }
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  for (int p = 0; p < GetNumParts(); ++p) {
    const int s = partStart(p), e = partEnd(p);
    if (e - s == 1) best = std::min(best, std::hypot(points_[size_t(s)].X - point.X, points_[size_t(s)].Y - point.Y));
    for (int i = s + 1; i < e; ++i)
      best = std::min(best, segmentDistance(point, points_[size_t(i - 1)], points_[size_t(i)]));
    if (closed && e - s > 2) best = std::min(best, segmentDistance(point, points_[size_t(e - 1)], points_[size_t(s)]));
  }
  return best;
}

TGIS_Point TGIS_Shape::SnapPoint(const TGIS_Point &point, double prec, double &dist) const {
  TGIS_Point result = point;
  dist = GIS_MAX_DOUBLE;
  auto consider = [&](const TGIS_Point &q) {
    const double d = std::hypot(q.X - point.X, q.Y - point.Y);
    if (d >= dist) return;
    dist = d;
    if (d < prec) result = q;
  };
  if (type_ == TGIS_ShapeType::Point || type_ == TGIS_ShapeType::MultiPoint) {
    for (const TGIS_Point &p : points_) consider(p);
    return result;
  }
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  for (int p = 0; p < GetNumParts(); ++p) {
    const int s = partStart(p), e = partEnd(p);
    for (int i = s + 1; i < e; ++i) consider(segmentNearest(point, points_[size_t(i - 1)], points_[size_t(i)]));
    if (closed && e - s > 2) consider(segmentNearest(point, points_[size_t(e - 1)], points_[size_t(s)]));
  }
  return result;
}

bool TGIS_Shape::IsNewShape() const {
  const TGIS_LayerVector *l = Layer();
  if (!l) return false;
  const auto it = l->originals_.find(uid_);
  return it != l->originals_.end() && !it->second;
}

bool TGIS_Shape::Relate(const TGIS_Shape &other, const QString &de9im) const {
  if (!g_relate) throw EGIS_Exception(QStringLiteral("Shape relations need the topology module"));
  return g_relate(*this, other, de9im);
}

// ---- attributes

const TGIS_FieldList &TGIS_Shape::Fields() const { return *fields_; }

int TGIS_Shape::fieldIndexOrThrow(const QString &name) const {
  const int i = fields_->Find(name);
  if (i < 0) {
    const QString where = Layer() ? Layer()->Name() : QString();
    throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(name, where));
  }
  return i;
}

QVariant TGIS_Shape::GetField(const QString &name) const { return values_[size_t(fieldIndexOrThrow(name))]; }
QString TGIS_Shape::GetFieldAsString(const QString &name) const { return GisValueAsString(GetField(name)); }
int TGIS_Shape::GetFieldAsInteger(const QString &name) const {
  const qint64 v = GisValueAsInt64(GetField(name));
  return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
qint64 TGIS_Shape::GetFieldAsInt64(const QString &name) const { return GisValueAsInt64(GetField(name)); }
double TGIS_Shape::GetFieldAsFloat(const QString &name) const { return GisValueAsFloat(GetField(name)); }
bool TGIS_Shape::GetFieldAsBoolean(const QString &name) const { return GisValueAsBoolean(GetField(name)); }
QDateTime TGIS_Shape::GetFieldAsDateTime(const QString &name) const { return GisValueAsDateTime(GetField(name)); }

void TGIS_Shape::SetField(const QString &name, const QVariant &value) {
  const int i = fieldIndexOrThrow(name);
  const TGIS_FieldInfo &f = fields_->At(i);
  QVariant v = GisValueForField(value, f.FieldType, f.Decimals, f.Name);
  touch();
  values_[size_t(i)] = std::move(v);
}

QVariant TGIS_Shape::FilterFieldValue(const QString &name) const {
  const int i = fields_->Find(name);
  return i < 0 ? QVariant() : FilterFieldValueAt(i);
}

int TGIS_Shape::FilterFieldIndex(const QString &name) const {
  const int i = fields_->Find(name);
  return i < 0 ? NoField : i;
}

QVariant TGIS_Shape::FilterFieldValueAt(int i) const {
  if (i < 0 || i >= int(values_.size())) return {};
  const QVariant &v = values_[size_t(i)];
  if (!v.isNull()) return v;
  const TGIS_FieldInfo &f = fields_->At(i);
  switch (f.FieldType) {
  case TGIS_FieldType::String: return QVariant(QMetaType::fromType<QString>());
  case TGIS_FieldType::Number:
    return f.Decimals == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(QMetaType::fromType<double>());
  case TGIS_FieldType::Float: return QVariant(QMetaType::fromType<double>());
  case TGIS_FieldType::Boolean: return QVariant(QMetaType::fromType<bool>());
  case TGIS_FieldType::Date: return QVariant(QMetaType::fromType<QDateTime>());
  }
  return {};
}
