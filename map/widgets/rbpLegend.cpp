/*
 * Fills and runs the legend tree of a map window for the plan of one sameby. AddByn builds the
 * "Min by" group from shape files under the data root; the consultation and grazing-history layers
 * hang under it, and modules hang their layers in the tree through callbacks set in the
 * constructor. A layer is made as a unique_ptr and handed over with AddThemeSingle, so code that
 * still needs it takes the raw pointer first. Groups are found again by their node text, which
 * makes the captions keys as well as labels. Closing and deleting themes are refused while a
 * window is editing. The methods at the end start the export, replica and backup windows.
 */
#include "map/widgets/rbpLegend.h"

#include "arcgis/widgets/FArcGISRBPReplica.h"
#include "collars/widgets/FPosDB.h"
#include "collars/zkPosDB.h"
#include "consultation/widgets/FFamilyReplica.h"
#include "consultation/widgets/FRBPReplica.h"
#include "consultation/zkBMHItems.h"
#include "core/widgets/zkCheckedWizard.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/widgets/zkForms.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "map/zkDTM.h"
#include "map/widgets/zkVAzaVeza.h"
#include "modules/mof/zkMOFDefs.h"
#include "output/widgets/FRBPExport.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "output/widgets/FRBPBackUp.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/zkArstider.h"
#include "plan/zkImgCat.h"
#include "plan/zkMinaAr.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRadioButton>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Also the key by which AddByn, the history methods and DoExport find the group again, so the text
// must be the same wherever the node is made or looked up.
const QString kMinBy = QStringLiteral("Min by");

// The own sameby's internal id, none without one.
std::optional<int> ownSameById() {
  // No sameby is told apart from an id of 0, which is why the result is an optional and not a
  // plain int.
  if (TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr) return by->IntId();
  return std::nullopt;
}

// The caption is searched for under "Min by" when the layers per year are added or deleted.
const QString kBetMarHist = QStringLiteral("Betesmarkshistorik");
// DeleteLayerBetMarHistAr spares the node with this text, so the layer of all years must carry
// exactly this caption.
const QString kAllaAr = QStringLiteral("Alla år");
const QString kHistoryLabel = QStringLiteral("{STARTDAT}<br>{SLUTDAT}");

QString dataRoot(const TzkDefs *defs) { return defs && defs->Env() ? defs->Env()->DataRoot() : QString(); }

// Without defs or an environment the root is an empty string, so callers still get a string back
// and must test the file themselves.
QString pathUnder(const TzkDefs *defs, const QString &sRelative) {
  return zkPathIgnoringCase(dataRoot(defs), sRelative);
}

QString samradPath(const TzkDefs *defs) { return pathUnder(defs, QStringLiteral("RenNaring/Samrad/SamradYtor.shp")); }

QString betMarHistPath(const TzkDefs *defs) {
  return pathUnder(defs, QStringLiteral("RenNaring/BetesmarksHistorik/BetMarHist.shp"));
}

// A vector layer of an existing file, unopened; null for a missing file or another kind.
std::unique_ptr<TGIS_LayerVector> vectorLayerOfFile(const QString &sName, const QString &sPath) {
  // Tested before the factory is called, so an optional theme that is not on disk simply gives
  // null and no layer object is made.
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) return nullptr;
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(sName, sPath);
  // The type is checked while the unique_ptr still owns the layer: one of another kind is freed on
  // return. Only after that may release() and the static_cast follow.
  if (!dynamic_cast<TGIS_LayerVector *>(layer.get())) return nullptr;
  return std::unique_ptr<TGIS_LayerVector>(static_cast<TGIS_LayerVector *>(layer.release()));
}

// The constructor appends the node as the parent's last child and gives the parent ownership, so
// the order of the calls is the order seen in the tree.
QTreeWidgetItem *addGroup(QTreeWidgetItem *parent, const QString &text) {
  return new QTreeWidgetItem(parent, QStringList{text});
}

// The sameby of a grazing-land layer's first record: by identifier when the id is longer than
// two characters, else by the record's location.
bool sameByOfFirstRecord(TGIS_LayerVector &lay, TzkSameBy *&found) {
  // The loop body ends in a return, so at most one record is read. True means that there was a
  // record, not that a sameby was found: found may still be null. With no record the result is
  // false and found is left untouched.
  for (TGIS_Shape *shp : lay.Loop()) {
    TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
    const QString id = shp->GetFieldAsString(QStringLiteral("Sameby_Id")).trimmed();
    // An id of "12" has two characters, so the record's location decides; "123" is looked up as an
    // identifier. A null result is passed on to SetCurrentBy as well.
    found = id.length() > 2 ? byar.Find(id) : byar.Find(*shp);
    byar.SetCurrentBy(found);
    return true;
  }
  return false;
}

