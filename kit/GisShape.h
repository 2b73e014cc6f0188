#pragma once
// Shapes: points, multipoints, arcs (lines) and polygons made of parts, with attributes by field
// name. Polygon parts are rings read even-odd: a ring inside an odd number of rings is a hole,
// whatever its orientation.
//
// A free shape holds its geometry and values itself. A layer's own shape (GetShape, CreateShape,
// a loop's shapes) is a light handle onto a row of the layer's store (GisShapeStore.h): it reads
// the row and changes it through the layer, which records the edit. A handle stays the same
// object for its shape while the layer holds the shape, whatever is edited; it ends when the shape
// leaves the layer (SaveAll of a deleted shape, RevertShapes of a new one): from then on it reads
// as deleted with its last state and refuses edits, until the layer's next save or revert after
// that, which frees it. Close and Build free the shapes at once.
#include "kit/GisField.h"
#include "kit/GisFilter.h"
#include "kit/GisShapeStore.h"
#include "kit/GisTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <new>
#include <vector>

class TGIS_CSCoordinateSystem;
class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_ParamsSectionVector;
class TGIS_Shape;
struct TGIS_LayerShared;

// DE-9IM relate of two shapes. The topology module installs its GEOS implementation; until then
// TGIS_Shape::Relate (and loops with a relation) throw EGIS_Exception.
using TGIS_RelateFunction = bool (*)(const TGIS_Shape &a, const TGIS_Shape &b, const QString &de9im);
void GisSetRelateFunction(TGIS_RelateFunction function);
TGIS_RelateFunction GisRelateFunction();

class TGIS_Shape : public TGIS_FilterRecord {
public:
  // A free shape of no layer, with no fields.
  explicit TGIS_Shape(TGIS_ShapeType type, TGIS_DimensionType dim = TGIS_DimensionType::XY);
  ~TGIS_Shape() override;
  Q_DISABLE_COPY(TGIS_Shape)

  TGIS_Uid Uid() const { return hasOwn() ? ownUid() : rows()->Uid(row()); }
  // The layer the shape belongs to, or for a copy the layer it was copied from; null for a free
  // shape and for a copy whose layer no longer exists.
  TGIS_LayerVector *Layer() const;
  TGIS_ShapeType ShapeType() const;
  TGIS_DimensionType Dimension() const;
  // Whether this is the layer's own shape rather than a free copy.
  bool IsLayerShape() const { return kind() == Kind::Handle || kind() == Kind::Streamed; }

  // A free copy of geometry, attributes, flags and own parameters that remembers layer and uid;
  // it is not part of the layer's data.
  std::unique_ptr<TGIS_Shape> CreateCopy() const;
  // The same with the points converted from the system of the shape's layer into the system of
  // target (unchanged when either has none or they are the same). Throws EGIS_CSException when a
  // point cannot be converted.
  std::unique_ptr<TGIS_Shape> CreateCopyCS(const TGIS_Layer &target) const;
  // The layer's own shape of the same uid, ready for changes (changes are recorded in the
  // layer's edit buffer). For a layer shape that is this shape; null when the layer has no such
  // shape any more or for a free shape of no layer.
  TGIS_Shape *MakeEditable();
  // Takes over geometry, shape type, the deleted flag, own parameters and the values of fields
  // of the same name (case-insensitive) from src; uid and layer stay.
  void Assign(const TGIS_Shape &src);

  // Flags. Deleting is an edit (undone by the layer's RevertShapes); deleted shapes are left
  // out of loops and removed by SaveAll. Hidden and selected are display states, not edits.
  void Delete();
  bool IsDeleted() const;
  bool IsHidden() const;
  void SetHidden(bool hidden);
  bool IsSelected() const;
  void SetSelected(bool selected);
  void ToggleSelected() { SetSelected(!IsSelected()); }

  // Geometry. Points go into the last part; AddPart starts a new part (not when the last part is
  // still empty). A point shape holds one point.
  void Reset();
  void AddPart();
  void AddPoint(const TGIS_Point &point);
  void AddPoint(const TGIS_Point3D &point);
  bool IsEmpty() const { return view().NumPoints == 0; }
  int GetNumParts() const;
  int GetPartSize(int part) const;
  int GetNumPoints() const { return int(view().NumPoints); }
  // Throws EGIS_Exception for a part or index out of range.
  TGIS_Point GetPoint(int part, int index) const;
  TGIS_Point3D GetPoint3D(int part, int index) const;
  TGIS_Point GetFirstPoint() const;
  // The stored geometry at once (valid until the shape changes), for drawing and storages.
  TGIS_GeometryView GeometryView() const { return view(); }

