#include "AllocationCounter.h"
#include "NetTestUtil.h"
#include "PortTestUtil.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uNetWaiter.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "project/uProjectState.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;

TTCPPort* MakeTCPPort(const std::string& address, int port) {
  auto* p = new TTCPPort();
  p->ClientIp = address;
  p->ClientPort = std::to_string(port);
  p->TerminalPort = true;
  return p;
}

// A stream like a serial line, over each address family: messages are framed
// across reads, the port's messages reach the peer whole and in order, and
// the counters follow.
TEST(TTCPPort, framesTheStreamAndSendsWholeMessagesOverIPv4AndIPv6) {
  // A name with an IPv6 address only, as a network without IPv4 has them.
  SetNameResolver([](const std::string& host, int family, TNetAddress& address) {
    return host == "nur-v6.test" && family != AF_INET && TNetAddress::FromNumeric("::1", family, address);
  });
  struct Case {
    const char* typed;
    const char* listening;
  };
  for (const Case c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"}, Case{"nur-v6.test", "::1"}}) {
    SCOPED_TRACE(c.typed);
    PortEnvironment env;
    NetPeer peer(c.listening, SOCK_STREAM);
    TTCPPort* port = MakeTCPPort(c.typed, peer.port());
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    ASSERT_TRUE(peer.accept());
    port->StartReceive();
    const std::string parts[] = {"xx#1F1", "0;#2SZw", "ei;#3SA\nB;", "#4F4"};
    for (const std::string& part : parts) {
      peer.write(part);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(WaitFor([&] { return env.text(3) == "A B"; }));
    EXPECT_EQ(env.value(1), 10.0);
    EXPECT_EQ(env.text(2), "Zwei");
    EXPECT_EQ(env.echo.commandTexts(), (std::vector<std::string>{"'#1F10;'", "'#2SZwei;'", "'#3SA B;'"}));
    EXPECT_EQ(env.echo.chars(), "xx#1F10;#2SZwei;#3SA B;#4F4");
    EXPECT_EQ(port->Counters.Messages.load(), 3u);
    EXPECT_EQ(port->Counters.Bytes.load(), 27u);

    for (const char* m : {"#13F1;", "#25STest;", "#13F0;"}) EXPECT_TRUE(port->Send(m));
    EXPECT_EQ(peer.read(21), "#13F1;#25STest;#13F0;");
    EXPECT_FALSE(port->ConnectionLost());
    port->Disconnect();
    EXPECT_FALSE(port->Send("#1F1;"));
    EXPECT_TRUE(port->LastConnectError().empty()) << "a disconnect by the user is no loss";
  }
  SetNameResolver(nullptr);
}

// Connections do not bring threads along: all of them wait in one place.
TEST(TTCPPort, manyConnectionsShareAFewThreads) {
  PortEnvironment env;
  auto threads = [] {
    long count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
  };
  NetPeer listener("127.0.0.1", SOCK_STREAM);
  ASSERT_EQ(::listen(listener.fd(), 128), 0);
  const long threadsBefore = threads();
  constexpr int kPorts = 60;
  std::vector<TTCPPort*> ports;
  std::vector<int> peers;
  for (int i = 0; i < kPorts; ++i) {
    TTCPPort* port = MakeTCPPort("127.0.0.1", listener.port());
    port->TerminalPort = false;
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    const int peer = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    peers.push_back(peer);
    port->StartReceive();
    ports.push_back(port);
  }
  EXPECT_LE(threads() - threadsBefore, TNetWaiter::kMaxThreads);
  for (int i = 0; i < kPorts; ++i) {
    const std::string m = "#" + std::to_string(i + 1) + "F" + std::to_string(i) + ";";
    EXPECT_EQ(::write(peers[static_cast<std::size_t>(i)], m.data(), m.size()), static_cast<ssize_t>(m.size()));
    EXPECT_TRUE(ports[static_cast<std::size_t>(i)]->Send("#1F1;"));
  }
  EXPECT_TRUE(WaitFor([&] {
    return std::all_of(ports.begin(), ports.end(), [](const TTCPPort* p) { return p->Counters.Messages.load() == 1; });
  }, 5000));
  for (int i = 0; i < kPorts; ++i) EXPECT_EQ(env.value(i + 1), i);
  for (int peer : peers) {
    char got[8] = {};
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    EXPECT_EQ(::read(peer, got, sizeof got), 5);
    EXPECT_STREQ(got, "#1F1;");
    ::close(peer);
  }
  for (TTCPPort* port : ports) port->Disconnect();
  EXPECT_TRUE(WaitFor([&] { return threads() == threadsBefore; })) << "the waiter ends with the last connection";
}

// The receive path of both network ports allocates nothing per message.
TEST(TNetPorts, receivingAllocatesNothingPerMessage) {
  constexpr uint64_t kMessages = 2000;
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "UDP");
    PortEnvironment env;
    NetPeer streamPeer("127.0.0.1", SOCK_STREAM);
    NetPeer datagramPeer("127.0.0.1", SOCK_DGRAM);
    TPXPort* port = nullptr;
    if (tcp) {
      port = MakeTCPPort("127.0.0.1", streamPeer.port());
    } else {
      auto* udp = new TUDPPort();
      udp->Ip = "127.0.0.1";
      udp->Port = "0";
      udp->ClientIp = "127.0.0.1";
      udp->ClientPort = std::to_string(datagramPeer.port());
      port = udp;
    }
    port->TerminalPort = false;
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    if (tcp) {
      ASSERT_TRUE(streamPeer.accept());
    }
    port->StartReceive();
    const int udpPort = tcp ? 0 : static_cast<TUDPPort*>(port)->BoundPort();
    auto deliver = [&](const std::string& bytes) {
      if (tcp) {
        streamPeer.write(bytes);
      } else {
        datagramPeer.sendTo(udpPort, bytes);
      }
    };
    auto waitForMessages = [&](uint64_t n) {
      const auto giveUp = std::chrono::steady_clock::now() + 5s;
      while (port->Counters.Messages.load() < n && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
      return port->Counters.Messages.load() >= n;
    };
    // The first message may set things up once.
    deliver("#1F0;#2SA;");
    ASSERT_TRUE(waitForMessages(2));
    std::string burst;
    for (uint64_t i = 0; i < 50; ++i) burst += "#1F" + std::to_string(i) + ",5;#2SText" + std::to_string(i) + ";";
    const long before = AllocationCount();
    uint64_t sent = 2;
    while (sent < kMessages) {
      deliver(burst);
      sent += 100;
      if (!tcp) {
        ASSERT_TRUE(waitForMessages(sent));  // no datagram lost to a full buffer
      }
    }
    ASSERT_TRUE(waitForMessages(sent));
    EXPECT_LT(AllocationCount() - before, 20) << "per message, the receive path would allocate thousands";
    EXPECT_EQ(env.value(1), 49.5);
  }
}