// Shows the progress window and keeps the tree from painting for a scope; both come back even
// when the scope is left by an exception.
class TzkBusyTree {
public:
  // Both pointers may be null. Without defs splash_ stays null, and the destructor then has no
  // window to hide.
  TzkBusyTree(TzkDefs *defs, QTreeWidget *tree, const QString &sMsg) : tree_(tree) {
    if (defs) {
      splash_ = defs->SplashForm();
      splash_->ShowMsg(sMsg);
      splash_->show();
    }
    if (tree_) tree_->setUpdatesEnabled(false);
  }
  ~TzkBusyTree() {
    // TreeShow may already have been called inside the scope; turning updates on a second time
    // changes nothing.
    TreeShow();
    if (splash_) splash_->hide();
  }
  void TreeShow() {
    if (tree_) tree_->setUpdatesEnabled(true);
  }
  // A copy's destructor would hide the window and turn painting on while the first object's scope
  // is still running.
  Q_DISABLE_COPY(TzkBusyTree)

private:
  QTreeWidget *tree_;
  TzkSplash *splash_ = nullptr;
};

}  // namespace

TrbpLegend::TrbpLegend(QWidget *Owner, TzkDefs *Defs) : TzkLegend(Owner, Defs) {
  // In the constructor this call reaches TrbpLegend's own Close, not a further subclass's, so the
  // legend starts out closed with the module definitions renewed where they are registered.
  Close();
  // The callbacks capture this and live in FDefs, which may outlast the legend; the destructor
  // therefore has to clear them.
  if (FDefs)
    FDefs->OnAddModuleLayers = [this](QTreeWidgetItem *NodeParent, const QString &sCaption,
                                      std::vector<std::unique_ptr<TGIS_Layer>> &Layers, bool bActive,
                                      const QString &sSubGroup) {
      AddModuleLayers(NodeParent, sCaption, Layers, bActive, sSubGroup);
    };
  // Captures nothing of the legend, so unlike the two callbacks in FDefs it can stay in place when
  // the legend is destroyed.
  TzkMOFDefsAbstract::OnNodeParentText() = [](const QTreeWidgetItem *Node) {
    return Node && Node->parent() ? Node->parent()->text(0) : QString();
  };
  if (FDefs)
    FDefs->OnAddModuleLayersIn = [this](QTreeWidgetItem *NodeParent, const QStringList &Groups,
                                        std::vector<std::pair<std::unique_ptr<TGIS_Layer>, bool>> &Layers,
                                        bool bExpand) { AddModuleLayersIn(NodeParent, Groups, Layers, bExpand); };
}

TrbpLegend::~TrbpLegend() {
  // A module calling one of these after the legend is gone would reach a destroyed object through
  // the captured this.
  if (FDefs) FDefs->OnAddModuleLayers = nullptr;
  if (FDefs) FDefs->OnAddModuleLayersIn = nullptr;
}

bool TrbpLegend::hangLayer(std::unique_ptr<TGIS_Layer> &lay, const std::function<QTreeWidgetItem *()> &node,
                           bool bActive) {
  TGIS_ViewerWnd *viewer = FDefs->ViewerWnd();
  TGIS_Layer *l = lay.get();
  // A null layer, or one already in a viewer or in the legend, is skipped and still counts as
  // success, so the caller goes on with the next. The unique_ptr is not moved from in that case.
  if (!l || l->Viewer() || HoldsLayer(l) || (viewer && viewer->IndexOf(l) >= 0)) return true;
  // Asked for only now, when a layer is certain to be hung: a call whose layers are all skipped
  // leaves no empty group behind. False is returned solely when there is no parent to be had.
  QTreeWidgetItem *parent = node();
  if (!parent) return false;
  // The layer stays off while its properties are assigned and it is put in the tree; it is
  // switched on last, and only if asked for. After the move lay is empty, hence the raw pointer l.
  l->SetActive(false);
  FDefs->AssignLayerProp(QString(), l);
  AddThemeSingle(std::move(lay), parent);
  if (bActive) l->SetActive(true);
  return true;
}

