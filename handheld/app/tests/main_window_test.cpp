// The main window's rules (cache budget, volume level, map age, language tables) as tables, and the main menu
// itself, made by App::InitInstance on a copy of the grid town's device (fixture server_grid_device): the settings
// stored and read back in one rewrite per file, the keys through the program's pre-translation and the hot keys,
// Quit with a dirty logbook, the cache flush, the stop-navigation timer and a route calculated by the menu's server
// under a progress dialog; and a start whose main window cannot be made. Also the activation of a running instance
// within one process.
#include "handheld/app/main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/window_base.h"
#include "foundation/file_pool.h"
#include "foundation/link.h"
#include "handheld/app/app.h"
#include "handheld/app/main_window_messages.h"
#include "handheld/app/tests/wide_text.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/progress_dlg.h"
#include "platform/devices/wave_out.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMB = 1024 * 1024;
constexpr uint64_t kGB = 1024 * kMB;

TEST(MainWindowRules, CacheBudgetIsAShareOfTheFreeMemoryBetweenItsBounds) {
  struct Case {
    int32_t percent;
    uint32_t maximum, minimum;
    uint64_t physical, virtual_memory;
    uint32_t budget;
  };
  const Case cases[] = {
      {50, 16384, 4096, 16 * kMB, 16 * kMB, 8192},
      // Above 100 counts as 100: all of the 8 MB, not two and a half times it.
      {250, 16384, 4096, 8 * kMB, 8 * kMB, 8192},
      {-5, 16384, 4096, 64 * kMB, 64 * kMB, 4096},
      // The minimum wins when the bounds cross.
      {50, 16384, 20000, 64 * kMB, 64 * kMB, 20000},
      {50, 16384, 4096, 64 * kMB, 64 * kMB, 16384},
      // The smaller of the two free figures counts.
      {50, 0xFFFFFFFF, 0, 64 * kGB, 8 * kMB, 4096},
      {50, 0xFFFFFFFF, 0, 8 * kMB, 64 * kGB, 4096},
      // 64 GB free is 2^26 KB: times 100 it no longer fits 32 bits.
      {100, 0xFFFFFFFF, 0, 64 * kGB, 64 * kGB, 64u * 1024 * 1024},
      // 8 TB is 2^33 KB: the maximum bounds it before it is narrowed.
      {100, 0xFFFFFFFF, 0, 8192 * kGB, 8192 * kGB, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeCacheBudget(c.percent, c.maximum, c.minimum, c.physical, c.virtual_memory), c.budget)
        << c.percent << "% of " << c.physical << "/" << c.virtual_memory << " within " << c.minimum << ".."
        << c.maximum;
  }
}

TEST(MainWindowRules, VolumeLevelScalesAndClampsTheSetting) {
  const std::pair<int32_t, uint16_t> cases[] = {{0, 0},       {1, 655}, {50, 32767}, {100, 65535},
                                                {500, 65535}, {-1, 0},  {-500, 0}};
  for (const auto& [setting, level] : cases) EXPECT_EQ(VolumeLevel(setting), level) << setting;
}

TEST(MainWindowRules, MapAgeCountsMonthsOfThirtyDays) {
  struct Case {
    const char16_t* date;
    int year, month, day;
    bool old;
  };
  const Case cases[] = {
      // ((1) x 12 - 2 + 2) x 30 - 1 + 12 = 371 days.
      {u"2003-02-01", 2004, 2, 12, true},
      {u"2003-02-12", 2004, 2, 12, true},   // 360: the limit itself is old
      {u"2003-02-13", 2004, 2, 12, false},  // 359
      {u"2004-02-01", 2004, 2, 12, false},
      {u"2003-2-1", 2004, 2, 12, true},     // one-digit fields read as far as they go
      {u"", 2004, 2, 12, false},
      {u"2003", 2004, 2, 12, false},
      {u"2003-02", 2004, 2, 12, false},
      {u"2003-00-01", 2004, 2, 12, false},
      {u"2003-02-00", 2004, 2, 12, false},
      {u"abcd-02-01", 2004, 2, 12, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapIsOld(c.date, c.year, c.month, c.day), c.old) << platform::Utf16ToUtf8(c.date);
  }
}

