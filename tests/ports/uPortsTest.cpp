#include "AllocationCounter.h"
#include "formula/UDependencies.h"
#include "formula/UElementCore.h"
#include "formula/UInterpreter.h"
#include "PortTestUtil.h"
#include "ports/uComPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A port that opens when told to and writes down what the list does to it.
class TScriptedPort : public TPXPort {
 public:
  TScriptedPort(std::vector<std::string>& log, std::string name, bool opens)
      : m_log(log), m_name(std::move(name)), m_opens(opens) {}
  ~TScriptedPort() override { Disconnect(); }

  void Connect() override {
    m_log.push_back("connect " + m_name);
    if (m_opens) Connected = true;
  }
  void Disconnect() override {
    if (!Connected) return;
    m_log.push_back("disconnect " + m_name);
    Connected = false;
  }
  bool Send(std::string_view text) override {
    if (!Connected) return false;
    m_log.push_back("send " + m_name + " " + std::string(text));
    return true;
  }
  std::string BoxText() const override { return m_name; }

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
  bool m_opens;
};

TEST(TPXPort, connectAllIsAllOrNothing) {
  PortEnvironment env;
  std::vector<std::string> log;
  EXPECT_TRUE(TPXPort::ConnectAll()) << "no ports: nothing to open";

  new TScriptedPort(log, "a", true);
  new TScriptedPort(log, "b", false);
  new TScriptedPort(log, "c", true);
  EXPECT_FALSE(TPXPort::ConnectAll());
  EXPECT_EQ(log, (std::vector<std::string>{"connect a", "connect b", "disconnect a"}))
      << "the third port is never tried";

  log.clear();
  TPXPort::DeleteAllPorts();
  new TScriptedPort(log, "a", true);
  new TScriptedPort(log, "b", true);
  EXPECT_TRUE(TPXPort::ConnectAll());
  EXPECT_TRUE(TPXPort::SendAll("#1F1;"));
  new TScriptedPort(log, "late", true);  // added while connected: not connected
  EXPECT_TRUE(TPXPort::SendAll("#2F2;")) << "a port that is not connected refuses nothing";
  EXPECT_FALSE(TPXPort::AnyConnectionLost());
  TPXPort::DisconnectAll();
  EXPECT_EQ(log, (std::vector<std::string>{"connect a", "connect b", "send a #1F1;", "send b #1F1;", "send a #2F2;",
                                           "send b #2F2;", "disconnect a", "disconnect b"}));
}

TEST(TPXPort, terminalPortIsTheChosenOneOnly) {
  PortEnvironment env;
  std::vector<std::string> log;
  TPXPort::SetTerminalPort(1);  // empty list: nothing happens
  auto* a = new TScriptedPort(log, "a", true);
  auto* b = new TScriptedPort(log, "b", true);
  TPXPort::SetTerminalPort(1);
  EXPECT_TRUE(a->TerminalPort);
  EXPECT_FALSE(b->TerminalPort);
  TPXPort::SetTerminalPort(2);
  EXPECT_FALSE(a->TerminalPort);
  EXPECT_TRUE(b->TerminalPort);
  TPXPort::SetTerminalPort(0);
  EXPECT_FALSE(a->TerminalPort);
  EXPECT_FALSE(b->TerminalPort);
}

TEST(TPXPort, deletingAConnectedPortStopsItAndLeavesTheOthers) {
  PortEnvironment env;
  LoopbackSocket peer;
  auto make = [&] {
    auto* p = new TUDPPort();
    p->Ip = "127.0.0.1";
    p->Port = "0";
    p->ClientIp = "127.0.0.1";
    p->ClientPort = std::to_string(peer.port());
    return p;
  };
  TUDPPort* first = make();
  TUDPPort* second = make();
  ASSERT_TRUE(TPXPort::ConnectAll());
  TPXPort::StartReceiveAll();
  const int secondPort = second->BoundPort();
  delete first;
  ASSERT_EQ(TPXPort::PortList(), std::vector<TPXPort*>{second});
  peer.sendTo(secondPort, "#6F6;");
  ASSERT_TRUE(WaitFor([&] { return env.value(6) == 6.0; }));
  TPXPort::DeleteAllPorts();
  EXPECT_TRUE(TPXPort::PortList().empty());
}

