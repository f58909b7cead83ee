/*
 * Stores chart samples, an x and a value per column, in fixed-size chunks under a running point
 * number, dropping the oldest chunks for a byte limit, a time span or a shared budget. Every kFan
 * points each column gets a summary of minimum, maximum and finite and non-finite counts, and each
 * higher level folds kFan blocks of the one below; the lowest levels live in the chunks, the rest
 * in per-column queues. Range queries add whole blocks where they can. Runs tie point ranges to
 * wall-clock origins; TChartBudget takes chunks from its tables oldest first, by the stamp a chunk
 * gets when full.
 */
#include "uChartPoints.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include <unistd.h>

namespace {

// Neutral start of a summary: any finite value replaces both bounds, so a range without one ends
// with Min above Max.
constexpr TChartPoints::TSummary kNothing{std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(), 0, 0};

// NaN and both infinities only count as NonFinite; they never move Min or Max.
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

TChartPoints::TChartPoints(int columns) { SetColumns(columns); }

TChartPoints::~TChartPoints() {
  if (m_budget) m_budget->remove(*this);
}

void TChartPoints::SetBudget(TChartBudget* budget) {
  if (budget == m_budget) return;
  if (m_budget) m_budget->remove(*this);
  if (budget) budget->add(*this);
}

void TChartPoints::SetColumns(int columns) {
  // Any change of the column count drops every point, and at least one column is always kept.
  Clear();
  m_columns = std::max(1, columns);
  m_levels.assign(static_cast<std::size_t>(m_columns) * (kMaxLevels - kChunkLevels), TLevel{});
}

void TChartPoints::SetLimits(std::size_t maxBytes, double maxSpan) {
  m_maxBytes = maxBytes;
  // A NaN span keeps the old one and a negative span becomes 0. Nothing is dropped here;
  // beginChunk applies both limits when the next chunk starts.
  if (!std::isnan(maxSpan)) m_maxSpan = std::max(0.0, maxSpan);
}

std::size_t TChartPoints::ChunkBytes() const {
  const auto columns = static_cast<std::size_t>(m_columns);
  return kChunkSize * (1 + columns) * sizeof(double) + columns * (kLevel0PerChunk + kLevel1PerChunk) * sizeof(TSummary);
}

void TChartPoints::Append(double x, std::span<const double> ys) {
  // x never goes back and stays finite: a non-finite first x becomes 0, and after 5.0 both 3.0 and
  // NaN are stored as 5.0. The bound searches rely on this order.
  if (Empty()) {
    if (!std::isfinite(x)) x = 0;
  } else {
    const double before = X(Count() - 1);
    // Written so that NaN fails the test too.
    if (!(x >= before) || !std::isfinite(x)) x = before;
  }
  // A run asked for by BeginRun starts at this point once x passes its after value, or at once
  // when that is NaN.
  if (m_runAsked && (x > m_runAfter || std::isnan(m_runAfter))) {
    m_runAsked = false;
    if (!m_runs.empty() && m_runs.back().First == m_end) m_runs.pop_back();
    m_runs.push_back({m_end, m_runOrigin});
  }
  if ((m_end & kInChunk) == 0) beginChunk(x);
  TChunk& chunk = m_chunks.back();
  const std::size_t at = m_end & kInChunk;
  chunk.X[at] = x;
  for (std::size_t c = 0; c < static_cast<std::size_t>(m_columns); ++c)
    chunk.Y[c * kChunkSize + at] = c < ys.size() ? ys[c] : std::numeric_limits<double>::quiet_NaN();
  ++m_end;
  // Tested after the increment, since completeBlocks summarises the kFan points just before m_end.
  if ((m_end & (kFan - 1)) == 0) completeBlocks();
}

// Every chunk before the new one is full, so the oldest one's last x is the
// newest time it holds.
void TChartPoints::beginChunk(double x) {
  const std::size_t chunkBytes = ChunkBytes();
  // Oldest chunks go while one more would pass m_maxBytes or the oldest ends before x - m_maxSpan:
  // with a span of 60 and x 100, a chunk ending at 39 goes and one ending at 40 stays. The spare
  // is not counted, as it becomes the new chunk. Once no chunk is left the loop stops, so the new
  // chunk is added even when it alone is over the limit.
  while (!m_chunks.empty()) {
    const std::size_t kept = MemoryBytes() - (m_spare.Values ? chunkBytes : 0);
    const bool tooBig = kept + chunkBytes > m_maxBytes;
    const bool tooOld = m_chunks.front().X[kInChunk] < x - m_maxSpan;
    if (!tooBig && !tooOld) break;
    dropOldestChunk();
  }
  // Asked before the spare is taken, so a chunk the budget takes from this or another table can
  // become the spare reused below.
  if (m_budget) m_budget->makeRoom(this, ChunkBytes());
  TChunk chunk = std::move(m_spare);
  m_spare = TChunk{};
  // A chunk a snapshot still reads is left to it.
  if (chunk.Values && chunk.Values.use_count() > 1) chunk = TChunk{};
  if (!chunk.Values) {
    const auto columns = static_cast<std::size_t>(m_columns);
    // Summaries start unset; block() returns only blocks whose points are all stored, and
    // completeBlocks writes each of those first.
    chunk.Values = std::shared_ptr<double[]>(new double[kChunkSize * (1 + columns)]);
    chunk.Blocks = std::make_unique_for_overwrite<TSummary[]>(columns * (kLevel0PerChunk + kLevel1PerChunk));
    chunk.X = chunk.Values.get();
    chunk.Y = chunk.X + kChunkSize;
  }
  chunk.Filled = 0;
  m_chunks.push_back(std::move(chunk));
  if (m_budget) m_budget->chunkAdded(*this, ChunkBytes());
}

void TChartPoints::dropOldestChunk() {
  m_spare = std::move(m_chunks.front());
  m_chunks.pop_front();
  ++m_firstChunk;
  m_begin = m_firstChunk << kChunkBits;
  // When the only chunk goes, m_end rises to m_begin so the next point opens a new chunk. The last
  // run beginning at or before m_begin is kept, as it still covers the first kept point.
  m_end = std::max(m_end, m_begin);
  while (m_runs.size() > 1 && m_runs[1].First <= m_begin) m_runs.pop_front();
  for (int c = 0; c < m_columns; ++c) {
    for (int k = kChunkLevels; k < kMaxLevels; ++k) {
      TLevel& level = m_levels[static_cast<std::size_t>(c * (kMaxLevels - kChunkLevels) + k - kChunkLevels)];
      // Block b of a level covers points b * size up to (b + 1) * size; it goes once it lies
      // wholly before m_begin.
      while (!level.Blocks.empty() && (level.First + 1) * blockSize(k) <= m_begin) {
        level.Blocks.pop_front();
        ++level.First;
      }
    }
  }
  if (m_budget) m_budget->chunkDropped(*this, ChunkBytes());
}

void TChartPoints::yieldOldestChunk(TChartPoints* taker) {
  dropOldestChunk();
  if (taker == this) return;  // its spare already, for the chunk it begins
  // The memory becomes the taker's spare only when the taker has none, has as many columns and no
  // snapshot shares it; otherwise this reference to it ends here.
  TChunk chunk = std::move(m_spare);
  m_spare = TChunk{};
  // Same shape and no snapshot on it: the taker need not ask the heap.
  if (taker && !taker->m_spare.Values && taker->m_columns == m_columns && chunk.Values.use_count() == 1)
    taker->m_spare = std::move(chunk);
}

TChartPoints::TSummary* TChartPoints::chunkBlock(const TChunk& chunk, int column, int level,
                                                 std::size_t inChunk) const {
  const std::size_t base = static_cast<std::size_t>(column) * (kLevel0PerChunk + kLevel1PerChunk);
  return &chunk.Blocks[base + (level == 0 ? 0 : kLevel0PerChunk) + inChunk];
}

const TChartPoints::TSummary* TChartPoints::block(int column, int level, std::size_t b) const {
  const std::size_t size = blockSize(level);
  // A block still filling or reaching into dropped points gives nullptr, so unset summaries are
  // never read.
  if (b * size < m_begin || (b + 1) * size > m_end) return nullptr;
  if (level == 0) return chunkBlock(chunkOf(b * size), column, 0, b & (kLevel0PerChunk - 1));
  if (level == 1) return chunkBlock(chunkOf(b * size), column, 1, b & (kLevel1PerChunk - 1));
  const TLevel& l = m_levels[static_cast<std::size_t>(column * (kMaxLevels - kChunkLevels) + level - kChunkLevels)];
  if (b < l.First || b - l.First >= l.Blocks.size()) return nullptr;
  return &l.Blocks[b - l.First];
}

// Runs when the points have just filled a level-0 block; each level that
// thereby fills a block of the level above passes it on. Lower blocks that
// have gone already are left out: the upper block then straddles the
// dropped part and is never consulted.
void TChartPoints::completeBlocks() {
  const TChunk& chunk = m_chunks.back();
  for (int c = 0; c < m_columns; ++c) {
    const double* ys = chunk.Y + static_cast<std::size_t>(c) * kChunkSize;
    TSummary s = kNothing;
    for (std::size_t a = m_end - kFan; a < m_end; ++a) addValue(s, ys[a & kInChunk]);
    // The level-0 block just filled: for m_end = 2 * kFan it is block 1, points kFan to 2 * kFan -
    // 1.
    const std::size_t b0 = (m_end >> kFanBits) - 1;
    *chunkBlock(chunk, c, 0, b0 & (kLevel0PerChunk - 1)) = s;
    for (int k = 1; k < kMaxLevels; ++k) {
      // A level is reached only when m_end is a multiple of its block size, so each block is built
      // once, as its last point arrives.
      if ((m_end & (blockSize(k) - 1)) != 0) break;
      const std::size_t b = (m_end >> (kFanBits * (k + 1))) - 1;
      TSummary up = kNothing;
      for (std::size_t j = 0; j < kFan; ++j)
        if (const TSummary* lower = block(c, k - 1, b * kFan + j)) addSummary(up, *lower);
      if (k < kChunkLevels) {
        *chunkBlock(chunk, c, k, b & (kLevel1PerChunk - 1)) = up;
      } else {
        TLevel& l = m_levels[static_cast<std::size_t>(c * (kMaxLevels - kChunkLevels) + k - kChunkLevels)];
        if (l.Blocks.empty()) l.First = b;
        l.Blocks.push_back(up);
      }
    }
  }
  // A full chunk takes its place in the budget's order now, however long
  // the next point takes to come.
  if ((m_end & kInChunk) == 0 && m_budget) m_chunks.back().Filled = m_budget->nextStamp();
}

void TChartPoints::Clear() {
  // The budget is told before m_chunks is emptied, since the byte count comes from its size.
  if (m_budget) m_budget->chunkDropped(*this, m_chunks.size() * ChunkBytes());
  m_chunks.clear();
  m_chunks.shrink_to_fit();
  m_spare = TChunk{};
  for (TLevel& l : m_levels) {
    l.Blocks.clear();
    l.Blocks.shrink_to_fit();
    l.First = 0;
  }
  m_firstChunk = m_begin = m_end = 0;
  m_runs.clear();
  m_runAsked = false;
  if (m_budget) m_budget->reorder(*this);
}

void TChartPoints::BeginRun(double origin, double after) {
  m_runAsked = true;
  m_runOrigin = origin;
  m_runAfter = after;
}

bool TChartPoints::BreakWithin(std::size_t a, std::size_t b) const {
  // a and b are kept-point indices; true when a run begins after a and at or before b. With runs
  // at absolute 0 and 100 and m_begin 0, (50, 100) gives true, (50, 99) and (100, 150) false.
  if (b <= a || m_runs.empty()) return false;
  // The first run beginning after absolute point a.
  const std::size_t from = m_begin + a;
  const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), from,
                                   [](std::size_t v, const TRun& r) { return v < r.First; });
  return it != m_runs.end() && it->First <= m_begin + b;
}

