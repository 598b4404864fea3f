/*
 * Snaps the newest GPS fix of a batch to a street segment and remembers the outcome, because each
 * later decision leans on earlier ones. A call enters through the locked facade, loads and ranks
 * the streets around the fix, ranks the route with the same scale, then classifies and scores
 * pairs of street and route segments. The winner goes into the history ring, which decides whether
 * later fixes are held, matched or left at their raw position. The winner's id also steers which
 * part of the route is ranked for the next fix. Loading must come before ranking, and ranking
 * before classification, since each step reads what the previous one left in the lists.
 */
#include "handheld/positioning/map_matcher.h"

#include <algorithm>
#include <cmath>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "handheld/frame/ini_functions.h"

namespace {

// The code sits in bits 9 and 10 of the word: 0x200 gives 1, 0x400 gives 2 and 0x600 gives 3.
int32_t OneWayCode(uint32_t attribute_word) { return static_cast<int32_t>((attribute_word >> 9) & 3); }

// Swapping the ends alone would turn a one-way street around, so codes 1 and 3 change places too
// and the permitted travel direction stays the same on the ground. Codes 0 and 2 need no change.
StreetSegment Reversed(StreetSegment segment) {
  std::swap(segment.a, segment.b);
  if (segment.one_way == 1) {
    segment.one_way = 3;
  } else if (segment.one_way == 3) {
    segment.one_way = 1;
  }
  return segment;
}

}  // namespace

// A value below its minimum goes back to the default, not to the minimum: an area_size of 150
// becomes 400, not 200. Zero is accepted for the distances, the course difference, the speed and
// the hdop.
void SnapSettings::Validate() {
  const SnapSettings defaults;
  if (area_size < 200) area_size = defaults.area_size;
  if (max_try_map_data_load < 1) max_try_map_data_load = defaults.max_try_map_data_load;
  if (number_segment_check < 5) number_segment_check = defaults.number_segment_check;
  if (max_course_diff < 0) max_course_diff = defaults.max_course_diff;
  if (max_dist_route_to_street < 0) max_dist_route_to_street = defaults.max_dist_route_to_street;
  if (max_dist_to_non_digitized < 0) max_dist_to_non_digitized = defaults.max_dist_to_non_digitized;
  if (track_check_count < 1) track_check_count = defaults.track_check_count;
  if (tol_dist_quality < 0) tol_dist_quality = defaults.tol_dist_quality;
  if (min_gps_speed < 0) min_gps_speed = defaults.min_gps_speed;
  if (max_valid_gps_hdop < 0) max_valid_gps_hdop = defaults.max_valid_gps_hdop;
}

// ---- geometry ----

int32_t SegmentDistance(GeoPoint fix, const StreetSegment& segment, const SearchRect& rect, int32_t area_size) {
  // The offset in degrees is scaled for each axis by the side of the square over its extent in
  // degrees. With a side of 400 and a width of 0.004 degrees, an offset of 0.001 counts as about
  // 100 metres. The rect and area_size must therefore come from the same load.
  const GeoPoint p = NearestPointOnSegment(fix, segment.a, segment.b);
  const float width = rect.x2 - rect.x1;
  const float height = rect.y2 - rect.y1;
  // Guards the divisions below; the negated form also catches a NaN extent.
  if (!(width > 0) || !(height > 0)) return 0;
  const double dx = static_cast<double>(fix.x - p.x) * area_size / width;
  const double dy = static_cast<double>(fix.y - p.y) * area_size / height;
  const double distance = std::sqrt(dx * dx + dy * dy);
  // A NaN fails this comparison as well and ends up as INT32_MAX, so it ranks last instead of
  // reaching an undefined conversion.
  return distance < 2147483647.0 ? static_cast<int32_t>(distance) : INT32_MAX;
}

