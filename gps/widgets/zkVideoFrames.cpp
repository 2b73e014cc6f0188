/*
 * Records numbered JPEG frames and turns them into one film. RecordPrepare has to succeed first;
 * after that FTakeTimer drives the screen and main-window grabs through Buffer into the FBuffer
 * queue, which the slower FSaveTimer empties to disk. Time-series frames skip the queue and are
 * written as they are taken. RecordDone flushes, encodes and clears, while RecordDiscard just
 * clears. FrameCount counts what was taken and feeds the frame rate; FiFrameCountSaved counts the
 * files written and numbers them.
 */
#include "gps/widgets/zkVideoFrames.h"

#include "core/zkDefs.h"
#include "core/zkSettingsPlaces.h"
#include "core/zkMessages.h"
#include "gps/zkVideoEncode.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/WaitCursor.h"

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace {

// The mouse pointer drawn into frames: an arrow in a 32 x 32 box.
void drawCursor(QImage &img, const QPoint &at) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath arrow;
  arrow.moveTo(at);
  arrow.lineTo(at + QPoint(0, 22));
  arrow.lineTo(at + QPoint(6, 17));
  arrow.lineTo(at + QPoint(11, 27));
  arrow.lineTo(at + QPoint(15, 25));
  arrow.lineTo(at + QPoint(10, 15));
  arrow.lineTo(at + QPoint(17, 15));
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

// An empty array means the picture could not be compressed; Buffer and WriteFrame both drop it.
QByteArray toJpeg(const QImage &img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "JPEG", 90)) return {};
  return bytes;
}

}  // namespace

TzkVideoFrames::TzkVideoFrames(QObject *Owner) : QObject(Owner) {
  const QString temp = zkTempDir();
  FramesDirectory = temp + QStringLiteral("/VideoFrames");
  // With a grab every 200 ms and a flush every 500 ms, two or three compressed frames normally
  // wait in memory.
  FTakeTimer.setInterval(200);
  FSaveTimer.setInterval(500);
  connect(&FTakeTimer, &QTimer::timeout, this, [this] { TakeFrame(); });
  connect(&FSaveTimer, &QTimer::timeout, this, [this] { WriteBuffered(); });
}

TzkVideoFrames::~TzkVideoFrames() {
  FTakeTimer.stop();
  FSaveTimer.stop();
  FramesClear();
}

bool TzkVideoFrames::ScreenGrabAllowed() {
  // Wayland gives no program a copy of other programs' windows.
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && QGuiApplication::primaryScreen();
}

void TzkVideoFrames::TellEncoderMissing() {
  MessageDlgLocalized(QStringLiteral("Hittar inte programmet ffmpeg som gör filmen. Installera ffmpeg eller ange "
                                     "programmet i %1.")
                          .arg(zkSettingsPlaces::Path(zkSettingsPlaces::VideoExe())),
                      mtError, {mbOK});
}

bool TzkVideoFrames::RecordPrepare() {
  // A new recording: the timer of an earlier screen or main-window one must not go on taking
  // frames into it (a playback takes its frames from the player's steps).
  FTakeTimer.stop();
  FSaveTimer.stop();
  FramesClear();
  // Cleared before the encoder search, so the early return leaves the SaveFrame4 methods doing
  // nothing.
  FbPrepared = false;
  const QString setting =
      zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), SettingProgram(), QString()) : QString();
  VideoExe = VideoEncoderFind(setting);
  if (VideoExe.isEmpty()) return false;
  QDir().mkpath(FramesDirectory);
  FbPrepared = QFileInfo(FramesDirectory).isDir();
  if (FbPrepared && (RecordMode == rmScreen || RecordMode == rmMainForm)) FTakeTimer.start();
  return FbPrepared;
}

void TzkVideoFrames::TakeFrame() {
  switch (RecordMode) {
    case rmScreen: SaveFrame4Screen(); break;
    case rmMainForm: SaveFrame4MainForm(); break;
    case rmTimeSerie: SaveFrame4TimeSerie(); break;
    case rmNone: break;
  }
  if (!FSaveTimer.isActive()) FSaveTimer.start();
}

// The image comes by value because the pointer is painted into it. Counting happens before
// compression, so FrameCount follows the grabs and not the files.
void TzkVideoFrames::Buffer(QImage Image, const QPoint &CursorPos) {
  if (Image.isNull()) return;
  ++FrameCount;
  if (ShowCursor) drawCursor(Image, CursorPos);
  const QByteArray jpeg = toJpeg(Image);
  if (!jpeg.isEmpty()) FBuffer.push_back(jpeg);
}

