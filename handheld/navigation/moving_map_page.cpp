#include "handheld/navigation/moving_map_page.h"

#include <string>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/kernel/debug.h"
#include "platform/user/input.h"
#include "platform/user/user.h"

MovingMap::MovingMap(IPageController* owner, const Onboard::IOnboardServerPtr& server, const LevelEnginePtr& engine,
                     const GpsData& last_fix)
    : MapViewPage(server, u"MovingMap", owner, engine, false, kTitleId, true),
      m_server(server),
      m_start_x(last_fix.fix.longitude),
      m_start_y(last_fix.fix.latitude) {
  Record().Messages().Connect(kRedrawMessage, this, &MovingMap::OnRedraw);
}

MovingMap::~MovingMap() {
  // Cut first and wait for a running emission: OnPosition uses the map window and the page window.
  if (m_server) {
    CountedLockGuard emission(m_server->position.EmissionLock());
    m_server->position.DisconnectReceiver(this);
  }
  CountedLockGuard guard(m_connection_lock);
  m_connected = false;
}

void MovingMap::Show() {
  Map().SetHeadingUp(true);
  Map().ShowPoint(m_start_x, m_start_y);
  LoadSettings();
  if (m_trip_with_moving_map && Owner()) Owner()->StartStopTrip(GetHwnd(), false, true, false);
}

bool MovingMap::Connect() {
  CountedLockGuard guard(m_connection_lock);
  if (m_connected || !m_server) return false;
  m_server->position.Connect(this, &MovingMap::OnPosition);
  m_connected = true;
  return true;
}

bool MovingMap::Disconnect() {
  CountedLockGuard guard(m_connection_lock);
  if (!m_connected) return false;
  m_server->position.DisconnectReceiver(this);
  m_connected = false;
  return true;
}

bool MovingMap::IsConnected() {
  CountedLockGuard guard(m_connection_lock);
  return m_connected;
}

void MovingMap::OnPosition(const GpsData* fix) {
  if (fix == nullptr) return;
  if (fix->fix.hdop <= kHdopInvalidFix) {
    Map().SetSpeed(-1);
  } else {
    // A speed the receiver did not report is the matcher's.
    const bool reported = static_cast<int16_t>(fix->fix.speed_flag) >= 0;
    Map().SetSpeed(reported ? fix->fix.speed : fix->speed);
  }
  if (!(fix->fix.hdop >= 0.0f)) return;
  // The map window takes its position under its own lock; only the test and the post happen under the redraw lock,
  // so no two locks are held at once. A position that lands after a redraw was handled only re-arms one more.
  if (!Map().SetPosition(*fix)) return;
  int pending = 0;
  {
    CountedLockGuard guard(m_redraw_lock);
    if (!m_redraw_armed) return;
    if (!PostMessageW(GetHwnd(), kRedrawMessage, 0, 0)) return;
    m_redraw_armed = false;
    pending = ++m_redraws_pending;
  }
  const std::string line = "moving map: redraw posted, " + std::to_string(pending) + " pending";
  OutputDebugStringA(line.c_str());
}

void MovingMap::OnRedraw(WPARAM, LPARAM, LRESULT*, bool*) {
  Map().RedrawVehicle();
  // The map may have followed the vehicle: the position file's corners follow it.
  RefreshMapCorners();
  CountedLockGuard guard(m_redraw_lock);
  --m_redraws_pending;
  m_redraw_armed = true;
}

void MovingMap::Leave() {
  // True: the user kept the trip running, and the page stays with it.
  if (Owner() && Owner()->StartStopTrip(GetHwnd(), true, true, false)) return;
  Disconnect();
  if (Owner()) Owner()->Hide(true);
}

void MovingMap::LoadSettings() {
  const std::u16string ini = SettingsIniPath();
  m_trip_with_moving_map = IniReadInt(u"Preferences", u"MoveMap", ini, 0) != 0;
  Map().SetMetric(IniReadInt(u"Preferences", u"DistanceUnitKilometres", ini, 1) != 0);
}

void MovingMap::CreatePageControls() {
  SetFocusId(kCancelId);
  Connect();
  CountedLockGuard guard(m_redraw_lock);
  m_redraw_armed = true;
}

void MovingMap::OnCommand(WPARAM w_param) {
  if (HIWORD(w_param) == kFocusAdvance) {
    MoveFocus(LOWORD(w_param));
    return;
  }
  WaitCursor wait;
  if (LOWORD(w_param) == kCancelId) {
    Leave();
  } else {
    MapViewPage::OnCommand(w_param);
  }
}

void MovingMap::BuildFocusList() {
  FocusList() = {kCancelId};
  SetFocusId(kCancelId);
  OnResized();
}

void MovingMap::OnActivated(int state) {
  if (state != WA_ACTIVE && state != WA_CLICKACTIVE) return;
  SetFullScreen(GetHwnd(), true);
  ShowTaskBar(GetHwnd(), true);
}

void MovingMap::OnResized() {
  if (m_full_screen_done) return;
  // Set first: fitting the window sends the WM_SIZE that calls this again.
  m_full_screen_done = true;
  const HWND foreground = GetForegroundWindow();
  SetFullScreen(foreground != nullptr ? foreground : GetHwnd(), true);
  ShowTaskBar(GetHwnd(), true);
  FitWindowToWorkArea(GetHwnd());
}

void MovingMap::OnKey(WPARAM key, LPARAM l_param) {
  // Escape leaves as Cancel does: the trip's question first, and no deferred release of the map pages.
  if (key == VK_ESCAPE) {
    Leave();
  } else {
    MapViewPage::OnKey(key, l_param);
  }
}
