// Adding themes from folders and zip archives.
#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "core/zkControlsTexts.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisVirtualPath.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <map>
#include <set>

// The state of one folder scan: the extensions taken, the progress window, the entry count and
// the extent to zoom to afterwards.
struct TzkThemeScan {
  // Upper case with a leading dot, such as ".SHP", which is the form scanFolder builds from a file
  // name before comparing.
  QStringList exts;
  TzkSplash *splash = nullptr;  // shown while scanning; null without the progress window
  // Runs on through the sub-folders, since the same scan is passed down, and is raised only when
  // there is a progress window.
  int count = 0;
  // Once set it stays set, so every level of the recursion leaves its loop; themes already added
  // remain.
  bool stopped = false;
  // Stays empty unless seasonSplit finds a border to zoom to, and an empty extent leaves the view
  // unchanged.
  TGIS_Extent Z = GisNoWorld();
  // The system Z is expressed in. If null, Z is used without conversion.
  TGIS_CSCoordinateSystemPtr ZCS;
};

namespace {

// The first %s is filled by position with the path and what remains gets the message, because a
// plain replace would put the path in both places. With "a.shp" and "fel" the built-in text gives
// "Kunde ej öppna (a.shp): fel".
QString openErrorText(const TzkDefs *defs, const QString &path, const QString &message) {
  QString fmt = defs && defs->zkControls() ? defs->zkControls()->TxtLegendOpenError : QStringLiteral("Kunde ej öppna (%s): %s");
  const int at = fmt.indexOf(QLatin1String("%s"));
  if (at >= 0) fmt.replace(at, 2, path);
  return fmt.replace(QLatin1String("%s"), message);
}

// New nodes are appended, so the last child is the one just added. A null node or one without
// children is accepted.
void expandLastChild(QTreeWidgetItem *node) {
  if (node && node->childCount()) node->child(node->childCount() - 1)->setExpanded(true);
}

}  // namespace

// Picks the reader through the path: a "?gdal" suffix asks for GDAL. A TIFF gets it only when an
// overview file lies beside it, so "a.tif" with "a.tif.ovr" is opened as "a.tif?gdal". A PDF
// always gets it. The layer is returned unopened and can be null.
std::unique_ptr<TGIS_Layer> TzkLegend::LayerOfFile(const QString &path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
    return GisCreateLayer(QString(), QFileInfo::exists(path + QStringLiteral(".ovr")) ? path + QStringLiteral("?gdal") : path);
  if (ext == QLatin1String("pdf")) return GisCreateLayer(QString(), path + QStringLiteral("?gdal"));
  return GisCreateLayer(QString(), path);
}

QString TzkLegend::TxtNotALocalFile() {
  return QStringLiteral("Sökvägen är ingen fil på datorn (en webbadress eller en virtuell sökväg) och öppnas inte");
}

// Throws instead of returning a flag, so callers must run it before they touch the path, and
// inside their own error handling if other paths are to go on.
void TzkLegend::CheckLocalPath(const QString &sPath) {
  if (GisIsGdalVirtualPath(sPath)) throw Exception(TxtNotALocalFile());
}

// Governs folder scans only; a file chosen by name does not pass through this list. The excluded
// extensions are therefore skipped in a folder but are not refused by AddTheme or
// AddThemesFromList.
QStringList TzkLegend::AcceptedExtensions() {
  QStringList exts;
  for (const QString &e : GisSupportedExtensions(GIS_FILES_VECTOR | GIS_FILES_PIXEL)) {
    const QString u = e.toUpper();
    if (u == QLatin1String(".*") || u == QLatin1String(".TAB") || u == QLatin1String(".XML") ||
        u == QLatin1String(".000") || u == QLatin1String(".B"))
      continue;
    exts << u;
  }
  // Added by hand since LayerOfFile can read it; removeDuplicates covers the case where the
  // supported list already has it.
  exts << QStringLiteral(".PDF");
  exts.removeDuplicates();
  exts.sort();
  return exts;
}

