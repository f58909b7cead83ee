#include "AllocationCounter.h"
#include "PortTestUtil.h"
#include "NetTestUtil.h"
#include "ports/uNetWaiter.h"
#include "ports/uUDPPort.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A connected UDP port on 127.0.0.1 whose remote station is the test's
// socket, and which echoes to the terminal view.
class TUDPPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = new TUDPPort();
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "127.0.0.1";
    port->ClientPort = std::to_string(peer.port());
    port->TerminalPort = true;
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    port->StartReceive();
  }

  void send(std::string_view datagram) { peer.sendTo(port->BoundPort(), datagram); }
  bool waitForDatagrams(uint64_t n) {
    return WaitFor([&] { return port->ReceivedDatagrams() >= n; });
  }

  PortEnvironment env;
  LoopbackSocket peer;
  TUDPPort* port = nullptr;
};

TEST_F(TUDPPortTest, framesEachDatagramOnItsOwn) {
  struct Case {
    std::string_view datagram;
    std::vector<std::string> commands;
    std::string echo;
  };
  const std::string longRun = "#7S" + std::string(296, 'a') + ";";
  const Case cases[] = {
      {"#1F10;#25STest;", {"'#1F10;'", "'#25STest;'"}, "#1F10;#25STest;\\"},
      {"xx#1F10", {}, "xx#1F10\\"},
      {";", {}, ";\\"},
      {"#3SA\nB;", {"'#3SA B;'"}, "#3SA B;\\"},
      {"ab#2F1;cd", {"'#2F1;'"}, "ab#2F1;cd\\"},
      // A run longer than a message: its first 255 characters, which the
      // decoder refuses since they no longer end with ';'.
      {longRun, {"'" + longRun.substr(0, 254)}, longRun + "\\"},
  };
  uint64_t sent = 0;
  std::size_t commandsBefore = 0;
  std::size_t charsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datagram.substr(0, 20)));
    send(c.datagram);
    ASSERT_TRUE(waitForDatagrams(++sent));
    const auto texts = env.echo.commandTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(commandsBefore), texts.end()), c.commands);
    EXPECT_EQ(env.echo.chars().substr(charsBefore), c.echo);
    commandsBefore = texts.size();
    charsBefore = env.echo.chars().size();
  }
  EXPECT_EQ(env.value(1), 10.0);
  EXPECT_EQ(env.text(25), "Test");
  EXPECT_EQ(env.text(3), "A B");
  EXPECT_EQ(env.text(7), "") << "the cut run is not decoded";
}

// Datagrams the system throws away on a full buffer are counted: with the
// receive thread held up, a flood overflows the socket, and every datagram
// sent is either handled or counted as dropped once the next one arrives.
TEST_F(TUDPPortTest, datagramsTheSystemDropsAreCounted) {
  EXPECT_TRUE(port->Counters.SystemDropsKnown.load());
  EXPECT_EQ(port->Counters.SystemDropped.load(), 0u);
  std::string datagram;
  while (datagram.size() < 8000) datagram += "#1F1;";
  // Past any buffer the port may have been given (8 MiB asked for, doubled
  // by the system).
  constexpr int kFlood = 4000;
  {
    std::scoped_lock hold(env.terminal.DecodeLock);
    for (int i = 0; i < kFlood; ++i) send(datagram);
  }
  // The count comes with the next datagram taken after the drops.
  ASSERT_TRUE(WaitFor([&] { return port->ReceivedDatagrams() > 0; }, 10000));
  uint64_t sent = kFlood;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (port->ReceivedDatagrams() + port->Counters.SystemDropped.load() == sent) return true;
        send("#2F2;");
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
      },
      10000))
      << port->ReceivedDatagrams() << " handled, " << port->Counters.SystemDropped.load() << " dropped of " << sent;
  EXPECT_GT(port->Counters.SystemDropped.load(), 0u);
  EXPECT_LT(port->ReceivedDatagrams(), sent);
}