// A peer that stops reading: the queue fills, further messages are refused
// at once, and what reaches the peer is whole messages only.
TEST(TTCPPort, fullQueueRefusesAndNeverCutsAMessage) {
  PortEnvironment env;
  NetPeer peer("127.0.0.1", SOCK_STREAM);
  TTCPPort* port = MakeTCPPort("127.0.0.1", peer.port());
  port->Connect();
  ASSERT_TRUE(port->Connected.load());
  ASSERT_TRUE(peer.accept());
  port->StartReceive();
  const std::string message = "#5S" + std::string(250, 'x') + ";";
  bool refused = false;
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!refused && std::chrono::steady_clock::now() < giveUp) {
    const auto start = std::chrono::steady_clock::now();
    refused = !port->Send(message);
    // Loose enough for a loaded machine; a send that waited would take the
    // queue's 200 ms deadline or for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << "a send never waits for the network";
  }
  ASSERT_TRUE(refused);
  EXPECT_GE(port->Counters.SendDropped.load(), 1u);
  // Stalled long enough, waiting messages are dropped whole as well.
  std::this_thread::sleep_for(300ms);
  port->Disconnect();
  std::string got;
  for (std::string chunk; !(chunk = peer.read(1 << 20, 300)).empty();) got += chunk;
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.size() % message.size(), 0u) << "a message was cut";
  for (std::size_t i = 0; i < got.size(); i += message.size())
    ASSERT_EQ(got.compare(i, message.size(), message), 0) << "at byte " << i;
}

