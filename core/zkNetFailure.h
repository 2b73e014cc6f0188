#pragma once
// The user's sentence for a failed network transfer: what failed and its likely reason, in the
// program's language. The technical detail (libcurl's words, the server's own reply) goes to the
// log only, for whoever helps the user.
#include <QString>

class Exception;
class QUrl;
struct THttpResponse;

// An FTP client's failure (EFtpError, or EFtpReplyError for a server's refusal); any other
// exception gives its own message.
QString zkNetFailureText(const Exception &e);
// A failed HTTP request to url.
QString zkNetFailureText(const THttpResponse &r, const QUrl &url);
