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
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum class TFtpFailure {
  NoServer,       // no host set
  NotConnected,   // a command without a logged-in connection
  BadName,        // a host, account or path that would end a command line, or no file name
  NoTls,          // the server offers no encrypted connection; Detail: its reply or libcurl's
  NotVerified,    // the server's certificate or host name did not check out; Detail: why
  CannotConnect,  // no connection to the server; Detail: why
  NoAnswer,       // the server did not answer a command in time
  Stalled,        // a transfer moved no data for Seconds
  NoListing,      // the server refuses both listing commands (MLSD, LIST); Detail: its last reply
  LocalFile,      // the local copy of File could not be written or read; Detail: why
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
  EFtpReplyError(const QString &text, int code, QString command = {}, QString server = {})
      : Exception(text), code_(code), command_(std::move(command)), server_(std::move(server)) {}
  // The server's three-digit reply code.
  int ErrorCode() const { return code_; }
  // The command line the server refused ("PASS" alone for the password); empty when unknown.
  QString Command() const { return command_; }
  // The server as messages name it (TFtpClient::ServerName).
  QString Server() const { return server_; }

private:
  int code_;
  QString command_;
  QString server_;
};

// One entry of a folder listing: machine-readable (MLSD, RFC 3659), or read from LIST's lines.
struct TFtpListEntry {
  enum class Kind { File, Dir, Other };
  Kind Type = Kind::Other;
  // Decoded in the character set of the entry's "charset" fact, else as UTF-8.
  QString Name;
  qint64 Size = 0;
  // UTC; invalid when the server gave no time.
  QDateTime Modified;
};

// What a server-side check of a file against a local copy found.
enum class TFtpChecksum {
  Same,       // the server's checksum of the whole file equals the local file's
  Different,
  NotOffered  // the server offers neither HASH (SHA-256) nor XCRC
};

class TFtpClient {
public:
  TFtpClient();
  ~TFtpClient();
  Q_DISABLE_COPY(TFtpClient)

  QString Host;
  int Port = 21;
  QString Username;
  QString Password;
  bool Passive = true;
  // A PEM file of certificate authorities trusted for this server besides the system's roots: a
  // server whose certificate its owner signed. Empty: the system's roots alone.
  QString CaFile;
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
  // Download progress, on the calling thread: OnWorkBegin when the transfer starts,
  // OnWork now and then with the bytes so far (the caller may let its windows repaint from here),
  // OnWorkEnd when the whole file is written.
  std::function<void()> OnWorkBegin;
  std::function<void(qint64 Done)> OnWork;
  std::function<void()> OnWorkEnd;
  // Called once when a command finds the logged-in control connection gone; the caller may
  // connect again from here.
  std::function<void()> OnDisconnected;
  // The server's texts at a successful connect: its greeting, then its reply to the login.
  std::function<void(const QString &Text)> OnBanner;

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

  // The server's features (FEAT), one line each without the leading blank; asked once per login.
  QStringList Features();
  // The current folder's listing without "." and "..": MLSD, or LIST's lines on a server that does
  // not know MLSD. A server that knows neither throws EFtpError NoListing.
  std::vector<TFtpListEntry> List();
  // The lines of the last List that could not be read and were left out (LIST only).
  int ListLeftOut() const;
  // Downloads a server file (a name in the current folder, or a path from "/") in binary into
  // localPath, which is written anew. A failure leaves what was written so far.
  void Get(const QString &serverFile, const QString &localPath);
  // Stops a running download or listing at its next progress call (EFtpError Cancelled); the
  // request is cleared when the next transfer starts.
  void Abort();
  // Compares a server file's checksum, computed by the server over the whole file, with the
  // local file's: SHA-256 by HASH when FEAT offers it, else CRC-32 by XCRC when the server knows it.
  TFtpChecksum VerifyFile(const QString &localPath, const QString &serverFile);

  // The entries of an MLSD listing: the facts before the first blank of a line, the name after it.
  static std::vector<TFtpListEntry> ParseListing(const QByteArray &listing);
  // The entries of a LIST listing in the Unix ("ls -l") or the DOS form; a line of neither form, or
  // not in UTF-8 (its name could not be asked for again), is left out, logged and counted in
  // leftOut. Times without a year are the last such day up to tomorrow, read as UTC.
  static std::vector<TFtpListEntry> ParseDirListing(const QByteArray &listing, const QDate &today,
                                                    int *leftOut = nullptr);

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
  // Notes a control connection that a transfer found gone, and tells OnDisconnected once.
  void afterTransfer();
  struct Private;
  std::unique_ptr<Private> d_;
};
