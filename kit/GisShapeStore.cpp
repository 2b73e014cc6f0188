/*
 * Keeps a layer's shapes as numbered rows, most of them packed into a block of shared geometry
 * arrays and typed value columns, with added or edited shapes held on their own. A builder fills a
 * block row by row and then hands it over. Readers of a row look for held data first and fall back
 * to the block. Blocks, columns and held shapes are shared through counted pointers, so a change
 * that could reach a snapshot or a saved state is made on a copy; folding later packs everything
 * into a new block. Filters are compiled against one block's columns and narrow ascending lists of
 * row numbers in place.
 */
#include "kit/GisShapeStore.h"

#include "kit/GisException.h"
#include "kit/GisFilterTree.h"
#include "kit/GisParams.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <iterator>
#include <system_error>
#include <thread>

// How many extra values a point has in the ZM array besides X and Y; 0 also stands for an unknown
// dimension. The values of point i start at i times this stride: in XYZM, those of point 5 are
// ZM[10] and ZM[11].
int GisZMStride(TGIS_DimensionType dim) {
  switch (dim) {
  case TGIS_DimensionType::XYZ: case TGIS_DimensionType::XYM: return 1;
  case TGIS_DimensionType::XYZM: return 2;
  default: return 0;
  }
}

// Starts holds the index of each part's first point. With four points and Starts {0}, the call
// gives {0, 4}; a second call sees that the last part is still empty and does nothing, so no empty
// part builds up. The test for no points comes first because Starts may then be empty, and back()
// needs an element.
void GisDataAddPart(TGIS_ShapeData &d) {
  if (d.Points.empty() || d.Starts.back() == d.Points.size()) return;
  d.Starts.push_back(uint32_t(d.Points.size()));
}

// Both checks come before the first change, so a throw leaves the shape as it was. Each point adds
// exactly as many ZM values as GisZMStride gives for the dimension, which is what lets readers
// find them by multiplication.
void GisDataAddPoint(TGIS_ShapeData &d, const TGIS_Point3D &point) {
  if (d.Type == TGIS_ShapeType::Point && !d.Points.empty())
    throw EGIS_Exception(QStringLiteral("A point shape holds one point"));
  if (!std::isfinite(point.X) || !std::isfinite(point.Y))
    throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
  // The first point opens the first part, replacing whatever Starts held before.
  if (d.Points.empty()) d.Starts.assign(1, 0);
  d.Points.push_back({point.X, point.Y});
  d.Bounds = GisExtentAdd(d.Bounds, d.Points.back());
  switch (d.Dim) {
  case TGIS_DimensionType::XYZ: d.ZM.push_back(point.Z); break;
  case TGIS_DimensionType::XYM: d.ZM.push_back(point.M); break;
  case TGIS_DimensionType::XYZM: d.ZM.push_back(point.Z); d.ZM.push_back(point.M); break;
  default: break;
  }
}

namespace {

// The length goes into the starting value and each UTF-16 unit is mixed in by xor and multiply.
// The last step folds high bits into the low ones, because the string pool uses just the low bits
// to choose a slot. Letter case counts.
uint64_t hashText(QStringView s) {
  uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(s.size());
  const char16_t *p = s.utf16();
  for (qsizetype i = 0; i < s.size(); ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h ^ (h >> 31);
}

// A large buffer that is about to be filled is asked for in huge pages: faulting its fresh
// memory in 4 KB at a time costs more than filling it where page faults are dear (virtual
// machines with shadow page tables). Only its whole 2 MB stretches; smaller buffers stay as
// they are.
template <class T> void storeAdviseHugePages(const std::vector<T> &v) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(v.data());
  // The start is rounded up and the end down to multiples of 2 MB: a buffer from 3 MB to 9 MB
  // gives the stretch from 4 MB to 8 MB. The end follows the capacity rather than the size, since
  // the memory is reserved but mostly not yet filled.
  const uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (begin + v.capacity() * sizeof(T)) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);   // advice only: failure changes nothing
#else
  (void)v;
#endif
}

} // namespace

// Gives the value in the plain form filters compare. The result says whether the type has such a
// form, not whether there is a value: a null value returns true with an empty cell, while an
// unsupported type returns false.
bool GisFilterCellOf(const QVariant &v, TGIS_FilterCell &cell) {
  cell = TGIS_FilterCell();
  if (v.isNull()) return true;
  const void *p = v.constData();
  switch (v.typeId()) {
  case QMetaType::QString:
    cell.Kind = TGIS_FilterCell::Kinds::Text;
    cell.Text = *static_cast<const QString *>(p);
    return true;
  case QMetaType::Double: cell.Kind = TGIS_FilterCell::Kinds::Number; cell.Number = *static_cast<const double *>(p); return true;
  case QMetaType::LongLong:
    cell.Kind = TGIS_FilterCell::Kinds::Number;
    // Whole numbers are compared as doubles, so beyond 2^53 neighbours can fall together:
    // 9007199254740993 becomes 9007199254740992.
    cell.Number = double(*static_cast<const qlonglong *>(p));
    return true;
  case QMetaType::Int: cell.Kind = TGIS_FilterCell::Kinds::Number; cell.Number = *static_cast<const int *>(p); return true;
  case QMetaType::Bool: cell.Kind = TGIS_FilterCell::Kinds::Number; cell.Number = *static_cast<const bool *>(p) ? 1 : 0; return true;
  case QMetaType::QDateTime: {
    const QDateTime &dt = *static_cast<const QDateTime *>(p);
    // An invalid date leaves the cell empty, so filters see it as an empty value.
    if (dt.isValid()) {
      cell.Kind = TGIS_FilterCell::Kinds::Date;
      cell.Number = TGIS_Filter::DateTimeToDays(dt);
    }
    return true;
  }
  default: return false;
  }
}

namespace {

// Bits are packed 64 to a word and index must be the number of bits added so far, because a new
// word starts just when the index is a multiple of 64. Bit 130 is bit 2 of word 2.
void appendBit(std::vector<uint64_t> &bits, uint32_t index, bool on) {
  if ((index & 63) == 0) bits.push_back(0);
  if (on) bits.back() |= uint64_t(1) << (index & 63);
}

} // namespace

// ---- strings

