#pragma once

#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"

#include <QApplication>

// The program as start-up builds it, on a full-HD window, with nobody there
// to answer a dialog: a benchmark times the program's work, never a wait.
inline void StartBenchProgram(TAppContext& context) {
  context.MainForm = std::make_unique<TMainForm>(context);
  Init(context, 0);
  context.FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
  context.FileHandling->ShowMessage = [](QWidget*, const QString&) {};
  context.FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
  context.MainForm->resize(1920, 1080);
  context.MainForm->show();
  QApplication::processEvents();
}
