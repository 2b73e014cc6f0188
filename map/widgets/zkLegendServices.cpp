// The table of contents' prepared themes: web map services of fixed, typed and the user's own
// addresses.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkControlsTexts.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisViewerBase.h"
#include "map/zkLayerWMS.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/FMapServices.h"
#include "map/zkMapServices.h"
#include "map/zkWMSServices.h"
#include "plan/zkArstider.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QDir>
#include <QFileInfo>


// Brings map services and prepared local layers into the theme tree. A single service is made,
// opened and passed to AddThemeMiscLayer, which places it by the current node, selects it,
// refreshes the viewer and then lets subLayerNodes add a node per sub-layer. Services chosen in
// the dialog are gathered under one group instead, and the grazing-land and village themes are
// added only if their node is not found in the tree. Two methods stand apart: the tile layer is
// only built and returned, and the property overlay goes straight to the viewer and is switched on
// and off by repeated calls.
void TzkLegend::subLayerNodes(QTreeWidgetItem *node) {
  auto *wms = dynamic_cast<TGIS_LayerWMS *>(NodeLayer(node));
  if (!wms) return;
  auto *own = dynamic_cast<TzkLayerWMS *>(wms);
  const bool skipFirst = own && own->SkipFirstSubLayer();
  const auto &subs = wms->SubLayers();
  for (size_t i = 0; i < subs.size(); ++i) {
    // The index runs on past the skipped entry, so generated captions keep the service's own
    // numbering: a service "Berg" with three unnamed sub-layers gives "Berg (1)" and "Berg (2)"
    // here, but starts at "Berg (0)" when nothing is skipped.
    if (i == 0 && skipFirst) continue;
    TGIS_LayerWMSSubLayer *sub = subs[i].get();
    if (sub->Caption().isEmpty()) sub->SetCaption(wms->Caption() + QString::asprintf(" (%d)", int(i)));
    auto *child = new QTreeWidgetItem(node, QStringList{sub->Caption()});
    NodeSubLayerSet(child, sub);
  }
}

// Takes ownership of the layer. Without a tree, or without a node to place it by, the layer is
// freed on return and the result is null, so a caller must not keep a raw pointer to it unless a
// node comes back.
QTreeWidgetItem *TzkLegend::AddThemeMiscLayer(std::unique_ptr<TGIS_Layer> lay) {
  if (!lay || !FTree) return nullptr;
  QTreeWidgetItem *anchor = FTree->currentItem();
  if (!anchor) anchor = FirstNode();
  if (!anchor) return nullptr;
  // A sub-layer node stands for its service: the new theme goes after the service.
  if (NodeSubLayer(anchor) && anchor->parent()) anchor = anchor->parent();
  // The raw pointer is fetched now because lay is empty once it has been moved into
  // AddThemeSingle.
  TGIS_Layer *layer = lay.get();
  const bool wms = dynamic_cast<TGIS_LayerWMS *>(layer) != nullptr;
  // A web map service keeps the visibility it arrived with, while other layers are turned on. The
  // value is read before the insertion and put back after it, so the insertion cannot change the
  // outcome.
  const bool active = wms ? layer->Active() : true;
  QTreeWidgetItem *node = AddThemeSingle(std::move(lay), anchor);
  if (!node) return nullptr;
  // AddThemeSingle made the sub-layer nodes of what it knew; they come anew once the viewer opened it.
  qDeleteAll(node->takeChildren());
  layer->SetActive(active);
  FTree->clearSelection();
  FTree->setCurrentItem(node);
  node->setSelected(true);
  // The viewer opens a service when it takes it; only then are its sub-layers known.
  Refresh();
  // The node must still carry this layer after the refresh, and it must have no children yet, or
  // sub-layers already made during the refresh would appear twice. The second Refresh is needed
  // only when nodes were added.
  if (NodeLayer(node) == layer && dynamic_cast<TGIS_LayerWMS *>(layer) && node->childCount() == 0) {
    subLayerNodes(node);
    Refresh();
  }
  return node;
}

