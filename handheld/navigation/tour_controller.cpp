/*
 * Plans a tour through several destinations on top of NavController, which holds the destination
 * record, the tour points and the default page switching. The pages are built once in the
 * constructor and reached by slot through Page(). Commands arrive at SwitchPage, which first takes
 * over the route options and then shows a page, starts CalculateTour or passes the command to the
 * base class. CalculateTour routes between neighbouring tour points and ends on the route
 * calculation page or in OnRouteFailure. After a failure, AddPointIndex decides whether the next
 * point replaces the failing one or is appended.
 */
#include "handheld/navigation/tour_controller.h"

#include <cstdio>
#include <utility>

#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "handheld/navigation/map_view_page.h"
#include "handheld/navigation/route_calc_page.h"
#include "handheld/navigation/route_list_page.h"
#include "handheld/navigation/route_options_page.h"
#include "handheld/navigation/address_entry_page.h"
#include "handheld/navigation/tour_list_page.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/progress_dlg.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

// Title of the tour's pages.
constexpr int32_t kTourTitle = 431;

}  // namespace

// The entry page gets pointers into m_record and the tour list a pointer to m_tour_points, so
// pages and controller work on the same data. Both objects belong to the base class, which is
// destroyed after the members of this class, so the pointers stay valid as long as the pages live.
TourController::TourController(const NavControllerSetup& setup, TourListQuestions* questions)
    : NavController(setup) {
  m_entry = std::make_unique<TourMainPage>(m_server, &m_record.city, &m_record.second, &m_record.street,
                                           &m_record.house_number_text, &m_record.point, &m_record.country, this);
  m_screen = std::make_unique<CNMapPage>(this, m_server, m_engine);
  m_calculation = std::make_unique<RouteCalcPage>(this, m_server, m_engine);
  m_options = std::make_unique<RouteOptPage>(true, false, false, false, false);
  m_options->SetOwner(this);
  m_map = std::make_unique<MapViewPage>(m_server, u"NavShowPage", this, m_engine, false, kTourTitle, false);
  m_route_list = std::make_unique<RouteList>(m_server, this, m_engine, kTourTitle);
  m_tour_list = std::make_unique<TourList>(m_server, this, &m_tour_points, questions);
  m_tour_options = std::make_unique<NavOptPage>(true, false, false, false, false);
  m_tour_options->SetOwner(this);
}

TourController::~TourController() {
  // The receivers go before the pages they would reach.
  DisconnectGpsStatus();
  DisconnectServerSignal();
}

// The controller keeps ownership of the page returned; a slot without a page here gives null.
PageWindow* TourController::Page(NavPage slot) {
  switch (slot) {
    case NavPage::kEntry:
      return m_entry.get();
    case NavPage::kNavigationScreen:
      return m_screen.get();
    case NavPage::kRouteCalculation:
      return m_calculation.get();
    case NavPage::kOptions:
      return m_options.get();
    case NavPage::kMap:
      return m_map.get();
    case NavPage::kRouteList:
      return m_route_list.get();
    case NavPage::kTourList:
      return m_tour_list.get();
    case NavPage::kTourOptions:
      return m_tour_options.get();
    default:
      return nullptr;
  }
}

// On false `choices` is left untouched, and TakeTourRouteChoices then keeps the current options.
bool TourController::ReadRouteChoices(NavPage slot, RouteChoices& choices) {
  if (slot == NavPage::kOptions) {
    choices = ChoicesOf(*m_options);
    return true;
  }
  if (slot == NavPage::kTourOptions) {
    choices = ChoicesOf(*m_tour_options);
    return true;
  }
  return false;
}

void TourController::ShowRouteOnScreen(const RouteResult& result) { m_screen->ShowRoute(result); }

void TourController::ShowPlaceOnMap(float x, float y, const GeoMoleculePtr& object, int32_t element_id) {
  m_map->ShowPlace(x, y, object, element_id);
}

void TourController::ClearRouteLegs() { m_route_list->ClearLegs(); }
void TourController::RefreshEntry() { m_entry->Refresh(); }
void TourController::ActivateEntryChild() { m_entry->ActivateChild(); }
void TourController::ShowLeg(int32_t index) { m_calculation->ShowRouteLeg(index); }

