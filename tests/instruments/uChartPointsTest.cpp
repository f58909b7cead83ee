#include "instruments/uChartPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

}  // namespace