// Every candidate counts as a message, those the decoder refused also as
// malformed, and counting costs the receive path no allocation.
TEST(TDecodeSession, countsMessagesAndMalformedWithoutAllocating) {
  PortEnvironment env;
  struct Case {
    std::string_view candidate;
    bool understood;
  };
  const Case cases[] = {
      {"#1F10;", true},      {"#25STest;", true},  {"#5S;", true},       {"#0SEins;", true},
      {"#999F-1,5e3;", true}, {"#5Fabc;", false},  {"#5f1;", false},     {"#1000F1;", false},
      {"#5F1,2,3;", false},  {"#a5F1;", false},    {"#5SHalb", false},   {"#", false},
  };
  uint64_t wantMalformed = 0;
  for (const Case& c : cases) wantMalformed += c.understood ? 0 : 1;
  constexpr int kRounds = 100;
  TPortCounters counters;
  {
    // The counter must see allocations at all, or the zero below proves nothing.
    const long probeBefore = AllocationCount();
    const std::string probe(100, 'x');
    ASSERT_GT(AllocationCount(), probeBefore);
  }
  const long before = AllocationCount();
  for (int round = 0; round < kRounds; ++round) {
    TDecodeSession session(&counters);
    for (const Case& c : cases) session.Decode(c.candidate, false);
  }
  const long allocations = AllocationCount() - before;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(counters.Messages.load(), kRounds * std::size(cases));
  EXPECT_EQ(counters.Malformed.load(), kRounds * wantMalformed);
  EXPECT_EQ(counters.Bytes.load(), 0u) << "bytes are the port's to count";
  EXPECT_EQ(env.value(999), -1500.0);
}

// A burst of good and malformed datagrams over a real socket: the port
// counts the candidates it framed as messages, and as not understood those
// the decoder refused, every run of text outside "#...;" and every run a
// datagram's end cut off; a new connection starts from zero.
TEST(TPXPort, udpPortCountsMessagesAndMalformedSinceConnecting) {
  PortEnvironment env;
  LoopbackSocket peer;
  auto* port = new TUDPPort();
  port->Ip = "127.0.0.1";
  port->Port = "0";
  port->ClientIp = "127.0.0.1";
  port->ClientPort = std::to_string(peer.port());
  struct Datagram {
    std::string_view bytes;
    uint64_t messages;
    uint64_t malformed;
  };
  const std::string tooLong = "#7S" + std::string(300, 'x') + ";";
  const Datagram burst[] = {
      {"#1F1;#2Fx;", 2, 1},
      {"junk#3SDrei;junk", 1, 2},
      {"#12345F1;#5f1;#6F6;", 3, 2},
      {"#0F1,2,3;", 1, 0},
      {"#8F8;\r\n", 1, 0},  // a line end after a message is no text
      // The malformed forms a device sends, each not understood once.
      {"5F1 ohne Anfang", 0, 1},
      {"garbage;", 0, 1},
      {"#4F1", 0, 1},  // cut by the datagram's end: no candidate, but not lost
      {"#7X1;", 1, 1},
      {tooLong, 1, 1},
  };
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection);
    ASSERT_TRUE(TPXPort::ConnectAll()) << port->LastConnectError();
    TPXPort::StartReceiveAll();
    EXPECT_EQ(port->Counters.Messages.load(), 0u);
    EXPECT_EQ(port->Counters.Malformed.load(), 0u);
    uint64_t messages = 0;
    uint64_t malformed = 0;
    for (const Datagram& d : burst) {
      peer.sendTo(port->BoundPort(), d.bytes);
      messages += d.messages;
      malformed += d.malformed;
    }
    ASSERT_TRUE(WaitFor([&] { return port->ReceivedDatagrams() == std::size(burst); }));
    EXPECT_EQ(env.value(6), 6.0);
    EXPECT_EQ(port->Counters.Messages.load(), messages);
    EXPECT_EQ(port->Counters.Malformed.load(), malformed);
    EXPECT_EQ(port->Counters.SendDropped.load(), 0u);
    TPXPort::DisconnectAll();
    EXPECT_EQ(port->Counters.Messages.load(), messages) << "the figures stay after disconnecting";
    std::scoped_lock lock(env.terminal.DecodeLock);
    env.terminal.Channels[6].Value = 0;
  }
}

