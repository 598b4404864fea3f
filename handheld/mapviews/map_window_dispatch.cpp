// The map window's side that the GPS dispatch thread feeds: the fix kept for the vehicle marker, the automatic
// zoom and the direction arrow as pending values under the position lock, applied by RedrawVehicle on the
// user-interface thread; the speed and distance texts kept under the advice lock and applied by one message.
#include "handheld/mapviews/map_window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "handheld/frame/units.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/systime.h"

namespace {

constexpr COLORREF kMarkerColour = 0x0000FF;
constexpr double kDegreesToRadians = 0.017453292519944444;
constexpr double kRadiansToDegrees = 57.29577951307855;
constexpr double kTwoPi = 6.28318530718;
constexpr double kPi = 3.14159265359;

}  // namespace

// ---- Following the vehicle ---------------------------------------------------------------------------------------

bool MapWindow::HoldActive() {
  // Works on atomics alone, so SetPosition can call it while holding the position lock and
  // RedrawVehicle without it.
  const uint32_t since = m_last_manual_move.load();
  if (since == 0) return false;
  // Unsigned subtraction survives the wrap of the tick count: a move at 0xFFFFFFF0 checked at 0x10
  // gives 32 ms elapsed.
  const int32_t elapsed = static_cast<int32_t>(GetTickCount() - since);
  if (elapsed < static_cast<int32_t>(m_settings.auto_zoom_delay_ms)) return true;
  uint32_t expected = since;
  // Ends the hold only if the stamp is still the one read above. A manual move recorded in between
  // by the other thread keeps its new stamp, where a plain store of 0 would wipe it.
  m_last_manual_move.compare_exchange_strong(expected, 0);
  return false;
}

// Starts the hold or restarts its full delay. While it lasts, SetPosition leaves zoom and arrow
// alone and RedrawVehicle neither turns nor recentres the map.
void MapWindow::RecordManualMove() {
  // 0 means "no hold": a tick count of 0 is taken as 1.
  const uint32_t now = GetTickCount();
  m_last_manual_move.store(now == 0 ? 1 : now);
}

// Returns true when the user-interface thread has something to redraw for a map that follows the
// vehicle. An unusable point is refused before anything is stored; without following, the fix and
// marker are still kept but the answer is false.
bool MapWindow::SetPosition(const GpsData& fix) {
  const GeoPoint point = fix.matched;
  if (!IsUsablePoint(point)) return false;
  const bool following = m_navigation_mode || m_follow_position;
  bool changed = false;
  {
    CountedLockGuard guard(m_position_lock);
    m_current_fix = fix;
    if (!(point == m_marker.position)) {
      // Only a position that was really drawn becomes the previous one. If the marker is drawn at
      // A and fixes B and C arrive before the next redraw, previous stays A, the place
      // RedrawVehicle has to repaint.
      if (m_marker.drawn) m_marker.previous = m_marker.position;
      m_marker.drawn = false;
      m_marker.position = point;
      changed = true;
    }
    const float heading = static_cast<float>(fix.direction);
    if (heading != m_marker.heading) {
      m_marker.heading = heading;
      changed = true;
    }
    // During a hold the street state is not updated either, so the first fix after the hold still
    // sees the change and shows or hides the arrow.
    if (following && !HoldActive()) {
      const bool on_street = fix.on_street != 0;
      // The first fix sets the arrow either way: the window starts hidden and the drive may start off the streets.
      if (m_on_street != (on_street ? 1 : 0)) {
        m_on_street = on_street ? 1 : 0;
        if (m_show_arrow_window) {
          m_pending_arrow_visible = on_street ? 0 : 1;
          changed = true;
        }
      }
      const double before = m_speed_ranges.Current();
      // The flag's low 16 bits are read as signed: 0xFFFF counts as -1 and selects fix.speed; zero
      // or above selects the inner fix's speed.
      const int16_t speed_state = static_cast<int16_t>(fix.fix.speed_flag);
      const double speed = speed_state < 0 ? fix.speed : fix.fix.speed;
      const double width = m_speed_ranges.Lookup(speed);
      // A scale is queued only when the speed enters another range, so a zoom made by hand
      // survives within one. With the default ranges, 65 to 70 km/h stays at 2 km; entering that
      // range on a 250 pixel canvas gives 2000 / 250 = 8 metres per pixel. The width check also
      // prevents a division by zero.
      if (width != before && m_canvas_width > 0) {
        m_pending_scale = width * 1000.0 / m_canvas_width;
        changed = true;
      }
      // A destination of (0, 0) means none is set, and then no direction is computed.
      if (!on_street && (m_destination.x != 0.0f || m_destination.y != 0.0f)) {
        double bearing = std::atan2(double(m_destination.y) - point.y, double(m_destination.x) - point.x);
        // Turns the compass course (clockwise from north) into the angle atan2 uses
        // (counter-clockwise from east): north, 0, becomes 450, wrapped to 90; east, 90, becomes
        // 360, about 0 after wrapping. Driving east with the destination due north thus gives a
        // difference of about +90 degrees.
        double course = static_cast<float>((450.0 - fix.direction) * kDegreesToRadians);
        while (bearing < 0.0) bearing += kTwoPi;
        while (bearing > kTwoPi) bearing -= kTwoPi;
        while (course < 0.0) course += kTwoPi;
        while (course > kTwoPi) course -= kTwoPi;
        const int index = ArrowIndex((bearing - course) * kRadiansToDegrees);
        // Compares with the index still waiting, if there is one, since that is what the window
        // will show next. With 3 shown and 5 waiting, a new 3 must replace the 5.
        if (index != (m_pending_arrow_index >= 0 ? m_pending_arrow_index : m_shown_arrow_index)) {
          m_pending_arrow_index = index;
          changed = true;
        }
      }
    }
  }
  // Runs after the position lock is released, so that writing the file does not keep the
  // user-interface thread waiting for it.
  if (m_settings.write_position_file != 0 && following) WritePositionFile(fix, false);
  return changed && following;
}

