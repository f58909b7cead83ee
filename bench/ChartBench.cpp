// The time charts' drawing and storage: a zoomed-out repaint of a long
// recording, drawn through the summary pyramid beside the same picture made
// by a loop over every point; the present page while samples stream in; the
// memory a stored point takes per curve, with the curves sharing one time
// column beside each curve keeping its own; and appending to a history at
// its bound beside appending below it.

#include "instruments/uChartPoints.h"
#include "instruments/uChartView.h"
#include "instruments/uPXTimeChart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;

// A recording at the shortest period (10 ms): slow waves with noise, as
// sensors give them, one per column of the table.
void record(TChartPoints& pts, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 0.3);
  std::vector<double> row(static_cast<std::size_t>(pts.Columns()));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = 5 + 3 * std::sin(i * 1e-5 * (seed + c + 1)) + noise(rng);
    pts.Append(i * 0.01, row);
  }
}

// A chart whose extent covers the whole recording, as after zooming out.
struct TChartFixture {
  TChartFixture(int curves, std::size_t points, TChartView::TDrawing drawing) {
    view = std::make_unique<TChartView>(nullptr);
    view->resize(kWidth, kHeight);
    for (int c = 0; c < curves; ++c) view->AddSeries();
    record(view->Points(), points, 0);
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
  std::vector<double> row(static_cast<std::size_t>(curves));
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      handOver.Put({t, 5 + std::sin(t)});
      t += 0.01;
    }
    handOver.Drain([&](const TPXTimeChart::TSample* s, int32_t n) {
      for (int32_t i = 0; i < n; ++i) {
        std::fill(row.begin(), row.end(), s[i].Y);
        f.view->Points().Append(s[i].X, row);
      }
    });
    if (t > f.view->Extent().Right) f.view->SetExtent({t, t + 20, 0, 10});
    f.paint();
  }
}
BENCHMARK(BM_PageAppendAndRepaint)->ArgName("curves")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Bytes per stored point and curve, pyramid included: as the heap sees it
// (malloc's own count) and as the storage counts its capacity. Arguments:
// points, curves, and whether the curves share one table (one time column)
// or each keeps its own, as they did before.
void BM_MemoryPerPointPerCurve(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  const int curves = static_cast<int>(state.range(1));
  const bool shared = state.range(2) != 0;
  double heap = 0, counted = 0, kept = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const struct mallinfo2 before = mallinfo2();
    std::vector<std::unique_ptr<TChartPoints>> tables;
    std::size_t empty = 0;
    for (int t = 0; t < (shared ? 1 : curves); ++t) {
      tables.push_back(std::make_unique<TChartPoints>(shared ? curves : 1));
      empty += tables.back()->MemoryBytes();
    }
    for (auto& table : tables) record(*table, points, 1);
    const struct mallinfo2 after = mallinfo2();
    std::size_t bytes = 0;
    for (const auto& table : tables) bytes += table->MemoryBytes();
    // Per kept sample: a long recording may pass the bound of 24 hours.
    kept = double(tables.front()->Count());
    const double samples = kept * curves;
    heap = double((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)) / samples;
    counted = double(bytes - empty) / samples;
    benchmark::DoNotOptimize(tables.front()->Count());
  }
  state.counters["heap_bytes_per_point_per_curve"] = heap;
  state.counters["kept_points"] = kept;
  state.counters["counted_bytes_per_point_per_curve"] = counted;
}
BENCHMARK(BM_MemoryPerPointPerCurve)
    ->ArgNames({"points", "curves", "shared"})
    ->Args({1'000'000, 1, 1})
    ->Args({1'000'000, 4, 1})
    ->Args({1'000'000, 4, 0})
    ->Args({10'000'000, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A drain of 100 samples of four curves into a history at its memory bound,
// where each new chunk drops the oldest, beside the same into a history
// below its bound of as many points. Argument: bounded.
void BM_AppendAtTheBound(benchmark::State& state) {
  const bool bounded = state.range(0) != 0;
  TChartPoints pts(4);
  constexpr std::size_t kKept = 64 * TChartPoints::kChunkSize;
  pts.SetLimits(bounded ? 64 * pts.ChunkBytes() + 64 * 1024 : TChartPoints::kDefaultMaxBytes,
                TChartPoints::kDefaultMaxSpan);
  record(pts, kKept, 2);
  double t = kKept * 0.01;
  const double row[4] = {1, 2, 3, 4};
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      pts.Append(t, row);
      t += 0.01;
    }
    if (!bounded && pts.Count() > 2 * kKept) {
      state.PauseTiming();
      pts.Clear();
      record(pts, kKept, 2);
      state.ResumeTiming();
    }
  }
  state.counters["kept_points"] = double(pts.Count());
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AppendAtTheBound)->ArgName("bounded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
