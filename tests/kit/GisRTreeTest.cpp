#include <gtest/gtest.h>

#include "kit/GisLayerVector.h"
#include "kit/GisRTree.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <random>

namespace {

std::vector<TGIS_Uid> rtreeLoopUids(TGIS_LayerVector &layer, const TGIS_Extent &e, const QString &query = {}) {
  std::vector<TGIS_Uid> out;
  for (TGIS_Shape *s : layer.Loop(e, query)) out.push_back(s->Uid());
  return out;
}

} // namespace

TEST(GisRTree, SearchMatchesAScanOfAllEntries) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 1000), size(0, 20);
  TGIS_RTree tree;
  std::vector<TGIS_Extent> all;
  for (int i = 0; i < 3000; ++i) {
    const double x = pos(rng), y = pos(rng);
    all.push_back(GisExtent(x, y, x + size(rng), y + size(rng)));
    tree.Insert(all.back(), i + 1);
  }
  tree.Insert(GisNoWorld(), 9999);   // an empty extent is not indexed
  EXPECT_EQ(tree.Count(), 3000);
  for (int q = 0; q < 50; ++q) {
    const double x = pos(rng), y = pos(rng);
    const double grow = q % 10 == 0 ? 10 : 1;   // some take whole nodes of the tree
    const TGIS_Extent e = GisExtent(x, y, x + 60 * grow, y + 40 * grow);
    std::vector<TGIS_Uid> expected;
    for (size_t i = 0; i < all.size(); ++i)
      if (GisIsCommonExtent(all[i], e)) expected.push_back(TGIS_Uid(i + 1));
    EXPECT_EQ(tree.Search(e), expected);
    EXPECT_EQ(tree.CountHits(e), expected.size());
    std::vector<TGIS_Uid> hits;
    tree.CollectHits(e, hits);
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, expected);
    if (!expected.empty()) {
      EXPECT_GT(tree.CountHits(e, expected.size() / 2), expected.size() / 2);   // stops counting past a limit
    }
  }
  // Shared edges count; deleted entries are gone, also after packing again.
  ASSERT_FALSE(tree.Search(GisExtent(all[0].XMax, all[0].YMax, all[0].XMax + 1e-9, all[0].YMax + 1e-9)).empty());
  EXPECT_EQ(tree.Search(GisExtent(all[0].XMax, all[0].YMax, all[0].XMax + 1e-9, all[0].YMax + 1e-9)).front(), 1);
  for (TGIS_Uid uid = 1; uid <= 2000; ++uid) EXPECT_TRUE(tree.Delete(uid));
  EXPECT_FALSE(tree.Delete(1));
  EXPECT_EQ(tree.Count(), 1000);
  for (TGIS_Uid uid : tree.Search(GisExtent(-1, -1, 2000, 2000))) EXPECT_GT(uid, 2000);
  tree.Clear();
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_TRUE(tree.Search(GisExtent(-1, -1, 2000, 2000)).empty());
}

TEST(GisRTree, UpdateMovesOnlyEntriesWhoseExtentChanged) {
  TGIS_RTree tree;
  tree.Insert(GisExtent(0, 0, 10, 10), 1);
  tree.Insert(GisExtent(20, 0, 30, 10), 2);
  const std::vector<TGIS_Uid> both{1, 2};
  tree.Update(GisExtent(0, 0, 10, 10), 1);   // the same extent: stays in place and in order
  EXPECT_EQ(tree.Search(GisExtent(-1, -1, 40, 40)), both);
  tree.Update(GisExtent(100, 100, 110, 110), 1);
  EXPECT_EQ(tree.Search(GisExtent(-1, -1, 40, 40)), std::vector<TGIS_Uid>{2});
  EXPECT_EQ(tree.Search(GisExtent(99, 99, 111, 111)), std::vector<TGIS_Uid>{1});
  tree.Update(GisNoWorld(), 2);              // an empty extent takes the entry out
  tree.Update(GisExtent(5, 5, 6, 6), 3);     // an unknown uid comes in
  EXPECT_EQ(tree.Count(), 2);
  EXPECT_EQ(tree.Search(GisExtent(-1, -1, 40, 40)), std::vector<TGIS_Uid>{3});
}

