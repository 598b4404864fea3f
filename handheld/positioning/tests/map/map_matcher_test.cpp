// The map matcher on a small grid town made by mkbasemap (a CTest fixture) and opened with the handheld level
// engine: no fake engine; the expectations come from the pieces the engine itself answers.
#include "handheld/positioning/map_matcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "display/level_engine.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

// 12 x 12 junctions 0.004 degrees apart (about 290 m east-west, 445 m north-south).
const std::string kGridMap = POSITIONING_GRID_MAP;

struct Piece {
  int32_t id;
  std::vector<GeoPoint> points;
  int32_t one_way;
};

// A route over given pieces, walked as the routing module's cursor is.
using PieceRoute = RouteItemIterator;

RouteItem ItemOf(const Piece& piece, bool reversed = false) {
  RouteItem item;
  item.link_id = piece.id;
  item.shape = piece.points;
  if (reversed) std::reverse(item.shape.begin(), item.shape.end());
  item.attributes = static_cast<uint32_t>(piece.one_way) << 9;
  item.length = static_cast<int32_t>(PolylineLength(item.shape));
  return item;
}

class Matcher : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = CreateLevelEngine(2048);
    ASSERT_TRUE(engine->Open(kGridMap + "/maps/basemap.lvl")) << kGridMap;
    ASSERT_TRUE(engine->HasMaps());
    source = six::IntfPtr<ObjectQuerySource>(engine, static_cast<ObjectQuerySource*>(engine.Get()));
    const DegreeRect bounds = engine->GetBounds();
    ResultSetIteratorPtr it = source->QueryObjects(bounds, kStreetTypes.first, kStreetTypes.end);
    for (; it && it->IsValid(); it->Step()) {
      Piece piece{static_cast<int32_t>(it->CurrentId()), {}, static_cast<int32_t>((it->AttributeWord() >> 9) & 3)};
      for (uint32_t i = 0; i < it->PointCount(); ++i) {
        GeoPoint p;
        it->PointDegrees(i, p.x, p.y);
        piece.points.push_back(p);
      }
      pieces.push_back(piece);
    }
    ASSERT_GT(pieces.size(), 100u);
  }

  // A straight piece away from the edges: horizontal (equal latitudes) or vertical, two-way or one-way.
  const Piece* Find(bool horizontal, bool one_way) const {
    const DegreeRect b = engine->GetBounds();
    for (const Piece& p : pieces) {
      if (p.points.size() != 2) continue;
      const GeoPoint a = p.points.front();
      const GeoPoint z = p.points.back();
      const bool is_horizontal = a.y == z.y;
      const bool is_vertical = a.x == z.x;
      if (horizontal ? !is_horizontal : !is_vertical) continue;
      if (one_way != (p.one_way == 1 || p.one_way == 3)) continue;
      const GeoPoint mid{(a.x + z.x) / 2, (a.y + z.y) / 2};
      if (mid.x - b.x1 < 0.008f || b.x2 - mid.x < 0.008f || mid.y - b.y1 < 0.008f || b.y2 - mid.y < 0.008f) continue;
      return &p;
    }
    return nullptr;
  }

  static GpsFix FixAt(GeoPoint p, int16_t course, int16_t speed, float hdop = 1.0f) {
    GpsFix fix;
    fix.longitude = p.x;
    fix.latitude = p.y;
    fix.position_flag = 0;
    fix.course = course;
    fix.course_flag = 0;
    fix.speed = speed;
    fix.speed_flag = 0;
    fix.hdop = hdop;
    return fix;
  }

  static GeoPoint Along(const Piece& piece, float t) {
    const GeoPoint a = piece.points.front();
    const GeoPoint b = piece.points.back();
    return GeoPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }

  MatchCandidate Chosen(MapMatcher& matcher) {
    MatchState state;
    EXPECT_TRUE(matcher.LastState(&state));
    return state.candidates.empty() ? MatchCandidate() : state.candidates.front();
  }

  LevelEnginePtr engine;
  six::IntfPtr<ObjectQuerySource> source;
  std::vector<Piece> pieces;
};

