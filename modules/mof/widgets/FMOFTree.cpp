// The own-themes window's tree: samebys, categories, their points, lines and polygons grouped by
// the categories' grouping levels; the icons that show and switch what the map shows, and the
// selection carried across rebuilds by uid.
#include "modules/mof/widgets/FMOF.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisParams.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"

#include <algorithm>
#include <functional>

#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// What a node carries besides its feature's key: a grouping list is no feature.
constexpr int kRoleNiva = Qt::UserRole + 1;
// Holds the image index last worked out by TreeImagesRefresh. The toggles read it back through
// NodeImage, so they act on the state the icon shows.
constexpr int kRoleImage = Qt::UserRole + 2;

// The values are positions in the imglLegend icon list, so they must follow the order of that list
// and not be renumbered.
enum TzkTreeImage { tiExpanded = 0, tiCollapsed = 1, tiShown = 2, tiHidden = 3, tiPartly = 5, tiPoint = 6, tiLine = 7,
                    tiPolygon = 8, tiNoSection = 9 };

}  // namespace

// Resolves a grouping node to the list below its level by names, since the node keeps no pointer.
// With the path {A, B} it climbs to the container's node, finds A in the container's top list,
// then B among A's children, and returns B's children. A name that no longer matches gives null,
// as does a node without a path.
TzkMOFNivaFeatures *TfrmMOF::nodeNiva(const QTreeWidgetItem *Node) const {
  const QStringList names = Node ? Node->data(0, kRoleNiva).toStringList() : QStringList();
  if (names.isEmpty()) return nullptr;
  // Nested grouping nodes all carry a path, so the first ancestor without one is the container's
  // node.
  const QTreeWidgetItem *up = Node->parent();
  while (up && up->data(0, kRoleNiva).isValid()) up = up->parent();
  auto *c = dynamic_cast<TzkMOFFeaturesAbstract *>(nodeData(up));
  TzkMOFNivaFeatures *level = c ? c->Nivaer() : nullptr;
  for (const QString &name : names) {
    const TzkMOFNivaFeature *entry = nullptr;
    for (int i = 0; level && i < level->Count() && !entry; ++i)
      if (level->ItemsGet(i)->NivaNamn().compare(name, Qt::CaseInsensitive) == 0) entry = level->ItemsGet(i);
    level = entry ? entry->Children() : nullptr;
  }
  return level;
}

TzkFeature *TfrmMOF::nodeDataUp(const QTreeWidgetItem *Node) const {
  // A grouping node stands for the container it groups.
  while (Node && Node->data(0, kRoleNiva).isValid()) Node = Node->parent();
  return nodeData(Node);
}

// Finds the layer by position: the container is compared with the category's three containers, and
// the kind that matches picks the layer. Null when the parent is no category or nothing matches.
TzkMOFLayer *TfrmMOF::containerLayer(const TzkFeature *Container) {
  auto *kat = Container ? dynamic_cast<TzkMOFKategori *>(Container->Parent()) : nullptr;
  for (int iKind = 0; kat && iKind < 3; ++iKind)
    if (TzkMOFPlan::container(kat, iKind) == Container) return TzkMOFPlan::layer(kat, iKind);
  return nullptr;
}

// A node without a stored index reads as 0, the same value as tiExpanded; only a null node gives
// -1.
int TfrmMOF::NodeImage(const QTreeWidgetItem *Node) const { return Node ? Node->data(0, kRoleImage).toInt() : -1; }