void TrbpLegend::AddModuleLayersIn(QTreeWidgetItem *NodeParent, const QStringList &Groups,
                                   std::vector<std::pair<std::unique_ptr<TGIS_Layer>, bool>> &Layers, bool bExpand) {
  if (!FDefs || Groups.isEmpty()) return;
  const TzkDefsWindows &windows = zkDefsWindows(FDefs);
  std::vector<QTreeWidgetItem *> path;
  QTreeWidgetItem *first = nullptr;
  // Builds the chain of groups on the first call and keeps it in path, so later layers get the
  // same end node. For Groups "A", "B" with neither present, A is added under the parent and B
  // under A; path holds both and B is returned.
  const auto groupNode = [&]() -> QTreeWidgetItem * {
    if (!path.empty()) return path.back();
    QTreeWidgetItem *parent = NodeParent ? NodeParent : windows.FindNode(nullptr, kMinBy);
    QTreeWidgetItem *node = windows.FindNode(parent, Groups.front());
    if (!node) {
      // Reached when neither the caller's node nor "Min by" is there. The first top-level item
      // then serves as parent, and first remembers that it has to be expanded at the end.
      if (!parent) parent = first = Tree()->topLevelItemCount() > 0 ? Tree()->topLevelItem(0) : nullptr;
      if (!parent) return nullptr;
      node = addGroup(parent, Groups.front());
    }
    path.push_back(node);
    // The deeper groups are direct children: a sameby's name may also be a category's.
    for (qsizetype i = 1; i < Groups.size(); ++i) {
      QTreeWidgetItem *child = nullptr;
      // A node that shows a layer is passed over even if its text matches, since a layer's caption
      // may equal a group's name.
      for (int c = 0; c < node->childCount() && !child; ++c)
        if (node->child(c)->text(0) == Groups[i] && !NodeLayer(node->child(c))) child = node->child(c);
      node = child ? child : addGroup(node, Groups[i]);
      path.push_back(node);
    }
    return path.back();
  };
  // A failure means that the tree offers no parent, and the following layers would meet the same.
  // The rest stay in the caller's vector.
  for (auto &[lay, bActive] : Layers)
    if (!hangLayer(lay, groupNode, bActive)) break;
  // When no layer needed a group, path is empty and nothing is expanded.
  if (bExpand || first)
    for (QTreeWidgetItem *node : path) node->setExpanded(true);
  if (first) first->setExpanded(true);
}

void TrbpLegend::AddModuleLayers(QTreeWidgetItem *NodeParent, const QString &sCaption,
                                 std::vector<std::unique_ptr<TGIS_Layer>> &Layers, bool bActive,
                                 const QString &sSubGroup) {
  if (!FDefs) return;
  const TzkDefsWindows &windows = zkDefsWindows(FDefs);
  QTreeWidgetItem *group = nullptr;
  QTreeWidgetItem *sub = nullptr;
  QTreeWidgetItem *first = nullptr;
  // Remembers that no parent was found, so the search is not repeated for each remaining layer.
  bool noTree = false;
  const auto groupNode = [&]() -> QTreeWidgetItem * {
    if (group || noTree) return group;
    QTreeWidgetItem *parent = NodeParent ? NodeParent : windows.FindNode(nullptr, kMinBy);
    group = windows.FindNode(parent, sCaption);
    if (!group) {
      if (!parent) parent = first = Tree()->topLevelItemCount() > 0 ? Tree()->topLevelItem(0) : nullptr;
      if (!parent) {
        noTree = true;
        return nullptr;
      }
      group = addGroup(parent, sCaption);
    }
    group->setText(0, sCaption);
    return group;
  };
  // Number of layers that go directly in the group: all without a subgroup name, else just the
  // first. Of four layers with a subgroup, index 0 goes in the group and 3, 2, 1 in the subgroup,
  // in that order. std::min keeps an empty list at 0.
  const size_t inGroup = sSubGroup.isEmpty() ? Layers.size() : std::min<size_t>(1, Layers.size());
  // Counts down with the test before the decrement, so the unsigned index stops at 0 without
  // wrapping.
  for (size_t i = inGroup; i-- > 0;) hangLayer(Layers[i], groupNode, bActive);
  // The rest, from the last, in a child group of its own (a new one every time).
  for (size_t i = Layers.size(); i-- > inGroup;)
    hangLayer(
        Layers[i],
        [&]() -> QTreeWidgetItem * {
          // groupNode() must run first, since it sets the group that becomes the parent. The
          // subgroup is made once, by the first layer that needs it, and is shared by the rest.
          if (!sub && groupNode()) sub = addGroup(group, sSubGroup);
          return sub;
        },
        bActive);
  // Applies only when the group was put under the first top-level item for want of "Min by";
  // otherwise the nodes keep the state the user gave them.
  if (first && group) {
    group->setExpanded(true);
    if (sub) sub->setExpanded(true);
    first->setExpanded(true);
  }
}

// ---------------------------------------------------------------------------------------------
// "Min by"

bool TrbpLegend::folderThere(const QString &sDir) {
  // An empty path counts as a missing folder. QFileInfo would not accept it as a directory either,
  // but the test makes the rule plain.
  if (!sDir.isEmpty() && QFileInfo(sDir).isDir()) return true;
  MessageDlgLocalized(QStringLiteral("Mappen ") + QDir::toNativeSeparators(sDir) + QDir::separator() +
                          QStringLiteral(" måste finns."),
                      mtError, {mbOK});
  // FDefs is used unchecked here; AddByn tests it before calling.
  FDefs->SplashForm()->hide();
  return false;
}

