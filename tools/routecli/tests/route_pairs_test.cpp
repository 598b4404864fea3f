/*
 * Checks how street pieces become pairs of route end points: taking the middle of a piece, drawing
 * pairs of such points by distance band, and writing and reading the pairs as text. The drawing
 * and text tests use made-up points along one parallel, so their distances can be worked out by
 * hand. Only the last test builds a small town map on disk, opens it in the level engine and holds
 * the middles against the stored shapes. The tests share no state and can run in any order.
 */
#include "tools/routecli/route_pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "display/level_engine.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"

namespace routecli {
namespace {

// In the second case the line is 0.04 degrees long, so half is 0.02: the first segment uses up
// 0.01 and the remaining 0.01 is walked on the second, giving 11.02.
TEST(PolylineMiddle, HalfTheLengthAlongTheShape) {
  struct Case {
    const char* what;
    std::vector<StreetPoint> line;
    double lon, lat;
  };
  // Along a parallel the metres per degree are the same on both segments, so half the length is exact in degrees.
  const Case cases[] = {
      {"one segment", {{11.0, 50.0, 1}, {11.02, 50.0, 1}}, 11.01, 50.0},
      {"the middle falls in the longer second segment", {{11.0, 50.0, 1}, {11.01, 50.0, 1}, {11.04, 50.0, 1}},
       11.02, 50.0},
      {"a repeated point is skipped", {{11.0, 50.0, 1}, {11.0, 50.0, 1}, {11.02, 50.0, 1}}, 11.01, 50.0},
      {"no length: the first point", {{11.0, 50.0, 1}, {11.0, 50.0, 1}}, 11.0, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StreetPoint middle = PolylineMiddle(c.line);
    EXPECT_NEAR(middle.lon, c.lon, 1e-6);
    EXPECT_NEAR(middle.lat, c.lat, 1e-6);
    EXPECT_EQ(middle.element, 1u);
  }
}

// Makes points 0.01 degrees (about 715 m) apart at latitude 50, with elements numbered from 1. The
// numbers are distinct, so comparing elements is enough to tell two points apart.
std::vector<StreetPoint> Line(int pieces) {
  std::vector<StreetPoint> streets;
  for (int i = 0; i < pieces; ++i) streets.push_back({11.0 + 0.01 * i, 50.0, static_cast<uint32_t>(i + 1)});
  return streets;
}

TEST(DrawPairs, BandsAreFilledEquallyAndKeepTheirDistances) {
  // 200 points 0.01 degrees apart along a parallel: about 142 km end to end.
  const std::vector<StreetPoint> streets = Line(200);
  struct Case {
    size_t count;
    std::vector<double> bands_km;
    std::vector<size_t> per_band;
  };
  // A remainder goes to the nearer bands first: 11 pairs over three bands give 4, 4 and 3. The 300
  // pairs need 600 ends from 200 points, so points have to be used more than once.
  const Case cases[] = {
      {10, {}, {10}},
      {10, {5.0}, {5, 5}},
      {11, {5.0, 40.0}, {4, 4, 3}},
      {300, {5.0, 40.0}, {100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " pairs, " << c.bands_km.size() << " limits");
    std::vector<RoutePair> pairs;
    std::string error;
    ASSERT_TRUE(DrawPairs(streets, PairOptions{c.count, 7, c.bands_km}, pairs, &error)) << error;
    ASSERT_EQ(pairs.size(), c.count);
    std::vector<size_t> per_band(c.per_band.size(), 0);
    for (const RoutePair& pair : pairs) {
      EXPECT_NE(pair.from.element, pair.to.element);
      EXPECT_NEAR(pair.straight_m, GreatCircleDistance(pair.from.lon, pair.from.lat, pair.to.lon, pair.to.lat), 1e-6);
      // Must stop the test before the count below is indexed. The cast turns a negative band into
      // a huge number, so that is caught here too.
      ASSERT_LT(static_cast<size_t>(pair.band), per_band.size());
      ++per_band[static_cast<size_t>(pair.band)];
      // A band includes its lower limit and excludes its upper one: with limits 5 and 40, exactly
      // 5 km belongs to band 1. Band 0 has no lower limit to check and the last band no upper one.
      if (pair.band > 0) {
        EXPECT_GE(pair.straight_m, c.bands_km[static_cast<size_t>(pair.band) - 1] * 1000.0);
      }
      if (static_cast<size_t>(pair.band) < c.bands_km.size()) {
        EXPECT_LT(pair.straight_m, c.bands_km[static_cast<size_t>(pair.band)] * 1000.0);
      }
    }
    EXPECT_EQ(per_band, c.per_band);
  }
}

TEST(DrawPairs, TheSeedAloneDecidesThePairs) {
  const std::vector<StreetPoint> streets = Line(50);
  std::vector<RoutePair> first, again, other;
  ASSERT_TRUE(DrawPairs(streets, PairOptions{20, 42, {}}, first, nullptr));
  ASSERT_TRUE(DrawPairs(streets, PairOptions{20, 42, {}}, again, nullptr));
  ASSERT_TRUE(DrawPairs(streets, PairOptions{20, 43, {}}, other, nullptr));
  EXPECT_EQ(FormatPairs(first), FormatPairs(again));
  EXPECT_NE(FormatPairs(first), FormatPairs(other));
  // The generator's raw output is fixed by the standard: this draw is the same on every host.
  EXPECT_EQ(first[0].from.element, 19u) << FormatPairs(first);
}

TEST(DrawPairs, RefusesWhatCannotBeDrawn) {
  struct Case {
    const char* what;
    int pieces;
    std::vector<double> bands_km;
    const char* reason;
  };
  // Ten points span only about 6.4 km. With limits 5 and 400 the first two bands can be filled but
  // the one from 400 km up cannot, and that one band makes the whole draw fail.
  const Case cases[] = {
      {"one piece", 1, {}, "fewer than two"},
      {"limits not ascending", 50, {40.0, 5.0}, "ascending"},
      {"a zero limit", 50, {0.0}, "ascending"},
      {"a band beyond the map", 10, {5.0, 400.0}, "too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RoutePair> pairs;
    std::string error;
    EXPECT_FALSE(DrawPairs(Line(c.pieces), PairOptions{9, 1, c.bands_km}, pairs, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(PairText, RoundTripsAndRefusesBrokenLines) {
  std::vector<RoutePair> pairs;
  ASSERT_TRUE(DrawPairs(Line(30), PairOptions{12, 3, {10.0}}, pairs, nullptr));
  // The leading comment line must be skipped by the parser, or the text read back would not match.
  const std::string text = "# a comment\n" + FormatPairs(pairs);
  std::vector<RoutePair> read;
  std::string error;
  ASSERT_TRUE(ParsePairs(text, read, &error)) << error;
  // Compares the texts rather than the numbers, so digits lost in formatting do not count as a
  // difference.
  EXPECT_EQ(FormatPairs(read), FormatPairs(pairs));

  // A whole line is lon,lat,element twice, then the straight distance and the band, separated by
  // spaces. These entries each break that form in one place.
  const char* const broken[] = {
      "11.0,50.0,3 11.1,50.0 100.0 0\n",           // destination without element
      "11.0,50.0,3 11.1,50.0,4 100.0\n",           // no band
      "11.0,50.0,3 11.1,50.0,4 100.0 0 extra\n",   // trailing field
      "11.0,95.0,3 11.1,50.0,4 100.0 0\n",         // latitude out of range
      "nan,50.0,3 11.1,50.0,4 100.0 0\n",          // not finite
      "11.0,50.0,3 11.1,50.0,4 100.0 -1\n",        // negative band
      "11.0,50.0,3x 11.1,50.0,4 100.0 0\n",        // junk after the element
  };
  for (const char* line : broken) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ParsePairs(std::string("# first\n") + line, read, &error));
    // The broken line follows a comment, so the reported number has to count comment lines as
    // well.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// On a built town: every point is the middle of a street piece of the street types, and carries that piece's id.
TEST(StreetMiddles, EachPointLiesOnItsOwnStreetPiece) {
  // Declared before the engine, so it is destroyed after it and outlives the open map file.
  platform::testing::TempFolder folder("route_pairs_town");
  basemap::TownParameters parameters;
  parameters.columns = 8;
  parameters.rows = 8;
  parameters.spacing = 0.002;
  parameters.origin_x = 11.0;
  parameters.origin_y = 49.5;
  parameters.levels = 1;
  const basemap::TownModel model(parameters);
  basemap::BaseMapResult result;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path() + "/town", result, &error)) << error;
  const LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->Open(folder.Path() + "/town/maps/basemap.lvl"));
  const std::vector<StreetPoint> middles = StreetMiddles(*engine, engine->GetBounds());
  // Eight lines of seven blocks in two directions make 112 pieces. The lower bound also keeps the
  // loop below from passing on an empty result.
  ASSERT_GE(middles.size(), 8u * 7u * 2u);
  for (const StreetPoint& middle : middles) {
    SCOPED_TRACE(middle.element);
    const MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(middle.element));
    ASSERT_TRUE(object);
    EXPECT_TRUE(kStreetTypes.Contains(object->TypeCode())) << object->TypeCode();
    std::vector<std::pair<float, float>> points;
    ASSERT_TRUE(object->ShapePoints(points));
    std::vector<GeoPoint> shape;
    for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
    ASSERT_GE(shape.size(), 2u);
    const GeoPoint point{static_cast<float>(middle.lon), static_cast<float>(middle.lat)};
    // Narrowing to float moves a latitude near 49.5 by up to about 0.2 m, so the distance cannot
    // be expected to be zero; half a metre leaves room for that.
    EXPECT_LT(DistanceToPolyline(point, shape), 0.5);
  }
  engine->Close();
}

}  // namespace
}  // namespace routecli