void TGIS_StringPool::grow() {
  // The slot count stays a power of two, so that masking a hash gives a slot. Slots hold id + 1,
  // with 0 for a free one, and no hashes, so each text is hashed again here. Held texts are
  // distinct, so finding a free slot needs no comparison.
  const size_t size = std::max<size_t>(16, slots_.size() * 2);
  slots_.assign(size, 0);
  const size_t mask = size - 1;
  for (uint32_t id = 0; id < Count(); ++id) {
    size_t i = hashText(At(id)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = id + 1;
  }
}

// Equal texts get the same id, and new texts get ids in the order they first come. The table grows
// before more than half of it would be used: with 16 slots, eight texts fit and the next call
// grows it to 32. A free slot therefore exists, and the probing loop comes to an end.
uint32_t TGIS_StringPool::Intern(QStringView text) {
  if ((size_t(Count()) + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t i = hashText(text) & mask;
  for (;;) {
    const uint32_t s = slots_[i];
    if (s == 0) break;
    // Compared in line: for the short texts of most fields the call into Qt cost more.
    const QStringView held = At(s - 1);
    if (held.size() == text.size() && std::equal(held.utf16(), held.utf16() + held.size(), text.utf16())) return s - 1;
    i = (i + 1) & mask;
  }
  // The table was grown before the search, so slot i is still the right free one for the new id.
  const uint32_t id = Count();
  chars_.insert(chars_.end(), text.utf16(), text.utf16() + text.size());
  offsets_.push_back(uint32_t(chars_.size()));
  slots_[i] = id + 1;
  return id;
}

void TGIS_StringPool::ShrinkToFit() {
  chars_.shrink_to_fit();
  offsets_.shrink_to_fit();
}

// ---- value columns

void TGIS_ValueColumn::pushNullBit(bool isNull) { appendBit(nulls_, count_, isNull); }

// The kind of the values is not known yet, so just the null bits get room now; the row count is
// kept for take, which reserves the value array once the kind is settled.
void TGIS_ValueColumn::Reserve(uint32_t rows) {
  nulls_.reserve(rows / 64 + 1);
  reserve_ = rows;
}

// The first value that is not empty settles the column's kind. Until then a column of empty values
// has null bits and a count but no value array, so the array is filled up here: after three nulls,
// a first 7 finds {0, 0, 0} in place and lands at index 3. False means the column already has
// another kind.
bool TGIS_ValueColumn::take(Kind k) {
  if (kind_ == k) return true;
  if (kind_ != Kind::Empty) return false;
  kind_ = k;
  const size_t want = std::max<size_t>(reserve_, count_);
  switch (k) {
  case Kind::Int: ints32_.reserve(want); ints32_.resize(count_); storeAdviseHugePages(ints32_); break;
  case Kind::Real: reals_.reserve(want); reals_.resize(count_); storeAdviseHugePages(reals_); break;
  case Kind::Bool: bools_.reserve(want); bools_.resize(count_); break;
  case Kind::Text: texts8_.reserve(want); texts8_.resize(count_); break;
  case Kind::Date: dates_.reserve(want); dates_.resize(count_); break;
  default: break;
  }
  return true;
}

// A variant column keeps no null bits, so it is answered before IsNull is asked. Integers come
// back as qlonglong whether stored in 32 or 64 bits, which is also the type that Append puts into
// an integer column.
QVariant TGIS_ValueColumn::Value(uint32_t row) const {
  if (kind_ == Kind::Variant) return variants_[row];
  if (IsNull(row)) return {};
  switch (kind_) {
  case Kind::Int: return QVariant(qlonglong(IntAt(row)));
  case Kind::Real: return QVariant(reals_[row]);
  case Kind::Bool: return QVariant(bools_[row] != 0);
  case Kind::Text: return QVariant(pool_.At(TextId(row)).toString());
  case Kind::Date: return QVariant(dates_[row]);
  default: return {};
  }
}

// The same reading as Value but without building a QVariant or a QString for typed columns. Just a
// variant column can return false, when the value's type has no cell form.
bool TGIS_ValueColumn::Cell(uint32_t row, TGIS_FilterCell &cell) const {
  if (kind_ == Kind::Variant) return GisFilterCellOf(variants_[row], cell);
  cell = TGIS_FilterCell();
  if (IsNull(row)) return true;
  switch (kind_) {
  case Kind::Int: cell.Kind = TGIS_FilterCell::Kinds::Number; cell.Number = double(IntAt(row)); break;
  case Kind::Real: cell.Kind = TGIS_FilterCell::Kinds::Number; cell.Number = reals_[row]; break;
  case Kind::Bool: cell.Kind = TGIS_FilterCell::Kinds::Number; cell.Number = bools_[row] ? 1 : 0; break;
  case Kind::Text: cell.Kind = TGIS_FilterCell::Kinds::Text; cell.Text = pool_.At(TextId(row)); break;
  case Kind::Date:
    if (dates_[row].isValid()) {
      cell.Kind = TGIS_FilterCell::Kinds::Date;
      cell.Number = TGIS_Filter::DateTimeToDays(dates_[row]);
    }
    break;
  default: break;
  }
  return true;
}

// All values are read out before the column is reset, because Value needs the old arrays and the
// pool. The reset also clears the count, which is set again from the list. Empty rows become null
// variants, so null bits are no longer needed.
void TGIS_ValueColumn::toVariants() {
  std::vector<QVariant> v;
  v.reserve(std::max<size_t>(reserve_, count_));
  for (uint32_t i = 0; i < count_; ++i) v.push_back(Value(i));
  *this = TGIS_ValueColumn();
  count_ = uint32_t(v.size());
  variants_ = std::move(v);
  kind_ = Kind::Variant;
}

namespace {
// A column's values moved to a wider type.
template <typename To, typename From> void widenValues(std::vector<To> &to, std::vector<From> &from, size_t room) {
  to.reserve(room);
  to.assign(from.begin(), from.end());
  // Assigning a new vector gives the narrow array's memory back; clear would keep its capacity.
  from = std::vector<From>();
}
} // namespace

// Integers stay in 32 bits until one does not fit: 2147483647 is stored narrow, 2147483648 first
// moves the whole column to 64 bits. One array at a time is in use, and wideInts_ tells which. The
// room asked for includes the value about to be added.
void TGIS_ValueColumn::pushInt(int64_t v) {
  if (!wideInts_ && (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())) {
    widenValues(ints_, ints32_, std::max<size_t>(reserve_, count_ + 1));
    wideInts_ = true;
  }
  if (wideInts_) ints_.push_back(v);
  else ints32_.push_back(int32_t(v));
}

// Ids take one byte while they fit, then two, then four: id 256, the 257th distinct text, moves
// the column to two bytes, and id 65536 to four. The two tests follow one another so that a large
// id can pass through both steps in one call.
void TGIS_ValueColumn::pushTextId(uint32_t id) {
  const size_t room = std::max<size_t>(reserve_, count_ + 1);
  if (textBytes_ == 1 && id > 0xff) {
    widenValues(texts16_, texts8_, room);
    textBytes_ = 2;
  }
  if (textBytes_ == 2 && id > 0xffff) {
    widenValues(texts_, texts16_, room);
    textBytes_ = 4;
  }
  if (textBytes_ == 1) texts8_.push_back(uint8_t(id));
  else if (textBytes_ == 2) texts16_.push_back(uint16_t(id));
  else texts_.push_back(id);
}

// Adds a placeholder beside the null bit so that a row's number stays its index in the value
// array. It does not settle the kind: a column without values so far gets just the bit and the
// count.
void TGIS_ValueColumn::AppendNull() {
  if (kind_ == Kind::Variant) {
    variants_.emplace_back();
    ++count_;
    return;
  }
  pushNullBit(true);
  switch (kind_) {
  case Kind::Int: pushInt(0); break;
  case Kind::Real: reals_.push_back(0); break;
  case Kind::Bool: bools_.push_back(0); break;
  case Kind::Text: pushTextId(0); break;
  case Kind::Date: dates_.emplace_back(); break;
  default: break;
  }
  ++count_;
}

// A column of another kind cannot take the integer, so it goes through Append, which turns the
// column into variants. Append does not call back here, so this cannot loop.
void TGIS_ValueColumn::appendIntSlow(int64_t v) {
  if (!take(Kind::Int)) {
    Append(QVariant(qlonglong(v)));
    return;
  }
  pushNullBit(false);
  pushInt(v);
  ++count_;
}

void TGIS_ValueColumn::AppendReal(double v) {
  if (!take(Kind::Real)) {
    Append(QVariant(v));
    return;
  }
  pushNullBit(false);
  reals_.push_back(v);
  ++count_;
}

void TGIS_ValueColumn::appendTextSlow(QStringView v) {
  if (!take(Kind::Text)) {
    Append(QVariant(v.toString()));
    return;
  }
  // The text is put into the pool after take has agreed, so a column of another kind does not
  // gather texts it will not use.
  appendTextIdSlow(pool_.Intern(v));
}

// The column must already be a text column and the id must come from its own pool; neither is
// tested here.
void TGIS_ValueColumn::appendTextIdSlow(uint32_t id) {
  pushNullBit(false);
  pushTextId(id);
  ++count_;
}

// Five value types have a column kind of their own. A value of another type, a plain int included,
// or one that does not match the settled kind turns the whole column into variants. Integers 1 and
// 2 followed by 2.5 thus stay two qlonglongs and a double; the integers are not converted to
// reals.
void TGIS_ValueColumn::Append(const QVariant &v) {
  if (v.isNull()) {
    AppendNull();
    return;
  }
  if (kind_ != Kind::Variant) {
    Kind k = Kind::Variant;
    switch (v.typeId()) {
    case QMetaType::LongLong: k = Kind::Int; break;
    case QMetaType::Double: k = Kind::Real; break;
    case QMetaType::Bool: k = Kind::Bool; break;
    case QMetaType::QString: k = Kind::Text; break;
    case QMetaType::QDateTime: k = Kind::Date; break;
    default: break;
    }
    if (k != Kind::Variant && take(k)) {
      pushNullBit(false);
      switch (k) {
      case Kind::Int: pushInt(*static_cast<const qlonglong *>(v.constData())); break;
      case Kind::Real: reals_.push_back(*static_cast<const double *>(v.constData())); break;
      case Kind::Bool: bools_.push_back(*static_cast<const bool *>(v.constData()) ? 1 : 0); break;
      case Kind::Text: pushTextId(pool_.Intern(*static_cast<const QString *>(v.constData()))); break;
      case Kind::Date: dates_.push_back(*static_cast<const QDateTime *>(v.constData())); break;
      default: break;
      }
      ++count_;
      return;
    }
    // Reached when the value's type has no column kind or the column has settled on a different
    // one; the earlier rows are converted before the new value is added.
    toVariants();
  }
  variants_.push_back(v);
  ++count_;
}

// Text has to be added again rather than copied by id, since an id means something just within its
// own pool. Values of a variant column go through Append, so a new column may become typed again
// when they all turn out to be of one kind.
void TGIS_ValueColumn::AppendFrom(const TGIS_ValueColumn &src, uint32_t row) {
  if (src.kind_ == Kind::Variant) {
    Append(src.variants_[row]);
    return;
  }
  if (src.IsNull(row)) {
    AppendNull();
    return;
  }
  switch (src.kind_) {
  case Kind::Int: AppendInt(src.IntAt(row)); break;
  case Kind::Real: AppendReal(src.reals_[row]); break;
  case Kind::Text: AppendText(src.pool_.At(src.TextId(row))); break;
  default: Append(src.Value(row)); break;
  }
}

// Tells whether Set can store the value without changing the column's kind. An empty value fits
// everywhere. A text is refused even by a text column, since Set does not add to the pool; a
// column of empty values refuses anything but another empty value.
bool TGIS_ValueColumn::Holds(const QVariant &v) const {
  if (kind_ == Kind::Variant || v.isNull()) return true;
  switch (v.typeId()) {
  case QMetaType::LongLong: return kind_ == Kind::Int;
  case QMetaType::Double: return kind_ == Kind::Real;
  case QMetaType::Bool: return kind_ == Kind::Bool;
  case QMetaType::QDateTime: return kind_ == Kind::Date;
  default: return false;
  }
}

// The row must exist and Holds must have agreed to the value: the casts below follow the column's
// kind and do not look at the value's type.
void TGIS_ValueColumn::Set(uint32_t row, const QVariant &v) {
  if (kind_ == Kind::Variant) {
    variants_[row] = v;
    return;
  }
  if (kind_ == Kind::Empty) return;   // only empty values: it holds them already
  const bool isNull = v.isNull();
  const uint64_t bit = uint64_t(1) << (row & 63);
  if (isNull) nulls_[row >> 6] |= bit;
  else nulls_[row >> 6] &= ~bit;
  // An empty value keeps the zero an appended one has.
  switch (kind_) {
  case Kind::Int: {
    const int64_t x = isNull ? 0 : *static_cast<const qlonglong *>(v.constData());
    if (!wideInts_ && (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())) {
      // The row already exists, so unlike in pushInt no room for one more is asked for.
      widenValues(ints_, ints32_, std::max<size_t>(reserve_, count_));
      wideInts_ = true;
    }
    if (wideInts_) ints_[row] = x;
    else ints32_[row] = int32_t(x);
    break;
  }
  case Kind::Real: reals_[row] = isNull ? 0 : *static_cast<const double *>(v.constData()); break;
  case Kind::Bool: bools_[row] = !isNull && *static_cast<const bool *>(v.constData()) ? 1 : 0; break;
  // Only an empty value reaches a text column here: it takes the id of no text.
  case Kind::Text:
    if (textBytes_ == 1) texts8_[row] = 0;
    else if (textBytes_ == 2) texts16_[row] = 0;
    else texts_[row] = 0;
    break;
  case Kind::Date: dates_[row] = isNull ? QDateTime() : *static_cast<const QDateTime *>(v.constData()); break;
  default: break;
  }
}

void TGIS_ValueColumn::ShrinkToFit() {
  nulls_.shrink_to_fit();
  ints32_.shrink_to_fit();
  ints_.shrink_to_fit();
  reals_.shrink_to_fit();
  bools_.shrink_to_fit();
  texts8_.shrink_to_fit();
  texts16_.shrink_to_fit();
  texts_.shrink_to_fit();
  dates_.shrink_to_fit();
  variants_.shrink_to_fit();
  pool_.ShrinkToFit();
}

// ---- blocks

namespace {
// The part starts of a row made of one point: one part, starting at point 0. Rows of a block of
// single points share it, so such a block stores no starts.
const uint32_t kZero[1] = {0};
}

// The view points into the block's arrays, so it is good for as long as the block lives. Part
// starts count from the row's own first point: a row holding points 10 to 17 in two parts of four
// has Starts {0, 4}, and its Points pointer already stands at point 10.
TGIS_GeometryView TGIS_ShapeBlock::View(uint32_t row) const {
  const TGIS_ShapeGeometry &g = *Geometry;
  TGIS_GeometryView v;
  const uint32_t p0 = g.PointBegin(row);
  v.Points = g.Points.data() + p0;
  v.NumPoints = g.PointEnd(row) - p0;
  v.Starts = g.SinglePoints ? kZero : g.PartStart.data() + g.RowPart[row];
  v.NumParts = g.PartEnd(row) - g.PartBegin(row);
  v.ZM = g.Stride > 0 ? g.ZM.data() + size_t(p0) * size_t(g.Stride) : nullptr;
  v.Dim = g.Dim;
  return v;
}

// ---- faulting in fresh pages ahead of the rows

struct TGIS_ShapeBlockBuilder::PageAhead {
  // The worker looks at this between steps. It guards no data, so a relaxed access is enough; the
  // join after setting it is what makes sure that the worker has left the buffers.
  std::atomic<bool> stop{false};
  std::thread worker;
};

namespace {

struct PageRange {
  uintptr_t from, to;
};

// The pages of a buffer past its last value, up to its capacity.
template <class T> void addFreshPages(std::vector<PageRange> &out, const std::vector<T> &v) {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(v.data());
  // Begins at the first whole page after the last value and ends at the last whole page within the
  // capacity. With 4 KB pages and an aligned buffer holding 5000 bytes, it starts at byte 8192.
  const uintptr_t from = (begin + v.size() * sizeof(T) + page - 1) & ~(page - 1);
  const uintptr_t to = (begin + v.capacity() * sizeof(T)) & ~(page - 1);
  if (to > from) out.push_back({from, to});
}

// Whether adding values leaves the vector where it is. The page worker may keep running just as
// long as this holds, because growing would free the memory it is populating.
template <class T> bool roomFor(const std::vector<T> &v, size_t more) { return v.size() + more <= v.capacity(); }

} // namespace

// Filling fresh memory costs a page fault per page, each zeroing the page on the filling thread;
// a large layer spends a good part of its open there. Another thread takes those faults first.
// Populating only maps zeroed pages in and never writes a value, so the buffers' contents are
// the filling thread's alone; it stops before a buffer may be moved or freed.
void TGIS_ShapeBlockBuilder::startPageAhead() {
#ifdef MADV_POPULATE_WRITE
  // An earlier worker's ranges may no longer match the buffers, and one worker at a time is kept
  // track of, so it has to end before the ranges are gathered.
  stopPageAhead();
  const TGIS_ShapeGeometry &g = *geometry_;
  std::vector<PageRange> ranges;
  addFreshPages(ranges, g.Points);
  addFreshPages(ranges, g.ZM);
  addFreshPages(ranges, g.Bounds);
  addFreshPages(ranges, g.RowPoint);
  addFreshPages(ranges, g.RowPart);
  addFreshPages(ranges, g.PartStart);
  uintptr_t bytes = 0;
  for (const PageRange &r : ranges) bytes += r.to - r.from;
  if (bytes < (uintptr_t(8) << 20)) return;   // a thread for less costs more than it saves
  auto ahead = std::make_unique<PageAhead>();
  try {
    // The thread owns its list of ranges and reads nothing else of the builder. The stop flag is
    // taken by reference, which holds because PageAhead sits on the heap and is freed after the
    // join.
    ahead->worker = std::thread([ranges = std::move(ranges), &stop = ahead->stop] {
      // Steps of 2 MB limit how long stopPageAhead has to wait for the worker to notice the flag.
      constexpr uintptr_t kStep = uintptr_t(2) << 20;
      for (const PageRange &r : ranges)
        for (uintptr_t p = r.from; p < r.to; p += kStep) {
          if (stop.load(std::memory_order_relaxed)) return;
          // Advice only: a kernel without it fails, and the filling thread faults as before.
          if (madvise(reinterpret_cast<void *>(p), std::min(kStep, r.to - p), MADV_POPULATE_WRITE) != 0) return;
        }
    });
  } catch (const std::system_error &) {
    return;   // no thread to be had: the pages fault in as they are filled
  }
  ahead_ = std::move(ahead);
#endif
}

// Has to be called before a buffer is moved, shrunk or handed over. On return the worker has
// ended, and without a worker the call costs next to nothing.
void TGIS_ShapeBlockBuilder::stopPageAhead() {
  if (!ahead_) return;
  ahead_->stop.store(true, std::memory_order_relaxed);
  ahead_->worker.join();
  ahead_.reset();
}

// The worker must be joined before the buffers go, and destroying a std::thread that is still
// joinable would end the program.
TGIS_ShapeBlockBuilder::~TGIS_ShapeBlockBuilder() { stopPageAhead(); }

// Dimension and stride are set before points are reserved, since the room for ZM depends on the
// stride. At least one point per expected row is reserved. The arrays of row ends, parts and
// bounds get no room yet, because a block of single points does without them.
TGIS_ShapeBlockBuilder::TGIS_ShapeBlockBuilder(TGIS_DimensionType dim, int fields, uint32_t rowsHint,
                                               uint64_t pointsHint)
    : geometry_(std::make_shared<TGIS_ShapeGeometry>()), rowsHint_(rowsHint) {
  TGIS_ShapeGeometry &g = *geometry_;
  g.Dim = dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim;
  g.Stride = GisZMStride(g.Dim);
  ReservePoints(std::max<uint64_t>(pointsHint, rowsHint));
  for (int i = 0; i < fields; ++i) {
    columns_.push_back(std::make_shared<TGIS_ValueColumn>());
    columns_.back()->Reserve(rowsHint);
  }
}

// The new column starts with an empty value for each finished row, so its count agrees with the
// other columns. A row still being built gets its value, or an empty one, in End.
void TGIS_ShapeBlockBuilder::AddColumn() {
  auto c = std::make_shared<TGIS_ValueColumn>();
  for (uint32_t i = 0; i < Count(); ++i) c->AppendNull();
  columns_.push_back(std::move(c));
}

void TGIS_ShapeBlockBuilder::ReservePoints(uint64_t points) {
  TGIS_ShapeGeometry &g = *geometry_;
  if (points <= g.Points.capacity()) return;
  // Reserving moves the buffers, so the worker stops first and starts again on the new ones.
  stopPageAhead();
  g.Points.reserve(size_t(points));
  storeAdviseHugePages(g.Points);
  if (g.Stride > 0) {
    g.ZM.reserve(size_t(points) * size_t(g.Stride));
    storeAdviseHugePages(g.ZM);
  }
  startPageAhead();
}

// A block starts out with uids counted on from the first one and stores them singly once a row
// breaks the sequence. This writes the finished rows' uids; Begin then adds the uid of the row
// that broke it.
void TGIS_ShapeBlockBuilder::spellOutUids() {
  TGIS_ShapeGeometry &g = *geometry_;
  g.Uids.reserve(std::max<size_t>(rowsHint_, g.Rows + 1));
  for (uint32_t r = 0; r < g.Rows; ++r) g.Uids.push_back(g.FirstUid + TGIS_Uid(r));
  g.SequentialUids = false;
}

// The same step for shape types: one type stands for the whole block until a row differs, and then
// the finished rows get it written out before the new row's type follows.
void TGIS_ShapeBlockBuilder::spellOutTypes() {
  TGIS_ShapeGeometry &g = *geometry_;
  g.Types.assign(g.Rows, g.Type);
  g.Types.reserve(std::max<size_t>(rowsHint_, g.Rows + 1));
  g.OneType = false;
}

// Turns a block of single points into the general form. Each finished row has one point and one
// part, so row r ends at r + 1 in both arrays and its part starts at 0. SinglePoints is cleared
// after the loop because BoundsOf must still read the rows in the old form.
void TGIS_ShapeBlockBuilder::spellOutPoints() {
  TGIS_ShapeGeometry &g = *geometry_;
  const size_t want = std::max<size_t>(rowsHint_, g.Rows + 1);
  stopPageAhead();
  g.RowPoint.reserve(want + 1);
  g.RowPart.reserve(want + 1);
  g.PartStart.reserve(want);
  g.Bounds.reserve(want);
  storeAdviseHugePages(g.RowPoint);
  storeAdviseHugePages(g.RowPart);
  storeAdviseHugePages(g.PartStart);
  storeAdviseHugePages(g.Bounds);
  for (uint32_t r = 0; r < g.Rows; ++r) {
    g.RowPoint.push_back(r + 1);
    g.RowPart.push_back(r + 1);
    g.PartStart.push_back(0);
    g.Bounds.push_back(g.BoundsOf(r));
  }
  g.SinglePoints = false;
  startPageAhead();
}

// Starts a row; points and parts follow, and End must close it before the next Begin. Uids 5, 6, 7
// are kept as a first uid of 5; a 9 in row 3, where 8 would follow, writes out 5, 6, 7 and is then
// added itself. Rows is raised in End, so here it is the number of the row being started.
void TGIS_ShapeBlockBuilder::Begin(TGIS_Uid uid, TGIS_ShapeType type) {
  TGIS_ShapeGeometry &g = *geometry_;
  if (g.SequentialUids) {
    if (g.Rows == 0) g.FirstUid = uid;
    else if (uid != g.FirstUid + TGIS_Uid(g.Rows)) spellOutUids();
  }
  if (!g.SequentialUids) g.Uids.push_back(uid);
  if (g.OneType) {
    if (g.Rows == 0) g.Type = uint8_t(type);
    else if (uint8_t(type) != g.Type) spellOutTypes();
  }
  if (!g.OneType) g.Types.push_back(uint8_t(type));
  // The first point of the row in the shared array; part starts are counted from it, and a size
  // still equal to it means the row has no points yet.
  rowBase_ = g.Points.size();
  rowStarts_.clear();
  rowBounds_ = GisNoWorld();
}

void TGIS_ShapeBlockBuilder::AddPart() {
  const uint32_t rowPoints = uint32_t(geometry_->Points.size() - rowBase_);
  // As a shape does: no new part before the first point or while the last part is empty.
  if (rowPoints == 0 || rowStarts_.back() == rowPoints) return;
  rowStarts_.push_back(rowPoints);
}

void TGIS_ShapeBlockBuilder::AddPoint(const TGIS_Point3D &p) {
  TGIS_ShapeGeometry &g = *geometry_;
  if (g.Points.size() == rowBase_) {
    rowStarts_.push_back(0);
    rowBounds_ = {p.X, p.Y, p.X, p.Y};
  } else {
    rowBounds_.XMin = std::min(rowBounds_.XMin, p.X);
    rowBounds_.YMin = std::min(rowBounds_.YMin, p.Y);
    rowBounds_.XMax = std::max(rowBounds_.XMax, p.X);
    rowBounds_.YMax = std::max(rowBounds_.YMax, p.Y);
  }
  // Checked before either array is touched, so the worker is gone before a push could move its
  // buffer.
  if (ahead_ && !(roomFor(g.Points, 1) && roomFor(g.ZM, size_t(g.Stride)))) stopPageAhead();
  g.Points.push_back({p.X, p.Y});
  switch (g.Dim) {
  case TGIS_DimensionType::XYZ: g.ZM.push_back(p.Z); break;
  case TGIS_DimensionType::XYM: g.ZM.push_back(p.M); break;
  case TGIS_DimensionType::XYZM: g.ZM.push_back(p.Z); g.ZM.push_back(p.M); break;
  default: break;
  }
}

// Adds the points to the row's last part, or opens the first part when the row has no points yet.
// The points carry just X and Y, so the block's Z and M values for them become 0, which keeps the
// ZM array at stride values per point.
void TGIS_ShapeBlockBuilder::AddPoints(const TGIS_Point *points, size_t count) {
  if (count == 0) return;
  TGIS_ShapeGeometry &g = *geometry_;
  if (ahead_ && !(roomFor(g.Points, count) && roomFor(g.ZM, count * size_t(g.Stride)))) stopPageAhead();
  if (g.Points.size() == rowBase_) {
    rowStarts_.push_back(0);
    rowBounds_ = {points[0].X, points[0].Y, points[0].X, points[0].Y};
  }
  TGIS_Extent b = rowBounds_;
  for (size_t i = 0; i < count; ++i) {
    b.XMin = std::min(b.XMin, points[i].X);
    b.YMin = std::min(b.YMin, points[i].Y);
    b.XMax = std::max(b.XMax, points[i].X);
    b.YMax = std::max(b.YMax, points[i].Y);
  }
  rowBounds_ = b;
  g.Points.insert(g.Points.end(), points, points + count);
  if (g.Stride > 0) g.ZM.resize(g.ZM.size() + count * size_t(g.Stride), 0.0);
}

// A row with no points or with several ends the block's single-point form, and the rows before it
// are written out first. The general form then stores where the row's points and parts end; the
// next row begins there.
void TGIS_ShapeBlockBuilder::End() {
  TGIS_ShapeGeometry &g = *geometry_;
  const size_t points = g.Points.size() - rowBase_;
  if (g.SinglePoints && points != 1) spellOutPoints();
  if (!g.SinglePoints) {
    if (ahead_ && !(roomFor(g.RowPoint, 1) && roomFor(g.RowPart, 1) && roomFor(g.Bounds, 1) &&
                    roomFor(g.PartStart, rowStarts_.size())))
      stopPageAhead();
    g.RowPoint.push_back(uint32_t(g.Points.size()));
    g.PartStart.insert(g.PartStart.end(), rowStarts_.begin(), rowStarts_.end());
    g.RowPart.push_back(uint32_t(g.PartStart.size()));
    g.Bounds.push_back(rowBounds_);
  }
  extent_ = GisMaxExtent(extent_, rowBounds_);
  ++g.Rows;
  // A column that got no value for this row receives an empty one, so afterwards every column has
  // a value for each row up to this one.
  for (auto &c : columns_)
    while (c->Count() < g.Rows) c->AppendNull();
}

// Adds a free shape as one row, taking its part starts and bounds as they stand instead of working
// them out from the points. Missing values at the end of its list become empty ones.
void TGIS_ShapeBlockBuilder::Append(const TGIS_ShapeData &d) {
  TGIS_ShapeGeometry &g = *geometry_;
  Begin(d.Uid, d.Type);
  if (ahead_ && !(roomFor(g.Points, d.Points.size()) && roomFor(g.ZM, d.Points.size() * size_t(g.Stride)))) stopPageAhead();
  g.Points.insert(g.Points.end(), d.Points.begin(), d.Points.end());
  if (g.Stride > 0) {
    // Z and M are taken over just when the dimension matches and there is a full set for the
    // points. Otherwise they are filled with 0, since a shorter ZM array would shift the values of
    // the rows that follow.
    if (d.Dim == g.Dim && d.ZM.size() == d.Points.size() * size_t(g.Stride)) g.ZM.insert(g.ZM.end(), d.ZM.begin(), d.ZM.end());
    else g.ZM.resize(size_t(g.Points.size()) * size_t(g.Stride), 0.0);
  }
  if (!d.Points.empty()) rowStarts_.assign(d.Starts.begin(), d.Starts.end());
  rowBounds_ = d.Bounds;
  for (size_t i = 0; i < columns_.size(); ++i) columns_[i]->Append(i < d.Values.size() ? d.Values[i] : QVariant());
  End();
}

// Copies a row straight from another block without making a free shape of it. Part starts can be
// copied unchanged because both blocks count them from the row's own first point. Fields beyond
// the source's columns become empty.
void TGIS_ShapeBlockBuilder::Append(const TGIS_ShapeBlock &src, uint32_t row) {
  TGIS_ShapeGeometry &g = *geometry_;
  const TGIS_ShapeGeometry &s = *src.Geometry;
  Begin(s.Uid(row), s.TypeOf(row));
  const TGIS_GeometryView v = src.View(row);
  if (ahead_ && !(roomFor(g.Points, v.NumPoints) && roomFor(g.ZM, size_t(v.NumPoints) * size_t(g.Stride)))) stopPageAhead();
  g.Points.insert(g.Points.end(), v.Points, v.Points + v.NumPoints);
  if (g.Stride > 0) {
    if (s.Dim == g.Dim && v.ZM) g.ZM.insert(g.ZM.end(), v.ZM, v.ZM + size_t(v.NumPoints) * size_t(s.Stride));
    else g.ZM.resize(size_t(g.Points.size()) * size_t(g.Stride), 0.0);
  }
  if (v.NumPoints) rowStarts_.assign(v.Starts, v.Starts + v.NumParts);
  rowBounds_ = s.BoundsOf(row);
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i < src.Columns.size()) columns_[i]->AppendFrom(*src.Columns[i], row);
    else columns_[i]->AppendNull();
  }
  End();
}

std::shared_ptr<const TGIS_ShapeBlock> TGIS_ShapeBlockBuilder::Finish() {
  // The buffers may be shrunk below and then belong to the block, so the worker has to be gone.
  stopPageAhead();
  TGIS_ShapeGeometry &g = *geometry_;
  // Capacity reserved from an estimate is given back when much of it went unused.
  auto fit = [](auto &v) {
    // Shrinking copies the array, so it is done when more than an eighth of the size plus 64 is
    // unused. With a capacity of 1000, a size of 900 stays as it is (limit 1076), while 800 is
    // shrunk (limit 964).
    if (v.capacity() > v.size() + v.size() / 8 + 64) v.shrink_to_fit();
  };
  fit(g.Uids);
  fit(g.Types);
  fit(g.Bounds);
  fit(g.RowPoint);
  fit(g.RowPart);
  fit(g.PartStart);
  fit(g.Points);
  fit(g.ZM);
  if (g.SinglePoints) {
    // Single points also get float copies, stored as x, y pairs. RoundExact is true when all of
    // them turn back into the same doubles: 0.5 does, while a 0.1 anywhere makes it false.
    g.RoundPoints.resize(2 * g.Points.size());
    bool exact = true;
    for (size_t i = 0; i < g.Points.size(); ++i) {
      const TGIS_Point &p = g.Points[i];
      const float x = GisRoundCoordinate(p.X), y = GisRoundCoordinate(p.Y);
      g.RoundPoints[2 * i] = x;
      g.RoundPoints[2 * i + 1] = y;
      exact &= double(x) == p.X && double(y) == p.Y;
    }
    g.RoundExact = exact;
  }
  auto block = std::make_shared<TGIS_ShapeBlock>();
  block->Geometry = geometry_;
  for (auto &c : columns_) {
    c->ShrinkToFit();
    block->Columns.push_back(c);
  }
  // The block shares the geometry and columns just built, so the builder lets go of them; nothing
  // done to it afterwards can change the finished block.
  geometry_ = std::make_shared<TGIS_ShapeGeometry>();
  columns_.clear();
  return block;
}

// ---- rows

namespace {

// Has a column for each field even without rows, so that fields can be looked up by position as in
// a filled block.
std::shared_ptr<const TGIS_ShapeBlock> emptyBlock(int fields) {
  TGIS_ShapeBlockBuilder b(TGIS_DimensionType::XY, fields, 0);
  return b.Finish();
}

// Copies a block row into data of its own, ready for changes. The value list gets one entry per
// field: with five fields and a block of three columns, the last two are null.
std::shared_ptr<TGIS_ShapeData> materialize(const TGIS_ShapeBlock &block, uint32_t row, int fields) {
  auto d = std::make_shared<TGIS_ShapeData>();
  const TGIS_ShapeGeometry &g = *block.Geometry;
  d->Uid = g.Uid(row);
  d->Type = g.TypeOf(row);
  d->Dim = g.Dim;
  const TGIS_GeometryView v = block.View(row);
  d->Points.assign(v.Points, v.Points + v.NumPoints);
  if (v.NumPoints) d->Starts.assign(v.Starts, v.Starts + v.NumParts);
  if (v.ZM) d->ZM.assign(v.ZM, v.ZM + size_t(v.NumPoints) * size_t(g.Stride));
  d->Bounds = g.BoundsOf(row);
  d->Values.reserve(size_t(fields));
  for (int i = 0; i < fields; ++i)
    d->Values.push_back(size_t(i) < block.Columns.size() ? block.Columns[size_t(i)]->Value(row) : QVariant());
  return d;
}

} // namespace

TGIS_GeometryView GisGeometryViewOf(const TGIS_ShapeData &d) {
  TGIS_GeometryView v;
  v.Points = d.Points.data();
  v.NumPoints = uint32_t(d.Points.size());
  v.Starts = d.Starts.data();
  // Without points there are no parts, whatever Starts still holds.
  v.NumParts = v.NumPoints == 0 ? 0 : uint32_t(d.Starts.size());
  v.ZM = d.ZM.empty() ? nullptr : d.ZM.data();
  v.Dim = d.Dim;
  return v;
}

// There is a block from the start, so the methods use block_ without testing it.
TGIS_ShapeRows::TGIS_ShapeRows() : block_(emptyBlock(0)), fields_(std::make_shared<TGIS_FieldList>()) {}

TGIS_Uid TGIS_ShapeRows::heldUid(uint32_t row) const { return Held(row)->Uid; }

// This and the readers that follow ask Held first: when a row has data of its own, that is its
// current state, and the block's version of the row is out of date.
TGIS_ShapeType TGIS_ShapeRows::Type(uint32_t row) const {
  if (const TGIS_ShapeData *d = Held(row)) return d->Type;
  return block_->Geometry->TypeOf(row);
}

TGIS_DimensionType TGIS_ShapeRows::Dim(uint32_t row) const {
  if (const TGIS_ShapeData *d = Held(row)) return d->Dim;
  return block_->Geometry->Dim;
}

TGIS_Extent TGIS_ShapeRows::Bounds(uint32_t row) const {
  if (const TGIS_ShapeData *d = Held(row)) return d->Bounds;
  return block_->Geometry->BoundsOf(row);
}

TGIS_GeometryView TGIS_ShapeRows::Geometry(uint32_t row) const {
  if (const TGIS_ShapeData *d = Held(row)) return GisGeometryViewOf(*d);
  return block_->View(row);
}

// The cast makes a negative field number a very large one, so -1 fails the same range test and
// gives a null value.
QVariant TGIS_ShapeRows::Value(uint32_t row, int field) const {
  if (const TGIS_ShapeData *d = Held(row)) return size_t(field) < d->Values.size() ? d->Values[size_t(field)] : QVariant();
  return size_t(field) < block_->Columns.size() ? block_->Columns[size_t(field)]->Value(row) : QVariant();
}

bool TGIS_ShapeRows::Cell(uint32_t row, int field, TGIS_FilterCell &cell) const {
  if (const TGIS_ShapeData *d = Held(row)) {
    if (size_t(field) >= d->Values.size()) {
      cell = TGIS_FilterCell();
      return true;
    }
    return GisFilterCellOf(d->Values[size_t(field)], cell);
  }
  if (size_t(field) >= block_->Columns.size()) {
    cell = TGIS_FilterCell();
    return true;
  }
  return block_->Columns[size_t(field)]->Cell(row, cell);
}

// The flag and the map entry go together: the flag spares most rows a map lookup, and at would
// throw if the entry were missing. SetParams changes both for this reason.
const TGIS_ParamsSectionVector *TGIS_ShapeRows::Params(uint32_t row) const {
  if (!(flags_[row] & OwnParams)) return nullptr;
  return params_.at(row).get();
}

// Callers change the section in place and no copy is made here, which is why Snapshot copies the
// sections instead of sharing them.
TGIS_ParamsSectionVector *TGIS_ShapeRows::MutableParams(uint32_t row) const {
  if (!(flags_[row] & OwnParams)) return nullptr;
  return params_.at(row).get();
}

void TGIS_ShapeRows::SetParams(uint32_t row, std::unique_ptr<TGIS_ParamsSectionVector> params) {
  if (!params) {
    params_.erase(row);
    flags_[row] &= uint8_t(~OwnParams);
    return;
  }
  params_[row] = std::shared_ptr<TGIS_ParamsSectionVector>(std::move(params));
  flags_[row] |= OwnParams;
}

TGIS_ShapeData TGIS_ShapeRows::DataOf(uint32_t row) const {
  if (const TGIS_ShapeData *d = Held(row)) return *d;
  return *materialize(*block_, row, fields_->Count());
}

// Shares the block and the held shapes and copies mainly the flags and the pointers. The sharing
// itself protects the snapshot: it raises the use counts that Edit looks at before it writes.
TGIS_ShapeRows TGIS_ShapeRows::Snapshot() const {
  TGIS_ShapeRows s;
  s.block_ = block_;
  s.fields_ = fields_;
  s.owner_ = owner_;
  s.flags_ = flags_;
  s.tail_ = tail_;
  s.held_ = held_;
  // The snapshot reads the block's columns from now on: values are written into copies.
  blockEdits_.Writable.clear();
  // Own parameters are changed in place through the shapes, so the snapshot takes copies.
  for (const auto &[row, p] : params_) s.params_.emplace(row, std::make_shared<TGIS_ParamsSectionVector>(*p));
  return s;
}

void TGIS_ShapeRows::LoadBlock(std::shared_ptr<const TGIS_ShapeBlock> block) {
  block_ = std::move(block);
  ++version_;
  flags_.assign(block_->Count(), 0);
  tail_.clear();
  held_.clear();
  params_.clear();
  blockEdits_ = BlockValueEdits();
}

// Block rows come first, so a row at or past the block's count sits in tail_ at row minus that
// count. The block stays as it is, and such a row carries OwnData from the start.
uint32_t TGIS_ShapeRows::Append(std::shared_ptr<TGIS_ShapeData> data, uint8_t flags) {
  const uint32_t row = Count();
  ++version_;
  flags_.push_back(uint8_t(flags | OwnData));
  tail_.push_back(std::move(data));
  return row;
}

// Changes one value without making the row a held shape. False means nothing was changed and the
// value has to go another way, such as through Edit: the row has its own data, the field is out of
// range, or the column cannot hold the value.
bool TGIS_ShapeRows::SetBlockValue(uint32_t row, int field, const QVariant &value) {
  if (row >= block_->Count() || (flags_[row] & OwnData) || field < 0 || size_t(field) >= block_->Columns.size())
    return false;
  const std::shared_ptr<const TGIS_ValueColumn> &now = block_->Columns[size_t(field)];
  if (!now->Holds(value)) return false;
  if (now->ColumnKind() == TGIS_ValueColumn::Kind::Empty) return true;   // empty already
  BlockValueEdits &e = blockEdits_;
  const size_t columns = block_->Columns.size();
  if (e.Writable.size() < columns) e.Writable.resize(columns);
  std::shared_ptr<TGIS_ValueColumn> &own = e.Writable[size_t(field)];
  // The column in the block is the writable one just when it was copied here and no snapshot was
  // taken since. The first write thus copies the whole column, and later ones go straight into the
  // copy.
  if (own.get() != now.get()) {
    if (e.Saved.size() < columns) e.Saved.resize(columns);
    // Just the first original is kept. With a write, a snapshot and another write, the column goes
    // from A to copy B to copy C, while the saved one stays A, and that is what a revert puts
    // back.
    if (!e.Saved[size_t(field)]) e.Saved[size_t(field)] = now;
    own = std::make_shared<TGIS_ValueColumn>(*now);
    // The old block may be in use by a snapshot or a filter, so the new column goes into a new
    // block that shares the geometry and the other columns. The version goes up with this
    // exchange; later writes into the same copy do not raise it.
    auto block = std::make_shared<TGIS_ShapeBlock>(*block_);
    block->Columns[size_t(field)] = own;
    block_ = std::move(block);
    ++version_;
  }
  own->Set(row, value);
  return true;
}

// Makes the current values the ones a later revert returns to. The writable copies are forgotten
// too, so the next write copies its column again.
void TGIS_ShapeRows::KeepBlockValues() { blockEdits_ = BlockValueEdits(); }

// Puts the saved columns into a new block and leaves the old one to whoever shares it. Columns
// without a saved original stay as they are, and with nothing saved neither the block nor the
// version changes.
void TGIS_ShapeRows::RevertBlockValues() {
  BlockValueEdits &e = blockEdits_;
  if (std::none_of(e.Saved.begin(), e.Saved.end(), [](const auto &c) { return c != nullptr; })) {
    e = BlockValueEdits();
    return;
  }
  auto block = std::make_shared<TGIS_ShapeBlock>(*block_);
  for (size_t f = 0; f < e.Saved.size() && f < block->Columns.size(); ++f)
    if (e.Saved[f]) block->Columns[f] = e.Saved[f];
  block_ = std::move(block);
  ++version_;
  e = BlockValueEdits();
}

// Gives data that may be changed in place; a block row is first copied out and from then on read
// from its copy. The reference should not be kept across a Snapshot, because the data is then
// shared and writing through it would change the snapshot as well.
TGIS_ShapeData &TGIS_ShapeRows::Edit(uint32_t row) {
  std::shared_ptr<TGIS_ShapeData> *slot;
  if (row >= block_->Count()) {
    slot = &tail_[row - block_->Count()];
  } else if (flags_[row] & OwnData) {
    slot = &held_[row];
  } else {
    held_[row] = materialize(*block_, row, fields_->Count());
    flags_[row] |= OwnData;
    ++version_;
    return *held_[row];
  }
  // Shared with a snapshot or kept as the saved state: change a copy.
  if (slot->use_count() > 1) *slot = std::make_shared<TGIS_ShapeData>(**slot);
  return **slot;
}

// Whoever keeps this pointer keeps the state: the next Edit sees the second owner and changes a
// copy. SetHeld can later put the kept state back. Null means the row is still read from the
// block.
std::shared_ptr<TGIS_ShapeData> TGIS_ShapeRows::HeldShared(uint32_t row) const {
  if (row >= block_->Count()) return tail_[row - block_->Count()];
  if (!(flags_[row] & OwnData)) return nullptr;
  return held_.at(row);
}

void TGIS_ShapeRows::SetHeld(uint32_t row, std::shared_ptr<TGIS_ShapeData> data) {
  if (row >= block_->Count()) tail_[row - block_->Count()] = std::move(data);
  else held_[row] = std::move(data);
  flags_[row] |= OwnData;
  ++version_;
}

// The block's version of the row shows again. A tail row has nothing beneath it in the block, so
// it is left alone.
void TGIS_ShapeRows::DropHeld(uint32_t row) {
  if (row >= block_->Count()) return;
  held_.erase(row);
  flags_[row] &= uint8_t(~OwnData);
  ++version_;
}

namespace {
template <typename F> void forEachHeld(std::vector<std::shared_ptr<TGIS_ShapeData>> &tail,
                                       std::unordered_map<uint32_t, std::shared_ptr<TGIS_ShapeData>> &held, F f) {
  // A change of fields touches all held shapes, so each one that is shared is replaced by a copy
  // first, by the same rule as in Edit.
  for (auto &sp : tail) {
    if (sp.use_count() > 1) sp = std::make_shared<TGIS_ShapeData>(*sp);
    f(*sp);
  }
  for (auto &[row, sp] : held) {
    if (sp.use_count() > 1) sp = std::make_shared<TGIS_ShapeData>(*sp);
    f(*sp);
  }
}
} // namespace

// Existing rows get an empty value, in the block through a new column and in held shapes through
// one more entry. The new column goes into a new block, because the old one may be shared.
void TGIS_ShapeRows::AddField() {
  auto block = std::make_shared<TGIS_ShapeBlock>(*block_);
  auto column = std::make_shared<TGIS_ValueColumn>();
  for (uint32_t i = 0; i < block->Count(); ++i) column->AppendNull();
  block->Columns.push_back(std::move(column));
  block_ = std::move(block);
  ++version_;
  BlockValueEdits &e = blockEdits_;
  // The edit lists are empty or one entry per column. The new column's entry is null, so a revert
  // of values leaves it in place.
  if (!e.Writable.empty()) e.Writable.resize(block_->Columns.size());
  if (!e.Saved.empty()) e.Saved.resize(block_->Columns.size());
  forEachHeld(tail_, held_, [](TGIS_ShapeData &d) { d.Values.emplace_back(); });
}

// The position is removed from the block, the edit lists and the held shapes together, so that
// later fields move down by one everywhere. A list that does not reach this position is left as it
// is.
void TGIS_ShapeRows::DeleteField(int index) {
  auto block = std::make_shared<TGIS_ShapeBlock>(*block_);
  if (size_t(index) < block->Columns.size()) block->Columns.erase(block->Columns.begin() + index);
  block_ = std::move(block);
  ++version_;
  if (size_t(index) < blockEdits_.Writable.size()) blockEdits_.Writable.erase(blockEdits_.Writable.begin() + index);
  if (size_t(index) < blockEdits_.Saved.size()) blockEdits_.Saved.erase(blockEdits_.Saved.begin() + index);
  forEachHeld(tail_, held_, [index](TGIS_ShapeData &d) {
    if (size_t(index) < d.Values.size()) d.Values.erase(d.Values.begin() + index);
  });
}

// Packs the block, the edits and the added shapes into a new block and returns the new number of
// each old row. With row 1 of three dead, compacting gives {0, None, 1}; without compacting the
// numbers stay 0, 1, 2.
std::vector<uint32_t> TGIS_ShapeRows::Fold(bool compact, TGIS_DimensionType dim) {
  const uint32_t n = Count();
  const int fields = fields_->Count();
  std::vector<uint32_t> map(n, TGIS_UidIndex::None);
  // An estimate for reserving room: points of edited block rows are counted as they were in the
  // block, and the builder grows if that is too few.
  uint64_t points = block_->Geometry->Points.size();
  for (const auto &sp : tail_) points += sp->Points.size();
  TGIS_ShapeBlockBuilder b(dim, fields, n, points);
  std::vector<uint8_t> flags;
  flags.reserve(n);
  std::unordered_map<uint32_t, std::shared_ptr<TGIS_ShapeData>> held;
  std::unordered_map<uint32_t, std::shared_ptr<TGIS_ParamsSectionVector>> params;
  const TGIS_DimensionType blockDim = dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim;
  for (uint32_t r = 0; r < n; ++r) {
    const uint8_t f = flags_[r];
    if ((f & Dead) && compact) continue;
    const uint32_t to = b.Count();
    map[r] = to;
    uint8_t nf = uint8_t(f & ~OwnData);
    if (f & Dead) {
      // A placeholder keeps the row numbers of the rows after it.
      b.Begin(Uid(r), TGIS_ShapeType::Unknown);
      b.End();
    } else if (const TGIS_ShapeData *d = Held(r)) {
      if (d->Dim == blockDim) {
        b.Append(*d);
      } else {
        // A shape of another dimension stays on its own.
        b.Begin(d->Uid, d->Type);
        b.End();
        held[to] = HeldShared(r);
        nf |= OwnData;
      }
    } else {
      b.Append(*block_, r);
    }
    flags.push_back(nf);
    if (f & OwnParams) params[to] = params_.at(r);
  }
  // The old block, flags and held shapes are replaced after the loop, which reads all of them.
  block_ = b.Finish();
  ++version_;
  flags_ = std::move(flags);
  tail_.clear();
  held_ = std::move(held);
  params_ = std::move(params);
  // Saved columns are laid out by the old rows and would not fit the new ones, so a revert of
  // block values does not reach back past this.
  blockEdits_ = BlockValueEdits();
  return map;
}

void TGIS_ShapeRows::Clear() {
  block_ = emptyBlock(fields_->Count());
  ++version_;
  flags_.clear();
  tail_.clear();
  held_.clear();
  params_.clear();
  blockEdits_ = BlockValueEdits();
}

// ---- uid index

void TGIS_UidIndex::spellOutRun() {
  // Has to come first: Reserve and Set look at run_, and with it still set they would go on
  // treating the entries as a run, or come back here.
  run_ = false;
  Reserve(runReserve_);
  if (runRows_ == 0) return;
  Reserve(runBase_ + TGIS_Uid(runRows_) - 1);
  for (uint32_t r = 0; r < runRows_; ++r) Set(runBase_ + TGIS_Uid(r), r);
  runRows_ = 0;
}

// While rows 0, 1, 2 get uids that follow one another, such as 100, 101, 102, just the first uid
// and the number of rows are stored. Uid 200 for row 3 breaks the run, and the entries move into a
// table indexed by uid, or into a hash map when the uids are too scattered.
void TGIS_UidIndex::Set(TGIS_Uid uid, uint32_t row) {
  if (run_) {
    if (row == runRows_ && (row == 0 || uid == runBase_ + TGIS_Uid(row))) {
      if (row == 0) runBase_ = uid;
      ++runRows_;
      return;
    }
    if (Find(uid) == row) return;
    spellOutRun();
  }
  if (dense_ && (uid < 0 || uint64_t(uid) >= rows_.size())) {
    const uint64_t want = uid < 0 ? ~uint64_t(0) : uint64_t(uid) + 1;
    // The table may have up to four places per entry plus 4096. With 1000 entries, a uid of 8095
    // still fits the limit of 8096 places, while 8096 moves everything to the map, unless the
    // table already reaches that far. A negative uid cannot be an index, so it always moves to the
    // map.
    if (uid < 0 || want > 4 * uint64_t(count_) + 4096) {
      // Too sparse for a vector.
      for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] != None) sparse_.emplace(TGIS_Uid(i), rows_[i]);
      rows_.clear();
      rows_.shrink_to_fit();
      dense_ = false;
    } else {
      // Growing by at least half keeps a long series of rising uids from resizing the table each
      // time.
      rows_.resize(size_t(std::max<uint64_t>(want, rows_.size() + rows_.size() / 2)), None);
    }
  }
  if (dense_) {
    uint32_t &slot = rows_[size_t(uid)];
    if (slot == None) ++count_;
    slot = row;
  } else {
    if (sparse_.insert_or_assign(uid, row).second) ++count_;
  }
}

