#pragma once
// The screen-recording window: starts a recording of the screen or the main window and saves any
// recording, the time-series playback's included, as a video.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <memory>

class TzkShapeForm;
class TzkVideoFrames;

class TfrmVideoFrames : public QDialog {
  Q_OBJECT
public:
  explicit TfrmVideoFrames(QWidget *parent = nullptr);
  ~TfrmVideoFrames() override;
  static constexpr bool Built = true;

  TzkVideoFrames *Recorder() const { return FRecorder; }
  // Which page shows: 0 the settings, 1 the save page.
  int PageIndex() const;

  // Handlers (also for tests).
  void rgModeClick();
  void btnStartClick();
  void btnSaveClick();
  void PathChoose();

  QStackedWidget *pgPages;
  QRadioButton *rbScreen, *rbMainForm;
  QCheckBox *cbShowCursor, *cbShowDirectly;
  QPushButton *btnStart, *btnSave;
  QLabel *lblPath;
  QToolButton *btnFolder;
  QSpinBox *udPlayTime, *udCompression;

protected:
  void showEvent(QShowEvent *) override;
  void done(int r) override;

private:
  TzkVideoFrames *FRecorder;
  std::unique_ptr<TzkShapeForm> FShapeForm;
};
