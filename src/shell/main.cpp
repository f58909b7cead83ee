#include "uAbout.h"
#include "uAppContext.h"
#include "uInit.h"
#include "uLanguage.h"
#include "uMain.h"
#include "project/uFileHandling.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

#include <sys/resource.h>

int main(int argc, char* argv[]) {
  // A file recorder writing into a pipe whose reader went gets an error to
  // report, instead of the signal ending the whole program.
  std::signal(SIGPIPE, SIG_IGN);
  // Every network port and recorder holds a file; the soft bound of 1 024 a
  // session starts with would stop a large site's project from connecting,
  // while the system's hard bound is the one that protects it.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  // The one argument the program takes is a project file to open, as a
  // desktop hands it over on a double click. Qt gets only the program name,
  // so that no option on the command line changes how it runs.
  const QString projectFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Pultora"));
  // Before the first widget: every text is taken when its widget is made.
  InstallTranslations(ChosenLanguage());
  QApplication::setQuitOnLastWindowClosed(false);

  TAppContext context;
  context.MainForm = std::make_unique<TMainForm>(context);
  Init(context);
  context.FormAbout = std::make_unique<TFormAbout>();
  // Closing the main window ends the run, even with the About window open.
  QObject::connect(context.MainForm.get(), &TMainForm::Closed, &app, &QApplication::quit);

  context.MainForm->show();
  if (!projectFile.isEmpty()) {
    // Once the window is up, so a message about a bad file has its parent.
    TFileHandling* files = context.FileHandling.get();
    QTimer::singleShot(0, context.MainForm.get(), [files, projectFile] {
      if (files) files->OpenFile(projectFile);
    });
  }
  return QApplication::exec();
}