void TzkLegend::AddThemeWMS() {
  const TInputAnswer answer = Questions().InputText(
      zkControlText(&TzkControlsTexts::TxtWMSSpec, "WMS - karttjänst"),
      zkControlText(&TzkControlsTexts::TxtWMSConStr, "Ange anslutningssträng för en WMS karttjänst"), QString());
  if (!answer.Accepted || answer.Text.trimmed().isEmpty()) return;
  auto layer = std::make_unique<TzkLayerWMS>();
  layer->SetPath(answer.Text.trimmed());
  // The typed address doubles as the caption, so the theme has a readable name in the tree from
  // the start.
  layer->SetCaption(answer.Text.trimmed());
  layer->Open();
  AddThemeMiscLayer(std::move(layer));
}

// Shared by the commands for this host; they differ only in service path and caption. The host can
// be replaced through the HostSGUResource setting, so sPath must begin with a slash and hold no
// host.
void TzkLegend::addThemeWMSSGU(const char *sPath, const QString &sCaption) {
  const TzkCoordinateSystem *css = FDefs ? FDefs->CoordinateSystems() : nullptr;
  // The configured system is preferred; 3006 is the EPSG code of SWEREF 99 TM and serves when none
  // is set up. The address then ends in "&SRS=EPSG:3006".
  const int sweref = css && css->CSSweRef99TM() ? css->CSSweRef99TM()->EPSG() : 3006;
  auto layer = std::make_unique<TzkLayerWMS>();
  layer->SetPath(TzkMapServices::ServerHost(QStringLiteral("HostSGUResource"), QStringLiteral("https://resource.sgu.se")) +
                 QString::fromUtf8(sPath) + QStringLiteral("?&SERVICE=WMS&Version=1.3.0") +
                 QString::asprintf("&SRS=EPSG:%d", sweref));
  layer->SetCaption(sCaption);
  // Must be set before AddThemeMiscLayer, because subLayerNodes reads it when it makes the
  // children.
  layer->SetSkipFirstSubLayer(true);
  layer->Open();
  AddThemeMiscLayer(std::move(layer));
}

void TzkLegend::AddThemeWMSSGUBerg() {
  addThemeWMSSGU("/service/wms/130/mrr", zkControlText(&TzkControlsTexts::TxtWMSSGUBerg, "SGU: Berggrund, malm och mineral"));
}
void TzkLegend::AddThemeWMSSGUFysik() {
  addThemeWMSSGU("/service/wms/130/markgeofysik", zkControlText(&TzkControlsTexts::TxtWMSSGUGeoFysik, "SGU: Geofysik"));
}
void TzkLegend::AddThemeWMSSGUGV() {
  addThemeWMSSGU("/service/wms/130/grundvatten",
                 zkControlText(&TzkControlsTexts::TxtWMSSGUGV, "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten"));
}
void TzkLegend::AddThemeWMSSGUJordart() {
  addThemeWMSSGU("/service/wms/130/jordarter-1-miljon", zkControlText(&TzkControlsTexts::TxtWMSSGUJord, "SGU: Jordarter"));
}
void TzkLegend::AddThemeWMSSGUMarin() {
  addThemeWMSSGU("/service/wms/130/miljoovervakning_sediment",
                 zkControlText(&TzkControlsTexts::TxtWMSSGUMarSed, "SGU: Maringeologi – Miljöövervakning av marina sediment"));
}
void TzkLegend::AddThemeWMSSGUMinInfo() {
  addThemeWMSSGU("/service/wms/130/markgeokemi", zkControlText(&TzkControlsTexts::TxtWMSSGUGeoKemi, "SGU: Ballast och geokemi"));
}

void TzkLegend::MapServices() {
  if (!FTree || !FirstNode()) return;
  TfrmMapServices frm(FTree->window());
  frm.setWindowTitle(QStringLiteral("Mina karttjänster"));
  frm.SetViewerWnd(FDefs ? FDefs->ViewerWnd() : nullptr);
  // Cancelling, or accepting with nothing chosen, leaves the tree untouched: the group is made
  // first in mapServicesAdd.
  if (frm.exec() != QDialog::Accepted || frm.ServicesToAdd().Count() == 0) return;
  mapServicesAdd(frm.windowTitle(), frm.ServicesToAdd());
}

