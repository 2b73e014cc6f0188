/*
 * Keeps a vector layer's rows in memory, hands out shape objects for them, loops over them through
 * filters and tracks edits until they are saved or reverted. A loop prepares its filters against
 * the rows, draws candidates from a spatial index, a scan by stretches or a merge with streamed
 * rows, and asks the layer for each hit's handle. Edits record a row's saved state before changing
 * it, and a save or a revert settles those records and may renumber the rows. Rows are renumbered
 * only while the shared state counts no loop, and a generation number there ends the loops whose
 * rows were dropped.
 */
#include "kit/GisLayerVector.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisMetadata.h"
#include "kit/GisParams.h"
#include "kit/GisValue.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

// ---- the layer's own shapes

// Handles of a layer's rows, made when first asked for and kept while the row is there, and the
// loops' own shapes of streamed rows. While the rows keep their numbers the handles sit in row
// order, those of a chunk of rows made at once, so that a row's handle is found without reading
// anything per row and costs no pointer to it. Chunks are small, so that a loop that hands out
// few rows spread over a large layer makes few handles besides. Once rows are renumbered (a save
// or revert drops rows) or a streamed shape becomes a row's handle, a vector of pointers maps rows
// to handles. Every array of cells begins with a head that names the rows, which the handles in
// it find by their place, so that a handle is no more than a vtable and a word.
class TGIS_ShapeHandles {
public:
  explicit TGIS_ShapeHandles(const TGIS_ShapeRows *rows) : rows_(rows) {}
  ~TGIS_ShapeHandles() { Clear(); }

  // Looks up without making anything, so nullptr means that the row has no handle yet. While
  // handles sit in row order, row 300 is found in chunk 300 >> 7 = 2 at place 300 & 127 = 44.
  TGIS_Shape *Get(uint32_t row) const {
    if (!inPlace_) return row < byRow_.size() ? byRow_[row] : nullptr;
    const size_t c = row >> kShift;
    if (c >= rowChunks_.size()) return nullptr;
    const ChunkRef &k = rowChunks_[c];
    // A chunk is filled from its start without gaps, so comparing with the count is enough to tell
    // whether this handle exists.
    return (row & kMask) < k.made ? k.chunk->shape(row & kMask) : nullptr;
  }
  // Get for each of rows[0, n) (ascending), into out; whether every row has its handle.
  bool GetAll(const uint32_t *rows, uint32_t n, TGIS_Shape **out) const {
    bool all = true;
    if (!inPlace_) {
      // The &= does not stop at the first missing handle: out must be filled for all n rows, with
      // nullptr where the caller has to make one.
      for (uint32_t i = 0; i < n; ++i) all &= (out[i] = Get(rows[i])) != nullptr;
      return all;
    }
    // A chunk at a time: its handles that are made, then its rows that have none.
    for (uint32_t i = 0; i < n;) {
      const size_t c = rows[i] >> kShift;
      const uint32_t first = uint32_t(c) << kShift;
      // A chunk that does not exist counts as one with nothing made, so the first inner loop
      // passes over it and the second writes its nulls. Both inner loops rely on the rows being
      // ascending to stay within one chunk.
      const uint32_t made = c < rowChunks_.size() ? first + rowChunks_[c].made : first;
      RowChunk *chunk = made > first ? rowChunks_[c].chunk.get() : nullptr;
      for (; i < n && rows[i] < made; ++i) out[i] = chunk->shape(rows[i] - first);
      for (; i < n && rows[i] < first + kChunk; ++i) {
        out[i] = nullptr;
        all = false;
      }
    }
    return all;
  }
  // inPlace false for a layer that holds only some of its rows: handles only for the rows asked.
  TGIS_Shape *Make(TGIS_LayerVector *layer, uint32_t row, bool inPlace) {
    // The change to the map lasts until Clear; a later call with inPlace true does not bring the
    // row order back.
    if (!inPlace) toMapped();
    if (inPlace_) {
      const size_t c = row >> kShift;
      if (c >= rowChunks_.size()) rowChunks_.resize(c + 1);
      ChunkRef &k = rowChunks_[c];
      if (!k.chunk) k.chunk.reset(new RowChunk(rows_));
      const uint32_t first = uint32_t(c) << kShift;
      // Fills the chunk as far as the layer has rows. For row 130 of 200, the chunk starts at 128
      // and max(131, 200) - 128 = 72 handles are made in one go; a full chunk stops at 128.
      const uint32_t upto = std::min(kChunk, std::max(row + 1, rows_->Count()) - first);
      for (; k.made < upto; ++k.made)
        new (&k.chunk->cells[1 + k.made]) TGIS_Shape(TGIS_Shape::Kind::Handle, layer, rows_, first + k.made, 1 + k.made);
      return k.chunk->shape(row & kMask);
    }
    // Grows to the whole row count at once, so that asking for one row after another does not
    // resize the vector each time.
    if (row >= byRow_.size()) byRow_.resize(std::max<size_t>(size_t(row) + 1, rows_->Count()), nullptr);
    TGIS_Shape *&h = byRow_[row];
    if (!h) {
      const Free at = slot();
      h = new (at.Place) TGIS_Shape(TGIS_Shape::Kind::Handle, layer, rows_, row, at.Cell);
    }
    return h;
  }
  // The row number 0 is only a filler here. What marks the shape as loose is its place in loose_,
  // and it stands for no row until it is attached to one.
  TGIS_Shape *NewLoose(TGIS_LayerVector *layer) {
    const Free at = slot();
    TGIS_Shape *s = new (at.Place) TGIS_Shape(TGIS_Shape::Kind::Streamed, layer, rows_, 0, at.Cell);
    loose_.insert(s);
    return s;
  }
  bool IsLoose(TGIS_Shape *s) const { return loose_.count(s) != 0; }
  // A loose shape becomes the handle of a row.
  void Attach(TGIS_Shape *s, uint32_t row) {
    // The shape keeps its address, so a caller who got it from a stream can go on using the same
    // pointer as the row's handle.
    toMapped();
    loose_.erase(s);
    if (row >= byRow_.size()) byRow_.resize(size_t(row) + 1, nullptr);
    byRow_[row] = s;
  }
  void FreeLoose(TGIS_Shape *s) {
    // Erasing tells whether the shape was loose at all: one that has become a row's handle in the
    // meantime is left alone, as the map owns it now.
    if (loose_.erase(s)) destroy(s);
  }
  // A handle whose row leaves: kept (detached by the layer) until the next Retire.
  void Retire(uint32_t row) {
    toMapped();
    // Reads the map without a test of its range, so the row must have a handle; foldRows asks Get
    // before it comes here.
    retired_.push_back(byRow_[row]);
    byRow_[row] = nullptr;
  }
  void FreeRetired() {
    for (TGIS_Shape *s : retired_) destroy(s);
    retired_.clear();
  }
  // Rows renumbered: handles of dropped rows are freed.
  void Remap(const std::vector<uint32_t> &map, uint32_t rows) {
    // The map gives each old row its new number or None. With {0, None, 1} and two rows left, the
    // handle of row 1 is destroyed and that of row 2 moves to row 1, at the same address.
    toMapped();
    std::vector<TGIS_Shape *> next(rows, nullptr);
    for (size_t r = 0; r < byRow_.size(); ++r) {
      TGIS_Shape *h = byRow_[r];
      if (!h) continue;
      // A row past the end of the map is treated as dropped.
      const uint32_t to = r < map.size() ? map[r] : TGIS_UidIndex::None;
      if (to == TGIS_UidIndex::None) {
        destroy(h);
        continue;
      }
      h->setRow(to);
      next[to] = h;
    }
    byRow_ = std::move(next);
  }
  // The cells are raw bytes, so releasing their memory runs no destructor of a shape. Each shape
  // is therefore destroyed by hand first, and only then do the chunks and slabs go.
  void Clear() {
    if (inPlace_) {
      for (const ChunkRef &k : rowChunks_)
        for (uint32_t i = 0; i < k.made; ++i) k.chunk->shape(i)->~TGIS_Shape();
    } else {
      // After the change to the map, the chunks' handles are listed here or in retired_, so
      // walking the chunks as well would destroy them twice.
      for (TGIS_Shape *h : byRow_)
        if (h) h->~TGIS_Shape();
    }
    for (TGIS_Shape *s : loose_) s->~TGIS_Shape();
    for (TGIS_Shape *s : retired_) s->~TGIS_Shape();
    inPlace_ = true;
    rowChunks_.clear();
    byRow_.clear();
    loose_.clear();
    retired_.clear();
    slabs_.clear();
    free_.clear();
    // A slab that counts as full makes the next slot() start a new one, which is needed now that
    // none is left.
    used_ = kSlab;
  }

private:
  // Plain bytes with the size and alignment of a shape, so that room for many can be allocated
  // without constructing any.
  struct alignas(TGIS_Shape) Slot {
    unsigned char bytes[sizeof(TGIS_Shape)];
  };
  // The head takes the first cell of each array, so it has to fit into one.
  static_assert(sizeof(TGIS_Shape::CellHead) <= sizeof(Slot));
  static constexpr uint32_t kShift = 7;
  static constexpr uint32_t kChunk = 1u << kShift;
  static constexpr uint32_t kMask = kChunk - 1;
  static constexpr uint32_t kSlab = 1024;   // cells of the other handles, made at once
  // The head, then the handles of rows [c * kChunk, c * kChunk + made), in order; the count
  // stands in the table, so that finding a handle reads nothing of the chunk.
  struct RowChunk {
    explicit RowChunk(const TGIS_ShapeRows *rows) { new (&cells[0]) TGIS_Shape::CellHead{rows}; }
    Slot cells[1 + kChunk];
    TGIS_Shape *shape(uint32_t i) { return std::launder(reinterpret_cast<TGIS_Shape *>(&cells[1 + i])); }
  };
  // A chunk is allocated when one of its rows is first asked for; until then the entry is a null
  // pointer with a count of 0.
  struct ChunkRef {
    std::unique_ptr<RowChunk> chunk;
    uint32_t made = 0;
  };
  struct Free {
    void *Place;
    uint32_t Cell;   // how far after its head
  };

