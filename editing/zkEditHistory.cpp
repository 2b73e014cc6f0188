/*
 * Keeps shape edits as a list of transactions, each with copies of its shapes before and after,
 * and a cursor, FCurrent, at the transaction last in effect. Live shapes are not held; they are
 * looked up by layer and uid whenever a copy is put back. Undo applies the transaction at the
 * cursor and then steps back, while redo steps forward first and then applies, so a null cursor
 * over a filled list means everything is undone. An action opens with TransactionInitialize and
 * ends with either TransactionFinalize or TransactionDrop, both of which free the parked copies.
 */
#include "editing/zkEditHistory.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "kit/GisDataSet.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QDir>

namespace {

std::unique_ptr<TGIS_Shape> copyOf(const TGIS_Shape *Shape) { return Shape ? Shape->CreateCopy() : nullptr; }

// The live shape of a recorded copy, ready for changes; null when its layer or uid is gone.
TGIS_Shape *liveShape(const TGIS_Shape &Copy) {
  TGIS_LayerVector *lay = Copy.Layer();
  TGIS_Shape *shp = lay ? lay->GetShape(Copy.Uid()) : nullptr;
  return shp ? shp->MakeEditable() : nullptr;
}

// Repaints where the shape was and where it is now.
void repaint(const TGIS_Shape &Shape, const TGIS_Extent &Before) {
  TGIS_LayerVector *lay = Shape.Layer();
  TGIS_ViewerBase *viewer = lay ? lay->Viewer() : nullptr;
  if (!viewer) return;
  // The union of both extents is needed because a moved shape must also be wiped from its old
  // place; callers therefore take Before ahead of the change.
  const TGIS_Extent e = GisMaxExtent(Before, Shape.Extent());
  if (!e.IsEmpty()) viewer->InvalidateExtent(e);
}

} // namespace

// ---- TzkEditHistoryShape

TzkEditHistoryShape::TzkEditHistoryShape() = default;
TzkEditHistoryShape::~TzkEditHistoryShape() = default;

void TzkEditHistoryShape::SetShape(const TGIS_Shape *Shape) { FShape = copyOf(Shape); }

// ---- TzkEditHistoryShapes

TzkEditHistoryShapes::TzkEditHistoryShapes() = default;
TzkEditHistoryShapes::~TzkEditHistoryShapes() = default;

TzkEditHistoryShape *TzkEditHistoryShapes::Add(const TGIS_Shape *Shape) {
  auto item = std::make_unique<TzkEditHistoryShape>();
  item->SetShape(Shape);
  // The raw pointer stays good when the vector grows, since only the owning pointers move and not
  // the items.
  FCurrent = item.get();
  FlstShape.push_back(std::move(item));
  return FCurrent;
}

void TzkEditHistoryShapes::Clear() {
  FlstShape.clear();
  // The item added last is gone with the others.
  FCurrent = nullptr;
}

// ---- TzkEditHistoryItem

TzkEditHistoryItem::TzkEditHistoryItem()
    : FlstShapesPrior(std::make_unique<TzkEditHistoryShapes>()),
      FlstShapesPost(std::make_unique<TzkEditHistoryShapes>()) {}
TzkEditHistoryItem::~TzkEditHistoryItem() = default;

void TzkEditHistoryItem::Clear() {
  FlstShapesPrior->Clear();
  FlstShapesPost->Clear();
}

// Walks the post copies and looks for a prior copy of the same layer and uid. With one, the live
// shape takes its earlier state back; without one, the transaction created the shape, so it is
// deleted. A shape recorded only in ShapesPrior is therefore left untouched.
void TzkEditHistoryItem::UnDo() {
  for (int i = 0; i < FlstShapesPost->Count(); ++i) {
    const TGIS_Shape *post = FlstShapesPost->ItemsGet(i)->Shape();
    if (!post) continue;
    const TGIS_Shape *prior = nullptr;
    for (int j = 0; j < FlstShapesPrior->Count() && !prior; ++j) {
      const TGIS_Shape *p = FlstShapesPrior->ItemsGet(j)->Shape();
      if (p && p->Layer() == post->Layer() && p->Uid() == post->Uid()) prior = p;
    }
    TGIS_Shape *live = liveShape(*post);
    // A shape whose layer or uid is gone is skipped, and the rest of the transaction is still
    // undone.
    if (!live) continue;
    const TGIS_Extent before = live->Extent();
    if (prior)
      live->Assign(*prior);
    else
      live->Delete();
    repaint(*live, before);
  }
}

