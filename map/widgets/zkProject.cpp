/*
 * Reads and writes project files, the saved form of the table of contents and its layers, and
 * packs a group with its data as an installation. One tree of TzkProjectItem objects serves both
 * ways: saving fills it from nodes with assign and turns it into lines with write, while reading
 * fills it from lines with FromXML, which makes nodes and layers as it goes. Nested lists share
 * the refused messages and the number tables by pointer. A layer that cannot be restored leaves
 * its entry on its node through keep, and the next save writes it back. TzkProject drives this and
 * clears the items before each filling.
 */
#include "map/widgets/zkProject.h"

#include "core/widgets/FInstallSplash.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkControlsTexts.h"
#include "core/zkSplash.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkEnvM.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkPackageSums.h"
#include "core/zkProjectMyClasses.h"
#include "core/widgets/zkStatusBar.h"
#include "fetcher/zkFTPFolders.h"
#include "kit/GisCS.h"
#include "kit/GisConfig.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWMS.h"
#include "map/zkLayerWMS.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/GisVirtualPath.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Hourglass.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTreeWidget>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Stands for a line break inside an Ini value, so that a layer's whole settings text fits on one
// line of the project file. The lines A=1 and B=2 become A=1£$B=2, and FromXML turns the mark into
// CRLF again.
const QString kIniBreak = QStringLiteral("£$");
// The picture index that marks an active node while a project is read.
constexpr int kActiveMark = 999;
// On a node whose layer could not be restored while a project was read: the entry as read (a
// QVariantMap), written again in its place. Above the table of contents' own roles.
constexpr int kKeptEntryRole = Qt::UserRole + 16;
// Counts readings and kept entries: nodes kept from one plain reading with one layer number
// shared one layer, any others did not.
quint64 gReadings = 0;
quint64 gKeptEntries = 0;

QString flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }





