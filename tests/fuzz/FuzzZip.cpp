// Zip archives unpacked into a temporary folder through the safe unpack: an archive either
// unpacks inside the folder or is refused with a clear error, and nothing lands outside it.
#include "FuzzSupport.h"

#include "core/zkZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

void FuzzTargetInit() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString zip = mirvalo::fuzz::WriteFile(QStringLiteral("in/archive.zip"), mirvalo::fuzz::Bytes(data, size));
  const QString dst = mirvalo::fuzz::FreshDir(QStringLiteral("out/unpacked"));
  // Small bounds, so that a crafted size is refused here as the defaults refuse it at their scale.
  zkZip::TUnZipLimits limits;
  limits.MaxEntries = 1000;
  limits.MaxTotalSize = 64u << 20;
  limits.RatioCheckFrom = 1u << 20;
  try {
    zkZip::UnZipTo(zip, dst, limits);
  } catch (const Exception &) {
  }
  // Nothing beside the folder.
  const QStringList around = QDir(mirvalo::fuzz::WorkDir() + QStringLiteral("/out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  if (around != QStringList{QStringLiteral("unpacked")}) {
    std::fprintf(stderr, "written outside the folder: %s\n", qPrintable(around.join(',')));
    std::abort();
  }
  const QString root = QFileInfo(dst).canonicalFilePath() + '/';
  QDirIterator it(dst, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    if (fi.isSymLink() || !fi.canonicalFilePath().startsWith(root)) {
      std::fprintf(stderr, "an entry leads outside: %s\n", qPrintable(fi.filePath()));
      std::abort();
    }
  }
  return 0;
}
