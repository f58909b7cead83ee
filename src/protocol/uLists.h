/*
 * Two thin wrappers around std::vector with int indices and counts: Append returns the new item's
 * index, Clear also gives back the storage, and operator[] reads by position. TPtrList keeps
 * pointers it never deletes, in insertion order.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Growable list of 32-bit integers (the channel numbers a formula reads).
class TIntList {
 public:
  // A negative count is taken as zero; TIntList(3) holds three zeros, so the first Append returns
  // index 3.
  explicit TIntList(int initialCount = 0) : m_items(initialCount > 0 ? initialCount : 0, 0) {}

  int Append(int32_t value) {
    m_items.push_back(value);
    return static_cast<int>(m_items.size()) - 1;
  }
  void Clear() {
    m_items.clear();
    m_items.shrink_to_fit();
  }
  int Count() const { return static_cast<int>(m_items.size()); }
  int32_t operator[](int index) const { return m_items[static_cast<std::size_t>(index)]; }
  const std::vector<int32_t>& Items() const { return m_items; }

 private:
  std::vector<int32_t> m_items;
};

// Growable list of references it does not own (trigger lists).
template <class T>
class TPtrList {
 public:
  int Append(T* item) {
    m_items.push_back(item);
    return static_cast<int>(m_items.size()) - 1;
  }
  void Clear() {
    m_items.clear();
    m_items.shrink_to_fit();
  }
  int Count() const { return static_cast<int>(m_items.size()); }
  T* operator[](int index) const { return m_items[static_cast<std::size_t>(index)]; }
  // Compares addresses one by one; Append accepts duplicates, so any copy matches.
  bool Contains(const T* item) const {
    for (T* p : m_items)
      if (p == item) return true;
    return false;
  }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  std::vector<T*> m_items;
};
