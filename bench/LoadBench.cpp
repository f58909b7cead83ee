// The whole program under live load for a fixed time, connected to the
// device simulator over UDP on 127.0.0.1: how long the GUI thread can stall
// (the longest gap between two shots of a 20 ms timer) and what the process
// costs in processor time (getrusage, user and system, per wall second, so
// 1 is one core). Not a timing of code: each case runs once for its time.
//
//   BM_ChartsUnderLoad/3000/<rate>: 3 000 time charts sampling at 10 ms.
//   BM_DemoUnderLoad/<rate>: the demo project as shipped.
//
// <rate> is the index of the redraw rate ("Bildrate"): 0 = 2,5 Hz, 1 = 10 Hz,
// 2 = 30 Hz, 3 = 60 Hz, chosen in the run page's box as a user does.
// PULTORA_LOAD_SECONDS sets the measured time (default 10).

#include "BenchProgram.h"
#include "DemoSections.h"
#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A UDP port on 127.0.0.1 nobody holds at the moment of asking.
int freeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

std::string portSection(int port, int simPort) {
  std::ostringstream out;
  out << "PXUDPPORT\r\nip \"127.0.0.1\"\r\nport \"" << port << "\"\r\nclientIp \"127.0.0.1\"\r\nclientPort \""
      << simPort << "\"\r\n";
  return out.str();
}

// `charts` time charts on the simulator's channels 1 to 7, each sampling
// every 10 ms, in a grid of 240 x 90.
std::string chartProject(int charts, int port, int simPort) {
  const auto sections = DemoSections();
  std::ostringstream out;
  out << portSection(port, simPort);
  for (int i = 0; i < charts; ++i) {
    out << "PXTIMECHART\r\n";
    for (const std::string& line : sections.at("PXTIMECHART")) {
      if (line.rfind("position ", 0) == 0) {
        out << "position x=" << (i % 8) * 250 << " y=" << (i / 8) * 100 << "\r\n";
      } else if (line.rfind("size ", 0) == 0) {
        out << "size x=240 y=90\r\n";
      } else if (line.rfind("source ", 0) == 0) {
        out << "source \"#" << 1 + i % 7 << "\"\r\n";
      } else if (line.rfind("dutycycle ", 0) == 0) {
        out << "dutycycle 0.01\r\n";
      } else {
        out << line << "\r\n";
      }
    }
  }
  return out.str();
}

// The demo as shipped, on free ports instead of its fixed ones.
std::string demoProject(int port, int simPort) {
  std::ifstream in(std::string(PULTORA_EXAMPLES) + "/demo.pult", std::ios::binary);
  std::ostringstream out;
  std::string line;
  bool inPort = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == 'P') inPort = line == "PXUDPPORT";
    if (inPort && line.rfind("port ", 0) == 0) {
      line = "port \"" + std::to_string(port) + "\"";
    } else if (inPort && line.rfind("clientPort ", 0) == 0) {
      line = "clientPort \"" + std::to_string(simPort) + "\"";
    }
    out << line << "\r\n";
  }
  return out.str();
}

// The simulator as a process of its own, so its work is not counted.
class TSimulator {
 public:
  TSimulator(int port, int simPort, int rate) {
    const std::vector<std::string> args = {PULTORA_SIM,  "--udp", "127.0.0.1:" + std::to_string(port),
                                           "--listen",   "127.0.0.1:" + std::to_string(simPort),
                                           "--rate",     std::to_string(rate),
                                           "--quiet"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, PULTORA_SIM, nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~TSimulator() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  bool running() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct TLoadFigures {
  double maxGapMs = 0;
  double cores = 0;
  double wallS = 0;
};

// Runs the event loop for `seconds` with a 20 ms timer beside the program's
// own work.
TLoadFigures measure(double seconds) {
  TLoadFigures f;
  TTimerGapProbe probe;
  QEventLoop loop;
  const double cpu0 = cpuSeconds();
  probe.Start();
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  f.wallS = probe.Stop();
  f.maxGapMs = probe.MaxGapMs();
  f.cores = (cpuSeconds() - cpu0) / f.wallS;
  return f;
}

double loadSeconds() {
  bool ok = false;
  const double s = qEnvironmentVariable("PULTORA_LOAD_SECONDS").toDouble(&ok);
  return ok && s > 0 ? s : 10;
}

// The program with a project open in the run mode at the given redraw rate,
// connected, with the simulator sending; measured, then disconnected.
void runConnected(benchmark::State& state, const std::string& project, int port, int simPort, int simRate,
                  int rateIndex) {
  QTemporaryDir dir;
  // No dot in the file's folder: the recorder of the demo writes next to it.
  const QString file = dir.path() + QStringLiteral("/load.pult");
  std::ofstream(file.toStdString(), std::ios::binary) << project;

  TAppContext context;
  StartBenchProgram(context);
  context.FileHandling->OpenFile(file);
  QApplication::processEvents();
  context.MainForm->TabBar->Select(0);
  context.MainForm->ComboBoxFrameRate->setCurrentIndex(rateIndex);
  QApplication::processEvents();

  TSimulator sim(port, simPort, simRate);
  context.MainForm->ButtonConnect->click();
  // A second for the sockets and the first samples, then the measured time.
  measure(1);
  TLoadFigures f{};
  for (auto _ : state) f = measure(loadSeconds());
  if (!context.Connected() || !sim.running()) state.SkipWithError("not connected to the simulator");
  context.MainForm->ButtonDisconnect->click();
  QApplication::processEvents();
  context.FileHandling->New();
  QApplication::processEvents();
  state.counters["max_gap_ms"] = f.maxGapMs;
  state.counters["cpu_cores"] = f.cores;
  state.counters["refresh_ms"] = context.RefreshInterval();
}

void BM_ChartsUnderLoad(benchmark::State& state) {
  const int port = freeUdpPort();
  const int simPort = freeUdpPort();
  runConnected(state, chartProject(static_cast<int>(state.range(0)), port, simPort), port, simPort, 100,
               static_cast<int>(state.range(1)));
}
BENCHMARK(BM_ChartsUnderLoad)
    ->ArgNames({"charts", "rate"})
    ->Args({3000, 0})
    ->Args({3000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The simulator at its default rate, as the README starts it.
void BM_DemoUnderLoad(benchmark::State& state) {
  const int port = freeUdpPort();
  const int simPort = freeUdpPort();
  runConnected(state, demoProject(port, simPort), port, simPort, 10, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_DemoUnderLoad)->ArgName("rate")->Arg(0)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
