#include "uTCPPort.h"

#include "project/uFileLoader.h"
#include "protocol/uDiagLog.h"
#include "protocol/uFraming.h"
#include "uNetWaiter.h"
#include "uSendQueue.h"

#include <QCoreApplication>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const TFLSet* g_section = nullptr;

bool ConnectionGone(int err) {
  return err == ECONNRESET || err == EPIPE || err == ETIMEDOUT || err == ENOTCONN || err == EHOSTUNREACH ||
         err == ENETUNREACH || err == ECONNABORTED;
}

// A failure reason with the system's words for an error number.
std::string SystemFailure(const char* text, int err) {
  return QCoreApplication::translate("uTCPPort", text).arg(QString::fromUtf8(std::strerror(err))).toStdString();
}

// Why the handshake failed, in the user's words (and language: translating
// is thread-safe, and a reason is made once per attempt).
std::string HandshakeFailure(int err, const std::string& peer) {
  const QString p = QString::fromStdString(peer);
  QString text;
  switch (err) {
    case ECONNREFUSED: text = QCoreApplication::translate("uTCPPort", "Verbindung abgelehnt"); break;
    case ETIMEDOUT: text = QCoreApplication::translate("uTCPPort", "Keine Antwort von %1").arg(p); break;
    case EHOSTUNREACH: text = QCoreApplication::translate("uTCPPort", "Gegenstelle %1 nicht erreichbar").arg(p); break;
    case ENETUNREACH:
      text = QCoreApplication::translate("uTCPPort", "Netz der Gegenstelle %1 nicht erreichbar").arg(p);
      break;
    case EADDRNOTAVAIL: text = QCoreApplication::translate("uTCPPort", "Adresse %1 nicht verwendbar").arg(p); break;
    case EACCES:
    case EPERM: text = QCoreApplication::translate("uTCPPort", "Verbindung zu %1 nicht erlaubt").arg(p); break;
    default: return SystemFailure(QT_TRANSLATE_NOOP("uTCPPort", "Verbindung fehlgeschlagen (%1)"), err);
  }
  return text.toStdString();
}

}  // namespace

// The connection of one TCP port: it makes the connection, waits until the
// port lets it receive, then reads, frames and decodes, and writes the queued
// messages as the connection takes them, served by the waiter all network
// ports share. It alone touches the socket, once made.
//
// Threads: the constructor, Start, Stop, Send and the state queries are
// called by the GUI thread; Send only queues and wakes it. Ready runs on one
// of the waiter's threads, never on two at once.
class TTCPThread final : public TNetWaiter::TClient {
 public:
  enum class TState { Connecting, Ready, Failed };

  TTCPThread(TTCPPort& port, const TNetAddress& peer, std::string peerText)
      : m_port(port), m_peer(peer), m_peerText(std::move(peerText)) {
    BeginHandshake();
  }
  ~TTCPThread() override { Stop(); }
  TTCPThread(const TTCPThread&) = delete;
  TTCPThread& operator=(const TTCPThread&) = delete;

  TState State() const {
    std::scoped_lock lock(m_stateMutex);
    return m_state;
  }
  std::string Why() const {
    std::scoped_lock lock(m_stateMutex);
    return m_why;
  }

  void Start() {
    if (!m_waiter || m_receiving.exchange(true)) return;
    m_waiter->Watch(m_handle, EPOLLIN);
    // What was queued before is sent now.
    m_waiter->Wake(m_handle);
  }

  void Stop() {
    if (m_stop.exchange(true)) return;
    if (m_waiter) m_waiter->Remove(m_handle);
    m_waiter.reset();
    if (m_fd < 0) return;
    // A message being collected is closed as if ';' had arrived, as on the
    // serial line.
    if (m_receiving.load() && m_framer.Stop()) {
      TDecodeSession session(&m_port.Counters);
      Decode(session, m_port.TerminalPort.load(std::memory_order_relaxed));
    }
    const std::size_t left = m_queue.Tail() - m_queue.Head();
    if (left > 0 && DiagLog::Active())
      DiagLog::WriteLine("TCP messages not sent at disconnect: ", std::to_string(left));
    ::close(m_fd);
    m_fd = -1;
  }

  bool Stopping() const { return m_stop.load(); }
  bool Lost() const { return m_lost.load(); }
  bool LostByReset() const { return m_reset.load(); }
  uint64_t Messages() const { return m_messages.load(std::memory_order_relaxed); }
  uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

