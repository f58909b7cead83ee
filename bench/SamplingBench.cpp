// Cost of the sampling thread: one sweep over many enabled timers, each
// making one tick, as 3 000 charts sampling every 10 ms ask of it ten times
// a second. The figure is the processor time of the scheduler thread alone
// from its waking to its next sleep, so neither the waking nor the rest of
// a loaded machine is in it.
#include "instruments/uCompareTimer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

int64_t threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A clock moved by hand, as the tests' own; its reading is one atomic load,
// cheaper than the steady clock's, so the sweep's own work is what counts.
// Sleep, run by the scheduler thread, notes that thread's processor time
// since it last woke.
class TBenchClock : public TTickClock {
 public:
  int64_t Now() override { return m_now.load(std::memory_order_relaxed); }

  void Sleep(int64_t ms) override {
    std::unique_lock lock(m_lock);
    m_lastSweepNs = threadCpuNs() - m_wokeAtNs;
    const int64_t until = m_now.load() + ms;
    if (!m_interrupted) {
      m_sleepingUntil = until;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_woken || m_interrupted || m_now.load() >= until; });
    }
    m_interrupted = false;
    m_sleepingUntil = -1;
    m_wokeAtNs = threadCpuNs();
  }

  void Interrupt() override {
    std::scoped_lock lock(m_lock);
    m_interrupted = true;
    m_sleepingUntil = -1;
    m_changed.notify_all();
  }

  void Wake() override {
    std::scoped_lock lock(m_lock);
    m_woken = true;
    m_changed.notify_all();
  }

  // Moves the clock and returns once the thread sleeps again with nothing
  // due: the processor time of that sweep, in nanoseconds.
  int64_t Advance(int64_t ms) {
    std::unique_lock lock(m_lock);
    m_now.fetch_add(ms);
    m_changed.notify_all();
    waitIdle(lock);
    return m_lastSweepNs;
  }

  void WaitIdle() {
    std::unique_lock lock(m_lock);
    waitIdle(lock);
  }

 private:
  void waitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [&] { return m_woken || m_sleepingUntil > m_now.load(); });
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::atomic<int64_t> m_now{1'000'000};
  int64_t m_sleepingUntil = -1;
  bool m_woken = false;
  bool m_interrupted = false;
  int64_t m_wokeAtNs = 0;
  int64_t m_lastSweepNs = 0;
};

// state.range(0) timers at 10 ms, all due at the same moments: every
// iteration is one sweep with one tick per timer.
void BM_SamplingSweep(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto clock = std::make_shared<TBenchClock>();
  std::vector<std::unique_ptr<TCompareTimer>> timers;
  std::vector<int64_t> ticks(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    timers.push_back(std::make_unique<TCompareTimer>(clock));
    timers.back()->Interval = 10;
    timers.back()->SetOnTimer([&ticks, i](int64_t) { ++ticks[i]; });
  }
  clock->WaitIdle();
  for (auto& t : timers) t->SetEnabled(true);
  clock->Advance(TCompareTimer::kPollDisabled);
  clock->Advance(10);
  for (auto _ : state) state.SetIterationTime(static_cast<double>(clock->Advance(10)) * 1e-9);
  const int64_t made = ticks[0];
  timers.clear();
  if (made < static_cast<int64_t>(state.iterations())) state.SkipWithError("the timers did not tick every sweep");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SamplingSweep)->Arg(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
