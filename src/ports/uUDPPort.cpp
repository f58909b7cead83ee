#include "uUDPPort.h"

#include "project/uFileLoader.h"
#include "protocol/uDiagLog.h"
#include "protocol/uFraming.h"
#include "uNetWaiter.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Receive calls of one turn: a flooded port gives the others their turn
// after that many, and is served again at once.
constexpr int kBatchesPerTurn = 8;
constexpr int kWantedReceiveBuffer = 8 * 1024 * 1024;
// Datagrams taken per system call, each with room for the largest datagram.
constexpr int kBatch = 32;
constexpr std::size_t kDatagramRoom = 65536;
// What a datagram's slot holds at first: one network frame.
constexpr std::size_t kFirstRoom = 2048;
// A name the resolver has not answered by then counts as unknown.
constexpr auto kLookupWait = std::chrono::milliseconds(8000);

const TFLSet* g_section = nullptr;

// A name the resolver did not know, or did not answer for in time.
std::string Unresolved(const std::string& host, bool noAnswer) {
  const QString text = noAnswer ? QCoreApplication::translate("uUDPPort", "Name „%1“ nicht auflösbar (keine Antwort)")
                                : QCoreApplication::translate("uUDPPort", "Name „%1“ nicht auflösbar");
  return text.arg(QString::fromStdString(host)).toStdString();
}

// The receive buffers of one port: address space reserved when the port
// opens, of which the system commits a page only once a datagram lands on
// it, so an idle port costs next to nothing. The kBatch datagrams of one
// receive call go into slots packed side by side, as large as the largest
// datagram seen so far (kFirstRoom at first), so small datagrams touch few
// pages. A datagram larger than its slot runs on into a spill area of its
// own, is joined in one more area, and the slots grow to its size from the
// next call on. Nothing is allocated per datagram.
//
// Threads: the receive thread alone, but for Committed (any thread).
class TReceiveRoom {
 public:
  TReceiveRoom() = default;
  ~TReceiveRoom() {
    if (m_base) ::munmap(m_base, kSize);
  }
  TReceiveRoom(const TReceiveRoom&) = delete;
  TReceiveRoom& operator=(const TReceiveRoom&) = delete;

  // False, with errno set, when there is no address space to be had.
  bool Reserve() {
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    m_base = static_cast<char*>(p);
    // A huge page would commit 2 MiB for the first small datagram.
    (void)::madvise(m_base, kSize, MADV_NOHUGEPAGE);
    return true;
  }

  // Points datagram i's vectors (two of them) at its slot and its spill
  // area; returns how many it uses.
  int Vectors(int i, iovec* v) const {
    v[0] = {slot(i), m_room};
    if (m_room == kDatagramRoom) return 1;
    v[1] = {spill(i), kDatagramRoom - m_room};
    return 2;
  }

  // Datagram i of the last call, `size` bytes, in one piece; valid until the
  // next datagram is asked for.
  std::string_view Datagram(int i, std::size_t size) {
    size = std::min(size, kDatagramRoom);
    if (size <= m_room) return {slot(i), size};
    m_largest = std::max(m_largest, size);
    char* joined = m_base + kJoinedAt;
    std::memcpy(joined, slot(i), m_room);
    std::memcpy(joined + m_room, spill(i), size - m_room);
    return {joined, size};
  }

  // After a call's datagrams are handled: slots as large as the largest
  // datagram seen. Moving them between calls loses nothing.
  void Grow() {
    if (m_largest > m_room) m_room = std::min(std::bit_ceil(m_largest), kDatagramRoom);
  }

