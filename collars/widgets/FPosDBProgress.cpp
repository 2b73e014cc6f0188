/*
 * Runs a worker thread under a modal window and carries its calls over to the user-interface
 * thread. The worker's calls are queued under FMutex by post, and a 20 ms timer empties the queue
 * through drain, so widgets are touched by the window's own thread. Send also blocks the worker
 * until its function has run. For that reason each loop here that waits for the worker keeps
 * draining; a plain wait could leave both threads waiting for each other.
 */
#include "collars/widgets/FPosDBProgress.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TzkPosDBProgressForm::TzkPosDBProgressForm(QWidget *Owner, const QString &sName, const QString &sPage,
                                           const QString &sCaption)
    : QDialog(Owner) {
  setObjectName(QStringLiteral("frm") + sName);
  setWindowTitle(sCaption);
  setModal(true);
  // The pages' tabs are hidden: a stack shows one page.
  pcMain = Named(new QStackedWidget(this), "pcMain");
  tsPage = new QWidget(pcMain);
  tsPage->setObjectName(sPage);
  pcMain->addWidget(tsPage);
  auto *page = new QVBoxLayout(tsPage);
  lblInfo = Named(new QLabel(tsPage), "lblInfo");
  lblInfoStep = Named(new QLabel(tsPage), "lblInfoStep");
  lblProc = Named(new QLabel(tsPage), "lblProc");
  barProgress = Named(new QProgressBar(tsPage), "barProgress");
  barProgress->setTextVisible(false);
  page->addWidget(lblInfo);
  page->addWidget(lblInfoStep);
  page->addWidget(lblProc);
  page->addWidget(barProgress);
  (new QVBoxLayout(this))->addWidget(pcMain);

  FPoll = new QTimer(this);
  FPoll->setInterval(20);
  connect(FPoll, &QTimer::timeout, this, [this] { drain(); });
  FPoll->start();

  // The constructor restores the window's shape from this key and the destructor saves it there,
  // so sName must differ between windows that are to keep separate shapes.
  FsKey = (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\") + sName;
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(FsKey);
  FFormShape->Close();
}

TzkPosDBProgressForm::~TzkPosDBProgressForm() {
  if (FWorker) {
    FWorker->Terminate();
    // The window's texts are gone: only the hand-overs the worker waits for are carried out.
    FPoll->stop();
    while (!FWorker->wait(10)) drain(true);
    FWorker.reset();
  }
  if (FFormShape && FFormShape->Save(FsKey)) FFormShape->Close();
}

void TzkPosDBProgressForm::post(std::function<void()> fn, bool bWaited) {
  std::lock_guard<std::mutex> lock(FMutex);
  FQueue.push_back({std::move(fn), bWaited});
}

void TzkPosDBProgressForm::drain(bool bWaitedOnly) {
  for (;;) {
    HandOver h;
    {
      // The lock covers just the removal from the queue. Fn runs without it, because a Send takes
      // the same mutex to report that it is done, and the worker can go on posting meanwhile.
      std::lock_guard<std::mutex> lock(FMutex);
      if (FQueue.empty()) return;
      h = std::move(FQueue.front());
      FQueue.pop_front();
    }
    if (h.Waited || !bWaitedOnly) h.Fn();
  }
}

void TzkPosDBProgressForm::InfoStep(const QString &sStep) {
  post([this, sStep] { lblInfoStep->setText(sStep); });
}

void TzkPosDBProgressForm::Proc(const QString &sProc) {
  post([this, sProc] { lblProc->setText(sProc); });
}

void TzkPosDBProgressForm::ProgressMax(int iMax) {
  // A negative maximum becomes 0, which Qt shows as a busy indicator when the minimum is 0 too.
  post([this, iMax] { barProgress->setMaximum(std::max(0, iMax)); });
}

void TzkPosDBProgressForm::Progress(int iPos) {
  // QProgressBar ignores a value above its maximum, so it is cut: with maximum 50, position 60
  // shows as 50.
  post([this, iPos] { barProgress->setValue(std::min(iPos, barProgress->maximum())); });
}

void TzkPosDBProgressForm::Log(const QString &sMsg) {
  post([this, sMsg] { DoLog(sMsg); });
}

void TzkPosDBProgressForm::BringToFront() {
  post([this] {
    raise();
    activateWindow();
  });
}

void TzkPosDBProgressForm::CloseRequest() {
  post([this] {
    // The worker asks after its last step; it has no more to do than to end.
    if (FWorker) FWorker->wait();
    close();
  });
}

void TzkPosDBProgressForm::Send(const std::function<void()> &fn) {
  // On the window's own thread the function runs at once; queued, it would wait for a drain that
  // this same thread has to do.
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  bool done = false;
  post(
      [this, &fn, &done] {
        fn();
        // The flag is set and signalled under the lock, so the waiting thread cannot miss it, nor
        // leave Send and end the life of done while it is still in use here.
        std::lock_guard<std::mutex> lock(FMutex);
        done = true;
        FDone.notify_all();
      },
      true);
  std::unique_lock<std::mutex> lock(FMutex);
  FDone.wait(lock, [&done] { return done; });
}

bool TzkPosDBProgressForm::FormCloseQuery() {
  // With no worker, or one that has ended or is not running, there is nothing to stop and the
  // window may close.
  if (!FWorker || FWorker->isFinished() || FWorker->Ended || !FWorker->isRunning()) return true;
  if (!FWorker->CanTerminate) return false;
  FWorker->Terminate();
  // Hand-overs go on while the worker winds down, so that neither side waits for the other.
  while (!FWorker->wait(10)) drain();
  DoLog(CancelledText());
  return true;
}

void TzkPosDBProgressForm::closeEvent(QCloseEvent *event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  done(QDialog::Rejected);
}

void TzkPosDBProgressForm::reject() {
  // Escape takes the same road as closing.
  if (FormCloseQuery()) done(QDialog::Rejected);
}

int TzkPosDBProgressForm::ShowModal() { return zkRunModal(*this, &QDialog::exec); }

bool TzkPosDBProgressForm::RunWorker(std::unique_ptr<TzkPosDBWorker> Worker) {
  pcMain->setCurrentWidget(tsPage);
  lblProc->clear();
  FWorker.reset();
  FWorker = std::move(Worker);
  FWorker->MasterForm = this;
  FWorker->start();
  // The worker is already running here; what it posts before the modal loop starts stays queued
  // until the timer's first tick.
  ShowModal();
  // Hand-overs still queued belong to this run.
  while (!FWorker->wait(10)) drain();
  // The worker may have posted between the last drain and its end, so the queue is emptied once
  // more before the result is read and the worker freed.
  drain();
  const bool ok = FWorker->TerminatedOk;
  WorkerEnded(*FWorker);
  FWorker.reset();
  return ok;
}
