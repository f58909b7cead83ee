#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

class TChartBudget;

// The samples of a chart, kept for hours of recording: one time column and
// one value column per curve, all sampled at the same moments, so the time
// is stored once however many curves there are. The columns lie as plain
// doubles in fixed-size chunks (no per-point objects, no copying of the
// history when it grows or when its oldest part goes), and above each value
// column lies a pyramid of per-block summaries (finite minimum and maximum,
// counts of finite and non-finite values), so that any stretch of points can
// be summarised in time that depends on the pyramid's height and not on the
// stretch's length.
//
// The history is bounded: when a new chunk is begun, whole oldest chunks go
// while the memory would pass MaxBytes or while they hold only points older
// than MaxSpan before the newest. A chunk carries the two lowest pyramid
// levels of its points with it; the higher levels are short queues whose
// fronts go once their blocks are wholly gone. A block is consulted only
// when it lies wholly among the kept points, so blocks that straddle the
// dropped part are never read.
//
// X never decreases: a point whose x is smaller than the one before, or not
// finite, takes the x of the one before (0 for the first). Y is stored as
// given; NaN and infinities are gaps, left out of every minimum and maximum.
// Indices count the kept points, oldest 0; dropping shifts them.
//
// Runs: the points fall into runs of unbroken recording. A curve is joined
// within a run and not from one run to the next (an outage lies between),
// and each run may know the wall-clock time of its x = 0, so that its times
// can be told as times of day.
//
// Beyond its own bounds a table may share a TChartBudget with the other
// tables of the program: when a new chunk would pass the budget, the oldest
// chunks of all its tables go first, whichever table they belong to (see
// TChartBudget). A table never gives up its newest chunk for it.
//
// Threads: one thread (the GUI thread) uses an object at a time; tables that
// share a budget are used on that one thread, since a chunk begun in one
// may drop a chunk of another. A Snapshot shares the point columns with the
// table, so another thread can read the points of the moment while the
// table goes on growing: the table never writes into the part a snapshot
// holds, and a chunk a snapshot still holds is neither reused nor freed
// under it.
class TChartPoints {
 public:
  static constexpr int kChunkBits = 14;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  static constexpr int kFanBits = 5;
  static constexpr std::size_t kFan = std::size_t{1} << kFanBits;
  // The bounds the charts keep: a day, and 256 MiB per chart.
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} << 20;
  static constexpr double kDefaultMaxSpan = 24 * 3600.0;

  // What a stretch of points holds.
  struct TSummary {
    double Min;  // finite values only; Min > Max when there is none
    double Max;
    uint32_t Finite;
    uint32_t NonFinite;
    bool AnyFinite() const { return Finite > 0; }
  };

  explicit TChartPoints(int columns = 1);
  ~TChartPoints();
  TChartPoints(const TChartPoints&) = delete;
  TChartPoints& operator=(const TChartPoints&) = delete;

  // Number of value columns (at least 1). Changing it empties the table.
  int Columns() const { return m_columns; }
  void SetColumns(int columns);
  // Bounds of the history; take effect when the next chunk is begun.
  void SetLimits(std::size_t maxBytes, double maxSpan);
  std::size_t MaxBytes() const { return m_maxBytes; }
  double MaxSpan() const { return m_maxSpan; }
  // The budget this table shares with others (nullptr: none, only its own
  // bounds hold). The budget must outlive the table or let it go first.
  void SetBudget(TChartBudget* budget);
  TChartBudget* Budget() const { return m_budget; }
  // Called after the budget took points of this table for another table's
  // new chunk or for a lower budget, so that a picture of them can go.
  void SetTakenHook(std::function<void()> hook) { m_takenHook = std::move(hook); }

  // A point of a one-column table.
  void Append(double x, double y) { Append(x, std::span<const double>(&y, 1)); }
  // A point with one value per column (missing ones are NaN, extra ones go).
  void Append(double x, std::span<const double> ys);
  // Empties the table and gives its memory back; the runs go too.
  void Clear();

  // The first point appended after this whose x lies above `after` begins a
  // new run; `origin` is the wall-clock time (seconds since the epoch) at
  // x = 0 for that run's points, NaN when unknown.
  void BeginRun(double origin, double after = -std::numeric_limits<double>::infinity());
  // True when a run begins at some point k with a < k <= b: the curve is not
  // joined anywhere between point a and point b.
  bool BreakWithin(std::size_t a, std::size_t b) const;
  // The points that begin a run and have a kept point before them, in order.
  std::vector<std::size_t> Breaks() const;
  // The wall-clock time (seconds since the epoch) of time x, from the run x
  // lies in (or the first run, for times before it); NaN when unknown.
  double WallClock(double x) const;

  // The kept points as they are now, readable on any thread for as long as
  // the snapshot lives.
  struct TSnapshot {
    std::vector<std::shared_ptr<const double[]>> Chunks;
    std::size_t Offset = 0;  // of point 0 within the first chunk
    std::size_t Count = 0;
    int Columns = 1;
    double X(std::size_t i) const {
      const std::size_t a = Offset + i;
      return Chunks[a >> kChunkBits][a & (kChunkSize - 1)];
    }
    double Y(int column, std::size_t i) const {
      const std::size_t a = Offset + i;
      return Chunks[a >> kChunkBits][(1 + static_cast<std::size_t>(column)) * kChunkSize + (a & (kChunkSize - 1))];
    }
  };
  TSnapshot Snapshot() const;

  std::size_t Count() const { return m_end - m_begin; }
  bool Empty() const { return m_end == m_begin; }
  // Points that went to keep the bounds since the last Clear.
  std::size_t Dropped() const { return m_begin; }
  // Whether appending `n` more points begins a chunk, the one step of Append
  // that may take memory from the system.
  bool BeginsChunkWithin(std::size_t n) const {
    return n > 0 && ((m_end & kInChunk) == 0 || (m_end & kInChunk) + n > kChunkSize);
  }
  double X(std::size_t i) const { return chunkOf(m_begin + i).X[(m_begin + i) & kInChunk]; }
  double Y(std::size_t i) const { return Y(0, i); }
  double Y(int column, std::size_t i) const {
    const std::size_t a = m_begin + i;
    return chunkOf(a).Y[static_cast<std::size_t>(column) * kChunkSize + (a & kInChunk)];
  }

  // First index whose x is not below `x` (Count() when there is none).
  std::size_t LowerBound(double x) const;
  // First index whose x is above `x` (Count() when there is none).
  std::size_t UpperBound(double x) const;
  // LowerBound within from .. to-1 (`to` when there is none), looking near
  // `from` first: cheap when the answer lies close behind it.
  std::size_t LowerBoundFrom(double x, std::size_t from, std::size_t to) const;

  // The points first .. last-1 of a column.
  TSummary Summarize(int column, std::size_t first, std::size_t last) const;
  TSummary Summarize(std::size_t first, std::size_t last) const { return Summarize(0, first, last); }
  // The first and the last index in first .. last-1 with a finite y; `last`
  // when there is none.
  std::size_t FirstFinite(int column, std::size_t first, std::size_t last) const;
  std::size_t LastFinite(int column, std::size_t first, std::size_t last) const;
  std::size_t FirstFinite(std::size_t first, std::size_t last) const { return FirstFinite(0, first, last); }
  std::size_t LastFinite(std::size_t first, std::size_t last) const { return LastFinite(0, first, last); }

  // Heap and object bytes held for the points and the pyramid.
  std::size_t MemoryBytes() const;
  // Bytes one chunk takes with its columns and its part of the pyramid.
  std::size_t ChunkBytes() const;

 private:
  static constexpr std::size_t kInChunk = kChunkSize - 1;
  // Levels 0 and 1 live in the chunks: blocks of 32 and 1024 points.
  static constexpr int kChunkLevels = 2;
  static constexpr std::size_t kLevel0PerChunk = kChunkSize >> kFanBits;
  static constexpr std::size_t kLevel1PerChunk = kChunkSize >> (2 * kFanBits);
  // Levels[k] holds one summary per complete block of kFan^(k+1) points.
  static constexpr int kMaxLevels = 6;

  struct TChunk {
    // Shared with snapshots (see above).
    std::shared_ptr<double[]> Values;  // X, then each column's Y
    std::unique_ptr<TSummary[]> Blocks;  // per column: level 0, then level 1
    double* X = nullptr;
    double* Y = nullptr;
    // When it was filled, in the budget's order of filled chunks; 0 until then.
    uint64_t Filled = 0;
  };
  // The summaries of one level above the chunks, for one column: blocks
  // First .. First + size-1.
  struct TLevel {
    std::deque<TSummary> Blocks;
    std::size_t First = 0;
  };

  static std::size_t blockSize(int level) { return std::size_t{1} << (kFanBits * (level + 1)); }
  const TChunk& chunkOf(std::size_t absolute) const {
    return m_chunks[(absolute >> kChunkBits) - m_firstChunk];
  }
  // The summary of block `b` of `level` for `column`, or nullptr when the
  // block is not complete or not wholly kept.
  const TSummary* block(int column, int level, std::size_t b) const;
  TSummary* chunkBlock(const TChunk& chunk, int column, int level, std::size_t inChunk) const;
  // The highest level whose block starting at absolute `a` is complete, lies
  // within `last` and passes `accept`; -1 when not even level 0 does.
  template <class Accept>
  int largestBlockAt(int column, std::size_t a, std::size_t last, Accept accept) const;
  void beginChunk(double x);
  void dropOldestChunk();
  void completeBlocks();
  // The oldest chunk goes for the budget's sake: to `taker` (the table that
  // begins a chunk, if any) as its spare when it fits there, else back to
  // the heap.
  void yieldOldestChunk(TChartPoints* taker);
  friend class TChartBudget;

  int m_columns = 1;
  std::size_t m_maxBytes = kDefaultMaxBytes;
  double m_maxSpan = kDefaultMaxSpan;
  // Chunks m_firstChunk ..; points by absolute number m_begin .. m_end-1.
  std::deque<TChunk> m_chunks;
  std::size_t m_firstChunk = 0;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  // A dropped chunk, kept for the next one so a bounded recording stops
  // asking the heap for memory.
  TChunk m_spare;
  // [column][level - kChunkLevels]
  std::vector<TLevel> m_levels;
  // The runs by the absolute number of their first point, oldest first; the
  // first may begin before m_begin.
  struct TRun {
    std::size_t First;
    double Origin;
  };
  std::deque<TRun> m_runs;
  bool m_runAsked = false;
  double m_runOrigin = std::numeric_limits<double>::quiet_NaN();
  double m_runAfter = 0;
  TChartBudget* m_budget = nullptr;
  // This table's place in the budget's order: the fill stamp of its oldest
  // chunk, while that chunk may go (0: not in the order).
  uint64_t m_budgetKey = 0;
  std::function<void()> m_takenHook;
};