bool TourController::MapKey(NavPage slot, WPARAM key) {
  switch (slot) {
    case NavPage::kNavigationScreen:
      m_screen->Map().OnArrowKey(key);
      return true;
    case NavPage::kMap:
      m_map->Map().OnArrowKey(key);
      return true;
    case NavPage::kRouteCalculation:
      m_calculation->Map().OnArrowKey(key);
      return true;
    default:
      return false;
  }
}

// SetLegs reports the sums through its two 32-bit reference arguments. They are widened for
// TourTotals, and ShowTourRoutes narrows them again, which loses nothing for totals made here.
TourTotals TourController::SetRouteLegs(const std::vector<TourLeg>& legs) {
  std::vector<RouteListItem> items;
  items.reserve(legs.size());
  for (const TourLeg& leg : legs) items.push_back(RouteListItem{leg.result, leg.from, leg.to});
  int32_t length = 0;
  int32_t duration = 0;
  m_route_list->SetLegs(items, length, duration);
  return TourTotals{length, duration};
}

void TourController::ShowTourRoutes(const std::vector<RouteResult>& results, const TourTotals& totals) {
  m_calculation->ShowRoutes(results, static_cast<int32_t>(totals.length), static_cast<int32_t>(totals.duration));
}

void TourController::ClearEntry() { m_entry->Clear(); }

// Reading the flag uses it up, so one start from the route list steers a single call of Show.
bool TourController::TakeStartedFromList() {
  if (!m_route_list->StartedFromList()) return false;
  m_route_list->ClearStartedFromList();
  return true;
}

// A start from the route list wins over a stored tour; the entry page comes up only when there is
// neither.
void TourController::Show() {
  ConnectGpsStatus();
  if (TakeStartedFromList()) {
    ShowSlot(NavPage::kRouteList);
  } else if (TourList::HasStoredTour()) {
    ShowSlot(NavPage::kTourList);
    // Has to follow ShowSlot: LoadPoints does nothing while the page has no list control, and the
    // page creates that control in its WM_CREATE handler.
    m_tour_list->LoadPoints();
  } else {
    ShowSlot(NavPage::kEntry);
    m_entry_current = true;
  }
  SetTourIndex(-1);
}

// The tour options page counts only for the first switch after it was opened: kNavTourOptions sets
// the flag, the next command reads that page and clears the flag, and later commands read the
// ordinary options page again.
void TourController::TakeTourRouteChoices() {
  RouteChoices choices;
  if (m_options_from_tour_nav_page && ReadRouteChoices(NavPage::kTourOptions, choices)) {
    m_options_from_tour_nav_page = false;
  } else if (!ReadRouteChoices(NavPage::kOptions, choices)) {
    return;
  }
  TakeRouteChoices(choices);
  m_options_taken = true;
}

// m_failed_tour_index counts from 1 and the result from 0: with four points, a failed index of 3
// gives 2, while -1, 0 or 5 is out of range and gives -1, which appends.
int32_t TourController::AddPointIndex() {
  const bool failed_valid =
      m_failed_tour_index >= 1 && static_cast<size_t>(m_failed_tour_index) <= m_tour_points.size();
  bool picked_address = false;
  {
    // Only the answer is kept, so the lock is held just for the reading of the picked destination.
    CountedLockGuard guard(m_picked.lock);
    picked_address = m_picked.set != 0 && !m_picked.city.empty() && !m_picked.street.empty();
  }
  if (picked_address && failed_valid) return m_failed_tour_index - 1;
  if (m_back_chosen && failed_valid) {
    // Going back permits one replacement; a later point is appended unless an address was picked
    // or back is chosen again.
    m_back_chosen = false;
    return m_failed_tour_index - 1;
  }
  return -1;
}

