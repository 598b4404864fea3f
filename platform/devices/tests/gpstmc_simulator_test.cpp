// The receiver-driver simulator as the handheld sees it: loaded by name from the program folder, its timeline
// driven by a fake clock, its notifications posted to a window of the test thread.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/gpstmc_api.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/user.h"

namespace {

using namespace gpstmc;

// One notification as the window received it, kept whole so that tests can check the parameters as
// well as the order.
struct Posted {
  UINT message;
  WPARAM w_param;
  LPARAM l_param;
};

// The window procedure is a plain function without access to the fixture, so it reaches the
// running test's list through this pointer. Load sets it and TearDown clears it; while it is null
// nothing is recorded.
std::vector<Posted>* g_posted = nullptr;

// Records messages from 0x9000 to 0x90FF and leaves the rest, such as those of creating and
// destroying the window, to the default procedure.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message >= 0x9000 && message < 0x9100 && g_posted != nullptr) {
    g_posted->push_back({message, w_param, l_param});
    return 0;
  }
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

// Binary mode keeps the \r\n of the sentences as written. The stream closes on return, so the file
// is complete before the simulator opens it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The simulator loaded afresh (its timeline starts at the first call) with a script, a window receiving its
// notifications, and the thirteen functions plus the journal bound.
class SimulatorTest : public ::testing::Test {
 protected:
  // The script and its setting are in place before the library is loaded. A failed ASSERT leaves
  // only this function, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop before they call
  // an unbound function.
  void Load(const std::string& script) {
    const std::string path = m_folder.Path() + "/session.txt";
    WriteFile(path, script);
    m_script = std::make_unique<platform::ScopedSetting>("gpstmc.script", path);
    m_module = LoadLibraryW(u"gpstmc.dll");
    ASSERT_NE(m_module, nullptr) << "libgpstmc.so is not in the program folder";
    init = Bind<InitFn>("GpsTmc_Init");
    uninit = Bind<UninitFn>("GpsTmc_Uninit");
    tuner = Bind<ControlTunerFn>("GpsTmc_ControlTuner");
    frequency = Bind<GetTunerFrequencyFn>("GpsTmc_GetTunerFrequency");
    station = Bind<GetRdsStationFn>("GpsTmc_GetRdsStation");
    af = Bind<GetRdsAfFn>("GpsTmc_GetRdsAF");
    rds_health = Bind<GetRdsHealthFn>("GpsTmc_GetRdsHealth");
    radiotext = Bind<GetRadiotextFn>("GpsTmc_GetRadiotext");
    gga = Bind<ReadRawFn>("GpsTmc_ReadRawGGA");
    vtg = Bind<ReadRawFn>("GpsTmc_ReadRawVTG");
    tmc_health = Bind<GetTmcHealthFn>("GpsTmc_GetTmcHealth");
    journal = Bind<SimJournalFn>(kSimJournalName);
    // These two are only checked to be exported; no test here calls them.
    for (const char* name : {"GpsTmc_GetRdsTime", "GpsTmc_ReadRawRMC"}) {
      EXPECT_NE(GetProcAddressW(m_module, platform_test_wide(name).c_str()), nullptr) << name;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"GpsTmcSimTest";
    RegisterClassW(&wc);
    m_window = CreateWindowExW(0, u"GpsTmcSimTest", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    g_posted = &posted;
  }

  // Recording ends first, so nothing sent while the window is destroyed reaches the list. The null
  // checks cover a Load that stopped halfway.
  void TearDown() override {
    g_posted = nullptr;
    if (m_window != nullptr) DestroyWindow(m_window);
    if (m_module != nullptr) FreeLibrary(m_module);
  }

  // Widens character by character, which is enough for the ASCII names of the exports.
  static std::u16string platform_test_wide(const char* name) { return std::u16string(name, name + std::strlen(name)); }

  // Uses EXPECT because ASSERT cannot return from a function with a result; a missing export is
  // reported by name and the pointer stays null.
  template <class Fn>
  Fn Bind(const char* name) {
    auto fn = reinterpret_cast<Fn>(GetProcAddressW(m_module, platform_test_wide(name).c_str()));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // Moves the fake clock, lets the simulator post what came due, and delivers it.
  void Step(uint64_t ms) {
    m_clock->Advance(ms);
    Pump();
  }
  // Any due notification is posted during the journal call, then dispatched to RecordingProc.
  // Without moving the clock it delivers what is already due, such as the answer to a tuner call.
  void Pump() {
    // With no buffer the call only lets the simulator catch up; the entries stay for a later
    // Journal(), as the exact comparison in the first test needs.
    journal(nullptr, 0, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const Posted& p : posted) out.push_back(p.message);
    return out;
  }
  std::string Journal() {
    std::vector<char> buffer(4096);
    journal(buffer.data(), static_cast<int>(buffer.size()), 0);
    return buffer.data();
  }

  platform::ScopedFakeClock m_clock{1000000};
  platform::testing::TempFolder m_folder{"gpstmc_sim"};
  // Held by the fixture because the path is known only in Load, while the setting must last for
  // the whole test.
  std::unique_ptr<platform::ScopedSetting> m_script;
  HMODULE m_module = nullptr;
  HWND m_window = nullptr;
  std::vector<Posted> posted;

  InitFn init = nullptr;
  UninitFn uninit = nullptr;
  ControlTunerFn tuner = nullptr;
  GetTunerFrequencyFn frequency = nullptr;
  GetRdsStationFn station = nullptr;
  GetRdsAfFn af = nullptr;
  GetRdsHealthFn rds_health = nullptr;
  GetRadiotextFn radiotext = nullptr;
  ReadRawFn gga = nullptr;
  ReadRawFn vtg = nullptr;
  GetTmcHealthFn tmc_health = nullptr;
  SimJournalFn journal = nullptr;
};

// The drive has two seconds. The first falls due before Init and is lost, nofix arrives at 500 ms
// and the second pair at 1000 ms, so exactly two messages are recorded.
TEST_F(SimulatorTest, SentencePairsArriveOncePerSecondOnlyWhileInitialised) {
  WriteFile(m_folder.Path() + "/drive.nmea",
            "$GPGGA,000001,4957.0,N,01135.0,E,1,08,1.0,400,M,,,,*00\r\n$GPRMC,x*00\r\n$GPVTG,90.0,T,,M,10.0,N,18.5,K*00\r\n"
            "$GPGGA,000002,4957.1,N,01135.0,E,1,08,1.0,400,M,,,,*00\r\n$GPVTG,91.0,T,,M,10.0,N,18.5,K*00\r\n");
  // drive.nmea is named without a folder and lies beside session.txt in the temporary folder.
  ASSERT_NO_FATAL_FAILURE(Load("# a short drive\nt=0 nmea drive.nmea\nt=500 nofix\n"));
  // Before Init nothing is posted, though the timeline runs.
  Pump();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(init(m_window, 1 + kPortLogFlag, 38400, kInitOptions), 0);
  Step(500);
  EXPECT_EQ(Messages(), std::vector<UINT>{kMsgNoFix});
  Step(500);
  EXPECT_EQ(Messages(), (std::vector<UINT>{kMsgNoFix, kMsgSentences}));
  char buffer[kSentenceBytes];
  ASSERT_NE(gga(buffer, kSentenceBytes), 0);
  EXPECT_EQ(std::string(buffer), "$GPGGA,000002,4957.1,N,01135.0,E,1,08,1.0,400,M,,,,*00\r\n");
  ASSERT_NE(vtg(buffer, kSentenceBytes), 0);
  EXPECT_EQ(std::string(buffer), "$GPVTG,91.0,T,,M,10.0,N,18.5,K*00\r\n");
  // A small buffer gets a cut, terminated text.
  char small[8];
  ASSERT_NE(gga(small, sizeof small), 0);
  // Eight bytes hold seven characters and the terminator.
  EXPECT_EQ(std::string(small), "$GPGGA,");
  // Past the end of the file nothing more comes.
  Step(1000);
  Step(1000);
  EXPECT_EQ(posted.size(), 2u);
  // Once the drive has run out, the read gives 0 rather than repeating the last sentence.
  EXPECT_EQ(gga(buffer, kSentenceBytes), 0);
  uninit();
  // The journal shows the port argument as passed, flag included: 1 + kPortLogFlag is 33.
  EXPECT_EQ(Journal(), "init port=33 baud=38400 options=208640\nuninit\n");
}

// One session on a single timeline: each part starts from the station and clock the part before it
// left, so moving a step or changing a delay shifts the expectations after it.
TEST_F(SimulatorTest, TuningAndSearchFollowTheDeclaredStations) {
  WriteFile(m_folder.Path() + "/groups.txt", "D3C2 0400 1234 5678\n# comment\nD3C2 3010 0040 CD46\nD3C2 8000 0000 0000\n");
  // The 3010 line stands second in the groups file, yet it must be sent first. In the script, the
  // number after a station's name is what tmc_health returns once it is tuned, 2 for 946 and 0 for
  // 1012.
  ASSERT_NO_FATAL_FAILURE(Load("t=0 station 946 D3C2 \"RADIO-ONE FM\" 2 groups.txt\n"
                               "t=0 station 1012 D301 AS_NORD 0 -\n"
                               "t=0 rds-health 1 5 7\n"
                               "t=0 radiotext Lost before Init\n"
                               "t=100 radiotext Hello there\n"
                               "t=100 af 947 1013 100\n"
                               "t=10000 fail-init\n"));
  ASSERT_EQ(init(m_window, 1, 38400, kInitOptions), 0);
  Step(100);
  // Only one radiotext is reported: the one at t=0 was already due at Init. The two events at
  // t=100 keep their order in the script.
  EXPECT_EQ(Messages(), (std::vector<UINT>{kMsgRadiotext, kMsgAltFrequencies}));
  WCHAR text[kRadiotextChars];
  radiotext(text);
  EXPECT_EQ(std::u16string(text), u"Hello there");
  int list[kAltFrequencyCount];
  af(list);
  EXPECT_EQ(list[0], 947);
  EXPECT_EQ(list[1], 1013);
  EXPECT_EQ(list[2], 100);
  // The array was not initialised, so this zero was written by the call after the three scripted
  // entries.
  EXPECT_EQ(list[3], 0);
  EXPECT_EQ(rds_health(), 1);
  // Emptied so that the indexes below count from the tuning: 0 is the frequency, 1 the station,
  // and groups start at 2.
  posted.clear();

  ASSERT_EQ(tuner(kTuneTo, 946), 0);
  Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{kMsgFrequency, kMsgStation}));
  EXPECT_EQ(posted[0].w_param, 1u);
  int f = 0;
  frequency(&f);
  EXPECT_EQ(f, 946);
  int pi = 0;
  WCHAR name[kStationNameChars];
  station(&pi, name);
  EXPECT_EQ(pi, 0xD3C2);
  EXPECT_EQ(std::u16string(name), u"RADIO-ON");  // eight characters and the terminator
  EXPECT_EQ(tmc_health(), 2);
  // Groups at about 11 per second, the 3A group first.
  Step(1000);
  // Two messages from tuning plus the three groups of the file; one second is time enough for all
  // three.
  ASSERT_EQ(posted.size(), 5u);
  EXPECT_EQ(posted[2].message, kMsgRdsGroup);
  // The second block is in the high word and the first in the low word: 3010 and D3C2 give
  // 0x3010D3C2. The other parameter packs the fourth and third blocks alike, CD46 and 0040.
  EXPECT_EQ(posted[2].w_param, 0x3010D3C2u);
  EXPECT_EQ(posted[2].l_param, 0xCD460040);
  EXPECT_EQ(posted[3].w_param, 0x0400D3C2u);
  EXPECT_EQ(posted[4].w_param, 0x8000D3C2u);
  EXPECT_EQ(rds_health(), 5);
  Step(5000);
  // The scripted health values 1, 5 and 7 have now each been seen: before tuning, one second after
  // it and six seconds after it.
  EXPECT_EQ(rds_health(), 7);

  // The search moves to the next station, then to the end of the band, then starts at the bottom again.
  posted.clear();
  tuner(kTuneSearchUp, 0);
  Pump();
  frequency(&f);
  EXPECT_EQ(f, 1012);
  EXPECT_EQ(tmc_health(), 0);
  EXPECT_EQ(Messages(), (std::vector<UINT>{kMsgFrequency, kMsgStation}));
  posted.clear();
  tuner(kTuneSearchUp, 0);
  Pump();
  frequency(&f);
  EXPECT_EQ(f, kBandEnd);
  // Stopping at the band's end reports a frequency but no station, and the station query then
  // gives a zero identifier and an empty name.
  EXPECT_EQ(Messages(), std::vector<UINT>{kMsgFrequency});
  station(&pi, name);
  EXPECT_EQ(pi, 0);
  EXPECT_EQ(name[0], 0);
  tuner(kTuneSearchUp, 0);
  Pump();
  frequency(&f);
  EXPECT_EQ(f, 946);
  // Retuning while groups are still due drops the old ones and starts again with the 3A group.
  posted.clear();
  tuner(kTuneRetune, 0);
  Step(1000);
  // Again two tuning messages and three groups; groups left over from the previous tuning would
  // raise the count.
  ASSERT_EQ(posted.size(), 5u);
  EXPECT_EQ(posted[2].w_param, 0x3010D3C2u);

  // The scripted failure makes the next Init fail, once.
  Step(10000);
  uninit();
  // The timeline is past t=10000 by now, so fail-init is in force. It is used up here, and the
  // same call succeeds below.
  EXPECT_NE(init(m_window, 2, 38400, kInitOptions), 0);
  posted.clear();
  tuner(kTuneTo, 946);
  Pump();
  EXPECT_TRUE(posted.empty()) << "nothing is posted after a failed Init";
  EXPECT_EQ(init(m_window, 2, 38400, kInitOptions), 0);
  // Searched for single entries instead of compared whole, as this session has made many calls.
  const std::string calls = Journal();
  EXPECT_NE(calls.find("tuner mode=1 frequency=946\n"), std::string::npos);
  EXPECT_NE(calls.find("tuner mode=64 frequency=0\n"), std::string::npos);
  EXPECT_NE(calls.find("init port=2 baud=38400"), std::string::npos);
}

}  // namespace
