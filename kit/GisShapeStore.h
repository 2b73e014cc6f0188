#pragma once
// How vector layers hold their shapes; for the kit's own classes (the program reaches shapes
// through TGIS_LayerVector and TGIS_Shape).
//
// The shapes of a layer are rows. The rows as of the last open or save live in a block of compact
// columns: the coordinates of all rows in one buffer with row and part offsets, each row's stored
// bounds, and one typed column per field (texts interned per column). A row changed since, and
// every row added since, holds its geometry and values on its own (TGIS_ShapeData); saving folds
// those into a new block. A change of values only goes into the block's column where the column
// holds such values (the row table then writes a column of its own, keeping the saved one).
//
// TGIS_ShapeRows is a layer's row table: the block, the rows held on their own and a byte of flags
// per row. Snapshot() gives a copy to draw from on another thread: it shares the block and the
// held rows (the layer copies a held row, and the table a column, before changing it while a
// snapshot shares it), copies the flags and the shapes' own parameters. Snapshots are made and
// dropped on the thread that owns the layer.
#include "kit/GisField.h"
#include "kit/GisFilter.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <limits>
#include <vector>

class TGIS_LayerVector;
class TGIS_ParamsSectionVector;

// The geometry and values of one shape held on its own.
struct TGIS_ShapeData {
  TGIS_Uid Uid = -1;
  TGIS_ShapeType Type = TGIS_ShapeType::Unknown;
  TGIS_DimensionType Dim = TGIS_DimensionType::XY;
  std::vector<TGIS_Point> Points;
  std::vector<double> ZM;          // Z and/or M of every point when the dimension has them
  std::vector<uint32_t> Starts;    // the first point of every part; empty without points
  TGIS_Extent Bounds;              // of the points, kept as they are added
  std::vector<QVariant> Values;    // one per field
};

// Geometry as a shape builds it: AddPart starts a new part unless there is no point yet or the
// last part is still empty; AddPoint adds to the last part and throws EGIS_Exception for a
// second point of a point shape or for coordinates that are not finite.
void GisDataAddPart(TGIS_ShapeData &data);
void GisDataAddPoint(TGIS_ShapeData &data, const TGIS_Point3D &point);

// Values per point in TGIS_ShapeData::ZM and in blocks: 1 for XYZ and XYM, 2 for XYZM.
int GisZMStride(TGIS_DimensionType dim);
// A stored value as filters read it; false for kinds that need a text made first.
bool GisFilterCellOf(const QVariant &value, TGIS_FilterCell &cell);

// A read-only view of a shape's geometry.
struct TGIS_GeometryView {
  const TGIS_Point *Points = nullptr;
  uint32_t NumPoints = 0;
  const uint32_t *Starts = nullptr;   // first point of each part, relative to Points
  uint32_t NumParts = 0;
  const double *ZM = nullptr;
  TGIS_DimensionType Dim = TGIS_DimensionType::XY;
  uint32_t PartStart(uint32_t part) const { return Starts[part]; }
  uint32_t PartEnd(uint32_t part) const { return part + 1 < NumParts ? Starts[part + 1] : NumPoints; }
};

TGIS_GeometryView GisGeometryViewOf(const TGIS_ShapeData &data);

// Distinct texts of a column, each once, in one buffer.
class TGIS_StringPool {
public:
  uint32_t Intern(QStringView text);
  QStringView At(uint32_t id) const {
    return QStringView(chars_.data() + offsets_[id], qsizetype(offsets_[id + 1] - offsets_[id]));
  }
  uint32_t Count() const { return uint32_t(offsets_.size() - 1); }
  void ShrinkToFit();

private:
  void grow();
  std::vector<char16_t> chars_;
  std::vector<uint32_t> offsets_{0};
  std::vector<uint32_t> slots_;   // id + 1, 0 = free
};

