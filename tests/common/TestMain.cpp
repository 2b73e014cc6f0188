// The main of the window tests: an offscreen widgets application.
#include "TestSupport.h"

#include <QApplication>

int main(int argc, char **argv) {
  mirvalo::test::initTestProgram(argc, argv);
  QApplication app(argc, argv);
  return mirvalo::test::runTestProgram();
}