// One bound on the memory of the points of all charts of the program. Each
// chart is bounded by itself (a day, 256 MiB); thousands of charts sampling
// fast would still take all the machine has, so their sum is bounded too.
//
// When a table begins a chunk that would pass the limit, chunks go in the
// order they were filled, oldest first, across all tables: the one whose
// oldest chunk was filled first gives it up. The order is that of filling,
// counted by the budget, rather than a clock: all tables append on one
// thread in the order their samples arrive, so the count orders the chunks
// as time does, without reading a clock, without ties and without jumps
// when the system's clock is set; and a chunk is as old as its newest
// point, so a chart that paused for an hour after filling a chunk keeps it
// ahead of chunks filled meanwhile. Every table keeps its newest chunk (the
// page being drawn), so the sum stays within the limit plus one chunk per
// table. Each table's place in the order is kept in an ordered map, so a
// chunk begun costs a logarithm of the number of tables, not a walk over
// them.
//
// Memory still held by snapshots after its chunk went is not counted: it
// goes back when the snapshot goes.
//
// Threads: the thread that appends to the tables (the GUI thread) only.
class TChartBudget {
 public:
  // 0: DefaultLimit().
  explicit TChartBudget(std::size_t limit = 0);
  ~TChartBudget();
  TChartBudget(const TChartBudget&) = delete;
  TChartBudget& operator=(const TChartBudget&) = delete;