  bool Send(std::string_view text) {
    if (m_lost.load() || !m_queue.Push(text)) {
      if (DiagLog::Active()) DiagLog::WriteLine("TCP send refused: ", text);
      return false;
    }
    if (m_waiter && m_receiving.load()) m_waiter->Wake(m_handle);
    return true;
  }

  void Ready(uint32_t events) override {
    if (m_stop.load(std::memory_order_relaxed) || m_lost.load(std::memory_order_relaxed)) return;
    if (!m_connected) {
      Handshake(events);
      return;
    }
    if (!m_receiving.load(std::memory_order_relaxed)) return;
    Serve(events);
  }

 private:
  void SetState(TState state, std::string why = {}) {
    std::scoped_lock lock(m_stateMutex);
    m_state = state;
    m_why = std::move(why);
  }

  // The connection is asked for without waiting; the waiter tells when it
  // stands or failed, or the handshake's time ran out.
  void BeginHandshake() {
    m_fd = ::socket(m_peer.Family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
      SetState(TState::Failed, SystemFailure(QT_TRANSLATE_NOOP("uTCPPort", "Socket nicht verfügbar (%1)"), errno));
      return;
    }
    if (::connect(m_fd, m_peer.Get(), m_peer.Length) != 0 && errno != EINPROGRESS && errno != EINTR) {
      SetState(TState::Failed, HandshakeFailure(errno, m_peerText));
      return;
    }
    m_waiter = TNetWaiter::Shared();
    m_handle = m_waiter->Add(m_fd, EPOLLOUT, this);
    if (m_handle == 0) {
      SetState(TState::Failed, SystemFailure(QT_TRANSLATE_NOOP("uTCPPort", "Verbindung fehlgeschlagen (%1)"), errno));
      m_waiter.reset();
      return;
    }
    m_waiter->SetDeadline(m_handle, Clock::now() + TTCPPort::kHandshakeWait);
  }

  void Handshake(uint32_t events) {
    int err = ETIMEDOUT;
    if (events != 0) {
      socklen_t len = sizeof err;
      if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    m_waiter->SetDeadline(m_handle, TNetWaiter::kNoDeadline);
    if (err != 0) {
      m_waiter->Watch(m_handle, 0);
      SetState(TState::Failed, HandshakeFailure(err, m_peerText));
      return;
    }
    // Messages are small and each one matters on its own.
    const int on = 1;
    (void)setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    (void)setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    m_connected = true;
    // Nothing is read until the port lets it receive.
    m_waiter->Watch(m_handle, m_receiving.load() ? uint32_t{EPOLLIN} : 0u);
    SetState(TState::Ready);
  }

  int ExpireWaiting(Clock::time_point now) {
    return m_queue.ExpireWaiting(now, [this](const TSendQueue::TSlot&) {
      m_dropped.fetch_add(1, std::memory_order_relaxed);
      m_port.Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
    });
  }

  // Writes what the connection takes now; false when it is gone.
  bool WritePending() {
    const int err = m_queue.WritePending(
        [fd = m_fd](const char* bytes, std::size_t size) { return ::send(fd, bytes, size, MSG_NOSIGNAL); });
    if (err == 0) return true;
    if (err == ECONNRESET || err == EPIPE) m_reset.store(true);
    return false;
  }

  void Serve(uint32_t events) {
    (void)ExpireWaiting(Clock::now());
    if (m_queue.PopDropped() && !WritePending()) {
      GoneAway();
      return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
      char buffer[4096];
      // A flooded connection gives the other ports their turn after this many
      // reads, and is served again at once.
      for (int turn = 0; turn < 16; ++turn) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          Feed(buffer, static_cast<std::size_t>(n));
          if (static_cast<std::size_t>(n) < sizeof buffer) break;
          continue;
        }
        const int err = n < 0 ? errno : 0;
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)) break;
        // End of stream (the peer closed) or a reset: the device is gone.
        if (n < 0 && err == ECONNRESET) m_reset.store(true);
        if (n == 0 || ConnectionGone(err)) {
          GoneAway();
          return;
        }
        if (DiagLog::Active()) DiagLog::WriteLine("TCP receive error: ", std::strerror(err));
        break;
      }
    }
    // Watched for room only while a message waits for it, and woken when the
    // first waiting one would go stale.
    const bool sending = m_queue.PopDropped();
    m_waiter->Watch(m_handle, EPOLLIN | (sending ? uint32_t{EPOLLOUT} : 0u));
    const int expire = sending ? ExpireWaiting(Clock::now()) : -1;
    m_waiter->SetDeadline(m_handle, expire >= 0 ? Clock::now() + std::chrono::milliseconds(expire)
                                                : TNetWaiter::kNoDeadline);
  }

  // The connection control ends the connection on its next look.
  void GoneAway() {
    if (DiagLog::Active()) DiagLog::WriteLine("TCP connection gone: ", m_peerText);
    m_waiter->Watch(m_handle, 0);
    m_waiter->SetDeadline(m_handle, TNetWaiter::kNoDeadline);
    m_lost.store(true);
  }

  void Feed(const char* bytes, std::size_t n) {
    m_port.Counters.Bytes.fetch_add(n, std::memory_order_relaxed);
    const bool terminal = m_port.TerminalPort.load(std::memory_order_relaxed);
    TDecodeSession session(&m_port.Counters);
    for (std::size_t i = 0; i < n; ++i) {
      char echo;
      const bool complete = m_framer.Feed(bytes[i], echo);
      if (terminal) EchoChar(echo);
      if (complete) Decode(session, terminal);
    }
    session.CountStray(m_framer.TakeStrayRuns());
  }

  // Text before the message counts first: whoever sees the message's
  // effect sees that count too.
  void Decode(TDecodeSession& session, bool terminal) {
    session.CountStray(m_framer.TakeStrayRuns());
    session.Decode(m_framer.Candidate(), terminal);
    m_messages.fetch_add(1, std::memory_order_relaxed);
  }

  TTCPPort& m_port;
  const TNetAddress m_peer;
  const std::string m_peerText;
  int m_fd = -1;
  std::shared_ptr<TNetWaiter> m_waiter;
  TNetWaiter::THandle m_handle = 0;
  bool m_connected = false;  // the waiter's side only
  std::atomic<bool> m_receiving{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_lost{false};
  std::atomic<bool> m_reset{false};
  mutable std::mutex m_stateMutex;
  TState m_state = TState::Connecting;
  std::string m_why;
  TStreamFramer m_framer;
  std::atomic<uint64_t> m_messages{0};
  std::atomic<uint64_t> m_dropped{0};
  TSendQueue m_queue;
};

