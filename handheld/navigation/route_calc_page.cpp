#include "handheld/navigation/route_calc_page.h"

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kLabelColour = 0xFFFFFF;
constexpr COLORREF kValueColour = 0x00B4FF;
constexpr COLORREF kBackground = 0x78571E;

// The tour controller's page commands this page sends besides the map view page's.
constexpr int32_t kCommandRouteOptions = 2;
constexpr int32_t kCommandStartGuidance = 4;
constexpr int32_t kCommandRouteList = 9;

// The map view page's title, never shown: the page answers its own.
constexpr int32_t kMapViewTitleId = 420;

}  // namespace

RouteCalcPage::RouteCalcPage(IPageController* owner, const Onboard::IOnboardServerPtr& server,
                             const LevelEnginePtr& engine)
    : MapViewPage(server, u"RouteCalcPage", owner, engine, false, kMapViewTitleId, false), m_server(server) {
  // The display read the user's mode from the settings; written back at the end it would undo a choice the user
  // made on the navigation screen meanwhile.
  m_display.SetSaveMode(false);
}

RouteCalcPage::~RouteCalcPage() = default;

void RouteCalcPage::CreatePageControls() {
  CreateStatic(u"Dist", kDistanceLabelId, kLabelColour, kBackground, 0);
  CreateStatic(u"Duration", kDurationLabelId, kLabelColour, kBackground, 0);
  // The values start empty (their ids name other texts of the language library) until a tour is shown.
  m_distance_text = CreateTextStatic(u"", u"DistData", kDistanceValueId, kValueColour, kBackground, 0);
  m_duration_text = CreateTextStatic(u"", u"DurationData", kDurationValueId, kValueColour, kBackground, 0);
  CreateControl(u"ShowRouteList", kShowRouteListId, true, false, 0, 0);
  CreateControl(u"MainMenu", kMainMenuId, true, false, 0, 0);
  SetFocusId(kShowRouteListId);
}

void RouteCalcPage::BuildFocusList() { FocusList() = {kShowRouteListId, kCancelId}; }

void RouteCalcPage::OnActivated(int) { ShowValues(); }

void RouteCalcPage::ShowValues() {
  // Before the first tour the display has no text, and the value texts stay as they are.
  if (m_display.GetValueText().empty()) return;
  m_display.SetMode(DistanceTimeDisplay::kDistance);
  if (m_distance_text) SetWindowTextW(m_distance_text, m_display.GetValueText().c_str());
  m_display.NextMode();
  if (m_duration_text) SetWindowTextW(m_duration_text, m_display.GetValueText().c_str());
}

void RouteCalcPage::LoadSettings() {
  m_display.SetMetric(IniReadInt(u"Preferences", u"DistanceUnitKilometres", SettingsIniPath(), 1) != 0);
  m_display.SetSaveMode(false);
  MapViewPage::LoadSettings();
}

void RouteCalcPage::ShowRoutes(const std::vector<RouteResult>& routes, int32_t distance, int32_t duration) {
  std::vector<GeoPoint> tour_points;
  for (const RouteResult& leg : routes) {
    const RouteCursorPtr cursor = RouteHolder::GetRoute(leg);
    if (cursor && cursor->IsValid()) tour_points.push_back(cursor->Current().start);
  }
  Map().CreateCanvasObject();
  GeoPoint destination{0.0f, 0.0f};
  Map().SetRoute(destination, routes);
  tour_points.push_back(destination);
  Map().SetTourPoints(tour_points);
  Map().SetObjectMode(false);
  LoadSettings();
  m_display.Update(distance, duration);
  Map().ShowWholeRoute();
}

void RouteCalcPage::ShowRouteLeg(int32_t index) { Map().ShowRouteLeg(index); }

void RouteCalcPage::OnCommand(WPARAM w_param) {
  const int id = LOWORD(w_param);
  if (HIWORD(w_param) == kFocusAdvance) {
    MoveFocus(id);
    return;
  }
  WaitCursor wait;
  const HWND page = GetHwnd();
  switch (id) {
    case kCancelId:
      if (Owner()) Owner()->SwitchPage(kCommandRouteOptions, page);
      break;
    case kStartNavigationId:
      if (Owner()) {
        Owner()->PickedDestination().ClearSetFlag();
        Owner()->SwitchPage(kCommandStartGuidance, page);
      }
      break;
    case kMainMenuId:
      if (Owner()) Owner()->Hide(true);
      break;
    case kShowRouteListId:
      if (Owner()) Owner()->SwitchPage(kCommandRouteList, page);
      break;
    default:
      MapViewPage::OnCommand(w_param);
      break;
  }
}

void RouteCalcPage::OnKey(WPARAM key, LPARAM l_param) {
  switch (key) {
    case VK_ESCAPE:
      // Back to the route options rather than the controller's main page; the canvas goes with the timer.
      DeferCanvasRelease();
      if (Owner()) Owner()->SwitchPage(kCommandRouteOptions, GetHwnd());
      break;
    case 'A':
    case VK_NUMPAD1:
      Map().PreviousTourPoint();
      break;
    case 'B':
    case VK_NUMPAD2:
      Map().NextTourPoint();
      break;
    case 'R':
    case VK_F3:
      Map().ShowWholeRoute();
      break;
    default:
      MapViewPage::OnKey(key, l_param);
      break;
  }
}
