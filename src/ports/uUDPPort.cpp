#include "uUDPPort.h"

#include "project/uFileLoader.h"
#include "protocol/uDiagLog.h"
#include "protocol/uFraming.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kReceiveTimeoutMs = 10;
constexpr int kWantedReceiveBuffer = 8 * 1024 * 1024;
// Datagrams taken per system call, each with room for the largest datagram.
constexpr int kBatch = 32;
constexpr std::size_t kDatagramRoom = 65536;
// A name the resolver has not answered by then counts as unknown; the
// lookup goes on and its answer serves the next attempt.
constexpr int kLookupWaitMs = 8000;

const TFLSet* g_section = nullptr;

bool SystemResolve(const std::string& host, uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

TNameResolver g_resolver = SystemResolve;

// A port number as typed: digits only, 0 to 65535.
bool ParsePort(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(text);
  if (n > 65535) return false;
  port = static_cast<uint16_t>(n);
  return true;
}

std::string Quoted(const std::string& text) { return "\u201E" + text + "\u201C"; }

// Waits until `done` holds. On the GUI thread the window goes on painting and
// its timers run meanwhile; clicks and keys wait until the port is through,
// so nothing the user does can change or delete the port under the wait.
void WaitResponsive(const std::function<bool()>& done) {
  if (done()) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return;
  }
  while (!done()) QThread::msleep(5);
}

}  // namespace

void SetNameResolver(TNameResolver resolver) { g_resolver = resolver ? std::move(resolver) : SystemResolve; }

TNameLookup::TState TNameLookup::Query(const std::string& host, uint32_t& address) {
  if (!m_shared || host != m_host) {
    m_host = host;
    m_shared = std::make_shared<TShared>();
    in_addr numeric{};
    if (host.empty()) {
      m_shared->Done = true;
    } else if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
      m_shared->Done = true;
      m_shared->Found = true;
      m_shared->Address = numeric.s_addr;
    } else {
      // Detached: a resolver may take far longer than anyone wants to wait,
      // and the answer is only kept if someone still asks for this text.
      std::thread([shared = m_shared, resolver = g_resolver, host] {
        uint32_t found = 0;
        const bool ok = resolver(host, found);
        std::scoped_lock lock(shared->Mutex);
        shared->Done = true;
        shared->Found = ok;
        shared->Address = found;
      }).detach();
    }
  }
  std::scoped_lock lock(m_shared->Mutex);
  if (!m_shared->Done) return TState::Pending;
  if (!m_shared->Found) return TState::Failed;
  address = m_shared->Address;
  return TState::Found;
}

// The receive thread of one UDP port and the socket it owns.
//
// Threads: made, started and stopped by the GUI thread. The receive thread
// reads the socket under the device lock; Send (GUI thread) writes it under
// the same lock.
class TUDPThread final : public TDatagramFramer::Listener {
 public:
  explicit TUDPThread(TUDPPort& port) : m_port(port) {}
  ~TUDPThread() override { Stop(); }
  TUDPThread(const TUDPThread&) = delete;
  TUDPThread& operator=(const TUDPThread&) = delete;

