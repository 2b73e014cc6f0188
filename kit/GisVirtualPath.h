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

// Layers read their data only from files: a device, a pipe or a socket would make the reader wait
// on it for ever (a pipe no one writes, a terminal), and a folder would be read as a set of
// layers. Throws EGIS_Exception, naming the path, unless path is an existing regular file (a link
// to one is one) and no entry of its folder that GDAL or the kit may read beside it ("base.dbf",
// "file.aux.xml", "base_rpc.txt", ...) is a device, a pipe or a socket; the error then names both
// the file and that companion. A
// name that does not exist because it holds bytes that are no UTF-8 (read as U+FFFD) is told as
// a name that cannot be read.
void GisRequireDataFile(const QString &path);

// Registers GDAL's drivers, once, without the file systems through which a name that a file holds
// (a source, an overview file) would reach beyond the computer or into the program's own input:
// the network ones ("/vsicurl/", "/vsis3/", ...) and the standard streams ("/vsistdin/") then
// refuse every name, and GDAL's own HTTP requests fail. The program fetches only through its own
// HTTP client. The kit's layers call it before they open a file.
void GisGdalRegister();
