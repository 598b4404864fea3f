// The sound-card sink of wave-out, headless: SDL's dummy driver consumes the queue at the card's pace without a
// card, and is not a driver anyone hears, so the default sink stays the WAV file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "platform/devices/wave_out.h"
#include "platform/kernel/settings.h"

namespace {

class SdlSinkTest : public ::testing::Test {
 protected:
  // Before SDL starts: every test runs in a process of its own.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

  // Waits for a block with a watchdog; false when it never finishes.
  static bool WaitDone(WAVEHDR& header) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::WaveHeaderDone(header)) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  vxa_test::ScratchFolder m_folder;
};

TEST_F(SdlSinkTest, BlocksAreDoneOnceTheDeviceConsumedThemAndTheDeviceIsKeptForTheNextClip) {
  platform::ScopedSetting sink("audio", "sdl");
  struct Format {
    WORD channels;
    DWORD rate;
  } formats[] = {{1, 22050}, {1, 22050}, {2, 44100}};  // the second open reuses the first one's device
  for (const Format& f : formats) {
    WORD align = static_cast<WORD>(f.channels * 2);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, f.channels, f.rate, f.rate * align, align, 16, 0};
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> pcm(f.rate * align / 20, 0);  // 50 ms per block
    WAVEHDR headers[2] = {};
    uint64_t before = platform::WaveOutBytesWritten();
    for (WAVEHDR& header : headers) {
      header.lpData = pcm.data();
      header.dwBufferLength = static_cast<DWORD>(pcm.size());
      ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(platform::WaveOutBytesWritten() - before, 2 * pcm.size());
    // Blocks finish in write order.
    ASSERT_TRUE(WaitDone(headers[0]));
    ASSERT_TRUE(WaitDone(headers[1]));
    for (WAVEHDR& header : headers) EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  }
}

// Speech plays from a thread of the program's own, not one SDL made: the data SDL keeps for that thread goes with it
// (it once stayed behind, 128 bytes per thread, and LeakSanitizer failed this process at its exit).
TEST_F(SdlSinkTest, AThreadThatPlayedLeavesNothingBehind) {
  platform::ScopedSetting sink("audio", "sdl");
  std::thread player([this] {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> pcm(2205, 0);  // 50 ms
    WAVEHDR header{};
    header.lpData = pcm.data();
    header.dwBufferLength = static_cast<DWORD>(pcm.size());
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitDone(header));
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  });
  player.join();
}

TEST_F(SdlSinkTest, ResetEndsQueuedBlocksAtOnce) {
  platform::ScopedSetting sink("audio", "sdl");
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  HWAVEOUT device = nullptr;
  ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> pcm(44100 * 5, 0);  // 5 s
  WAVEHDR header{};
  header.lpData = pcm.data();
  header.dwBufferLength = static_cast<DWORD>(pcm.size());
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_TRUE(platform::WaveHeaderDone(header));
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(SdlSinkTest, TheDummyDriverIsNoReasonToPlayThroughSdl) {
  std::string wav = m_folder / "default.wav";
  platform::ScopedSetting file("audio.wav", wav);
  platform::ScopedSetting pace("audio.pace", "none");
  ASSERT_FALSE(platform::Setting("audio").has_value());
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  HWAVEOUT device = nullptr;
  ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> pcm(4410, 3);
  WAVEHDR header{};
  header.lpData = pcm.data();
  header.dwBufferLength = static_cast<DWORD>(pcm.size());
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_TRUE(platform::WaveHeaderDone(header));
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(std::filesystem::file_size(wav), 44 + pcm.size());
}

}  // namespace