TEST(MainWindowRules, LanguagesOutsideTheSixAreGerman) {
  struct Case {
    int32_t language;
    const char16_t* code;
    const char16_t* word;
    int32_t guidance;
  };
  const Case cases[] = {
      {1, u"Eng", u"english", 1}, {2, u"Ger", u"german", 0},  {3, u"Fre", u"french", 3},
      {4, u"Spa", u"spanish", 2}, {5, u"Ita", u"italian", 4}, {6, u"Dut", u"dutch", 5},
      // A missing key reads as 0.
      {0, u"Ger", u"german", 0},  {7, u"Ger", u"german", 0},  {-1, u"Ger", u"german", 0},
      {-5, u"Ger", u"german", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(LanguageCode(c.language)), c.code) << c.language;
    EXPECT_EQ(std::u16string(LanguageWord(c.language)), c.word) << c.language;
    EXPECT_EQ(GuidanceLanguage(c.language), c.guidance) << c.language;
  }
}

// Records the activation a running instance receives.
class ActivationLog {
 public:
  ActivationLog() { m_window.Messages().Connect(WM_ACTIVATE, this, &ActivationLog::OnActivate); }
  HandlerList& Links() { return m_links; }
  WindowBase& Window() { return m_window; }
  std::vector<std::pair<WPARAM, LPARAM>> activations;

 private:
  void OnActivate(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) { activations.emplace_back(w_param, l_param); }
  HandlerList m_links;
  WindowBase m_window;
};

TEST(ActivateRunningInstance, BringsTheWindowOfThatTitleForward) {
  platform::ScopedSetting host("host", "headless");
  platform::StartHost();
  struct Case {
    bool enabled;
    bool visible_after;  // only a disabled window is shown
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
    ActivationLog running;
    ASSERT_NE(running.Window().Create(0, WS_POPUP, RECT{0, 0, 240, 320}, nullptr, nullptr), nullptr);
    HWND window = running.Window().Handle();
    SetWindowTextW(window, u"Travonix");
    EnableWindow(window, c.enabled ? TRUE : FALSE);
    HWND other = CreateWindowExW(0, u"Static", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                 nullptr, nullptr);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);
    running.activations.clear();

    ActivateRunningInstance(u"Someone else");
    EXPECT_TRUE(running.activations.empty());
    ActivateRunningInstance(u"Travonix");
    ASSERT_FALSE(running.activations.empty());
    EXPECT_EQ(running.activations.front(), (std::pair<WPARAM, LPARAM>(0x10001, reinterpret_cast<LPARAM>(other))));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visible_after);
    DestroyWindow(other);
  }
  platform::StopHost();
}


// What the navigation parts the program was given were asked.
struct PartsLog {
  std::string events;
  bool logbook_recording = true;
};

class LoggingController : public MenuController {
 public:
  explicit LoggingController(PartsLog& log) : m_log(log) {}
  void Show() override { m_log.events += "show;"; }
  void Hide(bool) override {}
  void ShowHelp() override {}
  bool OnArrowKey(WPARAM key) override {
    m_log.events += "arrow " + std::to_string(key) + ";";
    return true;
  }
  void SwitchPage(int32_t, HWND) override {}

 private:
  PartsLog& m_log;
};

class LoggingLogbook : public TripLogbook {
 public:
  explicit LoggingLogbook(PartsLog& log) : m_log(log) {}
  void RecordEvent(HWND, const GpsData&, int32_t kind, int32_t, int32_t) override {
    m_log.events += "logbook event " + std::to_string(kind) + ";";
  }
  void RecordPoint(float, float) override {}
  void OnTimer(HWND, const GpsData&) override {}
  bool Recording() const override { return m_log.logbook_recording; }

 private:
  PartsLog& m_log;
};

// Counts the stop-navigation timer's messages the main window receives.
struct TimerCount {
  HandlerList links;
  HandlerList& Links() { return links; }
  int stop_navigation = 0;
  void OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*) {
    if (w_param == kStopNavigationTimer) ++stop_navigation;
  }
};

// A window that notes when its message was dispatched.
class PostedProbe {
 public:
  static constexpr UINT kProbe = WM_APP + 7;
  PostedProbe() {
    m_window.Messages().Connect(kProbe, this, &PostedProbe::OnProbe);
    m_window.Create(0, 0, RECT{0, 0, 10, 10}, nullptr, nullptr);
  }
  HandlerList& Links() { return m_links; }
  HWND Handle() const { return m_window.Handle(); }
  bool dispatched = false;

