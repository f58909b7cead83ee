/*
 * Waits on many sockets with one epoll instance and a small pool of threads, and calls a client's
 * Ready when its socket is ready, when it is woken, or when its deadline passes. Each socket has a
 * slot, named by a handle that packs the slot index and a generation, so a handle kept after
 * Remove matches nothing. EPOLLONESHOT and the Busy flag keep a slot with one thread at a time;
 * whatever comes meanwhile is noted in Pending or Woken and served by that thread before it
 * rearms. Ready runs without the mutex held, so a client may call Watch, Wake or SetDeadline from
 * it.
 */
#include "uNetWaiter.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kEventsPerWait = 64;

std::mutex& sharedLock() {
  static std::mutex lock;
  return lock;
}

uint32_t indexOf(TNetWaiter::THandle handle) { return static_cast<uint32_t>(handle & 0xffffffffu); }
uint32_t generationOf(TNetWaiter::THandle handle) { return static_cast<uint32_t>(handle >> 32); }
TNetWaiter::THandle handleOf(uint32_t index, uint32_t generation) {
  return (TNetWaiter::THandle{generation} << 32) | index;
}

}  // namespace

std::shared_ptr<TNetWaiter> TNetWaiter::Shared() {
  std::scoped_lock lock(sharedLock());
  // Held only weakly: the waiter and its threads go away when the last user lets go, and the next
  // call makes a new one. hardware_concurrency may report 0, which the clamp still raises to two
  // threads.
  static std::weak_ptr<TNetWaiter> shared;
  std::shared_ptr<TNetWaiter> waiter = shared.lock();
  if (!waiter) {
    // Two threads let a second port be served while one decodes a burst; more
    // than the cores only queue for them.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    waiter = std::make_shared<TNetWaiter>(std::clamp(cores, 2, kMaxThreads));
    shared = waiter;
  }
  return waiter;
}

TNetWaiter::TNetWaiter(int threads) {
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  m_signal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without the epoll instance or the wake eventfd no thread starts, and Add then refuses every
  // socket with EMFILE.
  if (m_epoll < 0 || m_signal < 0) return;
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.u64 = kWakeTag;
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_signal, &e) != 0) return;
  threads = std::clamp(threads, 1, kMaxThreads);
  for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { run(); });
}

TNetWaiter::~TNetWaiter() {
  {
    std::scoped_lock lock(m_mutex);
    m_stop = true;
  }
  // The wake makes every thread find m_stop; the joins must finish before the descriptors are
  // closed, since the threads still wait on them.
  signal();
  for (std::thread& t : m_threads) t.join();
  if (m_signal >= 0) ::close(m_signal);
  if (m_epoll >= 0) ::close(m_epoll);
}

TNetWaiter::THandle TNetWaiter::Add(int fd, uint32_t events, TClient* client) {
  if (m_threads.empty()) {
    errno = EMFILE;
    return 0;
  }
  std::scoped_lock lock(m_mutex);
  uint32_t index;
  if (!m_free.empty()) {
    index = m_free.back();
    m_free.pop_back();
  } else {
    index = static_cast<uint32_t>(m_slots.size());
    // Slots are held by pointer so that a TSlot stays in place when the vector grows; serve keeps
    // a reference to it outside the lock.
    m_slots.push_back(std::make_unique<TSlot>());
  }
  TSlot& slot = *m_slots[index];
  epoll_event e{};
  // One-shot: after one report the descriptor stays silent until rearm, so no second thread picks
  // up a slot that is being served.
  e.events = events | EPOLLONESHOT;
  e.data.u64 = handleOf(index, slot.Generation);
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) != 0) {
    m_free.push_back(index);
    return 0;
  }
  slot.Fd = fd;
  slot.Client = client;
  slot.Events = events;
  slot.InUse = true;
  slot.Registered = true;
  const THandle handle = e.data.u64;
  if (events == 0) rearm(slot, index);
  return handle;
}

TNetWaiter::TSlot* TNetWaiter::find(THandle handle) {
  const uint32_t index = indexOf(handle);
  // Handle 0 never names a slot, and a removed or reused slot fails the Removing or generation
  // test, so calls with an old handle do nothing.
  if (handle == 0 || index >= m_slots.size()) return nullptr;
  TSlot* slot = m_slots[index].get();
  return slot->InUse && !slot->Removing && slot->Generation == generationOf(handle) ? slot : nullptr;
}

void TNetWaiter::Watch(THandle handle, uint32_t events) {
  std::scoped_lock lock(m_mutex);
  TSlot* slot = find(handle);
  if (!slot || slot->Events == events) return;
  slot->Events = events;
  // A slot being served is armed again when its Ready returns.
  if (!slot->Busy) rearm(*slot, indexOf(handle));
}

void TNetWaiter::Wake(THandle handle) {
  {
    std::scoped_lock lock(m_mutex);
    TSlot* slot = find(handle);
    // A second Wake before the first is served adds nothing, since one Ready call answers both.
    if (!slot || slot->Woken) return;
    slot->Woken = true;
    // A slot being served looks at Woken before it is let go.
    if (slot->Busy) return;
    m_woken.emplace_back(indexOf(handle), slot->Generation);
  }
  signal();
}