std::vector<std::size_t> TChartPoints::Breaks() const {
  std::vector<std::size_t> breaks;
  for (const TRun& r : m_runs)
    if (r.First > m_begin && r.First < m_end) breaks.push_back(r.First - m_begin);
  return breaks;
}

double TChartPoints::WallClock(double x) const {
  if (m_runs.empty()) return m_runAsked ? m_runOrigin + x : std::numeric_limits<double>::quiet_NaN();
  // The last run whose first point lies at or before x.
  const TRun* run = &m_runs.front();
  // Runs begun before m_begin are dated from the first kept point. With runs at 0 (origin 1000)
  // and 50 (origin 2000) and X(50) = 7, x = 5 gives 1005 and x = 7 gives 2007; an x before all
  // points uses the first run.
  for (const TRun& r : m_runs) {
    if (r.First >= m_end) break;
    const std::size_t first = std::max(r.First, m_begin);
    if (X(first - m_begin) > x) break;
    run = &r;
  }
  // Times after the newest point belong to a run asked for but not begun.
  if (m_runAsked && !Empty() && x > X(Count() - 1) && x > m_runAfter) return m_runOrigin + x;
  return run->Origin + x;
}

TChartPoints::TSnapshot TChartPoints::Snapshot() const {
  TSnapshot s;
  s.Columns = m_columns;
  s.Count = Count();
  s.Offset = m_begin & kInChunk;
  s.Chunks.reserve(m_chunks.size());
  // The snapshot shares each chunk's values, and beginChunk will not reuse a chunk while it does.
  for (const TChunk& c : m_chunks) s.Chunks.push_back(c.Values);
  return s;
}

