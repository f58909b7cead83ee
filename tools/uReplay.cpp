#include "uReplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// No line the recorder writes comes near this; longer ones are skipped
// without being kept whole.
constexpr std::size_t kMaxLineLength = 256;
// How much of a skipped line its message shows.
constexpr std::size_t kShownLength = 80;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsOrdinal(std::string_view s) { return AllDigits(s); }

// Seconds with a decimal point or comma, as the recorder writes them ("3,25").
bool IsTime(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const auto sep = s.find_first_of(".,");
  return sep != std::string_view::npos && AllDigits(s.substr(0, sep)) && AllDigits(s.substr(sep + 1));
}

// A time or value text as a number; ',' is a decimal point too. Numbers
// beyond a double give infinity. Read without allocating and without the C
// library's general conversion, which took most of the time a large file
// needs; only a number out of range goes to strtod (in the C locale the
// simulator keeps), for its infinity or zero.
double Number(std::string_view s) {
  // No field is longer than its line.
  char t[kMaxLineLength + 1];
  const std::size_t n = std::min(s.size(), kMaxLineLength);
  for (std::size_t i = 0; i < n; ++i) t[i] = s[i] == ',' ? '.' : s[i];
  t[n] = '\0';
  const char* begin = n > 0 && t[0] == '+' ? t + 1 : t;
  double v = 0;
  const auto [end, ec] = std::from_chars(begin, t + n, v);
  if (ec == std::errc() && end == t + n) return v;
  return std::strtod(t, nullptr);
}

// A number as the recorder writes one: sign, digits, a decimal point or
// comma, an exponent, within the range of a double (Pultora ignores a
// number beyond it); or the spelt non-numbers.
bool IsValue(std::string_view s) {
  if (s.size() > ReplayValues::kMaxTextLength) return false;
  if (s == "NaN" || s == "INF" || s == "-INF") return true;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  // Without an exponent, the few digits a value may have stay far inside a
  // double's range.
  bool exponent = false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (!AllDigits(s.substr(i))) return false;
    i = s.size();
    exponent = true;
  }
  return i == s.size() && (!exponent || std::isfinite(Number(s)));
}

// Up to the three fields of a sample line, kept without allocating.
class Fields {
 public:
  void clear() { m_size = 0; }
  // False, keeping nothing, when the line has more fields than a sample.
  bool push_back(std::string_view f) {
    if (m_size == 3) return false;
    m_fields[m_size++] = f;
    return true;
  }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::string_view operator[](std::size_t i) const { return m_fields[i]; }
  std::string_view back() const { return m_fields[m_size - 1]; }
  const std::string_view* begin() const { return m_fields; }
  const std::string_view* end() const { return m_fields + m_size; }

 private:
  std::string_view m_fields[3];
  std::size_t m_size = 0;
};

// The fields of one sample line: "7;3,25;12,5;" (csv-kompatibel, every field
// closed by ';') or "7 3,25 12,5" (blanks between).
bool SplitFields(std::string_view line, Fields& fields) {
  fields.clear();
  if (line.find(';') != std::string_view::npos) {
    if (line.back() != ';') return false;
    std::size_t start = 0;
    while (start < line.size()) {
      const std::size_t end = line.find(';', start);
      if (!fields.push_back(line.substr(start, end - start))) return false;
      start = end + 1;
    }
  } else {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ') ++i;
      if (i > start && !fields.push_back(line.substr(start, i - start))) return false;
    }
  }
  for (std::string_view f : fields)
    if (f.empty()) return false;
  return !fields.empty();
}


}  // namespace

// --- ReplayValues ---------------------------------------------------------------

std::string_view ReplayValues::Text(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
  return std::string_view(m_texts).substr(begin, m_ends[i] - begin);
}

void ReplayValues::Add(std::string_view text, double gap) {
  m_texts.append(text.substr(0, kMaxTextLength));
  m_ends.push_back(static_cast<std::uint32_t>(m_texts.size()));
  m_gaps.push_back(gap);
}

void ReplayValues::Clear() {
  m_texts.clear();
  m_ends.clear();
  m_gaps.clear();
}

// --- ReplayReader ---------------------------------------------------------------

ReplayReader::ReplayReader(std::string name, ReplayValues& values, ReplayLimits limits, Report report)
    : m_name(std::move(name)), m_values(values), m_limits(limits), m_report(std::move(report)) {}

void ReplayReader::fail(std::string message) {
  if (m_error.empty()) m_error = std::move(message);
}

void ReplayReader::skip(std::string_view text) {
  ++m_skipped;
  if (!m_report || m_skipped > m_limits.MaxReportedLines) return;
  const std::string_view shown = text.substr(0, kShownLength);
  m_report(m_name + ":" + std::to_string(m_lineNumber) +
           ": not a line of the file recorder, skipped: " + std::string(shown) +
           (text.size() > shown.size() ? "..." : ""));
}

void ReplayReader::Feed(std::string_view bytes) {
  while (!bytes.empty() && !Failed() && !m_finished) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Only so much of a line is kept; what lies beyond marks it as too long.
    const std::size_t room = kMaxLineLength + 1 > m_line.size() ? kMaxLineLength + 1 - m_line.size() : 0;
    m_line.append(piece.substr(0, room));
    if (piece.size() > room) m_lineTooLong = true;
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    ++m_lineNumber;
    if (m_line.size() > kMaxLineLength) m_lineTooLong = true;
    if (m_lineTooLong) {
      skip(m_line);
    } else {
      line(m_line);
    }
    m_line.clear();
    m_lineTooLong = false;
  }
}

