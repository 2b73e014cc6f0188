// Ready-made theme groups of the plan table of contents besides the own plan: other samebyar's
// compiled plans, the current sameby's border, the background maps, the public data set and the SMHI climate themes.
#include "core/widgets/zkDefsWindows.h"
#include "map/widgets/rbpLegend.h"

#include "core/zkSplash.h"
#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkExtents.h"
#include "map/widgets/zkOmvarld.h"
#include "map/widgets/zkProject.h"
#include "map/widgets/zkSMHISnow.h"
#include "plan/widgets/FSameByar.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <unordered_map>
#include <vector>

namespace {

// These captions are also the keys by which the groups are found again. With a changed caption, a
// group already in the tree would no longer be recognised and would be added a second time.
const QString kBakgrunder = QStringLiteral("Bakgrunder");
const QString kSamebygrans = QStringLiteral("Samebygräns");
const QString kSMHI2018 = QStringLiteral("SMHI 2018");
const QString kSMHISnow = QStringLiteral("SMHI snö 2021");

// The callers spell the same folder both "KartData" and "kartdata", so the path is looked up
// without regard to case. The result is empty without a data folder; whether the file exists is
// for the caller to test.
QString dataFile(const TzkDefs *defs, const QString &sRelative) {
  const QString root = defs && defs->Env() ? defs->Env()->DataRoot() : QString();
  return root.isEmpty() ? QString() : zkPathIgnoringCase(root, sRelative);
}

// A date-time as the program writes it, the date alone when the time of day is zero.
QString dateText(double dt) {
  // Midnight counts as no time of day: a value of 3 June 2015 at 00:00 gives "2015-06-03", while
  // one at 14:30 goes through TimeAsString.
  const QDateTime qt = zkDateTime::ToQt(dt);
  return qt.time() == QTime(0, 0) ? qt.date().toString(QStringLiteral("yyyy-MM-dd")) : zkDateTime::TimeAsString(dt);
}

// One row gives a folder, a file name for each of the two reference systems, the node's caption
// and one number per system, handed on to AddImg4CS. The texts are read as UTF-8. A mosaic with a
// single file repeats its name in both columns.
struct TzkSatMosaic {
  const char *Dir, *RT90, *SR99, *Caption;
  int BRT90, BSR99;
};

// The older satellite mosaics, oldest last, each in the version of the user's reference system.
const TzkSatMosaic kSatMosaics[] = {
    {"KartData/SatMosaik2016", "SatMosaik2016.ttkps", "SatMosaik2016.ttkps", "Satellitmosaik 2016", 0, 0},
    {"KartData/SatMosaik2015", "Satellitmosaik 2015.ecw", "Satellitmosaik 2015.ecw", "Satellitmosaik 2015", 0, 0},
    {"KartData/SatMosaik2013", "Sat2013_SR99.ecw", "Sat2013_SR99.ecw", "Satellitmosaik 2013", 0, 0},
    {"KartData/SatMosaik2012", "Sat2012_SR99.ecw", "Sat2012_SR99.ecw", "Satellitmosaik 2012", 0, 0},
    {"KartData/SatMosaik2011", "Sat2011RT90.ecw", "Sat2011RT90.ecw", "Satellitmosaik 2011", 10, 0},
    {"KartData/SatMosaik2010", "Sat2010.ecw", "Sat2010_SR99.ecw", "Satellitmosaik 2010", 10, 0},
    {"KartData/SatMosaik2009", "Satmosaik2009.ecw", "Satmosaik2009_SR99.ecw", "Satellitmosaik 2009", 10, 0},
    {"KartData/SatMosaik2007", "Mosaik_2007_compr_10_2.ecw", "Mosaik_2007_Norr_SW99.ecw", "Satellitmosaik 2007", 0, 0},
    {"KartData/SatMosaik2000", "norra_norrland.ecw", "norra_norrland_SW99.ecw", "Satellitmosaik 2000, norra Sverige", 0, 0},
    {"KartData/SatMosaik2000", "mellansverige.ecw", "mellansverige_SW99.ecw", "Satellitmosaik 2000, mellersta Sverige", 0, 0},
};

enum class TzkLandView { None, Type, Season };

// The view a grazing land's node stands in: under a group of "Per beteslandstyp" or of "Per
// årstid". Another theme put in such a group is in no view and moves as any theme.
TzkLandView landView(const QTreeWidgetItem *node) {
  // Only the two levels above the land are looked at. "Per årstid", a season and the land give
  // Season wherever that view hangs, so the views inside a sameby's group under "Per by" are
  // judged like the others.
  const TGIS_Layer *layer = node ? TzkLegend::NodeLayer(node) : nullptr;
  const QTreeWidgetItem *group = layer && TzkBetesLandsTyper::LayerIsBetesland(layer) ? node->parent() : nullptr;
  const QTreeWidgetItem *view = group ? group->parent() : nullptr;
  if (!view) return TzkLandView::None;
  if (view->text(0).compare(QStringLiteral("Per årstid"), Qt::CaseInsensitive) == 0) return TzkLandView::Season;
  if (view->text(0).compare(QStringLiteral("Per beteslandstyp"), Qt::CaseInsensitive) == 0) return TzkLandView::Type;
  return TzkLandView::None;
}

// A season's group: a group straight under "Per årstid" that holds grazing lands. Its lands are
// judged by the view they stand in, so the group stays in its "Per årstid".
bool isSeasonGroup(const QTreeWidgetItem *node) {
  // A node with a layer of its own is no group. A group under "Per årstid" without a grazing land
  // as a direct child does not count as a season either, and is not held in place by this rule.
  const QTreeWidgetItem *view = node && !TzkLegend::NodeLayer(node) ? node->parent() : nullptr;
  if (!view || view->text(0).compare(QStringLiteral("Per årstid"), Qt::CaseInsensitive) != 0) return false;
  for (int i = 0; i < node->childCount(); ++i) {
    const TGIS_Layer *layer = TzkLegend::NodeLayer(node->child(i));
    if (layer && TzkBetesLandsTyper::LayerIsBetesland(layer)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing order of the grazing lands

// Within a season the lands of the types lie over each other, so the order under a season is
// the one the map shows; the type view lists the same lands and leaves the order to it.
bool TrbpLegend::NodeOrdersLayer(const QTreeWidgetItem *Node) const { return landView(Node) != TzkLandView::Type; }

// The cheap rules about seasons come first, then the question whether the move would change the
// map at all. When nothing here objects, the plain legend's own answer is returned.
QString TrbpLegend::NodeMoveRefused(const QTreeWidgetItem *Node, const QTreeWidgetItem *NewParent) const {
  // The Season view guarantees that the node has a parent, so its text can be read. Moving a land
  // up or down within the same season passes this test.
  if (landView(Node) == TzkLandView::Season && NewParent != Node->parent())
    return TxtStaysInSeason().arg(Node->parent()->text(0));
  if (isSeasonGroup(Node) && NewParent != Node->parent()) return TxtSeasonStaysInView();
  // A node, or a group, none of whose layers it places would move nothing on the map: a land
  // listed twice is drawn where its placing node stands (the season view, or the first sameby
  // view of "Mina byar"), and the user is sent there.
  const std::unordered_map<const TGIS_Layer *, const QTreeWidgetItem *> placing = PlacingNodes();
  std::vector<const QTreeWidgetItem *> elsewhere;
  bool lands = true;
  // An explicit stack walks Node and everything below it, so a single land and a whole group are
  // judged by the same loop.
  std::vector<const QTreeWidgetItem *> pending{Node};
  while (!pending.empty()) {
    const QTreeWidgetItem *n = pending.back();
    pending.pop_back();
    for (int i = 0; i < n->childCount(); ++i) pending.push_back(n->child(i));
    const TGIS_Layer *layer = NodeLayer(n);
    // Plain groups, and layers without a placing node, say nothing about the drawing order and are
    // skipped.
    const auto it = layer ? placing.find(layer) : placing.end();
    if (it == placing.end()) continue;
    // From the layer's placing node the loop climbs towards the root. Meeting Node on the way
    // means that the layer is placed by Node or from within it; running out of parents means that
    // it is placed somewhere else.
    const QTreeWidgetItem *at = it->second;
    while (at && at != Node) at = at->parent();
    if (at) return TzkLegend::NodeMoveRefused(Node, NewParent);  // placed from within: the move shows
    // The message is to name a group, so the placing node's parent is kept, or the node itself
    // when it stands at the top.
    elsewhere.push_back(it->second->parent() ? it->second->parent() : it->second);
    // One layer that is not a grazing land is enough to switch from the text about lands to the
    // one about themes.
    lands = lands && TzkBetesLandsTyper::LayerIsBetesland(layer);
  }
  // Nothing below Node is placed anywhere, as in an empty group, so there is no better place to
  // send the user to.
  if (elsewhere.empty()) return TzkLegend::NodeMoveRefused(Node, NewParent);
  // The group that holds every placing node, named by its path under the tree's root.
  std::vector<const QTreeWidgetItem *> common;
  // The path is built from the root down by inserting each parent in front, so that two paths can
  // be compared from their beginning.
  for (const QTreeWidgetItem *p = elsewhere.front(); p; p = p->parent()) common.insert(common.begin(), p);
  for (const QTreeWidgetItem *other : elsewhere) {
    std::vector<const QTreeWidgetItem *> chain;
    for (const QTreeWidgetItem *p = other; p; p = p->parent()) chain.insert(chain.begin(), p);
    size_t same = 0;
    while (same < common.size() && same < chain.size() && common[same] == chain[same]) ++same;
    // Only the shared beginning is kept. Root/Min by/Per årstid/Vår and Root/Min by/Per
    // årstid/Höst leave Root/Min by/Per årstid, and the user reads "Min by/Per årstid". Each
    // further path can only shorten it.
    common.resize(same);
  }
  QStringList path;
  // The root's own text is left out unless the root is all that the paths share.
  for (size_t i = common.size() > 1 ? 1 : 0; i < common.size(); ++i) path << common[i]->text(0);
  return (lands ? TxtLandsOrderedUnder() : TxtThemesOrderedUnder()).arg(path.join(QLatin1Char('/')));
}

// ---------------------------------------------------------------------------------------------
// Other samebyar's compiled plans

void TrbpLegend::AddByar() {
  if (!FDefs || !FTree) return;
  // 1.
  {
    // The window is closed and destroyed at the end of this block, before the long work starts.
    // The choice is read afterwards from Selected() of each sameby, not from the window.
    TfrmSameByarRBP frm(qobject_cast<QWidget *>(parent()));
    if (frm.exec() != QDialog::Accepted) return;
  }
  // 2.
  const QString root4Byar = FDefs->Env() ? zkPathIgnoringCase(FDefs->Env()->DataRoot(), QStringLiteral("ByarData")) : QString();
  if (!folderThere(root4Byar)) return;
  QTreeWidgetItem *root = RootNode(FDefs);
  if (!root) return;
  // 3.
  TzkSplash *splash = FDefs->SplashForm();
  splash->ShowMsg(QStringLiteral("Lägger till mina samebyar"));
  splash->show();
  FTree->setUpdatesEnabled(false);
  // The tree paints and the progress window goes however this ends.
  const std::unique_ptr<QTreeWidget, void (*)(QTreeWidget *)> treeBack(FTree, [](QTreeWidget *tree) {
    // The clean-up runs on every way out, also when a layer throws. It has to be a plain function
    // pointer, so the lambda captures nothing and reaches the progress window through the global
    // zkDefs.
    tree->setUpdatesEnabled(true);
    if (zkDefs) zkDefs->SplashForm()->hide();
  });
  // Looks among the direct children by exact text. A second run therefore fills the shared groups
  // that exist instead of adding twins.
  const auto findOrAdd = [](QTreeWidgetItem *parent, const QString &text) {
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(0) == text) return parent->child(i);
    return new QTreeWidgetItem(parent, QStringList{text});
  };
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  // 4.
  QTreeWidgetItem *minaByar = zkDefsWindows(FDefs).FindNode(nullptr, TrbpLegend::TxtMinaByar());
  if (!minaByar) minaByar = new QTreeWidgetItem(root, QStringList{TrbpLegend::TxtMinaByar()});
  QTreeWidgetItem *perBy = findOrAdd(minaByar, TrbpLegend::TxtPerBy());
  QTreeWidgetItem *perTyp = findOrAdd(minaByar, QStringLiteral("Per beteslandstyp"));
  std::vector<QTreeWidgetItem *> typNodes, arstidNodes;
  // typNodes[i] belongs to type i and arstidNodes[j] to season j. The loops in 5.5 pick the nodes
  // by these indexes, so each type and season must give exactly one entry, in order.
  for (int i = 0; i < typer.Count(); ++i) typNodes.push_back(findOrAdd(perTyp, typer.ItemsGet(i)->Namn()));
  QTreeWidgetItem *perArstid = findOrAdd(minaByar, QStringLiteral("Per årstid"));
  for (int j = 0; j < arstider.Count(); ++j) arstidNodes.push_back(findOrAdd(perArstid, arstider.ItemsGet(j)->Namn()));
  // A layer of an existing file, inactive and opened; null when none is made. A file that does
  // not open is named once at the end; the rest still comes.
  QStringList errors;
  // The layer is made inactive before it is opened, so a plan does not light up on the map as it
  // is added. It is opened here because the dates are read from it before the viewer gets it.
  const auto openLayer = [&errors](const QString &sPath) -> std::unique_ptr<TGIS_Layer> {
    if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) return nullptr;
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QString(), sPath);
    if (!lay) return nullptr;
    lay->SetActive(false);
    try {
      lay->Open();
    } catch (const Exception &e) {
      // The error is collected and null returned, so one damaged file costs its own layer and not
      // the rest of the plans.
      errors << QDir::toNativeSeparators(sPath) + QStringLiteral(": ") + e.Message();
      return nullptr;
    }
    return lay;
  };
  // 5.
  TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
  for (int k = 0; k < byar.Count(); ++k) {
    TzkSameBy *by = byar.ItemsGet(k);
    if (!by->Selected()) continue;
    // 5.1
    const QString C = QStringLiteral("%1 (%2)").arg(by->Namn(), by->ExtId());
    // The length of C goes along because step 5.7 extends the node's text with a date: "Byn (17)"
    // has 8 characters and later stands as "Byn (17), 2015-06-03". Comparing whole texts would
    // miss a sameby added earlier.
    if (zkDefsWindows(FDefs).FindNode(perBy, C, int(C.length()))) continue;
    // 5.2
    QTreeWidgetItem *byNode = new QTreeWidgetItem(perBy, QStringList{C});
    const QString planDir = TzkRBPDefsPlan::ByPlanFolder(FDefs->Env()->DataRoot(), by->ExtId());
    // The running latest date starts in the year 100, below any real inventory, and anew for each
    // sameby. It is passed through the point layer and every grazing-land layer in turn.
    double L = zkDateTime::FromQt(QDate(100, 1, 1), QTime(0, 0));
    // 5.3
    if (std::unique_ptr<TGIS_Layer> pkt = openLayer(TzkRBPDefsPlan::InvPktPath(planDir))) {
      // The marker settings are made while pkt still owns the layer; after the move in
      // AddThemeSingle the pointer is empty. A layer that is not a vector layer is added without
      // them.
      if (auto *vec = dynamic_cast<TGIS_LayerVector *>(pkt.get())) {
        L = TzkDefs::FindLatestDate(vec, L);
        TGIS_ParamsSectionVector *p = vec->Params();
        p->MinScale = 1e-6;
        p->Marker.Style = TGIS_MarkerStyle::Circle;
        p->Marker.Size = -10;
        p->Marker.OutlineWidth = -2;
        p->Marker.Color = TGIS_Color(0xFFFF0000u);
      }
      if (QTreeWidgetItem *node = AddThemeSingle(std::move(pkt), byNode)) node->setText(0, QStringLiteral("Inventeringspunkter"));
    }
    // 5.4
    QTreeWidgetItem *byTyp = new QTreeWidgetItem(byNode, QStringList{QStringLiteral("Per beteslandstyp")});
    std::vector<QTreeWidgetItem *> byTypNodes, byArstidNodes;
    // These groups are made without a search because byNode is new. Types and seasons without a
    // file get their group too, which keeps the indexes in step with the lists.
    for (int i = 0; i < typer.Count(); ++i) byTypNodes.push_back(new QTreeWidgetItem(byTyp, QStringList{typer.ItemsGet(i)->Namn()}));
    QTreeWidgetItem *byArstid = new QTreeWidgetItem(byNode, QStringList{QStringLiteral("Per årstid")});
    for (int j = 0; j < arstider.Count(); ++j)
      byArstidNodes.push_back(new QTreeWidgetItem(byArstid, QStringList{arstider.ItemsGet(j)->Namn()}));
    byTyp->setExpanded(false);
    byArstid->setExpanded(false);
    // 5.5 Each layer once in the viewer, under four nodes.
    for (int i = 0; i < typer.Count(); ++i) {
      for (int j = 0; j < arstider.Count(); ++j) {
        const QString path = TzkRBPDefsPlan::BetesLandPath(planDir, *typer.ItemsGet(i), *arstider.ItemsGet(j));
        // The path is cut to its part below planDir and looked up again without regard to case:
        // with "/d/Plan" and "/d/Plan/Land/x.shp" the part searched for is "Land/x.shp". Files
        // that differ from the expected spelling in case alone are found this way.
        std::unique_ptr<TGIS_Layer> lay = openLayer(zkPathIgnoringCase(planDir, QDir(planDir).relativeFilePath(path)));
        if (!lay) continue;
        if (auto *vec = dynamic_cast<TGIS_LayerVector *>(lay.get())) L = TzkDefs::FindLatestDate(vec, L);
        const QString fileName = QFileInfo(lay->Path()).fileName();
        // The file name and the plain pointer are taken before the move in the next step empties
        // lay. The first AddThemeSingle hands the layer over; the three that follow hang the same
        // layer under further nodes.
        TGIS_Layer *shared = lay.get();
        // In the groups shared by all samebyar the caption starts with the sameby, since lands
        // from several of them stand side by side. Under the sameby's own node the file name is
        // enough.
        if (QTreeWidgetItem *n = AddThemeSingle(std::move(lay), typNodes[size_t(i)])) n->setText(0, C + u' ' + fileName);
        if (QTreeWidgetItem *n = AddThemeSingle(shared, arstidNodes[size_t(j)])) n->setText(0, C + u' ' + fileName);
        if (QTreeWidgetItem *n = AddThemeSingle(shared, byTypNodes[size_t(i)])) n->setText(0, fileName);
        if (QTreeWidgetItem *n = AddThemeSingle(shared, byArstidNodes[size_t(j)])) n->setText(0, fileName);
      }
    }
    // 5.6
    if (std::unique_ptr<TGIS_LayerVector> line = by->CreateLayerLine()) {
      // The pointer is kept because the border is switched off after it has been handed over.
      TGIS_Layer *border = line.get();
      if (QTreeWidgetItem *n = AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(line)), byNode)) n->setText(0, kSamebygrans);
      border->SetActive(false);
    } else {
      // Without a border line the node is still made, with no layer, so the sameby's group has the
      // same build as the others.
      new QTreeWidgetItem(byNode, QStringList{kSamebygrans});
    }
    // 5.7
    byNode->setText(0, C + QStringLiteral(", ") + dateText(L));
    byNode->setExpanded(false);
  }
  // 6.
  splash->ShowMsg(QStringLiteral("Lägger till samebygränser"));
  AddByaGranser(false);
  // 7.
  minaByar->setExpanded(true);
  perArstid->setExpanded(false);
  perBy->setExpanded(false);
  perTyp->setExpanded(false);
  // Painting is turned on and the progress window hidden before a possible error message, so the
  // user sees the finished tree behind it. The guard above repeats both at the end, which changes
  // nothing.
  FTree->setUpdatesEnabled(true);
  FTree->setCurrentItem(minaByar);
  Refresh();
  splash->hide();
  if (!errors.isEmpty()) MessageDlgLocalized(errors.join(u'\n'), mtError, {mbOK});
}

