/*
 * Talks to Dropbox over its HTTP API: signs in, reads account data, lists folders, and transfers,
 * moves, copies, deletes and shares files. A call is described by a Call and sent by Send, which
 * signs in first when no token is held; Request adds one repeat after a 401 and turns failures
 * into exceptions, while UploadChunked uses Send directly because it handles refusals itself.
 * Answers become TDFileInfo objects owned by the listings in FFindCache, or by FDeltaList for
 * changes, so callers hold plain pointers that end with their listing. Progress callbacks may
 * cancel a transfer through FUserCancelled, which the transfer methods reset at their start.
 */
#include "fetcher/Dropbox2.h"

#include "core/zkNetFailure.h"
#include "platform/DesktopOpen.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/LoopbackRedirect.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace {

constexpr qint64 kPiece = 1024 * 1024;
// JSON answers; file contents go straight into their stream.
constexpr qint64 kMaxAnswer = 64ll * 1024 * 1024;

// Text that does not parse, or parses to something other than an object, gives an empty object, so
// lookups in it yield empty strings, 0 or false. Callers who must tell that apart from a real
// empty object pass isObject.
QJsonObject jsonObject(const QByteArray &body, bool *isObject = nullptr) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (isObject) *isObject = err.error == QJsonParseError::NoError && doc.isObject();
  return doc.object();
}

// The compact form has no line breaks, which JsonHeaderText relies on for a header value.
QByteArray jsonBody(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Without padding the result can stand in a URL as it is: 32 bytes give 43 characters, 16 bytes
// give 22.
QString base64Url(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Drawn from the system's generator, not a seeded one, since the results serve as OAuth nonce,
// state and code verifier.
QByteArray randomBytes(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
  return b;
}

// Values of secrets in a logged text: form and query fields, JSON token keys, the header.
QByteArray masked(QByteArray text) {
  // The lookbehind keeps longer names that merely end in one of these, such as error_code=5,
  // unmasked. A value runs up to the next & or white space, so a=1&code=xyz&b=2 becomes
  // a=1&code=***&b=2.
  static const QRegularExpression field(
      QStringLiteral("(?<![A-Za-z_])(client_secret|code|code_verifier|access_token|refresh_token|oauth_token|"
                     "oauth_signature)=[^&\\s]*"));
  static const QRegularExpression json(QStringLiteral("\"(access_token|refresh_token)\"\\s*:\\s*\"[^\"]*\""));
  QString s = QString::fromUtf8(text);
  s.replace(field, QStringLiteral("\\1=***"));
  s.replace(json, QStringLiteral("\"\\1\": \"***\""));
  return s.toUtf8();
}

QByteArray loggedBody(const QByteArray &contentType, const QByteArray &body) {
  if (body.isEmpty()) return {};
  // File contents and bodies above 4096 bytes are logged by size alone, as in [5000 bytes]; a text
  // of exactly 4096 bytes is still written out.
  if (contentType.startsWith("application/octet-stream") || body.size() > 4096)
    return "[" + QByteArray::number(body.size()) + " bytes]";
  return masked(body);
}

// Reads Count bytes of the stream from Offset, 1 MiB at a time.
QByteArray readAt(QIODevice *stream, qint64 offset, qint64 count) {
  if (!stream->seek(offset)) throw Exception(QStringLiteral("The stream can not be read at %1").arg(offset));
  QByteArray out(count, Qt::Uninitialized);
  // A device may deliver less than asked for, so the loop goes on until count bytes are there; 0
  // or an error before that raises instead of returning a short block. A count of 0 reads nothing
  // and gives an empty array.
  for (qint64 done = 0; done < count;) {
    const qint64 n = stream->read(out.data() + done, std::min(kPiece, count - done));
    if (n <= 0) throw Exception(QStringLiteral("The stream ended before %1 bytes").arg(offset + count));
    done += n;
  }
  return out;
}

// The service names the root folder by an empty path, not by "/". A missing leading slash is
// added: "maps" becomes "/maps".
QString normalisedPath(const QString &path) {
  if (path == QLatin1String("/")) return {};
  if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) return QLatin1Char('/') + path;
  return path;
}

// Shared by the plain upload and the finish step of the chunked one, so both replace an existing
// file at the path instead of storing a renamed copy.
QJsonObject commitArg(const QString &path) {
  return QJsonObject{{"path", path}, {"mode", "overwrite"}, {"autorename", false}, {"mute", false}};
}

}  // namespace

// ---------------------------------------------------------------- routines

QString URLFileName(const QString &Text) {
  // "/maps/a.shp" gives "a.shp", a text ending in a slash gives an empty name, and a text without
  // a slash is returned whole.
  const qsizetype i = Text.lastIndexOf(QLatin1Char('/'));
  return i < 0 ? Text : Text.mid(i + 1);
}

// Keeps the trailing slash, so URLPath and URLFileName of a text joined together give the text
// again; Rename builds its target on that.
QString URLPath(const QString &Text) {
  const qsizetype i = Text.lastIndexOf(QLatin1Char('/'));
  return i < 0 ? QString() : Text.left(i + 1);
}

namespace {
// The three numbers of "yyyy-mm-dd" or "yyyymmdd" (width 4, "-"), or of "hh:mm:ss" or "hhmmss"
// (width 2, ":"); false when the text is too short to hold them.
bool isoFields(const QString &Text, int width, QChar separator, int &first, int &second, int &third) {
  // The shortest accepted text is the form without separators: 8 characters for a date, 6 for a
  // time.
  if (Text.size() < width + 4) return false;
  const bool separated = Text[width] == separator;
  // Only the first separator is tested, and the third field is placed accordingly. "2024-03-15"
  // has at = 5 and takes 03 from 5 and 15 from 8; "20240315" has at = 4 and takes them from 4 and
  // 6. A field that is no number reads as 0.
  const int at = separated ? width + 1 : width;
  first = Text.mid(0, width).toInt();
  second = Text.mid(at, 2).toInt();
  third = Text.mid(at + (separated ? 3 : 2), 2).toInt();
  return true;
}
} // namespace

