#include "map/widgets/zkLegend.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>

#include "collars/widgets/FFITExp2Shape.h"
#include "collars/widgets/FGPSCollarLayers.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkFormActivate.h"
#include "core/zkControlsTexts.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkEnvM.h"
#include "core/widgets/zkForms.h"
#include "core/zkMessages.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FImgGeoRef.h"
#include "editing/widgets/FLayerRefSys.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/zkGISCursor.h"
#include "gps/widgets/FGPS.h"
#include "gps/widgets/zkTimeSerie.h"
#include "kit/GisCS.h"
#include "kit/GisDataSet.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerOGR.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisParams.h"
#include "kit/GisResource.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkExtents.h"
#include "map/widgets/zkVAzaVeza.h"
#include "map/widgets/zkProject.h"
#include "plan/widgets/FSameByar.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/widgets/FormBuild.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

// A web map service's sub-layer as a node holds it: the service's handle and the sub-layer's place
// and name in its list, which a service read anew may have changed.
struct TzkLegendSubLayerRef {
  TGIS_LayerHandle Service;
  int Index = -1;
  QString Name;
  QString Caption;
};
Q_DECLARE_METATYPE(TzkLegendSubLayerRef)

namespace {

constexpr int kLayerRole = Qt::UserRole;       // the layer's TGIS_LayerHandle, as the other subsystems read it
constexpr int kStateRole = Qt::UserRole + 1;   // check-state picture index
constexpr int kImageRole = Qt::UserRole + 2;   // picture index
constexpr int kSubLayerRole = Qt::UserRole + 3;  // a web map service's sub-layer (TzkLegendSubLayerRef)
constexpr int kStateWidth = 18;                // room for the state picture left of the picture

QIcon legendImage(const TzkDefs *defs, int index) {
  const TzkControlsTexts *controls = defs ? defs->zkControls() : nullptr;
  if (!controls || index < 0 || index >= controls->imglLegend.size()) return {};
  return controls->imglLegend.at(index);
}

// Draws the state picture of a node left of its picture; Qt's own check box is not drawn (the
// check state role only mirrors the state for readers of the tree).
class TzkLegendDelegate : public QStyledItemDelegate {
public:
  TzkLegendDelegate(QObject *parent, const TzkDefs *defs) : QStyledItemDelegate(parent), defs_(defs) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QVariant state = index.data(kStateRole);
    if (state.isValid()) {
      const QIcon icon = legendImage(defs_, state.toInt());
      const QRect r(option.rect.left() + 1, option.rect.top() + (option.rect.height() - 16) / 2, 16, 16);
      if (!icon.isNull()) icon.paint(painter, r);
    }
    QStyleOptionViewItem rest(option);
    rest.rect.setLeft(option.rect.left() + kStateWidth);
    QStyledItemDelegate::paint(painter, rest, index);
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(kStateWidth, 0);
  }

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
  }
  bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override {
    return false;  // the legend toggles states itself
  }

private:
  const TzkDefs *defs_;
};

// Lists the legend's tool windows for whoever asks every window before the program closes.
class TzkLegendWindows : public QObject, public TzkWindowOwner {
public:
  explicit TzkLegendWindows(TzkLegend *legend) : QObject(legend), legend_(legend) {}
  std::vector<QWidget *> OwnedWindows() const override { return legend_->ToolWindows(); }

private:
  TzkLegend *legend_;
};

void collectNodes(QTreeWidgetItem *node, std::vector<QTreeWidgetItem *> &out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) collectNodes(node->child(i), out);
}

