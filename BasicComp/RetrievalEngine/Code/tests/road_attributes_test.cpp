// Road attribute words and junction tests: the bit mapping as a table, the junction rules against a table of lines,
// and the same test over a written map.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/road_attributes.h"
#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"

namespace {

TEST(RoadAttributes, MapsEveryAttributeBitToItsPlace) {
  const struct {
    uint32_t attributes;
    uint32_t expected;
  } cases[] = {
      {0x00000000, 0x400},                    // direction 0 reads as 2
      {0x00000001, 0x200},                    // direction 1 stays 1
      {0x00000002, 0x600},                    // direction 2 reads as 3
      {0x00000003, 0x000},                    // direction 3 reads as 0
      {1u << 30, 0x400 | 1u << 4},
      {1u << 19, 0x400 | 1u << 11},
      {0xFu << 15, 0x400 | 0xFu << 12},       // group 0
      {1u << 16, 0x400 | 1u << 13},
      {0xFu << 26, 0x400 | 0xFu << 16},       // group 1
      {1u << 28, 0x400 | 1u << 18},
      {0xFu << 21, 0x400 | 0xFu << 20},       // group 2
      {1u << 24, 0x400 | 1u << 23},
      {1u << 25, 0x400 | 1u << 24},
      {1u << 31, 0x400 | 1u << 25},
      {1u << 20, 0x400 | 1u << 26},
      {0x7FFC, 0x400},                        // bits 2-14 are not carried
      {0xFFFFFFFF, 0x07FFF810},               // every carried bit, direction 3
  };
  for (const auto& c : cases) EXPECT_EQ(MakeRoadAttributes(c.attributes), c.expected) << std::hex << c.attributes;
}

// Lines by key, and the lines at a point as the rectangle search would list them.
class LineTable : public JunctionLines {
 public:
  std::map<int32_t, JunctionLine> by_key;
  std::vector<JunctionLine> all;
  int calls = 0;