// Datagrams up to the largest UDP allows arrive whole, also several of them
// in one receive call while the port's buffers are still small, and also
// after the buffers grew; none of it allocates. The buffers commit memory only as datagrams land:
// none while the port waits, a little for small datagrams.
TEST_F(TUDPPortTest, theLargestDatagramsArriveWholeAndBuffersGrowOnlyWithUse) {
  EXPECT_EQ(port->ReceiveRoomCommitted(), 0u) << "an idle port";
  port->TerminalPort = false;
  constexpr std::size_t kLargest = 65507;
  // Channel k at the start of datagram k, channel k + 50 at its very end.
  auto datagram = [](int k, std::size_t size) {
    std::string d = "#" + std::to_string(k) + "F" + std::to_string(k) + ";";
    const std::string tail = "#" + std::to_string(k + 50) + "F" + std::to_string(k) + ";";
    d += std::string(size - d.size() - tail.size(), 'x');
    return d + tail;
  };
  for (int k = 1; k <= 3; ++k) send(datagram(k, 40));
  ASSERT_TRUE(waitForDatagrams(3));
  EXPECT_GT(port->ReceiveRoomCommitted(), 0u);
  EXPECT_LE(port->ReceiveRoomCommitted(), 64u * 1024) << "small datagrams touch little";

  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
  };
  const Case kCases[] = {
      {"large and small in one call, the buffers still small", {40, kLargest, 3000, kLargest, 40, 65000}},
      {"after the buffers grew", {kLargest, 40, kLargest}},
  };
  int k = 10;
  uint64_t sent = 3;
  uint64_t bytes = port->Counters.Bytes.load();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int first = k;
    std::vector<std::string> datagrams;
    for (std::size_t size : c.sizes) {
      datagrams.push_back(datagram(k++, size));
      bytes += size;
    }
    sent += c.sizes.size();
    const long allocationsBefore = AllocationCount();
    {
      // Held up, the port finds them all waiting and takes them in one call.
      std::scoped_lock hold(env.terminal.DecodeLock);
      for (const std::string& d : datagrams) send(d);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port->ReceivedDatagrams() < sent && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_EQ(port->ReceivedDatagrams(), sent);
    EXPECT_EQ(AllocationCount(), allocationsBefore) << "receiving, joining and growing allocate nothing";
    for (int i = first; i < k; ++i) {
      EXPECT_EQ(env.value(i), i) << "start of datagram " << i;
      EXPECT_EQ(env.value(i + 50), i) << "end of datagram " << i;
    }
    EXPECT_EQ(port->Counters.Bytes.load(), bytes);
  }
  EXPECT_EQ(port->Counters.SystemDropped.load(), 0u);
}

// Many open ports that receive nothing commit nearly no memory for their
// buffers; the process grows by little more than their threads' stacks.
TEST(TUDPPort, manyPortsShareAFewThreadsAndIdleOnesCommitNearlyNothing) {
  PortEnvironment env;
  auto resident = [] {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, rss = 0;
    statm >> pages >> rss;
    return rss * ::sysconf(_SC_PAGESIZE);
  };
  auto threads = [] {
    long count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
  };
  constexpr int kPorts = 200;
  const long before = resident();
  const long threadsBefore = threads();
  std::vector<std::unique_ptr<TUDPPort>> ports;
  for (int i = 0; i < kPorts; ++i) {
    auto port = std::make_unique<TUDPPort>();
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "127.0.0.1";
    port->ClientPort = "9";
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    port->StartReceive();
    ports.push_back(std::move(port));
  }
  std::size_t committed = 0;
  for (const auto& port : ports) committed += port->ReceiveRoomCommitted();
  const long grown = resident() - before;
  EXPECT_EQ(committed, 0u);
  // Buffers committed at the open would be 2 MiB a port, 400 MiB for these;
  // the threads' stacks and, in checked builds, their bookkeeping take far
  // less (about 3 MiB in all in a plain build).
  EXPECT_LT(grown, 100L * 1024 * 1024) << grown / 1024 << " KiB";
  EXPECT_LE(threads() - threadsBefore, TNetWaiter::kMaxThreads);

  // Each still hears what is sent to it.
  LoopbackSocket sender;
  for (int i = 0; i < kPorts; ++i)
    sender.sendTo(ports[i]->BoundPort(), "#" + std::to_string(i % 100 + 1) + "F" + std::to_string(i) + ";");
  EXPECT_TRUE(WaitFor([&] {
    return std::all_of(ports.begin(), ports.end(), [](const auto& p) { return p->ReceivedDatagrams() == 1; });
  }, 5000));
  for (auto& port : ports) port->Disconnect();
  EXPECT_TRUE(WaitFor([&] { return threads() == threadsBefore; })) << "the waiter ends with the last port";
}

TEST_F(TUDPPortTest, sendsOneDatagramPerMessageToTheRemoteStation) {
  EXPECT_TRUE(port->Send("#13F1;"));
  EXPECT_TRUE(port->Send("#25STest;"));
  EXPECT_EQ(peer.receive(), "#13F1;");
  EXPECT_EQ(peer.receive(), "#25STest;");

  // The remote address is taken afresh for every send.
  LoopbackSocket other;
  port->ClientPort = std::to_string(other.port());
  EXPECT_TRUE(port->Send("#1F2;"));
  EXPECT_EQ(other.receive(), "#1F2;");
  EXPECT_EQ(peer.receive(100), "");
}

