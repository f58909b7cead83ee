#include "uCompareTimer.h"

#include <algorithm>
#include <chrono>

namespace {

class TSteadyTickClock : public TTickClock {
 public:
  int64_t Now() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  void Sleep(int64_t ms) override {
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken; });
  }

  void Wake() override {
    {
      std::scoped_lock lock(m_lock);
      m_woken = true;
    }
    m_wake.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_woken = false;
};

}  // namespace

std::shared_ptr<TTickClock> SteadyTickClock() { return std::make_shared<TSteadyTickClock>(); }

TCompareTimer::TCompareTimer(std::shared_ptr<TTickClock> clock)
    : m_clock(clock ? std::move(clock) : SteadyTickClock()), m_onTimer([](int64_t) {}) {
  m_thread = std::thread([this] { Execute(); });
}

TCompareTimer::~TCompareTimer() { Terminate(); }

void TCompareTimer::Terminate() {
  Enabled = false;
  m_terminated = true;
  m_clock->Wake();
  if (m_thread.joinable()) m_thread.join();
}

void TCompareTimer::SetOnTimer(std::function<void(int64_t)> handler) {
  std::scoped_lock lock(m_tickLock);
  m_onTimer = handler ? std::move(handler) : [](int64_t) {};
}

void TCompareTimer::Reset() { ResetWith({}); }

void TCompareTimer::ResetWith(const std::function<void()>& work) {
  std::scoped_lock lock(m_tickLock);
  const int64_t now = m_clock->Now();
  StoppedElapsed = 0;
  // CurrentTick too, so that a stop right after the reset cannot leave a
  // negative elapsed time behind.
  CurrentTick = now;
  LastTick = now;
  StartTick = now;
  if (work) work();
}

void TCompareTimer::Execute() {
  while (!m_terminated) {
    if (!Enabled) {
      m_clock->Sleep(kPollDisabled);
      continue;
    }
    {
      std::scoped_lock lock(m_tickLock);
      LastTick = m_clock->Now();
      CurrentTick = LastTick.load();
      StartTick = LastTick - StoppedElapsed;
    }
    while (Enabled && !m_terminated) {
      bool ticked = false;
      {
        std::scoped_lock lock(m_tickLock);
        CurrentTick = m_clock->Now();
        TickDelta = CurrentTick - LastTick;
        // A period below 1 ms would tick without ever sleeping.
        const int64_t interval = std::max<int64_t>(1, Interval);
        if (TickDelta >= interval) {
          LastTick += interval;
          m_onTimer(CurrentTick - StartTick);
          ticked = true;
        }
      }
      if (!ticked) m_clock->Sleep(kPollEnabled);
    }
    std::scoped_lock lock(m_tickLock);
    StoppedElapsed = CurrentTick - StartTick;
  }
}