  // `why` gets the reason in the user's words, without the port's name.
  bool Open(const sockaddr_in& own, std::string& why) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
      why = std::string("Socket nicht verfügbar (") + std::strerror(errno) + ")";
      return false;
    }
    // Bursts of small datagrams overflow the default buffer long before the
    // thread falls behind; the forced size needs privileges, so fall back.
    int size = kWantedReceiveBuffer;
    if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
      (void)setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    socklen_t len = sizeof size;
    if (getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0) m_receiveBuffer = size;
    // A remote station that is a broadcast address is reached only with it.
    const int on = 1;
    (void)setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
      const int err = errno;
      const std::string port = std::to_string(ntohs(own.sin_port));
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &own.sin_addr, text, sizeof text);
      switch (err) {
        case EADDRNOTAVAIL: why = std::string("Adresse ") + text + " gehört nicht zu diesem Rechner"; break;
        case EADDRINUSE: why = "Port " + port + " ist schon belegt"; break;
        case EACCES: why = "Keine Berechtigung für Port " + port; break;
        default: why = std::string("Binden fehlgeschlagen (") + std::strerror(err) + ")"; break;
      }
      return false;
    }
    sockaddr_in bound{};
    len = sizeof bound;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) m_boundPort = ntohs(bound.sin_port);
    m_buffers.assign(static_cast<std::size_t>(kBatch) * kDatagramRoom, 0);
    return true;
  }

  void Start() {
    if (m_thread.joinable() || m_fd < 0) return;
    m_thread = std::thread([this] { Run(); });
  }

  void Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  bool Stopping() const { return m_stop.load(); }

  bool Send(std::string_view text, const sockaddr_in& remote) {
    if (m_fd < 0) return false;
    TDeviceLock::SendGuard guard(m_lock);
    const ssize_t n =
        ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    if (n < 0 && DiagLog::Active()) DiagLog::WriteLine("UDP send: ", std::strerror(errno));
    return n == static_cast<ssize_t>(text.size());
  }

  int Socket() const { return m_fd; }
  int BoundPort() const { return m_boundPort; }
  int ReceiveBuffer() const { return m_receiveBuffer; }
  uint64_t Datagrams() const { return m_datagrams.load(std::memory_order_relaxed); }
  uint64_t Messages() const { return m_messages.load(std::memory_order_relaxed); }

  // TDatagramFramer::Listener
  void Echo(char c) override {
    if (m_terminal) EchoChar(c);
  }
  void Candidate(std::string_view m) override {
    m_session->Decode(m, m_terminal);
    m_messages.fetch_add(1, std::memory_order_relaxed);
  }
  void DatagramEnd() override {
    if (m_terminal) EchoChar('\\');
  }

 private:
  // Every datagram that reaches the bound address is taken, from any sender:
  // the own address decides who can reach the port (127.0.0.1 keeps it to
  // this computer).
  void Run() {
    mmsghdr headers[kBatch];
    iovec vectors[kBatch];
    while (!m_stop.load(std::memory_order_relaxed)) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, kReceiveTimeoutMs) <= 0) continue;
      // Drain everything that waits before sleeping again.
      while (!m_stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < kBatch; ++i) {
          vectors[i] = {m_buffers.data() + static_cast<std::size_t>(i) * kDatagramRoom, kDatagramRoom};
          headers[i] = {};
          headers[i].msg_hdr.msg_iov = &vectors[i];
          headers[i].msg_hdr.msg_iovlen = 1;
        }
        int n;
        {
          TDeviceLock::ReceiveGuard guard(m_lock);
          n = ::recvmmsg(m_fd, headers, kBatch, MSG_DONTWAIT, nullptr);
        }
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
          m_datagrams.fetch_add(1, std::memory_order_relaxed);
          m_terminal = m_port.TerminalPort.load(std::memory_order_relaxed);
          const std::size_t size = std::min<std::size_t>(headers[i].msg_len, kDatagramRoom);
          // One hold of the lock per datagram, never across the batch: a
          // batch of large datagrams would keep the refresh pass waiting.
          TDecodeSession session(&m_port.Counters);
          m_session = &session;
          m_framer.Frame(std::string_view(static_cast<const char*>(vectors[i].iov_base), size), *this);
          m_session = nullptr;
        }
        if (n < kBatch) break;
      }
    }
  }

  TUDPPort& m_port;
  int m_fd = -1;
  int m_boundPort = 0;
  int m_receiveBuffer = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  TDeviceLock m_lock;
  TDatagramFramer m_framer;
  std::vector<char> m_buffers;
  bool m_terminal = false;
  TDecodeSession* m_session = nullptr;  // the batch being decoded

  std::atomic<uint64_t> m_datagrams{0};
  std::atomic<uint64_t> m_messages{0};
};

TUDPPort::TUDPPort() {
  PXFileLoadSet = g_section;
  CreateBox();
}

TUDPPort::~TUDPPort() {
  Disconnect();
  DestroyBox();
}

bool TUDPPort::ResolveAddresses(uint32_t& own, uint16_t& ownPort, uint32_t& remote, uint16_t& remotePort) {
  const std::string name = "UDP " + Ip + " /" + Port + ": ";
  if (Port.empty()) {
    ReportConnectFailure(name + "Kein eigener Port angegeben");
    return false;
  }
  if (!ParsePort(Port, ownPort)) {
    ReportConnectFailure(name + Quoted(Port) + " ist keine gültige Portnummer");
    return false;
  }
  if (ClientPort.empty()) {
    ReportConnectFailure(name + "Kein Port der Gegenstelle angegeben");
    return false;
  }
  if (!ParsePort(ClientPort, remotePort)) {
    ReportConnectFailure(name + Quoted(ClientPort) + " ist keine gültige Portnummer der Gegenstelle");
    return false;
  }
  if (ClientIp.empty()) {
    ReportConnectFailure(name + "Keine Adresse der Gegenstelle angegeben");
    return false;
  }
  // An empty own address binds to every address of this computer.
  const std::string ownHost = Ip.empty() ? std::string("0.0.0.0") : Ip;
  const std::string remoteHost = ClientIp;
  using S = TNameLookup::TState;
  S ownState = m_ownLookup.Query(ownHost, own);
  S remoteState = m_remoteLookup.Query(remoteHost, remote);
  if (ownState == S::Pending || remoteState == S::Pending) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLookupWaitMs);
    WaitResponsive([&] {
      ownState = m_ownLookup.Query(ownHost, own);
      remoteState = m_remoteLookup.Query(remoteHost, remote);
      return (ownState != S::Pending && remoteState != S::Pending) || std::chrono::steady_clock::now() > giveUp;
    });
  }
  for (const auto& [state, host] : {std::pair{ownState, ownHost}, std::pair{remoteState, remoteHost}}) {
    if (state == S::Found) continue;
    ReportConnectFailure(name + "Name " + Quoted(host) + " nicht auflösbar" +
                         (state == S::Pending ? " (keine Antwort)" : ""));
    return false;
  }
  return true;
}