bool sameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isWebAddress(const QString &path) {
  return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Definition texts and addresses stay as written; only plain file paths become native paths.
bool isPlainPath(const QString &path) {
  // A leading $ marks a layer that createLayer asks the sameby plan for instead of opening a file,
  // so such a name must not be rewritten as a path.
  return !path.startsWith(QLatin1Char('$')) && !path.contains(QLatin1String("://")) &&
         !TGIS_LayerSQLite::IsDefinition(path) && !GisIsWebLayerDefinition(path) && !TGIS_LayerJSON::IsJSONText(path);
}

// Delphi-style "%s" formatting of the program's texts, first placeholder first.
QString formatText(QString fmt, const QStringList &args) {
  // Arguments beyond the last %s are dropped, and a %s without an argument stays in the text.
  for (const QString &a : args) {
    const qsizetype at = fmt.indexOf(QLatin1String("%s"));
    if (at < 0) break;
    fmt.replace(at, 2, a);
  }
  return fmt;
}

// Shows the progress window with a text for the scope and hides it at its end.
class SplashScope {
public:
  SplashScope(TzkDefs *defs, const QString &text) : splash_(defs ? defs->SplashForm() : nullptr) {
    if (!splash_) return;
    splash_->show();
    splash_->raise();
    splash_->ShowMsg(text);
  }
  // Runs on an exception too, so the progress window does not stay up when reading a project
  // fails.
  ~SplashScope() { hide(); }
  Q_DISABLE_COPY(SplashScope)
  void hide() {
    // Open and OpenAsGroup call this before they show a message box. Clearing splash_ afterwards
    // makes the destructor's second call do nothing.
    if (splash_) splash_->hide();
    splash_ = nullptr;
  }

private:
  TzkSplash *splash_;
};

QTreeWidgetItem *selectedNode(QTreeWidget *tree) {
  if (!tree) return nullptr;
  // After clearSelection a tree can still have a current item, so the current item counts only
  // while it is also selected. Otherwise the first selected node is taken.
  if (QTreeWidgetItem *cur = tree->currentItem(); cur && cur->isSelected()) return cur;
  const QList<QTreeWidgetItem *> sel = tree->selectedItems();
  return sel.isEmpty() ? nullptr : sel.first();
}

TzkControlsTexts *controls(const TzkDefs *defs) { return defs ? defs->zkControls() : nullptr; }

constexpr int kMaxItemDepth = 64;

// Counts the node itself, so a node at the top level has depth 1 and null has depth 0.
int nodeDepth(const QTreeWidgetItem *node) {
  int depth = 0;
  for (; node; node = node->parent()) ++depth;
  return depth;
}


// Both languages are tested whichever is in use, so that a project saved in Swedish is known as a
// whole-tree file in an English session, and the other way round.
bool isRootName(const TzkDefs *defs, const QString &name) {
  const TzkControlsTexts *c = controls(defs);
  const QString swe = c ? c->TxtLegendRootSwe : QString::fromUtf8("Innehållsförteckning");
  const QString eng = c ? c->TxtLegendRootEng : QStringLiteral("Table of contents");
  return sameText(name, swe) || sameText(name, eng);
}

// The program's own tree is reset by its window object. Any other tree is emptied here and gets a
// bare root node in the current language.
void treeSetInitial(TzkDefs *defs, QTreeWidget *tree) {
  if (!tree) return;
  if (defs && zkDefsWindows(defs).Tree() == tree) {
    zkDefsWindows(defs).TreeSetInitial();
    return;
  }
  const TzkControlsTexts *c = controls(defs);
  const bool english = defs && defs->Language() && defs->Language()->LangId() == blEnglish;
  tree->clear();
  new QTreeWidgetItem(tree, QStringList{c ? (english ? c->TxtLegendRootEng : c->TxtLegendRootSwe) : QString()});
}

// The first sub-layer of a web map service captioned as a node's text.
TGIS_LayerWMSSubLayer *subLayerOf(TGIS_Layer *layer, const QString &caption) {
  auto *wms = dynamic_cast<TGIS_LayerWMS *>(layer);
  if (!wms) return nullptr;
  for (const auto &sub : wms->SubLayers())
    if (sameText(sub->Caption(), caption)) return sub.get();
  return nullptr;
}

// A layer without a system gives 0, the same value that makeLayer reads as an order to leave the
// layer's own system alone.
int epsgOf(const TGIS_Layer &layer) { return layer.CS() ? layer.CS()->EPSG() : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TzkProjectItem

TzkProjectItem::TzkProjectItem(const TzkProjectItems &Owner)
    : FOwner(Owner), FItems(std::make_unique<TzkProjectItems>(Owner, 0)) {}

TzkProjectItem::~TzkProjectItem() = default;

// For the way out to the file: write passes the path through here, and PathReCode does the reverse
// when the file is read. Without a definitions object the path is written as it stands.
QString TzkProjectItem::PathDeCode(const QString &sPath) const {
  const TzkDefs *defs = FOwner.FDefs;
  if (!defs) return sPath;
  return zkPathDeCode(sPath, defs->Env() ? defs->Env()->DataRoot() : QString(), defs->MyAppFiles(), defs->AppString());
}

// Only a plain file path goes on to zkNativePath. A definition, a web address or a $ name is
// returned without that step, which is meant for separators in file names and could spoil such a
// text.
QString TzkProjectItem::PathReCode(const QString &sPath) const {
  const TzkDefs *defs = FOwner.FDefs;
  QString s = defs ? zkPathReCode(sPath, defs->Env() ? defs->Env()->DataRoot() : QString(), defs->MyAppFiles()) : sPath;
  return isPlainPath(s) ? zkNativePath(s) : s;
}

// Fills this item from a node and then, through FItems, from the nodes below it. A node with a
// layer gives up its source and look, a sub-layer's node only its tick, and a node with neither
// may still carry an entry that keep left on it.
void TzkProjectItem::assign(QTreeWidgetItem *node) {
  FNode = node;
  FsName = node->text(0);
  FbExpanded = node->isExpanded();
  FbSelected = node->isSelected();
  TzkDefs *defs = FOwner.FDefs;
  if (TGIS_Layer *layer = TzkLegend::NodeLayer(node)) {
    auto *zl = dynamic_cast<TzkLayer *>(layer);
    const bool module = zl && defs && defs->MyClasses() && defs->MyClasses()->FindClassName(zl->ClassName());
    TGIS_ViewerBase *viewer = layer->Viewer();
    const int inMap = viewer ? viewer->IndexOf(layer) : -1;
    const bool pseudo = layer->Name().startsWith(QLatin1Char('$'));
    // A layer with no path, no class name known to MyClasses and no $ name has nothing it could be
    // restored from, so nothing of it is recorded and the node is saved like a plain group.
    if (!layer->Path().isEmpty() || module || pseudo) {
      // A layer in the map is numbered by its place there. One that only has a node gets a number
      // after the map's own, so that the two kinds cannot collide.
      FiViewerIndex = inMap >= 0 ? inMap : FOwner.offMapIndex(layer);
      FsPath = pseudo ? layer->Name() : layer->Path();
      if (auto *v = dynamic_cast<TGIS_LayerVector *>(layer)) FsScope = v->Scope();
      if (module) {
        FsClassName = zl->ClassName();
        FsSameBy = zl->ProjectSameBy();
      }
      FiTransparency = layer->Transparency();
      FiEPSG = epsgOf(*layer);
      FbActive = layer->Active();

      // The display settings through the kit's own writer, by way of a file of their own.
      const QString file = zkTempDir() + QLatin1Char('/') + TzkDefs::GUIDGetNew() + QStringLiteral(".ini");
      struct Remove {
        QString f;
        ~Remove() { QFile::remove(f); }
      } remove{file};
      TGIS_ConfigIni cfg;
      layer->WriteConfigTo(cfg);
      if (auto *pixel = dynamic_cast<TGIS_LayerPixel *>(layer); pixel && !pixel->Antialias()) {
        cfg.SetSection(0);
        cfg.WriteString(QStringLiteral("AntiAlias"), QStringLiteral("NO"));
      }
      cfg.Save(file);
      // Works on the file that Save has just written, so it must stand after Save and before the
      // text is read back into FsIni.
      TzkDefs::ParamsTransparentZonesFix(layer, file);
      QFile f(file);
      if (f.open(QIODevice::ReadOnly)) {
        const QStringList lines = TzkProjectFile::SplitLines(QString::fromUtf8(f.readAll()));
        if (!lines.isEmpty()) FsIni = lines.join(kIniBreak);
      }
    }
  } else if (TGIS_LayerWMSSubLayer *sub = TzkLegend::NodeSubLayer(node) ? TzkLegend::NodeSubLayer(node)
                                           : subLayerOf(TzkLegend::NodeLayer(node->parent()), FsName)) {
    // A sub-layer's node keeps its tick, which reading gives back to the sub-layer.
    FbActive = sub->Active();
  } else {
    // Also reached by ordinary groups, which carry no kept entry. The call then changes nothing,
    // and only the name and states taken above are saved.
    assignKept(node);
  }
  if (node->childCount() > 0) FItems->AssignOneLevel(node->child(0), true);
}

// Gives back what keep stored on the node and returns false if there is nothing stored. The fields
// are those FromXML once read, so saving again repeats the entry although the layer was never
// made.
bool TzkProjectItem::assignKept(const QTreeWidgetItem *node) {
  const QVariant kept = node->data(0, kKeptEntryRole);
  if (!kept.isValid()) return false;
  const QVariantMap m = kept.toMap();
  FbActive = m.value(QStringLiteral("Active")).toBool();
  // An entry without Shared was left on a sub-layer's node below a kept service. Only its tick was
  // stored, so it gets no layer number and no source.
  if (!m.contains(QStringLiteral("Shared"))) return true;
  FiViewerIndex = FOwner.keptIndex(m.value(QStringLiteral("Shared")).toString());
  FsPath = m.value(QStringLiteral("Path")).toString();
  FsClassName = m.value(QStringLiteral("ClassName")).toString();
  FsSameBy = m.value(QStringLiteral("SameBy")).toString();
  FsScope = m.value(QStringLiteral("Scope")).toString();
  FiTransparency = m.value(QStringLiteral("Transparency")).toInt();
  FiEPSG = m.value(QStringLiteral("EPSG")).toInt();
  FsIni = m.value(QStringLiteral("Ini")).toString();
  return true;
}

void TzkProjectItem::keep() const {
  // A service that does not answer or a drive not mounted is no reason to lose the entry: the
  // next save, the one at exit too, writes it back. Its sub-layers' nodes keep their ticks.
  FNode->setData(0, kKeptEntryRole,
                 QVariantMap{{QStringLiteral("Shared"), FOwner.FbFromGroup ? QStringLiteral("e%1").arg(++gKeptEntries)
                                                                           : QStringLiteral("r%1:%2").arg(gReadings).arg(FiViewerIndex)},
                             {QStringLiteral("Active"), FbActive},
                             {QStringLiteral("Path"), FsPath},
                             {QStringLiteral("ClassName"), FsClassName},
                             {QStringLiteral("SameBy"), FsSameBy},
                             {QStringLiteral("Scope"), FsScope},
                             {QStringLiteral("Transparency"), FiTransparency},
                             {QStringLiteral("EPSG"), FiEPSG},
                             {QStringLiteral("Ini"), FsIni}});
  // The children have already been read when this runs. Those with a layer number of their own are
  // left out, since a failure there is kept by their own call.
  for (const auto &child : FItems->FItems)
    if (child->FNode && child->FiViewerIndex < 0 && !child->FNode->data(0, kKeptEntryRole).isValid())
      child->FNode->setData(0, kKeptEntryRole, QVariantMap{{QStringLiteral("Active"), child->FbActive}});
}

void TzkProjectItem::write(QStringList &lines) const {
  lines << QStringLiteral("<Item>") << TzkProjectFile::Element(QStringLiteral("Name"), TzkProjectFile::EscapeName(FsName))
        << TzkProjectFile::Element(QStringLiteral("Expanded"), flag(FbExpanded)) << TzkProjectFile::Element(QStringLiteral("Active"), flag(FbActive))
        << TzkProjectFile::Element(QStringLiteral("Selected"), flag(FbSelected));
  if (FiViewerIndex >= 0) lines << TzkProjectFile::Element(QStringLiteral("ViewerIndex"), QString::number(FiViewerIndex));
  if (!FsScope.isEmpty()) lines << TzkProjectFile::ValueElement(QStringLiteral("Scope"), FsScope);
  // The path wins when an item has both a path and a class name; the class name is written only
  // for a layer without a path. Transparency and EPSG follow only when there is a source to apply
  // them to.
  if (!FsPath.isEmpty() || !FsClassName.isEmpty()) {
    if (!FsPath.isEmpty()) {
      lines << TzkProjectFile::ValueElement(QStringLiteral("Path"), PathDeCode(FsPath));
    } else {
      lines << TzkProjectFile::ValueElement(QStringLiteral("ClassName"), FsClassName);
      if (!FsSameBy.isEmpty()) lines << TzkProjectFile::ValueElement(QStringLiteral("SameBy"), FsSameBy);
    }
    lines << TzkProjectFile::Element(QStringLiteral("Transparency"), QString::number(FiTransparency))
          << TzkProjectFile::Element(QStringLiteral("EPSG"), QString::number(FiEPSG));
  }
  if (!FsIni.isEmpty()) {
    QString ini = FsIni.trimmed();
    // FsIni holds £$ marks when it comes from assign but CRLF when it comes from a file or a kept
    // entry, and both must end as one line. CRLF is replaced first: A, CRLF, B gives A£$B, whereas
    // replacing the single characters first would give two marks.
    ini.replace(kCrLf, kIniBreak).replace(QLatin1Char('\n'), kIniBreak).replace(QLatin1Char('\r'), kIniBreak);
    lines << TzkProjectFile::ValueElement(QStringLiteral("Ini"), ini);
  }
  for (int i = 0; i < FItems->Count(); ++i) FItems->ItemsGet(i)->write(lines);
  lines << QStringLiteral("</Item>");
}

// Reads the item whose <Item> line is at iStart and returns the index of its </Item> line, so that
// the caller's loop steps past the whole block. If the end is missing, the result is the number of
// lines and the caller's loop ends too. Nested items are read by the same method, each with FNode
// as its parent.
int TzkProjectItem::FromXML(QTreeWidgetItem *NodeParent, const QStringList &lstXML, int iStart) {
  QTreeWidget *tree = FOwner.FTree;
  FNode = NodeParent ? new QTreeWidgetItem(NodeParent) : new QTreeWidgetItem(tree);
  FNode->setText(0, QString());
  const int count = int(lstXML.size());
  // Holds the text of an unreadable number until the loop is done, because the Name line that the
  // message needs may come later in the item.
  std::optional<QString> badIndex;
  int i = iStart + 1;
  for (; i < count; ++i) {
    const QString line = lstXML.at(i).trimmed();
    if (sameText(line, QStringLiteral("</Item>"))) break;
    if (sameText(line, QStringLiteral("<Item>"))) {
      // A node at depth 64 is still made, but its sub-items are not: each block is skipped whole
      // through BlockEnd and told to the user, and reading goes on after it.
      if (nodeDepth(FNode) >= kMaxItemDepth) {
        // No table of contents nests groups this deep; reading on would run out of stack.
        FOwner.Refused() << QStringLiteral("%1: grupperna ligger för djupt i varandra, det som ligger under läses inte").arg(FsName);
        i = TzkProjectFile::BlockEnd(lstXML, i);
        continue;
      }
      auto child = std::make_unique<TzkProjectItem>(*FItems);
      TzkProjectItem *c = child.get();
      FItems->FItems.push_back(std::move(child));
      i = c->FromXML(FNode, lstXML, i);
      continue;
    }
    QString v;
    if (TzkProjectFile::Carries(line, QStringLiteral("Name"), v)) {
      FsName = TzkProjectFile::UnescapeName(v);
      FNode->setText(0, FsName);
    } else if (TzkProjectFile::Carries(line, QStringLiteral("Selected"), v)) {
      FbSelected = sameText(v, QStringLiteral("True"));
      FNode->setSelected(FbSelected);
    } else if (TzkProjectFile::Carries(line, QStringLiteral("Expanded"), v)) {
      FbExpanded = sameText(v, QStringLiteral("True"));
      FNode->setExpanded(FbExpanded);
    } else if (TzkProjectFile::Carries(line, QStringLiteral("Active"), v)) {
      FbActive = sameText(v, QStringLiteral("True"));
      // The picture index carries the tick until a layer can take it. A sub-layer's node is read
      // before its service exists, and makeLayer later looks for this mark on the children.
      if (FbActive) TzkLegend::NodeImageIndexSet(FNode, kActiveMark);
    } else if (TzkProjectFile::Carries(line, QStringLiteral("Transparency"), v)) {
      bool ok = false;
      FiTransparency = v.trimmed().toInt(&ok);
      // Only a value that is not a whole number becomes 100. A number is taken as it is, without a
      // check of its range.
      if (!ok) FiTransparency = 100;
    } else if (TzkProjectFile::Carries(line, QStringLiteral("EPSG"), v)) {
      bool ok = false;
      FiEPSG = v.trimmed().toInt(&ok);
      if (!ok) FiEPSG = 0;
    } else if (TzkProjectFile::Carries(line, QStringLiteral("ViewerIndex"), v)) {
      bool ok = false;
      const int index = v.trimmed().toInt(&ok);
      if (ok) {
        FiViewerIndex = index;
      } else {
        // This item comes without its layer; the rest of the file is still read.
        badIndex = v;
        FiViewerIndex = -1;
      }
    } else if (TzkProjectFile::CarriesValue(line, QStringLiteral("Path"), v)) {
      FsPath = PathReCode(v);
    } else if (TzkProjectFile::CarriesValue(line, QStringLiteral("Ini"), v)) {
      FsIni = v.replace(kIniBreak, kCrLf);
    } else if (TzkProjectFile::CarriesValue(line, QStringLiteral("Scope"), v)) {
      FsScope = v;
    } else if (TzkProjectFile::CarriesValue(line, QStringLiteral("ClassName"), v)) {
      FsClassName = v;
    } else if (TzkProjectFile::CarriesValue(line, QStringLiteral("SameBy"), v)) {
      FsSameBy = v;
    }
  }
  if (badIndex) {
    // Set again after the loop, because a second ViewerIndex line could have given a usable number
    // after the bad one. One bad number is enough to leave the layer out.
    FiViewerIndex = -1;
    FOwner.Refused() << QStringLiteral("%1: lagrets nummer \"%2\" är inget heltal, lagret läses inte").arg(FsName, badIndex->left(40));
  }
  // The layer is made only when the whole item has been read. The order of the lines in an item
  // therefore does not matter, and the nodes of a service's sub-layers exist when makeLayer looks
  // for them.
  if (FiViewerIndex >= 0) {
    makeLayer();
    // Without a map makeLayer makes nothing, and that is no failure, so the entry is kept only
    // when there was a map and the node still got no layer.
    if (FOwner.FViewerWnd && !TzkLegend::NodeLayer(FNode)) keep();
  }
  return i;
}

// Makes the layer for FsPath without opening it, or returns null. The tests go from the special
// forms to the ordinary file, and their order matters. A refusal leaves its reason in Refused, and
// makeLayer sees that the list has grown and adds no second message.
std::unique_ptr<TGIS_Layer> TzkProjectItem::createLayer(const QString &sName) {
  const QString &path = FsPath;
  const QString ext = QFileInfo(path).suffix().toLower();
  std::unique_ptr<TGIS_Layer> layer;
  if (const int c = TzkProjectFile::ControlInPath(path); c >= 0) {
    // Opened, it could be another file than the one named.
    FOwner.Refused() << QStringLiteral("%1: sökvägen innehåller ett styrtecken (tecken %2) och öppnas inte från projektfiler")
                            .arg(FsName)
                            .arg(c);
    return nullptr;
  }
  if (path.startsWith(QLatin1Char('$'))) {
    TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
    // Without a plan there is nobody to make such a layer, and the null result is told by
    // makeLayer as a layer that could not be restored.
    return byar ? byar->CreateLayerLine4SameBy(path) : nullptr;
  }
  // Must come before the general test for "://" below, which would otherwise refuse ordinary web
  // addresses as well.
  if (isWebAddress(path)) {
    layer = std::make_unique<TzkLayerWMS>();
  } else if (path.contains(QLatin1String("://")) || TGIS_LayerJSON::IsJSONText(path) ||
             (TGIS_LayerSQLite::IsDefinition(path) && !GisCreateLayer(sName, path))) {
    // A project file may come from elsewhere: only the kinds of source the program writes open.
    FOwner.Refused() << QStringLiteral("%1: datakällan är av ett slag som inte öppnas från projektfiler").arg(FsName);
    return nullptr;
  } else if (GisIsGdalVirtualPath(path)) {
    // GDAL would fetch it (or run something) outside the program's own web client; the path
    // itself is not quoted, an address in it may carry a key.
    FOwner.Refused() << QStringLiteral("%1: sökvägen är ingen fil på datorn och öppnas inte från projektfiler").arg(FsName);
    return nullptr;
  } else if (ext == QLatin1String("jp2")) {
    // The ending was put in lower case above, so a file named MAP.JP2 comes here too.
    layer = std::make_unique<TGIS_LayerMrSID>();
  } else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff") || ext == QLatin1String("pdf")) {
    layer = TzkLegend::LayerOfFile(path);
    // The layer comes from LayerOfFile already made for its file, so only the name is set and the
    // path step further down is passed by.
    if (layer) layer->SetName(sName);
    return layer;
  } else {
    return GisCreateLayer(sName, path);
  }
  // Only web services and jp2 files get here. Their objects were made empty and still need a name
  // and a path, while the other branches have returned.
  layer->SetName(sName);
  layer->SetPath(path);
  return layer;
}

// Applies FsIni by writing it to a temporary file, pointing the layer at that file and letting the
// layer read its settings from it. It throws when the file cannot be written, and makeLayer then
// drops the layer.
void TzkProjectItem::readIni(TGIS_Layer &layer) const {
  const QString file = zkTempDir() + QLatin1Char('/') +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ini");
  QFile::remove(file);
  // Set up before the first step that can throw, so that on each way out the temporary file is
  // removed and the layer stops pointing at it.
  struct Restore {
    TGIS_Layer &l;
    QString f;
    // Remembered before SetConfigName changes it. For a layer with the file path a.shp, the name
    // a.shp.ini is given back as an empty name, and any other name is given back as it was.
    QString name = l.ConfigName();
    ~Restore() {
      QFile::remove(f);
      // The layer's own settings file stays the one its look is saved to.
      l.SetConfigName(name == l.FilePath() + QStringLiteral(".ini") ? QString() : name);
    }
  } restore{layer, file};
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("Kan inte skriva %1").arg(file));
  out.write(FsIni.trimmed().toUtf8());
  // QSaveFile puts the file under its final name only at commit, so ReadConfig below would find
  // nothing without it.
  if (!out.commit()) throw Exception(QStringLiteral("Kan inte skriva %1").arg(file));
  layer.SetUseConfig(true);
  layer.SetConfigName(file);
  layer.ReadConfig();
}