TEST_F(Matcher, BatchesEmptyBatchesAndNoEngine) {
  MapMatcher matcher(source);
  const Piece* street = Find(true, false);
  ASSERT_NE(street, nullptr);
  EXPECT_FALSE(matcher.Match({}));
  EXPECT_EQ(matcher.GetPosition().segment_id, -1) << "an empty batch leaves the cached position";
  std::vector<GpsFix> batch;
  for (int i = 0; i < 5; ++i) batch.push_back(FixAt(Along(*street, 0.1f + 0.15f * i), 90, 30));
  ASSERT_TRUE(matcher.Match(batch));
  const GpsData position = matcher.GetPosition();
  EXPECT_EQ(position.fix.longitude, batch.back().longitude) << "only the newest fix is matched";
  EXPECT_EQ(position.segment_id, street->id);
  EXPECT_EQ(position.on_street, 1);
  MatchState state;
  ASSERT_TRUE(matcher.LastState(&state));
  EXPECT_EQ(state.matched, 1);

  MapMatcher without(six::IntfPtr<ObjectQuerySource>{});
  EXPECT_FALSE(without.Match(batch));
  EXPECT_EQ(without.GetPosition().segment_id, -1);
  EXPECT_EQ(without.GetPosition().fix.hdop, kHdopAbsent);
}

TEST_F(Matcher, UnusableFixesHoldTheLastMatch) {
  const Piece* street = Find(true, false);
  ASSERT_NE(street, nullptr);
  {
    // HDOP -3 after a matched fix: the previous matched point with the new speed.
    MapMatcher matcher(source);
    matcher.Match({FixAt(Along(*street, 0.3f), 90, 30)});
    const GpsData first = matcher.GetPosition();
    GpsFix no_hdop = FixAt(Along(*street, 0.6f), 90, 44, kHdopAbsent);
    matcher.Match({no_hdop});
    const GpsData held = matcher.GetPosition();
    EXPECT_EQ(held.matched, first.matched);
    EXPECT_EQ(held.speed, 44);
    EXPECT_EQ(held.on_street, 1);
  }
  {
    // A slow fix before the vehicle was ever faster is matched afresh; after it was, the match is held.
    MapMatcher matcher(source);
    matcher.Match({FixAt(Along(*street, 0.2f), 90, 2)});
    EXPECT_NEAR(matcher.GetPosition().matched.x, Along(*street, 0.2f).x, 1e-6);
    matcher.Match({FixAt(Along(*street, 0.4f), 90, 30)});
    const GpsData moving = matcher.GetPosition();
    matcher.Match({FixAt(Along(*street, 0.7f), 90, 2)});
    EXPECT_EQ(matcher.GetPosition().matched, moving.matched);
  }
  {
    // A receiver without data: cleared fixes at (0, 0), where no street lies, hold the match as well, and the
    // first fix after them is matched afresh (an unmatched state there would keep the next six off the street).
    MapMatcher matcher(source);
    matcher.Match({FixAt(Along(*street, 0.2f), 90, 30)});
    const GpsData before = matcher.GetPosition();
    for (int i = 0; i < 3; ++i) {
      matcher.Match({FixAt(GeoPoint{0, 0}, 0, 0, kHdopNoData)});
      EXPECT_EQ(matcher.GetPosition().matched, before.matched);
      EXPECT_EQ(matcher.GetPosition().on_street, 1);
    }
    const GeoPoint back = Along(*street, 0.8f);
    matcher.Match({FixAt(back, 90, 30)});
    EXPECT_EQ(matcher.GetPosition().segment_id, street->id);
    EXPECT_NEAR(matcher.GetPosition().matched.x, back.x, 1e-6);
  }
}

TEST_F(Matcher, SquaresGrowInEmptyRegionsAndDistancesStayMetres) {
  const DegreeRect b = engine->GetBounds();
  MapMatcher matcher(source);
  // Far from every street: three squares are tried and the fix comes back unmatched.
  const GpsFix lonely = FixAt(GeoPoint{b.x2 + 0.2f, b.y2 + 0.2f}, 0, 30);
  matcher.Match({lonely});
  GpsData position = matcher.GetPosition();
  EXPECT_EQ(position.on_street, 0);
  EXPECT_EQ(position.segment_id, -1);
  EXPECT_EQ(position.matched, (GeoPoint{lonely.longitude, lonely.latitude}));

  // 300 m east of the grid's east edge, level with a street: the 400 m square is empty, the 800 m one is not,
  // and the distance measured after that enlarged load is still about 300 m.
  const Piece* street = Find(true, false);
  ASSERT_NE(street, nullptr);
  float east = street->points.front().x;
  for (const Piece& p : pieces) {
    for (const GeoPoint& q : p.points) east = std::max(east, q.x);
  }
  const GeoPoint edge{east, street->points.front().y};
  const GeoPoint outside = edge.OffsetMetres(300, 0);
  MapMatcher far(source);
  far.Match({FixAt(outside, 270, 30)});
  const MatchCandidate chosen = Chosen(far);
  double nearest = 1e9;
  for (const Piece& p : pieces) {
    for (size_t i = 1; i < p.points.size(); ++i) {
      const GeoPoint q = NearestPointOnSegment(outside, p.points[i - 1], p.points[i]);
      nearest = std::min(nearest, FlatDistanceSingleCosine(outside, q.x, q.y));
    }
  }
  ASSERT_GT(nearest, 200.0) << "the first square must be empty";
  ASSERT_GE(chosen.distance, 0);
  EXPECT_NEAR(chosen.distance, nearest, nearest * 0.02);
}