// Gives 0 for a text that is too short and for a day that does not exist, such as 2023-02-30.
TDateTime ISODateToDate(const QString &Text) {
  int y = 0, m = 0, d = 0;
  if (!isoFields(Text, 4, QLatin1Char('-'), y, m, d)) return 0;
  const QDate date(y, m, d);
  return date.isValid() ? zkDateTime::FromQt(date, QTime(0, 0)) : 0;
}

// The result is a fraction of a day: 06:00:00 is 21600 / 86400 = 0.25. Text after the seconds,
// such as a closing Z, is ignored, so no time zone shift takes place. An hour, minute or second
// out of range gives 0.
TDateTime ISOTimeToTime(const QString &Text) {
  int h = 0, m = 0, s = 0;
  if (!isoFields(Text, 2, QLatin1Char(':'), h, m, s)) return 0;
  if (h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return 0;
  return (h * 3600 + m * 60 + s) / 86400.0;
}

// With a T the date and the time are read separately and added, so "2024-03-15T12:00:00Z" is that
// day plus 0.5, and a part that can not be read adds 0. Without a T the length alone decides: 8 or
// 10 characters are taken as a date, others as a time.
TDateTime ISODateTimeToDateTime(const QString &Text) {
  if (Text.isEmpty()) return 0;
  const qsizetype t = Text.indexOf(QLatin1Char('T'));
  if (t >= 0) return ISODateToDate(Text.left(t)) + ISOTimeToTime(Text.mid(t + 1));
  if (Text.size() == 8 || Text.size() == 10) return ISODateToDate(Text);
  return ISOTimeToTime(Text);
}

QByteArray JsonHeaderText(const QJsonObject &Object) {
  // Structural characters are ASCII, so every other one stands inside a string.
  const QString text = QString::fromUtf8(jsonBody(Object));
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() < 0x80) out += char(c.unicode());
    else out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
  }
  return out;
}