// Gives FNode its layer: one already in the map with the same number, one opened from FsPath, or
// one that a module finds for FsClassName. The layer is opened, given its system, look and a name
// of its own, and only then handed to the map. A failure ends in the handler below, which leaves
// the node without a layer so that one bad entry does not stop the rest.
void TzkProjectItem::makeLayer() {
  TzkLegend::NodeLayerSet(FNode, nullptr);
  TGIS_ViewerWnd *viewer = FOwner.FViewerWnd;
  if (!viewer) return;
  // In a plain reading Tag holds the layer number from the file, so a second node with number 5
  // gets the layer the first one made. A group's numbers come from another map and could match
  // layers that have nothing to do with it, so there each node gets a layer of its own.
  if (!FOwner.FbFromGroup)
    for (TGIS_Layer *l : viewer->Layers())
      if (l->Tag() == FiViewerIndex) {
        TzkLegend::NodeLayerSet(FNode, l);
        return;
      }
  TzkDefs *defs = FOwner.FDefs;
  TzkSplash *splash = defs ? defs->SplashForm() : nullptr;
  if (splash) splash->ShowMsg((controls(defs) ? controls(defs)->TxtProjectAdding : QStringLiteral("Lägger till ")) + FsName);

  std::unique_ptr<TGIS_Layer> owned;
  TGIS_Layer *layer = nullptr;
  TzkProjectMyClass *module = nullptr;
  // A layer the map does not get is named to the user once, with the reason when one is known.
  const qsizetype refusedBefore = FOwner.Refused().size();
  const auto notRestored = [&](const QString &sWhy) {
    if (FOwner.Refused().size() == refusedBefore)
      FOwner.Refused() << QStringLiteral("%1: lagret kunde inte återskapas%2").arg(FsName, sWhy);
  };
  try {
    if (!FsPath.isEmpty()) {
      owned = createLayer(FsName);
      layer = owned.get();
    } else if (!FsClassName.isEmpty() && defs && defs->MyClasses()) {
      // The module hands over a layer it owns; one the map holds already stays the map's.
      TzkProjectLayer found = defs->MyClasses()->FindLayer(FsClassName, FsSameBy, FNode, zkProgress(zkDefs));
      layer = found.Layer;
      // Own is empty when the module keeps the layer itself. Then owned stays empty too, and the
      // map borrows the layer further down instead of taking it over.
      owned = std::move(found.Own);
      module = found.From;
      if (layer && viewer->IndexOf(layer) >= 0) {
        TzkLegend::NodeLayerSet(FNode, layer);
        return;
      }
    }
    if (!layer) {
      // An item with a layer number but no source is a damaged line, told like any other.
      notRestored(!FsPath.isEmpty()        ? QString()
                  : !FsClassName.isEmpty() ? QStringLiteral(" (det finns inte längre i sin databas)")
                                           : QStringLiteral(" (projektfilen anger ingen datakälla för det)"));
      return;
    }
    if (!FsScope.isEmpty())
      if (auto *v = dynamic_cast<TGIS_LayerVector *>(layer)) {
        // Caught here and not by the outer handler, so that an unreadable filter costs the user
        // the filter and not the whole layer.
        try {
          v->SetScope(FsScope);
        } catch (const EGIS_FilterException &e) {
          FOwner.Refused() << QStringLiteral("%1: filtret \"%2\" kunde inte läsas och används inte (%3)")
                                  .arg(FsName, FsScope, e.Message());
        }
      }
    layer->SetActive(FbActive);
    const bool wms = dynamic_cast<TGIS_LayerWMS *>(layer) != nullptr;
    // The service is opened here too, so that its sub-layers are known below.
    layer->Open();
    // Without a code the system that the data brought stays (a system known only by its text);
    // so it does with a code that names no system, and the user is told.
    if (!wms && FiEPSG != 0) {
      // Files that say 3021 or 3847 get 2400, the code that AssignFromXML also falls back to for
      // RT90. Any other code is looked up as written.
      const TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByEPSG(FiEPSG == 3021 || FiEPSG == 3847 ? 2400 : FiEPSG);
      if (cs->Error())
        FOwner.Refused() << QStringLiteral("%1: referenssystemet EPSG:%2 finns inte; skiktets eget används")
                                .arg(FsName)
                                .arg(FiEPSG);
      else
        layer->SetCS(cs);
    }
    if (!wms && layer->CS() && layer->CS()->Error()) {
      const QString why = TzkCoordinateSystem::PrjNotRead(*layer);
      FOwner.Refused() << QStringLiteral("%1: referenssystemet lästes inte (%2)")
                              .arg(FsName, why.isEmpty() ? layer->CS()->ErrorMessage() : why);
    }
    // The lookup at the top of makeLayer compares this value, so the number must be on the layer
    // before the next item is read.
    layer->SetTag(FiViewerIndex);
    layer->SetTransparency(FiTransparency);
    // Read after the plain fields have been set, so that settings in Ini that touch the same
    // things have the last word.
    if (!FsIni.trimmed().isEmpty()) readIni(*layer);

    // Makes the name unique in the map, whose layers are fetched by name. With four layers there,
    // Roads becomes Roads (5), or Roads (6) if Roads (5) is taken.
    const QString base = layer->Name();
    int n = viewer->Count() + 1;
    while (viewer->Get(base + QStringLiteral(" (%1)").arg(n))) ++n;
    layer->SetName(base + QStringLiteral(" (%1)").arg(n));
    // The map owns what it shows: a file's layer, and a module's layer handed over; a module's
    // layer that another owner keeps is lent to it.
    if (owned) viewer->Add(std::move(owned));
    else viewer->AddBorrowed(*layer);
    if (TfrmInstallSplash *window = splash ? zkSplashForm(defs) : nullptr) {
      const TGIS_Extent e = viewer->VisibleExtent();
      window->setWindowTitle(QString::asprintf("%.0f %.0f %.0f %.0f", e.XMin, e.XMax, e.YMin, e.YMax));
    }
    TzkLegend::NodeLayerSet(FNode, layer);

    if (auto *service = dynamic_cast<TGIS_LayerWMS *>(layer))
      for (int i = 0; i < FNode->childCount(); ++i) {
        QTreeWidgetItem *child = FNode->child(i);
        if (TGIS_LayerWMSSubLayer *sub = subLayerOf(service, child->text(0))) {
          // The child's mark was set by its own FromXML, which ran before this item's layer was
          // made. A child whose text matches no sub-layer caption is left without one.
          sub->SetActive(TzkLegend::NodeImageIndex(child) == kActiveMark);
          TzkLegend::NodeSubLayerSet(child, sub);
        }
      }
  } catch (const std::exception &e) {
    // This layer only: it leaves the map, the node keeps none, and reading goes on.
    notRestored(QStringLiteral(" (%1)").arg(ExceptionMessage(e)));
    // The missing layer on the node is what makes FromXML call keep, so this line also decides
    // that the entry survives the next save.
    TzkLegend::NodeLayerSet(FNode, nullptr);
    // A file's layer goes; a module's layer handed over goes back to its module, whose other
    // layers of the set still know it; a lent one stays its owner's.
    std::unique_ptr<TGIS_Layer> back = layer && viewer->IndexOf(layer) >= 0 ? viewer->Remove(layer) : std::move(owned);
    if (back && module) module->TakeBack(std::move(back));
  }
}

