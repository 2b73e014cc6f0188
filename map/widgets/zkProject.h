#pragma once
// Projects: the table of contents saved to and read from project files (".mvp", their text in
// map/zkProjectFile.h), and installation folders made of a group.
#include "kit/GisLayerHandle.h"
#include "map/zkProjectFile.h"
#include "map/zkTheme.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_ViewerWnd;
class TzkDefs;
class TzkLegend;
class TzkProjectItems;

// One saved tree node: a group, a file layer, a pseudo-path layer ("$SameBy=...") or a module
// layer (ClassName and SameBy).
class TzkProjectItem {
public:
  // Takes the tree, viewer and group mode of the list it will belong to.
  explicit TzkProjectItem(const TzkProjectItems &Owner);
  ~TzkProjectItem();
  Q_DISABLE_COPY(TzkProjectItem)

  QString name() const { return FsName; }
  void SetName(const QString &Value) { FsName = Value; }
  MIRVALO_PROPERTY(bool, Expanded, FbExpanded)
  MIRVALO_PROPERTY(bool, Selected, FbSelected)
  MIRVALO_PROPERTY(bool, Active, FbActive)
  MIRVALO_PROPERTY(int, ViewerIndex, FiViewerIndex)
  MIRVALO_PROPERTY(QString, Path, FsPath)
  MIRVALO_PROPERTY(QString, MyClassName, FsClassName)
  MIRVALO_PROPERTY(QString, SameBy, FsSameBy)
  MIRVALO_PROPERTY(int, Transparency, FiTransparency)
  MIRVALO_PROPERTY(int, EPSG, FiEPSG)
  MIRVALO_PROPERTY(QString, Scope, FsScope)
  MIRVALO_PROPERTY(QString, Ini, FsIni)
  TzkProjectItems &Items() const { return *FItems; }
  MIRVALO_PROPERTY(QTreeWidgetItem *, Node, FNode)

  // Reads the block whose <Item> line is lstXML[iStart], making its node under NodeParent (at the
  // top level when null) and its layer; returns the index of the block's </Item> line (the line
  // count when it is not closed). An item with an unreadable ViewerIndex, or with a path that is
  // no local file (a GDAL virtual path, connection text or address), comes without its layer and
  // is named in Refused; groups nested deeper than any table of contents are skipped and named
  // there too.
  int FromXML(QTreeWidgetItem *NodeParent, const QStringList &lstXML, int iStart);
  // A path under the data folder or the user's files folder with its variable, and back.
  QString PathDeCode(const QString &sPath) const;
  QString PathReCode(const QString &sPath) const;

private:
  friend class TzkProjectItems;
  void assign(QTreeWidgetItem *node);
  bool assignKept(const QTreeWidgetItem *node);
  void keep() const;
  void write(QStringList &lines) const;
  void makeLayer();
  std::unique_ptr<TGIS_Layer> createLayer(const QString &sName);
  void readIni(TGIS_Layer &layer) const;

  const TzkProjectItems &FOwner;
  QString FsClassName;
  QString FsSameBy;
  QString FsName;
  std::unique_ptr<TzkProjectItems> FItems;
  int FiViewerIndex = -1;
  bool FbSelected = false;
  bool FbExpanded = false;
  bool FbActive = false;
  QTreeWidgetItem *FNode = nullptr;
  int FiEPSG = 0;
  int FiTransparency = 0;
  QString FsPath;
  QString FsIni;
  QString FsScope;
};

// A list of saved nodes; owns its items. Set Tree, ViewerWnd and FromGroup before building or
// reading; items made while reading take them from their parent list.
class TzkProjectItems {
public:
  // Defs gives the folders, texts and module registry; Legend refreshes the map after reading.
  TzkProjectItems(TzkDefs *Defs, TzkLegend *Legend);
  // A child list, with its parent's settings.
  explicit TzkProjectItems(const TzkProjectItems &Parent, int);
  ~TzkProjectItems();
  Q_DISABLE_COPY(TzkProjectItems)

  MIRVALO_PROPERTY(QTreeWidget *, Tree, FTree)
  MIRVALO_PROPERTY(TGIS_ViewerWnd *, ViewerWnd, FViewerWnd)
  MIRVALO_PROPERTY(bool, FromGroup, FbFromGroup)
  TzkDefs *Defs() const { return FDefs; }
  TzkLegend *Legend() const { return FLegend; }

  int Count() const { return int(FItems.size()); }
  TzkProjectItem *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Clear();