TEST_F(Matcher, OutlierIsSnappedAndTheGateHoldsSixFixes) {
  const Piece* avenue = Find(false, false);
  ASSERT_NE(avenue, nullptr);
  MapMatcher matcher(source);
  for (int i = 0; i < 8; ++i) matcher.Match({FixAt(Along(*avenue, 0.05f + 0.05f * i), 0, 30)});
  ASSERT_EQ(matcher.GetPosition().on_street, 1);
  // 100 m east of the avenue in the middle of a block: 100 m from every street.
  const GeoPoint outlier = Along(*avenue, 0.5f).OffsetMetres(100, 0);
  matcher.Match({FixAt(outlier, 0, 30)});
  EXPECT_EQ(matcher.GetPosition().on_street, 1) << "the gate looks only at earlier fixes";
  EXPECT_NEAR(Chosen(matcher).distance, 100, 3);
  for (int i = 0; i < 6; ++i) {
    matcher.Match({FixAt(Along(*avenue, 0.55f + 0.05f * i), 0, 30)});
    EXPECT_EQ(matcher.GetPosition().on_street, 0) << "fix " << i + 1 << " after the outlier";
  }
  matcher.Match({FixAt(Along(*avenue, 0.9f), 0, 30)});
  EXPECT_EQ(matcher.GetPosition().on_street, 1) << "the seventh snaps again";
  EXPECT_EQ(matcher.GetPosition().segment_id, avenue->id);
}

TEST_F(Matcher, DirectionsFollowTheCourseExceptOnOneWayStreets) {
  const Piece* two_way = Find(true, false);
  const Piece* one_way = Find(true, true);
  ASSERT_NE(two_way, nullptr);
  ASSERT_NE(one_way, nullptr);
  const StreetSegment allowed{one_way->id, one_way->points.front(), one_way->points.back(), one_way->one_way};
  const int32_t one_way_direction = SegmentBearing(allowed, true);
  const struct {
    const Piece* piece;
    int16_t course;
    int32_t want;
  } cases[] = {
      {two_way, 90, 90}, {two_way, 270, 270}, {one_way, 90, one_way_direction}, {one_way, 270, one_way_direction}};
  for (const auto& c : cases) {
    MapMatcher matcher(source);
    matcher.Match({FixAt(Along(*c.piece, 0.5f), c.course, 30)});
    EXPECT_EQ(matcher.GetPosition().segment_id, c.piece->id);
    EXPECT_LE(AngleDifference(matcher.GetPosition().direction, c.want), 1) << c.course;
  }
}

TEST_F(Matcher, BearingsAndAngles) {
  const struct {
    StreetSegment segment;
    bool folded;
    int32_t want;
  } cases[] = {
      {{1, {11, 49}, {11, 49.01f}, 0}, true, 360},  {{1, {11, 49}, {11, 49.01f}, 3}, true, 360},
      {{1, {11, 49.01f}, {11, 49}, 1}, true, 180},  {{1, {11, 49}, {11.01f, 49}, 0}, true, 90},
      {{1, {11, 49}, {11.01f, 49}, 3}, true, 270},  {{1, {11.01f, 49}, {11, 49}, 0}, true, 270},
      {{1, {11.01f, 49}, {11, 49}, 3}, true, 90},   {{1, {11.01f, 49}, {11, 49}, 3}, false, 270},
  };
  for (const auto& c : cases) EXPECT_EQ(SegmentBearing(c.segment, c.folded), c.want);
  EXPECT_EQ(AngleDifference(350, 10), 20);
  EXPECT_EQ(AngleDifference(0, 180), 180);
  EXPECT_EQ(AngleDifference(90, 300), 150);
}