// ---------------------------------------------------------------------------------------------
// The current sameby's border

void TrbpLegend::AddByGrans() {
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  // Needs a current sameby as well as the polygon layer of all samebyar; without either, the tree
  // and the selection stay as they are.
  if (!by || !FDefs || !TzkRBPDefsPlan::SameByar().LayerPoly()) return;
  QTreeWidgetItem *root = RootNode(FDefs);
  if (!root) return;
  const QString caption = QStringLiteral("%1 (%2)").arg(by->Namn(), by->ExtId());
  // The border shown already is selected again instead of a second copy.
  QTreeWidgetItem *node = nullptr;
  for (int i = 0; i < root->childCount() && !node; ++i) {
    QTreeWidgetItem *c = root->child(i);
    // Both the text and the kind of layer must fit, so a group with the same caption is not taken
    // for the border. Only nodes straight under the root are looked at, not the borders inside
    // "Mina byar".
    if (c->text(0) == caption && LayerIsSameBy(NodeLayer(c))) node = c;
  }
  if (node) {
    // The border may have been switched off since it was added; selecting it again also turns it
    // on.
    NodeLayer(node)->SetActive(true);
  } else if (std::unique_ptr<TGIS_LayerVector> line = by->CreateLayerLine()) {
    TGIS_Layer *lay = line.get();
    node = AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(line)), root);
    lay->SetActive(true);
    if (node) node->setText(0, caption);
  } else {
    // When no line can be made, a node without a layer stands in for it. One left by an earlier
    // call is used again, so repeated calls do not pile up empty nodes.
    for (int i = 0; i < root->childCount() && !node; ++i)
      if (root->child(i)->text(0) == kSamebygrans && !NodeLayer(root->child(i))) node = root->child(i);
    if (!node) node = new QTreeWidgetItem(root, QStringList{kSamebygrans});
  }
  if (!node) return;
  node->setExpanded(false);
  FTree->setCurrentItem(node);
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

