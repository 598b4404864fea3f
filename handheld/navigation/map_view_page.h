// The menu page that shows the map outside guidance: a map window over the page's "RealArea" with "Cancel" and, on
// the navigation controller's page, "StartNavigation". The navigation and tour controllers show a found destination
// or a tour point on it (ShowPlace); the route calculation page and the moving-map page derive from it. The page
// reports its buttons and Escape to its controller as page commands (0: back to the controller's main page, 2: on
// towards guidance); the controller decides which page comes next. A destination the user picks on the map goes from
// the map window through the page to the controller, which keeps it.
//
// The map window's canvas exists only while the page is visible: made on every show, released on every hide. Leaving
// with Escape releases it 100 ms later instead (timer 1), so the key's own handling on the canvas ends first.
//
// The page keeps the position file for its map window ([Position] "WriteInFile"): a page that shows a place writes
// the map's corners when it is activated and after the user moves the map; a following page writes the fix too.
//
// Everything runs on the user-interface thread; the moving-map page adds a receiver on the GPS dispatch thread,
// whose position-file writes take the corners the user-interface thread saw last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "display/level_engine.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/mapviews/position_file.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/toolkit/page_window.h"

class MapViewPage : public PageWindow, public MapWindowListener {
 public:
  static constexpr int kStartNavigationId = 501;
  static constexpr int kCancelId = 320;
  static constexpr int kMapAreaId = 1057;
  // A command treated as "StartNavigation"; nothing in the page sends it.
  static constexpr int kStartCommand = 581;
  // The page commands the page sends to its controller.
  static constexpr int32_t kLeaveCommand = 0;
  static constexpr int32_t kOnToGuidanceCommand = 2;
  // The timer of the deferred canvas release after Escape, and its delay.
  static constexpr UINT_PTR kReleaseTimer = 1;
  static constexpr UINT kReleaseDelayMs = 100;

  // The page of the screen-description `section` (for example "NavShowPage"); the window is made by the
  // controller's first ShowPage. A page that follows the position never has the start button.
  MapViewPage(const Onboard::IOnboardServerPtr& server, std::u16string_view section, IPageController* owner,
              const LevelEnginePtr& engine, bool with_start_button, int32_t title_id, bool follow_position);
  ~MapViewPage() override;

  int GetTitleId() const override { return m_title_id; }

  // Shows one place: the search result `object` highlighted (may be empty), the points of the map object
  // `element_id` (-1: none), and the destination flag at (x, y) in degrees when both are non-zero.
  void ShowPlace(float x, float y, const GeoMoleculePtr& object, int32_t element_id);

  // The page's map window: the controllers hand it their arrow keys.
  MapWindow& Map() { return *m_map_window; }
  bool FollowsPosition() const { return m_follow_position; }
  bool HasStartButton() const { return m_with_start_button; }

  // The page's operations that derived pages replace.
  // Reads the display settings for the map window ([Preferences] "ShowPoiInMapMode", "ShowPoiInNavigMode").
  virtual void LoadSettings();
  // Derived pages make their own controls here (the page's WM_CREATE).
  virtual void CreatePageControls() {}
  // The page's WM_COMMAND.
  virtual void OnCommand(WPARAM w_param);
  // 501, then 320: the list keeps 501 also where the button was not made (MoveFocus skips it).
  virtual void BuildFocusList();
  virtual void EnableButtons(bool enable);
  // WM_ACTIVATE's state (low word of wParam), after the page's own handling.
  virtual void OnActivated(int state) { (void)state; }
  // A non-zero WM_SIZE, before the map window is moved into its area.
  virtual void OnResized() {}

  // The map window's listener; OnKey also takes the page's own WM_KEYDOWN.
  void OnKey(WPARAM key, LPARAM l_param) override;
  // The map window keeps every tap.
  bool OnTap() override { return false; }
  void OnPointerMove(WPARAM, LPARAM) override {}
  void OnPointerUp(WPARAM, LPARAM) override {}
  void OnCommand() override {}
  void OnDestinationPicked(const MapPick& pick) override;

  HandlerList& Links() { return m_links; }

 protected:
  IPageController* Owner() const { return m_owner; }
  const Onboard::IOnboardServerPtr& Server() const { return m_server; }
  const LevelEnginePtr& Engine() const { return m_engine; }
  HWND GpsIndicatorWindow() const { return m_gps_indicator; }
  // The rectangle the map window fills (area 1057), in the page's client coordinates.
  RECT MapArea() const { return FindArea(kMapAreaId); }
  // Takes the map's corners for the position file (user-interface thread, after the map moved).
  void RefreshMapCorners();
  // The next hide releases the canvas with the timer (a derived page's own Escape).
  void DeferCanvasRelease() { m_deferred_canvas_release = true; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommandMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowWindow(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDestroy(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimer(WPARAM, LPARAM, LRESULT*, bool*);
  void OnClose(WPARAM, LPARAM, LRESULT*, bool*);
  // Makes or moves the map window into its area and points the position file at its place.
  void PlaceMapWindow();
  void WritePositionFile(MapWindow& window, const GpsData& fix, bool map_only);

  HandlerList m_links;
  IPageController* m_owner;
  std::unique_ptr<MapWindow> m_map_window;
  int32_t m_title_id;
  bool m_follow_position;
  bool m_with_start_button;
  Onboard::IOnboardServerPtr m_server;
  bool m_deferred_canvas_release = false;
  HWND m_gps_indicator = nullptr;
  // Never filled: the map-only position-file write takes it as its fix.
  GpsData m_fix;
  LevelEnginePtr m_engine;
  PositionFile m_position_file;
  DWORD m_ui_thread;
  CountedLock m_corners_lock;
  MapCorners m_corners;
};
