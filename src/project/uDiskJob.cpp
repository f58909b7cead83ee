#include "uDiskJob.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::mutex g_hooksMutex;
std::function<void()> g_before;
std::function<void()> g_after;

// Jobs left behind, keyed by their state. Never destroyed: a job may finish
// while the process ends.
struct TLeftList {
  std::mutex Mutex;
  std::vector<std::pair<const void*, TDiskJobLeft>> Entries;
  std::function<void()> Hook;
};

TLeftList& leftList() {
  static auto* list = new TLeftList;
  return *list;
}

}  // namespace

struct TDiskJob::TState {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Finished = false;
  bool Result = false;
  std::atomic<bool> Abandoned{false};
  // Guarded by the list's mutex.
  bool Listed = false;
};

TDiskJob::TDiskJob(Work work) : m_state(std::make_shared<TState>()) {
  std::function<void()> before, after;
  {
    std::scoped_lock lock(g_hooksMutex);
    before = g_before;
    after = g_after;
  }
  auto run = [state = m_state, work = std::move(work), before = std::move(before), after = std::move(after)] {
    if (before) before();
    const bool result = work(state->Abandoned);
    if (after) after();
    {
      std::scoped_lock lock(state->Mutex);
      state->Result = result;
      state->Finished = true;
      state->Done.notify_all();
    }
    TLeftList& list = leftList();
    std::scoped_lock lock(list.Mutex);
    if (!state->Listed) return;
    state->Listed = false;
    std::erase_if(list.Entries, [&state](const auto& e) { return e.first == state.get(); });
    if (list.Hook) list.Hook();
  };
  try {
    // Detached: a thread stuck in the kernel can be neither joined nor
    // stopped. It keeps its state alive through the shared pointer.
    std::thread(run).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the work runs here, unbounded, as it would
    // without jobs at all.
    run();
  }
}

TDiskJob::~TDiskJob() { Abandon(); }

bool TDiskJob::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_state->Mutex);
  return m_state->Done.wait_for(lock, timeout, [this] { return m_state->Finished; });
}

bool TDiskJob::Finished() const {
  std::scoped_lock lock(m_state->Mutex);
  return m_state->Finished;
}

bool TDiskJob::Result() const {
  std::scoped_lock lock(m_state->Mutex);
  return m_state->Finished && m_state->Result;
}

void TDiskJob::Abandon() { m_state->Abandoned.store(true); }

void TDiskJob::LeaveBehind(std::string label, int64_t since) {
  Abandon();
  TLeftList& list = leftList();
  std::scoped_lock lock(list.Mutex);
  // Finished is set before the job looks at the list, so a job that
  // finishes now either is seen finished here or finds its entry.
  if (m_state->Listed || Finished()) return;
  m_state->Listed = true;
  list.Entries.emplace_back(m_state.get(), TDiskJobLeft{std::move(label), since});
  if (list.Hook) list.Hook();
}

std::vector<TDiskJobLeft> DiskJobsLeftBehind() {
  TLeftList& list = leftList();
  std::scoped_lock lock(list.Mutex);
  std::vector<TDiskJobLeft> out;
  out.reserve(list.Entries.size());
  for (const auto& e : list.Entries) out.push_back(e.second);
  return out;
}

void SetDiskJobLeftHook(std::function<void()> hook) {
  TLeftList& list = leftList();
  std::scoped_lock lock(list.Mutex);
  list.Hook = std::move(hook);
}

void TDiskJob::SetTestHooks(std::function<void()> before, std::function<void()> after) {
  std::scoped_lock lock(g_hooksMutex);
  g_before = std::move(before);
  g_after = std::move(after);
}
