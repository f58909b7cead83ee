#include "PortTestUtil.h"
#include "ports/uComLine.h"
#include "ports/uComPort.h"
#include "project/uFileLoader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

TEST_F(TComPortTest, countsBytesMessagesAndMalformedSinceConnecting) {
  // A pseudo-terminal keeps no count of what its driver lost: none is claimed.
  EXPECT_FALSE(port->Counters.SystemDropsKnown.load());
  struct Chunk {
    std::string bytes;
    uint64_t messages;
    uint64_t malformed;
  };
  // Text outside messages counts once per run, however the line splits it;
  // blanks and line ends between messages are no text.
  const Chunk chunks[] = {
      {"xx#1F10;", 1, 1},
      {"#5Fabc;yy#2SZwei;", 2, 2},
      {"#1000F1;#3F1,", 1, 1},
      {"5;\r\n", 1, 0},
      {"garb", 0, 1},
      {"age;", 0, 0},
      {"#7S" + std::string(300, 'b') + ";", 1, 1},  // cut to 255 and refused; its rest is no further run
      {"#9F9;", 1, 0},
  };
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection);
    if (connection > 0) {
      port->Disconnect();
      port->Connect();
      ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
      port->StartReceive();
      EXPECT_EQ(port->Counters.Messages.load(), 0u) << "a new connection starts from zero";
      EXPECT_EQ(port->Counters.Bytes.load(), 0u);
      std::scoped_lock lock(env.terminal.DecodeLock);
      env.terminal.Channels[9].Value = 0;
    }
    uint64_t bytes = 0, messages = 0, malformed = 0;
    for (const Chunk& c : chunks) {
      pty.write(c.bytes);
      bytes += c.bytes.size();
      messages += c.messages;
      malformed += c.malformed;
    }
    ASSERT_TRUE(WaitFor([&] { return env.value(9) == 9.0; }));
    EXPECT_EQ(port->Counters.Bytes.load(), bytes);
    EXPECT_EQ(port->Counters.Messages.load(), messages);
    EXPECT_EQ(port->Counters.Malformed.load(), malformed);
    EXPECT_EQ(env.value(3), 1.5);
  }
}

// Splits what the device read into the test's messages "#13S<i><pad>;".
// Returns the numbers of the whole ones in order and what follows the last.
struct LineReading {
  std::vector<int> whole;
  std::string rest;
  bool torn = false;  // something other than a whole message before the end
};
LineReading ReadMessages(const std::string& got, std::size_t padSize) {
  LineReading r;
  std::size_t at = 0;
  while (at < got.size()) {
    const std::size_t end = got.find(';', at);
    if (end == std::string::npos) {
      r.rest = got.substr(at);
      break;
    }
    if (got.compare(at, 4, "#13S") != 0 || end - at < 4 + padSize + 1) {
      r.torn = true;
      break;
    }
    r.whole.push_back(std::stoi(got.substr(at + 4, end - at - 4 - padSize)));
    at = end + 1;
  }
  return r;
}