// Leaves only the unreserved characters of OAuth 1 as they are and writes the rest as upper-case
// hex, a space as %20 and é in UTF-8 as %C3%A9. The signature is computed over this exact form, so
// the set and the letter case must stay.
QByteArray PercentEncode(const QByteArray &Bytes) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  for (const char ch : Bytes) {
    // char may be signed; without the conversion a byte such as 0xC3 would be negative and c >> 4
    // would index before the table.
    const auto c = uchar(ch);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

QByteArray EncodeOAuthParam(const QString &Text) { return PercentEncode(Text.toUtf8()); }

QString OAuthTimestamp() { return QString::number(QDateTime::currentSecsSinceEpoch()); }

// 16 random bytes give 32 hexadecimal digits.
QString OAuthNonce() { return QString::fromLatin1(randomBytes(16).toHex().toUpper()); }

// Returns the raw 20-byte digest, not hex text; Authorize puts it into Base64 itself.
QByteArray HMACSHA1(const QByteArray &Text, const QByteArray &Key) {
  return QMessageAuthenticationCode::hash(Text, Key, QCryptographicHash::Sha1);
}

// The list owns the new info. The returned pointer stays good while the list grows or is sorted,
// since only the unique_ptrs move, not the objects they hold.
TDFileInfo *NewFileInfo(const QJsonObject &Object, TDFileInfoList *List) {
  auto info = std::make_unique<TDFileInfo>();
  info->ParseJSON(Object);
  info->FList = List;
  TDFileInfo *p = info.get();
  List->push_back(std::move(info));
  return p;
}

// Folders come before files, and within each group names compare without regard to case. Entries
// that tie are not less than each other in either direction, as sorting requires.
bool CompareFileInfo(const std::unique_ptr<TDFileInfo> &A, const std::unique_ptr<TDFileInfo> &B) {
  if (A->IsDir() != B->IsDir()) return A->IsDir();
  return URLFileName(A->Path()).compare(URLFileName(B->Path()), Qt::CaseInsensitive) < 0;
}

void TDFileInfo::ParseJSON(const QByteArray &Json) { ParseJSON(jsonObject(Json)); }

// Size, path, flags, revision and both times are reset first, so that a key missing from the
// answer does not leave the value of an earlier parse. The name and the id stay until an answer
// brings new ones.
void TDFileInfo::ParseJSON(const QJsonObject &Object) {
  FSize = 0;
  FPath.clear();
  FIsDir = FIsDeleted = false;
  FRevision.clear();
  FModified = FClientModified = 0;
  for (auto it = Object.begin(); it != Object.end(); ++it) {
    const QString key = it.key();
    const QJsonValue v = it.value();
    // A tag other than these two, and an object with no tag at all, counts as an existing file;
    // CreateFolder adds the tag for this reason.
    if (key == QLatin1String(".tag")) {
      FIsDeleted = v.toString() == QLatin1String("deleted");
      FIsDir = v.toString() == QLatin1String("folder");
    } else if (key == QLatin1String("server_modified")) {
      FModified = ISODateTimeToDateTime(v.toString());
    } else if (key == QLatin1String("path_lower")) {
      // The stored path is the service's lower-case one, so names cut from it, as in
      // CompareFileInfo, are lower-case too.
      FPath = v.toString();
    } else if (key == QLatin1String("rev")) {
      FRevision = v.toString();
    } else if (key == QLatin1String("size")) {
      bool ok = false;
      // The size is accepted as a JSON number or as digits in a string; a string that is no number
      // gives 0.
      const qint64 n = v.isDouble() ? qint64(v.toDouble()) : v.toString().toLongLong(&ok);
      FSize = v.isDouble() || ok ? n : 0;
    } else if (key == QLatin1String("client_modified")) {
      FClientModified = ISODateTimeToDateTime(v.toString());
    } else if (key == QLatin1String("name")) {
      FName = v.toString();
    } else if (key == QLatin1String("id")) {
      FID = v.toString();
    }
  }
}

// ---------------------------------------------------------------- client

struct TDropbox::Call {
  // Sink is not a parameter: DownloadByPathName sets it afterwards, and the other calls leave it
  // empty so that the answer is collected in the response's body.
  Call(Host where, QString path, QByteArray body, QByteArray contentType, QByteArray arg)
      : Where(where), Path(std::move(path)), Body(std::move(body)), ContentType(std::move(contentType)), Arg(std::move(arg)) {}
  Host Where = Host::Api;
  QString Path;
  QByteArray Body;
  QByteArray ContentType;
  QByteArray Arg;  // the Dropbox-API-Arg header, when not empty
  // Where a file's bytes go as they come (on the transfer's thread); none: into the answer.
  std::function<bool(const char *, qint64)> Sink;
};

TDropbox::TDropbox() = default;

TDropbox::~TDropbox() = default;

// A new name closes the old file first, and a blank one ends logging. When the file can not be
// opened FLogFile stays null, which LogTraffic takes as logging being off, so a failing log does
// not stop the client.
void TDropbox::SetLogFileName(const QString &Value) {
  if (Value == FLogFileName) return;
  FLogFileName = Value;
  FLogFile.reset();
  if (Value.trimmed().isEmpty()) return;
  FLogFile = std::make_unique<QFile>(Value);
  // Append keeps the entries of earlier runs. Access is then limited to the file's owner, since
  // the entries hold account data and file paths.
  if (!FLogFile->open(QIODevice::WriteOnly | QIODevice::Append)) FLogFile.reset();
  else FLogFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TDropbox::LogTraffic(const Call &C, const QUrl &Url, const THttpResponse &Response) {
  if (!FLogFile) return;
  // The address is masked as well as the bodies, because the OAuth 1 exchange carries its token
  // and signature in the query.
  QByteArray s = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + " POST " +
                 masked(Url.toEncoded()) + "\n";
  // A fixed text stands here in place of the token that was sent.
  s += "Authorization: Bearer ***\n";
  if (!C.ContentType.isEmpty()) s += "Content-Type: " + C.ContentType + "\n";
  if (!C.Arg.isEmpty()) s += "Dropbox-API-Arg: " + masked(C.Arg) + "\n";
  const QByteArray sent = loggedBody(C.ContentType, C.Body);
  if (!sent.isEmpty()) s += sent + "\n";
  s += "-> " + QByteArray::number(Response.Status);
  if (!Response.Ok && !Response.Error.isEmpty()) s += " " + Response.Error.toUtf8();
  s += "\n";
  const QByteArray got = loggedBody(Response.ContentType, Response.Body);
  if (!got.isEmpty()) s += got + "\n";
  FLogFile->write(s + "\n");
  // Written through after each exchange, so the last one is in the file even if the program ends
  // abruptly.
  FLogFile->flush();
}

// Tokens and secrets go to these addresses, so plain http is accepted only for the local machine;
// any other base address raises before something is sent.
QUrl TDropbox::Address(const QUrl &Base, const QString &Path) const {
  const QString scheme = Base.scheme().toLower();
  if (!Base.isValid() || Base.host().isEmpty() ||
      !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && HttpIsLoopback(Base))))
    throw Exception(QStringLiteral("The cloud storage service's address must be an https address: %1")
                        .arg(HttpDisplayUrl(Base)));
  QUrl url = Base;
  // A base address may have a path of its own, with or without a closing slash: "/proxy/" and
  // "/2/files/move" give "/proxy/2/files/move". Path must therefore begin with a slash.
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + Path);
  return url;
}

// Passes transfer progress on to the owner's callbacks and returns true when one of them asks to
// stop.
bool TDropbox::Progress(qint64 Sent, qint64 SendTotal, qint64 Received, qint64 ReceiveTotal) {
  bool cancel = false;
  if (SendTotal > 0 && OnUploadProgress) {
    // During a chunked upload the bytes of earlier chunks are added, so the owner sees one rising
    // count: with 4 MiB of 10 taken and 1 MiB of the current chunk sent, it reports 5 of 10. The
    // total above 0 is what marks such an upload, and it also keeps the small answers to chunks
    // from being reported as downloads.
    if (FChunkedUploadTotal > 0) OnUploadProgress(this, FChunkedUploadCount + Sent, FChunkedUploadTotal, cancel);
    else OnUploadProgress(this, Sent, SendTotal, cancel);
  } else if (ReceiveTotal > 0 && OnDownloadProgress && FChunkedUploadTotal == 0) {
    OnDownloadProgress(this, Received, ReceiveTotal, cancel);
  }
  // Remembered beyond this request, so that the callers can report a stop by the user instead of
  // the transport error it causes.
  if (cancel) FUserCancelled = true;
  return cancel;
}

THttpResponse TDropbox::Send(const Call &C) {
  // An empty token means not signed in. Code that meets a 401 clears the token and sends again,
  // which leads back here.
  if (FAccessToken.isEmpty()) Authorize();
  THttpRequest req;
  req.Url = Address(C.Where == Host::Api ? FApiHost : FContentHost, C.Path);
  req.ConnectTimeoutMs = 15000;
  req.TimeoutMs = 0;
  req.StallTimeoutMs = 30000;
  req.MaxRedirects = 2;
  req.MaxBytes = kMaxAnswer;
  req.Headers.append({"Authorization", "Bearer " + FAccessToken.toUtf8()});
  if (!C.Arg.isEmpty()) req.Headers.append({"Dropbox-API-Arg", C.Arg});
  req.OnProgress = [this](qint64 s, qint64 st, qint64 r, qint64 rt) { return Progress(s, st, r, rt); };
  req.OnData = C.Sink;
  const THttpResponse r = HttpPostWaiting(req, C.Body, C.ContentType);
  // Logged before the caller judges the answer, so failed exchanges are in the log too.
  LogTraffic(C, req.Url, r);
  return r;
}