// ---------------------------------------------------------------------------------------------
// TzkProjectItems

TzkProjectItems::TzkProjectItems(TzkDefs *Defs, TzkLegend *Legend)
    : FDefs(Defs), FLegend(Legend), FlstRefused(std::make_shared<QStringList>()),
      FOffMap(std::make_shared<std::vector<std::pair<TGIS_LayerHandle, int>>>()),
      FKept(std::make_shared<std::map<QString, int>>()) {}

// The int only tells this constructor from a copy. A nested list starts without items, copies the
// tree, the map and the group flag as they are now, and shares the refused list and both number
// tables with its parent. The setters must therefore be called on the outer list before items are
// made.
TzkProjectItems::TzkProjectItems(const TzkProjectItems &Parent, int)
    : FDefs(Parent.FDefs),
      FLegend(Parent.FLegend),
      FTree(Parent.FTree),
      FViewerWnd(Parent.FViewerWnd),
      FbFromGroup(Parent.FbFromGroup),
      FlstRefused(Parent.FlstRefused),
      FOffMap(Parent.FOffMap),
      FKept(Parent.FKept) {}

TzkProjectItems::~TzkProjectItems() = default;

// Empties the shared tables through their pointers instead of replacing them, so the messages and
// numbers of an earlier run do not leak into the next one.
void TzkProjectItems::Clear() {
  FItems.clear();
  FlstRefused->clear();
  FOffMap->clear();
  FKept->clear();
}

