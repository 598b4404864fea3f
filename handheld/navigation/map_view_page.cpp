/*
 * Hosts a map window on a menu page and drives it from the page's messages. Keys scroll, zoom and
 * switch the view, while leaving, going on and picking a destination are passed to the owning
 * controller. The show, hide, timer and destroy handlers together decide how long the canvas
 * lives, linked by one flag that Escape sets. The map's corners are stored under a lock, so that a
 * thread which may not touch the canvas can still write the position file.
 */
#include "handheld/navigation/map_view_page.h"

#include <string>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/gps_status.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/threads.h"
#include "platform/user/user.h"

namespace {

constexpr int kTKey = 0x54;

}  // namespace

// The constructing thread is recorded as the user-interface thread, and WritePositionFile compares
// against it, so the page must be constructed on that thread.
MapViewPage::MapViewPage(const Onboard::IOnboardServerPtr& server, std::u16string_view section,
                         IPageController* owner, const LevelEnginePtr& engine, bool with_start_button,
                         int32_t title_id, bool follow_position)
    : PageWindow(section),
      m_owner(owner),
      m_map_window(CreateMapWindow(server, this, false, follow_position)),
      m_title_id(title_id),
      m_follow_position(follow_position),
      m_with_start_button(with_start_button && !follow_position),
      m_server(server),
      m_engine(engine),
      m_ui_thread(GetCurrentThreadId()) {
  m_map_window->SetEngine(engine);
  // Writes that the map window starts come back through this callback and so use the page's own
  // file and corners.
  m_map_window->SetPositionFileWriter(
      [this](MapWindow& window, const GpsData& fix, bool map_only) { WritePositionFile(window, fix, map_only); });
  // After the page window's own handlers of the same messages.
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &MapViewPage::OnCreate);
  messages.Connect(WM_COMMAND, this, &MapViewPage::OnCommandMessage);
  messages.Connect(WM_SIZE, this, &MapViewPage::OnSize);
  messages.Connect(WM_ACTIVATE, this, &MapViewPage::OnActivate);
  messages.Connect(WM_KEYDOWN, this, &MapViewPage::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &MapViewPage::OnSetFocus);
  messages.Connect(WM_SHOWWINDOW, this, &MapViewPage::OnShowWindow);
  messages.Connect(WM_DESTROY, this, &MapViewPage::OnDestroy);
  messages.Connect(WM_TIMER, this, &MapViewPage::OnTimer);
  messages.Connect(WM_CLOSE, this, &MapViewPage::OnClose);
}

MapViewPage::~MapViewPage() {
  // The window goes while this page's handlers still exist: its WM_DESTROY releases the canvas.
  Record().Destroy();
  m_links.Clear();
}

void MapViewPage::ShowPlace(float x, float y, const GeoMoleculePtr& object, int32_t element_id) {
  m_map_window->SetObjectMode(true);
  m_map_window->ShowStreet(object);
  m_map_window->ShowMapObject(element_id, 0);
  m_map_window->ShowPoint(x, y);
  // Read again for each place shown, so a changed setting takes effect with the next one; a
  // derived page's override is used here.
  LoadSettings();
}

void MapViewPage::LoadSettings() {
  const std::u16string ini = SettingsIniPath();
  // A missing entry counts as 1, so points of interest are shown by default.
  const bool in_map = IniReadInt(u"Preferences", u"ShowPoiInMapMode", ini, 1) != 0;
  const bool in_navigation = IniReadInt(u"Preferences", u"ShowPoiInNavigMode", ini, 1) != 0;
  // The navigation flag goes first, the reverse of the order in which the two are read.
  m_map_window->SetPoiDisplay(in_navigation, in_map);
  m_map_window->SetStreetDisplay(1);
}

void MapViewPage::OnCommand(WPARAM w_param) {
  const int id = LOWORD(w_param);
  // Handled before the ids: here the low word names the control the focus moves on from, not a
  // button that was pressed.
  if (HIWORD(w_param) == kFocusAdvance) {
    MoveFocus(id);
    return;
  }
  if (id == kCancelId) {
    // Released at once, whereas Escape in OnKey leaves the release to the timer.
    m_map_window->DestroyCanvas();
    if (m_owner) m_owner->SwitchPage(kLeaveCommand, GetHwnd());
  } else if (id == kStartNavigationId || id == kStartCommand) {
    // Both buttons stay off while the controller works: a second press would start a second request.
    const HWND window = GetHwnd();
    EnableButtons(false);
    if (m_owner) m_owner->SwitchPage(kOnToGuidanceCommand, window);
    EnableButtons(true);
  }
}

void MapViewPage::BuildFocusList() { FocusList() = {kStartNavigationId, kCancelId}; }

void MapViewPage::EnableButtons(bool enable) {
  EnableControl(kStartNavigationId, enable);
  EnableControl(kCancelId, enable);
}

void MapViewPage::OnDestinationPicked(const MapPick& pick) {
  // Without a controller the pick is dropped.
  if (m_owner) m_owner->PickedDestination().Take(pick);
}

