#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pultora");
  QLabel window("Pultora");
  window.setWindowTitle("Pultora");
  window.resize(400, 200);
  window.show();
  return QApplication::exec();
}
