// Entry of the map program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mirvalo20");
  QMainWindow window;
  window.setObjectName("frmVelmora");
  window.setWindowTitle("Mirvalo");
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
