// The file server's folder listings (MLSD, and LIST's lines) as the fetcher reads them: every entry
// becomes a name without "." and "..", and its local path, made from the listed names, stays below
// the download folder whatever the server sends.
#include "FuzzSupport.h"

#include "fetcher/zkFTPItem.h"
#include "platform/FtpClient.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

void FuzzTargetInit() {}

namespace {

[[noreturn]] void finding(const char *what, const QString &name) {
  std::fprintf(stderr, "%s: %s\n", what, name.toUtf8().constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString root = QStringLiteral("/tmp/mirvalo-fuzz-root");
  QString folder = QStringLiteral("/Mirvalo20");
  const QByteArray bytes = mirvalo::fuzz::Bytes(data, size);
  std::vector<TFtpListEntry> entries = TFtpClient::ParseListing(bytes);
  for (TFtpListEntry &e : TFtpClient::ParseDirListing(bytes, QDate(2026, 2, 28))) entries.push_back(std::move(e));
  for (const TFtpListEntry &e : entries) {
    if (e.Name.isEmpty() || e.Name == QLatin1String(".") || e.Name == QLatin1String("..")) finding("listed", e.Name);
    if (e.Size < 0) finding("negative size", e.Name);
    // Server names become folder paths too, as a folder listed inside this one would.
    const TzkFTPItem file(ftpFile, folder, e.Name);
    const TzkFTPItem dir(ftpDir, folder + QLatin1Char('/') + e.Name, QString());
    for (const QString &local : {file.LocalPath(root), dir.LocalDir(root)}) {
      const QString clean = QDir::cleanPath(local);
      if (!clean.startsWith(root + QLatin1Char('/')) || clean != local) finding("outside the download folder", local);
    }
    if (e.Type == TFtpListEntry::Kind::Dir && folder.size() < 4096) folder += QLatin1Char('/') + e.Name;
  }
  return 0;
}
