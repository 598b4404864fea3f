// The main menu and the process's central objects. Its constructor makes the map engine, the dataset location and
// the onboard server, the speech output and the connection to the receiver driver, and loads the user's settings;
// its window shows seven buttons laid out from [Screen] of the screen description, the title, the background
// picture, the GPS indicator and the logo. A button makes a controller or page (through the navigation parts main
// gives it), which takes the screen while the main window waits disabled. Positions arrive on the GPS dispatch thread
// and are only stored (PositionHolder) and posted on; every window is touched on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "display/level_engine.h"
#include "display/window_base.h"
#include "foundation/counted_lock.h"
#include "handheld/devices/gps_tmc_driver.h"
#include "handheld/navigation/navigation_seam.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/position_holder.h"
#include "handheld/toolkit/screen_object.h"

// The map engine's page cache in KB from the free memory: percent of the smaller of free physical and virtual
// memory (64-bit arithmetic), at most the maximum, at least the minimum (the minimum wins when they cross).
uint32_t ComputeCacheBudget(int32_t percent, uint32_t maximum, uint32_t minimum, uint64_t free_physical,
                            uint64_t free_virtual);
// The wave-out level of a VolValue (0..100, clamped; the caller leaves -1 alone).
uint16_t VolumeLevel(int32_t value);
// Whether the map-age notice is due for a dataset dated "YYYY-MM-DD" on the given day (the random draw aside).
bool MapIsOld(const std::u16string& date, int year, int month, int day);
// The voice archive's language word of a server language (1 english ... 6 dutch, else german).
const char16_t* LanguageWord(int32_t language);
// The guidance language code of a server language.
int32_t GuidanceLanguage(int32_t language);

// The window record comes first so the screen part can register its handlers on it.
struct MainWindowRecord {
  WindowBase m_record;
};

class MainWindow : private MainWindowRecord, public ResizingScreen, public MainWindowOwner {
 public:
  // `parts` make the menu's controllers and pages; a button whose part is empty stays disabled.
  explicit MainWindow(NavigationParts parts);
  ~MainWindow() override;

  bool HasDatasets() const;
  // Creates the window (the main menu); null when it cannot be made.
  HWND CreateMainWindow(const std::u16string& title);
  HACCEL Accelerators() const { return m_accelerators; }
  WindowBase& Record() { return m_record; }
  const Onboard::IOnboardServerPtr& Server() const { return m_server; }

  // MainWindowOwner
  void PostBusyState(bool apply) override;
  void RecordLogbookEvent(int32_t kind, int32_t value1, int32_t value2, bool quiet) override;
  void SetWorkerSuspended(bool suspend) override;
  void RestartGps() override;
  PreferenceSettings LoadSettings() override;
  void SaveSettings(const PreferenceSettings& settings) override;
  void ApplySettings(const PreferenceSettings& settings) override;
  HWND MainWindowHandle() const override { return m_record.Handle(); }

  // Receivers of the server's and the receiver driver's signals (their threads).
  void OnServerPosition(const GpsData* position);
  void OnReceiverNoFix();
  void OnGpsState(int state);
  HandlerList& Links() { return ResizingScreen::Links(); }

  // The developer keys (V, L, R, P, S) and the menu's command handling, reachable for tests.
  void OnDeveloperKey(int key);
  void Quit();
  bool UpdateNoticeDue(const std::u16string& date);
  std::u16string DatasetDate() const;

 private:
  void CreateMainMenu(WPARAM, LPARAM, LRESULT*, bool*);
  void OnClose(WPARAM, LPARAM, LRESULT*, bool*);
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnResize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnEraseBackground(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnReturnToMenu(WPARAM, LPARAM, LRESULT*, bool*);
  void OnHotKey(WPARAM, LPARAM, LRESULT*, bool*);
  void OnHelp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnFlushFileCache(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowMainHelp(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimer(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGpsStateChanged(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowPictureProblems(WPARAM, LPARAM, LRESULT*, bool*);
  void OnIgnored(WPARAM, LPARAM, LRESULT*, bool*) {}

  bool StartReceiverDriver(bool simulation);
  void OpenController(std::unique_ptr<MenuController>& slot,
                      const std::function<std::unique_ptr<MenuController>(const NavigationContext&)>& create);
  void OpenPreferences();
  void OpenDatasetList();
  void HideAllExcept(const void* keep);
  void ShowMainHelp();
  bool StartLogbookConverter();
  void CloseMainWindow();
  NavigationContext Context();

  const NavigationParts m_parts;
  LevelEnginePtr m_engine;
  std::unique_ptr<MenuController> m_navigation;
  std::unique_ptr<PresettingsHandle> m_preferences;
  std::unique_ptr<MenuController> m_tour;
  std::unique_ptr<MenuController> m_moving_map;
  Onboard::IOnboardServerPtr m_server;
  SentenceGpsReceiverPtr m_demo_receiver;
  uint32_t m_start_volume = 100;
  int32_t m_volume = -1;
  six::RefCntPtr<GpsTmcDriver> m_driver;
  HWND m_gps_indicator = nullptr;
  std::unique_ptr<Image> m_background;
  COLORREF m_dest_back_colour = 0x407CC0;
  COLORREF m_dest_text_colour = 0xC8FFFF;
  HFONT m_font = nullptr;
  PositionHolder m_position;
  // The window the dispatch thread posts the GPS state to: the window record's own handle is written by the UI
  // thread while the window is made and destroyed. Set once the window exists, cleared before it goes.
  std::atomic<HWND> m_state_target{nullptr};
  std::unique_ptr<TripLogbook> m_logbook;
  bool m_simulation = false;
  int32_t m_com_port = 1;
  bool m_hot_keys = false;
  HACCEL m_accelerators = nullptr;
  CountedLock m_lock;
  bool m_worker_suspended = false;
  bool m_logbook_dirty = false;
  HWND m_menu_bar = nullptr;
  std::unique_ptr<DatasetListHandle> m_dataset_list;
  HANDLE m_help_process = nullptr;
  HANDLE m_converter_process = nullptr;
};

// The main window while it exists (null before and after), for the program's test-only script commands; the
// user-interface thread's.
MainWindow* RunningMainWindow();
