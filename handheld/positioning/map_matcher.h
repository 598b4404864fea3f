// The map matcher: turns GPS fixes into positions on the street network and, while a route is followed, onto the
// route. It loads the street pieces of a square around the newest fix from the retrieval engine (QueryObjects over
// the road types), ranks their segments by distance, classifies the nearest against the route, scores the
// candidates and keeps a ring of recent states from which its hysteresis comes. MapMatcher is the locked facade
// with the cached result; MatchEngine inside it holds the settings, the history and the two segment lists.
//
// Distances are flat: the fix is projected onto a segment in plain degrees and the offset scaled by the square that
// was loaded, so they are metres for a first load and for an enlarged one alike.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "handheld/positioning/gps_data.h"
#include "routing/access/route_cursor.h"

struct SnapSettings {
  int32_t area_size = 400;
  int32_t max_try_map_data_load = 3;
  int32_t number_segment_check = 15;
  int32_t max_course_diff = 45;
  int32_t max_dist_route_to_street = 10;
  int32_t max_dist_to_non_digitized = 70;
  int32_t track_check_count = 3;
  int32_t tol_dist_quality = 15;
  int32_t min_gps_speed = 3;
  int32_t max_valid_gps_hdop = 51;

  // Values below their minimum go back to their defaults.
  void Validate();
};

struct StreetSegment {
  int32_t id = -1;
  GeoPoint a;
  GeoPoint b;
  int32_t one_way = 0;  // 1 travelled from A to B, 3 from B to A, 0 and 2 both ways
};

struct RankedSegment {
  StreetSegment segment;
  int32_t distance = 0;
};

struct SearchRect {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct MatchCandidate {
  GeoPoint matched;
  GeoPoint a;
  GeoPoint b;
  int32_t id = -1;
  int32_t id_copy = -1;
  int16_t direction = 0;
  int16_t speed = 0;
  uint8_t on_street = 0;
  int32_t distance = -1;
  uint8_t on_route = 0;
  int32_t score = 0;
};

enum class MatchClass { kHeldPosition = 2, kStreetOnly = 3, kOnRoute = 4, kBesideRoute = 5, kAwayFromRoute = 6,
                        kNotMatched = 7 };

struct MatchState {
  GpsFix fix;
  std::vector<MatchCandidate> candidates;
  uint8_t matched = 0;
};

class MatchHistory {
 public:
  static constexpr int kSize = 384;
  MatchHistory();
  void Push(const MatchState& state);
  void Clear();
  int Count() const { return m_count; }
  // Newest first; nullptr past the oldest.
  const MatchState* Newest() const;
  const MatchState* NewestMatched() const;
  // The chosen candidates of the newest `n` matched states all lie 0..`distance` from their streets (fewer
  // states pass).
  bool AllWithin(int n, int32_t distance) const;
  bool AnyFasterThan(int32_t speed) const;

 private:
  template <class Fn>
  void Walk(Fn fn) const;  // fn(state) -> false stops

  std::vector<MatchState> m_ring;
  int m_count = 0;
  int m_write = -1;
};

class SegmentList {
 public:
  virtual ~SegmentList() = default;
  // Ranks for the fix (redone when the position or the list changed).
  virtual void Rank(GeoPoint fix, const SearchRect& rect, int32_t area_size);
  bool GetRanked(size_t rank, RankedSegment* out) const;
  size_t Size() const { return m_segments.size(); }
  const std::vector<StreetSegment>& Segments() const { return m_segments; }
  void Clear();
  void Invalidate() { m_ranked_valid = false; }

 protected:
  virtual std::vector<size_t> RankWindow() const;

  std::vector<StreetSegment> m_segments;
  std::vector<RankedSegment> m_ranked;
  GeoPoint m_ranked_at;
  bool m_ranked_valid = false;
};

class MapSegmentList final : public SegmentList {
 public:
  explicit MapSegmentList(six::IntfPtr<ObjectQuerySource> engine) : m_engine(std::move(engine)) {}
  // Loads the street segments of the square of side `side` metres around the fix; true when there are some.
  bool Load(GeoPoint fix, int32_t side);
  const SearchRect& Rect() const { return m_rect; }

 private:
  six::IntfPtr<ObjectQuerySource> m_engine;
  SearchRect m_rect;
};

class RouteSegmentList final : public SegmentList {
 public:
  void SetRoute(RouteIterator* route);
  void Reset();
  // True once per fix when the last matched piece is the route's final one (an empty route counts).
  bool AtLastSegment();
  bool Contains(int32_t id) const;
  const StreetSegment* FirstWithId(int32_t id) const;
  int32_t last_matched = -1;

 protected:
  std::vector<size_t> RankWindow() const override;

 private:
  StreetSegment m_final;
};

// One side of a flat distance: the side of the square distances are scaled by.
int32_t SegmentDistance(GeoPoint fix, const StreetSegment& segment, const SearchRect& rect, int32_t area_size);
int32_t SegmentBearing(const StreetSegment& segment, bool folded);
int32_t AngleDifference(int32_t a, int32_t b);

class MatchEngine {
 public:
  explicit MatchEngine(six::IntfPtr<ObjectQuerySource> engine);
  bool Match(const std::vector<GpsFix>& fixes);
  void GetResult(GpsData* out) const;
  bool LastState(MatchState* out) const;
  void LoadSettings(std::u16string_view ini);
  void SetRoute(RouteIterator* route);
  void Reset();
  SnapSettings& Settings() { return m_settings; }
  const MatchHistory& History() const { return m_history; }

 private:
  bool IsFixUsable(const GpsFix& fix) const;
  MatchCandidate Unmatched(const GpsFix& fix) const;
  // The newest matched state's candidate with the fix's speed; false when no state has one.
  bool Held(const GpsFix& fix, MatchCandidate* out) const;
  MatchClass Classify(const GpsFix& fix, size_t street_rank, size_t route_rank, MatchCandidate* out);
  bool Score(MatchClass match_class, const GpsFix& fix, MatchCandidate* candidate) const;
  MatchCandidate ChooseCandidate(const GpsFix& fix);

  SnapSettings m_settings;
  MatchHistory m_history;
  MapSegmentList m_map;
  RouteSegmentList m_route;
  int32_t m_loaded_side = 400;  // side of the square last loaded, the scale of every distance
};

class MapMatcher {
 public:
  // Without an engine the matcher answers nothing: Match false, GetPosition the initial record.
  explicit MapMatcher(six::IntfPtr<ObjectQuerySource> engine);
  ~MapMatcher();
  MapMatcher(const MapMatcher&) = delete;
  MapMatcher& operator=(const MapMatcher&) = delete;

  // A batch, oldest first; false for an empty batch or without engine.
  bool Match(const std::vector<GpsFix>& fixes);
  GpsData GetPosition();
  // The route walked once from its current item (null: no route).
  void SetRoute(RouteIterator* route);
  // [Snaping] of the given ini file; nothing in the product calls it.
  void LoadSettings(std::u16string_view ini);
  void OnEngineChanged();
  bool LastState(MatchState* out);
  SnapSettings Settings();

  HandlerList& Links() { return m_links; }

 private:
  HandlerList m_links;
  six::IntfPtr<ObjectQuerySource> m_source;
  std::unique_ptr<MatchEngine> m_engine;
  GpsData m_cached;
  CountedLock m_lock;
};

using MapMatcherPtr = six::RefCntPtr<MapMatcher>;
MapMatcherPtr CreateMapMatcher(const six::IntfPtr<ObjectQuerySource>& engine);