void TzkLegend::AddTheme(bool bDataDir, bool bImgCat) {
  if (!FDefs || !FTree) return;
  const TzkControlsTexts *txt = FDefs->zkControls();
  const QString key = FDefs->KeyAppMainForm();
  TFileQuestion q;
  q.MultiSelect = true;
  if (bImgCat) {
    q.Filter = txt ? txt->TxtLegendFilterImgCat : QStringLiteral("Bildkatalog (*.dbf)|*.dbf|Alla filer (*.*)|*.*");
  } else {
    QString filter = GisSupportedFiles(GIS_FILES_ALL, false);
    // Databases and archives are offered together with shape files, because the loop below has its
    // own branches for them.
    filter.replace(QStringLiteral("*.shp"), QStringLiteral("*.shp;*.mdb;*.zip"), Qt::CaseInsensitive);
    q.Filter = filter + QLatin1Char('|') + (txt ? txt->TxtLegendFilterPosDB : QStringLiteral("Positionsdatabas (*.SQLite)|*.sqlite|"));
  }
  const QString last = FDefs->ValueGet(key, QStringLiteral("ThemePath"), QString());
  // Starts in the data root when asked to or when nothing is remembered, otherwise in the folder
  // of the file last chosen.
  q.Folder = (bDataDir || last.isEmpty()) ? (FDefs->Env() ? FDefs->Env()->DataRoot() : QString()) : QFileInfo(last).path();
  const TFileAnswer answer = Questions().OpenFile(q);
  if (!answer.Accepted || answer.Files.isEmpty()) return;
  FDefs->ValueSet(key, QStringLiteral("ThemePath"), answer.Files.first());
  // Qt keeps a current item even when the selection has been cleared, so the item must also be
  // selected to count as the user's chosen place. Otherwise the root is used.
  QTreeWidgetItem *parent = FTree->currentItem() && FTree->currentItem()->isSelected() ? FTree->currentItem() : FirstNode();
  int added = 0;
  for (const QString &file : answer.Files) {
    // A file that cannot be opened is told; the others chosen with it still come into the map.
    try {
      const QString ext = QFileInfo(file).suffix().toLower();
      // The extension decides here, not bImgCat: a dbf file is read as an image catalogue even if
      // it was picked through the general filter.
      if (ext == QLatin1String("dbf") || ext == QLatin1String("mdb")) {
        TzkTheme thm;
        thm.SetName(QFileInfo(file).fileName());
        thm.SetFN(file);
        if (ext == QLatin1String("dbf")) AddThemeFromImgCatalog(thm, parent);
        else AddThemeFromPersonalGdb(thm, parent);
        ++added;
      } else if (ext == QLatin1String("qgs")) {
        // A project of another program would bypass the tree: refused.
        MessageDlgLocalized(QStringLiteral("QGIS-projekt kan inte läggas till som tema: ") + file,
                            mtInformation, {mbOK});
      } else if (ext == QLatin1String("zip")) {
        AddThemeFromZip(file, parent);
        ++added;
      } else if (AddThemeSingle(file, parent)) {
        ++added;
      }
    } catch (const Exception &e) {
      MessageDlgLocalized(openErrorText(FDefs, file, e.Message()), mtError, {mbOK});
    }
  }
  parent->setExpanded(true);
  // One refresh serves all the files, and none is made when nothing was added.
  if (added) Refresh();
}

