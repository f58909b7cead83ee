#include "uFileRecCore.h"

#include "protocol/uConvert.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

// Marks the texts shown to the user for the translation tools; they are
// translated through the hook SetRecTranslate installs, so that this unit
// needs no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace {

std::atomic<TRecTranslate> g_translate{nullptr};

std::string recText(const char* text) { return RecText("uFileRecCore", text); }

}  // namespace

void SetRecTranslate(TRecTranslate translate) { g_translate.store(translate); }

std::string RecText(const char* context, const char* text) {
  const TRecTranslate translate = g_translate.load();
  return translate ? translate(context, text) : std::string(text);
}

std::string RecFill(const std::string& pattern, std::initializer_list<std::string_view> parts) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < parts.size()) {
        out.append(*(parts.begin() + n));
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// --- hand-over ----------------------------------------------------------------

TRecSampleBuffer::TRecSampleBuffer(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {
  // Default-initialised: the pages are not touched until samples arrive.
  for (TSide& side : m_sides) side.Slots.reset(new TRecSample[m_capacity]);
}

// The announcement in Busy and the second look at m_fill pair with the
// writer's switch of m_fill and its look at Busy (all sequentially
// consistent): either this append sees the switch and moves to the other
// buffer, or the writer sees it busy and waits for it. So an append never
// lands in a buffer the writer is reading, and the writer never misses one.
bool TRecSampleBuffer::Append(int64_t time, double value) noexcept {
  for (;;) {
    const int f = m_fill.load(std::memory_order_seq_cst);
    TSide& side = m_sides[f];
    side.Busy.fetch_add(1, std::memory_order_seq_cst);
    if (m_fill.load(std::memory_order_seq_cst) != f) {
      side.Busy.fetch_sub(1, std::memory_order_release);
      continue;
    }
    const std::size_t slot = side.Count.fetch_add(1, std::memory_order_relaxed);
    if (slot < m_capacity) {
      side.Slots[slot] = TRecSample{time, value};
    } else {
      m_lost.fetch_add(1, std::memory_order_relaxed);
    }
    side.Busy.fetch_sub(1, std::memory_order_release);
    // Count hands out every slot number once, so one append per filling
    // says so.
    return slot + 1 == std::max<std::size_t>(m_capacity / 2, 1);
  }
}

std::span<const TRecSample> TRecSampleBuffer::Take() noexcept {
  const int f = m_fill.load(std::memory_order_relaxed);
  TSide& side = m_sides[f];
  if (side.Count.load(std::memory_order_relaxed) == 0) return {};
  // The other buffer was emptied by the previous Take.
  m_fill.store(1 - f, std::memory_order_seq_cst);
  while (side.Busy.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  // The acquire above (seq_cst includes it) made every finished append visible.
  const std::size_t n = std::min(side.Count.load(std::memory_order_relaxed), m_capacity);
  // Nobody appends here until the next Take switches back, so the span stays
  // valid until then.
  side.Count.store(0, std::memory_order_relaxed);
  return {side.Slots.get(), n};
}

uint64_t TRecSampleBuffer::TakeLost() noexcept { return m_lost.exchange(0, std::memory_order_relaxed); }

std::size_t TRecSampleBuffer::Pending() const noexcept {
  const std::size_t n = m_sides[0].Count.load(std::memory_order_relaxed) +
                        m_sides[1].Count.load(std::memory_order_relaxed);
  return std::min(n, 2 * m_capacity);
}

// --- line format ------------------------------------------------------------------

namespace {

std::size_t writeInt(char* out, int64_t v) {
  char tmp[24];
  std::size_t n = 0;
  // Through the unsigned magnitude, so the smallest value has one too.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  std::size_t len = 0;
  if (v < 0) out[len++] = '-';
  while (n > 0) out[len++] = tmp[--n];
  return len;
}

}  // namespace

std::size_t FormatSeconds(char* out, int64_t ms, char decimalSeparator) {
  // Hundredths of a second, rounded half away from zero: exact in integers,
  // where a division in doubles would round 0.415 down.
  const bool negative = ms < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  const uint64_t hundredths = magnitude / 10 + (magnitude % 10 >= 5 ? 1 : 0);
  std::size_t len = 0;
  if (negative && hundredths != 0) out[len++] = '-';
  len += writeInt(out + len, static_cast<int64_t>(hundredths / 100));
  out[len++] = decimalSeparator;
  out[len++] = static_cast<char>('0' + hundredths / 10 % 10);
  out[len++] = static_cast<char>('0' + hundredths % 10);
  return len;
}

std::size_t FormatSampleLine(char* out, int64_t lineNumber, const TRecSample& sample, const TRecFormat& format) {
  std::size_t len = 0;
  bool first = true;
  // With the csv layout every field ends with ';', else fields are parted
  // by one blank.
  auto startField = [&] {
    if (!first && !format.CsvFile) out[len++] = ' ';
    first = false;
  };
  auto endField = [&] {
    if (format.CsvFile) out[len++] = ';';
  };
  if (format.Ordinal) {
    startField();
    len += writeInt(out + len, lineNumber);
    endField();
  }
  if (format.Timestamp) {
    startField();
    len += FormatSeconds(out + len, sample.Time - format.TimeZero, format.DecimalSeparator);
    endField();
  }
  startField();
  std::size_t valueLen = FormatShortDecimal(out + len, sample.Value, format.DecimalSeparator);
  if (valueLen == 0) {
    bool ok = false;
    valueLen = static_cast<std::size_t>(RealToChars(sample.Value, out + len, ok));
    // The line's own separator, whatever the program's setting is just now.
    for (std::size_t i = len; i < len + valueLen; ++i)
      if (out[i] == '.' || out[i] == ',') out[i] = format.DecimalSeparator;
  }
  len += valueLen;
  endField();
  return len;
}

// A value w / 10^k with an integer w below 10^15 and k at most 4 is the
// nearest double to that decimal, which has at most 15 significant digits
// and lies at or above 10^-4: the general form with 15 digits writes exactly
// those digits, without an exponent. Here they come from integer arithmetic,
// several times faster than the general conversion; the recorder's lines are
// mostly such values, as devices send them.
std::size_t FormatShortDecimal(char* out, double value, char decimalSeparator) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  if (!(value > -1e15 && value < 1e15) || value == 0) return 0;
  for (int k = 0; k <= 4; ++k) {
    const double w = std::nearbyint(value * kScale[k]);
    if (!(w > -1e15 && w < 1e15) || w / kScale[k] != value) continue;
    const bool negative = w < 0;
    uint64_t digits = static_cast<uint64_t>(negative ? -w : w);
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + digits % 10);
      digits /= 10;
    } while (digits != 0);
    // At least one digit before the separator.
    while (n <= k) tmp[n++] = '0';
    // Trailing zeros of the fraction are not written.
    int skip = 0;
    while (skip < k && tmp[skip] == '0') ++skip;
    std::size_t len = 0;
    if (negative) out[len++] = '-';
    for (int i = n - 1; i >= k; --i) out[len++] = tmp[i];
    if (skip < k) {
      out[len++] = decimalSeparator;
      for (int i = k - 1; i >= skip; --i) out[len++] = tmp[i];
    }
    return len;
  }
  return 0;
}