// A run cannot have gaps, so removing one of its uids writes the run out first. A uid that is not
// there changes nothing and leaves the run as it is.
void TGIS_UidIndex::Erase(TGIS_Uid uid) {
  if (run_) {
    if (Find(uid) == None) return;
    spellOutRun();
  }
  if (dense_) {
    if (uid >= 0 && uint64_t(uid) < rows_.size() && rows_[size_t(uid)] != None) {
      rows_[size_t(uid)] = None;
      --count_;
    }
  } else if (sparse_.erase(uid)) {
    --count_;
  }
}

void TGIS_UidIndex::Clear() {
  run_ = true;
  runRows_ = 0;
  runReserve_ = -1;
  dense_ = true;
  count_ = 0;
  rows_.clear();
  sparse_.clear();
}

// For a run the number is just noted, since a run needs no table, and used if the run is written
// out. Later it makes a table of that length at once, so uids up to it do not meet the sparseness
// test in Set. Very large numbers, from 2^31 on, are not reserved.
void TGIS_UidIndex::Reserve(TGIS_Uid maxUid) {
  if (run_) {
    runReserve_ = std::max(runReserve_, maxUid);
    return;
  }
  if (dense_ && maxUid >= 0 && uint64_t(maxUid) < (uint64_t(1) << 31) && uint64_t(maxUid) + 1 > rows_.size())
    rows_.resize(size_t(maxUid) + 1, None);
}

