#include "instruments/uChartPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The same answers by looking at every point.
TChartPoints::TSummary plainSummary(const std::vector<double>& ys, std::size_t first, std::size_t last) {
  TChartPoints::TSummary s{kInf, -kInf, 0, 0};
  for (std::size_t i = first; i < last; ++i) {
    if (std::isfinite(ys[i])) {
      s.Min = std::min(s.Min, ys[i]);
      s.Max = std::max(s.Max, ys[i]);
      ++s.Finite;
    } else {
      ++s.NonFinite;
    }
  }
  return s;
}

// A curve with noise, NaN and infinite samples, and long stretches of NaN
// that cover whole blocks of several levels.
std::vector<double> awkwardValues(std::size_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1, 1);
  std::vector<double> ys(n);
  for (std::size_t i = 0; i < n; ++i) {
    ys[i] = std::sin(i * 0.001) * 100 + noise(rng);
    if (i % 997 == 0) ys[i] = kNaN;
    if (i % 1499 == 0) ys[i] = -kInf;
  }
  std::fill(ys.begin() + 40'000, ys.begin() + 75'000, kNaN);  // more than one level-2 block
  std::fill(ys.begin() + 100'003, ys.begin() + 100'061, kInf);
  return ys;
}

TEST(TChartPoints, summariesAgreeWithALookAtEveryPoint) {
  const std::vector<double> ys = awkwardValues(200'000);
  TChartPoints pts;
  for (std::size_t i = 0; i < ys.size(); ++i) pts.Append(i * 0.01, ys[i]);
  ASSERT_EQ(pts.Count(), ys.size());

  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> at(0, ys.size());
  std::vector<std::pair<std::size_t, std::size_t>> ranges = {
      {0, ys.size()}, {0, 0}, {31, 33}, {32, 64}, {1023, 1025}, {1024, 32768}, {39'999, 75'001}, {40'000, 75'000},
      {41'000, 74'000}, {100'003, 100'061}, {199'990, 200'000}};
  for (int i = 0; i < 400; ++i) {
    std::size_t a = at(rng), b = at(rng);
    ranges.push_back({std::min(a, b), std::max(a, b)});
  }
  for (const auto& [first, last] : ranges) {
    SCOPED_TRACE(testing::Message() << first << ".." << last);
    const auto want = plainSummary(ys, first, last);
    const auto got = pts.Summarize(first, last);
    EXPECT_EQ(got.Finite, want.Finite);
    EXPECT_EQ(got.NonFinite, want.NonFinite);
    if (want.Finite > 0) {
      EXPECT_EQ(got.Min, want.Min);
      EXPECT_EQ(got.Max, want.Max);
    } else {
      EXPECT_FALSE(got.AnyFinite());
    }
    std::size_t wantFirst = last, wantLast = last;
    for (std::size_t i = first; i < last; ++i)
      if (std::isfinite(ys[i])) {
        if (wantFirst == last) wantFirst = i;
        wantLast = i;
      }
    EXPECT_EQ(pts.FirstFinite(first, last), wantFirst);
    EXPECT_EQ(pts.LastFinite(first, last), wantLast);
  }
}

TEST(TChartPoints, timeNeverRunsBackwards) {
  TChartPoints pts;
  pts.Append(kNaN, 1);
  pts.Append(2, 1);
  pts.Append(1, 1);
  pts.Append(kInf, 1);
  pts.Append(3, 1);
  const double want[] = {0, 2, 2, 2, 3};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(pts.X(i), want[i]) << i;
}

TEST(TChartPoints, boundsFindTheStretchOfATimeWindow) {
  TChartPoints pts;
  for (double x : {0.0, 1.0, 1.0, 1.0, 2.0, 5.0}) pts.Append(x, 0);
  EXPECT_EQ(pts.LowerBound(1), 1u);
  EXPECT_EQ(pts.UpperBound(1), 4u);
  EXPECT_EQ(pts.LowerBound(-1), 0u);
  EXPECT_EQ(pts.LowerBound(3), 5u);
  EXPECT_EQ(pts.UpperBound(5), 6u);
}

TEST(TChartPoints, aMillionPointsTakeAtMostTwentyBytesEach) {
  TChartPoints pts;
  const std::size_t empty = pts.MemoryBytes();
  constexpr std::size_t kPoints = 1'000'000;
  for (std::size_t i = 0; i < kPoints; ++i) pts.Append(i * 0.01, std::sin(i * 0.01));
  const double perPoint = double(pts.MemoryBytes() - empty) / kPoints;
  EXPECT_LE(perPoint, 20.0);
  EXPECT_GE(perPoint, 16.0) << "x and y are kept as doubles";
  pts.Clear();
  EXPECT_EQ(pts.Count(), 0u);
  EXPECT_EQ(pts.MemoryBytes(), empty) << "clearing gives the memory back";
  pts.Append(1, 2);
  EXPECT_EQ(pts.Y(0), 2);
}

// A bounded table drops whole oldest chunks: appending ten times what the
// cap holds keeps the memory under the cap, keeps the newest points, and
// every summary over what is kept still agrees with a look at each point,
// in every column, whatever chunk and block boundaries the drops cut.
TEST(TChartPoints, boundedHistoryKeepsTheNewestWithinItsMemory) {
  TChartPoints pts(2);
  const std::size_t cap = 5 * pts.ChunkBytes() + pts.MemoryBytes() + 64 * 1024;
  pts.SetLimits(cap, TChartPoints::kDefaultMaxSpan);
  const std::size_t n = 50 * TChartPoints::kChunkSize + 4321;
  const std::vector<double> ys = awkwardValues(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double row[2] = {ys[i], -ys[i]};
    pts.Append(i * 0.01, row);
    ASSERT_LE(pts.MemoryBytes(), cap) << i;
  }
  EXPECT_GE(pts.Count(), 4 * TChartPoints::kChunkSize) << "the cap is used, not emptied";
  EXPECT_EQ(pts.Dropped() % TChartPoints::kChunkSize, 0u) << "whole chunks go";
  EXPECT_EQ(pts.Dropped() + pts.Count(), n);
  EXPECT_EQ(pts.X(pts.Count() - 1), (n - 1) * 0.01) << "the newest is kept";
  EXPECT_EQ(pts.X(0), pts.Dropped() * 0.01);

  const std::size_t base = pts.Dropped();
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> at(0, pts.Count());
  std::vector<std::pair<std::size_t, std::size_t>> ranges = {{0, pts.Count()}, {0, 32}, {1, 40'000}};
  for (int i = 0; i < 200; ++i) {
    std::size_t a = at(rng), b = at(rng);
    ranges.push_back({std::min(a, b), std::max(a, b)});
  }
  std::vector<double> negated(ys.size());
  for (std::size_t i = 0; i < ys.size(); ++i) negated[i] = -ys[i];
  for (int column = 0; column < 2; ++column) {
    const std::vector<double>& values = column == 0 ? ys : negated;
    for (const auto& [first, last] : ranges) {
      SCOPED_TRACE(testing::Message() << column << ": " << first << ".." << last);
      const auto want = plainSummary(values, base + first, base + last);
      const auto got = pts.Summarize(column, first, last);
      EXPECT_EQ(got.Finite, want.Finite);
      EXPECT_EQ(got.NonFinite, want.NonFinite);
      if (want.Finite > 0) {
        EXPECT_EQ(got.Min, want.Min);
        EXPECT_EQ(got.Max, want.Max);
      }
      std::size_t wantFirst = last, wantLast = last;
      for (std::size_t i = first; i < last; ++i)
        if (std::isfinite(values[base + i])) {
          if (wantFirst == last) wantFirst = i;
          wantLast = i;
        }
      EXPECT_EQ(pts.FirstFinite(column, first, last), wantFirst);
      EXPECT_EQ(pts.LastFinite(column, first, last), wantLast);
    }
  }
}

// Only whole chunks older than the span go: the last span is always there.
TEST(TChartPoints, boundedHistoryKeepsTheNewestSpan) {
  TChartPoints pts;
  constexpr double kSpan = 200;  // seconds, at 10 ms about 1.2 chunks
  pts.SetLimits(TChartPoints::kDefaultMaxBytes, kSpan);
  const std::size_t n = 20 * TChartPoints::kChunkSize;
  for (std::size_t i = 0; i < n; ++i) pts.Append(i * 0.01, 1);
  const double newest = pts.X(pts.Count() - 1);
  EXPECT_LE(pts.X(0), newest - kSpan) << "the whole span is kept";
  EXPECT_GT(pts.X(0), newest - kSpan - 2 * TChartPoints::kChunkSize * 0.01) << "older chunks went";
  EXPECT_LE(pts.MemoryBytes(), 4 * pts.ChunkBytes());
}

// Runs: a curve is not joined across the place where a new run began, and
// each run tells the time of day of its times from its own origin.
TEST(TChartPoints, runsBreakTheCurveAndTellTheTimeOfDay) {
  TChartPoints pts;
  EXPECT_TRUE(std::isnan(pts.WallClock(1))) << "no run known";
  pts.BeginRun(1000, 0);
  for (int i = 1; i <= 5; ++i) pts.Append(i, 1);  // points 0..4 at 1..5
  // An outage after time 5; the next run's x = 0 lies 60 s later.
  pts.BeginRun(1060, 5);
  pts.Append(5, 1);  // a sample of before, drained late: still the old run
  for (int i = 6; i <= 8; ++i) pts.Append(i, 1);  // points 6..8 begin the new run
  EXPECT_EQ(pts.Breaks(), (std::vector<std::size_t>{6}));
  struct Case {
    std::size_t a, b;
    bool broken;
  };
  const Case kCases[] = {{0, 5, false}, {5, 6, true}, {4, 7, true}, {6, 8, false}, {6, 6, false}, {7, 2, false}};
  for (const Case& k : kCases) EXPECT_EQ(pts.BreakWithin(k.a, k.b), k.broken) << k.a << ".." << k.b;
  struct Time {
    double x, wall;
  };
  const Time kTimes[] = {{0.5, 1000.5}, {3, 1003}, {5, 1005}, {6, 1066}, {8, 1068}, {9, 1069}};
  for (const Time& t : kTimes) EXPECT_EQ(pts.WallClock(t.x), t.wall) << t.x;
  pts.BeginRun(2000, 8);
  EXPECT_EQ(pts.WallClock(8.5), 2008.5) << "a run asked for tells its times before its first point";

  pts.Clear();
  EXPECT_TRUE(pts.Breaks().empty());
  EXPECT_TRUE(std::isnan(pts.WallClock(1)));

  // Dropping the oldest chunks takes the runs that lay wholly in them, and a
  // run that begins at the oldest kept point is no break any more.
  TChartPoints bounded;
  bounded.SetLimits(TChartPoints::kDefaultMaxBytes, 1.5 * TChartPoints::kChunkSize);
  const std::size_t n = 4 * TChartPoints::kChunkSize;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % TChartPoints::kChunkSize == 0) bounded.BeginRun(static_cast<double>(i), -1);
    bounded.Append(static_cast<double>(i), 1);
  }
  ASSERT_GT(bounded.Dropped(), 0u);
  for (const std::size_t b : bounded.Breaks()) {
    EXPECT_GT(b, 0u);
    EXPECT_EQ((bounded.Dropped() + b) % TChartPoints::kChunkSize, 0u);
  }
  EXPECT_EQ(bounded.WallClock(bounded.X(0)), 2 * bounded.X(0) - std::fmod(bounded.X(0), TChartPoints::kChunkSize));
}

// A snapshot reads the points of its moment while the table goes on: new
// points, dropped chunks and a clear leave it as it was.
TEST(TChartPoints, snapshotKeepsItsPointsWhileTheTableMovesOn) {
  TChartPoints pts(2);
  pts.SetLimits(3 * pts.ChunkBytes() + pts.MemoryBytes() + 64 * 1024, TChartPoints::kDefaultMaxSpan);
  auto row = [](std::size_t i) { return std::array<double, 2>{i * 0.5, -static_cast<double>(i)}; };
  const std::size_t n = 2 * TChartPoints::kChunkSize + 100;
  for (std::size_t i = 0; i < n; ++i) pts.Append(static_cast<double>(i), row(i));
  const std::size_t dropped = pts.Dropped();
  const TChartPoints::TSnapshot snap = pts.Snapshot();
  ASSERT_EQ(snap.Count, pts.Count());
  ASSERT_EQ(snap.Columns, 2);
  for (std::size_t i = n; i < n + 6 * TChartPoints::kChunkSize; ++i) pts.Append(static_cast<double>(i), row(i));
  ASSERT_GT(pts.Dropped(), dropped + snap.Count) << "every chunk of the snapshot went from the table";
  pts.Clear();
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < snap.Count; ++i) {
    const std::size_t k = dropped + i;
    wrong += snap.X(i) != static_cast<double>(k) || snap.Y(0, i) != row(k)[0] || snap.Y(1, i) != row(k)[1];
  }
  EXPECT_EQ(wrong, 0u);
}