TTCPPort::TTCPPort() {
  PXFileLoadSet = g_section;
  CreateBox();
}

TTCPPort::~TTCPPort() {
  Disconnect();
  DestroyBox();
}

namespace {
std::string noRemoteText() {
  return QCoreApplication::translate("uTCPPort", "Keine Gegenstelle angegeben").toStdString();
}
}  // namespace

std::string TTCPPort::Title() const {
  if (ClientIp.empty() && ClientPort.empty()) return "TCP: ";
  return "TCP " + ClientIp + " /" + ClientPort + ": ";
}

bool TTCPPort::CheckFields(uint16_t& port, std::string& why) const {
  if (ClientIp.empty() && ClientPort.empty()) {
    why = noRemoteText();
  } else if (ClientIp.empty()) {
    why = QCoreApplication::translate("uTCPPort", "Keine Adresse der Gegenstelle angegeben").toStdString();
  } else if (ClientPort.empty()) {
    why = QCoreApplication::translate("uTCPPort", "Kein Port der Gegenstelle angegeben").toStdString();
  } else if (!ParsePortNumber(ClientPort, port) || port == 0) {
    why = QCoreApplication::translate("uTCPPort", "„%1“ ist keine gültige Portnummer der Gegenstelle")
              .arg(QString::fromStdString(ClientPort))
              .toStdString();
  }
  return why.empty();
}

void TTCPPort::BeginConnect() {
  if (Connected.load()) return;
  m_thread.reset();
  // Every attempt asks the network afresh.
  m_lookup.Restart();
  m_phase = TPhase::Lookup;
  m_lookupStart = std::chrono::steady_clock::now();
  (void)ConnectPending();
}

