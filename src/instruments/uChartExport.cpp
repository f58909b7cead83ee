#include "uChartExport.h"

#include "project/uFileReplace.h"
#include "protocol/uConvert.h"
#include "uFileRecCore.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

#include <pthread.h>

// Marks the reasons for the translation tools; RecText translates them.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace {

// A number and its field end.
void appendNumber(std::string& line, double value, char separator) {
  char buf[40];
  bool ok = false;
  const int n = RealToChars(value, buf, ok);
  for (int i = 0; i < n; ++i)
    if (buf[i] == '.' || buf[i] == ',') buf[i] = separator;
  line.append(buf, static_cast<std::size_t>(n));
  line += ';';
}

// A pipe whose reader went away answers a write with SIGPIPE, which would end
// the program: while writing it is blocked on this thread, and one it raised
// is taken back before the mask is restored.
class TPipeSignalGuard {
 public:
  TPipeSignalGuard() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
  }
  ~TPipeSignalGuard() {
    if (Raised) {
      const timespec none{0, 0};
      while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  bool Raised = false;

 private:
  sigset_t m_pipe;
  sigset_t m_old;
};

}  // namespace

TChartCsvExport::TChartCsvExport(TChartPoints::TSnapshot points, std::string head, char decimalSeparator)
    : m_points(std::move(points)), m_head(std::move(head)), m_separator(decimalSeparator) {}

std::string TChartCsvExport::Reason() const {
  if (m_errno == 0) return {};
  if (m_errno == EPIPE)
    return RecText("uChartExport", QT_TRANSLATE_NOOP("uChartExport", "Empfänger hat die Verbindung beendet"));
  return RecErrorReason(m_errno);
}

namespace {

int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool TChartCsvExport::writeAll(int fd, const std::string& block) {
  m_errno = TFileReplace::WriteAll(fd, block);
  if (m_errno != 0) return false;
  m_lastProgress.store(wallMs(), std::memory_order_relaxed);
  return true;
}

TChartCsvExport::TResult TChartCsvExport::Write(const std::string& fileName) {
  m_errno = 0;
  m_done.store(0);
  m_lastProgress.store(wallMs(), std::memory_order_relaxed);
  TPipeSignalGuard pipeGuard;
  TFileReplace file(fileName, true);
  const int fd = file.Open();
  if (fd < 0) {
    m_errno = file.Errno();
    return m_result = TResult::OpenFailed;
  }

  std::string block;
  block.reserve(kBlock + 4096);
  block = m_head;
  bool ok = true;
  const int columns = m_points.Columns;
  // Room for the longest line: a number takes at most 24 characters and its
  // field end.
  const std::size_t longestLine = static_cast<std::size_t>(columns + 1) * 26 + 2;
  std::size_t i = 0;
  while (ok && i < m_points.Count) {
    if (m_cancel.load()) break;
    while (i < m_points.Count && block.size() + longestLine <= kBlock) {
      appendNumber(block, m_points.X(i), m_separator);
      for (int c = 0; c < columns; ++c) appendNumber(block, m_points.Y(c, i), m_separator);
      block += "\r\n";
      ++i;
    }
    ok = writeAll(fd, block);
    block.clear();
    m_done.store(i, std::memory_order_relaxed);
  }
  if (ok && !block.empty()) ok = writeAll(fd, block);
  const bool cancelled = ok && m_cancel.load() && i < m_points.Count;
  pipeGuard.Raised = !ok;
  if (!ok || cancelled) {
    // What was written goes with the temporary file; the target is untouched.
    file.Discard();
    return m_result = cancelled ? TResult::Cancelled : TResult::WriteFailed;
  }
  if (!file.Commit()) {
    m_errno = file.Errno();
    return m_result = TResult::WriteFailed;
  }
  return m_result = TResult::Written;
}
