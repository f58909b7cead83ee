#include "uChartPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr TChartPoints::TSummary kNothing{std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(), 0, 0};

void addValue(TChartPoints::TSummary& s, double y) {
  if (std::isfinite(y)) {
    s.Min = std::min(s.Min, y);
    s.Max = std::max(s.Max, y);
    ++s.Finite;
  } else {
    ++s.NonFinite;
  }
}

void addSummary(TChartPoints::TSummary& s, const TChartPoints::TSummary& b) {
  s.Min = std::min(s.Min, b.Min);
  s.Max = std::max(s.Max, b.Max);
  s.Finite += b.Finite;
  s.NonFinite += b.NonFinite;
}

}  // namespace

TChartPoints::TChartPoints() = default;
TChartPoints::~TChartPoints() = default;

void TChartPoints::Append(double x, double y) {
  if (m_count == 0) {
    if (!std::isfinite(x)) x = 0;
  } else {
    const double before = X(m_count - 1);
    // Written so that NaN fails the test too.
    if (!(x >= before) || !std::isfinite(x)) x = before;
  }
  if ((m_count & (kChunkSize - 1)) == 0 && (m_count >> kChunkBits) == m_chunks.size())
    m_chunks.push_back(std::make_unique<TChunk>());
  TChunk& chunk = *m_chunks[m_count >> kChunkBits];
  chunk.X[m_count & (kChunkSize - 1)] = x;
  chunk.Y[m_count & (kChunkSize - 1)] = y;
  ++m_count;
  if ((m_count & (kFan - 1)) == 0) completeBlocks();
}

// Runs when the points have just filled a level-0 block; each level that
// thereby fills a block of the level above passes it on.
void TChartPoints::completeBlocks() {
  TSummary s = kNothing;
  for (std::size_t i = m_count - kFan; i < m_count; ++i) addValue(s, Y(i));
  m_levels[0].push_back(s);
  for (int k = 1; k < kMaxLevels; ++k) {
    const std::vector<TSummary>& below = m_levels[k - 1];
    if (below.size() % kFan != 0) break;
    TSummary up = kNothing;
    for (std::size_t b = below.size() - kFan; b < below.size(); ++b) addSummary(up, below[b]);
    m_levels[k].push_back(up);
  }
}

void TChartPoints::Clear() {
  m_chunks.clear();
  m_chunks.shrink_to_fit();
  for (auto& level : m_levels) {
    level.clear();
    level.shrink_to_fit();
  }
  m_count = 0;
}

std::size_t TChartPoints::LowerBound(double x) const {
  std::size_t lo = 0, hi = m_count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (X(mid) < x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::size_t TChartPoints::UpperBound(double x) const {
  std::size_t lo = 0, hi = m_count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (X(mid) <= x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::size_t TChartPoints::LowerBoundFrom(double x, std::size_t from, std::size_t to) const {
  to = std::min(to, m_count);
  // Steps growing twice each time until one passes x, then halving back.
  std::size_t lo = from, step = 1;
  while (lo < to && X(lo) < x) {
    const std::size_t next = lo + step;
    if (next >= to || !(X(next) < x)) {
      std::size_t hi = std::min(next, to);
      ++lo;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (X(mid) < x) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    }
    lo = next;
    step *= 2;
  }
  return lo;
}

template <class Accept>
int TChartPoints::largestBlockAt(std::size_t i, std::size_t last, Accept accept) const {
  int found = -1;
  for (int k = 0; k < kMaxLevels; ++k) {
    const std::size_t size = blockSize(k);
    if ((i & (size - 1)) != 0 || last - i < size) break;
    const std::size_t b = i >> (kFanBits * (k + 1));
    if (b >= m_levels[k].size() || !accept(m_levels[k][b])) break;
    found = k;
  }
  return found;
}

TChartPoints::TSummary TChartPoints::Summarize(std::size_t first, std::size_t last) const {
  TSummary s = kNothing;
  last = std::min(last, m_count);
  std::size_t i = first;
  while (i < last) {
    const int k = largestBlockAt(i, last, [](const TSummary&) { return true; });
    if (k < 0) {
      addValue(s, Y(i));
      ++i;
    } else {
      addSummary(s, m_levels[k][i >> (kFanBits * (k + 1))]);
      i += blockSize(k);
    }
  }
  return s;
}

std::size_t TChartPoints::FirstFinite(std::size_t first, std::size_t last) const {
  last = std::min(last, m_count);
  std::size_t i = first;
  while (i < last) {
    if (std::isfinite(Y(i))) return i;
    const int k = largestBlockAt(i, last, [](const TSummary& b) { return b.Finite == 0; });
    i += k < 0 ? 1 : blockSize(k);
  }
  return last;
}

std::size_t TChartPoints::LastFinite(std::size_t first, std::size_t last) const {
  last = std::min(last, m_count);
  std::size_t end = last;
  while (end > first) {
    if (std::isfinite(Y(end - 1))) return end - 1;
    // The largest block without a finite value that ends at `end`.
    std::size_t skip = 1;
    for (int k = 0; k < kMaxLevels; ++k) {
      const std::size_t size = blockSize(k);
      if ((end & (size - 1)) != 0 || end - first < size) break;
      const std::size_t b = (end >> (kFanBits * (k + 1))) - 1;
      if (b >= m_levels[k].size() || m_levels[k][b].Finite != 0) break;
      skip = size;
    }
    end -= skip;
  }
  return last;
}

std::size_t TChartPoints::MemoryBytes() const {
  std::size_t bytes = sizeof(*this);
  bytes += m_chunks.size() * sizeof(TChunk) + m_chunks.capacity() * sizeof(std::unique_ptr<TChunk>);
  for (const auto& level : m_levels) bytes += level.capacity() * sizeof(TSummary);
  return bytes;
}
