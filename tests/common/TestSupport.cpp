/*
 * Gives tests their scratch files, scripted questions, environment changes, waiting and folder
 * checks. The scoped types share one pattern: the constructor saves the present state and changes
 * it, and the destructor puts it back, so nested scopes must end in reverse order. Failures reach
 * the test in two ways: the question helpers report them to GoogleTest directly, while the others
 * return a value or keep a reason that the caller has to look at.
 */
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
#include <QCryptographicHash>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvalo::test {

TempDir::TempDir() : dir_(QDir::tempPath() + "/mirvalo-test-XXXXXX") {}

QString TempDir::write(const QString &name, const QByteArray &content) const {
  const QString path = file(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  // The path is returned even when the file could not be opened.
  return path;
}

std::unique_ptr<TScriptedQuestionFront> makeFailingQuestionFront() {
  auto front = std::make_unique<TScriptedQuestionFront>();
  front->OnFailure = [](const QString &message) { ADD_FAILURE() << message.toStdString(); };
  return front;
}

ScopedScriptedQuestions::ScopedScriptedQuestions() {
  auto front = makeFailingQuestionFront();
  // A plain pointer is kept because ownership goes to SetQuestionFront on the next line; the
  // destructor needs it to ask what is pending.
  front_ = front.get();
  previous_ = SetQuestionFront(std::move(front));
}

ScopedScriptedQuestions::~ScopedScriptedQuestions() {
  // Read before the previous front is put back, while this one is still installed.
  const QStringList pending = front_->Pending();
  if (!pending.isEmpty())
    ADD_FAILURE() << "Expected questions that were never asked: " << pending.join("; ").toStdString();
  SetQuestionFront(std::move(previous_));
}

OgrinfoResult ogrinfoSummary(const QString &path) {
  OgrinfoResult r;
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  // Without the tool, Ran stays false, so a caller can tell a missing ogrinfo from one that
  // failed.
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
  // A GoogleTest program started as a child would otherwise run only its shard of the tests, or
  // write its report to the parent's output.
  for (const char *v : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
    env.remove(QString::fromLatin1(v));
  return env;
}

bool WaitUntil(const std::function<bool()> &pred) {
  const QDeadlineTimer hung(kHungTestMs);
  // The condition is tested before the deadline, so one that already holds succeeds without
  // handling any events.
  while (!pred()) {
    if (hung.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// An empty optional stands for an unset variable, which is kept apart from one set to an empty
// value, both for the new value and for the saved one.
ScopedEnv::ScopedEnv(const char *name, const std::optional<QByteArray> &value)
    : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
  set(name_, value);
}

ScopedEnv::~ScopedEnv() { set(name_, saved_); }

void ScopedEnv::set(const char *name, const std::optional<QByteArray> &value) {
  if (value) qputenv(name, *value);
  else qunsetenv(name);
}

namespace {

QString modificationTime(const QString &path) {
  struct stat st {};
  // lstat takes the time of a link itself, not of its target.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("-");
  // Nanoseconds are padded to nine digits: 12 s and 5000000 ns read "12.005000000".
  return QStringLiteral("%1.%2").arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
}

// The file system's immutable flag of a file or folder; false where it has none. A link is not
// followed.
bool setImmutable(const QString &path, bool on, bool &was) {
  // O_NONBLOCK keeps the open from waiting on a named pipe; O_NOFOLLOW makes it fail on a link.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    was = (flags & FS_IMMUTABLE_FL) != 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Two equal results mean the same names, sizes, times and file contents directly in the folder.
// Subfolders are not entered: each shows as "folder" with its own size and time.
std::string folderState(const QString &dir) {
  QStringList out{QStringLiteral(". %1").arg(modificationTime(dir))};
  const QFileInfoList entries =
      QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &fi : entries) {
    QByteArray hash = "folder";
    if (fi.isFile()) {
      QFile f(fi.filePath());
      hash = f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                         : QByteArray("unreadable");
    }
    out << QStringLiteral("%1 %2 %3 %4").arg(fi.fileName()).arg(fi.size()).arg(modificationTime(fi.filePath()),
                                                                               QString::fromLatin1(hash));
  }
  return out.join(u'\n').toStdString();
}

ScopedReadOnlyFolder::ScopedReadOnlyFolder(const QString &dir) {
  QStringList paths;
  // Links stay as they are: what they point at may lie outside the folder.
  for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
    paths << fi.filePath();
  paths << dir;   // last, once its files are done
  for (const QString &p : paths) {
    Held h{p, QFile::permissions(p), false};
    // The folder keeps its execute bits, without which the files in it could not be reached.
    QFile::setPermissions(p, QFileInfo(p).isDir() ? (QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther)
                                                  : (QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Root is not bound by permission bits, so the immutable flag has to stop it. The permissions
    // come first because an immutable file refuses changes to them.
    if (::geteuid() == 0) {
      bool was = false;
      // Noted only when the flag was newly set, so the destructor leaves one that was there
      // before.
      if (setImmutable(p, true, was)) h.immutable = !was;
    }
    held_.push_back(h);
  }
  // Whether it holds: a new file, and a write into a file that is there.
  const QString probe = dir + QStringLiteral("/.write-probe");
  QFile made(probe);
  if (made.open(QIODevice::WriteOnly)) {
    made.close();
    QFile::remove(probe);
    reason_ = QStringLiteral("a new file could still be made in %1 (running as root on a file system without an "
                             "immutable flag, or without the right to set it)").arg(dir);
    return;
  }
  // The folder is always in the list, so more than one path means there is a file to try. Opening
  // it to append leaves its content alone.
  if (paths.size() > 1) {
    QFile existing(paths.front());
    if (existing.open(QIODevice::Append)) reason_ = QStringLiteral("%1 could still be written").arg(paths.front());
  }
}

ScopedReadOnlyFolder::~ScopedReadOnlyFolder() {
  // The folder first, then its files.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    bool was = false;
    // The flag goes before the permissions, which cannot be changed while it is set.
    if (it->immutable) setImmutable(it->path, false, was);
    QFile::setPermissions(it->path, it->permissions);
  }
}

} // namespace mirvalo::test