void MapWindow::ApplyScaleForWidth(double width_km) {
  if (m_canvas == nullptr) return;
  RECT client{};
  GetClientRect(m_canvas->GetWindow(), &client);
  // A client rectangle starts at 0, so right is the width in pixels: 1 km across 200 pixels is 5
  // metres per pixel. An empty window leaves the scale as it is.
  if (client.right > 0) m_canvas->SetScale(width_km * 1000.0 / client.right);
}

void MapWindow::ResumeAutoZoom(int32_t speed) {
  double width = 0.0;
  {
    CountedLockGuard guard(m_position_lock);
    // Unless the last street state taken over was "on street", nothing happens and a running hold
    // stays in force.
    if (m_on_street != 1) return;
    width = m_speed_ranges.Lookup(speed);
  }
  ApplyScaleForWidth(width);
  // The hold must be cleared before RedrawVehicle, which would otherwise skip turning and
  // recentring the map.
  m_last_manual_move.store(0);
  RedrawVehicle();
}

// Gives the box around the marker's point that a repaint must cover. The arrow's box depends on
// the extent DrawMarker last stored, so the caller holds the position lock.
RECT MapWindow::MarkerExtent(bool as_arrow) const {
  if (as_arrow) {
    const RECT& e = m_marker.arrow_extent;
    // Half the arrow's size plus a margin, larger at the right and bottom where DrawMarker's
    // shifted passes reach. An extent of -10..10 gives (5 + 20) / 2 = 12, so the box runs from -14
    // to 16.
    const LONG a = (5 - e.left + e.right) / 2, b = (5 - e.top + e.bottom) / 2;
    return RECT{-2 - a, -2 - b, a + 4, b + 4};
  }
  const int w = m_vehicle_bitmap ? m_vehicle_bitmap->Width() : 0, h = m_vehicle_bitmap ? m_vehicle_bitmap->Height() : 0;
  const LONG r = std::max(w / 2, h / 2) + 1;
  return RECT{-r, -r, r, r};
}