// The values of one field for the rows of a block, typed by what they hold: whole numbers,
// reals, Booleans, interned texts, date-times, or any QVariant when a field holds several kinds.
class TGIS_ValueColumn {
public:
  enum class Kind : uint8_t { Empty, Int, Real, Bool, Text, Date, Variant };
  Kind ColumnKind() const { return kind_; }
  uint32_t Count() const { return count_; }
  bool IsNull(uint32_t row) const {
    return kind_ == Kind::Empty || (kind_ == Kind::Variant ? variants_[row].isNull() : (nulls_[row >> 6] >> (row & 63)) & 1);
  }
  QVariant Value(uint32_t row) const;
  // The value as filters read it (texts point into the column); false when it needs a text made.
  bool Cell(uint32_t row, TGIS_FilterCell &cell) const;
  // One bit per row, set for an empty value (not for Variant columns).
  const uint64_t *NullBits() const { return nulls_.data(); }
  // Whole numbers: 32 bits a row while every value fits, 64 from the first that does not.
  bool WideInts() const { return wideInts_; }
  const int32_t *NarrowInts() const { return ints32_.data(); }
  const int64_t *Ints() const { return ints_.data(); }
  int64_t IntAt(uint32_t row) const { return wideInts_ ? ints_[row] : ints32_[row]; }
  const double *Reals() const { return reals_.data(); }
  // Texts by their id in the pool: a byte a row while the pool holds at most 256 texts, two up to
  // 65,536, four beyond.
  int TextIdBytes() const { return textBytes_; }
  const uint8_t *TextIds8() const { return texts8_.data(); }
  const uint16_t *TextIds16() const { return texts16_.data(); }
  const uint32_t *TextIds() const { return texts_.data(); }
  uint32_t TextId(uint32_t row) const {
    return textBytes_ == 1 ? texts8_[row] : textBytes_ == 2 ? texts16_[row] : texts_[row];
  }
  const TGIS_StringPool &Pool() const { return pool_; }

  void Reserve(uint32_t rows);
  void AppendNull();
  void AppendInt(int64_t v) {
    // Most values of a read: a narrow number not starting a new word of null bits, in line.
    if (kind_ == Kind::Int && !wideInts_ && (count_ & 63) != 0 && v >= INT32_MIN && v <= INT32_MAX) {
      ints32_.push_back(int32_t(v));
      ++count_;
      return;
    }
    appendIntSlow(v);
  }
  void AppendReal(double v);
  void AppendText(QStringView v) {
    if (kind_ == Kind::Text && textBytes_ == 1 && (count_ & 63) != 0) {
      const uint32_t id = pool_.Intern(v);
      if (id <= 0xff) {
        texts8_.push_back(uint8_t(id));
        ++count_;
        return;
      }
      appendTextIdSlow(id);
      return;
    }
    appendTextSlow(v);
  }
  // A text the pool holds already, by its id (a Text column only): a run of one text needs no
  // lookup.
  void AppendTextId(uint32_t id) {
    if (textBytes_ == 1 && id <= 0xff && (count_ & 63) != 0) {
      texts8_.push_back(uint8_t(id));
      ++count_;
      return;
    }
    appendTextIdSlow(id);
  }
  // A stored value (null for empty); a kind other than the column's makes it a Variant column.
  void Append(const QVariant &v);
  void AppendFrom(const TGIS_ValueColumn &src, uint32_t row);
  void ShrinkToFit();
  // Whether Set can put the value into this column as it is: a value of the column's own kind, an
  // empty value, anything in a Variant column; no new text (filters work out each text once).
  bool Holds(const QVariant &v) const;
  // Changes the value of a row in place; the value must be one the column holds.
  void Set(uint32_t row, const QVariant &v);

private:
  bool take(Kind k);   // false when the column must hold variants instead
  void toVariants();
  void appendIntSlow(int64_t v);
  void appendTextSlow(QStringView v);
  void appendTextIdSlow(uint32_t id);
  void pushNullBit(bool isNull);
  void pushInt(int64_t v);
  void pushTextId(uint32_t id);

