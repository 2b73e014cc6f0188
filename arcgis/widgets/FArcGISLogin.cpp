/*
 * Builds the login window, restores and stores its values, and hands them to the server
 * definitions for the actual login. The constructor creates the widgets and then loads the saved
 * values into them; the destructor writes the fields back, so loading and saving follow the
 * object's lifetime and not the buttons. Both the login button and the automatic login pass
 * through the same field check before they reach LoginDo. The install function at the end connects
 * this window to TzkArcGISDefs through two callbacks, each of which builds its own short-lived
 * window.
 */
#include "arcgis/widgets/FArcGISLogin.h"

#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QString hostSetting(const QString &name) {
  // Without the definitions object there are no settings to read, and the caller treats the empty
  // result as a host that is not set.
  if (!zkDefs) return {};
  QString host = zkDefs->ValueGet(zkDefs->KeyAppSettings(), name, QString()).trimmed();
  while (host.endsWith(u'/')) host.chop(1);
  // Tested after the slashes are cut, so a setting of only blanks or slashes also counts as not
  // set. The callers append paths that begin with a slash, so "host/" must first become "host" to
  // avoid a double one.
  if (host.isEmpty()) return {};
  // A bare host name goes over https; a whole address (a test's loopback server) stays as given.
  return host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host;
}

}  // namespace

TfrmArcGISLogin::TfrmArcGISLogin(TzkArcGISDefs &Defs, QWidget *Owner) : QDialog(Owner), FDefs(Defs) {
  setObjectName(QStringLiteral("frmArcGISLogin"));
  setWindowTitle(QStringLiteral("Inloggning mot ArcGIS-server"));
  cmbServer = Named(new QComboBox(this), "cmbServer");
  // Editable, so a server outside the list can be typed and a saved one that has left the list can
  // still be shown.
  cmbServer->setEditable(true);
  cmbServer->addItems(ServerList());
  cmbServer->setMinimumContentsLength(60);
  cmbServiceDirectory = Named(new QComboBox(this), "cmbServiceDirectory");
  cmbServiceDirectory->setEditable(true);
  cmbServiceDirectory->addItems({QStringLiteral("Betesland/Beteslandsindelning/FeatureServer"),
                                 QStringLiteral("Test/Beteslandsindelning/FeatureServer")});
  edtUser = Named(new QLineEdit(this), "edtUser");
  edtPW = Named(new QLineEdit(this), "edtPW");
  edtPW->setEchoMode(QLineEdit::Password);
  lblMirvaloUser = Named(new QLabel(this), "lblMirvaloUser");
  lblMirvaloSameBy = Named(new QLabel(this), "lblMirvaloSameBy");
  lblLoginStatus = Named(new QLabel(this), "lblLoginStatus");
  btnLogin = Named(new QPushButton(QStringLiteral("Logga in"), this), "btnLogin");
  btnLogin->setDefault(true);
  barStat = Named(new QStatusBar(this), "barStat");
  barStat->setSizeGripEnabled(false);

  auto *form = new QFormLayout;
  form->addRow(NamedLabel(this, "hdrServer", QStringLiteral("Välj server:")), cmbServer);
  form->addRow(NamedLabel(this, "hdrServiceDirectory", QStringLiteral("Välj servicekatalog:")), cmbServiceDirectory);
  form->addRow(NamedLabel(this, "hdrUser", QStringLiteral("Användarnamn:")), edtUser);
  form->addRow(NamedLabel(this, "hdrPW", QStringLiteral("Lösenord:")), edtPW);
  form->addRow(NamedLabel(this, "hdrMirvaloUser", QStringLiteral("Mirvalo användare:")), lblMirvaloUser);
  form->addRow(NamedLabel(this, "hdrMirvaloSameBy", QStringLiteral("Mirvalo sameby:")), lblMirvaloSameBy);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lblLoginStatus);
  layout->addWidget(btnLogin, 0, Qt::AlignRight);
  layout->addWidget(barStat);
  connect(btnLogin, &QPushButton::clicked, this, &TfrmArcGISLogin::btnLoginClick);
  // Comes last because it writes into the widgets created above.
  FormCreate();
}

// The child widgets still exist here, since QWidget's own destructor deletes them later;
// FormDestroy can therefore read the fields.
TfrmArcGISLogin::~TfrmArcGISLogin() { FormDestroy(); }

QString TfrmArcGISLogin::RelayBase() { return hostSetting(ValueRelayHost()); }

QStringList TfrmArcGISLogin::ServerList() {
  QStringList out;
  if (const QString relay = RelayBase(); !relay.isEmpty())
    out << relay + QStringLiteral("/wss/service/ags-relay/AGS_RBP/httpauth/arcgis/rest/services/");
  if (const QString second = hostSetting(QStringLiteral("HostArcGIS")); !second.isEmpty())
    out << second + QStringLiteral("/arcgis/rest/services/");
  return out;
}

int TfrmArcGISLogin::ShowModal() { return zkRunModal(*this, &QDialog::exec); }