// Adds files and folders without asking and returns how many of the paths were added; a folder
// counts as one however many themes it holds. A failing path is reported and the next one is
// tried.
int TzkLegend::AddThemesFromList(const QStringList &lstFiles, QTreeWidgetItem *NodeParent) {
  TzkSplash *splash = FDefs ? FDefs->SplashForm() : nullptr;
  if (splash) {
    splash->show();
    splash->raise();
  }
  if (!NodeParent) NodeParent = FirstNode();
  int added = 0;
  for (const QString &path : lstFiles) {
    try {
      // A selected current node takes precedence over the parent passed in. It is read again for
      // each path because adding a theme may move the selection, and the node last found stays in
      // use if the selection is cleared.
      if (FTree && FTree->currentItem() && FTree->currentItem()->isSelected()) NodeParent = FTree->currentItem();
      CheckLocalPath(path);
      const QFileInfo fi(path);
      const QString ext = fi.suffix().toLower();
      if (splash && (fi.isDir() || fi.isFile())) splash->ShowMsg(path);
      if (fi.isDir()) {
        if (AddThemesDirectory(path, NodeParent, true)) ++added;
        expandLastChild(NodeParent);
      } else if (!fi.isFile()) {
        // A missing path on the command line is told, not passed over in silence.
        throw Exception(QStringLiteral("Filen finns inte"));
      } else if (ext == QLatin1String("mvp")) {
        // A project joins the tree as a group, so the themes already there are kept.
        FProject->OpenAsGroup(FTree, FDefs ? FDefs->ViewerWnd() : nullptr, path);
        ++added;
        expandLastChild(NodeParent);
      } else if (ext == QLatin1String("zip")) {
        AddThemeFromZip(path, NodeParent);
        ++added;
        expandLastChild(NodeParent);
      } else if (ext == QLatin1String("qgs")) {
        // A project of another program is not opened outside the tree.
        throw Exception(QStringLiteral("QGIS-projekt kan inte läggas till som tema"));
      } else if (QTreeWidgetItem *node = AddThemeSingle(path, NodeParent)) {
        ++added;
        // Themes given by path are shown at once, and the parent is opened so that the new node
        // can be seen.
        NodeLayer(node)->SetActive(true);
        if (node->parent()) node->parent()->setExpanded(true);
      }
    } catch (const Exception &e) {
      MessageDlgLocalized(openErrorText(FDefs, path, e.Message()), mtError, {mbOK});
    }
  }
  Refresh();
  RefreshExtent();
  if (splash) splash->hide();
  return added;
}

QTreeWidgetItem *TzkLegend::AddSverige(bool bRefresh) {
  if (!FDefs || !FDefs->Env() || !FTree) return nullptr;
  // One overview map is enough: a second call finds the first.
  if (QTreeWidgetItem *old = zkDefsWindows(FDefs).FindNode(FirstNode(), QStringLiteral("Sverigekarta"))) return old;
  TGIS_ViewerBase *viewer = FDefs->Viewer();
  const int viewerEPSG = viewer && viewer->CS() ? viewer->CS()->EPSG() : 0;
  // The viewer's own system goes first; 0 means it has none yet, and then the reference system
  // from the settings chooses the picture.
  const int epsg = viewerEPSG ? viewerEPSG : FDefs->RefSysEPSG();
  const TzkCoordinateSystem *css = FDefs->CoordinateSystems();
  const int sweref = css && css->CSSweRef99TM() ? css->CSSweRef99TM()->EPSG() : 3006;
  // The data folders are spelled differently by different installations.
  const QString file = zkPathIgnoringCase(FDefs->Env()->DataRoot(), QStringLiteral("kartdata/Bakgrund/") +
                                          (epsg == sweref ? QStringLiteral("Sverige SR99.jpg") : QStringLiteral("Sverige RT90.jpg")));
  // A missing picture is no error: the result is null and no node is made, so callers have to
  // allow for null.
  if (!QFileInfo::exists(file)) return nullptr;
  QTreeWidgetItem *node = nullptr;
  if (std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QString(), file)) {
    layer->SetCaption(QStringLiteral("Sverigekarta"));
    TGIS_Layer *lay = layer.get();
    // The layer's raw pointer was taken beforehand, because the move leaves the smart pointer
    // empty.
    node = AddThemeSingle(std::move(layer), FirstNode());
    lay->SetActive(true);
  } else {
    // When the file exists but gives no layer, a bare node takes its place, and the search at the
    // top finds it on the next call.
    node = new QTreeWidgetItem(FirstNode(), QStringList{QStringLiteral("Sverigekarta")});
  }
  node->setExpanded(false);
  FTree->setCurrentItem(node);
  if (bRefresh) Refresh();
  return node;
}