  bool LineOfKey(int32_t key, JunctionLine& line) override {
    ++calls;
    const auto it = by_key.find(key);
    if (it == by_key.end()) return false;
    line = it->second;
    return true;
  }
  std::vector<JunctionLine> LinesAt(IntPoint point) override {
    ++calls;
    std::vector<JunctionLine> lines;
    for (const JunctionLine& line : all) {
      const IntRect box{std::min(line.first.x, line.last.x), std::min(line.first.y, line.last.y),
                        std::max(line.first.x, line.last.x), std::max(line.first.y, line.last.y)};
      if (box.IntersectsClosed(IntRect{point.x, point.y, point.x, point.y})) lines.push_back(line);
    }
    return lines;
  }
};

constexpr IntPoint kNode{1000, 1000};

uint32_t Flags(int group, uint32_t bits) { return bits << JunctionGroupBit(group); }

// A line starting at the node (flag bit b, or b + 2 in the second sense) or ending there (b + 1, b + 3).
JunctionLine Starting(IntPoint to, uint32_t attributes) { return JunctionLine{kNode, to, attributes, 'p'}; }
JunctionLine Ending(IntPoint from, uint32_t attributes) { return JunctionLine{from, kNode, attributes, 'p'}; }

TEST(JunctionTest, CountsTheFlaggedLinesAtTheFirstPoint) {
  for (int group = 0; group < 3; ++group) {
    const size_t wanted = group == 2 ? 2 : 3;
    for (size_t lines = 2; lines <= 4; ++lines) {
      LineTable table;
      // This object starts at the node: flagged at its first point (b) and, since the other object ends there, at
      // the last point in the second sense (b + 3).
      const JunctionLine self = Starting({2000, 1000}, Flags(group, 0b1001));
      table.all.push_back(self);
      // The other object ends at the node, flagged in the second sense at its last point (b + 3).
      table.by_key[7] = Ending({0, 1000}, Flags(group, 0b1010));
      table.all.push_back(table.by_key[7]);
      for (size_t i = 2; i < lines; ++i) {
        table.all.push_back(Starting({1000, 2000 + static_cast<int32_t>(i)}, Flags(group, 0b0001)));
      }
      // Lines that pass without a flag at their end, and points and areas, never count.
      table.all.push_back(Starting({1000, 0}, Flags(group, 0b0010)));
      table.all.push_back(JunctionLine{kNode, kNode, Flags(group, 0b1111), 't'});
      table.all.push_back(JunctionLine{kNode, {500, 500}, Flags(group, 0b1111), 'y'});
      const int32_t key = 7;
      EXPECT_EQ(IsJunctionStart(group, self, &key, table), lines == wanted) << "group " << group << ", " << lines;
    }
  }
}

TEST(JunctionTest, RefusesWithoutQueryingWhenTheKeyNamesNoObject) {
  LineTable table;
  const JunctionLine self = Starting({2000, 1000}, Flags(0, 0b0101));
  for (const int32_t key : {0, -1}) {
    EXPECT_FALSE(IsJunctionStart(0, self, &key, table));
  }
  EXPECT_FALSE(IsJunctionStart(0, self, nullptr, table));
  EXPECT_EQ(table.calls, 0);
  const int32_t missing = 99;
  EXPECT_FALSE(IsJunctionStart(0, self, &missing, table));
}

TEST(JunctionTest, EachConditionOnTheTwoObjectsIsNeeded) {
  struct Case {
    const char* what;
    uint32_t own;
    JunctionLine other;
    bool expected;
  };
  const Case cases[] = {
      {"other starts at the node, own b + 2", 0b0101, Starting({0, 1000}, Flags(0, 0b0100)), true},
      {"other ends at the node, own b + 3", 0b1001, Ending({0, 1000}, Flags(0, 0b1000)), true},
      {"other starts there but own lacks b + 2", 0b1001, Starting({0, 1000}, Flags(0, 0b0100)), false},
      {"own flagged only at its last point", 0b0010, Starting({0, 1000}, Flags(0, 0b0100)), false},
      {"own without flags", 0b0000, Starting({0, 1000}, Flags(0, 0b0100)), false},
      {"other without second-sense flags", 0b0101, Starting({0, 1000}, Flags(0, 0b0011)), false},
      {"other does not reach the node", 0b0101, JunctionLine{{0, 0}, {0, 1000}, Flags(0, 0b0100), 'p'}, false},
  };
  for (const Case& c : cases) {
    LineTable table;
    const JunctionLine self = Starting({2000, 1000}, Flags(0, c.own));
    table.by_key[3] = c.other;
    table.all = {self, c.other, Starting({1000, 2000}, Flags(0, 0b0001))};
    const int32_t key = 3;
    EXPECT_EQ(IsJunctionStart(0, self, &key, table), c.expected) << c.what;
  }
}

// Three segments meet at a node of a written map, flagged in group 0 at that end; a fourth joins later.
TEST(JunctionTest, FindsTheLinesOfAWrittenMap) {
  using street_map::Segment;
  constexpr IntPoint node{1300000, 5200000};
  // Attribute bits 15-18 hold group 0. The tested segment starts at the node and its partner ends there.
  const uint32_t tested = 0b1001u << 15;
  const uint32_t first_both = 0b0101u << 15;
  const uint32_t last_second = 0b1010u << 15;
  for (const bool fourth : {false, true}) {
    std::vector<street_map::Object> objects = {Segment(node, {1301000, 5200000}, "A"),
                                               Segment({1299000, 5200000}, node, "B"),
                                               Segment(node, {1300000, 5201000}, "C")};
    objects[0].attributes = tested;
    objects[1].attributes = last_second;
    objects[2].attributes = first_both;
    if (fourth) {
      objects.push_back(Segment(node, {1300000, 5199000}, "D"));
      objects.back().attributes = first_both;
    }
    street_map::StreetMap map(objects);
    const MapObjectHandlePtr self = map.Engine().MakeObject(map.Id(0));
    ASSERT_TRUE(self);
    const int32_t key = static_cast<int32_t>(map.Id(1));
    EXPECT_EQ(IsJunctionStart(0, *self->Object(), &key, map.Engine().Map()), !fourth);
    // Group 1 carries no flags here.
    EXPECT_FALSE(IsJunctionStart(1, *self->Object(), &key, map.Engine().Map()));
    // The handle's own operations answer the same.
    EXPECT_EQ(self->IsJunctionStart0(&key), !fourth);
    EXPECT_FALSE(self->IsJunctionStart1(&key));
    EXPECT_FALSE(self->IsJunctionStart2(&key));
    uint32_t attributes = 0;
    self->RoadAttributes(attributes);
    EXPECT_EQ(attributes, MakeRoadAttributes(tested));
  }
}

TEST(ObjectNames, HandleListsThePrimaryAndTheAlternativeNames) {
  using street_map::Segment;
  // A leading '/' marks a text without a primary name; an empty piece between two '/' is kept.
  const std::vector<street_map::Object> objects = {Segment({1300000, 5200000}, {1301000, 5200000}, "haupt str/b 2"),
                                                   Segment({1300000, 5201000}, {1301000, 5201000}, "/a 9//k 4"),
                                                   Segment({1300000, 5202000}, {1301000, 5202000}, "")};
  street_map::StreetMap map(objects);
  struct Case {
    size_t object;
    std::vector<std::string> primary;
    std::vector<std::string> alternatives;
  };
  const Case cases[] = {{0, {"Haupt Str"}, {"B 2"}}, {1, {}, {"A 9", "", "K 4"}}, {2, {}, {}}};
  for (const Case& c : cases) {
    const MapObjectHandlePtr handle = map.Engine().GetObject(map.Id(c.object));
    ASSERT_TRUE(handle);
    std::vector<std::string> primary;
    std::vector<std::string> alternatives;
    EXPECT_EQ(handle->PrimaryName(primary), !c.primary.empty()) << c.object;
    EXPECT_EQ(handle->AlternativeNames(alternatives), !c.alternatives.empty()) << c.object;
    EXPECT_EQ(primary, c.primary) << c.object;
    EXPECT_EQ(alternatives, c.alternatives) << c.object;
  }
}

}  // namespace
