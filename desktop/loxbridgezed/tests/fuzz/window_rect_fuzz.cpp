// Fuzz target of the saved "WinPosSize" value: arbitrary text either leaves the rectangle as it was or gives one
// with a positive size that reaches the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/shell/desktop_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A registry string ends at its first zero, as the frame reads it.
  const std::string text(reinterpret_cast<const char*>(data), size);
  RECT rect{20, 20, 900, 700};
  if (ParseWindowRect(text.c_str(), 1280, 1024, rect)) {
    if (rect.right <= rect.left || rect.bottom <= rect.top || rect.right <= 0 || rect.bottom <= 0 ||
        rect.left >= 1280 || rect.top >= 1024) {
      std::abort();
    }
  } else if (rect.left != 20 || rect.top != 20 || rect.right != 900 || rect.bottom != 700) {
    std::abort();
  }
  return 0;
}