// Tables that append at different rates share a budget of a few chunks:
// the sum stays within it (each table may keep its newest chunk beyond it),
// the chunks go in the order they were filled whatever table they belong
// to, a table that went quiet keeps its newest chunk however old, and
// snapshots taken on the way read their points after the table let them go.
TEST(TChartBudget, oldestChunksGoFirstAcrossTablesAndEachKeepsItsNewest) {
  constexpr std::size_t kChunk = TChartPoints::kChunkSize;
  struct TFeed {
    std::size_t every;  // appends at each every-th step
    std::size_t stopAfter;  // points, then it goes quiet
    std::unique_ptr<TChartPoints> table;
    std::vector<uint32_t> steps;  // the step of each point appended
    int taken = 0;
    std::size_t empty = 0;
  };
  TFeed feeds[] = {{1, SIZE_MAX, {}, {}, 0, 0},
                   {3, SIZE_MAX, {}, {}, 0, 0},
                   {7, SIZE_MAX, {}, {}, 0, 0},
                   {1, kChunk + 10, {}, {}, 0, 0}};
  const std::size_t chunkBytes = TChartPoints(2).ChunkBytes();
  const std::size_t limit = 10 * chunkBytes + chunkBytes / 2;
  TChartBudget budget(limit);
  for (TFeed& f : feeds) {
    f.table = std::make_unique<TChartPoints>(2);
    f.empty = f.table->MemoryBytes();
    f.table->SetBudget(&budget);
    f.table->SetTakenHook([&f] { ++f.taken; });
  }
  ASSERT_EQ(budget.Tables(), std::size(feeds));

  auto row = [](std::size_t feed, std::size_t step) {
    return std::array<double, 2>{feed * 1e7 + static_cast<double>(step), -static_cast<double>(step)};
  };
  const std::size_t steps = 40 * kChunk;
  std::vector<TChartPoints::TSnapshot> snapshots;
  std::size_t worst = 0;
  for (std::size_t step = 0; step < steps; ++step) {
    if (step == steps / 4)
      for (const TFeed& f : feeds) snapshots.push_back(f.table->Snapshot());
    for (std::size_t i = 0; i < std::size(feeds); ++i) {
      TFeed& f = feeds[i];
      if (step % f.every != 0 || f.steps.size() >= f.stopAfter) continue;
      f.table->Append(static_cast<double>(step), row(i, step));
      f.steps.push_back(static_cast<uint32_t>(step));
    }
    worst = std::max(worst, budget.Used());
  }
  EXPECT_LE(worst, limit) << "four newest chunks fit, so the limit itself holds";
  EXPECT_GE(worst, limit - chunkBytes) << "the budget is used, not emptied";

  std::size_t counted = 0;
  std::size_t lastGone = 0;  // the step at which the youngest chunk that went was filled
  std::size_t oldestKept = SIZE_MAX;  // the same of the oldest kept chunk that is not a table's newest
  for (std::size_t i = 0; i < std::size(feeds); ++i) {
    SCOPED_TRACE(i);
    const TFeed& f = feeds[i];
    const TChartPoints& t = *f.table;
    counted += t.MemoryBytes() - f.empty;
    ASSERT_GT(t.Count(), 0u) << "the newest chunk stays";
    EXPECT_EQ(t.Dropped() + t.Count(), f.steps.size());
    EXPECT_EQ(t.X(t.Count() - 1), f.steps.back());
    EXPECT_EQ(t.Dropped() % kChunk, 0u);
    if (t.Dropped() > 0) lastGone = std::max<std::size_t>(lastGone, f.steps[t.Dropped() - 1]);
    if (t.Count() > kChunk) oldestKept = std::min<std::size_t>(oldestKept, f.steps[t.Dropped() + kChunk - 1]);
  }
  EXPECT_LT(lastGone, oldestKept) << "no chunk went while an older one could have gone";
  EXPECT_EQ(feeds[3].table->Count(), 10u) << "the quiet table keeps its newest chunk, its oldest went";
  EXPECT_GT(feeds[3].taken, 0) << "it heard that points were taken";
  EXPECT_GT(feeds[2].table->Dropped(), 0u) << "the slow table gave up its oldest too";
  EXPECT_LE(counted, limit + limit / 100) << "the tables' own count agrees";

  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    SCOPED_TRACE(i);
    const TChartPoints::TSnapshot& snap = snapshots[i];
    const TFeed& f = feeds[i];
    ASSERT_GT(snap.Count, 0u);
    std::size_t wrong = 0;
    const std::size_t base = static_cast<std::size_t>(
        std::find(f.steps.begin(), f.steps.end(), static_cast<uint32_t>(snap.X(0))) - f.steps.begin());
    for (std::size_t k = 0; k < snap.Count; ++k) {
      const std::size_t step = f.steps[base + k];
      wrong += snap.X(k) != static_cast<double>(step) || snap.Y(0, k) != row(i, step)[0] || snap.Y(1, k) != row(i, step)[1];
    }
    EXPECT_EQ(wrong, 0u);
    if (i < 3) {
      EXPECT_LT(snap.X(snap.Count - 1), f.table->X(0)) << "the table let them all go meanwhile";
    }
  }
}