int32_t SegmentBearing(const StreetSegment& segment, bool folded) {
  // Truncated to whole degrees; the tiny lift keeps an exact 90 that rounding left at 89.99999999999999 from
  // dropping to 89.
  int32_t b = static_cast<int32_t>(FlatBearing(segment.a, segment.b) + 1e-9);
  // The raw bearing follows the point order from a to b. The folded one gives the travel
  // direction: code 3 turns it by 180, so a westward segment at 270 becomes 90.
  if (!folded) return b;
  if (segment.b.x < segment.a.x) {
    if (b < 180) b += 180;
    if (segment.one_way == 3 && b > 180) b -= 180;
  } else if (segment.b.x > segment.a.x) {
    if (b > 180) b -= 180;
    if (segment.one_way == 3 && b < 180) b += 180;
  } else {
    // With equal x the folded bearing depends on y alone: 360 when b lies above a, otherwise 180.
    // Callers compare through AngleDifference, where 360 and 0 are the same.
    b = segment.b.y > segment.a.y ? 360 : 180;
  }
  return b;
}

// For angles from 0 to 360 the result is the shorter way round, 0 to 180: 350 and 10 differ by
// 340, which becomes 20.
int32_t AngleDifference(int32_t a, int32_t b) {
  int32_t d = std::abs(static_cast<int32_t>(static_cast<int16_t>(a)) - static_cast<int32_t>(static_cast<int16_t>(b)));
  if (d > 180) d = 360 - d;
  return d;
}

// ---- history ----

MatchHistory::MatchHistory() : m_ring(kSize) {}

void MatchHistory::Push(const MatchState& state) {
  // m_write starts at -1, so the first state lands in slot 0. Once 384 states are held, each push
  // overwrites the oldest, so a pointer returned by Newest or NewestMatched must not be kept
  // across pushes.
  m_write = (m_write + 1) % kSize;
  if (m_count < kSize) ++m_count;
  m_ring[static_cast<size_t>(m_write)] = state;
}

void MatchHistory::Clear() {
  m_count = 0;
  m_write = -1;
}

template <class Fn>
void MatchHistory::Walk(Fn fn) const {
  // Goes backwards from the newest slot and wraps from 0 to 383. The limit of m_count steps keeps
  // it away from slots that were never written or that Clear has given up, as Clear doesn't erase
  // them.
  int index = m_write;
  for (int i = 0; i < m_count; ++i) {
    if (!fn(m_ring[static_cast<size_t>(index)])) return;
    index = index == 0 ? kSize - 1 : index - 1;
  }
}

const MatchState* MatchHistory::Newest() const {
  return m_count > 0 ? &m_ring[static_cast<size_t>(m_write)] : nullptr;
}

const MatchState* MatchHistory::NewestMatched() const {
  const MatchState* found = nullptr;
  Walk([&](const MatchState& s) {
    // States pushed for the older fixes of a batch have matched 0 and are passed over.
    if (s.matched == 0) return true;
    found = &s;
    return false;
  });
  return found;
}

bool MatchHistory::AllWithin(int n, int32_t distance) const {
  bool all = true;
  int seen = 0;
  Walk([&](const MatchState& s) {
    if (seen >= n) return false;
    if (s.matched == 0) return true;
    ++seen;
    if (s.candidates.empty()) return true;
    const int32_t d = s.candidates.front().distance;
    // A distance of -1 means that no street was measured, and it fails the test just like one that
    // is too large.
    if (d < 0 || d > distance) {
      all = false;
      return false;
    }
    return true;
  });
  return all;
}

bool MatchHistory::AnyFasterThan(int32_t speed) const {
  bool any = false;
  Walk([&](const MatchState& s) {
    if (s.matched != 0 && !s.candidates.empty() && s.candidates.front().speed > speed) {
      any = true;
      return false;
    }
    return true;
  });
  return any;
}

// ---- segment lists ----

void SegmentList::Clear() {
  m_segments.clear();
  m_ranked.clear();
  Invalidate();
}

