#pragma once
// The installation wizard: language, program, data and own-files folders, a desktop shortcut, a
// summary to confirm, then the installation and its log. The installer shows it modally and reads
// the outcome from itself afterwards.
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <vector>

class TzkInstall;

class TfrmInstall : public QDialog {
  Q_OBJECT
public:
  explicit TfrmInstall(QWidget *Owner = nullptr);
  ~TfrmInstall() override;

  MIRVALO_PROPERTY(TzkInstall *, Install, FInstall)

  void ShowPage(QWidget *Page);
  bool PageValid(QWidget *Page);
  void SetStatusText(const QString &Text);
  void rbSwedishClick();
  void btnAppPathClick();
  void btnDataPathClick();
  void btnMyAppFilesClick();
  void btnClick(QPushButton *Sender);
  // The page shown, and its number among the pages from 0.
  QWidget *PageCur() const;
  int PageCurIndex() const { return FiPageCur; }
  int PageCount() const { return FiPageCount; }
  bool InInstall() const { return FbInInstall; }

  // Design components, named as the translation keys expect.
  QLabel *panStep;
  QTabWidget *pcMain;
  QStatusBar *barStat;
  QPushButton *btnCancel, *btnStart, *btnPrev, *btnNext, *btnInstall;
  QWidget *tsWelcome, *tsAppPath, *tsDataPath, *tsMyAppFiles, *tsShortCut, *tsConfirm, *tsResult;
  QLabel *lblVersionExistant, *lblVersionNew, *imgHeaderLogo, *hdrLang;
  QRadioButton *rbSwedish, *rbEnglish;
  QLabel *hdrAppPath, *lblAppPath, *hdrDataPath, *lblDataPath, *hdrMyAppFiles, *lblMyAppFiles;
  QToolButton *btnAppPath, *btnDataPath, *btnMyAppFiles;
  QCheckBox *cbShortCut;
  QPlainTextEdit *memoConfirm, *memoResult;
  QWidget *panMsg;
  QLabel *lblDirPgm, *lblDirData, *lblDirMyFiles, *lblDirPgmMand, *lblDirDataMand, *lblDirMyFilesMand,
      *lblLinkExists, *lblClose, *lblDoneOk, *lblDoneError, *lblPageCount;

protected:
  void showEvent(QShowEvent *event) override;
  void reject() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ChooseFolder(QLabel *Title, QLabel *Shown, void (TzkInstall::*Set)(const QString &),
                    QString (TzkInstall::*Get)() const);
  void ShowFolder(QLabel *Shown, const QString &Folder);
  void SelectPage(int Index);

  TzkInstall *FInstall = nullptr;
  std::vector<QWidget *> FarrTS;
  int FiPageCount = 0;
  int FiPageCur = 0;
  bool FbInInstall = false;
  bool FbCloseAfterInstall = false;
  // The version labels' texts before a version is added to them.
  QString FsVersionExistant;
  QString FsVersionNew;
};