  // Bytes of the reservation the system has committed.
  std::size_t Committed() const {
    if (!m_base) return 0;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((kSize + page - 1) / page);
    if (::mincore(m_base, kSize, resident.data()) != 0) return 0;
    return page * static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(),
                                                         [](unsigned char r) { return (r & 1) != 0; }));
  }

 private:
  static constexpr std::size_t kSlotsSize = kBatch * kDatagramRoom;
  static constexpr std::size_t kJoinedAt = 2 * kSlotsSize;
  static constexpr std::size_t kSize = kJoinedAt + kDatagramRoom;

  char* slot(int i) const { return m_base + static_cast<std::size_t>(i) * m_room; }
  char* spill(int i) const { return m_base + kSlotsSize + static_cast<std::size_t>(i) * kDatagramRoom; }

  char* m_base = nullptr;
  std::size_t m_room = kFirstRoom;
  std::size_t m_largest = 0;
};

}  // namespace

// The receiving side of one UDP port and the socket it owns, served by the
// waiter all network ports share.
//
// Threads: made, started and stopped by the GUI thread. Ready runs on one of
// the waiter's threads and reads the socket under the device lock; Send (GUI
// thread) writes it under the same lock.
class TUDPThread final : public TDatagramFramer::Listener, public TNetWaiter::TClient {
 public:
  explicit TUDPThread(TUDPPort& port) : m_port(port) {}
  ~TUDPThread() override { Stop(); }
  TUDPThread(const TUDPThread&) = delete;
  TUDPThread& operator=(const TUDPThread&) = delete;

