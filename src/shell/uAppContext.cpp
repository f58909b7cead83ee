#include "uAppContext.h"

#include "instruments/uPXControls.h"
#include "project/uCopyPaste.h"
#include "project/uFileHandling.h"
#include "uAbout.h"
#include "uConsoleSheet.h"
#include "uFontMap.h"
#include "uMain.h"
#include "uSheetSelect.h"
#include "uTermSheet.h"

TAppContext::TAppContext() {
  MapFontNames();
  RefreshTimer.setInterval(400);
  QObject::connect(&RefreshTimer, &QTimer::timeout, [this] { RefreshPass(); });
}

TAppContext::~TAppContext() {
  RefreshTimer.stop();
  // The decoder must not write to a console that is going.
  Recalc.SetConsole(nullptr);
  FormAbout.reset();
  // The tab bar calls into SheetSelect, so the window goes first.
  MainForm.reset();
  SheetSelect.reset();
  FileHandling.reset();
  ElementClipboard.reset();
  // The sections go with the loader; no instrument made later may refer to them.
  ForgetClassFileLoadSets();
  FileLoad.BeforeLoad = [] {};
  SetConnectedQuery({});
  SetReceivePath(nullptr, nullptr);
  Terminal.SetClient(nullptr);
}

void TAppContext::RefreshPass() {
  BlinkState = RefreshInstruments();
  if (MainForm) MainForm->ShowAlive(BlinkState);
}

void TAppContext::ShowReceived() { ShowReceivedViews(ViewQueue, Term.get(), Cons.get()); }

void TAppContext::ShowViewStatus() {
  const bool connected = Connected();
  if (Term) Term->ShowStatus(connected);
  if (Cons) Cons->ShowStatus(connected);
}

// The port list joins here: TerminalPort of the port at position index,
// and of no other.
void TAppContext::SetTerminalPort(int index) { (void)index; }
