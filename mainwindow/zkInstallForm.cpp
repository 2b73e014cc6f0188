/*
 * Builds the wizard's pages, moves between them and runs the installation from the confirmation
 * page. The navigation buttons lead to btnClick, which has PageValid check the current page before
 * going forward and then lets ShowPage fill in the next one from the TzkInstall object. A chosen
 * folder is written to that object at once, while the shortcut choice is handed over when the
 * confirmation page opens. The installer must be set before the dialog is shown, since ShowPage
 * does nothing without it. Copying handles events as it goes, so FbInInstall keeps clicks from
 * starting a second run or closing the dialog too early.
 */
#include "mainwindow/zkInstallForm.h"

#include "core/widgets/FInstallSplash.h"
#include "core/widgets/zkControlsForm.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkLanguageForms.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkVersionInfo.h"
#include "mainwindow/zkInstall.h"
#include "mainwindow/zkInstallItems.h"
#include "platform/widgets/FormBuild.h"
#include "platform/Questions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString product() { return zkDefs ? zkDefs->AppString() : QStringLiteral("Mirvalo"); }

// The text is set only for labels and buttons. For another widget type a text passed here is
// dropped, because the branch with setText is not compiled for it.
template <class W> W *named(QWidget *parent, const char *name, const QString &text = {}) {
  auto *w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  if constexpr (std::is_base_of_v<QLabel, W> || std::is_base_of_v<QAbstractButton, W>) {
    if (!text.isEmpty()) w->setText(text);
  }
  return w;
}

// The caption is stored as the page's window title and not just as the tab's text: the tab bar is
// hidden, and ShowPage takes the step line from the window title.
QWidget *page(QTabWidget *tabs, const char *name, const char *caption) {
  auto *w = new QWidget(tabs);
  w->setObjectName(QString::fromLatin1(name));
  w->setWindowTitle(QString::fromUtf8(caption));
  tabs->addTab(w, w->windowTitle());
  return w;
}

QString versionText(const TzkVersionInfo &vi) {
  return QStringLiteral("%1.%2.%3.%4").arg(vi.MajorVersion()).arg(vi.MinorVersion()).arg(vi.Release()).arg(vi.Build());
}

// A hidden label that keeps a text for translation.
QLabel *hidden(QWidget *panel, const char *name, const char *text) {
  // The panel must already have a layout, since the label is added to it without a check.
  auto *l = named<QLabel>(panel, name, QString::fromUtf8(text));
  panel->layout()->addWidget(l);
  return l;
}

}  // namespace