QTreeWidgetItem *TrbpLegend::AddBakgrunder() {
  // A group that exists is returned as it stands, without looking for files. Backgrounds installed
  // later therefore appear only once the group has been deleted and is built anew.
  if (!FDefs) return nullptr;
  // 1.
  if (QTreeWidgetItem *node = zkDefsWindows(FDefs).FindNode(nullptr, kBakgrunder)) return node;
  QTreeWidgetItem *root = FirstNode();
  if (!root) return nullptr;
  // 2.
  QTreeWidgetItem *group = new QTreeWidgetItem(root, QStringList{kBakgrunder});
  TzkSplash *splash = FDefs->SplashForm();
  const int epsg = FDefs->RefSysEPSG();
  // Backgrounds come inactive, so the viewer would not open them: a file the kit cannot read
  // (ECW, pixel stores) is found here and named by the next refresh. The tree keeps it.
  const auto tryOpen = [this](TGIS_Layer *layer, const QTreeWidgetItem *node) {
    // No layer, or one that is open already, needs nothing. A failure in Open() is kept for the
    // refresh instead of being thrown on, so the backgrounds after it still come.
    if (!layer || layer->IsOpened()) return;
    try {
      layer->Open();
    } catch (const Exception &e) {
      RefreshErrorAdd((node ? node->text(0) : layer->Name()) + QStringLiteral(": ") + e.Message());
    }
  };
  // A background of an existing file, inactive, as the group's last child; null when the file
  // is missing or of no kind the kit knows.
  const auto add = [&](const QString &sRelative, const QString &sName, const QString &sNodeText) -> TGIS_Layer * {
    // A given sName becomes the layer's name, and the node shows sNodeText or, when that is empty,
    // the layer's name: "Blå kartan" can stand in the tree as "Blå kartan, Norrbotten", while
    // "Översiktskarta" is used for both.
    const QString path = dataFile(FDefs, sRelative);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(sName, path);
    if (!lay) return nullptr;
    TGIS_Layer *layer = lay.get();
    if (!sName.isEmpty()) layer->SetName(sName);
    QTreeWidgetItem *node = AddThemeSingle(std::move(lay), group);
    layer->SetActive(false);
    if (node) node->setText(0, sNodeText.isEmpty() ? layer->Name() : sNodeText);
    // Opening comes after the caption is set, because an error is reported under the node's text.
    tryOpen(layer, node);
    return layer;
  };
  const auto sat = [&](const QString &sRelative, const QString &sCaption) {
    const QString path = dataFile(FDefs, sRelative);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // The layer class is chosen here directly instead of by GisCreateLayer, so the path, caption
    // and name have to be set by hand.
    auto lay = std::make_unique<TGIS_LayerMrSID>();
    lay->SetPath(path);
    lay->SetCaption(sCaption);
    lay->SetName(sCaption);
    TGIS_Layer *layer = lay.get();
    QTreeWidgetItem *node = AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(lay)), group);
    layer->SetActive(false);
    if (node) node->setText(0, sCaption);
    tryOpen(layer, node);
  };
  try {
    // 3.
    if (TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr) {
      // Each reference system has its own folder of the blue map: 2400 goes to RT90, 3006 to
      // SweRef99, and any other code to the folder without a suffix.
      const QString folder = epsg == 2400   ? QStringLiteral("KartData/BlåKartan - RT90/")
                             : epsg == 3006 ? QStringLiteral("KartData/BlåKartan - SweRef99/")
                                            : QStringLiteral("KartData/BlåKartan/");
      const QString catalogue = dataFile(FDefs, folder + TzkDefs::Name2FileName(by->Namn()) + QStringLiteral(".dbf"));
      // The sameby's own image catalogue is preferred. When it is missing, the single map of
      // Norrbotten is tried, and add() passes over that too when the file is not there. Without a
      // current sameby neither is looked for.
      if (!catalogue.isEmpty() && QFileInfo(catalogue).isFile()) {
        TzkTheme thm;
        thm.SetFN(catalogue);
        thm.SetName(QStringLiteral("Blå kartan, ") + by->Namn());
        AddThemeFromImgCatalog(thm, group);
      } else {
        add(QStringLiteral("BD/BlaKart/blakartan.ecw"), QStringLiteral("Blå kartan"), QStringLiteral("Blå kartan, Norrbotten"));
      }
    }
    // 4.
    sat(QStringLiteral("KartData/SatMosaik2020/Sat_IR2020.jp2"), QStringLiteral("Satellitmosaik 2020"));
    sat(QStringLiteral("KartData/SatMosaik2018/10_sigm_Sat2018.jp2"), QStringLiteral("Satellitmosaik 2018"));
    const QString root4CS = FDefs->Env() ? FDefs->Env()->DataRoot() : QString();
    for (const TzkSatMosaic &m : kSatMosaics) {
      // The slash is added because AddImg4CS gets the folder and the bare file names separately.
      const QString dir = zkPathIgnoringCase(root4CS, QString::fromUtf8(m.Dir)) + u'/';
      // AddImg4CS gives back the layer but not its node. As the layer has just been hung last in
      // the group, the last child is taken as its node for the error text.
      if (TGIS_Layer *layer = AddImg4CS(group, dir, QString::fromUtf8(m.RT90), QString::fromUtf8(m.SR99),
                                        QString::fromUtf8(m.Caption), m.BRT90, m.BSR99))
        tryOpen(layer, group->child(group->childCount() - 1));
    }
    // Only the message is changed here. AddPublicData shows the progress window before calling
    // this method and hides it afterwards.
    splash->ShowMsg(QStringLiteral("Blå kartan"));
    add(QStringLiteral("kartdata/Bakgrund/Blakartan_Sverige_50ggr.ecw"), QStringLiteral("Blå kartan, Sverige"),
        QStringLiteral("Blå kartan, Sverige"));
    splash->ShowMsg(QStringLiteral("Översiktskarta"));
    add(QStringLiteral("KartData/Bakgrund/Oversikskartan.ecw"), QStringLiteral("Översiktskarta"), QString());
    splash->ShowMsg(QStringLiteral("Höjdrelief"));
    add(QStringLiteral("KartData/Bakgrund/rsohill1500.tif"), QStringLiteral("Höjdrelief"), QString());
    // Here any system other than 2400 gets the SR99 picture; there is no third version as there is
    // for the blue map.
    add(epsg == 2400 ? QStringLiteral("KartData/Bakgrund/Sverige RT90.jpg") : QStringLiteral("KartData/Bakgrund/Sverige SR99.jpg"),
        QStringLiteral("Sverige"), QString());
  } catch (const std::exception &e) {
    // 5. The group keeps what was added.
    MessageDlgLocalized(ExceptionMessage(e), mtError, {mbOK});
  }
  // The group is returned after an error too, so the caller can expand whatever was added before
  // it.
  return group;
}