  // From handles in row order to the map of rows to handles; the chunks' cells stay in use.
  void toMapped() {
    if (!inPlace_) return;
    inPlace_ = false;
    for (size_t c = 0; c < rowChunks_.size(); ++c) {
      const ChunkRef &k = rowChunks_[c];
      const size_t first = c << kShift;
      // The map may end up shorter than the layer's rows, or have null gaps where a chunk was
      // never made. Get and Make both allow for that.
      if (k.made && byRow_.size() < first + k.made) byRow_.resize(first + k.made, nullptr);
      for (uint32_t i = 0; i < k.made; ++i) byRow_[first + i] = k.chunk->shape(i);
    }
  }
  // Takes a freed cell before a new one. The cell number travels with the address because the new
  // shape needs the same distance to its head as the old one had. A slab gives 1023 shapes, since
  // cell 0 holds the head.
  Free slot() {
    if (!free_.empty()) {
      const Free f = free_.back();
      free_.pop_back();
      return f;
    }
    if (used_ == kSlab) {
      slabs_.push_back(std::make_unique<Slot[]>(kSlab));
      new (&slabs_.back()[0]) TGIS_Shape::CellHead{rows_};
      used_ = 1;
    }
    const uint32_t cell = used_++;
    return {&slabs_.back()[cell], cell};
  }
  void destroy(TGIS_Shape *s) {
    // Read before the destructor runs, since the number is kept in the shape itself.
    const uint32_t cell = s->cellIndex();
    s->~TGIS_Shape();
    free_.push_back({s, cell});
  }

  const TGIS_ShapeRows *rows_;
  // True while handles lie in rowChunks_ by row; false once byRow_ is what finds them, with the
  // chunks kept only as memory.
  bool inPlace_ = true;
  std::vector<ChunkRef> rowChunks_;
  std::vector<TGIS_Shape *> byRow_;
  std::unordered_set<TGIS_Shape *> loose_;
  // Shapes whose rows are gone but which callers may still point to. They live until the next
  // FreeRetired or Clear.
  std::vector<TGIS_Shape *> retired_;
  std::vector<std::unique_ptr<Slot[]>> slabs_;
  uint32_t used_ = kSlab;
  std::vector<Free> free_;
};

// ---- enumerator

TGIS_LayerVectorEnumerator::TGIS_LayerVectorEnumerator() = default;

TGIS_LayerVectorEnumerator::TGIS_LayerVectorEnumerator(TGIS_LayerVectorEnumerator &&o) noexcept { *this = std::move(o); }

TGIS_LayerVectorEnumerator &TGIS_LayerVectorEnumerator::operator=(TGIS_LayerVectorEnumerator &&o) noexcept {
  if (this == &o) return *this;
  release();
  static_cast<TGIS_LayerVectorLoopState &>(*this) = std::move(o);
  source_ = std::move(o.source_);
  // Without this the moved-from loop would lower the shared loop count a second time when it is
  // destroyed, and rows could be renumbered under a loop still running.
  o.layer_ = nullptr;
  o.current_ = nullptr;
  return *this;
}

TGIS_LayerVectorEnumerator::~TGIS_LayerVectorEnumerator() { release(); }

// Can be called more than once: the cleared layer_ makes later calls return at once, so each loop
// is taken off the count exactly once.
void TGIS_LayerVectorEnumerator::release() {
  if (!layer_) return;
  source_.reset();
  aheadShapes_.clear();
  if (shared_) --shared_->Loops;
  layer_ = nullptr;
  current_ = nullptr;
}

// Hands out the next row worked out by scanAhead, testing again just what may have changed since
// or was not tested there. Returns nullptr when the stretch is used up.
[[gnu::always_inline]] inline TGIS_Shape *TGIS_LayerVectorEnumerator::nextAhead() {
  TGIS_LayerVector &l = *layer_;
  const uint8_t *flags = l.rows_.FlagsData();
  while (aheadAt_ < ahead_.size()) {
    const uint32_t r = ahead_[aheadAt_++];
    const uint8_t f = flags[r];
    // These rows were listed untested: those past the block, those held on their own and, with a
    // relation, all of them. A block row that got its own data after the scan shows the flag by
    // now and is tested here too.
    if (r >= aheadBlockRows_ || (f & TGIS_ShapeRows::OwnData) || relShape_) {
      if (!l.passes(*this, r)) continue;
    } else if (f & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead)) {
      continue;
    }
    TGIS_Shape *h = l.handles_->Get(r);
    return h ? h : l.handle(r);
  }
  return nullptr;
}

bool TGIS_LayerVectorEnumerator::moveOn() {
  current_ = nullptr;
  if (!layer_) return false;
  // Asked through the shared state, which outlives the layer; layer_ itself may point to a
  // destroyed object until this test has passed.
  if (!shared_->Layer || shared_->Generation != generation_) {
    // The layer dropped its rows (closed, built anew) or is gone.
    release();
    return false;
  }
  TGIS_LayerVector &l = *layer_;
  // Rows folded into a new block, or fields changed: prepare the filters again.
  if (!scope_.IsPreparedFor(l.rows_)) scope_ = TGIS_RowFilter(scopeFilter_, l.rows_);
  if (!query_.IsPreparedFor(l.rows_)) query_ = TGIS_RowFilter(queryFilter_, l.rows_);
  if (source_) {
    if (nextStreamed()) return true;
    release();
    return false;
  }
  if (listed_) {
    while (pos_ < candidates_.size()) {
      const uint32_t r = candidates_[pos_++];
      // The list dates from the start of the loop, so each row is tested in its present state: it
      // may have been edited or deleted by the loop's body.
      if (r < l.rows_.Count() && l.passes(*this, r)) {
        current_ = l.handle(r);
        return true;
      }
    }
    release();   // an ended loop no longer holds the row numbers
    return false;
  }
  // A scan of the rows: those in the block are tested on its columns a stretch at a time.
  const TGIS_ShapeRows &rows = l.rows_;
  // end_ was taken when the loop began, so shapes that the loop's body adds are not visited and
  // cannot keep the loop going forever.
  const uint32_t end = std::min(end_, rows.Count());
  for (;;) {
    if (aheadBlock_ && !aheadStillHolds()) {
      // Shapes changed under the rows worked out ahead: from the next row on, once more.
      pos_ = resumeRow();
      ahead_.clear();
      aheadShapes_.clear();
      aheadAt_ = 0;
      aheadBlock_ = nullptr;
    }
    if ((current_ = nextAhead())) return true;
    if (pos_ >= end) break;
    // Fills ahead_ with the next stretch, possibly with no rows at all. The loop then comes round
    // to hand them out or to scan further.
    scanAhead(end);
  }
  release();
  return false;
}

// Works out one stretch of rows in three steps: the extent and a simple query range pick block
// rows, the filters thin them out, and the rows that need a test of their own are merged back in
// by row number. Needs pos_ < end.
void TGIS_LayerVectorEnumerator::scanAhead(uint32_t end) {
  constexpr uint32_t kStretch = 4096;
  const TGIS_ShapeRows &rows = layer_->rows_;
  // Adding no more than what is left keeps the sum from wrapping round near the top of the 32-bit
  // range. With pos_ 8192 and end 10000 the stretch ends at 10000, not at 12288.
  const uint32_t stop = std::min(end, pos_ + std::min(kStretch, end - pos_));
  const uint32_t blockRows = rows.BlockCount();
  const TGIS_ShapeGeometry &g = *rows.Block()->Geometry;
  const uint8_t *flags = rows.FlagsData();
  const bool bounded = !wholeWorld_;
  const TGIS_Extent e = extent_;
  // One place for each row of the stretch. As n cannot exceed the number of rows already looked
  // at, writing at sel[n] stays in bounds even for a row that is then not kept.
  ahead_.resize(stop - pos_);
  aheadHeld_.clear();
  uint32_t n = 0;
  uint32_t *sel = ahead_.data();
  constexpr uint8_t kAside = TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead | TGIS_ShapeRows::OwnData;
  // A relation needs the shapes themselves, so the range of block rows is left empty and every row
  // goes to the one-by-one list. The inner max keeps the range from running backwards when pos_ is
  // already past the block.
  const uint32_t blockStop = relShape_ ? pos_ : std::min(stop, std::max(pos_, blockRows));
  // inside tells one row, four the rows from r on as bits.
  auto gather = [&](auto inside, auto four) {
    auto one = [&](uint32_t r) {
      const uint8_t f = flags[r];
      if (f & kAside) {
        // Deleted and dead rows are dropped for good; a live row held on its own is put aside
        // because the block's columns no longer tell its state.
        if (!(f & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead))) aheadHeld_.push_back(r);
        return;
      }
      // Always writes and moves on only for a hit, so the next row overwrites a miss. This spares
      // a branch that would be hard to predict.
      sel[n] = r;
      n += inside(r) ? 1u : 0u;
    };
    uint32_t r = pos_;
    // Eight rows at a time, one by one only where one of them is set aside.
    constexpr uint64_t kAside8 = uint64_t(kAside) * 0x0101010101010101u;
    for (uint64_t w; r + 8 <= blockStop; r += 8) {
      std::memcpy(&w, flags + r, 8);
      // The mask repeats the three flags in all eight bytes, so one test covers eight rows
      // whatever the byte order.
      if (w & kAside8) [[unlikely]] {
        for (uint32_t k = 0; k < 8; ++k) one(r + k);
        continue;
      }
      // Bit k stands for row r + k. If only r + 1 and r + 6 are inside, the halves are 2 and 4 and
      // bits is 2 | 4 << 4 = 0x42.
      const unsigned bits = four(r) | four(r + 4) << 4;
      if (bits == 0xff) {
        // Most runs of eight rows lie wholly in or out.
        const __m128i rows = _mm_add_epi32(_mm_set1_epi32(int(r)), _mm_setr_epi32(0, 1, 2, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sel + n), rows);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sel + n + 4), _mm_add_epi32(rows, _mm_set1_epi32(4)));
        n += 8;
        continue;
      }
      if (bits == 0) continue;