  TGIS_Extent Extent() const;
  // Planar area in map units squared; holes subtract. 0 for other than polygons.
  double Area() const;
  // Planar length of lines, or the perimeter of all polygon rings; 0 for points.
  double Length() const;
  // The same two measured on the ground through the reference system of the shape's layer:
  // geodesics on the ellipsoid of its datum (PROJ's geodesic routines), in metres and square
  // metres. The planar values when the shape has no layer or the layer no system (or "none").
  // Throw EGIS_CSException for an unusable system or a point that cannot be converted.
  double AreaCS() const;
  double LengthCS() const;
  // Area-weighted centre of polygons, length-weighted centre of lines, mean of points.
  TGIS_Point Centroid() const;
  // A point that lies on the shape: the centroid when it does, else inside the widest span of
  // the polygon, the middle along a line, the first point of point shapes.
  TGIS_Point PointOnShape() const;
  // Even-odd point-in-polygon test; points on a ring count as inside. False for non-polygons.
  bool IsPointInside(const TGIS_Point &point) const;
  // Distance from a point to the shape (0 inside a polygon); GIS_MAX_DOUBLE for an empty shape.
  double Distance(const TGIS_Point &point) const;
  // DE-9IM relate with a mask such as "T********" (through the topology module).
  bool Relate(const TGIS_Shape &other, const QString &de9im) const;
  // The point of the shape nearest to a point: one of its points for point shapes, else a point
  // on the segments of its parts (a part of one point has none; polygon rings count as closed).
  // dist receives the distance to it (GIS_MAX_DOUBLE for an empty shape). The result is that
  // point when dist < prec, else the given point.
  TGIS_Point SnapPoint(const TGIS_Point &point, double prec, double &dist) const;
  // Whether the shape was added to its layer since the layer was last opened or saved (also for
  // a copy of such a shape); false for a shape of no layer.
  bool IsNewShape() const;

  // Attributes by field name (case-insensitive). Unknown names throw EGIS_Exception; use
  // FindField first for optional fields.
  const TGIS_FieldList &Fields() const;
  int FindField(const QString &name) const { return Fields().Find(name); }
  // The stored value; a null QVariant for an empty value.
  QVariant GetField(const QString &name) const;
  // The same by the field's position (for storages that write every field of many shapes, and
  // for callers that look their fields up once); a null QVariant for an index out of range.
  QVariant GetFieldAt(int index) const;
  int GetFieldAsIntegerAt(int index) const;
  QString GetFieldAsString(const QString &name) const;
  int GetFieldAsInteger(const QString &name) const;
  qint64 GetFieldAsInt64(const QString &name) const;
  double GetFieldAsFloat(const QString &name) const;
  bool GetFieldAsBoolean(const QString &name) const;
  QDateTime GetFieldAsDateTime(const QString &name) const;
  // Stores a value converted to the field's kind (GisValueForField); a null QVariant empties it.
  // Changes of values leave the layer's spatial index and extent as they are.
  void SetField(const QString &name, const QVariant &value);
  // The same by the field's position; an index out of range throws EGIS_Exception.
  void SetFieldAt(int index, const QVariant &value);
  // For filters: the stored value, a typed null for an empty value, invalid for an unknown name.
  QVariant FilterFieldValue(const QString &name) const override;
  int FilterFieldIndex(const QString &name) const override;
  QVariant FilterFieldValueAt(int index) const override;
  bool FilterFieldCellAt(int index, TGIS_FilterCell &cell) const override;

  // The shape's own drawing section; null unless set. Filled in by the style module.
  TGIS_ParamsSectionVector *Params() const;
  void SetParams(std::unique_ptr<TGIS_ParamsSectionVector> params);

private:
  friend class TGIS_LayerVector;
  friend class TGIS_LayerVectorEnumerator;
  friend class TGIS_ShapeHandles;
  friend class TGIS_LayerSnapshot;
  // Free: holds its data. Handle: a layer's own shape, reading the layer's rows. View: reads a
  // row of a row table (a snapshot being drawn, or the layer's rows for its storage) and
  // refuses changes. Streamed: a loop's own shape for a stored row the layer does not hold; it
  // holds the row's data and becomes a handle when changed.
  enum class Kind : uint8_t { Free, Handle, View, Streamed };
  struct Own;
  TGIS_Shape(Kind kind, TGIS_LayerVector *layer, const TGIS_ShapeRows *rows, uint32_t row, uint32_t cell = 0);

