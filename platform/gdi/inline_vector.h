// A sequence whose first N elements live inside the object and longer ones on the heap. Regions are built from it:
// most regions are one rectangle (one band of one span), and every paint of a window or control makes and drops
// several of them, which then cost no allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

template <typename T, size_t N>
class InlineVector {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  InlineVector() = default;
  InlineVector(std::initializer_list<T> items) { Assign(items.begin(), items.end()); }
  InlineVector(const InlineVector& other) { Assign(other.begin(), other.end()); }
  InlineVector(InlineVector&& other) noexcept { Take(std::move(other)); }
  InlineVector& operator=(const InlineVector& other) {
    if (this != &other) Assign(other.begin(), other.end());
    return *this;
  }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      Release();
      Take(std::move(other));
    }
    return *this;
  }
  ~InlineVector() = default;

  size_t size() const { return m_on_heap ? m_heap.size() : m_size; }
  bool empty() const { return size() == 0; }
  T* data() { return m_on_heap ? m_heap.data() : m_inline.data(); }
  const T* data() const { return m_on_heap ? m_heap.data() : m_inline.data(); }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void push_back(T value) {
    if (!m_on_heap) {
      if (m_size < N) {
        m_inline[m_size++] = std::move(value);
        return;
      }
      Spill();
    }
    m_heap.push_back(std::move(value));
  }

  // Empties the sequence; storage on the heap is kept for the next elements.
  void clear() {
    if (m_on_heap) {
      m_heap.clear();
    } else {
      ReleaseInline();
    }
  }

  // Removes [first, last), moving the elements behind it forward.
  void erase(iterator first, iterator last) {
    if (first == last) return;
    iterator kept_end = std::move(last, end(), first);
    const size_t kept = static_cast<size_t>(kept_end - begin());
    if (m_on_heap) {
      m_heap.resize(kept);
    } else {
      if constexpr (!std::is_trivially_copyable_v<T>) {
        for (size_t i = kept; i < m_size; ++i) m_inline[i] = T();
      }
      m_size = kept;
    }
  }

  bool operator==(const InlineVector& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

 private:
  template <typename It>
  void Assign(It first, It last) {
    const size_t count = static_cast<size_t>(std::distance(first, last));
    if (!m_on_heap && count <= N) {
      ReleaseInline();
      std::copy(first, last, m_inline.begin());
      m_size = count;
      return;
    }
    if (!m_on_heap) Spill();
    m_heap.assign(first, last);
  }

  // Moves the inline elements to the heap, where every further element goes.
  void Spill() {
    m_heap.reserve(2 * N + 2);
    for (size_t i = 0; i < m_size; ++i) m_heap.push_back(std::move(m_inline[i]));
    ReleaseInline();
    m_on_heap = true;
  }

  // Drops the inline elements; those that own storage give it back now, plain values are left as they are.
  void ReleaseInline() {
    if constexpr (!std::is_trivially_copyable_v<T>) {
      for (size_t i = 0; i < m_size; ++i) m_inline[i] = T();
    }
    m_size = 0;
  }

  void Release() {
    ReleaseInline();
    m_heap = std::vector<T>();
    m_on_heap = false;
  }

  void Take(InlineVector&& other) {
    if (other.m_on_heap) {
      m_heap = std::move(other.m_heap);
      m_on_heap = true;
      other.Release();
      return;
    }
    for (size_t i = 0; i < other.m_size; ++i) m_inline[i] = std::move(other.m_inline[i]);
    m_size = other.m_size;
    other.ReleaseInline();
  }

  std::array<T, N> m_inline{};
  std::vector<T> m_heap;
  size_t m_size = 0;  // of the inline elements
  bool m_on_heap = false;
};

}  // namespace platform
