#pragma once
// The personal settings of the program: user name, own sameby, server flag, reference system,
// start and run mode, 3D support with terrain model and height exaggeration, the background map
// services offered with the national land survey's access token, the map attribution, the colour
// scheme and the sameby's servers (plan server, file server with its account, and the certificate
// authority of a server of the sameby's own), the outside programs some commands start, and the
// language (it changes wholly at the next start).
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <functional>

class TzkShapeForm;

class TfrmSettings : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSettings(QWidget *Owner = nullptr);
  ~TfrmSettings() override;

  void LoadSettings();
  // Checks the name, sets the sameby and saves; false keeps the window open with the reason in
  // the status bar.
  bool SaveIfValid();
  // False when anything failed; what was written before the failure stays written.
  bool SaveSettings();
  // Closing with OK only when the settings could be saved.
  void FormCloseQuery(bool &CanClose);

  void btnDirectXTestClick();
  void lblURLDirectXClick();
  void lblDTMClick();
  void edtCopyRightMapsDblClick();
  void cmbVclStylesChange();
  void btnHostCAFileClick();

  // Shows the window modally and returns its modal result. Tests script it.
  int ShowModal();
  // Whether an OpenGL context can be made here (software rendering counts). Tests replace it.
  static std::function<bool()> &OpenGLProbe();
  // The colour scheme names the platform offers, with "Windows" read as "Fusion".
  static QStringList StyleNames();
  static QString StyleName(const QString &sStored);

  // The setting with the address of the 3D support page; the link is hidden while it is empty.
  static QString SupportURLValueName() { return QStringLiteral("OpenGLSupportURL"); }

  QString DTMPath() const { return FsDTM; }

  // Components, named as their objectName.
  QScrollArea *scrForm;  // everything above Spara, Avbryt and the status bar
  QLabel *hdrBLandTyp;
  QLineEdit *edtName;
  QLabel *hdrSameBy;
  QComboBox *cmbSameBy;
  QLabel *hdrServer;
  QCheckBox *cbServer;
  QLabel *relServer;
  QLabel *Label1;
  QComboBox *cmbRefSys;
  QLabel *Label2;
  QComboBox *cmbStartMode;
  QLabel *hdrRunMode;
  QComboBox *cmbRunMode;
  QPushButton *btnDirectXTest;
  QLabel *lblURLDirectX;
  QWidget *pan3dSupport;
  QLabel *hdrDTM;
  QLabel *lblDTM;
  QLabel *hdtZFact;
  QSpinBox *udZFact;
  QLineEdit *edtZFact;
  QCheckBox *cbUseGoogleMaps;
  QCheckBox *cbUseOSM;
  QCheckBox *cbUseLMTopoWeb;
  QCheckBox *cbUseVidezizozaWMS;
  QCheckBox *cbUseLMHistorto60;
  QLabel *hdrLMApiToken;
  QLineEdit *edtLMApiToken;  // masked: the token is a secret
  QCheckBox *cbCopyRightMaps;
  QLineEdit *edtCopyRightMaps;
  QLabel *lblVclStyle;
  QComboBox *cmbVclStyles;
  QLineEdit *edtHostArcGISRelay;
  QLineEdit *edtFTPHost;
  QSpinBox *edtFTPPort;
  QLineEdit *edtFTPUserName;
  QLineEdit *edtFTPPassword;  // masked and never filled: the stored password stays unless replaced
  QLabel *lblSecretsStore;    // where the passwords are kept, when not in the desktop's keyring
  QLabel *lblLanguage;
  QComboBox *cmbLanguage;
  QLabel *lblLanguageRestart;  // the language changes wholly at the next start, some windows at once
  QTabWidget *tabPages;
  QLineEdit *edtHostCAFile;
  QPushButton *btnHostCAFile;
  // The outside programs; an empty field leaves the program's own search.
  QLineEdit *edtGPSTransferProgram;
  QPushButton *btnGPSTransferProgram;
  QLineEdit *edtGPSTransferProgramArgs;
  QSpinBox *edtGPSTransferTimeOut;
  QLineEdit *edtWRAMFetchProgram;
  QPushButton *btnWRAMFetchProgram;
  QLineEdit *edtWRAMFetchProgramArgs;
  QLineEdit *edtVideoExe;
  QPushButton *btnVideoExe;
  QLineEdit *edtRScriptExe;
  QPushButton *btnRScriptExe;
  QPushButton *btnSave;
  QPushButton *btnCancel;
  QStatusBar *barStat;

protected:
  void done(int r) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void pan3dSupportShow(bool bSupported);
  // Shows a check's message; it goes as soon as the field it is about changes.
  bool refuse(QLineEdit *field, const QString &sMsg);
  void serversSave();
  // A file dialog for a program's field.
  void programChoose(QLineEdit *edit, const QString &caption);

  TzkShapeForm *FFormShape = nullptr;
  QString FsDTM;
  QLineEdit *FMsgField = nullptr;
  int FiGPSTimeOutShown = 0;  // the wait the box showed when loaded
};
