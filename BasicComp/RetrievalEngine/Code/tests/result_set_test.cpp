// Tests of the query rectangles, the type filter, the folded name prefix and the two geometry result sets over small
// street maps: every street handed out once, name components, candidate groups and orders, radius and corridor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geometry_result_set.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/object_filter.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"
#include "foundation/byte_order.h"
#include "foundation/fsr_writer.h"

namespace {

using street_map::Object;
using street_map::Segment;
using street_map::StreetMap;

// Map units per metre of latitude (1 / 1.1132 m per unit).
constexpr double kUnitsPerMetre = 0.8998;

// Builds a single-position object with one name. The default code 500 is what the type filter test
// selects by, and it lies below the 1000 to 1999 range that test uses to pick street segments.
Object Point(IntPoint at, const std::string& name, uint16_t code = 500) {
  Object object;
  object.letter = 't';
  object.points = {at};
  object.names = {{name, 1}};
  object.code = code;
  return object;
}

// A street of `count` connected segments eastwards from `from`, each `step` units long.
std::vector<Object> Street(IntPoint from, int count, const std::string& name, uint32_t attributes = 0,
                           int32_t step = 100) {
  std::vector<Object> segments;
  for (int i = 0; i < count; ++i) {
    // Neighbouring segments share an end point exactly: with step 100 the first ends at from.x +
    // 100 and the second starts there. A gap would break the street into pieces, and the tests
    // rely on that to tell connected streets from separate ones.
    Object s = Segment({from.x + i * step, from.y}, {from.x + (i + 1) * step, from.y}, name);
    s.attributes = attributes;
    segments.push_back(s);
  }
  return segments;
}

// The index stage decides the result-set kind: the map is reopened with `stage` written into its index header.
void SetIndexStage(MapRetrievalEngine& engine, uint32_t stage) {
  // The base path is read before Close, while the engine still has the map open.
  const std::string base = engine.BasePath();
  engine.Close();
  {
    // The inner scope ends the life of this index object before the engine opens the same file
    // again, so the two never hold it at once. Passing false to Open makes the index writable,
    // which SetIndexStage needs.
    RidFile index(FilePool::Create(16));
    ASSERT_TRUE(index.Open(base + ".rid", false));
    ASSERT_TRUE(index.SetIndexStage(stage));
  }
  ASSERT_TRUE(engine.Open(base + ".dat"));
  ASSERT_EQ(engine.IndexStage(), static_cast<int32_t>(stage));
}

// A plain copy of what one position of a result set showed, so that tests can compare hits after
// the set has moved on or is gone.
struct Handed {
  uint32_t id;
  std::string name;
  std::vector<uint32_t> members;
};

// Collects all hits of a set. A set starts on its first hit, so the loop asks IsValid before the
// first Next. A null set gives an empty list, which means that a test expecting no names accepts
// either a null or an exhausted set.
std::vector<Handed> Drain(const ResultSetPtr& set) {
  std::vector<Handed> out;
  if (!set) return out;
  for (bool valid = set->IsValid(); valid; valid = set->Next()) {
    const GeoMoleculePtr molecule = set->Current();
    out.push_back({molecule->Id(), molecule->Name(), molecule->MemberIds()});
  }
  EXPECT_FALSE(set->IsValid());
  EXPECT_FALSE(set->Next());  // exhausted stays exhausted
  EXPECT_FALSE(set->Current());
  return out;
}

std::vector<std::string> Names(const std::vector<Handed>& handed) {
  std::vector<std::string> names;
  for (const Handed& h : handed) names.push_back(h.name);
  return names;
}

// The rectangle runs from 9 to 11 degrees of longitude and 49 to 51 of latitude, in units 900000
// to 1100000 by 4900000 to 5100000. Objects placed near (1000000, 5000000) are therefore well
// inside it.
ResultSetPtr QueryAll(MapRetrievalEngine& engine, const std::string& filter = "") {
  return engine.QueryRectDegrees(9.0f, 49.0f, 11.0f, 51.0f, filter);
}

// Ids of `count` objects from position `first` in the order they were given to the map. They are
// sorted because the results are compared with MemberIds as a whole vector, so member lists are
// expected in ascending order.
std::vector<uint32_t> Ids(const StreetMap& map, size_t first, size_t count) {
  std::vector<uint32_t> ids(map.Ids().begin() + static_cast<ptrdiff_t>(first),
                            map.Ids().begin() + static_cast<ptrdiff_t>(first + count));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// ---- rectangles and filters ----

TEST(QueryRect, StoredValuesTruncateTheDoubleProduct) {
  // The nearest float to 13.4 is about 13.3999996, so the product in double is about 1339999.96
  // and truncates to 1339999; a single-precision product would round to 1340000. Negative values
  // truncate towards zero, values out of range stop at the int32 limits and NaN becomes 0.
  const struct {
    float degrees;
    int32_t stored;
  } cases[] = {{13.4f, 1339999},   {-13.4f, -1339999}, {0.0f, 0},
               {0.000019f, 1},     {1e30f, INT32_MAX}, {-1e30f, INT32_MIN},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(StoredValue(c.degrees), c.stored) << c.degrees;
}

TEST(QueryRect, AroundPointWidensByTheMetricOffsetOfItsLatitude) {
  const struct {
    float latitude;
    int32_t distance;
    double dx_degrees;  // each side
    double dy_degrees;
  } cases[] = {
      {60.0f, 1000, 0.018, 0.009},   // a degree of longitude is half as long at 60 degrees north
      {0.0f, 1000, 0.009, 0.009},
      {-60.0f, 1000, 0.018, 0.009},
      {50.0f, 100, 0.0014, 0.0009},
  };
  // 1000 m are about 0.009 degrees of latitude. The longitude offset is that divided by the cosine
  // of the latitude, so 0.018 at 60 degrees, on either side of the equator, and for 100 m at 50
  // degrees 0.0009 / 0.643, about 0.0014.
  for (const auto& c : cases) {
    const IntRect rect = AroundPointRect(GeoPoint{10.0f, c.latitude}, c.distance);
    const double units_x = c.dx_degrees * 100000.0;
    const double units_y = c.dy_degrees * 100000.0;
    // 1 %, or the unit that single precision and truncation may take off.
    const double slack_x = std::max(units_x * 0.01, 1.5);
    // For 1000 m the margin is 900 units and the slack 9; for 100 m one percent would be 0.9, so
    // the floor of 1.5 units applies.
    const double slack_y = std::max(units_y * 0.01, 1.5);
    EXPECT_NEAR(1000000 - rect.x1, units_x, slack_x) << c.latitude;
    EXPECT_NEAR(rect.x2 - 1000000, units_x, slack_x) << c.latitude;
    EXPECT_NEAR(c.latitude * 100000.0 - rect.y1, units_y, slack_y) << c.latitude;
    EXPECT_NEAR(rect.y2 - c.latitude * 100000.0, units_y, slack_y) << c.latitude;
  }
}

TEST(QueryRect, PolylineBoxCoversEveryPointWhicheverWayItRuns) {
  const std::vector<std::vector<GeoPoint>> lines = {
      {{10.0f, 50.01f}, {10.01f, 50.0f}},                   // north-west to south-east
      {{10.01f, 50.0f}, {10.0f, 50.01f}},                   // south-east to north-west
      {{10.0f, 50.0f}, {10.02f, 50.03f}, {10.01f, 49.99f}}, // the extremes in the middle
      {{10.0f, -50.0f}, {10.01f, -50.02f}},                 // south of the equator
  };
  for (const std::vector<GeoPoint>& line : lines) {
    const IntRect box = WidenedBox(line, 500);
    for (const GeoPoint& p : line) {
      // The longitude margin depends on latitude, so the box is checked against the widened
      // rectangle of each vertex, not against the bare points. A box widened by the margin of one
      // end alone could be too narrow at the end nearer a pole.
      const IntRect around = AroundPointRect(p, 500);
      EXPECT_LE(box.x1, around.x1);
      EXPECT_LE(box.y1, around.y1);
      EXPECT_GE(box.x2, around.x2);
      EXPECT_GE(box.y2, around.y2);
    }
  }
  // A polyline without points has no extent and gives the default rectangle, not one widened
  // around some position.
  EXPECT_EQ(WidenedBox({}, 500), IntRect());
}

TEST(QueryRect, PolylineSourceJoinsPartsWithoutRepeatingTheirJoints) {
  // Seven points go in and four come out. The empty first part adds nothing, {2, 2} and {3, 3} are
  // dropped where a part begins with the last point collected, and the part holding just {3, 3}
  // vanishes altogether.
  PointListPolyline line({{}, {{1, 1}, {2, 2}}, {{2, 2}, {3, 3}}, {{3, 3}}, {{3, 3}, {4, 4}}});
  const std::vector<GeoPoint> points = CollectPolyline(line);
  EXPECT_EQ(points, (std::vector<GeoPoint>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  PointListPolyline empty({});
  EXPECT_TRUE(CollectPolyline(empty).empty());
}

TEST(ObjectFilterTest, TypeRangeOrTypeSetWithSignedTypes) {
  QueryOptions all;
  QueryOptions range;
  range.type_low = 5;
  range.type_end = 7;
  // This copy keeps the range 5 to 7 on purpose: type 5 is inside it but must be refused, because
  // a type set that is not empty replaces the range.
  QueryOptions set = range;
  set.types = {9, -2};
  QueryOptions negative;
  negative.type_low = -40000;
  negative.type_end = 0;
  // The range is half open, so with 5 and 7 type 6 passes and 7 does not. Stored types are read as
  // signed 16-bit values: 0xFFFE is -2 and matches the set, 0x8001 is -32767 and lies in -40000 to
  // 0, and 0x8005 must not be mistaken for 5.
  const struct {
    const QueryOptions& options;
    uint16_t stored_type;
    bool accepted;
  } cases[] = {
      {all, 0, true},       {all, 0x8000, true},     {range, 4, false},    {range, 5, true},
      {range, 6, true},     {range, 7, false},       {set, 5, false},      {set, 9, true},
      {set, 0xFFFE, true},  {negative, 0x8001, true}, {negative, 0xFFFF, true}, {negative, 1, false},
      {range, 0x8005, false},
  };
  for (const auto& c : cases) {
    uint8_t entry[16] = {};
    // The filter takes the type from byte 8 of the 16-byte index entry; the other bytes stay zero,
    // so the type alone decides the outcome.
    StoreU16(entry + 8, c.stored_type);
    EXPECT_EQ(ObjectFilter::Accepts(c.options, entry), c.accepted) << c.stored_type;
  }
}

TEST(NameStartsWithTest, FoldsCaseAccentsAndSpelledOutUmlauts) {
  // Names are Latin-1 bytes. Literals such as "\xDF" "e" are split because a hex escape would
  // otherwise swallow the following e as another digit. Folding works in both directions and
  // brings \xFC, UE and a plain u together, which is why Muller starts with MUELLER. A match
  // inside the name does not count, and an empty pattern matches.
  const struct {
    const char* name;
    const char* pattern;
    bool starts;
  } cases[] = {
      {"M\xFCllerweg", "MUELLER", true}, {"Muellerweg", "M\xDCLLER", true}, {"Stra\xDF" "e", "STRASSE", true},
      {"Hauptstra\xDF" "e", "haupt", true}, {"Hauptstra\xDF" "e", "stra\xDF" "e", false}, {"Weg", "", true},
      {"We", "Weg", false},                 {"\xC9" "cole", "ECOLE", true}, {"Muller", "MUELLER", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NameStartsWith(c.name, c.pattern), c.starts) << c.name << " " << c.pattern;
}

// ---- spatial kind ----

TEST(SpatialResultSetTest, HandsOutEveryStreetOnceAndEveryComponentOfAName) {
  // Positions in the map matter below: 0 to 19 are the long street, 20 the point, 21 to 23 the
  // segments with repeated, mixed and empty names. A slash separates the components of a name.
  std::vector<Object> objects = Street({1000000, 5000000}, 20, "Long Street");
  objects.push_back(Point({1000500, 5000500}, "Alpha/Beta"));
  objects.push_back(Segment({1002000, 5000000}, {1002100, 5000050}, "Main/Main"));
  objects.push_back(Segment({1003000, 5000000}, {1003100, 5000050}, "X/Y/X"));
  objects.push_back(Segment({1004000, 5000000}, {1004100, 5000050}, ""));
  StreetMap map(objects);
  const std::vector<Handed> handed = Drain(QueryAll(map.Engine()));

  std::map<std::string, std::vector<Handed>> by_name;
  for (const Handed& h : handed) by_name[h.name].push_back(h);
  // Six names are Long Street, Alpha, Beta, Main, X and Y. The segment with the empty name would
  // add a seventh key if it were handed out.
  ASSERT_EQ(by_name.size(), 6u) << handed.size();
  for (const auto& [name, list] : by_name) EXPECT_EQ(list.size(), 1u) << name;
  EXPECT_EQ(by_name["Long Street"][0].members, Ids(map, 0, 20));
  const uint32_t point = map.Id(20);
  EXPECT_EQ(by_name["Alpha"][0].id, point);
  // The component number sits above the object id, from bit 28 on: Alpha is component 0 and keeps
  // the plain id, Beta is component 1. Member ids carry no component bits.
  EXPECT_EQ(by_name["Beta"][0].id, point | (1u << 28));
  EXPECT_EQ(by_name["Beta"][0].members, std::vector<uint32_t>{point});
  EXPECT_EQ(by_name["Main"][0].id, map.Id(21));
  // A name listed twice is one street, under its first component.
  EXPECT_EQ(by_name["X"][0].id, map.Id(22));
  EXPECT_EQ(by_name["Y"][0].id, map.Id(22) | (1u << 28));
}

TEST(SpatialResultSetTest, TypeFilterOfTheOptionsSelectsTheObjects) {
  std::vector<Object> objects = Street({1000000, 5000000}, 3, "Road", 0);
  objects.push_back(Point({1000500, 5000500}, "Inn", 500));
  StreetMap map(objects);
  QueryOptions options;
  options.types = {500};
  map.Engine().SetQueryOptions(options);
  EXPECT_EQ(Names(Drain(QueryAll(map.Engine()))), std::vector<std::string>{"Inn"});
  // The set has to be emptied before the range can take effect, since a set still holding 500
  // would go on deciding alone and refuse the road.
  options.types.clear();
  options.type_low = 1000;
  options.type_end = 2000;
  map.Engine().SetQueryOptions(options);
  EXPECT_EQ(Names(Drain(QueryAll(map.Engine()))), std::vector<std::string>{"Road"});
}

// ---- name-list kind ----

constexpr uint32_t kListed = 0x4000;

TEST(NameListResultSetTest, StreetsOncePerConnectedPieceInNameOrder) {
  std::vector<Object> objects = Street({1000000, 5000000}, 20, "Long Street", kListed);
  for (const Object& o : Street({1000000, 5010000}, 2, "Twin Road", kListed)) objects.push_back(o);
  // This piece starts 4800 units east of where the first Twin Road ends, so the same name covers
  // two separate streets with two segments each.
  for (const Object& o : Street({1005000, 5010000}, 2, "Twin Road", kListed)) objects.push_back(o);
  for (const Object& o : Street({1000000, 5020000}, 1, "Lonely Lane", kListed)) objects.push_back(o);
  // Hidden Way lacks the kListed attribute and must stay out of the result, although it lies
  // inside the rectangle.
  for (const Object& o : Street({1000000, 5030000}, 1, "Hidden Way", 0)) objects.push_back(o);
  Object park;
  park.letter = 'y';
  // The ring is closed by repeating its first point. The park carries kListed like the streets,
  // yet the expected names leave it out, so the attribute alone does not put an object in this
  // list.
  park.points = {{1000000, 5040000}, {1000300, 5040000}, {1000300, 5040300}, {1000000, 5040000}};
  park.names = {{"Park", 1}};
  park.attributes = kListed;
  objects.push_back(park);
  StreetMap map(objects);
  SetIndexStage(map.Engine(), kNameListIndexStage);

  const std::vector<Handed> handed = Drain(QueryAll(map.Engine()));
  EXPECT_EQ(Names(handed), (std::vector<std::string>{"Lonely Lane", "Long Street", "Twin Road", "Twin Road"}));
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_EQ(handed[0].members, Ids(map, 24, 1));  // not crawled: gathered on first use
  EXPECT_EQ(handed[1].members, Ids(map, 0, 20));
  // Both pieces have the same name, so name order does not settle which comes first. Sorting the
  // member lists keeps the test independent of that.
  std::vector<std::vector<uint32_t>> twins = {handed[2].members, handed[3].members};
  std::sort(twins.begin(), twins.end());
  EXPECT_EQ(twins, (std::vector<std::vector<uint32_t>>{Ids(map, 20, 2), Ids(map, 22, 2)}));
}

TEST(NameListResultSetTest, FilterTextChoosesGroupsAndContainedNamesFollow) {
  StreetMap map({Point({1000000, 5000000}, "M\xFCllerweg"), Point({1000100, 5000000}, "Am Mueller Hof"),
                 Point({1000200, 5000000}, "Bergweg"), Point({1000300, 5000000}, "Weghaus")});
  SetIndexStage(map.Engine(), kNameListIndexStage);
  // Names that start with the text come first, then those that merely contain it, and each group
  // is in name order: for "weg" Weghaus leads although Bergweg sorts before it. With contained
  // names off the second group is missing. An empty text puts everything in one group.
  const struct {
    const char* filter;
    uint8_t contained;
    std::vector<std::string> names;
  } cases[] = {
      {"MUELLER", 1, {"M\xFCllerweg", "Am Mueller Hof"}},
      {"MUELLER", 0, {"M\xFCllerweg"}},
      {"weg", 1, {"Weghaus", "Bergweg", "M\xFCllerweg"}},
      {"", 1, {"Am Mueller Hof", "Bergweg", "M\xFCllerweg", "Weghaus"}},
      {"Nowhere", 1, {}},
  };
  for (const auto& c : cases) {
    QueryOptions options;
    options.contained_names = c.contained;
    map.Engine().SetQueryOptions(options);
    // The braces turn the uint8_t into an int, so that a failure message shows a number and not a
    // control character.
    EXPECT_EQ(Names(Drain(QueryAll(map.Engine(), c.filter))), c.names) << c.filter << " " << int{c.contained};
  }
}

TEST(NameListResultSetTest, RadiusKeepsNearHitsAndDistanceOrderPutsTheNearestPlaceFirst) {
  const IntPoint centre{1000000, 5000000};
  // Gives the y value so many metres north of the centre; negative metres go south. For example,
  // 300 m are 269.94 units and give 5000269.
  const auto north = [&](double metres) { return static_cast<int32_t>(centre.y + metres * kUnitsPerMetre); };
  std::vector<Object> objects = {Point({centre.x, north(300)}, "Far"), Point({centre.x, north(100)}, "Near"),
                                 Point({centre.x + 1250, north(900)}, "Outside")};  // inside the box, 1.2 km off
  for (const Object& o : Street({centre.x + 200, north(-200)}, 2, "Zulu Street", kListed)) objects.push_back(o);
  for (const Object& o : Street({centre.x - 500, north(-400)}, 2, "Alpha Street", kListed)) objects.push_back(o);
  StreetMap map(objects);
  SetIndexStage(map.Engine(), kNameListIndexStage);
  // Distance order applies to the places, and the streets follow by name. Zulu Street begins about
  // 250 m from the centre, closer than Far at 300 m and than Alpha Street at about 450 m, but
  // still comes last.
  const struct {
    uint8_t distance_order;
    std::vector<std::string> names;
  } cases[] = {
      {1, {"Near", "Far", "Alpha Street", "Zulu Street"}},
      {0, {"Alpha Street", "Far", "Near", "Zulu Street"}},
  };
  for (const auto& c : cases) {
    QueryOptions options;
    options.distance_order = c.distance_order;
    map.Engine().SetQueryOptions(options);
    EXPECT_EQ(Names(Drain(map.Engine().QueryAroundPoint(10.0f, 50.0f, 1000, ""))), c.names);
  }
}

TEST(NameListResultSetTest, QueriesOnSeveralThreadsShareTheCandidateStore) {
  std::vector<Object> objects;
  for (int i = 0; i < 6; ++i) {
    // The streets lie 300 units apart, about 333 m. A radius of 100 m therefore reaches Street 0
    // alone, while 2000 m also reaches Street 5, about 1670 m to the north.
    for (const Object& o : Street({1000000, 5000000 + 300 * i}, 3, "Street " + std::to_string(i), kListed)) {
      objects.push_back(o);
    }
  }
  StreetMap map(objects);
  SetIndexStage(map.Engine(), kNameListIndexStage);
  const std::vector<float> radii = {100.0f, 300.0f, 800.0f, 2000.0f};
  // The expected answers are gathered on this thread before any other starts, so they come from
  // queries that had no competition.
  std::vector<std::vector<std::string>> expected;
  for (float r : radii) {
    expected.push_back(Names(Drain(map.Engine().QueryAroundPoint(10.0f, 50.0f, static_cast<int>(r), ""))));
  }
  // Guards the test itself: if all radii gave the same names, a mix-up between the threads'
  // candidates would go unnoticed.
  EXPECT_LT(expected[0].size(), expected[3].size());
  std::vector<std::thread> threads;
  // One counter per thread, so no lock is needed. The vector keeps its size while the threads run
  // and is read after they are joined.
  std::vector<int> mismatches(radii.size(), 0);
  for (size_t t = 0; t < radii.size(); ++t) {
    // `t` is captured by value because the loop changes it while threads run; the rest is captured
    // by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Threads start at different radii and move on each round: thread 0 takes 0, 1, 2, 3, 0
        // and thread 1 takes 1, 2, 3, 0, 1. Queries with different candidates can thus overlap in
        // time.
        const size_t which = (t + static_cast<size_t>(round)) % radii.size();
        const ResultSetPtr set = map.Engine().QueryAroundPoint(10.0f, 50.0f, static_cast<int>(radii[which]), "");
        std::vector<std::string> names;
        for (bool valid = set && set->IsValid(); valid; valid = set->Next()) names.push_back(set->Current()->Name());
        if (names != expected[which]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(radii.size(), 0));
}

TEST(NameListResultSetTest, CorridorFindsHitsBesideEveryPartOfThePolyline) {
  // Beside the north-west end of a line running south-east, and east of the middle of a long line running north.
  StreetMap map({Point({999950, 5001030}, "Corner"), Point({1050100, 5030000}, "Middle"),
                 Point({1050500, 5030000}, "Too Far")});
  SetIndexStage(map.Engine(), kNameListIndexStage);
  const PolylineSourcePtr diagonal(new PointListPolyline({{{10.0f, 50.01f}, {10.01f, 50.0f}}}));
  // Corner lies 50 units west and 30 units north of the line's start, roughly 50 m away and
  // outside the plain box of its points, so it is found only if the corridor reaches past the end.
  EXPECT_EQ(Names(Drain(map.Engine().QueryAlongPolyline(diagonal, 100, ""))), std::vector<std::string>{"Corner"});

  std::vector<GeoPoint> northwards;
  // Sixty points 0.01 degrees apart run from 50.0 to 50.59, so Middle at 50.3 is beside point 30.
  // Its 100 units of longitude are about 71 m, within the corridor; the 500 units of Too Far are
  // about 356 m.
  for (int i = 0; i < 60; ++i) northwards.push_back(GeoPoint{10.5f, 50.0f + i * 0.01f});
  const PolylineSourcePtr meridian(new PointListPolyline({northwards}));
  EXPECT_EQ(Names(Drain(map.Engine().QueryAlongPolyline(meridian, 100, ""))), std::vector<std::string>{"Middle"});
}

TEST(NameListResultSetTest, ANewCorridorOverTheSameBoxIsEvaluatedAgain) {
  StreetMap map({Point({999950, 5001030}, "Corner")});
  SetIndexStage(map.Engine(), kNameListIndexStage);
  // Both lines are diagonals of one box, so their widened boxes agree and cannot tell the queries
  // apart. Corner sits at the north-west end of the falling line and hundreds of metres from the
  // rising one.
  const PolylineSourcePtr rising(new PointListPolyline({{{10.0f, 50.0f}, {10.01f, 50.01f}}}));
  const PolylineSourcePtr falling(new PointListPolyline({{{10.0f, 50.01f}, {10.01f, 50.0f}}}));
  EXPECT_TRUE(Names(Drain(map.Engine().QueryAlongPolyline(rising, 100, ""))).empty());
  EXPECT_EQ(Names(Drain(map.Engine().QueryAlongPolyline(falling, 100, ""))), std::vector<std::string>{"Corner"});
  // Going back to the first line checks the other direction: the hit just found for the falling
  // line must not be kept.
  EXPECT_TRUE(Names(Drain(map.Engine().QueryAlongPolyline(rising, 100, ""))).empty());
}

// ---- over area and postal-code tables ----

// Little-endian fields of one table record.
class Record {
 public:
  Record& U32(uint32_t v) { AppendU32(m_bytes, v); return *this; }
  Record& F32(float v) { AppendF32(m_bytes, v); return *this; }
  // Writes exactly `size` bytes: shorter text is filled up with zeros, longer text is cut. An
  // empty text therefore also serves to zero a run of numeric columns, such as 63 * 4 bytes for 63
  // of them.
  Record& Text(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) m_bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// The record length is taken from the first record, so the list must not be empty and all records
// must have the same length. The request borrows the path and the type array, which both outlive
// the call.
void WriteTable(const std::string& path, const std::vector<int32_t>& types, const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.Bytes().begin(), r.Bytes().end());
  const fsr::WriteRequest request{path.c_str(), "test", 8192, 0, 0, types.data(),
                                  static_cast<uint16_t>(types.size()), 1};
  ASSERT_TRUE(fsr::WriteRecordBytes(request, records[0].Bytes().size(), bytes)) << path;
}

// A road crossing from town 10 into town 20 and a shop in each, with the cookie tables that give every object its
// town and postal code (attribute 0x4000: area column 0, postal-code slot 0) and the towns at level 2.
class TwoTowns : public ::testing::Test {
 protected:
  TwoTowns()
      : m_map([] {
          std::vector<Object> objects = Street({1000000, 5000000}, 4, "Border Road", kListed);
          objects.push_back(Point({1000100, 5000100}, "Kiosk"));
          objects.push_back(Point({1000300, 5000100}, "Bakery"));
          for (Object& o : objects) o.attributes = kListed;
          return objects;
        }()) {}

  void SetUp() override {
    // Indexed by position in the map: segments 0 and 1 belong to town 10, 2 and 3 to town 20,
    // Kiosk to 10 and Bakery to 20. The postal codes below follow the same positions and are
    // filled for the two shops.
    const int32_t towns[] = {10, 10, 20, 20, 10, 20};
    const char* codes[] = {"", "", "", "", "AB12", "CD34"};
    std::vector<std::pair<uint32_t, size_t>> order;
    for (size_t i = 0; i < 6; ++i) order.emplace_back(m_map.Id(i), i);
    // Rows are written in ascending cookie order. The position travels with the id, so that town
    // and code can still be looked up after the sort.
    std::sort(order.begin(), order.end());
    std::vector<Record> areas;
    std::vector<Record> codes_by_cookie;
    for (const auto& [cookie, i] : order) {
      // Cookie, town and 63 zero columns make 65 columns of 4 bytes, matching the 65 entries of
      // area_types. The postal-code record holds the cookie and 64 slots of 16 bytes, 1028 bytes
      // in all.
      areas.push_back(Record().U32(cookie).U32(static_cast<uint32_t>(towns[i])).Text("", 63 * 4));
      codes_by_cookie.push_back(Record().U32(cookie).Text(codes[i], 16).Text("", 63 * 16));
    }
    // The closing row has a cookie one past the largest and zeros in all its slots. It has the
    // same length as the others, as WriteTable requires.
    areas.push_back(Record().U32(order.back().first + 1).Text("", 64 * 4));
    codes_by_cookie.push_back(Record().U32(order.back().first + 1).Text("", 64 * 16));
    const std::string base = m_map.Engine().BasePath();
    // Keeps the slash, so file names can be appended directly. Without a slash, npos + 1 wraps to
    // 0 and the folder is empty.
    const std::string folder = base.substr(0, base.find_last_of('/') + 1);
    std::vector<int32_t> area_types(65, 4);
    area_types[0] = 5;
    std::vector<int32_t> code_types(65, 9);
    code_types[0] = 5;
    WriteTable(folder + "Cookie2AreaId.fsr", area_types, areas);
    WriteTable(folder + "Cookie2Plz.fsr", code_types, codes_by_cookie);
    // The eight fields match the eight column types passed below. A parent of -1 is stored as
    // 0xFFFFFFFF. All areas get the same four floats, so the towns differ by the cookie table and
    // not by their extent.
    const auto area = [](int32_t id, int32_t parent, const std::string& name, int32_t level) {
      return Record().U32(static_cast<uint32_t>(id)).U32(static_cast<uint32_t>(parent)).Text(name, 64).U32(
          static_cast<uint32_t>(level)).F32(9.9f).F32(49.9f).F32(10.1f).F32(50.1f);
    };
    WriteTable(folder + "EAreaI.fsr", {4, 4, 11, 4, 6, 6, 6, 6},
               {area(1, -1, "LAND", 10), area(10, 1, "NORTH TOWN", 2), area(20, 1, "SOUTH TOWN", 2)});
    // Comes last because it closes and reopens the engine, by which time the tables must be on
    // disk.
    SetIndexStage(m_map.Engine(), kNameListIndexStage);
  }

  std::vector<uint32_t> Road(size_t first) { return Ids(m_map, first, 2); }

  StreetMap m_map;
};

TEST_F(TwoTowns, ANameInTwoTownsIsTwoStreets) {
  const std::vector<Handed> handed = Drain(QueryAll(m_map.Engine()));
  ASSERT_EQ(Names(handed), (std::vector<std::string>{"Bakery", "Border Road", "Border Road", "Kiosk"}));
  // The four segments are connected, so it is the town that splits them here: 0 and 1 form one
  // street, 2 and 3 the other. The order of the two is left open.
  std::vector<std::vector<uint32_t>> roads = {handed[1].members, handed[2].members};
  std::sort(roads.begin(), roads.end());
  EXPECT_EQ(roads, (std::vector<std::vector<uint32_t>>{Road(0), Road(2)}));
  // The spatial kind follows a name across the border.
  SetIndexStage(m_map.Engine(), 0);
  const std::vector<Handed> spatial = Drain(QueryAll(m_map.Engine(), ""));
  std::vector<uint32_t> whole = Ids(m_map, 0, 4);
  // Looks for exactly one hit holding all four segments, in contrast to the two halves above.
  EXPECT_EQ(std::count_if(spatial.begin(), spatial.end(), [&](const Handed& h) { return h.members == whole; }), 1);
}

TEST_F(TwoTowns, AreaQueryKeepsTheHitsOfItsTown) {
  const std::vector<Handed> handed = Drain(m_map.Engine().QueryInArea(10, ""));
  ASSERT_EQ(Names(handed), (std::vector<std::string>{"Border Road", "Kiosk"}));
  // Just the two segments in town 10 are members, although the road continues beyond them.
  EXPECT_EQ(handed[0].members, Road(0));
  EXPECT_EQ(Names(Drain(m_map.Engine().QueryInArea(20, "ki"))), std::vector<std::string>{});  // Kiosk is in town 10
  EXPECT_EQ(Names(Drain(m_map.Engine().QueryInArea(20, "b"))), (std::vector<std::string>{"Bakery", "Border Road"}));
}

TEST_F(TwoTowns, PlaceTextMatchesPostalCodesWhateverItsCase) {
  MapRetrievalEngine& engine = m_map.Engine();
  // One store serves both passes, so the second place text meets whatever the first left behind
  // for the same rectangle. It is declared outside the loop and outlives the sets made from it.
  NameListCandidateStore store;
  for (const char* place : {"ab12", "AB12"}) {
    QuerySpec request;
    request.rect = StoredRect(9.0f, 49.0f, 11.0f, 51.0f);
    request.place = place;
    EXPECT_EQ(Names(Drain(MakeGeometryResultSet(engine.Map(), engine.Molecules(), store, request))),
              std::vector<std::string>{"Kiosk"})
        << place;
  }
}

}  // namespace