// Does not return; callers write nothing after it and rely on the exception to leave their loops.
void TDropbox::RaiseHttpError(const THttpResponse &Response, const QUrl &Url) {
  throw ENetFailure(zkNetFailureText(Response, Url), zkNetFailureDetail(Response));
}

// Prefers the service's own summary of the error and falls back to the raw body. Like
// RaiseHttpError it does not return.
void TDropbox::RaiseAPIError(const QByteArray &Msg) {
  const QJsonObject o = jsonObject(Msg);
  if (o.contains(QLatin1String("error_summary"))) throw Exception(o.value(QLatin1String("error_summary")).toString());
  throw Exception(QString::fromUtf8(Msg));
}

// Sends a call and returns its answer when it succeeded. The loop runs at most twice, since only
// the first 401 continues it.
THttpResponse TDropbox::Request(const Call &C, bool b409Raises) {
  for (int attempt = 0;; ++attempt) {
    THttpResponse r = Send(C);
    if (r.Ok) return r;
    // A transfer the user stopped is told as stopped, not by the transport's words.
    if (r.Cancelled && FUserCancelled) throw Exception(TxtCancelled());
    // The token has expired or was withdrawn: with it cleared the next Send signs in anew. A
    // second 401 is raised as an HTTP error below.
    if (r.Status == 401 && attempt == 0) {
      FAccessToken.clear();
      continue;
    }
    // The API reports its own refusals, such as a path that does not exist, with status 409 and a
    // JSON body. A caller that passes b409Raises as false gets that answer back to judge itself.
    if (r.Status == 409) {
      if (!b409Raises) return r;
      RaiseAPIError(r.Body);
    }
    RaiseHttpError(r, Address(C.Where == Host::Api ? FApiHost : FContentHost, C.Path));
  }
}

QJsonObject TDropbox::RequestJson(const QString &Path, const QJsonObject &Body) {
  // A call without arguments must send the JSON value null, not an empty object, so an empty Body
  // is turned into it.
  Call c{Host::Api, Path, Body.isEmpty() ? QByteArray("null") : jsonBody(Body), "application/json; charset=utf-8", {}};
  const THttpResponse r = Request(c);
  return r.Status == 200 ? jsonObject(r.Body) : QJsonObject();
}

// Gives a single result a listing of its own. The client then owns it like the entries of
// FindFirst, FindClose on it frees it, and FindNext from it finds no further entry.
TDFileInfo *TDropbox::NewInfo(const QJsonObject &Object) {
  FFindCache.push_back(std::make_unique<TDFileInfoList>());
  return NewFileInfo(Object, FFindCache.back().get());
}

// ---------------------------------------------------------------- authorisation

void TDropbox::Authorize() {
  // Gets a new access token, by exchanging an OAuth 1 token when one is set, otherwise or when
  // that yields none by letting the user consent in the browser. The old token is dropped first,
  // so a failure leaves the client signed out.
  FAccessToken.clear();
  QString token;
  if (!FOAuth1Token.isEmpty() && !FOAuth1TokenSecret.isEmpty()) {
    const QUrl url = Address(FApiHost, QStringLiteral("/1/oauth2/token_from_oauth1"));
    // The parameters stand in alphabetical order, as an OAuth 1 signature demands. The same string
    // is signed and then sent, so a new parameter must go in at its sorted place.
    const QByteArray params = "oauth_consumer_key=" + EncodeOAuthParam(FClientID) + "&oauth_nonce=" +
                              EncodeOAuthParam(OAuthNonce()) + "&oauth_signature_method=HMAC-SHA1" +
                              "&oauth_timestamp=" + OAuthTimestamp().toLatin1() + "&oauth_token=" +
                              EncodeOAuthParam(FOAuth1Token) + "&oauth_version=1.0";
    // The parameter string is encoded a second time as a whole: its = becomes %3D and a %2F within
    // a value becomes %252F.
    const QByteArray base = "POST&" + EncodeOAuthParam(QString::fromUtf8(url.toEncoded())) + "&" +
                            EncodeOAuthParam(QString::fromLatin1(params));
    // Both secrets are encoded before they are joined, so the & between them is the only one in
    // the key.
    const QByteArray key = EncodeOAuthParam(FClientSecret) + "&" + EncodeOAuthParam(FOAuth1TokenSecret);
    const QByteArray signature = HMACSHA1(base, key).toBase64();
    THttpRequest req;
    // Built from encoded text to keep the escapes exactly as they were signed. The Base64
    // signature may contain +, / and =, so it is encoded as well.
    req.Url = QUrl::fromEncoded(url.toEncoded() + "?" + params + "&oauth_signature=" +
                                EncodeOAuthParam(QString::fromLatin1(signature)));
    req.MaxRedirects = 0;
    const THttpResponse r = HttpPostWaiting(req, {}, "application/x-www-form-urlencoded");
    LogTraffic(Call{Host::Api, url.path(), {}, "application/x-www-form-urlencoded", {}}, req.Url, r);
    // A refused exchange ends the sign-in here; only an accepted one that brought no token goes on
    // to the browser.
    if (!r.Ok) RaiseHttpError(r, url);
    if (r.Status == 200) token = jsonObject(r.Body).value(QLatin1String("access_token")).toString();
  }
  if (token.isEmpty()) {
    if (FClientID.isEmpty()) throw Exception(TxtAuthorizationFailed());
    // The listener has to run before the page is opened, since its address is part of the request.
    TLoopbackRedirect redirect;
    if (!redirect.Listen()) throw Exception(TxtAuthorizationFailed());
    const QString redirectUri = redirect.RedirectUrl().toString();
    // The browser carries only the SHA-256 hash of the verifier; the verifier itself goes out with
    // the code later, which proves that both requests come from the same client.
    QString verifier = base64Url(randomBytes(32));
    const QString state = base64Url(randomBytes(16));
    const QString challenge = base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    QUrl page = Address(FAuthHost, QStringLiteral("/1/oauth2/authorize"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), FClientID);
    q.addQueryItem(QStringLiteral("disable_signup"), QStringLiteral("true"));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("code_challenge"), challenge);
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    page.setQuery(q);
    if (!DesktopOpenUrl(page)) throw Exception(TxtAuthorizationFailed());
    QString code;
    redirect.Wait(AuthorizationTimeoutMs, [&](const QUrlQuery &answer) {
      // Only the visit this flow started: its state, and a code.
      if (answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) return false;
      code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
      return !code.isEmpty();
    });
    // Still empty when the wait ended without a visit that was accepted, for instance because the
    // user closed the page.
    if (code.isEmpty()) throw Exception(TxtAuthorizationFailed());

    THttpRequest req;
    req.Url = Address(FApiHost, QStringLiteral("/1/oauth2/token"));
    req.MaxRedirects = 0;
    QList<THttpFormField> fields{{QStringLiteral("client_id"), FClientID.toUtf8()}};
    // An application registered without a secret relies on the code verifier alone.
    if (!FClientSecret.isEmpty()) fields.append({QStringLiteral("client_secret"), FClientSecret.toUtf8()});
    fields.append({QStringLiteral("code"), code.toUtf8()});
    fields.append({QStringLiteral("grant_type"), "authorization_code"});
    // Must be the same text as in the page's address, or the service refuses the code.
    fields.append({QStringLiteral("redirect_uri"), redirectUri.toUtf8()});
    fields.append({QStringLiteral("code_verifier"), verifier.toUtf8()});
    const THttpResponse r = HttpPostFormWaiting(req, fields);
    // This Call serves the log only; the request was already sent from the fields.
    LogTraffic(Call{Host::Api, req.Url.path(), HttpFormEncode(fields), "application/x-www-form-urlencoded", {}},
               req.Url, r);
    // A failure here is not raised by itself but leaves the token empty, which the check below
    // reports as a failed authorisation.
    if (r.Ok && r.Status == 200) token = jsonObject(r.Body).value(QLatin1String("access_token")).toString();
  }
  if (token.isEmpty()) throw Exception(TxtAuthorizationFailed());
  FAccessToken = token;
  if (OnAccessTokenReceived) OnAccessTokenReceived(token);
}

