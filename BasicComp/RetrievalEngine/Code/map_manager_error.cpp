// The map manager's error box.
#include "BasicComp/RetrievalEngine/Code/map_manager_error.h"

#include <cstdarg>
#include <cstdio>

#include "platform/kernel/debug.h"

namespace {
constexpr size_t kMessageCapacity = 500;  // the box's text buffer, terminator included
}  // namespace

void ShowMapManagerError(const char* format, ...) {
  char message[kMessageCapacity] = {};
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  MessageBoxA(nullptr, message, "MapManager Error", MB_OK);
}
