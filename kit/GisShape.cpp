/*
 * Gives a shape its geometry, attribute and edit operations over four storage kinds: free and
 * streamed shapes own their data, a handle names a row of its layer, and a view reads a given set
 * of rows. Reads pick the storage through view(), valueAt() and Fields(). Geometry changes pass
 * through edit(), which turns a streamed shape into a layer row first and refuses views and
 * detached shapes. Geometry is read by pointer into that storage, so whatever must outlast an edit
 * has to be copied before it. Measures are planar, except in the CS variants, which work on the
 * layer's ellipsoid.
 */
#include "kit/GisShape.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisTopology.h"
#include "kit/GisValue.h"

#include <geodesic.h>

#include <algorithm>
#include <cmath>

namespace {

// One function serves Relate() of all shapes. GisSetRelateFunction replaces it for later calls,
// and a null there makes Relate() throw.
TGIS_RelateFunction g_relate = GisTopologyRelate;

// A single shared empty list stands in for "no fields", so Fields() can dereference the pointer of
// a new free shape without a null test.
const std::shared_ptr<const TGIS_FieldList> &noFields() {
  static const std::shared_ptr<const TGIS_FieldList> empty = std::make_shared<TGIS_FieldList>();
  return empty;
}

// The point of segment a-b nearest to p: the foot of the perpendicular, or the nearer end.
TGIS_Point segmentNearest(const TGIS_Point &p, const TGIS_Point &a, const TGIS_Point &b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  // t is the position of the foot along a-b, 0 at a and 1 at b. For p (3,4), a (0,0), b (10,0) it
  // is 30/100 = 0.3, giving (3,0). A segment of zero length takes t = 0, which avoids the division
  // and yields a.
  double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
  // A foot beyond an end is pulled back to that end: p (12,5) on the same segment has t = 1.2 and
  // gets b.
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
  // j trails i and starts at the last vertex, so the closing edge is tested like the others. A
  // ring that repeats its first point only adds an edge of zero length.
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const TGIS_Point &a = pts[i], &b = pts[j];
    if (segmentDistance(p, a, b) <= eps) return 0;
    // A vertex exactly at p.Y counts as not above. Two edges meeting there are therefore counted
    // consistently, and a horizontal edge never gets here, which keeps b.Y - a.Y below from being
    // zero.
    if ((a.Y > p.Y) != (b.Y > p.Y)) {
      const double x = a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
      // Only crossings to the right of p toggle. For p (5,5) in the square 0..10 the edge at x =
      // 10 counts and the one at x = 0 does not: one toggle, inside.
      if (p.X < x) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

// Signed area and area-weighted centre of a ring, computed about an origin for precision.
void ringMoments(const TGIS_Point *pts, int n, const TGIS_Point &o, double &area, double &cx, double &cy) {
  // cx and cy are returned as raw sums, and the caller divides them by 6 * area and adds o back.
  // The square 0..2 about (0,0) gives area 4 and cx 24, so its centre is at 24 / 24 = 1. The area
  // is positive for a counterclockwise ring and negative for a clockwise one.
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

// A shape's geometry as the algorithms below read it.
struct Geom {
  explicit Geom(const TGIS_GeometryView &view) : v(view) {}
  // Holds pointers, not points: a Geom must not be used after the shape it was made from has been
  // edited.
  TGIS_GeometryView v;
  bool empty() const { return v.NumPoints == 0; }
  size_t size() const { return v.NumPoints; }
  const TGIS_Point &operator[](size_t i) const { return v.Points[i]; }
  const TGIS_Point &front() const { return v.Points[0]; }
  const TGIS_Point *data() const { return v.Points; }
  const TGIS_Point *begin() const { return v.Points; }
  const TGIS_Point *end() const { return v.Points + v.NumPoints; }
  int numParts() const { return v.NumPoints == 0 ? 0 : int(v.NumParts); }
  int partStart(int p) const { return int(v.PartStart(uint32_t(p))); }
  int partEnd(int p) const { return int(v.PartEnd(uint32_t(p))); }
  // A part number out of range has size 0 instead of failing; checkPart() relies on that.
  int partSize(int p) const { return p < 0 || p >= numParts() ? 0 : partEnd(p) - partStart(p); }
};

} // namespace

void GisSetRelateFunction(TGIS_RelateFunction function) { g_relate = function; }
TGIS_RelateFunction GisRelateFunction() { return g_relate; }

// State on the heap for free and streamed shapes only. Handles and views have none, their flags
// and parameters being kept in the rows, so own() may be called only after the kind is known.
struct TGIS_Shape::Own {
  TGIS_ShapeData data;
  std::shared_ptr<const TGIS_FieldList> fields;
  std::shared_ptr<TGIS_LayerShared> layerCell;   // a copy's view of its layer, emptied when it goes
  bool deleted = false;
  bool hidden = false;
  bool selected = false;
  bool detached = false;   // a handle whose shape left its layer
  uint32_t cell = 0;       // of a streamed or detached shape made in a layer's cells
  std::unique_ptr<TGIS_ParamsSectionVector> params;
  TGIS_LayerVector *layer = nullptr;   // of a streamed shape
};

TGIS_Shape::TGIS_Shape(TGIS_ShapeType type, TGIS_DimensionType dim) {
  // The unique_ptr keeps the block until it is complete, so an exception on the way frees it. From
  // setOwn() on the shape's word owns it, and the destructor deletes it.
  auto own = std::make_unique<Own>();
  own->data.Type = type;
  // Unknown becomes XY, so a new shape starts with a definite dimension.
  own->data.Dim = dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim;
  own->fields = noFields();
  setOwn(own.release(), Kind::Free);
}

// A handle reads the rows its cell head names, a view the rows given, both the layer through
// their owner; a streamed shape holds its row's data.
TGIS_Shape::TGIS_Shape(Kind kind, TGIS_LayerVector *layer, const TGIS_ShapeRows *rows, uint32_t row, uint32_t cell) {
  // Adding a member to the class fails here. State that only some kinds need belongs in Own.
  static_assert(sizeof(TGIS_Shape) == sizeof(void *) + sizeof(uint64_t), "a layer keeps a handle for every row it handed out");
  // The kind is or-ed into the low bits of the pointer. Those bits are free only while the
  // alignment exceeds kKindBits.
  static_assert(alignof(Own) > kKindBits && alignof(ViewOf) > kKindBits);
  switch (kind) {
  case Kind::Streamed: {
    Own *own = new Own;
    // fields is still null at this point, so setStreamed() has to run before anything calls
    // Fields().
    own->layer = layer;
    own->cell = cell;
    setOwn(own, Kind::Streamed);
    break;
  }
  case Kind::Handle: setHandle(row, cell); break;
  case Kind::View:
  case Kind::Free: word_ = uint64_t(reinterpret_cast<uintptr_t>(new ViewOf{rows, row})) | uint64_t(Kind::View); break;
  }
}

// A handle has nothing to free: its row belongs to the layer.
TGIS_Shape::~TGIS_Shape() {
  if (hasOwn()) delete own();
  else if (kind() == Kind::View) delete viewOf();
}

uint32_t TGIS_Shape::cellIndex() const { return kind() == Kind::Handle ? cell() : own()->cell; }

TGIS_LayerVector *TGIS_Shape::layer() const {
  switch (kind()) {
  case Kind::Free: return nullptr;
  case Kind::Streamed: return own()->layer;
  case Kind::Handle:
  case Kind::View: break;
  }
  return rows()->Owner();
}

// Swaps in the data and fields of a row; the layer, the cell and the flags stay as they were. The
// shape must have an Own.
void TGIS_Shape::setStreamed(TGIS_ShapeData &&data, std::shared_ptr<const TGIS_FieldList> fields) {
  own()->data = std::move(data);
  own()->fields = std::move(fields);
}

// Turns a handle whose row leaves the layer into a free shape that keeps the last data. It stays
// readable under the same address, reports itself deleted, and edit() refuses it because of the
// detached flag.
void TGIS_Shape::detach(TGIS_ShapeData &&data, std::shared_ptr<const TGIS_FieldList> fields,
                        std::shared_ptr<TGIS_LayerShared> layer) {
  auto own = std::make_unique<Own>();
  own->data = std::move(data);
  own->fields = std::move(fields);
  own->layerCell = std::move(layer);
  own->deleted = true;
  own->detached = true;
  // cell() is read out of the handle's word, so this has to come before setOwn() overwrites that
  // word.
  own->cell = cell();
  setOwn(own.release(), Kind::Free);
}

TGIS_ShapeData &TGIS_Shape::streamedData() { return own()->data; }

// Leaves the data moved from. The shape needs setStreamed() or becomeHandle() before its data is
// read again.
TGIS_ShapeData TGIS_Shape::takeStreamed() { return std::move(own()->data); }

// The object stays where it is and only its word changes, so pointers to the shape remain good.
// The cell is saved first because it lives in the Own being deleted.
void TGIS_Shape::becomeHandle(uint32_t row) {
  const uint32_t at = own()->cell;
  delete own();
  setHandle(row, at);
}

TGIS_GeometryView TGIS_Shape::view() const { return hasOwn() ? GisGeometryViewOf(own()->data) : rows()->Geometry(row()); }

QVariant TGIS_Shape::valueAt(int index) const {
  if (!hasOwn()) return rows()->Value(row(), index);
  const auto &v = own()->data.Values;
  // A row may hold fewer values than there are fields, and the missing ones read as an invalid
  // QVariant. The cast turns a negative index into a huge one, so a single comparison rejects both
  // cases.
  return size_t(index) < v.size() ? v[size_t(index)] : QVariant();
}

// Returns the data a change may be written to. Methods that change something call it before
// touching storage, and some call it on a view purely for the exception. After it a streamed shape
// is a handle, so kind() must be asked again.
TGIS_ShapeData &TGIS_Shape::edit(bool geometry) {
  switch (kind()) {
  case Kind::Free:
    if (own()->detached) break;
    return own()->data;
  case Kind::Streamed: {
    // The layer pointer is taken out first because own() is gone once the shape is a handle. row()
    // in turn has a meaning only after adopt().
    TGIS_LayerVector *l = own()->layer;
    l->adopt(*this);   // the row joins the index
    return l->editRow(row());
  }
  case Kind::Handle: return layer()->editRow(row(), geometry);
  case Kind::View: break;
  }
  if (kind() == Kind::Free)
    throw EGIS_Exception(QStringLiteral("The shape %1 is no longer in its layer and cannot be changed").arg(Uid()));
  throw EGIS_Exception(QStringLiteral("The shape %1 is drawn from a copy of its layer and cannot be changed").arg(Uid()));
}

// Only ever widens the layer's extent; a change that shrinks a shape leaves it as it is. Call it
// after edit(), when a streamed shape has already become a handle. Free shapes are ignored.
void TGIS_Shape::grewBy(const TGIS_Extent &extent) {
  if (kind() == Kind::Handle && !extent.IsEmpty()) layer()->SetExtent(GisMaxExtent(layer()->Extent(), extent));
}

TGIS_Uid TGIS_Shape::ownUid() const { return own()->data.Uid; }

// Unlike layer(), this also answers for free shapes: a copy or a detached shape finds its layer
// through the shared cell. The result is null for a shape made on its own.
TGIS_LayerVector *TGIS_Shape::Layer() const {
  if (kind() != Kind::Free) return layer();
  return own()->layerCell ? own()->layerCell->Layer : nullptr;
}

TGIS_ShapeType TGIS_Shape::ShapeType() const { return hasOwn() ? own()->data.Type : rows()->Type(row()); }
TGIS_DimensionType TGIS_Shape::Dimension() const { return hasOwn() ? own()->data.Dim : rows()->Dim(row()); }

bool TGIS_Shape::IsDeleted() const {
  if (hasOwn()) return own()->deleted;
  return (rows()->Flags(row()) & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead)) != 0;
}

bool TGIS_Shape::IsHidden() const { return hasOwn() ? own()->hidden : (rows()->Flags(row()) & TGIS_ShapeRows::Hidden) != 0; }

bool TGIS_Shape::IsSelected() const {
  return hasOwn() ? own()->selected : (rows()->Flags(row()) & TGIS_ShapeRows::Selected) != 0;
}

// Adopting first makes the kind tests below see a handle, so the flag lands on the layer's row. A
// free shape takes the flag even when detached. The last branch is reached by a view, for which
// edit() throws.
void TGIS_Shape::SetHidden(bool hidden) {
  if (kind() == Kind::Streamed) layer()->adopt(*this);
  if (kind() == Kind::Free) own()->hidden = hidden;
  else if (kind() == Kind::Handle) layer()->setRowFlag(row(), TGIS_ShapeRows::Hidden, hidden);
  else edit();
}

void TGIS_Shape::SetSelected(bool selected) {
  if (kind() == Kind::Streamed) layer()->adopt(*this);
  if (kind() == Kind::Free) own()->selected = selected;
  else if (kind() == Kind::Handle) layer()->setRowFlag(row(), TGIS_ShapeRows::Selected, selected);
  else edit();
}

// Takes over type, dimension, geometry, the deleted state and the parameters. Uid and field values
// are left alone; Assign() handles the values itself.
void TGIS_Shape::copyFrom(const TGIS_Shape &src) {
  // Taken out first: src may read the very data that is about to change.
  const TGIS_GeometryView v = src.view();
  TGIS_ShapeData from;
  from.Type = src.ShapeType();
  from.Dim = src.Dimension();
  from.Points.assign(v.Points, v.Points + v.NumPoints);
  // The part count is ignored when there are no points, so an empty shape is copied with no starts
  // at all.
  from.Starts.assign(v.Starts, v.Starts + (v.NumPoints ? v.NumParts : 0));
  if (v.ZM) from.ZM.assign(v.ZM, v.ZM + size_t(v.NumPoints) * size_t(GisZMStride(v.Dim)));
  from.Bounds = src.Extent();
  const bool deleted = src.IsDeleted();
  // Parameters are cloned, so the two shapes do not share later changes to them.
  auto params = src.Params() ? std::make_unique<TGIS_ParamsSectionVector>(*src.Params()) : nullptr;

  TGIS_ShapeData &d = edit();   // a streamed shape is the layer's own from here
  d.Type = from.Type;
  d.Dim = from.Dim;
  d.Points = std::move(from.Points);
  d.Starts = std::move(from.Starts);
  d.ZM = std::move(from.ZM);
  d.Bounds = from.Bounds;
  // Asked after edit() on purpose: a streamed source of this call is a handle by now and takes the
  // other branch.
  if (kind() == Kind::Free) {
    own()->deleted = deleted;
    own()->params = std::move(params);
  } else {
    layer()->setRowDeleted(row(), deleted);
    layer()->rows_.SetParams(row(), std::move(params));
  }
  grewBy(from.Bounds);
}

// The copy is a free shape with the same Uid and its own geometry and values. Only the field list
// and the cell that leads to the layer are shared, so the copy can be changed without touching the
// layer's row.
std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateCopy() const {
  auto copy = std::make_unique<TGIS_Shape>(ShapeType(), Dimension());
  Own &o = *copy->own();
  const TGIS_GeometryView v = view();
  o.data.Uid = Uid();
  o.data.Points.assign(v.Points, v.Points + v.NumPoints);
  o.data.Starts.assign(v.Starts, v.Starts + (v.NumPoints ? v.NumParts : 0));
  if (v.ZM) o.data.ZM.assign(v.ZM, v.ZM + size_t(v.NumPoints) * size_t(GisZMStride(v.Dim)));
  o.data.Bounds = Extent();
  const int n = Fields().Count();
  o.data.Values.reserve(size_t(n));
  // valueAt() fills gaps with empty values, so the copy has one value per field even when the
  // source row was shorter.
  for (int i = 0; i < n; ++i) o.data.Values.push_back(valueAt(i));
  if (kind() == Kind::Free) {
    o.fields = own()->fields;
    o.layerCell = own()->layerCell;
  } else if (kind() == Kind::Streamed) {
    o.fields = own()->fields;
    o.layerCell = own()->layer->shared_;
  } else {
    o.fields = rows()->Fields();
    if (TGIS_LayerVector *l = layer()) o.layerCell = l->shared_;
  }
  // detached is not carried over, so a copy of a shape that left its layer can be edited again.
  o.deleted = IsDeleted();
  o.hidden = IsHidden();
  o.selected = IsSelected();
  if (const TGIS_ParamsSectionVector *p = Params()) o.params = std::make_unique<TGIS_ParamsSectionVector>(*p);
  return copy;
}

// Does nothing when either system is missing or unset, or when both are the same. Z, M and the
// part starts are kept. The layer's extent is not updated here, which suits CreateCopyCS(), whose
// copy is free.
void TGIS_Shape::transformPoints(const std::shared_ptr<TGIS_CSCoordinateSystem> &from,
                                 const std::shared_ptr<TGIS_CSCoordinateSystem> &to) {
  if (!from || !to || from->IsNone() || to->IsNone() || from->IsSame(*to)) return;
  const TGIS_GeometryView v = view();
  // All points are converted into a separate vector before edit(), since v reads the storage about
  // to be replaced. If a conversion throws, the shape is unchanged.
  std::vector<TGIS_Point> moved;
  moved.reserve(v.NumPoints);
  TGIS_Extent bounds;
  for (uint32_t i = 0; i < v.NumPoints; ++i) {
    moved.push_back(from->ToCS(*to, v.Points[i]));
    bounds = GisExtentAdd(bounds, moved.back());
  }
  TGIS_ShapeData &d = edit();
  d.Points = std::move(moved);
  d.Bounds = bounds;
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateCopyCS(const TGIS_Layer &target) const {
  auto copy = CreateCopy();
  if (TGIS_LayerVector *l = Layer()) copy->transformPoints(l->CS(), target.CS());
  return copy;
}

// Use the returned pointer, not this shape: for a copy or a view it is the layer's own shape of
// the same Uid. It is null when there is no layer to ask.
TGIS_Shape *TGIS_Shape::MakeEditable() {
  if (kind() == Kind::Streamed) layer()->adopt(*this);
  if (kind() == Kind::Handle) return this;
  TGIS_LayerVector *l = Layer();
  return l ? l->GetShape(Uid()) : nullptr;
}

void TGIS_Shape::Assign(const TGIS_Shape &src) {
  if (&src == this) return;
  // Only shapes living in a layer are held to its supported types; a free shape may take on any
  // type.
  TGIS_LayerVector *l = kind() == Kind::Handle || kind() == Kind::Streamed ? layer() : nullptr;
  if (l && !l->SupportedShapes().Contains(src.ShapeType()))
    throw EGIS_Exception(QStringLiteral("The layer %1 does not hold shapes of this type").arg(l->Name()));
  // Values first, converted for this shape's fields, so that nothing changes when src is this
  // shape's own row seen through another shape.
  const TGIS_FieldList &mine = Fields();
  const TGIS_FieldList &theirs = src.Fields();
  std::vector<std::pair<int, QVariant>> values;
  // Fields are matched by name, not by position. A field that src lacks keeps the value it has.
  for (int i = 0; i < mine.Count(); ++i) {
    const int j = theirs.Find(mine.At(i).Name);
    if (j < 0) continue;
    const TGIS_FieldInfo &f = mine.At(i);
    try {
      values.emplace_back(i, GisValueForField(src.valueAt(j), f.FieldType, f.Decimals, f.Name));
    } catch (const EGIS_Exception &) {
      values.emplace_back(i, QVariant());   // a value the field cannot hold stays empty
    }
  }
  copyFrom(src);
  // Fetched anew, because copyFrom() may have moved this shape's data into a layer row. The row is
  // then padded to the field count so that each index below exists.
  TGIS_ShapeData &d = edit();
  if (d.Values.size() < size_t(mine.Count())) d.Values.resize(size_t(mine.Count()));
  for (auto &[i, v] : values) d.Values[size_t(i)] = std::move(v);
}

// Only marks the shape. A free one keeps its geometry and values and loses its selection. A second
// call returns at once.
void TGIS_Shape::Delete() {
  if (IsDeleted()) return;
  if (kind() == Kind::Streamed) layer()->adopt(*this);
  if (kind() == Kind::Free) {
    if (own()->detached) edit();
    own()->deleted = true;
    own()->selected = false;
  } else if (kind() == Kind::Handle) {
    layer()->setRowDeleted(row(), true);
  } else {
    edit();
  }
}

// The shape or its row keeps ownership. The result may be null, which copyFrom() and CreateCopy()
// test for.
TGIS_ParamsSectionVector *TGIS_Shape::Params() const { return hasOwn() ? own()->params.get() : rows()->MutableParams(row()); }

void TGIS_Shape::SetParams(std::unique_ptr<TGIS_ParamsSectionVector> params) {
  if (kind() == Kind::Streamed) layer()->adopt(*this);
  if (kind() == Kind::Free) {
    // Called for its exception: a detached shape accepts no new parameters.
    if (own()->detached) edit();
    own()->params = std::move(params);
  } else if (kind() == Kind::Handle) {
    layer()->rows_.SetParams(row(), std::move(params));
  }
  else edit();
}

// ---- geometry

void TGIS_Shape::Reset() {
  // Clears the geometry only; type, dimension, Uid and field values stay. The points, ZM values
  // and starts have to be emptied together, since they index each other.
  TGIS_ShapeData &d = edit();
  d.Points.clear();
  d.ZM.clear();
  d.Starts.clear();
  d.Bounds = GisNoWorld();
}

void TGIS_Shape::AddPart() {
  const TGIS_GeometryView v = view();
  // The last start equal to the point count means that the last part is still empty. With 5
  // points, starts {0,3} let a new part begin, while {0,3,5} return here, so repeated calls do not
  // pile up empty parts.
  if (v.NumPoints == 0 || v.Starts[v.NumParts - 1] == v.NumPoints) return;
  GisDataAddPart(edit());
}

void TGIS_Shape::AddPoint(const TGIS_Point &point) { AddPoint(TGIS_Point3D{point.X, point.Y, 0, 0}); }

void TGIS_Shape::AddPoint(const TGIS_Point3D &point) {
  // Checked before anything is recorded as an edit.
  if (ShapeType() == TGIS_ShapeType::Point && !IsEmpty())
    throw EGIS_Exception(QStringLiteral("A point shape holds one point"));
  // A NaN or infinite coordinate would spoil the bounds and the comparisons built on them. Z and M
  // are not checked.
  if (!std::isfinite(point.X) || !std::isfinite(point.Y))
    throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
  GisDataAddPoint(edit(), point);
  grewBy(GisExtentOfPoint({point.X, point.Y}));
}

int TGIS_Shape::GetNumParts() const { return Geom(view()).numParts(); }

int TGIS_Shape::GetPartSize(int part) const { return Geom(view()).partSize(part); }

// Has to run before the casts to uint32_t in the callers, which would turn -1 into 4294967295.
void TGIS_Shape::checkPart(int part, int index) const {
  if (part < 0 || part >= GetNumParts() || index < 0 || index >= GetPartSize(part))
    throw EGIS_Exception(QStringLiteral("No point %1 in part %2 of shape %3").arg(index).arg(part).arg(Uid()));
}

TGIS_Point TGIS_Shape::GetPoint(int part, int index) const {
  checkPart(part, index);
  const TGIS_GeometryView v = view();
  return v.Points[v.PartStart(uint32_t(part)) + uint32_t(index)];
}

TGIS_Point3D TGIS_Shape::GetPoint3D(int part, int index) const {
  checkPart(part, index);
  const TGIS_GeometryView v = view();
  const size_t i = v.PartStart(uint32_t(part)) + uint32_t(index);
  TGIS_Point3D p{v.Points[i].X, v.Points[i].Y, 0, 0};
  const int stride = GisZMStride(v.Dim);
  // Z and M lie interleaved, stride values per point. With two per point, point 3 reads entries 6
  // and 7. Without stored values both stay 0.
  if (stride > 0 && v.ZM) {
    const double *z = v.ZM + i * size_t(stride);
    if (v.Dim == TGIS_DimensionType::XYZ) p.Z = z[0];
    else if (v.Dim == TGIS_DimensionType::XYM) p.M = z[0];
    else { p.Z = z[0]; p.M = z[1]; }
  }
  return p;
}

TGIS_Point TGIS_Shape::GetFirstPoint() const {
  const TGIS_GeometryView v = view();
  if (v.NumPoints == 0) throw EGIS_Exception(QStringLiteral("Shape %1 has no points").arg(Uid()));
  return v.Points[0];
}

// The stored bounds, not computed here. Code that changes points must therefore set Bounds as
// well, as transformPoints() and Reset() do.
TGIS_Extent TGIS_Shape::Extent() const { return hasOwn() ? own()->data.Bounds : rows()->Bounds(row()); }

namespace {
// Signs of polygon rings read even-odd: +1 for a ring inside an even number of other rings.
std::vector<int> ringSigns(const std::vector<std::pair<const TGIS_Point *, int>> &rings) {
  // The sign comes from nesting alone, whatever the direction in which a ring is drawn. An outer
  // ring, a hole in it and an island in the hole have depths 0, 1 and 2 and get +1, -1 and +1.
  std::vector<int> signs(rings.size(), 1);
  for (size_t r = 0; r < rings.size(); ++r) {
    int depth = 0;
    for (size_t o = 0; o < rings.size(); ++o) {
      if (o == r) continue;
      // The first vertex of r that is not on ring o tells whether r lies inside o.
      for (int i = 0; i < rings[r].second; ++i) {
        // One vertex decides for the whole ring, which presumes that rings do not cross. A vertex
        // on ring o says nothing, so the next one is tried.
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

// The pointers lead into the shape's storage and hold until it changes. Empty parts are left out,
// so an index into the result is not always a part number.
std::vector<std::pair<const TGIS_Point *, int>> TGIS_Shape::rings() const {
  const Geom g(view());
  std::vector<std::pair<const TGIS_Point *, int>> out;
  for (int p = 0; p < g.numParts(); ++p)
    if (g.partSize(p) > 0) out.emplace_back(g.data() + g.partStart(p), g.partSize(p));
  return out;
}

double TGIS_Shape::Area() const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  if (type_ != TGIS_ShapeType::Polygon || g.empty()) return 0;
  const auto rings = this->rings();
  const std::vector<int> signs = ringSigns(rings);
  const TGIS_Point o = g.front();
  double total = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    double a, cx, cy;
    ringMoments(rings[r].first, rings[r].second, o, a, cx, cy);
    // The absolute value drops the drawing direction, and the sign then adds or subtracts. A 10 x
    // 10 ring with a 4 x 4 hole gives 100 - 16 = 84 whichever way each is drawn.
    total += signs[r] * std::fabs(a);
  }
  return std::fabs(total);
}

double TGIS_Shape::Length() const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  if (type_ != TGIS_ShapeType::Arc && type_ != TGIS_ShapeType::Polygon) return 0;
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  double len = 0;
  for (int p = 0; p < g.numParts(); ++p) {
    const int s = g.partStart(p), e = g.partEnd(p);
    for (int i = s + 1; i < e; ++i)
      len += std::hypot(g[size_t(i)].X - g[size_t(i - 1)].X, g[size_t(i)].Y - g[size_t(i - 1)].Y);
    // Adds the edge from the last point back to the first. With two points it would count the same
    // segment twice; when the first point is repeated at the end it adds 0.
    if (closed && e - s > 2)
      len += std::hypot(g[size_t(s)].X - g[size_t(e - 1)].X, g[size_t(s)].Y - g[size_t(e - 1)].Y);
  }
  return len;
}

namespace {
// The ellipsoid of the system of a shape's layer, or null when the planar measures apply.
const TGIS_CSCoordinateSystem *groundSystem(const TGIS_Shape &shape, geod_geodesic &g) {
  const TGIS_LayerVector *layer = shape.Layer();
  const TGIS_CSCoordinateSystem *cs = layer ? layer->CS().get() : nullptr;
  if (!cs || cs->IsNone()) return nullptr;
  double a = 0, f = 0;
  // A system that is set but has no usable ellipsoid is an error. Falling back to planar figures
  // is kept for shapes without a system.
  if (cs->Error() || !cs->Ellipsoid(a, f))
    throw EGIS_CSException(QStringLiteral("No ellipsoid for measuring in %1").arg(cs->Description()));
  // g is filled only on this path, so callers must test the result for null before using it.
  geod_init(&g, a, f);
  return cs;
}

TGIS_Point toGround(const TGIS_CSCoordinateSystem &cs, const TGIS_Point &p) {
  TGIS_Point out;
  // One point that cannot be converted ends the whole measurement, so no partial sum is returned.
  // In the result X is the longitude and Y the latitude.
  if (!cs.TryToGeodetic(p, out))
    throw EGIS_CSException(QStringLiteral("The point (%1, %2) cannot be measured in %3")
                               .arg(p.X, 0, 'f', 6)
                               .arg(p.Y, 0, 'f', 6)
                               .arg(cs.Description()));
  return out;
}
} // namespace

double TGIS_Shape::AreaCS() const {
  geod_geodesic g;
  const TGIS_CSCoordinateSystem *cs = groundSystem(*this, g);
  if (!cs) return Area();
  if (ShapeType() != TGIS_ShapeType::Polygon || IsEmpty()) return 0;
  const auto rings = this->rings();
  // Nesting is decided in the layer's own coordinates; only the areas are taken on the ellipsoid.
  const std::vector<int> signs = ringSigns(rings);
  double total = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    std::vector<double> lats, lons;
    for (int i = 0; i < rings[r].second; ++i) {
      const TGIS_Point q = toGround(*cs, rings[r].first[i]);
      lons.push_back(q.X);
      lats.push_back(q.Y);
    }
    double area = 0, perimeter = 0;
    // The library closes the ring itself and signs the area by direction, hence the absolute value
    // below before the nesting sign is applied.
    geod_polygonarea(&g, lats.data(), lons.data(), int(lats.size()), &area, &perimeter);
    total += signs[r] * std::fabs(area);
  }
  return std::fabs(total);
}

double TGIS_Shape::LengthCS() const {
  geod_geodesic g;
  const TGIS_CSCoordinateSystem *cs = groundSystem(*this, g);
  if (!cs) return Length();
  const Geom geom(view());
  const TGIS_ShapeType type_ = ShapeType();
  if (type_ != TGIS_ShapeType::Arc && type_ != TGIS_ShapeType::Polygon) return 0;
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  auto leg = [&](const TGIS_Point &a, const TGIS_Point &b) {
    double s12 = 0;
    // The library wants latitude before longitude, so Y comes before X.
    geod_inverse(&g, a.Y, a.X, b.Y, b.X, &s12, nullptr, nullptr);
    return s12;
  };
  double len = 0;
  for (int p = 0; p < geom.numParts(); ++p) {
    const int s = geom.partStart(p), e = geom.partEnd(p);
    // An empty part must be skipped before its first point is read.
    if (e <= s) continue;
    const TGIS_Point first = toGround(*cs, geom[size_t(s)]);
    TGIS_Point prev = first;
    for (int i = s + 1; i < e; ++i) {
      const TGIS_Point q = toGround(*cs, geom[size_t(i)]);
      len += leg(prev, q);
      prev = q;
    }
    // first was kept from the start of the part, so the closing leg needs no second conversion.
    if (closed && e - s > 2) len += leg(prev, first);
  }
  return len;
}

// Tries the centre by area, then by line length, then the mean of the points, so a flat polygon or
// a line of zero length still gets an answer. The result may lie outside the shape or in a hole;
// PointOnShape() deals with that.
TGIS_Point TGIS_Shape::Centroid() const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  if (g.empty()) throw EGIS_Exception(QStringLiteral("Shape %1 has no points").arg(Uid()));
  const TGIS_Point o = g.front();
  if (type_ == TGIS_ShapeType::Polygon) {
    const auto rings = this->rings();
    const std::vector<int> signs = ringSigns(rings);
    double area = 0, sx = 0, sy = 0;
    for (size_t r = 0; r < rings.size(); ++r) {
      double a, cx, cy;
      ringMoments(rings[r].first, rings[r].second, o, a, cx, cy);
      // cx/(6a) is the ring's centre whatever its orientation; weight it by the signed |a|.
      if (a == 0) continue;
      // Holes pull with negative weight. A 10 x 10 square at the origin with a 2 x 2 hole centred
      // on (8,5) gives x = (100 * 5 - 4 * 8) / 96 = 4.875. Rings of zero area are passed over
      // above to avoid dividing by zero.
      const double w = signs[r] * std::fabs(a);
      sx += w * cx / (6 * a);
      sy += w * cy / (6 * a);
      area += w;
    }
    if (std::fabs(area) > 0) return {o.X + sx / area, o.Y + sy / area};
  }
  if (type_ == TGIS_ShapeType::Arc || type_ == TGIS_ShapeType::Polygon) {
    double len = 0, sx = 0, sy = 0;
    for (int p = 0; p < g.numParts(); ++p) {
      const int s = g.partStart(p), e = g.partEnd(p);
      for (int i = s + 1; i < e; ++i) {
        const TGIS_Point &a = g[size_t(i - 1)], &b = g[size_t(i)];
        const double l = std::hypot(b.X - a.X, b.Y - a.Y);
        // Each segment counts through its midpoint, weighted by its length, so densely placed
        // vertices do not pull the centre towards them.
        sx += l * ((a.X + b.X) / 2 - o.X);
        sy += l * ((a.Y + b.Y) / 2 - o.Y);
        len += l;
      }
    }
    if (len > 0) return {o.X + sx / len, o.Y + sy / len};
  }
  // Reached by points and by geometry without any length. The emptiness test at the top guarantees
  // a divisor of at least 1.
  double sx = 0, sy = 0;
  for (const TGIS_Point &p : g) {
    sx += p.X - o.X;
    sy += p.Y - o.Y;
  }
  return {o.X + sx / double(g.size()), o.Y + sy / double(g.size())};
}

TGIS_Point TGIS_Shape::PointOnShape() const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  if (g.empty()) throw EGIS_Exception(QStringLiteral("Shape %1 has no points").arg(Uid()));
  if (type_ == TGIS_ShapeType::Polygon) {
    const TGIS_Point c = Centroid();
    if (IsPointInside(c)) return c;
    // The middle of the widest inside span of a horizontal line through the centroid (or
    // through the middle of the extent).
    const double ys[] = {c.Y, Extent().Center().Y};
    // The second height is used only when the first line finds no span wider than zero.
    for (double y : ys) {
      std::vector<double> xs;
      for (int p = 0; p < g.numParts(); ++p) {
        const int s = g.partStart(p), e = g.partEnd(p);
        for (int i = s, j = e - 1; i < e; j = i++) {
          const TGIS_Point &a = g[size_t(i)], &b = g[size_t(j)];
          // The same half-open rule as in ringSide(), so a closed ring contributes an even number
          // of crossings. Those of all parts go into one list, which lets holes split the spans.
          if ((a.Y > y) != (b.Y > y)) xs.push_back(a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y));
        }
      }
      std::sort(xs.begin(), xs.end());
      double best = -1, bx = 0;
      // After sorting, crossings pair up as entry and exit, and the gap between two pairs is a
      // hole or outside. Crossings 0, 4, 7, 10 give the spans 0..4 and 7..10; the first is wider,
      // so x = 2.
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        if (xs[k + 1] - xs[k] > best) {
          best = xs[k + 1] - xs[k];
          bx = (xs[k] + xs[k + 1]) / 2;
        }
      if (best > 0) return {bx, y};
    }
    return g.front();
  }
  if (type_ == TGIS_ShapeType::Arc) {
    // The point halfway along the first part.
    const int s = g.partStart(0), e = g.partEnd(0);
    double total = 0;
    for (int i = s + 1; i < e; ++i)
      total += std::hypot(g[size_t(i)].X - g[size_t(i - 1)].X, g[size_t(i)].Y - g[size_t(i - 1)].Y);
    // left is the distance still to go. With legs of 4 and 6 it starts at 5, drops to 1 after the
    // first leg, and the point lies 1/6 along the second.
    double left = total / 2;
    for (int i = s + 1; i < e; ++i) {
      const TGIS_Point &a = g[size_t(i - 1)], &b = g[size_t(i)];
      const double l = std::hypot(b.X - a.X, b.Y - a.Y);
      if (l >= left && l > 0) return {a.X + (b.X - a.X) * left / l, a.Y + (b.Y - a.Y) * left / l};
      left -= l;
    }
  }
  // Points, multipoints and a first part without length end here with the first point.
  return g.front();
}

bool TGIS_Shape::IsPointInside(const TGIS_Point &point) const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  // A cheap rejection before the rings are walked. The extent is widened by the tolerance
  // ringSide() applies, so that a point on the border is not lost here.
  if (type_ != TGIS_ShapeType::Polygon || !GisIsPointInsideExtent(point, GisWidenExtent(Extent(), tolerance(point))))
    return false;
  bool inside = false;
  for (int p = 0; p < g.numParts(); ++p) {
    const int side = ringSide(g.data() + g.partStart(p), g.partSize(p), point);
    // The edge of any ring counts as inside, that of a hole too.
    if (side == 0) return true;
    // Rings combine even-odd: a point within the outer ring and a hole toggles twice and is
    // outside.
    if (side > 0) inside = !inside;
  }
  return inside;
}

