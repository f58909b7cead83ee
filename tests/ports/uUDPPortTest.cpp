#include "PortTestUtil.h"
#include "ports/uUDPPort.h"

#include <gtest/gtest.h>

#include <string>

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

TEST_F(TUDPPortTest, sendsOneDatagramPerMessageToTheRemoteStation) {
  port->Send("#13F1;");
  port->Send("#25STest;");
  EXPECT_EQ(peer.receive(), "#13F1;");
  EXPECT_EQ(peer.receive(), "#25STest;");

  // The remote address is taken afresh for every send.
  LoopbackSocket other;
  port->ClientPort = std::to_string(other.port());
  port->Send("#1F2;");
  EXPECT_EQ(other.receive(), "#1F2;");
  EXPECT_EQ(peer.receive(100), "");
}

TEST_F(TUDPPortTest, takesDatagramsOnlyFromTheRemoteStation) {
  LoopbackSocket stranger("127.0.0.2");
  stranger.sendTo(port->BoundPort(), "#4F666;");
  send("#4F1;");
  ASSERT_TRUE(waitForDatagrams(1));
  ASSERT_TRUE(WaitFor([&] { return env.value(4) == 1.0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(port->ReceivedDatagrams(), 1u);
  EXPECT_EQ(env.value(4), 1.0);
}

TEST_F(TUDPPortTest, disconnectEndsReceivingAndSending) {
  port->Disconnect();
  EXPECT_FALSE(port->Connected.load());
  port->Send("#1F1;");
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

TEST(TUDPPort, connectFailuresLeaveThePortClosedWithAReason) {
  PortEnvironment env;
  LoopbackSocket taken;
  struct Case {
    const char* ip;
    std::string port;
    const char* clientIp;
  };
  const Case cases[] = {
      {"127.0.0.1", std::to_string(taken.port()), "127.0.0.1"},  // port in use
      {"127.0.0.1", "99999", "127.0.0.1"},                       // no such port number
      {"127.0.0.1", "0", "no host here"},                         // remote cannot be resolved
      {"not an address", "0", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip + (" " + c.port) + " " + c.clientIp);
    auto* port = new TUDPPort();
    port->Ip = c.ip;
    port->Port = c.port;
    port->ClientIp = c.clientIp;
    port->ClientPort = "15005";
    port->Connect();
    EXPECT_FALSE(port->Connected.load());
    EXPECT_FALSE(port->LastConnectError().empty());
    port->Disconnect();
    delete port;
  }
}

TEST(TUDPPort, boxTextShowsBothAddresses) {
  TUDPPort port;
  EXPECT_EQ(port.BoxText(), "192.168.2.8 /15005 | 192.168.2.7 /15005 |");
}

}  // namespace
