/*
 * Covers film making from the pure arithmetic up to the window that offers it. The first tests
 * call the encoder functions directly, with a shell script acting as a failing ffmpeg. The later
 * ones drive a TzkVideoFrames, alone or through TfrmVideoFrames, in the order RecordPrepare,
 * SaveFrame4TimeSerie for the frames, then RecordDone or closing the window. The tests that record
 * point FramesDirectory into a temporary folder and check that it disappears afterwards. The
 * encoder is looked up on PATH, which some tests replace to control what is found.
 */
#include "TestSupport.h"

#include "gps/widgets/FVideoFrames.h"
#include "gps/widgets/zkVideoFrames.h"
#include "gps/zkVideoEncode.h"
#include "platform/Processes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>

#include <gtest/gtest.h>

using mirvalo::test::TempDir;

namespace {

// Empty when ffmpeg is not on PATH; the tests that need the real encoder skip themselves on that.
QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// A recorder of playback frames from a small picture, into its own folder.
struct PlaybackRecorder {
  explicit PlaybackRecorder(const TempDir &tmp) : box(QStringLiteral("Ren")) {
    box.resize(64, 48);
    box.setAutoFillBackground(true);
    rec.FramesDirectory = tmp.file(QStringLiteral("VideoFrames"));
    rec.RecordMode = rmTimeSerie;
    rec.TimeSeriePaintBox = &box;
    rec.ShowDirectly = false;
  }
  // Declared before the recorder, so it is destroyed after it and the pointer in TimeSeriePaintBox
  // stays valid for the recorder's whole life.
  QLabel box;
  TzkVideoFrames rec;
};

}  // namespace

TEST(VideoEncode, PlayTimeRateAndQualityFollowTheFrames) {
  // The proposals with false fit frames / 5 + 1: 1000 gives 201, and no frames still give 1
  // second.
  EXPECT_EQ(VideoPlayTimeProposal(400, true), 6);
  // The rate drops its fraction: 400 / 6 is 66.67 and gives 66, and 1000 / 201 is 4.98 and gives
  // 4.
  EXPECT_EQ(VideoFrameRate(400, 6), 66);
  EXPECT_EQ(VideoPlayTimeProposal(1000, false), 201);
  EXPECT_EQ(VideoFrameRate(1000, 201), 4);
  EXPECT_EQ(VideoPlayTimeProposal(0, false), 1);
  EXPECT_EQ(VideoFrameRate(30, 0), 30);   // no play time counts as one second
  EXPECT_EQ(VideoFrameRate(3, 600), 1);   // the encoder needs at least one frame a second
  // Compression 1 to 100 is spread over 1 to 31, where a higher number means a smaller and coarser
  // film; 50 lands in the middle at 16, and a value below the range is held at 1.
  EXPECT_EQ(VideoQScale(1), 1);
  EXPECT_EQ(VideoQScale(100), 31);
  EXPECT_EQ(VideoQScale(50), 16);
  EXPECT_EQ(VideoQScale(-5), 1);
  // The arguments form a list, so the space in "a b.avi" needs no quoting. The rate stands before
  // -i because ffmpeg applies an option to the file that follows it, here the pictures. With -y an
  // existing film is overwritten without a question.
  const QStringList args = VideoEncoderArguments(QStringLiteral("/t/VideoFrames"), QStringLiteral(".jpeg"), 66, 16,
                                                 QStringLiteral("/m/Inspelningar/a b.avi"));
  EXPECT_EQ(args, (QStringList{"-r", "66", "-i", "/t/VideoFrames/Frame%d.jpeg", "-y", "-qscale:v", "16",
                               "/m/Inspelningar/a b.avi"}));
  // A "%" of the folder is doubled: the encoder would take it for the frame number's place.
  EXPECT_EQ(VideoEncoderArguments(QStringLiteral("/h/a%1b%/VideoFrames"), QStringLiteral(".png"), 5, 1, QStringLiteral("/m/x%d.avi")),
            (QStringList{"-r", "5", "-i", "/h/a%%1b%%/VideoFrames/Frame%d.png", "-y", "-qscale:v", "1", "/m/x%d.avi"}));
}

