#include "instruments/uCompareTimer.h"

#include "ManualTickClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A timer on a clock moved by hand, recording the elapsed times it hands out.
class TCompareTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<TManualTickClock>();
    timer = std::make_unique<TCompareTimer>(clock);
    timer->Interval = 200;
    timer->SetOnTimer([this](int64_t e) {
      std::scoped_lock lock(m_lock);
      m_ticks.push_back(e);
    });
    clock->WaitIdle();
  }
  void TearDown() override { timer.reset(); }

  // Enabled, and noticed by the thread (it polls every 100 ms while disabled).
  void enable() {
    timer->SetEnabled(true);
    clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
  }

  std::vector<int64_t> ticks() {
    std::scoped_lock lock(m_lock);
    return m_ticks;
  }
  void forget() {
    std::scoped_lock lock(m_lock);
    m_ticks.clear();
  }

  std::shared_ptr<TManualTickClock> clock;
  std::unique_ptr<TCompareTimer> timer;

 private:
  std::mutex m_lock;
  std::vector<int64_t> m_ticks;
};

TEST_F(TCompareTimerTest, nothingTicksUntilEnabled) {
  clock->Advance(1000, 100);
  EXPECT_TRUE(ticks().empty());
  EXPECT_FALSE(timer->Enabled);
  EXPECT_EQ(timer->StoppedElapsed, 0);
}

// The clock moves in 7 ms steps, as a thread that oversleeps its 5 ms polls:
// each tick still comes at the first reading at or after its scheduled time,
// so the k-th tick lies within one step after k intervals, however many
// came before.
TEST_F(TCompareTimerTest, scheduleAdvancesByExactlyOneIntervalPerTick) {
  enable();
  clock->Advance(7 * 300, 7);
  const auto t = ticks();
  ASSERT_EQ(t.size(), 10u);
  for (std::size_t k = 0; k < t.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(t[k], 200 * static_cast<int64_t>(k + 1));
    EXPECT_LT(t[k], 200 * static_cast<int64_t>(k + 1) + 7);
  }
}

TEST_F(TCompareTimerTest, stalledTicksFollowWithoutSleepingUntilCaughtUp) {
  enable();
  clock->Advance(50, 5);
  clock->Advance(1000, 1000);  // the thread gets no time for a second
  auto t = ticks();
  ASSERT_EQ(t.size(), 5u) << "the ticks due at 200 .. 1000 come at once";
  for (int64_t e : t) EXPECT_EQ(e, 1050);
  clock->Advance(150, 5);
  t = ticks();
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[5], 1200) << "the schedule goes on where it was, not from the stall";
}