void TzkLegend::mapServicesAdd(const QString &caption, const TzkMapServices &chosen) {
  // The group is looked up by its caption, so later choices under the same caption join the
  // existing group instead of starting another.
  QTreeWidgetItem *group = FDefs ? zkDefsWindows(FDefs).FindNode(FirstNode(), caption) : nullptr;
  if (!group) group = new QTreeWidgetItem(FirstNode(), QStringList{caption});
  // A service added alone is shown at once. With several, all start switched off, so the map does
  // not have to fetch every one of them on the refresh below.
  const bool one = chosen.Count() == 1;
  QStringList failed;
  for (int i = 0; i < chosen.Count(); ++i) {
    TzkMapService service;
    service.Assign(*chosen.ItemsGet(i));
    // One failing service must not stop the rest. Its caption and message are collected and shown
    // in a single box after the tree has been refreshed.
    try {
      service.Open();
    } catch (const Exception &e) {
      failed << service.Caption() + QStringLiteral(": ") + e.Message();
      continue;
    }
    if (!service.IsOpened()) continue;
    TGIS_Layer *layer = service.Layer();
    if (!AddThemeSingle(layer, group)) continue;
    layer->SetActive(one);
    service.SetServiceType(mstNone);
  }
  Refresh();
  group->setExpanded(true);
  // A service that did not open is named, not dropped without a word.
  if (!failed.isEmpty()) MessageDlgLocalized(failed.join(QLatin1Char('\n')), mtError, {mbOK});
}

// Builds a group for one folder of division files, with the whole layers under one branch and the
// same files filtered by season under another. Nothing is added when no folder is set, when its
// group already exists or when no file name matches a kind.
void TzkLegend::AddBetesLandsIndelning(bool bRefresh) {
  if (!FDefs || !FTree || !FirstNode()) return;
  const QString dir = FDefs->BetesLandsIndelningDir();
  if (dir.isEmpty()) return;
  const QString groupText = QStringLiteral("Beteslandsindelningar") + QStringLiteral(" (%1)").arg(QFileInfo(dir).fileName());
  // The group is recognised by the folder's last name only, so two folders both called "Norr"
  // count as the same division and the second is not added.
  if (zkDefsWindows(FDefs).FindNode(FirstNode(), groupText)) return;
  // Kinds in the order they are shown: key areas, core areas, grazing tracts, measure areas,
  // low-use areas; the first rule that matches a file name decides its kind.
  enum { kNyckel, kKarn, kBete, kAtgard, kLagutn, kKinds };
  static const char *const captions[kKinds] = {"Nyckelområde", "Kärnområde", "Betestrakt", "Åtgärdsområde", "Lågutnyttjat område"};
  // The order matters when a name holds several words: "karn_bete.shp" is a core area because
  // "karn" is tried before "bete". This order differs from the display order, so the kind is
  // stored with each word.
  const std::pair<const char *, int> rules[] = {{"nyckel", kNyckel}, {"karn", kKarn}, {"bete", kBete}, {"lagutn", kLagutn}, {"atgard", kAtgard}};
  QString files[kKinds];
  bool any = false;
  for (const QString &file : QDir(dir).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name)) {
    const QString lower = file.toLower();
    for (const auto &[word, kind] : rules) {
      if (!lower.contains(QLatin1String(word))) continue;
      // One file is kept per kind. The list is sorted by name, so of "karn_a.shp" and "karn_b.shp"
      // the latter is used.
      files[kind] = file;
      any = true;
      break;
    }
  }
  if (!any) return;
  // Opens the file anew on each call, because the same file appears under several nodes and each
  // copy needs its own scope and visibility. The caller must accept null for a file that cannot be
  // used. The variables are captured by reference, so the lambda must not outlive this method.
  const auto makeLayer = [&](int kind, const QString &scope) -> std::unique_ptr<TGIS_Layer> {
    std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QString(), QDir(dir).filePath(files[kind]));
    if (!layer) return nullptr;
    try {
      layer->Open();
      // An empty scope means the whole file. A filter is set only on vector layers, after opening,
      // inside the try so that a rejected filter also drops the layer.
      if (!scope.isEmpty())
        if (auto *v = dynamic_cast<TGIS_LayerVector *>(layer.get())) v->SetScope(scope);
    } catch (const Exception &) {
      return nullptr;  // a division file that does not open is left out
    }
    layer->SetActive(false);
    layer->SetCaption(QString::fromUtf8(captions[kind]));
    return layer;
  };
  auto *group = new QTreeWidgetItem(FirstNode(), QStringList{groupText});
  auto *types = new QTreeWidgetItem(group, QStringList{QStringLiteral("Beteslandstyper")});
  auto *seasonsNode = new QTreeWidgetItem(group, QStringList{QStringLiteral("Årstider")});
  for (int kind = 0; kind < kKinds; ++kind)
    if (!files[kind].isEmpty())
      if (std::unique_ptr<TGIS_Layer> layer = makeLayer(kind, QString())) AddThemeSingle(std::move(layer), types);
  // The root is opened only when this group is its sole child; otherwise the user's own folding of
  // the root is left alone.
  if (FirstNode()->childCount() == 1) FirstNode()->setExpanded(true);
  group->setExpanded(true);
  types->setExpanded(true);
  const TzkArstider seasons;
  for (int i = 0; i < seasons.Count(); ++i) {
    const QString name = seasons.ItemsGet(i)->Namn();
    auto *seasonNode = new QTreeWidgetItem(seasonsNode, QStringList{name});
    QString quoted = name;
    // The name is placed in a quoted text of the filter, where an apostrophe must be doubled or it
    // would end the text early: "A'b" becomes 'A''b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString scope = QStringLiteral("(%1 = %2)").arg(QStringLiteral("Arstid"), QLatin1Char('\'') + quoted + QLatin1Char('\''));
    // Only these three kinds are split by season; measure areas and low-use areas appear solely
    // under the types branch.
    for (int kind : {int(kNyckel), int(kKarn), int(kBete)})
      if (!files[kind].isEmpty())
        if (std::unique_ptr<TGIS_Layer> layer = makeLayer(kind, scope)) AddThemeSingle(std::move(layer), seasonNode);
  }
  seasonsNode->setExpanded(true);
  if (bRefresh) Refresh();
}

