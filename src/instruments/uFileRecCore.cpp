#include "uFileRecCore.h"

#include "protocol/uConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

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
      return "Datei oder Verzeichnis fehlt";
    case ENOTDIR:
      return "Pfad führt durch eine Datei";
    case EISDIR:
      return "Name ist ein Verzeichnis";
    case EACCES:
    case EPERM:
      return "keine Berechtigung";
    case EROFS:
      return "Datenträger schreibgeschützt";
    case ENOSPC:
    case EDQUOT:
      return "Datenträger voll";
    case EFBIG:
      return "Datei zu groß";
    case ENAMETOOLONG:
      return "Name zu lang";
    case EIO:
      return "Ein-/Ausgabefehler";
    case ENXIO:
      return "kein Empfänger";
    case EMFILE:
    case ENFILE:
      return "zu viele offene Dateien";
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
  return true;
}

void TRecOutFile::fail(int err) {
  m_errno = err;
  m_reason = RecErrorReason(err);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_used = 0;
}

bool TRecOutFile::flush() {
  std::size_t done = 0;
  while (done < m_used) {
    const ssize_t n = ::write(m_fd, m_chunk.get() + done, m_used - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    if (n == 0) {
      fail(EIO);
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

bool TRecOutFile::WriteSamples(std::span<const TRecSample> samples, const TRecFormat& format, int64_t& lineNumber) {
  if (!IsOpen()) return false;
  for (const TRecSample& s : samples) {
    if (kChunk - m_used < kMaxSampleLine + 2 && !flush()) return false;
    ++lineNumber;
    char* line = m_chunk.get() + m_used;
    std::size_t len = FormatSampleLine(line, lineNumber, s, format);
    line[len++] = '\r';
    line[len++] = '\n';
    m_used += len;
  }
  return flush();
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
    m_reason = "Datei wurde gelöscht";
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

// --- writing thread -----------------------------------------------------------------

TRecWriter::TRecWriter(TRecSampleBuffer& samples, std::function<void()> onReport)
    : m_samples(samples), m_onReport(std::move(onReport)), m_thread([this] { run(); }) {}

TRecWriter::~TRecWriter() {
  {
    std::scoped_lock lock(m_mutex);
    m_stop = true;
  }
  m_wakeCv.notify_one();
  m_thread.join();
}

void TRecWriter::Open(TRecOpenRequest request) {
  {
    std::scoped_lock lock(m_mutex);
    m_format = request.Format;
    TRequest r{TRequest::TKind::Open, std::move(request), 0, {}};
    m_requests.push_back(std::move(r));
  }
  m_wakeCv.notify_one();
}

void TRecWriter::Close(int64_t now, const TRecFormat& format) {
  {
    std::scoped_lock lock(m_mutex);
    m_format = format;
    m_requests.push_back(TRequest{TRequest::TKind::Close, {}, now, format});
  }
  m_wakeCv.notify_one();
}

void TRecWriter::Cycle(const TRecFormat& format) {
  {
    std::scoped_lock lock(m_mutex);
    m_format = format;
    m_wake = true;
  }
  m_wakeCv.notify_one();
}

void TRecWriter::Wake() noexcept {
  {
    std::scoped_lock lock(m_mutex);
    m_wake = true;
  }
  m_wakeCv.notify_one();
}

TRecWriterState TRecWriter::State() const {
  std::scoped_lock lock(m_mutex);
  return m_state;
}

bool TRecWriter::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  return m_idleCv.wait_for(lock, timeout, [this] { return m_requests.empty() && !m_busy && !m_wake; });
}

// Requests before batches: a batch woken before an open is written after
// its header, and a close writes the rest itself.
void TRecWriter::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wakeCv.wait(lock, [this] { return m_stop || m_wake || !m_requests.empty(); });
    if (!m_requests.empty()) {
      TRequest r = std::move(m_requests.front());
      m_requests.pop_front();
      m_busy = true;
      lock.unlock();
      if (r.Kind == TRequest::TKind::Open) {
        doOpen(r.Open);
      } else {
        doClose(r.Now, r.Format);
      }
      lock.lock();
    } else if (m_wake) {
      m_wake = false;
      const TRecFormat format = m_format;
      m_busy = true;
      lock.unlock();
      writeBatch(format);
      lock.lock();
    } else {
      break;
    }
    m_busy = false;
    if (m_requests.empty() && !m_wake) m_idleCv.notify_all();
  }
  lock.unlock();
  m_out.Close();
}

void TRecWriter::doOpen(const TRecOpenRequest& request) {
  m_out.Close();
  m_inSession = true;
  m_failed = false;
  m_unwritten = 0;
  m_name = request.Name;
  {
    std::scoped_lock lock(m_mutex);
    ++m_state.Opens;
    m_state.Failure.clear();
    m_state.Reason.clear();
    m_state.Errno = 0;
    m_state.OverwriteFailed = false;
    m_state.Unwritten = 0;
    m_state.Open = false;
  }
  bool fresh = true;
  if (request.Overwrite) {
    if (!m_out.Create(request.Name)) {
      {
        std::scoped_lock lock(m_mutex);
        m_state.OverwriteFailed = true;
      }
      fail("kann nicht angelegt werden", request.Name);
      return;
    }
  } else {
    // Never cut a file that holds values: another recording may be in it.
    struct stat st {};
    const bool existed = ::stat(request.Name.c_str(), &st) == 0;
    if (!m_out.AppendOrCreate(request.Name)) {
      fail(existed ? "kann nicht zum Anhängen geöffnet werden" : "kann nicht angelegt werden", request.Name);
      return;
    }
    fresh = m_out.Size() == 0;
  }
  // Numbering and time run on only where this recorder's last connection
  // left off; any other file starts again at line 1 and time 0.
  if (fresh || request.Name != m_lastName) {
    m_lineNumber = 0;
    m_elapsed = 0;
    m_timeZero = request.Now;
  } else {
    m_timeZero = request.Now - m_elapsed;
  }
  m_lastName = request.Name;
  m_lines.store(m_lineNumber, std::memory_order_release);
  if (fresh && request.SepLine && !m_out.WriteLine("sep=;")) {
    fail("kann nicht geschrieben werden", request.Name);
    return;
  }
  if (!m_out.WriteLine(request.Header)) {
    fail("kann nicht geschrieben werden", request.Name);
    return;
  }
  {
    std::scoped_lock lock(m_mutex);
    m_state.Open = true;
    m_state.LineNumber = m_lineNumber;
    m_state.Elapsed = m_elapsed;
    m_state.TimeZero = m_timeZero;
  }
  report();
}

void TRecWriter::doClose(int64_t now, const TRecFormat& format) {
  if (!m_inSession) return;
  writeBatch(format);
  std::string closeFailure;
  if (m_out.IsOpen()) {
    m_elapsed = now - m_timeZero;
    // Every line was handed to the system in its batch; a complaint on
    // closing changes nothing for them, it is only worth a note.
    if (!m_out.Close()) closeFailure = m_out.LastReason();
  }
  m_inSession = false;
  {
    std::scoped_lock lock(m_mutex);
    m_state.Open = false;
    m_state.LineNumber = m_lineNumber;
    m_state.Elapsed = m_elapsed;
    m_state.Unwritten = m_unwritten;
    m_state.CloseFailure = closeFailure;
  }
  report();
}

void TRecWriter::writeBatch(const TRecFormat& format) {
  if (!m_inSession) return;
  const std::span<const TRecSample> samples = m_samples.Take();
  if (samples.empty()) return;
  if (m_failed || !m_out.IsOpen()) {
    // The failure has been reported once; the values are counted, not
    // reported again on every batch.
    m_unwritten += samples.size();
    std::scoped_lock lock(m_mutex);
    m_state.Unwritten = m_unwritten;
    return;
  }
  if (!m_out.StillThere()) {
    m_unwritten += samples.size();
    fail("ist nicht mehr vorhanden", m_name);
    return;
  }
  TRecFormat f = format;
  f.TimeZero = m_timeZero;
  if (!m_out.WriteSamples(samples, f, m_lineNumber)) {
    m_unwritten += samples.size();
    fail("kann nicht geschrieben werden", m_name);
  }
  m_lines.store(m_lineNumber, std::memory_order_release);
}

void TRecWriter::fail(const std::string& what, const std::string& name) {
  m_failed = true;
  {
    std::scoped_lock lock(m_mutex);
    m_state.Reason = m_out.LastReason();
    m_state.Errno = m_out.LastErrno();
    m_state.Failure = "Datei \"" + name + "\" " + what + ": " + m_state.Reason;
    m_state.Unwritten = m_unwritten;
    m_state.LineNumber = m_lineNumber;
    m_state.Open = false;
  }
  report();
}

void TRecWriter::report() {
  {
    std::scoped_lock lock(m_mutex);
    ++m_state.Generation;
  }
  if (m_onReport) m_onReport();
}
