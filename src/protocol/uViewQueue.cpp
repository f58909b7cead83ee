/*
 * Producers copy each entry into the fill half under m_lock, overwriting the oldest slot when it
 * is full. Take swaps the halves, so the consumer reads the previous fill half without the lock
 * while producers start on the emptied one.
 */
#include "uViewQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

// A bound of 0 becomes 1, so the modulo in Push and TBatch::operator[] never divides by zero. Both
// halves get all their slots here and are never reallocated.
TViewQueue::TViewQueue(std::size_t bound) : m_bound(std::max<std::size_t>(bound, 1)) {
  m_fill.Slots = std::make_unique<TEntry[]>(m_bound);
  m_drain.Slots = std::make_unique<TEntry[]>(m_bound);
}

void TViewQueue::PushConsole(std::string_view text) { Push(EKind::Console, text, false); }

void TViewQueue::PushCommand(std::string_view text, bool forwarded) { Push(EKind::Command, text, forwarded); }

void TViewQueue::Push(EKind kind, std::string_view text, bool forwarded) {
  // The text is cut before the lock is taken, and the result always fits the uint8_t Length
  // because kTextCapacity is 255.
  const std::size_t length = std::min(text.size(), kTextCapacity);
  std::scoped_lock lock(m_lock);
  std::size_t slot;
  if (m_fill.Count < m_bound) {
    slot = (m_fill.Head + m_fill.Count) % m_bound;
    ++m_fill.Count;
  } else {
    // Full: the oldest entry gives its slot to the newest.
    slot = m_fill.Head;
    ++m_fill.Skipped[static_cast<std::size_t>(m_fill.Slots[slot].Kind)];
    m_fill.Head = (m_fill.Head + 1) % m_bound;
    ++m_dropped;
  }
  TEntry& e = m_fill.Slots[slot];
  e.Kind = kind;
  e.Forwarded = forwarded;
  e.Length = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(e.Text, text.data(), length);
}

TViewQueue::TBatch TViewQueue::Take() {
  {
    std::scoped_lock lock(m_lock);
    // The consumer is done with the last batch: its half becomes the empty
    // one the producers fill next.
    m_drain.Head = 0;
    m_drain.Count = 0;
    m_drain.Skipped[0] = m_drain.Skipped[1] = 0;
    std::swap(m_fill, m_drain);
  }
  TBatch batch;
  batch.m_slots = m_drain.Slots.get();
  batch.m_bound = m_bound;
  batch.m_head = m_drain.Head;
  batch.m_count = m_drain.Count;
  batch.m_skipped[0] = m_drain.Skipped[0];
  batch.m_skipped[1] = m_drain.Skipped[1];
  return batch;
}

std::size_t TViewQueue::Pending() const {
  std::scoped_lock lock(m_lock);
  return m_fill.Count;
}

uint64_t TViewQueue::Dropped() const {
  std::scoped_lock lock(m_lock);
  return m_dropped;
}
