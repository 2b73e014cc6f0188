#pragma once
// A real FTP server for tests (tests/common/ftps_server.py over pyftpdlib), on 127.0.0.1 and a free
// port, with explicit TLS required on the control and data connections. It makes its own certificate
// authority, which the FTP client trusts for the fixture's lifetime (the checks stay on). The server
// stops with the fixture, and by itself when the test process ends in any way.
//   FtpFixture ftp;
//   if (!ftp.Started()) GTEST_SKIP() << ftp.Error();
#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace mirvalo::test {

class FtpFixture {
public:
  enum class Security { Tls, Plain };
  // How the server checks a file for the client: HASH (SHA-256, in FEAT), XCRC (CRC-32) or not at all.
  enum class Checksum { Hash, Xcrc, None };
  struct Options {
    Security security = Security::Tls;
    // > 0: the server stops reading an upload after that many bytes and leaves its data connection
    // open, so that the client's transfer stalls.
    qint64 stopReadingAfter = 0;
    Checksum checksum = Checksum::Hash;
    // Files of this name are listed (MLSD) one byte larger than they are.
    QString lieAboutSizeOf;
    // The account's permissions as pyftpdlib spells them ("elr": list and read only, so every
    // folder it would make and file it would store is refused); empty: all.
    QString permissions;
    // Commands the server does not know (answered "500 ... not understood"), e.g. "MLSD".
    QStringList refuse;
    // Every LIST answer ends in a line of no known form and one whose name is not UTF-8.
    bool listJunk = false;
  };
  explicit FtpFixture(Security security = Security::Tls, qint64 stopReadingAfter = 0);
  explicit FtpFixture(const Options &options);
  ~FtpFixture();
  FtpFixture(const FtpFixture &) = delete;
  FtpFixture &operator=(const FtpFixture &) = delete;

  bool Started() const { return port_ > 0; }
  // Why the server did not start.
  QString Error() const { return error_; }
  QString Host() const { return QStringLiteral("127.0.0.1"); }
  int Port() const { return port_; }
  QString User() const { return QStringLiteral("sameby"); }
  QString Password() const { return password_; }
  // The certificate authority (PEM) that signed the server's certificate.
  QString CaFile() const;
  // The folder the server serves as its root "/".
  QString Root() const;
  // The commands the server received so far, in order ("PASS ***" for the password).
  QStringList Commands() const;
  void ClearCommands() const;

private:
  TempDir dir_;
  std::unique_ptr<QProcess> server_;
  QString password_;
  QString savedCa_;
  QString error_;
  int port_ = 0;
};

} // namespace mirvalo::test
