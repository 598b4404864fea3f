// System colours: a fixed palette and one solid brush per colour, made on first use and kept for the process.
#include "platform/user/system_colors.h"

#include <array>
#include <mutex>

#include "platform/gdi/objects.h"

namespace {

// Serves colours and brushes by index from one constant table, so a brush is made from the same
// value that GetSysColor reports for its index.
constexpr std::array<COLORREF, kSystemColorCount> kColors = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(180, 180, 180), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(0, 0, 128),
    RGB(192, 192, 192)};

}  // namespace

DWORD GetSysColor(int index) {
  // An index outside the table gives 0, which is also the value of black, so the result alone does
  // not show the failure.
  if (index < 0 || index >= kSystemColorCount) return 0;
  return kColors[static_cast<size_t>(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSystemColorCount) return nullptr;
  static std::mutex mutex;
  static std::array<HBRUSH, kSystemColorCount> brushes{};
  // Held over both the test and the creation, so two threads asking first for the same colour
  // cannot each make a brush.
  std::lock_guard guard(mutex);
  HBRUSH& brush = brushes[static_cast<size_t>(index)];
  // A failed creation leaves the slot null, and the next call tries again.
  if (!brush) brush = CreateSolidBrush(kColors[static_cast<size_t>(index)]);
  return brush;
}