TfrmInstall::TfrmInstall(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmInstall"));
  setWindowTitle(QStringLiteral("Installation av %s"));
  auto *layout = new QVBoxLayout(this);
  panStep = named<QLabel>(this, "panStep");
  panStep->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(panStep);
  pcMain = named<QTabWidget>(this, "pcMain");
  // Without the tab bar a page can't be picked by clicking its tab, which would pass by the check
  // btnNext makes.
  pcMain->tabBar()->hide();
  layout->addWidget(pcMain, 1);

  // The order in which pages are added is the order of the wizard: FiPageCur and SelectPage work
  // with the tab index. A new page must therefore be created at its place in the sequence.
  tsWelcome = page(pcMain, "tsWelcome", "Välkommen till installation av %s");
  {
    auto *l = new QVBoxLayout(tsWelcome);
    lblVersionExistant = named<QLabel>(tsWelcome, "lblVersionExistant", QString::fromUtf8("Versionsnummer för befintligt program:"));
    lblVersionNew = named<QLabel>(tsWelcome, "lblVersionNew", QString::fromUtf8("Versionsnummer för nytt program:"));
    imgHeaderLogo = named<QLabel>(tsWelcome, "imgHeaderLogo");
    imgHeaderLogo->setAlignment(Qt::AlignCenter);
    imgHeaderLogo->setScaledContents(false);
    hdrLang = named<QLabel>(tsWelcome, "hdrLang", QString::fromUtf8("Språk:"));
    rbSwedish = named<QRadioButton>(tsWelcome, "rbSwedish", QStringLiteral("Svenska"));
    rbEnglish = named<QRadioButton>(tsWelcome, "rbEnglish", QStringLiteral("English"));
    // The element type is written out because the list mixes label and radio button pointers, from
    // which no common type is deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{lblVersionExistant, lblVersionNew, imgHeaderLogo, hdrLang, rbSwedish, rbEnglish})
      l->addWidget(w);
    l->addStretch();
  }
  // Builds one folder page: a heading above a row with a browse button and the path. The last
  // three parameters are references to the form's members, filled here. The event filter on the
  // path label lets a click on the path open the same dialog as the button.
  const auto folderPage = [this](const char *name, const char *caption, const char *hdrName, const char *hdrText,
                                 const char *btnName, const char *lblName, QLabel *&hdr, QToolButton *&btn, QLabel *&lbl) {
    QWidget *p = page(pcMain, name, caption);
    auto *l = new QVBoxLayout(p);
    hdr = named<QLabel>(p, hdrName, QString::fromUtf8(hdrText));
    auto *row = new QHBoxLayout();
    btn = named<QToolButton>(p, btnName, QStringLiteral("..."));
    lbl = named<QLabel>(p, lblName);
    lbl->setCursor(Qt::PointingHandCursor);
    lbl->installEventFilter(this);
    row->addWidget(btn);
    row->addWidget(lbl, 1);
    l->addWidget(hdr);
    l->addLayout(row);
    l->addStretch();
    return p;
  };
  tsAppPath = folderPage("tsAppPath", "Ange mapp för programfiler", "hdrAppPath", "Mapp för programfiler:", "btnAppPath",
                         "lblAppPath", hdrAppPath, btnAppPath, lblAppPath);
  tsDataPath = folderPage("tsDataPath", "Ange mapp för datafiler", "hdrDataPath", "Mapp för datafiler:", "btnDataPath",
                          "lblDataPath", hdrDataPath, btnDataPath, lblDataPath);
  tsMyAppFiles = folderPage("tsMyAppFiles", "Ange mapp för mina %s-filer", "hdrMyAppFiles", "", "btnMyAppFiles",
                            "lblMyAppFiles", hdrMyAppFiles, btnMyAppFiles, lblMyAppFiles);
  tsShortCut = page(pcMain, "tsShortCut", "Ange om en genväg på skrivbordet ska skapas");
  {
    auto *l = new QVBoxLayout(tsShortCut);
    cbShortCut = named<QCheckBox>(tsShortCut, "cbShortCut", QString::fromUtf8("skapa en genväg på skrivbordet till %s"));
    cbShortCut->setChecked(true);
    l->addWidget(cbShortCut);
    l->addStretch();
  }
  tsConfirm = page(pcMain, "tsConfirm", "Bekräfta att installation kan starta");
  memoConfirm = named<QPlainTextEdit>(tsConfirm, "memoConfirm");
  tsResult = page(pcMain, "tsResult", "Resultat av installationen");
  memoResult = named<QPlainTextEdit>(tsResult, "memoResult");
  // Each memo's parent is its page, so the layout created here belongs to the page and lets the
  // memo fill it. Lines are not wrapped, which keeps each logged path on one line.
  for (QPlainTextEdit *memo : {memoConfirm, memoResult}) {
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(memo->parentWidget()))->addWidget(memo);
  }

  layout->addLayout(
      WizardButtons(this, "btnStart", "btnInstall", [this](QPushButton *b) { btnClick(b); })
          .Into(btnCancel, btnStart, btnPrev, btnNext, btnInstall));
  barStat = named<QStatusBar>(this, "barStat");
  barStat->setSizeGripEnabled(false);
  layout->addWidget(barStat);

  panMsg = named<QWidget>(this, "panMsg");
  // The layout must exist before the first call of hidden(), which adds its label to it.
  new QVBoxLayout(panMsg);
  lblDirPgm = hidden(panMsg, "lblDirPgm", "Ange mapp för programfiler:");
  lblDirData = hidden(panMsg, "lblDirData", "Ange mapp för Datafiler:");
  lblDirMyFiles = hidden(panMsg, "lblDirMyFiles", "Ange mapp för mina filer:");
  lblDirPgmMand = hidden(panMsg, "lblDirPgmMand", "Mapp för programfiler måste anges");
  lblDirDataMand = hidden(panMsg, "lblDirDataMand", "Mapp för datafiler måste anges");
  lblDirMyFilesMand = hidden(panMsg, "lblDirMyFilesMand", "Mapp för mina filer måste anges");
  lblLinkExists = hidden(panMsg, "lblLinkExists", "Genväg finns redan på skrivbordet");
  lblClose = hidden(panMsg, "lblClose", "Stäng");
  lblDoneOk = hidden(panMsg, "lblDoneOk", "Installationen klar");
  lblDoneError = hidden(panMsg, "lblDoneError", "Installationen misslyckades");
  lblPageCount = hidden(panMsg, "lblPageCount", "    Sida %d/%d: %s");
  panMsg->hide();

  // Both buttons share one handler that looks at which of them is checked. It is tied to clicked,
  // which setChecked does not emit, so the constructor calls the handler itself after choosing the
  // first language.
  connect(rbSwedish, &QRadioButton::clicked, this, &TfrmInstall::rbSwedishClick);
  connect(rbEnglish, &QRadioButton::clicked, this, &TfrmInstall::rbSwedishClick);
  connect(btnAppPath, &QToolButton::clicked, this, &TfrmInstall::btnAppPathClick);
  connect(btnDataPath, &QToolButton::clicked, this, &TfrmInstall::btnDataPathClick);
  connect(btnMyAppFiles, &QToolButton::clicked, this, &TfrmInstall::btnMyAppFilesClick);
  resize(560, 420);

  // FormCreate
  FarrTS.assign(std::size_t(pcMain->count()), nullptr);
  // Must be saved before the first rbSwedishClick, which writes these texts back into the labels
  // and would otherwise blank them.
  FsVersionExistant = lblVersionExistant->text();
  FsVersionNew = lblVersionNew->text();
  const bool english = zkDefs && zkDefs->Language() && zkDefs->Language()->LangId() == blEnglish;
  (english ? rbEnglish : rbSwedish)->setChecked(true);
  rbSwedishClick();
  // No installer is set yet, so this call and the one in rbSwedishClick return at once. The page
  // is first filled in by showEvent.
  ShowPage(tsWelcome);
}