void TUDPPort::Connect() {
  if (Connected.load()) return;
  // A thread left from a failed attempt goes first.
  m_thread.reset();
  uint32_t own = 0;
  uint32_t remote = 0;
  uint16_t ownPort = 0;
  uint16_t remotePort = 0;
  if (!ResolveAddresses(own, ownPort, remote, remotePort)) return;
  sockaddr_in ownAddress{};
  ownAddress.sin_family = AF_INET;
  ownAddress.sin_addr.s_addr = own;
  ownAddress.sin_port = htons(ownPort);
  m_thread = std::make_unique<TUDPThread>(*this);
  std::string why;
  if (!m_thread->Open(ownAddress, why)) {
    ReportConnectFailure("UDP " + Ip + " /" + Port + ": " + why);
    return;
  }
  ClearConnectFailure();
  Connected.store(true);
}

void TUDPPort::StartReceive() {
  if (m_thread && Connected.load()) m_thread->Start();
}

void TUDPPort::Disconnect() {
  if (!m_thread) return;
  Connected.store(false);
  m_thread->Stop();
  m_thread.reset();
}

bool TUDPPort::Send(std::string_view text) {
  if (!Connected.load() || !m_thread || m_thread->Stopping()) return false;
  // The remote station is taken afresh for every send. A name typed while
  // connected is looked up on a worker; until it is known, sends are refused
  // rather than waited for.
  uint16_t port = 0;
  uint32_t address = 0;
  if (!ParsePort(ClientPort, port) || m_remoteLookup.Query(ClientIp, address) != TNameLookup::TState::Found) {
    if (DiagLog::Active()) DiagLog::WriteLine("UDP send: no remote station ", ClientIp + " /" + ClientPort);
    return false;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = address;
  remote.sin_port = htons(port);
  return m_thread->Send(text, remote);
}

std::string TUDPPort::BoxText() const { return Ip + " /" + Port + " | " + ClientIp + " /" + ClientPort + " |"; }

int TUDPPort::BoundPort() const { return m_thread ? m_thread->BoundPort() : 0; }
uint64_t TUDPPort::ReceivedDatagrams() const { return m_thread ? m_thread->Datagrams() : 0; }
uint64_t TUDPPort::DecodedMessages() const { return m_thread ? m_thread->Messages() : 0; }
int TUDPPort::ReceiveBufferSize() const { return m_thread ? m_thread->ReceiveBuffer() : 0; }
int TUDPPort::SocketHandle() const { return m_thread && Connected.load() ? m_thread->Socket() : -1; }

namespace {

template <std::string TUDPPort::*Field>
void BindText(TFLSet& set, const char* key) {
  set.Add<TFLEString>(
      key, [](const TUDPPort& p) { return p.*Field; },
      [](TUDPPort& p, const std::string& v) { p.*Field = v.substr(0, TUDPPort::kMaxField); });
}

}  // namespace

TFLSet& TUDPPort::BuildSection(TFileLoad& loader) {
  TFLSet& set = loader.NewSet("PXUDPPORT", []() -> TFLObject* { return new TUDPPort(); });
  BindText<&TUDPPort::Ip>(set, "ip");
  BindText<&TUDPPort::Port>(set, "port");
  BindText<&TUDPPort::ClientIp>(set, "clientIp");
  BindText<&TUDPPort::ClientPort>(set, "clientPort");
  g_section = &set;
  return set;
}

const TFLSet* TUDPPort::Section() { return g_section; }
void TUDPPort::ForgetSection() { g_section = nullptr; }
