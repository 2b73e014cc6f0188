#pragma once
// FTP over explicit TLS (AUTH TLS, PROT P) over libcurl, for the plan backup and the file fetcher.
//
// The control and data connections are always encrypted: a server that does not offer TLS is
// refused. The server's certificate is checked against the system's trusted roots and the host
// name. Transfers are passive and binary. One client keeps one logged-in control connection, so
// a folder changed into stays the server's current folder for the next command.
//
// Server replies that refuse a command throw EFtpReplyError (its text and the reply code); a
// connection, TLS or time-out failure throws Exception. The password is never part of a message.
#include "platform/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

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
  // A transfer slower than 1 byte a second for this long is given up.
  int StallTimeoutMs = 120000;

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
