#pragma once
// The exchange window of the plan modules: writes a sameby's package, or reads one and brings it
// into the own sameby object by object after a comparison, or replaces other samebyar whole.
// Shown modally by the module window, which rebuilds its tree when asked to; each module gives
// its texts and its exchange through the hooks below.
#include "kit/GisLayerHandle.h"
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <memory>
#include <vector>

class TGIS_Layer;
class TzkShapeForm;
class TzkSplash;

// The module's texts in the window.
struct TzkImpExpTexts {
  // The window state's key of the current user.
  QString Key;
  // The file dialogs' filter.
  QString Filter;
  // The module's name in the captions ("Export av " + name ...).
  QString Module;
  // The columns of the own sameby's comparison.
  QStringList OwnColumns;
  // The columns of the other samebyar's list; empty for sameby and last change with its user.
  QStringList OtherColumns{};
};

class TfrmPlanModuleImpExp : public QDialog {
public:
  ~TfrmPlanModuleImpExp() override;

  TzkImpExpMode Mode() const { return FMode; }
  void SetMode(TzkImpExpMode Value);
  TzkImpExpReceiver Receiver() const;
  QString ExportPath() const { return FsExportPath; }
  void SetExportPath(const QString &Value);
  QString ImportPath() const { return FsImportPath; }
  // Loads the package for preview and comparison; empty removes the preview.
  void SetImportPath(const QString &Value);
  bool RebuildRequired() const { return FbRebuildRequired; }
  // Whether the window shows its hints; "ShowHint" of the window's key, kept when it goes.
  bool ShowHint() const { return FbShowHint; }
  void SetShowHint(bool Value) { FbShowHint = Value; }

  // The actions of the buttons.
  void btnExportClick();
  void btnImportClick();
  void SelectRows(int iWhich);  // 0 none, 1 all, 2 changed externally, 3 changed locally
  QTreeWidget *List() const { return lvImport; }
  QString Memo() const;
  QString Status() const;

protected:
  // A sameby of the package offered for replacing: its external id, by which it is found again,
  // and its cells (name, last change, its user).
  struct TSameByRow {
    QString ExtId;
    QStringList Cells;
  };

  TfrmPlanModuleImpExp(QWidget *Owner, TzkImpExpTexts Texts);
  // The progress window the exchange shows its work in.
  static TzkSplash &progress();
  // The state a new window starts in; the module's constructor calls it once its hooks work.
  void init();
  // Takes the preview off the map and frees the package; the module's destructor calls it
  // while its exchange, which owns the preview layers, still lives.
  void unloadPackage();

  // The module's part.
  virtual TzkPlanModuleExchange &exchange() = 0;
  virtual bool hasPlan() const = 0;
  // The export sameby's name; empty without one.
  virtual QString exportName() const = 0;
  // What the export caption names: the module unless the module exports a part of it.
  virtual QString exportWhat() const { return FTexts.Module; }
  virtual void exportPackage(TzkImpExpReceiver Receiver, int iEPSG, const QString &sZip) = 0;
  virtual void loadPackage(const QString &sZip) = 0;
  virtual void clearPackage() = 0;
  virtual std::vector<TSameByRow> otherRows() = 0;
  virtual std::vector<TzkExchangeRow> ownRows(const QString &sExtId, QString &Status) = 0;
  virtual void importOwn(const QString &sExtId, const std::vector<TzkFeature *> &Objects) = 0;
  // The package's samebyar of the external ids replace the local ones; false, nothing done, when
  // the package has no sameby of one of them.
  virtual bool replaceOther(const QStringList &ExtIds) = 0;
  // The package's objects of the sameby sExtId: the roots of its trees; empty without them.
  virtual std::vector<TzkFeature *> ownRoots(const QString &sExtId) = 0;

  // For the module's properties: the export sameby set (its default package name, or none),
  // and the import kind.
  void exportSameByChanged(const QString &sDefaultPath);
  void impModeChanged(bool bOwn);

