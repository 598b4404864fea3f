// What both GPS receivers read alike: the settings file's section naming the receiver type, a text setting with
// its fallback, and the millisecond tick their time-outs and pacing run on. Only the receivers' sources use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handheld/frame/ini_functions.h"
#include "platform/kernel/systime.h"

namespace receiver_settings {

inline constexpr const char16_t* kDefaultGps = u"Default GPS";

inline std::u16string ReadText(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                               const char16_t* fallback) {
  std::u16string value;
  IniReadString(value, section, key, file, fallback);
  return value;
}

inline uint64_t NowMs() { return GetTickCount64(); }

}  // namespace receiver_settings