 private:
  void OnProbe(WPARAM, LPARAM, LRESULT*, bool*) { dispatched = true; }
  HandlerList m_links;
  WindowBase m_window;
};

// The progress dialog as the calculation's consumer, noting the last percentage reported.
class ReportedProgress : public ProgressDlg {
 public:
  ReportedProgress() : ProgressDlg(true, false) {}
  void SetPercent(int percent) override {
    last = percent;
    ++reports;
    ProgressDlg::SetPercent(percent);
  }
  int last = -1;
  int reports = 0;
};

// A fake clock that, while stepping, moves on at every reading, so a calculation's progress checks see time pass
// while it runs (a plain fake clock stands still until the calculation returns, and nothing is ever pumped).
class SteppingClock : public platform::FakeClock {
 public:
  using FakeClock::FakeClock;
  uint64_t MonotonicMs() override {
    return FakeClock::MonotonicMs() + (stepping ? m_stepped.fetch_add(kStepMs) + kStepMs : m_stepped.load());
  }
  std::atomic<bool> stepping{false};

 private:
  static constexpr uint64_t kStepMs = 50;
  std::atomic<uint64_t> m_stepped{0};
};

// Installs a clock for the scope.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<platform::Clock> clock) { platform::SetClock(std::move(clock)); }
  ~ScopedClock() { platform::SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// The settings file of the menu under test: simulation (no port detection), no warning, no map-age notice, the
// volume at half.
constexpr char kSettings[] =
    "; kept by every rewrite\r\n[Perix]\r\nSimulation=1\r\nNoWarning=1\r\nNoticeForUpdate=0\r\n"
    "[HelpFile]\r\nPath=\\Travonix\\CE_Navigation.htm\r\n[Preferences]\r\nVolValue=50\r\n";

class MainMenu : public ::testing::Test {
 protected:
  MainMenu() : m_tree("main_window") {}

  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  void SetUp() override {
    Prepare();
    if (HasFatalFailure()) return;
    m_app = std::make_unique<App>(nullptr, m_navigation_parts);
    ASSERT_TRUE(m_app->LanguageLoaded());
    ASSERT_TRUE(m_app->InitInstance());
    m_menu = m_app->Window();
    ASSERT_NE(m_menu, nullptr);
    m_window = m_menu->MainWindowHandle();
    ASSERT_NE(m_window, nullptr);
    m_driver.RunUntilIdle();
  }

  // The device, the host and the navigation parts, up to the program's start.
  void Prepare() {
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE));
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", Widened(m_settings)));
    // The receiver details name a section of their own, so the baud rate has a place other than the first one.
    std::string spgps = ReadFile(m_tree.Host("Travonix/SPGPS.ini"));
    const size_t defaults = spgps.find("Defaults=SerialPort\r\n");
    ASSERT_NE(defaults, std::string::npos);
    spgps.replace(defaults, 21, "Defaults=SerialPort Try2\r\n");
    ASSERT_TRUE(m_tree.WriteFile("Travonix/SPGPS.ini", spgps));
    m_tree.Enter();
    m_timeline.emplace("gpstmc.script", m_tree.Host("Travonix/receiver/timeline.txt").string());
    platform::StartHost();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    waveOutSetVolume(nullptr, 0x40004000);

    m_navigation_parts.create_navigation_controller =
        [this](const NavigationContext&) -> std::unique_ptr<MenuController> {
      return std::make_unique<LoggingController>(m_parts);
    };
    m_navigation_parts.create_logbook =
        [this](std::function<Onboard::IOnboardServerPtr()>) -> std::unique_ptr<TripLogbook> {
      return std::make_unique<LoggingLogbook>(m_parts);
    };
  }

  void TearDown() override {
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    platform::StopHost();
    m_timeline.reset();
    m_tree.Leave();
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Whether a debug line holds every one of the texts.
  static bool Logged(const std::vector<std::string>& texts) {
    for (const std::string& line : platform::DebugLog()) {
      bool all = true;
      for (const std::string& text : texts) all = all && line.find(text) != std::string::npos;
      if (all) return true;
    }
    return false;
  }

  platform::ScopedSetting m_host{"host", "headless"};
  platform::ScopedSetting m_width{"screen.width", "240"};
  platform::ScopedSetting m_height{"screen.height", "320"};
  std::shared_ptr<SteppingClock> m_clock = std::make_shared<SteppingClock>(1000000);
  ScopedClock m_clock_installed{m_clock};
  handheld::testing::DeviceTree m_tree;
  std::optional<platform::ScopedSetting> m_timeline;
  platform::ScriptDriver m_driver;
  PartsLog m_parts;
  // What the program is given: Prepare adds the logging parts to those a test's fixture set.
  NavigationParts m_navigation_parts;
  std::string m_settings = kSettings;
  std::unique_ptr<App> m_app;
  MainWindow* m_menu = nullptr;
  HWND m_window = nullptr;
};

