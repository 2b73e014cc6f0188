// Where the secrets are kept: in a real desktop keyring (a Secret Service on the test's own session
// bus, which keyring-session.sh starts), and in the owner-only file where no bus answers. The other
// tests keep the keyring out and the secrets in the per-test file.
#include "LogCapture.h"
#include "TestSupport.h"

#include "platform/Secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

using mirvalo::test::LogCapture;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// The keyring may be asked in the scope; the tests' own state (file only) comes back at the end.
struct KeyringAllowed {
  KeyringAllowed() { SecretsKeyringAllow(true); }
  ~KeyringAllowed() { SecretsKeyringAllow(false); }
};

bool inKeyringSession() { return qEnvironmentVariable("MIRVALO_TEST_KEYRING") == "session"; }

// Every file under the folders, read whole, for a secret that must not be in any of them.
QStringList filesHolding(const QStringList &folders, const QByteArray &secret) {
  QStringList found;
  for (const QString &folder : folders) {
    if (folder.isEmpty()) continue;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret)) found << f.fileName();
    }
  }
  return found;
}

QStringList ourFolders() {
  return {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"),
          qEnvironmentVariable("MIRVALO_TEST_KEYRING_DATA")};
}

#define SKIP_WITHOUT_KEYRING()                                                                           \
  if (!inKeyringSession())                                                                               \
  GTEST_SKIP() << "needs a Secret Service on a session bus of its own: the ctest entry "                 \
                  "tests_platform.keyring starts one with dbus-run-session and gnome-keyring-daemon, "   \
                  "and this run has none"

} // namespace

TEST(SecretsKeyring, StoreReadReplaceAndRemoveLeaveNoSecretInAFileOrTheLog) {
  SKIP_WITHOUT_KEYRING();
  LogCapture log(true);
  KeyringAllowed keyring;
  ASSERT_TRUE(SecretsInKeyring());
  EXPECT_EQ(SecretsStoreText(), "");

  SecretSet("FTPPassword", "hemligt-ett");
  EXPECT_EQ(SecretGet("ftppassword"), "hemligt-ett");
  SecretSet("FTPPASSWORD", "hemligt-tva");
  EXPECT_EQ(SecretGet("FTPPassword"), "hemligt-tva");
  EXPECT_TRUE(SecretIsSet("FtpPassword"));
  EXPECT_FALSE(SecretIsSet("Token"));
  EXPECT_FALSE(QFile::exists(SecretsFileName()));
  EXPECT_THAT(filesHolding(ourFolders(), "hemligt"), testing::IsEmpty());

  SecretSet("FTPPassword", "");
  EXPECT_FALSE(SecretIsSet("FTPPassword"));
  SecretSet("FTPPassword", ""); // removing what is gone is no error
  EXPECT_THAT(LogCapture::lines().join('\n').toStdString(), Not(HasSubstr("hemligt")));
}

TEST(SecretsKeyring, SecretsOfTheFileMoveIntoTheKeyringAndLeaveTheFile) {
  SKIP_WITHOUT_KEYRING();
  // An earlier run without a keyring kept them in the file.
  SecretSet("Token", "tok-ett");
  SecretSet("FTPPassword", "los-ett");
  ASSERT_TRUE(QFile::exists(SecretsFileName()));

  LogCapture log(true);
  KeyringAllowed keyring;
  EXPECT_EQ(SecretGet("token"), "tok-ett");
  EXPECT_EQ(SecretGet("FTPPassword"), "los-ett");
  EXPECT_TRUE(SecretsInKeyring());
  EXPECT_FALSE(QFile::exists(SecretsFileName()));
  EXPECT_THAT(filesHolding(ourFolders(), "-ett"), testing::IsEmpty());
  const QStringList lines = LogCapture::lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_THAT(lines[0].toStdString(), StartsWith("Moved 2 secrets"));
  EXPECT_THAT(lines[0].toStdString(), Not(HasSubstr("-ett")));
  SecretSet("Token", "");
  SecretSet("FTPPassword", "");
}

TEST(SecretsNoKeyring, WithoutABusTheOwnerOnlyFileKeepsThemAndSaysSoOnce) {
  if (qEnvironmentVariable("MIRVALO_TEST_KEYRING") != "none")
    GTEST_SKIP() << "runs where no session bus answers: the ctest entry tests_platform.nokeyring";
  LogCapture log(true);
  KeyringAllowed keyring;
  SecretSet("FTPPassword", "hemligt");
  EXPECT_EQ(SecretGet("ftppassword"), "hemligt");
  EXPECT_FALSE(SecretsInKeyring());
  EXPECT_THAT(SecretsStoreText().toStdString(), StartsWith("Lösenord sparas i en fil"));
  EXPECT_THAT(SecretsStoreText().toStdString(), HasSubstr(SecretsFileName().toStdString()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretsFileName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QStringList lines = LogCapture::lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_THAT(lines[0].toStdString(), StartsWith("Secrets are kept in the file"));
  EXPECT_THAT(lines[0].toStdString(), Not(HasSubstr("hemligt")));
  SecretSet("FTPPassword", "");
  EXPECT_FALSE(QFile::exists(SecretsFileName()));
}