void TfrmMOF::TreeBuild(bool bReBuild) {
  // Must come before the clear and the plan's rebuild, because it reads the open nodes and the
  // selected objects to save their ids.
  SelectionSave();
  tvMOF->clear();
  if (bReBuild) FPlan->ReBuild();
  auto node = [](QTreeWidgetItem *Parent, TzkFeature *Data, const QString &sText) {
    auto *n = new QTreeWidgetItem(Parent, {sText});
    if (Data) n->setData(0, Qt::UserRole, nodeKey(Data));
    return n;
  };
  // A std::function because the lambda calls itself. Names is the path down to Parent and grows by
  // one name per level; nodeNiva later walks the same path.
  std::function<void(QTreeWidgetItem *, TzkMOFNivaFeatures *, const QStringList &)> groupNodesAdd =
      [&](QTreeWidgetItem *Parent, TzkMOFNivaFeatures *List, const QStringList &Names) {
        for (int e = 0; e < List->Count(); ++e) {
          const TzkMOFNivaFeature *entry = List->ItemsGet(e);
          for (TzkFeature *f : entry->Features())
            if (!f->Deleted()) node(Parent, f, f->DisplayName());
          // An entry without children gets no node of its own; its features then hang directly
          // under Parent, beside the other entries' features.
          if (TzkMOFNivaFeatures *children = entry->Children(); children && children->Count() > 0) {
            // The node shows the level's value but is found again by its name. It has no feature
            // key, which is why nodeDataUp climbs past it.
            QTreeWidgetItem *n = node(Parent, nullptr, entry->NivaValue());
            const QStringList names = Names + QStringList{entry->NivaNamn()};
            n->setData(0, kRoleNiva, names);
            groupNodesAdd(n, children, names);
          }
        }
      };
  const QString kinds[3] = {QStringLiteral("Punkter"), QStringLiteral("Linjer"), QStringLiteral("Ytor")};
  auto *root = new QTreeWidgetItem(tvMOF, {NameMOF()});
  for (int s = 0; s < FPlan->Count(); ++s) {
    TzkMOFSameBy *by = FPlan->SameByarGet(s);
    QTreeWidgetItem *nBy = node(root, by, by->DisplayName());
    for (int k = 0; k < by->Count(); ++k) {
      TzkMOFKategori *kat = by->KategorierGet(k);
      if (kat->Deleted()) continue;
      QTreeWidgetItem *nKat = node(nBy, kat, kat->Name());
      for (int iKind = 0; iKind < 3; ++iKind) {
        TzkMOFFeaturesAbstract *c = TzkMOFPlan::container(kat, iKind);
        // Deleted objects count: the group stays while they can be brought back.
        if (!c || c->Count() == 0) continue;
        QTreeWidgetItem *nKind = node(nKat, c, kinds[iKind]);
        // The grouping replaces the flat list, so a container with levels shows only the features
        // its entries hold.
        if (c->Nivaer()->Count() > 0) {
          groupNodesAdd(nKind, c->Nivaer(), {});
        } else {
          for (int i = 0; i < c->Count(); ++i)
            if (!c->Features(i)->Deleted()) node(nKind, c->Features(i), c->Features(i)->DisplayName());
        }
      }
    }
  }
  // Expanded before the icons are set, since the root's image depends on whether it is open.
  root->setExpanded(true);
  TreeImagesRefresh(root);
  SelectionRestore();
}

int TfrmMOF::nodeImageOf(const QTreeWidgetItem *Node) const {
  TzkFeature *data = nodeData(Node);
  // Tested before the casts below, because a grouping node has no feature of its own to recognise
  // it by.
  if (TzkMOFNivaFeatures *niva = nodeNiva(Node)) {
    if (!niva->Params() || !niva->Layer()) return tiNoSection;
    // A group shows only when both its layer is active and its own section is visible.
    return niva->Layer()->Active() && niva->Params()->Visible ? tiShown : tiHidden;
  }
  if (auto *kat = dynamic_cast<TzkMOFKategori *>(data)) {
    // Only kinds that have a layer and at least one object count. With points and lines present
    // and only the points' layer active, 1 of 2 gives tiPartly. A category where nothing counts
    // compares 0 with 0 and reads as shown.
    int nLayers = 0, nShown = 0;
    for (int iKind = 0; iKind < 3; ++iKind) {
      const TzkMOFLayer *l = TzkMOFPlan::layer(kat, iKind);
      if (!l || TzkMOFPlan::container(kat, iKind)->Count() == 0) continue;
      ++nLayers;
      nShown += l->Active() ? 1 : 0;
    }
    return nShown == nLayers ? tiShown : nShown == 0 ? tiHidden : tiPartly;
  }
  if (dynamic_cast<TzkMOFFeaturesAbstract *>(data)) {
    const TzkMOFLayer *lay = containerLayer(data);
    return lay && lay->Active() ? tiShown : tiHidden;
  }
  switch (TzkMOFPlan::kindOf(data)) {
    case 0: return tiPoint;
    case 1: return tiLine;
    case 2: return tiPolygon;
    default: break;
  }
  return Node->isExpanded() ? tiExpanded : tiCollapsed;
}

