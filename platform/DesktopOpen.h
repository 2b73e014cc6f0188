#pragma once
// Opening a finished document (a PDF, a picture) or a folder with the program the desktop
// associates with it. Only local files are opened, and only through the desktop's own opener:
// nothing is executed here.
#include <QString>
#include <QUrl>

#include <functional>

// Why the desktop did not take a document.
enum class TDesktopOpenFault {
  None,
  Missing,        // the file or folder does not exist
  NoOpener,       // the computer has no desktop opener (xdg-open)
  NoApplication,  // no program is associated with the kind of document
  AppFailed,      // the associated program could not open it
  Refused,        // the opener said no without saying why
};

// What an opening gave; a plain bool (as test stand-ins return) is success or a refusal.
struct TDesktopOpened {
  TDesktopOpened(bool bOk = false) : Ok(bOk), Fault(bOk ? TDesktopOpenFault::None : TDesktopOpenFault::Refused) {}
  TDesktopOpened(TDesktopOpenFault fault, int exitCode = 0) : Ok(fault == TDesktopOpenFault::None), Fault(fault), ExitCode(exitCode) {}
  explicit operator bool() const { return Ok; }
  bool Ok;
  TDesktopOpenFault Fault;
  int ExitCode = 0;  // the opener's, when it ended in failure
};

// Opens an existing local file; Missing when it is not a file.
TDesktopOpened DesktopOpen(const QString &sPath);
// Opens an existing folder in the desktop's file explorer; Missing when it is not a folder.
TDesktopOpened DesktopOpenFolder(const QString &sDir);

// What both call with the absolute path; tests put a recorder in its place (and give the old one back).
using TDesktopOpenFunction = std::function<TDesktopOpened(const QString &sPath)>;
TDesktopOpenFunction &DesktopOpenFunction();

// An opener still running when DesktopOpen returned (success so far) may fail later: then this is
// called with the path and the failure, on the thread that opened. The program shows it; with
// nobody set, the failure only goes to the log.
using TDesktopOpenLateFault = std::function<void(const QString &sPath, const TDesktopOpened &Result)>;
TDesktopOpenLateFault &DesktopOpenLateFault();

// Opens a web page in the desktop's browser: only http and https addresses with a host are
// handed on; anything else is refused (false).
bool DesktopOpenUrl(const QUrl &Url);
using TDesktopOpenUrlFunction = std::function<bool(const QUrl &Url)>;
TDesktopOpenUrlFunction &DesktopOpenUrlFunction();