// ---- filters on rows

namespace {

// A row as filters read it.
class RowRecord : public TGIS_FilterRecord {
public:
  // Holds references to the rows and fields, so it is meant for one evaluation and must not
  // outlive them.
  RowRecord(const TGIS_ShapeRows &rows, const TGIS_FieldList &fields, uint32_t row)
      : rows_(rows), fields_(fields), row_(row) {}
  QVariant FilterFieldValue(const QString &name) const override {
    const int i = fields_.Find(name);
    return i < 0 ? QVariant() : rows_.Value(row_, i);
  }
  int FilterFieldIndex(const QString &name) const override {
    const int i = fields_.Find(name);
    return i < 0 ? NoField : i;
  }
  QVariant FilterFieldValueAt(int index) const override { return rows_.Value(row_, index); }
  bool FilterFieldCellAt(int index, TGIS_FilterCell &cell) const override { return rows_.Cell(row_, index, cell); }

private:
  const TGIS_ShapeRows &rows_;
  const TGIS_FieldList &fields_;
  uint32_t row_;
};

// One field's value given as a cell (or no value at all), for working out a condition once.
class CellRecord : public TGIS_FilterRecord {
public:
  // Without arguments the field is -1, which matches no column, so every field reads as empty.
  // That is how compile learns what a condition gives for empty values.
  explicit CellRecord(int field = -1, TGIS_FilterCell cell = {}) : field_(field), cell_(cell) {}
  QVariant FilterFieldValue(const QString &) const override { return {}; }
  QVariant FilterFieldValueAt(int) const override { return {}; }
  bool FilterFieldCellAt(int index, TGIS_FilterCell &cell) const override {
    cell = index == field_ ? cell_ : TGIS_FilterCell();
    return true;
  }

private:
  int field_;
  TGIS_FilterCell cell_;
};

// Gathers the different fields a condition reads, each once. Names the layer does not have are
// left out, so a condition on unknown fields alone counts as one without fields and becomes a
// constant.
void fieldsOf(const TGIS_FilterNode &n, const std::vector<int> &slotField, std::vector<int> &out) {
  if (n.Kind == TGIS_FilterNodeKind::Field) {
    const int f = n.Slot >= 0 && size_t(n.Slot) < slotField.size() ? slotField[size_t(n.Slot)] : -1;
    if (f >= 0 && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  for (const auto &c : n.Children) fieldsOf(*c, slotField, out);
}

// An unordered pair, where one side is NaN, passes NotEqual and fails all the other comparisons.
bool holds(int order, TGIS_FilterCompare op) {
  // order: -1 less, 0 equal, 1 greater, 2 unordered
  switch (op) {
  case TGIS_FilterCompare::Equal: return order == 0;
  case TGIS_FilterCompare::NotEqual: return order != 0;
  case TGIS_FilterCompare::Less: return order == -1;
  case TGIS_FilterCompare::LessEqual: return order == -1 || order == 0;
  case TGIS_FilterCompare::Greater: return order == 1;
  case TGIS_FilterCompare::GreaterEqual: return order == 1 || order == 0;
  }
  return false;
}

// For a literal on the left: 5 < A is tested as A > 5. Equal and not equal read the same from both
// sides.
TGIS_FilterCompare mirrored(TGIS_FilterCompare op) {
  switch (op) {
  case TGIS_FilterCompare::Less: return TGIS_FilterCompare::Greater;
  case TGIS_FilterCompare::LessEqual: return TGIS_FilterCompare::GreaterEqual;
  case TGIS_FilterCompare::Greater: return TGIS_FilterCompare::Less;
  case TGIS_FilterCompare::GreaterEqual: return TGIS_FilterCompare::LessEqual;
  default: return op;
  }
}

} // namespace

struct TGIS_RowFilter::Node {
  // NumRange: two comparisons of one number column joined by and, a lower bound (op, literal)
  // and an upper one (op2, literal2), that a loop over rows tests in one pass.
  enum Kind { And, Or, Not, NumCompare, NumRange, TextMemo, Constant, Generic } kind = Generic;
  std::vector<std::unique_ptr<Node>> children;
  // Points into the filter's tree, as column points into the block; both stay alive because the
  // row filter holds the filter and the block.
  const TGIS_FilterNode *tree = nullptr;
  const TGIS_ValueColumn *column = nullptr;
  int field = -1;
  bool isInt = false;
  TGIS_FilterCompare op = TGIS_FilterCompare::Equal;
  double literal = 0;
  TGIS_FilterCompare op2 = TGIS_FilterCompare::Equal;
  double literal2 = 0;
  // What the condition gives for a row whose field is empty; for a Constant node, the answer for
  // all rows.
  bool nullResult = false;
  // Filled in while const methods run, without a lock.
  mutable std::vector<int8_t> memo;   // per text id: -1 not yet known
  mutable uint32_t unknown = 0;       // memo entries not yet known
  mutable uint32_t failing = 0;       // memo entries known to fail
};

namespace {

using RowNode = TGIS_RowFilter::Node;

bool lowerBound(TGIS_FilterCompare op) { return op == TGIS_FilterCompare::Greater || op == TGIS_FilterCompare::GreaterEqual; }
bool upperBound(TGIS_FilterCompare op) { return op == TGIS_FilterCompare::Less || op == TGIS_FilterCompare::LessEqual; }

// Operands of an and that bound one number column from below and above become one range.
void joinRanges(RowNode &andNode) {
  // A pair such as A <= 20 and A > 5 becomes one node with op Greater 5 and op2 LessEqual 20, at
  // the place of the first. Changing the order is harmless, since an and gives the same result
  // either way. A node already made a range is not joined again.
  auto &c = andNode.children;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i]->kind != RowNode::NumCompare) continue;
    for (size_t j = i + 1; j < c.size(); ++j) {
      RowNode &a = *c[i], &b = *c[j];
      if (b.kind != RowNode::NumCompare || b.column != a.column) continue;
      RowNode *low = lowerBound(a.op) && upperBound(b.op) ? &a : lowerBound(b.op) && upperBound(a.op) ? &b : nullptr;
      if (!low) continue;
      RowNode &high = low == &a ? b : a;
      // The upper bound is copied first because a may itself be the upper one, and the two lines
      // after that overwrite its op and literal.
      a.op2 = high.op;
      a.literal2 = high.literal;
      a.op = low->op;
      a.literal = low->literal;
      a.nullResult = a.nullResult && b.nullResult;
      a.kind = RowNode::NumRange;
      c.erase(c.begin() + long(j));
      break;
    }
  }
}