  // `why` gets the reason in the user's words, without the port's name.
  bool Open(const TNetAddress& own, std::string& why) {
    m_fd = ::socket(own.Family(), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
      why = QCoreApplication::translate("uUDPPort", "Socket nicht verfügbar (%1)")
                .arg(QString::fromUtf8(std::strerror(errno)))
                .toStdString();
      return false;
    }
    m_family = own.Family();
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
    // Datagrams the system drops on a full buffer are counted by it; each
    // later datagram brings the count along.
    if (setsockopt(m_fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0)
      m_port.Counters.SystemDropsKnown.store(true, std::memory_order_relaxed);
    if (m_family == AF_INET6) {
      // Bound to every address, an IPv6 socket takes IPv4 datagrams as well.
      const int off = 0;
      (void)setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (::bind(m_fd, own.Get(), own.Length) != 0) {
      const int err = errno;
      const int port = own.PortNumber();
      QString reason;
      switch (err) {
        case EADDRNOTAVAIL:
          reason = QCoreApplication::translate("uUDPPort", "Adresse %1 gehört nicht zu diesem Rechner")
                       .arg(QString::fromStdString(own.Text()));
          break;
        case EADDRINUSE: reason = QCoreApplication::translate("uUDPPort", "Port %1 ist schon belegt").arg(port); break;
        case EACCES: reason = QCoreApplication::translate("uUDPPort", "Keine Berechtigung für Port %1").arg(port); break;
        default:
          reason = QCoreApplication::translate("uUDPPort", "Binden fehlgeschlagen (%1)")
                       .arg(QString::fromUtf8(std::strerror(err)));
          break;
      }
      why = reason.toStdString();
      return false;
    }
    TNetAddress bound;
    bound.Length = sizeof bound.Storage;
    if (getsockname(m_fd, bound.Get(), &bound.Length) == 0) m_boundPort = bound.PortNumber();
    // Watched for nothing until the port may receive.
    m_waiter = TNetWaiter::Shared();
    m_handle = m_waiter->Add(m_fd, 0, this);
    if (m_handle == 0) m_waiter.reset();
    if (m_handle == 0 || !m_room.Reserve()) {
      why = QCoreApplication::translate("uUDPPort", "Socket nicht verfügbar (%1)")
                .arg(QString::fromUtf8(std::strerror(errno)))
                .toStdString();
      return false;
    }
    return true;
  }

  void Start() {
    if (m_waiter) m_waiter->Watch(m_handle, EPOLLIN);
  }

  void Stop() {
    m_stop.store(true);
    if (m_waiter) m_waiter->Remove(m_handle);
    m_handle = 0;
    m_waiter.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  bool Stopping() const { return m_stop.load(); }

  bool Send(std::string_view text, const TNetAddress& remote) {
    if (m_fd < 0) return false;
    TNetAddress to = remote;
    if (m_family == AF_INET6 && to.Family() == AF_INET) to = V4Mapped(to);
    TDeviceLock::SendGuard guard(m_lock);
    const ssize_t n = ::sendto(m_fd, text.data(), text.size(), 0, to.Get(), to.Length);
    if (n < 0 && DiagLog::Active()) DiagLog::WriteLine("UDP send: ", std::strerror(errno));
    return n == static_cast<ssize_t>(text.size());
  }

  int Family() const { return m_family; }
  int Socket() const { return m_fd; }
  int BoundPort() const { return m_boundPort; }
  int ReceiveBuffer() const { return m_receiveBuffer; }
  std::size_t Committed() const { return m_room.Committed(); }
  uint64_t Datagrams() const { return m_datagrams.load(std::memory_order_acquire); }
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
  // An IPv4 address as an IPv6 socket reaches it.
  static TNetAddress V4Mapped(const TNetAddress& v4) {
    TNetAddress a;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.Storage);
    const auto* in = reinterpret_cast<const sockaddr_in*>(&v4.Storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = in->sin_port;
    v6->sin6_addr.s6_addr[10] = 0xff;
    v6->sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&v6->sin6_addr.s6_addr[12], &in->sin_addr, 4);
    a.Length = sizeof(sockaddr_in6);
    return a;
  }

  // Every datagram that reaches the bound address is taken, from any sender:
  // the own address decides who can reach the port (127.0.0.1 keeps it to
  // this computer).
  void Ready(uint32_t events) override {
    if (events & EPOLLERR) {
      // Taken, so that the error is not reported again and again.
      int err = 0;
      socklen_t len = sizeof err;
      (void)getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0 && DiagLog::Active()) DiagLog::WriteLine("UDP receive: ", std::strerror(err));
    }
    if (!(events & EPOLLIN)) return;
    mmsghdr headers[kBatch];
    iovec vectors[2 * kBatch];
    // Room for the system's drop count beside each datagram.
    union TControl {
      cmsghdr Header;
      char Room[CMSG_SPACE(sizeof(uint32_t))];
    };
    TControl controls[kBatch];
    for (int turn = 0; turn < kBatchesPerTurn && !m_stop.load(std::memory_order_relaxed); ++turn) {
      for (int i = 0; i < kBatch; ++i) {
        headers[i] = {};
        headers[i].msg_hdr.msg_iov = &vectors[2 * i];
        headers[i].msg_hdr.msg_iovlen = static_cast<std::size_t>(m_room.Vectors(i, &vectors[2 * i]));
        headers[i].msg_hdr.msg_control = controls[i].Room;
        headers[i].msg_hdr.msg_controllen = sizeof controls[i].Room;
      }
      int n;
      {
        TDeviceLock::ReceiveGuard guard(m_lock);
        n = ::recvmmsg(m_fd, headers, kBatch, MSG_DONTWAIT, nullptr);
      }
      if (n <= 0) break;
      for (int i = 0; i < n; ++i) {
        m_terminal = m_port.TerminalPort.load(std::memory_order_relaxed);
        const std::string_view datagram = m_room.Datagram(i, headers[i].msg_len);
        m_port.Counters.Bytes.fetch_add(datagram.size(), std::memory_order_relaxed);
        // One hold of the lock per datagram, never across the batch: a
        // batch of large datagrams would keep the refresh pass waiting.
        TDecodeSession session(&m_port.Counters);
        m_session = &session;
        m_framer.Frame(datagram, *this);
        session.CountStray(m_framer.TakeStrayRuns());
        // Its formulas are recalculated before the datagram counts as handled.
        session.End();
        m_session = nullptr;
        countSystemDrops(headers[i].msg_hdr);
        // Counted once handled, so whoever sees the count sees its messages too.
        m_datagrams.fetch_add(1, std::memory_order_release);
      }
      m_room.Grow();
      if (n < kBatch) break;
    }
  }

  // The count is the socket's own since it was made, as the system kept it
  // when the datagram was queued.
  void countSystemDrops(msghdr& header) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_RXQ_OVFL) continue;
      uint32_t dropped = 0;
      std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
      if (dropped > m_systemDropped) {
        m_systemDropped = dropped;
        m_port.Counters.SystemDropped.store(dropped, std::memory_order_relaxed);
      }
    }
  }

  TUDPPort& m_port;
  uint32_t m_systemDropped = 0;
  int m_fd = -1;
  int m_family = AF_INET;
  int m_boundPort = 0;
  int m_receiveBuffer = 0;
  std::shared_ptr<TNetWaiter> m_waiter;
  TNetWaiter::THandle m_handle = 0;
  std::atomic<bool> m_stop{false};
  TDeviceLock m_lock;
  TDatagramFramer m_framer;
  TReceiveRoom m_room;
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

