// Where the main window meets the navigation pages. The main menu's buttons make controllers and pages whose types it
// does not know: main gives the main window the navigation library's creation functions (NavigationParts), and the
// main window calls only the interfaces below. A button whose part is missing stays disabled. Pages call back through
// MainWindowOwner. Nothing here registers itself at static initialisation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "display/level_engine.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/positioning/position_holder.h"
#include "handheld/toolkit/preference_settings.h"
#include "platform/kernel/types.h"

class PageWindow;

// What pages ask of the main window.
class MainWindowOwner {
 public:
  virtual ~MainWindowOwner() = default;
  // The page or controller closes; `apply` asks to take over the preference page's settings.
  virtual void PostBusyState(bool apply) = 0;
  // A logbook event (three values) with the current position; `quiet` leaves the logbook clean.
  virtual void RecordLogbookEvent(int32_t kind, int32_t value1, int32_t value2, bool quiet) = 0;
  virtual void SetWorkerSuspended(bool suspend) = 0;
  virtual void RestartGps() = 0;
  virtual PreferenceSettings LoadSettings() = 0;
  virtual void SaveSettings(const PreferenceSettings& settings) = 0;
  virtual void ApplySettings(const PreferenceSettings& settings) = 0;
  virtual HWND MainWindowHandle() const = 0;
};

// A controller of the menu (navigation, tour, moving map): what the main window calls of it. The operations have
// the signatures of the same operations of the controller's page face (IPageController), so a controller
// implements both with one set.
class MenuController {
 public:
  virtual ~MenuController() = default;
  virtual void Show() = 0;
  virtual void Hide(bool apply) = 0;
  virtual void ShowHelp() = 0;
  // A cursor key from the hot keys; true when the controller used it.
  virtual bool OnArrowKey(WPARAM key) = 0;
  // With the command -1 and no page window: re-activation of the controller's current page.
  virtual void SwitchPage(int32_t command, HWND page_window) = 0;
};

// The presettings page.
class PresettingsHandle {
 public:
  virtual ~PresettingsHandle() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void ShowHelp() = 0;
  virtual void SelectPage(int page) = 0;
  virtual PreferenceSettings GetSettings() = 0;
};

// The dataset list page, run modally by the main window.
class DatasetListHandle {
 public:
  virtual ~DatasetListHandle() = default;
  virtual PageWindow& Page() = 0;
};

// The trip logbook recorder.
class TripLogbook {
 public:
  virtual ~TripLogbook() = default;
  virtual void RecordEvent(HWND main_window, const GpsData& position, int32_t kind, int32_t value1,
                           int32_t value2) = 0;
  virtual void RecordPoint(float longitude, float latitude) = 0;
  virtual void OnTimer(HWND main_window, const GpsData& position) = 0;
  // Whether positions are being recorded.
  virtual bool Recording() const = 0;
};

// What every creation function is given.
struct NavigationContext {
  Onboard::IOnboardServerPtr server;
  PositionHolder* positions = nullptr;
  LevelEnginePtr engine;
  MainWindowOwner* owner = nullptr;
  HWND main_window = nullptr;
};

// The creation functions main gives the main window; an empty one leaves its button off.
struct NavigationParts {
  std::function<std::unique_ptr<MenuController>(const NavigationContext&)> create_navigation_controller;
  std::function<std::unique_ptr<MenuController>(const NavigationContext&)> create_tour_controller;
  std::function<std::unique_ptr<MenuController>(const NavigationContext&)> create_moving_map_controller;
  std::function<std::unique_ptr<PresettingsHandle>(const PreferenceSettings&, MainWindowOwner*, HWND)>
      show_presettings;
  std::function<std::unique_ptr<DatasetListHandle>(const Onboard::IOnboardServerPtr&)> create_dataset_list;
  // `server` gives the main window's server when the logbook needs it (null before it exists and after it went).
  std::function<std::unique_ptr<TripLogbook>(std::function<Onboard::IOnboardServerPtr()> server)> create_logbook;
  // Called once by the start-up when set.
  std::function<void()> open_contacts;
};