// An empty path asks for a folder and remembers the answer; a given path is used without a dialog.
// Returns the folder's node, or null if the user cancelled or no theme was found.
QTreeWidgetItem *TzkLegend::AddThemesDirectory(const QString &sDirIn, QTreeWidgetItem *ParentNode, bool bShowSplash) {
  if (!FTree) return nullptr;
  QString sDir = sDirIn;
  if (sDir.isEmpty()) {
    if (!FDefs) return nullptr;
    const QString key = FDefs->KeyAppMainForm();
    const TzkControlsTexts *txt = FDefs->zkControls();
    sDir = Questions().ChooseFolder(txt ? txt->TxtLegendThemeDir : QStringLiteral("Ange mapp med teman:"),
                                    FDefs->ValueGet(key, QStringLiteral("AddThemesFromDir"), QString()));
    if (sDir.isEmpty()) return nullptr;
    FDefs->ValueSet(key, QStringLiteral("AddThemesFromDir"), sDir);
  }
  // Placed after the question so that a chosen folder and a passed one go through the same check,
  // and before the cursor and the progress window change, since it may throw.
  CheckLocalPath(sDir);
  if (!ParentNode) ParentNode = FirstNode();
  TzkThemeScan scan;
  scan.splash = bShowSplash && FDefs ? FDefs->SplashForm() : nullptr;
  if (scan.splash) {
    scan.splash->show();
    scan.splash->raise();
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
  scan.exts = AcceptedExtensions();
  // The parent is passed as a function because scanFolder needs it only once there is something to
  // add. A parent that is itself a theme is replaced by its own parent, so the folder becomes its
  // sibling.
  QTreeWidgetItem *node = scanFolder(
      sDir, [ParentNode] { return NodeLayer(ParentNode) && ParentNode->parent() ? ParentNode->parent() : ParentNode; }, scan);
  QApplication::restoreOverrideCursor();
  if (node && node->parent()) node->parent()->setExpanded(true);
  Refresh();
  TGIS_ViewerBase *viewer = FDefs ? FDefs->Viewer() : nullptr;
  // The border may be in another system than the map, so its extent is converted when both systems
  // are known.
  if (viewer && !scan.Z.IsEmpty())
    viewer->SetVisibleExtent(scan.ZCS && viewer->CS() ? scan.ZCS->ExtentToCS(*viewer->CS(), scan.Z) : scan.Z);
  if (scan.splash) scan.splash->hide();
  return node;
}

// Goes through a folder and its sub-folders and returns the folder's node, or null if nothing in
// it could be opened. Files that fail are passed over without a message, since a folder may hold
// much that is not a theme.
QTreeWidgetItem *TzkLegend::scanFolder(const QString &sDir, const std::function<QTreeWidgetItem *()> &ParentOf,
                                       TzkThemeScan &scan) {
  QTreeWidgetItem *N = nullptr;
  // Made in the tree itself, so that what the scan below it expands and selects stays so.
  const std::function<QTreeWidgetItem *()> folderNode = [&]() -> QTreeWidgetItem * {
    // Calling ParentOf makes the missing nodes above first. For A/B/c.shp, opening c.shp creates
    // A, then B, even if A has no theme of its own. cleanPath removes a trailing slash, which
    // would otherwise give an empty file name and a node without text.
    if (!N) N = new QTreeWidgetItem(ParentOf(), QStringList{QFileInfo(QDir::cleanPath(sDir)).fileName()});
    return N;
  };
  if (scan.splash) scan.splash->ShowMsg(sDir);
  // One place per land type, 0 to 4. The list is local to the call, so all five types must lie in
  // the same folder to be split by season.
  std::vector<QTreeWidgetItem *> typeNodes(5, nullptr);
  const QDir dir(sDir);
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &fi : entries) {
    if (scan.stopped) break;
    // Only every 25th entry gives the window its events and the user a chance to stop.
    if (scan.splash && ++scan.count % 25 == 0 && scan.splash->QuitRequested()) {
      scan.stopped = true;
      break;
    }
    if (fi.isDir()) {
      if (FDefs) FDefs->SplashForm()->ShowMsg(fi.filePath());
      // A sub-folder's node, and so this folder's, is made only when it yields a theme.
      scanFolder(fi.filePath(), folderNode, scan);
      continue;
    }
    if (!scan.exts.contains(QLatin1Char('.') + fi.suffix().toUpper())) continue;
    std::unique_ptr<TGIS_Layer> layer;
    try {
      layer = LayerOfFile(fi.filePath());
      if (!layer) continue;
      // Opened before folderNode is called below, so a file that cannot be read leaves neither a
      // theme nor an empty folder node.
      layer->Open();
      if (!layer->IsOpened()) continue;
    } catch (const Exception &) {
      continue;
    }
    layer->SetCaption(fi.fileName());
    TGIS_Layer *lay = layer.get();
    QTreeWidgetItem *node = AddThemeSingle(std::move(layer), folderNode());
    // The two field names are a cheap first test before the type is looked up. If two files have
    // the same type, the later one in name order takes the place.
    if (auto *lv = dynamic_cast<TGIS_LayerVector *>(lay);
        lv && (lv->FindField(QStringLiteral("ArsTid")) >= 0 || lv->FindField(QStringLiteral("BetLandTyp")) >= 0))
      if (TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(lay); typ && int(typ->Typ()) < 5)
        typeNodes[size_t(typ->Typ())] = node;
  }
  // The season view is built only from a complete set; with one type missing the themes stay as a
  // plain list.
  if (N && std::all_of(typeNodes.begin(), typeNodes.end(), [](QTreeWidgetItem *n) { return n != nullptr; }))
    seasonSplit(N, typeNodes, scan);
  return N;
}