TEST_F(TUDPPortTest, takesDatagramsFromAnySenderAndMaySendToABroadcast) {
  // The own address decides who reaches the port, not the remote station.
  LoopbackSocket stranger("127.0.0.2");
  stranger.sendTo(port->BoundPort(), "#4F666;");
  ASSERT_TRUE(waitForDatagrams(1));
  ASSERT_TRUE(WaitFor([&] { return env.value(4) == 666.0; }));

  int broadcast = 0;
  socklen_t len = sizeof broadcast;
  ASSERT_EQ(getsockopt(port->SocketHandle(), SOL_SOCKET, SO_BROADCAST, &broadcast, &len), 0);
  EXPECT_NE(broadcast, 0);
}

TEST_F(TUDPPortTest, disconnectEndsReceivingAndSending) {
  port->Disconnect();
  EXPECT_FALSE(port->Connected.load());
  EXPECT_FALSE(port->Send("#1F1;"));
  EXPECT_EQ(peer.receive(50), "");
  EXPECT_FALSE(port->ConnectionLost()) << "a UDP port is never lost";
  // Connecting again works, any number of times.
  for (int i = 0; i < 3; ++i) {
    port->Connect();
    ASSERT_TRUE(port->Connected.load());
    port->StartReceive();
    send("#9F" + std::to_string(i) + ";");
    ASSERT_TRUE(WaitFor([&] { return env.value(9) == i; }));
    port->Disconnect();
  }
}

// A resolver that knows one name, answers after a pause and counts its calls.
struct TFakeResolver {
  TFakeResolver() {
    SetNameResolver([calls = calls](const std::string& host, int family, TNetAddress& address) {
      calls->fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (host != "gegenstelle.test") return false;
      return TNetAddress::FromNumeric("127.0.0.1", family, address);
    });
  }
  ~TFakeResolver() { SetNameResolver(nullptr); }
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
};

TEST(TUDPPort, connectFailuresLeaveThePortClosedWithTheirReason) {
  PortEnvironment env;
  TFakeResolver resolver;
  LoopbackSocket taken;
  struct Case {
    const char* ip;
    std::string port;
    const char* clientIp;
    std::string clientPort;
    std::string why;
  };
  const Case cases[] = {
      {"127.0.0.1", "", "127.0.0.1", "15005", "Kein eigener Port angegeben"},
      {"127.0.0.1", std::to_string(taken.port()), "127.0.0.1", "15005",
       "Port " + std::to_string(taken.port()) + " ist schon belegt"},
      {"127.0.0.1", "99999", "127.0.0.1", "15005", "„99999“ ist keine gültige Portnummer"},
      {"127.0.0.1", "0", "127.0.0.1", "", "Kein Port der Gegenstelle angegeben"},
      {"127.0.0.1", "0", "", "15005", "Keine Adresse der Gegenstelle angegeben"},
      {"127.0.0.1", "0", "niemand.test", "15005", "Name „niemand.test“ nicht auflösbar"},
      {"eigener.test", "0", "127.0.0.1", "15005", "Name „eigener.test“ nicht auflösbar"},
      {"127.0.0.1", "0", "::1", "15005", "Gegenstelle ::1 ist IPv6, die eigene Adresse IPv4"},
      {"::1", "0", "127.0.0.1", "15005", "Gegenstelle 127.0.0.1 ist IPv4, die eigene Adresse IPv6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto* port = new TUDPPort();
    port->Ip = c.ip;
    port->Port = c.port;
    port->ClientIp = c.clientIp;
    port->ClientPort = c.clientPort;
    port->Connect();
    EXPECT_FALSE(port->Connected.load());
    EXPECT_EQ(port->LastConnectError(), "UDP " + std::string(c.ip) + " /" + c.port + ": " + c.why);
    EXPECT_FALSE(port->Send("#1F1;"));
    port->Disconnect();
    delete port;
  }
}

// A resolver that fails the first time it is asked for a name and knows it
// from then on, as a name server that was not reachable for a moment.
struct TFlakyResolver {
  TFlakyResolver() {
    SetNameResolver([calls = calls](const std::string&, int family, TNetAddress& address) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (calls->fetch_add(1) == 0) return false;
      return TNetAddress::FromNumeric(family == AF_INET6 ? "::1" : "127.0.0.1", family, address);
    });
  }
  ~TFlakyResolver() { SetNameResolver(nullptr); }
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
};