  // The budget of the program's charts, for the life of the process.
  static TChartBudget& Shared();
  // The machine's physical memory in bytes; 0 where it cannot be told.
  static std::size_t PhysicalMemory();
  // A quarter of the physical memory, at least 256 MiB; 2 GiB where the
  // physical memory cannot be told.
  static std::size_t DefaultLimit();

  // Takes effect at once: a lower limit takes the oldest chunks now.
  // 0: the default.
  void SetLimit(std::size_t bytes);
  std::size_t Limit() const { return m_limit; }
  bool IsDefault() const { return m_isDefault; }
  // The bytes of the chunks its tables keep.
  std::size_t Used() const { return m_used; }
  std::size_t Tables() const { return m_tables.size(); }

 private:
  friend class TChartPoints;
  void add(TChartPoints& table);
  void remove(TChartPoints& table);
  uint64_t nextStamp() { return ++m_stamp; }
  // Room for `bytes` more before `appending` begins a chunk.
  void makeRoom(TChartPoints* appending, std::size_t bytes);
  // Puts `table` at its place in the order, or out of it.
  void reorder(TChartPoints& table);
  void chunkAdded(TChartPoints& table, std::size_t bytes);
  void chunkDropped(TChartPoints& table, std::size_t bytes);

  std::size_t m_limit = 0;
  bool m_isDefault = true;
  std::size_t m_used = 0;
  uint64_t m_stamp = 0;
  // The table whose new chunk the budget makes room for: its present
  // newest chunk may go too, the new one takes its place.
  TChartPoints* m_appending = nullptr;
  // By the fill stamp of their oldest chunk that may go.
  std::map<uint64_t, TChartPoints*> m_order;
  std::unordered_set<TChartPoints*> m_tables;
};