// --- output file ------------------------------------------------------------------

std::string RecErrorReason(int err) {
  switch (err) {
    case 0:
      return {};
    case ENOENT:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Datei oder Verzeichnis fehlt"));
    case ENOTDIR:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Pfad führt durch eine Datei"));
    case EISDIR:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Name ist ein Verzeichnis"));
    case EACCES:
    case EPERM:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "keine Berechtigung"));
    case EROFS:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Datenträger schreibgeschützt"));
    case ENOSPC:
    case EDQUOT:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Datenträger voll"));
    case EFBIG:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Datei zu groß"));
    case ENAMETOOLONG:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Name zu lang"));
    case EIO:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Ein-/Ausgabefehler"));
    case ENXIO:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "kein Empfänger"));
    case EPIPE:
    case ECONNRESET:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Empfänger hat die Verbindung geschlossen"));
    case EMFILE:
    case ENFILE:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "zu viele offene Dateien"));
    case EEXIST:
      return recText(QT_TRANSLATE_NOOP("uFileRecCore", "Name schon vergeben"));
    default:
      return std::strerror(err);
  }
}

TRecOutFile::TRecOutFile() : m_chunk(new char[kChunk]) {}

TRecOutFile::~TRecOutFile() { Close(); }

bool TRecOutFile::Create(const std::string& name) { return open(name, O_WRONLY | O_CREAT | O_TRUNC); }

bool TRecOutFile::Append(const std::string& name) { return open(name, O_WRONLY | O_APPEND); }

bool TRecOutFile::AppendOrCreate(const std::string& name) { return open(name, O_WRONLY | O_CREAT | O_APPEND); }

int64_t TRecOutFile::Size() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size) + static_cast<int64_t>(m_used);
}

bool TRecOutFile::open(const std::string& name, int flags) {
  Close();
  m_errno = 0;
  m_reason.clear();
  int fd = -1;
  // Not blocking while opening: a named pipe without a reader would hold up
  // the GUI thread until one came; it fails at once instead.
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    fail(errno);
    return false;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  m_fd = fd;
  m_used = 0;
  if (flags & O_APPEND) startOnNewLine();
  return true;
}

