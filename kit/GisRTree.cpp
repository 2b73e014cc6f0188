/*
 * Indexes shape extents in a packed tree and lets a vector layer choose between that tree and a
 * scan of its columns. Edits change the flat entry list and the uid map and mark the tree dirty;
 * the next search packs the live entries into nodes_ and walks down from the root. The layer
 * gathers changed uids in Touched, and rtreeSync brings them into the tree before candidates are
 * taken or the file is written. Searches are const but may repack, so they must not run on several
 * threads at once.
 */
#include "kit/GisRTree.h"

#include "kit/GisException.h"
#include "kit/GisLayerVector.h"

#include <QDataStream>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {
// The most children a node has: 17 entries give two leaves and a root above them.
constexpr int kFanout = 16;
}

// Keeps path_, so the index can be refilled and saved to the same file.
void TGIS_RTree::Clear() {
  entries_.clear();
  byUid_.clear();
  order_.clear();
  nodes_.clear();
  live_ = 0;
  dirty_ = false;
}

void TGIS_RTree::Insert(const TGIS_Extent &extent, TGIS_Uid uid) {
  if (extent.IsEmpty()) return;
  // Stores the position the entry is about to take, so this must come before push_back.
  byUid_.emplace(uid, int(entries_.size()));
  entries_.push_back({extent, uid, true});
  ++live_;
  dirty_ = true;
}

void TGIS_RTree::Update(const TGIS_Extent &extent, TGIS_Uid uid) {
  auto [b, e] = byUid_.equal_range(uid);
  // The short way needs exactly one entry. A uid with several is reduced to one, even if one of
  // them already has this extent.
  if (b != e && std::next(b) == e && !extent.IsEmpty() && entries_[size_t(b->second)].Extent == extent) return;
  Delete(uid);
  Insert(extent, uid);
}

// Entries are marked dead rather than erased, because byUid_ holds positions that an erase would
// shift.
bool TGIS_RTree::Delete(TGIS_Uid uid) {
  auto [b, e] = byUid_.equal_range(uid);
  if (b == e) return false;
  for (auto it = b; it != e; ++it) {
    entries_[size_t(it->second)].Live = false;
    --live_;
  }
  byUid_.erase(b, e);
  dirty_ = true;
  // Compact when most entries are dead, so edits do not grow the index without end.
  if (entries_.size() > 64 && size_t(live_) * 2 < entries_.size()) {
    // With 100 entries, 49 live ones trigger this (98 < 100) and 50 do not. Copying in order keeps
    // the insertion order that Search returns.
    std::vector<Entry> keep;
    keep.reserve(size_t(live_));
    for (const Entry &en : entries_)
      if (en.Live) keep.push_back(en);
    entries_ = std::move(keep);
    // Compaction moved the entries, so the old positions are void. Those in order_ are too, but
    // dirty_ makes pack renew them before a search reads them.
    byUid_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) byUid_.emplace(entries_[i].Uid, int(i));
  }
  return true;
}