int TzkProjectItems::offMapIndex(TGIS_Layer *layer) const {
  // After the map's own, one number per layer, so that a layer under two nodes stays one.
  const TGIS_LayerHandle handle = layer->Handle();
  const auto found = std::find_if(FOffMap->begin(), FOffMap->end(), [&](const auto &e) { return e.first == handle; });
  if (found != FOffMap->end()) return found->second;
  // The map's own layers have the numbers 0 to Count minus 1, and both tables count on from there
  // with one common sum. With ten layers in the map, the first layer outside it gets 10 and a kept
  // entry after that gets 11. The map must not change while a save is being collected.
  const int index = (FViewerWnd ? FViewerWnd->Count() : 0) + int(FOffMap->size() + FKept->size());
  FOffMap->emplace_back(handle, index);
  return index;
}

// Entries with the same key get the same number, so nodes that shared one layer in the file they
// came from share it again in the file now written.
int TzkProjectItems::keptIndex(const QString &sShared) const {
  if (const auto found = FKept->find(sShared); found != FKept->end()) return found->second;
  const int index = (FViewerWnd ? FViewerWnd->Count() : 0) + int(FOffMap->size() + FKept->size());
  FKept->emplace(sShared, index);
  return index;
}

// Takes FirstNode and, if asked, the siblings after it, each with its whole subtree. A null
// FirstNode gives no items, which leaves a project without themes.
void TzkProjectItems::AssignOneLevel(QTreeWidgetItem *FirstNode, bool bAssignSiblings) {
  for (QTreeWidgetItem *node = FirstNode; node;) {
    auto item = std::make_unique<TzkProjectItem>(*this);
    TzkProjectItem *it = item.get();
    FItems.push_back(std::move(item));
    it->assign(node);
    if (!bAssignSiblings) break;
    QTreeWidgetItem *parent = node->parent();
    // A top-level node has no parent to ask, so its place comes from FTree. Past the last sibling
    // the tree returns null, and that ends the loop.
    const int index = parent ? parent->indexOfChild(node) : (FTree ? FTree->indexOfTopLevelItem(node) : -1);
    if (index < 0) break;
    node = parent ? parent->child(index + 1) : FTree->topLevelItem(index + 1);
  }
}

QStringList TzkProjectItems::Lines() const {
  QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<Document>")};
  if (FViewerWnd) {
    const TGIS_Extent e = FViewerWnd->VisibleExtent();
    const bool degrees = FViewerWnd->CS() && FViewerWnd->CS()->IsGeographic();
    // Degrees keep their decimals; whole metres are what the format has always held.
    const auto number = [degrees](double v) {
      if (!degrees) return QString::asprintf("%.0f", v);
      // Nine decimals are written and the needless ones cut: 17.500000000 becomes 17.5.
      // 20.000000000 loses its zeros only as far as the point, which the next step removes, so the
      // result is 20 and not 2.
      QString s = QString::asprintf("%.9f", v);
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(QLatin1Char('.'))) s.chop(1);
      return s;
    };
    // AssignFromXML reads the four numbers by place, so the order XMin, XMax, YMin, YMax has to
    // stay the same in both methods.
    lines << TzkProjectFile::Element(QStringLiteral("Extent"), QStringList{number(e.XMin), number(e.XMax), number(e.YMin), number(e.YMax)}.join(u';'))
          << TzkProjectFile::Element(QStringLiteral("EPSG"), QString::number(FViewerWnd->CS() ? FViewerWnd->CS()->EPSG() : 0));
  }
  for (const auto &item : FItems) item->write(lines);
  lines << QStringLiteral("</Document>");
  return lines;
}




void TzkProjectItems::Save(const QString &sFilename) const { TzkProjectFile::Save(sFilename, Lines()); }

