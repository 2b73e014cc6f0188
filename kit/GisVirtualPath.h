#pragma once
// Paths that come from a file or a user (project items, catalogue rows, dropped files, the
// command line, the add-theme dialog) are meant to name files on this computer. GDAL also takes
// its virtual file systems ("/vsicurl/", "/vsis3/", "/vsizip//vsicurl/..."), drivers' connection
// texts ("WFS:", "PG:", "GPSBABEL:"), addresses ("https://") and data sets written inline in the
// name (XML), several of which reach the network outside the program's HTTP client or run other
// programs. Such a path is refused where it comes in; paths the program builds itself are not
// checked here.
#include <QString>

// True when path is not a plain file name for GDAL: a virtual file system in any spelling GDAL
// or the file system resolves to one (case, "\" or doubled separators, leading "./", ".."
// steps), a connection or address prefix, or an inline data set. A drive letter ("C:\...") is a
// plain file name.
bool GisIsGdalVirtualPath(const QString &path);
