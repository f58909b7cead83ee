#pragma once

#include "uChartPoints.h"

#include <atomic>
#include <cstddef>
#include <string>

// Writes the samples of a chart as a csv file: the given head lines, then
// one line per sample with the time and each column's value, fields ended by
// ";", numbers with the given decimal separator, lines ended by CR LF.
//
// It reads a snapshot of the points, so it may run on a thread of its own
// while the chart goes on sampling; the lines go out in large blocks.
//
// A file that did not exist and a file that is not complete are never left
// looking like an export: when writing fails or is cancelled, a file made for
// it is removed, and an existing file is replaced only once the new one is
// whole (it is written beside it and renamed over it). Where that cannot be
// done (a pipe or device, or a folder that takes no new files) the target is
// written directly; a regular file so cut short is removed too.
//
// Threads: Write on any one thread; Cancel, Done and Total on any.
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
  // A short reason of the failure for the user, empty when there was none.
  const std::string& Reason() const { return m_reason; }

 private:
  bool writeAll(int fd, const std::string& block);
  void fail(int err);

  TChartPoints::TSnapshot m_points;
  std::string m_head;
  char m_separator;
  std::atomic<bool> m_cancel{false};
  std::atomic<std::size_t> m_done{0};
  std::string m_reason;
};