void TzkLegend::AddByaGranser(bool bRefresh) {
  if (!FDefs || !FTree || !FirstNode()) return;
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  // A node with this text means the borders are already in the tree, so a repeated call adds
  // nothing and goes on to the selection step below.
  if (!zkDefsWindows(FDefs).FindNode(FirstNode(), QStringLiteral("Samebyar")) && byar) {
    if (std::unique_ptr<TGIS_LayerVector> layer = byar->CreateLayerLine()) {
      // Kept for SetActive after the move; the smart pointer no longer holds the layer by then.
      TGIS_LayerVector *lay = layer.get();
      QTreeWidgetItem *node = AddThemeSingle(std::move(layer), FirstNode());
      node->setText(0, QStringLiteral("Samebyar"));
      node->setExpanded(false);
      lay->SetActive(true);
      FTree->setCurrentItem(node);
      if (bRefresh) Refresh();
    }
  }
  if (byar) byar->SelectionVisible();
}

// Adds the picture whose file fits the reference system in use and returns its layer, or null if
// no picture could be added. The layer starts switched off, leaving it to the caller to show it.
TGIS_Layer *TzkLegend::AddImg4CS(QTreeWidgetItem *NodeParent, const QString &sDir, const QString &sFNRT90,
                                 const QString &sFNSR99, const QString &sCaption, int iBRT90, int iBSR99) {
  // The parent is a group: the node becomes its last child.
  if (!NodeParent) return nullptr;
  const auto make = [&](const QString &file, int brightness) -> TGIS_Layer * {
    // The two parts are joined without a separator, so sDir has to end with one.
    const QString path = sDir + file;
    // The test for an empty name is needed as well: sDir alone is a folder that may exist and
    // would pass the second test.
    if (file.isEmpty() || !QFileInfo::exists(path)) return nullptr;
    std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(sCaption, path);
    if (!layer) return nullptr;
    TGIS_Layer *lay = layer.get();
    // Brightness applies to raster layers only; for another kind of layer the value is ignored.
    if (auto *pixel = dynamic_cast<TGIS_LayerPixel *>(lay)) pixel->SetBrightness(brightness);
    lay->SetName(sCaption);
    QTreeWidgetItem *node = AddThemeSingle(std::move(layer), NodeParent);
    if (node) node->setText(0, sCaption);
    lay->SetActive(false);
    return lay;
  };
  const int epsg = FDefs ? FDefs->RefSysEPSG() : 0;
  TGIS_Layer *layer = nullptr;
  // 2400 and 3006 are the EPSG codes of RT 90 2.5 gon V and SWEREF 99 TM, each matched with its
  // own picture.
  if (epsg == 2400) layer = make(sFNRT90, iBRT90);
  else if (epsg == 3006) layer = make(sFNSR99, iBSR99);
  // Reached when the system is neither of the two or the matching picture gave no layer. An RT 90
  // file that exists is then preferred to the SWEREF 99 one.
  if (!layer) layer = QFileInfo::exists(sDir + sFNRT90) ? make(sFNRT90, iBRT90) : make(sFNSR99, 10);
  return layer;
}

