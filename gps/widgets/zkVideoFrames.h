#pragma once
// The recorder: still frames of the screen, the main window or the time-series playback as JPEG
// pictures in a temporary folder, encoded into one video when the recording is saved.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>

enum TzkRecordMode { rmNone, rmScreen, rmMainForm, rmTimeSerie };

class TzkVideoFrames : public QObject {
  Q_OBJECT
public:
  explicit TzkVideoFrames(QObject *Owner = nullptr);
  ~TzkVideoFrames() override;

  // Clears the recording, finds the encoder and makes the frames folder; for the screen and the
  // main window the take-frame timer starts. False when the encoder is missing (or the folder
  // cannot be made).
  bool RecordPrepare();
  void SaveFrame4Screen();
  void SaveFrame4MainForm();
  void SaveFrame4TimeSerie();
  // Encodes the frames into FsVideoPath and ends the recording; false (with the reason in
  // LastError) when a prepared recording gave no video.
  bool RecordDone();
  void FramesClear();
  // Ends a recording without a video: the frames go.
  void RecordDiscard();
  void StopTaking() { FTakeTimer.stop(); }
  bool Taking() const { return FTakeTimer.isActive(); }
  bool Prepared() const { return FbPrepared; }
  // Says in one message that the encoder is not there.
  static void TellEncoderMissing();
  // The setting that names the film program.
  static QString SettingProgram() { return QStringLiteral("VideoExe"); }
  // Whether the whole screen can be copied on this display.
  static bool ScreenGrabAllowed();

  QString FramesDirectory;
  QString VideoExe;
  QString FsVideoPath;
  int FrameCount = 0;
  int FiFrameCountSaved = 0;
  QString FrameExtension = QStringLiteral(".jpeg");
  bool ShowCursor = true;
  TzkRecordMode RecordMode = rmNone;
  QPointer<QWidget> TimeSerieForm;
  QPointer<QWidget> TimeSeriePaintBox;
  // The window recorded for rmMainForm; the main viewer's window when not set.
  QPointer<QWidget> MainForm;
  int FiVideoPlayTime = 0;
  int FiCompression = 1;
  bool ShowDirectly = true;
  QString LastError;

private:
  void TakeFrame();
  void WriteBuffered();
  bool WriteFrame(const QByteArray &Jpeg);
  void Buffer(QImage Image, const QPoint &CursorPos);

  bool FbPrepared = false;
  QTimer FTakeTimer;
  QTimer FSaveTimer;
  std::deque<QByteArray> FBuffer;
};
