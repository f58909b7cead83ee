#include "uAppContext.h"

#include "instruments/uPXControls.h"
#include "instruments/uPXFileRec.h"
#include "project/uCopyPaste.h"
#include "project/uFileHandling.h"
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
  FileHandling.reset();
  ElementClipboard.reset();
  // The sections go with the loader; no instrument made later may refer to them.
  ForgetClassFileLoadSets();
  FileLoad.BeforeLoad = [] {};
  SetConnectedQuery({});
  SetFileRecProjectDir({});
  SetReceivePath(nullptr, nullptr);
  Terminal.SetClient(nullptr);
}

void TAppContext::RefreshPass() {
  BlinkState = RefreshInstruments();
  if (MainForm) MainForm->ShowAlive(BlinkState);
}

// The terminal and console views fill these in.
void TAppContext::ShowReceived() {}
void TAppContext::ShowViewStatus() {}
