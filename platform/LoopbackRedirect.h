#pragma once
// The loopback redirect of an authorisation in the desktop's browser (RFC 8252): a listener on
// 127.0.0.1 at a free port takes the browser's one visit to the redirect address and answers it
// with a short page. Nothing else than that visit is read from it.
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class TLoopbackRedirect {
public:
  TLoopbackRedirect();
  ~TLoopbackRedirect();
  Q_DISABLE_COPY(TLoopbackRedirect)

  // Starts listening; false when no port could be had.
  bool Listen();
  // "http://127.0.0.1:<port>/"
  QUrl RedirectUrl() const;
  // Waits, handling this thread's events except user input, until the browser visits the redirect address or
  // iTimeoutMs pass. The visit's query goes to Accept, whose answer decides the page the browser
  // shows and the result; false also when nothing came in time.
  bool Wait(int iTimeoutMs, const std::function<bool(const QUrlQuery &)> &Accept);

  static QString TxtPageDone() { return QStringLiteral("Mirvalo har fått tillgång. Du kan stänga den här sidan."); }
  static QString TxtPageRefused() { return QStringLiteral("Mirvalo fick inte tillgång. Du kan stänga den här sidan."); }

private:
  struct Private;
  std::unique_ptr<Private> d_;
};
