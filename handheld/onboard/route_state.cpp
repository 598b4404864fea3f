/*
 * Matches positions against the route by searching forward from the stored cursor for an item with
 * the same link id and comparing directions on the segment the matcher named. SetRoute supplies
 * the cursor, OnPosition moves it and reports the outcome by signal, and GetRoute hands out
 * clones, so that callers cannot move it.
 */
#include "handheld/onboard/route_state.h"

#include <cmath>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"

namespace server {

RouteState::RouteState() { m_last.Clear(); }

RouteState::~RouteState() { m_links.Clear(); }

bool RouteState::DirectionMatches(double bearing, double direction) {
  double difference = std::fabs(bearing - direction);
  // Bearings 359 and 2 differ by 357, which becomes 3 and matches; a difference of exactly 5 does
  // not.
  if (difference > 180.0) difference = 360.0 - difference;
  return difference < kDirectionTolerance;
}

void RouteState::SetRoute(const RouteResult& result) {
  RouteCursorPtr cursor = result.route ? result.route->Rewind() : RouteCursorPtr();
  CountedLockGuard guard(m_lock);
  m_cursor = cursor;
  m_result = result;
}

RouteCursorPtr RouteState::GetRoute() {
  CountedLockGuard guard(m_lock);
  return m_cursor ? m_cursor->Clone() : RouteCursorPtr();
}

PositionQueryPtr RouteState::Destination() {
  CountedLockGuard guard(m_lock);
  return m_result.destination;
}

void RouteState::OnPosition(const GpsData* position) {
  if (position == nullptr || position->segment_id == -1) return;
  if (position->matched == m_last.matched) return;
  m_last = *position;

  CountedLockGuard guard(m_lock);
  if (!m_cursor || !m_cursor->IsValid()) {
    // Copied under the lock, since m_result must not be read after Unlock.
    const bool has_destination = static_cast<bool>(m_result.destination);
    guard.Unlock();
    if (has_destination) off_route.Emit();
    return;
  }
  // Links behind the cursor are not searched: a position on one, unless it comes again ahead,
  // leaves m_cursor unchanged and ends in off_route.
  RouteCursorPtr walk = m_cursor->Clone();
  bool taken = false;
  if (walk) {
    while (walk->IsValid() && walk->Current().link_id != position->segment_id) walk->Next();
    while (!taken && walk->IsValid() && walk->Current().link_id == position->segment_id) {
      const std::vector<GeoPoint>& shape = walk->Current().shape;
      const size_t n = shape.empty() ? 0 : shape.size() - 1;
      // Compared bit for bit: the matcher's segment ends and the route items' shapes come from one conversion of
      // map units to degrees, so a point of the same vertex compares equal.
      for (size_t i = 0, j = n; i < n; ++i, --j) {
        if (shape[i] == position->segment_a) {
          taken = DirectionMatches(FlatBearing(shape[i], shape[i + 1]), position->direction);
          break;
        }
        if (shape[j] == position->segment_b) {
          taken = DirectionMatches(FlatBearing(shape[j - 1], shape[j]), position->direction);
          break;
        }
      }
      if (taken) {
        // The stored cursor is a separate clone, because walk goes to the receivers after the lock
        // is released.
        RouteCursorPtr here = walk->Clone();
        if (here) m_cursor = here;
      } else {
        // Consecutive items can share a link id, so the next one is tried before giving up.
        walk->Next();
      }
    }
  }
  guard.Unlock();
  if (taken) {
    progress.Emit(&walk, position);
  } else {
    off_route.Emit();
  }
}

}  // namespace server
