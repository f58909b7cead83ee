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
#include <vector>

// The clock sampling timers read and sleep on: a monotonic millisecond
// counter with 64-bit range. Tests hand in their own to drive the schedule
// without waiting; the program uses SteadyTickClock().
//
// Threads: Sleep is called by the scheduler thread of the clock only; Now,
// Wake and Interrupt by any thread.
class TTickClock {
 public:
  virtual ~TTickClock() = default;
  virtual int64_t Now() = 0;
  // Waits `ms` milliseconds of this clock, or less once Wake or Interrupt
  // was called.
  virtual void Sleep(int64_t ms) = 0;
  // Ends every present and future Sleep at once.
  virtual void Wake() = 0;
  // Ends the present Sleep, or the next one if none is under way: the
  // schedule has changed and the sleeper should look at it again.
  virtual void Interrupt() = 0;
};

// The one clock on std::chrono::steady_clock that every timer of the program
// shares, so that all are served by one scheduler thread.
std::shared_ptr<TTickClock> SteadyTickClock();

class TCompareTimer;

// The thread that serves every sampling timer on one clock: it sleeps until
// the next tick due of any enabled timer (or until a timer's state changes)
// and then makes every tick that is due, timer by timer. While no timer is
// enabled it sleeps without waking. It is made with the first timer on its
// clock and ends with the last.
//
// Threads: Add, Remove and Poke on any thread but the scheduler's; the
// ticks run on the scheduler's. A sweep over the timers holds m_lock, so
// Add and Remove wait for the one under way; a tick takes no lock at all.
// Instead the sweep publishes that it is under way (m_sweeps odd) and then
// looks at each timer's m_held: a timer's owner that needs the ticks to keep
// still sets m_held and waits out the sweep under way (HoldTicks). All four
// accesses are sequentially consistent, so at least one side sees the
// other's write: either the owner sees the sweep and waits for its end, or
// the sweep sees the hold and passes the timer by. The write that costs a
// full barrier is paid once per sweep; per timer and tick the sweep pays a
// load, which is a plain one on common processors.
class TSampleScheduler {
 public:
  // The scheduler of `clock`, made now if it has none.
  static std::shared_ptr<TSampleScheduler> For(const std::shared_ptr<TTickClock>& clock);
  explicit TSampleScheduler(std::shared_ptr<TTickClock> clock);
  ~TSampleScheduler();
  TSampleScheduler(const TSampleScheduler&) = delete;
  TSampleScheduler& operator=(const TSampleScheduler&) = delete;

  void Add(TCompareTimer* timer);
  // After it returns no tick of `timer` runs or follows.
  void Remove(TCompareTimer* timer);
  // A timer was enabled or disabled: the thread looks at the schedule again.
  void Poke() { m_clock->Interrupt(); }
  // Called after a timer's hold flag was set: returns once no tick of that
  // timer runs, and none begins until the flag is cleared again. Waits at
  // most for the sweep under way.
  void HoldTicks();

 private:
  void Run();

  // Sleeps of the thread while no timer is due are at most this long.
  static constexpr int64_t kIdleSleep = 3'600'000;

  std::shared_ptr<TTickClock> m_clock;
  std::mutex m_lock;  // the timers, and a sweep over them
  std::vector<TCompareTimer*> m_timers;
  // Sweeps begun and ended: odd while one is under way.
  std::atomic<uint64_t> m_sweeps{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The sampling timer of a time chart: calls OnTimer every Interval
// milliseconds while enabled, with the elapsed time since the start minus
// every time spent disabled. The schedule advances by exactly Interval per
// tick, so it does not drift; after a stall the missed ticks follow without
// sleeping until the schedule has caught up. The ticks run on the scheduler
// thread of the timer's clock, which all timers on that clock share.
//
// Threads: OnTimer runs on the scheduler's thread. Every other operation is
// for the owner's (GUI) thread. The tick fields are written by the scheduler
// and by Reset; Reset, ResetWith and SetOnTimer first hold the ticks (m_held,
// see TSampleScheduler), which waits for a tick under way and keeps the
// scheduler away from this timer until they are done; so a Reset never
// interleaves with a tick, and ResetWith's work sees no tick half-done. A
// held timer misses no tick: its ticks due meanwhile follow at once, as
// after a stall. Ticking begins kPollDisabled after SetEnabled(true), the
// bound within which a polling thread noticed it, so that the schedule does
// not depend on when the scheduler happens to look; the elapsed time stops
// at the moment of SetEnabled(false).
class TCompareTimer {
 public:
  // How late a tick may come after it is due (the scheduler is never as
  // late), and how long after SetEnabled(true) ticking begins.
  static constexpr int64_t kPollEnabled = 5;
  static constexpr int64_t kPollDisabled = 100;

  explicit TCompareTimer(std::shared_ptr<TTickClock> clock = nullptr);
  // Leaves the scheduler: no OnTimer call runs or follows.
  ~TCompareTimer();
  TCompareTimer(const TCompareTimer&) = delete;
  TCompareTimer& operator=(const TCompareTimer&) = delete;

  // Set before the first enabling; a do-nothing handler until then.
  void SetOnTimer(std::function<void(int64_t)> handler);
  void SetEnabled(bool Value);
  // Elapsed time starts again from 0.
  void Reset();
  // Reset, then `work` while no tick can run (it may wait for a sample write
  // the thread had begun before, never for a later one).
  void ResetWith(const std::function<void()>& work);
  // Leaves the scheduler; idempotent. The destructor runs it.
  void Terminate();

  // Tick period in milliseconds; values below 1 count as 1. Read at the
  // scheduler's next look: set it before enabling.
  std::atomic<int32_t> Interval{1000};
  std::atomic<bool> Enabled{false};
  std::atomic<int64_t> StartTick{0};
  std::atomic<int64_t> LastTick{0};
  std::atomic<int64_t> CurrentTick{0};
  std::atomic<int64_t> TickDelta{0};
  std::atomic<int64_t> StoppedElapsed{0};

 private:
  friend class TSampleScheduler;
  // The scheduler's look at this timer with the clock reading `now` of the
  // sweep: notices enabling and disabling, makes the ticks due, and answers
  // the clock reading of the next one (kNever while not ticking).
  static constexpr int64_t kNever = INT64_MAX;
  int64_t sweep(int64_t now);
  // Keeps the ticks still for the owner's thread while `change` runs.
  template <class F>
  void withTicksHeld(F&& change);

  std::shared_ptr<TTickClock> m_clock;
  std::shared_ptr<TSampleScheduler> m_scheduler;
  // Set by the owner while it changes what the ticks use.
  std::atomic<bool> m_held{false};
  std::function<void(int64_t)> m_onTimer;
  // The clock readings of the last SetEnabled(false) and SetEnabled(true).
  std::atomic<int64_t> m_stopTick{0};
  std::atomic<int64_t> m_enableTick{0};
  // Ticking, as the scheduler last saw it (scheduler thread only).
  bool m_running = false;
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

  // GUI thread: the samples the next Drain would hand over (or a few less,
  // while the sampler goes on).
  int32_t Waiting() const { return std::min((FillA.load() ? CountA : CountB).load(), kCapacity); }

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
