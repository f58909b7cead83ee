#include "uAppContext.h"

#include "instruments/uPXControls.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "instruments/uPXFileRec.h"
#include "project/uCopyPaste.h"
#include "project/uFileHandling.h"
#include "uAbout.h"
#include "uConsoleSheet.h"
#include "uFontMap.h"
#include "uMain.h"
#include "uSheetSelect.h"
#include "uTermSheet.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int kLoopMs = 10;
constexpr int kReconnectMs = 1000;

}  // namespace

TAppContext::TAppContext() {
  MapFontNames();
  SetRefreshInterval(kBlinkMs);
  QObject::connect(&RefreshTimer, &QTimer::timeout, [this] { RefreshTick(); });
  LoopTimer.setInterval(kLoopMs);
  QObject::connect(&LoopTimer, &QTimer::timeout, [this] { Terminal.LoopPass(); });
  ReconnectTimer.setInterval(kReconnectMs);
  QObject::connect(&ReconnectTimer, &QTimer::timeout, [this] { ReconnectTick(); });
  Terminal.SetHost(this);
  SetFileRecProblemHook([this] { ShowRunProblems(); });
}

TAppContext::~TAppContext() {
  // No receive thread may outlive what it decodes into.
  Disconnect();
  Terminal.SetHost(nullptr);
  ReconnectTimer.stop();
  LoopTimer.stop();
  RefreshTimer.stop();
  // The boxes live on the interface sheet, which goes with the window.
  TPXPort::DeleteAllPorts();
  SetPortHooks({});
  SetPortTerminal(nullptr);
  SetPortTermEcho(nullptr);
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
  TComPort::ForgetSection();
  TUDPPort::ForgetSection();
  FileLoad.BeforeLoad = [] {};
  SetConnectedQuery({});
  SetSendPath({});
  SetFileRecProjectDir({});
  SetFileRecProblemHook({});
  SetReceivePath(nullptr, nullptr);
  Terminal.SetClient(nullptr);
}

void TAppContext::RefreshPass() {
  BlinkState = ::RefreshInstruments();
  if (MainForm) MainForm->ShowAlive(BlinkState);
  ShowRunProblems();
}

void TAppContext::RefreshTick() {
  if (++m_tick < m_ticksPerBlink) {
    ::RefreshDisplays();
    return;
  }
  m_tick = 0;
  RefreshPass();
}

void TAppContext::SetRefreshInterval(int ms) {
  ms = std::clamp(ms, 1, kBlinkMs);
  RefreshTimer.setInterval(ms);
  // Faster rates show values sooner; only every n-th pass blinks, so the
  // dot's rhythm stays the one users know.
  m_ticksPerBlink = std::max(1, (kBlinkMs + ms / 2) / ms);
  m_tick = 0;
}

QStringList TAppContext::RunProblems() const {
  QStringList lines;
  for (TPXElement* e : ElementList())
    if (auto* rec = dynamic_cast<TPXFileRec*>(e)) lines += rec->RunProblems();
  return lines;
}

void TAppContext::ShowRunProblems() {
  if (!MainForm) return;
  MainForm->ShowRunProblems(RunProblems());
  UpdateStatusToolTip();
}

void TAppContext::ShowReceived() { ShowReceivedViews(ViewQueue, Term.get(), Cons.get()); }

void TAppContext::ShowViewStatus() {
  const bool connected = Connected();
  if (Term) Term->ShowStatus(connected);
  if (Cons) Cons->ShowStatus(connected);
}

void TAppContext::SetTerminalPort(int index) { TPXPort::SetTerminalPort(index); }

bool TAppContext::ConnectAll() { return TPXPort::ConnectAll(); }
void TAppContext::DisconnectAll() { TPXPort::DisconnectAll(); }
void TAppContext::StartReceiveAll() { TPXPort::StartReceiveAll(); }
bool TAppContext::AnyConnectionLost() { return TPXPort::AnyConnectionLost(); }
bool TAppContext::SendAll(std::string_view text) { return TPXPort::SendAll(text); }
void TAppContext::ClearCompileStateAll() { ::ClearCompileStateAll(); }

void TAppContext::StreamStartAll() {
  const std::vector<TPXElement*> elements = ElementList();
  for (TPXElement* e : elements)
    if (e->Streams) e->StreamStart();
}

void TAppContext::StreamStopAll() {
  const std::vector<TPXElement*> elements = ElementList();
  for (TPXElement* e : elements)
    if (e->Streams) e->StreamStop();
}

void TAppContext::RefreshInstruments() { RefreshPass(); }

void TAppContext::SetRefreshTimer(bool enabled) {
  if (enabled) {
    RefreshTimer.start();
  } else {
    RefreshTimer.stop();
  }
}

void TAppContext::SetLoopTimer(bool enabled) {
  if (enabled) {
    LoopTimer.start();
  } else {
    LoopTimer.stop();
  }
}

void TAppContext::Disconnect() {
  StopWaitingForDevice();
  Terminal.Disconnect();
}

void TAppContext::ShowConnectionState(TConnectionState state) {
  if (state == TConnectionState::Connected) StopWaitingForDevice();
  // The attempts while waiting stay quiet: the box keeps saying what it waits for.
  if (!MainForm || (m_waitingForDevice && state == TConnectionState::Connecting)) return;
  MainForm->ShowConnectionState(state, StatusToolTip(), m_waitingForDevice);
}

QString TAppContext::StatusToolTip() const {
  QStringList lines;
  for (const TPXPort* port : TPXPort::PortList())
    if (!port->LastConnectError().empty()) lines << QString::fromStdString(port->LastConnectError());
  lines += RunProblems();
  return lines.join(QLatin1Char('\n'));
}

void TAppContext::UpdateStatusToolTip() {
  if (MainForm) MainForm->SetStatusToolTip(StatusToolTip());
}

void TAppContext::ConnectionWasLost() {
  if (!MainForm || !MainForm->AutoReconnect()) return;
  m_waitingForDevice = true;
  ReconnectTimer.start();
  MainForm->ShowConnectionState(TConnectionState::Disconnected, StatusToolTip(), true);
}

void TAppContext::StopWaitingForDevice() {
  ReconnectTimer.stop();
  if (!m_waitingForDevice) return;
  m_waitingForDevice = false;
  if (MainForm && !Connected()) MainForm->ShowConnectionState(TConnectionState::Disconnected, StatusToolTip(), false);
}

void TAppContext::ReconnectTick() {
  if (!m_waitingForDevice || Connected()) return;
  // The check box may have been switched off meanwhile.
  if (!MainForm || !MainForm->AutoReconnect()) {
    StopWaitingForDevice();
    return;
  }
  Terminal.Connect();
}
