/*
 * Moves a dialog through an ordered list of pages, each with an optional fill step and an optional
 * check before it is left. Button clicks go through the page's check and then ShowPage, which
 * records the current index that the next click starts from. Pages must be added before Finish,
 * which builds the header, buttons and status bar that ShowPage and the checks use.
 */
#include "core/widgets/zkWizardPages.h"

#include "kit/widgets/GisViewer.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TzkWizardPages::TzkWizardPages(QWidget *Owner) : QDialog(Owner) {
  pcMain = Named(new QTabWidget(this), "pcMain");
  pcMain->tabBar()->hide();
}

QPlainTextEdit *TzkWizardPages::Memo(QWidget *Parent, const char *sName) {
  auto *m = Named(new QPlainTextEdit(Parent), sName);
  m->setReadOnly(true);
  return m;
}

// The order of calls is the order of the steps. An empty Fill does nothing when the page is shown,
// and an empty CanLeave lets the user go on.
QWidget *TzkWizardPages::AddPage(const char *sName, const QString &sCaption, std::function<void()> Fill,
                                 std::function<bool()> CanLeave) {
  auto *w = Named(new QWidget(pcMain), sName);
  pcMain->addTab(w, sCaption);
  FPages.push_back({w, std::move(Fill), std::move(CanLeave)});
  return w;
}

void TzkWizardPages::AddIntroPage(const QStringList &Lines, std::function<bool()> CanLeave) {
  tsIntro = AddPage("tsIntro", QStringLiteral("Introduktion"), {}, std::move(CanLeave));
  memoIntro = Memo(tsIntro, "memoIntro");
  memoIntro->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoIntro->setPlainText(Lines.join(u'\n'));
  (new QVBoxLayout(tsIntro))->addWidget(memoIntro, 1);
}

void TzkWizardPages::AddEndPages(std::function<void()> Fill) {
  tsConfirm = AddPage("tsConfirm", QStringLiteral("Bekräfta att begärd funktion kan starta"), std::move(Fill));
  // The lambda reads both memos when the page is shown, not now, so they can be created further
  // down.
  tsResult = AddPage("tsResult", QStringLiteral("Resultat av funktionen"),
                     [this] { memoResult->setPlainText(memoConfirm->toPlainText()); });
  memoConfirm = Memo(tsConfirm, "memoConfirm");
  (new QVBoxLayout(tsConfirm))->addWidget(memoConfirm);
  memoResult = Memo(tsResult, "memoResult");
  (new QVBoxLayout(tsResult))->addWidget(memoResult);
}

void TzkWizardPages::Finish(const char *sRestartName, const char *sOkName, QWidget *StepExtra) {
  panStep = Named(new QLabel(this), "panStep");
  QHBoxLayout *buttons =
      WizardButtons(this, sRestartName, sOkName, [this](QPushButton *b) { btnClick(b); })
          .Into(btnCancel, btnStart, btnPrev, btnNext, btnOk);
  barStat = Named(new QStatusBar(this), "barStat");
  barStat->setSizeGripEnabled(false);
  auto *stepRow = new QHBoxLayout;
  stepRow->addWidget(panStep, 1);
  if (StepExtra) stepRow->addWidget(StepExtra);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(stepRow);
  layout->addWidget(pcMain, 1);
  layout->addLayout(buttons);
  layout->addWidget(barStat);
  // Needs at least one page, and must come after the header and buttons are made because ShowPage
  // updates them.
  ShowPage(FPages.front().Page);
  btnNext->setFocus();
}

// A null viewer counts as empty. The lines are appended, so what Log already holds stays.
bool TzkWizardPages::IsMapEmpty(const TGIS_ViewerBase *Viewer, QStringList &Log) {
  if (!Viewer || Viewer->IsEmpty()) return true;
  Log << QStringLiteral("För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning.")
      << QStringLiteral("Ta bort alla teman (använd knappen längst till vänster på verktygsraden).");
  return false;
}

int TzkWizardPages::ItemIndex(const QTreeWidgetItem *Item, int iCount) {
  bool ok = false;
  // A null item or data that is no number leaves ok false and gives -1. With iCount 3, a stored 2
  // gives 2 and a stored 3 gives -1.
  const int i = Item ? Item->data(0, Qt::UserRole).toInt(&ok) : -1;
  return ok && i >= 0 && i < iCount ? i : -1;
}

QWidget *TzkWizardPages::CurrentPage() const { return pcMain->currentWidget(); }

void TzkWizardPages::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Finish has already filled the first page, so its Fill runs again here and must bear being
  // repeated.
  ShowPage(CurrentPage());
}

void TzkWizardPages::ShowPage(QWidget *Page) {
  pcMain->setCurrentWidget(Page);
  const auto at = std::find_if(FPages.begin(), FPages.end(), [Page](const TPage &p) { return p.Page == Page; });
  FiPageCur = int(at - FPages.begin());
  const int count = int(FPages.size());
  WizardButtonsShow(FiPageCur, count, btnStart, btnPrev, btnOk, btnNext, btnCancel);
  // Fill runs after the buttons are set and before the header is written, so a button state or tab
  // text it changes is kept.
  if (at != FPages.end() && at->Fill) at->Fill();
  panStep->setText(WizardStepText(pcMain->tabText(pcMain->indexOf(Page)), FiPageCur, count));
}

bool TzkWizardPages::PageCanLeave(int iPage) {
  // Clears the message of an earlier attempt before the check, so one written by CanLeave stays
  // visible.
  barStat->clearMessage();
  const TPage &p = FPages[size_t(iPage)];
  return !p.CanLeave || p.CanLeave();
}

void TzkWizardPages::btnClick(QPushButton *Sender) {
  const int cur = FiPageCur;
  if (Sender == btnCancel) {
    reject();
  } else if (Sender == btnStart) {
    ShowPage(FPages.front().Page);
  } else if (Sender == btnNext) {
    // The check runs even on the last page. With 4 pages and cur 3, 4 < 4 fails and the page
    // stays.
    if (PageCanLeave(cur) && size_t(cur + 1) < FPages.size()) ShowPage(FPages[size_t(cur + 1)].Page);
  } else if (Sender == btnPrev) {
    if (cur > 0) ShowPage(FPages[size_t(cur - 1)].Page);
  } else if (Sender == btnOk) {
    if (!PageCanLeave(cur)) {
      // A refusal shows the same page again, which also reruns its Fill.
      ShowPage(CurrentPage());
      return;
    }
    // Shown before the run, since showing the result page runs its Fill, which would overwrite
    // text Execute had written there.
    ShowPage(FPages.back().Page);
    TWaitCursor wait;
    Execute();
  }
}
