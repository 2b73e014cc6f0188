// Who frees a viewer's layers: an owning viewer frees those it holds when they are deleted, when
// it is closed and when it goes, in drawing order, and hands back a removed one; a borrowing viewer
// never frees any.
#include "kit/GisLayerVector.h"
#include "kit/GisViewerBase.h"

#include <gtest/gtest.h>

#include <QSize>

namespace {

class BareViewer : public TGIS_ViewerBase {
public:
  explicit BareViewer(bool owns) : TGIS_ViewerBase(owns) {}
  QSize ClientSize() const override { return {100, 100}; }
  double PPI() const override { return 96; }
};

// Writes its name into the list of freed layers when it goes.
class FreedProbe : public TGIS_LayerVector {
public:
  FreedProbe(const QString &name, std::vector<QString> *freed) : freed_(freed) {
    SetName(name);
    Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  }
  ~FreedProbe() override { freed_->push_back(Name()); }

private:
  std::vector<QString> *freed_;
};

} // namespace

TEST(ViewerOwnership, AnOwningViewerFreesItsLayersAndHandsBackARemovedOne) {
  std::vector<QString> freed;
  std::unique_ptr<TGIS_Layer> back;
  {
    BareViewer viewer(true);
    EXPECT_TRUE(viewer.OwnsLayers());
    for (const char *name : {"a", "b", "c", "d", "e"}) viewer.Add(std::make_unique<FreedProbe>(name, &freed));
    EXPECT_TRUE(viewer.Delete("b"));
    EXPECT_EQ(freed, (std::vector<QString>{"b"}));
    back = viewer.Remove(viewer.Get("c"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name(), "c");
    EXPECT_EQ(viewer.Count(), 3);
    viewer.Move(viewer.Get("a"), 2);  // drawing order d, e, a
    EXPECT_EQ(freed.size(), 1u);
  }
  EXPECT_EQ(freed, (std::vector<QString>{"b", "d", "e", "a"}));
  back.reset();
  EXPECT_EQ(freed.back(), "c");

  freed.clear();
  BareViewer viewer(true);
  viewer.Add(std::make_unique<FreedProbe>("x", &freed));
  viewer.Add(std::make_unique<FreedProbe>("y", &freed));
  viewer.Close();
  EXPECT_EQ(freed, (std::vector<QString>{"y", "x"}));
  EXPECT_TRUE(viewer.IsEmpty());
}

TEST(ViewerOwnership, ABorrowingViewerNeverFreesALayer) {
  std::vector<QString> freed;
  auto a = std::make_unique<FreedProbe>("a", &freed);
  auto b = std::make_unique<FreedProbe>("b", &freed);
  auto c = std::make_unique<FreedProbe>("c", &freed);
  {
    BareViewer viewer(false);
    EXPECT_FALSE(viewer.OwnsLayers());
    EXPECT_EQ(viewer.Add(std::move(a)), a.get());
    ASSERT_TRUE(a);  // a borrowed layer stays its owner's
    viewer.Add(b.get());
    viewer.Add(c.get());
    EXPECT_TRUE(viewer.Delete("a"));
    EXPECT_FALSE(viewer.Remove(b.get()));
    EXPECT_EQ(viewer.Count(), 1);
    viewer.Add(a.get());
  }
  EXPECT_TRUE(freed.empty());
  BareViewer viewer(false);
  viewer.Add(a.get());
  viewer.Close();
  EXPECT_TRUE(freed.empty());
}

// Layers are found by name regardless of letter case, also after one of them is renamed while in
// the map, moved or removed; where renames left two of one name the first in drawing order wins.
TEST(ViewerLayerNames, FoundIgnoringCaseAcrossRenamesMovesAndRemovals) {
  BareViewer viewer(false);
  TGIS_LayerVector a, b, c, outside;
  a.SetName(QStringLiteral("Ängsmark"));
  b.SetName(QStringLiteral("Betesområde (2)"));
  c.SetName(QStringLiteral("Flyttled"));
  for (TGIS_Layer *l : {&a, &b, &c}) viewer.Add(l);
  EXPECT_EQ(viewer.Get(QStringLiteral("ÄNGSMARK")), &a);
  EXPECT_EQ(viewer.Get(QStringLiteral("betesOMRÅDE (2)")), &b);
  EXPECT_EQ(viewer.Get(QStringLiteral("Ängsmark (1)")), nullptr);
  c.SetName(QStringLiteral("\U00010400b"));   // a letter outside the basic plane folds too
  EXPECT_EQ(viewer.Get(QStringLiteral("\U00010428B")), &c);
  c.SetName(QStringLiteral("Flyttled"));
  outside.SetName(QStringLiteral("ängsMARK"));
  EXPECT_THROW(viewer.Add(&outside), EGIS_ViewerException);

  outside.SetName(QStringLiteral("Kalvningsland"));   // not in the map
  EXPECT_EQ(viewer.Get(QStringLiteral("kalvningsland")), nullptr);
  b.SetName(QStringLiteral("Vårland"));                // in the map
  EXPECT_EQ(viewer.Get(QStringLiteral("betesområde (2)")), nullptr);
  EXPECT_EQ(viewer.Get(QStringLiteral("VÅRLAND")), &b);
  viewer.Add(&outside);
  EXPECT_EQ(viewer.Get(QStringLiteral("KALVNINGSLAND")), &outside);

  // Two of one name: the first in drawing order, also once the order changes.
  c.SetName(QStringLiteral("vårland"));
  EXPECT_EQ(viewer.Get(QStringLiteral("Vårland")), &b);
  viewer.Move(&c, 0);
  EXPECT_EQ(viewer.Get(QStringLiteral("Vårland")), &c);
  viewer.Remove(&c);
  EXPECT_EQ(viewer.Get(QStringLiteral("Vårland")), &b);
  viewer.Remove(&b);
  EXPECT_EQ(viewer.Get(QStringLiteral("Vårland")), nullptr);
  EXPECT_EQ(viewer.Get(QStringLiteral("ängsmark")), &a);
}