bool isInside(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor) {
  for (const QTreeWidgetItem *p = node; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

// Expanded states of a subtree, so that a moved node keeps them.
void saveExpanded(QTreeWidgetItem *node, std::vector<std::pair<QTreeWidgetItem *, bool>> &out) {
  out.emplace_back(node, node->isExpanded());
  for (int i = 0; i < node->childCount(); ++i) saveExpanded(node->child(i), out);
}

void takeNode(QTreeWidget *tree, QTreeWidgetItem *node) {
  if (QTreeWidgetItem *parent = node->parent())
    parent->removeChild(node);
  else
    tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}

// Puts a node that is out of the tree at index of parent (top level when parent is null).
void insertNode(QTreeWidget *tree, QTreeWidgetItem *parent, int index, QTreeWidgetItem *node) {
  if (parent)
    parent->insertChild(index, node);
  else
    tree->insertTopLevelItem(index, node);
}

int indexInParent(QTreeWidget *tree, QTreeWidgetItem *node) {
  return node->parent() ? node->parent()->indexOfChild(node) : tree->indexOfTopLevelItem(node);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tree widget

TzkLegendTree::TzkLegendTree(QWidget *Owner, TzkLegend *Legend) : QTreeWidget(Owner), FLegend(Legend) {
  setObjectName(QStringLiteral("tvLegend"));
  setHeaderHidden(true);
  setColumnCount(1);
  setItemDelegate(new TzkLegendDelegate(this, Legend->Defs()));
  // Several nodes with Ctrl and Shift, but only siblings.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Queued: an item marks itself selected only after the change has been signalled.
  connect(this, &QTreeWidget::itemSelectionChanged, this, &TzkLegendTree::keepSelectionToSiblings,
          Qt::QueuedConnection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // The legend moves the nodes itself; the drag never removes them.
  setDefaultDropAction(Qt::CopyAction);
  setDropIndicatorShown(false);
  setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void TzkLegendTree::keepSelectionToSiblings() {
  if (FbSelecting) return;
  const QList<QTreeWidgetItem *> selected = selectedItems();
  if (selected.size() < 2) return;
  QTreeWidgetItem *anchor = currentItem();
  if (!anchor || !anchor->isSelected()) anchor = selected.first();
  FbSelecting = true;
  for (QTreeWidgetItem *node : selected)
    if (node->parent() != anchor->parent()) node->setSelected(false);
  FbSelecting = false;
}

QRect TzkLegendTree::StateIconRect(const QTreeWidgetItem *node) const {
  const QRect r = node ? visualItemRect(node) : QRect();
  if (r.isEmpty()) return {};
  return {r.left(), r.top(), kStateWidth, r.height()};
}

QRect TzkLegendTree::IconRect(const QTreeWidgetItem *node) const {
  const QRect r = node ? visualItemRect(node) : QRect();
  if (r.isEmpty()) return {};
  return {r.left() + kStateWidth, r.top(), iconSize().width() > 0 ? iconSize().width() + 4 : 20, r.height()};
}

THitTests TzkLegendTree::HitTest(const QPoint &pos) const {
  QTreeWidgetItem *node = itemAt(pos);
  if (!node) return htNowhere;
  const QRect item = visualItemRect(node);
  if (pos.x() < item.left()) return htOnIndent;
  if (StateIconRect(node).contains(pos)) return htOnStateIcon;
  const QRect icon = IconRect(node);
  if (!node->icon(0).isNull() && icon.contains(pos)) return htOnIcon;
  const int textLeft = node->icon(0).isNull() ? item.left() + kStateWidth : icon.right() + 1;
  const int textRight = textLeft + fontMetrics().horizontalAdvance(node->text(0)) + 8;
  return pos.x() <= textRight ? htOnItem : htOnRight;
}

void TzkLegendTree::mousePressEvent(QMouseEvent *event) {
  FLegend->TreeMouseDown(event->button(), event->position().toPoint());
  // A right press keeps the selection the legend made, for the popup menu.
  if (event->button() != Qt::RightButton) QTreeWidget::mousePressEvent(event);
}

void TzkLegendTree::mouseReleaseEvent(QMouseEvent *event) {
  QTreeWidget::mouseReleaseEvent(event);
  FLegend->TreeMouseUp(event->button(), event->position().toPoint());
}

void TzkLegendTree::dragEnterEvent(QDragEnterEvent *event) {
  if (FLegend->TreeDragOver(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TzkLegendTree::dragMoveEvent(QDragMoveEvent *event) {
  QTreeWidget::dragMoveEvent(event);  // scrolls near the edges
  if (FLegend->TreeDragOver(event->source())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TzkLegendTree::dropEvent(QDropEvent *event) {
  if (!FLegend->TreeDragOver(event->source())) {
    event->ignore();
    return;
  }
  FLegend->TreeDragDrop(event->position().toPoint());
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// ---------------------------------------------------------------------------------------------
// Construction

// The legend's steps as models of earlier folders reach them (core/zkLegendSteps.h).
class TzkLegendStepsOfLegend : public TzkLegendSteps, public TzkGPSCollarLegend {
public:
  explicit TzkLegendStepsOfLegend(TzkLegend &Legend) : FLegend(Legend) {}
  QTreeWidgetItem *FindNode(const QString &sText) override {
    for (QTreeWidgetItem *node : FLegend.Nodes())
      if (node != FLegend.FirstNode() && node->text(0) == sText) return node;
    return nullptr;
  }
  QTreeWidgetItem *AddGroup(const QString &sText) override { return AddGroupAt(FLegend.FirstNode(), sText); }
  QTreeWidgetItem *AddGroupAt(QTreeWidgetItem *ParentNode, const QString &sText) override {
    if (ParentNode) {
      ParentNode->treeWidget()->clearSelection();
      ParentNode->setSelected(true);
    }
    QTreeWidgetItem *node = FLegend.AddGroup();
    if (!node) return nullptr;
    // The group gets its text here, not from the user: the editor AddGroup opens goes unused.
    // The view's closeEditor slot is protected; its delegate's signal reaches it.
    if (QTreeWidget *tree = node->treeWidget())
      for (QLineEdit *editor : tree->viewport()->findChildren<QLineEdit *>())
        emit tree->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    node->setText(0, sText);
    return node;
  }
  QTreeWidgetItem *AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode, const QString &sCaption) override {
    QTreeWidgetItem *node = FLegend.AddThemeSingle(sPath, ParentNode);
    if (!node) return nullptr;
    if (TGIS_Layer *layer = TzkLegend::NodeLayer(node)) {
      layer->SetActive(true);
      layer->SetCaption(sCaption);
    }
    node->setText(0, sCaption);
    return node;
  }
  QTreeWidgetItem *AddLayer(std::unique_ptr<TGIS_Layer> Layer, QTreeWidgetItem *ParentNode) override {
    return FLegend.AddThemeSingle(std::move(Layer), ParentNode);
  }
  void DeleteFromLegend(const QString &sPath) override { FLegend.DeleteFromLegend(sPath); }
  void Refresh() override { FLegend.Refresh(); }
  // The collar files window's steps.
  QTreeWidget *Tree() override { return FLegend.Tree(); }
  QTreeWidgetItem *AddFile(const QString &sPath, QTreeWidgetItem *ParentNode) override {
    return FLegend.AddThemeSingle(sPath, ParentNode);
  }
  TGIS_Layer *LayerOf(QTreeWidgetItem *Node) override { return TzkLegend::NodeLayer(Node); }
  QTreeWidgetItem *AddFolder(const QString &sDir, QTreeWidgetItem *ParentNode, bool bShowSplash) override {
    return FLegend.AddThemesDirectory(sDir, ParentNode, bShowSplash);
  }
  void DeleteSelected() override { FLegend.DeleteThemes(); }

private:
  TzkLegend &FLegend;
};

TzkLegend::TzkLegend(QWidget *Owner, TzkDefs *Defs) : QObject(Owner), FDefs(Defs) {
  auto *tree = new TzkLegendTree(Owner, this);
  FTree = tree;
  FTreeAlive = tree;
  if (FDefs) zkDefsWindows(FDefs).SetTree(FTree);
  connect(FTree, &QTreeWidget::itemCollapsed, this, &TzkLegend::TreeCollapsed);
  connect(FTree, &QTreeWidget::itemExpanded, this, &TzkLegend::TreeExpanded);

  FPopUpMenu = Named(new QMenu(Owner), "pmLegend");
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    PopUpMenuPopup();
    if (!FPopUpMenu->isEmpty()) FPopUpMenu->popup(FTree->viewport()->mapToGlobal(pos));
  });

  connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) { TreeDblClick(); });

  new TzkLegendWindows(this);
  if (FDefs) FDefs->OnDeleteFromLegend = [this](const QString &Path) { DeleteFromLegend(Path); };
  if (FDefs) FDefs->OnLegendRefresh = [this] { Refresh(); };
  if (FDefs) FDefs->OnAddThemeMiscLayer = [this](std::unique_ptr<TGIS_Layer> lay) { AddThemeMiscLayer(std::move(lay)); };
  FLegendSteps = std::make_unique<TzkLegendStepsOfLegend>(*this);
  if (FDefs) FDefs->SetLegendSteps(FLegendSteps.get());
  FProject = std::make_unique<TzkProject>(this, FDefs);
}

TzkLegend::~TzkLegend() {
  // The recently used list is written while the definitions object is still there.
  FProject.reset();
  delete FGPSImpExp.data();
  for (QWidget *frm : ToolWindows()) delete frm;
  delete FTimeSerie.data();
  if (FDefs) {
    if (zkDefsWindows(FDefs).Tree() == FTree) zkDefsWindows(FDefs).SetTree(nullptr);
    if (FDefs->LegendObject() == this) FDefs->SetLegendObject(nullptr);
    FDefs->OnDeleteFromLegend = nullptr;
    FDefs->OnLegendRefresh = nullptr;
    FDefs->OnAddThemeMiscLayer = nullptr;
    if (FDefs->LegendSteps() == FLegendSteps.get()) FDefs->SetLegendSteps(nullptr);
  }
  // The nodes must not point to the layers freed with the legend.
  if (FTreeAlive) FTreeAlive->clear();
}

// ---------------------------------------------------------------------------------------------
// Nodes

TGIS_Layer *TzkLegend::NodeLayer(const QTreeWidgetItem *node) {
  return node ? TGIS_LayerHandle::FromVariant(node->data(0, kLayerRole)).Layer() : nullptr;
}

void TzkLegend::NodeLayerSet(QTreeWidgetItem *node, TGIS_Layer *layer) {
  if (!node) return;
  if (layer)
    node->setData(0, kLayerRole, layer->Handle().ToVariant());
  else
    node->setData(0, kLayerRole, QVariant());
}

TGIS_LayerWMSSubLayer *TzkLegend::NodeSubLayer(const QTreeWidgetItem *node) {
  const QVariant v = node ? node->data(0, kSubLayerRole) : QVariant();
  if (!v.isValid()) return nullptr;
  const auto ref = v.value<TzkLegendSubLayerRef>();
  const auto *service = ref.Service.As<TGIS_LayerWMS>();
  if (!service) return nullptr;
  const auto &subs = service->SubLayers();
  const auto same = [&ref](const std::unique_ptr<TGIS_LayerWMSSubLayer> &sub) {
    return sub->Name() == ref.Name && (!ref.Name.isEmpty() || sub->Caption() == ref.Caption);
  };
  if (ref.Index >= 0 && ref.Index < int(subs.size()) && same(subs[size_t(ref.Index)]))
    return subs[size_t(ref.Index)].get();
  const auto it = std::find_if(subs.begin(), subs.end(), same);
  return it == subs.end() ? nullptr : it->get();
}

void TzkLegend::NodeSubLayerSet(QTreeWidgetItem *node, TGIS_LayerWMSSubLayer *sub) {
  if (!node) return;
  TGIS_LayerWMS *service = sub ? sub->Layer() : nullptr;
  if (!service) {
    node->setData(0, kSubLayerRole, QVariant());
    return;
  }
  const auto &subs = service->SubLayers();
  const auto it = std::find_if(subs.begin(), subs.end(), [sub](const auto &s) { return s.get() == sub; });
  const TzkLegendSubLayerRef ref{service->Handle(), int(it - subs.begin()), sub->Name(), sub->Caption()};
  node->setData(0, kSubLayerRole, QVariant::fromValue(ref));
}

int TzkLegend::NodeStateIndex(const QTreeWidgetItem *node) {
  const QVariant v = node ? node->data(0, kStateRole) : QVariant();
  return v.isValid() ? v.toInt() : -1;
}

int TzkLegend::NodeImageIndex(const QTreeWidgetItem *node) {
  const QVariant v = node ? node->data(0, kImageRole) : QVariant();
  return v.isValid() ? v.toInt() : -1;
}

void TzkLegend::NodeImageIndexSet(QTreeWidgetItem *node, int index) {
  if (node) node->setData(0, kImageRole, index);
}

std::vector<QTreeWidgetItem *> TzkLegend::Nodes() const {
  std::vector<QTreeWidgetItem *> nodes;
  if (!FTree) return nodes;
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) collectNodes(FTree->topLevelItem(i), nodes);
  return nodes;
}

QTreeWidgetItem *TzkLegend::FirstNode() const {
  return FTree && FTree->topLevelItemCount() > 0 ? FTree->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *TzkLegend::RootNode(TzkDefs *Defs) {
  if (QTreeWidgetItem *root = FirstNode()) return root;
  zkDefsWindows(Defs).TreeSetInitial();
  return FirstNode();
}

int TzkLegend::LayerNodeCount(const TGIS_Layer *layer) const {
  if (!layer) return 0;
  int count = 0;
  for (QTreeWidgetItem *node : Nodes())
    if (NodeLayer(node) == layer) ++count;
  return count;
}

bool TzkLegend::HoldsLayer(const TGIS_Layer *layer) const {
  return std::any_of(FLayersHeld.begin(), FLayersHeld.end(), [layer](const auto &l) { return l.get() == layer; });
}

void TzkLegend::LayerFree(TGIS_Layer *layer) {
  if (!layer) return;
  // A layer is either the map's, which frees it as it lets go of it, or still the legend's.
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (viewer && viewer->IndexOf(layer) >= 0) {
    (void)viewer->Remove(layer);
    return;
  }
  auto it = std::find_if(FLayersHeld.begin(), FLayersHeld.end(), [layer](const auto &l) { return l.get() == layer; });
  if (it != FLayersHeld.end()) FLayersHeld.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Overridable operations



QTreeWidgetItem *TzkLegend::AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode) {
  if (!ParentNode) return nullptr;
  CheckLocalPath(sPath);
  const QString ext = QFileInfo(sPath).suffix().toLower();
  std::unique_ptr<TGIS_Layer> layer = ext == QLatin1String("qgs") ? nullptr : LayerOfFile(sPath);
  if (!layer) return nullptr;
  layer->Open();  // its errors reach the caller, which still owns nothing
  layer->SetCaption(QFileInfo(sPath).fileName());
  return AddThemeSingle(std::move(layer), ParentNode);
}

QTreeWidgetItem *TzkLegend::AddThemeSingle(TGIS_Layer *Layer, QTreeWidgetItem *ParentNode) {
  if (!Layer || !ParentNode) return nullptr;
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (!HoldsLayer(Layer) && !(viewer && viewer->IndexOf(Layer) >= 0)) FLayersHeld.emplace_back(Layer);
  std::erase(FLayersRefusalTold, Layer->Handle());
  auto *node = new QTreeWidgetItem(QStringList{Layer->Caption()});
  if (NodeLayer(ParentNode)) {
    QTreeWidgetItem *parent = ParentNode->parent();
    insertNode(FTree, parent, indexInParent(FTree, ParentNode) + 1, node);
  } else {
    ParentNode->addChild(node);
  }
  NodeLayerSet(node, Layer);
  Layer->SetActive(false);
  subLayerNodes(node);
  return node;
}

QTreeWidgetItem *TzkLegend::AddThemeSingle(std::unique_ptr<TGIS_Layer> Layer, QTreeWidgetItem *ParentNode) {
  if (!Layer || !ParentNode) return nullptr;
  return AddThemeSingle(Layer.release(), ParentNode);
}

bool TzkLegend::CloseIsPossible() {
  TzkForms *forms = FDefs ? FDefs->Forms() : nullptr;
  return forms ? forms->CanClose() : true;
}

void TzkLegend::Close() { Close(nullptr); }

void TzkLegend::Close(QWidget *frmKeepOpen) {
  FbCopyRightLayerExists = false;
  // The registry releases its windows but the one that asked.
  if (TzkForms *forms = FDefs ? FDefs->Forms() : nullptr) {
    if (FTimeSerie && FTimeSerie->FForm) forms->Delete(FTimeSerie->FForm);
    forms->ReleaseAll(frmKeepOpen);
  }
  // The tool windows go, the GPS window stays.
  auto freeWindow = [frmKeepOpen](auto &field) {
    auto *frm = field.data();
    field = nullptr;
    if (frm != frmKeepOpen) delete frm;
  };
  freeWindow(FMeasure);
  freeWindow(FImgGeoRef);
  if (TzkTimeSerie *ts = FTimeSerie.data()) {
    FTimeSerie = nullptr;
    delete ts;
  }
  freeWindow(FfrmGPSCollar);
  freeWindow(FfrmFeatureSelection);
  SetSameByarFormVisible(false);
  if (FDefs) FDefs->SetShapeSelected(nullptr);
  if (TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr) {
    FLayerBackgrounds.Clear();
    viewer->Close();
  }
  FLayersHeld.clear();
  FLayersRefusalTold.clear();
  if (TzkGISCursor *cursor = zkGISCursor(FDefs)) cursor->ReSet();
  // A word on the map just emptied ("Projektet sparat i ...") no longer holds.
  FProject->StatusBarSay(QString());
  if (FDefs && zkDefsWindows(FDefs).Tree() == FTree)
    zkDefsWindows(FDefs).TreeSetInitial();
  else if (FTree)
    FTree->clear();
  TreeRefresh();
}

void TzkLegend::DeleteThemes() {
  if (!FTree) return;
  std::vector<QTreeWidgetItem *> nodesToDelete;
  std::vector<TGIS_Layer *> layersToFree;
  QTreeWidgetItem *first = FirstNode();

  std::function<void(QTreeWidgetItem *)> groupCollect;
  const std::function<void(QTreeWidgetItem *)> collectLayerNode = [&](QTreeWidgetItem *node) {
    // The nodes below a layer node go with it, and so do their layers: none may stay in the map
    // without a node to reach it by.
    for (int i = 0; i < node->childCount(); ++i) {
      QTreeWidgetItem *child = node->child(i);
      if (NodeLayer(child))
        collectLayerNode(child);
      else
        groupCollect(child);
    }
    TGIS_Layer *layer = NodeLayer(node);
    // The data is cleared at once, so of two nodes that hold one layer the second frees it.
    NodeLayerSet(node, nullptr);
    if (LayerNodeCount(layer) == 0 && std::find(layersToFree.begin(), layersToFree.end(), layer) == layersToFree.end())
      layersToFree.push_back(layer);
    nodesToDelete.push_back(node);
  };
  groupCollect = [&](QTreeWidgetItem *group) {
    for (int i = 0; i < group->childCount(); ++i) {
      QTreeWidgetItem *child = group->child(i);
      if (NodeLayer(child))
        collectLayerNode(child);
      else
        groupCollect(child);
    }
    if (group != first) nodesToDelete.push_back(group);
  };

  for (QTreeWidgetItem *node : Nodes()) {
    if (!node->isSelected()) continue;
    if (std::find(nodesToDelete.begin(), nodesToDelete.end(), node) != nodesToDelete.end()) continue;
    if (NodeLayer(node))
      collectLayerNode(node);
    else
      groupCollect(node);
  }
  // Children come before their groups, so each node is deleted once.
  for (QTreeWidgetItem *node : nodesToDelete) delete node;

  for (TGIS_Layer *layer : layersToFree) {
    if (FDefs) {
      TGIS_Shape *shape = FDefs->ShapeSelected();
      TGIS_DataSet *ds = FDefs->GISDataSet();
      if ((shape && shape->Layer() == layer) || (ds && ds->Active() && ds->Layer() == layer))
        FDefs->SetShapeSelected(nullptr);
    }
    LayerFree(layer);
  }
  // The selection window lists layers of the tree: it lists those that are left.
  if (FfrmFeatureSelection && !layersToFree.empty()) FfrmFeatureSelection->LayersRefresh();
  if (!layersToFree.empty()) Refresh();
  if (FTree->topLevelItemCount() == 0) Close();
}

QTreeWidgetItem *TzkLegend::VAZAVEZAAdd(bool bMinBy, bool bRefresh) {
  return zkVAZAVEZAAdd(qobject_cast<QWidget *>(parent()), std::nullopt, bMinBy, bRefresh);
}

void TzkLegend::VAZAVEZAShowForm() {
  zkVAZAVEZAShowForm(qobject_cast<QWidget *>(parent()), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Groups, deleting by path, adding files

QTreeWidgetItem *TzkLegend::AddGroup() {
  if (!FTree) return nullptr;
  QTreeWidgetItem *parent = FTree->selectedItems().value(0, nullptr);
  if (!parent) parent = FirstNode();
  if (parent && NodeLayer(parent)) parent = parent->parent();
  const QString text = FDefs && FDefs->zkControls() ? FDefs->zkControls()->TxtLegendNewGroup : QStringLiteral("Ny grupp");
  auto *node = new QTreeWidgetItem(QStringList{text});
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  if (parent) {
    parent->addChild(node);
    parent->setExpanded(true);
  } else {
    FTree->addTopLevelItem(node);
  }
  node->setExpanded(false);
  FTree->clearSelection();
  FTree->setCurrentItem(node);
  node->setSelected(true);
  FTree->setFocus();
  FTree->editItem(node);
  TreeRefresh();
  return node;
}

void TzkLegend::DeleteFromLegend(const QString &Path) {
  if (!FTree || Path.isEmpty()) return;
  // File names on this system differ by letter case: "Punkter.shp" and "punkter.shp" are two files.
  const auto cleaned = [](const QString &p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); };
  const QString wanted = cleaned(Path);
  for (;;) {
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItem *node : Nodes()) {
      TGIS_Layer *layer = NodeLayer(node);
      if (layer && !layer->Path().isEmpty() && cleaned(layer->Path()) == wanted) {
        found = node;
        break;
      }
    }
    if (!found) return;
    FTree->clearSelection();
    found->setSelected(true);
    DeleteThemes();
    // A node left in place was refused; it is not tried again.
    const std::vector<QTreeWidgetItem *> nodes = Nodes();
    if (std::find(nodes.begin(), nodes.end(), found) != nodes.end()) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Refresh and check states

namespace {

// Notes a layer as told; false when it was told already. Entries of freed layers go.
bool tellOnce(std::vector<TGIS_LayerHandle> &told, TGIS_Layer &layer) {
  std::erase_if(told, [](const TGIS_LayerHandle &h) { return h.Gone(); });
  const TGIS_LayerHandle handle = layer.Handle();
  if (std::find(told.begin(), told.end(), handle) != told.end()) return false;
  told.push_back(handle);
  return true;
}

// Defers the viewer's repaints while the list changes, also when a step throws.
class ViewerLockGuard {
public:
  explicit ViewerLockGuard(TGIS_ViewerWnd *viewer) : viewer_(viewer) { viewer_->Lock(); }
  ~ViewerLockGuard() { viewer_->Unlock(); }
  Q_DISABLE_COPY(ViewerLockGuard)

private:
  TGIS_ViewerWnd *viewer_;
};

// Whether a layer name carries the boundary tag of one sameby: "$SameBy=" and the id, not
// followed by another digit (the tag of sameby 1 is not the one of sameby 105).
bool nameHasSameByTag(const QString &name, int intId) {
  const QString tag = QStringLiteral("$SameBy=%1").arg(intId);
  for (qsizetype at = name.indexOf(tag); at >= 0; at = name.indexOf(tag, at + 1)) {
    const qsizetype end = at + tag.size();
    if (end >= name.size() || !name.at(end).isDigit()) return true;
  }
  return false;
}

}  // namespace

void TzkLegend::Refresh() {
  FbCopyRightLayerExists = false;
  try {
    Refresh2(Refresh1());
  } catch (const Exception &e) {
    // The steps done so far stay; the user is told what stopped the rest.
    FlstRefreshErrors << e.Message();
  }
  refreshErrorsShow();
}

void TzkLegend::refreshErrorsShow() {
  if (FlstRefreshErrors.isEmpty()) return;
  const QString text = FlstRefreshErrors.join(QStringLiteral("\n"));
  FlstRefreshErrors.clear();
  MessageDlgLocalized(text, mtError, {mbOK});
}

bool TzkLegend::Refresh1() {
  bool result = false;
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (!viewer || !FTree) return result;
  const std::vector<QTreeWidgetItem *> nodes = Nodes();
  ViewerLockGuard lock(viewer);
  // The settings files of many layers of few folders: each folder's names are read once.
  const TGIS_FolderListingScope listing;
  // Asked for every node: a set of the map's layers, not a walk of its list each time.
  std::unordered_set<const TGIS_Layer *> inMap(viewer->Layers().begin(), viewer->Layers().end());
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    QTreeWidgetItem *node = *it;
    TGIS_Layer *layer = NodeLayer(node);
    if (!layer) continue;
    layer->SetTag(0);
    if (inMap.count(layer) || !HoldsLayer(layer)) continue;
    if (viewer->IsEmpty()) result = true;
    // A .prj that does not read leaves the system to the digits: the user hears of it once, when
    // the layer enters the map.
    QString prjNotRead;
    try {
      if (!dynamic_cast<TGIS_LayerWMS *>(layer) && FDefs->CoordinateSystems()) {
        const bool noSystem = !layer->CS() || layer->CS()->IsNone() || layer->CS()->Error();
        FDefs->CoordinateSystems()->LayerProjectionSet(*layer);
        if (noSystem) prjNotRead = TzkCoordinateSystem::PrjNotRead(*layer);
      }
    } catch (const Exception &e) {
      FlstRefreshErrors << node->text(0) + QStringLiteral(": ") + e.Message();
    }
    QString base = layer->Name();
    if (base.isEmpty()) base = QFileInfo(layer->Path()).fileName();
    if (base.isEmpty()) base = layer->Caption();
    if (base.isEmpty()) base = node->text(0);
    // Unique even when earlier layers left the viewer and the count came down.
    int n = viewer->Count() + 1;
    while (viewer->Get(base + QStringLiteral(" (%1)").arg(n))) ++n;
    const QString oldName = layer->Name();
    layer->SetName(base + QStringLiteral(" (%1)").arg(n));
    // A caption that only falls back to the name takes the node's text.
    if (layer->Caption() == layer->Name() && !node->text(0).isEmpty()) layer->SetCaption(node->text(0));
    try {
      // A WGS 84 layer never becomes the map's system: the user's comes first.
      const int viewerEpsg = viewer->CS() ? viewer->CS()->EPSG() : 0;
      const int layerEpsg = layer->CS() ? layer->CS()->EPSG() : 0;
      if (viewer->IsEmpty() || (viewerEpsg == 0 && layerEpsg == 4326)) viewer->SetCSByEPSG(FDefs->RefSysEPSG());
      // The map takes the layer over from the legend; a refused one stays the legend's.
      const auto held =
          std::find_if(FLayersHeld.begin(), FLayersHeld.end(), [layer](const auto &l) { return l.get() == layer; });
      viewer->Add(std::move(*held));
      FLayersHeld.erase(held);
    } catch (const Exception &e) {
      // A layer the map refuses stays in the tree, under its own name, and is named to the user
      // once, not at every refresh that tries it again.
      layer->SetName(oldName);
      if (tellOnce(FLayersRefusalTold, *layer)) FlstRefreshErrors << node->text(0) + QStringLiteral(": ") + e.Message();
      continue;
    }
    std::erase(FLayersRefusalTold, layer->Handle());
    inMap.insert(layer);
    if (!prjNotRead.isEmpty())
      FlstRefreshErrors << node->text(0) + QStringLiteral(": referenssystemet lästes inte (%1); skiktet visas i EPSG:%2")
                                               .arg(prjNotRead)
                                               .arg(layer->CS() ? layer->CS()->EPSG() : 0);
    // Told as the layer comes in: otherwise the user learns of them only when a save is refused.
    if (const auto *ogr = dynamic_cast<const TGIS_LayerOGR *>(layer); ogr && ogr->UnreadableFeatures() > 0)
      FlstRefreshErrors << GisRSArgs(u"GIS_RS_INFO_UNREADFEATURES", {layer->Path(), QString::number(ogr->UnreadableFeatures())});
    try {
      FDefs->AssignLayerProp(QString(), layer);  // a broken settings file leaves the default look
    } catch (const Exception &e) {
      FlstRefreshErrors << node->text(0) + QStringLiteral(": ") + e.Message();
    }
    if (!node->text(0).isEmpty())
      layer->SetCaption(node->text(0));
    else
      node->setText(0, layer->Caption());
  }
  return result;
}

void TzkLegend::Refresh2(bool bFullExtent) {
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (!viewer || !FTree) {
    TreeRefresh();
    refreshErrorsShow();
    return;
  }
  RefreshAutoSort();
  TGIS_Extent visible = viewer->VisibleExtent();
  if (!viewer->CS() || viewer->CS()->EPSG() == 0) viewer->SetCSByEPSG(FDefs->RefSysEPSG());

  const std::vector<QTreeWidgetItem *> nodes = Nodes();
  const bool copyRightCheck = FDefs->CopyRightMapsShow();
  QStringList licensed;
  if (copyRightCheck && FDefs->Env()) {
    const QString kartData = QDir::fromNativeSeparators(FDefs->Env()->DataRoot());
    const QString root = kartData.endsWith('/') ? kartData : kartData + '/';
    for (const char *folder : {"Bakgrund", "BlåKartan", "HojdKurv"})
      licensed << root + QStringLiteral("KartData/") + QString::fromUtf8(folder);
  }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    TGIS_Layer *layer = NodeLayer(*it);
    if (!layer) continue;
    layer->SetCaption((*it)->text(0));
    layer->SetHideFromLegend(!ShowLayerInLegend(layer));
    if (copyRightCheck && layer->Active() && !FbCopyRightLayerExists) {
      const QString path = QDir::fromNativeSeparators(layer->Path());
      FbCopyRightLayerExists = std::any_of(licensed.begin(), licensed.end(), [&path](const QString &prefix) {
        return path.startsWith(prefix, Qt::CaseInsensitive);
      });
    }
  }

  // The first layer of an empty map shows the current sameby's border when the tree holds it.
  if (bFullExtent) {
    const TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
    if (const TzkSameBy *by = byar ? byar->CurrentBy() : nullptr) {
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto *border = dynamic_cast<TGIS_LayerVector *>(NodeLayer(*it));
        if (!border || !nameHasSameByTag(border->Name(), by->IntId())) continue;
        const TGIS_Extent e = LayerExtent(border);
        // A border without shapes would leave the map at the first layer: show all instead.
        if (!e.IsEmpty()) {
          visible = e;
          bFullExtent = false;
        }
        break;
      }
    }
  }
  TreeRefresh();
  if (bFullExtent)
    viewer->FullExtent();
  else if (!TzkExtents::SameExtent(viewer->VisibleExtent(), visible))
    viewer->SetVisibleExtent(visible);
  viewer->InvalidateWholeMap();
  refreshErrorsShow();
}

// The drawing order: ranks by kind, within a kind a node higher in the tree above a lower one;
// the viewer paints its list first to last, bottom up.
void TzkLegend::RefreshAutoSort() {
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (!viewer || !FTree) return;
  for (int i = 0; i < viewer->Count(); ++i) viewer->Items(i)->SetTag(-1);
  const std::vector<QTreeWidgetItem *> nodes = Nodes();
  int count = int(nodes.size());
  const auto shapeType = [](const TGIS_Layer *l) {
    auto *v = dynamic_cast<const TGIS_LayerVector *>(l);
    return v ? v->DefaultShapeType() : TGIS_ShapeType::Unknown;
  };
  // The nodes' layers in the map, lowest place first, found once for all the kinds below. A
  // layer is ranked once, at the node that places it, so that a second node elsewhere in the
  // tree cannot undo the order the user gave it.
  const std::unordered_set<const TGIS_Layer *> inMap(viewer->Layers().begin(), viewer->Layers().end());
  const std::unordered_map<const TGIS_Layer *, const QTreeWidgetItem *> placedAt = PlacingNodes();
  std::vector<TGIS_Layer *> ranked;
  ranked.reserve(placedAt.size());
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (TGIS_Layer *layer = NodeLayer(*it); layer && inMap.count(layer) && placedAt.at(layer) == *it) ranked.push_back(layer);
  const auto rank = [&](const std::function<bool(const TGIS_Layer *)> &matches) {
    for (TGIS_Layer *layer : ranked)
      if (matches(layer)) layer->SetTag(count--);
  };
  rank([](const TGIS_Layer *l) { return dynamic_cast<const TGIS_LayerWebTiles *>(l) != nullptr; });
  rank([](const TGIS_Layer *l) { return l->Tag() == -1 && dynamic_cast<const TGIS_LayerPixel *>(l) && !dynamic_cast<const TGIS_LayerWMS *>(l); });
  rank([](const TGIS_Layer *l) { return l->Tag() == -1 && dynamic_cast<const TGIS_LayerPixel *>(l); });
  rank([&](const TGIS_Layer *l) { return shapeType(l) == TGIS_ShapeType::Polygon; });
  rank([&](const TGIS_Layer *l) { return shapeType(l) == TGIS_ShapeType::Arc; });
  // The overlay lies over the lines and under the points; it is in the viewer, not in the tree.
  if (TGIS_Layer *fast = FLayerWMSVidezizozaFastLM.Layer()) fast->SetTag(count--);
  rank([&](const TGIS_Layer *l) { return shapeType(l) == TGIS_ShapeType::Point; });
  int background = int(nodes.size()) + 100;
  for (int i = viewer->Count() - 1; i >= 0; --i) {
    TGIS_Layer *layer = viewer->Items(i);
    if (layer->Tag() == -1 && FLayerBackgrounds.AmIBackgroundLayer(layer)) layer->SetTag(background--);
  }
  TMyLayerList(*viewer).Sort();
}

bool TzkLegend::ShowLayerInLegend(const TGIS_Layer *lay) {
  if (!lay || !lay->Active()) return false;
  if (dynamic_cast<const TGIS_LayerVector *>(lay)) {
    const TGIS_ParamsList *list = lay->ParamsList();
    for (int i = 0; list && i < list->Count(); ++i) {
      const auto *s = dynamic_cast<const TGIS_ParamsSectionVector *>(&list->Items(i));
      if (s && (s->Area.ShowLegend || s->Line.ShowLegend || s->Marker.ShowLegend || s->Labels.ShowLegend)) return true;
    }
    return false;
  }
  if (const auto *pixel = dynamic_cast<const TGIS_LayerPixel *>(lay)) return pixel->PixelParams().ShowLegend;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Extents

TGIS_Extent TzkLegend::LayerExtent(TGIS_Layer *lay) const {
  if (!lay) return GisNoWorld();
  TGIS_Extent e = lay->Extent();
  auto *vector = dynamic_cast<TGIS_LayerVector *>(lay);
  const TGIS_ParamsList *list = lay->ParamsList();
  if (vector && list && (!vector->Scope().isEmpty() || list->Count() != 1 || !list->Items(0).Query.isEmpty())) {
    e = GisNoWorld();
    for (int i = 0; i < list->Count(); ++i) {
      const QString query = list->Items(i).Query;
      for (TGIS_Shape *shp : vector->Loop(vector->Extent(), query))
        if (!shp->IsHidden()) e = GisMaxExtent(e, shp->Extent());
      if (query.isEmpty()) break;  // this section took every shape
    }
  }
  const TGIS_ViewerBase *viewer = lay->Viewer();
  if (e.IsEmpty() || !viewer || !viewer->CS() || !lay->CS()) return e;
  const auto &lcs = lay->CS();
  const auto &vcs = viewer->CS();
  if (lcs->IsNone() || lcs->Error() || vcs->IsNone() || vcs->Error() || lcs == vcs || lcs->IsSame(*vcs)) return e;
  try {
    return lcs->ExtentToCS(*vcs, e);
  } catch (const Exception &) {
    return GisNoWorld();  // an extent that cannot be converted is left out of every union
  }
}

TGIS_Extent TzkLegend::GroupExtent(QTreeWidgetItem *GroupNode) const {
  TGIS_Extent e = GisNoWorld();
  if (!GroupNode) return e;
  for (int i = 0; i < GroupNode->childCount(); ++i) {
    QTreeWidgetItem *child = GroupNode->child(i);
    TGIS_Layer *layer = NodeLayer(child);
    e = GisMaxExtent(e, layer ? LayerExtent(layer) : GroupExtent(child));
  }
  return e;
}

TGIS_Extent TzkLegend::SelectedExtent() const {
  TGIS_Extent e = GisNoWorld();
  for (QTreeWidgetItem *node : Nodes()) {
    if (!node->isSelected()) continue;
    TGIS_Layer *layer = NodeLayer(node);
    e = GisMaxExtent(e, layer ? LayerExtent(layer) : GroupExtent(node));
  }
  return e;
}

void TzkLegend::SelectedThemesScaleClick(QObject *) {
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  const TGIS_Extent e = SelectedExtent();
  if (!viewer || TzkExtents::SameExtent(e, GisNoWorld())) return;
  viewer->SetVisibleExtent(e);
  viewer->InvalidateWholeMap();
}

void TzkLegend::RefreshExtent() {
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (!viewer) return;
  const TGIS_Extent e = viewer->VisibleExtent();
  if (e.XMin == 0 || e.YMax == 0) viewer->FullExtent();
}

void TzkLegend::FullExtent() {
  if (TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr) viewer->FullExtent();
}

void TzkLegend::CopyRightShow(int PageWidth, int PageHeight, QPainter &Canvas) const {
  if (!FbCopyRightLayerExists || !FDefs) return;
  const QString text = FDefs->CopyRightMapsText();
  Canvas.save();
  QFont font = Canvas.font();
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  Canvas.setFont(font);
  const QFontMetrics fm(font, Canvas.device());
  const int w = fm.horizontalAdvance(text);
  const int h = fm.height();
  const QRect r((PageWidth - w) / 2, PageHeight - h, w, h);
  Canvas.setPen(QPen(Qt::black, 0));
  Canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  Canvas.drawRect(r);
  Canvas.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  Canvas.restore();
}

void TMyLayerList::Sort() {
  std::vector<TGIS_Layer *> order = FViewer.Layers();
  std::stable_sort(order.begin(), order.end(), [](const TGIS_Layer *l, const TGIS_Layer *r) { return Compare(l, r) < 0; });
  for (int i = 0; i < int(order.size()); ++i) FViewer.Move(order[size_t(i)], i);
}

int TMyLayerList::Compare(const TGIS_Layer *Left, const TGIS_Layer *Right) {
  if (Left->CachedPaint() == Right->CachedPaint()) return Right->Tag() - Left->Tag();
  return Left->CachedPaint() ? -1 : 1;
}

void TzkLegend::TreeRefresh() {
  if (!FTree) return;
  const auto setImage = [this](QTreeWidgetItem *node, int index) {
    if (NodeImageIndex(node) == index) return;
    node->setData(0, kImageRole, index);
    node->setIcon(0, legendImage(FDefs, index));
  };
  const auto setState = [](QTreeWidgetItem *node, int index) {
    const bool mirrored = index == liChecked || index == liUnchecked || index == liMixed;
    const Qt::CheckState check = index == liChecked ? Qt::Checked : index == liUnchecked ? Qt::Unchecked : Qt::PartiallyChecked;
    // A node as it should be is left alone: each change tells the tree's view, for every node at every refresh.
    if (node->data(0, kStateRole) == QVariant(index) && (!mirrored || node->checkState(0) == check) &&
        !(node->flags() & Qt::ItemIsUserCheckable))
      return;
    node->setData(0, kStateRole, index);
    // Mirrored for the readers of the tree (the project file writes a node's state).
    if (index == liChecked)
      node->setCheckState(0, Qt::Checked);
    else if (index == liUnchecked)
      node->setCheckState(0, Qt::Unchecked);
    else if (index == liMixed)
      node->setCheckState(0, Qt::PartiallyChecked);
    node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
  };
  for (QTreeWidgetItem *node : Nodes()) {
    if (TGIS_Layer *layer = NodeLayer(node)) {
      setState(node, layer->Active() ? liChecked : liUnchecked);
      setImage(node, liLayer);
    } else if (TGIS_LayerWMSSubLayer *sub = NodeSubLayer(node)) {
      setState(node, sub->Active() ? liChecked : liUnchecked);
      setImage(node, liLayer);
    } else {
      setImage(node, node->isExpanded() ? liGroupExpanded : liGroupCollapsed);
    }
  }
  const std::function<void(QTreeWidgetItem *)> groupState = [&](QTreeWidgetItem *group) {
    int checked = 0, unchecked = 0;
    for (int i = 0; i < group->childCount(); ++i) {
      QTreeWidgetItem *child = group->child(i);
      if (!NodeLayer(child) && !NodeSubLayer(child)) groupState(child);
      const int s = NodeStateIndex(child);
      if (s == liChecked) ++checked;
      if (s == liUnchecked) ++unchecked;
    }
    const int count = group->childCount();
    setState(group, count == 0 ? liUnchecked : checked == count ? liChecked : unchecked == count ? liUnchecked : liMixed);
  };
  for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    if (!NodeLayer(FTree->topLevelItem(i))) groupState(FTree->topLevelItem(i));
  if (QTreeWidgetItem *first = FirstNode()) first->setData(0, kStateRole, int(liRoot));
}

void TzkLegend::GroupCheck(QTreeWidgetItem *node, bool bActive) {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem *child = node->child(i);
    if (TGIS_Layer *layer = NodeLayer(child)) {
      layer->SetActive(bActive);
      child->setData(0, kStateRole, bActive ? int(liChecked) : int(liUnchecked));
    } else {
      GroupCheck(child, bActive);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Tree events

void TzkLegend::TreeMouseDown(Qt::MouseButton Button, const QPoint &pos) {
  auto *tree = dynamic_cast<TzkLegendTree *>(FTree);
  FTreeHit = tree ? tree->HitTest(pos) : htNowhere;
  if (Button != Qt::RightButton) return;
  QTreeWidgetItem *node = FTree->itemAt(pos);
  if (node && !node->isSelected()) {
    FTree->clearSelection();
    FTree->setCurrentItem(node);
    node->setSelected(true);
  }
}

void TzkLegend::TreeMouseUp(Qt::MouseButton, const QPoint &pos) {
  auto *tree = dynamic_cast<TzkLegendTree *>(FTree);
  FTreeHit = tree ? tree->HitTest(pos) : htNowhere;
  if (FTreeHit & htOnStateIcon) {
    if (QTreeWidgetItem *node = FTree->itemAt(pos)) {
      if (TGIS_Layer *layer = NodeLayer(node))
        layer->SetActive(!layer->Active());
      else if (TGIS_LayerWMSSubLayer *sub = NodeSubLayer(node))
        sub->SetActive(!sub->Active());  // the next paint asks the service for the new set
      else if (node != FirstNode())
        GroupCheck(node, NodeStateIndex(node) == liUnchecked);
    }
    notifyOpenWindows();
    Refresh();
  }
  if (TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr) viewer->InvalidateWholeMap();
}

void TzkLegend::notifyOpenWindows() {
  TzkForms *forms = FDefs ? FDefs->Forms() : nullptr;
  if (!forms) return;
  std::vector<QPointer<QWidget>> windows;
  for (int i = 0; i < forms->Count(); ++i) windows.emplace_back(forms->ItemsGet(i)->Form());
  // Open windows re-read the layers through their activation handler.
  for (const QPointer<QWidget> &frm : windows) {
    if (!frm || !frm->isVisible()) continue;
    if (auto *activate = dynamic_cast<TzkFormActivate *>(frm.data())) activate->FormActivate(FTree);
  }
}

void TzkLegend::TreeCollapsed(QTreeWidgetItem *node) {
  if (!node || NodeLayer(node)) return;
  node->setData(0, kImageRole, int(liGroupCollapsed));
  node->setIcon(0, legendImage(FDefs, liGroupCollapsed));
}

void TzkLegend::TreeExpanded(QTreeWidgetItem *node) {
  if (!node || NodeLayer(node)) return;
  node->setData(0, kImageRole, int(liGroupExpanded));
  node->setIcon(0, legendImage(FDefs, liGroupExpanded));
}

bool TzkLegend::NodeOrdersLayer(const QTreeWidgetItem *) const { return true; }

std::unordered_map<const TGIS_Layer *, const QTreeWidgetItem *> TzkLegend::PlacingNodes() const {
  std::unordered_map<const TGIS_Layer *, std::pair<const QTreeWidgetItem *, bool>> placed;  // by an ordering node
  for (const QTreeWidgetItem *node : Nodes()) {
    const TGIS_Layer *layer = NodeLayer(node);
    if (!layer) continue;
    const bool orders = NodeOrdersLayer(node);
    auto [it, first] = placed.try_emplace(layer, node, orders);
    if (!first && orders && !it->second.second) it->second = {node, true};
  }
  std::unordered_map<const TGIS_Layer *, const QTreeWidgetItem *> nodes;
  nodes.reserve(placed.size());
  for (const auto &[layer, at] : placed) nodes.emplace(layer, at.first);
  return nodes;
}

QString TzkLegend::NodeMoveRefused(const QTreeWidgetItem *, const QTreeWidgetItem *) const { return {}; }

QString TzkLegend::TxtSubLayerNoTarget() {
  return QStringLiteral("Inget kan flyttas till <%1>: ett underskikt hör till sin karttjänst.");
}

bool TzkLegend::TreeDragOver(QObject *Source) const { return qobject_cast<QTreeView *>(Source) != nullptr; }

void TzkLegend::TreeDblClick() { ThemeProperties(); }

void TzkLegend::TreeDragDrop(const QPoint &pos) {
  if (!FTree) return;
  const QList<QTreeWidgetItem *> selected = FTree->selectedItems();
  if (selected.isEmpty()) return;
  QTreeWidgetItem *target = FTree->itemAt(pos);
  QStringList refusals;
  auto *tree = dynamic_cast<TzkLegendTree *>(FTree);
  FTreeHit = tree ? tree->HitTest(pos) : htNowhere;
  if (target && (FTreeHit & (htOnItem | htOnIcon | htOnIndent))) {
    const bool childMode = NodeLayer(target) == nullptr;
    // The sub-layers of a service are the service's own: a node dropped in among them would go
    // with the service unseen.
    const bool subLayerTarget = NodeSubLayer(target) != nullptr;
    const TzkControlsTexts *texts = FDefs ? FDefs->zkControls() : nullptr;
    // Beside a layer the nodes go one after the other, so that they keep the selection's order.
    QTreeWidgetItem *after = target;
    for (QTreeWidgetItem *node : selected) {
      // A node cannot go into itself or below itself.
      if (isInside(target, node)) continue;
      if (subLayerTarget) {
        const QString refusal = TxtSubLayerNoTarget().arg(target->text(0));
        if (!refusals.contains(refusal)) refusals << refusal;
        continue;
      }
      // Onto a sibling the user chooses above it or into it, unless one of them is refused:
      // then the other is taken without a question, and with both refused nothing is asked.
      const bool either = childMode && node->parent() != target && node->parent() == target->parent();
      const QString refusedAbove = !childMode || either ? NodeMoveRefused(node, target->parent()) : QString();
      const QString refusedInto = childMode ? NodeMoveRefused(node, target) : QString();
      bool above = !childMode || (either && refusedAbove.isEmpty() && !refusedInto.isEmpty());
      if (either && refusedAbove.isEmpty() && refusedInto.isEmpty()) {
        const QString question = FormatMessage(texts ? texts->TxtLegendMoveGroup : QString(),
                                               {node->text(0), target->text(0), target->text(0)});
        above = MessageDlgLocalized(question, mtConfirmation, {mbYes, mbNo}) == mrYes;
      }
      const QString refusal = above ? refusedAbove : refusedInto;
      if (!refusal.isEmpty()) {
        if (!refusals.contains(refusal)) refusals << refusal;
        continue;
      }
      std::vector<std::pair<QTreeWidgetItem *, bool>> expanded;
      saveExpanded(node, expanded);
      takeNode(FTree, node);
      if (!childMode) {
        insertNode(FTree, after->parent(), indexInParent(FTree, after) + 1, node);
        after = node;
      } else if (above)
        insertNode(FTree, target->parent(), indexInParent(FTree, target), node);
      else
        target->addChild(node);
      for (auto &[n, open] : expanded) n->setExpanded(open);
      node->setSelected(true);
    }
  }
  Refresh();
  // Said after the moves that were made, so that the map behind the message shows them.
  if (!refusals.isEmpty()) MessageDlgLocalized(refusals.join(QLatin1Char('\n')), mtInformation, {mbOK});
}

// ---------------------------------------------------------------------------------------------
// Tool windows

QWidget *TzkLegend::ToolWindowOwner() const { return qobject_cast<QWidget *>(parent()); }

std::vector<QWidget *> TzkLegend::ToolWindows() const {
  std::vector<QWidget *> windows;
  for (QWidget *frm : std::initializer_list<QWidget *>{FGPSImpExp.data(), FMeasure.data(), FImgGeoRef.data(),
                                                     FfrmGPSCollar.data(), FfrmFeatureSelection.data(),
                                                     FfrmSameByar.data()})
    if (frm) windows.push_back(frm);
  return windows;
}

TfrmMeasure *TzkLegend::Measure() {
  if (!FMeasure) {
    FMeasure = new TfrmMeasure(ToolWindowOwner());
    FMeasure->FViewer = FDefs ? FDefs->ViewerWnd() : nullptr;
    FMeasure->OnAddLayer2Legend = [this](TGIS_Layer *Layer, QTreeWidgetItem *ParentNode) {
      return AddThemeSingle(Layer, ParentNode);
    };
  }
  return FMeasure;
}

TfrmImgGeoRef *TzkLegend::ImgGeoRef() {
  if (!FImgGeoRef) {
    FImgGeoRef = new TfrmImgGeoRef(ToolWindowOwner());
    FImgGeoRef->SetViewer(FDefs ? FDefs->ViewerWnd() : nullptr);
    FImgGeoRef->OnAddGroup = [this] { return AddGroup(); };
    FImgGeoRef->OnAddLayer2Legend = [this](const QString &sPath, QTreeWidgetItem *ParentNode) {
      QTreeWidgetItem *node = AddThemeSingle(sPath, ParentNode);
      if (node) NodeLayer(node)->SetActive(true);
      return node;
    };
    // The picture over the map is repainted with every new frame of the map.
    if (TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr)
      connect(viewer, &TGIS_ViewerWnd::FrameDrawn, FImgGeoRef, [this] { ImgGeoRefRefresh(); });
  }
  return FImgGeoRef;
}

void TzkLegend::ImgGeoRefRefresh() {
  if (FImgGeoRef) FImgGeoRef->Refresh();
}

TfrmFeatureSelection *TzkLegend::FeatureSelectionForm() {
  if (!FfrmFeatureSelection) FfrmFeatureSelection = new TfrmFeatureSelection(ToolWindowOwner());
  return FfrmFeatureSelection;
}

void TzkLegend::GPSImpExpClick(QObject *) {
  if (!FGPSImpExp) FGPSImpExp = new TfrmGPS(ToolWindowOwner());
  FGPSImpExp->show();
}

bool TzkLegend::GPSImpExpSelectWP(const TGIS_Point &Pnt) {
  if (!FGPSImpExp || !FGPSImpExp->isVisible()) return false;
  FGPSImpExp->DoSelectWP(Pnt);
  return true;
}

void TzkLegend::GPSCollarLayer(const QStringList &lstFiles) {
  if (!FfrmGPSCollar) {
    FfrmGPSCollar = new TfrmGPSCollarLayers(ToolWindowOwner());
    FfrmGPSCollar->SetLegend(FLegendSteps.get());
  }
  FfrmGPSCollar->AddStrings(lstFiles);
  FfrmGPSCollar->ShowModal();
}

void TzkLegend::GPSImportFromHomePageDownLoad() {
  TfrmFITExp2Shape frm;
  frm.SetLegend(FLegendSteps.get());
  frm.ShowModal();
}

void TzkLegend::TimeSerie() {
  if (!FTimeSerie) {
    FTimeSerie = new TzkTimeSerie(parent());
    if (FDefs && FDefs->Forms() && FTimeSerie->FForm) FDefs->Forms()->Add(FTimeSerie->FForm);
    FTimeSerie->FViewerWnd = FDefs ? FDefs->ViewerWnd() : nullptr;
  }
  if (FTimeSerie->FMode != tsStopped) return;
  if (FTimeSerie->FForm && FTimeSerie->FForm->isVisible())
    FTimeSerie->Hide();
  else
    FTimeSerie->Show();
}

bool TzkLegend::SameByarFormVisible() const { return FfrmSameByar && FfrmSameByar->isVisible(); }

void TzkLegend::SetSameByarFormVisible(bool Value) {
  try {
    if (Value) {
      // The window marks samebyar in the map's boundary layer of all samebyar: it comes first.
      AddByaGranser(true);
      if (!FfrmSameByar) FfrmSameByar = new TfrmSameByar(ToolWindowOwner());
      FfrmSameByar->clbSameByarClick(nullptr);
      FfrmSameByar->show();
      FfrmSameByar->raise();
    } else if (FfrmSameByar) {
      delete FfrmSameByar.data();
    }
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

TfrmGPS *TzkLegend::GPSImpExp() const { return FGPSImpExp.data(); }

TzkTimeSerie *TzkLegend::TimeSerieObject() const { return FTimeSerie.data(); }

void TzkLegend::ProjectOpen() {
  if (!CloseIsPossible()) return;
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  FTree->hide();
  if (viewer) viewer->hide();
  // The tree and the map come back whatever the dialog or the file did.
  struct Reshow {
    TzkLegend *legend;
    TGIS_ViewerWnd *viewer;
    ~Reshow() {
      if (viewer) viewer->show();
      legend->FTree->show();
    }
  } reshow{this, viewer};
  if (!FProject->FileName4Open().isEmpty()) FProject->Open(FTree, viewer, FProject->FileName());
  Refresh();
  RefreshExtent();
}

void TzkLegend::ProjectOpenGroup() {
  if (FProject->FileName4Open().isEmpty()) return;
  FProject->OpenAsGroup(FTree, FDefs ? FDefs->ViewerWnd() : nullptr, FProject->FileName());
  Refresh();
  RefreshExtent();
}

void TzkLegend::ProjectSave() {
  if (FProject->FileName().isEmpty()) {
    ProjectSaveAs();
    return;
  }
  FProject->SaveAs(FTree, FProject->FileName());
  FProject->StatusBarSay(QStringLiteral("Projektet sparat i %1").arg(FProject->FileName()));
}

void TzkLegend::ProjectSaveAs() {
  if (FProject->FileName4SaveAs().isEmpty()) return;
  FProject->SaveAs(FTree, FProject->FileName());
  FProject->StatusBarSay(QStringLiteral("Projektet sparat i %1").arg(FProject->FileName()));
}

void TzkLegend::ProjectSaveAsGroup() {
  if (FProject->FileName4SaveAs().isEmpty()) return;
  FProject->SaveAsGroup(FTree, FProject->FileName());
  FProject->StatusBarSay(QStringLiteral("Projektgruppen sparad i %1").arg(FProject->FileName()));
}

void TzkLegend::ProjectSaveAsInstallation() { FProject->SaveAsInstallation(FTree); }

void TzkLegend::LayerRefSysForm() {
  TzkLayerRefSysForm frm(qobject_cast<QWidget *>(parent()));
  frm.exec();
}
