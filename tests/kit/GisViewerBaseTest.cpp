// Who frees a viewer's layers: every viewer, window or bitmap, frees the layers given to it when
// they are deleted, when it is closed and when it goes, in drawing order, and hands back a removed
// one; a layer lent to it (AddBorrowed) it never frees. A layer's handle reads null once the layer
// is freed, by whoever frees it.
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisViewerBase.h"
#include "kit/GisViewerBmp.h"

#include <gtest/gtest.h>

#include <QSize>

#include <functional>

namespace {

class BareViewer : public TGIS_ViewerBase {
public:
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

// The viewers without a window; one rule for both.
const std::vector<std::pair<const char *, std::function<std::unique_ptr<TGIS_ViewerBase>()>>> kViewers = {
    {"bare viewer", [] { return std::make_unique<BareViewer>(); }},
    {"bitmap viewer", [] { return std::make_unique<TGIS_ViewerBmp>(QSize(100, 100)); }},
};

} // namespace

TEST(ViewerOwnership, EveryViewerFreesTheLayersGivenToItAndHandsBackARemovedOne) {
  for (const auto &[kind, make] : kViewers) {
    SCOPED_TRACE(kind);
    std::vector<QString> freed;
    std::unique_ptr<TGIS_Layer> back;
    {
      std::unique_ptr<TGIS_ViewerBase> viewer = make();
      for (const char *name : {"a", "b", "c", "d", "e"}) viewer->Add(std::make_unique<FreedProbe>(name, &freed));
      EXPECT_TRUE(freed.empty()) << "a layer given to a viewer lives as long as it is there";
      EXPECT_TRUE(viewer->Delete("b"));
      EXPECT_EQ(freed, (std::vector<QString>{"b"}));
      back = viewer->Remove(viewer->Get("c"));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->Name(), "c");
      EXPECT_EQ(viewer->Count(), 3);
      viewer->Move(viewer->Get("a"), 2);  // drawing order d, e, a
      EXPECT_EQ(freed.size(), 1u);
    }
    EXPECT_EQ(freed, (std::vector<QString>{"b", "d", "e", "a"}));
    back.reset();
    EXPECT_EQ(freed.back(), "c");

    freed.clear();
    std::unique_ptr<TGIS_ViewerBase> viewer = make();
    viewer->Add(std::make_unique<FreedProbe>("x", &freed));
    viewer->Add(std::make_unique<FreedProbe>("y", &freed));
    viewer->Close();
    EXPECT_EQ(freed, (std::vector<QString>{"y", "x"}));
    EXPECT_TRUE(viewer->IsEmpty());
  }
}

TEST(ViewerOwnership, ALentLayerIsNeverFreedByTheViewer) {
  for (const auto &[kind, make] : kViewers) {
    SCOPED_TRACE(kind);
    std::vector<QString> freed;
    FreedProbe a("a", &freed), b("b", &freed), c("c", &freed);
    {
      std::unique_ptr<TGIS_ViewerBase> viewer = make();
      for (FreedProbe *l : {&a, &b, &c}) viewer->AddBorrowed(*l);
      viewer->Add(std::make_unique<FreedProbe>("own", &freed));
      EXPECT_TRUE(viewer->Delete("a"));
      EXPECT_FALSE(viewer->Remove(&b)) << "a lent layer is not the viewer's to hand on";
      EXPECT_EQ(viewer->Count(), 2);
      viewer->AddBorrowed(a);
      viewer->Close();
      EXPECT_EQ(freed, (std::vector<QString>{"own"}));
      viewer->AddBorrowed(a);
      viewer->AddBorrowed(b);
    }
    EXPECT_EQ(freed, (std::vector<QString>{"own"}));
  }
}

// A refused layer stays its caller's: the viewer neither frees it nor keeps it.
TEST(ViewerOwnership, ARefusedLayerStaysWithTheCaller) {
  std::vector<QString> freed;
  BareViewer viewer;
  viewer.Add(std::make_unique<FreedProbe>("a", &freed));
  auto twin = std::make_unique<FreedProbe>("A", &freed);
  EXPECT_THROW(viewer.Add(std::move(twin)), EGIS_ViewerException);
  ASSERT_TRUE(twin);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(viewer.Count(), 1);
}

TEST(LayerHandle, ReadsNullOnceTheLayerIsFreedByWhoeverFreesIt) {
  std::vector<QString> freed;
  BareViewer viewer;
  TGIS_Layer *shown = viewer.Add(std::make_unique<FreedProbe>("shown", &freed));
  auto own = std::make_unique<FreedProbe>("own", &freed);
  const TGIS_LayerHandle inMap = shown->Handle();
  const TGIS_LayerHandle mine = own->Handle();
  // Kept as item data, as the windows keep them.
  const QVariant stored = inMap.ToVariant();
  EXPECT_EQ(TGIS_LayerHandle::FromVariant(stored).Layer(), shown);
  EXPECT_EQ(mine.As<TGIS_LayerVector>(), own.get());
  EXPECT_TRUE(TGIS_LayerHandle(shown) == inMap);

  viewer.Delete("shown");
  own.reset();
  for (const TGIS_LayerHandle &h : {inMap, mine, TGIS_LayerHandle::FromVariant(stored)}) {
    EXPECT_TRUE(h.Gone());
    EXPECT_EQ(h.Layer(), nullptr);
  }
  // No handle, or item data of another kind, is empty rather than gone.
  for (const QVariant &v : {QVariant(), QVariant(1), QVariant::fromValue(static_cast<void *>(&viewer))}) {
    const TGIS_LayerHandle h = TGIS_LayerHandle::FromVariant(v);
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_FALSE(h.Gone());
    EXPECT_EQ(h.Layer(), nullptr);
  }
}

// Layers are found by name regardless of letter case, also after one of them is renamed while in
// the map, moved or removed; where renames left two of one name the first in drawing order wins.
TEST(ViewerLayerNames, FoundIgnoringCaseAcrossRenamesMovesAndRemovals) {
  BareViewer viewer;
  TGIS_LayerVector a, b, c, outside;
  a.SetName(QStringLiteral("Ängsmark"));
  b.SetName(QStringLiteral("Betesområde (2)"));
  c.SetName(QStringLiteral("Flyttled"));
  for (TGIS_Layer *l : {&a, &b, &c}) viewer.AddBorrowed(*l);
  EXPECT_EQ(viewer.Get(QStringLiteral("ÄNGSMARK")), &a);
  EXPECT_EQ(viewer.Get(QStringLiteral("betesOMRÅDE (2)")), &b);
  EXPECT_EQ(viewer.Get(QStringLiteral("Ängsmark (1)")), nullptr);
  c.SetName(QStringLiteral("\U00010400b"));   // a letter outside the basic plane folds too
  EXPECT_EQ(viewer.Get(QStringLiteral("\U00010428B")), &c);
  c.SetName(QStringLiteral("Flyttled"));
  outside.SetName(QStringLiteral("ängsMARK"));
  EXPECT_THROW(viewer.AddBorrowed(outside), EGIS_ViewerException);

  outside.SetName(QStringLiteral("Kalvningsland"));   // not in the map
  EXPECT_EQ(viewer.Get(QStringLiteral("kalvningsland")), nullptr);
  b.SetName(QStringLiteral("Vårland"));                // in the map
  EXPECT_EQ(viewer.Get(QStringLiteral("betesområde (2)")), nullptr);
  EXPECT_EQ(viewer.Get(QStringLiteral("VÅRLAND")), &b);
  viewer.AddBorrowed(outside);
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