// ---------------------------------------------------------------- account

void TDropbox::GetAccountInfo() {
  // Cleared before the request, so a failure does not leave the data of an earlier account. An
  // empty FAccountID is also what makes the getters below fetch.
  for (QString *s : {&FRefLink, &FDispName, &FGivenName, &FSurname, &FFamiliarName, &FAccountID, &FCountry, &FLocale,
                     &FAccountType, &FEMail, &FTeamID, &FTeamName})
    s->clear();
  FIsPaired = false;
  const Call c{Host::Api, QStringLiteral("/2/users/get_current_account"), "null", "application/json; charset=utf-8", {}};
  // A 409 is returned instead of raised and leaves the fields empty.
  const THttpResponse r = Request(c, false);
  if (r.Status != 200) return;
  const QJsonObject o = jsonObject(r.Body);
  const QJsonObject name = o.value(QLatin1String("name")).toObject();
  FRefLink = o.value(QLatin1String("referral_link")).toString();
  FDispName = name.value(QLatin1String("display_name")).toString();
  FGivenName = name.value(QLatin1String("given_name")).toString();
  FSurname = name.value(QLatin1String("surname")).toString();
  FFamiliarName = name.value(QLatin1String("familiar_name")).toString();
  FAccountID = o.value(QLatin1String("account_id")).toString();
  FCountry = o.value(QLatin1String("country")).toString();
  FLocale = o.value(QLatin1String("locale")).toString();
  FAccountType = o.value(QLatin1String("account_type")).toObject().value(QLatin1String(".tag")).toString();
  FEMail = o.value(QLatin1String("email")).toString();
  FIsPaired = o.value(QLatin1String("is_paired")).toBool();
  const QJsonObject team = o.value(QLatin1String("team")).toObject();
  FTeamID = team.value(QLatin1String("id")).toString();
  FTeamName = team.value(QLatin1String("name")).toString();
}

// Defines a getter that fetches the account on first use and answers from the fields afterwards.
// The return type follows the field, text or bool. As long as no account id has arrived, each call
// asks the service again.
#define ACCOUNT_FIELD(getter, field)                                                                       \
  decltype(TDropbox::field) TDropbox::getter() {                                                           \
    if (FAccountID.isEmpty()) GetAccountInfo();                                                            \
    return field;                                                                                          \
  }
ACCOUNT_FIELD(GetAccountID, FAccountID)
ACCOUNT_FIELD(GetDisplayName, FDispName)
ACCOUNT_FIELD(GetGivenName, FGivenName)
ACCOUNT_FIELD(GetSurname, FSurname)
ACCOUNT_FIELD(GetFamiliarName, FFamiliarName)
ACCOUNT_FIELD(GetEMail, FEMail)
ACCOUNT_FIELD(GetCountry, FCountry)
ACCOUNT_FIELD(GetLocale, FLocale)
ACCOUNT_FIELD(GetAccountType, FAccountType)
ACCOUNT_FIELD(GetIsPaired, FIsPaired)
ACCOUNT_FIELD(GetReferralLink, FRefLink)
ACCOUNT_FIELD(GetTeamID, FTeamID)
ACCOUNT_FIELD(GetTeamName, FTeamName)
#undef ACCOUNT_FIELD

