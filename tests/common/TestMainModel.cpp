// The main of a model library's tests: a GUI application without widgets, so that a model that
// reaches for a window fails here.
#include "TestSupport.h"

#include <QGuiApplication>

int main(int argc, char **argv) {
  mirvalo::test::initTestProgram(argc, argv);
  QGuiApplication app(argc, argv);
  return mirvalo::test::runTestProgram();
}