  TGIS_GeometryView view() const;
  // A streamed shape: its data, and handing it over when it becomes the layer's own.
  void setStreamed(TGIS_ShapeData &&data, std::shared_ptr<const TGIS_FieldList> fields);
  TGIS_ShapeData takeStreamed();
  // A streamed shape that the layer adopted: from now on its handle of the row.
  void becomeHandle(uint32_t row);
  TGIS_ShapeData &streamedData();
  // A handle whose shape left the layer keeps its last state on its own and refuses edits.
  void detach(TGIS_ShapeData &&data, std::shared_ptr<const TGIS_FieldList> fields,
              std::shared_ptr<TGIS_LayerShared> layer);
  QVariant valueAt(int index) const;
  // The data to change: a free shape's own, or the row's through the layer (recording the edit;
  // geometry false for a change of values only, which leaves the layer's spatial index alone).
  TGIS_ShapeData &edit(bool geometry = true);
  void grewBy(const TGIS_Extent &extent);
  // Converts every point between two systems; nothing when either is null or none, or both same.
  void transformPoints(const std::shared_ptr<TGIS_CSCoordinateSystem> &from,
                       const std::shared_ptr<TGIS_CSCoordinateSystem> &to);
  void copyFrom(const TGIS_Shape &src);   // geometry, type, the deleted flag, params
  int fieldIndexOrThrow(const QString &name) const;
  void checkPart(int part, int index) const;
  std::vector<std::pair<const TGIS_Point *, int>> rings() const;   // non-empty parts

  // What a shape reads goes in one word besides the vtable, so that the layer's handles (one
  // per row that was ever handed out) stay small. Its low two bits are the kind; the rest is a
  // free or streamed shape's own data (a streamed shape's names its layer), a view's row table
  // and row, or a handle's row and how many cells after its cell head it sits (see CellHead).
  struct ViewOf {
    const TGIS_ShapeRows *Rows = nullptr;
    uint32_t Row = 0;
  };
  // Handles are made in arrays of cells the size of a shape whose first cell names the rows
  // they read.
  struct CellHead {
    const TGIS_ShapeRows *Rows = nullptr;
  };
  static constexpr uint64_t kKindBits = 3;
  Kind kind() const { return Kind(word_ & kKindBits); }
  bool hasOwn() const { return kind() == Kind::Free || kind() == Kind::Streamed; }
  Own *own() const { return reinterpret_cast<Own *>(uintptr_t(word_ & ~kKindBits)); }
  ViewOf *viewOf() const { return reinterpret_cast<ViewOf *>(uintptr_t(word_ & ~kKindBits)); }
  uint32_t cell() const { return uint32_t(word_ >> 2) & 0x3fffffffu; }   // of a handle
  const TGIS_ShapeRows *rows() const {
    if (kind() != Kind::Handle) return viewOf()->Rows;
    const auto *head = reinterpret_cast<const char *>(this) - size_t(cell()) * sizeof(TGIS_Shape);
    return std::launder(reinterpret_cast<const CellHead *>(head))->Rows;
  }
  uint32_t row() const { return kind() == Kind::Handle ? uint32_t(word_ >> 32) : viewOf()->Row; }
  // A handle's or view's row changes (rows renumbered, a view moved on).
  void setRow(uint32_t row) {
    if (kind() == Kind::Handle) word_ = (word_ & 0xffffffffu) | (uint64_t(row) << 32);
    else viewOf()->Row = row;
  }
  void setOwn(Own *own, Kind kind) { word_ = uint64_t(reinterpret_cast<uintptr_t>(own)) | uint64_t(kind); }
  void setHandle(uint32_t row, uint32_t cell) {
    word_ = (uint64_t(row) << 32) | (uint64_t(cell) << 2) | uint64_t(Kind::Handle);
  }
  TGIS_LayerVector *layer() const;
  TGIS_Uid ownUid() const;
  // Where a shape made in cells sits: a handle's own count, a streamed or detached one's in
  // its data.
  uint32_t cellIndex() const;

  uint64_t word_ = 0;
};
