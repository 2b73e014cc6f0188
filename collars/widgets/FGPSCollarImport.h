#pragma once
// "GPS-halsband import": a collar vendor's Access database opened, its collars listed, chosen
// collars previewed on the window's own map, and their positions saved as point and line
// shapefiles per collar, year or both (optionally also into an SQLite collar database), then
// sorted into a folder per sameby. Settings are kept under the window's key; every message goes
// to the status bar.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QWidget>

#include <functional>

class TGIS_ViewerWnd;
class TGPSCollarsDB;
class TzkCSSelectPanel;
class TzkShapeForm;

class TfrmGPSCollarImport : public QWidget {
  Q_OBJECT
public:
  explicit TfrmGPSCollarImport(QWidget *Owner = nullptr);
  ~TfrmGPSCollarImport() override;

  TGPSCollarsDB &GPSCollars() const { return *FGPSCollars; }

  // The commands of the window's buttons.
  void OpenDB();
  void ShowSelected();
  void SaveSelected();
  void SaveAll();
  void GroupBySameBy();
  void PointsDirChoose();
  void LinesDirChoose();

  void StatusMsg(const QString &s);
  void PointsDirSet(const QString &s);
  void LinesDirSet(const QString &s);
  void EPSGSet(int iEPSG);
  // The keys of the selected collars as an "in" list: integers bare, texts in single quotes.
  QString SelectedIds() const;
  bool SaveSettingsCheck();

  QToolButton *tbOpenGPSCollarsDB, *tbGPSCollarsFullExtent, *tbGPSCollarsZoom, *tbGPSCollarsPan;
  QTreeWidget *lvRD;
  QPushButton *btnGPSCollarsShow;
  TGIS_ViewerWnd *gisGPSCollars;
  QCheckBox *cbGPSCollarsSaveYear, *cbGPSCollarsSaveRD, *cbDoPoints, *cbDoLines;
  QLabel *hdrFileName, *hdrFormat, *hdrPointsDir, *lblPointsDir, *hdrLinesDir, *lblLinesDir, *lblRefSys;
  QLineEdit *edtFileName;
  QComboBox *cmbFormat;
  QWidget *panCSSelect;
  QPushButton *btnSaveToFile, *btnSaveAllToFile, *btnGroupBySameBy;
  QStatusBar *barStat;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ListCollars();
  void cmbFormatClick();
  void SetReasons();
  // Runs a save: errors go to the status bar and an error box; the cursor comes back.
  void RunSave(const std::function<int()> &save);
  void MouseWheel(int delta, const QPoint &pos, bool &handled);

  bool FbFirstTime = true;
  TGPSCollarsDB *FGPSCollars;
  const double FdDeltaScaleWheelDown = 1.4;
  const double FdDeltaScaleWheelUp = 0.7;
  TzkShapeForm *FFormShape;
  TzkCSSelectPanel *FCSSelect = nullptr;
  // The chooser's handler before this window borrowed it.
  std::function<void(int, int)> FPrevRefSysChange;
};