TfrmInstall::~TfrmInstall() = default;

QWidget *TfrmInstall::PageCur() const { return pcMain->currentWidget(); }

// Fills in the current page each time the dialog is shown, as the installer is set after the
// constructor has run.
void TfrmInstall::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ShowPage(PageCur());
}

// This can be reached in the middle of an installation because TzkInstallItems::CopyFiles
// processes events after each file it tries to copy. The request is only noted here, and btnClick
// carries it out when DoInstall has returned.
void TfrmInstall::reject() {
  // Escape or the cancel button during the installation close the wizard once it is done.
  if (FbInInstall) {
    FbCloseAfterInstall = true;
    return;
  }
  QDialog::reject();
}

// Passes a mouse release on a path label to the button beside it. Since click() emits clicked, the
// same handler runs, and a disabled button stays without effect.
bool TfrmInstall::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == lblAppPath) btnAppPath->click();
    else if (watched == lblDataPath) btnDataPath->click();
    else if (watched == lblMyAppFiles) btnMyAppFiles->click();
  }
  return QDialog::eventFilter(watched, event);
}

// Switches the whole user interface to the checked language. The order matters: the language is
// set first, then the forms get their texts, and last the product name replaces %s in the titles
// and the shortcut text. Filling in the name earlier would be undone by LocalizeForm.
void TfrmInstall::rbSwedishClick() {
  const TzkLang lang = rbEnglish->isChecked() ? blEnglish : blSwedish;
  if (zkDefs && zkDefs->Language()) {
    TzkLanguage *language = zkDefs->Language();
    language->SetLangId(lang);
    language->LanguageSet(lang, TzkLanguage::Texts(lang), true);
    if (zkDefs->zkControls()) language->LocalizeFormzkControls(zkDefs->zkControls());
    TzkLanguageForms(*language).LocalizeForm(zkControlsForm(zkDefs));
    // The version labels get their plain texts back before the table gives them new ones.
    lblVersionExistant->setText(FsVersionExistant);
    lblVersionNew->setText(FsVersionNew);
    TzkLanguageForms(*language).LocalizeForm(this);
    // Saved before any version number is added. ShowPage builds the labels from these texts, so
    // showing the welcome page again does not append a second number.
    FsVersionExistant = lblVersionExistant->text();
    FsVersionNew = lblVersionNew->text();
  }
  setWindowTitle(FormatMessage(windowTitle(), {product()}));
  tsWelcome->setWindowTitle(FormatMessage(tsWelcome->windowTitle(), {product()}));
  cbShortCut->setText(FormatMessage(cbShortCut->text(), {product()}));
  tsMyAppFiles->setWindowTitle(FormatMessage(tsMyAppFiles->windowTitle(), {product()}));
  if (TfrmInstallSplash *splash = zkSplashForm(zkDefs); splash && splash->AppLogo())
    imgHeaderLogo->setPixmap(splash->AppLogo()->pixmap());
  // Localizing has replaced the texts that ShowPage composes, such as the step line and the
  // version labels, so the current page is filled in again.
  ShowPage(PageCur());
}