// And, or and not keep their shape; each other condition gets the cheapest form that gives the
// same answer, chosen by the fields it reads and the kind of its column. What fits no special form
// stays Generic and is evaluated from the tree for each row.
std::unique_ptr<RowNode> compile(const TGIS_Filter &filter, const TGIS_FilterBinding &binding, const TGIS_FilterNode &n,
                                 const TGIS_ShapeBlock &block, const std::vector<int> &slotField) {
  auto out = std::make_unique<RowNode>();
  out->tree = &n;
  switch (n.Kind) {
  case TGIS_FilterNodeKind::And:
  case TGIS_FilterNodeKind::Or:
  case TGIS_FilterNodeKind::Not:
    out->kind = n.Kind == TGIS_FilterNodeKind::And ? RowNode::And : n.Kind == TGIS_FilterNodeKind::Or ? RowNode::Or : RowNode::Not;
    for (const auto &c : n.Children) out->children.push_back(compile(filter, binding, *c, block, slotField));
    if (out->kind == RowNode::And) joinRanges(*out);
    return out;
  default: break;
  }
  std::vector<int> fields;
  fieldsOf(n, slotField, fields);
  out->nullResult = filter.EvaluateNode(n, CellRecord(), binding);
  if (fields.empty()) {
    out->kind = RowNode::Constant;
    return out;
  }
  if (fields.size() != 1 || size_t(fields[0]) >= block.Columns.size()) return out;   // Generic
  const TGIS_ValueColumn &col = *block.Columns[size_t(fields[0])];
  out->column = &col;
  out->field = fields[0];
  switch (col.ColumnKind()) {
  // The column holds nothing but empty values, so the answer for an empty value is right for each
  // row.
  case TGIS_ValueColumn::Kind::Empty: out->kind = RowNode::Constant; return out;
  case TGIS_ValueColumn::Kind::Text:
    out->kind = RowNode::TextMemo;
    // One entry per text in the pool. Values written later do not add texts to the column, since
    // Holds refuses them, so the ids stay within the memo.
    out->memo.assign(col.Pool().Count(), int8_t(-1));
    out->unknown = uint32_t(out->memo.size());
    return out;
  case TGIS_ValueColumn::Kind::Int:
  case TGIS_ValueColumn::Kind::Real:
    // Just a comparison of the field with a number literal gets the fast form; other conditions on
    // a number column stay Generic.
    if (n.Kind == TGIS_FilterNodeKind::Compare) {
      const TGIS_FilterNode &a = *n.Children[0], &b = *n.Children[1];
      const bool fieldLeft = a.Kind == TGIS_FilterNodeKind::Field && b.Kind == TGIS_FilterNodeKind::Number;
      const bool fieldRight = b.Kind == TGIS_FilterNodeKind::Field && a.Kind == TGIS_FilterNodeKind::Number;
      if (fieldLeft || fieldRight) {
        out->kind = RowNode::NumCompare;
        out->isInt = col.ColumnKind() == TGIS_ValueColumn::Kind::Int;
        out->op = fieldLeft ? n.Compare : mirrored(n.Compare);
        out->literal = fieldLeft ? b.Number : a.Number;
      }
    }
    return out;
  default: return out;
  }
}

