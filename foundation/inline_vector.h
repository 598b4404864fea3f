// A contiguous sequence that keeps its first N elements inside its owner and moves to the heap beyond them: a view
// query's index cursor enters a handful of pages and stacks a few branch positions, so making one allocates
// nothing, while a walk over a whole index grows like a vector.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

template <class T, size_t N>
class InlineVector {
 public:
  size_t size() const { return m_on_heap ? m_heap.size() : m_size; }
  bool empty() const { return size() == 0; }
  T* begin() { return m_on_heap ? m_heap.data() : m_inline.data(); }
  T* end() { return begin() + size(); }
  T& back() { return end()[-1]; }
  void push_back(T value) {
    if (!m_on_heap && m_size < N) {
      m_inline[m_size++] = std::move(value);
      return;
    }
    if (!m_on_heap) Spill();
    m_heap.push_back(std::move(value));
  }
  // Inserts before `at`, a position in [begin(), end()].
  void insert(T* at, T value) {
    const size_t position = static_cast<size_t>(at - begin());
    push_back(std::move(value));
    for (T* p = end() - 1; p != begin() + position; --p) std::swap(p[0], p[-1]);
  }
  void pop_back() {
    if (m_on_heap) {
      m_heap.pop_back();
    } else {
      m_inline[--m_size] = T();
    }
  }
  void clear() {
    while (!empty()) pop_back();
    m_on_heap = false;
  }

 private:
  void Spill() {
    m_heap.reserve(2 * N);
    for (size_t i = 0; i < m_size; ++i) m_heap.push_back(std::exchange(m_inline[i], T()));
    m_size = 0;
    m_on_heap = true;
  }

  std::array<T, N> m_inline{};
  size_t m_size = 0;
  bool m_on_heap = false;
  std::vector<T> m_heap;
};