bool ReplayReader::Finish() {
  if (!m_finished && !Failed() && (!m_line.empty() || m_lineTooLong)) Feed("\n");
  m_finished = true;
  if (!Failed() && m_report && m_skipped > m_limits.MaxReportedLines) {
    m_report(m_name + ": " + std::to_string(m_skipped - m_limits.MaxReportedLines) +
             " more lines that are not lines of the file recorder skipped");
  }
  return !Failed();
}

void ReplayReader::line(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || text == "sep=;") return;
  if (text.size() >= 6 && text.substr(0, 4) == "--- " && text.substr(text.size() - 4) == " ---") return;
  Fields fields;
  bool ok = SplitFields(text, fields) && IsValue(fields.back());
  bool timed = false;
  double time = 0;
  if (ok && fields.size() == 3) {
    ok = IsOrdinal(fields[0]) && IsTime(fields[1]);
    timed = true;
    time = Number(fields[1]);
  } else if (ok && fields.size() == 2) {
    if (IsTime(fields[0])) {
      timed = true;
      time = Number(fields[0]);
    } else {
      ok = IsOrdinal(fields[0]);
    }
  }
  if (!ok) {
    skip(text);
    return;
  }
  if (timed && !std::isfinite(time)) {
    fail(m_name + ":" + std::to_string(m_lineNumber) + ": time stamp out of range: not replayed");
    return;
  }
  // Time runs on across connections; where it starts again (a recording
  // appended from another run) there is no pause.
  double gap = -1;
  if (timed && m_previousTimed) {
    gap = std::max(0.0, time - m_previousTime);
    if (!(gap <= m_limits.MaxGapSeconds)) {
      char text[160];
      std::snprintf(text, sizeof text, ":%ld: %.10g s after the value before; pauses of more than %.10g s are not replayed",
                    m_lineNumber, gap, m_limits.MaxGapSeconds);
      fail(m_name + text);
      return;
    }
  }
  if (m_values.empty()) gap = 0;
  if (m_values.size() >= m_limits.MaxValues) {
    fail(m_name + ": more than " + std::to_string(m_limits.MaxValues) +
         " values; replay a part of the file");
    return;
  }
  m_values.Add(fields.back(), gap);
  m_previousTimed = timed;
  m_previousTime = time;
}

// --- reading a file ---------------------------------------------------------------

bool LoadReplayFile(const std::string& path, ReplayValues& values, std::string& error, const ReplayLimits& limits,
                    const ReplayReader::Report& report) {
  error.clear();
  values.Clear();
  // Not blocking on open: a pipe nobody writes to reads as empty instead of
  // waiting for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  const std::string limitText = std::to_string(limits.MaxFileBytes) + " bytes";
  if (S_ISDIR(st.st_mode)) {
    error = path + ": is a folder, not a file of the file recorder";
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_size) > limits.MaxFileBytes) {
      error = path + ": larger than " + limitText + "; replay a part of the file";
      return false;
    }
  } else if (!S_ISFIFO(st.st_mode)) {
    error = path + ": a device or socket, not a file of the file recorder: not replayed";
    return false;
  }
  // A pipe stays non-blocking: a read finds it empty (EAGAIN) while its
  // writer is silent, and then waits in poll, where a long silence is
  // reported; whoever started the replay learns what it waits for. Without
  // any writer the read ends it at once, as a file's end.
  const bool pipe = S_ISFIFO(st.st_mode);
  if (!pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int silenceMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
      limits.PipeSilence.count(), 1, std::chrono::milliseconds::rep{24 * 60 * 60 * 1000}));
  bool silenceReported = false;

  try {
    ReplayReader reader(path, values, limits, report);
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && pipe && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, silenceMs);
        if (ready < 0 && errno != EINTR) {
          error = path + ": cannot read: " + std::strerror(errno);
          return false;
        }
        if (ready == 0 && !silenceReported) {
          if (report) report("waiting for data on " + path);
          silenceReported = true;
        }
        continue;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
      }
      if (n == 0) break;
      silenceReported = false;
      total += static_cast<std::uint64_t>(n);
      // A file that grows while it is read, or an endless pipe.
      if (total > limits.MaxFileBytes) {
        error = path + ": more than " + limitText + "; replay a part of the file";
        return false;
      }
      reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      if (reader.Failed()) break;
    }
    if (!reader.Finish()) {
      error = reader.Error();
      return false;
    }
  } catch (const std::bad_alloc&) {
    values.Clear();
    error = path + ": not enough memory to hold its values; replay a part of the file";
    return false;
  }
  return true;
}

// --- waiting ---------------------------------------------------------------------

std::chrono::steady_clock::time_point ReplayTimePoint(std::chrono::steady_clock::time_point start, double seconds) {
  constexpr double kYear = 365.0 * 24 * 60 * 60;
  if (!(seconds > 0)) return start;
  const double bounded = std::min(seconds, kYear);
  return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(bounded));
}

int ReplayWaitMs(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point due) {
  if (due <= now) return 1;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 1, 1000));
}