TEST_F(MainMenu, SettingsGoBackInOneRewritePerFileAndReadBackAlike) {
  PreferenceSettings expected;
  expected.volume = 50;
  expected.baud_rate = 38400;  // [SerialPort Try2], the section Defaults names
  EXPECT_EQ(m_menu->LoadSettings(), expected);
  // The half volume was applied at start; the start volume (a quarter) comes back at the end.
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0x7FFF7FFFu);

  PreferenceSettings changed;
  changed.show_poi_in_navig_mode = false;
  changed.show_poi_in_map_mode = false;
  changed.arrow_mode = true;
  changed.always_north = true;
  changed.show_last_map = false;
  changed.street_disp = true;
  changed.tmc_receiver = false;
  changed.com_port = 3;
  changed.baud_rate = 9600;
  changed.volume = 70;
  changed.distance_unit_kilometres = false;
  changed.time_format_12h = true;
  changed.drive_through = true;
  changed.radio_muting = true;
  // The third replacement from here fails: the save must have made exactly two.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kRename, 2);
  m_menu->SaveSettings(changed);
  const bool third_refused = !platform::ReplaceFileContents(m_tree.Folder() + "/probe", "x");
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_TRUE(third_refused) << "the settings were not saved in one rewrite per file";
  EXPECT_EQ(m_menu->LoadSettings(), changed);

  // Everything else in both files stays.
  const std::u16string tx = SettingsIniPath();
  EXPECT_EQ(IniReadInt(u"Perix", u"Simulation", tx, 0), 1);
  EXPECT_EQ(IniReadInt(u"Perix", u"NoWarning", tx, 0), 1);
  EXPECT_EQ(ReadFile(m_tree.Host("Travonix/TX.ini")).rfind(Widened("; kept by every rewrite\r\n"), 0), 0u);
  EXPECT_EQ(IniReadInt(u"SerialPort", u"Baud Rate", SpgpsIniPath(), 0), 4800);
  EXPECT_EQ(IniReadInt(u"SerialPort Try1", u"Baud Rate", SpgpsIniPath(), 0), 9600);
  EXPECT_EQ(IniReadInt(u"SerialPort Try2", u"Baud Rate", SpgpsIniPath(), 0), 9600);
  EXPECT_EQ(IniReadInt(u"SerialPort Try3", u"Baud Rate", SpgpsIniPath(), 0), 115200);
  EXPECT_EQ(ReadFile(m_tree.Host("Travonix/SPGPS.ini")).rfind("; Receiver types", 0), 0u);

  m_app->ExitInstance();
  m_app.reset();
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0x3FFF3FFFu);  // 25 of 100, as the start volume was taken
}

// Without VolValue the device's volume stays as it was.
class MainMenuAtDeviceVolume : public MainMenu {
 protected:
  void SetUp() override {
    const std::string volume = "VolValue=50\r\n";
    m_settings.erase(m_settings.find(volume), volume.size());
    MainMenu::SetUp();
  }
};

TEST_F(MainMenuAtDeviceVolume, LeavesTheVolumeAlone) {
  EXPECT_EQ(m_menu->LoadSettings().volume, -1);
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0x40004000u);
  m_app->ExitInstance();
  m_app.reset();
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0x3FFF3FFFu);  // the start volume in whole percent
}

