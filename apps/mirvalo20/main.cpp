// Entry of the map program.
#include "FVelmora.h"
#include "zkInstall.h"
#include "zkProgram.h"
#include "zkRBPDefs.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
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
