#include "uAbout.h"
#include "uAppContext.h"
#include "uInit.h"
#include "uMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pultora"));
  QApplication::setQuitOnLastWindowClosed(false);

  TAppContext context;
  context.MainForm = std::make_unique<TMainForm>(context);
  Init(context);
  context.FormAbout = std::make_unique<TFormAbout>();
  // Closing the main window ends the run, even with the About window open.
  QObject::connect(context.MainForm.get(), &TMainForm::Closed, &app, &QApplication::quit);

  context.MainForm->show();
  return QApplication::exec();
}