void TrbpLegend::AddByn() {
  // 1.
  if (!FDefs || zkDefsWindows(FDefs).FindNode(nullptr, kMinBy)) return;
  // 2.
  const QString planDir = FDefs->Env() ? FDefs->Env()->DataRoot4RBRPlanMinBy() : QString();
  // Checked before the tree is touched, so a missing folder leaves no "Min by" behind and a later
  // call can still build it.
  if (!folderThere(planDir)) return;
  QTreeWidgetItem *root = RootNode(FDefs);
  QStringList errors;
  QTreeWidgetItem *minBy = nullptr;
  {
    // 3.
    TzkBusyTree busy(FDefs, FTree, QStringLiteral("Lägger till min sameby"));
    // 4.
    minBy = addGroup(root, kMinBy);
    // 5.
    if (auto pkt = vectorLayerOfFile(QString(), TzkRBPDefsPlan::InvPktPath(planDir))) {
      pkt->SetCaption(QStringLiteral("Inventeringspunkter"));
      AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(pkt)), minBy);
    }
    // 6.
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    QTreeWidgetItem *perTyp = addGroup(minBy, QStringLiteral("Per beteslandstyp"));
    // Position i in typNodes belongs to type i, and position j in arstidNodes to season j. The
    // layer loop indexes them that way, so a node must be added for each entry, also for those
    // without a file.
    std::vector<QTreeWidgetItem *> typNodes, arstidNodes;
    for (int i = 0; i < typer.Count(); ++i) typNodes.push_back(addGroup(perTyp, typer.ItemsGet(i)->Namn()));
    perTyp->setExpanded(false);
    QTreeWidgetItem *perArstid = addGroup(minBy, QStringLiteral("Per årstid"));
    for (int j = 0; j < arstider.Count(); ++j) arstidNodes.push_back(addGroup(perArstid, arstider.ItemsGet(j)->Namn()));
    perArstid->setExpanded(true);
    // 7.
    TzkSameBy *by = nullptr;
    bool byFound = false;
    for (int i = 0; i < typer.Count(); ++i) {
      for (int j = 0; j < arstider.Count(); ++j) {
        // One file per pair of type and season: 3 types and 4 seasons give 12 paths to try. Pairs
        // without a file are passed over silently.
        const QString path = TzkRBPDefsPlan::BetesLandPath(planDir, *typer.ItemsGet(i), *arstider.ItemsGet(j));
        std::unique_ptr<TGIS_LayerVector> lay = vectorLayerOfFile(QString(), path);
        if (!lay) continue;
        try {
          // Opened before it is hung in the tree: if this throws, lay still owns the layer and
          // frees it, and no node is left pointing at it.
          lay->Open();
        } catch (const Exception &e) {
          // A broken file is named once at the end; the rest of the plan is still shown.
          errors << QFileInfo(path).fileName() + QStringLiteral(": ") + e.Message();
          continue;
        }
        lay->SetActive(false);
        lay->SetCaption(TzkRBPDefsPlan::BetesLandsLayerCaption(lay.get()));
        // One layer is shown under two nodes. The first call takes ownership, the second gets the
        // plain pointer and only adds another node, so the pointer must be read before the move.
        TGIS_LayerVector *shared = lay.get();
        AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), typNodes[size_t(i)]);
        AddThemeSingle(shared, arstidNodes[size_t(j)]);
        // The first layer whose first record leads to a sameby decides. A layer that is empty,
        // lacks the field (a negative index) or gives no match leaves byFound false, and the next
        // layer is tried. Once found, by is not overwritten.
        if (!byFound && shared->FindField(QStringLiteral("Sameby_Id")) >= 0)
          byFound = sameByOfFirstRecord(*shared, by) && by;
      }
    }
    // 8., 9. A broken source is named at the end like a broken grazing land; the border and the
    // rest still come, since a second call would stop at the existing "Min by".
    const auto tryAdd = [&errors](const std::function<void()> &add) {
      try {
        add();
      } catch (const Exception &e) {
        errors << e.Message();
      }
    };
    tryAdd([&] { AddLayerSamrad(minBy); });
    tryAdd([&] { AddLayerBetMarHist(minBy); });
    tryAdd([&] { GetTKPDefs()->Add2Viewer(minBy, zkProgress(zkDefs)); });
    tryAdd([&] { GetRBPISDefs()->Add2Viewer(minBy, zkProgress(zkDefs)); });
    // 10.
    if (!by && zkRBPDefs) by = zkRBPDefs->SameBy();
    // Here by comes from the grazing lands, or failing that from the own sameby. With neither, no
    // border is added and the vegetation map further down is left out too.
    if (by) {
      // Without a border line a plain group node takes the place of the layer.
      if (std::unique_ptr<TGIS_LayerVector> line = by->CreateLayerLine()) {
        line->SetCaption(QStringLiteral("%1 (%2)").arg(by->Namn(), by->ExtId()));
        TGIS_Layer *border = line.get();
        AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(line)), minBy);
        border->SetActive(true);
      } else {
        addGroup(minBy, QStringLiteral("Samebygräns"));
      }
    }
    // 11.
    minBy->setExpanded(true);
    // No refresh is asked for, as Refresh below follows once the whole tree is in place.
    VAZAVEZAAdd(true, false);
    // 12. One "Diverse teman" only: a second call after the group was kept reuses it, and adds
    // only the themes it does not show yet.
    QTreeWidgetItem *misc = zkDefsWindows(FDefs).FindNode(nullptr, QStringLiteral("Diverse teman"));
    if (!misc) misc = addGroup(root, QStringLiteral("Diverse teman"));
    // Paths are compared as QFileInfo rather than as text, so differently written paths to one
    // file still match. Nodes without a layer are passed over.
    const auto shown = [misc](const QString &sPath) {
      for (int i = 0; i < misc->childCount(); ++i)
        if (TGIS_Layer *l = NodeLayer(misc->child(i)); l && QFileInfo(l->Path()) == QFileInfo(sPath)) return true;
      return false;
    };
    const auto addMisc = [&](const QString &sName, const QString &sPath) {
      if (shown(sPath)) return;
      if (std::unique_ptr<TGIS_LayerVector> lay = vectorLayerOfFile(sName, sPath))
        AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), misc);
    };
    // The file name starts with the sameby's external id: an id of "7" gives "7 SLUVegKarta.shp",
    // so there is no path to try without a sameby.
    if (by)
      addMisc(QStringLiteral("SLU vegetationskarta"),
              pathUnder(FDefs, QStringLiteral("KartData/Vegetation/") + by->ExtId() + QStringLiteral(" SLUVegKarta.shp")));
    addMisc(QStringLiteral("Höjdkurvor"), pathUnder(FDefs, QStringLiteral("KartData/HojdKurv/HöjdKurvor.shp")));
    addMisc(QStringLiteral("Kilometer bandel 1xx 2xx"),
            pathUnder(FDefs, QStringLiteral("Omvärldsfaktorer 2019/Övrig infrastruktur/Kilometer bandel 1xx 2xx.shp")));
    // 13.
    if (QTreeWidgetItem *bakgrunder = AddBakgrunder()) bakgrunder->setExpanded(true);
    // 14.
    busy.TreeShow();
    root->setExpanded(true);
    FTree->setCurrentItem(minBy);
    Refresh();
  }
  // Shown after the block has ended: busy is destroyed by then, so the progress window is hidden
  // and the tree paints again behind the message. That is why errors is declared outside the
  // block.
  if (!errors.isEmpty()) MessageDlgLocalized(errors.join(QStringLiteral("\n")), mtError, {mbOK});
}

