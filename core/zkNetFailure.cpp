/*
 * Turns a failed FTP or HTTP transfer into a sentence for the user and, when asked, a line with
 * the technical detail. The exception's dynamic type picks the path: ftpText goes by the client's
 * failure kind, replyText by the server's reply code and command, and another exception's own
 * message is passed on. HTTP responses are sorted by cancelled flag, failure kind and status. The
 * sentences are templates filled by worded, so the values must stand in the order of the
 * template's placeholders.
 */
#include "core/zkNetFailure.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"

#include <QUrl>

namespace {

// The texts object is looked up at each call and not kept; before zkDefs exists TextOf is given
// null.
QString worded(QString TzkControlsTexts::*field, const QStringList &values) {
  const TzkControlsTexts *texts = zkDefs ? zkDefs->zkControls() : nullptr;
  return FormatMessage(TzkControlsTexts::TextOf(texts, field), values);
}

// What the server refused: the command's file or folder ("/Backup/a.zip"), else its verb; never
// an account name.
QString refusedWhat(const EFtpReplyError &e) {
  const QString command = e.Command().trimmed();
  const QString verb = command.section(u' ', 0, 0).toUpper();
  // The login verbs must return before the argument is read, as there it is an account name or a
  // password. For "STOR /Backup/a.zip" the code goes on and gives "/Backup/a.zip"; "NOOP" has no
  // argument and gives "NOOP".
  if (verb == QLatin1String("USER") || verb == QLatin1String("PASS") || verb == QLatin1String("ACCT")) return verb;
  const QString argument = command.section(u' ', 1).trimmed();
  if (!argument.isEmpty()) return argument;
  return verb.isEmpty() ? QStringLiteral("kommandot") : verb;
}

QString ftpText(const EFtpError &e) {
  using T = TzkControlsTexts;
  const QString file = e.File.isEmpty() ? QStringLiteral("/") : e.File;
  switch (e.Kind) {
  case TFtpFailure::NoServer: return worded(&T::TxtFtpNoServer, {});
  case TFtpFailure::NotConnected: return worded(&T::TxtFtpNotConnected, {e.Server});
  case TFtpFailure::BadName: return worded(&T::TxtFtpBadName, {e.Server});
  case TFtpFailure::NoTls: return worded(&T::TxtFtpNoTls, {e.Server});
  case TFtpFailure::NotVerified: return worded(&T::TxtFtpNotVerified, {e.Server});
  case TFtpFailure::CannotConnect: return worded(&T::TxtFtpCannotConnect, {e.Server});
  case TFtpFailure::NoAnswer: return worded(&T::TxtFtpNoAnswer, {e.Server, file});
  case TFtpFailure::Stalled: return worded(&T::TxtFtpStalled, {file, e.Server, QString::number(e.Seconds)});
  case TFtpFailure::Cancelled: return worded(&T::TxtFtpCancelled, {file, e.Server});
  case TFtpFailure::NoListing: return worded(&T::TxtFtpNoListing, {e.Server});
  case TFtpFailure::LocalFile: return worded(&T::TxtFtpLocalFile, {file});
  // Ends in the general sentence below, as does a kind that has no case here.
  case TFtpFailure::Other: break;
  }
  return worded(&T::TxtFtpError, {e.Server, file});
}

QString replyText(const EFtpReplyError &e) {
  using T = TzkControlsTexts;
  const QString server = e.Server();
  const QString what = refusedWhat(e);
  // A success code whose text could not be read is no refusal.
  if (e.ErrorCode() > 0 && e.ErrorCode() < 400) return worded(&T::TxtFtpUnreadable, {server, what});
  // A file the server will not store: the account may not write there (or its folder cannot be made).
  const QString verb = e.Command().trimmed().section(u' ', 0, 0).toUpper();
  const bool store = verb == QLatin1String("STOR") || verb == QLatin1String("APPE") || verb == QLatin1String("STOU");
  // Must come before the switch, where 550 has the general file wording: "STOR /a.zip" answered
  // 550 gives TxtFtpStoreRefused, "RETR /a.zip" answered 550 gives TxtFtpFileRefused.
  if (store && e.ErrorCode() == 550) return worded(&T::TxtFtpStoreRefused, {server, what});
  switch (e.ErrorCode()) {
  case 530:
  case 532: return worded(&T::TxtFtpLoginRefused, {server});
  case 500:
  case 502:
  // Names the verb and not the file, since these codes concern the command itself.
  case 504: return worded(&T::TxtFtpCommandMissing, {server, e.Command().trimmed().section(u' ', 0, 0).toUpper()});
  case 450:
  case 550: return worded(&T::TxtFtpFileRefused, {server, what});
  case 452:
  case 552: return worded(&T::TxtFtpNoSpace, {server, what});
  case 421: return worded(&T::TxtFtpClosed, {server});
  default: break;
  }
  // Also reached by a code of zero or below, which the test for success codes lets through.
  return worded(&T::TxtFtpRefused, {server, what, QString::number(e.ErrorCode())});
}

}  // namespace

