// Fuzz target of the clip player: any bytes, Ogg-looking or not, play into the null sink without a crash, a hang
// or a read outside the clip.

#include <cstdint>
#include <cstring>
#include <vector>

#include "handheld/guidance/ogg_player.h"
#include "platform/kernel/settings.h"

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  // The start of an Ogg page with a Vorbis identification header, then garbage.
  const char page[] = "OggS\0\2\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\1\x1e\1vorbis\0\0\0\0\1\x22\x56\0\0";
  std::vector<uint8_t> bytes(page, page + sizeof(page) - 1);
  if (index == 1) bytes.insert(bytes.end(), 300, 0xA5);
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool configured = [] {
    platform::SetSetting("audio", "null");
    platform::SetSetting("audio.pace", "none");
    return true;
  }();
  (void)configured;
  // A private copy, so that any read past the clip's end is caught.
  std::vector<uint8_t> clip(data, data + size);
  static guidance::OggPlayer player;
  player.Play(clip.empty() ? nullptr : clip.data(), static_cast<uint32_t>(clip.size()), "fuzz");
  return 0;
}
