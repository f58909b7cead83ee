// The file recorder: what one recorder takes from a receive thread, and what
// one write cycle costs the GUI thread.
//
//  - BM_DecodeInto*: number messages through the decoder into one instrument,
//    the recorder beside a numeric display as baseline; the ratio is what
//    recording adds on the receive thread.
//  - BM_WriteCycle10k: one write cycle of 10 000 buffered values into a file,
//    until the writing thread has written them, in the plain and in the
//    fullest line form.
//  - BM_PacedReceiveThread/R: a receive thread decodes R messages per second
//    for two seconds while the GUI thread runs a refresh pass every 400 ms;
//    the counters say how many values reached the file and how many were
//    lost. Five runs each: the median of "lost" at a rate is what counts.
//    BM_PacedReceiveThreadThirds the same with values that need the general
//    number conversion (the formula "#5/3").
//  - BM_UnpacedReceiveThread: the receive thread as fast as it can decode.

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXNumericDisp.h"
#include "protocol/uConvert.h"
#include "protocol/uTerminal.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// "#5F<n>,<m>;" messages with distinct values.
const std::vector<std::string>& messages() {
  static const std::vector<std::string> m = [] {
    std::vector<std::string> r;
    for (int i = 0; i < 4096; ++i) r.push_back("#5F" + std::to_string(i) + "," + std::to_string(i % 97) + ";");
    return r;
  }();
  return m;
}

std::string benchDir() {
  static const std::string dir = [] {
    const std::string d = QDir::tempPath().toStdString() + "/pultora-filerec-bench/";
    QDir().mkpath(QString::fromStdString(d));
    return d;
  }();
  return dir;
}

// One instrument on channel 5 behind the real decoder, as the program wires it.
struct TSetup {
  explicit TSetup(bool recorder, const std::string& fileName = "bench.dat", const char* source = "#5")
      : recalc(*terminal, stack) {
    SetDecimalSeparator(',');
    terminal->SetClient(&recalc);
    SetReceivePath(terminal.get(), &recalc);
    SetFileRecProjectDir([] { return benchDir(); });
    if (recorder) {
      rec = static_cast<TPXFileRec*>(CreateFileRec(&sheet));
      rec->SetFileName(fileName);
      element = rec;
    } else {
      element = CreateNumericDisp(&sheet);
    }
    element->SetSource(source);
    BuildDependencies();
    if (rec) rec->StreamStart();
  }
  ~TSetup() {
    if (rec) rec->StreamStop();
    delete element;
    SetReceivePath(nullptr, nullptr);
    SetFileRecProjectDir({});
  }

  void decode(const std::string& msg) {
    std::scoped_lock lock(terminal->DecodeLock);
    bool forwarded = false;
    terminal->Decoder(msg, forwarded);
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  TUPNStack stack;
  TRecalc recalc;
  QWidget sheet;
  TPXElement* element = nullptr;
  TPXFileRec* rec = nullptr;
};

void decodeInto(benchmark::State& state, bool recorder) {
  // The writer goes to /dev/null here: only the receive side is timed.
  TSetup setup(recorder, "/dev/null");
  const auto& m = messages();
  for (auto _ : state) {
    for (const std::string& msg : m) setup.decode(msg);
    state.PauseTiming();
    RefreshInstruments();
    // The writing thread catches up outside the measured time: here only
    // the receive side counts.
    if (setup.rec) setup.rec->WaitForWriter();
    state.ResumeTiming();
  }
  if (setup.rec && setup.rec->LostValues() != 0) state.SkipWithError("values were lost");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(m.size()));
}

void BM_DecodeIntoNumericDisplay(benchmark::State& state) { decodeInto(state, false); }
BENCHMARK(BM_DecodeIntoNumericDisplay)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DecodeIntoRecorder(benchmark::State& state) { decodeInto(state, true); }
BENCHMARK(BM_DecodeIntoRecorder)->Repetitions(5)->ReportAggregatesOnly(true);