// The peer ends the connection, by closing it or by a reset: the device is
// lost, the port says so, and it connects again once the peer is back.
TEST(TTCPPort, peerClosingOrResettingIsALostDevice) {
  struct Case {
    bool reset;
    std::string why;
  };
  const Case cases[] = {
      {false, "Verbindung verloren – Gegenstelle hat die Verbindung beendet"},
      {true, "Verbindung verloren – Gegenstelle hat die Verbindung zurückgesetzt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PortEnvironment env;
    NetPeer peer("127.0.0.1", SOCK_STREAM);
    TTCPPort* port = MakeTCPPort("127.0.0.1", peer.port());
    port->Connect();
    ASSERT_TRUE(port->Connected.load());
    ASSERT_TRUE(peer.accept());
    port->StartReceive();
    peer.write("#1F1;");
    ASSERT_TRUE(WaitFor([&] { return env.value(1) == 1.0; }));
    peer.closeClient(c.reset);
    ASSERT_TRUE(WaitFor([&] { return port->ConnectionLost(); }));
    EXPECT_TRUE(TPXPort::AnyConnectionLost());
    port->Disconnect();
    EXPECT_EQ(port->LastConnectError(), "TCP 127.0.0.1 /" + std::to_string(peer.port()) + ": " + c.why);
    port->Connect();
    ASSERT_TRUE(port->Connected.load());
    EXPECT_TRUE(port->LastConnectError().empty());
    ASSERT_TRUE(peer.accept());
    port->StartReceive();
    peer.write("#1F2;");
    ASSERT_TRUE(WaitFor([&] { return env.value(1) == 2.0; }));
  }
}

// Resolver for the failure cases: knows no name at all.
struct TNoNames {
  TNoNames() {
    SetNameResolver([](const std::string&, int, TNetAddress&) { return false; });
  }
  ~TNoNames() { SetNameResolver(nullptr); }
};

TEST(TTCPPort, connectFailuresSayWhy) {
  PortEnvironment env;
  TNoNames resolver;
  int closedPort = 0;
  {
    NetPeer gone("127.0.0.1", SOCK_STREAM);
    closedPort = gone.port();
  }
  struct Case {
    std::string address;
    std::string port;
    std::string why;
  };
  const Case cases[] = {
      {"127.0.0.1", std::to_string(closedPort), "Verbindung abgelehnt"},
      {"::1", std::to_string(closedPort), "Verbindung abgelehnt"},
      {"niemand.test", "15005", "Name „niemand.test“ nicht auflösbar"},
      {"", "15005", "Keine Adresse der Gegenstelle angegeben"},
      {"127.0.0.1", "", "Kein Port der Gegenstelle angegeben"},
      {"127.0.0.1", "0", "„0“ ist keine gültige Portnummer der Gegenstelle"},
      {"127.0.0.1", "7x", "„7x“ ist keine gültige Portnummer der Gegenstelle"},
      {"", "", "Keine Gegenstelle angegeben"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto* port = new TTCPPort();
    port->ClientIp = c.address;
    port->ClientPort = c.port;
    port->Connect();
    EXPECT_FALSE(port->Connected.load());
    const std::string title = c.address.empty() && c.port.empty() ? "TCP: " : "TCP " + c.address + " /" + c.port + ": ";
    EXPECT_EQ(port->LastConnectError(), title + c.why);
    EXPECT_FALSE(port->Send("#1F1;"));
    EXPECT_FALSE(port->ConnectionLost());
    delete port;
  }
}

// The connection control as the window runs it: a host that drives the real
// port list and runs the loop pass on a timer, as the application does.
class TPortListHost : public TConnectionHost {
 public:
  explicit TPortListHost(TTerminal& terminal) : m_terminal(terminal) {
    QObject::connect(&m_loop, &QTimer::timeout, [this] { m_terminal.LoopPass(); });
    m_loop.setInterval(10);
    terminal.SetHost(this);
  }
  ~TPortListHost() override { m_terminal.SetHost(nullptr); }

  bool ConnectAll() override { return TPXPort::ConnectAll(); }
  void BeginConnectAll() override { TPXPort::BeginConnectAll(); }
  TConnectProgress ConnectAllStep() override {
    switch (TPXPort::ConnectAllStep()) {
      case TPXPort::TConnectStep::Pending: return TConnectProgress::Pending;
      case TPXPort::TConnectStep::Connected: return TConnectProgress::Connected;
      default: return TConnectProgress::Failed;
    }
  }
  void CancelConnectAll() override { TPXPort::CancelConnectAll(); }
  void DisconnectAll() override { TPXPort::DisconnectAll(); }
  void StartReceiveAll() override { TPXPort::StartReceiveAll(); }
  bool AnyConnectionLost() override { return TPXPort::AnyConnectionLost(); }
  bool SendAll(std::string_view text) override { return TPXPort::SendAll(text); }
  void ClearCompileStateAll() override {}
  void StreamStartAll() override { ++streamStarts; }
  void StreamStopAll() override { ++streamStops; }
  void RefreshInstruments() override {}
  void SetRefreshTimer(bool) override {}
  void SetLoopTimer(bool enabled) override {
    if (enabled) {
      m_loop.start();
    } else {
      m_loop.stop();
    }
  }
  void ShowConnectionState(TConnectionState s) override { state = s; }
  void ShowViewStatus() override {}
  void ShowReceived() override {}

  TConnectionState state = TConnectionState::Disconnected;
  int streamStarts = 0;
  int streamStops = 0;

 private:
  TTerminal& m_terminal;
  QTimer m_loop;
};

// A resolver that answers only when the test lets it (or after a long
// while, so no worker outlives the run by much).
struct TGatedResolver {
  TGatedResolver() {
    SetNameResolver([gate = gate](const std::string&, int family, TNetAddress& address) {
      std::unique_lock lock(gate->mutex);
      gate->asked++;
      gate->changed.wait_for(lock, 10s, [&] { return gate->open; });
      return TNetAddress::FromNumeric("127.0.0.1", family, address);
    });
  }
  ~TGatedResolver() {
    open();
    SetNameResolver(nullptr);
  }
  void open() {
    std::scoped_lock lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  }
  int asked() const {
    std::scoped_lock lock(gate->mutex);
    return gate->asked;
  }
  struct TGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int asked = 0;
  };
  std::shared_ptr<TGate> gate = std::make_shared<TGate>();
};

// While a name is looked up, or a TCP handshake waits for an answer, the
// window goes on (input included) and the user's disconnect ends the attempt
// at once; an answer that comes later changes nothing.
TEST(TConnectFlow, waitingForTheNetworkNeverHoldsTheWindowAndDisconnectCancelsAtOnce) {
  struct Case {
    const char* what;
    bool tcp;
  };
  for (const Case c : {Case{"UDP name lookup", false}, Case{"TCP name lookup", true}}) {
    SCOPED_TRACE(c.what);
    PortEnvironment env;
    TPortListHost host(env.terminal);
    TGatedResolver resolver;
    NetPeer udpPeer("127.0.0.1", SOCK_DGRAM);
    NetPeer tcpPeer("127.0.0.1", SOCK_STREAM);
    TPXPort* port = nullptr;
    if (c.tcp) {
      port = MakeTCPPort("gegenstelle.test", tcpPeer.port());
    } else {
      auto* udp = new TUDPPort();
      udp->Ip = "127.0.0.1";
      udp->Port = "0";
      udp->ClientIp = "gegenstelle.test";
      udp->ClientPort = std::to_string(udpPeer.port());
      port = udp;
    }
    auto start = std::chrono::steady_clock::now();
    env.terminal.Connect();
    // Against a lookup held for 10 s: bounds loose enough for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(host.state, TConnectionState::Connecting);
    EXPECT_TRUE(env.terminal.IsConnecting());
    // The window keeps working: timers tick, and a port may even be added.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    QTest::qWait(100);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(host.state, TConnectionState::Connecting);
    EXPECT_EQ(resolver.asked(), 1);

    start = std::chrono::steady_clock::now();
    env.terminal.Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(host.state, TConnectionState::Disconnected);
    EXPECT_FALSE(env.terminal.IsConnecting());
    EXPECT_FALSE(env.terminal.Connected.load());
    EXPECT_FALSE(port->Connected.load());
    EXPECT_EQ(host.streamStarts, 0);
    EXPECT_EQ(host.streamStops, 1);

    // The late answer opens nothing.
    resolver.open();
    QTest::qWait(100);
    EXPECT_FALSE(port->Connected.load());
    EXPECT_EQ(host.state, TConnectionState::Disconnected);

    // The next attempt asks again and, answered, connects through the loop.
    env.terminal.Connect();
    ASSERT_TRUE(WaitFor([&] { return env.terminal.Connected.load(); })) << port->LastConnectError();
    EXPECT_EQ(resolver.asked(), 2);
    EXPECT_EQ(host.state, TConnectionState::Connected);
    EXPECT_EQ(host.streamStarts, 1);
    if (c.tcp) {
      ASSERT_TRUE(tcpPeer.accept());
    }
    env.terminal.Disconnect();
    // A port deleted while its attempt waits goes without harm.
    SetNameResolver([](const std::string&, int, TNetAddress&) {
      std::this_thread::sleep_for(300ms);
      return false;
    });
    env.terminal.Connect();
    EXPECT_TRUE(env.terminal.IsConnecting());
    delete port;
    ASSERT_TRUE(WaitFor([&] { return !env.terminal.IsConnecting(); }));
    EXPECT_TRUE(env.terminal.Connected.load()) << "no ports left: nothing to open";
    env.terminal.Disconnect();
  }
}

// A TCP handshake the peer never answers: Disconnect ends it at once, and
// without one it is given up after a while.
TEST(TConnectFlow, disconnectCancelsAHandshakeWithoutAnswer) {
  PortEnvironment env;
  TPortListHost host(env.terminal);
  // A listener whose queue is full drops further handshakes unanswered.
  NetPeer full("127.0.0.1", SOCK_STREAM);
  ::listen(full.fd(), 0);
  std::vector<int> fillers;
  TNetAddress to;
  TNetAddress::FromNumeric("127.0.0.1", AF_INET, to);
  to.SetPort(static_cast<uint16_t>(full.port()));
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    (void)::connect(fd, to.Get(), to.Length);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(100ms);
  TTCPPort* port = MakeTCPPort("127.0.0.1", full.port());
  env.terminal.Connect();
  QTest::qWait(300);
  if (!env.terminal.IsConnecting()) {
    for (int fd : fillers) ::close(fd);
    GTEST_SKIP() << "this system answered the handshake: " << port->LastConnectError();
  }
  const auto start = std::chrono::steady_clock::now();
  env.terminal.Disconnect();
  // Against a handshake that would wait 5 s; loose for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(host.state, TConnectionState::Disconnected);
  EXPECT_FALSE(port->Connected.load());

  // Left alone, the attempt gives up after a while and says so.
  const auto begun = std::chrono::steady_clock::now();
  port->Connect();
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_FALSE(port->Connected.load());
  const std::string at = "127.0.0.1 /" + std::to_string(full.port());
  EXPECT_EQ(port->LastConnectError(), "TCP " + at + ": Keine Antwort von " + at);
  EXPECT_GE(took, TTCPPort::kHandshakeWait);
  EXPECT_LT(took, TTCPPort::kHandshakeWait + 1s);
  for (int fd : fillers) ::close(fd);
}

// The section "PXTCPPORT" sits among the others, writes both keys and reads
// them back; unknown keys are passed over.
TEST(TTCPPort, sectionRoundTrip) {
  PortEnvironment env;
  TFileLoad loader;
  TComPort::BuildSection(loader);
  TUDPPort::BuildSection(loader);
  TTCPPort::BuildSection(loader);
  auto* tcp = new TTCPPort();
  EXPECT_EQ(tcp->BoxText(), "Keine Gegenstelle angegeben |");
  tcp->ClientIp = "fd00::7";
  tcp->ClientPort = "4711";
  std::ostringstream out;
  ASSERT_TRUE(loader.SaveToStream(out, {{tcp, tcp->PXFileLoadSet}}, {}));
  EXPECT_EQ(out.str(), "PXTCPPORT\r\nclientIp \"fd00::7\"\r\nclientPort \"4711\"\r\n");
  TPXPort::DeleteAllPorts();

  loader.LoadFromBytes("PXUDPPORT\r\nclientPort \"1\"\r\nPXTCPPORT\r\nclientIp \"geraet.local\"\r\nkeepAlive 5\r\n"
                       "clientPort \"9000\"\r\nPXTCPPORT\r\n");
  ASSERT_EQ(TPXPort::PortList().size(), 3u);
  auto* loaded = dynamic_cast<TTCPPort*>(TPXPort::PortList()[1]);
  auto* plain = dynamic_cast<TTCPPort*>(TPXPort::PortList()[2]);
  ASSERT_TRUE(loaded && plain);
  EXPECT_EQ(loaded->ClientIp, "geraet.local");
  EXPECT_EQ(loaded->ClientPort, "9000");
  EXPECT_EQ(plain->ClientIp, TTCPPort::kDefaultClientIp);
  EXPECT_EQ(plain->ClientPort, TTCPPort::kDefaultClientPort);
  TPXPort::DeleteAllPorts();
  TComPort::ForgetSection();
  TUDPPort::ForgetSection();
  TTCPPort::ForgetSection();
}

// On the interface sheet: the TCP box, its page, edits that go into the port
// and mark the project changed (an edit that changes nothing does not), and
// deleting a port marks it too.
TEST(TTCPPort, interfaceSheetEditsThePort) {
  PortEnvironment env;
  TInterfaceSheet sheet(nullptr);
  sheet.SystemPorts = [] { return QStringList(); };
  TPortHooks hooks;
  hooks.CreateBox = [&](TPXPort* p) { return sheet.CreateBox(p); };
  hooks.DestroyBox = [&](TPortBox* b) { sheet.DestroyBox(b); };
  SetPortHooks(hooks);
  sheet.resize(954, 500);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

  auto* udp = new TUDPPort();
  auto* tcp = new TTCPPort();
  ASSERT_EQ(sheet.PortBoxList.size(), 2u);
  TPortBox* box = sheet.PortBoxList[1];
  EXPECT_EQ(box->TitleLabel->text(), "TCP-Verbindung");
  EXPECT_EQ(box->InfoLabel->text(), "Keine Gegenstelle angegeben |");
  EXPECT_FALSE(box->BoxIcon->pixmap().isNull());
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(sheet.Notebook1->currentWidget(), sheet.PageTCPPort);
  EXPECT_EQ(sheet.ComboBoxTCPClientIP->currentText(), "");
  EXPECT_EQ(sheet.EditTCPClientPort->text(), "");

  struct Case {
    QLineEdit* edit;
    QString text;
    std::string ip;
    std::string port;
    bool changes;
  };
  const Case cases[] = {
      {sheet.ComboBoxTCPClientIP->lineEdit(), "::1", "::1", "", true},
      {sheet.EditTCPClientPort, "4711", "::1", "4711", true},
      {sheet.EditTCPClientPort, "4711", "::1", "4711", false},
      {sheet.ComboBoxTCPClientIP->lineEdit(), QString(300, 'a'), std::string(255, 'a'), "4711", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString().substr(0, 20));
    ClearProjectChanged();
    c.edit->setText(c.text);
    emit c.edit->editingFinished();
    EXPECT_EQ(tcp->ClientIp, c.ip);
    EXPECT_EQ(tcp->ClientPort, c.port);
    EXPECT_EQ(ProjectChanged(), c.changes);
    EXPECT_EQ(box->InfoLabel->text().toStdString(), c.ip + " /" + c.port + " |");
  }
  EXPECT_EQ(sheet.ComboBoxTCPClientIP->currentText().size(), 255) << "the page shows what the port took";

  // The UDP page marks a change just the same.
  QTest::mouseClick(sheet.PortBoxList[0], Qt::LeftButton, {}, QPoint(2, 2));
  ClearProjectChanged();
  sheet.EditUDPClientPort->setText("15006");
  emit sheet.EditUDPClientPort->editingFinished();
  EXPECT_EQ(udp->ClientPort, "15006");
  EXPECT_TRUE(ProjectChanged());

  ClearProjectChanged();
  sheet.DeleteMarked();
  EXPECT_TRUE(ProjectChanged());
  EXPECT_EQ(TPXPort::PortList(), std::vector<TPXPort*>{tcp});
  ClearProjectChanged();
  sheet.DeleteMarked();
  EXPECT_FALSE(ProjectChanged()) << "nothing marked, nothing deleted";
  TPXPort::DeleteAllPorts();
  SetPortHooks({});
}

}  // namespace