// ---------------------------------------------------------------------------------------------
// Public data

void TrbpLegend::AddPublicData() {
  if (!FDefs) return;
  TWaitCursor wait;
  TzkSplash *splash = FDefs->SplashForm();
  splash->show();
  TGIS_ViewerWnd *viewer = FDefs->ViewerWnd();
  // The lock must be matched by the Unlock() after the catch block. Errors are caught in between
  // for that reason, and an early return added inside the try block would leave the viewer locked.
  if (viewer) viewer->Lock();
  try {
    // 2.
    const bool wasEmpty = !viewer || viewer->IsEmpty();
    // 3.
    splash->ShowMsg(QStringLiteral("Lägger till publika data från vAzaVeza"));
    // Whether the map was empty has been noted before this first addition, since the themes would
    // make the answer false. The group is kept for the extent in step 8.
    QTreeWidgetItem *vazaveza = VAZAVEZAAdd(false, true);
    // 4.
    splash->ShowMsg(QStringLiteral("Lägger till publika omvärldsfaktorer"));
    // No refresh of its own: the one in step 7 covers all the groups together.
    OmvarldAdd(false);
    // 5.
    splash->ShowMsg(QStringLiteral("Lägger till samebygränser"));
    AddByaGranser(false);
    // 6.
    if (QTreeWidgetItem *group = AddBakgrunder()) group->setExpanded(true);
    // 7.
    splash->ShowMsg(QStringLiteral("Förbereder visning"));
    if (FTree) FTree->setUpdatesEnabled(true);
    Refresh();
    // 8.
    if (wasEmpty && viewer) {
      // Only a map that was empty is moved; otherwise the user keeps the extent shown. Without a
      // VAZAVEZA group, or with one that has no extent, the whole map is shown instead.
      const TGIS_Extent e = vazaveza ? GroupExtent(vazaveza) : GisNoWorld();
      if (!TzkExtents::IsEmptyExtent(e))
        viewer->SetVisibleExtent(e);
      else
        FullExtent();
    }
  } catch (const std::exception &e) {
    // 9.
    MessageDlgLocalized(ExceptionMessage(e), mtError, {mbOK});
  }
  // 10.
  if (viewer) viewer->Unlock();
  splash->hide();
}

