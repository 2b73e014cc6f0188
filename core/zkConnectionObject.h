#pragma once
// The connection to the product's file server, which both programs program against: the plan
// backup uploads through it and the file fetcher lists and downloads through it.
//
// The account is the installation's: the server's host name and the user name are settings
// ("FTPHost", "FTPPort", "FTPUserName" under the program's settings key), the password is a secret
// ("FTPPassword", platform/Secrets.h) that is never logged. There is no built-in account. A sameby's
// own server may have a certificate of its own authority, trusted through "HostCAFile".
#include "platform/FtpClient.h"
#include "platform/Property.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TzkConnectionObject : public QObject {
  Q_OBJECT
public:
  explicit TzkConnectionObject(QObject *Owner = nullptr);

  // Where messages go; not owned, may be null (nothing is logged then).
  MIRVALO_PROPERTY(QStringList *, Log, FLog)
  QString CurrentDir() const { return FsCurrentDir; }
  virtual void SetCurrentDir(const QString &Value);
  QString DisplayName() const { return FsDisplayName; }

  virtual bool Connect() = 0;
  virtual bool Connected() = 0;
  // Uploads a local file to a server path relative to the server's root; the base has none.
  virtual bool FilePut(const QString &sFNLocal, const QString &sFNServer);
  virtual QString Site() = 0;

  // Appends the message to Log unless it is for debugging only.
  void DoLog(const QString &sMsg, bool bInDebugOnly = false);
  // Makes the program's own folder the working folder, remembering the current one; UnSet goes back.
  void SystemDirectorySet();
  void SystemDirectoryUnSet();

  // A user or sameby name as one folder of a server path: no "/", "\", control characters, and
  // never "." or "..".
  static QString ServerPathSegment(const QString &sName);

  // Transfer counters for the caller's progress display.
  qint64 DirsToGet = 0, FilesToGet = 0, BytesToGet = 0;
  qint64 DirsGot = 0, FilesGot = 0, BytesGot = 0;

protected:
  QStringList *FLog = nullptr;
  QString FsCurrentDir;
  QString FsDisplayName;
  QString FsSystemDir;
};

class TzkConnectionObjectFTP : public TzkConnectionObject {
  Q_OBJECT
public:
  explicit TzkConnectionObjectFTP(QObject *Owner = nullptr);
  ~TzkConnectionObjectFTP() override;

  // The FTP client: made by CreateControls, or handed in by the owner (who keeps it).
  MIRVALO_PROPERTY(TFtpClient *, FTPClient, FFTPClient)
  void CreateControls();
  void ReleaseControls();

  // Changes the server's folder; a refusal throws EFtpReplyError.
  void SetCurrentDir(const QString &Value) override;
  // Logs in with the installation's account; failures are logged, never thrown.
  bool Connect() override;
  bool Connected() override;
  // Makes the server folders of sFNServer and stores the file as "/" + sFNServer. False for a
  // missing local file or a path without a folder; a failed transfer throws.
  bool FilePut(const QString &sFNLocal, const QString &sFNServer) override;
  QString Site() override;

  // Makes and enters the folders of a server path "a/b/name"; true when the server's folder is
  // then "/a/b" (ignoring case).
  bool ForceServerDirs(const QString &sPath);

  static QString TxtDisplayName() { return QStringLiteral("Videzizoza FTP för Mirvalo"); }
  static QString TxtAccountMissing() {
    return QStringLiteral("Server, användarnamn eller lösenord för Videzizoza FTP för Mirvalo är inte angivet. "
                          "Ange dem i Mirvalo under Inställningar.");
  }
  // A server address as typed: "host" or "host:port" (an IPv6 host in brackets). False, with host
  // and port untouched, for a port that is no number from 1 to 65535.
  static bool HostPortSplit(const QString &text, QString &host, int &port);
  static QString TxtBadPort(const QString &text) {
    return QStringLiteral("Serveradressen \"%1\" har ingen giltig port. Ange servern som namn eller som namn:port "
                          "(till exempel ftp.exempel.se:2121).").arg(text);
  }
  // Settings and secret of the account.
  static QString ValueHost() { return QStringLiteral("FTPHost"); }
  static QString ValuePort() { return QStringLiteral("FTPPort"); }
  static QString ValueUserName() { return QStringLiteral("FTPUserName"); }
  static QString SecretPassword() { return QStringLiteral("FTPPassword"); }

private:
  TFtpClient *FFTPClient = nullptr;
  std::unique_ptr<TFtpClient> FOwnClient;
};