// Whether a text of the pool passes a TextMemo node, worked out on its first meeting.
bool textPasses(const RowNode &n, const TGIS_Filter &filter, const TGIS_FilterBinding &binding, uint32_t id) {
  // The tree is evaluated once per distinct text, however many rows have it. The counts of unknown
  // and failing texts are kept up here so that keepTexts can tell when all texts pass.
  int8_t &m = n.memo[id];
  if (m < 0) {
    TGIS_FilterCell cell;
    cell.Kind = TGIS_FilterCell::Kinds::Text;
    cell.Text = n.column->Pool().At(id);
    m = filter.EvaluateNode(*n.tree, CellRecord(n.field, cell), binding) ? 1 : 0;
    --n.unknown;
    n.failing += m == 0;
  }
  return m != 0;
}

// Tests one row by reading the columns directly, so the row must lie in the block and have no held
// data.
bool run(const RowNode &n, const TGIS_Filter &filter, const TGIS_FilterBinding &binding, const TGIS_ShapeRows &rows,
         const TGIS_FieldList &fields, uint32_t row) {
  switch (n.kind) {
  case RowNode::And:
    for (const auto &c : n.children)
      if (!run(*c, filter, binding, rows, fields, row)) return false;
    return true;
  case RowNode::Or:
    for (const auto &c : n.children)
      if (run(*c, filter, binding, rows, fields, row)) return true;
    return false;
  case RowNode::Not: return !run(*n.children[0], filter, binding, rows, fields, row);
  case RowNode::Constant: return n.nullResult;
  case RowNode::NumCompare: {
    if (n.column->IsNull(row)) return n.nullResult;
    const double v = n.isInt ? double(n.column->IntAt(row)) : n.column->Reals()[row];
    // NaN is neither less, greater nor equal, so it gets the order 2.
    const int order = v < n.literal ? -1 : v > n.literal ? 1 : v == n.literal ? 0 : 2;
    return holds(order, n.op);
  }
  case RowNode::NumRange: {
    if (n.column->IsNull(row)) return n.nullResult;
    const double v = n.isInt ? double(n.column->IntAt(row)) : n.column->Reals()[row];
    return (n.op == TGIS_FilterCompare::Greater ? v > n.literal : v >= n.literal) &&
           (n.op2 == TGIS_FilterCompare::Less ? v < n.literal2 : v <= n.literal2);
  }
  case RowNode::TextMemo: {
    if (n.column->IsNull(row)) return n.nullResult;
    return textPasses(n, filter, binding, n.column->TextId(row));
  }
  case RowNode::Generic: return filter.EvaluateNode(*n.tree, RowRecord(rows, fields, row), binding);
  }
  return false;
}