void TfrmMOF::TreeImagesRefresh(QTreeWidgetItem *First) {
  const QList<QIcon> *icons = zkDefs && zkDefs->zkControls() ? &zkDefs->zkControls()->imglLegend : nullptr;
  std::function<void(QTreeWidgetItem *)> refresh = [&](QTreeWidgetItem *n) {
    const int i = nodeImageOf(n);
    n->setData(0, kRoleImage, i);
    // An index beyond the end of the list leaves the node's icon as it was, while the role still
    // holds the computed state.
    if (icons && i < icons->size()) n->setIcon(0, icons->at(i));
    for (int c = 0; c < n->childCount(); ++c) refresh(n->child(c));
  };
  // The node, its following siblings and all below them.
  QTreeWidgetItem *parent = First ? First->parent() : nullptr;
  // With First as the third of five siblings, from is 2 and nodes 2, 3 and 4 are refreshed with
  // their subtrees; the siblings before it are left alone. A null First refreshes nothing.
  const int from = !First ? 0 : parent ? parent->indexOfChild(First) : tvMOF->indexOfTopLevelItem(First);
  const int count = parent ? parent->childCount() : tvMOF->topLevelItemCount();
  for (int i = std::max(from, 0); First && i < count; ++i) refresh(parent ? parent->child(i) : tvMOF->topLevelItem(i));
}

void TfrmMOF::NodeVisibilityToggle(QTreeWidgetItem *Node) {
  TzkFeature *data = nodeData(Node);
  if (auto *kat = dynamic_cast<TzkMOFKategori *>(data)) {
    // A partly shown category is switched fully on; only a fully shown one is switched off. Layers
    // of empty kinds follow along although the icon ignores them.
    const bool bShow = NodeImage(Node) != tiShown;
    for (int iKind = 0; iKind < 3; ++iKind)
      if (TzkMOFLayer *l = TzkMOFPlan::layer(kat, iKind)) l->ActiveExtendedSet(bShow);
    legendRefresh();
    TreeImagesRefresh(Node);
    return;
  }
  if (dynamic_cast<TzkMOFFeaturesAbstract *>(data)) {
    if (TzkMOFLayer *l = containerLayer(data)) l->ActiveExtendedSet(!l->Active());
  } else if (TzkMOFNivaFeatures *niva = nodeNiva(Node); niva && niva->Params() && niva->Layer()) {
    TGIS_LayerVector *lay = niva->Layer();
    // Every section of the layer is hidden here, so the flip below turns just this one on. If the
    // layer is already active, this is skipped and the flip changes only this group, leaving the
    // others as they are.
    if (NodeImage(Node) != tiShown && !lay->Active()) {
      // Only this group shows when its hidden layer comes on.
      if (auto *mof = dynamic_cast<TzkMOFLayer *>(lay))
        mof->ActiveExtendedSet(true);
      else
        lay->SetActive(true);
      if (TGIS_ParamsList *list = lay->ParamsList())
        for (int i = 0; i < list->Count(); ++i) list->Items(i).Visible = false;
    }
    niva->Params()->Visible = !niva->Params()->Visible;
  } else {
    return;
  }
  legendRefresh();
  // Starts two levels up where it can: for a points, lines or polygons node that is the sameby, so
  // the category's partly shown mark is worked out again too.
  QTreeWidgetItem *up = Node->parent() && Node->parent()->parent() ? Node->parent()->parent() : Node;
  TreeImagesRefresh(up);
}

bool TfrmMOF::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched != tvMOF->viewport()) return featureEvent(Watched, Event) || QWidget::eventFilter(Watched, Event);
  if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)
    return treeDragEvent(Event);
  if (Event->type() != QEvent::MouseButtonRelease) return QWidget::eventFilter(Watched, Event);
  // Answering no swallows the click, so neither the selection nor the icons change while the edit
  // goes on.
  if (FEditMode != emNone) {
    if (MessageDlgLocalized(QStringLiteral("Avbryt pågående redigering?"), mtConfirmation, {mbYes, mbNo}) != mrYes) return true;
    SetEditMode(emNone);
  }
  ShowMsg(QString());
  const QPoint pos = static_cast<QMouseEvent *>(Event)->position().toPoint();
  QTreeWidgetItem *hit = tvMOF->itemAt(pos);
  if (!hit) return QWidget::eventFilter(Watched, Event);
  const QRect r = tvMOF->visualItemRect(hit);
  // The icon's area is its width plus 4 pixels from the item's left edge; with 16 pixel icons,
  // offsets 0 to 19 switch visibility and anything else shows the node.
  const bool bOnIcon = pos.x() >= r.left() && pos.x() < r.left() + tvMOF->iconSize().width() + 4;
  const bool bHandled = QWidget::eventFilter(Watched, Event);
  if (bOnIcon)
    NodeVisibilityToggle(hit);
  else
    NodeShow();
  return bHandled;
}

