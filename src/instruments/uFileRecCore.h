#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
// blocks, never allocates and never waits for the writer. Take belongs to
// the recorder's writing work, carried out on one thread at a time; TakeLost
// and Pending may be asked on any thread. Take switches the buffer being
// filled and then waits until appends still running on the buffer it took
// over have finished; those take a few instructions. A full buffer
// drops further samples and counts them, so nothing is lost silently.
class TRecSampleBuffer {
 public:
  // Per buffer: 131 ms of samples at a million values per second. The
  // writer is woken when a buffer is half full, so it has the time the
  // other half and the whole other buffer take to fill (about 200 ms at that
  // rate) before anything is lost. Pages are only committed as the buffers
  // fill.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 17;

  explicit TRecSampleBuffer(std::size_t capacity = kDefaultCapacity);
  TRecSampleBuffer(const TRecSampleBuffer&) = delete;
  TRecSampleBuffer& operator=(const TRecSampleBuffer&) = delete;

  // True for exactly the append that made the buffer being filled half
  // full: the caller then wakes the writer, so a fast stream does not wait
  // for the next write cycle.
  bool Append(int64_t time, double value) noexcept;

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

// A value with at most four decimals and 15 significant digits, as the
// general form with 15 digits writes it ("12,5", "-0,0015", "100000");
// returns 0 (and writes nothing useful) for any other value, which then needs
// the general conversion. Allocates nothing.
std::size_t FormatShortDecimal(char* out, double value, char decimalSeparator);

// Milliseconds as seconds with exactly two decimals, rounded half away from
// zero ("0,41" for 405 ms with ','). Allocates nothing; returns the length.
std::size_t FormatSeconds(char* out, int64_t ms, char decimalSeparator);

// The output file of a recorder: opened for a new file or for appending,
// written in batches, lines ending with CR LF. Every failure is kept with its
// reason; after a failure the file is closed and writes do nothing, so a
// broken file costs one report, not one per cycle.
//
// Only whole lines count as written. A write that fails part way through a
// line cuts that piece off again where the file allows it (a regular file);
// and a file opened for appending whose last byte is not a line end gets
// one first (the kind the file already uses), so nothing written later is
// glued onto a broken line.
//
// Threads: one thread at a time (the recorder's writing work, TRecWriter).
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
  // Written at its end; a missing file is created (an existing one is
  // never cut).
  [[nodiscard]] bool AppendOrCreate(const std::string& name);
  // Bytes in the open file; 0 when there is none.
  int64_t Size() const;
  bool IsOpen() const { return m_fd >= 0; }

  // One line of text and its line end.
  [[nodiscard]] bool WriteLine(std::string_view text);
  // One line per sample. lineNumber counts on once per sample, also for
  // samples whose lines did not reach the file (numbers stand for values
  // received, see TRecWriter); written, when given, receives how many of the
  // samples have their whole line in the file.
  [[nodiscard]] bool WriteSamples(std::span<const TRecSample> samples, const TRecFormat& format,
                                  int64_t& lineNumber, std::size_t* written = nullptr);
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
  void cutBrokenLine(std::size_t sent);
  void startOnNewLine();

  int m_fd = -1;
  std::unique_ptr<char[]> m_chunk;
  std::size_t m_used = 0;
  // Bytes of the chunk the last failed flush got out.
  std::size_t m_sent = 0;
  int m_errno = 0;
  std::string m_reason;
};

// A short reason for a system error number, as the recorder shows it.
std::string RecErrorReason(int err);

// The texts for the user here (reasons, failures) are German. A program that
// shows them in another language installs its translation once: it gets a
// context and the German text, on whatever thread makes the text (a writer's,
// an export's), so it must be thread-safe. Unset, the German text stands.
using TRecTranslate = std::string (*)(const char* context, const char* text);
void SetRecTranslate(TRecTranslate translate);
// `text` of `context` in the installed language.
std::string RecText(const char* context, const char* text);
// `pattern` with %1 ... %9 replaced by `parts`, byte for byte: a file name
// need not be valid UTF-8.
std::string RecFill(const std::string& pattern, std::initializer_list<std::string_view> parts);

