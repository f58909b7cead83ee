// A large project in the whole program: opening a file of 5 000 instruments
// up to the painted window, entering the run mode with it, and connecting
// and disconnecting (one UDP port on 127.0.0.1). The project is generated
// from the demo's sections, so every key line of a real file is read.

#include "BenchProgram.h"
#include "DemoSections.h"
#include "WidgetBenchMain.h"
#include "instruments/uPXControls.h"
#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 5000;
constexpr int kCharts = 10;

// One port on the loopback address, then the instruments in a grid: ten time
// charts and, in turn, gauges, numeric displays, LEDs, remote labels, push
// buttons and string senders.
std::string generateProject() {
  const auto sections = DemoSections();
  const std::vector<std::string> kinds = {"PXANALOGDISP", "PXNUMERICDISP", "PXLED",
                                          "PXREMOTELABEL", "PXNUMERICDISP", "PXBUTTON", "PXSTRINGSEND"};
  std::ostringstream out;
  out << "PXUDPPORT\r\nip \"127.0.0.1\"\r\nport \"0\"\r\nclientIp \"127.0.0.1\"\r\nclientPort \"9\"\r\n";
  for (int i = 0; i < kInstruments; ++i) {
    const std::string& kind = i < kCharts ? std::string("PXTIMECHART") : kinds[static_cast<std::size_t>(i) % kinds.size()];
    out << kind << "\r\n";
    for (const std::string& line : sections.at(kind)) {
      if (line.rfind("position ", 0) == 0) {
        out << "position x=" << (i % 8) * 250 << " y=" << (i / 8) * 100 << "\r\n";
      } else if (line.rfind("size ", 0) == 0) {
        out << "size x=240 y=90\r\n";
      } else if (line.rfind("source ", 0) == 0 && kind != "PXBUTTON" && kind != "PXSTRINGSEND") {
        out << "source \"#" << 1 + i % 999 << (i % 3 == 0 ? "*2+1" : "") << "\"\r\n";
      } else {
        out << line << "\r\n";
      }
    }
  }
  return out.str();
}

struct TProgram {
  TProgram() {
    StartBenchProgram(context);
    // A name of its own per run: two runs at once must not remove each
    // other's file (the other then opens nothing and times that).
    fileName = QDir::tempPath() + QStringLiteral("/pultora-bench-5000-%1.pult").arg(QCoreApplication::applicationPid());
    std::ofstream(fileName.toStdString(), std::ios::binary) << generateProject();
  }
  ~TProgram() {
    context.Disconnect();
    QFile::remove(fileName);
  }
  void settle() {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  // Not inlined, so that a profiler can count the open alone
  // (--toggle-collect='*TProgram::open*'), without the paused "Neu" before it.
  [[gnu::noinline]] void open() {
    context.FileHandling->OpenFile(fileName);
    settle();
  }

  TAppContext context;
  QString fileName;
};

// Made at first use and destroyed before the application object, whose
// widgets it owns.
std::unique_ptr<TProgram> g_program;

TProgram& program() {
  if (!g_program) {
    g_program = std::make_unique<TProgram>();
    AtBenchEnd([] { g_program.reset(); });
  }
  return *g_program;
}

// From "Öffnen" to the painted window in the edit mode, the dashboard before
// it being the start-up one.
void BM_OpenProject(benchmark::State& state) {
  TProgram& p = program();
  for (auto _ : state) {
    state.PauseTiming();
    p.context.FileHandling->New();
    p.settle();
    state.ResumeTiming();
    p.open();
  }
  state.counters["instruments"] = static_cast<double>(ElementList().size());
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// "Neu" with the large dashboard on the sheet: every instrument goes.
void BM_NewAfterLargeProject(benchmark::State& state) {
  TProgram& p = program();
  for (auto _ : state) {
    state.PauseTiming();
    p.open();
    state.ResumeTiming();
    p.context.FileHandling->New();
    p.settle();
  }
}
BENCHMARK(BM_NewAfterLargeProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The tab "Ausführen" after the open: every formula compiled, the sheet
// repainted in the run colours.
void BM_EnterRunMode(benchmark::State& state) {
  TProgram& p = program();
  for (auto _ : state) {
    state.PauseTiming();
    p.open();
    state.ResumeTiming();
    p.context.MainForm->TabBar->Select(0);
    p.settle();
  }
}
BENCHMARK(BM_EnterRunMode)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_ConnectAndDisconnect(benchmark::State& state) {
  TProgram& p = program();
  p.open();
  p.context.MainForm->TabBar->Select(0);
  p.settle();
  QElapsedTimer clock;
  std::vector<double> connectMs;
  std::vector<double> disconnectMs;
  for (auto _ : state) {
    clock.start();
    p.context.MainForm->ButtonConnect->click();
    p.settle();
    connectMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    clock.start();
    p.context.MainForm->ButtonDisconnect->click();
    p.settle();
    disconnectMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  if (!p.context.Connected() && !connectMs.empty()) {
    std::sort(connectMs.begin(), connectMs.end());
    std::sort(disconnectMs.begin(), disconnectMs.end());
    state.counters["connect_ms"] = connectMs[connectMs.size() / 2];
    state.counters["disconnect_ms"] = disconnectMs[disconnectMs.size() / 2];
  }
}
BENCHMARK(BM_ConnectAndDisconnect)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// Closing the program with the large dashboard connected in run mode: the
// whole teardown, from the window to the last instrument. Each run builds a
// program of its own (untimed); the shared one goes first.
void BM_CloseWithLargeProject(benchmark::State& state) {
  g_program.reset();
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<TProgram>();
    p->open();
    p->context.MainForm->TabBar->Select(0);
    p->context.MainForm->ButtonConnect->click();
    p->settle();
    if (!p->context.Connected()) state.SkipWithError("the program did not connect");
    state.ResumeTiming();
    p.reset();
  }
}
BENCHMARK(BM_CloseWithLargeProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
