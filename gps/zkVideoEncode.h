#pragma once
// Making one video of a recording's numbered frame pictures with the outside encoder ffmpeg.
#include <QString>
#include <QStringList>

// The file name pattern of the frames: Frame1.jpeg, Frame2.jpeg, ...
QString VideoFrameFileName(const QString &FramesDirectory, int Number, const QString &FrameExtension);

// The play time the save page proposes for a recording: a playback shows about 80 frames a
// second, a screen or main-window recording takes 5.
int VideoPlayTimeProposal(int FrameCount, bool TimeSerie);
// Frames per second for a wanted play time; a play time of 0 counts as 1 s and the rate is at
// least 1, which the encoder needs.
int VideoFrameRate(int FrameCount, int PlayTimeSeconds);
// The window's compression 1-100 (1 least) onto the encoder's picture quality 1-31 (1 best).
int VideoQScale(int Compression);

// The encoder's arguments for frames FramesDirectory/Frame<n><FrameExtension> numbered from 1.
QStringList VideoEncoderArguments(const QString &FramesDirectory, const QString &FrameExtension, int FrameRate,
                                  int QScale, const QString &VideoPath);

// The encoder: the setting's program when it names one, else ffmpeg on PATH; empty when neither
// is there.
QString VideoEncoderFind(const QString &Setting);

struct TVideoEncodeResult {
  bool Ok = false;
  QString Message;  // why it failed: the encoder's last lines, or that it did not start
};
// Runs the encoder and waits (the windows stay alive); Ok only when it ended well and the video
// file exists.
TVideoEncodeResult VideoEncode(const QString &Encoder, const QStringList &Arguments, const QString &VideoPath);