// ---------------------------------------------------------------------------------------------
// Consultation areas and grazing history

TGIS_LayerVector *TrbpLegend::AddLayerSamrad(QTreeWidgetItem *NodeParent) {
  if (!FDefs) return nullptr;
  const QString path = samradPath(FDefs);
  int count = 0;
  // A file already shown gives null as well, so null means that no layer was added, not that
  // something failed. The count is required by the call but not used.
  if (FDefs->Search4LayerFromPath(path, count)) return nullptr;
  if (!NodeParent) NodeParent = zkDefsWindows(FDefs).FindNode(nullptr, kMinBy);
  if (!NodeParent) return nullptr;
  std::unique_ptr<TGIS_LayerVector> lay = vectorLayerOfFile(QString(), path);
  if (!lay) return nullptr;
  TGIS_LayerVector *result = lay.get();
  lay->SetCaption(QStringLiteral("Samråd, ytor"));
  AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), NodeParent);
  return result;
}

// A new layer of the history file in the look of the history groups; the legend holds it.
TGIS_LayerVector *TrbpLegend::historyLayer(const QString &sPath, const TGIS_Color &color) {
  std::unique_ptr<TGIS_LayerVector> lay = vectorLayerOfFile(QString(), sPath);
  if (!lay) return nullptr;
  lay->SetActive(false);
  lay->SetTransparency(50);
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Area.Color = color;
  p->Labels.Value = kHistoryLabel;
  p->Labels.Position = TGIS_LabelPosition::MiddleCenter;
  // Ownership leaves as a raw pointer, so the caller must wrap it in a unique_ptr at once, as both
  // callers here do.
  return lay.release();
}