TEST_F(MainMenu, KeysReachTheMenuOnlyWhileItIsEnabled) {
  // The cursor keys come as hot keys; with no controller open they go on to the focus window.
  HWND help = GetDlgItem(m_window, 450);
  ASSERT_NE(help, nullptr);
  SetFocus(help);
  SendMessageW(m_window, WM_HOTKEY, 3, 0);
  MSG posted;
  ASSERT_TRUE(PeekMessageW(&posted, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(posted.hwnd, help);
  EXPECT_EQ(posted.wParam, static_cast<WPARAM>(VK_DOWN));
  EXPECT_EQ(posted.lParam, 0);
  SendMessageW(m_window, WM_HOTKEY, 9, 0);  // no cursor key
  EXPECT_FALSE(PeekMessageW(&posted, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));

  struct Case {
    const char* name;
    UINT message;
    WPARAM key;
    bool enabled;
    bool taken;
    const char* events;
  };
  const Case cases[] = {
      // A page holds the screen: the menu's accelerators stay quiet.
      {"F2 while disabled", WM_KEYDOWN, VK_F2, false, false, ""},
      {"F2 as a character", WM_CHAR, VK_F2, true, false, ""},
      {"a developer key", WM_KEYDOWN, 'V', true, false, ""},
      {"F2", WM_KEYDOWN, VK_F2, true, true, "show;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_parts.events.clear();
    EnableWindow(m_window, c.enabled ? TRUE : FALSE);
    MSG msg{m_window, c.message, c.key, 0, 0, {0, 0}};
    EXPECT_EQ(m_app->PreTranslateMessage(&msg), c.taken);
    EXPECT_EQ(m_parts.events, c.events);
  }
  // With the navigation open the controller takes the cursor keys.
  m_parts.events.clear();
  SendMessageW(m_window, WM_HOTKEY, 1, 0);
  EXPECT_EQ(m_parts.events, "arrow 38;");
  EXPECT_FALSE(PeekMessageW(&posted, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

// A dataset list whose page closes as soon as it is made, as the list's OK or Return closes it.
class ClosingDatasetList : public DatasetListHandle, public PageWindow {
 public:
  ClosingDatasetList() : PageWindow(u"MapListDlg") {
    Record().Messages().Connect(WM_CREATE, this, &ClosingDatasetList::OnCreate);
  }
  PageWindow& Page() override { return *this; }
  int GetTitleId() const override { return 0; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*) { PostMessageW(GetHwnd(), WM_CLOSE, 0, 0); }
};

// The program is given the closing dataset list.
class MainMenuWithDatasetList : public MainMenu {
 protected:
  void SetUp() override {
    m_navigation_parts.create_dataset_list =
        [](const Onboard::IOnboardServerPtr&) -> std::unique_ptr<DatasetListHandle> {
      return std::make_unique<ClosingDatasetList>();
    };
    MainMenu::SetUp();
  }
};

TEST_F(MainMenuWithDatasetList, TheMenuIsActiveAgainWhenTheDatasetListCloses) {
  // The list's page is a window of its own without an owner: hiding it hands the activation to no one by itself.
  SetActiveWindow(m_window);
  SendMessageW(m_window, WM_COMMAND, 585, 0);
  EXPECT_EQ(GetActiveWindow(), m_window);
}

TEST_F(MainMenu, QuitWithAnUnconvertedLogbookAndNoFileSaysSo) {
  ASSERT_EQ(GetFileAttributesW(LogbookFilePath(false).c_str()), INVALID_FILE_ATTRIBUTES);
  m_menu->RecordLogbookEvent(4, 0, 0, false);
  EXPECT_EQ(m_parts.events, "logbook event 4;");
  platform::ClearDebugLog();
  // The box is read without the button's wait cursor.
  const HCURSOR before = GetCursor();
  std::optional<HCURSOR> in_box;
  m_driver.RegisterCommand("note-cursor", [&in_box](const std::string&, std::string&) {
    in_box = GetCursor();
    return true;
  });
  m_driver.Attach("note-cursor\nanswer 1\n");
  SendMessageW(m_window, WM_COMMAND, 460, 0);
  EXPECT_TRUE(Logged({"dialog: ", " 1185"})) << "no message 1185";
  ASSERT_TRUE(in_box.has_value());
  EXPECT_EQ(*in_box, before);
  EXPECT_FALSE(IsWindow(m_window));
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MainMenu, ServerCalculatesUnderProgressFlushesItsCacheAndStopsOnTheTimer) {
  const Onboard::IOnboardServerPtr& server = m_menu->Server();
  ASSERT_TRUE(server);
  PostedProbe probe;
  {
    ReportedProgress progress;
    // Posted before the calculation, dispatched while it runs: the user interface stays alive.
    PostMessageW(probe.Handle(), PostedProbe::kProbe, 0, 0);
    const PositionQueryPtr destination = server->CreateRoutePointFromValues(GeoPoint{11.535f, 49.935f}, -1);
    m_clock->stepping = true;
    const RouteResult route = server->CalculateRouteFromPoint(GeoPoint{11.501f, 49.901f}, destination, false,
                                                              &progress);
    m_clock->stepping = false;
    EXPECT_EQ(route.kind, RouteResultKind::kFound);
    EXPECT_TRUE(probe.dispatched);
    EXPECT_GT(progress.reports, 0);
    EXPECT_GT(progress.last, 0);
    EXPECT_EQ(progress.BarPosition(), static_cast<uint32_t>(progress.last));
  }
  ASSERT_TRUE(server->GetRoute());

  // 0x3FF: every page nobody holds leaves the map engine's cache, whose budget stays.
  RouteEnginePtr engine = server->QueryRetrievalEngine();
  ASSERT_TRUE(engine);
  FilePoolPtr pool = engine->GetFilePool();
  ASSERT_TRUE(pool);
  const uint32_t budget = pool->CacheKB();
  const size_t before = pool->Cache().PageCount();
  SendMessageW(m_window, kFlushFileCache, 0, 0);
  const size_t after = pool->Cache().PageCount();
  EXPECT_LT(after, before);
  // What is left is held: flushing again finds nothing more to evict.
  pool->Cache().Flush();
  EXPECT_EQ(pool->Cache().PageCount(), after) << "pages nobody held stayed cached";
  EXPECT_EQ(pool->CacheKB(), budget);

  // Timer 13 (the navigation controller's) ends the navigation once and is gone.
  TimerCount timers;
  m_menu->Record().Messages().Connect(WM_TIMER, &timers, &TimerCount::OnTimer);
  SetTimer(m_window, kStopNavigationTimer, 500, nullptr);
  ASSERT_TRUE(m_driver.AdvanceClock(1000));
  EXPECT_EQ(timers.stop_navigation, 1);
  EXPECT_FALSE(server->GetRoute());
  ASSERT_TRUE(m_driver.AdvanceClock(3000));
  EXPECT_EQ(timers.stop_navigation, 1);
}

// The window records' class taken from the layer after the records registered it: no window of it can be made,
// as when the host refuses a window.
class MainMenuWithoutWindow : public MainMenu {
 protected:
  void SetUp() override {
    Prepare();
    if (HasFatalFailure()) return;
    m_instance = GetModuleHandleA(nullptr);
    {
      WindowBase probe;
      const std::string name = probe.ClassName();
      m_class.assign(name.begin(), name.end());
    }
    ASSERT_TRUE(GetClassInfoW(m_instance, m_class.c_str(), &m_saved));
    ASSERT_TRUE(UnregisterClassW(m_class.c_str(), m_instance));
  }
  void TearDown() override {
    MainMenu::TearDown();
    if (m_saved.lpfnWndProc == nullptr) return;
    m_saved.lpszClassName = m_class.c_str();
    RegisterClassW(&m_saved);
  }

  HINSTANCE m_instance = nullptr;
  std::u16string m_class;
  WNDCLASSW m_saved{};
};

TEST_F(MainMenuWithoutWindow, SaysSoAndEndsInOrder) {
  m_app = std::make_unique<App>(nullptr, m_navigation_parts);
  ASSERT_TRUE(m_app->LanguageLoaded());
  platform::ClearDebugLog();
  EXPECT_FALSE(m_app->InitInstance());
  EXPECT_TRUE(Logged({"The main window could not be created."}));
  EXPECT_EQ(m_app->Window()->MainWindowHandle(), nullptr);
  EXPECT_EQ(m_app->ExitInstance(), 0);
  m_app.reset();
}

}  // namespace
