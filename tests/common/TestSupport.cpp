#include "TestSupport.h"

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

QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

} // namespace mirvalo::test
