#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The clock a sampling timer reads and sleeps on: a monotonic millisecond
// counter with 64-bit range. Tests hand in their own to drive the schedule
// without waiting; the program uses SteadyTickClock().
//
// Threads: Now and Sleep are called by the timer thread only; Wake by the
// thread that ends the timer.
class TTickClock {
 public:
  virtual ~TTickClock() = default;
  virtual int64_t Now() = 0;
  // Waits `ms` milliseconds of this clock, or less once Wake was called.
  virtual void Sleep(int64_t ms) = 0;
  // Ends every present and future Sleep at once: the timer is going.
  virtual void Wake() = 0;
};

// A clock on std::chrono::steady_clock, one per timer (Wake is per clock).
std::shared_ptr<TTickClock> SteadyTickClock();

// The sampling thread of a time chart: calls OnTimer every Interval
// milliseconds while enabled, with the elapsed time since the start minus
// every time spent disabled. The schedule advances by exactly Interval per
// tick, so it does not drift; after a stall the missed ticks follow without
// sleeping until the schedule has caught up.
//
// Threads: the constructor starts the thread; OnTimer runs on it. Every
// other operation is for the owner's (GUI) thread. The tick fields are
// written by the thread and by Reset under m_tickLock, which the thread also
// holds while OnTimer runs; so a Reset never interleaves with a tick, and
// ResetWith's work sees no tick half-done. Enabled and Interval are atomics
// the thread polls (5 ms while enabled, 100 ms while disabled).
class TCompareTimer {
 public:
  static constexpr int64_t kPollEnabled = 5;
  static constexpr int64_t kPollDisabled = 100;

  explicit TCompareTimer(std::shared_ptr<TTickClock> clock = nullptr);
  // Ends the thread and waits for it: no OnTimer call runs or follows.
  ~TCompareTimer();
  TCompareTimer(const TCompareTimer&) = delete;
  TCompareTimer& operator=(const TCompareTimer&) = delete;

  // Set before the first enabling; a do-nothing handler until then.
  void SetOnTimer(std::function<void(int64_t)> handler);
  // Only stores the flag; the thread notices it within its polling delay.
  void SetEnabled(bool Value) { Enabled = Value; }
  // Elapsed time starts again from 0.
  void Reset();
  // Reset, then `work` while no tick can run (it may wait for a sample write
  // the thread had begun before, never for a later one).
  void ResetWith(const std::function<void()>& work);
  // Ends the thread; idempotent. The destructor runs it.
  void Terminate();

  // Tick period in milliseconds; values below 1 count as 1.
  std::atomic<int32_t> Interval{1000};
  std::atomic<bool> Enabled{false};
  std::atomic<int64_t> StartTick{0};
  std::atomic<int64_t> LastTick{0};
  std::atomic<int64_t> CurrentTick{0};
  std::atomic<int64_t> TickDelta{0};
  std::atomic<int64_t> StoppedElapsed{0};

 private:
  void Execute();

  std::shared_ptr<TTickClock> m_clock;
  std::mutex m_tickLock;
  std::function<void(int64_t)> m_onTimer;
  std::atomic<bool> m_terminated{false};
  std::thread m_thread;
};

// Two alternating buffers through which a sampling thread hands samples to
// the GUI thread without a lock. The sampler writes only into the buffer that
// FillA selects and marks it busy while it writes; the GUI flips FillA, waits
// until the old buffer is no longer busy, reads it and empties it. So every
// sample arrives once and in order, none is read half-written, and the GUI
// waits at most for one sample write.
//
// Threads: Put on the sampling thread, Drain on the GUI thread, one of each.
// The sampler closes the window between reading FillA and marking the buffer
// busy by reading FillA again after the mark (all flag operations are
// sequentially consistent, so either the GUI sees the mark and waits, or the
// sampler sees the flip and moves to the other buffer).
template <class TSample>
class THandOver {
 public:
  // Samples a buffer holds; later ones go to the spare last entry, which is
  // never read, until the buffer is drained.
  static constexpr int32_t kCapacity = 100;

  // Sampling thread. Neither allocates nor blocks.
  void Put(const TSample& sample) {
    for (;;) {
      const bool a = FillA.load();
      std::atomic<bool>& busy = a ? BusyA : BusyB;
      busy.store(true);
      if (FillA.load() != a) {
        busy.store(false);
        continue;
      }
      std::atomic<int32_t>& count = a ? CountA : CountB;
      const int32_t c = count.load();
      (a ? BufferA : BufferB)[static_cast<std::size_t>(c)] = sample;
      if (c < kCapacity) {
        count.store(c + 1);
      } else {
        Lost.fetch_add(1, std::memory_order_relaxed);
      }
      busy.store(false);
      return;
    }
  }

  // GUI thread. Hands the samples waiting in the buffer in use to
  // take(const TSample* first, int32_t count), oldest first; false (and no
  // call) when none wait.
  template <class F>
  bool Drain(F&& take) {
    const bool a = FillA.load();
    std::atomic<int32_t>& count = a ? CountA : CountB;
    if (count.load() == 0) return false;
    std::atomic<bool>& busy = a ? BusyA : BusyB;
    while (busy.load()) std::this_thread::yield();
    FillA.store(!a);
    while (busy.load()) std::this_thread::yield();
    const int32_t n = std::min(count.load(), kCapacity);
    take(static_cast<const TSample*>((a ? BufferA : BufferB).data()), n);
    count.store(0);
    return true;
  }

  std::array<TSample, kCapacity + 1> BufferA{};
  std::array<TSample, kCapacity + 1> BufferB{};
  std::atomic<int32_t> CountA{0};
  std::atomic<int32_t> CountB{0};
  std::atomic<bool> FillA{false};
  std::atomic<bool> BusyA{false};
  std::atomic<bool> BusyB{false};
  // Samples that found their buffer full (not drained in time).
  std::atomic<uint64_t> Lost{0};
};
