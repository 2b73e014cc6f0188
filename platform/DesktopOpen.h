#pragma once
// Opening a finished document (a PDF, a picture) with the program the desktop associates with it.
// Only local files are opened, and only through the desktop's own opener: nothing is executed here.
#include <QString>
#include <QUrl>

#include <functional>

// Opens an existing local file; false when it does not exist or the desktop refused it.
bool DesktopOpen(const QString &sPath);

// What DesktopOpen calls; tests put a recorder in its place (and give the old one back).
using TDesktopOpenFunction = std::function<bool(const QString &sPath)>;
TDesktopOpenFunction &DesktopOpenFunction();

// Opens a web page in the desktop's browser: only http and https addresses with a host are
// handed on; anything else is refused (false).
bool DesktopOpenUrl(const QUrl &Url);
using TDesktopOpenUrlFunction = std::function<bool(const QUrl &Url)>;
TDesktopOpenUrlFunction &DesktopOpenUrlFunction();