void TDropbox::GetSpaceUsage() {
  FUsed = FUsedByTeam = FAllocated = 0;
  const QJsonObject o = RequestJson(QStringLiteral("/2/users/get_space_usage"), {});
  // The numbers arrive as doubles, which hold byte counts exactly up to 2^53.
  FUsed = qint64(o.value(QLatin1String("used")).toDouble());
  const QJsonObject a = o.value(QLatin1String("allocation")).toObject();
  FAllocated = qint64(a.value(QLatin1String("allocated")).toDouble());
  FUsedByTeam = qint64(a.value(QLatin1String("used")).toDouble());
}

// An allocation of 0 stands for not fetched yet, here and in the two getters below. Once fetched,
// the figures stay as they are until GetSpaceUsage is called again, also after an upload.
qint64 TDropbox::GetUsed() {
  if (FAllocated == 0) GetSpaceUsage();
  return FUsed;
}

qint64 TDropbox::GetUsedByTeam() {
  if (FAllocated == 0) GetSpaceUsage();
  return FUsedByTeam;
}

qint64 TDropbox::GetAllocated() {
  if (FAllocated == 0) GetSpaceUsage();
  return FAllocated;
}

// ---------------------------------------------------------------- listing

int TDropbox::FindFirst(TDFileInfo *&FileInfo, const QString &Path) {
  FileInfo = nullptr;
  auto list = std::make_unique<TDFileInfoList>();
  QJsonObject page = RequestJson(QStringLiteral("/2/files/list_folder"), {{"path", normalisedPath(Path)}});
  for (;;) {
    for (const QJsonValue &e : page.value(QLatin1String("entries")).toArray()) NewFileInfo(e.toObject(), list.get());
    if (!page.value(QLatin1String("has_more")).toBool()) break;
    // Each further page is asked for with the cursor of the page before.
    page = RequestJson(QStringLiteral("/2/files/list_folder/continue"),
                       {{"cursor", page.value(QLatin1String("cursor")).toString()}});
  }
  // Sorted only once all pages are in, since the order must hold across them; entries that compare
  // equal keep the order in which the service sent them.
  std::stable_sort(list->begin(), list->end(), CompareFileInfo);
  if (list->empty()) return -1;
  FileInfo = list->front().get();
  // Kept only when there is an entry to return, because FindNext and FindClose find a listing
  // through one of its entries.
  FFindCache.push_back(std::move(list));
  return 0;
}

int TDropbox::FindNext(TDFileInfo *&FileInfo) {
  // Looked up by address among the open listings: an object of a closed listing is gone and is
  // never read.
  for (const auto &list : FFindCache)
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i].get() == FileInfo) {
        // At the end FileInfo keeps pointing to the last entry, so the caller can still hand it to
        // FindClose.
        if (i + 1 == list->size()) return -1;
        FileInfo = (*list)[i + 1].get();
        return 0;
      }
  throw Exception(TxtNoSuchFileInfo());
}

void TDropbox::FindClose(TDFileInfo *FileInfo) {
  // Any entry of a listing closes all of it, and every pointer into it ends with it. A pointer
  // that belongs to no open listing is ignored.
  for (auto it = FFindCache.begin(); it != FFindCache.end(); ++it)
    for (const auto &e : **it)
      if (e.get() == FileInfo) {
        // The erase invalidates the iterators of both loops, so the method must leave at once.
        FFindCache.erase(it);
        return;
      }
}

// Also ends the infos that uploads, moves, copies and the like returned, since NewInfo keeps them
// here.
void TDropbox::ClearFindCache() { FFindCache.clear(); }

QString TDropbox::GetDelta(const QString &Cursor) {
  // Fills FDeltaList with the changes since Cursor and returns the cursor to pass next time. Infos
  // of the previous call end here. An empty Cursor asks only for the present position, over the
  // whole tree and with deletions included, so that later calls report what changes from now on.
  FDeltaList.clear();
  QJsonObject page = Cursor.isEmpty()
                         ? RequestJson(QStringLiteral("/2/files/list_folder/get_latest_cursor"),
                                       {{"path", ""}, {"recursive", true}, {"include_deleted", true}})
                         : RequestJson(QStringLiteral("/2/files/list_folder/continue"), {{"cursor", Cursor}});
  // Stays the result when the answer brings no new cursor.
  QString cursor = Cursor;
  QJsonObject previous;
  for (;;) {
    for (const QJsonValue &e : page.value(QLatin1String("entries")).toArray()) NewFileInfo(e.toObject(), &FDeltaList);
    if (page.contains(QLatin1String("cursor"))) cursor = page.value(QLatin1String("cursor")).toString();
    // An answer equal to the one before would come again and again, so it ends the loop even if it
    // announces more.
    if (!page.value(QLatin1String("has_more")).toBool() || page == previous) break;
    previous = page;
    page = RequestJson(QStringLiteral("/2/files/list_folder/continue"), {{"cursor", cursor}});
  }
  return cursor;
}

// ---------------------------------------------------------------- files

TDFileInfo *TDropbox::GetByPathName(const QString &PathName) {
  return NewInfo(RequestJson(QStringLiteral("/2/files/get_metadata"), {{"path", PathName}, {"include_media_info", false}}));
}

void TDropbox::Download(const TDFileInfo *DFile, QIODevice *Stream) { DownloadByPathName(DFile->Path(), Stream); }

