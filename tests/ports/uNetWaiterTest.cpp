/*
 * Checks a multi-threaded waiter that serves registered clients when their descriptor becomes
 * readable, when woken, or when a deadline passes. The test client owns a nonblocking Unix socket
 * pair; it is watched on one end and fed through the other. It records in atomics the bytes it
 * read, how often it was called with no event bits, whether two calls overlapped, and whether it
 * was called after removal. The tests drive the waiter from several threads and check per-client
 * serialization, one-shot deadlines, watch masks, removal, stale handles and the lifetime of the
 * shared waiter.
 */
#include "PortTestUtil.h"
#include "ports/uNetWaiter.h"

#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One end of a socket pair, watched for what arrives; counts how it was
// served and whether it was ever served on two threads at once.
class TPairClient final : public TNetWaiter::TClient {
 public:
  TPairClient() { (void)::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds); }
  ~TPairClient() override {
    ::close(m_fds[0]);
    ::close(m_fds[1]);
  }
  int Watched() const { return m_fds[0]; }
  void Put(int bytes) {
    const std::vector<char> data(static_cast<std::size_t>(bytes), 'x');
    (void)!::write(m_fds[1], data.data(), data.size());
  }

  void Ready(uint32_t events) override {
    // exchange returns the previous flag, so a thread entering while another is still inside sets
    // Overlapped.
    if (m_inside.exchange(true)) Overlapped.store(true);
    if (Removed.load()) ServedAfterRemove.store(true);
    // Calls with no event bits are counted apart; the deadline check expects exactly one more per
    // deadline.
    if (events == 0) Bare.fetch_add(1);
    char buffer[64];
    ssize_t n;
    while ((n = ::read(m_fds[0], buffer, sizeof buffer)) > 0) Bytes.fetch_add(static_cast<int>(n));
    // Long enough for another thread to be handed the same client if the
    // waiter let it.
    std::this_thread::sleep_for(50us);
    m_inside.store(false);
  }

  std::atomic<int> Bytes{0};
  std::atomic<int> Bare{0};
  std::atomic<bool> Overlapped{false};
  std::atomic<bool> Removed{false};
  std::atomic<bool> ServedAfterRemove{false};

 private:
  int m_fds[2] = {-1, -1};
  std::atomic<bool> m_inside{false};
};

TEST(TNetWaiter, servesEachClientOnOneThreadAtATimeWithItsEventsWakesAndDeadlines) {
  TNetWaiter waiter(TNetWaiter::kMaxThreads);
  ASSERT_EQ(waiter.Threads(), TNetWaiter::kMaxThreads);
  constexpr int kClients = 8;
  std::vector<std::unique_ptr<TPairClient>> clients;
  std::vector<TNetWaiter::THandle> handles;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<TPairClient>());
    handles.push_back(waiter.Add(clients.back()->Watched(), EPOLLIN, clients.back().get()));
    ASSERT_NE(handles.back(), 0u);
  }
  // Data, wakes and deadlines from two threads at once.
  std::thread other([&] {
    for (int round = 0; round < 200; ++round)
      for (int i = 0; i < kClients; ++i) waiter.Wake(handles[static_cast<std::size_t>(i)]);
  });
  for (int round = 0; round < 200; ++round)
    for (int i = 0; i < kClients; ++i) clients[static_cast<std::size_t>(i)]->Put(3);
  other.join();
  for (int i = 0; i < kClients; ++i) {
    TPairClient& c = *clients[static_cast<std::size_t>(i)];
    // 200 rounds of 3 bytes per client give 600 bytes each.
    EXPECT_TRUE(WaitFor([&] { return c.Bytes.load() == 600; })) << i << ": " << c.Bytes.load();
  }
  // Letting pending wakes drain before the snapshot keeps them from being counted as the
  // deadline's call.
  std::this_thread::sleep_for(50ms);
  std::vector<int> bare;
  for (const auto& c : clients) bare.push_back(c->Bare.load());
  for (auto& h : handles) waiter.SetDeadline(h, TNetWaiter::TClock::now() + 20ms);
  for (int i = 0; i < kClients; ++i) {
    const TPairClient& c = *clients[static_cast<std::size_t>(i)];
    EXPECT_TRUE(WaitFor([&] { return c.Bare.load() > bare[static_cast<std::size_t>(i)]; }, 2000)) << i;
  }
  // The deadline serves each once, and once only.
  std::this_thread::sleep_for(50ms);
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(clients[static_cast<std::size_t>(i)]->Bare.load(), bare[static_cast<std::size_t>(i)] + 1) << i;
    EXPECT_FALSE(clients[static_cast<std::size_t>(i)]->Overlapped.load()) << i;
  }

  // Watched for nothing, a client hears nothing until watched again.
  waiter.Watch(handles[1], 0);
  clients[1]->Put(5);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(clients[1]->Bytes.load(), 600);
  waiter.Watch(handles[1], EPOLLIN);
  EXPECT_TRUE(WaitFor([&] { return clients[1]->Bytes.load() == 605; }));

  for (auto& h : handles) waiter.Remove(h);
}

TEST(TNetWaiter, afterRemoveNoReadyRunsOrFollows) {
  TNetWaiter waiter(2);
  for (int round = 0; round < 50; ++round) {
    // The client is destroyed at each round's end, so every round removes it just before its owner
    // goes away.
    TPairClient c;
    const TNetWaiter::THandle h = waiter.Add(c.Watched(), EPOLLIN, &c);
    ASSERT_NE(h, 0u);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
      while (!stop.load()) {
        c.Put(1);
        waiter.Wake(h);
      }
    });
    std::this_thread::sleep_for(1ms);
    waiter.Remove(h);
    // Removed is set only after Remove returns, so any Ready from then on means Remove returned
    // while the client could still be served.
    c.Removed.store(true);
    std::this_thread::sleep_for(2ms);
    stop.store(true);
    flood.join();
    // A handle that is gone names nothing, also once its slot is used again.
    waiter.Wake(h);
    waiter.SetDeadline(h, TNetWaiter::TClock::now());
    waiter.Remove(h);
    EXPECT_FALSE(c.ServedAfterRemove.load()) << round;
    EXPECT_FALSE(c.Overlapped.load()) << round;
  }
}

TEST(TNetWaiter, theSharedOneEndsWithItsLastHolder) {
  std::weak_ptr<TNetWaiter> seen;
  {
    const std::shared_ptr<TNetWaiter> a = TNetWaiter::Shared();
    const std::shared_ptr<TNetWaiter> b = TNetWaiter::Shared();
    // Shared hands out one instance while it is held. That instance ends when both holders go, as
    // the expired weak pointer shows.
    EXPECT_EQ(a, b);
    EXPECT_GE(a->Threads(), 1);
    EXPECT_LE(a->Threads(), TNetWaiter::kMaxThreads);
    seen = a;
  }
  EXPECT_TRUE(seen.expired());
}

}  // namespace
