#include "platform/DesktopOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// How long the opener's answer is waited for. An opener that still runs then has started the
// program (some wait for it to close) and is left to run.
constexpr int kOpenerAnswerMs = 3000;

TDesktopOpened openerExitFault(int exitCode) {
  // xdg-open's exit codes.
  switch (exitCode) {
  case 0: return TDesktopOpenFault::None;
  case 2: return TDesktopOpenFault::Missing;
  case 3: return {TDesktopOpenFault::NoApplication, exitCode};
  default: return {TDesktopOpenFault::AppFailed, exitCode};
  }
}

// Qt hands a local file to xdg-open without waiting for its answer, so a document that nothing
// opens would go unnoticed: xdg-open is run here and its answer read.
TDesktopOpened openWithDesktop(const QString &sPath) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty())
    return QDesktopServices::openUrl(QUrl::fromLocalFile(sPath)) ? TDesktopOpened(true)
                                                                  : TDesktopOpened(TDesktopOpenFault::NoOpener);
  auto *process = new QProcess;
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->setStandardOutputFile(QProcess::nullDevice());
  // The path is absolute, so it is never read as an option.
  process->start(opener, {sPath});
  if (!process->waitForStarted()) {
    delete process;
    return TDesktopOpenFault::NoOpener;
  }
  const auto answer = [process] {
    return process->exitStatus() == QProcess::NormalExit ? openerExitFault(process->exitCode())
                                                         : TDesktopOpened(TDesktopOpenFault::AppFailed);
  };
  if (!process->waitForFinished(kOpenerAnswerMs)) {
    // Its answer still counts when it comes.
    QObject::connect(process, &QProcess::finished, process, [process, answer, sPath] {
      process->deleteLater();
      const TDesktopOpened result = answer();
      if (result) return;
      if (const TDesktopOpenLateFault &tell = DesktopOpenLateFault()) tell(sPath, result);
      else qWarning("The desktop's opener failed on %s (exit code %d) and nobody is set to tell the user",
                    qUtf8Printable(sPath), result.ExitCode);
    });
    return true;
  }
  const TDesktopOpened result = answer();
  delete process;
  return result;
}

TDesktopOpened openExisting(const QFileInfo &fi) {
  const TDesktopOpenFunction &f = DesktopOpenFunction();
  return f ? f(fi.absoluteFilePath()) : TDesktopOpened(TDesktopOpenFault::NoOpener);
}

}  // namespace

TDesktopOpenFunction &DesktopOpenFunction() {
  static TDesktopOpenFunction f = openWithDesktop;
  return f;
}

TDesktopOpened DesktopOpen(const QString &sPath) {
  const QFileInfo fi(sPath);
  if (sPath.isEmpty() || !fi.isFile()) return TDesktopOpenFault::Missing;
  return openExisting(fi);
}

TDesktopOpened DesktopOpenFolder(const QString &sDir) {
  const QFileInfo fi(sDir);
  if (sDir.isEmpty() || !fi.isDir()) return TDesktopOpenFault::Missing;
  return openExisting(fi);
}

TDesktopOpenLateFault &DesktopOpenLateFault() {
  static TDesktopOpenLateFault f;
  return f;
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