void TDropbox::DownloadByPathName(const QString &PathName, QIODevice *Stream) {
  if (!Stream) throw Exception(TxtNoStream());
  // Emptied first, so that a shorter file does not keep the tail of the old contents. Streams of
  // other kinds are only set back to their start.
  if (auto *file = qobject_cast<QFileDevice *>(Stream)) file->resize(0);
  else if (auto *buffer = qobject_cast<QBuffer *>(Stream)) buffer->buffer().clear();
  Stream->seek(0);
  // May still be set from an earlier transfer that was stopped.
  FUserCancelled = false;
  Call c{Host::Content, QStringLiteral("/2/files/download"), {}, {}, JsonHeaderText({{"path", PathName}})};
  // Straight into the stream: a fetched map need not fit in memory. The stream's owner waits for
  // the request meanwhile and does not touch it.
  c.Sink = [Stream](const char *data, qint64 size) { return Stream->write(data, size) == size; };
  Request(c);
  // Covers a stop asked for so late that the request still succeeded.
  if (FUserCancelled) throw Exception(TxtCancelled());
}

TDFileInfo *TDropbox::Upload(QIODevice *Stream, const QString &PathName) {
  if (!Stream) throw Exception(TxtNoStream());
  // A stream of exactly MaxUploadSize is refused too. The stream is read into memory as a whole
  // below, while UploadChunked holds one chunk at a time.
  if (Stream->size() >= MaxUploadSize) throw Exception(TxtTooLarge());
  FUserCancelled = false;
  try {
    const Call c{Host::Content, QStringLiteral("/2/files/upload"), readAt(Stream, 0, Stream->size()),
                 "application/octet-stream", JsonHeaderText(commitArg(PathName))};
    const THttpResponse r = Request(c);
    if (FUserCancelled) throw Exception(TxtCancelled());
    return r.Status == 200 ? NewInfo(jsonObject(r.Body)) : nullptr;
  } catch (const Exception &) {
    // A stopped transfer may surface as any kind of failure; to the caller it is told as
    // cancelled.
    if (FUserCancelled) throw Exception(TxtCancelled());
    throw;
  }
}

// Uploads in pieces through an upload session, taking up an unfinished session for the same path.
// Each round picks its step from id and offset: no id starts, an offset below the size appends, an
// offset at the size finishes. 10 MiB in chunks of 4 MiB go as a start with 4, appends of 4 and 2,
// and a finish without data.
TDFileInfo *TDropbox::UploadChunked(QIODevice *Stream, const QString &PathName, qint64 ChunkSize) {
  if (!Stream) throw Exception(TxtNoStream());
  if (ChunkSize >= MaxUploadSize) throw Exception(TxtChunkTooLarge());
  // A chunk of nothing would append forever.
  if (ChunkSize <= 0) throw Exception(QStringLiteral("The chunk size must be above 0"));
  const qint64 size = Stream->size();
  // With nothing to send there is no chunk to start a session with.
  if (size == 0) return Upload(Stream, PathName);
  QString id;
  // Entries read id=path, and the latest for the path wins. Splitting at the first = lets a path
  // contain one itself: "s1=/maps/a=b.tif" gives s1 and "/maps/a=b.tif".
  for (qsizetype i = FChunkedUploads.size() - 1; i >= 0 && id.isEmpty(); --i) {
    const qsizetype eq = FChunkedUploads[i].indexOf(QLatin1Char('='));
    if (FChunkedUploads[i].mid(eq + 1) == PathName) id = FChunkedUploads[i].left(eq);
  }
  // Reads id when it is called, so it has to run before id is cleared. Failures that do not call
  // it leave the entry in place, and a later call resumes there.
  const auto forget = [this, &id, &PathName] { FChunkedUploads.removeAll(id + QLatin1Char('=') + PathName); };
  qint64 offset = 0;
  qint64 accepted = 0;   // the furthest the service has taken in this call
  // One repeat, after a 401 or a wrong offset, is allowed until a request succeeds again, so two
  // refusals in a row can not keep the loop going.
  bool allowance = true;
  FUserCancelled = false;
  FChunkedUploadTotal = size;
  // Runs on every way out, exceptions included: a total left above 0 would make Progress treat
  // later transfers as chunks.
  struct Reset {
    TDropbox *d;
    ~Reset() { d->FChunkedUploadTotal = d->FChunkedUploadCount = 0; }
  } reset{this};
  try {
    for (;;) {
      FChunkedUploadCount = offset;
      Call c{Host::Content, {}, {}, "application/octet-stream", {}};
      // A known id at offset 0 is a resume, where it is not known yet how much the service holds.
      // The append then goes out empty, to be refused with the correct offset, from which the next
      // round continues.
      if (offset < size && (id.isEmpty() || offset > 0)) c.Body = readAt(Stream, offset, std::min(ChunkSize, size - offset));
      enum { Start, Append, Finish } step;
      if (id.isEmpty()) {
        step = Start;
        c.Path = QStringLiteral("/2/files/upload_session/start");
      } else if (offset < size) {
        step = Append;
        c.Path = QStringLiteral("/2/files/upload_session/append");
        c.Arg = JsonHeaderText({{"session_id", id}, {"offset", qint64(offset)}});
      } else {
        step = Finish;
        c.Path = QStringLiteral("/2/files/upload_session/finish");
        c.Arg = JsonHeaderText({{"cursor", QJsonObject{{"session_id", id}, {"offset", qint64(offset)}}},
                                {"commit", commitArg(PathName)}});
      }
      // Not Request, because the refusals below depend on the session: a repeat may need another
      // offset, and so another body.
      const THttpResponse r = Send(c);
      if (r.Ok) {
        allowance = true;
        if (step == Start) {
          id = jsonObject(r.Body).value(QLatin1String("session_id")).toString();
          if (id.isEmpty()) throw Exception(QStringLiteral("The service started no upload session"));
          offset = c.Body.size();
          accepted = offset;
          // Recorded as soon as the session exists, so an upload that breaks off at a later chunk
          // can be resumed.
          FChunkedUploads.append(id + QLatin1Char('=') + PathName);
        } else if (step == Append) {
          // The empty append of a resume taken as it stands: asking again would never end.
          if (c.Body.isEmpty()) {
            forget();
            throw Exception(TxtNoResumeOffset());
          }
          offset += c.Body.size();
          accepted = std::max(accepted, offset);
        } else {
          forget();
          return r.Status == 200 ? NewInfo(jsonObject(r.Body)) : nullptr;
        }
        continue;
      }
      if (r.Status == 401 && allowance) {
        allowance = false;
        // The offset is unchanged, so the next round builds the same step again under a new token.
        FAccessToken.clear();
        continue;
      }
      // A session is kept in the list on such failures, so a call after a lost connection can go
      // on with it.
      if (r.Status != 409) RaiseHttpError(r, Address(FContentHost, c.Path));
      bool isJson = false;
      const QJsonObject answer = jsonObject(r.Body, &isJson);
      const QJsonObject error = answer.value(QLatin1String("error")).toObject();
      const QString tag = error.value(QLatin1String(".tag")).toString();
      // A session the service no longer knows is dropped whatever came before; only a repeat
      // needs the allowance.
      if (tag == QLatin1String("not_found") || tag == QLatin1String("closed")) {
        // The order matters, since forget builds the entry to remove from id. The next call for
        // this path then starts a new session.
        forget();
        id.clear();
        offset = 0;
        RaiseAPIError(r.Body);
      }
      if (!allowance) RaiseAPIError(r.Body);
      if (!isJson) RaiseHttpError(r, Address(FContentHost, c.Path));
      if (tag == QLatin1String("incorrect_offset")) {
        allowance = false;
        // A missing offset reads as -1 and is refused below. One equal to the size is valid: all
        // bytes have arrived and the next round finishes.
        const qint64 correct = qint64(error.value(QLatin1String("correct_offset")).toDouble(-1));
        if (correct < 0 || correct > size) RaiseAPIError(r.Body);
        // Back before what it took in this call: taken as it stands, the same chunks would go up
        // again and again.
        if (correct < accepted) {
          forget();
          throw Exception(TxtOffsetBackwards());
        }
        offset = correct;
        continue;
      }
      RaiseAPIError(r.Body);
    }
  } catch (const Exception &) {
    if (FUserCancelled) throw Exception(TxtCancelled());
    throw;
  }
}