// Shortens a long path in the middle, so that its start and its last folder stay readable, and
// puts the full path in the tooltip. A label not yet laid out can be very narrow, hence at least
// 360 pixels: a width of 100 still gives 360. The label's text may be shortened and must not be
// read back as a path.
void TfrmInstall::ShowFolder(QLabel *Shown, const QString &Folder) {
  const int width = std::max(Shown->width(), 360);
  Shown->setText(Shown->fontMetrics().elidedText(Folder, Qt::ElideMiddle, width));
  Shown->setToolTip(Folder);
}

// Shared by the three folder buttons, which pass the installer's setter and getter for their
// folder. The dialog opens in the current folder only when that exists, otherwise with no start
// folder. An empty answer means cancelled and leaves the setting as it was.
void TfrmInstall::ChooseFolder(QLabel *Title, QLabel *Shown, void (TzkInstall::*Set)(const QString &),
                               QString (TzkInstall::*Get)() const) {
  if (!FInstall || FbInInstall) return;
  const QString current = (FInstall->*Get)();
  const QString folder = Questions().ChooseFolder(Title->text(), QFileInfo(current).isDir() ? current : QString());
  if (folder.isEmpty()) return;
  (FInstall->*Set)(folder);
  ShowFolder(Shown, folder);
}

void TfrmInstall::btnAppPathClick() { ChooseFolder(lblDirPgm, lblAppPath, &TzkInstall::SetAppPath, &TzkInstall::AppPath); }

void TfrmInstall::btnDataPathClick() {
  ChooseFolder(lblDirData, lblDataPath, &TzkInstall::SetDataPath, &TzkInstall::DataPath);
}

void TfrmInstall::btnMyAppFilesClick() {
  ChooseFolder(lblDirMyFiles, lblMyAppFiles, &TzkInstall::SetMyAppFilesPath, &TzkInstall::MyAppFilesPath);
  // The project folder lies in the own-files folder.
  if (FInstall) FInstall->SetProjectPath(FInstall->MyAppFilesPath() + QStringLiteral("/Projekt"));
}

void TfrmInstall::ShowPage(QWidget *Page) {
  if (!FInstall || !Page) return;
  // Override cursors are stacked, so each set needs its restore. A return added between here and
  // the end would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int filled = 0;
  int before = 0;
  // Every tab counts as a page, so with the seven pages built above tsShortCut gives FiPageCur 4
  // and FiPageCount 7. The loop also fills FarrTS, which SelectPage depends on.
  for (int i = 0; i < pcMain->count(); ++i) {
    FarrTS[std::size_t(i)] = pcMain->widget(i);
    if (pcMain->widget(i) == Page) before = filled;
    ++filled;
  }
  FiPageCount = filled;
  FiPageCur = before;

  WizardButtonsEnable(FiPageCur, FiPageCount, btnStart, btnPrev, btnInstall, btnNext);

  pcMain->setCurrentWidget(Page);
  panStep->setText(Page->windowTitle());

  if (Page == tsWelcome) {
    // The first program file stands for the installed program, so the order of PgmFiles matters.
    // Without a destination root its path would be relative and looked up in the current
    // directory, so that case shows "-", as does a file that doesn't exist.
    const TzkInstallItem *item0 = FInstall->PgmFiles()->ItemsGet(0);
    const QString installed = item0 && !item0->FileDstRoot().isEmpty() ? item0->Destination() : QString();
    lblVersionExistant->setText(FsVersionExistant + QLatin1Char(' ') +
                                (!installed.isEmpty() && QFileInfo(installed).isFile() ? versionText(TzkVersionInfo(installed))
                                                                                       : QStringLiteral("-")));
    const TzkVersionInfo running(FInstall->RunningFileName());
    lblVersionNew->setText(FsVersionNew + QLatin1Char(' ') +
                           (running.FileVersion().isEmpty() ? QStringLiteral("-") : versionText(running)));
    btnNext->setFocus();
  } else if (Page == tsAppPath) {
    ShowFolder(lblAppPath, FInstall->AppPath());
  } else if (Page == tsDataPath) {
    ShowFolder(lblDataPath, FInstall->DataPath());
  } else if (Page == tsMyAppFiles) {
    // This heading was created empty and borrows the page's title, which already has the product
    // name filled in.
    hdrMyAppFiles->setText(tsMyAppFiles->windowTitle());
    ShowFolder(lblMyAppFiles, FInstall->MyAppFilesPath());
  } else if (Page == tsShortCut) {
    const QString exe = zkDefs ? zkDefs->ExeFileName() : QStringLiteral("Mirvalo20");
    // Looks for a shortcut to the program in the folder chosen on the earlier page. If there is
    // one the box is disabled, which the confirmation page reads as no new shortcut.
    if (FInstall->ShortCutExists(FInstall->AppPath() + QLatin1Char('/') + exe)) {
      cbShortCut->setEnabled(false);
      cbShortCut->setText(lblLinkExists->text());
    } else {
      cbShortCut->setEnabled(true);
    }
  } else if (Page == tsConfirm) {
    memoConfirm->clear();
    // A disabled box can still be checked, so both states are asked.
    FInstall->SetCreateShortCut(cbShortCut->isEnabled() && cbShortCut->isChecked());
    QStringList lines;
    // Run each time the page opens, so that going back to change a folder gives a new summary and
    // new decisions per file.
    FInstall->Prepare(lines);
    memoConfirm->setPlainText(lines.join(QLatin1Char('\n')));
    memoConfirm->moveCursor(QTextCursor::Start);
  }

  // The result page is left out of the count. On tsDataPath, with index 2 of 7 pages, the step
  // line reads 3/6. If the caption holds a colon, only the part after it is used.
  if (FiPageCur < FiPageCount - 1) {
    const QString caption = panStep->text();
    const qsizetype colon = caption.indexOf(QLatin1Char(':'));
    const QString rest = (colon < 0 ? caption : caption.mid(colon + 1)).trimmed();
    panStep->setText(FormatMessage(lblPageCount->text(),
                                   {QString::number(FiPageCur + 1), QString::number(FiPageCount - 1), rest}));
  } else {
    panStep->setText(QStringLiteral("    ") + Page->windowTitle());
  }
  QApplication::restoreOverrideCursor();
}