#pragma GCC unroll 8
      for (unsigned k = 0; k < 8; ++k) {
        // The same write-then-advance as for single rows: with bits 0x42, r + 1 and r + 6 stay in
        // the list and n grows by 2.
        sel[n] = r + k;
        n += (bits >> k) & 1u;
      }
    }
    for (; r < blockStop; ++r) one(r);
  };
  // Makes a test of four rows out of a test of one, for the cases that have no vector form.
  auto byOne = [&](auto inside) {
    return [inside](uint32_t r) {
      return unsigned(inside(r)) | unsigned(inside(r + 1)) << 1 | unsigned(inside(r + 2)) << 2 | unsigned(inside(r + 3)) << 3;
    };
  };
  // A range of whole numbers in the query is tested here with the extent, four rows at once, so
  // that the rows it drops are never listed.
  const TGIS_RowFilter::NarrowRange range = relShape_ ? TGIS_RowFilter::NarrowRange() : query_.ScanRange();
  // Joins the extent's test with the query's number range if there is one, so that both the single
  // and the four-row form check the same thing.
  auto run = [&](auto inside, auto four) {
    if (!range.Term) return gather(inside, four);
    const int32_t *values = range.Values;
    const uint64_t *nulls = range.Nulls;
    // One unsigned comparison tests both ends of the range. For 10 to 20 the span is 10: the value
    // 20 gives 10 and is in, while 5 - 10 wraps round to a huge number and is out.
    const uint32_t low = uint32_t(range.Low), span = uint32_t(range.High) - low;
    const unsigned onNull = range.OnNull ? 0xfu : 0u;
    auto nullBits = [nulls](uint32_t r) {
      const unsigned at = r & 63;
      const uint64_t w = nulls[r >> 6] >> at;
      // Four bits may straddle two words: at bit 62, two come from this word and two from the
      // next, shifted up by 2. The next word is read only then, which also keeps the shift below
      // 64.
      return unsigned(at <= 60 ? w : w | nulls[(r >> 6) + 1] << (64 - at)) & 0xfu;
    };
    auto inRange = [&](uint32_t r) {
      return ((nulls[r >> 6] >> (r & 63)) & 1) ? onNull != 0 : uint32_t(values[r]) - low <= span;
    };
    // Unsigned v - low <= span, by signed comparisons of the values moved by 2^31.
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    // SSE2 compares 32-bit numbers only as signed. Flipping the top bit of both sides makes the
    // signed order equal to the unsigned one.
    const __m128i lows = _mm_set1_epi32(range.Low), spanBiased = _mm_set1_epi32(int32_t(span ^ 0x80000000u));
    auto fourInRange = [&](uint32_t r) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + r));
      const __m128i d = _mm_xor_si128(_mm_sub_epi32(v, lows), bias);
      const unsigned out = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(d, spanBiased))));
      const unsigned empty = nullBits(r);
      // A null row's stored number counts for nothing: its bit comes from onNull alone, the
      // others' from the range.
      return ((~out & ~empty) | (empty & onNull)) & 0xfu;
    };
    gather([&](uint32_t r) { return inside(r) && inRange(r); }, [&](uint32_t r) { return four(r) & fourInRange(r); });
  };
  if (!bounded) {
    auto all = [](uint32_t) { return true; };
    run(all, byOne(all));
  } else if (g.SinglePoints) {
    // The points' floats compared with the extent's, four points at once: a float past an edge's
    // float is past the edge, one on it leaves the point to its exact coordinates.
    const float *xy = g.RoundPoints.data();
    const __m128 xMin = _mm_set1_ps(GisRoundCoordinate(e.XMin)), xMax = _mm_set1_ps(GisRoundCoordinate(e.XMax));
    const __m128 yMin = _mm_set1_ps(GisRoundCoordinate(e.YMin)), yMax = _mm_set1_ps(GisRoundCoordinate(e.YMax));
    // Floats that are their points' coordinates tell the edges' points too, without the doubles.
    auto exact = [&, roundExact = g.RoundExact](uint32_t r) {
      // Reads the doubles only when the floats are not exact, which saves a trip to a second
      // array.
      const double x = roundExact ? double(xy[2 * size_t(r)]) : g.Points[r].X;
      const double y = roundExact ? double(xy[2 * size_t(r) + 1]) : g.Points[r].Y;
      return x >= e.XMin && x <= e.XMax && y >= e.YMin && y <= e.YMax;
    };
    auto four = [&](uint32_t r) {
      const __m128 a = _mm_loadu_ps(xy + 2 * size_t(r)), b = _mm_loadu_ps(xy + 2 * size_t(r) + 4);
      // The two loads hold x0 y0 x1 y1 and x2 y2 x3 y3; the shuffles sort them into four x and
      // four y, in row order.
      const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      const unsigned within = unsigned(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(x, xMin), _mm_cmplt_ps(x, xMax)),
                                                                  _mm_and_ps(_mm_cmpgt_ps(y, yMin), _mm_cmplt_ps(y, yMax)))));
      const unsigned touching = unsigned(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, xMin), _mm_cmple_ps(x, xMax)),
                                                                    _mm_and_ps(_mm_cmpge_ps(y, yMin), _mm_cmple_ps(y, yMax)))));
      // The strict and the inclusive test differ only if some point lies on the float of an edge.
      // When they agree, the floats have settled all four points.
      if (within == touching) [[likely]]
        return within;
      unsigned bits = 0;
      for (unsigned k = 0; k < 4; ++k) bits |= unsigned(exact(r + k)) << k;
      return bits;
    };
    run(exact, four);
  } else {
    // Shapes other than single points are chosen by their bounds, so a hit means that the boxes
    // meet, not that the geometry does.
    auto common = [&](uint32_t r) { return GisIsCommonExtent(g.Bounds[r], e); };
    run(common, byOne(common));
  }
  // Rows past the block, and every row of a loop with a relation, are tested one by one.
  for (uint32_t r = blockStop; r < stop; ++r)
    if (!(flags[r] & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead))) aheadHeld_.push_back(r);
  n = scope_.SelectBlockRows(rows, sel, n);
  // Both filters shorten sel in place, so the query sees only what the scope let through. The
  // range's term is passed along because the scan has tested it already.
  n = query_.SelectBlockRows(rows, sel, n, range.Term);
  ahead_.resize(n);
  // The shapes of the rows that need no test as they are handed out: the block's hits. Rows held
  // on their own are merged in, without a shape.
  aheadShapes_.resize(n);
  TGIS_LayerVector &l = *layer_;
  TGIS_Shape **shapes = aheadShapes_.data();
  // Most often the handles exist already and one pass fetches them; only the gaps go through
  // handle(), which makes them.
  if (!l.handles_->GetAll(sel, n, shapes))
    for (uint32_t i = 0; i < n; ++i)
      if (!shapes[i]) shapes[i] = l.handle(sel[i]);
  if (!aheadHeld_.empty()) {
    std::vector<uint32_t> rowsMerged(n + aheadHeld_.size());
    std::vector<TGIS_Shape *> shapesMerged(rowsMerged.size());
    for (size_t i = 0, a = 0, h = 0; i < rowsMerged.size(); ++i) {
      // Merges two ascending lists. Block rows {3, 5} and held row {4} give rows {3, 4, 5} with
      // shapes {s3, null, s5}, where the null says that row 4 still has to be tested.
      const bool held = a == n || (h < aheadHeld_.size() && aheadHeld_[h] < ahead_[a]);
      rowsMerged[i] = held ? aheadHeld_[h++] : ahead_[a];
      shapesMerged[i] = held ? nullptr : aheadShapes_[a++];
    }
    ahead_.swap(rowsMerged);
    aheadShapes_.swap(shapesMerged);
  }
  aheadAt_ = 0;
  aheadFrom_ = pos_;
  pos_ = stop;
  // From here on, the state that the stretch was worked out against. moveOn needs it to notice
  // that shapes changed under the listed rows.
  aheadBlock_ = rows.Block().get();
  aheadVersion_ = rows.Version();
  aheadRewrites_ = layer_->blockRewrites_;
  aheadStamp_ = stamp();
  aheadBlockRows_ = blockRows;
}

