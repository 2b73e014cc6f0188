// The own-themes window's tree as a tool on the objects: dragging copies, moves or merges them,
// and "Blinka" and "Zooma" show the selected ones in the map.
#include "modules/mof/widgets/FMOF.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"

#include <algorithm>
#include <functional>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

// The closest scale a zoom to a single point goes to by itself: 1:50 000.
constexpr double kPointZoomScale = 2e-5;
// Pixels from the tree's top or bottom edge that scroll it while dragging.
constexpr int kDragScrollMargin = 15;

}  // namespace

// Finds the category a tree node belongs to by its depth: a category is its own, a container of
// points, lines or polygons has it as parent, and a single object has it as grandparent. On false,
// Kategori is null but Item may still be set.
bool TfrmMOF::dragItem(const QTreeWidgetItem *Node, TzkFeature *&Item, TzkMOFKategori *&Kategori) const {
  Item = nodeData(Node);
  Kategori = nullptr;
  if (auto *k = dynamic_cast<TzkMOFKategori *>(Item)) Kategori = k;
  else if (dynamic_cast<TzkMOFFeaturesAbstract *>(Item)) Kategori = dynamic_cast<TzkMOFKategori *>(Item->Parent());
  else if (TzkMOFPlan::kindOf(Item) >= 0 && Item->Parent()) Kategori = dynamic_cast<TzkMOFKategori *>(Item->Parent()->Parent());
  return Kategori != nullptr;
}

bool TfrmMOF::DragResolve(const QTreeWidgetItem *Source, const QTreeWidgetItem *Target) const {
  TzkFeature *src = nullptr, *dst = nullptr;
  TzkMOFKategori *srcKat = nullptr, *dstKat = nullptr;
  if (!dragItem(Source, src, srcKat) || !dragItem(Target, dst, dstKat)) return false;
  // kindOf is negative for categories and containers. Two of them would compare equal, which is
  // why the test below also demands kind 1 or 2.
  const int iSrc = TzkMOFPlan::kindOf(src), iDst = TzkMOFPlan::kindOf(dst);
  // Within a category only two lines or two polygons meet: they merge.
  return srcKat != dstKat || (iSrc == iDst && (iSrc == 1 || iSrc == 2) && src != dst);
}

