// Entry of the file fetcher.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MirvaloFTP");
  QMainWindow window;
  window.setWindowTitle("MirvaloFTP");
  window.resize(640, 480);
  window.show();
  return app.exec();
}
