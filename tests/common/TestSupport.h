#pragma once
// Shared helpers for all test executables.
#include "platform/Questions.h"

#include <QByteArray>
#include <QFileDevice>
#include <QStringList>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mirvalo::test {

// The test programs' main (TestMain.cpp, TestMainModel.cpp): before the application, and the run
// with a fresh home per test once it is made.
void initTestProgram(int &argc, char **argv);
int runTestProgram();

// A temporary folder removed with the object.
class TempDir {
public:
  TempDir();
  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  // Absolute path of a file or folder inside the temporary folder.
  QString file(const QString &name) const { return dir_.filePath(name); }
  // Writes text (UTF-8) to a file inside the folder, creating sub-folders; returns its path.
  QString write(const QString &name, const QByteArray &content) const;

private:
  QTemporaryDir dir_;
};

// A scripted question front whose failures fail the running test.
std::unique_ptr<TScriptedQuestionFront> makeFailingQuestionFront();

// Installs a scripted question front for a scope: queue the expected questions on it; at the end of
// the scope every expected answer must have been used, and the previous front comes back.
//   ScopedScriptedQuestions questions;
//   questions->ExpectMessage(mrYes, "Spara");
class ScopedScriptedQuestions {
public:
  ScopedScriptedQuestions();
  ~ScopedScriptedQuestions();
  ScopedScriptedQuestions(const ScopedScriptedQuestions &) = delete;
  ScopedScriptedQuestions &operator=(const ScopedScriptedQuestions &) = delete;
  TScriptedQuestionFront *operator->() const { return front_; }
  TScriptedQuestionFront &front() const { return *front_; }

private:
  TScriptedQuestionFront *front_;
  std::unique_ptr<TQuestionFront> previous_;
};

// What "ogrinfo -ro -so -al" says of a file or folder; Ran is false when ogrinfo is not installed.
struct OgrinfoResult {
  bool Ran = false;
  int ExitCode = -1;
  QString Out;
  QString Err;
};
OgrinfoResult ogrinfoSummary(const QString &path);

// The per-test configuration home (XDG_CONFIG_HOME) the test main set for the running test.
QString configHome();

// This process's environment for a child that re-runs this test program on one test: without the
// shard variables, which would make the child pick its share of its one test, often none.
QProcessEnvironment childTestEnvironment();

// How long a test waits for something that is bound to happen before it calls the test hung. Only
// a hung test ever meets it, so it says nothing about speed; a busy machine may be very slow.
inline constexpr int kHungTestMs = 30000;

// Runs the event loop until pred holds; false only when it still fails after kHungTestMs.
bool WaitUntil(const std::function<bool()> &pred);

// Gives program-wide objects (hook structs, creator functions, context tables) back the values
// they had when the scope began, however the scope ends:
//   ScopedRestore keep(zkDefsHooks(), zkRBPDefsHooks());
//   zkDefsHooks().SplashCreate = ...;
template <class... T> class ScopedRestore {
public:
  explicit ScopedRestore(T &...globals) : globals_(globals...), saved_(globals...) {}
  ~ScopedRestore() { globals_ = std::move(saved_); }
  ScopedRestore(const ScopedRestore &) = delete;
  ScopedRestore &operator=(const ScopedRestore &) = delete;

private:
  std::tuple<T &...> globals_;
  std::tuple<T...> saved_;
};

// The same for a setting kept behind a getter and a setter, such as the kit's switches:
//   ScopedSetting<bool> fixing(GisTopologyDefaultForceShapeFixing, GisTopologySetDefaultForceShapeFixing);
template <class T> class ScopedSetting {
public:
  template <class Get, class Set>
  ScopedSetting(Get get, Set set) : set_(std::move(set)), saved_(get()) {}
  ~ScopedSetting() { set_(saved_); }
  ScopedSetting(const ScopedSetting &) = delete;
  ScopedSetting &operator=(const ScopedSetting &) = delete;

private:
  std::function<void(const T &)> set_;
  T saved_;
};

// Runs a reset when the scope ends, for a program-wide setting without a getter to save it by; the
// reset gives the state the program starts in:
//   AtScopeEnd builtInTexts([] { GisLocalize(QString()); });
class AtScopeEnd {
public:
  explicit AtScopeEnd(std::function<void()> reset) : reset_(std::move(reset)) {}
  ~AtScopeEnd() { reset_(); }
  AtScopeEnd(const AtScopeEnd &) = delete;
  AtScopeEnd &operator=(const AtScopeEnd &) = delete;

private:
  std::function<void()> reset_;
};

// Sets an environment variable (removes it for nullopt) for the scope; the old state comes back.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const std::optional<QByteArray> &value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  static void set(const char *name, const std::optional<QByteArray> &value);
  const char *name_;
  std::optional<QByteArray> saved_;
};

// Sets the process's time zone for a scope.
class ScopedTZ {
public:
  explicit ScopedTZ(const char *zone) : zone_(std::in_place, "TZ", QByteArray(zone)) { tzset(); }
  ~ScopedTZ() {
    zone_.reset();
    tzset();
  }
  ScopedTZ(const ScopedTZ &) = delete;
  ScopedTZ &operator=(const ScopedTZ &) = delete;

private:
  std::optional<ScopedEnv> zone_;
};

// Makes a locale the default for the scope.
class ScopedLocale {
public:
  explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
  ~ScopedLocale() { QLocale::setDefault(saved_); }
  ScopedLocale(const ScopedLocale &) = delete;
  ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
  QLocale saved_;
};

// What a folder holds, to tell whether anything wrote there: the folder's own modification time,
// then per entry (hidden ones too, sorted) its name, size, modification time and a hash of every
// byte, a line each. Equal texts mean nothing was made, removed, renamed or rewritten, not even for a moment.
std::string folderState(const QString &dir);

// Makes a folder and the files directly in it (not what links in it point at) unwritable for the
// scope: by their permissions, and for a test running as root (whom permissions do not stop)
// also by the file system's immutable flag. CannotWrite says whether a write there now fails, and
// Reason why not. The end of the scope gives back the permissions and flags.
class ScopedReadOnlyFolder {
public:
  explicit ScopedReadOnlyFolder(const QString &dir);
  ~ScopedReadOnlyFolder();
  ScopedReadOnlyFolder(const ScopedReadOnlyFolder &) = delete;
  ScopedReadOnlyFolder &operator=(const ScopedReadOnlyFolder &) = delete;
  bool CannotWrite() const { return reason_.isEmpty(); }
  QString Reason() const { return reason_; }

private:
  struct Held {
    QString path;
    QFileDevice::Permissions permissions;
    bool immutable;
  };
  std::vector<Held> held_;
  QString reason_;
};

} // namespace mirvalo::test