// Keeps the rows of sel that pass, in order (without a branch per row).
template <typename Pass> uint32_t keepRows(uint32_t *sel, uint32_t count, Pass pass) {
  // Each row is written to the next free place, and the place is used up just if the row passes.
  // For {3, 5, 8} with 5 failing, 8 overwrites 5 and the count is 2. The write place is never
  // ahead of the read place, so no unread row is lost.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t row = sel[i];
    sel[kept] = row;
    kept += pass(row) ? 1u : 0u;
  }
  return kept;
}

// Takes out of sel[0, count) the rows of gone (both ascending); gives the count left.
uint32_t dropRows(uint32_t *sel, uint32_t count, const std::vector<uint32_t> &gone) {
  uint32_t kept = 0;
  size_t g = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t row = sel[i];
    while (g < gone.size() && gone[g] < row) ++g;
    if (g < gone.size() && gone[g] == row) continue;
    sel[kept++] = row;
  }
  return kept;
}

template <typename V>
uint32_t keepRange(const RowNode &n, const V *values, uint32_t *sel, uint32_t count) {
  const uint64_t *nulls = n.column->NullBits();
  const double lo = n.literal, hi = n.literal2;
  const bool onNull = n.nullResult;
  auto scan = [&](auto inside) {
    return keepRows(sel, count, [&](uint32_t r) {
      return ((nulls[r >> 6] >> (r & 63)) & 1) ? onNull : inside(double(values[r]));
    });
  };
  // Which bounds are open is decided once, outside the loop, so each row meets just its two
  // comparisons. They are joined by & instead of && to avoid a branch. NaN fails them all.
  const bool openLow = n.op == TGIS_FilterCompare::Greater, openHigh = n.op2 == TGIS_FilterCompare::Less;
  if (openLow && openHigh) return scan([=](double v) { return (v > lo) & (v < hi); });
  if (openLow) return scan([=](double v) { return (v > lo) & (v <= hi); });
  if (openHigh) return scan([=](double v) { return (v >= lo) & (v < hi); });
  return scan([=](double v) { return (v >= lo) & (v <= hi); });
}

