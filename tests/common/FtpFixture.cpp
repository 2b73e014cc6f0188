/*
 * Runs a Python FTP server as a child process for one test and talks to it through its command
 * line, its standard streams and files in the fixture's folder. The constructor blocks until the
 * server prints its port or is given up; a port of 0 then means failure, with the reason in the
 * error text. The destructor puts the client's trusted CA file back and ends the child.
 */
#include "FtpFixture.h"

#include "platform/FtpClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace mirvalo::test {

namespace {
QString python() {
  // The system's interpreter, which has the Debian packages pyftpdlib and pyOpenSSL.
  return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}
} // namespace

namespace {

FtpFixture::Options optionsOf(FtpFixture::Security security, qint64 stopReadingAfter) {
  FtpFixture::Options o;
  o.security = security;
  o.stopReadingAfter = stopReadingAfter;
  return o;
}

}  // namespace

FtpFixture::FtpFixture(Security security, qint64 stopReadingAfter) : FtpFixture(optionsOf(security, stopReadingAfter)) {}

FtpFixture::FtpFixture(const Options &options) : server_(std::make_unique<QProcess>()) {
  const Security security = options.security;
  password_ = QUuid::createUuid().toString(QUuid::Id128).left(16);
  // Saved before the first early return, because the destructor restores it even when the server
  // did not start.
  savedCa_ = TFtpClient::TrustedCaFile();
  QStringList args{QStringLiteral(MIRVALO_FTPS_SERVER), dir_.path(), User(), password_};
  if (security == Security::Plain) args << QStringLiteral("--plain");
  if (options.stopReadingAfter > 0)
    args << QStringLiteral("--stop-reading-after") << QString::number(options.stopReadingAfter);
  if (options.checksum != Checksum::Hash)
    args << QStringLiteral("--checksum") << (options.checksum == Checksum::Xcrc ? QStringLiteral("xcrc") : QStringLiteral("none"));
  if (!options.lieAboutSizeOf.isEmpty()) args << QStringLiteral("--lie-size") << options.lieAboutSizeOf;
  if (!options.permissions.isEmpty()) args << QStringLiteral("--perm") << options.permissions;
  for (const QString &command : options.refuse) args << QStringLiteral("--refuse") << command;
  if (options.listJunk) args << QStringLiteral("--list-junk");
  server_->setProcessChannelMode(QProcess::SeparateChannels);
  server_->start(python(), args);
  if (!server_->waitForStarted(kHungTestMs)) {
    error_ = QStringLiteral("python3 does not start: ") + server_->errorString();
    return;
  }
  QElapsedTimer guard;
  guard.start();
  QByteArray out;
  // A second without output is no failure: the loop ends early only when the process has also
  // stopped running.
  while (!out.contains('\n') && guard.elapsed() < kHungTestMs) {
    if (!server_->waitForReadyRead(1000) && server_->state() != QProcess::Running) break;
    out += server_->readAllStandardOutput();
  }
  // "PORT 40123\n" gives 40123; other output leaves the port at 0, which counts as not started.
  if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
  if (port_ <= 0) {
    error_ = QStringLiteral("The test FTP server (pyftpdlib with pyOpenSSL) did not start: ") +
             QString::fromUtf8(server_->readAllStandardError()).trimmed();
    return;
  }
  // A plain server leaves the client's trusted file as it was.
  if (security == Security::Tls) TFtpClient::SetTrustedCaFile(CaFile());
}

FtpFixture::~FtpFixture() {
  TFtpClient::SetTrustedCaFile(savedCa_);
  if (server_->state() != QProcess::NotRunning) {
    server_->closeWriteChannel();  // the server stops when its input closes
    // Five seconds to end by itself, then it is killed and waited for, so that no child outlives
    // the fixture.
    if (!server_->waitForFinished(5000)) {
      server_->kill();
      server_->waitForFinished(5000);
    }
  }
}

QString FtpFixture::Root() const { return dir_.file(QStringLiteral("root")); }
QString FtpFixture::CaFile() const { return dir_.file(QStringLiteral("ca.pem")); }

QStringList FtpFixture::Commands() const {
  // A log that cannot be opened gives an empty list, the same as no commands.
  QFile f(dir_.file(QStringLiteral("commands.log")));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FtpFixture::ClearCommands() const {
  QFile f(dir_.file(QStringLiteral("commands.log")));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.close();
}

} // namespace mirvalo::test
