// Shows the main window after "Lägg till min sameby" on the demonstration plan and saves it as a
// PNG: mirvalo-minby-screenshot <file.png>. Settings and data go to a temporary folder, so the
// user's own settings are never touched. Needs a display (for example under xvfb-run).
#include "plan/zkRBPDefs.h"
#include "kit/formats/GisFormats.h"
#include "mainwindow/FVelmora.h"
#include "mainwindow/zkProgram.h"
#include "plan/zkPlanFields.h"
#include "platform/Registry.h"
#include "platform/widgets/QtQuestions.h"
#include "tools/demodata/zkDemoData.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  if (argc != 2) {
    std::fprintf(stderr, "usage: mirvalo-minby-screenshot <file.png>\n");
    return 2;
  }
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
  QApplication app(argc, argv);
  SetQuestionFront(std::make_unique<TQtQuestionFront>());
  QApplication::setApplicationName(QStringLiteral("Mirvalo20"));

  const QString dataRoot = home.filePath(QStringLiteral("data"));
  TzkDemoData demo;
  if (!demo.Write(dataRoot)) {
    std::fprintf(stderr, "%s\n", qPrintable(demo.ErrorText()));
    return 1;
  }
  {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true)) return 1;
    reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
    if (!reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true)) return 1;
    reg.WriteString(QStringLiteral("SameBy"), TzkDemoData::ExtId());
    reg.WriteString(QStringLiteral("DBVersion"), zkPlanDBVersion);  // written in the current tables
    reg.WriteInteger(QStringLiteral("StartMode"), int(smBlank));
  }

  zkProgramHooksInstall();
  auto defs = std::make_unique<TzkRBPDefs>(nullptr);
  int rc = 1;
  {
    TfrmVelmora frm({});
    frm.resize(1280, 800);
    frm.show();
    frm.MyEventsIdle();
    if (auto *act = frm.findChild<QAction *>(QStringLiteral("actAddMinBy"))) act->trigger();
    // The map draws after its delayed update; then the window is taken.
    QTimer::singleShot(3000, &app, [&] {
      rc = frm.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
      QApplication::quit();
    });
    QApplication::exec();
  }
  defs.reset();
  return rc;
}