// One write cycle of 10 000 values into a real file. The file is started
// anew now and then so it does not grow without end.
void BM_WriteCycle10k(benchmark::State& state) {
  constexpr int kValues = 10000;
  TSetup setup(true);
  TPXFileRec* rec = setup.rec;
  rec->SetTimestamp(state.range(0) != 0);
  rec->SetCsvFile(state.range(0) != 0);
  int cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++cycles % 200 == 0) {
      rec->StreamStop();
      rec->ResetValue();
      rec->StreamStart();
    }
    for (int i = 0; i < kValues; ++i) rec->SetPendingValue(i * 0.125);
    state.ResumeTiming();
    rec->UpdateDisplay();
    rec->WaitForWriter();
  }
  if (rec->Failed() || rec->LostValues() != 0) state.SkipWithError("the file was not written whole");
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_WriteCycle10k)
    ->ArgName("stampAndCsv")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A port's receive thread at a steady rate; the refresh pass every 400 ms on
// this thread, as the connected loop runs it. With the formula "#5/3" every value has 15 significant digits and takes the
// general conversion, not the short path of values with few decimals.
void pacedReceiveThread(benchmark::State& state, const char* source) {
  const int64_t rate = state.range(0);
  constexpr auto kTick = std::chrono::milliseconds(400);
  const int64_t total = rate * 2;
  for (auto _ : state) {
    TSetup setup(true, "paced.dat", source);
    const auto& m = messages();
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread receiver([&] {
      for (int64_t i = 0; i < total; ++i) {
        if (i % 1000 == 0)
          std::this_thread::sleep_until(start + std::chrono::nanoseconds(i * 1000000000 / rate));
        setup.decode(m[static_cast<std::size_t>(i) % m.size()]);
      }
      done = true;
    });
    auto next = start + kTick;
    while (!done) {
      std::this_thread::sleep_until(next);
      next += kTick;
      RefreshInstruments();
    }
    receiver.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RefreshInstruments();
    setup.rec->StreamStop();
    setup.rec->WaitForWriter();
    state.counters["lost"] = static_cast<double>(setup.rec->LostValues());
    state.counters["written"] = static_cast<double>(setup.rec->LinesWritten());
    state.counters["values/s"] = static_cast<double>(total) / seconds;
  }
}
void BM_PacedReceiveThread(benchmark::State& state) { pacedReceiveThread(state, "#5"); }
void BM_PacedReceiveThreadThirds(benchmark::State& state) { pacedReceiveThread(state, "#5/3"); }
BENCHMARK(BM_PacedReceiveThreadThirds)
    ->ArgName("perSecond")
    ->Arg(1000000)
    ->Arg(1500000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PacedReceiveThread)
    ->ArgName("perSecond")
    ->Arg(300000)
    ->Arg(1000000)
    ->Arg(1500000)
    ->Arg(2000000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As fast as the receive thread can decode for two seconds.
void BM_UnpacedReceiveThread(benchmark::State& state) {
  for (auto _ : state) {
    TSetup setup(true, "unpaced.dat");
    const auto& m = messages();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0};
    const auto start = std::chrono::steady_clock::now();
    std::thread receiver([&] {
      int64_t i = 0;
      while (!stop) setup.decode(m[static_cast<std::size_t>(i++) % m.size()]);
      sent = i;
    });
    for (int t = 0; t < 5; ++t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      RefreshInstruments();
    }
    stop = true;
    receiver.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    setup.rec->StreamStop();
    setup.rec->WaitForWriter();
    state.counters["lost"] = static_cast<double>(setup.rec->LostValues());
    state.counters["written"] = static_cast<double>(setup.rec->LinesWritten());
    state.counters["values/s"] = static_cast<double>(sent.load()) / seconds;
  }
}
BENCHMARK(BM_UnpacedReceiveThread)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(QString::fromStdString(benchDir())).removeRecursively();
  return 0;
}
