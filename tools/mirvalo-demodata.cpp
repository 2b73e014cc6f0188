// Writes the demonstration data folder: mirvalo-demodata --out <folder> [--force] [--register]
#include "tools/demodata/zkDemoData.h"

#include "kit/formats/GisFormats.h"
#include "plan/zkPlanFields.h"
#include "consultation/zkSamradLayerCheck.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "platform/Registry.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {
const QString kKeyApp = QStringLiteral("\\Software\\Mirvalo");
const QString kKeyAppSettings = kKeyApp + QStringLiteral("\\Settings");

// A value of the program's settings, or "" when none is set.
QString registered(const QString &key, const QString &name) {
  TRegistry r(TRegistryHive::CurrentUser);
  return r.OpenKeyReadOnly(key) ? r.ReadString(name) : QString();
}

bool writeSetting(const QString &key, const QString &name, const QString &value) {
  TRegistry r(TRegistryHive::CurrentUser);
  if (!r.OpenKey(key, true)) return false;
  r.WriteString(name, value);
  return true;
}
} // namespace

int main(int argc, char *argv[]) {
  GisRegisterKitFormats();
  // Photographs are painted off screen; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes a demonstration plan data folder."));
  parser.addHelpOption();
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The data folder to write."), QStringLiteral("folder"));
  const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace a plan that is there already."));
  const QCommandLineOption reg(QStringLiteral("register"),
                               QStringLiteral("Only when the program has no data folder yet, or has this one: write "
                                              "the folder (unless it holds a plan), make it the program's data "
                                              "folder and, when no sameby is chosen, choose its sameby."));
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
  // A data folder the user already has is never replaced, nor the sameby chosen for it.
  const QString dataRoot = registered(kKeyApp, QStringLiteral("DataRoot"));
  if (registering && !dataRoot.isEmpty() && QDir(dataRoot).absolutePath() != folder) return 0;

  TzkDemoData demo;
  const bool writing = !(registering && QDir(folder).exists(QStringLiteral("rennaring")));
  if (writing) {
    if (!demo.Write(folder, parser.isSet(force))) {
      std::fprintf(stderr, "mirvalo-demodata: %s\n", demo.ErrorText().toLocal8Bit().constData());
      return 2;
    }
    std::printf("%d files written under %s\n", demo.FilesWritten(),
                QDir::toNativeSeparators(folder).toLocal8Bit().constData());
  }
  if (registering) {
    if (dataRoot.isEmpty()) {
      if (!writeSetting(kKeyApp, QStringLiteral("DataRoot"), folder)) return 2;
      std::printf("data folder: %s\n", QDir::toNativeSeparators(folder).toLocal8Bit().constData());
    }
    // Files written now follow the plan's current tables, so the start's file check has nothing
    // to upgrade in them.
    if (writing && !writeSetting(kKeyAppSettings, QStringLiteral("DBVersion"), zkPlanDBVersion)) return 2;
    if (writing && !writeSetting(kKeyAppSettings, TzkTKPLayersCheck::VersionValue(), TzkTKPLayersCheck::Version())) return 2;
    if (writing && !writeSetting(kKeyAppSettings, TzkRBPISLayersCheck::VersionValue(), TzkRBPISLayersCheck::Version()))
      return 2;
    if (writing && !writeSetting(kKeyAppSettings, TzkSamradLayersCheck::VersionValue(), TzkSamradLayersCheck::Version()))
      return 2;
    // The plan's sameby, so that "Lägg till min sameby" and its start mode have one to add.
    if (registered(kKeyAppSettings, QStringLiteral("SameBy")).isEmpty()) {
      if (!writeSetting(kKeyAppSettings, QStringLiteral("SameBy"), TzkDemoData::ExtId())) return 2;
      std::printf("sameby: %s\n", TzkDemoData::ExtId().toLocal8Bit().constData());
    }
  }
  return 0;
}
