#include "PortTestUtil.h"
#include "ports/uComPort.h"

#include <gtest/gtest.h>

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
    port->Send(message);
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
  port->Send("#1F1;");  // nothing to write to, nothing happens
}

TEST(TComPort, connectFailsForDevicesThatCannotOpen) {
  PortEnvironment env;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    std::string name;
    int32_t databit;
    char parity;
  };
  const Case cases[] = {
      {"COM5", 8, 'N'},                  // no such device here
      {"/dev/null", 8, 'N'},             // not a serial line
      {"/nonexistent/ttyX", 8, 'N'},
      {pty.path(), 4, 'N'},              // settings the line refuses
      {pty.path(), 8, 'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* port = new TComPort();
    port->Port = c.name;
    port->Databit = c.databit;
    port->Parity = c.parity;
    port->Connect();
    EXPECT_FALSE(port->Connected.load());
    EXPECT_NE(port->LastConnectError().find(c.name), std::string::npos) << port->LastConnectError();
    EXPECT_FALSE(port->ConnectionLost());
    delete port;
  }
}

TEST(TComPort, boxTextShowsPortAndRate) {
  TComPort port;
  EXPECT_EQ(port.BoxText(), "COM5 | 115200 |");
}

}  // namespace