TEST(GisRTree, AttributeEditsLeaveTheIndexAloneGeometryEditsMoveIt) {
  TGIS_LayerVector layer;
  layer.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  layer.AddField(QStringLiteral("N"), TGIS_FieldType::Number, 5);
  for (int i = 0; i < 4; ++i) layer.CreateShape()->AddPoint(TGIS_Point{i * 10.0, 0});
  layer.SaveAll();                                      // uids 1-4 stored, 5 new
  layer.CreateShape()->AddPoint(TGIS_Point{40, 0});
  // An index handed over without 2 and 5: only a change of geometry brings them in.
  auto tree = std::make_unique<TGIS_RTree>();
  for (TGIS_Shape *s : layer.Loop())
    if (s->Uid() != 2 && s->Uid() != 5) tree->Insert(s->Extent(), s->Uid());
  const TGIS_RTree *handed = tree.get();
  layer.SetRTree(std::move(tree));
  layer.SetUseRTree(true);
  const TGIS_Extent all = GisExtent(-1, -1, 101, 1);
  auto indexed = [&] {
    layer.SetUseRTree(true);   // brings the index up to date with the edits
    std::vector<TGIS_Uid> uids = handed->Search(all);
    std::sort(uids.begin(), uids.end());
    return uids;
  };
  const TGIS_Extent extent = layer.Extent();
  for (TGIS_Uid uid : {1, 2, 5}) {
    layer.GetShape(uid)->SetField(QStringLiteral("n"), 7);
    layer.GetShape(uid)->SetFieldAt(0, qlonglong(uid));
  }
  ASSERT_EQ(layer.RTree(), handed);
  EXPECT_EQ(indexed(), (std::vector<TGIS_Uid>{1, 3, 4}));
  EXPECT_EQ(layer.Extent(), extent);
  EXPECT_EQ(rtreeLoopUids(layer, GisExtent(-1, -1, 1, 1)), std::vector<TGIS_Uid>{1});
  EXPECT_EQ(layer.GetShape(5)->GetFieldAsInteger(QStringLiteral("N")), 5);

  layer.GetShape(2)->Reset();
  layer.GetShape(2)->AddPoint(TGIS_Point{10, 0});       // where it was: indexed now
  layer.GetShape(1)->Reset();
  layer.GetShape(1)->AddPoint(TGIS_Point{100, 0});
  EXPECT_EQ(indexed(), (std::vector<TGIS_Uid>{1, 2, 3, 4}));
  EXPECT_EQ(handed->Search(GisExtent(99, -1, 101, 1)), std::vector<TGIS_Uid>{1});
  EXPECT_EQ(rtreeLoopUids(layer, GisExtent(-1, -1, 1, 1)), std::vector<TGIS_Uid>{});
  EXPECT_EQ(layer.Extent(), GisExtent(0, 0, 100, 0));
}

TEST(GisRTree, LayerLoopsFollowEditsInLayerOrder) {
  mirvalo::test::TempDir dir;
  TGIS_LayerVector layer;
  layer.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  layer.AddField(QStringLiteral("N"), TGIS_FieldType::Number, 5);
  for (int i = 0; i < 100; ++i) {
    TGIS_Shape *s = layer.CreateShape();
    s->AddPoint(TGIS_Point{double(i % 10), double(i / 10)});
    s->SetField(QStringLiteral("N"), i % 3);
  }
  layer.SaveAll();
  layer.SetPath(dir.file(QStringLiteral("Positioner.shp")));
  const TGIS_Extent box = GisExtent(2, 2, 4.5, 5);
  const auto plain = rtreeLoopUids(layer, box);
  const auto plainQuery = rtreeLoopUids(layer, box, QStringLiteral("N = 1"));
  layer.SetUseRTree(true);
  ASSERT_TRUE(layer.UseRTree());
  ASSERT_TRUE(layer.HasRTree());
  EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Positioner.shp.rtree"))));
  EXPECT_EQ(rtreeLoopUids(layer, box), plain);
  EXPECT_EQ(rtreeLoopUids(layer, box, QStringLiteral("N = 1")), plainQuery);
  EXPECT_EQ(rtreeLoopUids(layer, GisWholeWorld()).size(), 100u);

  // Moved, new and deleted shapes.
  TGIS_Shape *moved = layer.GetShape(1);
  ASSERT_NE(moved, nullptr);
  moved->Reset();
  moved->AddPoint(TGIS_Point{3, 3});
  TGIS_Shape *added = layer.CreateShape();
  added->AddPoint(TGIS_Point{4, 4});
  layer.Delete(24);   // (3,2)
  auto uids = rtreeLoopUids(layer, box);
  ASSERT_FALSE(uids.empty());
  EXPECT_EQ(uids.front(), 1);   // layer order, not index order
  EXPECT_EQ(uids.back(), added->Uid());
  EXPECT_EQ(std::count(uids.begin(), uids.end(), 24), 0);
  EXPECT_EQ(uids.size(), plain.size() + 1);

  // Reverted and saved layers: the index follows.
  layer.RevertShapes();
  EXPECT_EQ(rtreeLoopUids(layer, box), plain);
  layer.Delete(24);
  layer.SaveAll();
  auto saved = plain;
  saved.erase(std::find(saved.begin(), saved.end(), 24));
  EXPECT_EQ(rtreeLoopUids(layer, box), saved);

  layer.SetUseRTree(false);
  EXPECT_FALSE(layer.UseRTree());
  EXPECT_EQ(rtreeLoopUids(layer, box), saved);
}