void TfrmArcGISLogin::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  const bool opened = FFormShape->Open();
  // A password that an older build kept scrambled among the settings moves into the secrets file.
  if (const QString old = FFormShape->ValueGet(QStringLiteral("PW"), QString()); !old.isEmpty()) {
    // The old entry is deleted only after the secret is stored. If storing throws, the entry stays
    // and the next window tries again. This runs before the password field is filled, so a moved
    // password shows at once.
    try {
      SecretSet(SecretPW(), UnscrambleText(old));
      FFormShape->ValueDelete(QStringLiteral("PW"));
    } catch (const std::exception &) {
    }
  }
  if (opened) {
    const QString server = FFormShape->ValueGet(QStringLiteral("Server"), QString());
    // findText gives -1 for a server that is not in the list, which clears the selection; the next
    // line then puts the saved text in the field. With nothing saved the field ends up empty, even
    // though the combo box had preselected its first entry.
    cmbServer->setCurrentIndex(cmbServer->findText(server));
    cmbServer->setEditText(server);
    cmbServiceDirectory->setEditText(FFormShape->ValueGet(QStringLiteral("Service"), QString()));
    edtUser->setText(FFormShape->ValueGet(QStringLiteral("User"), QString()));
    edtPW->setText(SecretGet(SecretPW()));
  }
  // The only server set up is the one to use: an empty field would just be refused.
  if (cmbServer->currentText().isEmpty() && cmbServer->count() == 1) cmbServer->setCurrentIndex(0);
  FFormShape->Close();
  lblMirvaloUser->setText(zkDefs ? zkDefs->UserName() : QString());
  // Null when the definitions, the list or a current entry is missing; the label then shows "<>".
  TzkSameBy *by = zkRBPDefs && zkRBPDefs->SameByar() ? zkRBPDefs->SameByar()->CurrentBy() : nullptr;
  lblMirvaloSameBy->setText(by ? by->Namn() : QStringLiteral("<>"));
  if (cmbServer->count() == 0 && cmbServer->currentText().isEmpty())
    barStat->showMessage(TxtRelayNotSet());
}

// The pointer is cleared at the end, so a second call does nothing.
void TfrmArcGISLogin::FormDestroy() {
  if (!FFormShape) return;
  // Reached however the window ended, so the fields are stored after a cancelled or failed login
  // too, provided Save() returns true.
  if (FFormShape->Save()) {
    FFormShape->ValueSet(QStringLiteral("Server"), cmbServer->currentText());
    FFormShape->ValueSet(QStringLiteral("Service"), cmbServiceDirectory->currentText());
    FFormShape->ValueSet(QStringLiteral("User"), edtUser->text());
    try {
      SecretSet(SecretPW(), edtPW->text());
    } catch (const std::exception &) {
      // The secrets file cannot be written: the password is not kept, the window works as before.
    }
  }
  FFormShape->Close();
  delete FFormShape;
  FFormShape = nullptr;
}

void TfrmArcGISLogin::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  (edtUser->text().isEmpty() ? static_cast<QWidget *>(edtUser) : edtPW)->setFocus();
  // Read at each showing, so the text reflects the login state at that moment and not at
  // construction.
  lblLoginStatus->setText(FDefs.LoginStatusText());
}

bool TfrmArcGISLogin::CheckInput() {
  barStat->clearMessage();
  // An empty message marks a field that passed. The order of the entries decides which missing
  // field is reported first.
  const std::pair<QWidget *, QString> fields[] = {
      {cmbServer, cmbServer->currentText().isEmpty() ? QStringLiteral("Server måste anges") : QString()},
      {cmbServiceDirectory, cmbServiceDirectory->currentText().isEmpty() ? QStringLiteral("Service måste anges") : QString()},
      {edtUser, edtUser->text().isEmpty() ? QStringLiteral("Användare måste anges") : QString()},
      {edtPW, edtPW->text().isEmpty() ? QStringLiteral("Lösenord måste anges") : QString()}};
  for (const auto &[w, msg] : fields) {
    if (msg.isEmpty()) continue;
    barStat->showMessage(msg);
    // LoginAuto runs this check on a window that was never shown, where moving the focus has no
    // purpose.
    if (isVisible()) w->setFocus();
    return false;
  }
  return true;
}

void TfrmArcGISLogin::btnLoginClick() {
  if (!CheckInput()) return;
  // The window closes only on a successful login; otherwise it stays open with its values for
  // another try.
  if (FDefs.LoginDo(cmbServer->currentText(), cmbServiceDirectory->currentText(), edtUser->text(), edtPW->text(), true))
    accept();
}

bool TfrmArcGISLogin::LoginAuto() {
  // The && keeps LoginDo from being called when a field is empty.
  const bool ok = CheckInput() &&
                  FDefs.LoginDo(cmbServer->currentText(), cmbServiceDirectory->currentText(), edtUser->text(), edtPW->text(), true);
  close();
  return ok;
}

void zkArcGISLoginInstall(TzkArcGISDefs &Defs) {
  Defs.OnLoginSaved = [](TzkArcGISDefs &d) {
    TfrmArcGISLogin frm(d, QApplication::activeWindow());
    return frm.LoginAuto();
  };
  Defs.OnLoginShow = [](TzkArcGISDefs &d) {
    TfrmArcGISLogin frm(d, QApplication::activeWindow());
    frm.ShowModal();
    // The answer is the login state and not how the window was closed: cancelling while a login is
    // still active gives true.
    return d.LoginActive();
  };
}
