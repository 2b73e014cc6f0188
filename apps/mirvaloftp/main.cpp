// Entry of the file fetcher.
#include "platform/widgets/QtQuestions.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  SetQuestionFront(std::make_unique<TQtQuestionFront>());
  QApplication::setApplicationName("MirvaloFTP");
  QMainWindow window;
  window.setWindowTitle("MirvaloFTP");
  window.resize(640, 480);
  window.show();
  return app.exec();
}