TGIS_LayerVector *TrbpLegend::AddLayerBetMarHist(QTreeWidgetItem *NodeParent) {
  if (!FDefs) return nullptr;
  // 1.
  if (!NodeParent) NodeParent = zkDefsWindows(FDefs).FindNode(nullptr, kMinBy);
  const QString path = betMarHistPath(FDefs);
  // The file is tested before the group is made, so that a missing history does not leave an empty
  // group in the tree.
  if (!NodeParent || !QFileInfo(path).isFile()) return nullptr;
  // 2.
  QTreeWidgetItem *group = addGroup(NodeParent, kBetMarHist);
  // 3., 4.
  std::unique_ptr<TGIS_LayerVector> lay(historyLayer(path, TGIS_Color(0xFFB4DDE9u)));
  if (!lay) return nullptr;
  // Set for the layer of all years alone; the layers per year get no outline colour here.
  lay->Params()->Area.OutlineColor = TGIS_Color(0xFFFFFF00u);
  // 5.
  TGIS_LayerVector *all = lay.get();
  lay->SetCaption(kAllaAr);
  AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), group);
  AddLayerBetMarHistAr(group);
  return all;
}

bool TrbpLegend::AddLayerBetMarHistAr(QTreeWidgetItem *NodeParent) {
  if (!FDefs) return false;
  // 1.
  if (!NodeParent) {
    // Called without a node, as opposed to from AddLayerBetMarHist, the method needs the group to
    // exist already and gives false if it does not.
    QTreeWidgetItem *minBy = zkDefsWindows(FDefs).FindNode(nullptr, kMinBy);
    NodeParent = minBy ? zkDefsWindows(FDefs).FindNode(minBy, kBetMarHist) : nullptr;
    if (!NodeParent) return false;
  }
  // 2.
  const QString path = betMarHistPath(FDefs);
  // Serves only to build the list of items and is freed on return; each layer shown is a new one
  // on the same file with its own query.
  std::unique_ptr<TGIS_LayerVector> source = vectorLayerOfFile(QString(), path);
  if (!source) return false;
  // 3.
  TBMHItems items;
  items.Build(source.get(), -1);
  // Must come before the loop, which compares a query with the one just before it and so drops
  // duplicates only when they are neighbours. Queries A, A, B give two layers; A, B, A would give
  // three.
  items.Sort();
  // 4.
  bool added = false;
  // Starts empty, so items with an empty query at the head of the list are skipped along with
  // repeats.
  QString previous;
  for (int i = 0; i < items.Count(); ++i) {
    const TBMHItem *item = items.ItemsGet(i);
    if (item->Query == previous) continue;
    previous = item->Query;
    std::unique_ptr<TGIS_LayerVector> lay(historyLayer(path, item->Color));
    if (!lay) continue;
    lay->Params()->Query = item->Query;
    lay->SetCaption(item->Caption);
    AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), NodeParent);
    added = true;
  }
  // 5.
  return added;
}

void TrbpLegend::DeleteLayerBetMarHistAr() {
  if (!FDefs || !FTree) return;
  QTreeWidgetItem *minBy = zkDefsWindows(FDefs).FindNode(nullptr, kMinBy);
  QTreeWidgetItem *group = minBy ? zkDefsWindows(FDefs).FindNode(minBy, kBetMarHist) : nullptr;
  if (!group) return;
  // DeleteThemes works on the selection, so the user's own must go first or those themes would be
  // deleted too.
  FTree->clearSelection();
  bool any = false;
  for (int i = 0; i < group->childCount(); ++i) {
    QTreeWidgetItem *child = group->child(i);
    if (child->text(0).compare(kAllaAr, Qt::CaseInsensitive) == 0) continue;
    child->setSelected(true);
    any = true;
  }
  // Not called when only the layer of all years is there. While a window is editing DeleteThemes
  // refuses, and the nodes then remain selected in the tree.
  if (any) DeleteThemes();
}

// ---------------------------------------------------------------------------------------------
// Attribute windows

namespace {

template <typename Form>
Form *attributeForm(QPointer<Form> &field, QObject *owner, TzkDefs *defs) {
  // The field is a QPointer and turns null when its window is destroyed, so the next call makes a
  // new one. Registration is part of the creation and happens once per window.
  if (!field) {
    field = new Form(qobject_cast<QWidget *>(owner));
    if (TzkForms *forms = defs ? defs->Forms() : nullptr) forms->Add(field);
  }
  return field;
}

}  // namespace

TfrmBetesland *TrbpLegend::BetesLandForm() { return attributeForm(FfrmBetesLand, parent(), FDefs); }

TfrmInvPkt *TrbpLegend::InvPktForm() { return attributeForm(FfrmInvPkt, parent(), FDefs); }

// ---------------------------------------------------------------------------------------------
// Overrides

