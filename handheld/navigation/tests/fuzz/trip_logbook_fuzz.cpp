// Fuzz target of the trip logbook over an existing logbook file: the first byte gives the number of events, the
// next bytes the events (start, stops, intermediate checks, continuations by timer, position steps, check dialogs'
// outcomes), the rest is the logbook as found. After every event that wrote, the file ends with a line feed and
// its last line is one whole row of twelve columns.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/navigation/trip_logbook.h"
#include "handheld/testing/device_tree.h"

namespace {

class Services : public LogbookServices {
 public:
  LogbookPlace PlaceAt(int32_t element_id) override {
    return element_id % 2 ? LogbookPlace{u"City", u"Street", u"7"} : LogbookPlace{};
  }
  std::u16string Text(unsigned) override { return u"T"; }
  uint32_t Now() override { return now; }
  std::u16string Date() override { return u"1.1.2026"; }
  std::u16string Time() override { return u"10:00"; }
  std::optional<std::u16string> AskStart(HWND) override {
    if (event & 0x08) return std::nullopt;
    return u"trip";
  }
  bool ConfirmStop(HWND) override { return (event & 0x08) == 0; }
  LogbookCheck AskCheck(HWND, std::u16string& text) override {
    text = u"x";
    return static_cast<LogbookCheck>((event >> 3) % 3);
  }
  bool AddOnInstalled() override { return true; }

  uint32_t now = 100;
  uint8_t event = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

size_t FuzzSeedCount() { return 2; }

// Start, a step, an intermediate check, two timer continuations, a step and a stop, over a short table and over
// a text without a final line feed.
std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string bytes = "\x07" "\x00\x17\x03\x06\x0E\x27\x01";
  bytes += index == 0 ? "a\tb\n" : "no line feed";
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static handheld::testing::DeviceTree tree("trip_logbook_fuzz");
  static const bool entered = (tree.Enter(), ResetFileLocationsForTesting(), true);
  (void)entered;
  if (size == 0) return 0;
  const size_t events = std::min<size_t>(data[0] % 32, size - 1);
  const std::string existing(reinterpret_cast<const char*>(data) + 1 + events, size - 1 - events);
  const std::filesystem::path log = tree.Host("Travonix/Log.txt");
  const std::filesystem::path copy = tree.Host("Travonix/Qeldra.dll");
  if (!tree.WriteFile("Travonix/Log.txt", existing) || !tree.WriteFile("Travonix/Qeldra.dll", existing)) return 0;

  Services services;
  Logbook logbook(services);
  float latitude = 49.9f;
  for (size_t i = 0; i < events; ++i) {
    const uint8_t event = data[1 + i];
    services.event = event;
    services.now += event;
    GpsData position;
    position.matched = {11.5f, latitude};
    position.segment_id = event % 3 == 0 ? -1 : event;
    const std::string before = Read(log);
    switch (event & 0x07) {
      case 0: logbook.StartStopTrip(nullptr, position, false, true, false); break;
      case 1: logbook.StartStopTrip(nullptr, position, true, false, false); break;
      case 2: logbook.StartStopTrip(nullptr, position, true, true, false); break;
      case 3: logbook.StartStopTrip(nullptr, position, false, false, true); break;
      case 4: logbook.StartStopTrip(nullptr, position, false, false, false); break;
      case 5: logbook.StartStopTrip(nullptr, position, false, true, true); break;
      case 6: logbook.OnTimer(nullptr, position); break;
      default:
        latitude += static_cast<float>(event) * 1e-5f;
        logbook.OnPosition(11.5f, latitude);
        break;
    }
    for (const std::filesystem::path& path : {log, copy}) {
      const std::string after = Read(path);
      if (path == log && after == before) continue;
      if (path == copy && after == existing) continue;
      Check(!after.empty() && after.back() == '\n');
      const size_t start = after.rfind('\n', after.size() - 2);
      const std::string last = after.substr(start == std::string::npos ? 0 : start + 1);
      size_t tabs = 0;
      for (char c : last) tabs += c == '\t';
      Check(tabs == 11);
    }
  }
  return 0;
}
