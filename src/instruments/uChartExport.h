#pragma once

#include "uChartPoints.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the samples of a chart as a csv file: the given head lines, then
// one line per sample with the time and each column's value, fields ended by
// ";", numbers with the given decimal separator, lines ended by CR LF.
//
// It reads a snapshot of the points, so it may run on a thread of its own
// while the chart goes on sampling; the lines go out in large blocks.
//
// A file is never left looking like an export when writing fails or is
// cancelled, and no file is ever cut, written over or deleted: the lines go
// to a temporary file beside the target, which takes its place only once it
// is whole (TFileReplace). Where no temporary file can be made the export is
// refused with its reason and the old file stays byte for byte. A named pipe
// or a character device is written directly.
//
// Threads: Write on any one thread; Cancel, Done and Total on any; Result,
// Errno and Reason once Write is known to have returned (Reason makes its
// text in the user's language, so it belongs on the GUI thread).
class TChartCsvExport {
 public:
  // What Write came to.
  enum class TResult { Written, Cancelled, OpenFailed, WriteFailed };
  // Bytes gathered before one write call to the system.
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  TChartCsvExport(TChartPoints::TSnapshot points, std::string head, char decimalSeparator);

  TResult Write(const std::string& fileName);
  void Cancel() { m_cancel.store(true); }
  // Lines of samples written so far, of Total.
  std::size_t Done() const { return m_done.load(std::memory_order_relaxed); }
  std::size_t Total() const { return m_points.Count; }
  // When the target last took a block (milliseconds since 1970, UTC), or
  // when Write began.
  int64_t LastProgress() const { return m_lastProgress.load(std::memory_order_relaxed); }
  // What the last Write came to.
  TResult Result() const { return m_result; }
  // The system's error number of the failure, 0 when there was none.
  int Errno() const { return m_errno; }
  // A short reason of the failure for the user, empty when there was none.
  std::string Reason() const;

 private:
  bool writeAll(int fd, const std::string& block);

  TChartPoints::TSnapshot m_points;
  std::string m_head;
  char m_separator;
  std::atomic<bool> m_cancel{false};
  std::atomic<std::size_t> m_done{0};
  std::atomic<int64_t> m_lastProgress{0};
  int m_errno = 0;
  TResult m_result = TResult::Written;
};
