// Entry of the file fetcher.
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkLanguage.h"
#include "fetcher/widgets/FzkRBPFTP.h"
#include "kit/formats/GisFormats.h"
#include "platform/widgets/QtQuestions.h"

#include <QApplication>

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  QApplication app(argc, argv);
  SetQuestionFront(std::make_unique<TQtQuestionFront>());
  QApplication::setApplicationName(QStringLiteral("MirvaloFTP"));
  zkCoreWidgetsInstall();
  // Qt's own dialogs speak the language the user chose for the map program.
  TzkLanguage::QtTranslationsInstall(TzkLanguage().LangId());
  TfrmRBPFTP window(QApplication::arguments().mid(1));
  window.show();
  return QApplication::exec();
}