  Kind kind_ = Kind::Empty;
  uint32_t count_ = 0;
  uint32_t reserve_ = 0;
  std::vector<uint64_t> nulls_;
  bool wideInts_ = false;
  std::vector<int32_t> ints32_;
  std::vector<int64_t> ints_;
  std::vector<double> reals_;
  std::vector<uint8_t> bools_;
  uint8_t textBytes_ = 1;
  std::vector<uint8_t> texts8_;
  std::vector<uint16_t> texts16_;
  std::vector<uint32_t> texts_;
  TGIS_StringPool pool_;
  std::vector<QDateTime> dates_;
  std::vector<QVariant> variants_;
};

// Rows of shapes in columns. Columns that a pattern of all rows makes needless are left out:
// uids that count up by one from the first, one shape type for all, and rows of one point each
// (the point is the row's only part and its bounds).
// The nearest float of a coordinate, past the floats' range the infinity on its side (keeps order).
inline float GisRoundCoordinate(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return v > kMax ? std::numeric_limits<float>::infinity() : v < -kMax ? -std::numeric_limits<float>::infinity() : float(v);
}

struct TGIS_ShapeGeometry {
  TGIS_DimensionType Dim = TGIS_DimensionType::XY;
  int Stride = 0;
  uint32_t Rows = 0;
  bool SequentialUids = true;
  TGIS_Uid FirstUid = 0;
  bool OneType = true;
  uint8_t Type = 0;
  bool SinglePoints = true;
  std::vector<TGIS_Uid> Uids;
  std::vector<uint8_t> Types;
  std::vector<TGIS_Extent> Bounds;
  std::vector<uint32_t> RowPoint{0};   // rows + 1
  std::vector<uint32_t> RowPart{0};    // rows + 1
  std::vector<uint32_t> PartStart;     // first point of each part, relative to its row
  std::vector<TGIS_Point> Points;
  std::vector<double> ZM;
  // Of single points: x and y of each as the nearest float, which a scan over an extent reads
  // instead of Points, half as much memory; rounding keeps order, so only a point whose float
  // equals an edge's needs its exact coordinates.
  std::vector<float> RoundPoints;
  bool RoundExact = false;   // every float is its point's coordinate exactly

  TGIS_Uid Uid(uint32_t row) const { return SequentialUids ? FirstUid + TGIS_Uid(row) : Uids[row]; }
  TGIS_ShapeType TypeOf(uint32_t row) const { return TGIS_ShapeType(OneType ? Type : Types[row]); }
  TGIS_Extent BoundsOf(uint32_t row) const {
    if (!SinglePoints) return Bounds[row];
    const TGIS_Point &p = Points[row];
    return {p.X, p.Y, p.X, p.Y};
  }
  uint32_t PointBegin(uint32_t row) const { return SinglePoints ? row : RowPoint[row]; }
  uint32_t PointEnd(uint32_t row) const { return SinglePoints ? row + 1 : RowPoint[row + 1]; }
  uint32_t PartBegin(uint32_t row) const { return SinglePoints ? row : RowPart[row]; }
  uint32_t PartEnd(uint32_t row) const { return SinglePoints ? row + 1 : RowPart[row + 1]; }
};

struct TGIS_ShapeBlock {
  std::shared_ptr<const TGIS_ShapeGeometry> Geometry;
  std::vector<std::shared_ptr<const TGIS_ValueColumn>> Columns;   // one per field
  uint32_t Count() const { return Geometry ? Geometry->Rows : 0; }
  TGIS_GeometryView View(uint32_t row) const;
};