TEST_F(TCompareTimerTest, timeSpentDisabledDoesNotCount) {
  enable();
  clock->Advance(1000, 5);
  ASSERT_EQ(ticks().size(), 5u);
  timer->SetEnabled(false);
  clock->Advance(10'000, 100);
  EXPECT_EQ(ticks().size(), 5u);
  EXPECT_GE(timer->StoppedElapsed, 1000);
  EXPECT_LT(timer->StoppedElapsed, 1010);
  const int64_t stopped = timer->StoppedElapsed;
  forget();
  enable();
  clock->Advance(250, 5);
  const auto t = ticks();
  ASSERT_EQ(t.size(), 1u) << "the first tick comes one interval after the thread noticed";
  EXPECT_GE(t[0], stopped + 200);
  EXPECT_LT(t[0], stopped + 205);
}

TEST_F(TCompareTimerTest, resetStartsElapsedTimeAgain) {
  enable();
  clock->Advance(1000, 5);
  timer->Reset();
  forget();
  clock->Advance(250, 5);
  auto t = ticks();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_GE(t[0], 200);
  EXPECT_LT(t[0], 205);

  // A reset while disabled: the next connection starts from 0 too.
  timer->SetEnabled(false);
  clock->Advance(100, 5);
  timer->Reset();
  EXPECT_EQ(timer->StoppedElapsed, 0);
  forget();
  enable();
  clock->Advance(200, 5);
  t = ticks();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_LT(t[0], 205);
}

TEST_F(TCompareTimerTest, resetWorkRunsWhileNoTickCan) {
  enable();
  clock->Advance(400, 5);
  std::size_t during = 0;
  timer->ResetWith([&] { during = ticks().size(); });
  EXPECT_EQ(during, 2u);
}

TEST_F(TCompareTimerTest, periodBelowOneMillisecondCountsAsOne) {
  timer->Interval = 0;
  enable();
  clock->Advance(10, 1);
  EXPECT_EQ(ticks().size(), 10u);
  timer->Interval = -5;
  clock->Advance(5, 1);
  EXPECT_EQ(ticks().size(), 15u);
}

TEST(TCompareTimerRealClock, endsAtOnceWhetherTickingOrNot) {
  std::atomic<int> calls{0};
  {
    TCompareTimer idle;  // asleep in its 100 ms poll
    TCompareTimer busy;
    busy.Interval = 1;
    busy.SetOnTimer([&](int64_t) { ++calls; });
    busy.SetEnabled(true);
    while (calls < 3) std::this_thread::yield();
  }
  const int after = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(calls, after) << "no tick after the timer is gone";
}

// Resets of timers ticking every 2 ms on the real clock, while the thread
// sweeps over many of them: no tick runs during the
// reset's work or is half-done when it starts, every tick after it counts
// from the reset, and the other timers go on ticking meanwhile. The ticks
// write into a plain vector that the work reads and empties, so a tick that
// overlapped the work would also be a data race for the sanitizers.
TEST(TCompareTimerRealClock, resetsRacingManyTicksNeverMeetOne) {
  using Clock = std::chrono::steady_clock;
  auto ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  };
  auto spin = [](std::chrono::microseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
    }
  };
  struct TRacer {
    std::atomic<bool> InTick{false};
    std::atomic<int64_t> Ticks{0};
    std::vector<int64_t> Elapsed;  // the ticks', until the work empties it
    int64_t ResetAt = 0;            // before the last reset (or the enabling)
    TCompareTimer Timer;            // last: it goes first, with its ticks
  };
  // A tenth of a core: a sweep over all of them takes a tenth of a period,
  // so many resets meet one under way, and a loaded machine still keeps up.
  constexpr int kTimers = 20;
  constexpr int kResets = 150;
  std::atomic<int64_t> allTicks{0};
  std::vector<std::unique_ptr<TRacer>> racers;
  for (int i = 0; i < kTimers; ++i) {
    racers.push_back(std::make_unique<TRacer>());
    TRacer& r = *racers.back();
    r.Timer.Interval = 2;
    r.Timer.SetOnTimer([&r, &allTicks, spin](int64_t e) {
      r.InTick = true;
      r.Elapsed.push_back(e);
      spin(std::chrono::microseconds(10));
      ++r.Ticks;
      ++allTicks;
      r.InTick = false;
    });
  }
  for (auto& r : racers) {
    r->ResetAt = ms();
    r->Timer.SetEnabled(true);
  }
  // Slow machines and sanitizers make fewer resets; a timer that stops
  // ticking fails at once.
  const auto enough = Clock::now() + std::chrono::seconds(10);
  int othersTickedDuringWork = 0;
  for (int resets = 0; resets < kResets && Clock::now() < enough; ++resets) {
    TRacer& r = *racers[static_cast<std::size_t>(resets % kTimers)];
    // It has ticked since its last reset: the reset meets a running timer.
    const int64_t seen = r.Ticks;
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (r.Ticks == seen && Clock::now() < giveUp) std::this_thread::yield();
    ASSERT_NE(r.Ticks, seen) << "timer " << resets % kTimers << " stopped ticking";
    const int64_t resetAt = ms();
    r.Timer.ResetWith([&] {
      ASSERT_FALSE(r.InTick) << "a tick is under way";
      const int64_t ticks = r.Ticks;
      const int64_t others = allTicks;
      const int64_t now = ms();
      for (std::size_t k = 0; k < r.Elapsed.size(); ++k) {
        ASSERT_GE(r.Elapsed[k], 1) << "reset " << resets << ", tick " << k;
        ASSERT_LE(r.Elapsed[k], now - r.ResetAt) << "counted from before the reset; reset " << resets;
        if (k > 0) {
          ASSERT_GE(r.Elapsed[k], r.Elapsed[k - 1]) << "reset " << resets;
        }
      }
      r.Elapsed.clear();
      // Longer than a period: the timer falls due during the work, and
      // sweeps pass it by.
      const auto until = Clock::now() + std::chrono::milliseconds(3);
      while (Clock::now() < until) std::this_thread::yield();
      if (allTicks != others) ++othersTickedDuringWork;
      ASSERT_EQ(r.Ticks, ticks) << "a tick ran during the reset's work";
    });
    r.ResetAt = resetAt;
  }
  EXPECT_GT(othersTickedDuringWork, 0) << "a reset holds up the other timers";
  racers.clear();
}

