#pragma once

// A small tmpfs that a test can fill up and free again: the real "disk full"
// (blocks or inodes), without touching any file system of the machine.
//
// It is mounted in a mount namespace of the calling thread's own, which
// nothing else on the machine sees; threads that this thread starts later
// (a recorder's writer) see it too. Needs the right to mount (root in CI);
// without it Ok() is false and Why() says why, so the test can skip.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class TSmallTmpfs {
 public:
  // `options` as for mount -o, for example "size=256k" or "nr_inodes=4".
  explicit TSmallTmpfs(const std::string& options) {
    if (::unshare(CLONE_NEWNS) != 0) {
      m_why = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    // Nothing mounted here may reach the namespace it came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      m_why = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return;
    }
    char pattern[] = "/tmp/pultora-tmpfs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      m_why = std::string("no folder to mount on: ") + std::strerror(errno);
      return;
    }
    m_path = pattern;
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      m_why = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
      ::rmdir(m_path.c_str());
      m_path.clear();
      return;
    }
    m_mounted = true;
  }
  ~TSmallTmpfs() {
    if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    if (!m_path.empty()) ::rmdir(m_path.c_str());
  }
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

  bool Ok() const { return m_mounted; }
  const std::string& Why() const { return m_why; }
  const std::string& Path() const { return m_path; }

  // Takes every free block: one file grows until the file system refuses.
  // True when it ended with "no space".
  bool FillBlocks() {
    const std::string name = m_path + "/filler";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    m_fillers.push_back(name);
    const std::vector<char> block(4096, 'x');
    int err = 0;
    // Bounded: a tmpfs of a few megabytes is full long before.
    for (int i = 0; i < 1 << 16; ++i) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0) {
        err = errno;
        break;
      }
    }
    ::close(fd);
    return err == ENOSPC;
  }

  // Takes every free inode with empty files. True when it ended with "no
  // space".
  bool FillInodes() {
    for (int i = 0; i < 4096; ++i) {
      const std::string name = m_path + "/inode" + std::to_string(i);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return errno == ENOSPC;
      ::close(fd);
      m_fillers.push_back(name);
    }
    return false;
  }

  // Gives back everything the fills took.
  void Free() {
    for (const std::string& name : m_fillers) ::unlink(name.c_str());
    m_fillers.clear();
  }

 private:
  std::string m_path;
  std::string m_why;
  bool m_mounted = false;
  std::vector<std::string> m_fillers;
};
