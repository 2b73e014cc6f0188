#include "platform/DesktopOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
bool openWithDesktop(const QString &sPath) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(sPath).absoluteFilePath()));
}
}  // namespace

TDesktopOpenFunction &DesktopOpenFunction() {
  static TDesktopOpenFunction f = openWithDesktop;
  return f;
}

bool DesktopOpen(const QString &sPath) {
  const QFileInfo fi(sPath);
  if (sPath.isEmpty() || !fi.isFile()) return false;
  const TDesktopOpenFunction &f = DesktopOpenFunction();
  return f && f(fi.absoluteFilePath());
}