TEST(GisRTree, IndexHandedToALayer) {
  TGIS_LayerVector layer;
  layer.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
  for (int i = 0; i < 5; ++i) {
    TGIS_Shape *s = layer.CreateShape();
    for (TGIS_Point p : {TGIS_Point{i * 10.0, 0}, TGIS_Point{i * 10.0 + 5, 0}, TGIS_Point{i * 10.0 + 5, 5}})
      s->AddPoint(p);
  }
  auto tree = std::make_unique<TGIS_RTree>();
  for (TGIS_Shape *s : layer.Loop())
    if (s->Uid() != 3) tree->Insert(s->Extent(), s->Uid());
  layer.SetRTree(std::move(tree));
  layer.SetUseRTree(true);
  ASSERT_NE(layer.RTree(), nullptr);
  EXPECT_EQ(layer.RTree()->Count(), 4);
  // The loop takes its candidates from the index as handed over.
  EXPECT_EQ(rtreeLoopUids(layer, GisExtent(12, 1, 31, 2)), (std::vector<TGIS_Uid>{2, 4}));
  layer.GetShape(3)->AddPoint(TGIS_Point{20, 5});   // an edit brings the shape in
  EXPECT_EQ(rtreeLoopUids(layer, GisExtent(12, 1, 31, 2)), (std::vector<TGIS_Uid>{2, 3, 4}));
}

namespace {

// Stored points whose uids run down while their rows run up, so that uid, index and row order
// all differ.
class DescendingLayer : public TGIS_LayerVector {
public:
  static constexpr int kRows = 3000;

protected:
  void doOpen() override {
    AddField(QStringLiteral("N"), TGIS_FieldType::Number, 5);
    for (int i = 0; i < kRows; ++i) {
      TGIS_Shape *s = loadShape(TGIS_ShapeType::Point, 2 * (kRows - i));
      s->AddPoint(TGIS_Point{double(i % 60), double(i / 60)});
      s->SetField(QStringLiteral("N"), i % 4);
    }
  }
};

} // namespace

// With the index on, a loop gives the shapes of the scan in layer order, both for an extent
// that picks out a few (the index answers) and for one that takes half (the scan does), through
// moved, edited, added and deleted shapes.
TEST(GisRTree, LoopsWithTheIndexGiveTheScansShapesInLayerOrder) {
  DescendingLayer layer;
  layer.Open();
  const TGIS_Extent few = GisExtent(10, 10, 14.5, 13);     // 20 of 3000 points
  const TGIS_Extent half = GisExtent(0, 0, 29.5, 100);
  auto loops = [&](const TGIS_Extent &e, const QString &query) {
    layer.SetUseRTree(false);
    const auto scan = rtreeLoopUids(layer, e, query);
    layer.SetUseRTree(true);
    return std::make_pair(rtreeLoopUids(layer, e, query), scan);
  };
  auto check = [&](const char *when) {
    SCOPED_TRACE(when);
    for (const TGIS_Extent &e : {few, half})
      for (const QString &q : {QString(), QStringLiteral("N = 1 or N = 2")}) {
        const auto [indexed, scanned] = loops(e, q);
        EXPECT_FALSE(scanned.empty());
        EXPECT_EQ(indexed, scanned);
      }
  };
  check("as opened");
  layer.SaveAll();
  TGIS_Shape *moved = layer.GetShape(2 * DescendingLayer::kRows);   // the first row, at (0, 0)
  moved->Reset();
  moved->AddPoint(TGIS_Point{12, 12});
  layer.GetShape(200)->SetField(QStringLiteral("N"), 1);
  for (TGIS_Uid uid = 2; uid <= 2 * DescendingLayer::kRows; uid += 14) layer.Delete(uid);
  for (int i = 0; i < 10; ++i) {
    TGIS_Shape *s = layer.CreateShape(TGIS_ShapeType::Point);
    s->AddPoint(TGIS_Point{10.5 + i % 4, double(10 + i % 3)});
    s->SetField(QStringLiteral("N"), i % 4);
  }
  check("edited");
  EXPECT_EQ(loops(few, {}).first.front(), 2 * DescendingLayer::kRows);   // the moved shape's row is first
  layer.SaveAll();
  check("saved");
}