void TrbpLegend::PopUpMenuPopup() {
  const TzkRunMode mode = zkRBPDefs ? zkRBPDefs->RunMode() : rmStandard;
  // Set ahead of the base class's menu. Without zkRBPDefs the mode is rmStandard, hence
  // llStandard.
  SetLevel(mode == rmExtended || mode == rmExtendedWithSameBy ? llExtended : llStandard);
  TzkLegend::PopUpMenuPopup();
  PopUpMenu()->addSeparator();
  const bool withSameBy = mode == rmStandardWithSameBy || mode == rmExtendedWithSameBy;
  // In a mode without sameby the entry still appears if sameby data exist: rmExtended alone gives
  // the extended level but not this entry.
  if (withSameBy || (zkRBPDefs && zkRBPDefs->SameByarDataExists())) {
    PopUpEntryAdd(TxtBetesLandFillToggle(), QStringLiteral("pmiBetesLandFillToggle"), [this] { BetesLandFillToggleClick(nullptr); });
  }
}

void TrbpLegend::BetesLandFillToggleClick(QObject *) { BetesLandFillToggle(); }

void TrbpLegend::BetesLandFillToggle() {
  TGIS_ViewerBase *viewer = FDefs ? FDefs->Viewer() : nullptr;
  if (!viewer) return;
  std::vector<TGIS_LayerVector *> layers;
  // The static_cast relies on LayerIsBetesland being true for vector layers only.
  for (TGIS_Layer *l : viewer->Layers())
    if (TzkBetesLandsTyper::LayerIsBetesland(l)) layers.push_back(static_cast<TGIS_LayerVector *>(l));
  if (layers.empty()) return;
  // The first layer's first parameter section decides for all layers, so a mixed map becomes
  // uniform after one toggle: if that pattern is Clear, every layer is given its assigned
  // properties again, otherwise every layer is cleared.
  const bool fill = layers.front()->ParamsList()->ItemsVector(0)->Area.Pattern == TGIS_BrushStyle::Clear;
  for (TGIS_LayerVector *lay : layers) {
    if (fill) {
      FDefs->AssignLayerProp(QString(), lay);
      continue;
    }
    lay->SetTransparency(100);
    // All sections are cleared, not just the first, since a layer may draw its records by several
    // of them.
    TGIS_ParamsList *list = lay->ParamsList();
    for (int i = 0; i < list->Count(); ++i) {
      list->ItemsVector(i)->Area.Pattern = TGIS_BrushStyle::Clear;
      list->ItemsVector(i)->Area.OutlineWidth = 40;
    }
  }
  // One redraw after the loop covers all the changed layers.
  viewer->InvalidateWholeMap();
}

QTreeWidgetItem *TrbpLegend::AddThemeSingle(const QString &sPath, QTreeWidgetItem *ParentNode) {
  // Only the suffix is looked at, in any case: "a.sqlite" and "a.SQLITE" both go through the
  // position database, other files to the base class.
  if (QFileInfo(sPath).suffix().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0)
    return TzkLegend::AddThemeSingle(sPath, ParentNode);
  TzkPosDB db(this);
  db.Dialect = QStringLiteral("SQLITE");
  db.Path = sPath;
  db.CreateTablesIfMissing = false;
  db.Open(zkSplashNone());
  // Null tells the caller that nothing was added, either because the database did not open or
  // because it gave no layer.
  if (!db.Active()) return nullptr;
  std::unique_ptr<TGIS_Layer> lay = db.CreateLayerPos();
  if (!lay) return nullptr;
  lay->SetCaption(QFileInfo(sPath).fileName());
  return AddThemeSingle(std::move(lay), ParentNode);
}

bool TrbpLegend::refusedWhileEditing() {
  TzkForms *forms = FDefs ? FDefs->Forms() : nullptr;
  // An empty text means that no window is editing; otherwise the text is the start of the message.
  // True tells the caller to stop.
  const QString editor = forms ? forms->IsEditing() : QString();
  if (editor.isEmpty()) return false;
  MessageDlgLocalized(editor + TxtNotWhileEditing(), mtInformation, {mbOK});
  return true;
}

void TrbpLegend::Close(QWidget *frmKeepOpen) {
  // A refusal comes before anything is released, so module definitions, themes and terrain model
  // all stay as they were.
  if (refusedWhileEditing()) return;
  // The registry releases only its own windows, so the attribute windows outlive closing all themes.
  if (zkDefs && zkDefs->MyClasses()) {
    FreeMIRDefs();
    FreeMOFDefs();
    // Fresh ones at once, as the main window registers them: a project opened next finds its
    // own-theme layers through them.
    GetMIRDefs();
    GetMOFDefs();
  }
  TzkLegend::Close(frmKeepOpen);
  // The next height lookup reads the terrain-model setting again.
  DTMObjectFree();
}