// Merges two sequences in uid order: the rows held in memory and the stored rows from the source.
// One of each is kept ready, and the one with the smaller uid is handed out.
bool TGIS_LayerVectorEnumerator::nextStreamed() {
  TGIS_LayerVector &l = *layer_;
  // ~0u means that no held row is ready, since 0 is a valid row number.
  if (heldReady_ == ~0u) {
    while (pos_ < candidates_.size()) {
      const uint32_t r = candidates_[pos_++];
      if (l.passes(*this, r)) {
        heldReady_ = r;
        break;
      }
    }
  }
  while (!streamReady_ && !streamDone_) {
    TGIS_Shape *s = source_->Next();
    if (!s) {
      streamDone_ = true;
      break;
    }
    const TGIS_Uid uid = s->Uid();
    // The held row speaks for this uid in its own turn, even if it was edited or deleted. With 2
    // and 7 held and 1, 2, 5, 7 stored, the stream gives just 1 and 5, and the result runs 1, 2,
    // 5, 7.
    if (std::binary_search(heldAtStart_.begin(), heldAtStart_.end(), uid)) continue;   // seen as held
    const uint32_t held = l.uidRow_.Find(uid);
    if (held != TGIS_UidIndex::None) {
      // Held since the loop started: its own state decides.
      if (l.passes(*this, held)) streamReady_ = l.handle(held);
      continue;
    }
    streamReady_ = s;
  }
  if (heldReady_ != ~0u && (!streamReady_ || l.rows_.Uid(heldReady_) < streamReady_->Uid())) {
    current_ = l.handle(heldReady_);
    heldReady_ = ~0u;
    return true;
  }
  if (streamReady_) {
    current_ = streamReady_;
    // Cleared so that the next call reads on; as long as a held row goes first, the streamed shape
    // stays ready and the source is not touched.
    streamReady_ = nullptr;
    return true;
  }
  return false;
}

// The full test of one row in its present state. It goes from cheap to costly: flags, bounds,
// scope, query and last the relation, which needs a handle and the whole geometry.
bool TGIS_LayerVector::passes(const TGIS_LayerVectorEnumerator &e, uint32_t row) const {
  if (rows_.Flags(row) & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead)) return false;
  if (!e.wholeWorld_ && !GisIsCommonExtent(rows_.Bounds(row), e.extent_)) return false;
  if (!e.scope_.IsEmpty() && !e.scope_.Matches(rows_, row)) return false;
  if (!e.query_.IsEmpty() && !e.query_.Matches(rows_, row)) return false;
  if (e.relShape_ && !doRelate(*const_cast<TGIS_LayerVector *>(this)->handle(row), *e.relShape_, e.relation_))
    return false;
  return true;
}

// ---- layer

TGIS_LayerVector::TGIS_LayerVector()
    : shared_(std::make_shared<TGIS_LayerShared>()), fields_(std::make_shared<TGIS_FieldList>()),
      handles_(std::make_shared<TGIS_ShapeHandles>(&rows_)) {
  // The shared state points at the layer's own counters, so loops can read them directly. The
  // destructor must point them elsewhere before the layer goes.
  shared_->Layer = this;
  shared_->RowsVersion = rows_.VersionAt();
  shared_->Rewrites = &blockRewrites_;
  rows_.SetOwner(this);
  rows_.SetFields(fields_);
}

TGIS_LayerVector::~TGIS_LayerVector() {
  // A loop may outlive the layer. It finds Layer null, and the counters it may still read are
  // static ones that stay valid.
  shared_->Layer = nullptr;
  shared_->RowsVersion = &TGIS_LayerShared::GoneVersion;
  shared_->Rewrites = &TGIS_LayerShared::NoRewrites;
  handles_->Clear();
}

// For a layer that holds all its rows, a miss makes the handles of the row's whole chunk;
// otherwise just the one asked for.
TGIS_Shape *TGIS_LayerVector::handle(uint32_t row) {
  if (TGIS_Shape *h = handles_->Get(row)) return h;
  return handles_->Make(this, row, holdsAllRows());
}

void TGIS_LayerVector::dropAll() {
  // The handles and the view refer to rows_, so they go before the rows do. Pointers to shapes
  // handed out earlier are invalid after this.
  handles_->Clear();
  view_.reset();
  fields_ = std::make_shared<TGIS_FieldList>();
  rows_.SetFields(fields_);
  rows_.Clear();
  uidRow_.Clear();
  originals_.clear();
  unsaved_.clear();
  savedRows_ = 0;
  newRows_ = 0;
  deadRows_ = 0;
  deletedFields_.clear();
  structureChanged_ = false;
  lastUid_ = savedLastUid_ = 0;
  // Loops still running compare this with the number they started with and end at their next step.
  ++shared_->Generation;
  rtreeReset();
}

void TGIS_LayerVector::Build(const QString &path, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                             TGIS_DimensionType dim) {
  if (IsOpened()) Close();
  dropAll();
  SetPath(path);
  SetExtent(extent);
  defaultShapeType_ = shapeType;
  defaultDimension_ = dim == TGIS_DimensionType::Unknown ? TGIS_DimensionType::XY : dim;
  // Called when path, extent and defaults are already set, so an override can rely on them. The
  // layer counts as opened only if this does not throw.
  doBuild(path, extent, shapeType, defaultDimension_);
  setOpened(true);
}

void TGIS_LayerVector::doBuild(const QString &, const TGIS_Extent &, TGIS_ShapeType, TGIS_DimensionType) {}
void TGIS_LayerVector::doSaveAll(const TGIS_LayerChanges &) {}

bool TGIS_LayerVector::doRelate(const TGIS_Shape &shape, const TGIS_Shape &relShape, const QString &de9im) const {
  return shape.Relate(relShape, de9im);
}

void TGIS_LayerVector::doClose() { dropAll(); }

void TGIS_LayerVector::openFinished(bool succeeded) {
  // Rows loaded during the open are flagged as new; this turns them into saved rows. After a
  // failed open nothing of them is kept.
  if (succeeded) markSaved();
  else dropAll();
}

// ---- fields

namespace {
void checkFieldName(const QString &name) {
  if (name.trimmed().isEmpty()) throw EGIS_Exception(QStringLiteral("A field needs a name"));
}

std::shared_ptr<TGIS_ShapeData> &unshared(std::shared_ptr<TGIS_ShapeData> &d) {
  // Copies the data only if someone else holds it too. A saved original can be the very object its
  // row still uses, and changing that one would change both.
  if (d && d.use_count() > 1) d = std::make_shared<TGIS_ShapeData>(*d);
  return d;
}
} // namespace

// Each change of fields puts a new list in place of the old one, so that a streamed shape or a
// point batch can notice the change by comparing pointers.
void TGIS_LayerVector::setFields(std::shared_ptr<TGIS_FieldList> fields) {
  fields_ = std::move(fields);
  rows_.SetFields(fields_);
}

int TGIS_LayerVector::AddField(const QString &name, TGIS_FieldType type, int width, int decimals) {
  checkFieldName(name);
  if (fields_->Find(name) >= 0)
    throw EGIS_Exception(QStringLiteral("The field %1 already exists in layer %2").arg(name, Name()));
  auto list = std::make_shared<TGIS_FieldList>(*fields_);
  // The empty stored name marks the field as one the storage does not know yet; markSaved fills it
  // in.
  list->Append({name, type, std::max(0, width), std::max(0, decimals), QString()});
  rows_.AddField();
  // The saved originals get an empty value as well, so that a row that is reverted later still has
  // its values in step with the fields.
  for (auto &[row, o] : originals_)
    if (unshared(o)) o->Values.emplace_back();
  setFields(std::move(list));
  structureChanged_ = true;
  return fields_->Count() - 1;
}

void TGIS_LayerVector::RenameField(const QString &oldName, const QString &newName, int width, int decimals) {
  checkFieldName(newName);
  const int i = fields_->Find(oldName);
  if (i < 0) throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(oldName, Name()));
  const int other = fields_->Find(newName);
  // Finding the field itself is no clash, so width and decimals can be changed under the same
  // name.
  if (other >= 0 && other != i)
    throw EGIS_Exception(QStringLiteral("The field %1 already exists in layer %2").arg(newName, Name()));
  auto list = std::make_shared<TGIS_FieldList>(*fields_);
  TGIS_FieldInfo &f = list->Edit(i);
  // The stored name stays as it is until the next save, so the link to the field in the storage is
  // not lost.
  f.Name = newName;
  f.Width = std::max(0, width);
  f.Decimals = std::max(0, decimals);
  setFields(std::move(list));
  structureChanged_ = true;
}

void TGIS_LayerVector::DeleteField(const QString &name) {
  const int i = fields_->Find(name);
  if (i < 0) throw EGIS_Exception(QStringLiteral("The field %1 does not exist in layer %2").arg(name, Name()));
  // Only a field known to the storage has to be removed there. One that was added and deleted
  // between two saves leaves no trace.
  if (!fields_->At(i).StoredName.isEmpty()) deletedFields_.push_back(fields_->At(i).StoredName);
  auto list = std::make_shared<TGIS_FieldList>(*fields_);
  list->Erase(i);
  rows_.DeleteField(i);
  for (auto &[row, o] : originals_)
    if (unshared(o) && size_t(i) < o->Values.size()) o->Values.erase(o->Values.begin() + i);
  setFields(std::move(list));
  structureChanged_ = true;
}

// Goes from the last field to the first, so no later values have to move up, and through
// DeleteField, so that stored names are noted.
void TGIS_LayerVector::ClearFields() {
  while (FieldCount() > 0) DeleteField(FieldInfo(FieldCount() - 1).Name);
}

void TGIS_LayerVector::ImportStructure(const TGIS_LayerVector &src) {
  if (&src == this) return;
  for (int i = 0; i < src.FieldCount(); ++i) {
    const TGIS_FieldInfo &f = src.FieldInfo(i);
    // A field of the same name is kept with its own type and width, even where the source's
    // differ.
    if (FindField(f.Name) < 0) AddField(f.Name, f.FieldType, f.Width, f.Decimals);
  }
}

// ---- shapes