// First index with X >= x, by bisection over the non-decreasing x; for X = 1, 2, 2, 3 and x = 2 it
// gives 1, where UpperBound gives 3.
std::size_t TChartPoints::LowerBound(double x) const {
  std::size_t lo = 0, hi = Count();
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
  std::size_t lo = 0, hi = Count();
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

// Cost grows with the distance from `from`, not with Count: it probes from + 1, + 3, + 7 and so on
// until one is at or past x or reaches to, then bisects after the last probe below x. Gives from
// when X(from) is already at or past x, and to when all are below.
std::size_t TChartPoints::LowerBoundFrom(double x, std::size_t from, std::size_t to) const {
  to = std::min(to, Count());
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

// The highest level whose block starts at a, ends by last, is stored and accepted, trying levels
// upward and stopping at the first that fails; -1 when level 0 already fails.
template <class Accept>
int TChartPoints::largestBlockAt(int column, std::size_t a, std::size_t last, Accept accept) const {
  int found = -1;
  for (int k = 0; k < kMaxLevels; ++k) {
    const std::size_t size = blockSize(k);
    if ((a & (size - 1)) != 0 || last - a < size) break;
    const TSummary* s = block(column, k, a >> (kFanBits * (k + 1)));
    if (!s || !accept(*s)) break;
    found = k;
  }
  return found;
}

// first and last are kept-point indices, last exclusive and clamped to Count; an empty range gives
// kNothing. Single values are added up to a block edge, then the largest whole block at each step.
TChartPoints::TSummary TChartPoints::Summarize(int column, std::size_t first, std::size_t last) const {
  TSummary s = kNothing;
  const std::size_t end = m_begin + std::min(last, Count());
  std::size_t a = m_begin + first;
  while (a < end) {
    const int k = largestBlockAt(column, a, end, [](const TSummary&) { return true; });
    if (k < 0) {
      addValue(s, Y(column, a - m_begin));
      ++a;
    } else {
      addSummary(s, *block(column, k, a >> (kFanBits * (k + 1))));
      a += blockSize(k);
    }
  }
  return s;
}

// Index of the first finite value in [first, last), or the clamped last when there is none; after
// a non-finite point it skips the largest block there holding no finite value.
std::size_t TChartPoints::FirstFinite(int column, std::size_t first, std::size_t last) const {
  last = std::min(last, Count());
  const std::size_t end = m_begin + last;
  std::size_t a = m_begin + first;
  while (a < end) {
    if (std::isfinite(Y(column, a - m_begin))) return a - m_begin;
    const int k = largestBlockAt(column, a, end, [](const TSummary& b) { return b.Finite == 0; });
    a += k < 0 ? 1 : blockSize(k);
  }
  return last;
}

std::size_t TChartPoints::LastFinite(int column, std::size_t first, std::size_t last) const {
  last = std::min(last, Count());
  const std::size_t start = m_begin + first;
  std::size_t end = m_begin + last;
  while (end > start) {
    if (std::isfinite(Y(column, end - 1 - m_begin))) return end - 1 - m_begin;
    // The largest block without a finite value that ends at `end`.
    std::size_t skip = 1;
    // As largestBlockAt, but for blocks ending at end, whose number at level k is (end >>
    // (kFanBits * (k + 1))) - 1.
    for (int k = 0; k < kMaxLevels; ++k) {
      const std::size_t size = blockSize(k);
      if ((end & (size - 1)) != 0 || end - start < size) break;
      const TSummary* s = block(column, k, (end >> (kFanBits * (k + 1))) - 1);
      if (!s || s->Finite != 0) break;
      skip = size;
    }
    end -= skip;
  }
  return last;
}

std::size_t TChartPoints::MemoryBytes() const {
  std::size_t bytes = sizeof(*this);
  bytes += m_chunks.size() * (ChunkBytes() + sizeof(TChunk));
  if (m_spare.Values) bytes += ChunkBytes();
  bytes += m_levels.capacity() * sizeof(TLevel);
  for (const TLevel& l : m_levels) bytes += l.Blocks.size() * sizeof(TSummary);
  return bytes;
}

// ---------------------------------------------------------------------------

TChartBudget::TChartBudget(std::size_t limit) { SetLimit(limit); }

// Tables are detached, so their later calls skip this budget.
TChartBudget::~TChartBudget() {
  for (TChartPoints* table : m_tables) {
    table->m_budget = nullptr;
    table->m_budgetKey = 0;
  }
}

TChartBudget& TChartBudget::Shared() {
  // Never destroyed: a chart that outlives the program's end still has it.
  static TChartBudget* shared = new TChartBudget();
  return *shared;
}

// Bytes of physical memory, 0 when the system does not report it, capped at the largest size_t
// instead of overflowing.
std::size_t TChartBudget::PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  const auto p = static_cast<std::size_t>(pages);
  const auto size = static_cast<std::size_t>(pageSize);
  if (p > std::numeric_limits<std::size_t>::max() / size) return std::numeric_limits<std::size_t>::max();
  return p * size;
}

std::size_t TChartBudget::DefaultLimit() {
  constexpr std::size_t kLeast = std::size_t{256} << 20;
  constexpr std::size_t kUnknown = std::size_t{2} << 30;
  const std::size_t physical = PhysicalMemory();
  // A quarter of physical memory but at least 256 MiB, and 2 GiB when unknown: 8 GiB gives 2 GiB,
  // 512 MiB gives 256 MiB.
  return physical == 0 ? kUnknown : std::max(physical / 4, kLeast);
}

void TChartBudget::SetLimit(std::size_t bytes) {
  // 0 asks for the default; a lower limit takes chunks at once.
  m_isDefault = bytes == 0;
  m_limit = m_isDefault ? DefaultLimit() : bytes;
  makeRoom(nullptr, 0);
}

void TChartBudget::add(TChartPoints& table) {
  table.m_budget = this;
  m_tables.insert(&table);
  // Its full chunks join the order as filled now, oldest first.
  const bool lastFull = (table.m_end & TChartPoints::kInChunk) == 0;
  // Full chunks get rising stamps, oldest first, so they sort among other tables' chunks as filled
  // now; a last chunk still filling gets 0.
  for (std::size_t i = 0; i < table.m_chunks.size(); ++i)
    table.m_chunks[i].Filled = (i + 1 < table.m_chunks.size() || lastFull) ? nextStamp() : 0;
  m_used += table.m_chunks.size() * table.ChunkBytes();
  reorder(table);
  makeRoom(nullptr, 0);
}

void TChartBudget::remove(TChartPoints& table) {
  m_used -= std::min(m_used, table.m_chunks.size() * table.ChunkBytes());
  if (table.m_budgetKey != 0) m_order.erase(table.m_budgetKey);
  table.m_budgetKey = 0;
  table.m_budget = nullptr;
  m_tables.erase(&table);
}

// m_order maps the stamp of each table's oldest chunk to the table, so its first entry holds the
// oldest chunk of all. Any table but the appending one needs two chunks to enter, keeping its
// newest; a front chunk stamped 0 keeps a table out. A stamp keys one table only.
void TChartBudget::reorder(TChartPoints& table) {
  if (table.m_budgetKey != 0) m_order.erase(table.m_budgetKey);
  table.m_budgetKey = 0;
  const std::size_t kept = &table == m_appending ? 0 : 1;
  if (table.m_chunks.size() <= kept) return;
  const uint64_t filled = table.m_chunks.front().Filled;
  if (filled == 0) return;
  [[maybe_unused]] const bool fresh = m_order.emplace(filled, &table).second;
  assert(fresh);
  table.m_budgetKey = filled;
}

void TChartBudget::chunkAdded(TChartPoints& table, std::size_t bytes) {
  m_used += bytes;
  reorder(table);
}

void TChartBudget::chunkDropped(TChartPoints& table, std::size_t bytes) {
  m_used -= std::min(m_used, bytes);
  reorder(table);
}

void TChartBudget::makeRoom(TChartPoints* appending, std::size_t bytes) {
  if (m_used + bytes <= m_limit) return;
  m_appending = appending;
  // The appending table may give even its only chunk, as it is about to begin a new one.
  if (appending) reorder(*appending);
  // Each yield updates the victim's key through chunkDropped, so every pass takes the oldest chunk
  // left. The loop ends under the limit or with no table eligible, which can leave m_used above
  // it; with 100 MB allowed and 10 MB asked it stops at 90 MB used or less.
  while (m_used + bytes > m_limit && !m_order.empty()) {
    TChartPoints& victim = *m_order.begin()->second;
    victim.yieldOldestChunk(appending);
    if (&victim != appending && victim.m_takenHook) victim.m_takenHook();
  }
  m_appending = nullptr;
  // Done again after m_appending is cleared, so an appending table down to one chunk leaves the
  // order.
  if (appending) reorder(*appending);
}
