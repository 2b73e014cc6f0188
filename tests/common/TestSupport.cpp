#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

OgrinfoResult ogrinfoSummary(const QString &path) {
  OgrinfoResult r;
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  if (exe.isEmpty()) return r;
  r.Ran = true;
  QProcess p;
  p.start(exe, {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), path});
  // A generous guard: the first run loads the reference-system data.
  if (!p.waitForFinished(120000)) {
    r.Err = QStringLiteral("ogrinfo did not finish");
    return r;
  }
  r.ExitCode = p.exitCode();
  r.Out = QString::fromUtf8(p.readAllStandardOutput());
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

QProcessEnvironment childTestEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char *v : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
    env.remove(QString::fromLatin1(v));
  return env;
}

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
