// How mapdrive's log writes numbers and texts: fixed decimals, UTF-8.
#pragma once

#include <cstdio>
#include <string>

#include "platform/kernel/codepage.h"

namespace mapdrive {

inline std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

inline std::string Number(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace mapdrive
