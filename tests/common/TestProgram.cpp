// What every test executable's main does around its one offscreen Qt application: for every test a fresh
// home (with its documents folder), data home, configuration home and cache home, so that no test
// sees another's settings, documents, cached tiles or temporary files, nor the user's, even when
// tests run in parallel; and a scripted question front with no expected questions, so that an
// unexpected modal question fails the test at once. Secrets stay in the per-test file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "platform/Secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

class PerTestIsolation : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo &) override {
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/mirvalo-test-home-XXXXXX");
    home_ = std::make_unique<mirvalo::test::ScopedEnv>("HOME", home("home"));
    data_ = std::make_unique<mirvalo::test::ScopedEnv>("XDG_DATA_HOME", home("home/.local/share"));
    config_ = std::make_unique<mirvalo::test::ScopedEnv>("XDG_CONFIG_HOME", home("config"));
    cache_ = std::make_unique<mirvalo::test::ScopedEnv>("XDG_CACHE_HOME", home("cache"));
    SetQuestionFront(mirvalo::test::makeFailingQuestionFront());
  }
  void OnTestEnd(const testing::TestInfo &) override {
    // Outside a test a question still never waits for an answer: it throws.
    SetQuestionFront(std::make_unique<TScriptedQuestionFront>());
    cache_.reset();
    config_.reset();
    data_.reset();
    home_.reset();
    dir_.reset();
  }

private:
  QByteArray home(const QString &name) const {
    const QString path = dir_->filePath(name);
    QDir().mkpath(path);
    return QFile::encodeName(path);
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<mirvalo::test::ScopedEnv> home_, data_, config_, cache_;
};

} // namespace

namespace mirvalo::test {

void initTestProgram(int &argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleMock(&argc, argv);
}

int runTestProgram() {
  QCoreApplication::setOrganizationName("Mirvalo");
  // No test reaches the user's own keyring: the secrets' tests turn it on against a keyring of their own.
  SecretsKeyringAllow(false);
  SetQuestionFront(std::make_unique<TScriptedQuestionFront>());
  testing::UnitTest::GetInstance()->listeners().Append(new PerTestIsolation);
  return RUN_ALL_TESTS();
}

} // namespace mirvalo::test