QString zkNetFailureText(const Exception &e) {
  if (const auto *ftp = dynamic_cast<const EFtpError *>(&e)) {
    qWarning("FTP: %s", qUtf8Printable(e.Message()));
    return ftpText(*ftp);
  }
  if (const auto *reply = dynamic_cast<const EFtpReplyError *>(&e)) {
    // Only the verb of the command is logged, because the argument of PASS is a password.
    qWarning("FTP: %s answered %d %s", qUtf8Printable(reply->Command().section(u' ', 0, 0)), reply->ErrorCode(),
             qUtf8Printable(e.Message()));
    return replyText(*reply);
  }
  return e.Message();
}

QString zkNetFailureText(const THttpResponse &r, const QUrl &url) {
  using T = TzkControlsTexts;
  const QString host = url.host().isEmpty() ? HttpDisplayUrl(url) : url.host();
  if (!r.Error.isEmpty()) qWarning("HTTP: %s", qUtf8Printable(r.Error));
  // Tested before the failure kind, so a cancelled request is told as cancelled whatever Failure
  // holds.
  if (r.Cancelled) return worded(&T::TxtHttpCancelled, {host});
  switch (r.Failure) {
  case THttpFailure::HostNotFound: return worded(&T::TxtHttpHostNotFound, {host});
  case THttpFailure::NoConnection: return worded(&T::TxtHttpNoConnection, {host});
  case THttpFailure::Timeout: return worded(&T::TxtHttpTimeout, {host});
  case THttpFailure::Certificate: return worded(&T::TxtHttpCertificate, {host});
  case THttpFailure::Status:
    // A status of 403 gives the refusal with its number, 404 a sentence without one, and 503 falls
    // to TxtHttpStatus with "503".
    if (r.Status == 401 || r.Status == 403) return worded(&T::TxtHttpRefused, {host, QString::number(r.Status)});
    if (r.Status == 404) return worded(&T::TxtHttpNotFound, {host});
    return worded(&T::TxtHttpStatus, {host, QString::number(r.Status)});
  case THttpFailure::TooLarge: return worded(&T::TxtHttpTooLarge, {host});
  case THttpFailure::NotStored: return worded(&T::TxtHttpNotStored, {host});
  case THttpFailure::BadAddress: return worded(&T::TxtHttpBadAddress, {HttpDisplayUrl(url)});
  default: break;
  }
  return worded(&T::TxtHttpError, {host});
}

QString zkNetFailureDetail(const Exception &e) {
  QString detail;
  // Detail is already worded, so wrapping it again would repeat the template's lead-in. The
  // variable hides the function worded inside this if statement only; the call further down
  // reaches the function.
  if (const auto *worded = dynamic_cast<const ENetFailure *>(&e)) return worded->Detail;
  // A "RETR /a.zip" answered 550 "Denied" becomes "RETR: 550 Denied". Other exceptions leave the
  // detail empty, as their message is already the user's sentence.
  if (dynamic_cast<const EFtpError *>(&e)) detail = e.Message();
  else if (const auto *reply = dynamic_cast<const EFtpReplyError *>(&e))
    detail = QStringLiteral("%1: %2 %3").arg(reply->Command().section(u' ', 0, 0)).arg(reply->ErrorCode()).arg(e.Message());
  return detail.trimmed().isEmpty() ? QString() : worded(&TzkControlsTexts::TxtNetDetail, {detail.trimmed()});
}

QString zkNetFailureDetail(const THttpResponse &r) {
  return r.Error.trimmed().isEmpty() ? QString() : worded(&TzkControlsTexts::TxtNetDetail, {r.Error.trimmed()});
}

// Asking for the sentence also writes the FTP warning to the log, so call this once per failure.
QStringList zkNetFailureLines(const Exception &e) {
  QStringList lines{zkNetFailureText(e)};
  if (const QString detail = zkNetFailureDetail(e); !detail.isEmpty()) lines << detail;
  return lines;
}
