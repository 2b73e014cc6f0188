#pragma once
// The user's sentence for a failed network transfer: what failed and its likely reason, in the
// program's language. The technical detail (libcurl's words, the server's own reply) goes to the
// log only, for whoever helps the user.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

class QUrl;
struct THttpResponse;

// An FTP client's failure (EFtpError, or EFtpReplyError for a server's refusal); any other
// exception gives its own message.
QString zkNetFailureText(const Exception &e);
// A failed HTTP request to url.
QString zkNetFailureText(const THttpResponse &r, const QUrl &url);

// The technical detail behind a failure, as one line for a window's log after the user's sentence
// ("Teknisk detalj: ..."); empty when there is none beyond the sentence.
QString zkNetFailureDetail(const Exception &e);
QString zkNetFailureDetail(const THttpResponse &r);
// For a window's log: the user's sentence, then the detail line when there is one.
QStringList zkNetFailureLines(const Exception &e);

// A failure already worded for the user that keeps its technical detail for the log.
class ENetFailure : public Exception {
public:
  ENetFailure(QString text, QString detail) : Exception(std::move(text)), Detail(std::move(detail)) {}
  QString Detail;  // as zkNetFailureDetail gives it
};
