// The time charts' drawing and storage: a zoomed-out repaint of a long
// recording, drawn through the summary pyramid beside the same picture made
// by a loop over every point; the present page while samples stream in; and
// the memory a stored point takes.

#include "instruments/uChartPoints.h"
#include "instruments/uChartView.h"
#include "instruments/uPXTimeChart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;

// A recording at the shortest period (10 ms): a slow wave with noise, as a
// sensor gives it.
void record(TChartPoints& pts, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 0.3);
  for (std::size_t i = 0; i < n; ++i) pts.Append(i * 0.01, 5 + 3 * std::sin(i * 1e-5 * (seed + 1)) + noise(rng));
}

// A chart whose extent covers the whole recording, as after zooming out.
struct TChartFixture {
  TChartFixture(int curves, std::size_t points, TChartView::TDrawing drawing) {
    view = std::make_unique<TChartView>(nullptr);
    view->resize(kWidth, kHeight);
    for (int c = 0; c < curves; ++c) record(view->AddSeries()->Points, points, static_cast<unsigned>(c));
    view->SetExtent({0, points * 0.01, 0, 10});
    view->SetDrawing(drawing);
  }
  void paint() {
    QPainter p(&image);
    view->render(&p);
  }
  std::unique_ptr<TChartView> view;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
};

void BM_ZoomedOutRepaint(benchmark::State& state) {
  const auto drawing = static_cast<TChartView::TDrawing>(state.range(0));
  const int curves = static_cast<int>(state.range(1));
  const auto points = static_cast<std::size_t>(state.range(2));
  TChartFixture f(curves, points, drawing);
  for (auto _ : state) f.paint();
  state.SetItemsProcessed(state.iterations() * curves * static_cast<int64_t>(points));
}
// Arguments: drawing (0 pyramid, 1 loop over every point, 2 a line through
// every point), curves, points per curve.
BENCHMARK(BM_ZoomedOutRepaint)
    ->ArgNames({"drawing", "curves", "points"})
    ->Args({0, 1, 10'000'000})
    ->Args({1, 1, 10'000'000})
    ->Args({0, 4, 4'000'000})
    ->Args({1, 4, 4'000'000})
    ->Args({0, 1, 1'000'000})
    ->Args({1, 1, 1'000'000})
    ->Args({2, 1, 1'000'000})
    ->Unit(benchmark::kMillisecond);

// The present 20-second page of a chart that has recorded for hours: each
// refresh a batch of 100 samples arrives through the hand-over, is drained
// and the page is painted again.
void BM_PageAppendAndRepaint(benchmark::State& state) {
  const int curves = static_cast<int>(state.range(0));
  TChartFixture f(curves, 1'000'000, TChartView::TDrawing::Pyramid);
  double t = 1'000'000 * 0.01;
  f.view->SetExtent({t - 10, t + 10, 0, 10});
  THandOver<TPXTimeChart::TSample> handOver;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      handOver.Put({t, 5 + std::sin(t)});
      t += 0.01;
    }
    handOver.Drain([&](const TPXTimeChart::TSample* s, int32_t n) {
      for (int c = 0; c < curves; ++c)
        for (int32_t i = 0; i < n; ++i) f.view->Series(c)->Points.Append(s[i].X, s[i].Y);
    });
    if (t > f.view->Extent().Right) f.view->SetExtent({t, t + 20, 0, 10});
    f.paint();
  }
}
BENCHMARK(BM_PageAppendAndRepaint)->ArgName("curves")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Bytes per stored point of one curve, pyramid included: as the heap sees
// it (malloc's own count) and as the storage counts its capacity.
void BM_MemoryPerPoint(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  double heap = 0, counted = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const struct mallinfo2 before = mallinfo2();
    auto pts = std::make_unique<TChartPoints>();
    const std::size_t empty = pts->MemoryBytes();
    record(*pts, points, 1);
    const struct mallinfo2 after = mallinfo2();
    heap = double((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)) / points;
    counted = double(pts->MemoryBytes() - empty) / points;
    benchmark::DoNotOptimize(pts->Count());
  }
  state.counters["heap_bytes_per_point"] = heap;
  state.counters["counted_bytes_per_point"] = counted;
}
BENCHMARK(BM_MemoryPerPoint)->Arg(1'000'000)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