bool TTCPPort::ConnectPending() {
  if (m_phase == TPhase::Lookup) {
    uint16_t port = 0;
    std::string why;
    if (!CheckFields(port, why)) {
      m_phase = TPhase::Done;
      return false;
    }
    TNetAddress peer;
    switch (m_lookup.Query(ClientIp, AF_UNSPEC, peer)) {
      case TNameLookup::TState::Pending:
        if (std::chrono::steady_clock::now() - m_lookupStart <= kLookupWait) return true;
        m_phase = TPhase::Done;
        return false;
      case TNameLookup::TState::Found: {
        peer.SetPort(port);
        m_thread = std::make_unique<TTCPThread>(*this, peer, peer.Text() + " /" + std::to_string(port));
        m_phase = TPhase::Handshake;
        break;
      }
      default: m_phase = TPhase::Done; return false;
    }
  }
  if (m_phase == TPhase::Handshake) {
    if (m_thread && m_thread->State() == TTCPThread::TState::Connecting) return true;
    m_phase = TPhase::Done;
  }
  return false;
}

void TTCPPort::CancelConnect() {
  if (Connected.load()) return;
  m_phase = TPhase::Idle;
  m_lookup.Restart();
  m_thread.reset();
}

void TTCPPort::Connect() {
  if (Connected.load()) return;
  Counters.Reset();
  uint16_t port = 0;
  std::string why;
  if (!CheckFields(port, why)) {
    m_phase = TPhase::Idle;
    m_thread.reset();
    ReportConnectFailure(Title() + why);
    return;
  }
  if (m_phase == TPhase::Idle) BeginConnect();
  // The connection control calls only once nothing is pending; a direct call
  // (tools, tests) waits here.
  while (ConnectPending()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m_phase = TPhase::Idle;
  if (!m_thread) {
    const bool noAnswer = m_lookup.State() == TNameLookup::TState::Pending;
    const QString text = noAnswer ? QCoreApplication::translate("uTCPPort", "Name „%1“ nicht auflösbar (keine Antwort)")
                                  : QCoreApplication::translate("uTCPPort", "Name „%1“ nicht auflösbar");
    ReportConnectFailure(Title() + text.arg(QString::fromStdString(ClientIp)).toStdString());
    return;
  }
  if (m_thread->State() != TTCPThread::TState::Ready) {
    why = m_thread->Why();
    m_thread.reset();
    ReportConnectFailure(Title() + why);
    return;
  }
  ClearConnectFailure();
  Connected.store(true);
}

void TTCPPort::StartReceive() {
  if (m_thread && Connected.load()) m_thread->Start();
}

void TTCPPort::Disconnect() {
  if (!Connected.load()) {
    CancelConnect();
    return;
  }
  const bool lost = m_thread && m_thread->Lost();
  const bool reset = lost && m_thread->LostByReset();
  Connected.store(false);
  m_phase = TPhase::Idle;
  if (m_thread) m_thread->Stop();
  m_thread.reset();
  // The reason stays until the next successful connect.
  if (lost)
    ReportConnectFailure(
        Title() +
        (reset ? QCoreApplication::translate("uTCPPort", "Verbindung verloren – Gegenstelle hat die Verbindung zurückgesetzt")
               : QCoreApplication::translate("uTCPPort", "Verbindung verloren – Gegenstelle hat die Verbindung beendet"))
            .toStdString());
}

bool TTCPPort::ConnectionLost() const { return Connected.load() && m_thread && m_thread->Lost(); }

bool TTCPPort::Send(std::string_view text) {
  if (!Connected.load() || !m_thread || m_thread->Stopping()) return false;
  if (m_thread->Send(text)) return true;
  Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

std::string TTCPPort::BoxText() const {
  if (ClientIp.empty() && ClientPort.empty()) return noRemoteText() + " |";
  return ClientIp + " /" + ClientPort + " |";
}

uint64_t TTCPPort::DecodedMessages() const { return m_thread ? m_thread->Messages() : 0; }
uint64_t TTCPPort::DroppedMessages() const { return m_thread ? m_thread->Dropped() : 0; }

TFLSet& TTCPPort::BuildSection(TFileLoad& loader) {
  TFLSet& set = loader.NewSet("PXTCPPORT", []() -> TFLObject* { return new TTCPPort(); });
  set.Add<TFLEString>(
      "clientIp", [](const TTCPPort& p) { return p.ClientIp; },
      [](TTCPPort& p, const std::string& v) { p.ClientIp = v.substr(0, kMaxField); });
  set.Add<TFLEString>(
      "clientPort", [](const TTCPPort& p) { return p.ClientPort; },
      [](TTCPPort& p, const std::string& v) { p.ClientPort = v.substr(0, kMaxField); });
  g_section = &set;
  return set;
}

const TFLSet* TTCPPort::Section() { return g_section; }
void TTCPPort::ForgetSection() { g_section = nullptr; }
