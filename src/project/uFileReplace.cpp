#include "uFileReplace.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_temporaryFileFailure{0};

int openRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Next to the target, so the final rename stays on one file system and
// replaces the target in one step; hidden, so a folder view does not show
// it for the moment it lives.
int createTemporary(const fs::path& target, std::string& temp) {
  if (const int err = g_temporaryFileFailure.load(); err != 0) {
    errno = err;
    return -1;
  }
  // Shortened so the temporary name stays within the file system's name limit.
  const std::string base = target.filename().string().substr(0, 200);
  const fs::path dir = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = (dir / ("." + base + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt))).string();
    const int fd = openRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Puts the whole temporary file under a name that was free when the write
// began, without replacing a file that has appeared there since.
int renameToNewName(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the exclusive rename: a link cannot replace either.
  if (::link(temp.c_str(), target.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOSYS && errno != ENOTSUP) return errno;
  // Nor links (a FAT stick): the plain rename, as the folder was just seen free.
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

TFileReplace::TFileReplace(std::string target, bool directAllowed)
    : m_target(std::move(target)), m_directAllowed(directAllowed) {}

TFileReplace::~TFileReplace() { Discard(); }

void TFileReplace::SetTemporaryFileFailure(int err) { g_temporaryFileFailure.store(err); }

void TFileReplace::fail(int err) {
  if (m_errno == 0) m_errno = err != 0 ? err : EIO;
}

int TFileReplace::Open() {
  if (m_fd >= 0) return m_fd;
  m_errno = 0;
  if (m_target.empty()) {
    fail(ENOENT);
    return -1;
  }
  fs::path target(m_target);
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  m_target = target.string();

  struct stat old {};
  m_existed = ::stat(m_target.c_str(), &old) == 0;
  if (!m_existed && errno != ENOENT) {
    fail(errno);
    return -1;
  }
  if (m_existed && S_ISDIR(old.st_mode)) {
    fail(EISDIR);
    return -1;
  }
  if (m_existed && !S_ISREG(old.st_mode)) {
    if (!m_directAllowed || !(S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode))) {
      fail(EEXIST);
      return -1;
    }
    // Without blocking, so a pipe without a reader fails at once instead of
    // holding the writer up; the writes then block as usual. No O_TRUNC:
    // there is nothing in a pipe or device to cut.
    const int fd = openRetrying(m_target.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
      fail(errno);
      return -1;
    }
    if (const int fl = ::fcntl(fd, F_GETFL); fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    m_direct = true;
    m_fd = fd;
    return m_fd;
  }
  // A file the user may not write is not replaced, though the folder would
  // allow the rename.
  if (m_existed && ::access(m_target.c_str(), W_OK) != 0) {
    fail(errno == EROFS ? EROFS : EACCES);
    return -1;
  }
  const int fd = createTemporary(target, m_temp);
  if (fd < 0) {
    fail(errno);
    m_temp.clear();
    return -1;
  }
  if (m_existed) (void)::fchmod(fd, old.st_mode & 07777);
  m_fd = fd;
  return m_fd;
}

bool TFileReplace::Commit(const std::atomic<bool>* abandoned) {
  if (m_fd < 0) {
    fail(EBADF);
    return false;
  }
  if (m_direct) {
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) fail(errno);
    return closed == 0;
  }
  // On the disk before it takes the old file's place: a crash in between
  // must not leave an empty file under the name. A file system that cannot
  // sync at all (EINVAL) has nothing to wait for.
  if (::fsync(m_fd) != 0 && errno != EINVAL) {
    fail(errno);
    Discard();
    return false;
  }
  const int closed = ::close(m_fd);
  m_fd = -1;
  if (closed != 0) {
    fail(errno);
    Discard();
    return false;
  }
  if (abandoned != nullptr && abandoned->load()) {
    fail(ECANCELED);
    Discard();
    return false;
  }
  const int renamed =
      m_existed ? (::rename(m_temp.c_str(), m_target.c_str()) == 0 ? 0 : errno) : renameToNewName(m_temp, m_target);
  if (renamed != 0) {
    fail(renamed);
    Discard();
    return false;
  }
  m_temp.clear();
  // Makes the rename itself durable; the write already succeeded if this cannot be done.
  const fs::path dir = fs::path(m_target).parent_path();
  if (const int dfd = openRetrying(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void TFileReplace::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

int TFileReplace::WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int ReplaceFileWith(const std::string& fileName, std::string_view data, const std::atomic<bool>* abandoned) {
  TFileReplace file(fileName);
  const int fd = file.Open();
  if (fd < 0) return file.Errno();
  if (const int err = TFileReplace::WriteAll(fd, data); err != 0) {
    file.Discard();
    return err;
  }
  return file.Commit(abandoned) ? 0 : file.Errno();
}
