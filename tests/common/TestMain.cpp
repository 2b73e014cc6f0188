// The main of the window tests: an offscreen widgets application. A program that links the kit's
// formats registers them, and one that links the definitions' windows has their hooks installed
// first, as the program's start does.
#include "TestSupport.h"

#ifdef MIRVALO_TEST_KIT_FORMATS
#include "kit/formats/GisFormats.h"
#endif
#ifdef MIRVALO_TEST_CORE_WIDGETS
#include "core/widgets/zkCoreWidgets.h"
#endif

#include <QApplication>

int main(int argc, char **argv) {
#ifdef MIRVALO_TEST_KIT_FORMATS
  GisRegisterKitFormats();
#endif
  mirvalo::test::initTestProgram(argc, argv);
  QApplication app(argc, argv);
#ifdef MIRVALO_TEST_CORE_WIDGETS
  zkCoreWidgetsInstall();
#endif
  return mirvalo::test::runTestProgram();
}
