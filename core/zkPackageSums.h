#pragma once
// The checksum list of an installation package: the file "SHA256SUMS" in the package folder, one
// line per program file in the form "sha256sum" writes and checks ("<64 hex digits>  <path>"), the
// path below the package folder with "/" between folders. Program files are the files directly in
// the package folder and every file under "PgmFiles"; the installation copies none that does not
// match its line.
#include <QByteArray>
#include <QString>

#include <map>

namespace zkPackageSums {

QString FileName();
// Lower-case hex SHA-256 of a file; empty when it cannot be read.
QByteArray FileSha256(const QString &file);
// Writes the list of the package's program files (throws Exception when it cannot be written).
void Write(const QString &packageDir);
// The list as path -> hex digest; empty when there is none. Lines that are not of the form are left out.
std::map<QString, QByteArray> Read(const QString &packageDir);

}  // namespace zkPackageSums
