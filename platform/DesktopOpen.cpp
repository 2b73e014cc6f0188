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

TDesktopOpenUrlFunction &DesktopOpenUrlFunction() {
  static TDesktopOpenUrlFunction f = [](const QUrl &u) { return QDesktopServices::openUrl(u); };
  return f;
}

bool DesktopOpenUrl(const QUrl &Url) {
  const QString scheme = Url.scheme().toLower();
  if (!Url.isValid() || Url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
    return false;
  const TDesktopOpenUrlFunction &f = DesktopOpenUrlFunction();
  return f && f(Url);
}
