#pragma once
// What the position database's import and export workers share: their progress window as they
// see it, and the thread with its flags. A worker never touches a window itself; it hands every
// change to the window, which carries the changes out on the user-interface thread in the order
// given.
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class TzkPosDBWorkerHost {
public:
  virtual ~TzkPosDBWorkerHost() = default;
  // Hand-overs that the worker does not wait for.
  virtual void InfoStep(const QString &sStep) = 0;
  virtual void Proc(const QString &sProc) = 0;
  virtual void ProgressMax(int iMax) = 0;
  virtual void Progress(int iPos) = 0;
  virtual void Log(const QString &sMsg) = 0;
  virtual void BringToFront() = 0;
  virtual void CloseRequest() = 0;
  // Runs fn on the user-interface thread and waits for it.
  virtual void Send(const std::function<void()> &fn) = 0;
};

class TzkPosDBWorker : public QThread {
  Q_OBJECT
public:
  TzkPosDBWorker() = default;
  ~TzkPosDBWorker() override;

  TzkPosDBWorkerHost *MasterForm = nullptr;
  // True while a termination request would be honoured at once.
  std::atomic<bool> CanTerminate{false};
  std::atomic<bool> TerminatedOk{false};
  // Set when the run has ended; the window may then close.
  std::atomic<bool> Ended{false};

  void Terminate() { FTerminate = true; }
  bool Terminated() const { return FTerminate; }
  // The whole run on the calling thread; run() calls it.
  virtual void Execute() = 0;

protected:
  void run() override;

private:
  std::atomic<bool> FTerminate{false};
};
