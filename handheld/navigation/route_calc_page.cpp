#include "handheld/navigation/route_calc_page.h"

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kLabelColour = 0xFFFFFF;
constexpr COLORREF kValueColour = 0x00B4FF;
constexpr COLORREF kBackground = 0x78571E;
constexpr WORD kFocusAdvance = 1031;
// A command the page treats like the start of guidance; nothing sends it.
constexpr int kStartCommand = 581;

// The controllers' page commands this page sends.
constexpr int32_t kCommandLeave = 0;
constexpr int32_t kCommandRouteOptions = 2;
constexpr int32_t kCommandStartGuidance = 4;
constexpr int32_t kCommandRouteList = 9;

constexpr WPARAM kKeyOemPlus = 0xBB;
constexpr WPARAM kKeyOemMinus = 0xBD;

}  // namespace

RouteCalcPage::RouteCalcPage(IPageController* owner, const Onboard::IOnboardServerPtr& server,
                             const LevelEnginePtr& engine)
    : PageWindow(u"RouteCalcPage"),
      m_owner(owner),
      m_server(server),
      m_engine(engine),
      m_map_window(CreateMapWindow(server, this, false, false)) {
  m_map_window->SetEngine(engine);
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &RouteCalcPage::OnCreate);
  messages.Connect(WM_COMMAND, this, &RouteCalcPage::OnCommandMessage);
  messages.Connect(WM_SIZE, this, &RouteCalcPage::OnSize);
  messages.Connect(WM_ACTIVATE, this, &RouteCalcPage::OnActivate);
  messages.Connect(WM_KEYDOWN, this, &RouteCalcPage::OnKeyDown);
  messages.Connect(WM_SHOWWINDOW, this, &RouteCalcPage::OnShowWindow);
  messages.Connect(WM_DESTROY, this, &RouteCalcPage::OnDestroy);
  messages.Connect(WM_TIMER, this, &RouteCalcPage::OnTimer);
  messages.Connect(WM_CLOSE, this, &RouteCalcPage::OnClose);
}

RouteCalcPage::~RouteCalcPage() {
  m_links.Clear();
  if (HWND window = GetHwnd()) KillTimer(window, kReleaseTimer);
  // The map window goes while the page's window still holds it; the page's window then goes while the handlers
  // still exist (they find no map window left).
  m_map_window->DestroyCanvas();
  m_map_window.reset();
  Record().Destroy();
}

void RouteCalcPage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  AddArea(u"RealArea", kMapAreaId);
  CreateStatic(u"Dist", kDistanceLabelId, kLabelColour, kBackground, 0);
  CreateStatic(u"Duration", kDurationLabelId, kLabelColour, kBackground, 0);
  m_distance_text = CreateStatic(u"DistData", kDistanceValueId, kValueColour, kBackground, 0);
  m_duration_text = CreateStatic(u"DurationData", kDurationValueId, kValueColour, kBackground, 0);
  CreateControl(u"ShowRouteList", kShowRouteListId, true, false, 0, 0);
  CreateControl(u"MainMenu", kMainMenuId, true, false, 0, 0);
  SetFocusId(kShowRouteListId);
  FocusList() = {kShowRouteListId, kCancelId};
}

void RouteCalcPage::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  if (l_param == 0) return;
  m_map_window->Create(FindArea(kMapAreaId), GetHwnd());
}

void RouteCalcPage::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (LOWORD(w_param) == WA_ACTIVE) {
    m_map_window->Create(FindArea(kMapAreaId), GetHwnd());
    GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  }
  m_map_window->WritePositionFile(m_fix, true);
  ShowValues();
}

void RouteCalcPage::ShowValues() {
  // Before the first tour the display has no text, and the value texts stay as they are.
  if (m_display.GetValueText().empty()) return;
  m_display.SetMode(DistanceTimeDisplay::kDistance);
  if (m_distance_text) SetWindowTextW(m_distance_text, m_display.GetValueText().c_str());
  m_display.NextMode();
  if (m_duration_text) SetWindowTextW(m_duration_text, m_display.GetValueText().c_str());
}

void RouteCalcPage::LoadSettings() {
  const std::u16string settings = SettingsIniPath();
  m_display.SetMetric(IniReadInt(u"Preferences", u"DistanceUnitKilometres", settings, 1) != 0);
  m_display.SetSaveMode(false);
  const bool in_map = IniReadInt(u"Preferences", u"ShowPoiInMapMode", settings, 1) != 0;
  const bool in_navigation = IniReadInt(u"Preferences", u"ShowPoiInNavigMode", settings, 1) != 0;
  m_map_window->SetPoiDisplay(in_navigation, in_map);
  m_map_window->SetStreetDisplay(1);
}

