#include "handheld/guidance/fixed_text.h"

#include <algorithm>

namespace guidance {

void CopyBounded(std::u16string_view text, char16_t* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  size_t length = std::min(text.size(), capacity - 1);
  // A high surrogate as the last unit kept would lose its pair.
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), buffer);
  buffer[length] = 0;
}

}  // namespace guidance
