#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Whole outgoing messages on their way from the GUI thread to a stream port's
// own thread (serial line, TCP connection), in order, in a ring of slots
// allocated once per connection, so a sender never allocates and never waits.
//
// Threads: Push belongs to the GUI thread, everything else to the port's
// thread. A slot belongs to the GUI thread until Push publishes it (release
// on m_tail) and to the port's thread until Pop gives it back (release on
// m_head).
class TSendQueue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kSlots = 64;
  // A message holds 255 characters, up to four bytes each, and its frame.
  static constexpr std::size_t kSlotBytes = 1280;

  struct TSlot {
    char Bytes[kSlotBytes];
    std::size_t Size = 0;
    Clock::time_point Queued;
    bool Dropped = false;
  };

  TSendQueue() : m_slots(kSlots) {}

  // False at once when the ring is full or the message does not fit a slot.
  bool Push(std::string_view text) {
    if (text.size() > kSlotBytes) return false;
    const std::size_t tail = m_tail.load(std::memory_order_relaxed);
    if (tail - m_head.load(std::memory_order_acquire) >= kSlots) return false;
    TSlot& slot = m_slots[tail % kSlots];
    std::memcpy(slot.Bytes, text.data(), text.size());
    slot.Size = text.size();
    slot.Queued = Clock::now();
    slot.Dropped = false;
    m_tail.store(tail + 1, std::memory_order_release);
    return true;
  }

  std::size_t Head() const { return m_head.load(std::memory_order_relaxed); }
  std::size_t Tail() const { return m_tail.load(std::memory_order_acquire); }
  TSlot& At(std::size_t index) { return m_slots[index % kSlots]; }
  void Pop() { m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::vector<TSlot> m_slots;
  std::atomic<std::size_t> m_head{0};
  std::atomic<std::size_t> m_tail{0};
};