// Regroups a complete set of land types into a whole-year branch and a branch with one group per
// season. Expects five non-null nodes that carry layers, and leaves the extent for the final zoom
// in scan.
void TzkLegend::seasonSplit(QTreeWidgetItem *N, const std::vector<QTreeWidgetItem *> &typeNodes, TzkThemeScan &scan) {
  std::set<QString> samebyIds;
  auto *whole = new QTreeWidgetItem(N, QStringList{QStringLiteral("Hela året")});
  for (QTreeWidgetItem *n : typeNodes) {
    // The node has to leave its old parent first, because Qt ignores addChild for an item that
    // already has one.
    if (n->parent()) n->parent()->removeChild(n);
    whole->addChild(n);
    NodeLayer(n)->SetActive(false);
  }
  whole->setExpanded(false);
  auto *perSeason = new QTreeWidgetItem(N, QStringList{QStringLiteral("Per årstid")});

  const TzkArstider &seasons = TzkRBPDefsPlan::Arstider();
  // season index -> type -> the season's layer of that type
  std::map<int, std::map<int, std::unique_ptr<TGIS_LayerVector>>> table;
  for (TBeteslandsTyp bt : {bltNyckel, bltKarn, bltBete}) {
    auto *src = dynamic_cast<TGIS_LayerVector *>(NodeLayer(typeNodes[size_t(bt)]));
    if (!src || src->FindField(QStringLiteral("ArsTid")) < 0) continue;
    const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(src);
    if (!typ) continue;
    const bool hasSameBy = src->FindField(QStringLiteral("SamebyId")) >= 0;
    for (TGIS_Shape *shp : src->Loop()) {
      // A shape whose season is not recognised is left out of the split but is still found in the
      // whole-year layer.
      const TzkArstid *at = seasons.Find(shp->GetFieldAsString(QStringLiteral("ArsTid")));
      if (!at) continue;
      // The position in the season list becomes the key, so the sorted map later yields the
      // seasons in that list's order.
      int idx = 0;
      while (idx < seasons.Count() && seasons.ItemsGet(idx) != at) ++idx;
      // The lookup creates an empty entry, so a layer is built at the first matching shape and no
      // empty seasons arise. Its fields are copied before AddShape, which needs them for the
      // attributes.
      std::unique_ptr<TGIS_LayerVector> &dst = table[idx][int(typ->Typ())];
      if (!dst) {
        dst = std::make_unique<TGIS_LayerVector>();
        dst->SetSupportedShapes(src->SupportedShapes());
        dst->SetDefaultDimension(src->DefaultDimension());
        dst->SetDefaultShapeType(src->DefaultShapeType());
        dst->Build(QString(), GisNoWorld(), src->DefaultShapeType(), src->DefaultDimension());
        for (int f = 0; f < src->Fields().Count(); ++f) {
          const TGIS_FieldInfo &fi = src->FieldInfo(f);
          dst->AddField(fi.Name, fi.FieldType, fi.Width, fi.Decimals);
        }
        TzkRBPDefsPlan::AssignBetesLandProp(dst.get(), *typ);
      }
      dst->AddShape(*shp, true);
      // Trimmed so that "12" and "12 " count as one. Only shapes with a known season contribute.
      if (hasSameBy) samebyIds.insert(shp->GetFieldAsString(QStringLiteral("SamebyId")).trimmed());
    }
  }
  for (auto &[idx, byType] : table) {
    const TzkArstid *at = seasons.ItemsGet(idx);
    const bool winter = at->Arstid() == atVinter;
    auto *sn = new QTreeWidgetItem(perSeason, QStringList{at->Namn()});
    for (auto &[t, lay] : byType) {
      const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(TBeteslandsTyp(t));
      lay->SetCaption(typ ? typ->Namn() : QString());
      auto *ln = new QTreeWidgetItem(sn, QStringList{lay->Caption()});
      TGIS_LayerVector *raw = lay.release();
      // FLayersHeld becomes the owner, while the node merely refers to the layer; without this the
      // released pointer would have no owner.
      FLayersHeld.emplace_back(raw);
      NodeLayerSet(ln, raw);
      // Winter alone is shown at first, so the seasons do not cover each other.
      raw->SetActive(winter);
    }
    sn->setExpanded(winter);
  }
  perSeason->setExpanded(true);
  N->setExpanded(true);

  TGIS_ViewerBase *viewer = FDefs ? FDefs->Viewer() : nullptr;
  // An otherwise empty map gets a background. Refreshing is left to AddThemesDirectory, which does
  // it once after the scan.
  if (viewer && viewer->Count() == 0) AddSverige(false);

  // The border of the one sameby the export belongs to, and the zoom to it.
  if (samebyIds.size() != 1) return;
  TzkSameBy *by = TzkRBPDefsPlan::SameByar().Find(*samebyIds.begin());
  if (!by) return;
  std::unique_ptr<TGIS_LayerVector> border = by->CreateLayerLine();
  if (!border) return;
  border->SetCaption(QStringLiteral("%1 (%2)").arg(by->Namn(), by->ExtId()));
  // The extent must be computed before it is copied to scan. If several folders yield a border,
  // the last one decides the zoom.
  border->RecalcExtent();
  scan.Z = border->Extent();
  scan.ZCS = border->CS();
  TGIS_LayerVector *lay = border.get();
  QTreeWidgetItem *bn = AddThemeSingle(std::unique_ptr<TGIS_Layer>(border.release()), N);
  lay->SetActive(true);
  bn->setExpanded(false);
  if (FTree) FTree->setCurrentItem(bn);
}

void TzkLegend::AddThemeFromZip(const QString &ZipFile, QTreeWidgetItem *ParentNode) {
  const QFileInfo fi(ZipFile);
  // The folder lies beside the archive and drops only the last extension: "data.v2.zip" unpacks to
  // "data.v2.zkUnZip".
  const QString dir = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".zkUnZip");
  if (!FDefs) return;
  // A folder that cannot be made (a file in the way, a read-only medium) is said, not passed over.
  if (!QDir().mkpath(dir))
    throw Exception(QStringLiteral("Kunde inte skapa mappen att packa upp i: ") + QDir::toNativeSeparators(dir));
  FDefs->UnZip(ZipFile, dir);  // refuses climbing entries; its exception reaches the caller
  // The unpacked files go through the ordinary folder scan. The folder is kept afterwards, because
  // the themes refer to the files in it.
  AddThemesDirectory(dir, ParentNode, true);
}
