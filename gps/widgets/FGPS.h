#pragma once
// The GPS transfer wizard: waypoints and tracks from a unit or a GPX file into the map, chosen
// points of a point layer out to a unit or a GPX file.
#include "gps/zkGPS.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QWidget>

#include <memory>
#include <vector>

class TGIS_LayerVector;
class TzkCSSelectPanel;
class TzkShapeForm;

class TfrmGPS : public QWidget {
  Q_OBJECT
public:
  explicit TfrmGPS(QWidget *Owner = nullptr);
  ~TfrmGPS() override;
  static constexpr bool Built = true;

  enum TPage { pgDirection, pgLayers, pgPoints, pgCommun, pgPaths, pgRefSys, pgConfirm, pgResult, pgCount };

  TzkGPS *GPS() const { return FGPS; }
  TzkGPSMode Mode() const { return FGPS->Mode(); }
  void SetMode(TzkGPSMode v);
  TzkGPSCom Commun() const { return FGPS->Communication(); }
  void SetCommun(TzkGPSCom v);
  int ComPort() const { return FGPS->ComPort(); }
  void SetComPort(int v);
  QString PathGPXIn() const { return FGPS->PathGPXIn(); }
  void SetPathGPXIn(const QString &v);
  QString PathGPXOut() const { return FGPS->PathGPXOut(); }
  void SetPathGPXOut(const QString &v);
  QString PathWPIn() const { return FGPS->PathWPIn(); }
  void SetPathWPIn(const QString &v);
  QString PathTracksIn() const { return FGPS->PathTracksIn(); }
  void SetPathTracksIn(const QString &v);

  // The page shown, counted in the page control.
  int CurrentPage() const;
  // The check of the shown page; a failure's message is in the status line.
  bool CheckPage();
  void ShowPage(int iPage);
  void SearchPoints();
  // Looks for a connected unit's GPX folder and proposes its paths.
  void SearchUnit();

  // Copies the photos (DCIM subfolders) and the GPX files of every connected unit into dated
  // folders; the GPX files enter the table of contents. Each returns the number copied.
  void btnGPSBackupClick();
  int CopyPhotos(const QString &sTarget);
  int CopyGPXFiles(const QString &sTarget);

  // The confirmation's lines of an import's two shapefiles, and what a GPX import read.
  static QString TxtResultWPs() { return QStringLiteral(" - vägpunkter: %1"); }
  static QString TxtResultTracks() { return QStringLiteral(" - spår: %1"); }
  static QString TxtPointsRead() { return QStringLiteral("Inlästa punkter: %1"); }
  static QString TxtPointsSkipped() { return QStringLiteral("Punkter utan giltig position, överhoppade: %1"); }

  // A map click while the point page shows toggles the nearest point within 8 pixels; true when
  // it found one.
  virtual bool DoSelectWP(const TGIS_Point &Pnt);

  QLabel *lblStep;
  QLabel *lblStatus;
  QStackedWidget *pcPages;
  QRadioButton *rbImport, *rbExport;
  QPushButton *btnGPSBackup;
  QTreeWidget *lvLayers;
  QTreeWidget *lvPoints;
  QCheckBox *cbVisibleArea, *cbPrelInvPkt;
  QPushButton *btnSearchPoints, *btnZoomSelected;
  QLabel *lblSelectedPointCount;
  QRadioButton *rbUSB, *rbCOM, *rbGPX;
  QComboBox *cbComPort;
  QPushButton *btnGPXPath;
  QLabel *lblGPXPath;
  QPushButton *btnPathWP, *btnPathTracks;
  QLabel *lblPathWP, *lblPathTracks;
  QWidget *panCSSelect;
  QPlainTextEdit *memConfirm, *memResult;
  QPushButton *btnCancel, *btnRestart, *btnPrev, *btnNext, *btnOk;

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void changeEvent(QEvent *e) override;

private:
  void buttonClick(QPushButton *b);
  bool inSequence(int iPage) const;
  QString pageCaption(int iPage) const;
  void fillConfirm();
  void runTransfer();
  // Adds the shapefiles an import wrote to the table of contents.
  void addResultLayers(const QStringList &files);
  // Logs the points an import read and passed over; true when it read any.
  static bool countPoints(QStringList &log, int read, int skipped);
  void fillLayers();
  void updateCount();
  void chooseColumn(int col);
  void pathLabels();
  void choosePath(QPushButton *b);
  void activated();
  void readState();
  void writeState();
  TGIS_LayerVector *selectedLayer() const;
  TGIS_LayerVector *exportLayer() const { return FlayExport.As<TGIS_LayerVector>(); }
  TzkCSSelectPanel *chooser() const;

  TzkGPS *FGPS;
  std::unique_ptr<TzkShapeForm> FFormShape;
  std::vector<int> FarrTS;
  int FiPageCount = 0;
  int FiPageCur = 0;
  TGIS_LayerHandle FlayExport;
  QString FsFldWPName;
  int FiRefSys = -1;
  bool FbListBusy = false;
};
