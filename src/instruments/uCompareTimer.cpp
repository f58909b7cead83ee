#include "uCompareTimer.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

class TSteadyTickClock : public TTickClock {
 public:
  int64_t Now() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  void Sleep(int64_t ms) override {
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken || m_interrupted; });
    m_interrupted = false;
  }

  void Wake() override {
    {
      std::scoped_lock lock(m_lock);
      m_woken = true;
    }
    m_wake.notify_all();
  }

  void Interrupt() override {
    {
      std::scoped_lock lock(m_lock);
      m_interrupted = true;
    }
    m_wake.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_woken = false;
  bool m_interrupted = false;
};

std::mutex& schedulersLock() {
  static std::mutex lock;
  return lock;
}

std::map<const TTickClock*, std::weak_ptr<TSampleScheduler>>& schedulers() {
  static std::map<const TTickClock*, std::weak_ptr<TSampleScheduler>> all;
  return all;
}

}  // namespace

std::shared_ptr<TTickClock> SteadyTickClock() {
  static const std::shared_ptr<TTickClock> clock = std::make_shared<TSteadyTickClock>();
  return clock;
}

// ---------------------------------------------------------------------------

std::shared_ptr<TSampleScheduler> TSampleScheduler::For(const std::shared_ptr<TTickClock>& clock) {
  std::scoped_lock lock(schedulersLock());
  auto& all = schedulers();
  std::weak_ptr<TSampleScheduler>& slot = all[clock.get()];
  std::shared_ptr<TSampleScheduler> scheduler = slot.lock();
  if (!scheduler) {
    // Gone ones leave their slots behind; a new clock may reuse an address.
    std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    scheduler = std::make_shared<TSampleScheduler>(clock);
    all[clock.get()] = scheduler;
  }
  return scheduler;
}

TSampleScheduler::TSampleScheduler(std::shared_ptr<TTickClock> clock) : m_clock(std::move(clock)) {
  m_thread = std::thread([this] { Run(); });
}

TSampleScheduler::~TSampleScheduler() {
  m_stop = true;
  m_clock->Interrupt();
  if (m_thread.joinable()) m_thread.join();
}

void TSampleScheduler::Add(TCompareTimer* timer) {
  {
    std::scoped_lock lock(m_lock);
    m_timers.push_back(timer);
  }
  Poke();
}

void TSampleScheduler::Remove(TCompareTimer* timer) {
  // Waits for a sweep under way, which may be in one of the timer's ticks.
  std::scoped_lock lock(m_lock);
  std::erase(m_timers, timer);
}

void TSampleScheduler::HoldTicks() {
  // Sequentially consistent, after the hold was set so (see the class
  // comment).
  const uint64_t seen = m_sweeps.load();
  if (seen % 2 == 0) return;
  // The sweep under way may not have seen the hold: its end is waited for,
  // and every later one sees it. A sweep is a few microseconds per hundred
  // timers, far below a time slice.
  while (m_sweeps.load(std::memory_order_acquire) == seen) std::this_thread::yield();
}

void TSampleScheduler::Run() {
  while (!m_stop) {
    int64_t next = TCompareTimer::kNever;
    {
      std::scoped_lock lock(m_lock);
      m_sweeps.fetch_add(1);
      // One reading for the whole sweep: the timers sampled together share
      // their moment, and a tick that falls due during the sweep is made by
      // the next one, which follows at once.
      const int64_t now = m_clock->Now();
      for (TCompareTimer* timer : m_timers) next = std::min(next, timer->sweep(now));
      // Ends the sweep for HoldTicks, and hands it what the ticks wrote.
      m_sweeps.fetch_add(1);
    }
    if (m_stop) break;
    int64_t wait = kIdleSleep;
    if (next != TCompareTimer::kNever) wait = std::clamp<int64_t>(next - m_clock->Now(), 0, kIdleSleep);
    m_clock->Sleep(wait);
  }
}

// ---------------------------------------------------------------------------

TCompareTimer::TCompareTimer(std::shared_ptr<TTickClock> clock)
    : m_clock(clock ? std::move(clock) : SteadyTickClock()), m_onTimer([](int64_t) {}) {
  m_scheduler = TSampleScheduler::For(m_clock);
  m_scheduler->Add(this);
}

TCompareTimer::~TCompareTimer() { Terminate(); }

void TCompareTimer::Terminate() {
  Enabled = false;
  if (!m_scheduler) return;
  m_scheduler->Remove(this);
  // The last timer of a clock takes its scheduler thread with it.
  m_scheduler.reset();
}

template <class F>
void TCompareTimer::withTicksHeld(F&& change) {
  m_held.store(true);
  if (m_scheduler) m_scheduler->HoldTicks();
  change();
  // Hands the scheduler what `change` wrote; a sweep that passed this timer
  // by meanwhile looks again within a millisecond.
  m_held.store(false, std::memory_order_release);
}

void TCompareTimer::SetOnTimer(std::function<void(int64_t)> handler) {
  withTicksHeld([&] { m_onTimer = handler ? std::move(handler) : [](int64_t) {}; });
}

void TCompareTimer::SetEnabled(bool Value) {
  // The elapsed time stops now, however late the scheduler looks; ticking
  // begins a fixed time after now.
  (Value ? m_enableTick : m_stopTick) = m_clock->Now();
  Enabled = Value;
  if (m_scheduler) m_scheduler->Poke();
}

void TCompareTimer::Reset() { ResetWith({}); }

void TCompareTimer::ResetWith(const std::function<void()>& work) {
  withTicksHeld([&] {
    const int64_t now = m_clock->Now();
    StoppedElapsed = 0;
    // CurrentTick and the stop too, so that a stop right after the reset
    // cannot leave a negative elapsed time behind.
    CurrentTick = now;
    LastTick = now;
    StartTick = now;
    m_stopTick = std::max(m_stopTick.load(), now);
    if (work) work();
  });
}

// The fields are atomics for the owner's reads; the scheduler alone writes
// them while it is not held off, so its own accesses need no ordering and
// stay plain loads and stores.
int64_t TCompareTimer::sweep(int64_t now) {
  constexpr auto relaxed = std::memory_order_relaxed;
  // Sequentially consistent (see TSampleScheduler); it also acquires what
  // the owner wrote while it held the ticks.
  if (m_held.load()) return now + 1;
  // Acquire: the enabling moment written before Enabled.
  const bool enabled = Enabled.load(std::memory_order_acquire);
  if (enabled && !m_running) {
    const int64_t begin = m_enableTick.load(relaxed) + kPollDisabled;
    if (now < begin) return begin;
    LastTick.store(now, relaxed);
    CurrentTick.store(now, relaxed);
    StartTick.store(now - StoppedElapsed.load(relaxed), relaxed);
    m_running = true;
  } else if (!enabled && m_running) {
    StoppedElapsed.store(std::max<int64_t>(0, m_stopTick.load(relaxed) - StartTick.load(relaxed)), relaxed);
    m_running = false;
  }
  if (!m_running) return kNever;
  const int64_t start = StartTick.load(relaxed);
  int64_t last = LastTick.load(relaxed);
  CurrentTick.store(now, relaxed);
  // A period below 1 ms would tick without ever sleeping.
  int64_t interval = std::max<int64_t>(1, Interval.load(relaxed));
  for (;;) {
    TickDelta.store(now - last, relaxed);
    interval = std::max<int64_t>(1, Interval.load(relaxed));
    if (now - last < interval || !Enabled.load(relaxed)) break;
    last += interval;
    LastTick.store(last, relaxed);
    m_onTimer(now - start);
  }
  return last + interval;
}
