#include "uChartExport.h"

#include "protocol/uConvert.h"
#include "uFileRecCore.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens without blocking, so that a named pipe without a reader fails at once
// instead of holding the writer up; then writes block as usual.
int openFile(const std::string& name, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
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

void TChartCsvExport::fail(int err) {
  m_reason = err == EPIPE
                 ? RecText("uChartExport", QT_TRANSLATE_NOOP("uChartExport", "Empfänger hat die Verbindung beendet"))
                 : RecErrorReason(err);
  if (m_reason.empty()) m_reason = RecErrorReason(EIO);
}

bool TChartCsvExport::writeAll(int fd, const std::string& block) {
  std::size_t done = 0;
  while (done < block.size()) {
    const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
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
  return true;
}

TChartCsvExport::TResult TChartCsvExport::Write(const std::string& fileName) {
  m_reason.clear();
  m_done.store(0);
  TPipeSignalGuard pipeGuard;

  struct stat st {};
  const bool exists = ::stat(fileName.c_str(), &st) == 0;
  const bool regular = !exists || S_ISREG(st.st_mode);
  // An existing file is written beside it and replaces it only when whole.
  std::string temp;
  int fd = -1;
  if (exists && regular) {
    temp = fileName + ".XXXXXX";
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::fchmod(fd, st.st_mode & 07777);
    } else {
      temp.clear();
    }
  }
  // Made here, so removed again if it does not become whole.
  bool removeOnFailure = regular;
  if (fd < 0) {
    fd = openFile(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
      fail(errno);
      return TResult::OpenFailed;
    }
  }
  const std::string& written = temp.empty() ? fileName : temp;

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
  if (::close(fd) != 0 && ok && !cancelled) {
    fail(errno);
    ok = false;
  }
  if (ok && !cancelled && !temp.empty() && ::rename(temp.c_str(), fileName.c_str()) != 0) {
    fail(errno);
    ok = false;
  }
  if (!ok || cancelled) {
    if (removeOnFailure) ::unlink(written.c_str());
    return cancelled ? TResult::Cancelled : TResult::WriteFailed;
  }
  return TResult::Written;
}
