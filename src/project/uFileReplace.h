#pragma once

#include <atomic>
#include <string>
#include <string_view>

// Writes a file so that no failure costs what was there before. The data go
// to a temporary file beside the target, which takes the target's place in
// one step (a rename) only once it is whole and on the disk. Whatever goes
// wrong before that (a full disk, a folder that takes no new file, a cancel)
// leaves the target byte for byte as it was and removes the temporary file.
// Where no temporary file can be made the write is refused with its reason:
// a file this write did not create is never cut, written over or deleted.
//
// Only a named pipe or a character device (a terminal, /dev/null), which
// hold nothing to lose, are written directly, and only where the caller
// allows it. A link is followed: the file it points to is replaced.
//
// Touches nothing but the file system, so it may run on any thread; one
// object belongs to one thread.
class TFileReplace {
 public:
  explicit TFileReplace(std::string target, bool directAllowed = false);
  // Discards what was not committed.
  ~TFileReplace();
  TFileReplace(const TFileReplace&) = delete;
  TFileReplace& operator=(const TFileReplace&) = delete;

  // The descriptor to write the data to, or -1 when there is none (Errno
  // says why; nothing has been changed). The object keeps the descriptor:
  // Commit or Discard closes it.
  [[nodiscard]] int Open();
  // Makes the written data the target's: on the disk first, then in the
  // target's place. False when that fails, or when `abandoned` (if given)
  // is true before the last step; the target then stays as it was.
  [[nodiscard]] bool Commit(const std::atomic<bool>* abandoned = nullptr);
  // Closes and removes the temporary file; the target stays as it was.
  void Discard();

  // The system's error number of the step that failed; 0 when none did.
  // A name taken by something that may not be replaced (a pipe or device
  // where those are not allowed, a socket) gives EEXIST, a folder EISDIR, a
  // file the user may not write EACCES.
  [[nodiscard]] int Errno() const { return m_errno; }
  // The data go straight into a pipe or device.
  [[nodiscard]] bool Direct() const { return m_direct; }

  // Writes all of `data` to `fd`; 0, or the error number of the failure.
  [[nodiscard]] static int WriteAll(int fd, std::string_view data);

  // Tests stand in for a folder that takes no new file (a full disk without
  // a free inode, a quota, a read-only medium): while `err` is not 0, making
  // any temporary file fails with it. 0 (the default) for none.
  static void SetTemporaryFileFailure(int err);

 private:
  void fail(int err);

  std::string m_target;
  std::string m_temp;
  bool m_directAllowed;
  bool m_direct = false;
  bool m_existed = false;
  int m_fd = -1;
  int m_errno = 0;
};

// Replaces `fileName` with `data` through a TFileReplace (no direct writes);
// 0, or the error number of the failure. Once `abandoned` (when given) is
// true before the last step, the old file is kept and ECANCELED returned.
[[nodiscard]] int ReplaceFileWith(const std::string& fileName, std::string_view data,
                                  const std::atomic<bool>* abandoned = nullptr);