// Clears the previous message, then requires a folder on the three folder pages; other pages pass.
// Only an empty path is refused: whether the folder exists is not checked here.
bool TfrmInstall::PageValid(QWidget *Page) {
  SetStatusText(QString());
  if (!FInstall) return false;
  QLabel *message = nullptr;
  if (Page == tsAppPath && FInstall->AppPath().isEmpty()) message = lblDirPgmMand;
  else if (Page == tsDataPath && FInstall->DataPath().isEmpty()) message = lblDirDataMand;
  else if (Page == tsMyAppFiles && FInstall->MyAppFilesPath().isEmpty()) message = lblDirMyFilesMand;
  if (message) SetStatusText(message->text());
  return !message;
}

void TfrmInstall::SetStatusText(const QString &Text) { barStat->showMessage(Text); }

// An index outside the pages is ignored, so going back from the first page (-1) does nothing. The
// entries are null until ShowPage has run with an installer.
void TfrmInstall::SelectPage(int Index) {
  if (Index >= 0 && Index < int(FarrTS.size()) && FarrTS[std::size_t(Index)]) ShowPage(FarrTS[std::size_t(Index)]);
}

// Handles all the wizard's buttons. While an installation runs, cancel is only remembered and the
// others are ignored.
void TfrmInstall::btnClick(QPushButton *Sender) {
  if (FbInInstall) {
    if (Sender == btnCancel) FbCloseAfterInstall = true;
    return;
  }
  if (Sender == btnCancel) {
    QDialog::reject();
  } else if (Sender == btnStart) {
    SelectPage(0);
  } else if (Sender == btnNext) {
    if (PageValid(PageCur())) SelectPage(FiPageCur + 1);
  } else if (Sender == btnPrev) {
    SelectPage(FiPageCur - 1);
  } else if (Sender == btnInstall) {
    // The same button installs from the confirmation page and closes the wizard from the result
    // page. Closing uses reject after a finished installation too, so the dialog's result code
    // says nothing about the outcome.
    if (PageCur() == tsResult) {
      QDialog::reject();
      return;
    }
    if (!PageValid(PageCur())) {
      ShowPage(PageCur());
      return;
    }
    ShowPage(tsResult);
    memoResult->clear();
    // Set before DoInstall, since a click handled during the copying enters this method again and
    // must stop at the test at the top.
    FbInInstall = true;
    FbCloseAfterInstall = false;
    // The button serves as the close button on the last page, so it is enabled whatever ShowPage
    // made of it.
    btnInstall->setEnabled(true);
    btnInstall->setText(lblClose->text());
    QStringList lines;
    const bool ok = FInstall && FInstall->DoInstall(lines);
    // The log is collected in full and shown only when DoInstall has returned, with the outcome as
    // its last line.
    lines << (ok ? lblDoneOk : lblDoneError)->text();
    memoResult->setPlainText(lines.join(QLatin1Char('\n')));
    FbInInstall = false;
    if (FbCloseAfterInstall) QDialog::reject();
  }
}
