#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One file operation that may hang where a disk stops answering (a network
// share whose server went away, a stick pulled mid-write). It runs on a
// thread of its own, so the GUI thread waits only as long as it chooses and
// can leave the operation behind. A job left behind finishes on its own time
// or never; it holds nothing but its own state, so it neither keeps the
// process alive nor touches what the program frees at its end.
class TDiskJob {
 public:
  // The work gets a flag that turns true once nobody waits for its result
  // any more: it undoes what it can before its last step (a save leaves the
  // old file alone) and returns.
  using Work = std::function<bool(const std::atomic<bool>& abandoned)>;

  explicit TDiskJob(Work work);
  // Leaves a job that has not finished behind (as Abandon does).
  ~TDiskJob();
  TDiskJob(const TDiskJob&) = delete;
  TDiskJob& operator=(const TDiskJob&) = delete;

  // Blocks up to `timeout`; true once the work has finished.
  bool WaitFor(std::chrono::milliseconds timeout);
  [[nodiscard]] bool Finished() const;
  // What the work returned; false while it has not finished.
  [[nodiscard]] bool Result() const;
  // Nobody waits for the result any more.
  void Abandon();
  // Abandons the job and, while it has not finished, lists it among
  // DiskJobsLeftBehind under `label`, with the time since which its disk
  // has not answered (milliseconds since 1970, UTC), so the user sees what
  // still writes after its owner gave up on it (a chart's data saving). The
  // entry goes when the job finishes.
  void LeaveBehind(std::string label, int64_t since);

  // Tests stand in for a disk that hangs: `before` runs on the job's thread
  // ahead of the work, `after` once it has returned. Empty (the default)
  // for none.
  static void SetTestHooks(std::function<void()> before, std::function<void()> after = {});

 private:
  struct TState;
  std::shared_ptr<TState> m_state;
};

// A job left behind (TDiskJob::LeaveBehind) that has not finished yet.
struct TDiskJobLeft {
  std::string Label;
  int64_t Since = 0;
};
std::vector<TDiskJobLeft> DiskJobsLeftBehind();
// Called, on whatever thread, when a job was left behind or one left behind
// finished; it must only hand the news on. Empty to stop the calls (it is
// never called after that).
void SetDiskJobLeftHook(std::function<void()> hook);
