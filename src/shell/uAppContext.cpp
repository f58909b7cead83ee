#include "uAppContext.h"

#include "instruments/uPXControls.h"
#include "uAbout.h"
#include "uMain.h"
#include "uSheetSelect.h"

TAppContext::TAppContext() {
  RefreshTimer.setInterval(400);
  QObject::connect(&RefreshTimer, &QTimer::timeout, [this] { RefreshPass(); });
}

TAppContext::~TAppContext() {
  RefreshTimer.stop();
  FormAbout.reset();
  // The tab bar calls into SheetSelect, so the window goes first.
  MainForm.reset();
  SheetSelect.reset();
  SetConnectedQuery({});
  SetReceivePath(nullptr, nullptr);
  Terminal.SetClient(nullptr);
}

void TAppContext::RefreshPass() {
  BlinkState = RefreshInstruments();
  if (MainForm) MainForm->ShowAlive(BlinkState);
}