// An earlier write that failed where the line could not be cut back (or
// another program) may have left the file in the middle of a line: the next
// line starts on a line of its own, ended the way the file's lines end.
void TRecOutFile::startOnNewLine() {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  // Read through a descriptor of its own: the one for writing may not read.
  // Only a regular file is opened again, a pipe would gain a reader.
  const int rd = ::open(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (rd < 0) return;
  char tail[4096];
  const off_t want = std::min<off_t>(st.st_size, static_cast<off_t>(sizeof tail));
  const ssize_t got = ::pread(rd, tail, static_cast<std::size_t>(want), st.st_size - want);
  ::close(rd);
  if (got <= 0) return;
  const std::size_t n = static_cast<std::size_t>(got);
  if (tail[n - 1] == '\n') return;
  // Cut between CR and LF: the LF completes the line.
  if (tail[n - 1] == '\r') {
    put("\n", 1);
    return;
  }
  std::size_t lf = n;
  while (lf > 0 && tail[lf - 1] != '\n') --lf;
  // lf is one past the file's last line end, 0 when the tail holds none.
  const bool bareLf = lf > 0 && (lf < 2 || tail[lf - 2] != '\r');
  if (bareLf) {
    put("\n", 1);
  } else {
    put("\r\n", 2);
  }
}

void TRecOutFile::fail(int err) {
  m_errno = err;
  m_reason = RecErrorReason(err);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_used = 0;
}

// The chunk starts at the beginning of a line; of the `sent` bytes that got
// out, the part after the last line end is a broken line. In a regular file
// it is cut off again, so that no cut value (12,5 that became 12) passes
// for a whole one; elsewhere the next open starts on a new line.
void TRecOutFile::cutBrokenLine(std::size_t sent) {
  std::size_t whole = sent;
  while (whole > 0 && m_chunk[whole - 1] != '\n') --whole;
  const std::size_t broken = sent - whole;
  if (broken == 0) return;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(broken)) return;
  while (::ftruncate(m_fd, st.st_size - static_cast<off_t>(broken)) != 0 && errno == EINTR) {
  }
}

