#pragma once
// FTP over explicit TLS (AUTH TLS, PROT P) over libcurl, for the plan backup and the file fetcher.
//
// The control and data connections are always encrypted: a server that does not offer TLS is
// refused. The server's certificate is checked against the system's trusted roots and the host
// name. Transfers are passive and binary. One client keeps one logged-in control connection, so
// a folder changed into stays the server's current folder for the next command.
//
// Server replies that refuse a command throw EFtpReplyError (its text and the reply code); any
// other failure throws EFtpError, whose kind and parts let the caller word it in the user's
// language. The password is never part of a message, nor is a user name in the server's address.
#include "platform/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class TFtpFailure {
  NoServer,       // no host set
  NotConnected,   // a command without a logged-in connection
  BadName,        // a host, account or path that would end a command line, or no file name
  NoTls,          // the server offers no encrypted connection; Detail: its reply or libcurl's
  NotVerified,    // the server's certificate or host name did not check out; Detail: why
  CannotConnect,  // no connection to the server; Detail: why
  NoAnswer,       // the server did not answer a command in time
  Stalled,        // a transfer moved no data for Seconds
  Cancelled,      // the caller's CancelRequested stopped the transfer
  Other,          // anything else; Detail: libcurl's text
};

class EFtpError : public Exception {
public:
  EFtpError(TFtpFailure kind, QString server, QString file, QString detail, int seconds, QString message)
      : Exception(std::move(message)), Kind(kind), Server(std::move(server)), File(std::move(file)),
        Detail(std::move(detail)), Seconds(seconds) {}
  TFtpFailure Kind;
  QString Server;  // host and port as shown to the user, never with an account
  QString File;    // the server path of the transfer, when there is one
  QString Detail;
  int Seconds = 0;
};

class EFtpReplyError : public Exception {
public:
  EFtpReplyError(const QString &text, int code) : Exception(text), code_(code) {}
  // The server's three-digit reply code.
  int ErrorCode() const { return code_; }

private:
  int code_;
};

class TFtpClient {
public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient &) = delete;
  TFtpClient &operator=(const TFtpClient &) = delete;

  QString Host;
  int Port = 21;
  QString Username;
  QString Password;
  bool Passive = true;
  // Log in as part of Connect.
  bool AutoLogin = true;
  int ConnectTimeoutMs = 20000;
  // How long the server may take to answer a command.
  int ReplyTimeoutMs = 60000;
  // A transfer that moves no data for this long is given up (whole seconds, at least one).
  int StallTimeoutMs = 120000;
  // Asked now and then while the client waits for the server, on the calling thread; true stops
  // the transfer (EFtpError Cancelled). The caller may let its windows repaint from here.
  std::function<bool()> CancelRequested;

  // Connects and logs in; throws on failure (see above).
  void Connect();
  void Disconnect();
  bool Connected() const;

  // The server's current folder (PWD).
  QString RetrieveCurrentDir();
  // CWD; a refusal throws EFtpReplyError.
  void ChangeDir(const QString &dir);
  // MKD; false when the server refuses (for example because the folder exists).
  bool MakeDir(const QString &dir);
  // Stores data as the server file path (STOR, replacing a file of that name); a path that starts
  // with "/" is taken from the server's root.
  void Put(const QByteArray &data, const QString &serverPath);

  // The server as messages name it: host, and the port when not 21; no account.
  QString ServerName() const;

  // The last reply of the server: code and text.
  int LastReplyCode() const;
  QString LastReplyText() const;

  // For tests only: trust the certificate authorities of this PEM file instead of the system's
  // roots (the checks themselves stay on). Empty: the system's roots.
  static void SetTrustedCaFile(const QString &file);
  static QString TrustedCaFile();

private:
  struct Private;
  std::unique_ptr<Private> d_;
};
