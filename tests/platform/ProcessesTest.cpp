/*
 * Runs short /bin/sh scripts, and paths that do not exist, through RunProcess, StartDetached and
 * zkStartProcess and checks what comes back. A script's output and exit code are known beforehand,
 * so a wrong status or stream shows at once. Effects that outlast the call, such as a surviving
 * child or a detached program's output, are polled through /proc or a temporary folder.
 */
#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

using mirvalo::test::kHungTestMs;

TEST(Processes, ReportsTheExitCode) {
  const TProcessResult r = RunProcess("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, kHungTestMs);
  EXPECT_EQ(r.Status, TProcessResult::Finished);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.StdOut, "out\n");
  EXPECT_EQ(r.StdErr, "err\n");
}

TEST(Processes, ArgumentsArriveUnchanged) {
  // A shell, or a join and split on the way, would alter these: "a b" would become two arguments,
  // $HOME and * would expand, and the empty one would vanish.
  const QStringList args = {"a b", "\"quoted\"", "it's", "$HOME", "*", "", "x; rm -rf /tmp/none", "Ŋ å"};
  // The word after the script becomes $0, so "sh" fills that place and args start at $1. printf
  // repeats its format per argument and closes each with a bar, hence the extra '|' after the join
  // below.
  const TProcessResult r = RunProcess("/bin/sh", QStringList{"-c", "printf '%s|' \"$@\"", "sh"} + args, kHungTestMs);
  ASSERT_TRUE(r.Succeeded()) << r.ErrorText.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.StdOut), args.join('|') + '|');
}

TEST(Processes, WorkingFolderAndEnvironment) {
  mirvalo::test::TempDir dir;
  TProcessOptions options;
  options.WorkingFolder = dir.path();
  options.Environment["MIRVALO_PROBE"] = "värde med mellanslag";
  const TProcessResult r = RunProcess("/bin/sh", {"-c", "pwd; echo \"$MIRVALO_PROBE\"; echo \"$PATH\""}, kHungTestMs, options);
  ASSERT_TRUE(r.Succeeded());
  const QStringList lines = QString::fromUtf8(r.StdOut).split('\n');
  ASSERT_GE(lines.size(), 3);
  // Both paths are made canonical because pwd can spell a temporary folder reached through a
  // symbolic link differently.
  EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
  EXPECT_EQ(lines[1], "värde med mellanslag");
  EXPECT_EQ(lines[2], qEnvironmentVariable("PATH"));  // the rest of the environment stays
}

TEST(Processes, TimeLimitEndsTheProgramWhileEventsRun) {
  bool timerFired = false;
  QObject guard;
  // A zero timer fires only from an event loop, so the flag proves that events ran during the
  // wait. guard is declared after the flag and dies first, which cancels a timer still pending
  // before the flag goes away.
  QTimer::singleShot(0, &guard, [&] { timerFired = true; });
  // The program leaves a mark only if it is let run to its end.
  mirvalo::test::TempDir dir;
  const QString ran = dir.file("ran");
  const TProcessResult r = RunProcess("/bin/sh", {"-c", "sleep 30; echo > \"$1\"", "sh", ran}, 300);
  EXPECT_EQ(r.Status, TProcessResult::TimedOut);
  EXPECT_FALSE(r.ErrorText.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(ran)) << "the program ran to its end";
  EXPECT_TRUE(timerFired);  // the windows stayed alive while waiting

  // What the program started ends with it.
  const TProcessResult parent = RunProcess("/bin/sh", {"-c", "sleep 30 & echo $!; wait"}, 300);
  EXPECT_EQ(parent.Status, TProcessResult::TimedOut);
  // $! printed the pid of the background sleep, so the output gathered before the time limit names
  // the process to watch.
  const QString stat = "/proc/" + QString::fromLatin1(parent.StdOut).trimmed() + "/stat";
  auto running = [&] {
    QFile f(stat);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return !f.readAll().contains(") Z ");  // a zombie has ended
  };
  EXPECT_TRUE(mirvalo::test::WaitUntil([&] { return !running(); })) << stat.toStdString();
}

TEST(Processes, MissingProgramAndCrashAreReported) {
  const TProcessResult missing = RunProcess("/nonexistent/mirvalo-helper", {"x"}, kHungTestMs);
  EXPECT_EQ(missing.Status, TProcessResult::FailedToStart);
  EXPECT_TRUE(missing.ErrorText.contains("/nonexistent/mirvalo-helper")) << missing.ErrorText.toStdString();

  const TProcessResult crashed = RunProcess("/bin/sh", {"-c", "kill -9 $$"}, kHungTestMs);
  EXPECT_EQ(crashed.Status, TProcessResult::Crashed);
  EXPECT_FALSE(crashed.Succeeded());
}

TEST(Processes, DetachedProgramRunsInItsOwnProcessGroup) {
  mirvalo::test::TempDir dir;
  const QString out = dir.file("pgrp");
  // Field 5 of /proc/<pid>/stat is the process group; written to a temporary name, then moved.
  const TDetachedResult r = StartDetached(
      "/bin/sh", {"-c", "echo $$ $(cut -d' ' -f5 /proc/$$/stat) > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"", "sh", out});
  ASSERT_TRUE(r.Started) << r.ErrorText.toStdString();
  EXPECT_GT(r.Pid, 0);
  // The move makes the file appear complete, so its existence is enough to start reading.
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return QFileInfo::exists(out); }));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList fields = QString::fromLatin1(f.readAll()).simplified().split(' ');
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].toLongLong(), r.Pid);
  EXPECT_NE(fields[1].toLongLong(), qint64(::getpgrp()));

  const TDetachedResult missing = StartDetached("/nonexistent/mirvalo-helper", {});
  EXPECT_FALSE(missing.Started);
  EXPECT_FALSE(missing.ErrorText.isEmpty());
}

TEST(Processes, TheStarterRunsAScriptWhileItLivesElseStartsForReal) {
  QStringList started;
  {
    // While script lives, the lambda answers in place of a real start: false comes back even
    // though /bin/true is asked for. The braces end its life before the real starts below.
    TzkProcessStartScript script([&](const QString &program, const QStringList &args) {
      started << program + u' ' + args.join(u',');
      return false;
    });
    EXPECT_FALSE(zkStartProcess(QStringLiteral("/bin/true"), {QStringLiteral("a b"), QStringLiteral("c")}));
  }
  EXPECT_EQ(started, QStringList{QStringLiteral("/bin/true a b,c")});
  EXPECT_TRUE(zkStartProcess(QStringLiteral("/bin/true"), {}));
  EXPECT_FALSE(zkStartProcess(QStringLiteral("/nonexistent/program"), {}));
}