void TourController::SwitchPage(int32_t command, HWND page_window) {
  // Commands that arrive during a calculation are dropped, so no page change or second calculation
  // cuts into the running one.
  if (m_calculating) return;
  WaitCursor cursor;
  // Comes before the command is acted on, so that CalculateTour already works with the options
  // just chosen.
  TakeTourRouteChoices();
  switch (command) {
    case kNavCalculateTour:
      CalculateTour();
      break;
    case kNavAddTourPoint:
      ShowSlot(NavPage::kTourList);
      m_tour_list->AddPoint(m_record, AddPointIndex());
      break;
    case kNavEnterTourPoint:
      ClearEntry();
      ShowSlot(NavPage::kEntry);
      m_entry_current = true;
      break;
    case kNavTourList:
      // Opening the list this way ends the correction of a failed point: with the index at -1, the
      // next point is appended.
      m_back_chosen = false;
      m_failed_tour_index = -1;
      ShowSlot(NavPage::kTourList);
      break;
    case kNavTourOptions:
      m_options_from_tour_nav_page = true;
      ShowSlot(NavPage::kTourOptions);
      m_entry_current = false;
      break;
    case kNavEntry:
    case kNavEntryAgain:
      ActivateSlot(NavPage::kTourList);
      ActivateSlot(NavPage::kTourOptions);
      // From the map page the entry commands keep their base class meaning; from elsewhere they
      // lead to the tour list. The return skips the HideWindow at the end, as it does in the
      // default case.
      if (page_window != nullptr && page_window == SlotWindow(NavPage::kMap)) {
        NavController::SwitchPage(command, page_window);
        return;
      }
      ShowSlot(NavPage::kTourList);
      break;
    default:
      ActivateSlot(NavPage::kTourList);
      ActivateSlot(NavPage::kTourOptions);
      NavController::SwitchPage(command, page_window);
      return;
  }
  HideWindow(page_window);
}

// Calculates n - 1 legs for n points, in order, and stops at the first that fails. Legs already
// found are then discarded, so the route list and the calculation page receive either the whole
// tour or nothing.
void TourController::CalculateTour() {
  if (m_calculating || !m_server || m_tour_points.size() < 2) return;
  CalculationScope calculating(*this);
  WaitCursor cursor;
  std::vector<RouteResult> results;
  std::vector<TourLeg> legs;
  RouteResult failed;
  size_t failed_leg = 0;
  bool all_found = true;
  {
    // The inner block ends the dialog's life before the result page or the failure is shown.
    ProgressDlg progress(true, true);
    progress.SetPhaseCount(static_cast<uint32_t>(m_tour_points.size() - 1));
    RouteOptions options;
    GetRouteOptions(options);
    m_server->SetRouteOptions(options);
    for (size_t i = 0; i + 1 < m_tour_points.size(); ++i) {
      // These are references into m_tour_points, so the vector must not grow or shrink while a leg
      // is being calculated.
      const DestinationEntry& start = m_tour_points[i];
      const DestinationEntry& destination = m_tour_points[i + 1];
      progress.SetRouteTexts(DestinationText(start, true), DestinationText(destination, false));
      RouteResult result;
      // Preset for points without a route point. The missing start is tested second and therefore
      // wins when both are missing; the server is asked only when both are there.
      result.kind = RouteResultKind::kNoDestination;
      if (!start.route_point) result.kind = RouteResultKind::kNoStart;
      if (start.route_point && destination.route_point) {
        result = m_server->CalculateRouteBetween(start.route_point, destination.route_point, &progress);
      }
      char line[96];
      std::snprintf(line, sizeof line, "tour: leg %zu kind %d", i, static_cast<int>(result.kind));
      OutputDebugStringA(line);
      if (result.kind != RouteResultKind::kFound) {
        failed = result;
        failed_leg = i;
        all_found = false;
        break;
      }
      // An inner point is handed over twice, as the destination of one leg and the start of the
      // next: A, B, C arrives as A, B, B, C.
      AddToDestinationList(m_places, u"Recent", kRecentListLength, start, u"");
      AddToDestinationList(m_places, u"Recent", kRecentListLength, destination, u"");
      // The leg takes a copy of the result and must come first, because the push_back after it
      // moves the result away.
      legs.push_back(TourLeg{result, start.first_text + u", " + start.second_text,
                             destination.first_text + u", " + destination.second_text});
      results.push_back(std::move(result));
    }
  }
  if (all_found) {
    const TourTotals totals = SetRouteLegs(legs);
    ShowTourRoutes(results, totals);
    ShowSlot(NavPage::kRouteCalculation);
    return;
  }
  // Legs are counted from 1 here, so the failed index names the failing point plus one.
  const DestinationEntry start = m_tour_points[failed_leg];
  // Both points are copied, so they remain valid even if handling the failure changes
  // m_tour_points.
  const DestinationEntry destination = m_tour_points[failed_leg + 1];
  OnRouteFailure(failed.kind, destination, start, static_cast<int32_t>(failed_leg + 1), false);
}