void TzkVideoFrames::SaveFrame4Screen() {
  if (!FbPrepared || !ScreenGrabAllowed()) return;
  QScreen *screen = QGuiApplication::primaryScreen();
  const QPixmap shot = screen->grabWindow(0);
  // The pointer position is global and the picture starts at the screen's corner: with a screen at
  // (1920, 0), a pointer at (2000, 50) is drawn at (80, 50).
  Buffer(shot.toImage(), QCursor::pos(screen) - screen->geometry().topLeft());
}

void TzkVideoFrames::SaveFrame4MainForm() {
  if (!FbPrepared) return;
  QWidget *main = MainForm.data();
  if (!main && zkMainViewer()) main = zkMainViewer()->window();
  if (!main) return;
  // QWidget::grab renders the window itself, so this mode needs no ScreenGrabAllowed and windows
  // lying on top are not recorded.
  Buffer(main->grab().toImage(), main->mapFromGlobal(QCursor::pos()));
}

void TzkVideoFrames::SaveFrame4TimeSerie() {
  if (!FbPrepared || !TimeSeriePaintBox) return;
  ++FrameCount;
  QImage frame = TimeSeriePaintBox->grab().toImage();
  if (frame.isNull()) return;
  if (QWidget *form = TimeSerieForm.data(); form && form->isVisible()) {
    const QImage player = form->grab().toImage();
    // The player is limited to the frame's size and centred at the top edge: 400 pixels in a frame
    // of 1000 start at x = 300. A larger player is squeezed into the frame.
    const int w = player.width() < frame.width() ? player.width() : frame.width();
    const int h = player.height() < frame.height() ? player.height() : frame.height();
    QPainter p(&frame);
    p.drawImage(QRect((frame.width() - w) / 2, 0, w, h), player);
  }
  WriteFrame(toJpeg(frame));
}

bool TzkVideoFrames::WriteFrame(const QByteArray &Jpeg) {
  if (Jpeg.isEmpty()) return false;
  // The number advances after a complete write, so a failed frame's number is used again and the
  // sequence from 1 has no gaps.
  QFile file(VideoFrameFileName(FramesDirectory, FiFrameCountSaved + 1, FrameExtension));
  if (!file.open(QIODevice::WriteOnly) || file.write(Jpeg) != Jpeg.size()) return false;
  ++FiFrameCountSaved;
  return true;
}

void TzkVideoFrames::WriteBuffered() {
  while (!FBuffer.empty()) {
    // The entry is removed even when its write fails; otherwise a full disk would keep this loop
    // running forever.
    WriteFrame(FBuffer.front());
    FBuffer.pop_front();
  }
}

bool TzkVideoFrames::RecordDone() {
  // Without a prepared recording nothing is encoded and the answer is still true.
  bool ok = true;
  LastError.clear();
  if (FbPrepared) {
    FTakeTimer.stop();
    if (QFileInfo::exists(FsVideoPath)) QFile::remove(FsVideoPath);
    QDir().mkpath(QFileInfo(FsVideoPath).absolutePath());
    // The encoder reads the folder, so the queued frames must be on disk before it starts.
    WriteBuffered();
    FSaveTimer.stop();
    const QStringList args = VideoEncoderArguments(FramesDirectory, FrameExtension,
                                                   VideoFrameRate(FrameCount, FiVideoPlayTime),
                                                   VideoQScale(FiCompression), FsVideoPath);
    TWaitCursor wait;
    const TVideoEncodeResult encoded = VideoEncode(VideoExe, args, FsVideoPath);
    wait.restore();
    ok = encoded.Ok;
    if (!ok) {
      LastError = encoded.Message;
      MessageDlgLocalized(QStringLiteral("Filmen kunde inte skapas.\n\n") + encoded.Message, mtError, {mbOK});
    } else if (ShowDirectly) {
      DesktopOpenOrTell(FsVideoPath);
    }
    FrameCount = 0;
  }
  FbPrepared = false;
  FramesClear();
  return ok;
}

void TzkVideoFrames::RecordDiscard() {
  FTakeTimer.stop();
  FSaveTimer.stop();
  FbPrepared = false;
  FramesClear();
}

void TzkVideoFrames::FramesClear() {
  FBuffer.clear();
  FrameCount = 0;
  FiFrameCountSaved = 0;
  // The whole folder goes, whatever it holds; RecordPrepare makes it again.
  if (QFileInfo(FramesDirectory).isDir()) QDir(FramesDirectory).removeRecursively();
}