// ---- the selection across rebuilds

void TfrmMOF::SelectionSave() {
  // An empty tree has nothing to read, so the ids saved earlier are kept for the next restore.
  if (tvMOF->topLevelItemCount() == 0) return;
  ControlsPrepare();
  // A value of -1 means none of that kind is selected.
  FiSelectedPunkt = FPunktSelected ? FPunktSelected->UId() : -1;
  FiSelectedLinje = FLinjeSelected ? FLinjeSelected->UId() : -1;
  FiSelectedYta = FYtaSelected ? FYtaSelected->UId() : -1;
  TzkMOFKategori *kat = FKategoriSelected;
  TzkMOFSameBy *by = FSameBySelected;
  // With no object selected, the first open container whose first child is a point, line or
  // polygon supplies the ids, and its category and sameby replace the selected ones. Containers
  // that start with another kind of node are passed over.
  if (FiSelectedPunkt < 0 && FiSelectedLinje < 0 && FiSelectedYta < 0) {
    // The first object of an open group stands for the selection.
    for (QTreeWidgetItemIterator it(tvMOF); *it; ++it) {
      auto *c = dynamic_cast<TzkMOFFeaturesAbstract *>(nodeData(*it));
      if (!c || !(*it)->isExpanded() || (*it)->childCount() == 0) continue;
      TzkFeature *first = nodeData((*it)->child(0));
      const int iKind = TzkMOFPlan::kindOf(first);
      if (iKind < 0) continue;
      (iKind == 0 ? FiSelectedPunkt : iKind == 1 ? FiSelectedLinje : FiSelectedYta) = first->UId();
      kat = dynamic_cast<TzkMOFKategori *>(c->Parent());
      by = kat ? dynamic_cast<TzkMOFSameBy *>(kat->Parent()) : nullptr;
      break;
    }
  }
  FiSelectedKategori = kat ? kat->UId() : -1;
  FsSelectedSameBy = by ? by->ExtId() : QString();
}

// Keeps the selection within one parent: selected nodes with another parent than the current one
// are deselected, gathered first and dropped in a single call.
void TfrmMOF::selectionKeepSiblings() {
  QTreeWidgetItem *current = tvMOF->currentItem();
  if (!current) return;
  // Builds the model index from the top down, as each index needs its parent's.
  const std::function<QModelIndex(QTreeWidgetItem *)> index = [&](QTreeWidgetItem *n) {
    QTreeWidgetItem *p = n->parent();
    return p ? tvMOF->model()->index(p->indexOfChild(n), 0, index(p)) : tvMOF->model()->index(tvMOF->indexOfTopLevelItem(n), 0);
  };
  QItemSelection off;
  for (QTreeWidgetItem *n : tvMOF->selectedItems())
    if (n->parent() != current->parent()) off.select(index(n), index(n));
  if (!off.isEmpty()) tvMOF->selectionModel()->select(off, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void TfrmMOF::SelectionRestore() {
  selectionClear();
  // The sameby is found by its external id, the category and objects by uid. If the sameby or
  // category is gone, nothing is selected.
  TzkMOFSameBy *by = FsSelectedSameBy.isEmpty() ? nullptr : FPlan->Find(FsSelectedSameBy);
  if (!by) return;
  if (FiSelectedKategori < 0) {
    pageShow(tsSameBy);
    NodeSelect(by);
    return;
  }
  auto *kat = dynamic_cast<TzkMOFKategori *>(by->Find(FiSelectedKategori));
  if (!kat) return;
  const TGIS_Uid uids[3] = {FiSelectedPunkt, FiSelectedLinje, FiSelectedYta};
  // The first saved kind wins, points before lines before polygons. If that object no longer
  // exists, the feature page still opens but no node is selected, and the category is not tried
  // instead.
  for (int iKind = 0; iKind < 3; ++iKind) {
    if (uids[iKind] < 0) continue;
    TzkFeature *obj = TzkMOFPlan::container(kat, iKind)->Find(uids[iKind]);
    pageShow(tsFeature);
    if (obj) NodeSelect(obj);
    return;
  }
  pageShow(tsKategori);
  NodeSelect(kat);
}