TDFileInfo *TDropbox::CreateFolder(const QString &Path) {
  const QJsonObject o = RequestJson(QStringLiteral("/2/files/create_folder"), {{"path", Path}});
  TDFileInfo *info = NewInfo(o);
  // The info is parsed a second time with the folder tag put in, so that it is marked as a folder
  // even if the answer has no tag.
  QJsonObject folder = o;
  folder.insert(QStringLiteral(".tag"), QStringLiteral("folder"));
  info->ParseJSON(folder);
  return info;
}

namespace {
// "/maps" and "/old/a.shp" give "/maps/a.shp". A folder that ends in a slash, the root included,
// gets no second one.
QString intoFolder(const QString &folderPath, const QString &fromPath) {
  return (folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/')) + URLFileName(fromPath);
}
}  // namespace

// Rewrites the caller's object in place: pointers to it stay good and it keeps its position in its
// listing, which is not sorted again.
void TDropbox::UpdateFromAnswer(TDFileInfo *Obj, const QJsonObject &Answer) {
  if (Obj) Obj->ParseJSON(Answer);
}

void TDropbox::Move(TDFileInfo *Obj, const QString &FolderPath) {
  UpdateFromAnswer(Obj, RequestJson(QStringLiteral("/2/files/move"),
                                    {{"from_path", Obj->Path()}, {"to_path", intoFolder(FolderPath, Obj->Path())}}));
}

// The result is a new info; one the caller already holds for the old path is not updated.
TDFileInfo *TDropbox::MoveByPathName(const QString &PathName, const QString &FolderPath) {
  return NewInfo(
      RequestJson(QStringLiteral("/2/files/move"), {{"from_path", PathName}, {"to_path", intoFolder(FolderPath, PathName)}}));
}

// The folder part with its slash is kept and the name replaced: "/maps/a.shp" and "b.shp" give
// "/maps/b.shp".
void TDropbox::Rename(TDFileInfo *Obj, const QString &NewName) {
  UpdateFromAnswer(Obj, RequestJson(QStringLiteral("/2/files/move"),
                                    {{"from_path", Obj->Path()}, {"to_path", URLPath(Obj->Path()) + NewName}}));
}

TDFileInfo *TDropbox::RenameByPathName(const QString &PathName, const QString &NewName) {
  // NewName may be a whole path here; only the part after its last slash counts.
  return NewInfo(RequestJson(QStringLiteral("/2/files/move"),
                             {{"from_path", PathName}, {"to_path", URLPath(PathName) + URLFileName(NewName)}}));
}

TDFileInfo *TDropbox::Copy(const TDFileInfo *Obj, const QString &FolderPath) { return CopyByPathName(Obj->Path(), FolderPath); }

TDFileInfo *TDropbox::CopyByPathName(const QString &PathName, const QString &FolderPath) {
  return NewInfo(
      RequestJson(QStringLiteral("/2/files/copy"), {{"from_path", PathName}, {"to_path", intoFolder(FolderPath, PathName)}}));
}

// The object is updated from the answer but not freed; it remains an entry of its listing until
// that is closed.
void TDropbox::Delete(TDFileInfo *Obj) {
  UpdateFromAnswer(Obj, RequestJson(QStringLiteral("/2/files/delete"), {{"path", Obj->Path()}}));
}

TDFileInfo *TDropbox::DeleteByPathName(const QString &PathName) {
  return NewInfo(RequestJson(QStringLiteral("/2/files/delete"), {{"path", PathName}}));
}

// Gives an empty text when the answer holds no link.
QString TDropbox::Share(const TDFileInfo *DFile, bool ShortURL) {
  return RequestJson(QStringLiteral("/2/sharing/create_shared_link"), {{"path", DFile->Path()}, {"short_url", ShortURL}})
      .value(QLatin1String("url"))
      .toString();
}
