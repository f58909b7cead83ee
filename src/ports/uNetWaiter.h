#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// The one place where the network ports wait: a few threads wait on one epoll
// set for every socket, so that neither the number of threads nor the memory
// they hold grows with the number of ports. Each socket belongs to a client,
// whose Ready runs on one of those threads when the socket is ready, when the
// client was woken, or when its deadline came; for one client never on two
// threads at once, so a port keeps its own order. Ready must not wait for
// anything but a lock held briefly (the sockets are non-blocking): every other
// port waits meanwhile.
//
// Threads: Add, Watch, Wake, SetDeadline and Remove on any thread; Watch,
// Wake and SetDeadline also from within the client's own Ready, Remove not.
class TNetWaiter {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr TClock::time_point kNoDeadline = TClock::time_point::max();
  static constexpr int kMaxThreads = 4;

  class TClient {
   public:
    virtual ~TClient() = default;
    // `events`: what epoll reported for the socket (EPOLLIN, EPOLLOUT,
    // EPOLLERR, EPOLLHUP); 0 when only woken or at the deadline.
    virtual void Ready(uint32_t events) = 0;
  };
  // 0 names no client.
  using THandle = uint64_t;

  // The waiter every port shares, made with the first one that asks and
  // ended when the last holder lets it go.
  static std::shared_ptr<TNetWaiter> Shared();
  explicit TNetWaiter(int threads);
  ~TNetWaiter();
  TNetWaiter(const TNetWaiter&) = delete;
  TNetWaiter& operator=(const TNetWaiter&) = delete;

  // Watches `fd` for `events` on behalf of `client`; 0 (errno set) when the
  // system refuses. The client must outlive its Remove.
  THandle Add(int fd, uint32_t events, TClient* client);
  // What the socket is watched for from now on; 0: nothing at all, not even
  // an error or a hang-up, which would otherwise be reported again and again.
  void Watch(THandle handle, uint32_t events);
  // Ready soon, once: with 0, or with the socket's events when it is ready
  // then too.
  void Wake(THandle handle);
  // Ready(0) at `when` (kNoDeadline: never); replaces the one before.
  void SetDeadline(THandle handle, TClock::time_point when);
  // After it returns no Ready of the client runs or follows; the socket
  // stays open (its owner closes it).
  void Remove(THandle handle);

  int Threads() const { return static_cast<int>(m_threads.size()); }

 private:
  struct TSlot {
    int Fd = -1;
    TClient* Client = nullptr;
    uint32_t Events = 0;
    bool Registered = false;  // in the epoll set (not while watched for nothing)
    uint32_t Generation = 1;
    bool InUse = false;
    bool Busy = false;
    bool Removing = false;
    bool Woken = false;
    uint32_t Pending = 0;  // epoll events that came while Ready ran
    TClock::time_point Deadline = kNoDeadline;
  };
  static constexpr uint64_t kWakeTag = ~uint64_t{0};

  void run();
  // The slot a handle names while it is in use, or nullptr. Under m_mutex.
  TSlot* find(THandle handle);
  // Runs the client of a slot marked Busy until nothing more is due, then
  // lets it go. Called without m_mutex, returns without it.
  void serve(uint32_t index, uint32_t events);
  void rearm(TSlot& slot, uint32_t index);
  void signal();
  // Moves due deadlines to m_woken. Under m_mutex.
  void takeDeadlines(TClock::time_point now);

  int m_epoll = -1;
  int m_signal = -1;  // an eventfd: work for the threads outside epoll
  std::mutex m_mutex;
  std::condition_variable m_idle;  // a Busy slot was let go
  std::vector<std::unique_ptr<TSlot>> m_slots;
  std::vector<uint32_t> m_free;
  // Slots to serve with Ready(0), by index and generation.
  std::vector<std::pair<uint32_t, uint32_t>> m_woken;
  std::set<std::pair<TClock::time_point, uint32_t>> m_deadlines;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};
