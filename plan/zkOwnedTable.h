#pragma once
// The plan's built-in tables (seasons, grazing-land types, code tables) own their rows the same way.
#include <memory>
#include <vector>

// A table that owns its rows in the order added, and finds the first row that passes a test.
template <typename Item>
class TzkOwnedTable {
public:
  int Count() const { return int(FItems.size()); }
  Item *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  const std::vector<std::unique_ptr<Item>> &Items() const { return FItems; }

protected:
  template <typename Test>
  Item *findFirst(Test test) const {
    for (const auto &i : FItems)
      if (test(*i)) return i.get();
    return nullptr;
  }

  std::vector<std::unique_ptr<Item>> FItems;
};
