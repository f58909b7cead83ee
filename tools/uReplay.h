#pragma once

// Reading the files of Pultora's file recorder for pultora-sim --replay.
// Plain C++ without Qt, so the reader can be tested and fuzzed alone.
//
// Whatever a file holds, reading it ends soon and holds a bounded amount of
// memory: only regular files and pipes are read, at most kMaxFileBytes of
// them, lines longer than any the recorder writes are skipped, and at most
// kMaxValues values are kept. A pause between two time-stamped values longer
// than kMaxGapSeconds, or a time stamp that is not a finite number, refuses
// the whole file, so the replay never waits for a day or longer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ReplayLimits {
  std::uint64_t MaxFileBytes = std::uint64_t{1} << 30;  // 1 GiB
  std::size_t MaxValues = 10'000'000;
  double MaxGapSeconds = 24 * 60 * 60;
  // Skipped lines reported one by one; the rest are counted in one message.
  std::size_t MaxReportedLines = 20;
  // A pipe silent this long is reported as waited for ("waiting for data
  // on ..."), once per silence; the reading goes on waiting.
  std::chrono::milliseconds PipeSilence{3000};
};

// The values of one file, kept compactly: a recording of millions of values
// must not cost a string object each.
class ReplayValues {
 public:
  // RealToText writes at most 15 significant digits, a sign, a separator and
  // an exponent; a longer value is not the recorder's.
  static constexpr std::size_t kMaxTextLength = 32;

  [[nodiscard]] std::size_t size() const { return m_gaps.size(); }
  [[nodiscard]] bool empty() const { return m_gaps.empty(); }
  // The value as written in the file (sent unchanged, so it arrives exactly
  // as recorded).
  [[nodiscard]] std::string_view Text(std::size_t i) const;
  // Seconds since the value before; negative when this value or the one
  // before has no time stamp, so the rate decides. 0 for the first value.
  [[nodiscard]] double Gap(std::size_t i) const { return m_gaps[i]; }
  void Add(std::string_view text, double gap);
  void Clear();

 private:
  std::string m_texts;
  std::vector<std::uint32_t> m_ends;
  std::vector<double> m_gaps;
};

// Reads the text of a recorder file in pieces of any size: "sep=;", the
// connection headers ("--- ... ---") and empty lines are passed over; every
// other line must be a sample line of one of the recorder's layouts (value;
// number and value; time and value; number, time and value, with ";" after
// every field or blanks between them). Other lines are reported with their
// number and left out.
class ReplayReader {
 public:
  using Report = std::function<void(const std::string&)>;

  // `name` starts every message; `report` receives one message per skipped
  // line (without a line end); it may be empty.
  ReplayReader(std::string name, ReplayValues& values, ReplayLimits limits = {}, Report report = {});

  void Feed(std::string_view bytes);
  // The text has ended (a last line without a line end counts). Returns
  // false when the file is refused; Error() then says why.
  [[nodiscard]] bool Finish();

  [[nodiscard]] bool Failed() const { return !m_error.empty(); }
  [[nodiscard]] const std::string& Error() const { return m_error; }
  [[nodiscard]] std::size_t SkippedLines() const { return m_skipped; }

 private:
  void line(std::string_view text);
  void skip(std::string_view text);
  void fail(std::string message);

  std::string m_name;
  ReplayValues& m_values;
  ReplayLimits m_limits;
  Report m_report;
  std::string m_line;
  bool m_lineTooLong = false;
  long m_lineNumber = 0;
  bool m_previousTimed = false;
  double m_previousTime = 0;
  std::size_t m_skipped = 0;
  bool m_finished = false;
  std::string m_error;
};

// Reads the file at `path` into `values`. Directories, devices and sockets
// are refused, and so are files larger than the limit; a pipe is read up to
// the limit. Every bound is checked while reading: the reading stops at the
// first byte or value past it. False with a message in `error` when the
// file is refused or cannot be read; skipped lines go to `report`, and so
// does a note when a pipe has been silent for limits.PipeSilence.
[[nodiscard]] bool LoadReplayFile(const std::string& path, ReplayValues& values, std::string& error,
                                  const ReplayLimits& limits = {}, const ReplayReader::Report& report = {});

// The point `seconds` after `start`, for any number at all: waits longer than
// a year are cut to a year, negative and non-finite ones count as none, so
// no time stamp or pace can overflow the clock's integer.
[[nodiscard]] std::chrono::steady_clock::time_point ReplayTimePoint(std::chrono::steady_clock::time_point start,
                                                                    double seconds);
// Milliseconds to wait for `due`, between 1 and 1000, for poll().
[[nodiscard]] int ReplayWaitMs(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point due);
