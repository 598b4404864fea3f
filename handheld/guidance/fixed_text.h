// Fixed-size UTF-16 text fields of the advice records: zero-terminated, filled by bounded copies that cut a longer
// text without splitting a surrogate pair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace guidance {

// Copies `text` into `buffer` of `capacity` units with its terminating zero, cut to fit. Nothing for capacity 0.
void CopyBounded(std::u16string_view text, char16_t* buffer, size_t capacity);

template <size_t N>
struct FixedText {
  char16_t units[N] = {};

  void Set(std::u16string_view text) { CopyBounded(text, units, N); }
  std::u16string_view View() const {
    size_t length = 0;
    while (length < N && units[length] != 0) ++length;
    return std::u16string_view(units, length);
  }
  std::u16string Text() const { return std::u16string(View()); }
  bool Empty() const { return units[0] == 0; }
};

}  // namespace guidance
