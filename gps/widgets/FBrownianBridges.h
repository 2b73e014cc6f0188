#pragma once
// "Positioner -> BrownianBridges -> RIVO": a collar layer of the map and a period (typed, pasted
// or a season of the user's calendar), the grid and model settings, then "Skapa RIVO" computes
// the home range through R and adds it to the map under "RIVO". It also computes the RIVO
// statistics of the layer's folder and keeps a batch file of orders that it runs in turn.
#include "gps/zkBrownianBridges.h"
#include "plan/zkMinaAr.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <memory>

class TzkLegendSteps;
class TzkShapeForm;
class TGIS_LayerVector;
class TzkUpDown;

class TfrmBrownianBridges : public QDialog {
  Q_OBJECT
public:
  explicit TfrmBrownianBridges(QWidget *parent = nullptr);
  ~TfrmBrownianBridges() override;

  TBrownianBridges &BB() { return *FBB; }
  TzkLegendSteps *Legend() const { return FLegend; }
  // Lists the collar layers of the main map (every position counting) and handles the first.
  void SetLegend(TzkLegendSteps *Value);
  QString CmdPath() const { return FsCmdPath; }
  void SetCmdPath(const QString &Value);
  // The pickers into the component, its layer set again and the grid size shown.
  void Prepare();

  // Handlers (also for tests).
  void cmbLayerInClick();
  void PeriodChange();
  void SizeFieldChange();
  bool CheckInput();
  void btnExecuteClick();
  void btnStatClick();
  void btnDistMaxTestClick();
  void cbSigmaAutoClick();
  // Fills the season menu for the chosen layer; false when it stays empty.
  bool ArstidMenuFill();
  void ArstidPeriodSelect(TzkMinPeriod *Period);
  // The paste menu of a picker: its one item shows the clipboard's text.
  QMenu *PasteMenu(QDateTimeEdit *Picker);
  void PasteChoose(QDateTimeEdit *Picker);
  void btnCmdOpenClick();
  void btnCmdAddClick();
  void btnCmdEditClick();
  void btnCmdRunClick();
  QString StatusText() const;

  QComboBox *cmbLayerIn;
  QDateTimeEdit *dtpFrom, *dtpTo;
  QLineEdit *edtName, *edtCellSize, *edtLevel, *edtSigma1, *edtSigma2, *edtTimeDistMax, *edtDistMax;
  TzkUpDown *udLevel;
  QPushButton *btnArstidFromTo, *btnDistMaxTest, *btnExecute, *btnStat;
  QCheckBox *cbSigmaAuto, *cbAdd2Viewer;
  QLabel *hdrGridSize, *lblCmdPath;
  QToolButton *btnCmdOpen, *btnCmdAdd, *btnCmdEdit, *btnCmdRun;
  QPlainTextEdit *memoLog;
  QStatusBar *StatusBar;
  QMenu *mnuArstid;

  // While R runs it stops R instead of closing the window.
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class TMemo;
  void GridSizeShow();
  void limitsLift();
  void limitsSet(TDateTime dtMin, TDateTime dtMax);
  void pickersSet(TDateTime dtFrom, TDateTime dtTo);
  bool fail(const QString &sMsg, QWidget *Focus);
  void layersAddToMap(const QStringList &lstPaths, bool bRivoLook);
  void SettingsLoad();
  void SettingsSave();

  std::unique_ptr<TMemo> FMemo;
  std::unique_ptr<TBrownianBridges> FBB;
  std::unique_ptr<TzkShapeForm> Fsf;
  TzkMinaPerioder FPerioder;
  TzkLegendSteps *FLegend = nullptr;
  QString FsCmdPath;
  QDateTime FUnset;
  bool FbUpdating = false;
  bool FbRunning = false;
  bool FbCancel = false;
};

// The window on the positions at the places iStart..iStop (counted from 1) of a collar layer of
// the map, shown modally: the collar stepper's "Skapa RIVO ...".
void zkBrownianBridgesShowRange(QWidget *Owner, TGIS_LayerVector *Layer, int iStart, int iStop);