TEST_F(Matcher, SettingsFromIniAndCourseContradiction) {
  platform::testing::TempFolder folder("snap_settings");
  platform::ScopedSetting root("device_root", "");
  const std::string path = folder.Path() + "/snap.ini";
  std::ofstream(path) << "[Snaping]\nMaxCourseDiff=0\nAreaSize=100\nNumberSegmentCheck=7\nTrackCheckCount=9\n";
  const Piece* street = Find(true, false);
  ASSERT_NE(street, nullptr);
  MapMatcher plain(source);
  plain.Match({FixAt(Along(*street, 0.5f), 90, 30)});
  MapMatcher strict(source);
  strict.LoadSettings(platform::Utf8ToUtf16(path));
  const SnapSettings settings = strict.Settings();
  EXPECT_EQ(settings.max_course_diff, 0);
  EXPECT_EQ(settings.area_size, 400) << "below 200 goes back to the default";
  EXPECT_EQ(settings.number_segment_check, 7);
  EXPECT_EQ(settings.track_check_count, 3) << "it has no key";
  strict.Match({FixAt(Along(*street, 0.5f), 90, 30)});
  EXPECT_EQ(Chosen(plain).score - Chosen(strict).score, 25) << "base 75 instead of 100";
}

TEST_F(Matcher, RouteClassesAndANewRouteForAStandingVehicle) {
  const Piece* avenue = Find(false, false);
  ASSERT_NE(avenue, nullptr);
  // The route: the avenue piece and the one continuing it north.
  const Piece* next = nullptr;
  for (const Piece& p : pieces) {
    if (p.id != avenue->id && p.points.front() == avenue->points.back() && p.points.back().x == avenue->points.back().x)
      next = &p;
  }
  ASSERT_NE(next, nullptr);
  const bool northward = avenue->points.back().y > avenue->points.front().y;
  ASSERT_TRUE(northward);
  MapMatcher matcher(source);
  PieceRoute route({ItemOf(*avenue), ItemOf(*next)});
  matcher.SetRoute(&route);
  matcher.Match({FixAt(Along(*avenue, 0.5f), 0, 30)});
  EXPECT_EQ(Chosen(matcher).on_route, 1);
  EXPECT_EQ(matcher.GetPosition().segment_id, avenue->id);
  // A U-turn on the route: more than 120 degrees against it is away from the route.
  matcher.Match({FixAt(Along(*avenue, 0.45f), 180, 30)});
  EXPECT_EQ(Chosen(matcher).on_route, 0);
  // The same standing vehicle with a route elsewhere: the ranking is redone for the new route.
  const Piece* elsewhere = Find(true, false);
  ASSERT_NE(elsewhere, nullptr);
  MapMatcher standing(source);
  PieceRoute first({ItemOf(*avenue), ItemOf(*next)});
  standing.SetRoute(&first);
  const GpsFix still = FixAt(Along(*avenue, 0.5f), 0, 30);
  standing.Match({still});
  EXPECT_EQ(Chosen(standing).on_route, 1);
  PieceRoute second({ItemOf(*elsewhere)});
  standing.SetRoute(&second);
  standing.Match({still});
  EXPECT_EQ(Chosen(standing).on_route, 0);
  EXPECT_EQ(standing.GetPosition().segment_id, avenue->id);
  // Closing the engine's map forgets the history and the route.
  engine->Close();
  MatchState state;
  EXPECT_FALSE(standing.LastState(&state));
}

// One-way codes 0 and 2 are both ways.
bool TwoWay(const Piece& piece) { return piece.one_way != 1 && piece.one_way != 3; }