void TrbpLegend::DeleteThemes() {
  // Also guards DeleteLayerBetMarHistAr, which deletes through this method.
  if (refusedWhileEditing()) return;
  TzkLegend::DeleteThemes();
}

QTreeWidgetItem *TrbpLegend::VAZAVEZAAdd(bool bMinBy, bool bRefresh) {
  // The sameby is read at each call, so a change of the own sameby counts from the next one.
  return zkVAZAVEZAAdd(qobject_cast<QWidget *>(parent()), ownSameById(), bMinBy, bRefresh);
}

void TrbpLegend::VAZAVEZAShowForm() {
  zkVAZAVEZAShowForm(qobject_cast<QWidget *>(parent()), ownSameById());
}

void TrbpLegend::DoExport() {
  QTreeWidget *tree = Tree();
  if (!tree) return;
  // Nothing selected, as after opening a project: the plan of the one sameby in the tree, selected
  // so that the user sees what goes out; with none or several the user must choose.
  if (tree->selectedItems().isEmpty()) {
    // Candidates are "Min by" itself and each child of the per-sameby group. "Min by" alone gives
    // one and is taken; together with two children it makes three, and the user is asked to
    // choose.
    std::vector<QTreeWidgetItem *> byar;
    if (FDefs) {
      TzkDefsWindows &windows = zkDefsWindows(FDefs);
      if (QTreeWidgetItem *minBy = windows.FindNode(nullptr, kMinBy)) byar.push_back(minBy);
      if (QTreeWidgetItem *mina = windows.FindNode(nullptr, TxtMinaByar()))
        if (QTreeWidgetItem *perBy = windows.FindNode(mina, TxtPerBy()))
          for (int i = 0; i < perBy->childCount(); ++i) byar.push_back(perBy->child(i));
    }
    if (byar.size() != 1) {
      MessageDlgLocalized(QStringLiteral("Markera samebyn (eller en grupp) i innehållsförteckningen först"), mtInformation, {mbOK});
      return;
    }
    tree->setCurrentItem(byar.front());
  }
  TfrmRBPExport frm(qobject_cast<QWidget *>(parent()));
  // A button that is checked but hidden does not count, so the background is passed on only when
  // the user can see the choice.
  if (QRadioButton *rb = LayerBackgrounds().RadioButton(lbtLMTopoWeb); rb && rb->isVisible() && rb->isChecked())
    frm.FbBackgroundLMTopoWeb = true;
  // Checked before the window is shown. An empty tree passes null, and on refusal the collected
  // log lines become the message.
  if (frm.FExport->IsOkToRun(tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr))
    frm.ShowModal();
  else
    MessageDlgLocalized(frm.FExport->Log().join(u'\n'), mtError, {mbOK});
}

void TrbpLegend::PosDB() { TfrmPosDB::ShowFor(FDefs ? FDefs->Forms() : nullptr, FDefs ? FDefs->LegendSteps() : nullptr); }

void TrbpLegend::MinaArsTider() {
  if (TzkMinaAr *ar = zkRBPDefs ? zkRBPDefs->MinaAr() : nullptr) ar->Edit();
}

void TrbpLegend::ImgCat4SameBy() {
  // Without an own sameby nothing is built and no message is shown.
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  if (!by) return;
  TzkImgCat cat(this);
  cat.Build4OneBy(by->IntId());
}

void TrbpLegend::ImgCat4SameByar() {
  TzkImgCat cat(this);
  cat.Build4AllByar(zkProgress(zkDefs));
}

void TrbpLegend::Replica() {
  // Without a tree or FDefs the wizard gets null for its window or viewer.
  RunCheckedWizard<TfrmRBPReplica>(Tree() ? Tree()->window() : nullptr, FDefs ? FDefs->Viewer() : nullptr);
}

void TrbpLegend::ReplicaArcGISServer() {
  // The plan files are checked first, and the wizard is not opened when the check fails.
  if (!zkRBPDefs || !zkRBPDefs->CheckRBPFiles(zkProgress(zkDefs))) return;
  RunCheckedWizard<TfrmArcGISRBPReplica>(Tree() ? Tree()->window() : nullptr, FDefs ? FDefs->Viewer() : nullptr);
}

void TrbpLegend::ReplicaSamrad() { TfrmSamradReplica::Run(Tree() ? Tree()->window() : nullptr, FDefs ? FDefs->Viewer() : nullptr); }

void TrbpLegend::ReplicaBetMarHist() {
  TfrmBetMarHistReplica::Run(Tree() ? Tree()->window() : nullptr, FDefs ? FDefs->Viewer() : nullptr);
}

void TrbpLegend::BackUp() {
  RunCheckedWizard<TfrmRBPBackup>(Tree() ? Tree()->window() : nullptr, FDefs ? FDefs->Viewer() : nullptr);
}