double TGIS_Shape::Distance(const TGIS_Point &point) const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  // An empty shape is as far away as can be expressed, so a search for the nearest shape does not
  // prefer it.
  if (g.empty()) return GIS_MAX_DOUBLE;
  // A point in a hole is not inside, so it gets the distance to the nearest edge instead.
  if (type_ == TGIS_ShapeType::Polygon && IsPointInside(point)) return 0;
  double best = GIS_MAX_DOUBLE;
  if (type_ == TGIS_ShapeType::Point || type_ == TGIS_ShapeType::MultiPoint) {
    for (const TGIS_Point &p : g) best = std::min(best, std::hypot(p.X - point.X, p.Y - point.Y));
    return best;
  }
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  for (int p = 0; p < g.numParts(); ++p) {
    const int s = g.partStart(p), e = g.partEnd(p);
    // A part of one point has no segment and would otherwise not be measured.
    if (e - s == 1) best = std::min(best, std::hypot(g[size_t(s)].X - point.X, g[size_t(s)].Y - point.Y));
    for (int i = s + 1; i < e; ++i)
      best = std::min(best, segmentDistance(point, g[size_t(i - 1)], g[size_t(i)]));
    if (closed && e - s > 2) best = std::min(best, segmentDistance(point, g[size_t(e - 1)], g[size_t(s)]));
  }
  return best;
}

