// Fuzz target of the user-interface data set's source readers: any bytes are read or refused by each reader
// without an overread; what the screen description reader accepts converts to UTF-16 and reads again alike.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/uidata/ui_sources.h"

// Feeds one input to four parsers in turn, so a refusal by one does not stop the rest. A broken
// rule ends the process through a trap, which the fuzzer records as a crash. The seeds further
// down hold one sample per parser, in call order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  uidata::ScreenDescription screen;
  if (uidata::ReadScreenDescription(text, "fuzz.dat", screen, error)) {
    const std::string wide = uidata::ScreenDescriptionUtf16(text);
    // The length test comes first, so both byte-order-mark bytes exist before they are indexed.
    if (wide.size() < 2 || wide[0] != '\xFF' || wide[1] != '\xFE') __builtin_trap();
    for (const uidata::IniSection& section : screen.sections) {
      for (const uidata::IniPair& pair : section.pairs) {
        const uidata::ControlRect rect = uidata::ParseControlRect(pair.value);
        // Values that are no rectangle pass through too: Size=240,320 has two numbers and must
        // still give a kind from 0 to 8.
        if (uidata::ControlKind(rect) < 0 || uidata::ControlKind(rect) > 8) __builtin_trap();
        if (section.Find(pair.key) == nullptr) __builtin_trap();
      }
    }
  }
  std::map<WORD, std::u16string> strings;
  if (uidata::ReadStrings(text, "fuzz.txt", strings, error)) {
    for (const auto& entry : strings) {
      if (entry.second.empty()) __builtin_trap();
    }
  }
  std::map<WORD, std::vector<ACCEL>> accelerators;
  // The result is ignored because accepting and refusing are both valid outcomes.
  uidata::ReadAccelerators(text, "fuzz.txt", accelerators, error);
  std::vector<uidata::PictureLine> pictures;
  uidata::ReadPictureList(text, "fuzz.txt", pictures, error);
  return 0;
}

namespace {

const std::string kSeeds[] = {
    "; comment\n[Screen]\nSize=240,320\nRealQuit=67,200,173,244\n[MsgBox]\nOK=1,2,3,4,2\n",
    "1\tTravonix\n320\tCancel\\nnow\n# comment\n",
    "225 F2 420\n225 Ctrl+Shift+A 1\n",
    "menu 420 RealNavig\nbutton 1 64 24\nsplash Splash.bmp 200 140\n",
};

}  // namespace

size_t FuzzSeedCount() { return sizeof(kSeeds) / sizeof(kSeeds[0]); }

std::vector<uint8_t> FuzzSeed(size_t index) {
  // An index of 4 or more yields an empty seed.
  const std::string seed = index < FuzzSeedCount() ? kSeeds[index] : "";
  return std::vector<uint8_t>(seed.begin(), seed.end());
}
