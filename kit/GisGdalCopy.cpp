/*
 * Writes a GDAL data set out as a file copy and closes both sets, taking any failure from GDAL's
 * error state, which is reset before each step it judges.
 */
#include "kit/GisGdalCopy.h"

#include <QFile>

#include <cpl_conv.h>
#include <cpl_error.h>

QString GisGdalLastMessage(const QString &sUnknown) {
  const char *msg = CPLGetLastErrorMsg();
  return msg && *msg ? QString::fromUtf8(msg) : sUnknown;
}

bool GisGdalCopyAndClose(GDALDatasetH src, GDALDriverH drv, const QString &sPath, CSLConstList options, bool bCopy,
                         const QString &sUnknown, QString &rWhy) {
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  CPLErrorReset();
  GDALDatasetH dst =
      bCopy ? GDALCreateCopy(drv, QFile::encodeName(sPath).constData(), src, FALSE, options, nullptr, nullptr) : nullptr;
  // Read before the reset below clears it.
  rWhy = GisGdalLastMessage(sUnknown);
  bool closed = false;
  if (dst) {
    // A format that writes on close reports its failure there.
    CPLErrorReset();
    GDALClose(dst);
    // Warnings rank below CE_Failure and still count as success.
    closed = CPLGetLastErrorType() < CE_Failure;
    if (!closed) rWhy = GisGdalLastMessage(sUnknown);
  }
  GDALClose(src);
  // Lifted only after both sets are closed.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  return closed;
}
