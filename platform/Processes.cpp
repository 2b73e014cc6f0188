/*
 * Starts outside programs through QProcess, either waiting in a nested event loop or leaving them
 * to run alone. Both ways share one set-up helper and report a failed start in their result. A
 * waited-for run gathers output as signals arrive, and its status is worked out afterwards from
 * flags the handlers set. Simple starts can be diverted to one process-wide script, which scope
 * objects install and put back.
 */
#include "platform/Processes.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <utility>
#include <unistd.h>

namespace {

void Prepare(QProcess &process, const QString &program, const QStringList &arguments, const TProcessOptions &options) {
  process.setProgram(program);
  process.setArguments(arguments);
  if (!options.WorkingFolder.isEmpty()) process.setWorkingDirectory(options.WorkingFolder);
  if (!options.Environment.isEmpty()) {
    // setProcessEnvironment replaces the whole environment, so the system's one is copied first;
    // otherwise a program given one extra variable would lose PATH and the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = options.Environment.cbegin(); it != options.Environment.cend(); ++it) env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
  }
}

QString StartError(const QProcess &process, const QString &program) {
  return QStringLiteral("Cannot start %1: %2").arg(program, process.errorString());
}

} // namespace

TProcessResult RunProcess(const QString &program, const QStringList &arguments, int timeoutMs,
                          const TProcessOptions &options) {
  TProcessResult result;
  QProcess process;
  Prepare(process, program, arguments, options);
  // A group of its own, so that a time-out also ends what the program started (R, ffmpeg helpers).
  process.setChildProcessModifier([] { ::setpgid(0, 0); });

  QEventLoop loop;
  bool timedOut = false, failedToStart = false;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) {
      failedToStart = true;
      loop.quit();
    }
  });
  QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] { result.StdOut += process.readAllStandardOutput(); });
  QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] { result.StdErr += process.readAllStandardError(); });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });

  bool cancelled = false;
  QTimer poll;
  if (options.Cancel) {
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!options.Cancel()) return;
      // Setting timedOut too sends a cancelled run down the same ending path below; cancelled
      // itself only changes the report.
      cancelled = timedOut = true;
      loop.quit();
    });
    poll.start(100);
  }

  process.start(QIODevice::ReadOnly);
  if (timeoutMs >= 0) timer.start(timeoutMs);
  // A failure inside start() calls quit() on a loop that is not running yet, which has no effect;
  // exec() would then wait for the time limit, or forever when that is negative.
  if (!failedToStart && process.state() != QProcess::NotRunning) loop.exec();
  else if (process.error() == QProcess::FailedToStart) failedToStart = true;

  if (failedToStart) {
    result.Status = TProcessResult::FailedToStart;
    result.ErrorText = StartError(process, program);
    return result;
  }
  // A program that ended by itself just as the timer fired is reported by its own exit, not as
  // timed out.
  if (timedOut && process.state() != QProcess::NotRunning) {
    // The child leads its own group, so its pid is also the group's number and the minus sign
    // addresses the whole group. With a pid of 0 the signal would hit this program's own group.
    if (process.processId() > 0) ::kill(-pid_t(process.processId()), SIGKILL);
    process.kill();
    process.waitForFinished(5000);
    result.Status = TProcessResult::TimedOut;
    result.Cancelled = cancelled;
    result.ErrorText = cancelled ? QStringLiteral("%1 was cancelled").arg(program)
                                 : QStringLiteral("%1 did not finish within %2 ms").arg(program, QString::number(timeoutMs));
  } else if (process.exitStatus() == QProcess::CrashExit) {
    result.Status = TProcessResult::Crashed;
    result.ErrorText = QStringLiteral("%1 ended abnormally: %2").arg(program, process.errorString());
  } else {
    result.Status = TProcessResult::Finished;
    result.ExitCode = process.exitCode();
  }
  // Adds what no ready-read handler has taken yet; reading consumes the data, so nothing is added
  // twice.
  result.StdOut += process.readAllStandardOutput();
  result.StdErr += process.readAllStandardError();
  return result;
}

TDetachedResult StartDetached(const QString &program, const QStringList &arguments, const TProcessOptions &options) {
  // QProcess starts detached programs in a session of their own (setsid), hence a new process group.
  QProcess process;
  Prepare(process, program, arguments, options);
  // A detached program that reads its input gets end of file at once instead of sharing this
  // program's input.
  process.setStandardInputFile(QProcess::nullDevice());
  TDetachedResult result;
  result.Started = process.startDetached(&result.Pid);
  if (!result.Started) result.ErrorText = StartError(process, program);
  return result;
}

namespace {
TzkProcessStartScript::TScript &processStartScript() {
  static TzkProcessStartScript::TScript script;
  return script;
}
}  // namespace

bool zkStartProcess(const QString &program, const QStringList &arguments) {
  if (const auto &script = processStartScript()) return script(program, arguments);
  return StartDetached(program, arguments).Started;
}

// The current script is taken out before the new one is set, so a scope made without a script
// starts real programs even inside a scripted one.
TzkProcessStartScript::TzkProcessStartScript(TScript script) : saved_(std::exchange(processStartScript(), {})) {
  Set(std::move(script));
}

// Scopes must end in the reverse order of their making, or an older script would overwrite a newer
// scope's.
TzkProcessStartScript::~TzkProcessStartScript() { processStartScript() = std::move(saved_); }

void TzkProcessStartScript::Set(TScript script) { processStartScript() = std::move(script); }