// Fills a new block row by row.
class TGIS_ShapeBlockBuilder {
public:
  TGIS_ShapeBlockBuilder(TGIS_DimensionType dim, int fields, uint32_t rowsHint, uint64_t pointsHint = 0);
  ~TGIS_ShapeBlockBuilder();
  Q_DISABLE_COPY(TGIS_ShapeBlockBuilder)
  // Rows: Begin, then points and parts as a shape takes them, and values, then End.
  void Begin(TGIS_Uid uid, TGIS_ShapeType type);
  void AddPart();
  void AddPoint(const TGIS_Point3D &p);
  // Points with Z and M of 0, as AddPoint adds them one by one.
  void AddPoints(const TGIS_Point *points, size_t count);
  TGIS_ValueColumn &Column(int field) { return *columns_[size_t(field)]; }
  // A further field, empty in the rows so far.
  void AddColumn();
  // Room for so many points in all (when the count is known better than at the start).
  void ReservePoints(uint64_t points);
  void End();   // fills the fields that got no value with empty values
  // A whole row from a shape held on its own or from another block.
  void Append(const TGIS_ShapeData &d);
  void Append(const TGIS_ShapeBlock &src, uint32_t row);
  uint32_t Count() const { return geometry_->Rows; }
  size_t PointCount() const { return geometry_->Points.size(); }
  // The bounds of all rows so far.
  const TGIS_Extent &Extent() const { return extent_; }
  std::shared_ptr<const TGIS_ShapeBlock> Finish();

private:
  void spellOutUids();
  void spellOutTypes();
  void spellOutPoints();
  // The fresh pages of large reserved buffers are faulted in on a thread of its own while rows
  // are filled; it stops before any of those buffers may move.
  struct PageAhead;
  void startPageAhead();
  void stopPageAhead();

  std::shared_ptr<TGIS_ShapeGeometry> geometry_;
  std::vector<std::shared_ptr<TGIS_ValueColumn>> columns_;
  uint32_t rowsHint_ = 0;
  size_t rowBase_ = 0;                 // the row's first point
  std::vector<uint32_t> rowStarts_;    // the row's parts
  TGIS_Extent rowBounds_;
  TGIS_Extent extent_;
  std::unique_ptr<PageAhead> ahead_;
};

// A layer's row table.
class TGIS_ShapeRows {
public:
  enum Flag : uint8_t {
    Deleted = 1,    // deleted as an edit (RevertShapes restores it)
    Hidden = 2,
    Selected = 4,
    Dead = 8,       // no longer in the layer (saved deleted, reverted new)
    OwnData = 16,   // its data is held on its own
    Unsaved = 32,   // a stored row changed since the last save
    New = 64,       // added since the last save
    OwnParams = 128,
  };

  TGIS_ShapeRows();
  uint32_t Count() const { return uint32_t(flags_.size()); }
  uint32_t BlockCount() const { return block_->Count(); }
  uint8_t Flags(uint32_t row) const { return flags_[row]; }
  const uint8_t *FlagsData() const { return flags_.data(); }
  bool IsLive(uint32_t row) const { return (flags_[row] & (Deleted | Dead)) == 0; }
  const std::shared_ptr<const TGIS_FieldList> &Fields() const { return fields_; }
  const std::shared_ptr<const TGIS_ShapeBlock> &Block() const { return block_; }
  // The layer whose rows these are (snapshots keep it); the layer's shapes reach it through here.
  MIRVALO_PROPERTY(TGIS_LayerVector *, Owner, owner_)

  // The shape's data held on its own, or null when it is in the block.
  const TGIS_ShapeData *Held(uint32_t row) const {
    if (row >= block_->Count()) return tail_[row - block_->Count()].get();
    if (!(flags_[row] & OwnData)) return nullptr;
    return held_.at(row).get();
  }
  TGIS_Uid Uid(uint32_t row) const {
    if (row < block_->Count() && !(flags_[row] & OwnData)) return block_->Geometry->Uid(row);
    return heldUid(row);
  }
  TGIS_ShapeType Type(uint32_t row) const;
  TGIS_DimensionType Dim(uint32_t row) const;
  TGIS_Extent Bounds(uint32_t row) const;
  TGIS_GeometryView Geometry(uint32_t row) const;
  QVariant Value(uint32_t row, int field) const;
  bool Cell(uint32_t row, int field, TGIS_FilterCell &cell) const;
  const TGIS_ParamsSectionVector *Params(uint32_t row) const;
  // A copy of the row's geometry and values.
  TGIS_ShapeData DataOf(uint32_t row) const;

