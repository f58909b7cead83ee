// The refresh pass over a large dashboard: 200 numeric displays, or 200 mixed
// instruments, whose values all changed since the last tick, as after a
// burst of messages; a full screen of 1 000 instruments with ten recording
// time charts; and one gauge's repaint.

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXTimeChart.h"
#include "instruments/uPXled.h"
#include "protocol/uConvert.h"
#include "protocol/uTerminal.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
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

// A screen full: a 1920 x 1080 sheet in a scroll box, as the run sheet holds
// its instruments, with 990 small gauges, numeric displays, LEDs and remote
// labels side by side in cells of 64 x 30 and ten time charts of 192 x 90
// that have recorded 100 000 points each. A tick brings every instrument a
// new value and every chart two new samples; the pass runs and the window
// repaints what changed, as the event loop does after a tick.
constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr int kCellW = 64;
constexpr int kCellH = 30;
constexpr int kCharts = 10;
constexpr int kChartPoints = 100'000;

struct TScreenDashboard {
  TScreenDashboard() : recalc(*terminal, stack) {
    SetDecimalSeparator(',');
    terminal->SetClient(&recalc);
    SetReceivePath(terminal.get(), &recalc);
    box.setFrameShape(QFrame::NoFrame);
    box.resize(kScreenW, kScreenH);
    auto* area = new QWidget(&box);
    area->resize(kScreenW, kScreenH);
    box.setWidget(area);
    constexpr int columns = kScreenW / kCellW;
    constexpr int rows = kScreenH / kCellH;
    // The charts take 3 x 3 cells each, in the top rows.
    std::vector<bool> taken(static_cast<std::size_t>(columns * rows), false);
    for (int c = 0; c < kCharts; ++c) {
      const int col = (c * 3) % columns;
      const int row = (c * 3) / columns * 3;
      auto* chart = static_cast<TPXTimeChart*>(CreateTimeChart(area));
      std::string source = std::to_string(900 + c);
      source.insert(source.begin(), '#');
      chart->SetSource(source);
      chart->SetLeft(col * kCellW);
      chart->SetTop(row * kCellH);
      chart->SetWidth(3 * kCellW);
      chart->SetHeight(3 * kCellH);
      for (int i = 0; i < kChartPoints; ++i)
        chart->PointSource->Append(i * 0.2, 5 + 3 * std::sin(i * 0.01 + c));
      sampleMs.push_back(static_cast<int64_t>(kChartPoints) * 200);
      chart->SampleTime = kChartPoints * 0.2;
      TChartExtent e = chart->Chart->Extent();
      e.Left = kChartPoints * 0.2 - 10;
      e.Right = kChartPoints * 0.2 + 10;
      chart->Chart->SetExtent(e);
      chart->Chart->PointsChanged();
      charts.push_back(chart);
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) taken[static_cast<std::size_t>((row + dy) * columns + col + dx)] = true;
    }
    int n = 0;
    for (int cell = 0; cell < columns * rows; ++cell) {
      if (taken[static_cast<std::size_t>(cell)]) continue;
      const int slot = n % 4;
      TPXElement* e = nullptr;
      switch (slot) {
        case 0: e = CreateAnalogDisp(area); break;
        case 1: e = CreateNumericDisp(area); break;
        case 2: e = CreateLed(area); break;
        default: e = CreateRemoteLabel(area); break;
      }
      std::string source = std::to_string(1 + n % 899);
      source.insert(source.begin(), '#');
      e->SetSource(source);
      e->SetLeft((cell % columns) * kCellW);
      e->SetTop((cell / columns) * kCellH);
      e->SetWidth(kCellW);
      e->SetHeight(kCellH);
      elements.push_back(e);
      kinds.push_back(slot);
      ++n;
    }
    box.show();
    BuildDependencies();
    QApplication::processEvents();
  }
  ~TScreenDashboard() {
    for (TPXElement* e : elements) delete e;
    for (TPXTimeChart* c : charts) delete c;
    SetReceivePath(nullptr, nullptr);
  }

  void changeAll(int64_t round) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      TPXElement* e = elements[i];
      const int slot = kinds[i];
      if (slot == 3) {
        e->SetPendingText(texts[static_cast<std::size_t>(round % 2)]);
      } else if (slot == 2) {
        e->SetPendingValue(static_cast<double>((round + static_cast<int64_t>(i)) % 2));
      } else {
        e->SetPendingValue(static_cast<double>(round % 100) + static_cast<double>(i) * 0.25);
      }
    }
    // Two samples per tick: a 400 ms tick at the default 200 ms period.
    for (std::size_t c = 0; c < charts.size(); ++c) {
      charts[c]->SetPendingValue(5 + 3 * std::sin(static_cast<double>(round) * 0.1 + static_cast<double>(c)));
      for (int k = 0; k < 2; ++k) charts[c]->Sample(sampleMs[c] += 200);
    }
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  TUPNStack stack;
  TRecalc recalc;
  QScrollArea box;
  std::vector<TPXElement*> elements;
  std::vector<int> kinds;
  std::vector<TPXTimeChart*> charts;
  std::vector<int64_t> sampleMs;
  const std::string texts[2] = {"an", "aus"};
};

void BM_ScreenRefreshPassAndPaint(benchmark::State& state) {
  TScreenDashboard dash;
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dash.changeAll(++round);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RefreshInstruments());
    // What the event loop does next: the LEDs' hand-overs, then the repaint
    // of everything that asked for one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dash.elements.size() + dash.charts.size()));
}
BENCHMARK(BM_ScreenRefreshPassAndPaint)->Unit(benchmark::kMillisecond);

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
    g->repaint(g->Gauge->geometry());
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
  for (auto _ : state) g->repaint(g->Gauge->geometry());
}
BENCHMARK(BM_GaugeRepaintUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
