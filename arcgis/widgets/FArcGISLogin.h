#pragma once
// "Inloggning mot ArcGIS-server": the modal login to the plan server. It keeps the last server,
// service directory and user name among the window's settings and the password in the secrets
// file, so that the client can log in with them without showing the window.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class TzkArcGISDefs;
class TzkShapeForm;

class TfrmArcGISLogin : public QDialog {
  Q_OBJECT
public:
  explicit TfrmArcGISLogin(TzkArcGISDefs &Defs, QWidget *Owner = nullptr);
  ~TfrmArcGISLogin() override;

  // The four fields are filled; the first empty one is named in the status bar.
  bool CheckInput();
  // Logs in with the shown values without showing the window.
  bool LoginAuto();
  void btnLoginClick();

  // The server addresses of the list: the plan server's relay, then the second server; a host
  // setting that is empty gives no entry.
  static QStringList ServerList();
  // The relay's base ("https://" and its host), empty when the setting HostArcGISRelay is not set.
  static QString RelayBase();
  // The setting of the relay's host, entered in the settings window.
  static QString ValueRelayHost() { return QStringLiteral("HostArcGISRelay"); }
  static QString TxtRelayNotSet() {
    return QStringLiteral("Adressen till planens ArcGIS-server är inte inställd (inställningen HostArcGISRelay). "
                          "Ange den under Inställningar, Planens server.");
  }
  // The secret that holds the saved password.
  static QString SecretPW() { return QStringLiteral("ArcGISLoginPW"); }
  // Shows the window modally; tests script it.
  int ShowModal();

  QComboBox *cmbServer, *cmbServiceDirectory;
  QLineEdit *edtUser, *edtPW;
  QLabel *lblMirvaloUser, *lblMirvaloSameBy, *lblLoginStatus;
  QPushButton *btnLogin;
  QStatusBar *barStat;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormCreate();
  void FormDestroy();

  TzkArcGISDefs &FDefs;
  TzkShapeForm *FFormShape = nullptr;
};

// Lets the client log in with the saved values and through the login window.
void zkArcGISLoginInstall(TzkArcGISDefs &Defs);
