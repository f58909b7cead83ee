#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The file recorder's engine, free of widgets: the hand-over of samples from
// the receiving thread to the writer, and the output file with its line
// format. TPXFileRec (uPXFileRec) puts a face and settings around it.

// One recorded value: the tick (milliseconds) at which it arrived, and the
// value.
struct TRecSample {
  int64_t Time;
  double Value;
};

// Two preallocated sample buffers that alternate: the receiving side appends
// to one while the writer empties the other.
//
// Threads: Append may run on any thread, also on several at once (it is
// normally called under DecodeLock, but does not rely on it); it never
// blocks, never allocates and never waits for the writer. Take and TakeLost
// belong to one writer thread (the GUI thread). Take switches the buffer
// being filled and then waits until appends still running on the buffer it
// took over have finished; those take a few instructions. A full buffer
// drops further samples and counts them, so nothing is lost silently.
class TRecSampleBuffer {
 public:
  // Per buffer: 1.3 s of samples at 100 000 values per second, so a write
  // cycle of 400 ms may come more than three times late before any is lost.
  // Pages are only committed as the buffers fill.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 17;

  explicit TRecSampleBuffer(std::size_t capacity = kDefaultCapacity);
  TRecSampleBuffer(const TRecSampleBuffer&) = delete;
  TRecSampleBuffer& operator=(const TRecSampleBuffer&) = delete;

  void Append(int64_t time, double value) noexcept;

  // Every sample appended since the previous Take, in the order of their
  // appends. The span stays valid until the next Take.
  std::span<const TRecSample> Take() noexcept;

  // Samples dropped because the buffer was full, since the previous call.
  uint64_t TakeLost() noexcept;

  std::size_t Capacity() const { return m_capacity; }
  // Samples waiting for the writer (an estimate while appends run).
  std::size_t Pending() const noexcept;

 private:
  struct TSide {
    std::unique_ptr<TRecSample[]> Slots;
    std::atomic<std::size_t> Count{0};
    std::atomic<int> Busy{0};
  };

  const std::size_t m_capacity;
  TSide m_sides[2];
  std::atomic<int> m_fill{0};
  std::atomic<uint64_t> m_lost{0};
};

// How sample lines look; read when a line is written.
struct TRecFormat {
  bool Ordinal = true;
  bool Timestamp = false;
  bool CsvFile = false;
  char DecimalSeparator = ',';
  // The tick that is time 0 of the file; time stamps count from it.
  int64_t TimeZero = 0;
};

// Writes one sample line (without its line end) into out, which holds at
// least kMaxSampleLine characters; returns its length. Allocates nothing.
inline constexpr std::size_t kMaxSampleLine = 96;
std::size_t FormatSampleLine(char* out, int64_t lineNumber, const TRecSample& sample, const TRecFormat& format);

// Milliseconds as seconds with exactly two decimals, rounded half away from
// zero ("0,41" for 405 ms with ','). Allocates nothing; returns the length.
std::size_t FormatSeconds(char* out, int64_t ms, char decimalSeparator);

// The output file of a recorder: opened for a new file or for appending,
// written in batches, lines ending with CR LF. Every failure is kept with its
// reason; after a failure the file is closed and writes do nothing, so a
// broken file costs one report, not one per cycle.
//
// Threads: one thread (the GUI thread) only.
class TRecOutFile {
 public:
  TRecOutFile();
  ~TRecOutFile();
  TRecOutFile(const TRecOutFile&) = delete;
  TRecOutFile& operator=(const TRecOutFile&) = delete;

  // A new, empty file (an existing one is overwritten).
  [[nodiscard]] bool Create(const std::string& name);
  // An existing file, written at its end; fails when the file is missing.
  [[nodiscard]] bool Append(const std::string& name);
  bool IsOpen() const { return m_fd >= 0; }

  // One line of text and its line end.
  [[nodiscard]] bool WriteLine(std::string_view text);
  // One line per sample; lineNumber counts on from its value, once per line.
  [[nodiscard]] bool WriteSamples(std::span<const TRecSample> samples, const TRecFormat& format,
                                  int64_t& lineNumber);
  // False when the file has been deleted since it was opened.
  [[nodiscard]] bool StillThere();
  // Closes; false when the last buffered lines could not be written.
  bool Close();

  // The error number and a short German reason of the last failure; 0 and
  // empty when there was none since the last successful open.
  int LastErrno() const { return m_errno; }
  const std::string& LastReason() const { return m_reason; }

  // Bytes gathered before one write call to the system.
  static constexpr std::size_t kChunk = 64 * 1024;

 private:
  bool open(const std::string& name, int flags);
  bool put(const char* data, std::size_t size);
  bool flush();
  void fail(int err);

  int m_fd = -1;
  std::unique_ptr<char[]> m_chunk;
  std::size_t m_used = 0;
  int m_errno = 0;
  std::string m_reason;
};

// A short German reason for a system error number, as the recorder shows it.
std::string RecErrorReason(int err);
