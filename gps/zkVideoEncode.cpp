/*
 * Makes a video from numbered frame pictures by running ffmpeg as a separate process. Small
 * functions turn frame count, play time and compression into the encoder's numbers,
 * VideoEncoderArguments puts them into an argument list, and VideoEncode runs a given program with
 * such a list and judges the outcome.
 */
#include "gps/zkVideoEncode.h"

#include "platform/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// The encoder's last lines say why it failed; the rest is its banner and progress.
QString lastLines(const QByteArray &Output, int Count) {
  QStringList lines = QString::fromLocal8Bit(Output).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
  if (lines.size() > Count) lines = lines.mid(lines.size() - Count);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString VideoFrameFileName(const QString &FramesDirectory, int Number, const QString &FrameExtension) {
  return FramesDirectory + QStringLiteral("/Frame") + QString::number(Number) + FrameExtension;
}

// The 1 added keeps the proposal above 0 for short recordings: 400 frames give 400 / 5 + 1 = 81 s,
// or 6 s with TimeSerie.
int VideoPlayTimeProposal(int FrameCount, bool TimeSerie) { return FrameCount / (TimeSerie ? 80 : 5) + 1; }

int VideoFrameRate(int FrameCount, int PlayTimeSeconds) {
  return std::max(1, FrameCount / std::max(1, PlayTimeSeconds));
}

int VideoQScale(int Compression) {
  // A compression of 50 gives 49 * 30 / 99 = 14.85, rounded to 15, so the result is 16.
  const int c = std::clamp(Compression, 1, 100);
  return 1 + int(std::lround((c - 1) * 30.0 / 99.0));
}

QStringList VideoEncoderArguments(const QString &FramesDirectory, const QString &FrameExtension, int FrameRate,
                                  int QScale, const QString &VideoPath) {
  // The encoder reads every "%" of its input pattern as a placeholder; the folder's own stand for themselves.
  QString folder = FramesDirectory;
  folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // -r stands before -i so that it sets the rate at which the pictures are read; -y overwrites an
  // existing video instead of asking.
  return {QStringLiteral("-r"), QString::number(FrameRate),
          QStringLiteral("-i"), folder + QStringLiteral("/Frame%d") + FrameExtension,
          QStringLiteral("-y"), QStringLiteral("-qscale:v"), QString::number(QScale), VideoPath};
}

QString VideoEncoderFind(const QString &Setting) {
  if (!Setting.isEmpty()) {
    const QFileInfo fi(Setting);
    // A setting that names no executable file gives an empty result; PATH is not searched then.
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

TVideoEncodeResult VideoEncode(const QString &Encoder, const QStringList &Arguments, const QString &VideoPath) {
  TVideoEncodeResult result;
  const TProcessResult run = RunProcess(Encoder, Arguments, -1);
  if (run.Status == TProcessResult::FailedToStart || run.Status == TProcessResult::Crashed) {
    result.Message = run.ErrorText;
    return result;
  }
  result.Ok = run.Succeeded() && QFileInfo(VideoPath).isFile();
  if (!result.Ok) result.Message = lastLines(run.StdErr.isEmpty() ? run.StdOut : run.StdErr, 5);
  return result;
}