// Carries out a drop after asking the user: a merge within one category, a copy or move between
// two. Leaving a question without a choice returns before anything is changed.
void TfrmMOF::TreeDrop(const QTreeWidgetItem *Source, const QTreeWidgetItem *Target) {
  if (!DragResolve(Source, Target)) return;
  TzkFeature *src = nullptr, *dst = nullptr;
  TzkMOFKategori *srcKat = nullptr, *dstKat = nullptr;
  dragItem(Source, src, srcKat);
  dragItem(Target, dst, dstKat);
  if (srcKat == dstKat) {
    if (MessageDlgLocalized(QStringLiteral("Slå samman %1 med %2?").arg(src->DisplayName(), dst->DisplayName()), mtConfirmation,
                            {mbYes, mbNo}) != mrYes)
      return;
    // The target is the one that survives: it takes in the source and is then selected.
    dstKat->MergeFeatures(src, dst);
    // The merged object stays the selected one across the rebuild.
    NodeSelect(dst);
  } else {
    QString sWhat;
    if (dynamic_cast<TzkMOFKategori *>(src))
      sWhat = QStringLiteral("alla objekt");
    else if (dynamic_cast<TzkMOFFeaturesAbstract *>(src))
      sWhat = src == srcKat->Punkter() ? QStringLiteral("alla punkter") : src == srcKat->Linjer() ? QStringLiteral("alla linjer")
                                                                                                 : QStringLiteral("alla ytor");
    else
      sWhat = src->DisplayName();
    const int answer = MessageDlgLocalized(
        QStringLiteral("Kopiera %1 (%2) till %3 (Ja=Kopiera, Nej=Flytta, Avbryt=Inget alls)?").arg(sWhat, srcKat->Name(), dstKat->Name()),
        mtConfirmation, {mbYes, mbNo, mbCancel});
    if (answer != mrYes && answer != mrNo) return;
    // The second argument is true for a move, that is, when the user answered No.
    dstKat->AssignFromFeature(src, answer == mrNo);
  }
  // The tree's nodes refer to objects that a merge or move may have changed, so it is rebuilt
  // before the selected node is shown again.
  TreeBuild(true);
  NodeShow();
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

// Handles the tree's drag events in place of Qt's own handling; it returns true even for a refused
// drag. The cast requires a drag-enter, drag-move or drop event, since a drag-leave event is not a
// QDropEvent.
bool TfrmMOF::treeDragEvent(QEvent *Event) {
  auto *e = static_cast<QDropEvent *>(Event);
  const QPoint pos = e->position().toPoint();
  if (Event->type() == QEvent::DragMove) {
    QScrollBar *bar = tvMOF->verticalScrollBar();
    // Scrolls one step per move event near an edge: in a viewport 400 pixels high, above y 15 or
    // below y 385. This comes before itemAt, so the target is looked up in the scrolled tree.
    if (pos.y() < kDragScrollMargin) bar->setValue(bar->value() - bar->singleStep());
    if (pos.y() > tvMOF->viewport()->height() - kDragScrollMargin) bar->setValue(bar->value() + bar->singleStep());
  }
  const bool bOk = e->source() == tvMOF && DragResolve(nodeSelected(), tvMOF->itemAt(pos));
  if (!bOk) {
    e->ignore();
    return true;
  }
  // Stays a copy for Qt even when the user later chooses to move. After a move action, Qt's item
  // view would remove the dragged rows itself.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  // The plan does the drop; the tree is built again from it.
  if (Event->type() == QEvent::Drop) TreeDrop(nodeSelected(), tvMOF->itemAt(pos));
  return true;
}

// ---- blinking and zooming

std::vector<TzkFeature *> TfrmMOF::SelectedFeatures() const {
  std::vector<TzkFeature *> list;
  std::function<void(const QTreeWidgetItem *)> add = [&](const QTreeWidgetItem *n) {
    TzkFeature *data = nodeData(n);
    if (TzkMOFPlan::kindOf(data) >= 0) {
      list.push_back(data);
      return;
    }
    if (const TzkMOFNivaFeatures *niva = nodeNiva(n); niva && niva->Params() && !niva->Params()->Visible) return;
    if (const TzkMOFLayer *lay = containerLayer(data); lay && !lay->Active()) return;
    for (int i = 0; i < n->childCount(); ++i) add(n->child(i));
  };
  for (const QTreeWidgetItem *n : tvMOF->selectedItems()) add(n);
  return list;
}

// More objects get fewer and shorter blinks, which limits the total time: 3 objects blink 4 times
// at 100 ms, 5 twice at 100 ms, 8 twice at 50 ms and 12 twice at 10 ms.
void TfrmMOF::BlinkTiming(int iCount, int &iTimes, int &iDelayMs) {
  iTimes = iCount < 4 ? 4 : 2;
  iDelayMs = iCount < 7 ? 100 : iCount < 12 ? 50 : 10;
}

// Null for anything but a single object, for an object with a negative id and when its container
// has no layer; callers skip those.
TGIS_Shape *TfrmMOF::featureShape(const TzkFeature *Feature) const {
  TzkMOFLayer *lay = TzkMOFPlan::kindOf(Feature) >= 0 ? containerLayer(Feature->Parent()) : nullptr;
  return lay && Feature->UId() >= 0 ? lay->GetShape(Feature->UId()) : nullptr;
}

void TfrmMOF::btnBlinkClick() {
  const std::vector<TzkFeature *> list = SelectedFeatures();
  if (list.empty() || !zkDefs) return;
  const int n = int(list.size());
  if (n >= 10 && MessageDlgLocalized(QStringLiteral("Ska %1 objekt blinkas?").arg(n), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  int iTimes = 0, iDelay = 0;
  BlinkTiming(n, iTimes, iDelay);
  for (const TzkFeature *f : list)
    if (TGIS_Shape *shp = featureShape(f)) zkDefsWindows(zkDefs).ShapeBlink(shp, iTimes, iDelay);
}

void TfrmMOF::btnZoomToSelectedClick() {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  // Only a placeholder: the first shape's extent replaces it, and later ones are merged into that.
  TGIS_Extent ext{1, 1, -1, -1};
  TGIS_Shape *last = nullptr;
  int nShapes = 0;
  for (const TzkFeature *f : SelectedFeatures()) {
    TGIS_Shape *shp = featureShape(f);
    if (!shp) continue;
    TGIS_Extent e = shp->Extent();
    const TGIS_CSCoordinateSystem *csLay = shp->Layer() ? shp->Layer()->CS().get() : nullptr;
    const TGIS_CSCoordinateSystem *csMap = viewer->CS().get();
    // Extents can be merged only in one coordinate system, so a layer's extent is converted to the
    // map's. If either system is missing, the extent is used as it is.
    if (csLay && csMap && !GisIsSameCS(csLay, csMap)) e = csLay->ExtentToCS(*csMap, e);
    ext = nShapes == 0 ? e : GisMaxExtent(ext, e);
    last = shp;
    ++nShapes;
  }
  if (!last) return;
  // A single point has an extent without size, which gives no scale to zoom to. The map is centred
  // on it instead and zoomed in only from further out: 1:100 000 (1e-5) changes to 1:50 000, while
  // 1:10 000 (1e-4) stays.
  if (nShapes == 1 && last->ShapeType() == TGIS_ShapeType::Point) {
    viewer->SetCenter(ext.Center());
    if (viewer->Scale() < kPointZoomScale) viewer->SetScale(kPointZoomScale);
    return;
  }
  // An inactive layer is not drawn, so it is switched on before the zoom and the legend is
  // refreshed to match.
  if (TGIS_LayerVector *lay = last->Layer(); lay && !lay->Active()) {
    lay->SetActive(true);
    legendRefresh();
  }
  viewer->SetVisibleExtent(TzkDefs::ExtentExpand(ext, 0.05));
}