namespace {
// Makes and opens a service of a type that needs no arguments. If Open throws, the smart pointer
// frees the half-made layer and the tree has not been touched yet.
template <class T> std::unique_ptr<T> openedService() {
  auto layer = std::make_unique<T>();
  layer->Open();
  return layer;
}
}  // namespace

// This command and those below differ only in the service type; placement, selection and
// sub-layers are left to AddThemeMiscLayer.
void TzkLegend::AddThemeWMSVMI() { AddThemeMiscLayer(openedService<TzkWMSVMI>()); }
void TzkLegend::AddThemeWMSLSTRiks() { AddThemeMiscLayer(openedService<TzkWMSLSTRiksInt>()); }
void TzkLegend::AddThemeWMSFornsok() { AddThemeMiscLayer(openedService<TzkWMSFornsok>()); }
void TzkLegend::AddThemeWMSMiljoDataPortalen() { AddThemeMiscLayer(openedService<TzkWMSMiljoDataPortalen>()); }
void TzkLegend::AddThemeWMSNatura2000() { AddThemeMiscLayer(openedService<TzkWMSNatura2000>()); }
void TzkLegend::AddThemeWMSLSTKvalFakt() { AddThemeMiscLayer(openedService<TzkWMSLSTKvalFakt>()); }
void TzkLegend::AddThemeWMSLSTMiljoKvalitetsNormer() { AddThemeMiscLayer(openedService<TzkWMSLSTMiljoKvalitetsNormer>()); }
void TzkLegend::AddThemeWMSLSTMiljoProblem() { AddThemeMiscLayer(openedService<TzkWMSLSTMiljoProblem>()); }
void TzkLegend::AddThemeWMSLSTRiskBedomningar() { AddThemeMiscLayer(openedService<TzkWMSLSTRiskBedomningar>()); }
void TzkLegend::AddThemeWMSLSTStatusKlassningar() { AddThemeMiscLayer(openedService<TzkWMSLSTStatusKlassningar>()); }
void TzkLegend::AddThemeWMSLSTMiljoData() { AddThemeMiscLayer(openedService<TzkWMSLSTMiljoData>()); }
void TzkLegend::AddThemeWMSLSTVindbrukskollen() { AddThemeMiscLayer(openedService<TzkWMSLSTVindbrukskollen>()); }
void TzkLegend::AddThemeWMSSKSBiotopSkydd() { AddThemeMiscLayer(openedService<TzkWMSSKSBiotopSkydd>()); }
void TzkLegend::AddThemeWMSSKSSumpskogar() { AddThemeMiscLayer(openedService<TzkWMSSKSSumpskogar>()); }
void TzkLegend::AddThemeWMSSKSNyckelbiotoper() { AddThemeMiscLayer(openedService<TzkWMSSKSNyckelbiotoper>()); }
void TzkLegend::AddThemeWMSSKSNyckelbiotoperSkogsbruk() { AddThemeMiscLayer(openedService<TzkWMSSKSNyckelbiotoperSkogsbruk>()); }
void TzkLegend::AddThemeWMSSKSNVAvtal() { AddThemeMiscLayer(openedService<TzkWMSSKSNVAvtal>()); }
void TzkLegend::AddThemeWMSSKSAvvAnmal() { AddThemeMiscLayer(openedService<TzkWMSSKSAvvAnmal>()); }
void TzkLegend::AddThemeWMSSKSAvvUtford() { AddThemeMiscLayer(openedService<TzkWMSSKSAvvUtford>()); }
void TzkLegend::AddThemeWMSSKSSkogOchHistoria() { AddThemeMiscLayer(openedService<TzkWMSSKSSkogOchHistoria>()); }
void TzkLegend::AddThemeWMSSKSNaturVarden() { AddThemeMiscLayer(openedService<TzkWMSSKSNaturvarden>()); }
void TzkLegend::AddThemeWMSVidezizozaRenskotselomradet() { AddThemeMiscLayer(openedService<TzkWMSVidezizozaRenskotselomradet>()); }
void TzkLegend::AddThemeWMSNorgeReinDrift() { AddThemeMiscLayer(openedService<TzkWMSNorgeReinDrift>()); }
void TzkLegend::AddThemeWMSNorgeTopo() { AddThemeMiscLayer(openedService<TzkWMSNorgeTopo>()); }
void TzkLegend::AddThemeWMSOpenStreetMap() { AddThemeMiscLayer(openedService<TzkOpenStreetMap>()); }