// dist reports the nearest distance found even when it is too far to snap. With prec 5 and the
// nearest edge at 7, the point comes back unchanged and dist is 7. A polygon snaps to its edges,
// also from inside, where Distance() would give 0.
TGIS_Point TGIS_Shape::SnapPoint(const TGIS_Point &point, double prec, double &dist) const {
  const Geom g(view());
  const TGIS_ShapeType type_ = ShapeType();
  TGIS_Point result = point;
  dist = GIS_MAX_DOUBLE;
  auto consider = [&](const TGIS_Point &q) {
    const double d = std::hypot(q.X - point.X, q.Y - point.Y);
    // Of two equally near candidates the first one stays.
    if (d >= dist) return;
    dist = d;
    if (d < prec) result = q;
  };
  if (type_ == TGIS_ShapeType::Point || type_ == TGIS_ShapeType::MultiPoint) {
    for (const TGIS_Point &p : g) consider(p);
    return result;
  }
  const bool closed = type_ == TGIS_ShapeType::Polygon;
  for (int p = 0; p < g.numParts(); ++p) {
    const int s = g.partStart(p), e = g.partEnd(p);
    for (int i = s + 1; i < e; ++i) consider(segmentNearest(point, g[size_t(i - 1)], g[size_t(i)]));
    if (closed && e - s > 2) consider(segmentNearest(point, g[size_t(e - 1)], g[size_t(s)]));
  }
  return result;
}