std::vector<size_t> SegmentList::RankWindow() const {
  std::vector<size_t> all(m_segments.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// The cache is keyed on the position only, not on rect or area_size. A caller that changes the
// scale must call Invalidate first, or the old distances stay.
void SegmentList::Rank(GeoPoint fix, const SearchRect& rect, int32_t area_size) {
  // Redone when the position moved and also whenever the list changed under a standing vehicle.
  if (m_ranked_valid && m_ranked_at.x == fix.x && m_ranked_at.y == fix.y) return;
  m_ranked_at = fix;
  m_ranked_valid = true;
  m_ranked.clear();
  for (size_t index : RankWindow()) {
    const StreetSegment& segment = m_segments[index];
    m_ranked.push_back({segment, SegmentDistance(fix, segment, rect, area_size)});
  }
  // The stable sort keeps segments at equal distance in list order, which is common where two
  // pieces share the nearest vertex, so the same input gives the same choice.
  std::stable_sort(m_ranked.begin(), m_ranked.end(),
                   [](const RankedSegment& l, const RankedSegment& r) { return l.distance < r.distance; });
}

bool SegmentList::GetRanked(size_t rank, RankedSegment* out) const {
  if (rank >= m_ranked.size()) return false;
  *out = m_ranked[rank];
  return true;
}

bool MapSegmentList::Load(GeoPoint fix, int32_t side) {
  // Clearing first means that a failed load leaves an empty list, never the streets of the
  // previous square.
  Clear();
  const int32_t half = side / 2;
  const GeoPoint low = fix.OffsetMetres(static_cast<float>(-half), static_cast<float>(-half));
  const GeoPoint high = fix.OffsetMetres(static_cast<float>(half), static_cast<float>(half));
  m_rect = SearchRect{low.x, low.y, high.x, high.y};
  if (!m_engine) return false;
  ResultSetIteratorPtr it = m_engine->QueryObjects(DegreeRect{low.x, low.y, high.x, high.y}, kStreetTypes.first,
                                                     kStreetTypes.end);
  for (; it && it->IsValid(); it->Step()) {
    const uint32_t count = it->PointCount();
    if (count < 2) continue;
    const int32_t id = static_cast<int32_t>(it->CurrentId());
    const int32_t one_way = OneWayCode(it->AttributeWord());
    GeoPoint previous;
    it->PointDegrees(0, previous.x, previous.y);
    for (uint32_t i = 1; i < count; ++i) {
      GeoPoint point;
      it->PointDegrees(i, point.x, point.y);
      // Repeated points are dropped because a piece without length has no bearing. All pieces of
      // one street carry the same id, so an id doesn't identify a single segment.
      if (point.x != previous.x || point.y != previous.y) {
        m_segments.push_back(StreetSegment{id, previous, point, one_way});
      }
      previous = point;
    }
  }
  return !m_segments.empty();
}

// The shapes are copied, so the iterator isn't needed after the call. last_matched survives on
// purpose of no reset here: if the new route lacks that id, RankWindow falls back to the whole
// route.
void RouteSegmentList::SetRoute(RouteIterator* route) {
  Clear();
  m_final = StreetSegment();
  if (route != nullptr) {
    for (; route->IsValid(); route->Next()) {
      const RouteItem& item = route->Current();
      const int32_t one_way = OneWayCode(item.attributes);
      for (size_t i = 1; i < item.shape.size(); ++i) {
        m_segments.push_back(StreetSegment{item.link_id, item.shape[i - 1], item.shape[i], one_way});
      }
    }
  }
  if (!m_segments.empty()) m_final = m_segments.back();
}

void RouteSegmentList::Reset() {
  Clear();
  m_final = StreetSegment();
  last_matched = -1;
}

bool RouteSegmentList::AtLastSegment() {
  const bool at_last = m_segments.empty() || last_matched == m_final.id;
  // This is not a pure query: a true answer clears last_matched. With a route loaded, later calls
  // then answer false until Match stores the id of the final piece again, provided that id isn't
  // -1.
  if (at_last) last_matched = -1;
  return at_last;
}

bool RouteSegmentList::Contains(int32_t id) const { return FirstWithId(id) != nullptr; }

const StreetSegment* RouteSegmentList::FirstWithId(int32_t id) const {
  for (const StreetSegment& segment : m_segments) {
    if (segment.id == id) return &segment;
  }
  return nullptr;
}

// Ranks at most 16 segments around the first one with the last matched id: 4 before it and 11
// after it. For k = 10 these are 6 to 21, for k = 2 they are 0 to 13. A distant part of the route
// that happens to pass close by is thus left out. Without a last match on the route, all segments
// are ranked.
std::vector<size_t> RouteSegmentList::RankWindow() const {
  if (last_matched != -1) {
    for (size_t k = 0; k < m_segments.size(); ++k) {
      if (m_segments[k].id != last_matched) continue;
      const size_t first = k >= 4 ? k - 4 : 0;
      const size_t end = std::min(m_segments.size(), k + 12);
      std::vector<size_t> window;
      for (size_t i = first; i < end; ++i) window.push_back(i);
      return window;
    }
  }
  return SegmentList::RankWindow();
}

// ---- the engine ----

MatchEngine::MatchEngine(six::IntfPtr<ObjectQuerySource> engine) : m_map(std::move(engine)) {}

void MatchEngine::Reset() {
  m_history.Clear();
  m_map.Clear();
  m_route.Reset();
}

void MatchEngine::SetRoute(RouteIterator* route) {
  m_route.SetRoute(route);
}

void MatchEngine::LoadSettings(std::u16string_view ini) {
  const struct {
    const char16_t* key;
    int32_t* field;
  } keys[] = {{u"AreaSize", &m_settings.area_size},
              {u"MaxTryMapDataLoad", &m_settings.max_try_map_data_load},
              {u"NumberSegmentCheck", &m_settings.number_segment_check},
              {u"MaxCourseDiff", &m_settings.max_course_diff},
              {u"MaxDistRouteToStreet", &m_settings.max_dist_route_to_street},
              {u"MaxDistToNonDigitized", &m_settings.max_dist_to_non_digitized},
              {u"TolDistQuality", &m_settings.tol_dist_quality},
              {u"MinGpsSpeed", &m_settings.min_gps_speed},
              {u"MaxValidGpsHdop", &m_settings.max_valid_gps_hdop}};
  // The current value is handed over as the default for a missing key. Validate must follow, since
  // the file may hold values below the minimum.
  for (const auto& k : keys) *k.field = IniReadInt(u"Snaping", k.key, ini, *k.field);
  m_settings.Validate();
}

bool MatchEngine::IsFixUsable(const GpsFix& fix) const {
  // The empty fix sent when receiver data fail has hdop -2 and is rejected here.
  if (fix.hdop < 0 || fix.hdop > static_cast<float>(m_settings.max_valid_gps_hdop)) return false;
  if (fix.speed > m_settings.min_gps_speed) return true;
  const bool at_origin = fix.longitude == 0.0f && fix.latitude == 0.0f;
  // Away from (0, 0), a slow fix counts as unusable once the history holds a matched state above
  // the minimum speed. With the minimum at 3, a fix at speed 3 after one at 10 makes the caller
  // hold the last match, so a stopped vehicle doesn't wander with the noise.
  return !(m_history.AnyFasterThan(m_settings.min_gps_speed) && !at_origin);
}

MatchCandidate MatchEngine::Unmatched(const GpsFix& fix) const {
  MatchCandidate candidate;
  candidate.matched = GeoPoint{fix.longitude, fix.latitude};
  candidate.direction = fix.course;
  candidate.speed = fix.speed;
  return candidate;
}

bool MatchEngine::Held(const GpsFix& fix, MatchCandidate* out) const {
  const MatchState* held = m_history.NewestMatched();
  if (held == nullptr || held->candidates.empty()) return false;
  *out = held->candidates.front();
  out->speed = fix.speed;
  return true;
}

MatchClass MatchEngine::Classify(const GpsFix& fix, size_t street_rank, size_t route_rank, MatchCandidate* out) {
  const GeoPoint position{fix.longitude, fix.latitude};
  RankedSegment street;
  if (!m_map.GetRanked(street_rank, &street)) {
    *out = Unmatched(fix);
    return MatchClass::kNotMatched;
  }
  if (!IsFixUsable(fix)) {
    if (Held(fix, out)) return MatchClass::kHeldPosition;
    *out = Unmatched(fix);
    return MatchClass::kNotMatched;
  }
  const bool moving = fix.speed > m_settings.min_gps_speed;
  RankedSegment route;
  // GetRanked comes first, so AtLastSegment with its side effect runs only when a route segment of
  // this rank exists.
  const bool route_present = m_route.GetRanked(route_rank, &route) && !m_route.AtLastSegment();
  MatchClass match_class = MatchClass::kStreetOnly;
  if (route_present) {
    if (m_route.Contains(street.segment.id) && !m_route.AtLastSegment()) {
      match_class = MatchClass::kOnRoute;
    } else if (std::abs(street.distance - route.distance) < m_settings.max_dist_route_to_street) {
      match_class = MatchClass::kBesideRoute;
    } else {
      match_class = MatchClass::kAwayFromRoute;
    }
  }
  StreetSegment segment = street.segment;
  int32_t direction = 0;
  uint8_t on_route = match_class == MatchClass::kOnRoute ? 1 : 0;
  if (match_class == MatchClass::kStreetOnly) {
    // Without a route the course decides which way the street is travelled. When the segment isn't
    // due north or south, reversing a one-way street leaves its folded bearing unchanged, so the
    // direction still follows the permitted way.
    if (moving && AngleDifference(fix.course, SegmentBearing(segment, true)) > 90) segment = Reversed(segment);
    direction = SegmentBearing(segment, true);
  } else {
    int32_t d = SegmentBearing(route.segment, false);
    // The route gives the expected heading unless a moving vehicle's course departs from it by
    // more than max_course_diff; then the course wins. A slow vehicle keeps the route's heading.
    if (moving && AngleDifference(d, fix.course) > m_settings.max_course_diff) d = fix.course;
    if (AngleDifference(d, SegmentBearing(segment, false)) > 90) segment = Reversed(segment);
    direction = SegmentBearing(segment, true);
    if (match_class == MatchClass::kOnRoute) {
      const StreetSegment* same = m_route.FirstWithId(segment.id);
      // Being on a route street but heading against it doesn't count as following the route: 270
      // against a route bearing of 90 differs by 180, so the class drops to kAwayFromRoute and its
      // smaller bonus.
      if (same != nullptr && AngleDifference(direction, SegmentBearing(*same, false)) > 120) {
        match_class = MatchClass::kAwayFromRoute;
        on_route = 0;
      }
    }
  }
  MatchCandidate candidate;
  candidate.matched = NearestPointOnSegment(position, segment.a, segment.b);
  candidate.a = segment.a;
  candidate.b = segment.b;
  candidate.id = segment.id;
  candidate.id_copy = segment.id;
  candidate.direction = static_cast<int16_t>(direction);
  candidate.on_street = 1;
  // The gate looks at earlier fixes only, since the current state isn't pushed yet. By default the
  // last 6 matched states must lie within 70 metres, so one chosen at 100 metres shuts out the
  // fixes after it until it has moved out of those six.
  if (m_history.AllWithin(2 * m_settings.track_check_count, m_settings.max_dist_to_non_digitized)) {
    candidate.distance = street.distance;
    candidate.on_route = on_route;
    candidate.speed = fix.speed;
    *out = candidate;
    return match_class;
  }
  *out = Unmatched(fix);
  // The measured distance is recorded although the position stays raw. This lets the gate open
  // again after enough close fixes; with -1 it would stay shut.
  out->distance = street.distance;
  if (!moving) out->direction = static_cast<int16_t>(direction);
  return MatchClass::kNotMatched;
}

bool MatchEngine::Score(MatchClass match_class, const GpsFix& fix, MatchCandidate* candidate) const {
  // A held candidate is accepted with the score it got when it was first chosen.
  if (match_class == MatchClass::kHeldPosition) return true;
  int32_t score = 10;
  if (candidate->id != -1) {
    score = 100;
    if (fix.speed > m_settings.min_gps_speed) {
      const int32_t difference = AngleDifference(fix.course, candidate->direction);
      // With the default limit of 45, a difference of 50 scores 75, one of 100 scores 50 and one
      // of 150 scores 25.
      if (difference >= m_settings.max_course_diff) score = difference < 90 ? 75 : difference < 110 ? 50 : 25;
    }
  }
  const int32_t d = candidate->distance;
  const int32_t tolerance = m_settings.tol_dist_quality;
  if (d >= 0) {
    // Half a point per metre from the tolerance. With tolerance 15, a distance of 5 adds 5 and one
    // of 115 takes off 50. An unmatched candidate starts at 10 and reaches at most 17, below the
    // threshold of 30.
    score += d >= tolerance ? -static_cast<int32_t>((d - tolerance) * 0.5) : static_cast<int32_t>((tolerance - d) * 0.5);
    // The floor is applied before the bonuses, so a street too far away gets at most 25 from being
    // on the route and is still refused.
    if (score < 0) score = 0;
  }
  if (match_class == MatchClass::kOnRoute) score += 25;
  if (match_class == MatchClass::kBesideRoute) score += 15;
  if (match_class == MatchClass::kAwayFromRoute) score += 5;
  candidate->score = score;
  return score > 30;
}

MatchCandidate MatchEngine::ChooseCandidate(const GpsFix& fix) {
  const size_t n = std::min(static_cast<size_t>(m_settings.number_segment_check), m_map.Size());
  if (n == 0) {
    // An unusable fix holds the last match even where no street lies around it. A receiver that lost its data
    // sends a cleared fix at (0, 0), where the loads find nothing: as an unmatched state without a distance it
    // would fail the distance gate of the next fixes, and the first six after the data came back would stay off
    // the street.
    MatchCandidate held;
    if (!IsFixUsable(fix) && Held(fix, &held)) return held;
    return Unmatched(fix);
  }
  const GeoPoint position{fix.longitude, fix.latitude};
  m_map.Rank(position, m_map.Rect(), m_loaded_side);
  // Both lists use the map's rect and side, because Classify subtracts route distances from street
  // distances.
  m_route.Rank(position, m_map.Rect(), m_loaded_side);
  bool have_best = false;
  MatchCandidate best;
  bool have_nearest = false;
  MatchCandidate nearest;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      MatchCandidate candidate;
      const MatchClass match_class = Classify(fix, i, j, &candidate);
      // The strict comparison lets the earlier pair win a tie, which is the nearer street and then
      // the nearer route segment.
      if (Score(match_class, fix, &candidate) && (!have_best || candidate.score > best.score)) {
        best = candidate;
        have_best = true;
      }
      // Collects the fallback for when no score passes, as happens while the distance gate is shut
      // and every pair comes back unmatched.
      if (!have_nearest || nearest.distance < 0 || candidate.distance < nearest.distance) {
        nearest = candidate;
        have_nearest = true;
      }
    }
  }
  return have_best ? best : nearest;
}