void TGIS_RTree::pack() const {
  dirty_ = false;
  order_.clear();
  nodes_.clear();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Live) order_.push_back(int(i));
  if (order_.empty()) return;
  // Twice the centre, which sorts the same as the centre itself.
  auto cx = [&](int i) { const auto &e = entries_[size_t(i)].Extent; return e.XMin + e.XMax; };
  auto cy = [&](int i) { const auto &e = entries_[size_t(i)].Extent; return e.YMin + e.YMax; };
  // Sort-tile-recursive: slices by x, runs by y within each slice.
  const size_t n = order_.size();
  // For 1000 entries: 63 leaves, 8 slices, 128 entries a slice and 104 in the last. A slice is a
  // multiple of kFanout, so no leaf spans two slices.
  const size_t leaves = (n + kFanout - 1) / kFanout;
  const size_t slices = size_t(std::ceil(std::sqrt(double(leaves))));
  const size_t perSlice = slices * kFanout;
  std::sort(order_.begin(), order_.end(), [&](int a, int b) { return cx(a) < cx(b); });
  for (size_t s = 0; s < n; s += perSlice)
    std::sort(order_.begin() + long(s), order_.begin() + long(std::min(n, s + perSlice)),
              [&](int a, int b) { return cy(a) < cy(b); });
  std::vector<int> level;
  for (size_t i = 0; i < n; i += kFanout) {
    // Starts from the empty extent and grows over its entries. In a leaf, First and EntryFirst are
    // the same position in order_.
    Node nd{GisNoWorld(), int(i), int(std::min<size_t>(kFanout, n - i)), true, int(i), 0};
    nd.EntryCount = nd.Count;
    for (int k = 0; k < nd.Count; ++k) nd.Extent = GisMaxExtent(nd.Extent, entries_[size_t(order_[i + size_t(k)])].Extent);
    level.push_back(int(nodes_.size()));
    nodes_.push_back(nd);
  }
  // Each level is appended whole, so a node's children are neighbours and First with Count finds
  // them. 63 leaves give 4 nodes, then the root at index 67. A single leaf is its own root.
  while (level.size() > 1) {
    std::vector<int> up;
    for (size_t i = 0; i < level.size(); i += kFanout) {
      Node nd{GisNoWorld(), level[i], int(std::min<size_t>(kFanout, level.size() - i)), false,
              nodes_[size_t(level[i])].EntryFirst, 0};
      for (int k = 0; k < nd.Count; ++k) {
        const Node &child = nodes_[size_t(level[i] + k)];
        nd.Extent = GisMaxExtent(nd.Extent, child.Extent);
        // The children's runs in order_ adjoin, so the sum of their counts describes one unbroken
        // run.
        nd.EntryCount += child.EntryCount;
      }
      up.push_back(int(nodes_.size()));
      nodes_.push_back(nd);
    }
    level = std::move(up);
  }
}

template <typename Inside, typename Touches>
void TGIS_RTree::visit(const TGIS_Extent &extent, Inside inside, Touches touches) const {
  if (extent.IsEmpty() || live_ == 0) return;
  if (dirty_) pack();
  if (nodes_.empty()) return;
  std::vector<int> stack{int(nodes_.size()) - 1};
  while (!stack.empty()) {
    // Refers into nodes_, not the stack, so it stays valid through the pop and the pushes below.
    const Node &nd = nodes_[size_t(stack.back())];
    stack.pop_back();
    if (!GisIsCommonExtent(nd.Extent, extent)) continue;
    // A node's extent encloses those of its entries, so the whole run is a hit without testing
    // each one.
    if (nd.Extent.XMin >= extent.XMin && nd.Extent.XMax <= extent.XMax && nd.Extent.YMin >= extent.YMin &&
        nd.Extent.YMax <= extent.YMax) {
      if (!inside(nd.EntryFirst, nd.EntryCount)) return;
      continue;
    }
    for (int k = 0; k < nd.Count; ++k) {
      if (!nd.Leaf) {
        stack.push_back(nd.First + k);
        continue;
      }
      const int e = order_[size_t(nd.First + k)];
      if (GisIsCommonExtent(entries_[size_t(e)].Extent, extent) && !touches(e)) return;
    }
  }
}

std::vector<TGIS_Uid> TGIS_RTree::Search(const TGIS_Extent &extent) const {
  std::vector<int> hits;
  visit(
      extent,
      [&](int first, int count) {
        for (int i = first; i < first + count; ++i) hits.push_back(order_[size_t(i)]);
        return true;
      },
      [&](int e) {
        hits.push_back(e);
        return true;
      });
  // Entry positions grow with insertion, so sorting them undoes the leaf order. An updated shape
  // ranks by its last real change of extent.
  std::sort(hits.begin(), hits.end());
  std::vector<TGIS_Uid> out;
  std::unordered_set<TGIS_Uid> seen;
  for (int e : hits)
    if (seen.insert(entries_[size_t(e)].Uid).second) out.push_back(entries_[size_t(e)].Uid);
  return out;
}

