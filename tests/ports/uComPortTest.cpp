#include "PortTestUtil.h"
#include "ports/uComPort.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A serial port on a pseudo-terminal; the test plays the device.
class TComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    port = new TComPort();
    port->Port = pty.path();
    port->TerminalPort = true;
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    port->StartReceive();
  }

  PortEnvironment env;
  PtyPair pty;
  TComPort* port = nullptr;
};

TEST_F(TComPortTest, framesTheStreamAcrossReads) {
  pty.write("xx#1F10;yy#25STe");
  pty.write("st;#3SA\rB;");
  ASSERT_TRUE(WaitFor([&] { return env.echo.commands().size() == 3; }));
  EXPECT_EQ(env.echo.commandTexts(), (std::vector<std::string>{"'#1F10;'", "'#25STest;'", "'#3SA B;'"}));
  EXPECT_EQ(env.value(1), 10.0);
  EXPECT_EQ(env.text(25), "Test");
  EXPECT_EQ(env.text(3), "A B") << "a carriage return reaches the decoder as a blank";
  EXPECT_EQ(env.echo.chars(), "xx#1F10;yy#25STest;#3SA B;");
}

TEST_F(TComPortTest, longRunIsCutAndTheRestDropped) {
  const std::string run = "#7S" + std::string(297, 'b');
  pty.write(run + "#8F2;");
  ASSERT_TRUE(WaitFor([&] { return env.value(8) == 2.0; }));
  const auto commands = env.echo.commandTexts();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], "'" + run.substr(0, 254));
  EXPECT_EQ(commands[1], "'#8F2;'");
  EXPECT_EQ(env.text(7), "");
}

TEST_F(TComPortTest, stopClosesTheMessageBeingCollected) {
  pty.write("#5SHalb");
  ASSERT_TRUE(WaitFor([&] { return env.echo.chars().size() == 7; }));
  port->Disconnect();
  EXPECT_EQ(env.text(5), "Halb");
  EXPECT_EQ(env.echo.commandTexts(), (std::vector<std::string>{"'#5SHalb;'"}));
}

TEST_F(TComPortTest, sendWritesWholeMessagesInOrderWhileTheLineIsFlooded) {
  std::atomic<bool> flood{true};
  std::thread device([&] {
    const std::string burst(512, 'z');
    while (flood.load()) {
      pty.write("#2F1;" + burst);
    }
  });
  std::string want;
  for (int i = 0; i < 50; ++i) {
    const std::string message = "#13F" + std::to_string(i) + ";";
    ASSERT_TRUE(port->Send(message));
    want += message;
  }
  const std::string got = pty.read(want.size());
  flood = false;
  device.join();
  EXPECT_EQ(got, want);
}

TEST_F(TComPortTest, unpluggedDeviceIsReportedLost) {
  EXPECT_FALSE(port->ConnectionLost());
  pty.closeMaster();
  ASSERT_TRUE(WaitFor([&] { return port->ConnectionLost(); }, 1000));
  port->Disconnect();
  EXPECT_FALSE(port->Connected.load());
  EXPECT_FALSE(port->ConnectionLost());
  EXPECT_FALSE(port->Send("#1F1;")) << "nothing to write to";
  EXPECT_EQ(port->LastConnectError(), pty.path() + ": Verbindung verloren – Gerät nicht mehr vorhanden")
      << "the reason stays after the disconnect";
}

TEST_F(TComPortTest, stalledLineGetsOnlyWholeMessagesAndSendersNeverWait) {
  // The device stops reading: the kernel's buffer fills, then the queue.
  const std::string pad(200, 'p');
  auto message = [&](int i) { return "#13S" + std::to_string(i) + pad + ";"; };
  // Until messages still waiting pass their deadline and are dropped whole.
  int queued = 0;
  bool refused = false;
  for (int i = 0; i < 100000 && port->DroppedMessages() == 0; ++i) {
    if (port->Send(message(queued))) {
      ++queued;
    } else {
      refused = true;  // a full queue refuses at once
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(refused);
  ASSERT_GT(port->DroppedMessages(), 0u);

  // The device reads again: every byte belongs to a whole message, in order.
  std::string got = pty.read(std::size_t(-1), 500);
  ASSERT_TRUE(port->Send("#14F1;"));
  got += pty.read(6);
  ASSERT_TRUE(got.ends_with("#14F1;")) << got.substr(got.size() > 40 ? got.size() - 40 : 0);
  got.resize(got.size() - 6);
  int last = -1;
  uint64_t onLine = 0;
  std::size_t at = 0;
  while (at < got.size()) {
    ASSERT_EQ(got.compare(at, 4, "#13S"), 0) << "torn message at byte " << at;
    const std::size_t end = got.find(';', at);
    ASSERT_NE(end, std::string::npos);
    const int i = std::stoi(got.substr(at + 4, end - at - 4 - pad.size()));
    EXPECT_EQ(got.substr(at, end + 1 - at), message(i));
    EXPECT_GT(i, last);
    last = i;
    ++onLine;
    at = end + 1;
  }
  EXPECT_EQ(static_cast<uint64_t>(queued), onLine + port->DroppedMessages())
      << "every accepted message is either on the line or counted as dropped";
}

TEST(TComPort, connectFailuresNameThePortAndTheReason) {
  PortEnvironment env;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    std::string name;
    int32_t databit;
    char parity;
    std::string why;
  };
  const Case cases[] = {
      {"COM5", 8, 'N', "Gerät nicht gefunden"},
      {"/nonexistent/ttyX", 8, 'N', "Gerät nicht gefunden"},
      {"/dev/null", 8, 'N', "Gerät lässt sich nicht öffnen"},
      {pty.path(), 4, 'N', "Datenbit 4 nicht möglich"},
      {pty.path(), 8, 'X', "Parität X nicht möglich"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* port = new TComPort();
    port->Port = c.name;
    port->Databit = c.databit;
    port->Parity = c.parity;
    port->Connect();
    EXPECT_FALSE(port->Connected.load());
    EXPECT_TRUE(port->LastConnectError().starts_with(c.name + ": " + c.why)) << port->LastConnectError();
    EXPECT_FALSE(port->ConnectionLost());
    delete port;
  }
}

TEST(TComPort, deviceInUseByAnotherPortIsNamedSo) {
  PortEnvironment env;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  TComPort first;
  first.Port = pty.path();
  first.Connect();
  ASSERT_TRUE(first.Connected.load()) << first.LastConnectError();
  TComPort second;
  second.Port = pty.path();
  second.Connect();
  EXPECT_FALSE(second.Connected.load());
  EXPECT_EQ(second.LastConnectError(), pty.path() + ": Gerät wird von einem anderen Programm benutzt");
}

TEST(TComPort, deviceWithoutPermissionNamesTheGroup) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device; the check needs an ordinary user";
  PortEnvironment env;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_EQ(::chmod(pty.path().c_str(), 0), 0);
  TComPort port;
  port.Port = pty.path();
  port.Connect();
  EXPECT_FALSE(port.Connected.load());
  EXPECT_EQ(port.LastConnectError(),
            pty.path() + ": Keine Berechtigung – der Benutzer muss Mitglied der Gruppe „dialout“ sein");
}

TEST(TComPort, boxTextShowsPortAndRate) {
  TComPort port;
  EXPECT_EQ(port.BoxText(), "COM5 | 115200 |");
}

}  // namespace
