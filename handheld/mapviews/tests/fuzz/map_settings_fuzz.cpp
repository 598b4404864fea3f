// Fuzz target of the map window's settings: the bytes as TX.ini through the settings reader (every value within
// its range afterwards), the speed ranges of its text and of the raw bytes (finite pairs, at most 32, lookups that
// only ever answer a width of the table or the previous one), and the non-scroll and look-ahead rectangles of a
// window whose size comes from the input.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_window.h"
#include "platform/kernel/settings.h"

namespace {

using namespace std::string_view_literals;

// Takes one input through the map window's settings twice over: as the text of a TX.ini in a
// temporary device root, read back by ReadMapSettings, and as raw bytes given straight to
// SpeedRanges::Parse. The first bytes also serve as the corners of a window, whose inner
// rectangles are computed with the margins just read. A broken rule ends in Check, which aborts
// the process so that the fuzzer records the input. The temporary folder is made once, shared by
// the inputs and removed at exit.
constexpr std::string_view kSeeds[] = {
    "[Map]\r\nNonScrollRect=20,20,20,20\r\nRouteWidth=8\r\nMinAngleDiff=15\r\nSpeed range=0-0.5, 20-1, 60-2, 100-5\r\n"
    "PointResolution=3\r\n[AutoZoomDelay]\r\nDelay=20\r\n"sv,
    "[Map]\r\nNonScrollRect=46,-1,x,\r\nRouteWidth=65\r\nSpeed range=nan-1,1-inf,1e400-2,5--1,,-\r\n"
    "PointResolution=nan\r\nSensitiveAreaWidth=101\r\n[AutoZoomDelay]\r\nDelay=-5\r\n"sv,
    "[Map]\r\nSpeed range=1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,"
    "1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1,1-1\r\n"sv,
};

// Unlike assert, this also works in builds with NDEBUG defined.
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "map_settings_fuzz: %s\n", what);
    std::abort();
  }
}

std::string& RootFolder() {
  static std::string folder;
  return folder;
}

// The overload with an error code is used because this runs at exit, where an exception would end
// in std::terminate.
void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(RootFolder(), ignored);
}

const std::string& Root() {
  // A failure is remembered too: Root then stays empty and each input returns at once.
  static const bool made = [] {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/map_settings_fuzz_XXXXXX";
    if (mkdtemp(name) == nullptr) return false;
    RootFolder() = name;
    platform::SetSetting("device_root", RootFolder());
    // Registered after RootFolder has built its static string. Exit work runs in reverse order, so
    // the folder is removed while the string with its name still exists.
    std::atexit(RemoveRoot);
    return true;
  }();
  static const std::string none;
  return made ? RootFolder() : none;
}

void CheckRanges(SpeedRanges ranges) {
  Check(ranges.Pairs().size() <= SpeedRanges::kMaxPairs, "more speed ranges than kept");
  for (const auto& [speed, width] : ranges.Pairs()) {
    Check(std::isfinite(speed) && std::isfinite(width) && width > 0.0, "a speed range that is no usable pair");
  }
  // One object answers the speeds in turn, as a lookup may repeat the previous width. Zero is
  // accepted as well, for a lookup with no width to give, such as in an empty table.
  for (double speed : {-1.0, 0.0, 20.0, 21.0, 1e9, -HUGE_VAL, HUGE_VAL, std::nan("")}) {
    const double width = ranges.Lookup(speed);
    Check(width == 0.0 || (std::isfinite(width) && width > 0.0), "a lookup gave no width of the table");
  }
}

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

// The index must be below FuzzSeedCount; it is not wrapped round.
std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Root().empty()) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::FILE* file = std::fopen((Root() + "/TX.ini").c_str(), "wb");
    if (file == nullptr) return 0;
    // An empty input skips fwrite, since its data pointer may be null, and leaves an empty file.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes the buffer, so its failure counts as a failed write; a file cut short would
    // not be the input under test.
    if (std::fclose(file) != 0 || !written) return 0;
  }
  // Without the reset, the settings could come from the previous input's file.
  frame::IniCache::Instance().ResetForTesting();
  const MapSettings settings = ReadMapSettings(u"\\TX.ini");
  for (int margin : settings.non_scroll_margins) Check(margin >= 0 && margin <= 45, "a margin out of range");
  Check(settings.route_width >= 1 && settings.route_width <= 64, "a route width out of range");
  Check(settings.min_angle_diff >= 0 && settings.min_angle_diff <= 180, "an angle step out of range");
  Check(settings.sensitive_width >= 0 && settings.sensitive_width <= 100, "a border width out of range");
  Check(settings.point_resolution >= 0.1 && settings.point_resolution <= 3000.0, "a resolution out of range");
  Check(settings.auto_zoom_delay_ms <= 3600000u, "a delay out of range");
  CheckRanges(SpeedRanges::Parse(settings.speed_ranges));
  // Bytes are widened one by one, with no decoding. Where char is signed, 0xE4 becomes 0xFFE4.
  CheckRanges(SpeedRanges::Parse(std::u16string(bytes.begin(), bytes.end())));

  // A window of any size the input names, margins from the settings.
  int32_t sides[4] = {0, 0, 240, 320};
  // A short input replaces only the sides it reaches: 8 bytes set left and top, while right and
  // bottom stay 240 and 320.
  if (size > 0) std::memcpy(sides, data, std::min(size, sizeof sides));
  const RECT window{sides[0], sides[1], sides[2], sides[3]};
  const RECT non_scroll = NonScrollRect(window, settings.non_scroll_margins);
  const RECT look = LookAheadRect(non_scroll);
  // Order is promised only for a window that is not reversed and whose width and height fit an
  // int32_t. The subtraction is done in 64 bits because it can overflow: -2000000000 to 2000000000
  // is 4000000000 wide. Other windows are still computed, just not judged.
  if (window.right >= window.left && window.bottom >= window.top &&
      int64_t{window.right} - window.left <= 0x7FFFFFFF && int64_t{window.bottom} - window.top <= 0x7FFFFFFF) {
    Check(non_scroll.left <= non_scroll.right && non_scroll.top <= non_scroll.bottom, "a reversed non-scroll rect");
    Check(look.left <= look.right && look.top <= look.bottom, "a reversed look-ahead rect");
  }
  return 0;
}