  void closeEvent(QCloseEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void captionSet();

private:
  void build();
  bool inputCheck();
  void listFill();
  void status(const QString &s, QWidget *Focus = nullptr);
  void chooseExportPath();
  void chooseImportPath();
  void rowClicked(QTreeWidgetItem *Item);
  // The package's object of a row of the own sameby; null when it is gone.
  TzkFeature *rowObject(const QTreeWidgetItem *Item);
  // The list was out of date: filled again from the package, and the user told.
  void listStale();
  static QString ownExtId();
  // The package's layers lie on the main map while it is loaded; the map holds them without
  // owning them.
  void previewShow();
  void previewHide();
  std::vector<TGIS_LayerHandle> FPreviewShown;

  TzkImpExpTexts FTexts;
  TzkImpExpMode FMode = iemImport;
  bool FbImportOwn = false;
  QString FsExportPath;
  QString FsImportPath;
  bool FbRebuildRequired = false;
  bool FbShowHint = true;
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

// The roots of a sameby's object trees: the sameby itself where it is a feature; a module whose
// samebyar are no features gives an overload of its own.
inline std::vector<TzkFeature *> zkPlanModuleRoots(TzkFeature *By) { return {By}; }

// The part of a module's exchange window over its exchange (Exchange, made from Args, with its
// plan and sameby classes) that every module shares: the package, the own sameby's comparison
// and import, and the other samebyar replaced.
template <class Exchange, class Plan, class SameBy>
class TfrmPlanModuleImpExpOver : public TfrmPlanModuleImpExp {
protected:
  template <class... Args>
  TfrmPlanModuleImpExpOver(QWidget *Owner, TzkImpExpTexts Texts, Plan *P, Args &&...args)
      : TfrmPlanModuleImpExp(Owner, std::move(Texts)), FExchange(std::make_unique<Exchange>(progress(), std::forward<Args>(args)...)),
        FPlan(P) {}
  TzkPlanModuleExchange &exchange() override { return *FExchange; }
  bool hasPlan() const override { return FPlan != nullptr; }
  void loadPackage(const QString &sZip) override { FExchange->LoadPackage(sZip); }
  void clearPackage() override { FExchange->ClearPackage(); }
  std::vector<TzkExchangeRow> ownRows(const QString &sExtId, QString &Status) override {
    return FExchange->CompareOwn(FPlan, sExtId, Status);
  }
  void importOwn(const QString &sExtId, const std::vector<TzkFeature *> &Objects) override {
    FExchange->ImportOwnObjects(FPlan, sExtId, Objects);
  }
  bool replaceOther(const QStringList &ExtIds) override {
    std::vector<SameBy *> byar;
    for (const QString &id : ExtIds) {
      SameBy *by = FExchange->ImpPlan()->Find(id);
      if (!by) return false;
      byar.push_back(by);
    }
    FExchange->ReplaceOther(FPlan, byar);
    return true;
  }
  std::vector<TzkFeature *> ownRoots(const QString &sExtId) override {
    SameBy *by = FExchange->ImpPlan()->Find(sExtId);
    return by ? zkPlanModuleRoots(by) : std::vector<TzkFeature *>{};
  }

  std::unique_ptr<Exchange> FExchange;
  Plan *FPlan = nullptr;
};

// The window over one module's exchange (Exchange, with its plan and sameby classes); Own is the
// import kind of the own sameby.
template <class Exchange, class Plan, class SameBy, class ImpModeT, ImpModeT Own, ImpModeT Other>
class TfrmPlanModuleImpExpOf : public TfrmPlanModuleImpExpOver<Exchange, Plan, SameBy> {
  using Over = TfrmPlanModuleImpExpOver<Exchange, Plan, SameBy>;
  using Over::FExchange;
  using Over::FPlan;

public:
  // Set in this order: Plan, then Mode and ImpMode for an import or ExportSameBy for an export.
  Plan *GetPlan() const { return FPlan; }
  void SetPlan(Plan *Value) { FPlan = Value; }
  SameBy *ExportSameBy() const { return FExportSameBy; }
  void SetExportSameBy(SameBy *Value) {
    FExportSameBy = Value;
    this->exportSameByChanged(Value ? FExchange->DefaultPackageName(Value) : QString());
  }
  ImpModeT ImpMode() const { return FImpMode; }
  void SetImpMode(ImpModeT Value) {
    FImpMode = Value;
    this->impModeChanged(Value == Own);
  }
  ~TfrmPlanModuleImpExpOf() override { this->unloadPackage(); }

protected:
  TfrmPlanModuleImpExpOf(QWidget *Owner, const QString &sName, TzkImpExpTexts Texts)
      : Over(Owner, std::move(Texts), nullptr) {
    this->setObjectName(sName);
    this->init();
  }
  QString exportName() const override { return FExportSameBy ? FExportSameBy->DisplayName() : QString(); }
  void exportPackage(TzkImpExpReceiver Receiver, int iEPSG, const QString &sZip) override {
    FExchange->ExportSameBy(FPlan, FExportSameBy, Receiver, iEPSG, sZip);
  }
  std::vector<typename Over::TSameByRow> otherRows() override {
    std::vector<typename Over::TSameByRow> rows;
    Plan *imp = FExchange->ImpPlan();
    for (int i = 0; i < imp->Count(); ++i) {
      SameBy *by = imp->SameByar(i);
      QString user;
      const QString when = by->LastChange(user);
      rows.push_back({by->ExtId(), {by->DisplayName(), when, user}});
    }
    return rows;
  }
private:
  SameBy *FExportSameBy = nullptr;
  ImpModeT FImpMode = Other;
};

// Opens a module's window modally for an export of ExportBy (when given) or an import of the
// kind; true when the caller must rebuild its tree.
template <class Form, class Plan, class SameBy, class ImpMode>
bool zkPlanModuleImpExpShow(QWidget *Owner, Plan *P, SameBy *ExportBy, ImpMode Kind) {
  Form frm(Owner);
  frm.SetPlan(P);
  if (ExportBy) {
    frm.SetExportSameBy(ExportBy);
  } else {
    frm.SetMode(iemImport);
    frm.SetImpMode(Kind);
  }
  frm.exec();
  return frm.RebuildRequired();
}
