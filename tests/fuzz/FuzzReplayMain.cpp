// Feeds each file of the given folders (and files) once to a fuzz target, so that the seed corpus
// and every kept crash input run in the ordinary tests without libFuzzer. A reader that crashes,
// hangs or throws what it does not document fails the run.
#include "FuzzSupport.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv) {
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QFile::decodeName(argv[i]);
    if (QFileInfo(arg).isDir()) {
      QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
    } else {
      files << arg;
    }
  }
  std::sort(files.begin(), files.end());
  LLVMFuzzerInitialize(&argc, &argv);
  int passed = 0;
  for (const QString &name : files) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
      return 1;
    }
    const QByteArray bytes = f.readAll();
    std::fprintf(stderr, "replay %s\n", qPrintable(name));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    ++passed;
  }
  if (files.isEmpty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  std::printf("%d inputs replayed\n", passed);
  return 0;
}