size_t TGIS_RTree::CountHits(const TGIS_Extent &extent, size_t limit) const {
  if (extent.IsEmpty() || live_ == 0) return 0;
  if (dirty_) pack();
  if (nodes_.empty()) return 0;
  // Level by level from the root, so that the nodes wholly inside are counted before any node
  // that reaches over the edge is opened: a large share is told from a few nodes near the root,
  // where a walk down each edge would first read many leaves the loop's scan then evicts.
  size_t n = 0;
  std::vector<int> level{int(nodes_.size()) - 1}, next;
  while (!level.empty()) {
    next.clear();
    for (const int i : level) {
      const Node &nd = nodes_[size_t(i)];
      if (!GisIsCommonExtent(nd.Extent, extent)) continue;
      if (nd.Extent.XMin >= extent.XMin && nd.Extent.XMax <= extent.XMax && nd.Extent.YMin >= extent.YMin &&
          nd.Extent.YMax <= extent.YMax) {
        // A node is added whole: with limit 100 and 90 counted, a node of 40 returns 130. A result
        // above limit says only that it was passed.
        if ((n += size_t(nd.EntryCount)) > limit) return n;
        continue;
      }
      for (int k = 0; k < nd.Count; ++k) {
        if (!nd.Leaf) next.push_back(nd.First + k);
        else if (GisIsCommonExtent(entries_[size_t(order_[size_t(nd.First + k)])].Extent, extent) && ++n > limit)
          return n;
      }
    }
    level.swap(next);
  }
  return n;
}

// Appends without clearing out, and skips the sort and the uid check that Search pays for.
void TGIS_RTree::CollectHits(const TGIS_Extent &extent, std::vector<TGIS_Uid> &out) const {
  visit(
      extent,
      [&](int first, int count) {
        for (int i = first; i < first + count; ++i) out.push_back(entries_[size_t(order_[size_t(i)])].Uid);
        return true;
      },
      [&](int e) {
        out.push_back(entries_[size_t(e)].Uid);
        return true;
      });
}

void TGIS_RTree::Save() const {
  if (path_.isEmpty()) return;
  // The data goes to a temporary file that replaces the old one at commit, so a failed save leaves
  // the earlier file in place.
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly))
    throw EGIS_Exception(QStringLiteral("Cannot write the spatial index %1: %2").arg(path_, f.errorString()));
  QDataStream out(&f);
  out.setByteOrder(QDataStream::LittleEndian);
  out.setFloatingPointPrecision(QDataStream::DoublePrecision);
  out.writeRawData("MIRVALO-RTREE-1\n", 16);
  // Must equal the number of records written below, hence the live count and not entries_.size().
  out << qint64(live_);
  for (const Entry &e : entries_)
    if (e.Live) out << e.Extent.XMin << e.Extent.YMin << e.Extent.XMax << e.Extent.YMax << qint64(e.Uid);
  if (!f.commit())
    throw EGIS_Exception(QStringLiteral("Cannot write the spatial index %1: %2").arg(path_, f.errorString()));
}

// ---- the vector layer's index

struct TGIS_LayerRTree {
  std::unique_ptr<TGIS_RTree> Tree;
  // Apart from Tree, so that switching off keeps the index and switching on again needs only a
  // sync.
  bool Use = false;
  bool Stale = true;                  // rebuild from the shapes before the next search
  // Uids edited since the last sync; left empty while Stale, since a rebuild reads every row.
  std::unordered_set<TGIS_Uid> Touched;
};

void TGIS_LayerRTreeDeleter::operator()(TGIS_LayerRTree *p) const { delete p; }

bool TGIS_LayerVector::UseRTree() const { return rtree_ && rtree_->Use; }

void TGIS_LayerVector::SetUseRTree(bool on) {
  if (!on) {
    if (rtree_) rtree_->Use = false;
    return;
  }
  if (!rtree_) rtree_.reset(new TGIS_LayerRTree);
  if (!rtree_->Tree) {
    rtree_->Tree = std::make_unique<TGIS_RTree>(Path().isEmpty() ? QString() : Path() + QStringLiteral(".rtree"));
    rtree_->Stale = true;
  }
  rtree_->Use = true;
  // Before Save, so that the file gets the current extents.
  rtreeSync();
  try {
    rtree_->Tree->Save();
  } catch (const EGIS_Exception &) {
    // The file is only a cache; the index in memory serves the loops.
  }
}