void TrbpLegend::OmvarldAdd(bool bRefresh) {
  TzkOmvarldsfaktorer *omvarld = zkRBPDefs ? zkRBPDefs->Omvarld() : nullptr;
  if (!omvarld) return;
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  // The extent has to be read before Add(), which may move the map. When Add() reports that
  // nothing was added, the method ends without restoring or refreshing.
  const TGIS_Extent kept = viewer ? viewer->VisibleExtent() : GisNoWorld();
  if (!omvarld->Add()) return;
  // The themes' own zoom does not move the map the user is looking at.
  if (viewer && kept.XMin <= kept.XMax && kept.YMin <= kept.YMax) viewer->SetVisibleExtent(kept);
  if (bRefresh) Refresh();
}

// ---------------------------------------------------------------------------------------------
// SMHI

void TrbpLegend::AddSMHI2018() {
  if (!FDefs) return;
  TWaitCursor wait;
  // The group is recognised by its caption, but unlike the snow group its node is not made here:
  // it comes from the project. The check therefore holds only while the project gives the group
  // this same caption.
  if (zkDefsWindows(FDefs).FindNode(nullptr, kSMHI2018)) return;
  try {
    const QString P = QDir(FDefs->MyAppFiles()).filePath(QStringLiteral("Projekt/SMHI.mvp"));
    const QString D = dataFile(FDefs, QStringLiteral("kartdata/SMHI/2018"));
    // Both parts are required, the project among the own files and the data folder it goes with.
    // Either one missing leads to the advice on installing.
    if (QFileInfo(P).isFile() && !D.isEmpty() && QFileInfo(D).isDir()) {
      // The first node is made the current one before the project is opened, so OpenAsGroup does
      // not start from whatever node the user had selected.
      if (QTreeWidgetItem *root = FirstNode()) FTree->setCurrentItem(root);
      Project()->OpenAsGroup(FTree, FDefs->ViewerWnd(), P);
      Refresh();
      RefreshExtent();
    } else {
      MessageDlgLocalized(QStringLiteral("SMHI data kan installeras via Mirvalo uppdatering"), mtInformation, {mbOK});
    }
  } catch (const std::exception &e) {
    MessageDlgLocalized(ExceptionMessage(e), mtError, {mbOK});
  }
}

