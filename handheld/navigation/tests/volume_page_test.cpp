// The volume page: steps of ten within 0 to 100, the words said and not said at the ends, the louder channel as the
// level, the arrow keys, the bar drawn to the level, and radio muting.
#include "handheld/navigation/volume_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "handheld/guidance/speech_output_instance.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/devices/wave_out.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

constexpr char kSections[] =
    "[VolCntr]\nSize=240,320\nStatus=0,0,240,20\nCombo=10,24,230,40,8\nVolumeArea=50,60,190,90\n"
    "VolumeBar=58,66,182,84\nLoudness=10,100,230,116\nTurnUp=130,130,230,160,2\nTurnDown=10,130,110,160,2\n"
    "RadioMuting=10,170,40,190,2\nstatRadioMuting=50,170,230,190\nOk=10,250,110,280,2\nCancel=130,250,230,280,2\n"
    "RealGPS=8,290,88,308\nRealLOGO=150,284,230,320\n";

struct NoParent : OptionPageParent {
  void Close(bool) override {}
  void SelectPage(int) override {}
};

class VolumePageTest : public toolkit_test::HostedToolkit {
 protected:
  VolumePageTest() {
    WriteDescription(kSections);
    // A speech output that is not open: the page hands it the words, which go nowhere.
    SetSpeechOutputInstance(guidance::CreateSpeechOutput());
  }
  ~VolumePageTest() override { SetSpeechOutputInstance(nullptr); }

  static void SetDevice(DWORD word) { waveOutSetVolume(nullptr, word); }
  static DWORD Device() {
    DWORD word = 0;
    waveOutGetVolume(nullptr, &word);
    return word;
  }
  static void SetLevel(uint32_t percent) {
    const DWORD word = static_cast<DWORD>(percent * 655.35);
    SetDevice(word | (word << 16));
  }
  // The words spoken since `mark`, joined.
  static std::string Words(uint64_t mark) {
    std::string words;
    for (const std::string& line : platform::DebugLogSince(mark)) {
      if (line.rfind("speak: ", 0) == 0) words += line.substr(7);
    }
    return words;
  }

  NoParent m_parent;
};

TEST_F(VolumePageTest, StepsOfTenStayWithinTheEndsAndTheEndsAreNotAnnounced) {
  struct Case {
    uint32_t start;
    const char* steps;  // u up, d down
    uint32_t level;
    const char* words;
  };
  const Case cases[] = {
      {95, "u", 100, "[lauter]"}, {95, "uu", 100, "[lauter]"}, {100, "u", 100, ""},
      {5, "d", 0, ""},            {15, "d", 5, "[leiser]"},    {50, "ud", 50, "[lauter][leiser]"},
      {0, "d", 0, ""},            {90, "u", 100, "[lauter]"},
  };
  for (const Case& c : cases) {
    SetLevel(c.start);
    VolumePage page(&m_parent, false, false, c.start, false);
    const uint64_t mark = platform::DebugLogWritten();
    for (const char* step = c.steps; *step != 0; ++step) {
      if (*step == 'u') {
        page.TurnUp();
      } else {
        page.TurnDown();
      }
    }
    EXPECT_EQ(page.LevelShown(), c.level) << c.start << " " << c.steps;
    EXPECT_EQ(Words(mark), c.words) << c.start << " " << c.steps;
    EXPECT_EQ(Device() & 0xFFFF, Device() >> 16);  // both channels alike
  }
}

TEST_F(VolumePageTest, TheLouderChannelIsTheLevelAndTheFirstStepEvensThem) {
  SetDevice(0x8000u | (0x4000u << 16));
  EXPECT_EQ(VolumePage::MeasureLevel(), 50u);  // 0x8000 is 50.0008 %
  SetDevice(9830u | (9830u << 16));              // 15 % as the page sets it: 14.9996 %
  EXPECT_EQ(VolumePage::MeasureLevel(), 15u);
  SetDevice(0x8000u | (0x4000u << 16));
  VolumePage page(&m_parent, false, false, 0, false);
  page.TurnDown();
  EXPECT_EQ(page.LevelShown(), 40u);
  EXPECT_EQ(Device(), 0x66666666u);  // 40 x 655.35 = 26214 in both halves
}

TEST_F(VolumePageTest, ArrowKeysStepAndTheBarFollowsTheLevel) {
  SetLevel(50);
  VolumePage page(&m_parent, true, true, 50, false);
  ShowPage(page, true);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(page.LevelShown(), 60u);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(page.GetHwnd(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(page.LevelShown(), 40u);
  // The bar ends at 40 % of its 124 design pixels: the frame's inside is bar colour before, area colour after.
  UpdateWindow(page.GetHwnd());
  HDC dc = GetDC(page.GetHwnd());
  const RECT bar = page.FindArea(VolumePage::kVolumeBarId);
  const int y = (bar.top + bar.bottom) / 2;
  EXPECT_EQ(GetPixel(dc, bar.left + 40, y), 0x00B4FFu);
  EXPECT_EQ(GetPixel(dc, bar.left + 60, y), 0xB28A12u);
  ReleaseDC(page.GetHwnd(), dc);

  EXPECT_FALSE(page.RadioMuting());
  SendMessageW(page.GetHwnd(), WM_COMMAND, VolumePage::kRadioMutingId, 0);
  EXPECT_TRUE(page.RadioMuting());
  EXPECT_TRUE(page.GetControlState(VolumePage::kRadioMutingId));
  EXPECT_EQ(page.GetFocusId(), VolumePage::kRadioMutingCaptionId);
}

}  // namespace
