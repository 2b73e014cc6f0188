// Test main shared by every test executable: one offscreen Qt application, and a fresh
// configuration home for every test so that no test sees another's settings, and a scripted question
// front with no expected questions, so that an unexpected modal question fails the test at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

class PerTestIsolation : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo &) override {
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/mirvalo-cfg-XXXXXX");
    qputenv("XDG_CONFIG_HOME", dir_->path().toLocal8Bit());
    SetQuestionFront(mirvalo::test::makeFailingQuestionFront());
  }
  void OnTestEnd(const testing::TestInfo &) override {
    // Outside a test a question still never waits for an answer: it throws.
    SetQuestionFront(std::make_unique<TScriptedQuestionFront>());
    dir_.reset();
  }

private:
  std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleMock(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Mirvalo");
  SetQuestionFront(std::make_unique<TScriptedQuestionFront>());
  testing::UnitTest::GetInstance()->listeners().Append(new PerTestIsolation);
  return RUN_ALL_TESTS();
}