bool TRecOutFile::flush() {
  std::size_t done = 0;
  m_sent = 0;
  while (done < m_used) {
    const ssize_t n = ::write(m_fd, m_chunk.get() + done, m_used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      m_sent = done;
      cutBrokenLine(done);
      fail(err);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  m_used = 0;
  return true;
}

bool TRecOutFile::put(const char* data, std::size_t size) {
  while (size > 0) {
    if (m_used == kChunk && !flush()) return false;
    const std::size_t n = std::min(size, kChunk - m_used);
    std::memcpy(m_chunk.get() + m_used, data, n);
    m_used += n;
    data += n;
    size -= n;
  }
  return true;
}

bool TRecOutFile::WriteLine(std::string_view text) {
  if (!IsOpen()) return false;
  return put(text.data(), text.size()) && put("\r\n", 2) && flush();
}

bool TRecOutFile::WriteSamples(std::span<const TRecSample> samples, const TRecFormat& format, int64_t& lineNumber,
                               std::size_t* written) {
  const int64_t first = lineNumber;
  std::size_t done = 0;
  // Sample lines in the chunk, and where the first of them begins.
  std::size_t inChunk = 0;
  std::size_t from = m_used;
  auto flushLines = [&] {
    if (flush()) {
      done += inChunk;
    } else {
      for (std::size_t i = from; i < m_sent; ++i)
        if (m_chunk[i] == '\n') ++done;
      lineNumber = first + static_cast<int64_t>(samples.size());
      if (written) *written = done;
      return false;
    }
    inChunk = 0;
    from = 0;
    return true;
  };
  if (!IsOpen()) {
    lineNumber = first + static_cast<int64_t>(samples.size());
    if (written) *written = 0;
    return false;
  }
  for (const TRecSample& s : samples) {
    if (kChunk - m_used < kMaxSampleLine + 2 && !flushLines()) return false;
    ++lineNumber;
    char* line = m_chunk.get() + m_used;
    std::size_t len = FormatSampleLine(line, lineNumber, s, format);
    line[len++] = '\r';
    line[len++] = '\n';
    m_used += len;
    ++inChunk;
  }
  if (!flushLines()) return false;
  if (written) *written = done;
  return true;
}

bool TRecOutFile::StillThere() {
  if (!IsOpen()) return false;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) {
    fail(errno);
    return false;
  }
  if (st.st_nlink == 0) {
    fail(ENOENT);
    m_reason = recText(QT_TRANSLATE_NOOP("uFileRecCore", "Datei wurde gelöscht"));
    return false;
  }
  return true;
}

bool TRecOutFile::Close() {
  if (m_fd < 0) return true;
  const bool flushed = m_used == 0 || flush();
  if (m_fd < 0) return false;
  const int rc = ::close(m_fd);
  m_fd = -1;
  m_used = 0;
  if (rc != 0 && errno != EINTR) {
    m_errno = errno;
    m_reason = RecErrorReason(errno);
    return false;
  }
  return flushed;
}

// --- keeping an earlier recording ------------------------------------------------

namespace {

// Renames without ever replacing a file that exists under the new name.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system that cannot say "not over another file": a second name,
  // then the first one goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

TRecKeepResult KeepEarlierRecording(const std::string& name) {
  TRecKeepResult result;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return result;
  char stamp[32];
  std::tm local{};
  const time_t mtime = st.st_mtim.tv_sec;
  ::localtime_r(&mtime, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  // The time goes before the extension, so the kept file opens as the
  // recording did.
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot <= base) dot = name.size();
  const std::string stem = name.substr(0, dot);
  const std::string ext = name.substr(dot);
  for (int n = 1; n <= 1000; ++n) {
    std::string candidate = stem + "." + stamp;
    if (n > 1) candidate += "-" + std::to_string(n);
    candidate += ext;
    const int err = renameNoReplace(name, candidate);
    if (err == 0) {
      result.Moved = true;
      result.KeptAs = candidate;
      return result;
    }
    if (err != EEXIST) {
      result.Errno = err;
      return result;
    }
  }
  result.Errno = EEXIST;
  return result;
}

// --- orphaned writers --------------------------------------------------------------

namespace {

struct TOrphanList {
  std::mutex Mutex;
  std::vector<std::pair<const void*, TRecOrphan>> Entries;
  std::function<void()> Hook;
};

// Never destroyed: a writer left to itself may end while the process runs
// its exit handlers.
TOrphanList& orphans() {
  static auto* list = new TOrphanList;
  return *list;
}

int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::vector<TRecOrphan> RecOrphans() {
  TOrphanList& list = orphans();
  std::scoped_lock lock(list.Mutex);
  std::vector<TRecOrphan> out;
  for (const auto& e : list.Entries) out.push_back(e.second);
  return out;
}

void SetRecOrphanHook(std::function<void()> hook) {
  TOrphanList& list = orphans();
  std::scoped_lock lock(list.Mutex);
  list.Hook = std::move(hook);
}

// --- writing pool -------------------------------------------------------------------

// A recorder's work as the pool sees it.
struct TRecPoolJob : std::enable_shared_from_this<TRecPoolJob> {
  virtual ~TRecPoolJob() = default;
  // Carries out some of the work that waits; true when more waits, and the
  // job goes to the back of the line so the others get their turn.
  virtual bool RunSlice() = 0;

  // Guarded by the pool's mutex: the place in the line, and the reference
  // that keeps the job alive while it waits there.
  TRecPoolJob* NextReady = nullptr;
  std::shared_ptr<TRecPoolJob> Hold;
};

namespace {

// The threads every recorder shares. A recorder's work (its requests and
// batches) is taken by one thread at a time, so its lines keep their order;
// different recorders are written side by side.
//
// A thread that has been inside one recorder's work for kHungAfterMs no longer
// counts as one of the pool's: the disk it writes to does not answer (a
// network share whose server went away, a pipe nobody reads). The next call
// from the GUI thread that finds work waiting and no thread free starts
// another in its place, so recorders on disks that answer keep Size()
// threads. A hung thread that comes back to a full pool ends. There are never
// more than kMaxThreads: past that, the others' work waits in line, with the
// recorders' bounded waits and loss counts as for a slow disk.
//
// Threads are made on first use and end once the last recorder has gone and
// no work waits. Recorders made after that get threads made anew, started by
// the thread that asks for them: none from before is used again, even one
// still on its way out or hung in the system. Threads are detached: one stuck
// in the system can be neither joined nor stopped, and must not hold up the
// end of the process.
//
// Threads: Enqueue on any thread (it allocates nothing and never starts a
// thread); Grow, AddUser and RemoveUser on the GUI thread. m_mutex guards the
// line, the counts and the slots.
class TRecPool {
 public:
  static constexpr int kMaxThreads = 16;
  static constexpr int64_t kHungAfterMs = 1000;

  TRecPool() : m_size(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u))) {}

  int Size() const { return m_size; }

  int Threads() {
    std::scoped_lock lock(m_mutex);
    return m_threads + m_oldThreads;
  }

  // The first recorder after none sends the threads from before away.
  void AddUser() {
    std::scoped_lock lock(m_mutex);
    if (m_users++ != 0) return;
    ++m_generation;
    m_oldThreads += m_threads;
    m_threads = 0;
    m_idle = 0;
    m_workCv.notify_all();
  }

  // Threads with nothing to do end once no recorder is left.
  void RemoveUser() {
    std::scoped_lock lock(m_mutex);
    if (--m_users == 0) m_workCv.notify_all();
  }

  void Enqueue(TRecPoolJob& job) noexcept {
    std::scoped_lock lock(m_mutex);
    job.Hold = job.shared_from_this();
    link(job);
    if (m_idle > 0) m_workCv.notify_one();
  }

  // Starts threads while work waits that no free thread will take, up to
  // the pool's size in threads that are not hung.
  void Grow() {
    std::unique_lock lock(m_mutex);
    while (m_queued > m_idle && m_threads + m_oldThreads < kMaxThreads && live() < m_size) {
      int slot = 0;
      while (m_slots[slot].InUse) ++slot;
      const uint64_t generation = m_generation;
      m_slots[slot] = TSlot{true, 0, generation};
      ++m_threads;
      ++m_idle;
      try {
        std::thread([this, slot, generation] { work(slot, generation); }).detach();
      } catch (const std::system_error&) {
        m_slots[slot].InUse = false;
        --m_threads;
        --m_idle;
        // No thread to be had and none to wait for: the work is done here,
        // unbounded, as it would be without a pool at all.
        if (m_threads == 0) runHere(lock);
        return;
      }
    }
  }

 private:
  struct TSlot {
    bool InUse = false;
    // Steady milliseconds since the thread is in its present slice; 0 while
    // it waits for work.
    int64_t BusySince = 0;
    uint64_t Generation = 0;
  };

  static int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Threads of the present generation that are not hung.
  int live() const {
    const int64_t now = nowMs();
    int n = 0;
    for (const TSlot& s : m_slots)
      if (s.InUse && s.Generation == m_generation && (s.BusySince == 0 || now - s.BusySince < kHungAfterMs)) ++n;
    return n;
  }

  void link(TRecPoolJob& job) {
    job.NextReady = nullptr;
    if (m_last) {
      m_last->NextReady = &job;
    } else {
      m_first = &job;
    }
    m_last = &job;
    ++m_queued;
  }

  std::shared_ptr<TRecPoolJob> unlinkFirst() {
    TRecPoolJob* job = m_first;
    m_first = job->NextReady;
    if (!m_first) m_last = nullptr;
    job->NextReady = nullptr;
    --m_queued;
    return std::move(job->Hold);
  }

  // One slice of `job`, run without the lock; it goes back in line when it
  // has more to do. The last reference may go here: the job's file is closed
  // by then, and it is let go without the lock all the same.
  void runSlice(std::unique_lock<std::mutex>& lock, std::shared_ptr<TRecPoolJob> job) {
    lock.unlock();
    const bool again = job->RunSlice();
    if (!again) job.reset();
    lock.lock();
    if (again) {
      TRecPoolJob& j = *job;
      j.Hold = std::move(job);
      link(j);
      // The thread that ran it may be about to end.
      if (m_idle > 0) m_workCv.notify_one();
    }
  }

  void runHere(std::unique_lock<std::mutex>& lock) {
    while (m_first) runSlice(lock, unlinkFirst());
  }

  void work(int slot, uint64_t generation) {
    // A pipe whose reader went, or a file over the size limit, makes the
    // system signal the writing thread, which would end the process; blocked
    // here, the write fails with its error instead and is reported like any
    // other.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGPIPE);
    sigaddset(&mask, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    pthread_setname_np(pthread_self(), "recorder-write");
    std::unique_lock lock(m_mutex);
    // Counted idle from its start; AddUser forgets the idle ones it sends
    // away.
    for (;;) {
      m_workCv.wait(lock, [&] { return generation != m_generation || m_first != nullptr || m_users == 0; });
      if (generation != m_generation) break;
      --m_idle;
      if (!m_first) break;
      m_slots[slot].BusySince = nowMs();
      runSlice(lock, unlinkFirst());
      m_slots[slot].BusySince = 0;
      // Sent away meanwhile, or back from a hang to a full pool.
      if (generation != m_generation || live() > m_size) break;
      ++m_idle;
    }
    if (generation == m_generation) {
      --m_threads;
    } else {
      --m_oldThreads;
    }
    m_slots[slot].InUse = false;
  }

  const int m_size;
  std::mutex m_mutex;
  std::condition_variable m_workCv;
  TRecPoolJob* m_first = nullptr;
  TRecPoolJob* m_last = nullptr;
  int m_queued = 0;
  // Threads of the present generation, and those sent away that have not
  // ended yet.
  int m_threads = 0;
  int m_oldThreads = 0;
  uint64_t m_generation = 0;
  // Threads waiting for work, or just started and about to take some.
  int m_idle = 0;
  int m_users = 0;
  TSlot m_slots[kMaxThreads];
};

// Never destroyed: a thread left hanging in the system may come back while
// the process runs its exit handlers.
TRecPool& pool() {
  static auto* p = new TRecPool;
  return *p;
}

}  // namespace

int RecWritingPoolSize() { return pool().Size(); }
int RecWritingThreads() { return pool().Threads(); }

// --- writer -------------------------------------------------------------------------

struct TRecWriter::TCore final : TRecPoolJob {
  explicit TCore(std::shared_ptr<TRecSampleBuffer> samples, std::function<void()> onReport)
      : Samples(std::move(samples)), OnReport(std::move(onReport)) {}

  struct TRequest {
    enum class TKind { Open, Close } Kind;
    TRecOpenRequest Open;
    int64_t Now = 0;
    TRecFormat Format;
  };

  // Steps a slice takes at most: a recorder that always has work does not
  // keep its thread from the others.
  static constexpr int kSliceSteps = 4;

  bool RunSlice() override;
  // Under Mutex, once work was added: true when the job is to go into the
  // pool's line, being neither there nor on a thread, nor ended.
  bool claim();
  // Puts a job that claim said so for into the line; without Mutex.
  void schedule(bool claimed) noexcept {
    if (claimed) pool().Enqueue(*this);
  }
  void doOpen(const TRecOpenRequest& request);
  void doClose(int64_t now, const TRecFormat& format);
  void writeBatch(const TRecFormat& format);
  // Numbering and time for the file just opened; `fresh` when it is empty.
  void startNumbering(bool fresh, uint64_t usedNumbers);
  bool roomMayHaveReturned() const;
  bool resume();
  void resumed();
  void unwritten(std::size_t count);
  // `failure` names the file (%1) and what went wrong, then the reason (%2).
  void fail(const char* failure, const std::string& name);
  void report();
  void ended();

  const std::shared_ptr<TRecSampleBuffer> Samples;

  // Guards OnReport alone: Retire clears it while a report may be on its way.
  std::mutex ReportMutex;
  std::function<void()> OnReport;

  mutable std::mutex Mutex;
  std::condition_variable IdleCv;
  std::deque<TRequest> Requests;
  bool WakeFlag = false;
  // In the pool's line or on one of its threads; only one thread at a time
  // carries out a recorder's work.
  bool Scheduled = false;
  bool Busy = false;
  bool Stop = false;
  bool Ended = false;
  int64_t BusySteady = 0;
  int64_t BusyWall = 0;
  TRecFormat Format;
  TRecWriterState State;

  // Guarded by the orphan list's mutex.
  bool Orphaned = false;
  bool EndedForList = false;

  // The work's own, touched by one pool thread at a time.
  TRecOutFile Out;
  bool InSession = false;
  bool Failed = false;
  // The last failure was a lack of room: the next batch tries again.
  bool WaitingForRoom = false;
  // This connection's numbering and time have been decided (its file was
  // opened once).
  bool Numbered = false;
  TRecOpenRequest Request;
  std::string Name;
  std::string ShownName;
  std::string LastName;
  int64_t LineNumber = 0;
  int64_t Elapsed = 0;
  int64_t TimeZero = 0;
  uint64_t Unwritten = 0;
  std::atomic<int64_t> Lines{0};
};

bool TRecWriter::TCore::claim() {
  if (Scheduled || Ended) return false;
  Scheduled = true;
  return true;
}

TRecWriter::TRecWriter(std::shared_ptr<TRecSampleBuffer> samples, std::function<void()> onReport)
    : m_core(std::make_shared<TCore>(std::move(samples), std::move(onReport))) {
  pool().AddUser();
}

TRecWriter::~TRecWriter() { Retire(kRetireWait, {}); }

bool TRecWriter::Retire(std::chrono::milliseconds wait, std::string label) {
  if (m_retired) return m_retiredInTime;
  m_retired = true;
  TCore& c = *m_core;
  bool claimed = false;
  {
    std::scoped_lock lock(c.Mutex);
    c.Stop = true;
    claimed = c.claim();
  }
  c.schedule(claimed);
  pool().Grow();
  pool().RemoveUser();
  bool ended = false;
  {
    std::unique_lock lock(c.Mutex);
    ended = c.IdleCv.wait_for(lock, wait, [&c] { return c.Ended; });
  }
  if (!ended) {
    int64_t since = 0;
    {
      std::scoped_lock lock(c.Mutex);
      since = c.Busy ? c.BusyWall : wallMs();
    }
    {
      std::scoped_lock lock(c.ReportMutex);
      c.OnReport = {};
    }
    TOrphanList& list = orphans();
    std::scoped_lock lock(list.Mutex);
    if (!c.EndedForList) {
      c.Orphaned = true;
      list.Entries.emplace_back(&c, TRecOrphan{std::move(label), since});
      if (list.Hook) list.Hook();
      return m_retiredInTime = false;
    }
  }
  // Ended, or about to: what is left of its work takes no time.
  return m_retiredInTime = true;
}

void TRecWriter::Open(TRecOpenRequest request) {
  bool claimed = false;
  {
    std::scoped_lock lock(m_core->Mutex);
    m_core->Format = request.Format;
    TCore::TRequest r{TCore::TRequest::TKind::Open, std::move(request), 0, {}};
    m_core->Requests.push_back(std::move(r));
    claimed = m_core->claim();
  }
  m_core->schedule(claimed);
  pool().Grow();
}

void TRecWriter::Close(int64_t now, const TRecFormat& format) {
  bool claimed = false;
  {
    std::scoped_lock lock(m_core->Mutex);
    m_core->Format = format;
    m_core->Requests.push_back(TCore::TRequest{TCore::TRequest::TKind::Close, {}, now, format});
    claimed = m_core->claim();
  }
  m_core->schedule(claimed);
  pool().Grow();
}

void TRecWriter::Cycle(const TRecFormat& format) {
  bool claimed = false;
  {
    std::scoped_lock lock(m_core->Mutex);
    m_core->Format = format;
    m_core->WakeFlag = true;
    claimed = m_core->claim();
  }
  m_core->schedule(claimed);
  pool().Grow();
}

void TRecWriter::Wake() noexcept {
  bool claimed = false;
  {
    std::scoped_lock lock(m_core->Mutex);
    m_core->WakeFlag = true;
    claimed = m_core->claim();
  }
  m_core->schedule(claimed);
}

TRecWriterState TRecWriter::State() const {
  std::scoped_lock lock(m_core->Mutex);
  return m_core->State;
}

int64_t TRecWriter::LinesWritten() const { return m_core->Lines.load(std::memory_order_acquire); }

bool TRecWriter::WaitIdle(std::chrono::milliseconds timeout) {
  TCore& c = *m_core;
  std::unique_lock lock(c.Mutex);
  return c.IdleCv.wait_for(lock, timeout, [&c] { return c.Requests.empty() && !c.Busy && !c.WakeFlag; });
}

std::chrono::milliseconds TRecWriter::BusyFor() const {
  std::scoped_lock lock(m_core->Mutex);
  if (!m_core->Busy) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(steadyMs() - m_core->BusySteady);
}

int64_t TRecWriter::BusySince() const {
  std::scoped_lock lock(m_core->Mutex);
  return m_core->Busy ? m_core->BusyWall : 0;
}

// Requests before batches: a batch woken before an open is written after
// its header, and a close writes the rest itself. The end comes once every
// request made before it has been carried out.
bool TRecWriter::TCore::RunSlice() {
  std::unique_lock lock(Mutex);
  for (int step = 0; step < kSliceSteps; ++step) {
    if (!Requests.empty()) {
      TRequest r = std::move(Requests.front());
      Requests.pop_front();
      Busy = true;
      BusySteady = steadyMs();
      BusyWall = wallMs();
      lock.unlock();
      if (r.Kind == TRequest::TKind::Open) {
        doOpen(r.Open);
      } else {
        doClose(r.Now, r.Format);
      }
      lock.lock();
    } else if (WakeFlag) {
      WakeFlag = false;
      const TRecFormat format = Format;
      Busy = true;
      BusySteady = steadyMs();
      BusyWall = wallMs();
      lock.unlock();
      writeBatch(format);
      lock.lock();
    } else if (Stop) {
      Busy = true;
      BusySteady = steadyMs();
      BusyWall = wallMs();
      lock.unlock();
      Out.Close();
      ended();
      return false;
    } else {
      Scheduled = false;
      return false;
    }
    Busy = false;
    if (Requests.empty() && !WakeFlag) IdleCv.notify_all();
  }
  if (Requests.empty() && !WakeFlag && !Stop) {
    Scheduled = false;
    return false;
  }
  return true;
}

void TRecWriter::TCore::ended() {
  {
    std::scoped_lock lock(Mutex);
    Busy = false;
    Ended = true;
    IdleCv.notify_all();
  }
  TOrphanList& list = orphans();
  std::scoped_lock lock(list.Mutex);
  EndedForList = true;
  if (!Orphaned) return;
  std::erase_if(list.Entries, [this](const auto& e) { return e.first == this; });
  if (list.Hook) list.Hook();
}

void TRecWriter::TCore::doOpen(const TRecOpenRequest& request) {
  Out.Close();
  InSession = true;
  Failed = false;
  WaitingForRoom = false;
  Numbered = false;
  Request = request;
  Unwritten = 0;
  Name = request.Name;
  ShownName = request.ShownName;
  {
    std::scoped_lock lock(Mutex);
    ++State.Opens;
    State.Failure.clear();
    State.Reason.clear();
    State.Errno = 0;
    State.OverwriteFailed = false;
    State.Unwritten = 0;
    State.Open = false;
  }
  bool fresh = true;
  bool overwrite = request.Overwrite;
  if (overwrite && request.KeepEarlier) {
    const TRecKeepResult kept = KeepEarlierRecording(request.Name);
    if (kept.Moved || kept.Errno != 0) {
      std::scoped_lock lock(Mutex);
      State.KeptAs = kept.KeptAs;
      State.KeepFailure = RecErrorReason(kept.Errno);
      ++State.Keeps;
    }
    // What cannot be moved is not cut either: the values go after it.
    if (kept.Errno != 0) overwrite = false;
  }
  if (overwrite) {
    if (!Out.Create(request.Name)) {
      {
        std::scoped_lock lock(Mutex);
        State.OverwriteFailed = true;
      }
      fail(QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht angelegt werden: %2"), request.Name);
      return;
    }
  } else {
    // Never cut a file that holds values: another recording may be in it.
    struct stat st {};
    const bool existed = ::stat(request.Name.c_str(), &st) == 0;
    if (!Out.AppendOrCreate(request.Name)) {
      if (request.Overwrite) {
        std::scoped_lock lock(Mutex);
        State.OverwriteFailed = true;
      }
      fail(existed ? QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht zum Anhängen geöffnet werden: %2")
                   : QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht angelegt werden: %2"),
           request.Name);
      return;
    }
    fresh = Out.Size() == 0;
  }
  startNumbering(fresh, 0);
  if (fresh && request.SepLine && !Out.WriteLine("sep=;")) {
    fail(QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht geschrieben werden: %2"), request.Name);
    return;
  }
  if (!Out.WriteLine(request.Header)) {
    fail(QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht geschrieben werden: %2"), request.Name);
    return;
  }
  {
    std::scoped_lock lock(Mutex);
    State.Open = true;
    State.LineNumber = LineNumber;
    State.Elapsed = Elapsed;
    State.TimeZero = TimeZero;
  }
  report();
}

// Numbering and time run on only where this recorder's last connection
// left off; any other file starts again at line 1 and time 0. A file first
// opened late in its connection (the disk had no room) starts after the
// numbers its lost values used up.
void TRecWriter::TCore::startNumbering(bool fresh, uint64_t usedNumbers) {
  if (fresh || Request.Name != LastName || Request.Overwrite) {
    LineNumber = static_cast<int64_t>(usedNumbers);
    Elapsed = 0;
    TimeZero = Request.Now;
  } else {
    TimeZero = Request.Now - Elapsed;
  }
  LastName = Request.Name;
  Numbered = true;
  Lines.store(LineNumber, std::memory_order_release);
}

namespace {

bool noRoom(int err) { return err == ENOSPC || err == EDQUOT; }

}  // namespace

// Only a file system that shows a free block (and a free inode, where a new
// file is needed and it counts them) is worth another try; one that cannot
// tell is tried. Root may write into the blocks kept back for it.
bool TRecWriter::TCore::roomMayHaveReturned() const {
  struct statvfs vfs {};
  bool exists = true;
  if (::statvfs(Name.c_str(), &vfs) != 0) {
    exists = false;
    const std::size_t slash = Name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : Name.substr(0, slash);
    if (::statvfs(dir.c_str(), &vfs) != 0) return true;
  }
  const bool root = ::geteuid() == 0;
  if (vfs.f_blocks != 0 && (root ? vfs.f_bfree : vfs.f_bavail) == 0) return false;
  if (!exists && vfs.f_files != 0 && (root ? vfs.f_ffree : vfs.f_favail) == 0) return false;
  return true;
}

// The file as after a reconnect: appended to (a missing one is made), on a
// new line, with a header of its own. A failure here is not reported; the
// caller decides whether it is news.
bool TRecWriter::TCore::resume() {
  if (!Out.AppendOrCreate(Name)) return false;
  const bool fresh = Out.Size() == 0;
  if (!Numbered) startNumbering(fresh, Unwritten);
  if (fresh && Request.SepLine && !Out.WriteLine("sep=;")) return false;
  return Out.WriteLine(Request.MakeHeader ? Request.MakeHeader() : Request.Header);
}

void TRecWriter::TCore::resumed() {
  Failed = false;
  WaitingForRoom = false;
  {
    std::scoped_lock lock(Mutex);
    State.Open = true;
    // The file now holds this connection's values, as a successful
    // overwrite would have made it.
    State.OverwriteFailed = false;
    State.Resumed = true;
    State.ResumedAt = wallMs();
    ++State.Resumes;
    State.LineNumber = LineNumber;
    State.Elapsed = Elapsed;
    State.TimeZero = TimeZero;
  }
  report();
}

void TRecWriter::TCore::doClose(int64_t now, const TRecFormat& format) {
  if (!InSession) return;
  writeBatch(format);
  std::string closeFailure;
  if (Out.IsOpen()) {
    Elapsed = now - TimeZero;
    // Every line was handed to the system in its batch; a complaint on
    // closing changes nothing for them, it is only worth a note.
    if (!Out.Close()) closeFailure = Out.LastReason();
  }
  InSession = false;
  {
    std::scoped_lock lock(Mutex);
    State.Open = false;
    State.LineNumber = LineNumber;
    State.Elapsed = Elapsed;
    State.Unwritten = Unwritten;
    State.CloseFailure = closeFailure;
  }
  report();
}

void TRecWriter::TCore::unwritten(std::size_t count) {
  Unwritten += count;
  std::scoped_lock lock(Mutex);
  State.Unwritten = Unwritten;
  State.UnwrittenTotal += count;
}

void TRecWriter::TCore::writeBatch(const TRecFormat& format) {
  if (!InSession) return;
  const std::span<const TRecSample> samples = Samples->Take();
  if (samples.empty()) return;
  bool resuming = false;
  if (Failed && WaitingForRoom && roomMayHaveReturned()) {
    resuming = resume();
    if (!resuming && !noRoom(Out.LastErrno())) {
      // Room came back, but the file now fails for another reason: that
      // is news.
      WaitingForRoom = false;
      fail(QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht geschrieben werden: %2"), Name);
    }
  }
  if (!resuming && (Failed || !Out.IsOpen())) {
    // The failure has been reported once; the values are counted, not
    // reported again on every batch. Their numbers are used up all the same.
    LineNumber += static_cast<int64_t>(samples.size());
    Lines.store(LineNumber, std::memory_order_release);
    unwritten(samples.size());
    return;
  }
  if (!resuming && !Out.StillThere()) {
    LineNumber += static_cast<int64_t>(samples.size());
    Lines.store(LineNumber, std::memory_order_release);
    unwritten(samples.size());
    fail(QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" ist nicht mehr vorhanden: %2"), Name);
    return;
  }
  TRecFormat f = format;
  f.TimeZero = TimeZero;
  std::size_t written = 0;
  const bool ok = Out.WriteSamples(samples, f, LineNumber, &written);
  Lines.store(LineNumber, std::memory_order_release);
  if (!ok) {
    unwritten(samples.size() - written);
    // A try that runs out of room again belongs to the failure already
    // shown; what it wrote stays, in whole lines.
    if (resuming && noRoom(Out.LastErrno())) return;
    fail(QT_TRANSLATE_NOOP("uFileRecCore", "Datei \"%1\" kann nicht geschrieben werden: %2"), Name);
    return;
  }
  if (resuming) resumed();
}

void TRecWriter::TCore::fail(const char* failure, const std::string& name) {
  Failed = true;
  WaitingForRoom = noRoom(Out.LastErrno());
  {
    std::scoped_lock lock(Mutex);
    State.Reason = Out.LastReason();
    State.Errno = Out.LastErrno();
    State.Failure = RecFill(recText(failure), {name, State.Reason});
    State.Unwritten = Unwritten;
    State.LineNumber = LineNumber;
    State.Open = false;
    ++State.Failures;
    State.Resumed = false;
    State.FailedAt = wallMs();
    State.FailedShownName = ShownName;
  }
  report();
}

void TRecWriter::TCore::report() {
  {
    std::scoped_lock lock(Mutex);
    ++State.Generation;
  }
  std::scoped_lock lock(ReportMutex);
  if (OnReport) OnReport();
}