  TGIS_ShapeRows Snapshot() const;
  // The rows of a block, as stored (a layer without rows only).
  void LoadBlock(std::shared_ptr<const TGIS_ShapeBlock> block);

  // Counts on whenever rows' data move (block, fields, rows held on their own) or rows are
  // deleted or leave, and when the layer says so (Touch): what a loop worked out ahead of such a
  // change no longer holds.
  uint64_t Version() const { return version_; }
  const uint64_t *VersionAt() const { return &version_; }
  void Touch() { ++version_; }

  // ---- changes (the layer's thread only)
  void SetFlags(uint32_t row, uint8_t set, uint8_t clear) {
    if ((set | clear) & (Deleted | Dead | OwnData)) ++version_;
    flags_[row] = uint8_t((flags_[row] | set) & ~clear);
  }
  // A new row at the end, held on its own.
  uint32_t Append(std::shared_ptr<TGIS_ShapeData> data, uint8_t flags);
  // A value of a block row that is not held on its own, written into the block's column instead
  // of copying the row out: into a copy of the column the first time after the last save or
  // snapshot (they keep the column they had), in place after that. False, with nothing changed,
  // when the column does not hold such a value (TGIS_ValueColumn::Holds).
  bool SetBlockValue(uint32_t row, int field, const QVariant &value);
  // The values written into the block since the last save become the saved ones, or give way to
  // them again.
  void KeepBlockValues();
  void RevertBlockValues();
  // The row's data for changing: held on its own (copied out of the block, or from a copy a
  // snapshot or an original shares) and given to no one else.
  TGIS_ShapeData &Edit(uint32_t row);
  // The shared data the row holds (for keeping it as the saved state before an edit).
  std::shared_ptr<TGIS_ShapeData> HeldShared(uint32_t row) const;
  void SetHeld(uint32_t row, std::shared_ptr<TGIS_ShapeData> data);
  // Back to the block's data (a block row only).
  void DropHeld(uint32_t row);
  TGIS_ParamsSectionVector *MutableParams(uint32_t row) const;
  void SetParams(uint32_t row, std::unique_ptr<TGIS_ParamsSectionVector> params);
  // Field structure: a new empty last field; a field removed.
  void SetFields(std::shared_ptr<const TGIS_FieldList> fields) {
    fields_ = std::move(fields);
    ++version_;
  }
  void AddField();
  void DeleteField(int index);
  // A new block of all rows, the held ones folded in (those of another dimension than dim stay
  // held). Dead rows are dropped when compact, else kept as empty rows so that row numbers stay.
  // Gives for each old row its new row (TGIS_UidIndex::None for a dropped one).
  std::vector<uint32_t> Fold(bool compact, TGIS_DimensionType dim);
  void Clear();
  size_t HeldCount() const { return held_.size() + tail_.size(); }

private:
  TGIS_Uid heldUid(uint32_t row) const;

  std::shared_ptr<const TGIS_ShapeBlock> block_;
  std::shared_ptr<const TGIS_FieldList> fields_;
  TGIS_LayerVector *owner_ = nullptr;
  uint64_t version_ = 0;
  std::vector<uint8_t> flags_;
  std::vector<std::shared_ptr<TGIS_ShapeData>> tail_;                   // rows past the block
  std::unordered_map<uint32_t, std::shared_ptr<TGIS_ShapeData>> held_;   // block rows held on their own
  std::unordered_map<uint32_t, std::shared_ptr<TGIS_ParamsSectionVector>> params_;
  // By field: the block's column this table may write in place (it made the column, and no
  // snapshot has shared it since), and the column as of the last save where a copy replaced it.
  // A copy of the table writes nothing in place.
  struct BlockValueEdits {
    BlockValueEdits() = default;
    BlockValueEdits(const BlockValueEdits &) {}
    BlockValueEdits &operator=(const BlockValueEdits &) {
      Writable.clear();
      Saved.clear();
      return *this;
    }
    BlockValueEdits(BlockValueEdits &&) = default;
    BlockValueEdits &operator=(BlockValueEdits &&) = default;
    std::vector<std::shared_ptr<TGIS_ValueColumn>> Writable;
    std::vector<std::shared_ptr<const TGIS_ValueColumn>> Saved;
  };
  mutable BlockValueEdits blockEdits_;
};

