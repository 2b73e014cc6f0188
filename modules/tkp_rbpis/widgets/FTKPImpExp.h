#pragma once
// The off-road driving plan's exchange window: writes a sameby's package, or reads one and
// brings it into the own sameby object by object after a comparison, or replaces other samebyar
// whole. Shown modally by the module window, which rebuilds its tree when asked to.
#include "modules/tkp_rbpis/zkTKPExchange.h"

#include <QDialog>

#include <memory>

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

class TfrmTKPImpExp : public QDialog {
public:
  explicit TfrmTKPImpExp(QWidget *Owner = nullptr);
  ~TfrmTKPImpExp() override;

  // Set in this order: Plan, then Mode and ImpMode for an import or ExportSameBy for an export.
  TzkTKPPlan *Plan() const { return FPlan; }
  void SetPlan(TzkTKPPlan *Value) { FPlan = Value; }
  TzkTKPSameBy *ExportSameBy() const { return FExportSameBy; }
  void SetExportSameBy(TzkTKPSameBy *Value);
  TzkTKPImpExpMode Mode() const { return FMode; }
  void SetMode(TzkTKPImpExpMode Value);
  TzkTKPImpMode ImpMode() const { return FImpMode; }
  void SetImpMode(TzkTKPImpMode Value);
  TzkTKPImpExpReceiver Receiver() const;
  QString ExportPath() const { return FsExportPath; }
  void SetExportPath(const QString &Value);
  QString ImportPath() const { return FsImportPath; }
  // Loads the package for preview and comparison; empty removes the preview.
  void SetImportPath(const QString &Value);
  bool RebuildRequired() const { return FbRebuildRequired; }

  // The actions of the buttons.
  void btnExportClick();
  void btnImportClick();
  void SelectRows(int iWhich);  // 0 none, 1 all, 2 changed externally, 3 changed locally
  QTreeWidget *List() const { return lvImport; }
  QString Memo() const;
  QString Status() const;

protected:
  void closeEvent(QCloseEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void build();
  void captionSet();
  bool inputCheck();
  void listFill();
  void status(const QString &s, QWidget *Focus = nullptr);
  void chooseExportPath();
  void chooseImportPath();
  void rowClicked(QTreeWidgetItem *Item);
  static QString ownExtId();

  TzkTKPPlan *FPlan = nullptr;
  TzkTKPSameBy *FExportSameBy = nullptr;
  TzkTKPImpExpMode FMode = iemImport;
  TzkTKPImpMode FImpMode = imImportOtherTKP;
  QString FsExportPath;
  QString FsImportPath;
  bool FbRebuildRequired = false;
  std::unique_ptr<TzkTKPExchange> FExchange;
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
  QWidget *panSelect = nullptr;
  QPlainTextEdit *memoResult = nullptr;
  QStatusBar *barStatus = nullptr;
};

// Opens the window modally for an export of ExportBy (when given) or an import of the kind;
// true when the caller must rebuild its tree.
bool zkTKPImpExpShow(QWidget *Owner, TzkTKPPlan *Plan, TzkTKPSameBy *ExportBy, TzkTKPImpMode ImpMode);
