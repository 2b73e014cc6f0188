#pragma once
// Writing a GDAL data set out as a copy in a file format, and GDAL's word on a failure.
#include <QString>

#include <gdal.h>

// GDAL's last error message, or sUnknown where it gave none.
QString GisGdalLastMessage(const QString &sUnknown);

// Copies src into sPath with drv (no .aux.xml beside it), closes the copy, then src. With bCopy
// false (an earlier step failed) it only closes src. True when the copy was written and closed
// without an error; else false with GDAL's last message, or sUnknown where it gave none, in rWhy.
bool GisGdalCopyAndClose(GDALDatasetH src, GDALDriverH drv, const QString &sPath, CSLConstList options, bool bCopy,
                         const QString &sUnknown, QString &rWhy);
