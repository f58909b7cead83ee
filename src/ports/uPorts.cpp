#include "uPorts.h"

#include "protocol/uDiagLog.h"
#include "protocol/uTermEcho.h"
#include "protocol/uTerminal.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

TPortHooks g_hooks;
TTerminal* g_terminal = nullptr;
TTermEcho* g_echo = nullptr;
std::string g_lastConnectAllError;

}  // namespace

void SetPortHooks(TPortHooks hooks) { g_hooks = std::move(hooks); }
const TPortHooks& PortHooks() { return g_hooks; }
void SetPortTerminal(TTerminal* terminal) { g_terminal = terminal; }
TTerminal* PortTerminal() { return g_terminal; }
void SetPortTermEcho(TTermEcho* echo) { g_echo = echo; }
TTermEcho* PortTermEcho() { return g_echo; }

// --- TDeviceLock -------------------------------------------------------------

TDeviceLock::SendGuard::SendGuard(TDeviceLock& lock) : m_lock(lock) {
  m_lock.m_waitingSenders.fetch_add(1, std::memory_order_acq_rel);
  m_lock.m_mutex.lock();
}

TDeviceLock::SendGuard::~SendGuard() {
  m_lock.m_waitingSenders.fetch_sub(1, std::memory_order_acq_rel);
  m_lock.m_mutex.unlock();
}

TDeviceLock::ReceiveGuard::ReceiveGuard(TDeviceLock& lock) : m_lock(lock) {
  // A mutex alone lets the receive thread, which comes back every few
  // microseconds on a busy line, win the lock again and again.
  while (m_lock.m_waitingSenders.load(std::memory_order_acquire) > 0) std::this_thread::yield();
  m_lock.m_mutex.lock();
}

// --- TPXPort -------------------------------------------------------------------

TPXPort::TPXPort() { PortList().push_back(this); }

TPXPort::~TPXPort() {
  std::vector<TPXPort*>& list = PortList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TPXPort::CreateBox() {
  if (g_hooks.CreateBox) PortBox = g_hooks.CreateBox(this);
}

void TPXPort::DestroyBox() {
  TPortBox* box = PortBox;
  PortBox = nullptr;
  if (box && g_hooks.DestroyBox) g_hooks.DestroyBox(box);
}

std::vector<TPXPort*>& TPXPort::PortList() {
  static std::vector<TPXPort*> list;
  return list;
}

bool TPXPort::ConnectAll() {
  BeginConnectAll();
  TConnectStep step;
  while ((step = ConnectAllStep()) == TConnectStep::Pending) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return step == TConnectStep::Connected;
}

void TPXPort::BeginConnectAll() {
  g_lastConnectAllError.clear();
  // Every port's figures start afresh with the connection they describe.
  for (TPXPort* port : PortList()) port->Counters.Reset();
  // A new attempt gives every port a fresh reason: one left from an earlier
  // attempt may name a fault the user has mended since.
  for (TPXPort* port : PortList()) {
    port->ClearConnectFailure();
    port->m_connectBegun = false;
  }
}

TPXPort::TConnectStep TPXPort::ConnectAllStep() {
  // The list is walked afresh on every step: ports may come and go between
  // steps, since the window keeps taking input while a port waits.
  for (TPXPort* port : PortList()) {
    if (port->Connected.load()) continue;
    if (!port->m_connectBegun) {
      port->m_connectBegun = true;
      port->BeginConnect();
    }
    if (port->ConnectPending()) return TConnectStep::Pending;
    port->Connect();
    if (!port->Connected.load()) {
      g_lastConnectAllError = port->LastConnectError();
      // The ports opened before the failing one are closed again: all or none.
      DisconnectAll();
      for (TPXPort* p : PortList()) p->m_connectBegun = false;
      return TConnectStep::Failed;
    }
  }
  for (TPXPort* port : PortList()) port->m_connectBegun = false;
  return TConnectStep::Connected;
}

void TPXPort::CancelConnectAll() {
  for (TPXPort* port : PortList()) {
    if (port->m_connectBegun && !port->Connected.load()) port->CancelConnect();
    port->m_connectBegun = false;
  }
  DisconnectAll();
}

void TPXPort::DisconnectAll() {
  // A copy: nothing here may change the list, but a port must not be skipped
  // if a hook does.
  const std::vector<TPXPort*> ports = PortList();
  for (TPXPort* port : ports) port->Disconnect();
}

void TPXPort::StartReceiveAll() {
  for (TPXPort* port : PortList()) port->StartReceive();
}

bool TPXPort::AnyConnectionLost() {
  for (TPXPort* port : PortList())
    if (port->ConnectionLost()) return true;
  return false;
}

void TPXPort::DeleteAllPorts() {
  while (!PortList().empty()) delete PortList().back();
}

void TPXPort::SetTerminalPort(int index) {
  std::vector<TPXPort*>& list = PortList();
  for (std::size_t i = 0; i < list.size(); ++i)
    list[i]->TerminalPort.store(static_cast<int>(i) + 1 == index);
}

bool TPXPort::SendAll(std::string_view text) {
  bool accepted = true;
  for (TPXPort* port : PortList())
    if (!port->Send(text) && port->Connected.load()) accepted = false;
  return accepted;
}

std::string TPXPort::LastConnectAllError() { return g_lastConnectAllError; }

void TPXPort::ReportConnectFailure(std::string reason) {
  DiagLog::WriteLine("Connect failed: ", reason);
  m_lastConnectError = std::move(reason);
  if (PortBox && g_hooks.UpdateBox) g_hooks.UpdateBox(PortBox);
}

void TPXPort::ClearConnectFailure() {
  if (m_lastConnectError.empty()) return;
  m_lastConnectError.clear();
  if (PortBox && g_hooks.UpdateBox) g_hooks.UpdateBox(PortBox);
}

TDecodeSession::TDecodeSession(TPortCounters* counters) : m_terminal(g_terminal), m_counters(counters) {}

TDecodeSession::~TDecodeSession() { End(); }

void TDecodeSession::End() {
  if (!m_locked) return;
  m_terminal->EndBatch();
  m_terminal->DecodeLock.unlock();
  m_locked = false;
}

void TDecodeSession::Decode(std::string_view message, bool terminalPort) {
  if (!m_terminal) return;
  if (!m_locked) {
    m_terminal->DecodeLock.lock();
    m_locked = true;
    m_terminal->BeginBatch();
  }
  bool forwarded = false;
  const bool understood = m_terminal->Decoder(message, forwarded);
  if (m_counters) {
    m_counters->Messages.fetch_add(1, std::memory_order_relaxed);
    if (!understood) m_counters->Malformed.fetch_add(1, std::memory_order_relaxed);
  }
  if (!terminalPort || !g_echo) return;
  // The listed line keeps the decoder's limit: a long message loses its
  // closing quote first.
  char line[TTerminal::kMaxMessage];
  std::size_t n = 0;
  line[n++] = '\'';
  const std::size_t body = std::min(message.size(), sizeof line - 1);
  std::copy_n(message.data(), body, line + n);
  n += body;
  if (n < sizeof line) line[n++] = '\'';
  g_echo->AddCommand(std::string_view(line, n), forwarded);
}