  // Appends an item built from FirstNode (with its whole subtree) and, with bAssignSiblings,
  // one from each of its following siblings.
  void AssignOneLevel(QTreeWidgetItem *FirstNode, bool bAssignSiblings);
  // The file's lines, and the file written from them (replaced only once written whole; throws
  // Exception when it cannot be written).
  QStringList Lines() const;
  void Save(const QString &sFilename) const;
  // Clears the list and reads the document into items, nodes under NodeParent (the top level when
  // null) and viewer layers; then the map is refreshed, the extent set and the layers sorted.
  void AssignFromXML(QTreeWidgetItem *NodeParent, const QStringList &lstXML);

  // What reading refused (a filter that does not parse, a data source of an unknown kind or no
  // local file, an unreadable layer number), one line each; the caller tells the user.
  QStringList &Refused() const { return *FlstRefused; }

private:
  friend class TzkProjectItem;
  TzkDefs *FDefs;
  TzkLegend *FLegend;
  QTreeWidget *FTree = nullptr;
  TGIS_ViewerWnd *FViewerWnd = nullptr;
  bool FbFromGroup = false;
  std::vector<std::unique_ptr<TzkProjectItem>> FItems;
  std::shared_ptr<QStringList> FlstRefused;
  // Numbers written for layers that are in the tree but not in the map yet, shared by the lists
  // of one save.
  int offMapIndex(TGIS_Layer *layer) const;
  std::shared_ptr<std::vector<std::pair<TGIS_LayerHandle, int>>> FOffMap;
  // Likewise for entries kept from a reading that could not restore their layer, by what they
  // share: nodes that shared one layer share one number again.
  int keptIndex(const QString &sShared) const;
  std::shared_ptr<std::map<QString, int>> FKept;
};

// The project service of the table of contents, which creates and owns it.
class TzkProject {
public:
  TzkProject(TzkLegend *Owner, TzkDefs *Defs);
  ~TzkProject();
  Q_DISABLE_COPY(TzkProject)

  MIRVALO_PROPERTY(QString, FileName, FsFileName)
  // Read from the settings and the project folder on first use.
  TzkProjectMRU *MRU() const;

  // "LastProj.mvp" in the temporary folder: saved at exit, reopened at start.
  static QString FileName4LastProj();
  // The user's project folder, MyAppFiles + "/Projekt".
  QString ProjectDir() const;
  // File dialogs; the chosen path (also FileName), "" when cancelled.
  QString FileName4Open();
  QString FileName4SaveAs();

  // Replaces the table of contents and the map with the project; nothing for a missing file.
  void Open(QTreeWidget *Tree, TGIS_ViewerWnd *ViewerWnd, const QString &sFileName);
  // Adds the project's items under the selected group; nothing for a missing file.
  void OpenAsGroup(QTreeWidget *Tree, TGIS_ViewerWnd *ViewerWnd, const QString &sFileName);
  // Writes the whole table of contents to FileName (nothing when it is empty); throws Exception
  // when the file cannot be written.
  void Save(QTreeWidget *Tree);
  void SaveAs(QTreeWidget *Tree, const QString &sFileName);
  // Writes only the selected node with its subtree.
  void SaveAsGroup(QTreeWidget *Tree, const QString &sFileName);
  // Makes the installation folder of the selected group: the program, the group's project and
  // its data packed in zip archives.
  void SaveAsInstallation(QTreeWidget *Tree);
  // The installation folder of a group text; "" for a text that makes no folder name of its own
  // (empty, only dots, or resolving outside "Installationer").
  QString InstallationDir(const QString &sGroupText) const;
  // An installation packed without the fetcher cannot update itself.
  static QString TxtInstallationWithoutFetcher() {
    return QStringLiteral("Installationen saknar filhämtaren %1, som inte finns i programmappen %2: den installerade "
                          "kopian kan inte uppdatera sig med Mirvalo uppdatering.");
  }
  // Tells in the status bar's first panel what a command of the user did.
  void StatusBarSay(const QString &sText) const;
  // The map now belongs to no file (Ny karta): FileName and the status bar's name of it go.
  void FileForget();

private:
  void statusBarShow() const;
  void addRecent(const QString &sFileName) const;
  void save(QTreeWidget *Tree, bool bWholeTree);
  void refusedShow(const TzkProjectItems &items) const;
  // Packs the item's data files (and its children's) under sDst; a file that cannot be packed is
  // added to NotPacked.
  void packItem(const TzkProjectItem &item, const QString &sDst, QStringList &NotPacked) const;
  // Puts the program folder's fetcher and manuals into the package's program files; false when
  // the program folder has no fetcher to pack.
  bool packProgramFolder(const QString &sPgmFiles) const;
  QString dialog(bool bSave);

  TzkLegend *FOwner;
  TzkDefs *FDefs;
  QString FsFileName;
  std::unique_ptr<TzkProjectItems> FItems;
  mutable std::unique_ptr<TzkProjectMRU> FMRU;
};
