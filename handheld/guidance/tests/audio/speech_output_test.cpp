// Wave-out sinks, the Ogg clip player and the speech output, over a voice archive of tones made by the build
// (make_test_voice.sh): what reaches the WAV sink must be exactly the clips, each decoded alone, in queue order.

#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "handheld/guidance/ogg_player.h"
#include "handheld/guidance/speech_output.h"
#include "platform/devices/wave_out.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace guidance {
namespace {

// Each check compares two independently obtained byte streams. On the expected side a clip's file
// bytes go through the Vorbis decoder directly, and several clips are joined in speaking order; on
// the actual side the player or the speech output writes a WAV file whose header is checked and
// stripped. The fixture routes wave-out into a file in a scratch folder, and a test chooses that
// file through "audio.wav" before anything opens the device. The byte counter and the debug log
// outlive a single call, so tests take a difference of the counter or clear the log first.
std::string ClipFolder() { return std::string(TEST_VOICE_DIR) + "/clips"; }

using platform::testing::ReadFileByteVector;

std::vector<uint8_t> Clip(const std::string& word) { return ReadFileByteVector(ClipFolder() + "/" + word + ".ogg"); }

// The PCM of a clip decoded alone, cut where the player cuts it.
std::vector<uint8_t> Decoded(const std::vector<uint8_t>& clip) {
  // The decoder keeps the address of this object and reads through it until ov_clear, so it has to
  // stay in scope for the whole loop.
  OggPlayer::MemoryClipSource source{clip.data(), 0, static_cast<uint32_t>(clip.size())};
  ov_callbacks callbacks;
  callbacks.read_func = &OggPlayer::Read;
  callbacks.seek_func = [](void* s, ogg_int64_t offset, int origin) { return OggPlayer::Seek(s, offset, origin); };
  // Nothing to release here: the clip bytes belong to the caller.
  callbacks.close_func = [](void*) { return 0; };
  callbacks.tell_func = &OggPlayer::Tell;
  OggVorbis_File file;
  std::vector<uint8_t> pcm;
  // A clip that does not open gives empty PCM, and ov_clear is needed only after a successful
  // open.
  if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) return pcm;
  char buffer[4096];
  int bitstream = 0;
  long got;
  while ((got = ov_read(&file, buffer, sizeof(buffer), &bitstream)) > 0) pcm.insert(pcm.end(), buffer, buffer + got);
  ov_clear(&file);
  return pcm;
}

// The PCM of a WAV file the sink wrote, after checking its RIFF sizes.
std::vector<uint8_t> WavPcm(const std::string& path, uint32_t* rate = nullptr) {
  std::vector<uint8_t> bytes = ReadFileByteVector(path);
  // 44 bytes are the RIFF, format and data headers together; leaving early keeps the fixed offsets
  // below inside the vector.
  if (bytes.size() < 44) return {};
  // RIFF numbers are little-endian: the bytes 22 56 00 00 (hex) give 0x5622, which is 22050.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes, the data size the whole header: 4410 bytes of
  // PCM make a file of 4454 bytes with the sizes 4446 and 4410.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(u32(40), bytes.size() - 44);
  if (rate) *rate = u32(24);
  return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
}

// Every word gets a decoder of its own, so the result has no gap, overlap or carried-over state
// between clips.
std::vector<uint8_t> Concatenated(const std::vector<std::string>& words) {
  std::vector<uint8_t> all;
  for (const std::string& word : words) {
    std::vector<uint8_t> pcm = Decoded(Clip(word));
    all.insert(all.end(), pcm.begin(), pcm.end());
  }
  return all;
}

// The folder is declared first and therefore destroyed last, after the settings. The pace "none"
// lets blocks finish without waiting for playing time; a test that needs timing overrides it
// locally.
class AudioTest : public ::testing::Test {
 protected:
  std::string Wav(const std::string& name) { return m_folder / (name + ".wav"); }

  vxa_test::ScratchFolder m_folder;
  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  platform::ScopedSetting m_sink{"audio", "wav"};
  platform::ScopedSetting m_pace{"audio.pace", "none"};
};

