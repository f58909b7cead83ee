#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Whole outgoing messages on their way from the GUI thread to a stream port's
// own thread (serial line, TCP connection), in order, in a ring of slots
// allocated once per connection, so a sender never allocates and never waits.
//
// The port's side also keeps how far the stream has taken the first message,
// so that both ports drop stale messages and never tear one by one rule.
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
  // A message the stream has not begun to take this long after it was
  // queued, or after the stream last took a byte, is dropped whole: a
  // stalled line or peer loses stale messages instead of getting them late.
  static constexpr auto kSendDeadline = std::chrono::milliseconds(200);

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

  // ---- the port's thread

  // Whether the stream has taken part of the first message.
  bool Begun() const { return m_written > 0; }
  // When the stream last took a byte.
  Clock::time_point LastByte() const { return m_lastByte; }

  // Drops, whole, every waiting message whose deadline has passed, calling
  // `dropped(slot)` for each. A message the stream has begun is finished,
  // however long it stalls: never a torn message. Returns the milliseconds
  // until the next deadline, or -1 when none is pending.
  template <class Dropped>
  int ExpireWaiting(Clock::time_point now, Dropped dropped) {
    const std::size_t head = Head();
    const std::size_t tail = Tail();
    for (std::size_t i = head; i < tail; ++i) {
      TSlot& slot = At(i);
      if (slot.Dropped || (i == head && Begun())) continue;
      const Clock::time_point deadline = std::max(slot.Queued, m_lastByte) + kSendDeadline;
      if (now < deadline) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        return static_cast<int>(std::max<int64_t>(1, ms));
      }
      slot.Dropped = true;
      dropped(static_cast<const TSlot&>(slot));
    }
    return -1;
  }

  // Pops the dropped messages at the head; true when one is left to send.
  bool PopDropped() {
    while (Head() != Tail() && At(Head()).Dropped) Pop();
    return Head() != Tail();
  }

  // Writes the waiting messages with `write(bytes, size)` (a write or send
  // call: the count taken, or -1 with errno) as long as the stream takes
  // them. Returns 0 once all went or the stream is full, else the errno of
  // the write that failed; its message stays first.
  template <class Write>
  int WritePending(Write write) {
    while (PopDropped()) {
      TSlot& slot = At(Head());
      const ssize_t n = write(slot.Bytes + m_written, slot.Size - m_written);
      if (n > 0) {
        m_written += static_cast<std::size_t>(n);
        m_lastByte = Clock::now();
        if (m_written == slot.Size) {
          m_written = 0;
          Pop();
        }
        continue;
      }
      const int err = n < 0 ? errno : EAGAIN;
      if (err == EINTR) continue;
      return err == EAGAIN || err == EWOULDBLOCK ? 0 : err;
    }
    return 0;
  }

  // Gives up the first message, begun or not.
  void DropFirst() {
    m_written = 0;
    Pop();
  }

 private:
  std::vector<TSlot> m_slots;
  std::atomic<std::size_t> m_head{0};
  std::atomic<std::size_t> m_tail{0};
  // The port's thread only.
  std::size_t m_written = 0;
  Clock::time_point m_lastByte;
};