TEST(VideoEncode, AFailingEncoderIsReportedWithItsLastLines) {
  TempDir tmp;
  const QString fake = tmp.write(QStringLiteral("fake-ffmpeg"), "#!/bin/sh\necho banner >&2\necho 'Frame1.jpeg: No such file' >&2\nexit 1\n");
  // Without the execute permission the script could not be started as a program.
  QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(VideoEncoderFind(fake), fake);
  EXPECT_TRUE(VideoEncoderFind(tmp.file(QStringLiteral("missing"))).isEmpty());
  // The script writes two lines to its error output and exits with 1, so the message has to come
  // from that output and end with its last line.
  const TVideoEncodeResult r = VideoEncode(fake, {}, tmp.file(QStringLiteral("out.avi")));
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Message.endsWith(QStringLiteral("Frame1.jpeg: No such file"))) << r.Message.toStdString();
  // A program that cannot be started is reported through Ok as well, like one that starts and
  // fails.
  EXPECT_FALSE(VideoEncode(tmp.file(QStringLiteral("missing")), {}, tmp.file(QStringLiteral("out.avi"))).Ok);
}

TEST(VideoFrames, TenPlaybackFramesBecomeAVideoOfTenFrames) {
  if (ffmpeg().isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir tmp;
  PlaybackRecorder r(tmp);
  ASSERT_TRUE(r.rec.RecordPrepare());
  for (int i = 0; i < 10; ++i) r.rec.SaveFrame4TimeSerie();
  EXPECT_EQ(r.rec.FrameCount, 10);
  // Frames are numbered from 1, so the tenth call writes Frame10; the names have to match the
  // Frame%d pattern that the encoder is given.
  EXPECT_TRUE(QFileInfo::exists(r.rec.FramesDirectory + QStringLiteral("/Frame10.jpeg")));
  r.rec.FsVideoPath = tmp.file(QStringLiteral("Inspelningar/Test 1.avi"));
  // The folder has to exist before the old file is opened, since QFile creates no folders.
  QDir().mkpath(tmp.file(QStringLiteral("Inspelningar")));
  // The old file at the film's path holds no video, so the probe below can only succeed if it was
  // replaced.
  QFile old(r.rec.FsVideoPath);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  r.rec.FiVideoPlayTime = 1;
  r.rec.FiCompression = 50;
  ASSERT_TRUE(r.rec.RecordDone()) << r.rec.LastError.toStdString();
  // A finished film takes the frames folder with it and leaves the recorder unprepared, so another
  // recording has to start with RecordPrepare.
  EXPECT_FALSE(QFileInfo::exists(r.rec.FramesDirectory));
  EXPECT_FALSE(r.rec.Prepared());

  // With -count_frames ffprobe decodes the stream and counts what it finds, and csv=p=0 leaves the
  // bare number as output.
  const TProcessResult probe = RunProcess(QStringLiteral("ffprobe"),
                                          {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "csv=p=0", r.rec.FsVideoPath},
                                          60000);
  ASSERT_TRUE(probe.Succeeded()) << probe.StdErr.toStdString();
  EXPECT_EQ(QString::fromLatin1(probe.StdOut).trimmed(), QStringLiteral("10"));
}

TEST(VideoFrames, TheWindowOffersToSaveAndClosingItDeletesTheFrames) {
  if (ffmpeg().isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir tmp;
  TfrmVideoFrames frm;
  QLabel box(QStringLiteral("Ren"));
  box.resize(32, 32);
  TzkVideoFrames &rec = *frm.Recorder();
  rec.FramesDirectory = tmp.file(QStringLiteral("VideoFrames"));

  frm.show();  // nothing recorded: the settings page
  EXPECT_EQ(frm.PageIndex(), 0);
  // Closed again before anything is recorded, so that the next show has to choose its page anew
  // from the frame count.
  frm.reject();

  rec.RecordMode = rmTimeSerie;
  rec.TimeSeriePaintBox = &box;
  ASSERT_TRUE(rec.RecordPrepare());
  for (int i = 0; i < 3; ++i) rec.SaveFrame4TimeSerie();
  frm.show();
  EXPECT_EQ(frm.PageIndex(), 1);
  EXPECT_TRUE(frm.lblPath->text().endsWith(QStringLiteral(".avi")));
  EXPECT_TRUE(frm.lblPath->text().contains(QStringLiteral("/Inspelningar/")));
  EXPECT_EQ(frm.udPlayTime->value(), 1);
  // Checked before closing; otherwise the test of the removed folder below would pass even if no
  // frame had been written.
  ASSERT_TRUE(QFileInfo::exists(rec.FramesDirectory));
  frm.reject();
  EXPECT_FALSE(QFileInfo::exists(rec.FramesDirectory));
  EXPECT_EQ(rec.FrameCount, 0);
  EXPECT_FALSE(rec.Prepared());
}

TEST(VideoFrames, WithoutTheEncoderStartSaysSoOnceAndTheWindowStays) {
  TempDir tmp;
  // PATH now holds only the temporary folder, so ffmpeg is not found even on a machine that has
  // it.
  mirvalo::test::ScopedEnv path("PATH", tmp.path().toLocal8Bit());
  TfrmVideoFrames frm;
  frm.Recorder()->FramesDirectory = tmp.file(QStringLiteral("VideoFrames"));
  frm.show();
  mirvalo::test::ScopedScriptedQuestions questions;
  // The answer is queued before the click, because the click itself raises the message and would
  // otherwise wait for a user.
  questions->ExpectMessage(mrOk, "ffmpeg");
  frm.btnStartClick();
  EXPECT_TRUE(frm.isVisible());
  // A start that fails leaves no half-begun recording: the recorder is not prepared and no frames
  // folder remains.
  EXPECT_FALSE(frm.Recorder()->Prepared());
  EXPECT_FALSE(QFileInfo::exists(frm.Recorder()->FramesDirectory));
  frm.reject();
}

TEST(VideoFrames, TheWindowKeepsWhatToRecordAndHow) {
  // The windows after this one start from the defaults again.
  mirvalo::test::AtScopeEnd defaults([] {
    TfrmVideoFrames frm;
    frm.rbMainForm->setChecked(true);
    frm.udCompression->setValue(1);
    frm.cbShowCursor->setChecked(true);
    frm.cbShowDirectly->setChecked(true);
  });
  {
    // The block destroys this window before the next one is built, so the values can only reach
    // the next window through storage outside both.
    TfrmVideoFrames frm;
    EXPECT_TRUE(frm.rbMainForm->isChecked());
    EXPECT_TRUE(frm.cbShowCursor->isChecked());
    EXPECT_TRUE(frm.cbShowDirectly->isChecked());
    frm.rbScreen->setChecked(true);
    frm.udCompression->setValue(40);
    frm.cbShowCursor->setChecked(false);
    frm.cbShowDirectly->setChecked(false);
  }
  TfrmVideoFrames frm;
  EXPECT_TRUE(frm.rbScreen->isChecked());
  EXPECT_EQ(frm.udCompression->value(), 40);
  EXPECT_FALSE(frm.cbShowCursor->isChecked());
  EXPECT_FALSE(frm.cbShowDirectly->isChecked());
  // The recorder follows the restored boxes.
  EXPECT_EQ(frm.Recorder()->FiCompression, 40);
  EXPECT_FALSE(frm.Recorder()->ShowCursor);
  EXPECT_FALSE(frm.Recorder()->ShowDirectly);
  // The handler is called directly to carry the restored radio button over into RecordMode.
  frm.rgModeClick();
  EXPECT_EQ(frm.Recorder()->RecordMode, rmScreen);
}

TEST(VideoFrames, APlaybackRecordingTakesFramesOnlyFromTheSteps) {
  TempDir tmp;
  // A script that just exits with 0 is enough here, since the test prepares recordings but never
  // makes a film.
  const QString fake = tmp.write(QStringLiteral("bin/ffmpeg"), "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  mirvalo::test::ScopedEnv path("PATH", tmp.file(QStringLiteral("bin")).toLocal8Bit());
  QLabel window(QStringLiteral("Mirvalo"));
  window.resize(64, 48);
  // Created after the window, so the recorder goes first and MainForm never points to a destroyed
  // widget.
  PlaybackRecorder r(tmp);
  r.rec.MainForm = &window;
  r.rec.RecordMode = rmMainForm;
  ASSERT_TRUE(r.rec.RecordPrepare());
  EXPECT_TRUE(r.rec.Taking());
  // The player starts its recording over the unsaved one: the timer of the main window stops.
  r.rec.RecordMode = rmTimeSerie;
  // A second RecordPrepare without RecordDone in between must start over: the count returns to 0,
  // and Taking turns false because playback frames come from explicit calls.
  ASSERT_TRUE(r.rec.RecordPrepare());
  EXPECT_FALSE(r.rec.Taking());
  EXPECT_EQ(r.rec.FrameCount, 0);
}

// Without the film program the user is sent to the settings field that names it.
TEST(VideoEncode, AMissingEncoderNamesItsFieldInTheSettings) {
  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk);
  TzkVideoFrames::TellEncoderMissing();
  // Stops the test here if nothing was asked, as the next line reads the first entry.
  ASSERT_EQ(questions->Asked().size(), 1u);
  // The whole text is compared, so renaming the settings page or the field means changing the
  // message and this test together.
  EXPECT_EQ(questions->Asked()[0].Text, QStringLiteral("Hittar inte programmet ffmpeg som gör filmen. Installera ffmpeg "
                                                       "eller ange programmet i Inställningar → Externa program → "
                                                       "Filmprogram (ffmpeg)."));
}