// Describes the tile service as configuration text and builds a layer from it. The layer is
// neither opened nor put in the tree; it belongs to the caller. Throws when no server is set or
// when the factory returns nothing.
std::unique_ptr<TGIS_Layer> TzkLegend::AddThemeWebTilesOpenStreetMap() {
  QStringList lines = {QStringLiteral("[TatukGIS Layer]"), QStringLiteral("Storage=WEBTILES"), QStringLiteral("Type=TMS"),
                       QStringLiteral("name=tatukgis_osm"), QStringLiteral("Caption=TatukGIS OpenStreetMaps Tiles (Test)")};
  int mirrors = 0;
  for (int i = 1; i <= 4; ++i) {
    const QString host = TzkMapServices::ServerHost(QStringLiteral("HostOSMTiles%1").arg(i), QString());
    if (host.isEmpty()) continue;
    // The addresses are numbered by those found, not by the setting's number, so that there are no
    // gaps: with only HostOSMTiles1 and HostOSMTiles3 set, the lines are Url1 and Url2.
    lines << QStringLiteral("Url%1=").arg(++mirrors) + host + QStringLiteral("/osm/{level}/{col}/{row}.png");
  }
  if (mirrors == 0)
    throw Exception(QStringLiteral("Adressen till servern för \"Open Street Map\" är inte inställd (inställningarna HostOSMTiles1 till HostOSMTiles4)."));
  lines << QStringLiteral("Format=png") << QStringLiteral("Copyright=(c) OpenStreetMap contributors, CC-BY-SA.");
  // The configuration text itself stands in the place of a file path, with ".ttkwp" as its last
  // line to give it an extension.
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QString(), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n.ttkwp"));
  if (!layer) throw Exception(QStringLiteral("Open Street Map kan inte skapas."));
  layer->SetCaption(QStringLiteral("MapQuest OpenStreetMaps Tiles"));
  // The tiles are cut in Web Mercator, EPSG 3857, so the layer must be told this to land in the
  // right place on a map in another system.
  layer->SetCSByEPSG(3857);
  return layer;
}

void TzkLegend::AddThemeWMSVidezizozaFastLM() {
  TGIS_ViewerBase *viewer = FDefs ? FDefs->Viewer() : nullptr;
  if (!viewer) return;
  // The map frees the overlay when it is emptied; the handle reads null from then on.
  TGIS_Layer *fast = FLayerWMSVidezizozaFastLM.Layer();
  if (fast) {
    // An overlay that is present is flipped. If that turns it off it is taken out of the viewer
    // altogether, so the next call builds a new one; if it was present but off, it is simply shown
    // again.
    fast->SetActive(!fast->Active());
    if (!fast->Active()) {
      // The viewer hands back ownership, and the layer is freed at the end of this block. The
      // pointer is cleared so that the shared ending below does not touch the freed layer.
      std::unique_ptr<TGIS_Layer> gone = viewer->Remove(fast);
      fast = nullptr;
      viewer->InvalidateWholeMap();
    }
  } else if (zkBackgroundLoginAuto(QStringLiteral("Fastighet (Videzizoza)"))) {
    // Reached only when no overlay exists and the login succeeded; a failed login leaves the map
    // as it was.
    auto layer = std::make_unique<TzkWMSVidezizozaFastLM>();
    layer->Open();
    layer->SetActive(true);
    fast = viewer->Add(std::move(layer));
    // Only a handle is kept as a member, since the viewer now owns the layer and may free it
    // before the next call.
    FLayerWMSVidezizozaFastLM = TGIS_LayerHandle(fast);
  }
  if (fast) {
    viewer->InvalidateWholeMap();
    fast->SetHideFromLegend(!fast->Active());
    Refresh();
  }
}