TEST_F(Matcher, RouteClassesRaiseTheScoreOnBesideAndAwayFromTheRoute) {
  // The route: a two-way avenue piece and the piece continuing it north, at a junction where a two-way side street
  // leaves east or west.
  const Piece* avenue = nullptr;
  const Piece* next = nullptr;
  const Piece* side = nullptr;
  const DegreeRect b = engine->GetBounds();
  for (const Piece& a : pieces) {
    if (side != nullptr) break;
    if (a.points.size() != 2 || !TwoWay(a) || a.points.front().x != a.points.back().x ||
        a.points.back().y <= a.points.front().y || a.points.back().y > b.y2 - 0.008f || a.points.back().y < b.y1 + 0.008f) {
      continue;
    }
    const GeoPoint end = a.points.back();
    next = nullptr;
    side = nullptr;
    for (const Piece& p : pieces) {
      if (p.id != a.id && p.points.front() == end && p.points.back().x == end.x) next = &p;
      if (p.points.size() == 2 && TwoWay(p) && p.points.front().y == p.points.back().y &&
          (p.points.front() == end || p.points.back() == end)) {
        side = &p;
      }
    }
    if (next == nullptr) side = nullptr;
    avenue = &a;
  }
  ASSERT_NE(side, nullptr) << "no junction of that shape in the grid town";
  const GeoPoint junction = avenue->points.back();
  const GeoPoint far_end = side->points.front() == junction ? side->points.back() : side->points.front();
  const int16_t east_or_west = far_end.x > junction.x ? 90 : 270;
  const float side_length = FlatDistanceSingleCosine(junction, far_end.x, far_end.y);
  const auto along_side = [&](float metres) {
    const float t = metres / side_length;
    return GeoPoint{junction.x + (far_end.x - junction.x) * t, junction.y};
  };
  // Each fix is matched with and without the route: the street chosen is the same, and the route adds its class's
  // bonus to the score.
  const struct {
    const char* name;
    GeoPoint at;
    int16_t course;
    int32_t street;
    uint8_t on_route;
    int32_t bonus;
  } cases[] = {
      {"on the route", Along(*avenue, 0.5f), 0, avenue->id, 1, 25},
      {"beside it, 5 m into the side street", along_side(5), east_or_west, side->id, 0, 15},
      {"away from it, 60 m into the side street", along_side(60), east_or_west, side->id, 0, 5},
  };
  for (const auto& c : cases) {
    MapMatcher plain(source);
    plain.Match({FixAt(c.at, c.course, 30)});
    MapMatcher routed(source);
    PieceRoute walk({ItemOf(*avenue), ItemOf(*next)});
    routed.SetRoute(&walk);
    routed.Match({FixAt(c.at, c.course, 30)});
    const MatchCandidate without = Chosen(plain);
    const MatchCandidate with = Chosen(routed);
    EXPECT_EQ(without.id, c.street) << c.name;
    EXPECT_EQ(with.id, c.street) << c.name;
    EXPECT_EQ(with.on_route, c.on_route) << c.name;
    EXPECT_EQ(with.score - without.score, c.bonus) << c.name;
  }
}

TEST_F(Matcher, EqualScoresKeepTheFirstRankedCandidate) {
  const Piece* avenue = Find(false, false);
  ASSERT_NE(avenue, nullptr);
  const GeoPoint junction = avenue->points.back();
  const Piece* next = nullptr;
  for (const Piece& p : pieces) {
    if (p.id != avenue->id && p.points.front() == junction && p.points.back().x == junction.x) next = &p;
  }
  ASSERT_NE(next, nullptr);
  // Northward at the junction of the two avenue pieces: both lie at distance 0 along the course, so they score the
  // same, and the one ranked first (the earlier loaded of equal distances) is kept.
  MapMatcher matcher(source);
  matcher.Match({FixAt(junction, 0, 30)});
  const MatchCandidate chosen = Chosen(matcher);
  MapSegmentList list(source);
  ASSERT_TRUE(list.Load(junction, matcher.Settings().area_size));
  list.Rank(junction, list.Rect(), matcher.Settings().area_size);
  int32_t first = -1;
  RankedSegment ranked;
  for (size_t rank = 0; first == -1 && list.GetRanked(rank, &ranked); ++rank) {
    if (ranked.segment.id == avenue->id || ranked.segment.id == next->id) first = ranked.segment.id;
  }
  ASSERT_NE(first, -1);
  EXPECT_EQ(chosen.id, first);
  // On a route over both, both gain the on-route bonus alike, and the first still wins.
  MapMatcher routed(source);
  PieceRoute both({ItemOf(*avenue), ItemOf(*next)});
  routed.SetRoute(&both);
  routed.Match({FixAt(junction, 0, 30)});
  EXPECT_EQ(Chosen(routed).id, first);
  EXPECT_EQ(Chosen(routed).score, chosen.score + 25);
}

}  // namespace