void MapWindow::RedrawVehicle() {
  if (m_canvas == nullptr || m_canvas->GetWindow() == nullptr) return;
  const bool following = m_navigation_mode || m_follow_position;
  const bool hold = HoldActive();
  double scale = 0.0;
  int arrow_index = -1, arrow_visible = -1;
  GeoPoint position, previous;
  bool heading_up = true;
  float heading = 0.0f;
  RECT test{}, non_scroll{}, look_ahead{};
  {
    CountedLockGuard guard(m_position_lock);
    m_ready = true;
    // Each swap takes a pending value and leaves its "none" mark in one locked step, so a fix
    // arriving afterwards queues a fresh value that is not lost.
    std::swap(scale, m_pending_scale);
    std::swap(arrow_index, m_pending_arrow_index);
    std::swap(arrow_visible, m_pending_arrow_visible);
    position = m_marker.position;
    previous = m_marker.previous;
    heading_up = m_marker.heading_up;
    heading = m_marker.heading;
    non_scroll = m_marker.non_scroll;
    look_ahead = m_marker.look_ahead;
  }
  test = heading_up ? look_ahead : non_scroll;
  // Scale and rotation are set before the vehicle's screen point is computed, since both move it.
  if (scale > 0.0) m_canvas->SetScale(scale);
  if (arrow_index >= 0) {
    m_arrow.SetIndex(arrow_index);
    CountedLockGuard guard(m_position_lock);
    m_shown_arrow_index = arrow_index;
  }
  if (arrow_visible >= 0 && m_show_arrow_window && m_arrow.GetHwnd() != nullptr) {
    m_arrow_visible = arrow_visible == 1;
    ShowWindow(m_arrow.GetHwnd(), m_arrow_visible ? SW_SHOWNA : SW_HIDE);
  }
  if (!hold && heading_up) {
    const double target = 360.0 - heading;
    // Compares with the rotation the canvas holds, not with the last heading, so small turns add
    // up. With the default of 15, a map turned for heading 90 stays put at 100 and turns at 106.
    if (std::fabs(m_canvas->GetRotation() - target) > m_settings.min_angle_diff) m_canvas->SetRotation(target);
  }
  POINT screen = m_canvas->WorldToScreen(position);
  if (!hold && !PtInRect(&test, screen)) {
    GeoPoint centre = position;
    if (heading_up) {
      const GeoPoint middle = m_canvas->ScreenToWorld(
          POINT{(non_scroll.left + non_scroll.right) / 2, (non_scroll.top + non_scroll.bottom) / 2});
      // One pixel above the bottom edge, which the rectangle excludes: landing on the edge itself would put the
      // vehicle outside again and recentre the map at every fix.
      const GeoPoint bottom =
          m_canvas->ScreenToWorld(POINT{(look_ahead.left + look_ahead.right) / 2, look_ahead.bottom - 1});
      // Shifts the centre ahead of the vehicle by the distance between the two screen points,
      // leaving more map in front. With the middle at y 150 and the look-ahead bottom at 240, that
      // is 89 pixels.
      centre = GeoPoint{position.x + (middle.x - bottom.x), position.y + (middle.y - bottom.y)};
    }
    m_canvas->SetCentre(centre);
    screen = m_canvas->WorldToScreen(position);
  }
  if (!following) return;
  RECT extent{};
  {
    CountedLockGuard guard(m_position_lock);
    extent = MarkerExtent(true);
  }
  const POINT before = m_canvas->WorldToScreen(previous);
  RECT dirty{before.x + extent.left, before.y + extent.top, before.x + extent.right, before.y + extent.bottom};
  const HWND window = m_canvas->GetWindow();
  InvalidateRect(window, &dirty, FALSE);
  m_redrawing = true;
  // Paints the old marker's place at once, before the new marker is drawn below; a later paint
  // could cover it. The position lock is already released, because the window procedure runs
  // inside this call.
  UpdateWindow(window);
  m_redrawing = false;
  HDC dc = GetDC(window);
  DrawMarker(dc, screen, true);
  ReleaseDC(window, dc);
}

