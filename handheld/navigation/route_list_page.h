// The route list page of the tour: one entry per leg of a calculated tour (its distance, its driving time and its
// two ends) and a last entry with the totals. From it the user shows a leg on the map, starts guidance to the end of
// the selected leg, or starts a demonstration drive along it: the page writes the leg as a simulated GPS track
// ("GPSDemoFile.txt" in the device root), switches the GPS input to that file and starts guidance at the first
// timer tick with a fix.
//
// The legs stay until the next tour calculation (SetLegs), until the controller opens the route options or starts
// guidance (ClearLegs), or until a demonstration starts. The list box keeps its entries until its next fill, so
// entries may stay visible after the legs were cleared; ShowMap and StartSimulation then find no leg and do nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "foundation/link.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/page_window.h"
#include "routing/access/routing_module.h"

// One leg of the tour as the list shows it.
struct RouteListItem {
  RouteResult result;
  std::u16string start_text;        // the start point's two texts joined by ", "
  std::u16string destination_text;  // the same of the destination point
};

class RouteList : public PageWindow {
 public:
  static constexpr int kTitleTextId = 1106;  // "Title"
  static constexpr int kListId = 200;        // "Items"
  static constexpr int kMainMenuId = 561;
  static constexpr int kCancelId = 320;
  static constexpr int kShowMapId = 1107;
  static constexpr int kStartNavigationId = 501;
  static constexpr int kStartSimulationId = 1096;
  // Texts of an entry: distance and time labels of a leg, then of the totals.
  static constexpr int kLegDistanceLabel = 1168;
  static constexpr int kLegTimeLabel = 1169;
  static constexpr int kTotalDistanceLabel = 1170;
  static constexpr int kTotalTimeLabel = 1171;
  // Messages: the demonstration could not be started; the leg is longer than the limit ("<@>").
  static constexpr int kNoDemonstrationMessage = 1066;
  static constexpr int kTooLongMessage = 1099;
  // The longest leg a demonstration drives: 100 km, or 60 miles.
  static constexpr int32_t kDemonstrationLimitMetres = 100000;
  static constexpr int32_t kDemonstrationLimitMilesInMetres = 96560;
  static constexpr char16_t kDemonstrationFile[] = u"GPSDemoFile.txt";
  static constexpr UINT_PTR kSimulationTimer = 1;
  static constexpr UINT kSimulationTimerMs = 1000;

  RouteList(const Onboard::IOnboardServerPtr& server, IPageController* owner, const LevelEnginePtr& engine,
            int32_t title_id);
  ~RouteList() override;

  int GetTitleId() const override { return m_title_id; }

  // Takes a calculated tour's legs and returns their total length (metres) and duration (seconds); the list is
  // filled at the page's next activation. Reads TX.ini [Preferences] "DistanceUnitKilometres".
  void SetLegs(const std::vector<RouteListItem>& items, int32_t& total_length, int32_t& total_duration);
  void ClearLegs();
  const std::vector<RouteListItem>& Legs() const { return m_legs; }

  // Guidance was started from this page; the tour controller reads and clears it when it shows its pages again.
  bool StartedFromList() const { return m_started_from_list; }
  void ClearStartedFromList() { m_started_from_list = false; }

  // The entry texts of a leg and of the totals, as the list shows them.
  static std::u16string LegText(const RouteListItem& item, bool kilometres);
  static std::u16string TotalsText(int32_t length, int32_t duration, bool kilometres);

  ListBoxControl* List() const { return m_list.get(); }
  HFONT ListFont() const { return m_list_font; }
  HandlerList& Links() { return m_links; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimer(WPARAM, LPARAM, LRESULT*, bool*);
  void FillList();
  int Selection() const;
  void Select(int index);
  void ShowSelectedLeg();
  void StartSimulation();
  void FocusControl(int id);

  HandlerList m_links;
  std::unique_ptr<ListBoxControl> m_list;
  IPageController* m_owner;
  Onboard::IOnboardServerPtr m_server;
  LevelEnginePtr m_engine;
  int32_t m_total_length = 0;
  int32_t m_total_duration = 0;
  std::vector<RouteListItem> m_legs;
  bool m_needs_refill = true;
  int32_t m_title_id;
  int32_t m_simulation_tour_index = -1;
  bool m_started_from_list = false;
  HFONT m_list_font = nullptr;
  HWND m_gps_indicator = nullptr;
  bool m_kilometres = true;
};
