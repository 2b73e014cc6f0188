#pragma once
// The modal progress window of a position-database worker: it starts the worker, carries out its
// hand-overs on the user-interface thread in the order given, refuses to close while the worker
// cannot be stopped and otherwise stops it and waits for it, carrying out its hand-overs meanwhile.
#include "collars/zkPosDBWorker.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class TzkShapeForm;

class TzkPosDBProgressForm : public QDialog, public TzkPosDBWorkerHost {
  Q_OBJECT
public:
  TzkPosDBProgressForm(QWidget *Owner, const QString &sName, const QString &sPage, const QString &sCaption);
  ~TzkPosDBProgressForm() override;

  QStackedWidget *pcMain;
  QWidget *tsPage;
  QLabel *lblInfo;
  QLabel *lblInfoStep;
  QLabel *lblProc;
  QProgressBar *barProgress;

  // The hand-overs; safe to call from the worker's thread.
  void InfoStep(const QString &sStep) override;
  void Proc(const QString &sProc) override;
  void ProgressMax(int iMax) override;
  void Progress(int iPos) override;
  void Log(const QString &sMsg) override;
  void BringToFront() override;
  void CloseRequest() override;
  void Send(const std::function<void()> &fn) override;

  // Whether the window may close now (FormCloseQuery); stops a stoppable worker first.
  bool FormCloseQuery();
  TzkPosDBWorker *Worker() const { return FWorker.get(); }

  // Shows the window modally until it closes (a test's modal script in its place).
  int ShowModal();

protected:
  // Starts the worker (made suspended by the caller), runs the modal loop, frees the worker and
  // returns TerminatedOk.
  bool RunWorker(std::unique_ptr<TzkPosDBWorker> Worker);
  // Called with the ended worker before it is freed.
  virtual void WorkerEnded(TzkPosDBWorker &Worker) { (void)Worker; }
  virtual void DoLog(const QString &sMsg) = 0;
  // "Inläsning avbruten" or "Hämtning avbruten".
  virtual QString CancelledText() const = 0;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  struct HandOver {
    std::function<void()> Fn;
    bool Waited;  // a Send: its worker waits for it
  };
  void post(std::function<void()> fn, bool bWaited = false);
  // Carries out the hand-overs queued so far, in order; with bWaitedOnly the others are dropped.
  void drain(bool bWaitedOnly = false);

  // The worker's hand-overs, polled by the user-interface thread (a queue of the program's own,
  // so that the order and the waiting are plain to see and to check).
  std::mutex FMutex;
  std::condition_variable FDone;
  std::deque<HandOver> FQueue;
  QTimer *FPoll;

  std::unique_ptr<TzkPosDBWorker> FWorker;
  TzkShapeForm *FFormShape = nullptr;
  QString FsKey;
};