template <typename V>
uint32_t keepNumbers(const RowNode &n, const V *values, uint32_t *sel, uint32_t count) {
  const uint64_t *nulls = n.column->NullBits();
  const double x = n.literal;
  const bool onNull = n.nullResult;
  auto scan = [&](auto cmp) {
    return keepRows(sel, count, [&](uint32_t r) {
      return ((nulls[r >> 6] >> (r & 63)) & 1) ? onNull : cmp(double(values[r]));
    });
  };
  // The same outcomes as holds() on the order of the two, unordered values (NaN) included.
  switch (n.op) {
  case TGIS_FilterCompare::Equal: return scan([x](double v) { return v == x; });
  case TGIS_FilterCompare::NotEqual: return scan([x](double v) { return !(v == x); });
  case TGIS_FilterCompare::Less: return scan([x](double v) { return v < x; });
  case TGIS_FilterCompare::LessEqual: return scan([x](double v) { return v <= x; });
  case TGIS_FilterCompare::Greater: return scan([x](double v) { return v > x; });
  case TGIS_FilterCompare::GreaterEqual: return scan([x](double v) { return v >= x; });
  }
  return 0;
}

// A condition on one text column, worked out once per distinct text.
template <typename Id>
uint32_t keepTexts(const RowNode &n, const TGIS_Filter &filter, const TGIS_FilterBinding &binding, const Id *ids,
                   uint32_t *sel, uint32_t count) {
  const uint64_t *nulls = n.column->NullBits();
  const int8_t *memo = n.memo.data();
  const bool onNull = n.nullResult;
  if (count == 0) return 0;
  // Applies once every text has been met and none failed; until then the rows are tested one by
  // one.
  if (n.unknown == 0 && n.failing == 0) {
    // Every text of the pool passes: so do all the rows, unless an empty one does not.
    if (onNull) return count;
    uint64_t any = 0;
    // The rows ascend, so the first and last give the range of words to look at: rows 70 to 300
    // lie in words 1 to 4. The words may also show empty values of rows that are not selected;
    // that just means taking the longer way below.
    for (uint32_t w = sel[0] >> 6, last = sel[count - 1] >> 6; w <= last; ++w) any |= nulls[w];
    if (any == 0) return count;
  }
  return keepRows(sel, count, [&](uint32_t r) {
    if ((nulls[r >> 6] >> (r & 63)) & 1) return onNull;
    const int8_t m = memo[ids[r]];
    return m < 0 ? textPasses(n, filter, binding, ids[r]) : m != 0;
  });
}

// Narrows sel in place to the rows that pass and returns how many are left. The list must ascend,
// since merging, dropping and the text shortcut rely on it, and the result ascends again.
uint32_t selectRows(const RowNode &n, const TGIS_Filter &filter, const TGIS_FilterBinding &binding,
                    const TGIS_ShapeRows &rows, const TGIS_FieldList &fields, uint32_t *sel, uint32_t count) {
  switch (n.kind) {
  case RowNode::And:
    for (const auto &c : n.children) {
      if (count == 0) break;
      count = selectRows(*c, filter, binding, rows, fields, sel, count);
    }
    return count;
  case RowNode::Or: {
    // Each operand runs on the rows no earlier one took; the result is the union, in order.
    std::vector<uint32_t> rest(sel, sel + count), taken, pass, merged;
    for (const auto &c : n.children) {
      if (rest.empty()) break;
      pass = rest;
      pass.resize(selectRows(*c, filter, binding, rows, fields, pass.data(), uint32_t(pass.size())));
      if (pass.empty()) continue;
      merged.clear();
      std::merge(taken.begin(), taken.end(), pass.begin(), pass.end(), std::back_inserter(merged));
      taken.swap(merged);
      rest.resize(dropRows(rest.data(), uint32_t(rest.size()), pass));
    }
    std::copy(taken.begin(), taken.end(), sel);
    return uint32_t(taken.size());
  }
  case RowNode::Not: {
    // The operand overwrites the list it is given, so it works on a copy and its rows are then
    // taken out of the original.
    std::vector<uint32_t> pass(sel, sel + count);
    pass.resize(selectRows(*n.children[0], filter, binding, rows, fields, pass.data(), count));
    return dropRows(sel, count, pass);
  }
  case RowNode::Constant: return n.nullResult ? count : 0;
  case RowNode::NumCompare:
    // The type of the stored numbers is settled here, once for the whole list, instead of for each
    // row.
    if (!n.isInt) return keepNumbers(n, n.column->Reals(), sel, count);
    return n.column->WideInts() ? keepNumbers(n, n.column->Ints(), sel, count) : keepNumbers(n, n.column->NarrowInts(), sel, count);
  case RowNode::NumRange:
    if (!n.isInt) return keepRange(n, n.column->Reals(), sel, count);
    return n.column->WideInts() ? keepRange(n, n.column->Ints(), sel, count) : keepRange(n, n.column->NarrowInts(), sel, count);
  case RowNode::TextMemo:
    switch (n.column->TextIdBytes()) {
    case 1: return keepTexts(n, filter, binding, n.column->TextIds8(), sel, count);
    case 2: return keepTexts(n, filter, binding, n.column->TextIds16(), sel, count);
    default: return keepTexts(n, filter, binding, n.column->TextIds(), sel, count);
    }
  case RowNode::Generic:
    return keepRows(sel, count, [&](uint32_t r) {
      return filter.EvaluateNode(*n.tree, RowRecord(rows, fields, r), binding);
    });
  }
  return 0;
}

} // namespace

// Keeps the block and the field list, so the columns that the compiled nodes point to stay alive.
// With no filter or an empty one, root_ stays null and every row passes.
TGIS_RowFilter::TGIS_RowFilter(std::shared_ptr<const TGIS_Filter> filter, const TGIS_ShapeRows &rows)
    : filter_(std::move(filter)), block_(rows.Block()), fields_(rows.Fields()) {
  if (!filter_ || filter_->IsEmpty()) return;
  binding_ = filter_->Bind(RowRecord(rows, *fields_, 0));
  std::vector<int> slotField;
  // The list follows the order of the filter's field names; a node's Slot is used as an index into
  // it to get the layer's field number, or -1 for an unknown name.
  for (const QString &name : filter_->FieldNames()) slotField.push_back(fields_->Find(name));
  root_ = compile(*filter_, binding_, *filter_->Root(), *block_, slotField);
}

// These are defined here because Node is complete just in this place, and the pointer to it needs
// the full type to be destroyed.
TGIS_RowFilter::TGIS_RowFilter() = default;
TGIS_RowFilter::~TGIS_RowFilter() = default;
TGIS_RowFilter::TGIS_RowFilter(TGIS_RowFilter &&) noexcept = default;
TGIS_RowFilter &TGIS_RowFilter::operator=(TGIS_RowFilter &&) noexcept = default;

// For rows of the block without held data; Matches sorts out the others.
bool TGIS_RowFilter::MatchesBlockRow(const TGIS_ShapeRows &rows, uint32_t row) const {
  return !root_ || run(*root_, *filter_, binding_, rows, *fields_, row);
}

uint32_t TGIS_RowFilter::SelectBlockRows(const TGIS_ShapeRows &rows, uint32_t *sel, uint32_t count) const {
  return root_ ? selectRows(*root_, *filter_, binding_, rows, *fields_, sel, count) : count;
}

// Offers one range on a 32-bit integer column as plain bounds and arrays, so that a caller can
// test it in its own loop. It takes the root when that is a range, else the first range among the
// operands of a root and. Term names the node, for the SelectBlockRows that leaves it out.
TGIS_RowFilter::NarrowRange TGIS_RowFilter::ScanRange() const {
  const Node *t = nullptr;
  if (root_ && root_->kind == Node::NumRange) t = root_.get();
  else if (root_ && root_->kind == Node::And)
    for (const auto &c : root_->children)
      if (c->kind == Node::NumRange) {
        t = c.get();
        break;
      }
  if (!t || !t->isInt || t->column->WideInts()) return {};
  // The whole numbers the bounds let through (none for a NaN bound), within 32 bits.
  const double low = t->op == TGIS_FilterCompare::Greater ? std::floor(t->literal) + 1 : std::ceil(t->literal);
  // Bounds become whole numbers that are themselves included: above 5 starts at 6, at least 5.5
  // also at 6, below 10 ends at 9 and at most 9.7 also at 9.
  const double high = t->op2 == TGIS_FilterCompare::Less ? std::ceil(t->literal2) - 1 : std::floor(t->literal2);
  // Written as a negation so that a NaN bound, for which each comparison is false, ends here too.
  if (!(low <= high) || low > INT32_MAX || high < INT32_MIN) return {};
  NarrowRange r;
  r.Term = t;
  r.Values = t->column->NarrowInts();
  r.Nulls = t->column->NullBits();
  // Bounds beyond 32 bits are cut to the limits, because converting such a double to int32_t would
  // be undefined; no stored value lies outside them.
  r.Low = low < INT32_MIN ? INT32_MIN : int32_t(low);
  r.High = high > INT32_MAX ? INT32_MAX : int32_t(high);
  r.OnNull = t->nullResult;
  return r;
}

// Tests what is left after the caller has dealt with the term done from ScanRange. If that was the
// whole filter, all rows given still pass. Otherwise the root is an and, since ScanRange takes
// terms just from there, and its other operands narrow the list.
uint32_t TGIS_RowFilter::SelectBlockRows(const TGIS_ShapeRows &rows, uint32_t *sel, uint32_t count, const Node *done) const {
  if (!done) return SelectBlockRows(rows, sel, count);
  if (root_.get() == done) return count;
  for (const auto &c : root_->children) {
    if (count == 0) break;
    if (c.get() != done) count = selectRows(*c, *filter_, binding_, rows, *fields_, sel, count);
  }
  return count;
}

// Works for any row. The compiled form fits just the block and field list it was made for, so a
// held row, or a table that has changed since, is evaluated from the tree. With another field list
// the names are bound again, as the old field numbers may no longer be right.
bool TGIS_RowFilter::Matches(const TGIS_ShapeRows &rows, uint32_t row) const {
  if (!root_) return true;
  if (rows.Held(row) || rows.Block().get() != block_.get() || rows.Fields().get() != fields_.get())
    return filter_->EvaluateNode(*filter_->Root(), RowRecord(rows, *rows.Fields(), row),
                                 rows.Fields().get() == fields_.get() ? binding_ : filter_->Bind(RowRecord(rows, *rows.Fields(), row)));
  return run(*root_, *filter_, binding_, rows, *fields_, row);
}
