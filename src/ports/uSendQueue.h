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