// A handle reads the flag on its row. Other kinds ask the layer by Uid, and a shape without a
// layer is not new.
bool TGIS_Shape::IsNewShape() const {
  if (kind() == Kind::Handle) return (rows()->Flags(row()) & TGIS_ShapeRows::New) != 0;
  const TGIS_LayerVector *l = Layer();
  return l && l->isNewUid(Uid());
}

bool TGIS_Shape::Relate(const TGIS_Shape &other, const QString &de9im) const {
  if (!g_relate) throw EGIS_Exception(QStringLiteral("Shape relations need the topology module"));
  return g_relate(*this, other, de9im);
}

// ---- attributes

const TGIS_FieldList &TGIS_Shape::Fields() const { return hasOwn() ? *own()->fields : *rows()->Fields(); }

// The getters by name and SetField() share this lookup and throw for an unknown field, while the
// Filter functions answer with an empty value or NoField.
int TGIS_Shape::fieldIndexOrThrow(const QString &name) const {
  const int i = Fields().Find(name);
  if (i < 0) {
    const QString where = Layer() ? Layer()->Name() : QString();
    throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(name, where));
  }
  return i;
}

QVariant TGIS_Shape::GetField(const QString &name) const { return valueAt(fieldIndexOrThrow(name)); }
QVariant TGIS_Shape::GetFieldAt(int index) const { return valueAt(index); }
QString TGIS_Shape::GetFieldAsString(const QString &name) const { return GisValueAsString(GetField(name)); }
int TGIS_Shape::GetFieldAsInteger(const QString &name) const { return GetFieldAsIntegerAt(fieldIndexOrThrow(name)); }
int TGIS_Shape::GetFieldAsIntegerAt(int index) const {
  const qint64 v = GisValueAsInt64(valueAt(index));
  // A value beyond the int range stops at its limit instead of wrapping: 3000000000 reads as
  // 2147483647.
  return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
qint64 TGIS_Shape::GetFieldAsInt64(const QString &name) const { return GisValueAsInt64(GetField(name)); }
double TGIS_Shape::GetFieldAsFloat(const QString &name) const { return GisValueAsFloat(GetField(name)); }
bool TGIS_Shape::GetFieldAsBoolean(const QString &name) const { return GisValueAsBoolean(GetField(name)); }
QDateTime TGIS_Shape::GetFieldAsDateTime(const QString &name) const { return GisValueAsDateTime(GetField(name)); }

void TGIS_Shape::SetField(const QString &name, const QVariant &value) { SetFieldAt(fieldIndexOrThrow(name), value); }

void TGIS_Shape::SetFieldAt(int i, const QVariant &value) {
  if (i < 0 || i >= Fields().Count()) {
    const QString where = Layer() ? Layer()->Name() : QString();
    throw EGIS_Exception(QStringLiteral("No field %1 in layer %2").arg(i).arg(where));
  }
  const TGIS_FieldInfo &f = Fields().At(i);
  // Converted before anything is written, so a value the field cannot hold throws and leaves the
  // shape as it was. Assign() catches the same exception and stores an empty value instead.
  QVariant v = GisValueForField(value, f.FieldType, f.Decimals, f.Name);
  // A handle passes the single value to its layer and does not need edit().
  if (kind() == Kind::Handle) {
    layer()->setRowValue(row(), i, std::move(v));
    return;
  }
  TGIS_ShapeData &d = edit(false);
  // A short row is padded to the full field count. i was checked against that count above, so it
  // fits afterwards.
  if (d.Values.size() <= size_t(i)) d.Values.resize(size_t(Fields().Count()));
  d.Values[size_t(i)] = std::move(v);
}

QVariant TGIS_Shape::FilterFieldValue(const QString &name) const {
  const int i = Fields().Find(name);
  return i < 0 ? QVariant() : FilterFieldValueAt(i);
}

// Lets a caller look a name up once and then read by index from shapes with the same field list.
int TGIS_Shape::FilterFieldIndex(const QString &name) const {
  const int i = Fields().Find(name);
  return i < 0 ? NoField : i;
}

// An empty value is returned as a null of the field's type, so the type is still known where the
// value is not. An index out of range, NoField included if it is negative, gives an invalid
// QVariant.
QVariant TGIS_Shape::FilterFieldValueAt(int i) const {
  const TGIS_FieldList &fields = Fields();
  if (i < 0 || i >= fields.Count()) return {};
  QVariant v = valueAt(i);
  if (!v.isNull()) return v;
  const TGIS_FieldInfo &f = fields.At(i);
  switch (f.FieldType) {
  case TGIS_FieldType::String: return QVariant(QMetaType::fromType<QString>());
  case TGIS_FieldType::Number:
    // A number without decimals counts as an integer, one with decimals as a double.
    return f.Decimals == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(QMetaType::fromType<double>());
  case TGIS_FieldType::Float: return QVariant(QMetaType::fromType<double>());
  case TGIS_FieldType::Boolean: return QVariant(QMetaType::fromType<bool>());
  case TGIS_FieldType::Date: return QVariant(QMetaType::fromType<QDateTime>());
  }
  return {};
}

// An index out of range and a row too short for the index both set a default cell and return true,
// so the missing value is a result and not a failure. Otherwise the answer of the rows or of
// GisFilterCellOf() is passed on.
bool TGIS_Shape::FilterFieldCellAt(int index, TGIS_FilterCell &cell) const {
  if (index < 0 || index >= Fields().Count()) {
    cell = TGIS_FilterCell();
    return true;
  }
  if (!hasOwn()) return rows()->Cell(row(), index, cell);
  const auto &v = own()->data.Values;
  if (size_t(index) >= v.size()) {
    cell = TGIS_FilterCell();
    return true;
  }
  return GisFilterCellOf(v[size_t(index)], cell);
}
