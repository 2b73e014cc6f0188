#pragma once
// "Säkerhetskopiering av renbruksplaner": a step-by-step window over one backup object. The user
// chooses backup or restore, sets the options page by page, confirms, and reads the log on the
// last page. Wrong input never leaves a page: the status bar names the problem.
#include "output/zkRBPBackUp.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class TGIS_ViewerBase;
class TzkShapeForm;

class TfrmRBPBackup : public QDialog {
  Q_OBJECT
public:
  explicit TfrmRBPBackup(QWidget *Owner = nullptr);
  ~TfrmRBPBackup() override;

  // False, with the two lines in Log, while the map shows any theme: the files must not be open.
  bool IsOk2Run(const TGIS_ViewerBase *ViewerWnd);
  QStringList Log() const { return FLog; }
  TzkRBPBackUp *BackUp() const { return FBackUp; }

  // The page shown, and the active pages of the mode in their order.
  QWidget *CurrentPage() const;
  std::vector<QWidget *> ActivePages() const;

  void actBackUpExecute();
  void actRestoreExecute();
  void btnClick(QPushButton *Sender);
  void actOutDirNameExecute();
  void actInDirNameExecute();
  void btnInDirNameDefaultClick();
  void btnCDDVDSearchClick();
  void btnRestoreCompleteClick();
  void tsOutDirNameShow();
  void tsRestoreBetesLShapeShow();

  static QString KeyForm() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\BackUp"); }
  static QString TxtNoDrives() { return QStringLiteral("Inga CD/DVD-enheter funna."); }

  // Components, named as their objectName.
  QTabWidget *pcMain;
  QWidget *tsBackUpMode, *tsBackUpSettings, *tsOutDirName, *tsRestoreSelection, *tsRestoreSource,
      *tsRestoreBetesLShape, *tsConfirm, *tsResult;
  QRadioButton *rbBackUp, *rbRestore;
  QCheckBox *cbBackUpImages;
  QCheckBox *cbBackupCopy2Dir, *cbBackupCopy2DropBox, *cbBackUpBurn;
  QLabel *lblOutDirName;
  QPushButton *btnOutDirName, *btnInDirNameDefault;
  QLineEdit *edtFTPHost, *edtFTPUserName, *edtFTPPassword;
  QComboBox *cbxCDDVD;
  QPushButton *btnCDDVDSearch;
  QCheckBox *cbRestoreBete, *cbRestoreKarn, *cbRestoreNyckel, *cbRestoreAtgard, *cbRestoreLagUtn, *cbRestoreInvPkt,
      *cbRestoreInvImg, *cbRestoreBetesLShape, *cbRestoreSamrad, *cbRestoreBetMarHist, *cbRestoreArsTidsBeskr,
      *cbRestoreMinaArstider;
  QPushButton *btnRestoreComplete;
  QLabel *lblInDirName;
  QPushButton *btnInDirName;
  QRadioButton *rbStartLatest, *rbStartStandard;
  QListWidget *lbBetesLTyp, *lbArstid;
  QPlainTextEdit *memConfirm, *memResult;
  QLabel *panStep;
  QPushButton *btnCancel, *btnRestart, *btnPrev, *btnNext, *btnOk;
  QStatusBar *sbMain;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormCreate();
  void FormDestroy();
  void ModeSet(TRBPBackUpMode Mode);
  bool PageActive(QWidget *Page) const;
  void PageShow(QWidget *Page);
  bool PageIsOk(QWidget *Page);
  void Status(const QString &sMsg);
  void DrivesFill();
  void ConfirmFill();
  // The account fields: saved when the upload is chosen and the page passes.
  bool AccountIsOk();

  TzkRBPBackUp *FBackUp;
  TzkShapeForm *FFormShape = nullptr;
  QStringList FLog;
  std::vector<QWidget *> FPages;
  QWidget *FCurrent = nullptr;
};
