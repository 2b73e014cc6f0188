// The login window: what it keeps between uses, and the client's silent login with those values.
#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkMessages.h"
#include "../ArcGISMockService.h"
#include "../ArcGISTestSupport.h"
#include "../../plan/PlanTestSupport.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "platform/widgets/ModalRun.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QStatusBar>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::MockFeatureService;
using mirvalo::test::PlanDefs;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

struct Login {
  TempDir data;
  PlanDefs plan{data.path()};
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  TzkModalScript<TfrmArcGISLogin> runner;
  // What the login window showed each time it was shown.
  QStringList shown;
  Login() {
    zkArcGISLoginInstall(d);
    runner.Set([this](TfrmArcGISLogin &frm) {
      shown << frm.cmbServer->currentText() + u'|' + frm.edtUser->text() + u'|' + frm.edtPW->text();
      return 0;
    });
  }
  // The values the window keeps, as a user left them in it.
  void save(const QString &server, const QString &user, const QString &pw) {
    TfrmArcGISLogin frm(d);
    frm.cmbServer->setEditText(server);
    frm.cmbServiceDirectory->setEditText(mock.serviceDir());
    frm.edtUser->setText(user);
    frm.edtPW->setText(pw);
  }
};

} // namespace

TEST(ArcGISLoginWindow, SavedValuesLogInWithoutTheWindowAndAFailingOneShowsTheFailureThenTheWindow) {
  Login t;
  t.save(t.mock.server(), QStringLiteral("ren"), QStringLiteral("hemligt"));
  EXPECT_TRUE(t.d.LoginAuto());
  EXPECT_TRUE(t.shown.isEmpty());
  EXPECT_EQ(t.d.LoginUser(), QStringLiteral("ren"));
  EXPECT_EQ(t.d.LoginPW(), QStringLiteral("hemligt"));
  EXPECT_EQ(t.d.LoginServer(), t.mock.server());

  // The server refuses the saved values: its answer is told, then the window comes with them.
  t.d.ReSet();
  t.mock.failNext(mirvalo::test::HttpFixture::Response{401, "text/html", "<html>Ej behörig</html>"});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Inloggning misslyckades: HTTP 401"));
    EXPECT_FALSE(t.d.LoginAuto());
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_EQ(t.shown, QStringList{t.mock.server() + QStringLiteral("|ren|hemligt")});

  // An empty saved user name asks nothing of the server.
  t.d.ReSet();
  t.shown.clear();
  t.save(t.mock.server(), QString(), QStringLiteral("hemligt"));
  const int before = t.mock.http.AnswerCount();
  EXPECT_FALSE(t.d.LoginAuto());
  EXPECT_EQ(t.mock.http.AnswerCount(), before);
  EXPECT_EQ(t.shown.size(), 1);
}

TEST(ArcGISLoginWindow, ThePasswordIsKeptInTheSecretsFileOnlyAndTheFieldIsMasked) {
  Login t;
  const QString pw = QStringLiteral("Lösen-9731");
  t.save(t.mock.server(), QStringLiteral("ren"), QString());
  {
    // A password that an older build kept scrambled among the settings moves out of them.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Forms\\TfrmArcGISLogin"), true));
    reg.WriteString(QStringLiteral("PW"), ScrambleText(QStringLiteral("gammalt")));
  }
  {
    TfrmArcGISLogin frm(t.d);
    EXPECT_EQ(frm.edtPW->text(), QStringLiteral("gammalt"));
    EXPECT_EQ(frm.edtPW->echoMode(), QLineEdit::Password);
    frm.cmbServer->setEditText(QStringLiteral("https://annan.example/arcgis/rest/services/"));
    frm.edtUser->setText(QStringLiteral("ren"));
    frm.edtPW->setText(pw);
  }
  EXPECT_EQ(SecretGet(TfrmArcGISLogin::SecretPW()), pw);
  const QString secrets = QFileInfo(SecretsFileName()).canonicalFilePath();
  QStringList files;
  QDirIterator it(QFileInfo(TRegistry::HiveFileName(TRegistryHive::CurrentUser)).absolutePath(), QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = QFileInfo(it.next()).canonicalFilePath();
    if (f == secrets) continue;
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const QString &hidden : {pw, ScrambleText(pw), QStringLiteral("gammalt"), ScrambleText(QStringLiteral("gammalt"))})
      EXPECT_FALSE(text.contains(hidden.toUtf8())) << f.toStdString();
    files << f;
  }
  EXPECT_FALSE(files.isEmpty());
  // A server that is not one of the list stays as typed, with no entry selected.
  TfrmArcGISLogin frm(t.d);
  EXPECT_EQ(frm.cmbServer->currentText(), QStringLiteral("https://annan.example/arcgis/rest/services/"));
  EXPECT_EQ(frm.cmbServer->currentIndex(), -1);
  EXPECT_EQ(frm.edtPW->text(), pw);
  EXPECT_EQ(frm.lblMirvaloSameBy->text(), QStringLiteral("<>"));
}

TEST(ArcGISLoginWindow, TheFirstEmptyFieldIsNamedAndNothingIsSent) {
  Login t;
  TfrmArcGISLogin frm(t.d);
  struct Case {
    const char *server, *service, *user, *pw, *message;
  };
  const Case cases[] = {
      {"", "S", "U", "P", "Server måste anges"},
      {"X", "", "U", "P", "Service måste anges"},
      {"X", "S", "", "", "Användare måste anges"},
      {"X", "S", "U", "", "Lösenord måste anges"},
  };
  const int before = t.mock.http.AnswerCount();
  for (const Case &c : cases) {
    frm.cmbServer->setEditText(QString::fromUtf8(c.server));
    frm.cmbServiceDirectory->setEditText(QString::fromUtf8(c.service));
    frm.edtUser->setText(QString::fromUtf8(c.user));
    frm.edtPW->setText(QString::fromUtf8(c.pw));
    frm.btnLoginClick();
    EXPECT_EQ(frm.barStat->currentMessage(), QString::fromUtf8(c.message));
  }
  EXPECT_EQ(t.mock.http.AnswerCount(), before);
  EXPECT_FALSE(t.d.LoginActive());
}

TEST(ArcGISLoginWindow, TheOnlyServerSetUpIsChosenWhenNoneWasSaved) {
  Login t;
  t.plan->ValueSet(t.plan->KeyAppSettings(), QStringLiteral("HostArcGIS"), QStringLiteral("plan.example"));
  const QString only = QStringLiteral("https://plan.example/arcgis/rest/services/");
  {
    // Never used: nothing saved yet.
    TfrmArcGISLogin frm(t.d);
    EXPECT_EQ(frm.cmbServer->currentText(), only);
  }
  // Saved once with an empty server field: the one server is still chosen, not refused.
  t.save(QString(), QStringLiteral("ren"), QStringLiteral("hemligt"));
  TfrmArcGISLogin frm(t.d);
  EXPECT_EQ(frm.cmbServer->currentText(), only);
  EXPECT_EQ(frm.cmbServer->currentIndex(), 0);
  EXPECT_TRUE(frm.CheckInput());
  EXPECT_TRUE(frm.barStat->currentMessage().isEmpty());
  // Two servers: the user chooses.
  t.plan->ValueSet(t.plan->KeyAppSettings(), QStringLiteral("HostArcGISRelay"), QStringLiteral("relay.example"));
  t.save(QString(), QStringLiteral("ren"), QStringLiteral("hemligt"));
  TfrmArcGISLogin two(t.d);
  EXPECT_TRUE(two.cmbServer->currentText().isEmpty());
}