bool TUDPPort::CheckFields(uint16_t& ownPort, uint16_t& remotePort, std::string& why) const {
  if (Port.empty()) {
    why = QCoreApplication::translate("uUDPPort", "Kein eigener Port angegeben").toStdString();
  } else if (!ParsePortNumber(Port, ownPort)) {
    why = QCoreApplication::translate("uUDPPort", "„%1“ ist keine gültige Portnummer")
              .arg(QString::fromStdString(Port))
              .toStdString();
  } else if (ClientPort.empty()) {
    why = QCoreApplication::translate("uUDPPort", "Kein Port der Gegenstelle angegeben").toStdString();
  } else if (!ParsePortNumber(ClientPort, remotePort)) {
    why = QCoreApplication::translate("uUDPPort", "„%1“ ist keine gültige Portnummer der Gegenstelle")
              .arg(QString::fromStdString(ClientPort))
              .toStdString();
  } else if (ClientIp.empty()) {
    why = QCoreApplication::translate("uUDPPort", "Keine Adresse der Gegenstelle angegeben").toStdString();
  }
  return why.empty();
}

void TUDPPort::BeginConnect() {
  // Every attempt asks the network afresh: a name that failed a moment ago
  // may be known now, and one that was known may have moved.
  m_ownLookup.Restart();
  m_remoteLookup.Restart();
  m_lookupBegun = true;
  m_lookupStart = std::chrono::steady_clock::now();
  (void)ConnectPending();
}

bool TUDPPort::ConnectPending() {
  if (!m_lookupBegun) return false;
  uint16_t ownPort = 0;
  uint16_t remotePort = 0;
  std::string why;
  // Wrong fields fail at once in Connect; nothing to wait for.
  if (!CheckFields(ownPort, remotePort, why)) return false;
  if (std::chrono::steady_clock::now() - m_lookupStart > kLookupWait) return false;
  using S = TNameLookup::TState;
  TNetAddress own;
  // An empty own address binds to every address of this computer.
  if (!Ip.empty()) {
    const S state = m_ownLookup.Query(Ip, AF_UNSPEC, own);
    if (state == S::Pending) return true;
    if (state == S::Failed) return false;
  }
  // The remote station is looked up in the family of the own address, so a
  // name with both kinds of address gives the one the socket can reach.
  TNetAddress remote;
  return m_remoteLookup.Query(ClientIp, Ip.empty() ? AF_UNSPEC : own.Family(), remote) == S::Pending;
}

void TUDPPort::CancelConnect() {
  m_lookupBegun = false;
  m_ownLookup.Restart();
  m_remoteLookup.Restart();
}