// Row numbers of uids: nothing while each row's uid is the first row's plus the row number (a
// layer as opened or built), then a vector while the uids are dense, a hash beyond.
class TGIS_UidIndex {
public:
  static constexpr uint32_t None = ~0u;
  uint32_t Find(TGIS_Uid uid) const {
    if (run_) return uid >= runBase_ && uint64_t(uid - runBase_) < runRows_ ? uint32_t(uid - runBase_) : None;
    if (dense_) return uid >= 0 && uint64_t(uid) < rows_.size() ? rows_[size_t(uid)] : None;
    const auto it = sparse_.find(uid);
    return it == sparse_.end() ? None : it->second;
  }
  void Set(TGIS_Uid uid, uint32_t row);
  void Erase(TGIS_Uid uid);
  void Clear();
  void Reserve(TGIS_Uid maxUid);

private:
  void spellOutRun();

  bool run_ = true;
  TGIS_Uid runBase_ = 0;
  uint32_t runRows_ = 0;
  TGIS_Uid runReserve_ = -1;   // the largest uid Reserve was told of while in the run
  bool dense_ = true;
  size_t count_ = 0;
  std::vector<uint32_t> rows_;
  std::unordered_map<TGIS_Uid, uint32_t> sparse_;
};

// A filter prepared for the columns of a block: comparisons of a number column with a number,
// and any condition on one interned text column (worked out once per distinct text), run on the
// column values; the rest through the filter's own evaluation of the row's cells. Rows held on
// their own are evaluated as records.
class TGIS_RowFilter {
public:
  TGIS_RowFilter();
  TGIS_RowFilter(std::shared_ptr<const TGIS_Filter> filter, const TGIS_ShapeRows &rows);
  ~TGIS_RowFilter();
  TGIS_RowFilter(TGIS_RowFilter &&) noexcept;
  TGIS_RowFilter &operator=(TGIS_RowFilter &&) noexcept;
  bool IsEmpty() const { return !filter_ || filter_->IsEmpty(); }
  bool Matches(const TGIS_ShapeRows &rows, uint32_t row) const;
  // The same for a row that is in the block the filter was prepared for and not held on its own.
  bool MatchesBlockRow(const TGIS_ShapeRows &rows, uint32_t row) const;
  // Keeps of the rows sel[0, count) (ascending, of the prepared block, none held on its own) the
  // ones that match, in order, and gives how many: each condition runs over the whole run at once.
  uint32_t SelectBlockRows(const TGIS_ShapeRows &rows, uint32_t *sel, uint32_t count) const;

  struct Node;
  // A condition a scan may test together with its own on each row: the filter itself or an
  // operand of its top and, bounding a column of 32-bit whole numbers from both sides. A row
  // passes it when Low <= its value <= High, or when the value is empty and OnNull. Term is null
  // when the filter has no such condition.
  struct NarrowRange {
    const Node *Term = nullptr;
    const int32_t *Values = nullptr;
    const uint64_t *Nulls = nullptr;
    int32_t Low = 0, High = 0;
    bool OnNull = false;
  };
  NarrowRange ScanRange() const;
  // SelectBlockRows of rows that passed the condition done (the ScanRange's) already.
  uint32_t SelectBlockRows(const TGIS_ShapeRows &rows, uint32_t *sel, uint32_t count, const Node *done) const;
  bool IsPreparedFor(const TGIS_ShapeRows &rows) const {
    return IsEmpty() || (rows.Block() == block_ && rows.Fields() == fields_);
  }

private:
  std::shared_ptr<const TGIS_Filter> filter_;
  std::shared_ptr<const TGIS_ShapeBlock> block_;
  std::shared_ptr<const TGIS_FieldList> fields_;
  TGIS_FilterBinding binding_;
  std::unique_ptr<Node> root_;
};
