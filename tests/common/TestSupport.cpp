#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace mirvalo::test {

TempDir::TempDir() : dir_(QDir::tempPath() + "/mirvalo-test-XXXXXX") {}

QString TempDir::write(const QString &name, const QByteArray &content) const {
  const QString path = file(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  return path;
}

std::unique_ptr<TScriptedQuestionFront> makeFailingQuestionFront() {
  auto front = std::make_unique<TScriptedQuestionFront>();
  front->OnFailure = [](const QString &message) { ADD_FAILURE() << message.toStdString(); };
  return front;
}

ScopedScriptedQuestions::ScopedScriptedQuestions() {
  auto front = makeFailingQuestionFront();
  front_ = front.get();
  previous_ = SetQuestionFront(std::move(front));
}

ScopedScriptedQuestions::~ScopedScriptedQuestions() {
  const QStringList pending = front_->Pending();
  if (!pending.isEmpty())
    ADD_FAILURE() << "Expected questions that were never asked: " << pending.join("; ").toStdString();
  SetQuestionFront(std::move(previous_));
}

QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

bool WaitUntil(const std::function<bool()> &pred) {
  const QDeadlineTimer hung(kHungTestMs);
  while (!pred()) {
    if (hung.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

ScopedEnv::ScopedEnv(const char *name, const std::optional<QByteArray> &value)
    : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
  set(name_, value);
}

ScopedEnv::~ScopedEnv() { set(name_, saved_); }

void ScopedEnv::set(const char *name, const std::optional<QByteArray> &value) {
  if (value) qputenv(name, *value);
  else qunsetenv(name);
}

} // namespace mirvalo::test