bool MatchEngine::Match(const std::vector<GpsFix>& fixes) {
  if (fixes.empty()) return false;
  // Only the last fix is matched. The others are stored with matched 0, so the hysteresis ignores
  // them, though they take up ring slots and can push out older states.
  for (size_t i = 0; i + 1 < fixes.size(); ++i) {
    MatchState skipped;
    skipped.fix = fixes[i];
    m_history.Push(skipped);
  }
  MatchState current;
  current.fix = fixes.back();
  const GeoPoint position{current.fix.longitude, current.fix.latitude};
  int32_t multiple = 1;
  for (int32_t attempt = 1; attempt <= m_settings.max_try_map_data_load; ++attempt) {
    // An empty square is retried with a larger side: 400, 800 and 1200 by default. m_loaded_side
    // must follow each try, as it is the scale of the distances.
    m_loaded_side = m_settings.area_size * multiple;
    if (m_map.Load(position, m_loaded_side)) break;
    ++multiple;
  }
  // The route's ranking window follows the last matched piece and its scale the square: ranked afresh per fix.
  m_route.Invalidate();
  const MatchCandidate chosen = ChooseCandidate(current.fix);
  current.candidates.push_back(chosen);
  // Means that the fix went through matching, not that a street was found: a raw position is
  // stored with 1 as well, and on_street tells them apart.
  current.matched = 1;
  // An id of -1, from a fix without a street, makes the next fix rank the whole route.
  m_route.last_matched = chosen.id;
  m_history.Push(current);
  return true;
}

