#include "collars/widgets/FPosDBProgress.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

TzkPosDBProgressForm::TzkPosDBProgressForm(QWidget *Owner, const QString &sName, const QString &sPage,
                                           const QString &sCaption)
    : QDialog(Owner) {
  setObjectName(QStringLiteral("frm") + sName);
  setWindowTitle(sCaption);
  setModal(true);
  // The pages' tabs are hidden: a stack shows one page.
  pcMain = new QStackedWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  tsPage = new QWidget(pcMain);
  tsPage->setObjectName(sPage);
  pcMain->addWidget(tsPage);
  auto *page = new QVBoxLayout(tsPage);
  lblInfo = new QLabel(tsPage);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfoStep = new QLabel(tsPage);
  lblInfoStep->setObjectName(QStringLiteral("lblInfoStep"));
  lblProc = new QLabel(tsPage);
  lblProc->setObjectName(QStringLiteral("lblProc"));
  barProgress = new QProgressBar(tsPage);
  barProgress->setObjectName(QStringLiteral("barProgress"));
  barProgress->setTextVisible(false);
  page->addWidget(lblInfo);
  page->addWidget(lblInfoStep);
  page->addWidget(lblProc);
  page->addWidget(barProgress);
  (new QVBoxLayout(this))->addWidget(pcMain);

  FsKey = (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\") + sName;
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(FsKey);
  FFormShape->Close();
}

TzkPosDBProgressForm::~TzkPosDBProgressForm() {
  if (FWorker) {
    FWorker->Terminate();
    // Its last hand-overs may wait for this thread.
    while (!FWorker->wait(10)) QCoreApplication::processEvents();
    FWorker.reset();
  }
  if (FFormShape && FFormShape->Save(FsKey)) FFormShape->Close();
}

void TzkPosDBProgressForm::post(std::function<void()> fn) {
  QPointer<TzkPosDBProgressForm> self(this);
  QMetaObject::invokeMethod(
      this, [self, fn = std::move(fn)] {
        if (self) fn();
      },
      Qt::QueuedConnection);
}

void TzkPosDBProgressForm::InfoStep(const QString &sStep) {
  post([this, sStep] { lblInfoStep->setText(sStep); });
}

void TzkPosDBProgressForm::Proc(const QString &sProc) {
  post([this, sProc] { lblProc->setText(sProc); });
}

void TzkPosDBProgressForm::ProgressMax(int iMax) {
  post([this, iMax] { barProgress->setMaximum(std::max(0, iMax)); });
}

void TzkPosDBProgressForm::Progress(int iPos) {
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
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

bool TzkPosDBProgressForm::FormCloseQuery() {
  if (!FWorker || FWorker->isFinished() || FWorker->Ended || !FWorker->isRunning()) return true;
  if (!FWorker->CanTerminate) return false;
  FWorker->Terminate();
  // Hand-overs go on while the worker winds down, so that neither side waits for the other.
  while (!FWorker->wait(10)) QCoreApplication::processEvents();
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

std::function<int(TzkPosDBProgressForm &)> &TzkPosDBProgressForm::ModalRunner() {
  static std::function<int(TzkPosDBProgressForm &)> runner = [](TzkPosDBProgressForm &frm) { return frm.exec(); };
  return runner;
}

int TzkPosDBProgressForm::ShowModal() { return ModalRunner()(*this); }

bool TzkPosDBProgressForm::RunWorker(std::unique_ptr<TzkPosDBWorker> Worker) {
  pcMain->setCurrentWidget(tsPage);
  lblProc->clear();
  FWorker.reset();
  FWorker = std::move(Worker);
  FWorker->MasterForm = this;
  FWorker->start();
  ShowModal();
  // Hand-overs still queued belong to this run.
  while (!FWorker->wait(10)) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const bool ok = FWorker->TerminatedOk;
  WorkerEnded(*FWorker);
  FWorker.reset();
  return ok;
}
