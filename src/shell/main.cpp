#include "uAbout.h"
#include "uAppContext.h"
#include "uInit.h"
#include "uMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  // The program takes no arguments; Qt gets only the program name so that
  // no option on the command line changes how it runs.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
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
