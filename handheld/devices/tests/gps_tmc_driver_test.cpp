// The receiver-driver binding: through the layer's simulator (libgpstmc.so in the program folder) for the
// notification flow, through a module registered in-process for what a misbehaving driver does, and without any
// driver at all.
#include "handheld/devices/gps_tmc_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/user.h"

namespace {

using namespace gpstmc;

// Checks the receiver binding from three sides. The fixture plays a timed script through the
// simulator library, the binding tests register a fake module in the process whose functions fill
// their buffers to the end, and others run with no usable library. In each flow the driver's
// notifications wait as posted window messages until Pump dispatches them on the test's thread.
// Listener then holds what the signals carried, and ReadAll empties a queue. The name helpers are
// tested directly, without a driver.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Dispatches what is already posted to this thread and returns when the queue is empty, without
// waiting. Until it runs, the binding has handled none of the posted notifications.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Records what the binding's signals carry.
struct Listener {
  HandlerList& Links() { return links; }
  void OnStation(int f, int pi, const std::u16string& name) { stations.push_back({f, pi, name}); }
  void OnRejected() { ++rejected; }
  void OnFrequency(int f) { frequencies.push_back(f); }
  void OnNoFix() { ++no_fix; }
  void OnRadiotext(const std::u16string& text) { texts.push_back(text); }
  void OnAf(const std::vector<int>& list) { afs.push_back(list); }
  void ConnectTo(GpsTmcDriver& driver) {
    driver.station.Connect(this, &Listener::OnStation);
    driver.service_rejected.Connect(this, &Listener::OnRejected);
    driver.frequency.Connect(this, &Listener::OnFrequency);
    driver.no_fix.Connect(this, &Listener::OnNoFix);
    driver.radiotext.Connect(this, &Listener::OnRadiotext);
    driver.alternative_frequencies.Connect(this, &Listener::OnAf);
  }
  // One station signal with its three arguments, in the order they were emitted.
  struct Station {
    int frequency;
    int pi;
    std::u16string name;
  };
  std::vector<Station> stations;
  int rejected = 0;
  std::vector<int> frequencies;
  int no_fix = 0;
  std::vector<std::u16string> texts;
  std::vector<std::vector<int>> afs;
  // Declared last, so it is destroyed before the vectors and counters that the handlers write to.
  HandlerList links;
};

// Takes a queue in pieces of at most 64 bytes until it is empty, so longer texts also exercise
// taking from the front several times.
std::string ReadAll(GpsTmcDriver& driver, bool groups) {
  std::string out;
  char buffer[64];
  for (;;) {
    const int n = groups ? driver.ReadRdsGroups(buffer, sizeof buffer) : driver.ReadSentences(buffer, sizeof buffer);
    // Stops on 0 (empty) and on -1 (nothing ever received) alike. An empty result does not tell
    // the two apart; tests that care call the reader directly.
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// ---- through the simulator ----

class DriverWithSimulator : public ::testing::Test {
 protected:
  // The script and its setting are in place before the binding is made, because the constructor
  // loads the simulator. The module lookup comes after that, since it finds only a library that is
  // already loaded. A failed ASSERT leaves just this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Start(const std::string& script) {
    const std::string path = m_folder.Path() + "/session.txt";
    WriteFile(path, script);
    m_script = std::make_unique<platform::ScopedSetting>("gpstmc.script", path);
    driver = std::make_unique<GpsTmcDriver>();
    ASSERT_TRUE(driver->HasDriver()) << "libgpstmc.so is not in the program folder";
    listener.ConnectTo(*driver);
    m_journal = reinterpret_cast<SimJournalFn>(GetProcAddressW(GetModuleHandleW(u"gpstmc.dll"), u"GpsTmcSim_Journal"));
    ASSERT_NE(m_journal, nullptr);
  }
  void TearDown() override {
    driver.reset();  // frees the simulator before the fake clock goes
  }
  // Moves the fake clock, calls the simulator with no buffer, then pumps. The pump comes last so
  // that the notifications posted by then have reached the listener before the test looks at it.
  void Step(uint64_t ms) {
    m_clock->Advance(ms);
    m_journal(nullptr, 0, 0);
    Pump();
  }
  // The buffer starts zero-filled and the text is taken up to the first NUL. Reading does not use
  // the journal up: the Init line is still there after many steps.
  std::string Journal() {
    std::vector<char> buffer(4096);
    m_journal(buffer.data(), static_cast<int>(buffer.size()), 0);
    return buffer.data();
  }

  // The clock is the first member, so it is destroyed after all the others.
  platform::ScopedFakeClock m_clock{5000};
  platform::testing::TempFolder m_folder{"gpstmc_driver"};
  std::unique_ptr<platform::ScopedSetting> m_script;
  // Points into the simulator library, so it must not be called once TearDown has released the
  // driver.
  SimJournalFn m_journal = nullptr;
  Listener listener;
  std::unique_ptr<GpsTmcDriver> driver;
};

TEST_F(DriverWithSimulator, SentencesQueueFromNotificationsWhileTheThreadPumps) {
  std::string nmea;
  for (int i = 0; i < 8; ++i) {
    nmea += "$GPGGA,00000" + std::to_string(i) + ",4957.0,N,01135.0,E,1,08,1.0,400,M,,,,*00\r\n";
    nmea += "$GPVTG,90.0,T,,M,10.0,N,18.5,K*00\r\n";
  }
  WriteFile(m_folder.Path() + "/drive.nmea", nmea);
  ASSERT_NO_FATAL_FAILURE(Start("t=1000 nmea drive.nmea\nt=1500 nofix\n"));
  // Nothing received yet: the reader is told so.
  char buffer[16];
  EXPECT_EQ(driver->ReadSentences(buffer, sizeof buffer), -1);
  ASSERT_TRUE(driver->Init(1, 38400, true, 0));
  // After a successful Init the answer changes from -1 to 0, although no sentence has arrived yet.
  EXPECT_EQ(driver->ReadSentences(buffer, sizeof buffer), 0);
  Step(1000);
  EXPECT_EQ(ReadAll(*driver, false),
            "$GPGGA,000000,4957.0,N,01135.0,E,1,08,1.0,400,M,,,,*00\r\n$GPVTG,90.0,T,,M,10.0,N,18.5,K*00\r\n");
  Step(500);
  EXPECT_EQ(listener.no_fix, 1);
  // Seven more pairs with no reader: only the newest 500 bytes stay.
  for (int i = 0; i < 7; ++i) Step(1000);
  // One pair is 56 + 35 = 91 bytes, so seven pairs make 637 and the oldest 137 are dropped. The
  // cut falls 46 bytes into the second of these pairs: the sentence queue may start in the middle
  // of a sentence, unlike the group queue.
  const std::string queued = ReadAll(*driver, false);
  EXPECT_EQ(queued.size(), GpsTmcDriver::kSentenceQueueLimit);
  EXPECT_EQ(queued, nmea.substr(nmea.size() - 500));
  // Init passed the log flag with the port, then tuned to 88.0 MHz.
  EXPECT_EQ(Journal(), "init port=33 baud=38400 options=208640\ntuner mode=1 frequency=880\n");
}

TEST_F(DriverWithSimulator, StationCheckGatesTheGroupQueue) {
  // One station whose system information names location table 0, one whose names table 1.
  WriteFile(m_folder.Path() + "/rejected.txt", "D301 3010 0000 CD46\nD301 8400 1111 2222\n");
  WriteFile(m_folder.Path() + "/good.txt", "D3C2 0400 1234 5678\nD3C2 3010 0040 CD46\nD3C2 8000 00AB 000C\n");
  ASSERT_NO_FATAL_FAILURE(Start("t=0 station 900 D301 \"AS NORDKREUZ\" 0 rejected.txt\n"
                                "t=0 station 946 D3C2 \"RADIO-ONE FM\" 2 good.txt\n"
                                "t=0 radiotext NEWS AT NINE\n"
                                "t=0 af 947 1013 100 999\n"));
  ASSERT_TRUE(driver->Init(2, 38400, false, 900));
  Step(1000);
  ASSERT_EQ(listener.stations.size(), 1u);
  EXPECT_EQ(listener.stations[0].frequency, 900);
  EXPECT_EQ(listener.stations[0].pi, 0xD301);
  // The cut to eight characters comes before the title case: "AS NORDKREUZ" arrives as "AS NORDK",
  // and the "As " rule then restores the capital S.
  EXPECT_EQ(listener.stations[0].name, u"AS Nordk");  // the driver gives eight characters
  EXPECT_EQ(listener.rejected, 1);
  EXPECT_EQ(ReadAll(*driver, true), "") << "groups stay suppressed after a rejected service";
  // The 8400 group counts as seen even though it was not queued: this flag and the queue are
  // independent.
  EXPECT_TRUE(driver->HasRdsGroups());

  ASSERT_TRUE(driver->Tune(kTuneTo, 946));
  Step(1000);
  ASSERT_EQ(listener.stations.size(), 2u);
  EXPECT_EQ(listener.stations[1].name, u"Radio-On");
  EXPECT_EQ(driver->GetTmcHealth(), 2);
  EXPECT_EQ(listener.rejected, 1);
  // The 3A group comes first and opens the queue; every group is 16 upper-case digits and a line feed.
  EXPECT_EQ(ReadAll(*driver, true), "D3C230100040CD46\nD3C2040012345678\nD3C2800000AB000C\n");
  EXPECT_TRUE(driver->HasRdsGroups());

  // Reinit uses the stored arguments, the last good TMC frequency among them.
  ASSERT_TRUE(driver->Reinit());
  // Searched for within the text, because the journal also holds the first Init and the earlier
  // tunings. Init was given 900, yet the last line must show 946.
  EXPECT_NE(Journal().find("uninit\ninit port=2 baud=38400 options=208640\ntuner mode=1 frequency=946\n"),
            std::string::npos);

  // The search runs to the end of the band, which comes as a station (1080, 0, "").
  driver->Tune(kTuneSearchUp, 0);
  Step(100);
  ASSERT_FALSE(listener.stations.empty());
  // Looks at the last station only, since Reinit and the search may have reported others before
  // it.
  EXPECT_EQ(listener.stations.back().frequency, kBandEnd);
  EXPECT_EQ(listener.stations.back().pi, 0);
  EXPECT_EQ(listener.stations.back().name, u"");
}

TEST_F(DriverWithSimulator, FailingInitLeavesTheBindingWithoutData) {
  ASSERT_NO_FATAL_FAILURE(Start("t=0 fail-init\n"));
  EXPECT_FALSE(driver->Init(1, 38400, false, 0));
  EXPECT_FALSE(driver->IsInitialised());
  char buffer[8];
  // A failed start does not count as receiving data, so the reader still answers -1 and not 0.
  EXPECT_EQ(driver->ReadSentences(buffer, sizeof buffer), -1);
  EXPECT_FALSE(driver->Tune(kTuneTo, 900));
  EXPECT_EQ(driver->GetTunerFrequency(), 0);
  // Init stores its arguments before it starts the driver, so Reinit can repeat even a failed
  // attempt. The scripted failure hits only the first start.
  EXPECT_TRUE(driver->Reinit());
}

// ---- a driver registered in-process, misbehaving on purpose ----

struct FakeDriver {
  HWND window = nullptr;
  std::string gga;
  char16_t name_fill = u'X';
  int frequency = 946;
};
FakeDriver g_fake;

// Keeps the binding's hidden window so that a test can post notifications to it as the driver
// would. 0 reports success.
int FakeInit(HWND window, int, int, int) {
  g_fake.window = window;
  return 0;
}
int FakeUninit() { return 0; }
int FakeTuner(int, int) { return 0; }
int FakeFrequency(int* f) {
  *f = g_fake.frequency;
  return 0;
}
// Fills every character it was given and never terminates.
int FakeStation(int* pi, WCHAR* name) {
  *pi = 0x1234;
  for (int i = 0; i < kStationNameChars; ++i) name[i] = g_fake.name_fill;
  return 0;
}
// Fills the whole list with non-zero frequencies, so there is no zero entry that could end it
// early.
int FakeAf(int* list) {
  for (int i = 0; i < kAltFrequencyCount; ++i) list[i] = 900 + i;
  return 0;
}
int FakeHealth() { return 3; }
int FakeRadiotext(WCHAR* text) {
  for (int i = 0; i < kRadiotextChars; ++i) text[i] = u'r';
  return 0;
}
int FakeTime(DWORD*) { return 1; }
// Claims one sentence and leaves no terminator in the buffer, so its length can come only from the
// size.
int FakeGga(char* buffer, int size) {
  std::memset(buffer, 'G', static_cast<size_t>(size));  // unterminated
  return 1;
}
// Returns 0, which adds nothing to the queue. It serves as both the VTG and the RMC reader, so the
// fake's queue holds GGA text only.
int FakeVtg(char*, int) { return 0; }
int FakeTmcHealth() { return 0; }

// Supplies all thirteen names the binding asks for. Each call returns a new table, so a test can
// remove a name without affecting the others.
platform::ModuleSymbols FakeSymbols() {
  return {{"GpsTmc_Init", reinterpret_cast<void*>(&FakeInit)},
          {"GpsTmc_Uninit", reinterpret_cast<void*>(&FakeUninit)},
          {"GpsTmc_ControlTuner", reinterpret_cast<void*>(&FakeTuner)},
          {"GpsTmc_GetTunerFrequency", reinterpret_cast<void*>(&FakeFrequency)},
          {"GpsTmc_GetRdsStation", reinterpret_cast<void*>(&FakeStation)},
          {"GpsTmc_GetRdsAF", reinterpret_cast<void*>(&FakeAf)},
          {"GpsTmc_GetRdsHealth", reinterpret_cast<void*>(&FakeHealth)},
          {"GpsTmc_GetRadiotext", reinterpret_cast<void*>(&FakeRadiotext)},
          {"GpsTmc_GetRdsTime", reinterpret_cast<void*>(&FakeTime)},
          {"GpsTmc_ReadRawGGA", reinterpret_cast<void*>(&FakeGga)},
          {"GpsTmc_ReadRawVTG", reinterpret_cast<void*>(&FakeVtg)},
          {"GpsTmc_ReadRawRMC", reinterpret_cast<void*>(&FakeVtg)},
          {"GpsTmc_GetTmcHealth", reinterpret_cast<void*>(&FakeTmcHealth)}};
}

// Keeps the fake module registered for its own lifetime. Declare it before the binding: locals are
// destroyed in reverse order, so the module is then still registered while the binding is torn
// down.
struct RegisteredDriver {
  explicit RegisteredDriver(platform::ModuleSymbols symbols) { platform::RegisterModule("gpstmc.dll", symbols); }
  ~RegisteredDriver() { platform::UnregisterModule("gpstmc.dll"); }
};

TEST(GpsTmcDriverBinding, UnterminatedDriverTextsAreCutAtTheBufferEnd) {
  RegisteredDriver registered(FakeSymbols());
  GpsTmcDriver driver;
  ASSERT_TRUE(driver.HasDriver());
  Listener listener;
  listener.ConnectTo(driver);
  ASSERT_TRUE(driver.Init(1, 38400, false, 0));
  ASSERT_NE(g_fake.window, nullptr);
  PostMessageW(g_fake.window, kMsgStation, 0, 0);
  PostMessageW(g_fake.window, kMsgRadiotext, 0, 0);
  PostMessageW(g_fake.window, kMsgAltFrequencies, 0, 0);
  PostMessageW(g_fake.window, kMsgSentences, 0, 0);
  Pump();
  ASSERT_EQ(listener.stations.size(), 1u);
  // Eight X characters in title case: the first stays a capital, the other seven become small.
  EXPECT_EQ(listener.stations[0].name, u"Xxxxxxxx");
  EXPECT_EQ(listener.stations[0].pi, 0x1234);
  ASSERT_EQ(listener.texts.size(), 1u);
  // One less than the buffer, because the last place is kept for the terminator; the sentence text
  // below loses one byte in the same way.
  EXPECT_EQ(listener.texts[0].size(), static_cast<size_t>(kRadiotextChars - 1));
  ASSERT_EQ(listener.afs.size(), 1u);
  // The list holds numbers and needs no terminator, so the full count comes through.
  EXPECT_EQ(listener.afs[0].size(), static_cast<size_t>(kAltFrequencyCount));
  EXPECT_EQ(ReadAll(driver, false), std::string(kSentenceBytes - 1, 'G'));
}

TEST(GpsTmcDriverBinding, GroupQueueKeepsItsNewestWholeLines) {
  RegisteredDriver registered(FakeSymbols());
  GpsTmcDriver driver;
  ASSERT_TRUE(driver.Init(1, 38400, false, 0));
  // Open the queue: a check begins and a 3A group names table 1.
  PostMessageW(g_fake.window, kMsgFrequency, 1, 0);
  // The low word of the first parameter is the first block and its high word the second; the
  // second parameter's low word is the third block. This group therefore reads 0001 3010 0040
  // 0000.
  PostMessageW(g_fake.window, kMsgRdsGroup, 0x30100001, 0x00000040);
  // 65536 / 17 gives 3855 whole lines, and ten more make 3865. With the opening group that is 3866
  // lines, more than the limit can hold.
  const int count = static_cast<int>(GpsTmcDriver::kGroupQueueLimit / GpsTmcDriver::kGroupLineBytes) + 10;
  for (int i = 0; i < count; ++i) {
    // The counter goes into the first block, so each line shows its place in the sequence: i = 5
    // becomes "0005840000000000".
    PostMessageW(g_fake.window, kMsgRdsGroup, 0x84000000u | static_cast<unsigned>(i & 0xFFFF), 0);
    // Pumping in batches keeps thousands of messages from piling up in the thread's message queue.
    if (i % 500 == 0) Pump();
  }
  Pump();
  const std::string queued = ReadAll(driver, true);
  EXPECT_LE(queued.size(), GpsTmcDriver::kGroupQueueLimit);
  ASSERT_EQ(queued.size() % GpsTmcDriver::kGroupLineBytes, 0u);
  char last[18];
  // The last counter is 3864 = 0x0F18, so the newest line must be "0F18840000000000". The 18 bytes
  // are 16 digits, the line feed and the terminator.
  std::snprintf(last, sizeof last, "%04X84000000%04X\n", (count - 1) & 0xFFFF, 0);
  EXPECT_EQ(queued.substr(queued.size() - 17), std::string(last, 17));
  // A cut inside a line would shift these eight digits. They also show that the opening group,
  // with "30100040" in this place, was dropped as the oldest.
  EXPECT_EQ(queued.substr(4, 8), "84000000") << "the queue starts at a whole line";
}

TEST(GpsTmcDriverBinding, WithoutAUsableLibraryTheBindingAnswersNothing) {
  {
    // A module lacking one of the thirteen names is not used.
    platform::ModuleSymbols symbols = FakeSymbols();
    // One missing name is enough for the whole module to be refused; the binding does not run with
    // part of the functions.
    symbols.erase("GpsTmc_GetRdsTime");
    RegisteredDriver registered(symbols);
    GpsTmcDriver driver;
    EXPECT_FALSE(driver.HasDriver());
    EXPECT_FALSE(driver.Init(1, 38400, false, 0));
  }
  // No library in the program folder.
  platform::testing::TempFolder empty("gpstmc_none");
  // Must be set before the binding is made, because its constructor looks for the library. The
  // fake module was already unregistered at the end of the block above.
  platform::ScopedSetting folder("program_folder", empty.Path());
  GpsTmcDriver driver;
  EXPECT_FALSE(driver.HasDriver());
  EXPECT_FALSE(driver.Init(1, 38400, false, 0));
  char buffer[8];
  EXPECT_EQ(driver.ReadSentences(buffer, sizeof buffer), -1);
  EXPECT_EQ(driver.ReadRdsGroups(buffer, sizeof buffer), -1);
  EXPECT_EQ(driver.GetTunerFrequency(), 0);
  EXPECT_EQ(driver.GetTmcHealth(), 0);
  EXPECT_EQ(driver.GetRdsHealth(), 0);
  EXPECT_FALSE(driver.Tune(kTuneTo, 900));
  EXPECT_FALSE(driver.HasRdsGroups());
}

TEST(GpsTmcDriverBinding, InstanceIsOneBindingPerProcess) {
  platform::testing::TempFolder empty("gpstmc_none");
  platform::ScopedSetting folder("program_folder", empty.Path());
  six::RefCntPtr<GpsTmcDriver> first = GpsTmcDriver::Instance();
  six::RefCntPtr<GpsTmcDriver> second = GpsTmcDriver::Instance();
  // A missing library does not prevent the shared binding from being made; only its Init fails.
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_FALSE(first->Init(1, 38400, false, 0));
}

TEST(NormaliseName, TitleCaseWithTheTwoLetterPrefixes) {
  const struct {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"RADIO-ONE FM", u"Radio-One Fm"}, {u"AS NORDKREUZ", u"AS Nordkreuz"}, {u"AD A", u"AD A"},
      {u"AK", u"Ak"},                     {u"ab cd", u"Ab Cd"},               {u"st.(x);y,z/w", u"St.(X);Y,Z/W"},
      {u"\u00C4RGER \u00DCBER", u"\u00C4rger \u00DCber"},
      {u"", u""},
  };
  // "AD A" has four characters, the shortest length at which the prefix rule applies, so its D
  // stays a capital. "AK" is too short and becomes "Ak"; "ab cd" has the length but not one of the
  // three prefixes.
  for (const auto& c : cases) {
    std::u16string name = c.in;
    NormaliseName(name);
    EXPECT_EQ(name, c.out);
  }
  const char16_t text[] = u"BAYERN 3 TRAFFIC";
  // The end is exclusive: eight characters from the start are exactly "BAYERN 3".
  EXPECT_EQ(WideStringFromRange(text, text + 8), u"Bayern 3");
  EXPECT_EQ(WideStringFromRange(text, nullptr), u"Bayern 3 Traffic");
  EXPECT_EQ(WideStringFromRange(nullptr, nullptr), u"");
}

}  // namespace
