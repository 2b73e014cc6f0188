/*
 * Derives the fetcher's local folders from the temporary folder, each path built on the previous
 * one so they stay nested.
 */
#include "fetcher/zkFTPFolders.h"

QString TzkFTPFolders::DownloadDir(const QString &tempDir) { return tempDir + QStringLiteral("/MirvaloFTP"); }

QString TzkFTPFolders::RenbruksplanDir(const QString &tempDir) {
  return DownloadDir(tempDir) + QStringLiteral("/renbruksplan");
}

QString TzkFTPFolders::ManualsDir(const QString &tempDir) { return RenbruksplanDir(tempDir) + QStringLiteral("/Manualer"); }
