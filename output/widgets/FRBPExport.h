#pragma once
// "Export av renbruksplaner": the step-by-step window in which the user picks the kind of export,
// its options, seasons and output, confirms, and follows the export's log.
#include "output/zkRBPExport.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class TzkShapeForm;

class TfrmRBPExport : public QDialog {
  Q_OBJECT
public:
  explicit TfrmRBPExport(QWidget *Owner = nullptr);
  ~TfrmRBPExport() override;

  TzkRBPExport *FExport = nullptr;  // owned by the window
  // The report maps get the topographic web map as background.
  bool FbBackgroundLMTopoWeb = false;

  // Pages in page-control order.
  QStackedWidget *pcExport;
  QWidget *tsExportMode, *tsOptions, *tsOutDirName, *tsExportSummarySettings, *tsGPS, *tsBetesSyn, *tsBurnResult,
      *tsConfirm, *tsResult;
  QPushButton *btnCancel, *btnStart, *btnPrev, *btnNext, *btnExport;
  QStatusBar *barStat;
  QLabel *panStep;
  // Mode page, in the modes' order: internal, external, KML, report, grazing inspection, lichens.
  QRadioButton *rbExportInternal, *rbExportExternal, *rbExportKML, *rbExportReport, *rbExportBetesSyn, *rbExportLavInv;
  QCheckBox *cbClip, *cbClipToViewer, *cbClipEveryPolyToViewer;
  QGroupBox *gbArstider;
  QCheckBox *cbArstid[8];
  QLabel *lblOutDirNameHeader, *lblOutDirName;
  QPushButton *btnOutDirName;
  QLabel *lblBackGroundLayer;
  QPushButton *btnBackGroundLayer;
  QCheckBox *cbLMTopoWeb;
  QComboBox *cmbPageSize, *cmbMapDPI, *cmbBLLegend;
  QCheckBox *cbDoIntro, *cbDoStat, *cbDoGPS, *cbDoMap, *cbDoMapAllaArstider, *cbDoMapPerArstid, *cbDoMapAtgard,
      *cbDoMapLagUtn, *cbDoBeskr, *cbDoTrakter, *cbDoBetesland;
  QPushButton *btnGPSSelectAll, *btnGPSSelectNone;
  QCheckBox *cbGPSUseLegend;
  QListWidget *clbGPS;
  QCheckBox *cbInvPktAddImg, *cbBetesSynAddServerPointsOnly;
  QCheckBox *cbBurnResult;
  QListWidget *lbDrives;
  QPushButton *btnCDDVDSearch;
  QPlainTextEdit *memoConfirm, *memoResult;

  // Shows the window modally; tests script it.
  int ShowModal();

  // Event handlers.
  void FormShow();
  void btnClick(QPushButton *Sender);
  void ModeSet(TRBPExportMode Mode);
  void actOutDirNameExecute();
  void actBackGroundLayerExecute();
  void lblBackGroundLayerClick();
  void btnGPSSelectAllClick();
  void btnGPSSelectNoneClick();
  void btnCDDVDSearchClick() { DrivesFill(); }
  void tsOptionsHide();
  void tsGPSShow();
  void tsBurnResultShow();

  // The shown page, its position among the pages in use, and their number.
  QWidget *PageCur() const;
  int PageCount() const { return FiPageCount; }
  int PageCurIndex() const { return FiPageCur; }
  bool PageInUse(QWidget *Page) const;
  QString StatusText() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void buildPages();
  void PageShow(QWidget *Page);
  bool PageIsOk(QWidget *Page);
  void DrivesFill();
  void StatusSet(const QString &sText);
  void confirmFill();
  QString caption(QWidget *Page) const;
  void next(int iStep);
  QString singleOrEngineOutDirName() const;
  void setOutDirName(const QString &sValue);
  // After a run: new default names, so that the next run does not replace what this one made.
  void freshOutDirName();

  int FiPageCount = 0;
  int FiPageCur = 0;
  std::vector<QWidget *> FarrTS;
  std::unique_ptr<TzkShapeForm> FFormShape;
  QWidget *FLastPage = nullptr;
  bool FbGPSFilled = false;
  bool FbDrivesFilled = false;
  bool FbShown = false;
  // An export ran since the names were last made.
  bool FbRan = false;
};
