// The route calculation page: the tour controller shows it after a tour was calculated. The map holds every leg of
// the tour, the page the total distance and duration; 'A' and 'B' step the map from one leg start to the next, 'R'
// shows the whole tour again, and the route list names each leg. Picking a leg in the route list fits the map to
// that leg (ShowRouteLeg, through the controller).
//
// The page owns a map window in the screen description's "RealArea", in map mode and not following the vehicle.
// Its canvas exists only while the page is visible: made on every show, released on every hide; leaving with Escape
// releases it 100 ms later instead (timer 1), so the key's own handling on the canvas ends first.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/level_engine.h"
#include "foundation/link.h"
#include "handheld/mapviews/distance_time_display.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/toolkit/page_window.h"
#include "routing/access/routing_module.h"

class RouteCalcPage : public PageWindow, public MapWindowListener {
 public:
  static constexpr int kDistanceLabelId = 554;  // "Dist"
  static constexpr int kDurationLabelId = 557;  // "Duration"
  static constexpr int kDistanceValueId = 1045;  // "DistData"
  static constexpr int kDurationValueId = 1046;  // "DurationData"
  static constexpr int kShowRouteListId = 1108;  // "ShowRouteList"
  static constexpr int kMainMenuId = 561;        // "MainMenu"
  static constexpr int kCancelId = 320;          // "Cancel"
  // Treated as the start of guidance; the page makes no such button.
  static constexpr int kStartNavigationId = 501;
  static constexpr int kMapAreaId = 1057;  // "RealArea"
  static constexpr UINT_PTR kReleaseTimer = 1;
  static constexpr UINT kReleaseDelayMs = 100;

  // The tour controller makes the page once, with its other pages; the window is made on its first show.
  RouteCalcPage(IPageController* owner, const Onboard::IOnboardServerPtr& server, const LevelEnginePtr& engine);
  ~RouteCalcPage() override;

  int GetTitleId() const override { return 560; }

  // Shows a calculated tour: `routes` are its legs in tour order, `distance` (metres) and `duration` (seconds) the
  // totals the route list computed. The tour points become each leg's first point and the last leg's destination;
  // the map shows the whole tour.
  void ShowRoutes(const std::vector<RouteResult>& routes, int32_t distance, int32_t duration);
  // Fits the map to leg `index`; the number of legs fits the whole tour.
  void ShowRouteLeg(int32_t index);

  // The page's map window: the controller hands it its arrow keys.
  MapWindow& Map() { return *m_map_window; }
  DistanceTimeDisplay& Display() { return m_display; }

  // Reads the units and the map's display settings (TX.ini [Preferences] "DistanceUnitKilometres",
  // "ShowPoiInMapMode", "ShowPoiInNavigMode"); the display's mode is never written back from this page.
  void LoadSettings();

  // The map window's listener; OnKey also takes the page's own WM_KEYDOWN.
  void OnKey(WPARAM key, LPARAM l_param) override;
  bool OnTap() override { return false; }
  void OnPointerMove(WPARAM, LPARAM) override {}
  void OnPointerUp(WPARAM, LPARAM) override {}
  void OnCommand() override {}

  HandlerList& Links() { return m_links; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommandMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowWindow(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDestroy(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimer(WPARAM, LPARAM, LRESULT*, bool*);
  void OnClose(WPARAM, LPARAM, LRESULT*, bool*);
  void EnableButtons(bool enable);
  // The two value texts from the display: distance, then remaining time (the mode it is left in).
  void ShowValues();

  HandlerList m_links;
  IPageController* m_owner;
  Onboard::IOnboardServerPtr m_server;
  LevelEnginePtr m_engine;
  std::unique_ptr<MapWindow> m_map_window;
  DistanceTimeDisplay m_display;
  HWND m_distance_text = nullptr;
  HWND m_duration_text = nullptr;
  HWND m_gps_indicator = nullptr;
  bool m_deferred_canvas_release = false;
  // Never filled: the map-only position-file write takes it as its fix.
  GpsData m_fix;
};