void MapWindow::DrawMarker(HDC dc, POINT p, bool as_arrow) {
  if (dc == nullptr || p.x < -kMarkerGuard || p.x > kMarkerGuard || p.y < -kMarkerGuard || p.y > kMarkerGuard) return;
  CountedLockGuard guard(m_position_lock);
  if (!as_arrow) {
    if (m_vehicle_bitmap) m_vehicle_bitmap->Draw(dc, p);
    m_marker.drawn = true;
    return;
  }
  // Screen y grows downwards, so -90 degrees points up: heading 0 gives up and heading 90 gives
  // right. In heading-up mode the map turns instead and the arrow keeps pointing up.
  const double angle = m_marker.heading_up ? -kPi / 2.0 : (m_marker.heading - 90.0) * kDegreesToRadians;
  const LONG s = static_cast<LONG>(std::trunc(std::sin(angle) * 10.0));
  const LONG c = static_cast<LONG>(std::trunc(std::cos(angle) * 10.0));
  const POINT base{p.x - c, p.y - s};
  m_marker.arrow_base = base;
  // The corners are one tail end, the notch, the other tail end and the tip. Pointing up, s is -10
  // and c is 0: the tail lies 10 pixels below p, the notch 8 below and the tip 10 above, so p is
  // halfway along the arrow.
  const POINT corners[4] = {POINT{base.x - s, base.y + c},
                            POINT{base.x + static_cast<LONG>(std::trunc(0.25 * c)),
                                  base.y + static_cast<LONG>(std::trunc(0.25 * s))},
                            POINT{base.x + s, base.y - c}, POINT{base.x + 2 * c, base.y + 2 * s}};
  RECT extent{corners[0].x - p.x, corners[0].y - p.y, corners[0].x - p.x, corners[0].y - p.y};
  for (const POINT& q : corners) {
    extent.left = std::min(extent.left, q.x - p.x);
    extent.top = std::min(extent.top, q.y - p.y);
    extent.right = std::max(extent.right, q.x - p.x);
    extent.bottom = std::max(extent.bottom, q.y - p.y);
  }
  m_marker.arrow_extent = extent;
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  const struct {
    COLORREF colour;
    int dx, dy;
  } passes[3] = {{0x000000, 2, 2}, {0xFFFFFF, 0, 2}, {kMarkerColour, 0, 0}};
  for (const auto& pass : passes) {
    // Moving the viewport origin shifts the same polygon for each pass. The black and white copies
    // go first, so the coloured arrow ends on top with their edges showing.
    SetViewportOrgEx(dc, origin.x + pass.dx, origin.y + pass.dy, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, pass.colour);
    HBRUSH brush = CreateSolidBrush(pass.colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Polygon(dc, corners, 4);
    // The old objects are selected back first, as GDI must not delete a pen or brush still
    // selected in a device context.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  m_marker.drawn = true;
}

void MapWindow::SetHeadingUp(bool on) {
  double rotation = 0.0;
  {
    CountedLockGuard guard(m_position_lock);
    if (m_marker.heading_up == on) return;
    m_marker.heading_up = on;
    // Applied at once, regardless of the minimum angle or a hold. Without a canvas only the mode
    // and the button state are kept.
    rotation = on ? 360.0 - m_marker.heading : 0.0;
  }
  m_north_up = !on;
  if (m_north) m_north->SetState(m_north_up);
  if (m_canvas == nullptr || m_canvas->GetWindow() == nullptr) return;
  m_canvas->SetRotation(rotation);
  InvalidateRect(m_canvas->GetWindow(), nullptr, FALSE);
  UpdateWindow(m_canvas->GetWindow());
}

// ---- Texts from the dispatch thread ------------------------------------------------------------------------------

void MapWindow::PostApplyLocked() {
  // The caller holds the advice lock. One message is outstanding at a time, so several changes
  // before it is handled cost one message and the newest texts win. If posting fails the flag
  // stays false and the next change tries again.
  if (m_apply_posted || m_apply_target == nullptr) return;
  if (PostMessageW(m_apply_target, DirectionArrowWindow::kApplyPending, 0, 0)) m_apply_posted = true;
}

void MapWindow::SetSpeed(int32_t speed) {
  CountedLockGuard guard(m_advice_lock);
  if (speed == m_last_speed) return;
  m_last_speed = speed;
  m_speed_text_value = frame::FormatSpeedText(speed, !m_metric);
  m_speed_text_pending = true;
  PostApplyLocked();
}

void MapWindow::UpdateAdvice(const guidance::AdvicePtr& advice) {
  if (!advice || !advice->HasContent()) return;
  const guidance::AdviceRecord& record = advice->Current();
  CountedLockGuard guard(m_advice_lock);
  // The low 16 bits of progress, read as signed, decide: below 1 shows the distance, 1 or more
  // hides it.
  const int visible = static_cast<int16_t>(record.progress) < 1 ? 1 : 0;
  if (visible != m_distance_visible_pending) {
    m_distance_visible_pending = visible;
    PostApplyLocked();
  }
  if (record.distance != m_last_distance) {
    m_last_distance = record.distance;
    m_distance_text_value = frame::FormatDistanceText(record.distance, !m_metric);
    m_distance_text_pending = true;
    PostApplyLocked();
  }
}

void MapWindow::ApplyPendingTexts() {
  std::u16string speed, distance;
  bool set_speed = false, set_distance = false;
  int distance_visible = -1;
  {
    CountedLockGuard guard(m_advice_lock);
    // Cleared under the same lock as the values are copied, so a change made after this point
    // posts a new message.
    m_apply_posted = false;
    set_speed = m_speed_text_pending && m_last_speed != INT32_MIN;
    set_distance = m_distance_text_pending && m_last_distance != INT32_MIN;
    speed = m_speed_text_value;
    distance = m_distance_text_value;
    distance_visible = m_distance_visible_pending;
    m_speed_text_pending = m_distance_text_pending = false;
  }
  // Window calls are made after leaving the lock, so the dispatch thread never waits on a window
  // procedure.
  if (set_speed && SpeedWindow() != nullptr) SetWindowTextW(SpeedWindow(), speed.c_str());
  if (set_distance && DistanceWindow() != nullptr) SetWindowTextW(DistanceWindow(), distance.c_str());
  // The visibility is not reset after use: UpdateAdvice compares against it, and a state skipped
  // while the controls are hidden is applied with a later message.
  if (distance_visible >= 0 && m_controls_shown && DistanceWindow() != nullptr) {
    ShowWindow(DistanceWindow(), distance_visible == 1 ? SW_SHOWNA : SW_HIDE);
  }
}
