/*
 * Carries out a mode change from the tab bar: the tab index picks both the page of Notebook1 and
 * the Enter step for that mode. Each Enter step shows its sheet. Every mode except edit hides the
 * property panel, and run, console and terminal rebuild dependencies on entry.
 */
#include "uSheetSelect.h"

#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXControls.h"
#include "ports/uInterfaceSheet.h"
#include "uAppContext.h"
#include "uConsoleSheet.h"
#include "uMain.h"
#include "uTabBar.h"

#include <QScrollArea>
#include <QStackedWidget>

void TSheetSelect::TabChange(TTabBar* Sender) {
  TMainForm* form = m_context.MainForm.get();
  if (!Sender || !form) return;
  const int mode = Sender->Selected;
  // A new mode ends the wait for a lost device.
  m_context.StopWaitingForDevice();
  // The tab index is used as Notebook1's page index as it stands, so the tabs and the pages share
  // one order.
  form->Notebook1->setCurrentIndex(mode);
  switch (mode) {
    case kRun: EnterRun(); break;
    case kEdit: EnterEdit(); break;
    case kConsole: EnterConsole(); break;
    case kTerminal: EnterTerminal(); break;
    case kInterface: EnterInterface(); break;
    default: break;
  }
}

void TSheetSelect::EnterEdit() {
  TMainForm& form = *m_context.MainForm;
  // Instruments are changed only while nothing is decoded into them.
  m_context.Disconnect();
  // Compile states are cleared here and shown again only when run mode is entered.
  ClearCompileStateAll();
  form.ShowSheet(form.RunSheet);
  ShowEditOnly(true);
  TRunSheet* sheet = form.RunSheet;
  if (sheet && sheet->ScrollBox1) sheet->ScrollBox1->setFocus();
  TEditPanel* panel = sheet ? sheet->EditPanel() : nullptr;
  if (panel) panel->RefreshAll();
  if (sheet) sheet->SetEditColour();
  if (panel) panel->SetEditMode(true);
}

void TSheetSelect::EnterRun() {
  TMainForm& form = *m_context.MainForm;
  form.HideListing();
  form.ShowSheet(form.RunSheet);
  TRunSheet* sheet = form.RunSheet;
  if (sheet) sheet->SetRunColour();
  if (sheet && sheet->EditPanel()) sheet->EditPanel()->SetEditMode(false);
  ShowEditOnly(false);
  // Formulas edited since the last rebuild take effect here.
  BuildDependencies();
  // This runs after the rebuild, so the compile states shown reflect the formulas as just built.
  ShowCompileStateAll();
}

void TSheetSelect::EnterConsole() {
  TMainForm& form = *m_context.MainForm;
  form.HideListing();
  form.ShowSheet(form.ConsoleSheet);
  // The console opens at its newest output.
  if (m_context.Cons) m_context.Cons->ScrollToEnd();
  BuildDependencies();
}

void TSheetSelect::EnterTerminal() {
  TMainForm& form = *m_context.MainForm;
  form.HideListing();
  form.ShowSheet(form.TerminalSheet);
  BuildDependencies();
}

void TSheetSelect::EnterInterface() {
  TMainForm& form = *m_context.MainForm;
  form.HideListing();
  form.ShowSheet(form.InterfaceSheet);
}