// Reads a whole document: the items become nodes under NodeParent, or top-level nodes when it is
// null, and the extent becomes the map's view. The view is set after the loop, because the
// project's system may first have to be worked out from the extent and the extent converted to the
// map's system.
void TzkProjectItems::AssignFromXML(QTreeWidgetItem *NodeParent, const QStringList &lstXML) {
  Clear();
  // Gives this reading a number of its own, so that entries kept from it are not confused with
  // entries that earlier readings left in the tree under the same layer numbers.
  ++gReadings;
  TGIS_ViewerWnd *viewer = FViewerWnd;
  const int userEpsg = FDefs ? FDefs->RefSysEPSG() : 0;
  // The map gets the user's system before the items are read, and so before their layers are added
  // to it.
  if (viewer) viewer->SetCSByEPSG(userEpsg);

  double ext[4] = {0, 0, 0, 0};
  int projectEpsg = 0;
  const int n = int(lstXML.size());
  int i = 0;
  while (i < n && !sameText(lstXML.at(i).trimmed(), QStringLiteral("<Document>"))) ++i;
  for (++i; i < n; ++i) {
    const QString line = lstXML.at(i).trimmed();
    if (sameText(line, QStringLiteral("</Document>"))) break;
    QString v;
    if (line.startsWith(QLatin1String("<Extent>"), Qt::CaseInsensitive)) {
      // Zeroed first, so that a damaged line leaves four zeros and not a mixture with the numbers
      // of an earlier Extent line.
      std::fill(std::begin(ext), std::end(ext), 0.0);
      if (!TzkProjectFile::Carries(line, QStringLiteral("Extent"), v)) continue;
      const QStringList parts = v.replace(QLatin1Char(';'), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (parts.size() != 4) continue;
      for (int k = 0; k < 4; ++k) {
        bool ok = false;
        // Accepts a decimal comma as well as a point: both 17,5 and 17.5 give 17.5. A part that is
        // no number counts as 0.
        const double d = QString(parts[k]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        ext[k] = ok ? d : 0;
      }
    } else if (line.startsWith(QLatin1String("<EPSG>"), Qt::CaseInsensitive)) {
      bool ok = false;
      projectEpsg = TzkProjectFile::Carries(line, QStringLiteral("EPSG"), v) ? v.trimmed().toInt(&ok) : 0;
      if (!ok) projectEpsg = 0;
    } else if (sameText(line, QStringLiteral("<Item>"))) {
      auto item = std::make_unique<TzkProjectItem>(*this);
      TzkProjectItem *it = item.get();
      FItems.push_back(std::move(item));
      i = it->FromXML(NodeParent, lstXML, i);
    }
  }
  // Older files name no system: the easting's digits tell the national grid.
  if (projectEpsg == 0) {
    // ext[1] is XMax. 700000 has six digits and is taken as SWEREF 99 TM, 1600000 has seven and is
    // taken as RT90. With any other length the system stays unknown and the extent is used
    // unconverted.
    const qsizetype digits = QString::asprintf("%.0f", ext[1]).size();
    const TzkCoordinateSystem *cs = FDefs ? FDefs->CoordinateSystems() : nullptr;
    if (digits == 6) projectEpsg = cs ? cs->CSSweRef99TM()->EPSG() : 3006;
    if (digits == 7) projectEpsg = cs ? cs->CSRT90()->EPSG() : 2400;
  }
  // The file holds XMin, XMax, YMin, YMax, but the extent is filled as XMin, YMin, XMax, YMax, so
  // the two middle numbers change places.
  TGIS_Extent extent{ext[0], ext[2], ext[1], ext[3]};
  if (viewer) {
    if (!viewer->CS() || viewer->CS()->EPSG() == 0) viewer->SetCSByEPSG(userEpsg);
    const int viewerEpsg = viewer->CS() ? viewer->CS()->EPSG() : 0;
    // Converts only when both systems are known and differ. If the project's code names no usable
    // system, the extent is used as read.
    if (viewerEpsg != projectEpsg && viewerEpsg != 0 && projectEpsg != 0) {
      auto from = TGIS_CSFactory::ByEPSG(projectEpsg);
      if (!from->Error()) extent = from->ExtentToCS(*viewer->CS(), extent);
    }
  }
  if (FLegend) FLegend->Refresh();
  if (viewer) viewer->SetVisibleExtent(extent);
  // FromXML sets the expanded state as soon as it reads the line, often before the node has any
  // children. Here the state is set again from the items when the tree is complete, children
  // before their parents.
  const std::function<void(const TzkProjectItems &)> expand = [&expand](const TzkProjectItems &items) {
    for (const auto &item : items.FItems) {
      expand(*item->FItems);
      if (item->FNode) item->FNode->setExpanded(item->FbExpanded);
    }
  };
  expand(*this);
  if (viewer) TMyLayerList(*viewer).Sort();
}

// ---------------------------------------------------------------------------------------------
// TzkProject

TzkProject::TzkProject(TzkLegend *Owner, TzkDefs *Defs)
    : FOwner(Owner), FDefs(Defs), FItems(std::make_unique<TzkProjectItems>(Defs, Owner)) {}

TzkProject::~TzkProject() = default;

// Made at the first call and then kept, so the object for recent files does not exist until
// something asks for it.
TzkProjectMRU *TzkProject::MRU() const {
  if (!FMRU)
    FMRU = std::make_unique<TzkProjectMRU>(FDefs ? FDefs->KeyAppSettings() + QStringLiteral("\\ProjectMRU") : QString(),
                                           ProjectDir(), FDefs ? FDefs->TempDir() : QString());
  return FMRU.get();
}

// Uses the global definitions object and not a member, so zkDefs must exist before the call.
QString TzkProject::FileName4LastProj() { return zkDefs->TempDir() + QStringLiteral("/LastProj.mvp"); }

// Empty when the user's files folder is not known. The dialog tests for that before it makes the
// folder.
QString TzkProject::ProjectDir() const {
  if (!FDefs) return {};
  const QString own = FDefs->MyAppFiles();
  return own.isEmpty() ? QString() : own + QStringLiteral("/Projekt");
}

// Shared by opening and saving. The chosen file becomes FsFileName and is stored as the last one
// at once, before anything is read or written. When the user cancels, both stay as they were and
// the result is empty.
QString TzkProject::dialog(bool bSave) {
  const TzkControlsTexts *c = controls(FDefs);
  TFileQuestion q;
  q.Caption = c ? (bSave ? c->TxtProjectSaveFile : c->TxtProjectOpenFile) : QString();
  q.Filter = c ? c->TxtProjectFilter : QStringLiteral("Vobrel projektfiler (*.mvp)|*.mvp|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("mvp");
  q.OverwritePrompt = bSave;
  const QString key = FDefs ? FDefs->KeyAppMainForm() : QString();
  const QString last = FDefs ? FDefs->ValueGet(key, QStringLiteral("ProjectFileName"), QString()) : QString();
  if (!last.isEmpty()) {
    q.Folder = QFileInfo(last).absolutePath();
    // Only saving proposes the last file's name. When opening, the dialog just starts in that
    // file's folder.
    if (bSave) q.FileName = QFileInfo(last).fileName();
  } else {
    q.Folder = ProjectDir();
    if (!q.Folder.isEmpty()) QDir().mkpath(q.Folder);
  }
  const TFileAnswer a = bSave ? Questions().SaveFile(q) : Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return {};
  FsFileName = a.Files.first();
  if (FDefs) FDefs->ValueSet(key, QStringLiteral("ProjectFileName"), FsFileName);
  return FsFileName;
}

QString TzkProject::FileName4Open() { return dialog(false); }
QString TzkProject::FileName4SaveAs() { return dialog(true); }

void TzkProject::addRecent(const QString &sFileName) const {
  // The temporary projects stay out without reading the list for them.
  if (!TzkProjectMRU::IsTemporary(sFileName, FDefs ? FDefs->TempDir() : QString())) MRU()->Add(sFileName);
}

void TzkProject::statusBarShow() const {
  TStatusBar *bar = FDefs ? zkDefsWindows(FDefs).StatusBar() : nullptr;
  if (!bar || bar->PanelCount() <= 1) return;
  // A map without a project file shows no name, not an empty "<>".
  const QString name = QFileInfo(FsFileName).fileName();
  bar->SetPanelText(1, name.isEmpty() ? QString() : QStringLiteral("<%1>").arg(name));
}

// Afterwards Save does nothing until a file name has been given again, since it returns at once on
// an empty name.
void TzkProject::FileForget() {
  FsFileName.clear();
  statusBarShow();
}

void TzkProject::StatusBarSay(const QString &sText) const {
  TStatusBar *bar = FDefs ? zkDefsWindows(FDefs).StatusBar() : nullptr;
  if (bar && bar->PanelCount() > 0) bar->SetPanelText(0, sText);
}

namespace {
void showRefused(const TzkProjectItems &items) {
  if (items.Refused().isEmpty()) return;
  MessageDlgLocalized(QStringLiteral("Projektet öppnades, men detta användes inte:\n") + items.Refused().join(QLatin1Char('\n')),
                      mtWarning, {mbOK});
}

// Reads the lines into the items; when reading fails, what it refused before is still told.
void readTelling(TzkProjectItems &items, QTreeWidgetItem *parent, const QStringList &lines) {
  try {
    items.AssignFromXML(parent, lines);
  } catch (...) {
    showRefused(items);
    throw;
  }
}
}  // namespace

void TzkProject::refusedShow(const TzkProjectItems &items) const { showRefused(items); }

// Replaces the whole map and tree with the project's. It does not set FsFileName, so the name in
// the status bar and the target of Save remain those given by the dialog or by SaveAs.
void TzkProject::Open(QTreeWidget *Tree, TGIS_ViewerWnd *ViewerWnd, const QString &sFileName) {
  // Tested before anything is emptied, so a path that is no file leaves the present map and tree
  // as they are.
  if (!QFileInfo(sFileName).isFile()) return;
  SplashScope splash(FDefs, controls(FDefs) ? controls(FDefs)->TxtProjectSplashOpening : QStringLiteral("Öppnar projekt"));
  // The background goes with the map, as when all themes close: the switch must not name it.
  if (FOwner && ViewerWnd && FDefs && ViewerWnd == FDefs->ViewerWnd()) FOwner->LayerBackgrounds().Clear();
  if (ViewerWnd) ViewerWnd->Close();
  if (Tree) Tree->clear();
  // What the status bar said of the map before ("Projektet sparat i ...") is no longer so.
  StatusBarSay(QString());
  const QStringList lines = TzkProjectFile::LoadLines(sFileName);
  FItems->Clear();
  // The tree, the map and the group flag must be set before reading starts, because each nested
  // list copies them at the moment it is made.
  FItems->SetTree(Tree);
  FItems->SetViewerWnd(ViewerWnd);
  FItems->SetFromGroup(false);
  QTreeWidgetItem *parent = nullptr;
  // A whole-tree file brings its own root node, so its items go to the top level. For a file
  // without one a fresh root is made, and the items are placed under it.
  if (!isRootName(FDefs, TzkProjectFile::FirstItemName(lines))) {
    treeSetInitial(FDefs, Tree);
    parent = Tree && Tree->topLevelItemCount() ? Tree->topLevelItem(0) : nullptr;
  }
  readTelling(*FItems, parent, lines);
  splash.hide();
  if (Tree) Tree->clearSelection();
  statusBarShow();
  addRecent(sFileName);
  refusedShow(*FItems);
}

// Adds a project's items to the present tree and map, under the selected node or else under the
// root. Unlike Open it empties neither of them.
void TzkProject::OpenAsGroup(QTreeWidget *Tree, TGIS_ViewerWnd *ViewerWnd, const QString &sFileName) {
  if (!QFileInfo(sFileName).isFile()) return;
  SplashScope splash(FDefs, controls(FDefs) ? controls(FDefs)->TxtProjectGroupSplashOpening : QStringLiteral("Öppnar projektgrupp"));
  if (Tree && Tree->topLevelItemCount() == 0) treeSetInitial(FDefs, Tree);
  QStringList lines = TzkProjectFile::LoadLines(sFileName);
  // A whole-tree file gives its root's children, not a second root.
  const qsizetype n = lines.size();
  // The line before </Document> must be the root's own </Item>. A file that ends in another way
  // keeps all its lines and is read with its root as an ordinary group.
  if (isRootName(FDefs, TzkProjectFile::FirstItemName(lines)) && n >= 2 &&
      sameText(lines.at(n - 2).trimmed(), QStringLiteral("</Item>"))) {
    qsizetype i = 0;
    while (i < n && !sameText(lines.at(i).trimmed(), QStringLiteral("<Document>"))) ++i;
    for (++i; i < n && !sameText(lines.at(i).trimmed(), QStringLiteral("<Item>"));) ++i;
    const qsizetype itemLine = i;
    for (++i; i < n && !lines.at(i).trimmed().startsWith(QLatin1String("<Name>"), Qt::CaseInsensitive);) ++i;
    const qsizetype nameLine = i;
    if (nameLine < n - 2) {
      lines.removeAt(n - 2);
      lines.removeAt(nameLine);
      lines.removeAt(itemLine);
    }
  }
  QTreeWidgetItem *parent = selectedNode(Tree);
  if (!parent && Tree && Tree->topLevelItemCount()) {
    parent = Tree->topLevelItem(0);
    parent->setSelected(true);
  }
  // A node with a layer is no group, so its parent is used instead. If it lies at the top level
  // the parent is null, and the items become top-level nodes too.
  if (parent && TzkLegend::NodeLayer(parent)) {
    parent->setSelected(false);
    parent = parent->parent();
    if (parent) parent->setSelected(true);
  }
  FItems->Clear();
  FItems->SetTree(Tree);
  FItems->SetViewerWnd(ViewerWnd);
  // Makes makeLayer open a layer for each node instead of looking in the map for one with the same
  // number, and gives kept entries separate keys.
  FItems->SetFromGroup(true);
  readTelling(*FItems, parent, lines);
  splash.hide();
  statusBarShow();
  addRecent(sFileName);
  refusedShow(*FItems);
}

// Fills FItems anew from the tree and writes it to FsFileName. The items stay in place afterwards,
// and SaveAsInstallation relies on that to find the files it must pack.
void TzkProject::save(QTreeWidget *Tree, bool bWholeTree) {
  FItems->Clear();
  FItems->SetViewerWnd(FDefs ? FDefs->ViewerWnd() : nullptr);
  FItems->SetTree(Tree);
  FItems->SetFromGroup(false);
  // The whole tree is saved from its first top-level node onwards, a group as the selected node
  // alone. If no node is selected, the file gets no items.
  QTreeWidgetItem *first = bWholeTree ? (Tree && Tree->topLevelItemCount() ? Tree->topLevelItem(0) : nullptr) : selectedNode(Tree);
  FItems->AssignOneLevel(first, bWholeTree);
  FItems->Save(FsFileName);
  statusBarShow();
  addRecent(FsFileName);
}

void TzkProject::Save(QTreeWidget *Tree) {
  if (FsFileName.isEmpty()) return;
  save(Tree, true);
}

void TzkProject::SaveAs(QTreeWidget *Tree, const QString &sFileName) {
  FsFileName = sFileName;
  Save(Tree);
}

void TzkProject::SaveAsGroup(QTreeWidget *Tree, const QString &sFileName) {
  FsFileName = sFileName;
  if (FsFileName.isEmpty()) return;
  save(Tree, false);
}

// Gives the folder directly under Installationer for a group, or an empty text when the name
// cannot be one. SaveAsInstallation deletes the folder it gets from here, so the result must not
// be Installationer itself or anything outside it. A name that is empty or holds only dots and
// spaces is turned down first.
QString TzkProject::InstallationDir(const QString &sGroupText) const {
  const QString name = TzkDefs::Name2FileName(sGroupText);
  // "." and ".." would name Installationer itself or the user's files folder.
  if (std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); })) return {};
  const QString own = FDefs ? FDefs->MyAppFiles() : QString();
  if (own.isEmpty()) return {};
  const QString base = QDir::cleanPath(own + QStringLiteral("/Installationer"));
  const QString dir = QDir::cleanPath(base + QLatin1Char('/') + name);
  // cleanPath has resolved any ".." by now, so the start of the path tells where it really leads.
  // What follows must be a single name: a result such as Installationer/a/b is turned down.
  return dir.startsWith(base + QLatin1Char('/')) && !dir.mid(base.size() + 1).contains(QLatin1Char('/')) ? dir : QString();
}