void MatchEngine::GetResult(GpsData* out) const {
  // The record is cleared first, so without history the caller gets a cleared one rather than old
  // values.
  out->Clear();
  const MatchState* newest = m_history.Newest();
  if (newest == nullptr) return;
  out->fix = newest->fix;
  if (newest->candidates.empty()) return;
  const MatchCandidate& c = newest->candidates.front();
  out->matched = c.matched;
  out->segment_a = c.a;
  out->segment_b = c.b;
  out->segment_id = c.id;
  out->segment_id_copy = c.id_copy;
  out->direction = c.direction;
  out->speed = c.speed;
  out->on_street = c.on_street;
}

bool MatchEngine::LastState(MatchState* out) const {
  const MatchState* newest = m_history.Newest();
  if (newest == nullptr) return false;
  *out = *newest;
  return true;
}

// ---- the facade ----

MapMatcher::MapMatcher(six::IntfPtr<ObjectQuerySource> engine) : m_source(engine) {
  if (!m_source) return;
  m_engine = std::make_unique<MatchEngine>(m_source);
  m_source->closed.Connect(this, &MapMatcher::OnEngineChanged);
}

// The engine goes first, under the lock, so a closed signal that arrives before the links are
// cleared finds m_engine null and does nothing. The lock is released before clearing, as
// OnEngineChanged takes it too.
MapMatcher::~MapMatcher() {
  {
    CountedLockGuard lock(m_lock);
    m_engine.reset();
  }
  m_links.Clear();
}