TEST(TUDPPort, everyConnectLooksTheNamesUpAnewAndAFailureIsSoonForgotten) {
  PortEnvironment env;
  TFlakyResolver resolver;
  LoopbackSocket peer;
  TUDPPort port;
  port.Ip = "127.0.0.1";
  port.Port = "0";
  port.ClientIp = "gegenstelle.test";
  port.ClientPort = std::to_string(peer.port());
  port.Connect();
  EXPECT_FALSE(port.Connected.load());
  EXPECT_EQ(port.LastConnectError(), "UDP 127.0.0.1 /0: Name „gegenstelle.test“ nicht auflösbar");
  // The same text, asked again at once: the failure is not kept.
  port.Connect();
  ASSERT_TRUE(port.Connected.load()) << port.LastConnectError();
  EXPECT_EQ(resolver.calls->load(), 2);
  EXPECT_TRUE(port.Send("#1F2;"));
  EXPECT_EQ(peer.receive(), "#1F2;");
  port.Disconnect();
  port.Connect();
  ASSERT_TRUE(port.Connected.load());
  EXPECT_EQ(resolver.calls->load(), 3) << "a success is not kept across connects either";

  // A name typed while connected is looked up on the side; sends are refused
  // until it is known, never waited for, and a failure is asked again after
  // a short while.
  *resolver.calls = 0;
  port.ClientIp = "anderswo.test";
  EXPECT_FALSE(port.Send("#1F3;"));
  ASSERT_TRUE(WaitFor([&] { return resolver.calls->load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(port.Send("#1F4;")) << "the failure holds for a moment";
  EXPECT_EQ(resolver.calls->load(), 1);
  std::this_thread::sleep_for(TNameLookup::kFailureMemory);
  EXPECT_FALSE(port.Send("#1F5;")) << "asked again, not yet answered";
  ASSERT_TRUE(WaitFor([&] { return resolver.calls->load() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(port.Send("#1F6;"));
  EXPECT_EQ(resolver.calls->load(), 2);
  EXPECT_EQ(peer.receive(), "#1F6;");
  EXPECT_EQ(port.Counters.SendDropped.load(), 3u);
}

// Receiving and sending on the loopback address of each family.
TEST(TUDPPort, worksOverIPv4AndIPv6) {
  for (const char* address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    PortEnvironment env;
    NetPeer peer(address, SOCK_DGRAM);
    TUDPPort port;
    port.Ip = address;
    port.Port = "0";
    port.ClientIp = address;
    port.ClientPort = std::to_string(peer.port());
    port.Connect();
    ASSERT_TRUE(port.Connected.load()) << port.LastConnectError();
    port.StartReceive();
    peer.sendTo(port.BoundPort(), "#1F10;#2SZwei;");
    ASSERT_TRUE(WaitFor([&] { return env.text(2) == "Zwei"; }));
    EXPECT_EQ(env.value(1), 10.0);
    EXPECT_EQ(port.Counters.Messages.load(), 2u);
    EXPECT_EQ(port.Counters.Bytes.load(), 14u);
    EXPECT_TRUE(port.Send("#13F1;"));
    EXPECT_EQ(peer.receive(), "#13F1;");
    port.Disconnect();
  }
  // Bound to every address, the port reaches a remote station whose name has
  // an IPv6 address only, and still takes IPv4 datagrams.
  SetNameResolver([](const std::string& host, int family, TNetAddress& address) {
    return host == "nur-v6.test" && family != AF_INET && TNetAddress::FromNumeric("::1", family, address);
  });
  PortEnvironment env;
  NetPeer six("::1", SOCK_DGRAM);
  LoopbackSocket four;
  TUDPPort port;
  port.Ip = "";
  port.Port = "0";
  port.ClientIp = "nur-v6.test";
  port.ClientPort = std::to_string(six.port());
  port.Connect();
  ASSERT_TRUE(port.Connected.load()) << port.LastConnectError();
  port.StartReceive();
  four.sendTo(port.BoundPort(), "#3F3;");
  ASSERT_TRUE(WaitFor([&] { return env.value(3) == 3.0; }));
  EXPECT_TRUE(port.Send("#4F4;"));
  EXPECT_EQ(six.receive(), "#4F4;");
  port.ClientIp = "127.0.0.1";
  port.ClientPort = std::to_string(four.port());
  EXPECT_TRUE(port.Send("#5F5;"));
  EXPECT_EQ(four.receive(), "#5F5;");
  SetNameResolver(nullptr);
}

TEST(TUDPPort, boxTextShowsBothAddresses) {
  TUDPPort port;
  EXPECT_EQ(port.BoxText(), "192.168.2.8 /15005 | 192.168.2.7 /15005 |");
}

}  // namespace
