// Writes the demonstration data folder: mirvalo-demodata --out <folder> [--force]
#include "zkDemoData.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
  // Photographs are painted off screen; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes a demonstration plan data folder."));
  parser.addHelpOption();
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The data folder to write."), QStringLiteral("folder"));
  const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace a plan that is there already."));
  parser.addOption(out);
  parser.addOption(force);
  parser.process(app);
  if (!parser.isSet(out) || parser.value(out).trimmed().isEmpty()) {
    std::fprintf(stderr, "mirvalo-demodata: --out <folder> is required\n");
    return 1;
  }
  const QString folder = QDir(parser.value(out)).absolutePath();
  TzkDemoData demo;
  if (!demo.Write(folder, parser.isSet(force))) {
    std::fprintf(stderr, "mirvalo-demodata: %s\n", demo.ErrorText().toLocal8Bit().constData());
    return 2;
  }
  std::printf("%d files written under %s\n", demo.FilesWritten(), QDir::toNativeSeparators(folder).toLocal8Bit().constData());
  return 0;
}