void RouteCalcPage::ShowRoutes(const std::vector<RouteResult>& routes, int32_t distance, int32_t duration) {
  std::vector<GeoPoint> tour_points;
  for (const RouteResult& leg : routes) {
    const RouteCursorPtr cursor = RouteHolder::GetRoute(leg);
    if (cursor && cursor->IsValid()) tour_points.push_back(cursor->Current().start);
  }
  m_map_window->CreateCanvasObject();
  GeoPoint destination{0.0f, 0.0f};
  m_map_window->SetRoute(destination, routes);
  tour_points.push_back(destination);
  m_map_window->SetTourPoints(tour_points);
  m_map_window->SetObjectMode(false);
  LoadSettings();
  m_display.Update(distance, duration);
  m_map_window->ShowWholeRoute();
}

void RouteCalcPage::ShowRouteLeg(int32_t index) { m_map_window->ShowRouteLeg(index); }

void RouteCalcPage::EnableButtons(bool enable) {
  EnableControl(kStartNavigationId, enable);
  EnableControl(kCancelId, enable);
}

void RouteCalcPage::OnCommandMessage(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  if (HIWORD(w_param) == kFocusAdvance) {
    MoveFocus(id);
    return;
  }
  WaitCursor wait;
  HWND page = GetHwnd();
  switch (id) {
    case kCancelId:
      if (m_owner) m_owner->SwitchPage(kCommandRouteOptions, page);
      break;
    case kStartNavigationId: {
      MapDestination& destination = MapDestination::Instance();
      {
        CountedLockGuard guard(destination.lock);
        destination.set = 0;
      }
      if (m_owner) m_owner->SwitchPage(kCommandStartGuidance, page);
      break;
    }
    case kMainMenuId:
      if (m_owner) m_owner->Hide(true);
      break;
    case kShowRouteListId:
      if (m_owner) m_owner->SwitchPage(kCommandRouteList, page);
      break;
    case kStartCommand:
      // Like a start button of a map page: the buttons stay off while the controller handles it.
      EnableButtons(false);
      if (m_owner) m_owner->SwitchPage(kCommandRouteOptions, page);
      EnableButtons(true);
      break;
    default:
      break;
  }
}

void RouteCalcPage::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) { OnKey(w_param, l_param); }

void RouteCalcPage::OnKey(WPARAM key, LPARAM) {
  switch (key) {
    case VK_ESCAPE:
      m_deferred_canvas_release = true;
      if (m_owner) m_owner->SwitchPage(kCommandRouteOptions, GetHwnd());
      break;
    case 'A':
    case VK_NUMPAD1:
      m_map_window->PreviousTourPoint();
      break;
    case 'B':
    case VK_NUMPAD2:
      m_map_window->NextTourPoint();
      break;
    case 'R':
    case VK_F3:
      m_map_window->ShowWholeRoute();
      break;
    case VK_TAB:
      MoveFocus(GetFocusId());
      break;
    case VK_LEFT:
      m_map_window->ScrollLeft();
      break;
    case VK_UP:
      m_map_window->ScrollUp();
      break;
    case VK_RIGHT:
      m_map_window->ScrollRight();
      break;
    case VK_DOWN:
      m_map_window->ScrollDown();
      break;
    case VK_ADD:
    case kKeyOemPlus:
      m_map_window->ZoomIn();
      break;
    case VK_SUBTRACT:
    case kKeyOemMinus:
      m_map_window->ZoomOut();
      break;
    case 'T':
    case VK_F5:
      m_map_window->ToggleNightView();
      break;
    default:
      break;
  }
}

void RouteCalcPage::OnShowWindow(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  // Only a ShowWindow call (not a parent's minimising) makes or releases the canvas.
  if (l_param != 0) return;
  if (w_param) {
    m_map_window->CreateCanvasObject();
  } else if (m_deferred_canvas_release) {
    SetTimer(GetHwnd(), kReleaseTimer, kReleaseDelayMs, nullptr);
    m_deferred_canvas_release = false;
  } else {
    m_map_window->DestroyCanvas();
  }
}

void RouteCalcPage::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param != kReleaseTimer) return;
  KillTimer(GetHwnd(), kReleaseTimer);
  m_map_window->DestroyCanvas();
  m_deferred_canvas_release = false;
}

void RouteCalcPage::OnDestroy(WPARAM, LPARAM, LRESULT*, bool*) {
  if (m_map_window) m_map_window->DestroyCanvas();
}

void RouteCalcPage::OnClose(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  // The controller hides the page; it is never closed.
  *result = 0;
  *handled = true;
}