void TrbpLegend::AddSMHISnow() {
  if (!FDefs) return;
  TWaitCursor wait;
  if (zkDefsWindows(FDefs).FindNode(nullptr, kSMHISnow)) return;
  try {
    TzkSMHISnow snow(*this);
    // The files are counted before the group is made. With none found, the tree stays untouched
    // and a later call, after installation, can still add the group.
    if (snow.Build(dataFile(FDefs, QStringLiteral("kartdata/SMHI/2021/Snö"))) < 1) {
      MessageDlgLocalized(QStringLiteral("SMHI snödata kan installeras via Mirvalo uppdatering"), mtInformation, {mbOK});
      return;
    }
    QTreeWidgetItem *root = FirstNode();
    if (!root) return;
    QTreeWidgetItem *group = new QTreeWidgetItem(root, QStringList{kSMHISnow});
    NodeImageIndexSet(group, 1);
    // Both steps fill the same group, the snow themes first and the depth themes after them, and
    // one refresh follows. If either throws, the group stays with what it got, and the caption
    // check at the top then finds it: it must be deleted before a new attempt.
    snow.DoSnowAll(group);
    snow.DoDepthAll(group);
    Refresh();
    root->setExpanded(true);
    group->setExpanded(true);
  } catch (const std::exception &e) {
    // Said rather than swallowed: a half-built group is otherwise taken for the whole.
    MessageDlgLocalized(ExceptionMessage(e), mtError, {mbOK});
  }
}