void TNetWaiter::SetDeadline(THandle handle, TClock::time_point when) {
  {
    std::scoped_lock lock(m_mutex);
    TSlot* slot = find(handle);
    if (!slot || slot->Deadline == when) return;
    const uint32_t index = indexOf(handle);
    if (slot->Deadline != kNoDeadline) m_deadlines.erase({slot->Deadline, index});
    slot->Deadline = when;
    if (when == kNoDeadline) return;
    const bool first = m_deadlines.empty() || when < m_deadlines.begin()->first;
    m_deadlines.emplace(when, index);
    // The threads wait no longer than the first deadline; an earlier one
    // needs them to look again.
    if (!first || slot->Busy) return;
  }
  signal();
}

void TNetWaiter::Remove(THandle handle) {
  std::unique_lock lock(m_mutex);
  TSlot* slot = find(handle);
  if (!slot) return;
  const uint32_t index = indexOf(handle);
  slot->Removing = true;
  if (slot->Registered) (void)::epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot->Fd, nullptr);
  if (slot->Deadline != kNoDeadline) m_deadlines.erase({slot->Deadline, index});
  // Waits for the thread serving this slot to return from Ready, so the client is never called
  // after Remove; Remove called from that same Ready would therefore wait forever.
  m_idle.wait(lock, [slot] { return !slot->Busy; });
  // Events or wakes still on their way name the old generation and are
  // ignored.
  *slot = TSlot{.Generation = slot->Generation + 1};
  m_free.push_back(index);
}

void TNetWaiter::rearm(TSlot& slot, uint32_t index) {
  // No events means the socket is not watched at all: it leaves epoll until Watch asks for
  // something again.
  if (slot.Events == 0) {
    if (slot.Registered) (void)::epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot.Fd, nullptr);
    slot.Registered = false;
    return;
  }
  epoll_event e{};
  e.events = slot.Events | EPOLLONESHOT;
  e.data.u64 = handleOf(index, slot.Generation);
  if (::epoll_ctl(m_epoll, slot.Registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, slot.Fd, &e) == 0) {
    slot.Registered = true;
  } else {
    // Refused only when the system is out of memory for it: the socket stays
    // unwatched, and DiagLog cannot be reached from here.
    slot.Registered = false;
  }
}

void TNetWaiter::signal() {
  const uint64_t one = 1;
  (void)!::write(m_signal, &one, sizeof one);
}

void TNetWaiter::takeDeadlines(TClock::time_point now) {
  while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
    const uint32_t index = m_deadlines.begin()->second;
    m_deadlines.erase(m_deadlines.begin());
    TSlot& slot = *m_slots[index];
    slot.Deadline = kNoDeadline;
    // A slot already woken is either queued or will be seen by the thread serving it, so one wake
    // covers the deadline too.
    if (slot.Woken) continue;
    slot.Woken = true;
    if (!slot.Busy) m_woken.emplace_back(index, slot.Generation);
  }
}

void TNetWaiter::serve(uint32_t index, uint32_t events) {
  TSlot& slot = *m_slots[index];
  for (;;) {
    slot.Client->Ready(events);
    std::scoped_lock lock(m_mutex);
    // Events reported while Ready ran, and wakes or deadlines that came meanwhile, get another
    // round here, with Pending as the events (0 for a bare wake).
    if (!slot.Removing && (slot.Pending != 0 || slot.Woken)) {
      events = std::exchange(slot.Pending, 0);
      slot.Woken = false;
      continue;
    }
    slot.Busy = false;
    if (slot.Removing) {
      m_idle.notify_all();
    } else {
      rearm(slot, index);
    }
    return;
  }
}

void TNetWaiter::run() {
  epoll_event events[kEventsPerWait];
  std::vector<std::pair<uint32_t, uint32_t>> due;
  for (;;) {
    int timeout = -1;
    {
      std::scoped_lock lock(m_mutex);
      if (m_stop) return;
      if (!m_deadlines.empty()) {
        const auto wait = m_deadlines.begin()->first - TClock::now();
        // Rounded up so that a thread does not wake just before the deadline and spin: 1.2 ms left
        // waits 2 ms, and a deadline already past waits 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        timeout = static_cast<int>(std::clamp<int64_t>(ms, 0, 60'000));
      }
    }
    const int n = ::epoll_wait(m_epoll, events, kEventsPerWait, timeout);
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        {
          // Left readable at the end, so that every thread sees it.
          std::scoped_lock lock(m_mutex);
          if (m_stop) return;
        }
        // Read only when not stopping; emptying the counter lets the next epoll_wait block again.
        uint64_t count;
        (void)!::read(m_signal, &count, sizeof count);
        continue;
      }
      uint32_t index;
      {
        std::scoped_lock lock(m_mutex);
        TSlot* slot = find(tag);
        if (!slot) continue;
        if (slot->Busy) {
          slot->Pending |= events[i].events;
          continue;
        }
        slot->Busy = true;
        // The Ready call about to run answers any wake that is waiting, so its queued entry is
        // skipped below.
        slot->Woken = false;
        index = indexOf(tag);
      }
      serve(index, events[i].events);
    }
    {
      std::scoped_lock lock(m_mutex);
      takeDeadlines(TClock::now());
      due.clear();
      for (const auto& [index, generation] : m_woken) {
        TSlot& slot = *m_slots[index];
        // Skips entries of removed or reused slots, slots a serving thread owns (which will see
        // Woken), and slots whose wake a later Ready has already answered.
        if (!slot.InUse || slot.Removing || slot.Generation != generation || !slot.Woken || slot.Busy) continue;
        slot.Busy = true;
        slot.Woken = false;
        due.emplace_back(index, generation);
      }
      m_woken.clear();
    }
    // Served outside the lock, with 0 as the events, since the socket reported nothing.
    for (const auto& [index, generation] : due) serve(index, 0);
  }
}
