// Object geometry: house-number matching and positions, name components, segment-rectangle crossings, distances
// to polylines, the resamplers, and geometry objects over a written street map with a test source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/gauss_krueger_resampler.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/name_parts.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "BasicComp/RetrievalEngine/Code/segment_rect.h"
#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/strings.h"
#include "platform/testing/test_seed.h"

namespace {

// Checks the geometry helpers directly with tables of cases and runs the molecules, the geometry
// objects of streets and points, over a small map written for the purpose. The molecules get their
// data through TestSource, which answers from the map's engine or from tables a test fills, and
// counts some of the lookups so that caching can be checked as well as results. Streets() builds
// the objects, the fixture writes them, and Id() turns a place in that list into an object id.
// Table entries have to be in place before a molecule first asks for them, since it may keep the
// answer. The random tests draw from named seeds and compare with references written out
// separately.
HouseNumber H(uint16_t number, char suffix = 0) { return HouseNumber{number, static_cast<uint8_t>(suffix)}; }

// ---------------------------------------------------------------------------------------------------------------
// House-number matching

TEST(HouseNumberLocate, MatchesByTheSidesCodes) {
  struct Case {
    const char* what;
    // Under scheme 0 the side's type code decides how its numbers are read. The rows of schemes 2,
    // 3 and 4 leave both types at 0 and still match, so there the scheme alone decides; scheme 7
    // matches nothing even with valid types.
    int32_t scheme, left_type, right_type;
    HouseNumberArray left, right;
    // With 0 there is no counting along the range: 15 lies between the stored 9 and 21 and is
    // found, but only as part 0 of 1, while 25 lies outside and is refused.
    uint8_t interpolate;
    HouseNumber wanted;
    bool found;
    // Zero-based part and number of parts. For 7 on the odd side 1..21 the step is 2, so the part
    // is (7 - 1) / 2 = 3 and the count (21 - 1) / 2 + 1 = 11. Rows with found set to false carry
    // {0, 1} as a filler that is not compared.
    HouseNumberPosition position;
  };
  // An entry with number 0 is invalid but keeps its slot: in {0, 1, 30, 0} the stored 30 is part 2
  // of 4. When the first entry is invalid the range comes from the last two, so 15 in {0, 11, 31}
  // is part (15 - 11) / 2 = 2 of (31 - 11) / 2 + 1 = 11. A descending range counts from its high
  // end: 7 in 21..1 is part (21 - 7) / 2 = 7. Between equal numbers the suffix letters are
  // counted, so 7c in 7a..7e is part 2 of 5.
  const Case cases[] = {
      {"odd side, 7 in 1..21", 0, 3, 0, {H(1), H(21)}, {}, 1, H(7), true, {3, 11}},
      {"odd side refuses 8", 0, 3, 0, {H(1), H(21)}, {}, 1, H(8), false, {0, 1}},
      {"descending 21..1", 0, 3, 0, {H(21), H(1)}, {}, 1, H(7), true, {7, 11}},
      {"even side 2..20", 0, 2, 0, {H(2), H(20)}, {}, 1, H(8), true, {3, 10}},
      {"type 12 like 2", 0, 12, 0, {H(2), H(20)}, {}, 1, H(20), true, {9, 10}},
      {"type 13 like 3, right side", 0, 0, 13, {}, {H(5), H(9)}, 1, H(9), true, {2, 3}},
      {"outside the range", 0, 3, 0, {H(1), H(21)}, {}, 1, H(23), false, {0, 1}},
      {"type 4 counts every number", 0, 4, 0, {H(1), H(10)}, {}, 1, H(4), true, {3, 10}},
      {"type 4 falls back to the stored numbers", 0, 4, 0, {H(0), H(1), H(30), H(0)}, {}, 1, H(30), true, {2, 4}},
      {"type 5 only stored numbers", 0, 5, 0, {H(3), H(9), H(12)}, {}, 1, H(9), true, {1, 3}},
      {"type 5 misses numbers between", 0, 5, 0, {H(3), H(9), H(12)}, {}, 1, H(5), false, {0, 1}},
      {"type 15 ignores invalid entries", 0, 15, 0, {H(0), H(7)}, {}, 1, H(7), true, {1, 2}},
      {"unknown type", 0, 6, 0, {H(1), H(21)}, {}, 1, H(7), false, {0, 1}},
      {"one entry must equal", 0, 3, 0, {H(7, 'a')}, {}, 1, H(7, 'a'), true, {0, 1}},
      {"one entry with another suffix", 0, 3, 0, {H(7, 'a')}, {}, 1, H(7, 'b'), false, {0, 1}},
      {"no entries", 0, 3, 0, {}, {}, 1, H(7), false, {0, 1}},
      {"without interpolation: between neighbours", 0, 3, 0, {H(1), H(9), H(21)}, {}, 0, H(15), true, {0, 1}},
      {"without interpolation: outside", 0, 3, 0, {H(1), H(9), H(21)}, {}, 0, H(25), false, {0, 1}},
      {"range from the last two when the first is invalid", 0, 3, 0, {H(0), H(11), H(31)}, {}, 1, H(15), true,
       {2, 11}},
      {"suffixes step by one letter", 0, 3, 0, {H(7, 'a'), H(7, 'e')}, {}, 1, H(7, 'c'), true, {2, 5}},
      {"one suffix differs by one", 0, 3, 0, {H(7), H(9, 'b')}, {}, 1, H(8), false, {0, 1}},
      {"suffixed range takes step 1", 0, 4, 0, {H(7), H(9, 'b')}, {}, 1, H(8), true, {1, 3}},
      {"scheme 2 left then right", 2, 0, 0, {H(1), H(9)}, {H(2), H(10)}, 1, H(10), true, {4, 5}},
      {"scheme 4 like 2", 4, 0, 0, {H(1), H(9)}, {}, 1, H(5), true, {2, 5}},
      {"scheme 3 odd number on the odd side", 3, 0, 0, {H(2), H(10)}, {H(1), H(9)}, 1, H(5), true, {2, 5}},
      {"scheme 3 even number, no even side", 3, 0, 0, {H(1), H(9)}, {H(3), H(11)}, 1, H(6), false, {0, 1}},
      {"scheme 3 parity of the valid entries only", 3, 0, 0, {H(0), H(1), H(9)}, {}, 1, H(5), true, {2, 5}},
      {"other scheme matches nothing", 7, 3, 3, {H(1), H(9)}, {H(1), H(9)}, 1, H(5), false, {0, 1}},
  };
  for (const Case& c : cases) {
    HouseNumberInfo info;
    info.scheme = c.scheme;
    info.left_type = c.left_type;
    info.right_type = c.right_type;
    info.left = c.left;
    info.right = c.right;
    info.interpolate = c.interpolate;
    // No row expects {99, 99}, so a match that forgot to write its position would fail the
    // comparison below.
    HouseNumberPosition position{99, 99};
    EXPECT_EQ(info.Locate(c.wanted, position), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(position, c.position) << c.what;
    }
  }
}

// The difference has no sign, and suffixes matter only when the numbers are equal. Two suffixes
// differ by their letters, c and a by 2, but a suffix against none counts as 1 whatever the
// letter, so 3c and 3 differ by 1 and not by 3. The order puts the bare number before its suffixed
// forms, and any suffix before the next number.
TEST(HouseNumberLocate, DifferencesCountNumbersThenSuffixes) {
  EXPECT_EQ(HouseNumberDifference(H(9), H(3)), 6);
  EXPECT_EQ(HouseNumberDifference(H(3, 'c'), H(3, 'a')), 2);
  EXPECT_EQ(HouseNumberDifference(H(3, 'c'), H(3)), 1);
  EXPECT_EQ(HouseNumberDifference(H(3), H(3, 'c')), 1);
  EXPECT_EQ(HouseNumberDifference(H(3), H(3)), 0);
  EXPECT_LT(H(3), H(3, 'a'));
  EXPECT_LT(H(3, 'z'), H(4));
}

// ---------------------------------------------------------------------------------------------------------------
// Name components

TEST(NameParts, ListsPrimaryAndAlternativeNames) {
  struct Case {
    std::string text;
    std::vector<std::string> primary;
    std::vector<std::string> alternatives;
  };
  // An empty part between two slashes is kept as an alternative, so "Haupt//B96" yields "" and
  // "B96", but nothing after a trailing slash is not: "Haupt/" has no alternatives. An empty first
  // part never becomes a primary name.
  const Case cases[] = {
      {"Haupt/B96/E55", {"Haupt"}, {"B96", "E55"}},
      {"/B96", {}, {"B96"}},
      {"Haupt//B96", {"Haupt"}, {"", "B96"}},
      {"Haupt/", {"Haupt"}, {}},
      {"Haupt", {"Haupt"}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> primary;
    std::vector<std::string> alternatives;
    // The return value is checked against the list being non-empty, which matches "something was
    // added" here only because both lists start empty for each row.
    EXPECT_EQ(AppendPrimaryName(c.text, primary), !c.primary.empty()) << c.text;
    EXPECT_EQ(primary, c.primary) << c.text;
    EXPECT_EQ(AppendAlternativeNames(c.text, alternatives), !c.alternatives.empty()) << c.text;
    EXPECT_EQ(alternatives, c.alternatives) << c.text;
  }
  // Earlier entries count for the answer.
  std::vector<std::string> list{"earlier"};
  // "/B96" has no primary name and adds nothing, yet the answer is true because the list already
  // held an entry. The next call returns false with the same list, so the two functions do not
  // share this rule when the text has no slash.
  EXPECT_TRUE(AppendPrimaryName("/B96", list));
  EXPECT_FALSE(AppendAlternativeNames("Haupt", list)) << "a text without '/' has no alternatives";
  EXPECT_EQ(list, std::vector<std::string>{"earlier"});
  std::vector<std::u16string> wide;
  EXPECT_TRUE(AppendAlternativeNames(u"Haupt/\u00c4u\u00dfere//B", wide));
  EXPECT_EQ(wide, (std::vector<std::u16string>{u"\u00c4u\u00dfere", u"", u"B"}));
}

TEST(NameParts, ComponentsFirstAndSelected) {
  EXPECT_EQ(FirstNameComponent("A/B/C"), "A");
  EXPECT_EQ(FirstNameComponent("/B"), "");
  EXPECT_EQ(FirstNameComponent("A"), "A");
  EXPECT_EQ(FirstNameComponent(u"A/B"), u"A");
  // Index 0 exists even in an empty text, where the component is the empty string; that is
  // different from an index past the last slash, which is reported as absent.
  const struct {
    std::string text;
    uint32_t index;
    bool present;
    std::string component;
  } parts[] = {{"A/B", 0, true, "A"}, {"A/B", 1, true, "B"}, {"A/B", 2, false, ""},
               {"/B", 0, true, ""},   {"A//C", 2, true, "C"}, {"", 0, true, ""}};
  for (const auto& c : parts) {
    // The start value shows whether an empty component is really written: for "/B" at index 0 the
    // call must replace "untouched" with "". For an absent index the output is left unchecked.
    std::string component = "untouched";
    EXPECT_EQ(NameComponent(c.text, c.index, component), c.present) << c.text << " " << c.index;
    if (c.present) {
      EXPECT_EQ(component, c.component);
    }
  }
  // Selection ignores case and accepts a prefix of a component; the index of the first match is
  // returned, or -1 with the output left empty. The prefix may not be longer than the component,
  // so "abc" passes over "A" and "Ab" and gets index 2. "Hauptstrasse/" fails because the slash
  // separates components and belongs to none. An empty name matches component 0, even when that
  // component is empty itself.
  const struct {
    std::string text;
    std::string name;
    int32_t index;
    std::string component;
  } selections[] = {{"Hauptstrasse/B96", "haupt", 0, "Hauptstrasse"}, {"Hauptstrasse/B96", "b9", 1, "B96"},
                    {"Hauptstrasse/B96", "", 0, "Hauptstrasse"},    {"Hauptstrasse/B96", "B97", -1, ""},
                    {"Hauptstrasse/B96", "Hauptstrasse/", -1, ""},   {"/B96", "", 0, ""},
                    {"A/Ab/Abc", "abc", 2, "Abc"}};
  for (const auto& c : selections) {
    std::string component;
    EXPECT_EQ(SelectNameComponent(c.text, c.name, &component), c.index) << c.text << " " << c.name;
    EXPECT_EQ(component, c.component);
  }
  EXPECT_EQ(SelectNameComponent(std::u16string(u"Ring/Allee"), std::u16string(u"ALL")), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Segment and rectangle

TEST(SegmentRectangle, CrossesTheBorderOnly) {
  // The answer concerns the border, not the overlap, so a segment wholly inside gives false. The
  // two diagonals show how close the rule is: from (5, 5) to (15, -3) the segment meets x = 10 at
  // y = 1, on the left edge, and crosses; from (5, 5) to (15, -5) it meets x = 10 at y = 0,
  // exactly the corner, and does not.
  const IntRect rect{10, 0, 30, 10};
  const struct {
    const char* what;
    IntPoint p1, p2;
    bool crosses;
  } cases[] = {
      {"horizontal into the left edge", {0, 5}, {20, 5}, true},
      {"wholly inside", {12, 2}, {28, 8}, false},
      {"boxes apart", {40, 0}, {50, 10}, false},
      {"through two edges", {0, 5}, {40, 5}, true},
      {"diagonal through the left edge", {5, 5}, {15, -3}, true},
      {"only through a corner point", {5, 5}, {15, -5}, false},
      {"past a corner outside", {0, 15}, {15, 25}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SegmentCrossesRectangle(c.p1, c.p2, rect), c.crosses) << c.what;
    // Swapping the ends must not change the answer, since the direction in which a segment is
    // stored has no meaning for the crossing.
    EXPECT_EQ(SegmentCrossesRectangle(c.p2, c.p1, rect), c.crosses) << c.what << " reversed";
  }
}

// The half-open box overlap, and a proper crossing of one edge by the segment, written out independently.
bool CrossesByReference(IntPoint p1, IntPoint p2, const IntRect& r) {
  const IntRect box{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
  // Spans that merely touch do not overlap: 0..10 and 10..30 fail at 10 < 10. The test for equal
  // starts is needed for spans of no width, as with a vertical segment at x = 10 against 10..30,
  // which the strict comparison would drop.
  const auto overlap = [](int64_t a1, int64_t a2, int64_t b1, int64_t b2) { return a1 == b1 || (a1 < b2 && b1 < a2); };
  if (!overlap(box.x1, box.x2, r.x1, r.x2) || !overlap(box.y1, box.y2, r.y1, r.y2)) return false;
  // Tells on which side of the line a-b the point c lies, as -1, 0 or 1. The products need 64
  // bits: coordinates reach 3,000,000 either way, so differences reach 6,000,000 and their
  // products 3.6e13. Reducing the result to a sign also keeps the products of two sides below from
  // overflowing.
  const auto side = [](IntPoint a, IntPoint b, IntPoint c) {
    const int64_t v = (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
    return (v > 0) - (v < 0);
  };
  const IntPoint corners[4] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
  for (int i = 0; i < 4; ++i) {
    const IntPoint a = corners[i];
    const IntPoint b = corners[(i + 1) % 4];
    // Both conditions are needed: the edge's corners must lie on opposite sides of the segment's
    // line, and the segment's ends on opposite sides of the edge's line. A point exactly on a line
    // makes its product 0, so touching is not a crossing.
    if (side(p1, p2, a) * side(p1, p2, b) < 0 && side(a, b, p1) * side(a, b, p2) < 0) return true;
  }
  return false;
}

TEST(SegmentRectangle, GeneralPositionsEqualAProperCrossingTest) {
  std::mt19937 random(platform::testing::TestSeed("segment rectangle"));
  std::uniform_int_distribution<int32_t> coordinate(-3000000, 3000000);
  int compared = 0;
  // Counts the comparisons made, not the draws, so rejected positions do not reduce the coverage.
  while (compared < 20000) {
    const IntPoint p1{coordinate(random), coordinate(random)};
    const IntPoint p2{coordinate(random), coordinate(random)};
    int32_t x1 = coordinate(random), x2 = coordinate(random), y1 = coordinate(random), y2 = coordinate(random);
    const IntRect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // Only points in general position: touching and collinear cases follow the edge rules, not a plain crossing.
    bool general = true;
    const IntPoint corners[4] = {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}};
    // Rejects a position when a corner is on the segment's line, and the loop below when an end of
    // the segment is on an edge's line. A rectangle without width or height is dropped there too,
    // as one of its edges has two equal corners and every orientation against it is 0.
    for (const IntPoint& c : corners) general = general && OrientationSign(p1, p2, c) != 0;
    for (int i = 0; i < 4; ++i) {
      general = general && OrientationSign(corners[i], corners[(i + 1) % 4], p1) != 0 &&
                OrientationSign(corners[i], corners[(i + 1) % 4], p2) != 0;
    }
    if (!general) continue;
    ++compared;
    ASSERT_EQ(SegmentCrossesRectangle(p1, p2, rect), CrossesByReference(p1, p2, rect))
        << p1.x << "," << p1.y << " " << p2.x << "," << p2.y << " in " << rect.x1 << "," << rect.y1 << " "
        << rect.x2 << "," << rect.y2;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Distances and resampling

TEST(DistanceToPolyline, EqualsTheNearestSampleInPlaneDegrees) {
  std::mt19937 random(platform::testing::TestSeed("polyline distance"));
  std::uniform_real_distribution<float> offset(-0.05f, 0.05f);
  for (int round = 0; round < 50; ++round) {
    std::vector<GeoPoint> points;
    for (int i = 0; i < 4; ++i) points.push_back(GeoPoint{13.0f + offset(random), 52.0f + offset(random)});
    const GeoPoint p{13.0f + offset(random), 52.0f + offset(random)};
    // Walk each piece finely; per piece keep the sample nearest in plane degrees and measure it on the sphere.
    double expected = GreatCircleDistance(p, points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
      double best_plane = 1e30;
      double nearest = 0.0;
      for (int k = 0; k <= 40000; ++k) {
        // Samples in double: float samples are coarser than the spacing and would choose a wrong neighbour.
        const double t = k / 40000.0;
        const double qx = points[i - 1].x + t * (points[i].x - points[i - 1].x);
        const double qy = points[i - 1].y + t * (points[i].y - points[i - 1].y);
        const double plane = std::hypot(qx - p.x, qy - p.y);
        // The sample is chosen in plane degrees but measured on the sphere, because the two can
        // disagree: at latitude 52 a degree of longitude is much shorter than one of latitude.
        // Choosing by metres here would test a different rule. Only between the pieces does the
        // smaller distance in metres win.
        if (plane < best_plane) {
          best_plane = plane;
          nearest = GreatCircleDistance(p.x, p.y, qx, qy);
        }
      }
      expected = std::min(expected, nearest);
    }
    // The tolerance covers the sampling. A piece is at most about 0.14 degrees long, so 40000
    // steps are some 3.5e-6 degrees or 0.4 m apart, and the nearest sample is within half of that
    // along the line.
    EXPECT_NEAR(DistanceToPolyline(p, points), expected, 1.0) << "round " << round;
  }
  const GeoPoint p{13.0f, 52.0f};
  EXPECT_DOUBLE_EQ(DistanceToPolyline(p, {GeoPoint{13.1f, 52.0f}}), GreatCircleDistance(p, GeoPoint{13.1f, 52.0f}));
  // An empty polyline gives the largest double rather than 0, so that it can never pass for the
  // nearest one when distances are compared.
  EXPECT_EQ(DistanceToPolyline(p, {}), std::numeric_limits<double>::max());
}

// Fractions of the length along a straight east-west line where each mode places its points.
TEST(SphereResampler, PlacesPointsByMode) {
  const std::vector<GeoPoint> line{GeoPoint{13.0f, 0.0f}, GeoPoint{13.04f, 0.0f}, GeoPoint{13.08f, 0.0f}};
  const struct {
    // For a count n the expected fractions are (i + 0.5) / n for kCentres, (i + 1) / (n + 1) for
    // kInnerPoints and i / (n - 1) for kWithEnds. The last has no meaning for n = 1, where two
    // points come out instead of one, the start and the middle. Counts of 0 and below place
    // nothing.
    int32_t count, mode;
    std::vector<double> fractions;
  } cases[] = {
      {4, PolylineResampler::kCentres, {0.125, 0.375, 0.625, 0.875}},
      {1, PolylineResampler::kCentres, {0.5}},
      {3, PolylineResampler::kInnerPoints, {0.25, 0.5, 0.75}},
      {5, PolylineResampler::kWithEnds, {0.0, 0.25, 0.5, 0.75, 1.0}},
      {2, PolylineResampler::kWithEnds, {0.0, 1.0}},
      {1, PolylineResampler::kWithEnds, {0.0, 0.5}},
      {0, PolylineResampler::kCentres, {}},
      {-3, PolylineResampler::kInnerPoints, {}},
  };
  for (const auto& c : cases) {
    SphereResampler resampler;
    resampler.SetPolyline(line);
    std::vector<GeoPoint> out;
    resampler.ResampleToWgs84(c.count, c.mode, out);
    // Must stop the test on a mismatch, because the loop below uses the index of a returned point
    // to read the expected fractions.
    ASSERT_EQ(out.size(), c.fractions.size()) << c.count << " mode " << c.mode;
    for (size_t i = 0; i < out.size(); ++i) {
      // Floats between 8 and 16 are about 1e-6 apart, so the longitude cannot be held to a tighter
      // limit than roughly two such steps.
      EXPECT_NEAR(out[i].x, 13.0 + 0.08 * c.fractions[i], 2e-6) << c.count << " mode " << c.mode << " #" << i;
      EXPECT_NEAR(out[i].y, 0.0, 1e-6);
    }
  }
}

TEST(SphereResampler, WalksAroundCornersAndRefusesDegenerateLines) {
  // The log is shared, so it is emptied first; otherwise the entries checked below could come from
  // an earlier test.
  platform::ClearDebugLog();
  SphereResampler resampler;
  // Two legs of equal length at the equator: east, then north.
  resampler.SetPolyline({GeoPoint{10.0f, 0.0f}, GeoPoint{10.01f, 0.0f}, GeoPoint{10.01f, 0.01f}});
  std::vector<GeoPoint> out;
  // Two centres on two equal legs fall at 1/4 and 3/4 of the whole length, which is the middle of
  // each leg: (10.005, 0) and then (10.01, 0.005), past the corner.
  resampler.ResampleToWgs84(2, PolylineResampler::kCentres, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].x, 10.005, 1e-6);
  EXPECT_NEAR(out[1].x, 10.01, 1e-6);
  EXPECT_NEAR(out[1].y, 0.005, 1e-6);
  const std::vector<std::string> log = platform::DebugLog();
  // Guards the subtraction below, which would wrap around for a shorter log. The last four entries
  // are taken as a heading and one entry for each of the three shape points, numbered from 0,
  // hence "Shape 2" at the end.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "ShapePoints\n");
  EXPECT_EQ(log.back().rfind("Shape 2  x = ", 0), 0u) << log.back();

  // The list still holds the two points from above, so without this the empty checks would say
  // nothing about the calls that follow.
  out.clear();
  resampler.SetPolyline({GeoPoint{10.0f, 0.0f}});
  resampler.ResampleToWgs84(3, PolylineResampler::kCentres, out);
  EXPECT_TRUE(out.empty());
  resampler.SetPolyline({GeoPoint{10.0f, 1.0f}, GeoPoint{10.0f, 1.0f}});
  resampler.ResampleToWgs84(3, PolylineResampler::kCentres, out);
  EXPECT_TRUE(out.empty());
  // A line that reaches the pole is already refused when it is set, which is why its stored points
  // are checked here. The single point and the line of no length before it are judged by what
  // resampling returns.
  resampler.SetPolyline({GeoPoint{10.0f, 89.0f}, GeoPoint{10.0f, 90.0f}});
  EXPECT_TRUE(resampler.Points().empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry objects over a written street map

// The molecule's view of a written map: entries, names, shapes and point searches from the engine; postal codes,
// type texts, areas and house numbers from tables; members gathered by a plain crawl (same layer, the name as a
// whole component, boxes at most 94 units apart). Counts the lookups the molecules make.
class TestSource : public MoleculeSource {
 public:
  // Holds references to the map and its engine, so the map must outlive the source. The molecules
  // made here are given a pointer to the source in turn, so the source must outlive any use of
  // them.
  explicit TestSource(street_map::StreetMap& map) : m_map(map), m_engine(map.Engine()) {}

  // Looked up by the id exactly as it is passed in. An id that still carries a component number in
  // its top four bits would miss an entry stored under the plain id.
  std::map<uint32_t, PostalCode> postal_codes;
  std::map<int32_t, std::string> type_names;
  std::map<uint32_t, int32_t> areas;
  std::map<std::pair<int32_t, int32_t>, int32_t> ancestors;
  std::map<uint32_t, HouseNumberInfo> house_numbers;
  int postal_code_calls = 0;
  int type_name_calls = 0;
  int crawls = 0;
  // One area filter for each crawl, in call order, so a test can see which area a molecule asked
  // for.
  std::vector<int32_t> crawl_areas;

  bool ObjectEntry(uint32_t id, Entry& entry) override {
    const IndexCursor cursor = m_engine.ObjectRecordCursor(id);
    if (!cursor.IsValid()) return false;
    const rid::OldInfo info = cursor.Info();
    entry = Entry{info.name_ref, info.code, static_cast<char>(info.type_letter)};
    return true;
  }
  bool NameText(uint32_t offset, std::string& text) override {
    return m_engine.NameFileHandle() && m_engine.NameFileHandle()->GetRawName(offset, text);
  }
  bool NameTextForKind(uint32_t offset, std::string& text, std::string& second, uint16_t& kind) override {
    // The engine takes the second text before the main one, the reverse of this method's own
    // order. Both are strings, so a swap would still compile and would exchange Name() and
    // SecondText() in the molecules.
    return m_engine.NameFileHandle() && m_engine.NameFileHandle()->GetNameForCode(offset, second, text, kind);
  }
  bool PostalCodeOf(uint32_t id, PostalCode& code) override {
    // Counted before the lookup, so that requests without an answer show up too; the caching test
    // depends on that.
    ++postal_code_calls;
    const auto it = postal_codes.find(id);
    if (it == postal_codes.end()) return false;
    code = it->second;
    return true;
  }
  std::string TypeName(int32_t type) override {
    ++type_name_calls;
    // The check with count() comes first because operator[] would insert an empty entry for an
    // unknown type.
    return type_names.count(type) != 0 ? type_names[type] : std::string();
  }
  int32_t AreaIdOf(uint32_t id) override { return areas.count(id) != 0 ? areas[id] : 0; }
  int32_t AncestorArea(int32_t area, int32_t level) override {
    const auto it = ancestors.find({area, level});
    return it != ancestors.end() ? it->second : -1;
  }
  // Fills members by a flood from the start object: each object taken from the stack looks for
  // neighbours around its grown box, and those that fit are put on the stack themselves. The area
  // filter is recorded but does not limit the result. If the name is empty, the start object does
  // not exist or it does not carry the name, the method returns before clearing, and the caller's
  // list stays as it was.
  void CollectMembers(uint32_t cookie, const std::string& name, int32_t area_filter,
                      std::vector<uint32_t>& members) override {
    ++crawls;
    crawl_areas.push_back(area_filter);
    const MapObjectHandlePtr start = m_engine.MakeObject(cookie);
    if (name.empty() || !start || !Carries(*start, name)) return;
    members.clear();
    // Serves as the visited mark and as the result. An id enters it when it goes onto the stack,
    // so no object is expanded twice and the flood ends. Being an ordered set, it also makes the
    // member list ascending and free of duplicates.
    std::set<uint32_t> found{cookie};
    // Only objects of this kind spread to their neighbours; any other start is its own single
    // member, as the test of the point object expects.
    if (start->Kind() == 1) {
      std::vector<uint32_t> stack{cookie};
      while (!stack.empty()) {
        const MapObjectHandlePtr here = m_engine.MakeObject(stack.back());
        stack.pop_back();
        IntRect box = here->Object()->Bounds();
        box = IntRect{box.x1 - 94, box.y1 - 94, box.x2 + 94, box.y2 + 94};
        std::vector<uint32_t> hits;
        for (RectQuery q = m_engine.QueryRect(box); q.IsValid(); q.Next(), q.Advance()) hits.push_back(q.CurrentId());
        for (uint32_t hit : hits) {
          const MapObjectHandlePtr other = m_engine.MakeObject(hit);
          if (found.count(hit) != 0 || other->Layer() != start->Layer() || !Carries(*other, name)) continue;
          found.insert(hit);
          stack.push_back(hit);
        }
      }
    }
    members.assign(found.begin(), found.end());
  }
  bool HouseNumbers(uint32_t id, HouseNumberInfo& info) override {
    const auto it = house_numbers.find(id);
    if (it == house_numbers.end()) return false;
    info = it->second;
    return true;
  }
  bool Shape(uint32_t id, std::vector<IntPoint>& points) override {
    // Cleared first, so a caller never keeps the points of an earlier object when the id is
    // unknown.
    points.clear();
    const MapObjectHandlePtr handle = m_engine.MakeObject(id);
    return handle && handle->ShapeInto(points);
  }
  std::vector<uint32_t> ObjectsAt(IntPoint point) override {
    std::vector<uint32_t> ids;
    for (RectQuery q = m_engine.QueryRect(IntRect{point.x, point.y, point.x, point.y}); q.IsValid();
         q.Next(), q.Advance()) {
      ids.push_back(q.CurrentId());
    }
    return ids;
  }
  GeoMoleculePtr Molecule(uint32_t id, uint32_t kind) override { return MakeGeoMolecule(this, id, kind); }
  GeoMoleculePtr MoleculeByKey(int32_t key, const std::string& text, int kind) override {
    // These are the signed forms of the ids 0 and 0xFFFFFFFF, for which MakeGeoMolecule gives no
    // molecule either.
    if (key == 0 || key == -1) return {};
    return MakeGeoMoleculeForName(this, static_cast<uint32_t>(key), text, kind);
  }
  // The desktop measures in Gauss-Krueger metres, the handheld on the sphere.
  bool gauss_krueger = false;
  // The flag is read at each call, so a test can switch planes on the same source; resamplers
  // already handed out keep their kind.
  std::unique_ptr<PolylineResampler> MakeResampler() override {
    if (gauss_krueger) return std::make_unique<GaussKruegerResampler>();
    return std::make_unique<SphereResampler>();
  }

 private:
  // Goes through the components until the index runs past the last one, where NameComponent
  // returns false and ends the loop. The comparison is exact and covers the whole component:
  // "Hauptstrasse/B96" carries "B96" but neither "B9" nor "b96". This keeps the two station
  // streets, which differ only in case, from becoming one.
  bool Carries(const MapObjectHandle& object, const std::string& name) {
    std::string text;
    if (!NameText(LoadU32(object.Entry() + 12), text)) return false;
    for (uint32_t i = 0;; ++i) {
      std::string part;
      if (!NameComponent(text, i, part)) return false;
      if (part == name) return true;
    }
  }

  street_map::StreetMap& m_map;
  MapRetrievalEngine& m_engine;
};

// Map units: a main street of three segments along y0 with side streets at its nodes.
constexpr int32_t kX0 = 1300000, kX1 = 1301000, kX2 = 1302000, kX3 = 1303000, kY0 = 5200000;

// The values are positions in the vector that Streets() returns and are what Id() expects.
// kUnnamed has to stay last, because the vector is sized as kUnnamed + 1.
enum Index : size_t {
  kMain1, kMain2, kMain3, kStation, kStationLower, kMainWithRoad, kGarden, kParking, kRing, kPointAB, kUnnamed,
};

// Map units are 0.00001 degree, so the main street runs from 13.00 to 13.03 along latitude 52. The
// expected results depend on details here: which segments share an exact end point, which codes
// are street types, and the middle of the garden path's five points, which is returned as its
// position. Moving a point or changing a code therefore changes several tests.
std::vector<street_map::Object> Streets() {
  using street_map::Segment;
  std::vector<street_map::Object> objects(kUnnamed + 1);
  objects[kMain1] = Segment({kX0, kY0}, {kX1, kY0}, "");
  objects[kMain1].names = {{"Hauptstrasse", 1}, {"B 96", 2}};
  objects[kMain2] = Segment({kX1, kY0}, {kX2, kY0}, "Hauptstrasse");
  objects[kMain3] = Segment({kX2, kY0}, {kX3, kY0}, "Hauptstrasse");
  objects[kStation] = Segment({kX1, kY0 - 1000}, {kX1, kY0}, "Bahnhofstrasse", 1020);
  // The lower-case spelling is intended: it ties with the other station street when case is
  // ignored, so that the order by id can be seen.
  objects[kStationLower] = Segment({kX2, kY0}, {kX2, kY0 + 1000}, "bahnhofstrasse", 1020);
  // The main street under its road number, on another layer so that it is not one of the street's objects.
  objects[kMainWithRoad] = Segment({kX3, kY0}, {kX3, kY0 + 1000}, "Hauptstrasse/B96");
  objects[kMainWithRoad].layer = 1;
  // Touches the third segment in its middle only.
  objects[kGarden].points = {{kX2 + 500, kY0}, {kX2 + 500, kY0 - 200}, {kX2 + 500, kY0 - 400}, {kX2 + 700, kY0 - 600},
                             {kX2 + 900, kY0 - 800}};
  objects[kGarden].names = {{"Gartenweg", 1}};
  objects[kGarden].code = 1030;
  objects[kParking] = Segment({kX1 - 300, kY0 + 300}, {kX1, kY0}, "Parkplatz", 500);
  // Leaves the main street at one node and comes back at the next.
  objects[kRing].points = {{kX1, kY0}, {kX1, kY0 + 300}, {kX2, kY0 + 300}, {kX2, kY0}};
  objects[kRing].names = {{"Ringweg", 1}};
  objects[kRing].code = 1040;
  objects[kPointAB].letter = 't';
  objects[kPointAB].points = {{kX0, kY0 + 5000}};
  objects[kPointAB].names = {{"A/B", 1}, {"Zweit", 2}};
  objects[kPointAB].code = 200;
  objects[kUnnamed] = Segment({kX0, kY0 + 8000}, {kX0 + 100, kY0 + 8000}, "");
  return objects;
}

// Writes the map anew for every test, so tables and counters start fresh. House numbers are stored
// for kMain2 alone; a street opened from kMain1 finds them only by going through its members.
class MoleculeTest : public ::testing::Test {
 protected:
  MoleculeTest() : m_map(Streets()), m_source(m_map) {
    HouseNumberInfo odd;
    odd.left_type = 3;
    odd.left = {H(1), H(21)};
    m_source.house_numbers[Id(kMain2)] = odd;
  }

  uint32_t Id(size_t index) const { return m_map.Id(index); }
  // Makes a new molecule at every call, with none of the answers an earlier one has kept. The
  // empty text selects the first name component.
  GeoMoleculePtr Street(size_t index) { return m_source.MoleculeByKey(static_cast<int32_t>(Id(index)), "", -1); }

  // Must be declared before the source, which takes a reference to it in its constructor and reads
  // its engine there.
  street_map::StreetMap m_map;
  TestSource m_source;
};

TEST_F(MoleculeTest, IdsZeroAndAllOnesMakeNoMolecule) {
  EXPECT_FALSE(MakeGeoMolecule(&m_source, 0, 0xFFFF));
  EXPECT_FALSE(MakeGeoMolecule(&m_source, 0xFFFFFFFF, 0xFFFF));
  EXPECT_FALSE(MakeGeoMoleculeForName(&m_source, 0, "x", -1));
  // The name "A/B" has just two components, yet the id with component 3 is accepted and kept
  // unchanged: creation does not check the component number.
  const GeoMoleculePtr molecule = MakeGeoMolecule(&m_source, Id(kPointAB) | 0x30000000, 0x1FFFF);
  ASSERT_TRUE(molecule);
  EXPECT_EQ(molecule->Id(), Id(kPointAB) | 0x30000000);
  EXPECT_EQ(molecule->NameKind(), 0xFFFF);  // the low 16 bits of the kind
}

TEST_F(MoleculeTest, NamesAreTheComponentOfTheIdWord) {
  const struct {
    uint32_t component;
    std::string name;
  } cases[] = {{0, "A"}, {1, "B"}, {2, ""}};
  for (const auto& c : cases) {
    const GeoMoleculePtr molecule = MakeGeoMolecule(&m_source, Id(kPointAB) | c.component << 28, 0xFFFF);
    EXPECT_EQ(molecule->Name(), c.name) << c.component;
    EXPECT_EQ(molecule->SecondText(), c.name) << "a plain name is its own second text";
    EXPECT_EQ(molecule->NameKind(), 0xFFFF);
  }
}

TEST_F(MoleculeTest, KeyedNamesFillTheSecondTextAndKind) {
  // Kind 2 exists on the first main segment and brings its own text. For the others the main name
  // stands in and the kind is reported as 101, for kind 1, which is stored, just as for 0 and 9,
  // which are not.
  const struct {
    uint32_t kind;
    std::string second;
    uint16_t kind_after;
  } cases[] = {{2, "B 96", 2}, {1, "Hauptstrasse", 101}, {0, "Hauptstrasse", 101}, {9, "Hauptstrasse", 101}};
  for (const auto& c : cases) {
    const GeoMoleculePtr molecule = MakeGeoMolecule(&m_source, Id(kMain1), c.kind);
    EXPECT_EQ(molecule->Name(), "Hauptstrasse");
    EXPECT_EQ(molecule->SecondText(), c.second) << c.kind;
    EXPECT_EQ(molecule->NameKind(), c.kind_after) << c.kind;
  }
}

TEST_F(MoleculeTest, ByKeySelectsTheComponentAndSetsTheTopBits) {
  // The selected component's index goes into the top four bits of the id. For "xyz" the index is
  // -1, whose low four bits are 15; no name here has a component 15, so the molecule exists but
  // its name is empty.
  const struct {
    std::string text;
    uint32_t top;
    std::string name;
  } cases[] = {{"haupt", 0, "Hauptstrasse"}, {"b9", 1, "B96"}, {"", 0, "Hauptstrasse"}, {"xyz", 15, ""}};
  for (const auto& c : cases) {
    const GeoMoleculePtr molecule =
        m_source.MoleculeByKey(static_cast<int32_t>(Id(kMainWithRoad)), c.text, -1);
    ASSERT_TRUE(molecule);
    EXPECT_EQ(molecule->Id(), Id(kMainWithRoad) | c.top << 28) << c.text;
    EXPECT_EQ(molecule->Name(), c.name) << c.text;
  }
  EXPECT_FALSE(m_source.MoleculeByKey(0, "x", -1));
  EXPECT_FALSE(m_source.MoleculeByKey(-1, "x", -1));
}

TEST_F(MoleculeTest, LookupsAreMadeOnceOrWhileEmpty) {
  const GeoMoleculePtr molecule = MakeGeoMolecule(&m_source, Id(kPointAB), 0xFFFF);
  EXPECT_EQ(molecule->PostalCode(), PostalCode());
  EXPECT_EQ(molecule->PostalCode(), PostalCode());
  EXPECT_EQ(m_source.postal_code_calls, 1) << "an empty answer is kept too";
  m_source.postal_codes[Id(kMain2)] = PostalCode::From("10115");
  const GeoMoleculePtr street = MakeGeoMolecule(&m_source, Id(kMain2), 0xFFFF);
  EXPECT_EQ(street->PostalCode().Text(), "10115");

  EXPECT_EQ(molecule->TypeCode(), 200);
  EXPECT_EQ(molecule->TypeText(), "");
  EXPECT_EQ(molecule->TypeText(), "");
  // Two calls for two requests, because an empty type text is not kept. The street's text is found
  // at its first request and kept, so its two requests bring the count only to 3.
  EXPECT_EQ(m_source.type_name_calls, 2) << "an empty type text is asked for again";
  m_source.type_names[1010] = "Strasse";
  EXPECT_EQ(street->TypeText(), "Strasse");
  EXPECT_EQ(street->TypeText(), "Strasse");
  EXPECT_EQ(m_source.type_name_calls, 3);

  m_source.areas[Id(kMain2)] = 77;
  m_source.ancestors[{77, 2}] = 7;
  EXPECT_EQ(street->AreaId(), 77);
  EXPECT_EQ(street->AncestorArea(2), 7);
  EXPECT_EQ(street->AncestorArea(3), -1);
}

TEST_F(MoleculeTest, MembersAreTheStreetsObjectsGatheredOnceInItsArea) {
  m_source.areas[Id(kMain2)] = 77;
  m_source.ancestors[{77, 2}] = 7;
  const GeoMoleculePtr street = Street(kMain2);
  // Sorted because the ids follow from how the map is written and not from the order of the
  // objects, while the crawl returns them ascending.
  std::vector<uint32_t> expected{Id(kMain1), Id(kMain2), Id(kMain3)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(street->MemberIds(), expected);
  EXPECT_EQ(street->MemberIds(), expected);
  EXPECT_EQ(m_source.crawls, 1);
  // The filter is 7, the ancestor at level 2 of the object's own area 77, and not 77 itself.
  EXPECT_EQ(m_source.crawl_areas, std::vector<int32_t>{7});
  EXPECT_EQ(MakeGeoMolecule(&m_source, Id(kPointAB), 0xFFFF)->MemberIds(), std::vector<uint32_t>{Id(kPointAB)});
}

TEST_F(MoleculeTest, HouseNumbersOfTheMembers) {
  const GeoMoleculePtr street = Street(kMain1);
  EXPECT_TRUE(street->HasHouseNumbers());
  EXPECT_TRUE(street->HasHouseNumber(H(7)));
  EXPECT_FALSE(street->HasHouseNumber(H(8)));
  EXPECT_FALSE(Street(kStation)->HasHouseNumbers());
  for (const uint16_t none : {0, 0xFFFF}) {
    const GeoMoleculePtr fresh = Street(kMain1);
    // Read after the molecule is made, so the one extra crawl belongs to HasHouseNumber: it
    // gathers the members even for 0 and 0xFFFF, which can never match.
    const int crawls = m_source.crawls;
    EXPECT_FALSE(fresh->HasHouseNumber(H(none)));
    EXPECT_EQ(m_source.crawls, crawls + 1) << "members are collected first";
  }
}

TEST_F(MoleculeTest, LocatesHouseNumbersOnTheirMember) {
  const GeoMoleculePtr street = Street(kMain1);
  // 7 on the odd side 1..21: the centre of part 4 of 11 along the second segment.
  const MoleculePosition seven = street->LocateHouseNumber(H(7));
  EXPECT_EQ(seven.cookie, static_cast<int32_t>(Id(kMain2)));
  // House number 7 is part 3 of 11 counted from 0, so its centre lies at 3.5 / 11 = 0.318 of the
  // way from 13.01 to 13.02, at about 13.01318.
  EXPECT_NEAR(seven.x, 13.01 + 0.01 * 3.5 / 11, 2e-6);
  EXPECT_NEAR(seven.y, 52.0, 2e-6);
  // Not found (even) or no number: the member nearest to the centroid of all points, at its middle point.
  for (const uint16_t number : {8, 0}) {
    const MoleculePosition p = street->LocateHouseNumber(H(number));
    EXPECT_EQ(p.cookie, static_cast<int32_t>(Id(kMain2))) << number;
    EXPECT_EQ(p.x, static_cast<float>(kX2 * 0.00001));
    EXPECT_EQ(p.y, static_cast<float>(kY0 * 0.00001));
  }
  // Without interpolation the member's middle point stands for the number.
  m_source.house_numbers[Id(kMain2)].interpolate = 0;
  EXPECT_EQ(Street(kMain1)->LocateHouseNumber(H(7)),
            (MoleculePosition{static_cast<int32_t>(Id(kMain2)), static_cast<float>(kX2 * 0.00001),
                              static_cast<float>(kY0 * 0.00001)}));
  // A single-member street gives its middle shape point; a street without members gives nothing.
  EXPECT_EQ(Street(kGarden)->LocateHouseNumber(H(3)),
            (MoleculePosition{static_cast<int32_t>(Id(kGarden)), static_cast<float>((kX2 + 500) * 0.00001),
                              static_cast<float>((kY0 - 400) * 0.00001)}));
  // Without a name the crawl returns before it adds the object itself, so there is no member to
  // take a position from.
  EXPECT_EQ(Street(kUnnamed)->LocateHouseNumber(H(3)), MoleculePosition{});
}

// The desktop places the number in Gauss-Krueger metres: the centre of part 4 of 11 measured in the grid.
TEST_F(MoleculeTest, DesktopLocatesHouseNumbersInGaussKruegerMetres) {
  m_source.gauss_krueger = true;
  GeoConverter converter(kWgs84DatumRow);
  // Repeats the placement by hand: both ends of the second segment go to the grid, the point at
  // 3.5 / 11 is taken there, and the way back gives the expected position. The converter takes
  // latitude before longitude, while the points elsewhere here hold x first.
  const GeoGridF from = converter.Wgs84ToGaussKruegerFloat(static_cast<float>(kY0 * 0.00001),
                                                           static_cast<float>(kX1 * 0.00001));
  const GeoGridF to = converter.Wgs84ToGaussKruegerFloat(static_cast<float>(kY0 * 0.00001),
                                                         static_cast<float>(kX2 * 0.00001));
  const double t = 3.5 / 11;
  const GeoLatLonF expected = converter.GaussKruegerToWgs84Float(static_cast<float>(from.x + t * (to.x - from.x)),
                                                                 static_cast<float>(from.y + t * (to.y - from.y)));
  const MoleculePosition seven = Street(kMain1)->LocateHouseNumber(H(7));
  EXPECT_EQ(seven.cookie, static_cast<int32_t>(Id(kMain2)));
  // Float eastings of about 4.5e6 m hold half a metre: some 1e-5 degree after the way back.
  EXPECT_NEAR(seven.x, expected.longitude, 1e-5);
  EXPECT_NEAR(seven.y, expected.latitude, 1e-5);
  // Both planes agree to a few metres on a street of 700 m.
  m_source.gauss_krueger = false;
  const MoleculePosition sphere = Street(kMain1)->LocateHouseNumber(H(7));
  EXPECT_LT(GreatCircleDistance(GeoPoint{seven.x, seven.y}, GeoPoint{sphere.x, sphere.y}), 5.0);
}

TEST_F(MoleculeTest, CrossStreetsMeetAtEndPointsAndAreOrderedByName) {
  // The result is compared as a list, so the order counts as well: both station streets under B,
  // then the ring road.
  const GeoMoleculePtr street = Street(kMain2);
  std::vector<uint32_t> stations{Id(kStation), Id(kStationLower)};
  std::sort(stations.begin(), stations.end());
  // The two station streets differ only in case: by id. Parking is no street, the garden path meets mid-segment,
  // and the main street under its road number has the street's own first name.
  EXPECT_EQ(street->CrossStreets(), (std::vector<uint32_t>{stations[0], stations[1], Id(kRing)}));
  EXPECT_TRUE(MakeGeoMolecule(&m_source, Id(kParking), 0xFFFF)->CrossStreets().empty());
  EXPECT_TRUE(Street(kUnnamed)->CrossStreets().empty());
}

// A random street grid: rows and columns of segments between nodes 1000 units apart, some left out, some of them
// under a second name or outside the street types. Cross streets of every street equal a plain scan of the model.
TEST(CrossStreets, EqualAScanOfTheModel) {
  std::mt19937 random(platform::testing::TestSeed("cross streets"));
  constexpr int32_t kNodes = 5;
  std::vector<street_map::Object> objects;
  const auto node = [](int32_t i, int32_t j) { return IntPoint{1300000 + i * 1000, 5200000 + j * 1000}; };
  for (int32_t line = 0; line < kNodes; ++line) {
    for (int32_t k = 0; k + 1 < kNodes; ++k) {
      for (const bool row : {true, false}) {
        if (random() % 5 == 0) continue;
        const IntPoint a = row ? node(k, line) : node(line, k);
        const IntPoint b = row ? node(k + 1, line) : node(line, k + 1);
        // The different case of "Row" and "col" matters for the order check: by plain bytes R
        // comes before c, but without regard to case the columns come first.
        std::string name = (row ? "Row " : "col ") + std::to_string(line);
        if (random() % 6 == 0) name += "/B" + std::to_string(line);
        // Code 900 puts about one segment in eight outside the street types; the rest run from
        // 1005 to 1005 + 85 = 1090.
        const uint16_t code = random() % 8 == 0 ? 900 : static_cast<uint16_t>(1005 + random() % 86);
        // Half of the segments are stored backwards, so that shared nodes occur at first and last
        // points in every pairing.
        objects.push_back(random() % 2 == 0 ? street_map::Segment(a, b, name, code)
                                            : street_map::Segment(b, a, name, code));
      }
    }
  }
  street_map::StreetMap map(objects);
  TestSource source(map);
  size_t crossings = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    const GeoMoleculePtr street = source.MoleculeByKey(static_cast<int32_t>(map.Id(i)), "", -1);
    const std::vector<uint32_t> members = street->MemberIds();
    // The members come from the molecule itself, so this test checks how cross streets are found
    // for given members and not how the members are gathered.
    const std::set<uint32_t> member_set(members.begin(), members.end());
    std::set<uint32_t> expected;
    if (objects[i].code >= kFirstStreetType && objects[i].code <= kLastStreetType) {
      for (size_t s = 0; s < objects.size(); ++s) {
        if (member_set.count(map.Id(s)) == 0) continue;
        const std::string own = FirstNameComponent(objects[s].names[0].text);
        for (size_t h = 0; h < objects.size(); ++h) {
          const street_map::Object& other = objects[h];
          const std::string name = FirstNameComponent(other.names[0].text);
          // Names are compared by their first component, so "Row 2/B2" is no cross street of "Row
          // 2".
          if (h == s || name == own || other.code < kFirstStreetType || other.code > kLastStreetType) continue;
          for (const IntPoint end : {objects[s].points.front(), objects[s].points.back()}) {
            if (end == other.points.front() || end == other.points.back()) expected.insert(map.Id(h));
          }
        }
      }
    }
    const std::vector<uint32_t> found = street->CrossStreets();
    crossings += expected.size();
    EXPECT_EQ(std::set<uint32_t>(found.begin(), found.end()), expected) << "street of object " << i;
    // The sets above would hide a street listed twice; the size shows it.
    EXPECT_EQ(found.size(), expected.size()) << "each cross street once";
    for (size_t k = 1; k < found.size(); ++k) {
      const std::string before = source.Molecule(found[k - 1], 0xFFFF)->Name();
      const std::string after = source.Molecule(found[k], 0xFFFF)->Name();
      // Neighbours in the list must rise by name without regard to case, and by id where the names
      // tie, as happens for several segments of one row.
      const int order = _mbsicmp(before.c_str(), after.c_str());
      EXPECT_TRUE(order < 0 || (order == 0 && found[k - 1] < found[k])) << before << " before " << after;
    }
  }
  // Fails if no crossing was expected anywhere, in which case the comparisons above would have
  // passed on empty sets.
  EXPECT_GT(crossings, 0u);
}

TEST_F(MoleculeTest, JunctionIsTheFirstSharedEndPointInMemberOrder) {
  const GeoMoleculePtr street = Street(kMain1);
  const std::vector<uint32_t> members = street->MemberIds();
  ASSERT_EQ(members.size(), 3u);
  // Every member touches the ring road: the first member in list order gives the node it shares.
  const std::map<uint32_t, int32_t> node_x{{Id(kMain1), kX1}, {Id(kMain2), kX1}, {Id(kMain3), kX2}};
  EXPECT_EQ(street->FindJunction(Id(kRing)),
            (MoleculePosition{static_cast<int32_t>(members[0]), static_cast<float>(node_x.at(members[0]) * 0.00001),
                              static_cast<float>(kY0 * 0.00001)}));
  // Two segments of the main street end at this node, so which member is reported depends on the
  // order of the ids. For that reason only the coordinate is checked.
  const MoleculePosition station = street->FindJunction(Id(kStation));
  EXPECT_EQ(station.x, static_cast<float>(kX1 * 0.00001));
  EXPECT_EQ(street->FindJunction(Id(kGarden)), MoleculePosition{});
  EXPECT_EQ(street->FindJunction(0), MoleculePosition{});
}

TEST_F(MoleculeTest, CommonEndPointsAreExact) {
  // Built by the same conversion from units to float degrees as the result, so the points can be
  // compared for equality without a tolerance.
  const GeoPoint node{static_cast<float>(kX1 * 0.00001), static_cast<float>(kY0 * 0.00001)};
  EXPECT_EQ(CommonEndPoint(m_source, Id(kMain1), Id(kMain2), -1), node);
  // The last argument restricts which ends count. The node is the last point of both segments, so
  // 1 finds it and 0 does not. With -1 it was found above although it is the last point of one
  // segment and the first of the other. The value 7 finds nothing even where the segments do meet.
  EXPECT_EQ(CommonEndPoint(m_source, Id(kMain1), Id(kStation), 1), node);
  EXPECT_EQ(CommonEndPoint(m_source, Id(kMain1), Id(kStation), 0), GeoPoint{});
  EXPECT_EQ(CommonEndPoint(m_source, Id(kMain3), Id(kGarden), -1), GeoPoint{});
  EXPECT_EQ(CommonEndPoint(m_source, Id(kMain1), Id(kMain2), 7), GeoPoint{});
}

}  // namespace