// The device stops reading in the middle of a message; then "Trennen". If it
// reads again within the wait, it gets the rest of that message and then only
// whole messages; if it never does, the message is left cut after a bounded
// wait and counted. Messages the line never took are counted as dropped and
// named in the port's run problems.
//
// Where the full kernel buffer ends depends on how the kernel hands the pty's
// buffers on, which shifts with load: a stalled line may also end exactly
// after a whole message. Then nothing is begun, so nothing may be waited for
// or cut. Each run checks whichever happened; the stalled case tries other
// message lengths until the buffer ends inside one, which it must see once.
TEST(TComPort, disconnectFinishesTheBegunMessageOrCountsItCut) {
  struct Case {
    const char* what;
    int resumeAfterMs;  // < 0: the device never reads again before the port closed
  };
  const Case cases[] = {{"device reads again", 150}, {"device stays stalled", -1}};
  // Odd lengths, so a full buffer of whole messages is unlikely.
  const std::size_t padSizes[] = {197, 211, 223, 233, 239};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool sawCut = false;
    for (const std::size_t padSize : padSizes) {
      SCOPED_TRACE(padSize);
      PortEnvironment env;
      PtyPair pty;
      ASSERT_TRUE(pty.ok());
      auto* port = new TComPort();
      port->Port = pty.path();
      port->Connect();
      ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
      port->StartReceive();

      const std::string pad(padSize, 'p');
      // Until the buffer is full and waiting messages pass their deadline.
      int queued = 0;
      for (int i = 0; i < 100000 && port->DroppedMessages() == 0; ++i) {
        if (port->Send("#13S" + std::to_string(queued) + pad + ";"))
          ++queued;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GT(port->DroppedMessages(), 0u);

      std::string got;
      std::atomic<bool> closed{false};
      std::thread device;
      if (c.resumeAfterMs >= 0) {
        device = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(c.resumeAfterMs));
          while (!closed.load()) got += pty.read(std::size_t(-1), 50);
        });
      }
      const auto start = std::chrono::steady_clock::now();
      port->Disconnect();
      const auto took = std::chrono::steady_clock::now() - start;
      closed = true;
      if (device.joinable()) device.join();
      got += pty.read(std::size_t(-1), 300);

      EXPECT_LT(took, std::chrono::milliseconds(1700)) << "Trennen never hangs on a stalled line";
      const LineReading line = ReadMessages(got, pad.size());
      ASSERT_FALSE(line.torn) << got.substr(0, 80);
      ASSERT_FALSE(line.whole.empty());
      for (std::size_t i = 1; i < line.whole.size(); ++i) EXPECT_GT(line.whole[i], line.whole[i - 1]);
      const uint64_t whole = line.whole.size();
      EXPECT_EQ(static_cast<uint64_t>(queued), whole + port->DroppedMessages());
      if (c.resumeAfterMs >= 0 || line.rest.empty()) {
        EXPECT_EQ(line.rest, "") << "the begun message was finished";
        EXPECT_EQ(port->CutMessages(), 0u);
      } else {
        sawCut = true;
        EXPECT_GE(took, std::chrono::milliseconds(450)) << "the line was given its time";
        // The cut one is a later message than the last whole one; those
        // between, never begun, may have been dropped whole meanwhile.
        bool laterMessage = false;
        for (int k = line.whole.back() + 1; k < queued && !laterMessage; ++k)
          laterMessage = ("#13S" + std::to_string(k) + pad + ";").starts_with(line.rest);
        EXPECT_TRUE(laterMessage) << line.rest;
        EXPECT_EQ(port->CutMessages(), 1u);
      }
      EXPECT_EQ(port->Counters.SendDropped.load(), port->DroppedMessages());

      const uint64_t wholeDrops = port->DroppedMessages() - port->CutMessages();
      std::vector<std::string> problems{pty.path() + ": " + std::to_string(wholeDrops) +
                                        " Nachrichten verworfen – die Leitung nahm sie nicht an"};
      if (port->CutMessages() == 1)
        problems.push_back(pty.path() + ": 1 Nachricht beim Trennen abgeschnitten – die Leitung nahm den Rest nicht an");
      EXPECT_EQ(port->RunProblems(), problems);

      // The next connection starts clean, and its first message reaches the
      // device whole.
      port->Connect();
      ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
      port->StartReceive();
      EXPECT_TRUE(port->RunProblems().empty());
      ASSERT_TRUE(port->Send("#14F1;"));
      EXPECT_EQ(pty.read(6), "#14F1;");
      // Reading again always finishes the message; one length shows it.
      if (c.resumeAfterMs >= 0 || sawCut) break;
    }
    if (c.resumeAfterMs < 0) {
      EXPECT_TRUE(sawCut) << "no message length left the stalled buffer inside a message";
    }
  }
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
    char flow = 'N';
    bool dtr = true;
    bool rts = true;
  };
  // A pseudo-terminal has no modem lines: one the user switched off cannot
  // be, and that is said; left on, as the system sets them, it is no matter.
  const Case cases[] = {
      {"COM5", 8, 'N', "Gerät nicht gefunden"},
      {"/nonexistent/ttyX", 8, 'N', "Gerät nicht gefunden"},
      {"/dev/null", 8, 'N', "Gerät lässt sich nicht öffnen"},
      {pty.path(), 4, 'N', "Datenbit 4 nicht möglich"},
      {pty.path(), 8, 'X', "Parität X nicht möglich"},
      {pty.path(), 8, 'N', "Flusssteuerung Q nicht möglich", 'Q'},
      {pty.path(), 8, 'N', "DTR lässt sich nicht ausschalten", 'N', false},
      {pty.path(), 8, 'N', "RTS lässt sich nicht ausschalten", 'X', true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto* port = new TComPort();
    port->Port = c.name;
    port->Databit = c.databit;
    port->Parity = c.parity;
    port->FlowControl = c.flow;
    port->Dtr = c.dtr;
    port->Rts = c.rts;
    port->Connect();
    EXPECT_FALSE(port->Connected.load());
    EXPECT_TRUE(port->LastConnectError().starts_with(c.name + ": " + c.why)) << port->LastConnectError();
    EXPECT_FALSE(port->ConnectionLost());
    delete port;
  }
}

