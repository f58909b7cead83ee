#include "NetTestUtil.h"
#include "PortTestUtil.h"
#include "ports/uTCPPort.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A TCP port number that was free a moment ago.
int FreeTcpPort() {
  NetPeer probe("127.0.0.1", SOCK_STREAM);
  return probe.port();
}

// The built simulator serving TCP, and a real TCP port of the program as its
// client.
class PultoraSimTcpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TPXPort::DeleteAllPorts();
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      sim.waitForFinished(3000);
    }
  }

  void start(QStringList args) {
    tcpPort = FreeTcpPort();
    args << "--tcp" << QString("127.0.0.1:%1").arg(tcpPort);
    sim.start(PULTORA_SIM, args);
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return printed("listening"); }, 3000));
  }

  // Whether the simulator has printed `text` so far. What it printed is
  // kept: a line may reach the pipe in two reads.
  bool printed(const char* text) {
    output += sim.readAllStandardOutput();
    return output.contains(text);
  }

  // Connects the program's port (the simulator may still be starting).
  TTCPPort* connect() {
    auto* port = new TTCPPort();
    port->ClientIp = "127.0.0.1";
    port->ClientPort = std::to_string(tcpPort);
    port->TerminalPort = true;
    port->Connect();
    if (!port->Connected.load()) return nullptr;
    port->StartReceive();
    return port;
  }

  PortEnvironment env;
  QProcess sim;
  QByteArray output;
  int tcpPort = 0;
};

TEST_F(PultoraSimTcpTest, servesLiveDataToOneClientAtATimeAndPrintsWhatItGets) {
  start({"--channel", "4:counter", "--rate", "100"});
  TTCPPort* port = connect();
  ASSERT_TRUE(port);
  ASSERT_TRUE(WaitFor([&] { return env.value(4) >= 5; }));

  // A second client is turned away while the first is served.
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  TNetAddress to;
  TNetAddress::FromNumeric("127.0.0.1", AF_INET, to);
  to.SetPort(static_cast<uint16_t>(tcpPort));
  ASSERT_EQ(::connect(other, to.Get(), to.Length), 0);
  pollfd p{other, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  char c;
  EXPECT_EQ(::recv(other, &c, 1, 0), 0) << "closed without data";
  ::close(other);

  ASSERT_TRUE(port->Send("#13F1;"));
  ASSERT_TRUE(WaitFor([&] { return printed("received: #13F1;"); }));

  // The next client after the first is served again.
  port->Disconnect();
  const double before = env.value(4);
  port->Connect();
  ASSERT_TRUE(port->Connected.load()) << port->LastConnectError();
  port->StartReceive();
  ASSERT_TRUE(WaitFor([&] { return env.value(4) > before + 5; }));
}

TEST_F(PultoraSimTcpTest, replayWaitsForTheClientAndDeliversEveryValueInOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.path().toStdString() + "/werte.txt";
  std::vector<std::string> values;
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 200; ++i) {
      values.push_back(std::to_string(i) + ",5");
      out << values.back() << "\r\n";
    }
  }
  start({"--replay", QString::fromStdString(file + ":9"), "--rate", "2000", "--quiet"});
  // Nobody there yet: the replay waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TTCPPort* port = connect();
  ASSERT_TRUE(port);
  ASSERT_TRUE(WaitFor([&] { return env.echo.commandTexts().size() >= values.size(); }, 10000));
  std::vector<std::string> expected;
  for (const std::string& v : values) expected.push_back("'#9F" + v + ";'");
  EXPECT_EQ(env.echo.commandTexts(), expected);
  EXPECT_EQ(env.value(9), 199.5);
  ASSERT_TRUE(sim.waitForFinished(5000));
  EXPECT_EQ(sim.exitCode(), 0);
}

}  // namespace
