// Wave-out's level: device 0's volume from the setting, and the level in effect at waveOutWrite applied to that
// block's samples (left and right apart, a mono clip at the left level), whatever changes afterwards.
#include "platform/devices/wave_out.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

// The samples of a WAV file the wav sink wrote (after its 44-byte header).
std::vector<int16_t> WavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST(WaveOutVolume, DeviceLevelComesFromTheSettingAndRoundTrips) {
  platform::ScopedSetting cleared("audio.volume", "");
  DWORD level = 0;
  EXPECT_EQ(waveOutGetVolume(nullptr, &level), MMSYSERR_NOERROR);
  EXPECT_EQ(level, 0xFFFFFFFFu);
  EXPECT_EQ(waveOutSetVolume(nullptr, 0x40008000), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetVolume(nullptr, &level), MMSYSERR_NOERROR);
  EXPECT_EQ(level, 0x40008000u);
  EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), MMSYSERR_INVALPARAM);
  // A setting that is no level counts as full volume.
  for (const char* bad : {"loud", "-1", "0x1FFFFFFFF", "12abc"}) {
    platform::ScopedSetting setting("audio.volume", bad);
    EXPECT_EQ(waveOutGetVolume(nullptr, &level), MMSYSERR_NOERROR);
    EXPECT_EQ(level, 0xFFFFFFFFu) << bad;
  }
}

TEST(WaveOutVolume, EachBlockKeepsTheLevelItWasQueuedWith) {
  platform::testing::TempFolder folder("wave_volume");
  ASSERT_FALSE(folder.Path().empty());
  struct Case {
    WORD channels;
    DWORD level;
    std::vector<int16_t> expected;  // of the block {1000, -1000, 30000, -30000}
  };
  const Case cases[] = {
      {2, 0xFFFFFFFF, {1000, -1000, 30000, -30000}},
      {2, 0x0000FFFF, {1000, 0, 30000, 0}},         // right muted
      {2, 0x80007FFF, {499, -500, 14999, -15000}},  // left 0x7FFF, right 0x8000 of 0xFFFF
      {1, 0x0000FFFF, {1000, -1000, 30000, -30000}},  // mono takes the left level
      {1, 0xFFFF0000, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.Path() + "/out" + std::to_string(&c - cases) + ".wav";
    platform::ScopedSetting sink("audio", "wav");
    platform::ScopedSetting file("audio.wav", path);
    platform::ScopedSetting pace("audio.pace", "none");
    platform::ScopedSetting volume("audio.volume", "");
    WAVEFORMATEX format{WAVE_FORMAT_PCM, c.channels, 22050, 22050u * c.channels * 2,
                        static_cast<WORD>(c.channels * 2), 16, 0};
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    int16_t first_data[4] = {1000, -1000, 30000, -30000};
    int16_t second_data[4] = {1000, -1000, 30000, -30000};
    WAVEHDR first{reinterpret_cast<LPSTR>(first_data), sizeof first_data, 0, 0, 0, 0, nullptr, 0};
    WAVEHDR second{reinterpret_cast<LPSTR>(second_data), sizeof second_data, 0, 0, 0, 0, nullptr, 0};
    ASSERT_EQ(waveOutSetVolume(device, c.level), MMSYSERR_NOERROR);
    waveOutPrepareHeader(device, &first, sizeof first);
    ASSERT_EQ(waveOutWrite(device, &first, sizeof first), MMSYSERR_NOERROR);
    // A change after the first block reaches only the second.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0), MMSYSERR_NOERROR);
    waveOutPrepareHeader(device, &second, sizeof second);
    ASSERT_EQ(waveOutWrite(device, &second, sizeof second), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::vector<int16_t> expected = c.expected;
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(WavSamples(path), expected) << c.level;
    // The caller's buffer keeps its samples.
    EXPECT_EQ(first_data[1], -1000);
    EXPECT_EQ(second_data[2], 30000);
  }
}

}  // namespace