void TUDPPort::Connect() {
  if (Connected.load()) return;
  // A thread left from a failed attempt goes first.
  m_thread.reset();
  Counters.Reset();
  const std::string name = "UDP " + Ip + " /" + Port + ": ";
  uint16_t ownPort = 0;
  uint16_t remotePort = 0;
  std::string why;
  if (!CheckFields(ownPort, remotePort, why)) {
    m_lookupBegun = false;
    ReportConnectFailure(name + why);
    return;
  }
  if (!m_lookupBegun) BeginConnect();
  // The connection control calls only once nothing is pending; a direct call
  // (tools, tests) waits here for the answer.
  while (ConnectPending()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m_lookupBegun = false;
  using S = TNameLookup::TState;
  TNetAddress own;
  TNetAddress remote;
  const S ownState = Ip.empty() ? S::Found : m_ownLookup.Query(Ip, AF_UNSPEC, own);
  if (ownState != S::Found) {
    ReportConnectFailure(name + Unresolved(Ip, ownState == S::Pending));
    return;
  }
  const int family = Ip.empty() ? AF_UNSPEC : own.Family();
  m_remoteFamily = family;
  const S remoteState = m_remoteLookup.Query(ClientIp, family, remote);
  if (remoteState != S::Found) {
    TNetAddress other;
    if (family != AF_UNSPEC && TNetAddress::FromNumeric(ClientIp, AF_UNSPEC, other))
      ReportConnectFailure(name + QCoreApplication::translate("uUDPPort", "Gegenstelle %1 ist %2, die eigene Adresse %3")
                                      .arg(QString::fromStdString(ClientIp),
                                           QLatin1String(other.Family() == AF_INET6 ? "IPv6" : "IPv4"),
                                           QLatin1String(family == AF_INET6 ? "IPv6" : "IPv4"))
                                      .toStdString());
    else
      ReportConnectFailure(name + Unresolved(ClientIp, remoteState == S::Pending));
    return;
  }
  if (Ip.empty()) own = TNetAddress::Any(remote.Family());
  own.SetPort(ownPort);
  m_thread = std::make_unique<TUDPThread>(*this);
  if (!m_thread->Open(own, why)) {
    ReportConnectFailure(name + why);
    return;
  }
  ClearConnectFailure();
  Connected.store(true);
}

void TUDPPort::StartReceive() {
  if (m_thread && Connected.load()) m_thread->Start();
}

void TUDPPort::Disconnect() {
  CancelConnect();
  if (!m_thread) return;
  Connected.store(false);
  m_thread->Stop();
  m_thread.reset();
}

bool TUDPPort::Send(std::string_view text) {
  if (!Connected.load() || !m_thread || m_thread->Stopping()) return false;
  // The remote station is taken afresh for every send. A name typed while
  // connected is looked up on a worker; until it is known, sends are refused
  // rather than waited for, and a failed lookup is asked again after a few
  // seconds.
  uint16_t port = 0;
  TNetAddress remote;
  if (!ParsePortNumber(ClientPort, port) ||
      m_remoteLookup.Query(ClientIp, m_remoteFamily, remote) != TNameLookup::TState::Found) {
    if (DiagLog::Active()) DiagLog::WriteLine("UDP send: no remote station ", ClientIp + " /" + ClientPort);
    Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  remote.SetPort(port);
  if (m_thread->Send(text, remote)) return true;
  Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

std::string TUDPPort::BoxText() const { return Ip + " /" + Port + " | " + ClientIp + " /" + ClientPort + " |"; }

int TUDPPort::BoundPort() const { return m_thread ? m_thread->BoundPort() : 0; }
uint64_t TUDPPort::ReceivedDatagrams() const { return m_thread ? m_thread->Datagrams() : 0; }
uint64_t TUDPPort::DecodedMessages() const { return m_thread ? m_thread->Messages() : 0; }
int TUDPPort::ReceiveBufferSize() const { return m_thread ? m_thread->ReceiveBuffer() : 0; }
std::size_t TUDPPort::ReceiveRoomCommitted() const { return m_thread ? m_thread->Committed() : 0; }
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