uint32_t TGIS_LayerVector::appendRow(TGIS_ShapeType type, TGIS_Uid uid, uint8_t flags) {
  auto d = std::make_shared<TGIS_ShapeData>();
  d->Uid = uid;
  d->Type = type;
  d->Dim = defaultDimension_;
  // One empty value for each field, so values can be set by index right away.
  d->Values.resize(size_t(fields_->Count()));
  const uint32_t row = rows_.Append(std::move(d), flags);
  uidRow_.Set(uid, row);
  lastUid_ = std::max(lastUid_, uid);
  rtreeTouched(uid);
  return row;
}

TGIS_Shape *TGIS_LayerVector::CreateShape(TGIS_ShapeType type) {
  if (type == TGIS_ShapeType::Unknown) type = defaultShapeType_;
  if (type == TGIS_ShapeType::Unknown)
    throw EGIS_Exception(QStringLiteral("The layer %1 has no default shape type").arg(Name()));
  if (!supportedShapes_.Contains(type))
    throw EGIS_Exception(QStringLiteral("The layer %1 does not hold shapes of this type").arg(Name()));
  // Uids go up from the highest one used so far. Deleting a shape does not free its uid; only a
  // revert takes the counter back.
  const uint32_t row = appendRow(type, lastUid_ + 1, TGIS_ShapeRows::New);
  ++newRows_;
  return handle(row);
}

TGIS_Shape *TGIS_LayerVector::loadShape(TGIS_ShapeType type, TGIS_Uid uid) {
  // Storage without uids of its own can pass 0 or less: with lastUid_ at 7, the row gets uid 8.
  if (uid <= 0) uid = lastUid_ + 1;
  if (holdsUid(uid)) throw EGIS_Exception(QStringLiteral("The uid %1 is used twice in layer %2").arg(uid).arg(Name()));
  // New until the open marks everything saved, so filling it records no edits.
  const uint32_t row = appendRow(type, uid, TGIS_ShapeRows::New);
  ++newRows_;
  return handle(row);
}

void TGIS_LayerVector::loadBlock(std::shared_ptr<const TGIS_ShapeBlock> block) {
  if (rows_.Count() > 0) {
    // Rows loaded before: the block's rows join them one by one.
    for (uint32_t r = 0; r < block->Count(); ++r) {
      const TGIS_Uid uid = block->Geometry->Uid(r);
      TGIS_Shape *s = loadShape(block->Geometry->TypeOf(r), uid);
      TGIS_ShapeData &d = editRow(s->row());
      const TGIS_GeometryView v = block->View(r);
      d.Points.assign(v.Points, v.Points + v.NumPoints);
      if (v.NumPoints) d.Starts.assign(v.Starts, v.Starts + v.NumParts);
      if (v.ZM) d.ZM.assign(v.ZM, v.ZM + size_t(v.NumPoints) * size_t(block->Geometry->Stride));
      d.Dim = block->Geometry->Dim;
      d.Bounds = block->Geometry->BoundsOf(r);
      // Fields past the block's columns keep the empty values that appendRow gave them.
      for (size_t i = 0; i < d.Values.size() && i < block->Columns.size(); ++i) d.Values[i] = block->Columns[i]->Value(r);
    }
    return;
  }
  TGIS_Uid maxUid = lastUid_;
  for (uint32_t r = 0; r < block->Count(); ++r) maxUid = std::max(maxUid, block->Geometry->Uid(r));
  // Making room up to the highest uid first saves the index from growing step by step.
  uidRow_.Reserve(maxUid);
  for (uint32_t r = 0; r < block->Count(); ++r) {
    const TGIS_Uid uid = block->Geometry->Uid(r);
    if (uidRow_.Find(uid) != TGIS_UidIndex::None)
      throw EGIS_Exception(QStringLiteral("The uid %1 is used twice in layer %2").arg(uid).arg(Name()));
    // The layer had no rows, so a row's place in the block is its row number.
    uidRow_.Set(uid, r);
  }
  lastUid_ = maxUid;
  rows_.LoadBlock(std::move(block));
  rtreeReset();
}

TGIS_Shape *TGIS_LayerVector::holdRow(std::shared_ptr<TGIS_ShapeData> data) {
  const TGIS_Uid uid = data->Uid;
  // A row already in memory wins over the data passed in, as it may carry unsaved edits.
  if (holdsUid(uid)) return handle(uidRow_.Find(uid));
  if (data->Values.size() < size_t(fields_->Count())) data->Values.resize(size_t(fields_->Count()));
  const uint32_t row = rows_.Append(std::move(data), 0);
  uidRow_.Set(uid, row);
  lastUid_ = std::max(lastUid_, uid);
  // The row comes from the storage and is appended without flags, so its uid counts as saved and a
  // revert must not hand it out again.
  savedLastUid_ = std::max(savedLastUid_, uid);
  return handle(row);
}

TGIS_Shape *TGIS_LayerVector::streamedShape(TGIS_Shape *reuse, TGIS_ShapeData &&data) {
  // Only a shape that is still loose may be overwritten. If the loop's body edited it, it has
  // become the handle of a held row, and the next streamed row needs a new shape.
  TGIS_Shape *s = reuse && handles_->IsLoose(reuse) ? reuse : handles_->NewLoose(this);
  if (data.Values.size() < size_t(fields_->Count())) data.Values.resize(size_t(fields_->Count()));
  s->setStreamed(std::move(data), fields_);
  return s;
}

TGIS_ShapeData &TGIS_LayerVector::streamedShape(TGIS_Shape *&reuse) {
  if (!reuse || !handles_->IsLoose(reuse)) {
    reuse = handles_->NewLoose(this);
    reuse->setStreamed(TGIS_ShapeData(), fields_);
  } else if (&reuse->Fields() != fields_.get()) {
    // The fields changed since this shape was made: its data is taken out and put back under the
    // present list, so that its storage can be used again.
    reuse->setStreamed(reuse->takeStreamed(), fields_);
  }
  return reuse->streamedData();
}

void TGIS_LayerVector::releaseStreamed(TGIS_Shape *shape) {
  if (shape) handles_->FreeLoose(shape);
}

// Turns a streamed shape into one of a held row. If the uid is not held, its data becomes a new
// row; if it is, the row's own state counts and the streamed data is dropped.
void TGIS_LayerVector::adopt(TGIS_Shape &streamed) {
  auto data = std::make_shared<TGIS_ShapeData>(streamed.takeStreamed());
  const TGIS_Uid uid = data->Uid;
  uint32_t row = uidRow_.Find(uid);
  if (row == TGIS_UidIndex::None) {
    if (data->Values.size() < size_t(fields_->Count())) data->Values.resize(size_t(fields_->Count()));
    row = rows_.Append(std::move(data), 0);
    uidRow_.Set(uid, row);
  } else if (handles_->Get(row)) {
    // Held meanwhile under the layer's own shape: this one stands for the same row too, until
    // the loop moves on.
    streamed.becomeHandle(row);
    return;
  }
  streamed.becomeHandle(row);
  // From now on the map owns the shape, so releaseStreamed will no longer free it.
  handles_->Attach(&streamed, row);
}

TGIS_Shape *TGIS_LayerVector::AddShape(const TGIS_Shape &src, bool copyFields) {
  // Read first: src may be a shape of this layer.
  const TGIS_GeometryView v = src.view();
  const TGIS_DimensionType dim = defaultDimension_;
  TGIS_ShapeData from;
  from.Points.assign(v.Points, v.Points + v.NumPoints);
  // The starts are copied only for a shape with points, so an empty one gets none.
  from.Starts.assign(v.Starts, v.Starts + (v.NumPoints ? v.NumParts : 0));
  from.Bounds = src.Extent();
  if (src.Dimension() == dim) {
    if (v.ZM) from.ZM.assign(v.ZM, v.ZM + size_t(v.NumPoints) * size_t(GisZMStride(dim)));
  } else if (dim != TGIS_DimensionType::XY) {
    // Keep the layer's dimension: Z/M values only when both carry the same kind.
    for (int p = 0; p < src.GetNumParts(); ++p)
      for (int i = 0; i < src.GetPartSize(p); ++i) {
        const TGIS_Point3D q = src.GetPoint3D(p, i);
        // One number for each point, or two when the layer has both Z and M: a line of 3 points
        // then gets 6 numbers, Z before M each time.
        if (dim == TGIS_DimensionType::XYZ) from.ZM.push_back(q.Z);
        else if (dim == TGIS_DimensionType::XYM) from.ZM.push_back(q.M);
        else { from.ZM.push_back(q.Z); from.ZM.push_back(q.M); }
      }
  }
  std::vector<QVariant> values(size_t(fields_->Count()));
  if (copyFields) {
    const TGIS_FieldList &theirs = src.Fields();
    for (int i = 0; i < fields_->Count(); ++i) {
      const TGIS_FieldInfo &f = fields_->At(i);
      const int j = theirs.Find(f.Name);
      // Fields are matched by name; one that the source lacks stays empty.
      if (j < 0) continue;
      try {
        values[size_t(i)] = GisValueForField(src.valueAt(j), f.FieldType, f.Decimals, f.Name);
      } catch (const EGIS_Exception &) {
        values[size_t(i)] = QVariant();   // a value this field cannot hold stays empty
      }
    }
  }
  std::unique_ptr<TGIS_ParamsSectionVector> params;
  if (const TGIS_ParamsSectionVector *p = src.Params()) params = std::make_unique<TGIS_ParamsSectionVector>(*p);
  TGIS_Shape *s = CreateShape(src.ShapeType());
  // The row is new, so this records nothing to revert; reverting drops the row as a whole.
  TGIS_ShapeData &d = editRow(s->row());
  d.Points = std::move(from.Points);
  d.Starts = std::move(from.Starts);
  d.ZM = std::move(from.ZM);
  d.Bounds = from.Bounds;
  d.Values = std::move(values);
  rows_.SetParams(s->row(), std::move(params));
  // The extent only grows here. RecalcExtent is what shrinks it after shapes were deleted.
  if (!d.Bounds.IsEmpty()) SetExtent(GisMaxExtent(Extent(), d.Bounds));
  return s;
}

