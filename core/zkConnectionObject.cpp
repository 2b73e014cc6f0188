/*
 * Uploads files to an FTP server with an account read from the program's settings and its secret
 * store. A client must first be made by CreateControls or handed in; Connect then fills in the
 * account and logs in, and FilePut makes the server folders through ForceServerDirs before it
 * stores the data. Client failures outside Connect are thrown on as ENetFailure with readable
 * text, while Connect writes them to the log and reports whether the client is connected.
 */
#include "core/zkConnectionObject.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/zkNetFailure.h"
#include "platform/Secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Runs a client call, its failures (a server's refusal too) worded in the program's language.
template <typename F> auto ftpWorded(F &&call) {
  try {
    return call();
  } catch (const EFtpError &e) {
    throw ENetFailure(zkNetFailureText(e), zkNetFailureDetail(e));
  } catch (const EFtpReplyError &e) {
    throw ENetFailure(zkNetFailureText(e), zkNetFailureDetail(e));
  }
}

}  // namespace

TzkConnectionObject::TzkConnectionObject(QObject *Owner) : QObject(Owner) {}

void TzkConnectionObject::SetCurrentDir(const QString &Value) { FsCurrentDir = Value; }

bool TzkConnectionObject::FilePut(const QString &, const QString &) { return false; }

void TzkConnectionObject::DoLog(const QString &sMsg, bool bInDebugOnly) {
  if (FLog && !bInDebugOnly) FLog->append(sMsg);
}

// The working folder belongs to the whole process, so relative paths everywhere change with it.
// Only one folder is remembered: a second call before SystemDirectoryUnSet would replace it with
// the program's own folder.
void TzkConnectionObject::SystemDirectorySet() {
  FsSystemDir = QDir::currentPath();
  QDir::setCurrent(QCoreApplication::applicationDirPath());
}

void TzkConnectionObject::SystemDirectoryUnSet() {
  if (!FsSystemDir.isEmpty()) QDir::setCurrent(FsSystemDir);
}

QString TzkConnectionObject::ServerPathSegment(const QString &sName) {
  QString s;
  for (const QChar c : sName) {
    const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
                     c.category() == QChar::Other_Format;
    s += bad ? QLatin1Char('_') : c;
  }
  s = s.trimmed();
  // Dots are tested after trimming, so " .. " is caught as well and becomes "_"; a name like "a/b"
  // just becomes "a_b".
  if (s.isEmpty() || std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char('.'); }))
    s = QStringLiteral("_");
  return s;
}

TzkConnectionObjectFTP::TzkConnectionObjectFTP(QObject *Owner) : TzkConnectionObject(Owner) {}

TzkConnectionObjectFTP::~TzkConnectionObjectFTP() = default;

void TzkConnectionObjectFTP::CreateControls() {
  FOwnClient = std::make_unique<TFtpClient>();
  FOwnClient->Passive = true;
  FFTPClient = FOwnClient.get();
}

void TzkConnectionObjectFTP::ReleaseControls() {
  // A client handed in by the owner stays in place; only a pointer to the own client is cleared,
  // before that client is deleted.
  if (FOwnClient && FFTPClient == FOwnClient.get()) FFTPClient = nullptr;
  FOwnClient.reset();
}

void TzkConnectionObjectFTP::SetCurrentDir(const QString &Value) {
  if (!FFTPClient) throw Exception(QStringLiteral("No FTP client"));
  ftpWorded([&] { FFTPClient->ChangeDir(Value); });
  // Reached only when the server accepted the folder.
  FsCurrentDir = Value;
}

bool TzkConnectionObjectFTP::HostPortSplit(const QString &text, QString &host, int &port) {
  const QString t = text.trimmed();
  // The last colon parts host from port: "[::1]:2121" gives host "::1" and port 2121, while "::1"
  // has several colons and no bracket and is taken whole.
  const qsizetype colon = t.lastIndexOf(u':');
  // No colon, or one of a bare IPv6 address: the whole text is the host.
  if (colon < 0 || (!t.startsWith(u'[') && t.indexOf(u':') != colon) || (t.startsWith(u'[') && colon < t.indexOf(u']'))) {
    host = t;
    return true;
  }
  bool ok = false;
  const int p = t.mid(colon + 1).toInt(&ok);
  if (!ok || p < 1 || p > 65535 || colon == 0) return false;
  host = t.left(colon);
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  port = p;
  return true;
}

QString TzkConnectionObjectFTP::Site() {
  return zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), ValueHost(), QString()).trimmed() : QString();
}

bool TzkConnectionObjectFTP::Connect() {
  if (!FFTPClient) throw Exception(QStringLiteral("No FTP client"));
  TFtpClient &c = *FFTPClient;
  c.AutoLogin = true;
  // Set before the split, which leaves the port alone when the address has none.
  c.Port = zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), ValuePort(), 21) : 21;
  // A port typed into the address wins over the stored one.
  if (!HostPortSplit(Site(), c.Host, c.Port)) {
    DoLog(TxtBadPort(Site()));
    return false;
  }
  c.Username = zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), ValueUserName(), QString()) : QString();
  c.Password = SecretGet(SecretPassword());
  c.CaFile = zkDefs ? zkDefs->HostCAFile() : QString();
  c.Passive = true;
  if (c.Host.isEmpty() || c.Username.isEmpty() || c.Password.isEmpty()) {
    DoLog(TxtAccountMissing());
    return false;
  }
  try {
    c.Connect();
    if (Connected()) {
      FsCurrentDir = c.RetrieveCurrentDir();
      FsDisplayName = TxtDisplayName();
    }
  } catch (const Exception &e) {
    for (const QString &line : zkNetFailureLines(e)) DoLog(line);
  }
  // Asked anew, since a failure after the login, such as reading the folder, is logged too but
  // need not end the connection.
  return Connected();
}

bool TzkConnectionObjectFTP::Connected() { return FFTPClient && FFTPClient->Connected(); }

bool TzkConnectionObjectFTP::ForceServerDirs(const QString &sPath) {
  QStringList parts = sPath.split(QLatin1Char('/'));
  // A bare "name" gives one part and is refused; "a/b/name" gives the folder "/a/b".
  if (parts.size() < 2) return false;
  parts.removeLast();
  const QString folder = QLatin1Char('/') + parts.join(QLatin1Char('/'));
  TFtpClient &c = *FFTPClient;
  return ftpWorded([&] {
    if (c.RetrieveCurrentDir().compare(folder, Qt::CaseInsensitive) == 0) return true;
    try {
      c.ChangeDir(QStringLiteral("/"));
      for (const QString &part : parts) {
        c.MakeDir(part);  // refused when it exists: then it is only entered
        c.ChangeDir(part);
      }
    } catch (const EFtpReplyError &) {
      return false;  // a folder that can be neither made nor entered
    }
    return c.RetrieveCurrentDir().compare(folder, Qt::CaseInsensitive) == 0;
  });
}

bool TzkConnectionObjectFTP::FilePut(const QString &sFNLocal, const QString &sFNServer) {
  if (!FFTPClient) throw Exception(QStringLiteral("No FTP client"));
  QFile local(sFNLocal);
  // The file is opened and read whole into memory before the server is touched, so a missing one
  // leaves no new folders behind.
  if (!QFileInfo(sFNLocal).isFile() || !local.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = local.readAll();
  if (!ForceServerDirs(sFNServer)) return false;
  ftpWorded([&] { FFTPClient->Put(data, QLatin1Char('/') + sFNServer); });
  return true;
}