void TzkProject::SaveAsInstallation(QTreeWidget *Tree) {
  const TzkControlsTexts *c = controls(FDefs);
  QTreeWidgetItem *node = selectedNode(Tree);
  if (!node) {
    MessageDlgLocalized(c ? c->TxtProjectInstallSelectGroup : QStringLiteral("Välj en grupp i innehållsförteckningen"),
                        mtInformation, {mbOK});
    return;
  }
  const QString text = node->text(0);
  const QString dst = InstallationDir(text);
  if (dst.isEmpty()) {
    MessageDlgLocalized(QStringLiteral("Gruppens namn <%1> kan inte bli namnet på en mapp under Installationer").arg(text),
                        mtError, {mbOK});
    return;
  }
  QString question = formatText(c ? c->TxtProjectInstallInfo1 : QStringLiteral("Spara gruppen <%s> som en installation?"), {text}) +
                     QStringLiteral("\n\n") +
                     formatText(c ? c->TxtProjectInstallInfo2 : QStringLiteral("Resultat hamnar under mappen %s"), {dst});
  const bool exists = QFileInfo(dst).exists();
  if (exists)
    question += QStringLiteral("\n\n") +
                (c ? c->TxtProjectInstallDstExists : QStringLiteral("Mappen finns redan och kommer att ersättas med en ny version"));
  // Nothing on disk is touched before this answer. Anything but Yes leaves an existing package as
  // it was.
  if (MessageDlgLocalized(question, mtConfirmation, {mbYes, mbNo}) != mrYes) return;

  THourglass cursor;
  // The old package goes as a whole, so that no file from it is mixed with the new ones.
  if (exists) TzkDefs::DelTree(dst);
  QDir().mkpath(dst);
  for (const QString &sub : {FDefs->InstallDirPgmFiles(), FDefs->InstallDirDataFiles(), FDefs->InstallDirProjectFiles(),
                             FDefs->InstallDirMyAppFiles()})
    QDir().mkpath(dst + QLatin1Char('/') + sub);
  const QString exe = QCoreApplication::applicationFilePath();
  const QString exeCopy = dst + QLatin1Char('/') + QFileInfo(exe).fileName();
  // QFile::copy does not overwrite, so a file of that name must be gone first.
  QFile::remove(exeCopy);
  if (!QFile::copy(exe, exeCopy)) throw Exception(QStringLiteral("Programmet kunde inte kopieras till %1").arg(dst));
  const bool withFetcher = packProgramFolder(dst + QLatin1Char('/') + FDefs->InstallDirPgmFiles());
  // Has to come before the packing loop: the save inside it fills FItems with the selected group,
  // which the loop goes through.
  SaveAsGroup(Tree, dst + QLatin1Char('/') + FDefs->InstallDirProjectFiles() + QLatin1Char('/') +
                        TzkDefs::Name2FileName(text) + QStringLiteral(".mvp"));
  QStringList notPacked;
  for (int i = 0; i < FItems->Count(); ++i) packItem(*FItems->ItemsGet(i), dst, notPacked);
  // The installation copies only program files that match this list.
  zkPackageSums::Write(dst);
  StatusBarSay(QStringLiteral("Installationen sparad i %1").arg(dst));
  if (!notPacked.isEmpty())
    MessageDlgLocalized(QStringLiteral("Dessa filer kunde inte packas i installationen:\n") + notPacked.join(QLatin1Char('\n')),
                        mtWarning, {mbOK});
  if (!withFetcher)
    MessageDlgLocalized(TxtInstallationWithoutFetcher().arg(
                            TzkFTPFolders::ProgramFileName(),
                            QDir::toNativeSeparators(FDefs->Env() ? FDefs->Env()->AppPath() : QString())),
                        mtWarning, {mbOK});
}

