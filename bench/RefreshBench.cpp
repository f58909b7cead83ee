// The refresh pass over a large dashboard: 200 numeric displays whose values
// all changed since the last tick, as after a burst of messages.

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "instruments/uPXNumericDisp.h"
#include "protocol/uConvert.h"
#include "protocol/uTerminal.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDisplays = 200;

struct TDashboard {
  TDashboard() : recalc(*terminal, stack) {
    SetDecimalSeparator(',');
    terminal->SetClient(&recalc);
    SetReceivePath(terminal.get(), &recalc);
    sheet.resize(2000, 1000);
    for (int i = 0; i < kDisplays; ++i) {
      auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(&sheet));
      std::string source = std::to_string(1 + i % 999);
      source.insert(source.begin(), '#');
      d->SetSource(source);
      d->SetLeft((i % 10) * 200);
      d->SetTop((i / 10) * 50);
      displays.push_back(d);
    }
    sheet.show();
    BuildDependencies();
    QApplication::processEvents();
  }
  ~TDashboard() {
    for (TPXNumericDisp* d : displays) delete d;
    SetReceivePath(nullptr, nullptr);
  }

  // Every display gets a value whose text differs from the one shown.
  void changeAll(int64_t round) {
    for (int i = 0; i < kDisplays; ++i) displays[static_cast<std::size_t>(i)]->SetPendingValue(round + i * 0.25);
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  TUPNStack stack;
  TRecalc recalc;
  QWidget sheet;
  std::vector<TPXNumericDisp*> displays;
};

// The pass itself: new texts into the labels, repaints only scheduled.
void BM_RefreshPass(benchmark::State& state) {
  TDashboard dash;
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dash.changeAll(++round);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RefreshInstruments());
  }
  state.SetItemsProcessed(state.iterations() * kDisplays);
}
BENCHMARK(BM_RefreshPass)->Unit(benchmark::kMicrosecond);

// The pass followed by the repaint it causes, which is what a tick costs the
// user-interface thread in the end.
void BM_RefreshPassAndPaint(benchmark::State& state) {
  TDashboard dash;
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dash.changeAll(++round);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RefreshInstruments());
    dash.sheet.repaint();
  }
  state.SetItemsProcessed(state.iterations() * kDisplays);
}
BENCHMARK(BM_RefreshPassAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
