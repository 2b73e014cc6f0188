#pragma once
// The window "Halsbandsfiler": collar files gathered from chosen files, folders, drops and the WRAM
// fetch, sorted into vendor files to import and time-stamped position layers to add to the map,
// as they are under "Alla" or split by season under "Säsongsvis".
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class TGIS_Layer;
class TfrmPosDB;
class TzkFITPosM;
class TzkLegendSteps;
class TzkShapeForm;

// What the window needs of the table of contents beyond its common steps; the legend's steps object
// offers it too.
class TzkGPSCollarLegend {
public:
  virtual ~TzkGPSCollarLegend() = default;
  virtual QTreeWidget *Tree() = 0;
  // A new group under ParentNode, named sText, its in-place editing ended.
  virtual QTreeWidgetItem *AddGroupAt(QTreeWidgetItem *ParentNode, const QString &sText) = 0;
  // The file's layer under the group ParentNode; null when the file gives no layer.
  virtual QTreeWidgetItem *AddFile(const QString &sPath, QTreeWidgetItem *ParentNode) = 0;
  virtual TGIS_Layer *LayerOf(QTreeWidgetItem *Node) = 0;
  // Every layer file of the folder tree under ParentNode, in groups by folder.
  virtual QTreeWidgetItem *AddFolder(const QString &sDir, QTreeWidgetItem *ParentNode, bool bShowSplash) = 0;
  // Deletes the selected nodes.
  virtual void DeleteSelected() = 0;
};

class TfrmGPSCollarLayers : public QDialog {
  Q_OBJECT
public:
  explicit TfrmGPSCollarLayers(QWidget *Owner = nullptr);
  ~TfrmGPSCollarLayers() override;
  // The commands that open the window reach it.
  static constexpr bool Built = true;

  // The table of contents the layers go to; it must offer the collar steps as well.
  void SetLegend(TzkLegendSteps *Value) { FLegend = Value; }

  void AddStrings(const QStringList &lst);
  void AddPath(const QString &sPath);
  void AddDirectory(const QString &sDir);
  void AddFile(const QString &sPath);
  // The map files and the import files, each sorted without regard to case.
  const QStringList &Files() const { return FlstFiles; }
  const QStringList &Files4Import() const { return FlstFiles4Import; }

  void OpenFiles();
  void OpenDir();
  void btnWRAMClick();
  void btnImportClick();
  void btnAdd2ViewerSortedClick();
  void btnAdd2ViewerUnSortedClick();
  void btnDeleteTempClick();
  void btnClearFilesClick();
  void btnClearFiles4ImportClick();
  void btnDBCreateClick();
  void btnDBOpenClick();
  void cbDBAddPosClick();
  void UpdateView();

  // The group "GPS-halsband" and its subgroup sName, each made when missing.
  QTreeWidgetItem *CollarGroup();
  QTreeWidgetItem *CollarSubGroup(const QString &sName);
  // The layer node of the file in the group, its children first (paths ignoring case).
  QTreeWidgetItem *LayerNodeFind(QTreeWidgetItem *Group, const QString &sPath);
  // The output root of a season split run: the time to the second, made unique among the folders.
  static QString SortedRoot(const QString &sBase, const QDateTime &Now);

  // Shows the window modally and returns its modal result. Tests script it.
  int ShowModal();

  QTabWidget *pcMain;
  QWidget *tsFiles, *tsFiles4Import, *tsIntro;
  QListWidget *lbFiles, *lbFiles4Import;
  QPushButton *btnOpenFiles, *btnOpenDir, *btnWRAM;
  QPushButton *btnAdd2ViewerSorted, *btnAdd2ViewerUnSorted, *btnDeleteTemp, *btnClearFiles;
  QPushButton *btnImport, *btnClearFiles4Import, *btnDBCreate, *btnDBOpen;
  QCheckBox *cbAssumeSwedish, *cbDBAddPos;
  QGroupBox *gbDB;
  QLabel *lblDBFileName;
  QPlainTextEdit *memoIntro;

private:
  TzkGPSCollarLegend &collarLegend() const;
  TzkLegendSteps &legendSteps() const;
  QStringList selected(const QListWidget *lb, const QStringList &lst) const;
  TfrmPosDB &posDB();
  void showDBFileName();
  static void insertSorted(QStringList &lst, const QString &sPath);

  QStringList FlstFiles;
  QStringList FlstFiles4Import;
  QHash<QString, QString> FSources;  // import file -> reader's label
  QStringList FlstExts;
  TzkShapeForm *FShapeForm = nullptr;
  std::unique_ptr<TzkFITPosM> FImportItems;
  QPointer<TfrmPosDB> FfrmPosDB;
  TzkLegendSteps *FLegend = nullptr;
};