bool MapMatcher::Match(const std::vector<GpsFix>& fixes) {
  CountedLockGuard lock(m_lock);
  if (m_engine == nullptr || fixes.empty()) return false;
  const bool matched = m_engine->Match(fixes);
  // The cache is filled under the same lock, so GetPosition never sees a half-written record. A
  // refused batch leaves the previous result in place.
  m_engine->GetResult(&m_cached);
  return matched;
}

GpsData MapMatcher::GetPosition() {
  CountedLockGuard lock(m_lock);
  return m_cached;
}

void MapMatcher::SetRoute(RouteIterator* route) {
  CountedLockGuard lock(m_lock);
  if (m_engine != nullptr) m_engine->SetRoute(route);
}

void MapMatcher::LoadSettings(std::u16string_view ini) {
  CountedLockGuard lock(m_lock);
  if (m_engine != nullptr) m_engine->LoadSettings(ini);
}

void MapMatcher::OnEngineChanged() {
  CountedLockGuard lock(m_lock);
  // This drops the route along with the history and the streets, so SetRoute has to be called
  // again. The cached position stays until the next Match.
  if (m_engine != nullptr) m_engine->Reset();
}

bool MapMatcher::LastState(MatchState* out) {
  CountedLockGuard lock(m_lock);
  return m_engine != nullptr && m_engine->LastState(out);
}

SnapSettings MapMatcher::Settings() {
  CountedLockGuard lock(m_lock);
  return m_engine != nullptr ? m_engine->Settings() : SnapSettings();
}

MapMatcherPtr CreateMapMatcher(const six::IntfPtr<ObjectQuerySource>& engine) {
  // If the matcher can't be allocated, the returned pointer is null.
  return MapMatcherPtr(new (std::nothrow) MapMatcher(engine));
}
