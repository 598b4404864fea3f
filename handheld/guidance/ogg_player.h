// Plays one Ogg Vorbis clip that lies whole in memory: decodes it with the integer decoder into 16-bit PCM blocks
// of 4100 bytes (at most 54 per clip, about 5 s of 22,050 Hz mono), writes them to the wave-out device in order and
// returns when the last written block is done.
//
// Damaged clips and broken devices never hang or crash it: a clip that is not Ogg opens no device, a decoder error
// ends the clip at its last good block, a block the device refuses ends the clip, and the wait for the last block
// gives up after the written PCM's duration + 2000 ms on the layer clock ("wave-out stalled"). Problems go to the
// debug log, never to a message box (the player runs on the speech thread). A clip whose last block is done logs
// "speech: played <name>".
//
// Each player owns its PCM area and clip source: one player per speech worker, used by that thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace guidance {

class OggPlayer {
 public:
  static constexpr size_t kBlockBytes = 4100;
  static constexpr size_t kBlockCount = 54;
  static constexpr uint32_t kStallGraceMs = 2000;

  OggPlayer();
  // Always 0. `name` names the clip in log lines.
  int Play(const uint8_t* data, uint32_t size, const char* name = "");

  // The clip source the decoder reads through (public for tests of its seek rules).
  struct MemoryClipSource {
    const uint8_t* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
  };
  static size_t Read(void* destination, size_t item_size, size_t item_count, void* source);
  static int Seek(void* source, int64_t offset, int origin);
  static long Tell(void* source);

 private:
  MemoryClipSource m_source;
  std::vector<uint8_t> m_pcm;
};

}  // namespace guidance
