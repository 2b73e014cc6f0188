// The main of a model library's tests: a GUI application without widgets, so that a model that
// reaches for a window fails here. A program that links the kit's formats registers them first.
#include "TestSupport.h"

#ifdef MIRVALO_TEST_KIT_FORMATS
#include "kit/formats/GisFormats.h"
#endif

#include <QGuiApplication>

int main(int argc, char **argv) {
#ifdef MIRVALO_TEST_KIT_FORMATS
  GisRegisterKitFormats();
#endif
  mirvalo::test::initTestProgram(argc, argv);
  QGuiApplication app(argc, argv);
  return mirvalo::test::runTestProgram();
}