// The rows pin down a lenient parser: a piece loses its first character whatever it is, which
// turns "Beep" into "eep.ogg", and the last piece counts even without its closing bracket.
TEST(WordScripts, ParseIntoClipNames) {
  struct Case {
    std::u16string script;
    std::vector<std::u16string> clips;
  } cases[] = {
      {u"[Beep] [Attention] [DestinationInPedestrianZone]",
       {u"Beep.ogg", u"Attention.ogg", u"DestinationInPedestrianZone.ogg"}},
      {u"  [Beep] [Attention]  ", {u"Beep.ogg", u"Attention.ogg"}},
      {u"[Beep] [Attention", {u"Beep.ogg", u"Attention.ogg"}},
      {u"[Beep]][Attention]", {u"Beep.ogg"}},  // the empty piece ends the list
      {u"[Beep] ] [Attention]", {u"Beep.ogg", u"Attention.ogg"}},  // a blank piece is skipped
      {u"Beep", {u"eep.ogg"}},
      {u"", {}},
      {u"   ", {}},
      {u"[f\u00FCnfte]", {u"f\u00FCnfte.ogg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWordScript(c.script), c.clips) << platform::Utf16ToUtf8(c.script);
}

TEST_F(AudioTest, WavSinkFixesItsFormatAndPacesOnTheLayerClock) {
  platform::ScopedSetting wav("audio.wav", Wav("sink"));
  platform::ScopedSetting paced("audio.pace", "clock");
  platform::ScopedFakeClock clock(1000);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  HWAVEOUT device = nullptr;
  ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // 4410 bytes at 44100 bytes per second. The buffer and its header must stay alive until the
  // block is done, because the device works on them after waveOutWrite returns.
  std::vector<char> pcm(4410, 7);  // 100 ms
  WAVEHDR header{};
  header.lpData = pcm.data();
  header.dwBufferLength = static_cast<DWORD>(pcm.size());
  // A header has to be prepared before it is written; the refused write leaves it usable for the
  // proper sequence that follows.
  EXPECT_EQ(waveOutWrite(device, &header, sizeof(header)), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), WAVERR_STILLPLAYING);
  clock->Advance(50);
  // The clock is fake but the sink's progress is not immediate: this real pause gives a block that
  // would finish too early the time to show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(platform::WaveHeaderDone(header));  // half played
  clock->Advance(60);
  // 50 and 60 ms make 110, past the block's 100 ms. Completion arrives a little later in real
  // time, so the loop polls, with a limit of 5000 rounds.
  for (int i = 0; i < 5000 && !platform::WaveHeaderDone(header); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(platform::WaveHeaderDone(header));
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(WavPcm(Wav("sink")), std::vector<uint8_t>(pcm.begin(), pcm.end()));

  // Another rate into the same file is refused.
  WAVEFORMATEX other = format;
  other.nSamplesPerSec = 44100;
  EXPECT_EQ(waveOutOpen(&device, 0, &other, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  // The variable still held the closed handle, so null here shows that the failed open cleared it.
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(waveOutOpen(&device, 3, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

TEST_F(AudioTest, PlayerWritesEachClipsPcmAndCutsAfter54Blocks) {
  // A file per word, so that each one holds the PCM of a single clip.
  for (std::string word : {"Beep", "Edge", "Long"}) {
    platform::ScopedSetting wav("audio.wav", Wav("player_" + word));
    std::vector<uint8_t> clip = Clip(word);
    OggPlayer player;
    // Being cut is no failure: the long clip returns 0 as well.
    EXPECT_EQ(player.Play(clip.data(), static_cast<uint32_t>(clip.size()), word.c_str()), 0);
    uint32_t rate = 0;
    std::vector<uint8_t> written = WavPcm(Wav("player_" + word), &rate);
    EXPECT_EQ(rate, 22050u);
    std::vector<uint8_t> decoded = Decoded(clip);
    if (word == "Long") {
      // Six seconds do not fit in 54 blocks: the clip is cut, and what was played is its beginning.
      EXPECT_LE(written.size(), OggPlayer::kBlockBytes * OggPlayer::kBlockCount);
      // Six seconds are about 264600 bytes at 44100 bytes per second; the lower bound catches a
      // cut that comes far too early.
      EXPECT_GT(written.size(), 200000u);
      EXPECT_LT(written.size(), decoded.size());
      EXPECT_TRUE(std::equal(written.begin(), written.end(), decoded.begin())) << word;
    } else {
      EXPECT_EQ(written, decoded) << word;
    }
  }
}

TEST_F(AudioTest, PlayerSkipsWhatItCannotPlay) {
  platform::ScopedSetting wav("audio.wav", Wav("refusals"));
  OggPlayer player;
  std::vector<uint8_t> beep = Clip("Beep");
  // This first clip fixes the file's format as mono at 22050 Hz, which the stereo clip below then
  // runs into. The counter is read after it, so that the difference covers the later clips only.
  player.Play(beep.data(), static_cast<uint32_t>(beep.size()), "Beep");
  uint64_t before = platform::WaveOutBytesWritten();
  platform::ClearDebugLog();
  std::vector<uint8_t> corrupt = Clip("Corrupt");
  player.Play(corrupt.data(), static_cast<uint32_t>(corrupt.size()), "Corrupt.ogg");
  std::vector<uint8_t> stereo = Clip("Stereo");
  player.Play(stereo.data(), static_cast<uint32_t>(stereo.size()), "Stereo.ogg");  // the file is mono: refused
  std::vector<uint8_t> cut(beep.begin(), beep.begin() + static_cast<std::ptrdiff_t>(beep.size() / 2));
  player.Play(cut.data(), static_cast<uint32_t>(cut.size()), "cut");
  player.Play(nullptr, 0, "nothing");
  std::vector<std::string> log = platform::DebugLog();
  auto logged = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("ov_open_callbacks FAILED! Corrupt.ogg"));
  // 32 is the value of WAVERR_BADFORMAT.
  EXPECT_TRUE(logged("waveOutOpen() FAILED for Stereo.ogg (32)"));
  EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
  // Only the cut clip's good blocks were written.
  EXPECT_LE(platform::WaveOutBytesWritten() - before, Decoded(beep).size());
  // The counter and the file must agree: the first clip plus whatever was counted since.
  EXPECT_EQ(WavPcm(Wav("refusals")).size(), Decoded(beep).size() + (platform::WaveOutBytesWritten() - before));

  // Mono and stereo block alignment reach the device.
  platform::ScopedSetting null_sink("audio", "null");
  player.Play(stereo.data(), static_cast<uint32_t>(stereo.size()), "Stereo.ogg");
  EXPECT_GT(platform::WaveOutBytesWritten() - before, 0u);
}

TEST_F(AudioTest, SpeechOutputPlaysScriptsInOrderAndDrainsOnClose) {
  platform::ScopedSetting wav("audio.wav", Wav("speech"));
  SpeechOutputPtr output = CreateSpeechOutput();
  // Before a successful Open every operation reports false, and a failed Open does not prevent a
  // later one.
  EXPECT_FALSE(output->Speak(u"[Beep]"));
  EXPECT_FALSE(output->Flush());
  EXPECT_FALSE(output->Close());
  EXPECT_STREQ(output->GetStatusText(), "Not OK");
  platform::ClearDebugLog();
  EXPECT_FALSE(output->Open(platform::Utf8ToUtf16(std::string(TEST_VOICE_DIR)), u"english"));
  std::vector<std::string> log = platform::DebugLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("english_sound.vxa missing: speech off") != std::string::npos;
  }));
  ASSERT_TRUE(output->Open(platform::Utf8ToUtf16(std::string(TEST_VOICE_DIR)), u"german"));
  EXPECT_STREQ(output->GetStatusText(), "OK");
  EXPECT_TRUE(output->Speak(u"[Eins] [Missing] [Zwei]"));
  EXPECT_TRUE(output->Speak(u"[Beep]"));
  // Close returns after the queued scripts have been played, which is why the file can be compared
  // right away.
  EXPECT_TRUE(output->Close());
  EXPECT_EQ(WavPcm(Wav("speech")), Concatenated({"Eins", "Zwei", "Beep"}));
  log = platform::DebugLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("speech: Missing.ogg not in") != std::string::npos;
  }));
  // Each clip heard to its end is named once, in the order played; the skipped one is not.
  std::vector<std::string> played;
  for (const std::string& line : log) {
    // The prefix has 15 characters; rfind with position 0 matches it only at the start of a line.
    if (line.rfind("speech: played ", 0) == 0) played.push_back(line.substr(15));
  }
  EXPECT_EQ(played, (std::vector<std::string>{"Eins.ogg", "Zwei.ogg", "Beep.ogg"}));
}

TEST_F(AudioTest, FlushKeepsThePlayingClipAndEightThreadsMaySpeak) {
  platform::ScopedSetting wav("audio.wav", Wav("threads"));
  SpeechOutput output;
  ASSERT_TRUE(output.Open(platform::Utf8ToUtf16(std::string(TEST_VOICE_DIR)), u"german"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&output, t] {
      for (int i = 0; i < 20; ++i) {
        output.Speak(t % 2 ? u"[Beep]" : u"[Eins]");
        // Flushes at i = 0, 7 and 14, so three per thread, mixed with the speaking of the others.
        if (i % 7 == 0) output.Flush();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The order matters: flushing after all threads have ended empties the queue, and only then is
  // the last script added, so nothing can drop it.
  output.Flush();
  EXPECT_TRUE(output.Speak(u"[Zwei]"));
  EXPECT_TRUE(output.Close());
  // Whole clips only, and the script spoken after the last flush comes last.
  std::vector<uint8_t> pcm = WavPcm(Wav("threads"));
  std::vector<uint8_t> last = Decoded(Clip("Zwei"));
  ASSERT_GE(pcm.size(), last.size());
  EXPECT_TRUE(std::equal(last.begin(), last.end(), pcm.end() - static_cast<std::ptrdiff_t>(last.size())));
  size_t beep = Decoded(Clip("Beep")).size(), eins = Decoded(Clip("Eins")).size();
  size_t rest = pcm.size() - last.size();
  bool whole = false;
  // How many clips survive the flushes depends on timing, so the test looks for any mix of whole
  // clips that fills the rest. With sizes 300 and 400 and a rest of 1000, b = 0 leaves 200, b = 1
  // leaves 300 and b = 2 leaves 0: two of one and one of the other. A rest of 0 also passes.
  for (size_t b = 0; b * beep <= rest && !whole; ++b) whole = (rest - b * beep) % eins == 0;
  EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace guidance
