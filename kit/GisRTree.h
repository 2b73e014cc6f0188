#pragma once
// A spatial index of extents keyed by shape uid. Entries are packed into a tree (sort-tile-
// recursive) when first searched after a change, so bulk inserts stay cheap.
//
// The index may be kept in a file beside a layer (its path + ".rtree"). The file is only a
// cache: Save writes it, and an index is never read back from it, since the shapes it was made
// from may have changed since; a layer rebuilds its index from its shapes.
#include "kit/GisTypes.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class TGIS_RTree {
public:
  explicit TGIS_RTree(const QString &path = {}) : path_(path) {}

  QString Path() const { return path_; }
  void Clear();
  // Adds an entry; an empty extent is not indexed.
  void Insert(const TGIS_Extent &extent, TGIS_Uid uid);
  // The uid's one entry with a new extent (an empty one removes it); an entry whose extent is
  // already that one is left as it is, so edits of attributes leave the packed tree alone.
  void Update(const TGIS_Extent &extent, TGIS_Uid uid);
  // Removes every entry of a uid; false when there was none.
  bool Delete(TGIS_Uid uid);
  int Count() const { return live_; }
  bool IsEmpty() const { return live_ == 0; }
  // The uids of entries whose extent touches extent (shared edges count), each once, in the
  // order they were inserted.
  std::vector<TGIS_Uid> Search(const TGIS_Extent &extent) const;
  // How many entries touch extent, counted up to a little past limit at most; those under a
  // node wholly inside the extent are counted by the node.
  size_t CountHits(const TGIS_Extent &extent, size_t limit = SIZE_MAX) const;
  // Adds the uids of the entries that touch extent to out, in no set order, once per entry.
  void CollectHits(const TGIS_Extent &extent, std::vector<TGIS_Uid> &out) const;
  // Writes the index file (nothing without a path); throws EGIS_Exception when it cannot.
  void Save() const;

private:
  struct Entry {
    TGIS_Extent Extent;
    TGIS_Uid Uid;
    bool Live;
  };
  struct Node {
    TGIS_Extent Extent;
    int First;     // first child node, or first entry of a leaf (in order_)
    int Count;
    bool Leaf;
    int EntryFirst;   // the entries under the node: a run of order_
    int EntryCount;
  };
  void pack() const;
  // Calls inside(first, count) for runs of order_ wholly inside extent and touches(entry) for
  // the entries of leaves that reach over its edge, until one of them gives false.
  template <typename Inside, typename Touches>
  void visit(const TGIS_Extent &extent, Inside inside, Touches touches) const;

  QString path_;
  std::vector<Entry> entries_;
  std::unordered_multimap<TGIS_Uid, int> byUid_;
  int live_ = 0;
  mutable bool dirty_ = false;
  mutable std::vector<int> order_;    // entry indices in leaf order
  mutable std::vector<Node> nodes_;   // root last
};
