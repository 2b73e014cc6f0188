#pragma once
// The frame of a step-by-step window: its pages in order behind a hidden tab bar, the step header
// above them ("Sida n/m: ..."), the button row and the status bar below, and the moving between
// pages. A window adds its pages, each with what it fills in when shown and whether it may be
// left, and does its own run when Ok is pressed.
//
// The pattern: create the frame's pages and their contents in order (AddIntroPage, AddPage, ...,
// AddEndPages), then Finish with the names of the restart and Ok buttons.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class TGIS_ViewerBase;

class TzkWizardPages : public QDialog {
  Q_OBJECT
public:
  QWidget *CurrentPage() const;
  // Cancel closes; restart shows the first page; Next and Ok leave a page only when it allows;
  // Ok then shows the last page (the result) and runs Execute.
  void btnClick(QPushButton *Sender);

  // False, with the lines asking to remove every theme, while the map holds a layer.
  static bool IsMapEmpty(const TGIS_ViewerBase *Viewer, QStringList &Log);
  // A list page's item holds the index of its entry in the list it was filled from: that index
  // when it is below iCount, else -1.
  static int ItemIndex(const QTreeWidgetItem *Item, int iCount);

  QTabWidget *pcMain;
  QWidget *tsIntro = nullptr, *tsConfirm = nullptr, *tsResult = nullptr;
  QPlainTextEdit *memoIntro = nullptr, *memoConfirm = nullptr, *memoResult = nullptr;
  QLabel *panStep = nullptr;
  QStatusBar *barStat = nullptr;
  // Made by Finish; btnStart and btnOk carry the names given there.
  QPushButton *btnCancel = nullptr, *btnStart = nullptr, *btnPrev = nullptr, *btnNext = nullptr, *btnOk = nullptr;

protected:
  explicit TzkWizardPages(QWidget *Owner);

  // The next page: Fill runs each time it is shown, CanLeave before Next or Ok leave it.
  QWidget *AddPage(const char *sName, const QString &sCaption, std::function<void()> Fill = {},
                   std::function<bool()> CanLeave = {});
  // The first page, "Introduktion": the lines in a read-only text that scrolls.
  void AddIntroPage(const QStringList &Lines, std::function<bool()> CanLeave = {});
  // The last two pages: "Bekräfta att begärd funktion kan starta" filled by Fill, and "Resultat av
  // funktionen", which shows the confirmation until the run writes to it.
  void AddEndPages(std::function<void()> Fill);
  // The step header (with StepExtra, e.g. a button, to its right), the pages, the button row and
  // the status bar; then the first page with Next focused.
  void Finish(const char *sRestartName, const char *sOkName, QWidget *StepExtra = nullptr);
  void ShowPage(QWidget *Page);
  // The run of the wizard, the result page shown.
  virtual void Execute() = 0;

  static QPlainTextEdit *Memo(QWidget *Parent, const char *sName);

  void showEvent(QShowEvent *event) override;

private:
  struct TPage {
    QWidget *Page;
    std::function<void()> Fill;
    std::function<bool()> CanLeave;
  };
  bool PageCanLeave(int iPage);

  std::vector<TPage> FPages;
  int FiPageCur = 0;
};