void TGIS_LayerVector::addNewRows(std::shared_ptr<const TGIS_ShapeBlock> block, TGIS_Uid firstUid,
                                  const TGIS_Extent &extent) {
  const uint32_t n = block->Count();
  if (n == 0) return;
  // The block's rows carry uids counted from firstUid, so it can be taken whole only if that is
  // still the next uid and there are no rows it would have to follow.
  if (rows_.Count() == 0 && firstUid == lastUid_ + 1 && holdsAllRows()) {
    // A layer without rows takes them as its block: no row is held on its own.
    rows_.LoadBlock(std::move(block));
    uidRow_.Reserve(firstUid + TGIS_Uid(n) - 1);
    for (uint32_t r = 0; r < n; ++r) {
      rows_.SetFlags(r, TGIS_ShapeRows::New, 0);
      uidRow_.Set(firstUid + TGIS_Uid(r), r);
    }
  } else {
    // Rows held on their own, as CreateShape makes them, with the uids that are next now.
    TGIS_ShapeRows staged;
    staged.SetFields(fields_);
    staged.LoadBlock(std::move(block));
    // Shapes may have been created while the block was filled. If it was begun at uid 11 and one
    // shape took 11 since, its rows are numbered from 12.
    firstUid = lastUid_ + 1;
    for (uint32_t r = 0; r < n; ++r) {
      auto d = std::make_shared<TGIS_ShapeData>(staged.DataOf(r));
      d->Uid = firstUid + TGIS_Uid(r);
      const uint32_t row = rows_.Append(std::move(d), TGIS_ShapeRows::New);
      uidRow_.Set(firstUid + TGIS_Uid(r), row);
    }
  }
  // Done after both branches, as firstUid has its final value only here.
  for (uint32_t r = 0; r < n; ++r) rtreeTouched(firstUid + TGIS_Uid(r));
  lastUid_ = std::max(lastUid_, firstUid + TGIS_Uid(n) - 1);
  newRows_ += n;
  if (!extent.IsEmpty()) SetExtent(GisMaxExtent(Extent(), extent));
}

// ---- point batches

namespace {
void appendForField(TGIS_ValueColumn &column, const TGIS_FieldInfo &f, const QVariant &value) {
  column.Append(GisValueForField(value, f.FieldType, f.Decimals, f.Name));
}
} // namespace

TGIS_PointBatch::TGIS_PointBatch(TGIS_LayerVector &layer, uint32_t rowsHint)
    : layer_(layer), fields_(layer.fields_), firstUid_(layer.lastUid_ + 1) {
  if (!layer.supportedShapes_.Contains(TGIS_ShapeType::Point))
    throw EGIS_Exception(QStringLiteral("The layer %1 does not hold shapes of this type").arg(layer.Name()));
  // The builder's presence also tells the batch's state: it is null once Commit has taken the
  // points.
  rows_ = std::make_unique<TGIS_ShapeBlockBuilder>(layer.defaultDimension_, fields_->Count(), rowsHint);
}

// Points that were not committed are dropped with the builder; the layer never sees them.
TGIS_PointBatch::~TGIS_PointBatch() = default;

// The builder counts a point only when it is ended, so the open one is added here.
uint32_t TGIS_PointBatch::Count() const { return rows_ ? rows_->Count() + (open_ ? 1 : 0) : 0; }

void TGIS_PointBatch::Add(const TGIS_Point &point) {
  if (!rows_) throw EGIS_Exception(QStringLiteral("The points were already added to layer %1").arg(layer_.Name()));
  if (!std::isfinite(point.X) || !std::isfinite(point.Y))
    throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
  // A point stays open after Add so that its values can follow; the next Add or Commit ends it.
  if (open_) rows_->End();
  rows_->Begin(firstUid_ + TGIS_Uid(rows_->Count()), TGIS_ShapeType::Point);
  rows_->AddPoint(TGIS_Point3D{point.X, point.Y, 0, 0});
  open_ = true;
}

TGIS_ValueColumn &TGIS_PointBatch::column(int field) {
  if (field < 0 || field >= fields_->Count())
    throw EGIS_Exception(QStringLiteral("No field %1 in layer %2").arg(field).arg(layer_.Name()));
  if (!open_) throw EGIS_Exception(QStringLiteral("A value of layer %1 was given before its point").arg(layer_.Name()));
  TGIS_ValueColumn &c = rows_->Column(field);
  // The open point is not in the row count yet. With two points ended the count is 2, so a column
  // that holds 3 values already has this point's.
  if (c.Count() > rows_->Count())
    throw EGIS_Exception(QStringLiteral("The field %1 was set twice for one point").arg(fields_->At(field).Name));
  return c;
}

void TGIS_PointBatch::SetText(int field, const QString &text) {
  TGIS_ValueColumn &c = column(field);
  const TGIS_FieldInfo &f = fields_->At(field);
  if (f.FieldType != TGIS_FieldType::String) {
    appendForField(c, f, QVariant(text));
    return;
  }
  // Points in a row often share a text (a collar's name, its comment): the last one's is taken
  // again without a lookup.
  const uint32_t n = c.Count();
  if (n > 0 && c.ColumnKind() == TGIS_ValueColumn::Kind::Text && !c.IsNull(n - 1)) {
    const uint32_t id = c.TextId(n - 1);
    if (c.Pool().At(id) == QStringView(text)) {
      c.AppendTextId(id);
      return;
    }
  }
  c.AppendText(text);
}

void TGIS_PointBatch::SetInteger(int field, qint64 value) {
  TGIS_ValueColumn &c = column(field);
  const TGIS_FieldInfo &f = fields_->At(field);
  // A whole number for a field without decimals needs no conversion; other kinds of field go
  // through the general path, which may refuse the value.
  if (f.FieldType == TGIS_FieldType::Number && f.Decimals == 0) c.AppendInt(value);
  else appendForField(c, f, QVariant(qlonglong(value)));
}

void TGIS_PointBatch::SetValue(int field, const QVariant &value) {
  TGIS_ValueColumn &c = column(field);
  appendForField(c, fields_->At(field), value);
}

void TGIS_PointBatch::Commit() {
  if (!rows_) return;
  // The columns were laid out for the old list. Comparing pointers is enough because any change of
  // fields makes a new list.
  if (layer_.fields_ != fields_)
    throw EGIS_Exception(QStringLiteral("The fields of layer %1 changed while points were added").arg(layer_.Name()));
  if (open_) rows_->End();
  open_ = false;
  const TGIS_Extent extent = rows_->Extent();
  std::shared_ptr<const TGIS_ShapeBlock> block = rows_->Finish();
  // Marks the batch as used up before the layer is touched: Count gives 0, Add throws and a second
  // Commit does nothing.
  rows_.reset();
  layer_.addNewRows(std::move(block), firstUid_, extent);
}

TGIS_Shape *TGIS_LayerVector::GetShape(TGIS_Uid uid) const {
  auto *self = const_cast<TGIS_LayerVector *>(this);
  const uint32_t row = uidRow_.Find(uid);
  if (row != TGIS_UidIndex::None) return self->handle(row);
  // The uid has no row in memory, so the layer's own kind of storage is asked for it.
  return self->doFetch(uid);
}

void TGIS_LayerVector::Delete(TGIS_Uid uid) {
  TGIS_Shape *s = GetShape(uid);
  if (!s) throw EGIS_Exception(QStringLiteral("No shape %1 in layer %2").arg(uid).arg(Name()));
  s->Delete();
}

void TGIS_LayerVector::RecalcExtent() {
  // Starts from an extent that holds nothing, so a layer without live rows ends up with just that.
  // Only rows in memory are looked at.
  TGIS_Extent e = GisNoWorld();
  for (uint32_t r = 0; r < rows_.Count(); ++r)
    if (rows_.IsLive(r)) e = GisMaxExtent(e, rows_.Bounds(r));
  SetExtent(e);
}

const TGIS_Shape *TGIS_LayerVector::ShapeView(TGIS_Uid uid) const {
  const uint32_t row = uidRow_.Find(uid);
  if (row == TGIS_UidIndex::None) return nullptr;
  // There is one view for each layer: the next call points the same object at another row, so a
  // caller must not keep two results side by side. A uid without a row in memory gives nullptr.
  if (!view_) view_.reset(new TGIS_Shape(TGIS_Shape::Kind::View, const_cast<TGIS_LayerVector *>(this), &rows_, row));
  view_->setRow(row);
  return view_.get();
}

void TGIS_LayerVector::ForEachShape(const std::function<bool(const TGIS_Shape &)> &fn, bool withDeleted) const {
  // A view of its own, so fn may call ShapeView or ForEachShape again without moving this one. It
  // is gone after the call, so fn must not keep the reference.
  TGIS_Shape view(TGIS_Shape::Kind::View, const_cast<TGIS_LayerVector *>(this), &rows_, 0);
  for (uint32_t r = 0; r < rows_.Count(); ++r) {
    const uint8_t f = rows_.Flags(r);
    if ((f & TGIS_ShapeRows::Dead) || ((f & TGIS_ShapeRows::Deleted) && !withDeleted)) continue;
    view.setRow(r);
    if (!fn(view)) return;
  }
}

// ---- edit buffer