// The limit can change while the tables run: a lower one takes the oldest
// chunks at once, down to each table's newest; 0 goes back to the default.
// Tables that join bring their chunks into the count, tables that leave or
// are emptied take theirs out, and a table outlives its budget unharmed.
TEST(TChartBudget, aNewLimitHoldsAtOnceForRunningTables) {
  constexpr std::size_t kChunk = TChartPoints::kChunkSize;
  auto budget = std::make_unique<TChartBudget>(std::size_t{1} << 40);
  EXPECT_FALSE(budget->IsDefault());
  std::vector<std::unique_ptr<TChartPoints>> tables;
  for (int columns : {1, 2, 4}) {
    tables.push_back(std::make_unique<TChartPoints>(columns));
    tables.back()->SetBudget(budget.get());
    for (std::size_t i = 0; i < 6 * kChunk + 5; ++i) tables.back()->Append(static_cast<double>(i), 1.0);
  }
  std::size_t all = 0, newest = 0;
  for (const auto& t : tables) {
    all += 7 * t->ChunkBytes();
    newest += t->ChunkBytes();
  }
  EXPECT_EQ(budget->Used(), all);

  const std::size_t half = all / 2;
  budget->SetLimit(half);
  EXPECT_LE(budget->Used(), half);
  EXPECT_GT(budget->Used(), half - 4 * tables.back()->ChunkBytes());

  budget->SetLimit(1);
  EXPECT_EQ(budget->Used(), newest);
  for (const auto& t : tables) EXPECT_EQ(t->Count(), 5u) << "only the newest chunk is left";

  budget->SetLimit(0);
  EXPECT_TRUE(budget->IsDefault());
  EXPECT_EQ(budget->Limit(), TChartBudget::DefaultLimit());
  EXPECT_GE(TChartBudget::DefaultLimit(), std::size_t{256} << 20);
  if (const std::size_t physical = TChartBudget::PhysicalMemory(); physical >= (std::size_t{1} << 30)) {
    EXPECT_EQ(TChartBudget::DefaultLimit(), physical / 4);
  }

  // A table with points of its own joins: counted, and held to the limit.
  TChartPoints late;
  for (std::size_t i = 0; i < 3 * kChunk; ++i) late.Append(static_cast<double>(i), 2.0);
  budget->SetLimit(newest);
  late.SetBudget(budget.get());
  EXPECT_EQ(late.Count(), kChunk) << "its full newest chunk stays";
  EXPECT_EQ(budget->Used(), newest + late.ChunkBytes());

  tables[0]->Clear();
  tables[1].reset();
  EXPECT_EQ(budget->Used(), tables[2]->ChunkBytes() + late.ChunkBytes());
  EXPECT_EQ(budget->Tables(), 3u);

  budget.reset();
  EXPECT_EQ(late.Budget(), nullptr);
  for (std::size_t i = 0; i < 2 * kChunk; ++i) late.Append(3 * kChunk + static_cast<double>(i), 3.0);
  EXPECT_EQ(late.Count(), 3 * kChunk) << "without a budget only its own bounds hold";
}

}  // namespace

