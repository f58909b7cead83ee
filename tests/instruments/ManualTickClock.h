#pragma once

#include "instruments/uCompareTimer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A clock the test moves by hand. The timer thread's Sleep blocks until the
// clock has passed the end of the sleep; Advance moves the clock and returns
// once the thread sleeps again with nothing left to do at the new time. So
// a test sees every tick due up to a moment, without waiting in real time.
class TManualTickClock : public TTickClock {
 public:
  int64_t Now() override {
    std::scoped_lock lock(m_lock);
    return m_now;
  }

  void Sleep(int64_t ms) override {
    std::unique_lock lock(m_lock);
    ++m_sleeps;
    const int64_t until = m_now + ms;
    if (!m_interrupted) {
      m_sleepingUntil = until;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_woken || m_interrupted || m_now >= until; });
    }
    m_interrupted = false;
    m_sleepingUntil = -1;
  }

  // The thread counts as busy until it sleeps again, so Advance waits for
  // it to have seen the change.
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

  // Moves the clock by `ms` in steps of at most `step` (the thread catches up
  // after each), as a clock that runs while the thread polls.
  void Advance(int64_t ms, int64_t step = 1) {
    while (ms > 0) {
      const int64_t d = std::min(ms, step);
      std::unique_lock lock(m_lock);
      m_now += d;
      ms -= d;
      m_changed.notify_all();
      waitIdle(lock);
    }
  }

  // How often the thread has gone to sleep.
  int64_t Sleeps() {
    std::scoped_lock lock(m_lock);
    return m_sleeps;
  }

  // Returns once the thread sleeps beyond the present time.
  void WaitIdle() {
    std::unique_lock lock(m_lock);
    waitIdle(lock);
  }

 private:
  void waitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [&] { return m_woken || m_sleepingUntil > m_now; });
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  int64_t m_now = 1'000'000;
  int64_t m_sleepingUntil = -1;
  bool m_woken = false;
  bool m_interrupted = false;
  int64_t m_sleeps = 0;
};