TGIS_ShapeData &TGIS_LayerVector::editRow(uint32_t row, bool geometry) {
  if (rows_.Flags(row) & TGIS_ShapeRows::Dead)
    throw EGIS_Exception(QStringLiteral("The shape %1 is no longer in layer %2").arg(rows_.Uid(row)).arg(Name()));
  // Comes before Edit, because the saved state has to be noted while the row still has it. The
  // caller then writes through the reference returned.
  recordEdit(row, geometry);
  return rows_.Edit(row);
}

void TGIS_LayerVector::setRowValue(uint32_t row, int field, QVariant &&value) {
  const uint8_t f = rows_.Flags(row);
  // A stored row keeps its geometry in the block; copying it out for a value costs more than
  // the value.
  if (!(f & TGIS_ShapeRows::Dead) && rows_.SetBlockValue(row, field, value)) {
    // recordEdit does nothing more for a row that is already unsaved, so this count is the only
    // sign of a second change to it that loops can see.
    if (f & TGIS_ShapeRows::Unsaved) ++blockRewrites_;
    recordEdit(row, false);
    return;
  }
  TGIS_ShapeData &d = editRow(row, false);
  // A row may hold fewer values than there are fields; the missing ones are filled up as empty
  // before the write.
  if (d.Values.size() <= size_t(field)) d.Values.resize(size_t(fields_->Count()));
  d.Values[size_t(field)] = std::move(value);
}

void TGIS_LayerVector::recordEdit(uint32_t row, bool geometry) {
  const uint8_t f = rows_.Flags(row);
  // Comes before the early return, because the index has to hear of each move, also that of a new
  // or already edited shape.
  if (geometry) rtreeTouched(rows_.Uid(row));
  // A new row has no saved state, and an unsaved one had its state noted at the first edit; noting
  // it again would save the edited state. This also keeps a row from being in unsaved_ twice.
  if (f & (TGIS_ShapeRows::New | TGIS_ShapeRows::Unsaved)) return;
  // The saved state: a block row's stays in the block; a held row's is kept (and the row gets a
  // copy when it changes).
  if (f & TGIS_ShapeRows::OwnData) originals_[row] = rows_.HeldShared(row);
  rows_.SetFlags(row, TGIS_ShapeRows::Unsaved, 0);
  unsaved_.push_back(row);
  rows_.Touch();
}

void TGIS_LayerVector::setRowDeleted(uint32_t row, bool deleted) {
  const uint8_t f = rows_.Flags(row);
  if (f & TGIS_ShapeRows::Dead)
    throw EGIS_Exception(QStringLiteral("The shape %1 is no longer in layer %2").arg(rows_.Uid(row)).arg(Name()));
  // Nothing changes, so the row is not marked as edited either.
  if (bool(f & TGIS_ShapeRows::Deleted) == deleted) return;
  recordEdit(row);
  // A deleted shape loses its selection, and taking the deletion back does not restore it.
  if (deleted) rows_.SetFlags(row, TGIS_ShapeRows::Deleted, TGIS_ShapeRows::Selected);
  else rows_.SetFlags(row, 0, TGIS_ShapeRows::Deleted);
}

void TGIS_LayerVector::setRowFlag(uint32_t row, uint8_t flag, bool on) {
  if (rows_.Flags(row) & TGIS_ShapeRows::Dead) return;   // marks mean nothing on a shape that left
  if (on) rows_.SetFlags(row, flag, 0);
  else rows_.SetFlags(row, 0, flag);
}

bool TGIS_LayerVector::isNewUid(TGIS_Uid uid) const {
  const uint32_t row = uidRow_.Find(uid);
  return row != TGIS_UidIndex::None && (rows_.Flags(row) & TGIS_ShapeRows::New);
}

// Settles all edits in one of two ways: reverted brings back the saved state and drops new rows,
// otherwise the present state becomes the saved one and deleted rows go. Rows keep their numbers
// here; foldRows removes the dead ones.
void TGIS_LayerVector::forgetRows(bool reverted) {
  auto kill = [this](uint32_t row) {
    const TGIS_Uid uid = rows_.Uid(row);
    // The uid is erased only if it still leads to this row, so that another row using it stays
    // findable.
    if (uidRow_.Find(uid) == row) uidRow_.Erase(uid);
    rows_.SetFlags(row, TGIS_ShapeRows::Dead,
                   TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Selected | TGIS_ShapeRows::New | TGIS_ShapeRows::Unsaved);
    rtreeTouched(uid);
    ++deadRows_;
  };
  if (reverted) rows_.RevertBlockValues();
  else rows_.KeepBlockValues();
  for (uint32_t row : unsaved_) {
    const uint8_t f = rows_.Flags(row);
    if (f & TGIS_ShapeRows::Dead) continue;
    if (reverted) {
      const auto it = originals_.find(row);
      // A row that was held when first edited gets that state back; without one, dropping the
      // row's own data lets the block's state show again.
      if (it != originals_.end()) rows_.SetHeld(row, it->second);
      else rows_.DropHeld(row);
      rows_.SetFlags(row, 0, TGIS_ShapeRows::Unsaved | TGIS_ShapeRows::Deleted);
      rtreeTouched(rows_.Uid(row));
    } else if (f & TGIS_ShapeRows::Deleted) {
      kill(row);
    } else {
      rows_.SetFlags(row, 0, TGIS_ShapeRows::Unsaved);
    }
  }
  // New rows lie only past the count of the last save. With savedRows_ 10, row 10 new and row 11
  // new but deleted, a save keeps 10 and kills 11, while a revert kills both.
  for (uint32_t row = savedRows_; row < rows_.Count(); ++row) {
    const uint8_t f = rows_.Flags(row);
    if (!(f & TGIS_ShapeRows::New)) continue;
    if (reverted || (f & TGIS_ShapeRows::Deleted)) kill(row);
    else rows_.SetFlags(row, 0, TGIS_ShapeRows::New);
  }
  originals_.clear();
  unsaved_.clear();
  rows_.Touch();
  newRows_ = 0;
}

void TGIS_LayerVector::foldRows() {
  // Dead rows leave when no loop counts on the row numbers; their shapes keep their last state
  // until the next time.
  const bool compact = shared_->Loops == 0 && deadRows_ > 0;
  // Rows held on their own are folded into a block only when enough have gathered: 64 at 400 rows,
  // 500 at 4000. Small edits thus do not rebuild the block each time.
  if (!compact && rows_.HeldCount() < std::max<size_t>(64, rows_.Count() / 8)) return;
  if (compact) {
    // The shapes set aside at the last compaction go now, which ends the time that callers may
    // still use them.
    handles_->FreeRetired();
    for (uint32_t r = 0; r < rows_.Count(); ++r) {
      TGIS_Shape *h = handles_->Get(r);
      if (!h || !(rows_.Flags(r) & TGIS_ShapeRows::Dead)) continue;
      // The shape gets a copy of its data while the row still exists; after the fold there is
      // nothing left to read it from.
      h->detach(rows_.DataOf(r), fields_, shared_);
      handles_->Retire(r);
    }
  }
  const std::vector<uint32_t> map = rows_.Fold(compact, defaultDimension_);
  if (compact) {
    handles_->Remap(map, rows_.Count());
    // Every row number may have changed, so the index is built afresh. Without compaction the
    // numbers stay and neither it nor the handles need work.
    uidRow_.Clear();
    uidRow_.Reserve(lastUid_);
    for (uint32_t r = 0; r < rows_.Count(); ++r) uidRow_.Set(rows_.Uid(r), r);
    deadRows_ = 0;
  }
}

void TGIS_LayerVector::RevertShapes() {
  if (unsaved_.empty() && newRows_ == 0) return;
  forgetRows(true);
  // The uids of the dropped new rows are given out again.
  lastUid_ = savedLastUid_;
  rtreeReset();
  // Must follow forgetRows, which goes by the old row numbers; savedRows_ is then taken from the
  // folded rows.
  foldRows();
  savedRows_ = rows_.Count();
}

void TGIS_LayerVector::markSaved() {
  forgetRows(false);
  deletedFields_.clear();
  structureChanged_ = false;
  savedLastUid_ = lastUid_;
  bool stale = false;
  // A new list is made only if some stored name differs, since replacing it counts as a change of
  // fields and would make a point batch under way fail.
  for (int i = 0; i < fields_->Count(); ++i)
    stale = stale || fields_->At(i).StoredName != fields_->At(i).Name;
  if (stale) {
    auto list = std::make_shared<TGIS_FieldList>(*fields_);
    for (int i = 0; i < list->Count(); ++i) list->Edit(i).StoredName = list->At(i).Name;
    setFields(std::move(list));
  }
  if (!holdsAllRows()) {
    // Saved rows that nobody holds a shape of, or marks, go back to the storage.
    for (uint32_t r = 0; r < rows_.Count(); ++r) {
      const uint8_t f = rows_.Flags(r);
      // Any flag other than OwnData, such as a selection, keeps the row in memory, and so does a
      // handle, because a caller may hold that shape.
      if ((f & ~TGIS_ShapeRows::OwnData) != 0 || handles_->Get(r)) continue;
      const TGIS_Uid uid = rows_.Uid(r);
      if (uidRow_.Find(uid) == r) uidRow_.Erase(uid);
      rows_.SetFlags(r, TGIS_ShapeRows::Dead, 0);
      ++deadRows_;
    }
  }
  foldRows();
  savedRows_ = rows_.Count();
}