// One curve of a chart table: its column read with the time column, as the
// drawing and the read-out see it.
class TChartCurve {
 public:
  TChartCurve(const TChartPoints& table, int column) : m_table(&table), m_column(column) {}
  const TChartPoints& Table() const { return *m_table; }
  int Column() const { return m_column; }
  std::size_t Count() const { return m_table->Count(); }
  bool Empty() const { return m_table->Empty(); }
  double X(std::size_t i) const { return m_table->X(i); }
  double Y(std::size_t i) const { return m_table->Y(m_column, i); }
  std::size_t LowerBound(double x) const { return m_table->LowerBound(x); }
  std::size_t UpperBound(double x) const { return m_table->UpperBound(x); }
  std::size_t LowerBoundFrom(double x, std::size_t from, std::size_t to) const {
    return m_table->LowerBoundFrom(x, from, to);
  }
  TChartPoints::TSummary Summarize(std::size_t first, std::size_t last) const {
    return m_table->Summarize(m_column, first, last);
  }
  std::size_t FirstFinite(std::size_t first, std::size_t last) const {
    return m_table->FirstFinite(m_column, first, last);
  }
  std::size_t LastFinite(std::size_t first, std::size_t last) const {
    return m_table->LastFinite(m_column, first, last);
  }

 private:
  const TChartPoints* m_table;
  int m_column;
};