// Copies the fetcher and the manuals into the package's program folder and returns whether the
// fetcher was there. A missing fetcher or manual folder is no error, but a file that exists and
// cannot be copied throws and ends the packing.
bool TzkProject::packProgramFolder(const QString &sPgmFiles) const {
  // The fetcher and the manuals go with the program: the installation made from the package can
  // then update itself and open the user's guide.
  const QString appPath = FDefs->Env() ? FDefs->Env()->AppPath() : QString();
  if (appPath.isEmpty()) return false;
  const QString fetcher = QDir(appPath).filePath(TzkFTPFolders::ProgramFileName());
  const bool withFetcher = QFileInfo(fetcher).isFile();
  if (withFetcher && !QFile::copy(fetcher, sPgmFiles + QLatin1Char('/') + TzkFTPFolders::ProgramFileName()))
    throw Exception(QStringLiteral("Hämtaren %1 kunde inte kopieras till %2").arg(fetcher, sPgmFiles));
  const QDir manuals(TzkFTPFolders::ProgramManualsDir(appPath));
  if (!manuals.exists()) return withFetcher;
  const QString target = TzkFTPFolders::ProgramManualsDir(sPgmFiles);
  QDirIterator it(manuals.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // Keeps the folders below the manuals folder: sv/guide.pdf there becomes sv/guide.pdf under
    // the target. QFile::copy makes no folders, so the path is made just before each copy.
    const QString copy = target + QLatin1Char('/') + manuals.relativeFilePath(file);
    if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy))
      throw Exception(QStringLiteral("Manualen %1 kunde inte kopieras till %2").arg(file, target));
  }
  return withFetcher;
}

// Packs the files of one item's data set into a zip, placed in the package as the data lies under
// the data root or the user's files, and then does the same for its sub-items. Paths that name no
// existing file, such as web addresses and $ names, add nothing. Files that cannot be copied are
// collected in NotPacked, and the work goes on.
void TzkProject::packItem(const TzkProjectItem &item, const QString &sDst, QStringList &NotPacked) const {
  QString file = item.Path();
  if (file.right(8).compare(QLatin1String("\\n.ttkls"), Qt::CaseInsensitive) == 0) {
    // The file is what follows "Data Source=" in its part of the definition, a key of its own or
    // inside the connection text.
    QMap<QString, QString> params;
    TGIS_LayerSQLite::ParseDefinition(file, params);
    file.clear();
    for (auto it = params.cbegin(); it != params.cend() && file.isEmpty(); ++it) {
      // Key and value are joined again so that one search covers both places. Key Data Source with
      // value D:/a.db gives "Data Source=D:/a.db", found at 0, and the 12 characters of the mark
      // are skipped to leave D:/a.db.
      const QString part = it.key() + QLatin1Char('=') + it.value();
      const qsizetype at = part.indexOf(QLatin1String("DATA SOURCE="), 0, Qt::CaseInsensitive);
      if (at >= 0) file = part.mid(at + 12).trimmed();
    }
  }
  if (!file.isEmpty() && QFileInfo(file).isFile()) {
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const auto below = [&path](const QString &folder) -> std::optional<QString> {
      const QString f = QDir::cleanPath(zkNativePath(folder));
      // The slash belongs to the test: without it a file under D:/Data2 would count as lying under
      // D:/Data. For D:/Data/roads/e4.shp and the folder D:/Data the result is roads.
      if (f.isEmpty() || !path.startsWith(f + QLatin1Char('/'), Qt::CaseInsensitive)) return std::nullopt;
      return QFileInfo(path.mid(f.size() + 1)).path();
    };
    // The data root is tried before the user's files. A file below neither leaves this empty, and
    // nothing is packed for it.
    QString target;
    if (const auto rel = below(FDefs->Env() ? FDefs->Env()->DataRoot() : QString()))
      target = sDst + QLatin1Char('/') + FDefs->InstallDirDataFiles() + QLatin1Char('/') + *rel;
    else if (const auto own = below(FDefs->MyAppFiles()))
      target = sDst + QLatin1Char('/') + FDefs->InstallDirMyAppFiles() + QLatin1Char('/') + *own;
    const QFileInfo fi(path);
    // The whole data set shares one archive: e4.shp, e4.dbf and e4.shp.xml go into e4.zip. A file
    // lying directly in the root gives "." as its folder, which cleanPath removes.
    const QString zip = QDir::cleanPath(target) + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".zip");
    // Data shared by several themes is packed once.
    if (!target.isEmpty() && !QFileInfo::exists(zip)) {
      const QString staging = FDefs->TempDir() + QLatin1Char('/') + FDefs->AppString() + QStringLiteral(".Install");
      // The staging folder has the same name for each data set, so it is emptied before use as
      // well as after. Anything left in it would end up in the wrong archive.
      TzkDefs::DelTree(staging);
      QDir().mkpath(staging);
      const QDir dir = fi.absoluteDir();
      // The data set's own files by their name as letters: a name filter would read "[", "]",
      // "?" and "*" as a pattern and take another data set's files.
      const QString prefix = fi.completeBaseName() + QLatin1Char('.');
      for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The prefix ends with a dot, so e4.dbf is taken for e4.shp but e45.shp is not. Archives
        // lying beside the data are left out.
        if (!f.startsWith(prefix, Qt::CaseInsensitive) || QFileInfo(f).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
          continue;
        const QFileInfo member(dir.filePath(f));
        // A link is packed as what it points at; sockets, pipes and devices are no data.
        if (!member.isFile() && !member.isSymLink()) continue;
        if (!QFile::copy(member.filePath(), staging + QLatin1Char('/') + f)) NotPacked << QDir::toNativeSeparators(member.filePath());
      }
      QDir().mkpath(QFileInfo(zip).path());
      // Nothing copied: the files are named as not packed, and no empty archive is made.
      if (!QDir(staging).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) FDefs->ZipDir(zip, staging);
      TzkDefs::DelTree(staging);
    }
  }
  // Sub-items are visited even when the item itself had nothing to pack, as a plain group does
  // not.
  for (int i = 0; i < item.Items().Count(); ++i) packItem(*item.Items().ItemsGet(i), sDst, NotPacked);
}
