#pragma once
// Shared helpers for all test executables.
#include <QString>
#include <QTemporaryDir>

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

// The per-test configuration home (XDG_CONFIG_HOME) the test main set for the running test.
QString configHome();

} // namespace mirvalo::test