// Needs no prior copies: each post copy is assigned in recorded order, so if a shape was added
// twice, the later copy is the one that stays.
void TzkEditHistoryItem::ReDo() {
  for (int i = 0; i < FlstShapesPost->Count(); ++i) {
    const TGIS_Shape *post = FlstShapesPost->ItemsGet(i)->Shape();
    TGIS_Shape *live = post ? liveShape(*post) : nullptr;
    if (!live) continue;
    const TGIS_Extent before = live->Extent();
    live->Assign(*post);
    repaint(*live, before);
  }
}

// ---- TzkEditHistory

TzkEditHistory::TzkEditHistory(TzkSelectionRelease Release) : FRelease(Release) {}

TzkEditHistory::~TzkEditHistory() {
  FshpPrior1.reset();
  FshpPrior2.reset();
  FlstHistory.clear();
}

// Gives -1 for null or for an item not in the list.
int TzkEditHistory::indexOf(const TzkEditHistoryItem *Item) const {
  for (size_t i = 0; i < FlstHistory.size(); ++i)
    if (FlstHistory[i].get() == Item) return int(i);
  return -1;
}

bool TzkEditHistory::ReDoPossible() const {
  // Without a current transaction, any recorded one lies ahead of the cursor and can be redone.
  if (FCurrent) return indexOf(FCurrent) + 1 < Count();
  return !FlstHistory.empty();
}

namespace {
void historyButtonEnable(QObject *Button, bool On) {
  if (Button) Button->setProperty("enabled", On);
}
} // namespace

void TzkEditHistory::buttonsRefresh() {
  historyButtonEnable(FbtnSave, SavePossible());
  historyButtonEnable(FbtnUnDo, UnDoPossible());
  historyButtonEnable(FbtnReDo, ReDoPossible());
}

void TzkEditHistory::selectionRelease() {
  if (!zkDefs) return;
  if (FRelease == TzkSelectionRelease::Always) {
    zkDefs->SetShapeSelected(nullptr);
    return;
  }
  // Without an active data set there is no shape to judge, so the selection is left as it is.
  if (!zkDefs->GISDataSet() || !zkDefs->GISDataSet()->Active()) return;
  TGIS_Shape *shp = zkDefs->GISDataSet()->ActiveShape();
  TGIS_LayerVector *lay = shp ? shp->Layer() : nullptr;
  if (!lay || !lay->Viewer()) return;
  const QString path = QDir::fromNativeSeparators(lay->Path());
  const QString plan =
      QDir::fromNativeSeparators(zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString()) + QStringLiteral("/RenNaring");
  // Both paths have forward slashes by now, so the prefix test does not depend on how the
  // separators were written.
  if (path.isEmpty() || path.startsWith(plan, Qt::CaseInsensitive)) zkDefs->SetShapeSelected(nullptr);
}

TzkEditHistoryItem *TzkEditHistory::TransactionInitialize() {
  selectionRelease();
  // The cursor's transaction and those before it stay. With five recorded and the cursor at index
  // 2, keep is 3 and the last two go; with a null cursor keep is 0 and the whole list goes.
  const size_t keep = FCurrent ? size_t(indexOf(FCurrent) + 1) : 0;
  while (FlstHistory.size() > keep) FlstHistory.pop_back();
  FlstHistory.push_back(std::make_unique<TzkEditHistoryItem>());
  FCurrent = FlstHistory.back().get();
  ++FChanges;
  buttonsRefresh();
  return FCurrent;
}

void TzkEditHistory::TransactionFinalize() {
  // Parked copies join ShapesPrior here, since no transaction existed to take them when they were
  // parked. This must come before the resets below.
  if (FCurrent) {
    if (FshpPrior1) FCurrent->ShapesPrior()->Add(FshpPrior1.get());
    if (FshpPrior2) FCurrent->ShapesPrior()->Add(FshpPrior2.get());
  }
  buttonsRefresh();
  FshpPrior1.reset();
  FshpPrior2.reset();
}

