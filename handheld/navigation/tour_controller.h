// The tour controller: the user collects tour points on the tour list, the tour is calculated leg by leg under one
// progress dialog, its legs listed and shown, and guidance then runs to one tour point after the other. A leg that
// fails marks its failing point, so the point the user corrects next replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handheld/navigation/nav_controller.h"

class CNMapPage;
class MapViewPage;
class NavOptPage;
class RouteCalcPage;
class RouteList;
class RouteOptPage;
class TourList;
class TourListQuestions;
class TourMainPage;

// One calculated leg as the route list shows it.
struct TourLeg {
  RouteResult result;
  std::u16string from;  // the start's first text, ", ", its second text
  std::u16string to;
};

// Sums of the legs' lengths (metres) and durations (seconds).
struct TourTotals {
  int64_t length = 0;
  int64_t duration = 0;
};

class TourController : public NavController {
 public:
  // `questions` null: the tour list asks with the program's dialogs.
  explicit TourController(const NavControllerSetup& setup, TourListQuestions* questions = nullptr);
  ~TourController() override;

  void Show() override;
  void SwitchPage(int32_t command, HWND page_window) override;
  bool CanCalculateTour() override { return m_tour_points.size() > 1; }
  bool HasTourPoints() override { return !m_tour_points.empty(); }

  // Calculates every leg of the tour; shows the route calculation page when all were found, else the failure.
  void CalculateTour();

  TourList& List() { return *m_tour_list; }

 protected:
  PageWindow* Page(NavPage slot) override;
  bool ReadRouteChoices(NavPage slot, RouteChoices& choices) override;
  void ShowRouteOnScreen(const RouteResult& result) override;
  void ShowPlaceOnMap(float x, float y, const GeoMoleculePtr& object, int32_t element_id) override;
  void ClearRouteLegs() override;
  void RefreshEntry() override;
  void ActivateEntryChild() override;
  bool MapKey(NavPage slot, WPARAM key) override;
  void ShowLeg(int32_t index) override;

  // The tour's own pages.
  // Hands the legs to the route list page and returns their totals.
  virtual TourTotals SetRouteLegs(const std::vector<TourLeg>& legs);
  virtual void ShowTourRoutes(const std::vector<RouteResult>& results, const TourTotals& totals);
  // Empties the tour entry page for a new point.
  virtual void ClearEntry();
  // Whether guidance was started from the route list page (the flag is cleared).
  virtual bool TakeStartedFromList();

 private:
  void TakeTourRouteChoices();
  // The index the current destination goes to on the tour list: the failed point to replace, or -1 to append.
  int32_t AddPointIndex();

  std::unique_ptr<TourMainPage> m_entry;
  std::unique_ptr<CNMapPage> m_screen;
  std::unique_ptr<RouteCalcPage> m_calculation;
  std::unique_ptr<RouteOptPage> m_options;
  std::unique_ptr<MapViewPage> m_map;
  std::unique_ptr<RouteList> m_route_list;
  std::unique_ptr<TourList> m_tour_list;
  std::unique_ptr<NavOptPage> m_tour_options;
};
