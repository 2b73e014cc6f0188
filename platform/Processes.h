#pragma once
// Starting outside programs (GPS transfer, R scripts, video encoding, a fetched installer).
// A program is always given with its argument list; no shell ever reads a command line.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

struct TProcessOptions {
  QString WorkingFolder;               // empty: the current folder
  QMap<QString, QString> Environment;  // added to (or replacing in) the program's own environment
  std::function<bool()> Cancel;        // asked while waiting; true ends the program (TimedOut, Cancelled)
};

struct TProcessResult {
  enum TStatus { Finished, TimedOut, FailedToStart, Crashed };
  TStatus Status = FailedToStart;
  int ExitCode = -1;   // valid when Finished
  QString ErrorText;   // why it failed to start, timed out or crashed
  bool Cancelled = false;  // ended by the options' Cancel
  QByteArray StdOut;
  QByteArray StdErr;

  bool Succeeded() const { return Status == Finished && ExitCode == 0; }
};

// Runs the program and waits up to timeoutMs (negative: no limit) while the event loop keeps the
// windows alive. A program still running at the limit is ended and reported as TimedOut.
TProcessResult RunProcess(const QString &program, const QStringList &arguments, int timeoutMs,
                          const TProcessOptions &options = {});

struct TDetachedResult {
  bool Started = false;
  qint64 Pid = 0;
  QString ErrorText;
};

// Starts the program in its own process group, not waiting for it and not ended with this program.
TDetachedResult StartDetached(const QString &program, const QStringList &arguments,
                              const TProcessOptions &options = {});

// The program's one process starter: StartDetached, or the script a test set in its place; true
// when the program started.
bool zkStartProcess(const QString &program, const QStringList &arguments);

// Sets the process starter's script while it lives and puts back the one before it.
class TzkProcessStartScript {
public:
  using TScript = std::function<bool(const QString &program, const QStringList &arguments)>;
  explicit TzkProcessStartScript(TScript script = {});
  ~TzkProcessStartScript();
  TzkProcessStartScript(const TzkProcessStartScript &) = delete;
  TzkProcessStartScript &operator=(const TzkProcessStartScript &) = delete;
  // Replaces the script of this scope; an empty one starts programs for real.
  void Set(TScript script);

private:
  TScript saved_;
};