// What the port sets is read back from the device's side of the line: the
// rate (also one without a standard code, which needs the kernel's termios2)
// and the flow-control flags.
TEST(TComPort, lineSettingsReachTheDevice) {
  struct Case {
    int32_t rate;
    char flow;
    bool rts;
    speed_t code;  // B0: no standard code
    bool hardware;
    bool software;
  };
  const Case cases[] = {
      {115200, 'N', true, B115200, false, false},   {1000000, 'R', true, B1000000, true, false},
      {2000000, 'X', true, B2000000, false, true},  {3000000, 'N', true, B3000000, false, false},
      {250000, 'R', false, B0, true, false},  // RTS is the line's own with RTS/CTS: not switched
      {31250, 'X', true, B0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    PortEnvironment env;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto* port = new TComPort();
    port->Port = pty.path();
    port->Baudrate = c.rate;
    port->FlowControl = c.flow;
    port->Rts = c.rts;
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    termios t{};
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.hardware);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.software);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.software);
    if (c.code != B0) {
      EXPECT_EQ(cfgetospeed(&t), c.code);
    }
    int32_t rate = 0;
    ASSERT_TRUE(ReadLineRate(pty.master(), rate));
    EXPECT_EQ(rate, c.rate);
    delete port;
  }
}

// With XON/XOFF the device holds the port's output with XOFF and lets it go
// with XON; without flow control the two are ordinary bytes.
TEST(TComPort, xonXoffHoldsAndReleasesTheLine) {
  for (char flow : {'X', 'N'}) {
    SCOPED_TRACE(flow);
    PortEnvironment env;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto* port = new TComPort();
    port->Port = pty.path();
    port->FlowControl = flow;
    port->Connect();
    ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
    port->StartReceive();
    pty.write("\x13");  // XOFF
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(port->Send("#13F1;"));
    // Well inside the 200 ms a waiting message is kept.
    const std::string held = pty.read(6, 80);
    pty.write("\x11");  // XON
    const std::string released = held + pty.read(6 - held.size(), 1000);
    if (flow == 'X') {
      EXPECT_EQ(held, "") << "held while the device said XOFF";
      EXPECT_EQ(released, "#13F1;");
    } else {
      EXPECT_EQ(held, "#13F1;");
    }
    delete port;
  }
}

// The line settings are keys of their own, written only off the default: a
// project that uses none of them is saved as before, and files without them
// open with the defaults.
TEST(TComPort, lineSettingsAreWrittenOnlyWhenTheyDifferFromTheDefault) {
  PortEnvironment env;
  TFileLoad loader;
  TComPort::BuildSection(loader);
  const std::string before = "PXCOMPORT\r\nport \"COM5\"\r\nbaudrate 115200\r\ndatabit 8\r\nparity \"N\"\r\nstopbit 0\r\n";
  struct Case {
    char flow;
    bool dtr;
    bool rts;
    std::string keys;
  };
  const Case cases[] = {
      {'N', true, true, ""},
      {'R', true, true, "flowControl \"R\"\r\n"},
      {'X', false, true, "flowControl \"X\"\r\ndtr false\r\n"},
      {'N', true, false, "rts false\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* port = new TComPort();
    port->FlowControl = c.flow;
    port->Dtr = c.dtr;
    port->Rts = c.rts;
    std::ostringstream out;
    ASSERT_TRUE(loader.SaveToStream(out, {{port, port->PXFileLoadSet}}, {}));
    EXPECT_EQ(out.str(), before + c.keys);
    TPXPort::DeleteAllPorts();

    loader.LoadFromBytes(out.str());
    ASSERT_EQ(TPXPort::PortList().size(), 1u);
    auto* loaded = dynamic_cast<TComPort*>(TPXPort::PortList()[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FlowControl, c.flow);
    EXPECT_EQ(loaded->Dtr, c.dtr);
    EXPECT_EQ(loaded->Rts, c.rts);
    TPXPort::DeleteAllPorts();
  }
  TComPort::ForgetSection();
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
