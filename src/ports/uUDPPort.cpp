#include "uUDPPort.h"

#include "project/uFileLoader.h"
#include "protocol/uDiagLog.h"
#include "protocol/uFraming.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kReceiveTimeoutMs = 10;
constexpr int kWantedReceiveBuffer = 8 * 1024 * 1024;
// Datagrams taken per system call, each with room for the largest datagram.
constexpr int kBatch = 32;
constexpr std::size_t kDatagramRoom = 65536;

const TFLSet* g_section = nullptr;

std::string ErrnoText(int err) { return std::strerror(err); }

// IPv4 address and port from two texts: a numeric address or a host name
// the resolver knows, and a port number or service name.
bool Resolve(const std::string& host, const std::string& port, bool passive, sockaddr_in& out,
             std::string& why) {
  // The resolver takes any number and keeps its low 16 bits: 99999 would
  // quietly become another port.
  if (!port.empty() && port.find_first_not_of("0123456789") == std::string::npos &&
      (port.size() > 5 || std::stoi(port) > 65535)) {
    why = "\"" + port + "\": no port number";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    why = "\"" + host + "\" / \"" + port + "\": " + (rc != 0 ? gai_strerror(rc) : "no address");
    return false;
  }
  std::memcpy(&out, found->ai_addr, sizeof out);
  freeaddrinfo(found);
  return true;
}

// Datagrams are taken only from the remote station the user named, unless
// that name stands for many stations (any, broadcast, multicast): an open
// receive port on a network must not let every host write into the channels.
bool NamesManyStations(in_addr_t addr) {
  const uint32_t a = ntohl(addr);
  if (a == INADDR_ANY || a == INADDR_BROADCAST) return true;
  if ((a & 0xF0000000u) == 0xE0000000u) return true;  // multicast
  bool broadcast = false;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_broadaddr || !(i->ifa_flags & IFF_BROADCAST) || i->ifa_broadaddr->sa_family != AF_INET) continue;
      if (reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == addr) broadcast = true;
    }
    freeifaddrs(list);
  }
  return broadcast;
}

}  // namespace

// The receive thread of one UDP port and the socket it owns.
//
// Threads: made, started and stopped by the GUI thread. The receive thread
// reads the socket under the device lock; Send (GUI thread) writes it under
// the same lock. m_peer is written by the GUI thread and read per datagram.
class TUDPThread final : public TDatagramFramer::Listener {
 public:
  explicit TUDPThread(TUDPPort& port) : m_port(port) {}
  ~TUDPThread() override { Stop(); }
  TUDPThread(const TUDPThread&) = delete;
  TUDPThread& operator=(const TUDPThread&) = delete;

  bool Open(std::string& why) {
    sockaddr_in own{};
    if (!Resolve(m_port.Ip, m_port.Port, true, own, why)) {
      why = "UDP bind " + why;
      return false;
    }
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
      why = "UDP socket: " + ErrnoText(errno);
      return false;
    }
    // Bursts of small datagrams overflow the default buffer long before the
    // thread falls behind; the forced size needs privileges, so fall back.
    int size = kWantedReceiveBuffer;
    if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
      (void)setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    socklen_t len = sizeof size;
    if (getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0) m_receiveBuffer = size;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      why = "UDP bind " + m_port.Ip + ":" + m_port.Port + ": " + ErrnoText(errno);
      return false;
    }
    sockaddr_in bound{};
    len = sizeof bound;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) m_boundPort = ntohs(bound.sin_port);
    if (!SetRemote(why)) {
      why = "UDP remote " + why;
      return false;
    }
    m_buffers.assign(static_cast<std::size_t>(kBatch) * kDatagramRoom, 0);
    return true;
  }

  // Resolves the remote station again when its texts changed.
  bool SetRemote(std::string& why) {
    if (m_remoteValid && m_remoteHost == m_port.ClientIp && m_remotePort == m_port.ClientPort) return true;
    sockaddr_in remote{};
    if (!Resolve(m_port.ClientIp, m_port.ClientPort, false, remote, why)) {
      m_remoteValid = false;
      return false;
    }
    m_remote = remote;
    m_remoteHost = m_port.ClientIp;
    m_remotePort = m_port.ClientPort;
    m_remoteValid = true;
    m_acceptAll.store(NamesManyStations(remote.sin_addr.s_addr), std::memory_order_relaxed);
    m_peer.store(remote.sin_addr.s_addr, std::memory_order_relaxed);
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

  void Send(std::string_view text) {
    if (m_fd < 0) return;
    std::string why;
    if (!SetRemote(why)) {
      DiagLog::WriteLine("UDP send: ", why);
      return;
    }
    TDeviceLock::SendGuard guard(m_lock);
    if (::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&m_remote), sizeof m_remote) < 0 &&
        DiagLog::Active())
      DiagLog::WriteLine("UDP send: ", ErrnoText(errno));
  }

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
  void Run() {
    mmsghdr headers[kBatch];
    iovec vectors[kBatch];
    sockaddr_in sources[kBatch];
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
          headers[i].msg_hdr.msg_name = &sources[i];
          headers[i].msg_hdr.msg_namelen = sizeof sources[i];
        }
        int n;
        {
          TDeviceLock::ReceiveGuard guard(m_lock);
          n = ::recvmmsg(m_fd, headers, kBatch, MSG_DONTWAIT, nullptr);
        }
        if (n <= 0) break;
        const bool acceptAll = m_acceptAll.load(std::memory_order_relaxed);
        const in_addr_t peer = m_peer.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) {
          if (!acceptAll && sources[i].sin_addr.s_addr != peer) continue;
          m_datagrams.fetch_add(1, std::memory_order_relaxed);
          m_terminal = m_port.TerminalPort.load(std::memory_order_relaxed);
          const std::size_t size = std::min<std::size_t>(headers[i].msg_len, kDatagramRoom);
          // One hold of the lock per datagram, never across the batch: a
          // batch of large datagrams would keep the refresh pass waiting.
          TDecodeSession session;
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

  // Remote station, GUI thread only.
  sockaddr_in m_remote{};
  std::string m_remoteHost;
  std::string m_remotePort;
  bool m_remoteValid = false;
  // The same station as the receive thread filters by.
  std::atomic<in_addr_t> m_peer{0};
  std::atomic<bool> m_acceptAll{false};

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

void TUDPPort::Connect() {
  if (Connected.load()) return;
  // A thread left from a failed attempt goes first.
  m_thread.reset();
  m_thread = std::make_unique<TUDPThread>(*this);
  std::string why;
  if (!m_thread->Open(why)) {
    ReportConnectFailure(why);
    return;
  }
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

void TUDPPort::Send(std::string_view text) {
  if (!Connected.load() || !m_thread || m_thread->Stopping()) return;
  m_thread->Send(text);
}

std::string TUDPPort::BoxText() const { return Ip + " /" + Port + " | " + ClientIp + " /" + ClientPort + " |"; }

int TUDPPort::BoundPort() const { return m_thread ? m_thread->BoundPort() : 0; }
uint64_t TUDPPort::ReceivedDatagrams() const { return m_thread ? m_thread->Datagrams() : 0; }
uint64_t TUDPPort::DecodedMessages() const { return m_thread ? m_thread->Messages() : 0; }
int TUDPPort::ReceiveBufferSize() const { return m_thread ? m_thread->ReceiveBuffer() : 0; }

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