// Sorts the edits into lists by uid. Edits of new rows do not enter unsaved_, so no uid is listed
// twice, and a shape both created and deleted since the last save is in none of the lists.
TGIS_LayerChanges TGIS_LayerVector::pendingChanges() const {
  TGIS_LayerChanges changes;
  for (uint32_t row = savedRows_; row < rows_.Count(); ++row) {
    const uint8_t f = rows_.Flags(row);
    if ((f & TGIS_ShapeRows::New) && !(f & (TGIS_ShapeRows::Deleted | TGIS_ShapeRows::Dead)))
      changes.Added.push_back(rows_.Uid(row));
  }
  for (uint32_t row : unsaved_) {
    const uint8_t f = rows_.Flags(row);
    if (f & TGIS_ShapeRows::Dead) continue;
    if (f & TGIS_ShapeRows::Deleted) changes.Deleted.push_back(rows_.Uid(row));
    else changes.Modified.push_back(rows_.Uid(row));
  }
  // unsaved_ is in the order of the edits; sorting makes the lists ascend by uid.
  std::sort(changes.Modified.begin(), changes.Modified.end());
  std::sort(changes.Deleted.begin(), changes.Deleted.end());
  changes.StructureChanged = structureChanged_;
  changes.DeletedFields = deletedFields_;
  return changes;
}

void TGIS_LayerVector::SaveAll() {
  if (deferSave()) return;
  if (!MustSave()) {
    doSaveSystem();
    return;
  }
  doSaveAll(pendingChanges());
  // Runs only if doSaveAll returned: after an exception the edits are still pending and the save
  // can be tried again.
  markSaved();
}

void TGIS_LayerVector::SaveAllAndClose() {
  if (deferSave()) return;
  if (MustSave())
    doSaveAll(pendingChanges());
  else
    doSaveSystem();
  // The edits need not be marked as saved first, since closing drops the rows anyway.
  Close();
}

// ---- scope, loops

void TGIS_LayerVector::SetScope(const QString &scope) {
  std::shared_ptr<const TGIS_Filter> f;
  // Parsed before anything is assigned, so a faulty text throws and leaves the old scope in force.
  // A blank text leaves the filter null, which means no scope.
  if (!scope.trimmed().isEmpty()) f = TGIS_Filter::Parse(scope);
  scope_ = std::move(f);
  scopeText_ = scope;
}

TGIS_LayerVectorEnumerator TGIS_LayerVector::Loop(const TGIS_Extent &extent, const QString &query,
                                                  const TGIS_Shape *relShape, const QString &de9im) {
  TGIS_LayerVectorEnumerator e;
  // Parsed before the loop is counted, so a faulty query throws without a trace in the shared
  // state.
  if (!query.trimmed().isEmpty()) e.queryFilter_ = TGIS_Filter::Parse(query);
  e.scopeFilter_ = scope_;
  e.shared_ = shared_;
  e.layer_ = this;
  // While this count is above 0 rows keep their numbers, which the loop relies on; release takes
  // it down again.
  ++shared_->Loops;
  e.generation_ = shared_->Generation;
  e.extent_ = extent;
  e.wholeWorld_ = GisIsWholeWorld(extent);
  // Only the pointer is kept, so the related shape has to live as long as the loop does.
  e.relShape_ = relShape;
  e.relation_ = de9im;
  // An empty extent can meet nothing, so the loop is given no candidates, no stream and no rows to
  // scan.
  if (!e.wholeWorld_ && extent.IsEmpty()) return e;
  e.scope_ = TGIS_RowFilter(e.scopeFilter_, rows_);
  e.query_ = TGIS_RowFilter(e.queryFilter_, rows_);
  // Without a scope or a query, a changed value cannot alter which rows belong to the loop, so
  // rewrites are masked out.
  e.rewriteMask_ = e.scope_.IsEmpty() && e.query_.IsEmpty() ? 0 : ~uint64_t(0);
  if (!holdsAllRows()) {
    // The rows held in memory by uid, merged with the stored rows streamed in uid order.
    e.listed_ = true;
    for (uint32_t r = 0; r < rows_.Count(); ++r) {
      if (rows_.Flags(r) & TGIS_ShapeRows::Dead) continue;
      e.heldAtStart_.push_back(rows_.Uid(r));
      e.candidates_.push_back(r);
    }
    // nextStreamed searches this list by halves and merges the candidates by uid, so both orders
    // are required.
    std::sort(e.heldAtStart_.begin(), e.heldAtStart_.end());
    std::sort(e.candidates_.begin(), e.candidates_.end(),
              [this](uint32_t a, uint32_t b) { return rows_.Uid(a) < rows_.Uid(b); });
    TGIS_StreamRequest request;
    request.Extent = extent;
    request.WholeWorld = e.wholeWorld_;
    request.Scope = e.scopeFilter_;
    request.Query = e.queryFilter_;
    request.MaxUid = lastUid_;
    e.source_ = doStream(request);
    if (e.source_) e.source_->shared_ = shared_;
    return e;
  }
  if (rtreeCandidates(extent, e.candidates_)) {
    e.listed_ = true;
    return e;
  }
  // No index answered, so the loop scans the rows from the first up to the present count.
  e.end_ = rows_.Count();
  return e;
}

// Picks the nearest shape within prec. The loop's extent, the point widened by prec on each side,
// only narrows the choice; the distance decides. Among equally near shapes the first one met wins.
TGIS_Shape *TGIS_LayerVector::LocateEx(const TGIS_Point &point, double prec, bool visibleOnly, double *dist) {
  TGIS_Shape *best = nullptr;
  double bestDist = GIS_MAX_DOUBLE;
  TGIS_Uid bestUid = -1;
  for (TGIS_Shape *s : Loop(GisWidenExtent(GisExtentOfPoint(point), std::max(0.0, prec)))) {
    if (visibleOnly && s->IsHidden()) continue;
    const double d = s->Distance(point);
    if (d <= prec && d < bestDist) {
      // Remembers the uid instead of the pointer, because a streamed shape may be filled with
      // another row as the loop goes on.
      bestUid = s->Uid();
      bestDist = d;
    }
  }
  if (bestUid >= 0) best = GetShape(bestUid);
  if (dist) *dist = best ? bestDist : GIS_MAX_DOUBLE;
  return best;
}

void TGIS_LayerVector::DeselectAll() {
  for (uint32_t r = 0; r < rows_.Count(); ++r) rows_.SetFlags(r, 0, TGIS_ShapeRows::Selected);
}

// ---- import

std::vector<std::unique_ptr<TGIS_Shape>> TGIS_LayerVector::collectCopies(const TGIS_LayerVector &src,
                                                                         const TGIS_Extent &extent,
                                                                         TGIS_ShapeType type,
                                                                         const QString &query) const {
  // Copies first: the source may be this layer.
  std::vector<std::unique_ptr<TGIS_Shape>> copies;
  // A streamed shape lasts only until the loop moves on, so each hit is copied at once.
  for (TGIS_Shape *s : const_cast<TGIS_LayerVector &>(src).Loop(extent, query))
    if (type == TGIS_ShapeType::Unknown || s->ShapeType() == type) copies.push_back(s->CreateCopy());
  for (auto &c : copies) c->transformPoints(src.CS(), CS());
  return copies;
}

void TGIS_LayerVector::addCopies(const std::vector<std::unique_ptr<TGIS_Shape>> &copies, int origIdField) {
  for (const auto &c : copies) {
    TGIS_Shape *s = AddShape(*c, true);
    if (origIdField >= 0) {
      const TGIS_FieldInfo &f = fields_->At(origIdField);
      QVariant v;
      try {
        v = GisValueForField(QVariant(qlonglong(c->Uid())), f.FieldType, f.Decimals, f.Name);
      } catch (const EGIS_Exception &) {
        v = QVariant();   // an ORIG_ID of a kind that holds no uid
      }
      // Written after AddShape, so it replaces a value that came along from a field of the same
      // name in the source.
      editRow(s->row()).Values[size_t(origIdField)] = std::move(v);
    }
  }
}

void TGIS_LayerVector::ImportLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                                   const QString &query, bool writeOriginalUid) {
  // Selected (and the query parsed) before anything changes, so a bad query leaves the layer as
  // it was and a layer can be imported into itself.
  const auto copies = collectCopies(src, extent, shapeType, query);
  if (!CS() || CS()->IsNone()) SetCS(src.CS());
  // The old shapes are marked as deleted rather than dropped, so reverting brings the saved ones
  // back.
  for (uint32_t r = 0; r < rows_.Count(); ++r)
    if (rows_.IsLive(r)) setRowDeleted(r, true);
  if (!holdsAllRows()) {
    // Stored rows not held: every one of them is deleted too.
    TGIS_StreamRequest all;
    all.MaxUid = lastUid_;
    if (auto source = doStream(all)) {
      source->shared_ = shared_;
      // Held rows were dealt with above, so only uids that are not in memory are deleted here.
      while (TGIS_Shape *s = source->Next())
        if (!holdsUid(s->Uid())) s->Delete();
    }
  }
  // The old shapes no longer count, so the extent starts from nothing and grows again with each
  // copy added.
  SetExtent(GisNoWorld());
  ImportStructure(src);
  int orig = -1;
  if (writeOriginalUid) {
    // Looked up after the structure was imported, as the source may have brought a field of this
    // name along.
    orig = FindField(QStringLiteral("ORIG_ID"));
    if (orig < 0) orig = AddField(QStringLiteral("ORIG_ID"), TGIS_FieldType::Number, 20, 0);
  }
  addCopies(copies, orig);
}

void TGIS_LayerVector::ImportLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                                   const QString &query) {
  ImportLayer(src, extent, shapeType, query, GisMetadataAsBoolean(GIS_METADATA_WRITE_ORIGINAL_UID));
}

void TGIS_LayerVector::MergeLayer(const TGIS_LayerVector &src, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
                                  const QString &query) {
  // Existing shapes and fields stay as they are; values of the source are taken over only for
  // fields that this layer has too. The -1 means that no original uid is written.
  addCopies(collectCopies(src, extent, shapeType, query), -1);
}