void MapViewPage::OnKey(WPARAM key, LPARAM) {
  switch (static_cast<int>(key)) {
    case VK_TAB:
      MoveFocus(GetFocusId());
      break;
    case VK_ESCAPE:
      // Set before the switch, because a hide during that call reads the flag in OnShowWindow; set
      // later, the canvas would already be gone.
      m_deferred_canvas_release = true;
      if (m_owner) m_owner->SwitchPage(kLeaveCommand, GetHwnd());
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
    case VK_OEM_PLUS:
      m_map_window->ZoomIn();
      break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      m_map_window->ZoomOut();
      break;
    case kTKey:
    case VK_F5:
      m_map_window->ToggleNightView();
      break;
    default:
      break;
  }
}

void MapViewPage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  if (m_with_start_button) {
    CreateControl(u"StartNavigation", kStartNavigationId, true, false, 0, 0);
    SetFocusId(kStartNavigationId);
  }
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  AddArea(u"RealArea", kMapAreaId);
  // Comes before the focus list is built, so a derived page's list can name controls made here.
  CreatePageControls();
  BuildFocusList();
}

void MapViewPage::OnCommandMessage(WPARAM w_param, LPARAM, LRESULT*, bool*) { OnCommand(w_param); }

void MapViewPage::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  // Zero means no width and no height, as on minimising; the map window then keeps its place.
  if (l_param == 0) return;
  OnResized();
  PlaceMapWindow();
}

void MapViewPage::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int state = LOWORD(w_param);
  if (state == WA_ACTIVE) {
    // Also sets up the position file and takes fresh corners, so it precedes the position-file
    // write below.
    PlaceMapWindow();
    GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  }
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    const std::string line = "page: " + platform::Utf16ToUtf8(Name()) + " shown";
    OutputDebugStringA(line.c_str());
  }
  // A page that shows a place tells the position file the map's own view; a following page writes the fix itself.
  if (!m_follow_position) m_map_window->WritePositionFile(m_fix, true);
  OnActivated(state);
}

void MapViewPage::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) { OnKey(w_param, l_param); }

void MapViewPage::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {}

void MapViewPage::OnShowWindow(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  // A non-zero lParam means that another window's change, such as the parent being minimised,
  // caused the message rather than a ShowWindow call; the canvas is then left as it is.
  if (l_param != 0) return;
  if (w_param != 0) {
    // Shown again before a deferred release fired: the canvas stays with the visible page.
    KillTimer(GetHwnd(), kReleaseTimer);
    m_map_window->CreateCanvasObject();
  } else if (m_deferred_canvas_release) {
    // After Escape the hide ends here: the canvas lives for another 100 ms, and a show 40 ms later
    // would stop the timer and keep it.
    SetTimer(GetHwnd(), kReleaseTimer, kReleaseDelayMs, nullptr);
    // The flag serves one hide; the next one without Escape releases the canvas at once.
    m_deferred_canvas_release = false;
  } else {
    m_map_window->DestroyCanvas();
  }
}

// Covers a window that ends while the release timer is still pending: the timer ends with the
// window, so OnTimer would not run.
void MapViewPage::OnDestroy(WPARAM, LPARAM, LRESULT*, bool*) { m_map_window->DestroyCanvas(); }

void MapViewPage::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Other timer ids are ignored, so a derived page's own timers do not release the canvas.
  if (w_param != kReleaseTimer) return;
  // A window timer repeats until it is killed.
  KillTimer(GetHwnd(), kReleaseTimer);
  m_map_window->DestroyCanvas();
  m_deferred_canvas_release = false;
}

void MapViewPage::PlaceMapWindow() {
  // The map window is placed first, since the corners taken at the end are computed from its
  // canvas and rectangle.
  m_map_window->Create(MapArea(), GetHwnd());
  m_position_file.Configure(PositionFilePath(), m_map_window->Settings().write_position_file != 0);
  RefreshMapCorners();
}

void MapViewPage::RefreshMapCorners() {
  EngineCanvas* canvas = m_map_window->Canvas();
  // Without a canvas or its window, the corners taken last stay in force.
  if (canvas == nullptr || canvas->GetWindow() == nullptr) return;
  const MapCorners corners = MapCornersOf(*canvas, m_map_window->MapRect());
  // The corners are computed before the lock is taken, so it is held only for the copy.
  CountedLockGuard guard(m_corners_lock);
  m_corners = corners;
}

void MapViewPage::WritePositionFile(MapWindow& window, const GpsData& fix, bool map_only) {
  // Only the user-interface thread reads the canvas; the dispatch thread writes the corners it saw last.
  MapCorners corners;
  // On the user-interface thread a missing canvas means nothing is written. Another thread skips
  // this block and may write older corners, or the initial ones if none were taken yet.
  if (GetCurrentThreadId() == m_ui_thread) {
    if (window.Canvas() == nullptr) return;
    RefreshMapCorners();
  }
  {
    // Copied out under the lock so that the file is written without it and a slow write does not
    // hold up the user-interface thread.
    CountedLockGuard guard(m_corners_lock);
    corners = m_corners;
  }
  // A null fix marks a map-only write, so the unfilled fix handed in for it is not used.
  m_position_file.Write(map_only ? nullptr : &fix, corners);
}

// Left to the default window procedure, WM_CLOSE would destroy the window.
void MapViewPage::OnClose(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  // A page is left through its controller, never closed.
  *result = 0;
  *handled = true;
}