// What one datagram brings is one batch: a formula on its channel is
// recalculated once per datagram, with the datagram's last value, before the
// datagram counts as handled; an instrument that takes every value (the
// recorder) still gets each message's.
TEST(TDecodeSession, eachDatagramRecalculatesAFormulaOnce) {
  struct TCountingCore : TElementCore {
    void SetPendingValue(double V) override {
      ++Count;
      TElementCore::SetPendingValue(V);
    }
    int Count = 0;  // under DecodeLock
  };
  PortEnvironment env;
  TUPNStack stack;
  TRecalc recalc(env.terminal, stack);
  env.terminal.SetClient(&recalc);
  TCountingCore display;
  TCountingCore recorder;
  display.InputKind = recorder.InputKind = kInputFormula;
  display.Source = "#5*2";
  recorder.Source = "#5";
  recorder.EveryValue = true;
  recalc.Rebuild({&display, &recorder});

  LoopbackSocket peer;
  auto* port = new TUDPPort();
  port->Ip = "127.0.0.1";
  port->Port = "0";
  port->ClientIp = "127.0.0.1";
  port->ClientPort = std::to_string(peer.port());
  ASSERT_TRUE(TPXPort::ConnectAll()) << port->LastConnectError();
  TPXPort::StartReceiveAll();
  constexpr int kDatagrams = 3;
  constexpr int kPerDatagram = 40;
  for (int d = 1; d <= kDatagrams; ++d) {
    std::string bytes;
    for (int i = 1; i <= kPerDatagram; ++i) bytes += "#5F" + std::to_string(d * 100 + i) + ";";
    peer.sendTo(port->BoundPort(), bytes);
    ASSERT_TRUE(WaitFor([&] { return port->ReceivedDatagrams() == static_cast<uint64_t>(d); }));
    std::scoped_lock lock(env.terminal.DecodeLock);
    EXPECT_EQ(display.Count, d);
    EXPECT_EQ(display.PendingValue.load(), 2 * (d * 100 + kPerDatagram));
    EXPECT_EQ(recorder.Count, d * kPerDatagram);
  }
  TPXPort::DeleteAllPorts();
  env.terminal.SetClient(nullptr);
}

// Both sections write every key and read them back; values outside the
// settings' choices pass through unchanged.
TEST(TPXPort, sectionsRoundTrip) {
  PortEnvironment env;
  TFileLoad loader;
  TComPort::BuildSection(loader);
  TUDPPort::BuildSection(loader);
  auto* com = new TComPort();
  com->Port = "/dev/ttyUSB0";
  com->Baudrate = 9600;
  com->Databit = 7;
  com->Parity = 'M';
  com->Stopbit = 1;
  auto* udp = new TUDPPort();
  udp->Ip = "127.0.0.1";
  udp->ClientPort = "4711";
  std::ostringstream out;
  ASSERT_TRUE(loader.SaveToStream(out, {{com, com->PXFileLoadSet}, {udp, udp->PXFileLoadSet}}, {}));
  const std::string text = out.str();
  EXPECT_EQ(text,
            "PXCOMPORT\r\nport \"/dev/ttyUSB0\"\r\nbaudrate 9600\r\ndatabit 7\r\nparity \"M\"\r\nstopbit 1\r\n"
            "PXUDPPORT\r\nip \"127.0.0.1\"\r\nport \"15005\"\r\nclientIp \"192.168.2.7\"\r\nclientPort \"4711\"\r\n");

  TPXPort::DeleteAllPorts();
  loader.LoadFromBytes(text);
  ASSERT_EQ(TPXPort::PortList().size(), 2u);
  auto* com2 = dynamic_cast<TComPort*>(TPXPort::PortList()[0]);
  auto* udp2 = dynamic_cast<TUDPPort*>(TPXPort::PortList()[1]);
  ASSERT_TRUE(com2 && udp2);
  EXPECT_EQ(com2->Port, "/dev/ttyUSB0");
  EXPECT_EQ(com2->Baudrate, 9600);
  EXPECT_EQ(com2->Databit, 7);
  EXPECT_EQ(com2->Parity, 'M');
  EXPECT_EQ(com2->Stopbit, 1);
  EXPECT_EQ(udp2->Ip, "127.0.0.1");
  EXPECT_EQ(udp2->ClientPort, "4711");
  std::ostringstream again;
  ASSERT_TRUE(loader.SaveToStream(again, {{com2, com2->PXFileLoadSet}, {udp2, udp2->PXFileLoadSet}}, {}));
  EXPECT_EQ(again.str(), text);
  TPXPort::DeleteAllPorts();
  TComPort::ForgetSection();
  TUDPPort::ForgetSection();
}

}  // namespace
