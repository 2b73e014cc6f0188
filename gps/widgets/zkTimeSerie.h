#pragma once
// The time-series player over the main viewer, with its own player window: it steps a current
// time along the common axis of the visible time-stamped point layers and draws, on an off-screen
// copy of the map, where every series was at that time, with connection lines and a trail.
#include "gps/zkTimeSerieData.h"
#include "kit/GisLayerVector.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class TGIS_ViewerWnd;
class TzkShapeForm;
class TzkTimeSerie;
class TzkVideoFrames;

enum TzkTimeSerieMode { tsStopped, tsPaused, tsPlaying };

// The in-memory point layer the player adds to the map; it draws nothing itself.
class TTimeSerieDrawLayer : public TGIS_LayerVector {
public:
  TTimeSerieDrawLayer();
};

// The picture the player shows over the viewer during playback.
class TzkTimeSeriePaintBox : public QWidget {
public:
  TzkTimeSeriePaintBox(QWidget *Parent, const QImage *Bitmap);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  const QImage *FBitmap;
};

// The player window.
class TfrmTimeSerie : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTimeSerie(TzkTimeSerie *SerieMaster, QWidget *Owner = nullptr);
  ~TfrmTimeSerie() override;
  static constexpr bool Built = true;

  void ShowStartStop();
  void ShowControl(QWidget *Control, bool Shown);
  bool ControlShown(QWidget *Control) const;
  // The compact player (the button bar) and back.
  void ShowButtonsOnly();
  void ShowWholeForm();
  // The calendars span the selected series, or all when none is selected.
  void CalendarRangeSet();
  // The picture of a series' moving marker (32 x 32).
  QImage MarkerPicture(int ParentLayerIndex) const;

  TzkTimeSerie *SerieMaster;
  QCalendarWidget *calFrom, *calTo;
  QCheckBox *cbShowConnections, *cbShowOldPositions, *cbFramesRecord;
  QSpinBox *udDelay, *udSampleDD, *udSampleHH, *udSampleMM;
  QLabel *lblStart, *lblStop, *lblCur, *lblDelay, *hdrDelay1;
  QToolBar *tbPlayer;
  QToolButton *tbForward, *tbPause, *tbStop, *tbStepBackward, *tbStepForward, *tbDelayDown, *tbDelayUp;
  QDateEdit *dtpCurDate;
  QTimeEdit *dtpCurTime;
  QTreeWidget *lvLayers;
  QWidget *pnlTop, *pnlBottom;

  // Button handlers (also for tests).
  void tbForwardClick();
  void tbPauseClick();
  void tbStopClick();
  void tbStepClick(int Direction);
  void tbDelayClick(int Direction);
  void dtpCurChange();

protected:
  void showEvent(QShowEvent *) override;
  void hideEvent(QHideEvent *) override;
  void closeEvent(QCloseEvent *) override;

private:
  void TakeSettings();
  std::vector<QImage> lstMarker;
  std::unique_ptr<TzkShapeForm> FShapeForm;
  QSize FDesignedClientSize;
  bool FbUpdatingPickers = false;
};

class TzkTimeSerie : public QObject {
  Q_OBJECT
public:
  explicit TzkTimeSerie(QObject *Owner = nullptr);
  ~TzkTimeSerie() override;

  // Shows the player window over the series of the visible map.
  void Show();
  // Ends the playback display and hides the player window.
  void Hide();
  void PlayForwardInit();
  void PlayForward();
  void ShowCurrent();
  void Pause() { SetMode(tsPaused); }
  void Stop() { SetMode(tsStopped); }
  TzkTimeSerieMode Mode() const { return FMode; }
  void SetMode(TzkTimeSerieMode Value);
  // The current time in pause, limited to the series' span.
  void SetCurrentTime(TDateTime Value);

  TTimeSerieLayers &Layers() { return FLayers; }
  TzkTimeStamps &TimeStamps() { return FTimeStamps; }
  // The off-screen map of the playback and the picture over the viewer (while prepared).
  const QImage &Bitmap() const { return FBitmap; }
  QWidget *PaintBox() const { return FPaintBox.data(); }
  // The draw layer in the viewer, or the one not added yet.
  TTimeSerieDrawLayer *DrawLayer() const;
  // The recording window's recorder, made when asked.
  static TzkVideoFrames *Recorder(bool Create);

  TzkTimeSerieMode FMode = tsStopped;
  // The player window; it goes with the player.
  QPointer<TfrmTimeSerie> FForm;
  TGIS_ViewerWnd *FViewerWnd = nullptr;
  int Delay = 10;
  bool DrawConnections = true;
  bool DrawOldPos = true;
  TDateTime CurrentTime = 0;
  TDateTime CurrentTimeFrom = 0;
  TDateTime CurrentTimeTo = 0;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void DrawLayerStyles();
  void MainFormResize();
  QPoint ScreenOf(const TTimeSerieLayer &Layer, const TGIS_Point &P) const;

  TTimeSerieLayers FLayers;
  TzkTimeStamps FTimeStamps;
  std::unique_ptr<TTimeSerieDrawLayer> FDrawLayerOwn;  // until the viewer takes it
  bool FbHiding = false;
  std::vector<TTimeSerieItems *> FMoved;
  std::vector<TzkCanvasCopy *> FCopies;
  QImage FBitmap;
  QPointer<TzkTimeSeriePaintBox> FPaintBox;
  QPointer<QWidget> FResizeWatched;
};
