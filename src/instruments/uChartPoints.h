#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The points of one chart curve, kept for hours of recording: x and y as
// plain doubles in fixed-size chunks (no per-point objects, no copying of the
// whole history when it grows), and above them a pyramid of per-block
// summaries (finite minimum and maximum, counts of finite and non-finite
// values), so that any stretch of points can be summarised in time that
// depends on the pyramid's height and not on the stretch's length. About 17
// bytes per point in all.
//
// X never decreases: a point whose x is smaller than the one before, or not
// finite, takes the x of the one before (0 for the first). Y is stored as
// given; NaN and infinities are gaps, left out of every minimum and maximum.
//
// Threads: one thread (the GUI thread) uses an object at a time.
class TChartPoints {
 public:
  static constexpr int kChunkBits = 14;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  static constexpr int kFanBits = 5;
  static constexpr std::size_t kFan = std::size_t{1} << kFanBits;

  // What a stretch of points holds.
  struct TSummary {
    double Min;  // finite values only; Min > Max when there is none
    double Max;
    uint32_t Finite;
    uint32_t NonFinite;
    bool AnyFinite() const { return Finite > 0; }
  };

  TChartPoints();
  ~TChartPoints();
  TChartPoints(const TChartPoints&) = delete;
  TChartPoints& operator=(const TChartPoints&) = delete;

  void Append(double x, double y);
  // Empties the curve and gives its memory back.
  void Clear();

  std::size_t Count() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  double X(std::size_t i) const { return m_chunks[i >> kChunkBits]->X[i & (kChunkSize - 1)]; }
  double Y(std::size_t i) const { return m_chunks[i >> kChunkBits]->Y[i & (kChunkSize - 1)]; }

  // First index whose x is not below `x` (Count() when there is none).
  std::size_t LowerBound(double x) const;
  // First index whose x is above `x` (Count() when there is none).
  std::size_t UpperBound(double x) const;
  // LowerBound within from .. to-1 (`to` when there is none), looking near
  // `from` first: cheap when the answer lies close behind it.
  std::size_t LowerBoundFrom(double x, std::size_t from, std::size_t to) const;

  // The points first .. last-1.
  TSummary Summarize(std::size_t first, std::size_t last) const;
  // The first and the last index in first .. last-1 with a finite y; `last`
  // when there is none.
  std::size_t FirstFinite(std::size_t first, std::size_t last) const;
  std::size_t LastFinite(std::size_t first, std::size_t last) const;

  // Heap and object bytes held for the points and the pyramid.
  std::size_t MemoryBytes() const;

 private:
  struct TChunk {
    double X[kChunkSize];
    double Y[kChunkSize];
  };
  // Levels[k] holds one summary per complete block of kFan^(k+1) points.
  static constexpr int kMaxLevels = 6;

  static std::size_t blockSize(int level) { return std::size_t{1} << (kFanBits * (level + 1)); }
  // The highest level whose block starting at `i` is complete, lies within
  // `last` and passes `accept`; -1 when not even level 0 does.
  template <class Accept>
  int largestBlockAt(std::size_t i, std::size_t last, Accept accept) const;
  void completeBlocks();

  std::vector<std::unique_ptr<TChunk>> m_chunks;
  std::vector<TSummary> m_levels[kMaxLevels];
  std::size_t m_count = 0;
};
