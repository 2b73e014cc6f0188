// Entry of the map program.
#include "plan/zkRBPDefs.h"
#include "kit/formats/GisFormats.h"
#include "mainwindow/FVelmora.h"
#include "mainwindow/zkInstall.h"
#include "mainwindow/zkProgram.h"
#include "platform/widgets/QtQuestions.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  QApplication app(argc, argv);
  SetQuestionFront(std::make_unique<TQtQuestionFront>());
  QApplication::setApplicationName(QStringLiteral("Mirvalo20"));
  QApplication::setApplicationVersion(QStringLiteral(MIRVALO_VERSION));

  // The definitions object exists before any window and goes after all of them.
  zkProgramHooksInstall();
  auto defs = std::make_unique<TzkRBPDefs>(nullptr);

  int rc = 0;
  {
    TzkInstall install(&app);
    zkProgramEntry(install, zkStartDetached, [&rc] {
      TfrmVelmora frm(QApplication::arguments().mid(1));
      frm.show();
      rc = QApplication::exec();
    });
  }
  defs.reset();
  return rc;
}
