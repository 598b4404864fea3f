// The route calculation page: the tour controller shows it after a tour was calculated. The map holds every leg of
// the tour, the page the total distance and duration; 'A' and 'B' step the map from one leg start to the next, 'R'
// shows the whole tour again, and the route list names each leg. Picking a leg in the route list fits the map to
// that leg (ShowRouteLeg, through the controller).
//
// A map view page of its own screen description section ("RealArea" holds the map, which does not follow the
// vehicle, and no start button): the canvas handling, the arrow, zoom and night keys and the position file are the
// map view page's. This page adds the totals, the route list and main-menu buttons and the tour-point keys.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "display/level_engine.h"
#include "handheld/mapviews/distance_time_display.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/map_view_page.h"
#include "handheld/onboard/onboard_server.h"
#include "routing/access/routing_module.h"

class RouteCalcPage : public MapViewPage {
 public:
  static constexpr int kDistanceLabelId = 554;  // "Dist"
  static constexpr int kDurationLabelId = 557;  // "Duration"
  static constexpr int kDistanceValueId = 1045;  // "DistData"
  static constexpr int kDurationValueId = 1046;  // "DurationData"
  static constexpr int kShowRouteListId = 1108;  // "ShowRouteList"
  static constexpr int kMainMenuId = 561;        // "MainMenu"
  static constexpr int32_t kTitleId = 560;

  // The tour controller makes the page once, with its other pages; the window is made on its first show.
  RouteCalcPage(IPageController* owner, const Onboard::IOnboardServerPtr& server, const LevelEnginePtr& engine);
  ~RouteCalcPage() override;

  int GetTitleId() const override { return kTitleId; }

  // Shows a calculated tour: `routes` are its legs in tour order, `distance` (metres) and `duration` (seconds) the
  // totals the route list computed. The tour points become each leg's first point and the last leg's destination;
  // the map shows the whole tour.
  void ShowRoutes(const std::vector<RouteResult>& routes, int32_t distance, int32_t duration);
  // Fits the map to leg `index`; the number of legs fits the whole tour.
  void ShowRouteLeg(int32_t index);

  DistanceTimeDisplay& Display() { return m_display; }

  // Reads the units ([Preferences] "DistanceUnitKilometres"), then the map view page's display settings; the
  // display's mode is never written back from this page.
  void LoadSettings() override;
  void CreatePageControls() override;
  void OnCommand(WPARAM w_param) override;
  // 1108, then 320.
  void BuildFocusList() override;
  // Refreshes the two value texts.
  void OnActivated(int state) override;
  // The tour-point keys; every other key is the map view page's.
  void OnKey(WPARAM key, LPARAM l_param) override;
  using MapViewPage::OnCommand;

 private:
  // The two value texts from the display: distance, then remaining time (the mode it is left in).
  void ShowValues();

  HWND m_distance_text = nullptr;
  HWND m_duration_text = nullptr;
  Onboard::IOnboardServerPtr m_server;
  DistanceTimeDisplay m_display;
};