// Deletes the shapes that have a post copy but no prior one, then puts the prior copies back. With
// a parked copy A0 and a later copy A1 of one shape, A1 is assigned first and A0 after it, so the
// shape ends as A0.
void TzkEditHistory::TransactionDrop() {
  ++FChanges;
  if (FCurrent) {
    // The parked copies are the oldest, then the transaction's in the order they were taken.
    std::vector<const TGIS_Shape *> priors{FshpPrior1.get(), FshpPrior2.get()};
    for (int i = 0; i < FCurrent->ShapesPrior()->Count(); ++i) priors.push_back(FCurrent->ShapesPrior()->ItemsGet(i)->Shape());
    auto isPrior = [&](const TGIS_Shape &s) {
      for (const TGIS_Shape *p : priors)
        if (p && p->Layer() == s.Layer() && p->Uid() == s.Uid()) return true;
      return false;
    };
    for (int i = 0; i < FCurrent->ShapesPost()->Count(); ++i) {
      const TGIS_Shape *post = FCurrent->ShapesPost()->ItemsGet(i)->Shape();
      TGIS_Shape *live = post && !isPrior(*post) ? liveShape(*post) : nullptr;
      if (!live) continue;
      const TGIS_Extent before = live->Extent();
      live->Delete();
      repaint(*live, before);
    }
    // A shape's oldest copy is assigned last, so that it is the one that stays.
    for (auto it = priors.rbegin(); it != priors.rend(); ++it) {
      TGIS_Shape *live = *it ? liveShape(**it) : nullptr;
      if (!live) continue;
      const TGIS_Extent before = live->Extent();
      live->Assign(**it);
      repaint(*live, before);
    }
    // The cursor falls back to the transaction before the dropped one: from index 2 to index 1,
    // and from index 0 to null.
    const int i = indexOf(FCurrent);
    FlstHistory.erase(FlstHistory.begin() + i);
    FCurrent = i > 0 ? FlstHistory[size_t(i - 1)].get() : nullptr;
  }
  FshpPrior1.reset();
  FshpPrior2.reset();
  buttonsRefresh();
}

void TzkEditHistory::UnDoCurrent() {
  if (!UnDoPossible()) return;
  ++FChanges;
  // The transaction is undone while it is still current; only then does the cursor step back, to
  // null after the first one.
  FCurrent->UnDo();
  Prior();
  buttonsRefresh();
}

void TzkEditHistory::ReDoCurrent() {
  if (!ReDoPossible()) return;
  ++FChanges;
  // The cursor moves before the redo because the transaction to apply is the one after it, or the
  // first when everything is undone.
  if (FCurrent)
    Next();
  else
    First();
  if (FCurrent) FCurrent->ReDo();
  buttonsRefresh();
}

void TzkEditHistory::Clear() {
  ++FChanges;
  FlstHistory.clear();
  FCurrent = nullptr;
  buttonsRefresh();
}

TzkEditHistoryItem *TzkEditHistory::First() {
  FCurrent = FlstHistory.empty() ? nullptr : FlstHistory.front().get();
  return FCurrent;
}

TzkEditHistoryItem *TzkEditHistory::Last() {
  FCurrent = FlstHistory.empty() ? nullptr : FlstHistory.back().get();
  return FCurrent;
}

// Stepping back from the first transaction gives null, and from null the cursor does not move.
TzkEditHistoryItem *TzkEditHistory::Prior() {
  if (FCurrent) {
    const int i = indexOf(FCurrent);
    FCurrent = i > 0 ? FlstHistory[size_t(i - 1)].get() : nullptr;
  }
  return FCurrent;
}

// Stepping past the last transaction also gives null, which reads as everything undone;
// ReDoCurrent checks ReDoPossible first and so does not get there.
TzkEditHistoryItem *TzkEditHistory::Next() {
  if (FCurrent) {
    const int i = indexOf(FCurrent);
    FCurrent = i + 1 < Count() ? FlstHistory[size_t(i + 1)].get() : nullptr;
  }
  return FCurrent;
}

void TzkEditHistory::SetShpPrior1(const TGIS_Shape *Shape) { FshpPrior1 = copyOf(Shape); }
void TzkEditHistory::SetShpPrior2(const TGIS_Shape *Shape) { FshpPrior2 = copyOf(Shape); }

void TzkEditHistory::SetSaveButton(QObject *Button) {
  FbtnSave = Button;
  // A newly attached button gets its state at once instead of waiting for the next change of the
  // history.
  historyButtonEnable(Button, SavePossible());
}

void TzkEditHistory::SetUnDoButton(QObject *Button) {
  FbtnUnDo = Button;
  historyButtonEnable(Button, UnDoPossible());
}

void TzkEditHistory::SetReDoButton(QObject *Button) {
  FbtnReDo = Button;
  historyButtonEnable(Button, ReDoPossible());
}

TzkEditHistory *EditHistory() {
  // Built on the first call with the default release rule, PlanShapes, and owned by the program,
  // so callers must not delete it.
  static TzkEditHistory history;
  return &history;
}
