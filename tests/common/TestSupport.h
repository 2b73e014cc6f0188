#pragma once
// Shared helpers for all test executables.
#include "platform/Questions.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace mirvalo::test {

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

// Keeps a copy of a global (a hooks struct, a creator function) and puts it back at the end of
// the scope, whatever happens in between:
//   ScopedRestore keep(zkDefsHooks());
template <typename T>
class ScopedRestore {
public:
  explicit ScopedRestore(T &global) : global_(global), saved_(global) {}
  ~ScopedRestore() { global_ = saved_; }
  ScopedRestore(const ScopedRestore &) = delete;
  ScopedRestore &operator=(const ScopedRestore &) = delete;

private:
  T &global_;
  T saved_;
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

} // namespace mirvalo::test
