// osm2base: small .osm texts written here (one-way tags, splits at shared nodes, roundabouts, names, house-number
// sides, areas around places, turn restrictions, long ways, coordinates out of range), the synthetic grid written
// out as OpenStreetMap data giving the same model and base map as the grid itself, the command line, and a quick
// run over the real extract when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "foundation/file_pool.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/strings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/map_check.h"
#include "tools/basemap/map_info.h"
#include "tools/basemap/town_model.h"
#include "tools/osm2base/command_line.h"
#include "tools/osm2base/osm_import.h"
#include "tools/osm2base/osm_reader.h"
#include "tools/osm2base/testing/osm_text.h"

namespace osm2base {
namespace {

using basemap::TownModel;
using basemap::TownObject;

// Turns small OpenStreetMap texts into map content and compares the objects, areas, names and
// counts that come out with values worked out by hand. A text goes through a temporary file, the
// reader and the converter, and the result travels as one value; the object helpers return
// pointers into that value, so it has to outlive them. Some tests go on to compile the content
// into a base map and question the retrieval engine about it, others run the program through the
// shell and read its log. Whole models and maps are compared as sorted lines of text, which takes
// ids and order out of the comparison. The tests on the real extract skip themselves when it is
// not there.
struct Imported {
  // True only when both reading and converting succeeded. The other fields mean something to a
  // test only after this one has been checked.
  bool ok = false;
  // Filled by the reader or by the converter, whichever gave up; tests stream it into their
  // failure message.
  std::string error;
  TownModel::Content content;
  ImportCounts counts;
};

// The text goes through a real file named input.osm, so the path-based reader is exercised and not
// just the buffer one. The && keeps the converter from running on data that could not be read, and
// the error then still holds the reader's reason. The parsed OsmData ends with this call; tests
// that look at it directly call the reader themselves.
Imported Import(const std::string& text, ImportOptions options = {}) {
  Imported imported;
  platform::testing::TempFolder folder("osm2base_text");
  const std::string path = folder.Path() + "/input.osm";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the reader opens it. A named stream would still be holding buffered
  // text at that point.
  std::ofstream(path, std::ios::binary) << text;
  OsmData data;
  imported.ok = ReadOsmFile(path, data, &imported.error) &&
                ConvertOsm(data, options, imported.content, imported.counts, &imported.error);
  return imported;
}

// Returns pointers into content.objects, in the order of that vector. They dangle as soon as the
// content is destroyed or its vector grows, so pass a named content and never the result of a
// temporary. A code that does not occur gives an empty vector, which is why callers assert the
// size before indexing.
std::vector<const TownObject*> ObjectsOfCode(const TownModel::Content& content, uint16_t code) {
  std::vector<const TownObject*> found;
  for (const TownObject& object : content.objects) {
    if (object.object.code == code) found.push_back(&object);
  }
  return found;
}

// Tells roads apart by the record letter: whatever is neither 't' nor 'y' counts as a street
// piece. The order of content.objects is kept, and several tests index the result or compare it in
// that order. The pointers have the same lifetime limit as those of ObjectsOfCode.
std::vector<const TownObject*> Streets(const TownModel::Content& content) {
  std::vector<const TownObject*> found;
  for (const TownObject& object : content.objects) {
    if (object.object.letter != 't' && object.object.letter != 'y') found.push_back(&object);
  }
  return found;
}

// One road per case, imported on its own, so that a wrong flag points at a single tag combination.
// A motorway and a roundabout are one way without any oneway tag, and an explicit "no" opens the
// motorway again. A primary_link is a slip road but stays open both ways, so being a link does not
// imply a direction here.
TEST(Osm2base, OneWayRoundaboutTollAndSlipRoadTags) {
  struct Case {
    Tags tags;
    // Expected value of the low two bits of the object's flags word.
    uint32_t direction;
    // Expected street attributes as a whole, compared for equality: a stray extra bit fails the
    // case as much as an absent one.
    uint32_t attributes;
  };
  const Case cases[] = {
      {{{"highway", "residential"}}, basemap::kBothWays, 0},
      {{{"highway", "residential"}, {"oneway", "yes"}}, basemap::kOneWayForward, 0},
      {{{"highway", "residential"}, {"oneway", "1"}}, basemap::kOneWayForward, 0},
      {{{"highway", "residential"}, {"oneway", "true"}}, basemap::kOneWayForward, 0},
      {{{"highway", "residential"}, {"oneway", "-1"}}, basemap::kOneWayBackward, 0},
      {{{"highway", "residential"}, {"oneway", "reverse"}}, basemap::kOneWayBackward, 0},
      {{{"highway", "residential"}, {"oneway", "no"}}, basemap::kBothWays, 0},
      {{{"highway", "motorway"}}, basemap::kOneWayForward, 0},
      {{{"highway", "motorway"}, {"oneway", "no"}}, basemap::kBothWays, 0},
      {{{"highway", "primary_link"}, {"toll", "yes"}}, basemap::kBothWays, basemap::kSlipRoad | basemap::kToll},
      {{{"highway", "secondary"}, {"junction", "roundabout"}}, basemap::kOneWayForward, basemap::kRoundabout},
  };
  for (const Case& c : cases) {
    OsmText osm;
    // Coordinates are in units of 1e-5 degree, so 1000000 is 10 degrees east, 5000000 is 50
    // degrees north and a step of 100 is 0.001 degree. Braces evaluate their elements from left to
    // right, which makes the first node the start of the way; forward and backward below depend on
    // that.
    osm.Way({osm.Node(1000000, 5000000), osm.Node(1000100, 5000000)}, c.tags);
    const Imported imported = Import(osm.Text());
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<const TownObject*> streets = Streets(imported.content);
    // A way of two nodes has nothing to split it, so exactly one piece comes out. The assertion
    // also guards the [0] in the checks that follow. The value of the last tag serves as the label
    // of the case, which works because no case has an empty tag list.
    ASSERT_EQ(streets.size(), 1u) << c.tags.back().second;
    EXPECT_EQ(streets[0]->object.object_word & 3, c.direction) << c.tags.back().second;
    EXPECT_EQ(streets[0]->street_attributes, c.attributes) << c.tags.back().second;
    // A roundabout's flags word marks it for the engine's road attributes as well.
    EXPECT_EQ((streets[0]->object.object_word >> 30) & 1, c.attributes & basemap::kRoundabout ? 1u : 0u);
  }
}

// The most specific access tag present decides (motorcar, motor_vehicle, vehicle, access); only "no" and "private"
// close. A closed piece stays a named map object and is closed both ways whatever its one-way tag says.
TEST(Osm2base, AccessTagsCloseAPieceToMotorVehicles) {
  // The access tags are added to an otherwise ordinary residential street, so closed depends on
  // them alone.
  struct Case {
    Tags access;
    bool closed;
  };
  // For example access=no with motor_vehicle=yes stays open, because motor_vehicle is the more
  // specific of the two and decides. With motor_vehicle=no and motorcar=private the deciding
  // motorcar tag closes as well. In the last two cases a one-way tag is present and must not show
  // through the closed direction.
  const Case cases[] = {
      {{}, false},
      {{{"access", "no"}}, true},
      {{{"access", "private"}}, true},
      {{{"access", "destination"}}, false},
      {{{"vehicle", "no"}}, true},
      {{{"motor_vehicle", "private"}}, true},
      {{{"motorcar", "no"}}, true},
      {{{"access", "no"}, {"motor_vehicle", "yes"}}, false},
      {{{"access", "private"}, {"vehicle", "destination"}}, false},
      {{{"vehicle", "no"}, {"motorcar", "yes"}}, false},
      {{{"motor_vehicle", "no"}, {"motorcar", "private"}}, true},
      {{{"access", "yes"}, {"motorcar", "no"}}, true},
      {{{"access", "no"}, {"oneway", "yes"}}, true},
      {{{"motor_vehicle", "no"}, {"oneway", "-1"}}, true},
  };
  for (const Case& c : cases) {
    std::string what;
    // Builds a label such as "access=no motor_vehicle=yes " for the trace. It stays empty for the
    // first case, which has no access tags.
    for (const auto& [key, value] : c.access) what += key + "=" + value + " ";
    SCOPED_TRACE(what);
    Tags tags = {{"highway", "residential"}, {"name", "Werkweg"}};
    tags.insert(tags.end(), c.access.begin(), c.access.end());
    OsmText osm;
    osm.Way({osm.Node(1000000, 5000000), osm.Node(1000100, 5000000)}, tags);
    const Imported imported = Import(osm.Text());
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<const TownObject*> streets = Streets(imported.content);
    ASSERT_EQ(streets.size(), 1u);
    // Closed is a value of the same two-bit field that holds the one-way direction, so a piece
    // cannot be closed and one way at once.
    const uint32_t direction = streets[0]->object.object_word & 3;
    if (c.closed) {
      EXPECT_EQ(direction, basemap::kClosedToMotorVehicles);
    } else {
      // Only asks that an open piece is not closed; which direction it has is the business of the
      // test of the one-way tags.
      EXPECT_NE(direction, basemap::kClosedToMotorVehicles);
    }
    // The counter has to agree with the object in both directions: one for a closed piece, and
    // zero for an open one so that nothing is counted by accident.
    EXPECT_EQ(imported.counts.closed_pieces, c.closed ? 1u : 0u);
    // A closed road still carries its name, since it stays on the map and can be searched for. The
    // assertion protects the names[0] below.
    ASSERT_FALSE(streets[0]->object.names.empty());
    EXPECT_EQ(streets[0]->object.names[0].text, "Werkweg");
  }
}

// A motorway_link keeps the motorway class only when each of its ends meets a motorway, directly or over other
// links; otherwise it becomes a main road, still a one-way slip road.
TEST(Osm2base, MotorwayLinksKeepTheMotorwayClassOnlyBetweenTwoMotorways) {
  // The ends are keys into the table of named nodes built for each case, and code is the road
  // class this link must have after the import. Links are drawn from `from` to `to`, so their
  // order in a chain matters.
  struct Link {
    const char* from;
    const char* to;
    uint16_t code;
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
  };
  constexpr uint16_t kMotorway = basemap::kHighwayCode;
  constexpr uint16_t kMain = basemap::kMainRoadCode;
  // In the fork, A to f keeps its class because f leads on to motorway B over the second link,
  // even though another branch leaves f for the primary road. In the chain to P, the link that
  // starts at motorway A is demoted too, since nothing reachable from f is a motorway.
  const Case cases[] = {
      {"between two motorways", {{"A", "B", kMotorway}}},
      {"from a motorway to a primary road", {{"A", "P", kMain}}},
      {"from a primary road to a motorway", {{"P", "B", kMain}}},
      {"a chain of two links between motorways", {{"A", "f", kMotorway}, {"f", "B", kMotorway}}},
      {"a chain of two links to a primary road", {{"A", "f", kMain}, {"f", "P", kMain}}},
      {"a fork to a motorway and to a primary road",
       {{"A", "f", kMotorway}, {"f", "B", kMotorway}, {"f", "P", kMain}}},
      {"ending nowhere", {{"A", "x", kMain}}},
      {"leaving and rejoining one motorway", {{"A", "A2", kMotorway}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OsmText osm;
    // Node ids by the short names used in the cases. It is rebuilt with the text for every case,
    // because ids start again at 1 in each OsmText.
    std::map<std::string, int64_t> at;
    // Draws a road of three nodes from west to east and records its middle node, and its east end
    // if a name is given for it. Links attach to the middle, so they meet the road at an inner
    // node and not just at one of its ends.
    auto road = [&](const char* highway, int32_t x, int32_t y, const char* middle, const char* east) {
      const int64_t west_node = osm.Node(x, y), middle_node = osm.Node(x + 100, y), east_node = osm.Node(x + 200, y);
      at[middle] = middle_node;
      if (east != nullptr) at[east] = east_node;
      osm.Way({west_node, middle_node, east_node}, {{"highway", highway}});
    };
    // A is at x 1000100 and A2 at 1000200 on the same motorway, which gives the case of leaving
    // and rejoining one road. B lies on a second motorway 400 units north, P on a primary road
    // further east. All of them are drawn in every case, whether or not a link uses them.
    road("motorway", 1000000, 5000000, "A", "A2");
    road("motorway", 1000000, 5000400, "B", nullptr);
    road("primary", 1000400, 5000000, "P", nullptr);
    // f joins links to one another, while x belongs to no road at all. A link to x therefore has
    // an end that meets nothing, which counts the same as meeting an ordinary road: it is demoted.
    at["f"] = osm.Node(1000100, 5000200);
    at["x"] = osm.Node(1000300, 5000200);
    size_t expected_demoted = 0;
    for (size_t i = 0; i < c.links.size(); ++i) {
      // The name "L0", "L1" and so on is how a link is found again among all the pieces after the
      // import. The lookup with at() throws on a node name that was not set up, so a typing error
      // in a case does not quietly become node 0.
      osm.Way({at.at(c.links[i].from), at.at(c.links[i].to)},
              {{"highway", "motorway_link"}, {"name", "L" + std::to_string(i)}});
      // Adds one for each link expected to lose its class; the fork case gives 1, the chain to the
      // primary road 2.
      expected_demoted += c.links[i].code == kMain;
    }
    const Imported imported = Import(osm.Text());
    ASSERT_TRUE(imported.ok) << imported.error;
    for (size_t i = 0; i < c.links.size(); ++i) {
      const TownObject* link = nullptr;
      for (const TownObject* street : Streets(imported.content)) {
        if (!street->object.names.empty() && street->object.names[0].text == "L" + std::to_string(i)) link = street;
      }
      // Asserted because the pointer is used right below. The link index is in the message, as the
      // trace names only the case.
      ASSERT_NE(link, nullptr) << "link " << i;
      EXPECT_EQ(link->object.code, c.links[i].code) << c.links[i].from << " to " << c.links[i].to;
      // A demoted link must also move to the drawing layer of its new class; a main road left on
      // the motorway layer would be drawn at the wrong height.
      EXPECT_EQ(link->object.type_byte, basemap::RoadLayer(c.links[i].code));
      // Demotion changes the class alone. The links carry no oneway tag, so the forward direction
      // comes from motorway_link itself and must survive together with the slip-road mark.
      EXPECT_EQ(link->object.object_word & 3, basemap::kOneWayForward);
      EXPECT_EQ(link->street_attributes, basemap::kSlipRoad);
    }
    EXPECT_EQ(imported.counts.demoted_links, expected_demoted);
  }
}

// Each highway value becomes the name of its own road, so the result can be looked up by that
// value. An expected code of 0 stands for a way that must not appear among the streets at all.
TEST(Osm2base, RoadClassesFollowTheHighwayAndPathsAreLeftOut) {
  OsmText osm;
  const std::pair<const char*, uint16_t> classes[] = {{"motorway", basemap::kHighwayCode},
                                                      {"primary", basemap::kMainRoadCode},
                                                      {"tertiary", basemap::kMajorRoadCode},
                                                      {"unclassified", basemap::kStreetCode},
                                                      {"living_street", basemap::kResidentialCode},
                                                      {"footway", 0},
                                                      {"track", 0}};
  int32_t y = 5000000;
  for (const auto& [highway, code] : classes) {
    // Every road gets two nodes of its own on a separate latitude, so no two of them meet and each
    // stays one piece.
    osm.Way({osm.Node(1000000, y), osm.Node(1000100, y)}, {{"highway", highway}, {"name", highway}});
    y += 100;
  }
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::map<std::string, uint16_t> seen;
  for (const TownObject* street : Streets(imported.content))
    seen[street->object.names.at(0).text] = street->object.code;
  for (const auto& [highway, code] : classes) {
    if (code == 0) {
      // Uses count and not the index operator, which would add the key and make the road look
      // present.
      EXPECT_EQ(seen.count(highway), 0u) << highway;
    } else {
      // A road that did not come through reads as 0 here, because the index operator adds a zero
      // entry. No expected code in this branch is 0, so the comparison still fails as it should.
      EXPECT_EQ(seen[highway], code) << highway;
    }
  }
}

// Splitting goes by node identity: a piece ends where another road uses the same node, also when
// that other road merely starts or ends there. Points that belong to one road alone stay inside a
// piece.
TEST(Osm2base, WaysSplitAtSharedNodesOnly) {
  // A west-east street of four nodes, a north-south street crossing it at its second node, and a lane ending on
  // its third node: three pieces of the first street, two of the crossing one, one of the lane.
  OsmText osm;
  const int64_t a = osm.Node(1000000, 5000000), b = osm.Node(1000100, 5000000), c = osm.Node(1000200, 5000010),
                d = osm.Node(1000300, 5000000);
  const int64_t n = osm.Node(1000100, 5000100), s = osm.Node(1000100, 4999900);
  const int64_t lane_end = osm.Node(1000200, 4999900);
  // Shares b with the crossing street and c with the lane, which gives the pieces a to b, b to c
  // and c to d.
  osm.Way({a, b, c, d}, {{"highway", "residential"}, {"name", "Lindenweg"}});
  osm.Way({n, b, s}, {{"highway", "residential"}, {"name", "Birkenweg"}});
  osm.Way({lane_end, c}, {{"highway", "service"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::vector<std::vector<IntPoint>> pieces;
  for (const TownObject* street : Streets(imported.content)) pieces.push_back(street->object.points);
  // Pieces are expected in the order of the ways, and within a way in the direction it was drawn.
  // The comparison covers that order too, so a change to how pieces are emitted shows up here even
  // when the geometry is right.
  const std::vector<std::vector<IntPoint>> expected = {
      {{1000000, 5000000}, {1000100, 5000000}}, {{1000100, 5000000}, {1000200, 5000010}},
      {{1000200, 5000010}, {1000300, 5000000}}, {{1000100, 5000100}, {1000100, 5000000}},
      {{1000100, 5000000}, {1000100, 4999900}}, {{1000200, 4999900}, {1000200, 5000010}}};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(imported.counts.streets, 6u);
  // Three pieces of Lindenweg and two of Birkenweg. The lane has no name and makes up the
  // difference to the six streets.
  EXPECT_EQ(imported.counts.named_streets, 5u);
}

// A ring is a way whose first and last reference are the same node. That repeated node must not
// count as a junction by itself, or a roundabout without exits would be torn apart at an arbitrary
// point.
TEST(Osm2base, ClosedRoundaboutIsOnePieceAndItsExitsSplitIt) {
  OsmText osm;
  std::vector<int64_t> ring = {osm.Node(1000000, 5000000), osm.Node(1000050, 5000000), osm.Node(1000050, 5000050),
                               osm.Node(1000000, 5000050)};
  // Repeats the id of the first node and does not create a second node at the same place, since a
  // ring is recognised by its reference.
  ring.push_back(ring.front());
  osm.Way(ring, {{"highway", "primary"}, {"junction", "roundabout"}});
  {
    // Imports what has been written so far. Text() is const and leaves the builder as it was, so
    // the exits can be added afterwards and the whole text imported a second time.
    const Imported alone = Import(osm.Text());
    ASSERT_TRUE(alone.ok) << alone.error;
    const std::vector<const TownObject*> streets = Streets(alone.content);
    ASSERT_EQ(streets.size(), 1u);
    // Four corners and the repeated first one.
    EXPECT_EQ(streets[0]->object.points.size(), 5u);
    EXPECT_EQ(streets[0]->object.points.front(), streets[0]->object.points.back());
    EXPECT_EQ(streets[0]->street_attributes, basemap::kRoundabout);
  }
  // Two exits cut the ring at their nodes: two pieces, both roundabout, both one way.
  osm.Way({ring[1], osm.Node(1000100, 4999950)}, {{"highway", "primary"}});
  // Leaves the ring at its fourth node. The other exit leaves at the second, so the cuts fall on
  // opposite corners.
  osm.Way({ring[3], osm.Node(999950, 5000100)}, {{"highway", "primary"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  size_t roundabout_pieces = 0;
  for (const TownObject* street : Streets(imported.content)) {
    // Passes over the two exits, which are ordinary primary roads without the roundabout
    // attribute.
    if (!(street->street_attributes & basemap::kRoundabout)) continue;
    ++roundabout_pieces;
    EXPECT_EQ(street->object.object_word & 3, basemap::kOneWayForward);
    // The pieces are nodes 1, 2, 3 and nodes 3, 0, 1, counted from zero. The second one runs
    // through the point where the ring was closed; if the converter cut there as well, there would
    // be three pieces, two of them with only two points.
    EXPECT_EQ(street->object.points.size(), 3u);
  }
  EXPECT_EQ(roundabout_pieces, 2u);
}

// The order of the names matters because readers take the first as the main name: name with the
// road number behind a slash, then the alternative names, then the names by language. Each entry
// carries a language code next to its text.
TEST(Osm2base, NamesComeInOrderWithAlternativesAndRoadNumber) {
  OsmText osm;
  osm.Way({osm.Node(1000000, 5000000), osm.Node(1000100, 5000000)},
          {{"highway", "secondary"},
           {"name", "Bayreuther Straße"},
           {"ref", "B 2"},
           {"alt_name", "Alte Poststraße; Hohe Straße"},
           {"name:de", "Bayreuther Straße"},
           {"name:en", "Bayreuth Road"}});
  osm.Way({osm.Node(1000000, 5000100), osm.Node(1000100, 5000100)}, {{"highway", "primary"}, {"ref", "B 22"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::vector<const TownObject*> streets = Streets(imported.content);
  ASSERT_EQ(streets.size(), 2u);
  // The alt_name value splits at the semicolon and the space after it is dropped, giving two
  // entries. The name:de entry is kept although it repeats the main name, and it comes without the
  // road number. Texts are compared in code page 1252, the encoding of the map, so the accented
  // ones are converted first.
  const std::vector<std::pair<std::string, uint8_t>> expected = {
      {platform::Utf8ToCp1252("Bayreuther Straße/B 2"), basemap::kGermanLanguage},
      {platform::Utf8ToCp1252("Alte Poststraße"), basemap::kGermanLanguage},
      {platform::Utf8ToCp1252("Hohe Straße"), basemap::kGermanLanguage},
      {platform::Utf8ToCp1252("Bayreuther Straße"), basemap::kGermanLanguage},
      {"Bayreuth Road", basemap::kEnglishLanguage}};
  std::vector<std::pair<std::string, uint8_t>> names;
  // Copies text and code into pairs, which gives the test a plain comparison and a readable
  // message when it fails.
  for (const NameEntry& entry : streets[0]->object.names) names.emplace_back(entry.text, entry.code);
  EXPECT_EQ(names, expected);
  // A road with only a number keeps it after the slash, where the map display reads the text of its number box.
  ASSERT_EQ(streets[1]->object.names.size(), 1u);
  EXPECT_EQ(streets[1]->object.names[0].text, "/B 22");
}

// An address goes to the nearest piece among those whose name matches its addr:street, and its
// side follows from where it lies relative to the direction of the piece. Both pieces run east, so
// points with a larger y are on the left.
TEST(Osm2base, HouseNumbersLandOnTheNearestPieceOfTheirStreetAndSide) {
  // Hauptstraße runs east in two pieces (split by a side street); numbers north of it are on its left (side 1).
  // A closer street of another name does not take them; a Hauptstraße address far away stays unplaced.
  OsmText osm;
  const int64_t west = osm.Node(1000000, 5000000), middle = osm.Node(1000200, 5000000),
                east = osm.Node(1000400, 5000000);
  // The middle node is shared with Kirchweg, which is what cuts the street into a west piece from
  // x 1000000 and an east piece from x 1000200.
  osm.Way({west, middle, east}, {{"highway", "residential"}, {"name", "Hauptstraße"}});
  osm.Way({middle, osm.Node(1000200, 5000200)}, {{"highway", "residential"}, {"name", "Kirchweg"}});
  // Runs 30 units north of the main street. The address 7 at y 5000020 is 10 units from this road
  // and 20 from Hauptstraße, so choosing by distance alone would put it here.
  osm.Way({osm.Node(1000000, 5000030), osm.Node(1000190, 5000030)}, {{"highway", "service"}, {"name", "Hof"}});
  // Every address made here carries the same postal code, which the pieces are expected to take
  // over below. The street can be replaced for the one address that names a road the data does not
  // have.
  auto address = [&osm](double x, double y, const char* number, const char* street = "Hauptstraße") {
    osm.Node(x, y, {{"addr:housenumber", number}, {"addr:street", street}, {"addr:postcode", "95463"}});
  };
  address(1000150, 5000020, "7");   // west piece, north
  address(1000050, 5000020, "1");   // west piece, north, nearer the start
  address(1000100, 5000040, "3a");  // west piece, north
  address(1000060, 4999980, "2");   // west piece, south
  address(1000300, 4999980, "10-14");  // east piece, south
  address(1000300, 5020000, "99");  // two kilometres off
  address(1000300, 5000020, "5", "Unbekannte Gasse");
  // A building outline with an address counts at its middle: east piece, north.
  osm.Way({osm.Node(1000340, 5000010), osm.Node(1000360, 5000010), osm.Node(1000360, 5000030),
           osm.Node(1000340, 5000030), osm.Node(1000340, 5000010)},
          {{"building", "yes"}, {"addr:housenumber", "9"}, {"addr:street", "Hauptstraße"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  // Keyed by the x of a piece's first point, the simplest way to tell two pieces of the same name
  // apart. It works because the way is drawn from west to east.
  std::map<int32_t, SourceHouseNumbers> by_start;
  for (const TownObject* street : Streets(imported.content)) {
    // The street has no road number, so its first name is the bare text without a slash. The at(0)
    // would throw for an unnamed piece; every road in this test has a name.
    if (street->object.names.at(0).text != platform::Utf8ToCp1252("Hauptstraße")) continue;
    // Asserted before the optional is dereferenced on the next line. Both pieces have addresses,
    // so both must have house numbers.
    ASSERT_TRUE(street->object.house_numbers.has_value());
    by_start[street->object.points.front().x] = *street->object.house_numbers;
    EXPECT_EQ(street->object.postal_code, "95463");
  }
  ASSERT_EQ(by_start.size(), 2u);
  const SourceHouseNumbers& west_numbers = by_start[1000000];
  // The addresses were written in the order 7, 1, 3a and come out as the two ends of the side,
  // lowest first. 3a lies between them and leaves the ends unchanged.
  EXPECT_EQ(west_numbers.side1, (std::vector<uint32_t>{1, 7}));
  EXPECT_EQ(west_numbers.side1_code, basemap::kOddSide);
  EXPECT_EQ(west_numbers.side2, (std::vector<uint32_t>{2}));
  EXPECT_EQ(west_numbers.side2_code, basemap::kEvenSide);
  const SourceHouseNumbers& east_numbers = by_start[1000200];
  // The building has no node with an address. Its outline spans x 1000340 to 1000360 and y 5000010
  // to 5000030, so its middle is at 1000350, 5000020, north of the east piece.
  EXPECT_EQ(east_numbers.side1, (std::vector<uint32_t>{9}));
  // The single address "10-14" yields both ends of its range.
  EXPECT_EQ(east_numbers.side2, (std::vector<uint32_t>{10, 14}));
  // Six addresses were placed, 7, 1, 3a, 2, 10-14 and 9, but seven numbers are counted: the
  // counter goes by house numbers and not by address objects, and the range contributes more than
  // one.
  EXPECT_EQ(imported.counts.house_numbers, 7u);
  // Number 99, which is out of reach of its street, and number 5, whose street does not exist.
  // Neither falls back to the closest road of another name.
  EXPECT_EQ(imported.counts.unplaced_addresses, 2u);
}

// Follows area, country and postal code from the boundaries down to the places and the street. An
// object belongs to the smallest area around it, while its country comes from the national
// boundary further up.
TEST(Osm2base, AreasContainTheirPlacesAndStreets) {
  // A country with two municipalities; the western one carries a postal code. The village and the street in it
  // belong to the smallest area around them; the municipalities are towns of the country.
  OsmText osm;
  osm.Boundary({{1000000, 5000000}, {1002000, 5000000}, {1002000, 5001000}, {1000000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Österreich"},
                {"name:en", "Austria"}, {"ISO3166-1", "AT"}});
  // Drawn clockwise, north first, unlike the other two boundaries. The check on the area object at
  // the end needs this to show that the drawing direction is evened out.
  osm.Boundary({{1000000, 5000000}, {1000000, 5001000}, {1001000, 5001000}, {1001000, 5000000}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Westdorf"}, {"postal_code", "6020"}});
  osm.Boundary({{1001000, 5000000}, {1002000, 5000000}, {1002000, 5001000}, {1001000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Ostdorf"}});
  osm.Node(1000500, 5000500, {{"place", "village"}, {"name", "Westdorf"}});
  // The eastern municipality has no postal code of its own, so this place can get one only from
  // its own address tag.
  osm.Node(1001500, 5000500, {{"place", "town"}, {"name", "Ostdorf"}, {"addr:postcode", "6030"}});
  // East of the country's edge at x 1002000, so it has neither an area nor a country boundary
  // around it.
  osm.Node(1003500, 5000500, {{"place", "hamlet"}, {"name", "Draußen"}});
  osm.Way({osm.Node(1000400, 5000400), osm.Node(1000600, 5000400)}, {{"highway", "residential"}, {"name", "Dorfweg"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  const TownModel::Content& content = imported.content;
  // The two municipalities and the country. Because a national boundary is in the data, no area is
  // made up for the default country, although one hamlet ends up in it.
  ASSERT_EQ(content.areas.size(), 3u);
  std::map<std::string, MemorySource::Area> areas;
  // Names are unique among these areas, so they can serve as keys. The ids are given out by the
  // converter, and the checks compare them only with each other.
  for (const MemorySource::Area& area : content.areas) areas[area.name] = area;
  const std::string austria = platform::Utf8ToCp1252("Österreich");
  EXPECT_EQ(areas[austria].parent, -1);
  EXPECT_EQ(areas[austria].level, basemap::kCountryAreaLevel);
  EXPECT_EQ(areas["Westdorf"].parent, areas[austria].id);
  EXPECT_EQ(areas["Westdorf"].level, basemap::kTownAreaLevel);
  EXPECT_EQ(areas["Ostdorf"].parent, areas[austria].id);

  // Points into content, which the reference above keeps tied to the imported value for the whole
  // test.
  std::map<std::string, const MemorySource::Object*> places;
  for (const TownObject* place : ObjectsOfCode(content, basemap::kTownCode))
    places[place->object.names[0].text] = &place->object;
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places["Westdorf"]->area_id, areas["Westdorf"].id);
  // The place has no postal code itself and takes the 6020 of the municipality around it.
  EXPECT_EQ(places["Westdorf"]->postal_code, "6020");
  EXPECT_EQ(places["Westdorf"]->country, 4);
  // The flags word of a place has a meaning of its own: here it records that an area belongs to
  // the place, where a road keeps its direction in the same word.
  EXPECT_EQ(places["Westdorf"]->object_word, basemap::kPlaceHasArea);
  EXPECT_EQ(places["Ostdorf"]->area_id, areas["Ostdorf"].id);
  EXPECT_EQ(places["Ostdorf"]->postal_code, "6030");
  const std::string outside = platform::Utf8ToCp1252("Draußen");
  EXPECT_EQ(places[outside]->area_id, -1);
  // Outside every boundary and without a country tag, so the import option's default decides.
  EXPECT_EQ(places[outside]->country, 17);  // the default country
  const std::vector<const TownObject*> streets = Streets(content);
  ASSERT_EQ(streets.size(), 1u);
  EXPECT_EQ(streets[0]->object.area_id, areas["Westdorf"].id);
  EXPECT_EQ(streets[0]->object.postal_code, "6020");

  // Area objects: counter-clockwise from the south-west corner, whatever the way's direction.
  const std::vector<const TownObject*> districts = ObjectsOfCode(content, basemap::kDistrictAreaCode);
  ASSERT_EQ(districts.size(), 2u);
  for (const TownObject* district : districts) {
    if (district->object.names[0].text != "Westdorf") continue;
    // Four points: the closing corner is not repeated in an area object, unlike in the closed way
    // it came from.
    EXPECT_EQ(district->object.points, (std::vector<IntPoint>{{1000000, 5000000}, {1001000, 5000000},
                                                             {1001000, 5001000}, {1000000, 5001000}}));
    EXPECT_EQ(district->object.postal_code, "6020");
  }
  // Postal codes: one from the boundary, one from an address.
  std::vector<std::string> codes;
  for (const basemap::TownPlace& place : content.places) codes.push_back(place.postal_code);
  EXPECT_EQ(codes, (std::vector<std::string>{"6020", "6030"}));
  std::vector<uint16_t> countries;
  for (const MemorySource::Country& country : content.countries) countries.push_back(country.code);
  // The table lists countries in use. 4 comes from the boundary, 17 is there because of the one
  // hamlet that fell to the default.
  EXPECT_EQ(countries, (std::vector<uint16_t>{4, 17}));
}

// The level of an area comes from its admin_level, with de:place able to override it. The parent
// is then the nearest enclosing area of a strictly higher level, so leaving one boundary out must
// not break the chain beneath it.
TEST(Osm2base, AdminLevelsBecomeTheMapsAreaLevels) {
  // Nested boundaries, each 200 units inside the one before it, and beside them a county-free city: the map's
  // levels (district 1, town 2, county 3, state 8, country 10) with each area below the nearest one that stands
  // higher; a grouping of municipalities (admin level 7) has no place in that tree and is left out.
  struct Case {
    const char* name;
    const char* admin_level;
    const char* place;  // de:place of the boundary, or empty
    // The expected map level; 0 marks a boundary that must be left out altogether.
    int32_t level;
    const char* parent;  // empty: none
  };
  // Each row lies inside the one before. The municipality's parent is the Landkreis, two rows up,
  // because the Gemeindeverband between them does not become an area. The Bezirk takes the level
  // just below the state's, which puts it between state and county.
  const Case cases[] = {
      {"Land", "2", "", basemap::kCountryAreaLevel, ""},
      {"Bundesland", "4", "", basemap::kStateAreaLevel, "Land"},
      {"Bezirk", "5", "", basemap::kStateAreaLevel - 1, "Bundesland"},
      {"Landkreis", "6", "county", basemap::kCountyAreaLevel, "Bezirk"},
      {"Gemeindeverband", "7", "", 0, ""},
      {"Gemeinde", "8", "", basemap::kTownAreaLevel, "Landkreis"},
      {"Ortsteil", "10", "", basemap::kDistrictAreaLevel, "Gemeinde"},
  };
  OsmText osm;
  // Grows by 200 units per boundary on all sides. The fourth, Landkreis, therefore has an inset of
  // 600 and reaches from x 1000600 to 1003400, well inside the third.
  double inset = 0;
  for (const Case& c : cases) {
    Tags tags = {{"boundary", "administrative"}, {"admin_level", c.admin_level}, {"name", c.name}};
    // An empty string means that the tag is not written at all, which is different from writing it
    // with an empty value.
    if (*c.place != '\0') tags.push_back({"de:place", c.place});
    // The country reaches further east, round the city.
    const double east = inset == 0 ? 1008000 : 1004000 - inset;
    osm.Boundary({{1000000 + inset, 5000000 + inset}, {east, 5000000 + inset}, {east, 5004000 - inset},
                  {1000000 + inset, 5004000 - inset}},
                 tags);
    inset += 200;
  }
  // The city inside the country only, and a municipality inside the city.
  osm.Boundary({{1005000, 5000000}, {1006000, 5000000}, {1006000, 5001000}, {1005000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "6"}, {"name", "Stadt"}, {"de:place", "city"}});
  osm.Boundary({{1005100, 5000100}, {1005900, 5000100}, {1005900, 5000900}, {1005100, 5000900}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Stadtgemeinde"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::map<std::string, MemorySource::Area> areas;
  // From id back to name, so that parents can be compared by name and the ids stay out of the
  // expectations.
  std::map<int32_t, std::string> names;
  for (const MemorySource::Area& area : imported.content.areas) {
    areas[area.name] = area;
    names[area.id] = area.name;
  }
  // A parent of -1 is not a key of the table, so a top-level area answers with an empty string,
  // matching the empty parent in the cases. Call it only for an area that exists: the index
  // operator would otherwise add an empty one and spoil the size check at the end.
  auto parent_of = [&](const std::string& name) {
    const auto parent = names.find(areas[name].parent);
    return parent == names.end() ? std::string() : parent->second;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.level == 0) {
      EXPECT_EQ(areas.count(c.name), 0u);
      continue;
    }
    ASSERT_EQ(areas.count(c.name), 1u);
    EXPECT_EQ(areas[c.name].level, c.level);
    EXPECT_EQ(parent_of(c.name), c.parent);
  }
  // Its admin_level is 6, the same as the Landkreis, yet de:place=city makes it a town.
  EXPECT_EQ(areas["Stadt"].level, basemap::kTownAreaLevel);
  EXPECT_EQ(parent_of("Stadt"), "Land");
  EXPECT_EQ(areas["Stadtgemeinde"].level, basemap::kTownAreaLevel);
  // Lies inside Stadt, but both are at town level. A parent has to stand higher, so the country is
  // the next one up.
  EXPECT_EQ(parent_of("Stadtgemeinde"), "Land");
  // Six of the seven nested boundaries plus the city and its municipality. This also catches an
  // area that no other check names.
  EXPECT_EQ(areas.size(), 8u);
}

// The handheld asks the map for a country's name with its own language number (NavServer.ini Language: 1 English,
// 2 German, 3 French, 6 Dutch): the map answers in that language, and with the country's own name in a language it
// has no name in.
TEST(Osm2base, CountryNamesAnswerTheProgramsLanguageNumbers) {
  OsmText osm;
  osm.Boundary({{1000000, 5000000}, {1001000, 5000000}, {1001000, 5001000}, {1000000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Deutschland"},
                {"name:en", "Germany"}, {"ISO3166-1", "DE"}});
  osm.Boundary({{1001000, 5000000}, {1002000, 5000000}, {1002000, 5001000}, {1001000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Österreich"},
                {"name:en", "Austria"}, {"ISO3166-1", "AT"}});
  osm.Node(1000500, 5000500, {{"place", "village"}, {"name", "Westdorf"}});
  osm.Node(1001500, 5000500, {{"place", "village"}, {"name", "Ostdorf"}});
  // Crosses the border at x 1001000, so the map has a road touching both countries.
  osm.Way({osm.Node(1000400, 5000400), osm.Node(1001600, 5000400)}, {{"highway", "residential"}, {"name", "Grenzweg"}});
  ImportOptions options;
  options.levels = 1;
  const Imported imported = Import(osm.Text(), options);
  ASSERT_TRUE(imported.ok) << imported.error;
  basemap::TownParameters parameters;
  // The same number of levels as in the import options: objects were assigned to levels by the
  // converter, and the model is built on that assignment.
  parameters.levels = 1;
  const TownModel model(parameters, imported.content);
  // Declared before the engine, so it is destroyed after it. The engine reads the map from files
  // in this folder.
  platform::testing::TempFolder folder("osm2base_countries");
  basemap::BaseMapResult result;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path(), result, &error)) << error;
  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(result.level_list, true));

  const std::string austria = platform::Utf8ToCp1252("Österreich");
  // Country 17 has names in languages 1 and 2 here, so language 3 must fall back to the country's
  // own name; for country 4 the same is tried with language 6.
  const struct {
    int country;
    int language;
    std::string name;
  } cases[] = {{17, 1, "Germany"}, {17, 2, "Deutschland"}, {17, 3, "Deutschland"},
               {4, 1, "Austria"},  {4, 2, austria},        {4, 6, austria}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + " in language " + std::to_string(c.language));
    std::string name, own_name;
    ASSERT_TRUE(engine.GetCountryTexts(c.country, c.language, name, own_name));
    EXPECT_EQ(name, c.name);
    // The own name comes back with every request and does not depend on the language asked for.
    EXPECT_EQ(own_name, c.country == 17 ? "Deutschland" : austria);
  }
}

// Three countries: one of the converter's table, one outside it whose name:en reads like its name, one without a
// name:en. Each gets a code the engine lists (1 to 50), and a name in each program language, so that the
// handheld's country box offers all three whatever its language and a town of each is found in its country.
TEST(Osm2base, EveryCountryOfTheDataIsListedInEachProgramLanguage) {
  ImportOptions options;
  options.levels = 1;
  const Imported imported = Import(BorderCountriesAsOsm(), options);
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::string own_luxembourg = platform::Utf8ToCp1252("Lëtzebuerg");
  std::vector<std::string> countries;
  for (const MemorySource::Country& country : imported.content.countries) {
    std::string line = std::to_string(country.code) + " " + country.own_name;
    // One line per country: code, own name, then each language with its name. Compared as text,
    // one check covers the codes, the order and the names together.
    for (const auto& [language, name] : country.names) line += " " + std::to_string(language) + ":" + name;
    countries.push_back(line);
  }
  // Malta and Andorra are not in the converter's table and take the lowest free codes, while
  // Luxembourg keeps the 43 of the table. The list is in order of code, so the western country
  // comes last. Andorra has no English name in the data and is listed under its own name for
  // English too.
  EXPECT_EQ(countries, (std::vector<std::string>{"1 Malta 1:Malta 2:Malta", "2 Andorra 1:Andorra 2:Andorra",
                                                 "43 " + own_luxembourg + " 1:Luxembourg 2:Luxemburg"}));
  // A name:en equal to the name is still the object's English name.
  for (const TownObject* area : ObjectsOfCode(imported.content, basemap::kCountryAreaCode)) {
    // Code 1 is the one Malta was given in this import, so only its area object is looked at.
    if (area->object.country != 1) continue;
    std::vector<std::pair<std::string, uint8_t>> names;
    for (const NameEntry& entry : area->object.names) names.emplace_back(entry.text, entry.code);
    // Two entries with the same text differ in their language code. Dropping the second as a
    // duplicate would leave the object without an English name.
    EXPECT_EQ(names, (std::vector<std::pair<std::string, uint8_t>>{{"Malta", basemap::kGermanLanguage},
                                                                   {"Malta", basemap::kEnglishLanguage}}));
  }
  std::map<std::string, uint16_t> town_countries;
  for (const TownObject* place : ObjectsOfCode(imported.content, basemap::kTownCode))
    town_countries[place->object.names[0].text] = place->object.country;
  // Each town must carry the code its own country received in this import, also for the two
  // countries whose codes are not fixed by the table.
  EXPECT_EQ(town_countries, (std::map<std::string, uint16_t>{{"Wiltz", 43},
                                                             {"Vianden", 43},
                                                             {"Valletta", 1},
                                                             {"Mdina", 1},
                                                             {"Encamp", 2},
                                                             {"Ordino", 2}}));

  basemap::TownParameters parameters;
  parameters.levels = 1;
  const TownModel model(parameters, imported.content);
  platform::testing::TempFolder folder("osm2base_border");
  basemap::BaseMapResult result;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path(), result, &error)) << error;
  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(result.level_list, true));
  // The same three countries as seen through the engine, in order of code. Only Luxembourg differs
  // between the two languages asked for.
  EXPECT_EQ(engine.ListCountryTexts(basemap::kEnglishLanguage),
            (std::vector<std::string>{"Malta", "Andorra", "Luxembourg"}));
  EXPECT_EQ(engine.ListCountryTexts(basemap::kGermanLanguage),
            (std::vector<std::string>{"Malta", "Andorra", "Luxemburg"}));
  std::vector<std::string> found;
  // Searches by the beginning of the name within country 1, which is Malta here. The loop tests
  // the iterator itself first, since a search may hand back none.
  for (CityIteratorPtr cities = engine.FindCities("Vall", 1); cities && cities->IsValid(); cities->Next()) {
    if (const CityRecordPtr city = cities->Current()) found.push_back(city->Name());
  }
  EXPECT_EQ(found, (std::vector<std::string>{"Valletta"}));
}

// The engine lists codes 1 to 50: the countries the table does not know share the codes it leaves free, and one
// more is refused with a clear reason instead of a code no country box would show.
TEST(Osm2base, CountriesBeyondTheFreeCodesAreRefused) {
  // Gives 38 codes for countries outside the table. The test runs once with exactly that many and
  // once with one more, so both sides of the limit are covered. Adding a country to the
  // converter's table means changing this number and the "Land 38" expected below.
  const size_t free_codes = 50 - 12;  // the table's twelve countries keep their codes
  for (const size_t count : {free_codes, free_codes + 1}) {
    SCOPED_TRACE(count);
    OsmText osm;
    for (size_t i = 0; i < count; ++i) {
      // The countries lie side by side, each 1000 units wide and sharing an edge with the next.
      // The loop index moves them east, so no two overlap.
      const double x = 1000000 + 1000.0 * static_cast<double>(i);
      const std::string name = "Land " + std::to_string(i);
      // Carries no ISO code, so nothing ties it to an entry of the table and it has to take a free
      // code.
      osm.Boundary({{x, 5000000}, {x + 1000, 5000000}, {x + 1000, 5001000}, {x, 5001000}},
                   {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", name}});
      // A village in the middle of each country, named by the same index as the country around it.
      osm.Node(x + 500, 5000500, {{"place", "village"}, {"name", "Dorf " + std::to_string(i)}});
    }
    const Imported imported = Import(osm.Text());
    if (count == free_codes) {
      ASSERT_TRUE(imported.ok) << imported.error;
      std::set<uint16_t> codes;
      for (const MemorySource::Country& country : imported.content.countries) codes.insert(country.code);
      // A set drops duplicates, so its size equals the count only if no two countries share a
      // code. It also shows that no default country was added, since that would make one more.
      EXPECT_EQ(codes.size(), count);
      // The set is ordered and its last element is the highest code, which must still be one that
      // the engine lists.
      EXPECT_LE(*codes.rbegin(), 50);
    } else {
      EXPECT_FALSE(imported.ok);
      EXPECT_NE(imported.error.find("too many countries"), std::string::npos) << imported.error;
      // Counting starts at 0, so the thirty-ninth country, the first without a code, is "Land 38".
      // The message has to name the one that did not fit.
      EXPECT_NE(imported.error.find("Land 38"), std::string::npos) << imported.error;
    }
  }
}

// A town outside every country boundary takes the country its is_in:country_code or addr:country names (of the
// table, or of a boundary of the data), else the --country one; the counts say how many went which way. Inside a
// boundary the boundary decides.
TEST(Osm2base, TownsOutsideEveryCountryTakeTheirTaggedCountry) {
  OsmText osm;
  osm.Boundary({{1000000, 5000000}, {1001000, 5000000}, {1001000, 5001000}, {1000000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Österreich"}, {"ISO3166-1", "AT"}});
  osm.Boundary({{1003000, 5000000}, {1004000, 5000000}, {1004000, 5001000}, {1003000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Malta"}, {"ISO3166-1", "MT"}});
  struct Case {
    const char* name;
    double x;
    Tags tags;
    uint16_t country;
  };
  // The two boundaries end at x 1001000 and start again at x 1003000; the towns from 1002000 to
  // 1002400 lie in the gap between them. The lower-case "ch" must work like the upper-case form.
  // "XX" is neither in the table nor in the data, so that town ends up like the one without a tag.
  const Case cases[] = {
      {"Innen", 1000500, {{"is_in:country_code", "CH"}}, 4},  // inside Austria's boundary
      {"Zollhaus", 1002000, {{"is_in:country_code", "ch"}}, 41},
      {"Grenzdorf", 1002100, {{"addr:country", "AT"}}, 4},
      {"Hafen", 1002200, {{"addr:country", "MT"}}, 1},  // the code of Malta's boundary
      {"Irgendwo", 1002300, {{"is_in:country_code", "XX"}}, 17},
      {"Nirgendwo", 1002400, {}, 17},
  };
  for (const Case& c : cases) {
    Tags tags = {{"place", "village"}, {"name", c.name}};
    tags.insert(tags.end(), c.tags.begin(), c.tags.end());
    osm.Node(c.x, 5000500, tags);
  }
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::map<std::string, uint16_t> countries;
  for (const TownObject* place : ObjectsOfCode(imported.content, basemap::kTownCode))
    countries[place->object.names[0].text] = place->object.country;
  for (const Case& c : cases) EXPECT_EQ(countries[c.name], c.country) << c.name;
  // Zollhaus, Grenzdorf and Hafen. Innen has a country tag as well, but it is not counted because
  // its boundary decided.
  EXPECT_EQ(imported.counts.towns_country_from_tags, 3u);
  // Irgendwo, whose tag names no known country, and Nirgendwo, which has none.
  EXPECT_EQ(imported.counts.towns_in_default_country, 2u);
  std::set<uint16_t> written;
  for (const MemorySource::Country& country : imported.content.countries) written.insert(country.code);
  // 41 has no boundary in the data and is listed because a town's tag brought it in. 1 belongs to
  // Malta's boundary, which has no place inside it.
  EXPECT_EQ(written, (std::set<uint16_t>{1, 4, 17, 41}));
}

// A town in an area of its own takes the postal code most addresses on that area's streets carry, before its
// postal-code region's and its own addr:postcode.
TEST(Osm2base, TownsTakeThePostalCodeOfMostOfTheirAddresses) {
  OsmText osm;
  osm.Boundary({{1000000, 5000000}, {1001000, 5000000}, {1001000, 5001000}, {1000000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Bindlach"}});
  osm.Boundary({{1002000, 5000000}, {1003000, 5000000}, {1003000, 5001000}, {1002000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Heinersreuth"}});
  // Covers exactly the municipality of Heinersreuth. As a postal-code boundary it supplies a code
  // and is not one of the administrative areas.
  osm.Boundary({{1002000, 5000000}, {1003000, 5000000}, {1003000, 5001000}, {1002000, 5001000}},
               {{"boundary", "postal_code"}, {"postal_code", "95503"}});
  // The place's own code is a value that occurs nowhere else, so it is easy to see if it ever wins
  // over the addresses.
  osm.Node(1000500, 5000600, {{"place", "village"}, {"name", "Bindlach"}, {"addr:postcode", "99999"}});
  osm.Node(1002500, 5000600, {{"place", "village"}, {"name", "Heinersreuth"}});
  osm.Way({osm.Node(1000100, 5000500), osm.Node(1000900, 5000500)}, {{"highway", "residential"}, {"name", "Ring"}});
  osm.Way({osm.Node(1002100, 5000500), osm.Node(1002900, 5000500)}, {{"highway", "residential"}, {"name", "Au"}});
  // Two addresses against one, so the majority is 95463. The minority code is different from both
  // other sources, which keeps the possible mistakes distinguishable.
  const char* const bindlach_codes[] = {"95463", "95463", "95464"};
  for (size_t i = 0; i < std::size(bindlach_codes); ++i) {
    // The addresses stand at x 1000200, 1000300 and 1000400, 20 units north of the street Ring,
    // close enough to be placed on it. Their codes count through the street they belong to.
    osm.Node(1000200 + 100.0 * static_cast<double>(i), 5000520,
             {{"addr:housenumber", std::to_string(i + 1)}, {"addr:street", "Ring"}, {"addr:postcode", bindlach_codes[i]}});
  }
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::map<std::string, std::string> codes;
  for (const TownObject* place : ObjectsOfCode(imported.content, basemap::kTownCode))
    codes[place->object.names[0].text] = place->object.postal_code;
  // Heinersreuth has a street but no addresses and no code at its place node, so the surrounding
  // postal-code region decides.
  EXPECT_EQ(codes, (std::map<std::string, std::string>{{"Bindlach", "95463"}, {"Heinersreuth", "95503"}}));
}

// With cut_outlines an area outline reaching out of the extract's own bounds is cut to them, so that a boundary
// far beyond the extract does not widen the map's bounds; a road wholly outside stays whole. Without <bounds>, or
// without cut_outlines (the default, which keeps every object's id), nothing is cut.
TEST(Osm2base, AreaOutlinesAreCutToTheExtractsBounds) {
  struct Case {
    bool with_bounds;
    bool cut_outlines;
    bool cut;
  };
  // All four combinations of the two switches. Cutting needs both of them, which is why just the
  // first row expects it.
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                        Case{false, false, false}}) {
    SCOPED_TRACE(std::string(c.with_bounds ? "with <bounds>" : "without <bounds>") +
                 (c.cut_outlines ? ", cut_outlines" : ""));
    OsmText osm;
    if (c.with_bounds) osm.SetBounds(1000000, 5000000, 1001000, 5001000);
    // Reaches 10000 units beyond the western and southern edges of the extract and 9000 beyond the
    // other two, so all four of its corners are outside.
    osm.Boundary({{990000, 4990000}, {1010000, 4990000}, {1010000, 5010000}, {990000, 5010000}},
                 {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Österreich"}, {"ISO3166-1", "AT"}});
    // A lake across the extract's western edge, its south-west corner cut off by the box.
    std::vector<int64_t> lake = {osm.Node(999500, 5000200), osm.Node(1000500, 5000200), osm.Node(1000500, 5000800),
                                 osm.Node(999500, 5000800)};
    // The outline needs the same node at both ends to be taken as a closed area.
    lake.push_back(lake.front());
    osm.Way(lake, {{"natural", "water"}});
    osm.Way({osm.Node(1000200, 5000500), osm.Node(1000800, 5000500)}, {{"highway", "residential"}, {"name", "In"}});
    // Entirely east of the bounds. It shows that cutting applies to area outlines and not to
    // roads, and it decides the eastern edge of the map further down.
    osm.Way({osm.Node(1002000, 5000400), osm.Node(1002100, 5000600)}, {{"highway", "residential"}, {"name", "Aus"}});
    ImportOptions options;
    options.levels = 1;
    options.cut_outlines = c.cut_outlines;
    const Imported imported = Import(osm.Text(), options);
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<const TownObject*> country = ObjectsOfCode(imported.content, basemap::kCountryAreaCode);
    ASSERT_EQ(country.size(), 1u);
    const std::vector<const TownObject*> water = ObjectsOfCode(imported.content, basemap::kWaterCode);
    ASSERT_EQ(water.size(), 1u);
    if (c.cut) {
      // The outline encloses the whole extract, so what remains of it is the rectangle of the
      // bounds itself.
      EXPECT_EQ(country[0]->object.points, (std::vector<IntPoint>{{1000000, 5000000}, {1001000, 5000000},
                                                                 {1001000, 5001000}, {1000000, 5001000}}));
      // Only the western side moves, from x 999500 to x 1000000; the other edges of the lake were
      // already inside.
      EXPECT_EQ(water[0]->object.points, (std::vector<IntPoint>{{1000000, 5000200}, {1000500, 5000200},
                                                               {1000500, 5000800}, {1000000, 5000800}}));
    } else {
      // The first point is enough to tell the two outcomes apart: an uncut outline still begins at
      // its south-west corner far outside the bounds.
      EXPECT_EQ(country[0]->object.points.front(), (IntPoint{990000, 4990000}));
      EXPECT_EQ(water[0]->object.points.front(), (IntPoint{999500, 5000200}));
    }
    basemap::TownParameters parameters;
    parameters.levels = 1;
    const TownModel model(parameters, imported.content);
    platform::testing::TempFolder folder("osm2base_bounds");
    basemap::BaseMapResult result;
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path(), result, &error)) << error;
    // Each problem becomes a failure of its own with its description, so one run shows all of them
    // and not just the first.
    for (const OpenError& problem : basemap::CheckMap(result.maps_folder)) ADD_FAILURE() << problem.Describe();
    MapRetrievalEngine engine(FilePool::Create(4096));
    ASSERT_TRUE(engine.Open(result.level_list, true));
    const DegreeRect bounds = engine.GetBounds();
    // With cutting, the eastern edge is 10.021 degrees, from the road Aus that ends at x 1002100,
    // and the other edges are those of the extract. Without it the country's outline sets all
    // four, from 9.9 to 10.1 and from 49.9 to 50.1.
    const DegreeRect expected = c.cut ? DegreeRect{10.0f, 50.0f, 10.021f, 50.01f}
                                            : DegreeRect{9.9f, 49.9f, 10.1f, 50.1f};
    // The tolerance is two map units, which leaves room for the rounding of single-precision
    // degrees.
    EXPECT_NEAR(bounds.x1, expected.x1, 0.00002);
    EXPECT_NEAR(bounds.y1, expected.y1, 0.00002);
    EXPECT_NEAR(bounds.x2, expected.x2, 0.00002);
    EXPECT_NEAR(bounds.y2, expected.y2, 0.00002);
  }
}

// The layer is the type byte of the object. The test first makes sure that each type code sits on
// one layer, then that the layers rise strictly from areas through places to motorways.
TEST(Osm2base, PlacesLieAboveTheAreasAndBelowEveryRoad) {
  // The map display draws lower layers first and places each label as its object is drawn: place names must take
  // their room before the road labels do, and roads run over the place symbols.
  OsmText osm;
  osm.Boundary({{1000000, 5000000}, {1002000, 5000000}, {1002000, 5001000}, {1000000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Westdorf"}});
  // Draws a closed triangle. The first node is created beforehand because its id is needed twice,
  // at the start and at the end of the way.
  const auto closed = [&osm](double x, const Tags& tags) {
    const int64_t first = osm.Node(x, 5000100);
    osm.Way({first, osm.Node(x + 100, 5000100), osm.Node(x + 100, 5000200), first}, tags);
  };
  closed(1000100, {{"natural", "water"}});
  closed(1000300, {{"landuse", "forest"}});
  osm.Node(1000500, 5000500, {{"place", "village"}, {"name", "Westdorf"}});
  double y = 5000300;
  // One road for each of the five classes compared below, on its own latitude so that none of them
  // meet.
  for (const char* highway : {"motorway", "primary", "secondary", "unclassified", "residential"}) {
    osm.Way({osm.Node(1000400, y), osm.Node(1000600, y)}, {{"highway", highway}, {"name", highway}});
    y += 50;
  }
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::map<uint16_t, std::set<int>> layers;  // by type code
  // Collects layers for all objects of a type code, so a type spread over two layers is noticed.
  for (const TownObject& placed : imported.content.objects) layers[placed.object.code].insert(placed.object.type_byte);
  // From the lowest layer to the highest. A new object type with a place in the drawing order
  // belongs in this list, together with an object of that type in the text above.
  const std::vector<uint16_t> bottom_up = {basemap::kDistrictAreaCode, basemap::kForestCode,     basemap::kWaterCode,
                                           basemap::kTownCode,         basemap::kResidentialCode, basemap::kStreetCode,
                                           basemap::kMajorRoadCode,    basemap::kMainRoadCode,   basemap::kHighwayCode};
  // Exactly one layer per type. This has to hold before the next loop, which dereferences begin()
  // and must not meet an empty set.
  for (const uint16_t code : bottom_up) ASSERT_EQ(layers[code].size(), 1u) << code;
  for (size_t i = 1; i < bottom_up.size(); ++i) {
    // Strictly less: two types on the same layer would leave their drawing order open.
    EXPECT_LT(*layers[bottom_up[i - 1]].begin(), *layers[bottom_up[i]].begin()) << bottom_up[i];
  }
}

// Combines two repairs for data cut off at the edge of an extract. The open end of a boundary is
// closed with a straight line, and a municipality without a place node still gets a place to be
// searched for.
TEST(Osm2base, BoundariesCutByTheExtractAreClosedAndMunicipalitiesBecomePlaces) {
  // Three of the four sides of a municipality are in the data, drawn in three ways in mixed directions; the fourth
  // way is missing. Beside it a lake and a forest.
  OsmText osm;
  const int64_t sw = osm.Node(1000000, 5000000), se = osm.Node(1001000, 5000000), ne = osm.Node(1001000, 5001000),
                nw = osm.Node(1000000, 5001000);
  // The boundary's ways carry no tags of their own; the relation alone says what they are.
  const int64_t south = osm.Way({sw, se}, {});
  // Runs from north to south while the southern way arrives at its lower end, so the pieces fit
  // together only if a way may be used backwards.
  const int64_t east = osm.Way({ne, se}, {});
  const int64_t north = osm.Way({ne, nw}, {});
  // Way 4242 is not in the text. It stands for the western side, from the north-west corner down
  // to the south-west one.
  osm.Relation({{'w', south, "outer"}, {'w', east, "outer"}, {'w', north, "outer"}, {'w', 4242, "outer"}},
               {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Bindlach"}});
  std::vector<int64_t> lake = {osm.Node(1000100, 5000100), osm.Node(1000200, 5000100), osm.Node(1000200, 5000200)};
  lake.push_back(lake.front());
  osm.Way(lake, {{"natural", "water"}, {"name", "Weiher"}});
  std::vector<int64_t> wood = {osm.Node(1000500, 5000500), osm.Node(1000600, 5000500), osm.Node(1000600, 5000600),
                               osm.Node(1000500, 5000600)};
  wood.push_back(wood.front());
  osm.Way(wood, {{"landuse", "forest"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  const TownModel::Content& content = imported.content;
  // One boundary needed the straight line, and it is counted so that such guesses stay visible.
  EXPECT_EQ(imported.counts.boundaries_closed_across_gaps, 1u);
  const std::vector<const TownObject*> districts = ObjectsOfCode(content, basemap::kDistrictAreaCode);
  ASSERT_EQ(districts.size(), 1u);
  // The same rectangle as if the fourth way had been there, since the missing side is straight.
  EXPECT_EQ(districts[0]->object.points, (std::vector<IntPoint>{{1000000, 5000000}, {1001000, 5000000},
                                                               {1001000, 5001000}, {1000000, 5001000}}));
  const std::vector<const TownObject*> places = ObjectsOfCode(content, basemap::kTownCode);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0]->object.names[0].text, "Bindlach");
  // The middle of the rectangle: halfway between 1000000 and 1001000, and between 5000000 and
  // 5001000.
  EXPECT_EQ(places[0]->object.points[0], (IntPoint{1000500, 5000500}));
  EXPECT_EQ(places[0]->object.area_id, districts[0]->object.area_id);
  EXPECT_EQ(imported.counts.municipality_places, 1u);
  const std::vector<const TownObject*> water = ObjectsOfCode(content, basemap::kWaterCode);
  ASSERT_EQ(water.size(), 1u);
  EXPECT_EQ(water[0]->object.names.at(0).text, "Weiher");
  EXPECT_EQ(water[0]->object.area_id, districts[0]->object.area_id);
  EXPECT_EQ(ObjectsOfCode(content, basemap::kForestCode).size(), 1u);
  // Without any country boundary the default country stands around the data, above the municipality.
  ASSERT_EQ(content.areas.size(), 2u);
  // The default country comes first and has no parent; the municipality follows and points to it
  // by id. The order of the two matters to these checks.
  EXPECT_EQ(content.areas[0].parent, -1);
  EXPECT_EQ(content.areas[1].parent, content.areas[0].id);
  EXPECT_EQ(ObjectsOfCode(content, basemap::kCountryAreaCode).size(), 1u);
}

// A restriction names whole ways, but the map needs the pieces that meet at the via node. The
// converter therefore has to pick, among the pieces of each way, the one that touches the junction
// on the right side.
TEST(Osm2base, TurnRestrictionsNameTheirPieces) {
  OsmText osm;
  const int64_t west = osm.Node(1000000, 5000000), centre = osm.Node(1000100, 5000000),
                east = osm.Node(1000200, 5000000), north = osm.Node(1000100, 5000100);
  // Split at the centre by the side street, so "from" this way could mean either of two pieces.
  const int64_t main_road = osm.Way({west, centre, east}, {{"highway", "primary"}});
  const int64_t side = osm.Way({centre, north}, {{"highway", "residential"}});
  osm.Relation({{'w', main_road, "from"}, {'n', centre, "via"}, {'w', side, "to"}},
               {{"type", "restriction"}, {"restriction", "no_left_turn"}});
  // The tag is specific to motor cars, and its "only_" value makes the restriction an order where
  // the first one is a ban.
  osm.Relation({{'w', side, "from"}, {'n', centre, "via"}, {'w', main_road, "to"}},
               {{"type", "restriction"}, {"restriction:motorcar", "only_right_turn"}});
  // Way 999 does not exist. The restriction is counted as unresolved and left out, and the import
  // still succeeds.
  osm.Relation({{'w', side, "from"}, {'n', centre, "via"}, {'w', 999, "to"}},
               {{"type", "restriction"}, {"restriction", "no_u_turn"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  const TownModel::Content& content = imported.content;
  ASSERT_EQ(content.restrictions.size(), 2u);
  EXPECT_EQ(imported.counts.unresolved_restrictions, 1u);
  const basemap::TownRestriction& ban = content.restrictions[0];
  // from and to are indexes into content.objects, as the next checks use them.
  EXPECT_FALSE(ban.only);
  // From the main road's piece that ends at the junction (its western one) into the side street.
  EXPECT_EQ(content.objects[ban.from].object.points.front(), (IntPoint{1000000, 5000000}));
  EXPECT_EQ(content.objects[ban.to].object.points.back(), (IntPoint{1000100, 5000100}));
  // The via is a single node, so there are no pieces between from and to.
  EXPECT_TRUE(ban.via.empty());
  const basemap::TownRestriction& only = content.restrictions[1];
  EXPECT_TRUE(only.only);
  // Both restrictions use the side street, once as target and once as origin. It is a single
  // piece, so the two indexes must be equal.
  EXPECT_EQ(only.from, ban.to);
}

// A record has to fit into a block of 8192 bytes, so a very long way is cut although no other road
// meets it. The pieces must join without a gap or a lost point.
TEST(Osm2base, LongWaysAreCutSoThatEveryRecordFitsABlock) {
  OsmText osm;
  std::vector<int64_t> nodes;
  // Alternating far points: every delta needs three bytes.
  for (int i = 0; i < 3000; ++i) nodes.push_back(osm.Node(1000000 + 40 * i, i % 2 ? 5000000 : 5200000));
  // Uses the same nodes but is not imported as a road. Were it counted when looking for shared
  // nodes, the road below would be cut at every point and the test would say nothing about record
  // size.
  osm.Way(nodes, {{"highway", "track"}});
  osm.Way(nodes, {{"highway", "unclassified"}, {"name", "Lange Straße"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::vector<const TownObject*> streets = Streets(imported.content);
  // Makes sure that cutting really took place; with a single piece the loop below would prove
  // little.
  ASSERT_GT(streets.size(), 2u);
  // A way cut into n pieces has n - 1 cuts, and there are no junctions here that could add pieces.
  EXPECT_EQ(imported.counts.long_way_splits, streets.size() - 1);
  size_t points = 0;
  for (size_t i = 0; i < streets.size(); ++i) {
    const MemorySource::Object& object = streets[i]->object;
    // Encodes each piece with the engine's own record encoder, so the true size is checked and not
    // an estimate from the number of points.
    EXPECT_LE(EncodeObjectRecord(object.letter, object.points).size(), 8192u);
    if (i > 0) {
      EXPECT_EQ(streets[i - 1]->object.points.back(), object.points.front());
    }
    points += object.points.size();
  }
  // Each cut point is the end of one piece and the start of the next and is counted twice, so the
  // sum is 3000 plus one for each cut.
  EXPECT_EQ(points, 3000 + streets.size() - 1);
}

// A signed 24-bit value ends at 8388607, which is 83.88607 degrees, so the third node at 8400000
// does not fit while its neighbours at 8300000 do. The way is not bridged across the lost node:
// two points remain on each side of it and form two separate pieces.
TEST(Osm2base, NodesOutsideTheMapRangeCutTheirWay) {
  // 84 degrees north is beyond the 24-bit coordinates (about 83.9 degrees).
  OsmText osm;
  osm.Way({osm.Node(1000000, 8300000), osm.Node(1000100, 8300000), osm.Node(1000200, 8400000),
           osm.Node(1000300, 8300000), osm.Node(1000400, 8300000)},
          {{"highway", "residential"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  EXPECT_EQ(imported.counts.nodes_outside_range, 1u);
  const std::vector<const TownObject*> streets = Streets(imported.content);
  ASSERT_EQ(streets.size(), 2u);
  for (const TownObject* street : streets) {
    for (const IntPoint& p : street->object.points) EXPECT_LE(p.y, object_record::kMaxCoordinate);
  }
}

// Ways keep one entry per reference, empty where no location was known at the time, so positions
// within the way stay comparable with the source.
TEST(Osm2base, ObjectsAfterTheFirstWayAreTakenInTheFilesOrder) {
  // Not sorted by type: a way names a node that comes after it, and tagged nodes follow the way. The way sees only
  // the locations read before it; the later nodes still count, in the order of the file.
  const std::string text =
      "<osm version=\"0.6\">\n"
      "<node id=\"1\" lat=\"50.0\" lon=\"11.5\"><tag k=\"addr:housenumber\" v=\"1\"/></node>\n"
      "<node id=\"2\" lat=\"50.001\" lon=\"11.5\"/>\n"
      "<way id=\"10\"><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"3\"/><tag k=\"highway\" v=\"residential\"/></way>\n"
      "<node id=\"3\" lat=\"50.002\" lon=\"11.5\"/>\n"
      "<node id=\"4\" lat=\"50.003\" lon=\"11.5\"><tag k=\"place\" v=\"village\"/><tag k=\"name\" v=\"Late\"/>"
      "</node>\n"
      "</osm>\n";
  OsmData data;
  std::string error;
  ASSERT_TRUE(ReadOsmBuffer(text.data(), text.size(), "osm", data, &error)) << error;
  ASSERT_EQ(data.highways.size(), 1u);
  const OsmWay& way = data.highways[0];
  // The unresolved third reference still takes up a place; only its location is empty.
  ASSERT_EQ(way.points.size(), 3u);
  EXPECT_TRUE(way.points[0].has_value());
  EXPECT_TRUE(way.points[1].has_value());
  EXPECT_FALSE(way.points[2].has_value());
  // Nodes 1 and 4 carry tags and are kept as points. Nodes 2 and 3 have none and serve only as
  // locations for the way.
  ASSERT_EQ(data.points.size(), 2u);
  EXPECT_EQ(data.points[0].id, 1);
  EXPECT_EQ(data.points[1].id, 4);
}

// The XML text read straight from memory is the reference, and each other format is compared with
// it through the same summary. Ids, coordinates, tag counts, restrictions and bounds all have to
// survive the change of format.
TEST(Osm2base, CompressedAndBinaryFilesGiveTheSameData) {
  // The same small map as XML, gzip- and bzip2-compressed XML and PBF, written by the library's own writers.
  OsmText osm;
  osm.SetBounds(1149900, 4989900, 1150300, 4990300);
  const int64_t a = osm.Node(1150000, 4990000), b = osm.Node(1150100, 4990000), c = osm.Node(1150200, 4990000);
  const int64_t main_road = osm.Way({a, b, c}, {{"highway", "primary"}, {"name", "Hauptstraße"}});
  const int64_t side = osm.Way({b, osm.Node(1150100, 4990100)}, {{"highway", "residential"}, {"name", "Bergweg"}});
  osm.Node(1150050, 4990010, {{"place", "village"}, {"name", "Dorf"}});
  osm.Relation({{'w', main_road, "from"}, {'n', b, "via"}, {'w', side, "to"}},
               {{"type", "restriction"}, {"restriction", "no_left_turn"}});
  const std::string text = osm.Text();
  platform::testing::TempFolder folder("osm2base_formats");
  // Reduces the data to text, as one string comparison then covers all of it and shows the
  // difference when it fails. Locations are dereferenced without a test, which holds because in
  // this text every node stands before the ways using it.
  auto summary = [](const OsmData& data) {
    std::ostringstream out;
    for (const OsmWay& way : data.highways) {
      out << "way " << way.id << ':';
      for (const auto& point : way.points) out << ' ' << point->x << ',' << point->y;
      out << '\n';
    }
    for (const OsmPoint& point : data.points) out << "point " << point.id << ' ' << point.tags.size() << '\n';
    out << data.restrictions.size() << " restrictions\n";
    if (data.bounds) out << "bounds " << data.bounds->x1 << ',' << data.bounds->y1 << ' ' << data.bounds->x2 << ','
                         << data.bounds->y2 << '\n';
    return out.str();
  };
  OsmData xml;
  std::string error;
  ASSERT_TRUE(ReadOsmBuffer(text.data(), text.size(), "osm", xml, &error)) << error;
  ASSERT_EQ(xml.highways.size(), 2u);
  ASSERT_TRUE(xml.bounds.has_value());
  // The reference is checked against fixed values first. Otherwise all formats could lose the
  // bounds alike and still agree.
  EXPECT_EQ(*xml.bounds, (IntRect{1149900, 4989900, 1150300, 4990300}));
  // The library chooses format and compression from the file name, so the suffix is all that
  // differs between the rounds.
  for (const char* suffix : {".osm.gz", ".osm.bz2", ".osm.pbf"}) {
    const std::string path = folder.Path() + "/map" + suffix;
    {
      osmium::io::Reader reader{osmium::io::File{text.data(), text.size(), "osm"}};
      // The header of the source is handed on to the writer; it carries the bounds, which would
      // otherwise be absent from the converted file.
      osmium::io::Writer writer{path, reader.header()};
      while (osmium::memory::Buffer buffer = reader.read()) writer(std::move(buffer));
      // Closing finishes the file and lets a write error surface as an exception here. The
      // surrounding block then ends both objects before the file is read back.
      writer.close();
      reader.close();
    }
    OsmData data;
    ASSERT_TRUE(ReadOsmFile(path, data, &error)) << error;
    EXPECT_EQ(summary(data), summary(xml)) << suffix;
  }
}

// A file that breaks off, a coordinate that is no number and a text that is no XML each take a
// different way out of the parser. All must end in false with a reason given, and an exception
// from the parsing library must not get through.
TEST(Osm2base, BrokenInputIsAnErrorNotACrash) {
  const std::vector<std::string> texts = {
      "<osm version=\"0.6\"><node id=\"1\" lat=\"50\" lon=\"11\">",
      "<osm version=\"0.6\"><node id=\"1\" lat=\"abc\" lon=\"11\"/></osm>",
      "not xml at all",
  };
  for (const std::string& text : texts) {
    OsmData data;
    std::string error;
    EXPECT_FALSE(ReadOsmBuffer(text.data(), text.size(), "osm", data, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  OsmData data;
  std::string error;
  EXPECT_FALSE(ReadOsmFile("/nonexistent/osm2base/none.osm", data, &error));
  // The message has to name the file, since that is what someone at the command line needs to see.
  EXPECT_NE(error.find("none.osm"), std::string::npos);
}

// The area assembler trusts ids and references: objects of id 0 and members of ref 0 never reach it, and a
// boundary naming a way the data lacks waits for it instead of being assembled. What remains of a boundary is
// still assembled or closed.
TEST(Osm2base, InvalidIdsAndReferencesAreLeftOutBeforeTheAssembler) {
  // A square of four nodes and two ways (1: 1-2-3, 2: 3-4-1), and boundary tags for the relations below.
  const std::string square =
      R"(<node id="1" lat="50.0" lon="11.5"/><node id="2" lat="50.0" lon="11.6"/><node id="3" lat="50.1" lon="11.6"/>)"
      R"(<node id="4" lat="50.1" lon="11.5"/><way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/></way>)"
      R"(<way id="2"><nd ref="3"/><nd ref="4"/><nd ref="1"/></way>)";
  const std::string tags = R"(<tag k="type" v="boundary"/><tag k="boundary" v="administrative"/>)"
                           R"(<tag k="admin_level" v="8"/><tag k="name" v="Gemeinde"/>)";
  // The three counters separate the reasons why something was left out: an object with id 0, a
  // member with reference 0, and a member whose way is not in the data. boundaries is how many
  // survive as areas.
  struct Case {
    const char* what;
    std::string text;
    uint64_t objects_without_id;
    uint64_t members_without_ref;
    uint64_t members_missing;
    size_t boundaries;
  };
  // An object without id takes its members with it: in the first case the relation and the way
  // count as 2, and the relation's member of ref 0 is not counted again. In the third case two
  // members of ref 0 are dropped and the remaining two ways still close the ring. The ring with
  // node 0 loses its start and end and gives no boundary.
  const Case cases[] = {
      // Fuzz finding: an empty way and a relation, both without id, the relation's member of ref 0.
      {"both without id",
       R"(<osm version="0.6"><way></way><relation><member type="w" ref="0"/><tag)"
       R"( k="type" v="boundary"/><tag k="boundary" v="administrative"/></relation></osm>)",
       2, 0, 0, 0},
      {"way 0 and a member of ref 0",
       R"(<osm version="0.6"><node id="1" lat="50" lon="11.5"/><node id="2" lat="50" lon="11.6"/>)"
       R"(<way id="0"><nd ref="1"/><nd ref="2"/><nd ref="1"/><nd ref="2"/></way>)"
       R"(<relation id="5"><member type="way" ref="0" role="outer"/>)" + tags + "</relation></osm>",
       1, 1, 0, 0},
      {"member of ref 0 beside a whole ring",
       "<osm version=\"0.6\">" + square + R"(<relation id="5"><member type="way" ref="1" role="outer"/>)"
       R"(<member type="way" ref="0" role="outer"/><member type="node" ref="0" role="label"/>)"
       R"(<member type="way" ref="2" role="outer"/>)" + tags + "</relation></osm>",
       0, 2, 0, 1},
      {"relation of id 0 around a whole ring",
       "<osm version=\"0.6\">" + square + R"(<relation id="0"><member type="way" ref="1" role="outer"/>)"
       R"(<member type="way" ref="2" role="outer"/>)" + tags + "</relation></osm>",
       1, 0, 0, 0},
      {"node of id 0 in a ring",
       R"(<osm version="0.6"><node id="0" lat="50" lon="11.5"/><node id="2" lat="50" lon="11.6"/>)"
       R"(<node id="3" lat="50.1" lon="11.6"/><way id="1"><nd ref="0"/><nd ref="2"/><nd ref="3"/><nd ref="0"/></way>)"
       R"(<relation id="5"><member type="way" ref="1" role="outer"/>)" + tags + "</relation></osm>",
       1, 0, 0, 0},
      {"member naming a way not in the data",
       "<osm version=\"0.6\">" + square + R"(<relation id="5"><member type="way" ref="1" role="outer"/>)"
       R"(<member type="way" ref="2" role="outer"/><member type="way" ref="77" role="outer"/>)" + tags +
           "</relation></osm>",
       0, 0, 1, 1},
      {"every member naming ways not in the data",
       R"(<osm version="0.6"><relation id="5"><member type="way" ref="8" role="outer"/>)"
       R"(<member type="way" ref="9" role="outer"/>)" + tags + "</relation></osm>",
       0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OsmData data;
    std::string error;
    ASSERT_TRUE(ReadOsmBuffer(c.text.data(), c.text.size(), "osm", data, &error)) << error;
    EXPECT_EQ(data.objects_without_id, c.objects_without_id);
    EXPECT_EQ(data.members_without_ref, c.members_without_ref);
    EXPECT_EQ(data.members_missing, c.members_missing);
    // Asserted after the counters, so a wrong number of boundaries still shows which counter was
    // off.
    ASSERT_EQ(data.boundaries.size(), c.boundaries);
    for (const OsmBoundary& boundary : data.boundaries) {
      // Every relation in the cases that may survive has id 5, so a boundary with another id would
      // have come from the one of id 0.
      EXPECT_EQ(boundary.id, 5);
      ASSERT_EQ(boundary.polygons.size(), 1u);
      // The four corners of the square and the repeated first one. In the case with the unknown
      // way 77 this shows that the ring of the two known ways is complete.
      EXPECT_EQ(boundary.polygons[0].outer.size(), 5u);
    }
    TownModel::Content content;
    ImportCounts counts;
    ImportOptions options;
    options.levels = 1;
    // Converting succeeds even where nothing is left to convert, as in the first case. It is the
    // program that treats an empty result as an error.
    ASSERT_TRUE(ConvertOsm(data, options, content, counts, &error)) << error;
    // The converter passes the reader's counters on unchanged, so that they can be reported
    // together with its own.
    EXPECT_EQ(counts.objects_without_id, c.objects_without_id);
    EXPECT_EQ(counts.members_without_ref, c.members_without_ref);
    EXPECT_EQ(counts.members_missing, c.members_missing);
  }
}

// An object as a line of text, its area named instead of numbered, its house numbers as the map keeps them
// (first and last of each side).
std::string Describe(const TownObject& placed, const std::map<int32_t, std::string>& area_names) {
  // The line holds what two models must have in common and leaves out the numeric area id, because
  // ids depend on the order in which areas were made.
  const MemorySource::Object& object = placed.object;
  std::ostringstream out;
  out << object.letter << ' ' << object.code << ' ' << int(object.type_byte) << ' ' << object.object_word << " top "
      << placed.top_level << " attr " << placed.street_attributes << " [";
  for (const IntPoint& p : object.points) out << p.x << ',' << p.y << ' ';
  out << "] names";
  for (const NameEntry& entry : object.names) out << " '" << entry.text << "'/" << int(entry.code);
  // An id without a name, such as the -1 of an object outside all areas, is written as "-".
  const auto area = area_names.find(object.area_id);
  out << " area '" << (area == area_names.end() ? "-" : area->second) << "' postal '" << object.postal_code
      << "' country " << object.country;
  if (object.house_numbers) {
    const SourceHouseNumbers& numbers = *object.house_numbers;
    // Goes through both sides with pointers to their vectors, which avoids copying them. Only
    // first and last are printed, so a side listing 1, 3, 7 and one listing 1, 7 read the same.
    for (const auto& [code, side] : {std::make_pair(numbers.side1_code, &numbers.side1),
                                     std::make_pair(numbers.side2_code, &numbers.side2)}) {
      out << " numbers " << int(code) << ':';
      // An empty side still prints its code, so a wrong code on a side without numbers is noticed.
      if (!side->empty()) out << side->front() << '-' << side->back();
    }
  }
  if (object.entry_point) out << " entry " << object.entry_point->first << ',' << object.entry_point->second;
  return out.str();
}

// Puts objects and areas into one sorted list. Sorting makes the comparison independent of the
// order in which either model stores them, while duplicates stay in the list and still have to
// match in number.
std::vector<std::string> DescribeModel(const std::vector<TownObject>& objects,
                                       const std::vector<MemorySource::Area>& areas) {
  std::map<int32_t, std::string> area_names;
  for (const MemorySource::Area& area : areas) area_names[area.id] = area.name;
  std::vector<std::string> lines;
  for (const TownObject& object : objects) lines.push_back(Describe(object, area_names));
  for (const MemorySource::Area& area : areas) {
    // Names the parent, for the same reason as with the objects; a top-level area shows "-".
    const auto parent = area_names.find(area.parent);
    std::ostringstream out;
    out << "area '" << area.name << "' in '" << (parent == area_names.end() ? "-" : parent->second) << "' level "
        << area.level << " bounds " << area.bounds.x1 << ',' << area.bounds.y1 << ',' << area.bounds.x2 << ','
        << area.bounds.y2;
    lines.push_back(out.str());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What the engine reads of every level of a base map, ids aside (and the flags word of coarser levels, which
// holds the level-0 object number).
std::vector<std::string> DescribeBaseMap(const basemap::BaseMapResult& result) {
  std::vector<std::string> lines;
  for (size_t level = 0; level < result.level_paths.size(); ++level) {
    MapRetrievalEngine engine(FilePool::Create(4096));
    if (!engine.Open(result.level_paths[level] + ".rid", true)) {
      // A level that does not open becomes a line of the result instead of stopping the test, so
      // it appears as a difference between the two maps.
      lines.push_back("level " + std::to_string(level) + " does not open");
      continue;
    }
    // Spans the full coordinate range, so no object can fall outside the query.
    const IntRect everything{object_record::kMinCoordinate, object_record::kMinCoordinate,
                             object_record::kMaxCoordinate, object_record::kMaxCoordinate};
    for (const basemap::ObjectInfo& info : basemap::ObjectsInRect(engine, everything)) {
      std::ostringstream out;
      out << level << ' ' << info.letter << ' ' << info.code << ' ' << int(info.layer) << ' '
          << (level == 0 ? info.flags : 0) << " '" << info.name << "' [";
      for (const IntPoint& p : info.points) out << p.x << ',' << p.y << ' ';
      out << ']';
      lines.push_back(out.str());
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Takes the grid on a round trip: written as OpenStreetMap text, imported, and compared with the
// original first as a model and then as a compiled map. Any attribute that gets lost on the way in
// or out shows up as a differing line.
TEST(Osm2base, GridWrittenAsOsmGivesTheGridsModelAndBaseMap) {
  basemap::TownParameters parameters;
  parameters.columns = 12;
  parameters.rows = 8;
  // In degrees, unlike the coordinates of the hand-written texts: 0.002 degree is 200 map units
  // between neighbouring streets.
  parameters.spacing = 0.002;
  parameters.origin_x = 11.5;
  parameters.origin_y = 49.9;
  parameters.levels = 2;
  parameters.seed = 7;
  const TownModel grid(parameters);

  ImportOptions options;
  // Has to match the grid's own number of levels, as the top level of each object is part of the
  // compared line.
  options.levels = parameters.levels;
  const Imported imported = Import(GridAsOsm(grid), options);
  ASSERT_TRUE(imported.ok) << imported.error;
  // Uses the same parameters as the grid, so a difference between the two models can only come
  // from the content.
  const TownModel converted(parameters, imported.content);

  EXPECT_EQ(DescribeModel(converted.Objects(), converted.Areas()), DescribeModel(grid.Objects(), grid.Areas()));
  // Describes the countries as sorted lines, including the home language, which the object lines
  // do not show.
  auto countries = [](const TownModel& model) {
    std::vector<std::string> lines;
    for (const MemorySource::Country& country : model.Countries()) {
      std::string line = std::to_string(country.code) + " " + std::to_string(country.home_language) + " " +
                         country.own_name;
      for (const auto& [language, name] : country.names) line += " " + std::to_string(language) + ":" + name;
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(countries(converted), countries(grid));
  auto places = [](const TownModel& model) {
    std::vector<std::string> lines;
    for (const basemap::TownPlace& place : model.Places()) {
      std::ostringstream out;
      out << place.postal_code << ' ' << place.bounds.x1 << ',' << place.bounds.y1 << ',' << place.bounds.x2 << ','
          << place.bounds.y2;
      lines.push_back(out.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(places(converted), places(grid));
  // The exporter puts each address beside its own piece, so every one of them must find its street
  // again.
  EXPECT_EQ(imported.counts.unplaced_addresses, 0u);

  platform::testing::TempFolder folder("osm2base_grid");
  basemap::BaseMapResult grid_map, converted_map;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(grid, folder.Path() + "/grid", grid_map, &error)) << error;
  ASSERT_TRUE(basemap::BuildBaseMap(converted, folder.Path() + "/osm", converted_map, &error)) << error;
  EXPECT_EQ(converted_map.object_counts, grid_map.object_counts);
  const std::vector<std::string> expected = DescribeBaseMap(grid_map);
  // Guards the comparison that follows: two maps that are both empty, or whose levels both fail to
  // open, would be equal as well.
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(DescribeBaseMap(converted_map), expected);
}

// Each refused line differs from an accepted one in a single respect: an absent or doubled option,
// an absent value, a number out of range or with trailing characters, an unknown country, or a
// switch value that is not a plain yes or no.
TEST(Osm2base, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // The input may stand before or between the options. Levels 0 and 5 are refused and 3 is
  // accepted, and "2x" must not be read as 2. Naming an address file while switching the database
  // off contradicts itself and is an error.
  const Case cases[] = {
      {{"in.osm.gz", "--out", "dir"}, true},
      {{"--out", "dir", "in.pbf", "--levels", "3", "--country", "AT"}, true},
      {{"--out", "dir"}, false},
      {{"in.osm"}, false},
      {{"in.osm", "other.osm", "--out", "dir"}, false},
      {{"in.osm", "--out", "dir", "--out", "dir2"}, false},
      {{"in.osm", "--out"}, false},
      {{"in.osm", "--out", "dir", "--levels", "0"}, false},
      {{"in.osm", "--out", "dir", "--levels", "5"}, false},
      {{"in.osm", "--out", "dir", "--levels", "2x"}, false},
      {{"in.osm", "--out", "dir", "--country", "XX"}, false},
      {{"in.osm", "--out", "dir", "--verbose"}, false},
      {{"in.osm", "--out", "dir", "--network", "no"}, true},
      {{"in.osm", "--out", "dir", "--network", "0"}, false},
      {{"in.osm", "--out", "dir", "--address-db", "no"}, true},
      {{"in.osm", "--out", "dir", "--no-db", "--addresses", "a.csv"}, false},
      {{"in.osm", "--out", "dir", "--cut-outlines", "yes"}, true},
      {{"in.osm", "--out", "dir", "--cut-outlines", "1"}, false},
  };
  for (const Case& c : cases) {
    Osm2baseOptions options;
    std::string error;
    EXPECT_EQ(ParseOsm2baseArguments(c.args, options, &error), c.ok) << c.args[0] << " " << error;
    if (!c.ok) {
      // A refusal without a message would leave the user without a hint, so the text must not be
      // empty.
      EXPECT_FALSE(error.empty());
    }
  }
  Osm2baseOptions options;
  // Passes no place for the error, which the parser must accept.
  ASSERT_TRUE(ParseOsm2baseArguments({"--out", "dir", "in.pbf", "--levels", "3", "--country", "AT"}, options, nullptr));
  EXPECT_EQ(options.input, "in.pbf");
  EXPECT_EQ(options.out_folder, "dir");
  EXPECT_EQ(options.import.levels, 3u);
  EXPECT_EQ(options.import.country, "AT");
  // The network and the address database are on unless switched off, while the cutting of outlines
  // is off unless asked for.
  EXPECT_TRUE(options.network);
  EXPECT_FALSE(options.import.cut_outlines);
  ASSERT_TRUE(ParseOsm2baseArguments({"in.osm", "--out", "dir", "--cut-outlines", "yes"}, options, nullptr));
  EXPECT_TRUE(options.import.cut_outlines);
  ASSERT_TRUE(ParseOsm2baseArguments({"in.osm", "--out", "dir", "--network", "no"}, options, nullptr));
  EXPECT_FALSE(options.network);
  EXPECT_TRUE(options.address.database);
  ASSERT_TRUE(ParseOsm2baseArguments({"in.osm", "--out", "dir", "--no-db"}, options, nullptr));
  EXPECT_FALSE(options.address.database);
}

// Runs osm2base with `arguments`: its exit status (0 for success) and what it printed.
std::pair<int, std::string> RunOsm2base(const std::string& arguments, const std::string& folder,
                                        const std::string& environment = "") {
  // The log is overwritten by the next run in the same folder, so the output has to be read before
  // another call, which this function does itself.
  const std::string log = folder + "/osm2base.log";
  const std::string prefix = environment.empty() ? "" : environment + " ";
  // The line goes through the shell: an environment assignment in front applies to this one
  // command, and standard error follows standard output into the log. Arguments are passed
  // unquoted, so a path with spaces would fall apart. The value returned is the raw status of
  // std::system, fit for comparison with 0 and not for reading an exit code.
  const int status =
      std::system((prefix + std::string(OSM2BASE_COMMAND) + " " + arguments + " > \"" + log + "\" 2>&1").c_str());
  return {status, platform::testing::ReadFileBytes(log)};
}

// Runs the installed command the way a user would, once successfully and three times with
// something wrong: no --out, an input that does not exist and an input without content.
TEST(Osm2base, ProgramWritesTheBaseMapAndItsCounts) {
  OsmText osm;
  const int64_t a = osm.Node(1150000, 4990000), b = osm.Node(1150100, 4990000), c = osm.Node(1150200, 4990000);
  osm.Way({a, b, c}, {{"highway", "residential"}, {"name", "Ringstraße"}});
  osm.Way({b, osm.Node(1150100, 4990100)}, {{"highway", "residential"}, {"name", "Bergweg"}});
  osm.Node(1150050, 4990010, {{"place", "village"}, {"name", "Bindlach"}});
  osm.Node(1150050, 4990005, {{"addr:housenumber", "3"}, {"addr:street", "Ringstraße"}});
  platform::testing::TempFolder folder("osm2base_program");
  const std::string input = folder.Path() + "/small.osm";
  std::ofstream(input, std::ios::binary) << osm.Text();
  const auto [status, output] = RunOsm2base(input + " --out " + folder.Path() + "/map --levels 1", folder.Path());
  ASSERT_EQ(status, 0) << output;
  // Ringstraße is cut in two at the node where Bergweg leaves it, and Bergweg adds the third
  // piece; all three have names.
  EXPECT_NE(output.find("streets: 3 pieces (3 named"), std::string::npos) << output;
  EXPECT_NE(output.find("places: 1 "), std::string::npos) << output;
  EXPECT_NE(output.find("house numbers: 1 "), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/map/maps/basemap.lvl"));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/map/kwa/mapa.rd"));
  EXPECT_NE(output.find("network: 1 levels"), std::string::npos) << output;
  for (const OpenError& problem : basemap::CheckMap(folder.Path() + "/map/maps")) ADD_FAILURE() << problem.Describe();

  const auto [usage_status, usage] = RunOsm2base(input, folder.Path());
  // Only the difference from 0 is checked here, together with the text of the message; that text
  // is what tells one failure from another.
  EXPECT_NE(usage_status, 0);
  EXPECT_NE(usage.find("--out is required"), std::string::npos) << usage;
  const auto [missing_status, missing] =
      RunOsm2base(folder.Path() + "/missing.osm --out " + folder.Path() + "/other", folder.Path());
  EXPECT_NE(missing_status, 0);
  EXPECT_NE(missing.find("missing.osm"), std::string::npos) << missing;
  const std::string empty = folder.Path() + "/empty.osm";
  // A builder without any nodes gives a well-formed file that holds nothing. Reading it works, and
  // the program still has to refuse it.
  std::ofstream(empty, std::ios::binary) << OsmText().Text();
  const auto [empty_status, nothing] = RunOsm2base(empty + " --out " + folder.Path() + "/empty", folder.Path());
  EXPECT_NE(empty_status, 0);
  EXPECT_NE(nothing.find("holds no roads, places or areas"), std::string::npos) << nothing;
  // A failed run must not leave anything that looks like a finished map in the output folder.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/empty/maps"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/other/maps/basemap.lvl"));
}

// The road rules end to end: the program counts closed pieces and demoted links, and in the map it writes the
// closed piece keeps its direction code 3 (closed for the engine's road attributes) and is found by its name.
TEST(Osm2base, ProgramCountsTheRoadRulesAndClosedPiecesStaySearchable) {
  OsmText osm;
  const int64_t a = osm.Node(1150000, 4990000), b = osm.Node(1150100, 4990000), c = osm.Node(1150200, 4990000);
  osm.Way({a, b, c}, {{"highway", "motorway"}, {"name", "A9"}});
  const int64_t p = osm.Node(1150100, 4990200);
  osm.Way({p, osm.Node(1150200, 4990200)}, {{"highway", "primary"}, {"name", "Bundesstraße"}});
  // Joins the motorway at b to the primary road at p. Since p is no motorway, this is the one link
  // that is demoted and counted.
  osm.Way({b, p}, {{"highway", "motorway_link"}});
  osm.Way({p, osm.Node(1150100, 4990300)}, {{"highway", "service"}, {"name", "Werkstraße"}, {"access", "private"}});
  platform::testing::TempFolder folder("osm2base_rules");
  const std::string input = folder.Path() + "/rules.osm";
  std::ofstream(input, std::ios::binary) << osm.Text();
  const auto [status, output] = RunOsm2base(input + " --out " + folder.Path() + "/map --levels 1", folder.Path());
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("closed to motor vehicles: 1 pieces"), std::string::npos) << output;
  EXPECT_NE(output.find("motorway links not between two motorways: 1 pieces"), std::string::npos) << output;
  for (const OpenError& problem : basemap::CheckMap(folder.Path() + "/map/maps")) ADD_FAILURE() << problem.Describe();

  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(folder.Path() + "/map/maps/basemap.lvl", true));
  const IntRect everything{object_record::kMinCoordinate, object_record::kMinCoordinate,
                           object_record::kMaxCoordinate, object_record::kMaxCoordinate};
  std::map<std::string, uint32_t> network_direction;  // by name: the direction the engine's road attributes give
  for (const basemap::ObjectInfo& info : basemap::ObjectsInRect(engine, everything)) {
    // Skips areas and places by the same letters as Streets does, because only roads have road
    // attributes.
    if (info.letter == 't' || info.letter == 'y') continue;
    const MapObjectHandlePtr handle = engine.GetObject(info.id);
    ASSERT_TRUE(handle);
    uint32_t attributes = 0;
    handle->RoadAttributes(attributes);
    // Bits 9 and 10 of the engine's attributes hold the direction. Roads of several pieces
    // overwrite each other in this table, so only names with a single piece are checked
    // afterwards.
    network_direction[info.name] = (attributes >> 9) & 3;
    if (info.name == platform::Utf8ToCp1252("Werkstraße")) {
      // The map stores closed as 3 in the low bits of its flags word, while the engine's
      // attributes express the same thing as 0. The two checks cover both encodings.
      EXPECT_EQ(info.flags & 3, basemap::kClosedToMotorVehicles);
    }
  }
  EXPECT_EQ(network_direction[platform::Utf8ToCp1252("Werkstraße")], 0u);     // closed
  EXPECT_EQ(network_direction[platform::Utf8ToCp1252("Bundesstraße")], 2u);  // both ways
  const DegreeRect bounds = engine.GetBounds();
  const std::string name = platform::Utf8ToCp1252("Werkstraße");
  bool found = false;
  // Searches the whole map by name. Any matching result is enough, and the molecule is tested for
  // null before its name is read.
  for (ResultSetPtr set = engine.QueryRectDegrees(bounds.x1, bounds.y1, bounds.x2, bounds.y2, name);
       set && set->IsValid(); set->Next()) {
    const GeoMoleculePtr molecule = set->Current();
    found = found || (molecule && molecule->Name() == name);
  }
  EXPECT_TRUE(found) << "the closed street is found by its name";
}

// Every file under `folder` (relative path -> bytes), folders included as empty entries.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Keys are relative to the folder, so two snapshots can be compared directly. Folders are
    // entered too, so an empty one left behind makes a difference even without a file in it.
    contents[std::filesystem::relative(entry.path(), folder).string()] =
        entry.is_directory() ? std::string() : platform::testing::ReadFileBytes(entry.path());
  }
  return contents;
}

// Ctrl-C at the first steps of a rebuild (the program's test hook raises it there: creating the staging folder,
// each stage of the map) ends the program, leaves the earlier map byte for byte as it was and removes the staging
// folder. Every later moment, and kill -9, is the interrupted-build test's (tools/tests).
TEST(Osm2base, InterruptedRebuildLeavesTheOldMapAndNoStagingFolder) {
  OsmText first;
  const int64_t a = first.Node(1150000, 4990000), b = first.Node(1150100, 4990000);
  first.Way({a, b}, {{"highway", "residential"}, {"name", "Ringstraße"}});
  // Differs from the first map in geometry, class and name, so that replacing even a part of the
  // old map would change its bytes.
  OsmText second;
  const int64_t c = second.Node(1150000, 4990000), d = second.Node(1150100, 4990100);
  second.Way({c, d}, {{"highway", "primary"}, {"name", "Bergweg"}});
  platform::testing::TempFolder folder("osm2base_interrupt");
  // Kept beside the output folder and not inside it. A log within it would change the snapshot
  // with every run.
  const std::string logs = folder.Path() + "/logs";
  const std::string out = folder.Path() + "/out";
  std::filesystem::create_directories(logs);
  std::ofstream(folder.Path() + "/first.osm", std::ios::binary) << first.Text();
  std::ofstream(folder.Path() + "/second.osm", std::ios::binary) << second.Text();
  const auto [status, output] = RunOsm2base(folder.Path() + "/first.osm --out " + out + " --levels 1", logs);
  ASSERT_EQ(status, 0) << output;
  const std::map<std::string, std::string> before = FolderContents(out);
  // Shows that the snapshot holds a real map; comparing empty folders later would prove nothing.
  ASSERT_TRUE(before.count("maps/basemap.lvl"));

  // Begin, the level, the index tables, the style sets, the level list, the network's staging folder.
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE("Ctrl-C at step " + std::to_string(step));
    // The step number reaches the program through its environment, so the command line is the same
    // as in an ordinary rebuild.
    const auto [interrupted, log] =
        RunOsm2base(folder.Path() + "/second.osm --out " + out + " --levels 1",
                    logs, "TRAVONIX_TEST_INTERRUPT_AT_STEP=" + std::to_string(step));
    EXPECT_NE(interrupted, 0) << log;
    // That line belongs to the report of a finished map, so an interrupted run must not have
    // printed it.
    EXPECT_EQ(log.find("level list:"), std::string::npos) << log;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of every file on
    // failure.
    EXPECT_TRUE(FolderContents(out) == before) << "the old map changed or a staging folder was left";
    MapRetrievalEngine engine(FilePool::Create(1024));
    EXPECT_TRUE(engine.Open(out + "/maps/basemap.lvl", true));
  }
  // After six interrupted attempts an ordinary run must still go through and replace the map, with
  // nothing left over that stands in its way.
  const auto [rebuilt, log] = RunOsm2base(folder.Path() + "/second.osm --out " + out + " --levels 1", logs);
  EXPECT_EQ(rebuilt, 0) << log;
  EXPECT_TRUE(FolderContents(out) != before);
  EXPECT_FALSE(FolderContents(out).count(".mapset.staging"));
}

// The demo's real extract; empty when it is not there (the tests using it are then skipped).
std::string RealExtractPath() {
  // The folder is fixed when the test is compiled, while the file is looked for at run time. The
  // caller has to treat an empty path as a reason to skip.
  const std::string path = std::string(OSM_EXTRACT_FOLDER) + "/north-bayreuth.osm.gz";
  return std::filesystem::exists(path) ? path : std::string();
}

// Reads and converts the real extract with `options`.
void ConvertRealExtract(const std::string& path, const ImportOptions& options, TownModel::Content& content,
                        ImportCounts& counts) {
  OsmData data;
  std::string error;
  // An ASSERT returns from this function only, which is also why it returns nothing. Callers wrap
  // the call in ASSERT_NO_FATAL_FAILURE so that they stop as well and do not go on with empty
  // content.
  ASSERT_TRUE(ReadOsmFile(path, data, &error)) << error;
  ASSERT_TRUE(ConvertOsm(data, options, content, counts, &error)) << error;
}

// The real extract, read and converted (without compiling it): its towns and named streets are there.
TEST(Osm2base, RealExtractConverts) {
  const std::string path = RealExtractPath();
  if (path.empty()) GTEST_SKIP() << "the real extract is not there";
  TownModel::Content content;
  ImportCounts counts;
  ASSERT_NO_FATAL_FAILURE(ConvertRealExtract(path, ImportOptions{}, content, counts));
  std::printf("streets %zu (named %zu), places %zu, areas %zu, postal codes %zu, house numbers %zu, restrictions %zu\n",
              counts.streets, counts.named_streets, counts.places, counts.areas, counts.postal_codes,
              counts.house_numbers, counts.restrictions);
  // Lower bounds and not exact numbers: a newer extract may hold more or fewer objects without the
  // conversion being wrong.
  EXPECT_GT(counts.named_streets, 300u);
  EXPECT_GT(counts.house_numbers, 500u);
  EXPECT_GT(counts.places, 50u);
  // The extract's private and closed roads, and its motorway links towards ordinary roads.
  std::printf("closed pieces %zu, motorway links made main roads %zu\n", counts.closed_pieces, counts.demoted_links);
  EXPECT_GT(counts.closed_pieces, 0u);
  EXPECT_GT(counts.demoted_links, 0u);
  size_t closed = 0, motorway_links = 0;
  for (const TownObject* street : Streets(content)) {
    // Adds the comparison's result as 0 or 1. The recount from the objects must then equal the
    // converter's own counter.
    closed += (street->object.object_word & 3) == basemap::kClosedToMotorVehicles;
    // Motorway class and slip-road mark together mean a link that was not demoted.
    motorway_links += street->object.code == basemap::kHighwayCode && (street->street_attributes & basemap::kSlipRoad);
  }
  EXPECT_EQ(closed, counts.closed_pieces);
  std::printf("motorway link pieces that keep the motorway class %zu\n", motorway_links);
  EXPECT_GT(motorway_links, 0u) << "the extract's motorway-to-motorway junction keeps its links";
  bool bindlach = false;
  for (const TownObject* place : ObjectsOfCode(content, basemap::kTownCode)) {
    bindlach = bindlach || place->object.names[0].text == "Bindlach";
  }
  EXPECT_TRUE(bindlach);

  // The extract's municipalities at the map's town level, in the country around the extract (its counties have
  // too few of their ways in it to be closed).
  std::map<std::string, MemorySource::Area> areas;
  std::map<int32_t, std::string> names;
  for (const MemorySource::Area& area : content.areas) {
    areas[area.name] = area;
    names[area.id] = area.name;
  }
  const struct {
    const char* name;
    int32_t level;
    const char* parent;
  } chains[] = {
      {"Bindlach", basemap::kTownAreaLevel, "Deutschland"},
      {"Harsdorf", basemap::kTownAreaLevel, "Deutschland"},
      {"Deutschland", basemap::kCountryAreaLevel, "-"},
  };
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.name);
    ASSERT_EQ(areas.count(chain.name), 1u);
    EXPECT_EQ(areas[chain.name].level, chain.level);
    const auto parent = names.find(areas[chain.name].parent);
    // A top-level area has a parent id that is not in the table, which reads as "-" as in the row
    // for the country.
    EXPECT_EQ(parent == names.end() ? "-" : parent->second, chain.parent);
  }
}

// Compiles the real extract and looks up its streets, towns and house numbers through the engine,
// the way the programs using the map do. Results are traced back to the source objects by their
// ids, so finding another object of the same name is not enough.
TEST(Osm2base, RealExtractBaseMapFindsItsStreetsTownsAndHouseNumbers) {
  const std::string path = RealExtractPath();
  if (path.empty()) GTEST_SKIP() << "the real extract is not there";
  TownModel::Content content;
  ImportCounts counts;
  ImportOptions options;
  options.levels = 1;
  ASSERT_NO_FATAL_FAILURE(ConvertRealExtract(path, options, content, counts));
  std::string error;
  basemap::TownParameters parameters;
  parameters.levels = 1;
  // Takes over the content, which must not be used afterwards; from here on the objects are read
  // through the model. The counts are separate and remain valid.
  const TownModel model(parameters, std::move(content));
  platform::testing::TempFolder folder("osm2base_real");
  basemap::BaseMapResult result;
  ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path(), result, &error)) << error;
  // The integrity check finds nothing wrong with the map osm2base made of the extract.
  for (const OpenError& problem : basemap::CheckMap(result.maps_folder)) ADD_FAILURE() << problem.Describe();
  MapRetrievalEngine engine(FilePool::Create(8192));
  ASSERT_TRUE(engine.Open(result.level_list, true));

  // Every named street piece of the source, by its name, through the engine's named query over its own box.
  size_t named = 0, found = 0;
  for (size_t i = 0; i < model.Objects().size(); ++i) {
    const MemorySource::Object& object = model.Objects()[i].object;
    // Relies on the type codes of all roads being at or above the motorway's. The count of named
    // streets at the end would differ if this filter and the converter disagreed.
    if (object.code < basemap::kHighwayCode || object.names.empty()) continue;
    ++named;
    // level_zero_ids runs parallel to the model's objects: the entry at i is the id that object i
    // was given in level 0 of the map.
    const uint32_t id = result.level_zero_ids[i];
    // The name as the engine reads it: the part before the road number, or the number of a road without a name.
    const std::string& text = object.names.front().text;
    const size_t slash = text.find('/');
    // "Bayreuther Straße/B 2" gives "Bayreuther Straße", and "/B 22" gives "B 22". Without a slash
    // find returns npos, and substr then keeps the whole text.
    const std::string name = slash == 0 ? text.substr(1) : text.substr(0, slash);
    const MapObjectHandlePtr handle = engine.GetObject(id);
    ASSERT_TRUE(handle);
    // Degrees go back to map units by truncation: a margin of two units keeps a flat box on its own street.
    const DegreeRect box = handle->BoundsDegrees();
    // Two map units in degrees. A street running exactly east has a box without height, which
    // would otherwise be lost in the conversion back.
    const float margin = 0.00002f;
    bool hit = false;
    for (ResultSetPtr set = engine.QueryRectDegrees(box.x1 - margin, box.y1 - margin, box.x2 + margin, box.y2 + margin,
                                                    name);
         set && set->IsValid() && !hit; set->Next()) {
      const GeoMoleculePtr molecule = set->Current();
      // Compared without regard to case, and anything else the query returned is passed over.
      if (!molecule || _stricmp(molecule->Name().c_str(), name.c_str()) != 0) continue;
      const std::vector<uint32_t>& members = molecule->MemberIds();
      // A molecule may join several pieces of one street, so the piece counts as found only if its
      // own id is among the members.
      hit = std::find(members.begin(), members.end(), id) != members.end();
    }
    found += hit ? 1 : 0;
    EXPECT_TRUE(hit) << name << " (object " << id << ")";
  }
  std::printf("named street pieces: %zu, found by name through the engine: %zu\n", named, found);
  // Ties the loop to the converter's counter: it shows that the search covered all named pieces
  // and not a part of them.
  EXPECT_EQ(named, counts.named_streets);

  // Bindlach by the city search, and house numbers on its streets.
  bool bindlach = false;
  CityIteratorPtr cities = engine.FindCities("Bindlach", 0);
  // A plain pointer into the iterator held by cities, which stays in scope for the whole loop. It
  // may be null, and the loop checks for that.
  auto* it = cities.Get();
  // The limit of 100 steps keeps the test from running on if the iterator never ends.
  for (size_t steps = 0; it != nullptr && it->IsValid() && steps < 100; it->Next(), ++steps) {
    if (const CityRecordPtr city = it->Current()) bindlach = bindlach || city->Name() == "Bindlach";
  }
  EXPECT_TRUE(bindlach) << "a city search for Bindlach finds it";
  // The engine names Bindlach's place by the levels the programs ask for: the town and the country; no district
  // and no county (the extract holds too little of it).
  size_t bindlach_places = 0;
  for (size_t i = 0; i < model.Objects().size(); ++i) {
    const MemorySource::Object& object = model.Objects()[i].object;
    if (object.code != basemap::kTownCode || object.names.empty() || object.names[0].text != "Bindlach") continue;
    ++bindlach_places;
    const int32_t area = engine.GetAreaId(result.level_zero_ids[i]);
    // Climbs from the place's area to the ancestor at the given level and turns its id into a
    // name. The engine answers -1 when there is no area at that level, shown as "-"; the text
    // table is keyed by the id written as a decimal number.
    auto name_at = [&engine, area](int32_t level) {
      const int32_t ancestor = engine.LookupValue(area, level);
      return ancestor == -1 ? std::string("-") : std::string(engine.LookupTextByKey(std::to_string(ancestor)));
    };
    EXPECT_EQ(name_at(basemap::kDistrictAreaLevel), "-");
    EXPECT_EQ(name_at(basemap::kTownAreaLevel), "Bindlach");
    EXPECT_EQ(name_at(basemap::kCountyAreaLevel), "-");
    EXPECT_EQ(name_at(basemap::kStateAreaLevel), "-");
    EXPECT_EQ(name_at(basemap::kCountryAreaLevel), "Deutschland");
  }
  // Exactly one place: the municipality must not add a second one next to the village's own node.
  // It also proves that the checks inside the loop ran.
  EXPECT_EQ(bindlach_places, 1u);
  size_t numbered = 0;
  for (size_t i = 0; i < model.Objects().size(); ++i) {
    HouseNumberInfo numbers;
    // Asks the engine only for pieces whose source has house numbers, and counts those for which
    // it returns some.
    if (model.Objects()[i].object.house_numbers && engine.GetHouseNumbers(result.level_zero_ids[i], numbers)) {
      ++numbered;
    }
  }
  EXPECT_GT(numbered, 100u);
}

}  // namespace
}  // namespace osm2base