// Moves a recording that is about to be made anew out of the way, to a name
// beside it that carries its modification time ("werte.csv" becomes
// "werte.2026-12-17_02-46-43.csv"; when that exists too, "-2", "-3", ... is
// added to the time). Never replaces another file. Only a non-empty regular
// file is moved: an empty one holds nothing to keep, and a device or a
// named pipe is no recording.
struct TRecKeepResult {
  // The recording now lives under KeptAs.
  bool Moved = false;
  std::string KeptAs;
  // Why it could not be moved (0: nothing needed moving).
  int Errno = 0;
};
TRecKeepResult KeepEarlierRecording(const std::string& name);

// What a connection asks of the writer when it begins.
struct TRecOpenRequest {
  // The full file name, and the name as the user gave it, which failures
  // are reported with.
  std::string Name;
  std::string ShownName;
  // The first connection after the project was opened or the values were
  // reset: the file is made anew even when it exists. Otherwise an existing
  // file is appended to and a missing one created.
  bool Overwrite = false;
  // With Overwrite: a recording already in the file is first kept under a
  // new name (KeepEarlierRecording); when that fails, the new values are
  // appended to it instead of cutting it.
  bool KeepEarlier = false;
  // "sep=;" heads a file that starts empty.
  bool SepLine = false;
  // The connection header line.
  std::string Header;
  // Makes the header anew, at the moment a recording is taken up again after
  // the disk ran out of room (on the writing thread, so it must be safe
  // there); without it the connection header is written again.
  std::function<std::string()> MakeHeader;
  // The tick at which the connection began.
  int64_t Now = 0;
  TRecFormat Format;
};

// What the writer reports; a copy, taken under its lock.
struct TRecWriterState {
  // Counts the reports, so a reader sees whether anything changed.
  uint64_t Generation = 0;
  // "Datei "<name>" <what>: <reason>", empty while all went well since the
  // last open request.
  std::string Failure;
  std::string Reason;
  int Errno = 0;
  // Counts every failure ever reported, so each is seen once, also when the
  // same failure comes again.
  uint64_t Failures = 0;
  // When the last failure happened: milliseconds since 1970 (UTC).
  int64_t FailedAt = 0;
  // The ShownName of the connection the last failure belongs to.
  std::string FailedShownName;
  // Open requests carried out so far.
  uint64_t Opens = 0;
  // The last open request asked to overwrite, and that failed.
  bool OverwriteFailed = false;
  // Values of this connection that reached no file.
  uint64_t Unwritten = 0;
  // The same, over the writer's whole life.
  uint64_t UnwrittenTotal = 0;
  // Number of the last line written; numbering runs on while connections
  // append to the same file.
  int64_t LineNumber = 0;
  // Connected time in ms up to the last close, the time stamps' base for a
  // connection that continues the file.
  int64_t Elapsed = 0;
  // The tick that is time 0 of the file.
  int64_t TimeZero = 0;
  // The file of the last open request is open.
  bool Open = false;
  // The recording was taken up again after the last failure (the disk had
  // run out of room and has room again), and when (ms since 1970, UTC).
  // Counted like Failures.
  bool Resumed = false;
  int64_t ResumedAt = 0;
  uint64_t Resumes = 0;
  // Why the last close complained, if it did.
  std::string CloseFailure;
  // What the last overwrite did with the recording it found: the name it
  // was kept under, or why it could not be moved (the new values were then
  // appended to it). Counted like Failures.
  std::string KeptAs;
  std::string KeepFailure;
  uint64_t Keeps = 0;
};

// Writers that outlived their recorder: still blocked in the system (a hung
// network share, a pipe nobody reads) when the recorder went. Each is named
// as the recorder was, with the time since which it has been writing
// (milliseconds since 1970, UTC). An entry goes when its writer ends.
struct TRecOrphan {
  std::string Label;
  int64_t Since = 0;
};
std::vector<TRecOrphan> RecOrphans();
// Called, on whatever thread, when an orphan came or went; it must only hand
// the news on. Empty to stop the calls (it is never called after that).
void SetRecOrphanHook(std::function<void()> hook);

