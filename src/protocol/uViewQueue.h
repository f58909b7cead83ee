#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

// Hands console texts and command-list entries from the receive threads to the
// GUI thread in arrival order. The slots are made once: pushing copies the
// text into a slot of fixed size and allocates nothing. When the GUI thread
// falls behind, the oldest waiting entries are dropped (and counted), so a
// flood of channel-0 or terminal traffic cannot make memory grow. Because only
// the oldest go, what a batch lost always lies before its first entry; the
// batch says how many of each kind, so a view can mark the gap.
//
// Threads: Push*, Pending and Dropped may be called on any thread,
// concurrently. Take belongs to one consumer thread (the GUI thread); a batch
// it returns stays valid and unchanged until its next Take, because the
// producers fill the other half meanwhile. m_lock guards the producers' half, its fill state and
// the drop counter; it is held only to copy one entry in or to swap halves.
class TViewQueue {
 public:
  // A message is at most 255 characters, so is anything made from one.
  static constexpr std::size_t kTextCapacity = 255;
  // Waiting entries kept at most: about ten passes of the connected loop at
  // 20 000 entries per second. The views show 201 lines and 51 entries.
  static constexpr std::size_t kDefaultBound = 2048;

  enum class EKind : uint8_t { Console, Command };

  struct TEntry {
    EKind Kind = EKind::Console;
    bool Forwarded = false;
    uint8_t Length = 0;
    char Text[kTextCapacity];

    std::string_view View() const { return {Text, Length}; }
  };

  // What one Take handed over: the entries in arrival order.
  class TBatch {
   public:
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const TEntry& operator[](std::size_t i) const { return m_slots[(m_head + i) % m_bound]; }
    // Entries of this kind dropped between the previous batch and this one.
    uint64_t Skipped(EKind kind) const { return m_skipped[static_cast<std::size_t>(kind)]; }

   private:
    friend class TViewQueue;
    const TEntry* m_slots = nullptr;
    std::size_t m_bound = 1;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    uint64_t m_skipped[2] = {};
  };

  explicit TViewQueue(std::size_t bound = kDefaultBound);
  TViewQueue(const TViewQueue&) = delete;
  TViewQueue& operator=(const TViewQueue&) = delete;

  // Texts longer than a slot are cut to kTextCapacity characters.
  void PushConsole(std::string_view text);
  void PushCommand(std::string_view text, bool forwarded);

  // Everything pushed since the last Take, oldest first.
  TBatch Take();

  std::size_t Bound() const { return m_bound; }
  // Entries waiting for the next Take.
  std::size_t Pending() const;
  // Entries dropped since construction because the bound was reached.
  uint64_t Dropped() const;

 private:
  struct THalf {
    std::unique_ptr<TEntry[]> Slots;
    std::size_t Head = 0;
    std::size_t Count = 0;
    uint64_t Skipped[2] = {};  // per EKind, what this half lost before Head
  };

  void Push(EKind kind, std::string_view text, bool forwarded);

  const std::size_t m_bound;
  mutable std::mutex m_lock;
  THalf m_fill;   // the producers' half, under m_lock
  THalf m_drain;  // the consumer's half: the last batch
  uint64_t m_dropped = 0;
};
