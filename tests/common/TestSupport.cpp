#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace mirvalo::test
