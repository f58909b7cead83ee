// The refresh pass over a large dashboard: 200 numeric displays, or 200 mixed
// instruments, whose values all changed since the last tick, as after a
// burst of messages; and one gauge's repaint.

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXled.h"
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

// A mixed dashboard of the same size: 50 each of gauges, numeric displays,
// LEDs and remote labels, every value changed since the last tick. LEDs do
// not wait for the pass; their hand-overs to the GUI thread are delivered
// in the measured time too.
constexpr int kMixed = 200;

struct TMixedDashboard {
  // kind 0: the four kinds in turn; else 200 of that kind.
  explicit TMixedDashboard(int kind = 0) : recalc(*terminal, stack) {
    SetDecimalSeparator(',');
    terminal->SetClient(&recalc);
    SetReceivePath(terminal.get(), &recalc);
    sheet.resize(2000, 1000);
    for (int i = 0; i < kMixed; ++i) {
      TPXElement* e = nullptr;
      const int slot = kind == 0 ? i % 4 : kind == 1 ? 0 : kind == 2 ? 1 : kind == 9 ? 2 : 3;
      kinds.push_back(slot);
      switch (slot) {
        case 0: e = CreateAnalogDisp(&sheet); break;
        case 1: e = CreateNumericDisp(&sheet); break;
        case 2: e = CreateLed(&sheet); break;
        default: e = CreateRemoteLabel(&sheet); break;
      }
      std::string source = std::to_string(1 + i % 999);
      source.insert(source.begin(), '#');
      e->SetSource(source);
      e->SetLeft((i % 10) * 200);
      e->SetTop((i / 10) * 50);
      elements.push_back(e);
    }
    sheet.show();
    BuildDependencies();
    QApplication::processEvents();
  }
  ~TMixedDashboard() {
    for (TPXElement* e : elements) delete e;
    SetReceivePath(nullptr, nullptr);
  }

  void changeAll(int64_t round) {
    for (int i = 0; i < kMixed; ++i) {
      TPXElement* e = elements[static_cast<std::size_t>(i)];
      const int slot = kinds[static_cast<std::size_t>(i)];
      if (slot == 3) {
        e->SetPendingText(texts[static_cast<std::size_t>(round % 2)]);
      } else if (slot == 2) {
        e->SetPendingValue(static_cast<double>((round + i) % 2));
      } else {
        e->SetPendingValue(static_cast<double>(round % 100) + i * 0.25);
      }
    }
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  TUPNStack stack;
  TRecalc recalc;
  QWidget sheet;
  std::vector<TPXElement*> elements;
  std::vector<int> kinds;
  const std::string texts[2] = {"Pumpe an", "Pumpe aus"};
};

void BM_MixedRefreshPassAndPaint(benchmark::State& state) {
  TMixedDashboard dash(static_cast<int>(state.range(0)));
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dash.changeAll(++round);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RefreshInstruments());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    dash.sheet.repaint();
  }
  state.SetItemsProcessed(state.iterations() * kMixed);
}
// Argument 0 is the mixed dashboard; 1, 2, 9 and 5 are 200 gauges, numeric
// displays, LEDs or remote labels alone, for the share of each kind.
BENCHMARK(BM_MixedRefreshPassAndPaint)->Arg(0)->Arg(1)->Arg(2)->Arg(9)->Arg(5)->Unit(benchmark::kMicrosecond);

// One gauge of the default size repainted for a new value: the scale and
// needle drawn into the picture, then copied to the control.
void BM_GaugeRepaint(benchmark::State& state) {
  QWidget sheet;
  sheet.resize(300, 100);
  auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(&sheet));
  sheet.show();
  QApplication::processEvents();
  int64_t round = 0;
  for (auto _ : state) {
    g->Gauge->SetValue(static_cast<double>(++round % 100));
    g->Gauge->repaint();
  }
}
BENCHMARK(BM_GaugeRepaint)->Unit(benchmark::kMicrosecond);

// The same repaint without a new value: only the picture is copied.
void BM_GaugeRepaintUnchanged(benchmark::State& state) {
  QWidget sheet;
  sheet.resize(300, 100);
  auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(&sheet));
  sheet.show();
  QApplication::processEvents();
  for (auto _ : state) g->Gauge->repaint();
}
BENCHMARK(BM_GaugeRepaintUnchanged)->Unit(benchmark::kMicrosecond);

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