// The writing side of one recorder: opens the file, writes the buffered
// samples in batches and closes it, on the threads all recorders share
// (RecWritingPoolSize of them while no disk hangs), so that a slow or hanging
// disk (a network share, a USB stick) holds up neither the GUI thread nor a
// receive thread, and the number of threads does not grow with the number of
// recorders. A recorder's work is taken by one of those threads at a time and
// its requests are carried out in the order they were made, so the lines of
// the file come in the same order as when the GUI thread wrote them itself.
// A thread that hangs in the system for a second no longer counts as one of
// the shared ones: another takes its place (up to a fixed bound), so one
// recorder on a disk that does not answer does not stop the others.
//
// A file that failed because the disk ran out of room (or the user's quota)
// is tried again at the next batch once the file system shows room: opened
// for appending, on a new line, under a header of its own as after a
// reconnect. So an unattended recording loses only what arrived while the
// disk was really full. A try that fails for the same lack of room is not
// reported again; its values are counted like the others.
//
// Line numbers stand for values received: every sample the writer takes
// from the buffer gets the next number, whether its line reaches the file or
// not. A gap in the numbering is therefore exactly as large as the count of
// values that were not written (Unwritten), and later lines keep the number
// their value had. Samples the full buffer dropped never reach the writer and
// get no number; the buffer counts them itself.
//
// The work and everything it touches (the file, the sample buffer, its
// state) are owned jointly by the shared threads and this object, so the
// work can be left to finish on its own (Retire) when the system does not
// return from a write; it then never holds up the GUI thread or the end of
// the process.
//
// Threads: Open, Close, Cycle, State, WaitIdle and Retire are called by one
// thread (the GUI thread); Wake by any thread, normally the receive thread
// whose append made a buffer half full. The state's mutex guards the request
// queue, the format and the reported state; the file and the numbering
// belong to whichever shared thread carries out the work. onReport runs on
// that thread after a report changed (an open, a close, a failure); it must
// only hand the news on, and is never called once Retire has returned.
class TRecWriter {
 public:
  TRecWriter(std::shared_ptr<TRecSampleBuffer> samples, std::function<void()> onReport);
  // Retire with a wait of kRetireWait, unless that was done already.
  ~TRecWriter();
  TRecWriter(const TRecWriter&) = delete;
  TRecWriter& operator=(const TRecWriter&) = delete;

  static constexpr std::chrono::milliseconds kRetireWait{1000};

  // A connection begins: open or create the file and write its header.
  // Samples are taken from the buffer only between an open and a close, so
  // values that arrived before the connection follow its header.
  void Open(TRecOpenRequest request);
  // The connection ends: write what is buffered and close the file; now is
  // the tick at which it ended.
  void Close(int64_t now, const TRecFormat& format);
  // The write cycle: the format as it is now, and a write of what is
  // buffered.
  void Cycle(const TRecFormat& format);
  // A buffer is half full. Takes the locks briefly, allocates nothing and
  // starts no thread.
  void Wake() noexcept;

  TRecWriterState State() const;
  // Lines numbered so far; read without the lock.
  int64_t LinesWritten() const;
  // Until every request made so far has been carried out; false when the
  // time ran out first.
  bool WaitIdle(std::chrono::milliseconds timeout);
  // How long a writing thread has been inside the one request or batch it
  // is carrying out for this recorder (0 when there is none), and since when
  // (ms since 1970, UTC).
  std::chrono::milliseconds BusyFor() const;
  int64_t BusySince() const;

  // Ends the work: every request made is carried out and the file closed.
  // Waits at most `wait`; work not done by then is left to finish or fail on
  // its own, listed among RecOrphans under `label` until it ends. True when
  // it ended within the wait. Afterwards only State may be asked.
  bool Retire(std::chrono::milliseconds wait, std::string label);

 private:
  struct TCore;
  std::shared_ptr<TCore> m_core;
  bool m_retired = false;
  bool m_retiredInTime = true;
};

// The writing threads all recorders share while no disk hangs:
// the hardware's threads, at most 4.
int RecWritingPoolSize();
// Writing threads there are now, hung ones included; 0 while no recorder
// exists and none is left hanging.
int RecWritingThreads();