bool TGIS_LayerVector::HasRTree() const { return rtree_ && rtree_->Tree; }

// The layer keeps ownership, and recent edits may still be waiting in Touched.
TGIS_RTree *TGIS_LayerVector::RTree() const { return rtree_ ? rtree_->Tree.get() : nullptr; }

// Leaves Use as it was. A null tree drops the index, and SetUseRTree then builds a new one.
void TGIS_LayerVector::SetRTree(std::unique_ptr<TGIS_RTree> tree) {
  if (!rtree_) rtree_.reset(new TGIS_LayerRTree);
  rtree_->Tree = std::move(tree);
  // A given index is taken as it stands (its owner filled it from the shapes); later edits of
  // shapes are followed.
  rtree_->Stale = false;
  rtree_->Touched.clear();
}

// Notes the uid whether or not Use is on. Several edits of one shape cost a single update at the
// next sync.
void TGIS_LayerVector::rtreeTouched(TGIS_Uid uid) {
  if (rtree_ && rtree_->Tree && !rtree_->Stale) rtree_->Touched.insert(uid);
}

void TGIS_LayerVector::rtreeReset() {
  if (rtree_) {
    rtree_->Stale = true;
    rtree_->Touched.clear();
  }
}

// Needs rtree_ to exist. A stale tree is refilled in row order; otherwise only the touched uids
// are looked up again.
void TGIS_LayerVector::rtreeSync() const {
  TGIS_LayerRTree &r = *rtree_;
  if (!r.Tree) return;
  if (r.Stale) {
    r.Tree->Clear();
    for (uint32_t row = 0; row < rows_.Count(); ++row)
      if (rows_.IsLive(row)) r.Tree->Insert(rows_.Bounds(row), rows_.Uid(row));
    r.Stale = false;
    r.Touched.clear();
  }
  if (r.Touched.empty()) return;
  for (TGIS_Uid uid : r.Touched) {
    // The row is looked up now, not when the edit was noted, so a shape changed and then deleted
    // is simply removed.
    const uint32_t row = uidRow_.Find(uid);
    if (row != TGIS_UidIndex::None && rows_.IsLive(row))
      r.Tree->Update(rows_.Bounds(row), uid);
    else
      r.Tree->Delete(uid);
  }
  // A fresh set: clearing keeps the buckets of the largest batch, and each later clear wipes them.
  std::unordered_set<TGIS_Uid>().swap(r.Touched);
}

// False means that the index was not used and out is untouched, not that nothing matches; the
// caller must then test the rows itself.
bool TGIS_LayerVector::rtreeCandidates(const TGIS_Extent &extent, std::vector<uint32_t> &out) const {
  if (!rtree_ || !rtree_->Use || !rtree_->Tree || GisIsWholeWorld(extent) || extent.IsEmpty()) return false;
  rtreeSync();
  // The index pays where it picks out few shapes; past a share of them a scan of the columns,
  // which tests every row's bounds in one sweep, is faster. A small layer keeps to the index.
  constexpr size_t kScanShare = 10;
  constexpr uint32_t kSmallLayer = 1024;
  const TGIS_RTree &tree = *rtree_->Tree;
  // Of 5000 rows, up to 500 hits use the index; the count stops once it passes 500, and the layer
  // is scanned. Below 1024 rows nothing is counted.
  const size_t most = rows_.Count() / kScanShare;
  if (rows_.Count() >= kSmallLayer && tree.CountHits(extent, most) > most) return false;
  std::vector<TGIS_Uid> uids;
  tree.CollectHits(extent, uids);
  out.reserve(uids.size());
  for (TGIS_Uid uid : uids) {
    const uint32_t row = uidRow_.Find(uid);
    if (row != TGIS_UidIndex::None && rows_.IsLive(row)) out.push_back(row);
  }
  // Layer order, each row once (a uid may have several entries).
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}