// Threads of this process.
int threadCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
  return n;
}

// However many timers share a clock, one thread serves them: it sleeps
// without waking while none is enabled, and once they tick it wakes for each
// moment a tick is due rather than polling; each timer keeps its own period.
TEST(TSampleScheduler, oneThreadServesEveryTimerOfAClockAndWakesOnlyWhenATickIsDue) {
  const int before = threadCount();
  auto clock = std::make_shared<TManualTickClock>();
  constexpr int kTimers = 300;
  std::vector<std::unique_ptr<TCompareTimer>> timers;
  std::vector<std::atomic<int>> counts(kTimers);
  for (int i = 0; i < kTimers; ++i) {
    timers.push_back(std::make_unique<TCompareTimer>(clock));
    timers.back()->Interval = i % 2 == 0 ? 200 : 300;
    timers.back()->SetOnTimer([&counts, i](int64_t) { ++counts[static_cast<std::size_t>(i)]; });
  }
  clock->WaitIdle();
  EXPECT_EQ(threadCount() - before, 1);

  int64_t sleeps = clock->Sleeps();
  clock->Advance(10'000, 100);
  EXPECT_EQ(clock->Sleeps(), sleeps) << "no waking while nothing is enabled";

  for (auto& t : timers) t->SetEnabled(true);
  clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
  sleeps = clock->Sleeps();
  clock->Advance(1200, 5);
  // Due at 200, 300, 400, 600, 800, 900, 1000 and 1200.
  EXPECT_LE(clock->Sleeps() - sleeps, 10) << "one wake per due moment, not one per 5 ms";
  for (int i = 0; i < kTimers; ++i) ASSERT_EQ(counts[static_cast<std::size_t>(i)], i % 2 == 0 ? 6 : 4) << i;

  timers[0]->SetEnabled(false);
  timers.resize(1);
  clock->Advance(1000, 5);
  EXPECT_EQ(counts[0], 6) << "a disabled timer keeps still";
  timers.clear();
  EXPECT_EQ(threadCount(), before) << "the last timer of a clock takes its thread along";
}

// ---------------------------------------------------------------------------

struct TPair {
  double X;
  double Y;
};

TEST(THandOver, fullBufferKeepsItsFirstHundredAndCountsTheRest) {
  THandOver<TPair> h;
  EXPECT_FALSE(h.Drain([](const TPair*, int32_t) { ADD_FAILURE() << "nothing waits"; }));
  for (int i = 0; i < 150; ++i) h.Put({double(i), 0});
  std::vector<double> got;
  EXPECT_TRUE(h.Drain([&](const TPair* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) got.push_back(s[i].X);
  }));
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.front(), 0);
  EXPECT_EQ(got.back(), 99);
  EXPECT_EQ(h.Lost, 50u);
  EXPECT_FALSE(h.Drain([](const TPair*, int32_t) {}));
  h.Put({500, 0});
  EXPECT_TRUE(h.Drain([&](const TPair* s, int32_t n) {
    ASSERT_EQ(n, 1);
    EXPECT_EQ(s[0].X, 500);
  }));
}

// A real sampler thread against a real drain: every sample that was not
// counted lost arrives once, whole, and in order.
TEST(THandOver, samplerThreadAndDrainAgreeOnEverySample) {
  THandOver<TPair> h;
  constexpr int kSamples = 50'000;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    for (int i = 0; i < kSamples; ++i) {
      h.Put({double(i), 2.0 * i + 1});
      // Now and then give the drain a chance, as a real period would.
      if (i % 64 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::vector<TPair> got;
  got.reserve(kSamples);
  auto take = [&](const TPair* s, int32_t n) { got.insert(got.end(), s, s + n); };
  while (!done) h.Drain(take);
  sampler.join();
  while (h.Drain(take)) {
  }
  EXPECT_EQ(got.size() + h.Lost, static_cast<std::size_t>(kSamples));
  EXPECT_GT(got.size(), 0u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].Y, 2 * got[i].X + 1) << "sample " << i << " read half-written";
    if (i > 0) {
      ASSERT_GT(got[i].X, got[i - 1].X) << "sample " << i << " out of order or twice";
    }
  }
}

}  // namespace
