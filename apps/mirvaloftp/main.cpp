// Entry of the file fetcher.
#include "core/zkLanguage.h"
#include "platform/widgets/QtQuestions.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  SetQuestionFront(std::make_unique<TQtQuestionFront>());
  QApplication::setApplicationName("MirvaloFTP");
  // Qt's own dialogs speak the language the user chose for the map program.
  TzkLanguage::QtTranslationsInstall(TzkLanguage().LangId());
  QMainWindow window;
  window.setWindowTitle("MirvaloFTP");
  window.resize(640, 480);
  window.show();
  return app.exec();
}
