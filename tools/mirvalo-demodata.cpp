// Writes the demonstration data folder: mirvalo-demodata --out <folder> [--force] [--register]
#include "tools/demodata/zkDemoData.h"

#include "platform/Registry.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {
const QString kKeyApp = QStringLiteral("\\Software\\Mirvalo");

// The data folder the program's settings name, or "" when none is set.
QString registeredDataRoot() {
  TRegistry r(TRegistryHive::CurrentUser);
  return r.OpenKeyReadOnly(kKeyApp) ? r.ReadString(QStringLiteral("DataRoot")) : QString();
}
} // namespace

int main(int argc, char *argv[]) {
  // Photographs are painted off screen; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes a demonstration plan data folder."));
  parser.addHelpOption();
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The data folder to write."), QStringLiteral("folder"));
  const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace a plan that is there already."));
  const QCommandLineOption reg(QStringLiteral("register"),
                               QStringLiteral("Only when the program has no data folder yet: write the folder "
                                              "(unless it holds a plan) and make it the program's data folder."));
  parser.addOption(out);
  parser.addOption(force);
  parser.addOption(reg);
  parser.process(app);
  if (!parser.isSet(out) || parser.value(out).trimmed().isEmpty()) {
    std::fprintf(stderr, "mirvalo-demodata: --out <folder> is required\n");
    return 1;
  }
  const QString folder = QDir(parser.value(out)).absolutePath();
  const bool registering = parser.isSet(reg);
  // A data folder the user already has is never replaced.
  if (registering && !registeredDataRoot().isEmpty()) return 0;

  TzkDemoData demo;
  if (!(registering && QDir(folder).exists(QStringLiteral("rennaring")))) {
    if (!demo.Write(folder, parser.isSet(force))) {
      std::fprintf(stderr, "mirvalo-demodata: %s\n", demo.ErrorText().toLocal8Bit().constData());
      return 2;
    }
    std::printf("%d files written under %s\n", demo.FilesWritten(),
                QDir::toNativeSeparators(folder).toLocal8Bit().constData());
  }
  if (registering) {
    TRegistry r(TRegistryHive::CurrentUser);
    if (!r.OpenKey(kKeyApp, true)) return 2;
    r.WriteString(QStringLiteral("DataRoot"), folder);
    std::printf("data folder: %s\n", QDir::toNativeSeparators(folder).toLocal8Bit().constData());
  }
  return 0;
}
