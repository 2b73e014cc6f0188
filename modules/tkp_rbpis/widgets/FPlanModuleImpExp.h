#pragma once
// The frame shared by the plan modules' exchange windows: the export panel (file, reference
// system, receiver), the import panel (file, list, selection buttons), the log and the status
// bar; the path labels work as buttons. The modules' windows fill in what the buttons do.
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TzkShapeForm;

class TfrmPlanModuleImpExp : public QDialog {
public:
  // sKey keeps the window's placement; sFilter is the file dialogs' filter.
  TfrmPlanModuleImpExp(QWidget *Owner, const QString &sKey, const QString &sFilter);
  ~TfrmPlanModuleImpExp() override;

  TzkImpExpReceiver Receiver() const;
  void SetReceiver(TzkImpExpReceiver Value);
  QString ExportPath() const { return FsExportPath; }
  void SetExportPath(const QString &Value);
  QString ImportPath() const { return FsImportPath; }
  // Loads the package for preview and comparison; empty removes it.
  virtual void SetImportPath(const QString &Value) = 0;

  virtual void btnExportClick() = 0;
  virtual void btnImportClick() = 0;
  void SelectRows(int iWhich);  // 0 none, 1 all, 2 changed externally, 3 changed locally
  QTreeWidget *List() const { return lvImport; }
  QString Memo() const;
  QString Status() const;

protected:
  // The list's rows carry their object (a feature, or a sameby) here.
  static constexpr int kObjectRole = Qt::UserRole + 1;
  // Whether the list compares with the own sameby (check boxes, selection buttons).
  virtual bool ownImport() const = 0;
  void closeEvent(QCloseEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  // The export or the import panel shown.
  void panelsShow(bool bExport);
  void status(const QString &s, QWidget *Focus = nullptr);
  void rowClicked(QTreeWidgetItem *Item);
  // The list's visibility, the import button and the selection buttons by its rows.
  void listShown(bool bLoaded);
  // The current sameby's name and external id; empty without one.
  static QString currentName();
  static QString ownExtId();
  // Restores the arrow whatever leaves the scope.
  struct TWaitCursor {
    TWaitCursor();
    ~TWaitCursor();
  };

  QString FsExportPath;
  QString FsImportPath;
  TzkShapeForm *FFormShape = nullptr;

  QFrame *panExport = nullptr;
  QFrame *panImport = nullptr;
  QLabel *lblExportPath = nullptr;
  QLabel *lblImportPath = nullptr;
  QComboBox *cmbRefSys = nullptr;
  QRadioButton *rbInternal = nullptr;
  QRadioButton *rbExternal = nullptr;
  QWidget *rgReceiver = nullptr;
  QPushButton *btnExport = nullptr;
  QPushButton *btnImport = nullptr;
  QTreeWidget *lvImport = nullptr;
  QLabel *lblNoChanges = nullptr;
  QWidget *panImportButtons = nullptr;
  QPlainTextEdit *memoResult = nullptr;
  QStatusBar *barStat = nullptr;

private:
  void build();
  void chooseExportPath();
  void chooseImportPath();

  QString FsKey;
  QString FsFilter;
};
