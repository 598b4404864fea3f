// Link pairs: where the two records go in the pages, what they hold, and how a copied link's attributes are coded.
#include "desktop/optimiser/link_pairs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "foundation/byte_order.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"

namespace {

// A level whose pages live in memory, zero-filled as new level pages are. Its separated part, when it has one,
// holds `separated_room` records.
class MemoryLevel final : public LinkPairLevel {
 public:
  // A separated record takes 12 bytes: x and y as floats, then a 32-bit value.
  explicit MemoryLevel(uint32_t page_size, bool attributes = false, bool separated = false,
                       uint32_t separated_room = 0)
      : m_page_size(page_size), m_attributes(attributes), m_separated(separated) {
    separated_part.resize(static_cast<size_t>(separated_room) * 12);
  }
  uint32_t PageSize() const override { return m_page_size; }
  ElementId AppendAddress() const override { return m_append; }
  void SetAppendAddress(ElementId address) override { m_append = address; }
  uint32_t CrossingCount() const override { return m_crossings; }
  void SetCrossingCount(uint32_t count) override { m_crossings = count; }
  bool HasAdditionalAttributes() const override { return m_attributes; }
  // Touching a page creates it, so `pages` also shows which pages were reached; the overflow test
  // relies on that. A page gets its full size at once, so pointers into it stay valid while others
  // are added. An offset at or past the page size gives null.
  uint8_t* WritableRecord(ElementId at) override {
    std::vector<uint8_t>& page = pages[at.page];
    page.resize(m_page_size);
    return at.offset < m_page_size ? page.data() + at.offset : nullptr;
  }
  bool HasSeparatedPart() const override { return m_separated; }
  // The whole record must fit. With room for 4 records (48 bytes), crossing 3 starts at 36 and
  // ends exactly at 48, while crossing 4 gives null; with room for 3, crossing 3 already does.
  uint8_t* SeparatedRecord(uint32_t crossing_number) override {
    const size_t at = static_cast<size_t>(crossing_number) * 12;
    return m_separated && at + 12 <= separated_part.size() ? separated_part.data() + at : nullptr;
  }

  // Goes through WritableRecord, so reading a page that was not written creates it and yields
  // zeros.
  const uint8_t* At(ElementId at) { return WritableRecord(at); }

  std::map<uint16_t, std::vector<uint8_t>> pages;
  std::vector<uint8_t> separated_part;

 private:
  uint32_t m_page_size;
  bool m_attributes;
  bool m_separated;
  ElementId m_append{0, 0};
  uint32_t m_crossings = 0;
};

struct Written {
  uint32_t header;
  PackedNetworkRecord entry;
  uint32_t link_id;
};

// Expects a record with a single link: header, one link entry, then the street id, 16 bytes
// together. The pointer is not tested for null, so `at` must leave room for the whole record
// within its page.
Written Read(MemoryLevel& level, ElementId at) {
  const uint8_t* p = level.At(at);
  return Written{LoadU32(p), PackedNetworkRecord::Load(p + kRecordHeaderBytes),
                 LoadU32(p + kRecordHeaderBytes + kLinkEntryBytes)};
}

LinkValues Link(float length = 100.0f, int32_t direction = 2, int32_t attributes = 0) {
  LinkValues link;
  link.a = GeoPoint{8.0f, 49.0f};
  link.b = GeoPoint{8.01f, 49.0f};
  link.length = length;
  link.network_class = 4;
  link.street_id = 77;
  link.direction = direction;
  link.node_a = 5;
  link.node_b = 0x1000006;  // only 24 bits are kept
  link.attributes = attributes;
  return link;
}

// Members are destroyed in reverse order, so the coordinate files go before the folder that holds
// them. The tests make a new Build for each case, which starts messages and positions from zero.
struct Build {
  Build() { EXPECT_TRUE(coordinates.Open(folder.Path())); }
  platform::testing::TempFolder folder{"link_pairs"};
  CoordinateFiles coordinates;
  OptimiserMessages messages;
};

// A record of 16 bytes goes at the append address if it ends within the 8192-byte page, otherwise
// at the start of the next page. `next` is the second record's address plus 16.
TEST(LinkPairs, PlacesRecordsByThePageRule) {
  struct Case {
    ElementId append;
    ElementId first;
    ElementId second;
    bool end_header;  // at the old append address
    ElementId next;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, {0, 16}, false, {0, 32}},
      {{0, 8176}, {0, 8176}, {1, 0}, false, {1, 16}},  // the first record fills the page exactly
      {{0, 8180}, {1, 0}, {1, 16}, true, {1, 32}},     // 12 bytes left: an end header, then the next page
      {{3, 8190}, {4, 0}, {4, 16}, false, {4, 32}},    // 2 bytes left: no room for an end header
  };
  for (const Case& c : cases) {
    Build build;
    MemoryLevel level(8192);
    level.SetAppendAddress(c.append);
    ASSERT_TRUE(AddLink(level, 0, Link(), build.coordinates, build.messages));
    const Written first = Read(level, c.first);
    const Written second = Read(level, c.second);
    EXPECT_EQ(first.entry.target, c.second);
    EXPECT_EQ(second.entry.target, c.first);
    // The link count sits in the top byte and the node number in the lower 24 bits. For the second
    // record, 0x1000006 & 0xFFFFFF leaves 6.
    EXPECT_EQ(first.header, (1u << 24) | 5u);
    EXPECT_EQ(second.header, (1u << 24) | 6u);
    EXPECT_EQ(first.link_id, 77u);
    EXPECT_EQ(second.link_id, 77u);
    if (!(c.append == c.first)) {
      // The bytes left at the old append address: an end header (link count 0) or untouched zeros.
      const uint8_t* left = level.At(c.append);
      EXPECT_EQ(left[0] != 0, c.end_header);
      // The header is loaded just in this case, because with 2 bytes left a four-byte load would
      // run past the page.
      if (c.end_header) {
        EXPECT_EQ(RecordHeader{LoadU32(left)}.LinkCount(), 0u);
      }
    }
    EXPECT_EQ(level.AppendAddress(), c.next);
    EXPECT_EQ(level.CrossingCount(), 2u);
    EXPECT_EQ(build.coordinates.Count(0), 2u);
  }
}

// 0xFFFF is the last page a 16-bit page number can name. At offset 8180 a record of 16 bytes does
// not fit, and the page after it would wrap to 0, over the first records of the level.
TEST(LinkPairs, FailsInsteadOfWrappingToPageZero) {
  // The recorded boxes are kept outside the test, so those of earlier tests must go before the
  // last one is examined.
  platform::ClearRecordedMessageBoxes();
  Build build;
  MemoryLevel level(8192);
  level.SetAppendAddress(ElementId{0xFFFF, 8180});
  EXPECT_FALSE(AddLink(level, 0, Link(), build.coordinates, build.messages));
  EXPECT_EQ(build.messages.Count(OptimiserMessage::kAddressingOverflow), 1u);
  // count() does not create the page, whereas Read would and so spoil this check.
  EXPECT_EQ(level.pages.count(0), 0u);
  EXPECT_EQ(level.CrossingCount(), 0u);
  ASSERT_FALSE(platform::RecordedMessageBoxes().empty());
  EXPECT_EQ(platform::RecordedMessageBoxes().back().text, "Adressing Overflow");
}

TEST(LinkPairs, StoresLengthsInFiveMetreUnitsOfWholeMetres) {
  struct Case {
    float metres;
    uint32_t units;
  };
  // Metres are cut to whole numbers, then rounded to the nearest 5, with at least one unit. So 7.9
  // becomes 7 and gives 1, though 7.9 / 5 would round to 2; 12 gives 2, 13 gives 3, and 0 still
  // gives 1.
  for (const Case c : {Case{0, 1}, Case{2.9f, 1}, Case{7.9f, 1}, Case{8, 2}, Case{12, 2}, Case{13, 3}}) {
    Build build;
    MemoryLevel level(8192);
    ASSERT_TRUE(AddLink(level, 0, Link(c.metres), build.coordinates, build.messages));
    const Written first = Read(level, ElementId{0, 0});
    EXPECT_EQ(first.entry.LengthUnits(), c.units) << c.metres;
    // This bit of the length word is set for each length here and must stay out of LengthUnits.
    EXPECT_NE(first.entry.length_word & 0x8000u, 0u) << c.metres;
  }
}

TEST(LinkPairs, CodesDirectionsAndAttributesAtBothEnds) {
  struct Case {
    int32_t direction;
    uint32_t first;
    uint32_t second;
    size_t errors;
  };
  // Seen from the other end, directions 1 and 3 swap, while 0 and 2 stay the same. An unknown
  // direction such as 5 is coded 0 at both ends and reported once per street, but the street is
  // still written.
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 3, 0}, Case{2, 2, 2, 0}, Case{3, 3, 1, 0}, Case{5, 0, 0, 1}}) {
    Build build;
    MemoryLevel level(8192);
    ASSERT_TRUE(AddLink(level, 0, Link(100.0f, c.direction), build.coordinates, build.messages));
    EXPECT_EQ(Read(level, ElementId{0, 0}).entry.DirectionCode(), c.first) << c.direction;
    EXPECT_EQ(Read(level, ElementId{0, 16}).entry.DirectionCode(), c.second) << c.direction;
    EXPECT_EQ(Read(level, ElementId{0, 0}).entry.RoadClass(), 4u);
    EXPECT_EQ(build.messages.Count(OptimiserMessage::kDirectionError), c.errors) << c.direction;
  }
  struct Flags {
    int32_t flags;
    uint32_t code;
    bool toll;
  };
  // The code holds one number, so with two flags set one of them wins: 0x20 | 0x40 gives 2. A
  // value of -1 has every bit set yet yields neither code nor toll, so it must be recognised
  // before the bits are tested.
  for (const Flags f : {Flags{0x20 | 0x40, 2, false}, Flags{0x80 | 0x200, 5, false}, Flags{0x08, 0, true},
                        Flags{-1, 0, false}}) {
    Build build;
    MemoryLevel level(8192);
    ASSERT_TRUE(AddLink(level, 0, Link(100.0f, 2, f.flags), build.coordinates, build.messages));
    for (const ElementId at : {ElementId{0, 0}, ElementId{0, 16}}) {
      EXPECT_EQ(Read(level, at).entry.AttributeCode(), f.code) << f.flags;
      EXPECT_EQ(Read(level, at).entry.AdditionalClassBit(), f.toll) << f.flags;
    }
  }
}

TEST(LinkPairs, CopiesALinksAttributesByTheLevelsFlag) {
  struct Case {
    uint32_t word;  // class 3 in bits 0-4
    bool additional;
    uint32_t code;
    bool toll;
  };
  // The level's flag decides how a bit is read: bit 5 carries the toll when additional attributes
  // are present, bit 7 when they are not.
  const Case cases[] = {
      {3 | 1u << 7 | 1u << 6, true, 2, false},   // roundabout before service road
      {3 | 1u << 8 | 1u << 10, true, 3, false},  // parking before slip road
      {3 | 1u << 5, true, 0, true},
      {3 | 1u << 9, true, 4, false},
      {3 | 1u << 7, false, 0, true},  // without additional attributes: the toll bit and no code
  };
  for (const Case& c : cases) {
    Build build;
    MemoryLevel level(8192, c.additional);
    CopiedLink link;
    link.a = GeoPoint{8.0f, 49.0f};
    link.b = GeoPoint{8.1f, 49.0f};
    link.length = 40.0f;
    link.attribute_word = c.word;
    link.street_id = 9;
    link.direction = 1;
    ASSERT_TRUE(CopyLink(level, 1, link, build.coordinates, build.messages));
    for (const ElementId at : {ElementId{0, 0}, ElementId{0, 16}}) {
      const PackedNetworkRecord entry = Read(level, at).entry;
      EXPECT_EQ(entry.AttributeCode(), c.code) << c.word;
      EXPECT_EQ(entry.AdditionalClassBit(), c.toll) << c.word;
      EXPECT_EQ(entry.RoadClass(), 3u);
    }
    // A copied link turns its direction round like a new one: 1 at the first end is 3 at the
    // second.
    EXPECT_EQ(Read(level, ElementId{0, 16}).entry.DirectionCode(), 3u);
    EXPECT_EQ(build.coordinates.Count(1), 2u);
  }
}

// A separated level gets {x, y, value} of each end by crossing number, after the records already there; one whose
// part cannot take the records fails the street with "Level file" and counts no crossing.
TEST(LinkPairs, SeparatedLevelsKeepEachEndsPositionAndValue) {
  struct Case {
    bool separated;
    uint32_t room;  // records the part can take
    bool written;
  };
  // Two crossings exist already, so the street needs separated records 2 and 3, which takes room
  // for 4. Room for 3 would hold its first end but not its second.
  const Case cases[] = {{true, 4, true}, {false, 0, true}, {true, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.separated) + " " + std::to_string(c.room));
    Build build;
    MemoryLevel level(8192, false, c.separated, c.room);
    level.SetCrossingCount(2);  // a street written before
    LinkValues link = Link();
    link.value_a = 1234;
    link.value_b = -7;
    EXPECT_EQ(AddLink(level, 0, link, build.coordinates, build.messages), c.written);
    EXPECT_EQ(level.CrossingCount(), c.written ? 4u : 2u);
    EXPECT_EQ(build.messages.Count(OptimiserMessage::kLevelFile), c.written ? 0u : 1u);
    if (!c.separated || !c.written) continue;
    const uint8_t* part = level.separated_part.data();
    EXPECT_EQ(LoadU32(part), 0u);  // the earlier records are not touched
    // Crossing 2 starts at byte 2 * 12 = 24 and crossing 3 at 36.
    EXPECT_EQ(LoadF32(part + 24), 8.0f);
    EXPECT_EQ(LoadF32(part + 28), 49.0f);
    EXPECT_EQ(LoadI32(part + 32), 1234);
    EXPECT_EQ(LoadF32(part + 36), 8.01f);
    EXPECT_EQ(LoadF32(part + 40), 49.0f);
    EXPECT_EQ(LoadI32(part + 44), -7);
  }
}

TEST(CoordinateFiles, KeepPositionsByRecordAndLeaveNothingBehind) {
  platform::testing::TempFolder folder("coordinates");
  {
    // The inner block destroys the files before the folder is checked for being empty; the folder
    // itself outlives them.
    CoordinateFiles coordinates;
    ASSERT_TRUE(coordinates.Open(folder.Path()));
    for (uint32_t i = 0; i < 20000; ++i) {
      // Whole numbers of this size are exact in a float, so the values can be compared for
      // equality. The negated y would show swapped or shifted coordinates.
      ASSERT_TRUE(coordinates.Append(2, GeoPoint{static_cast<float>(i), -static_cast<float>(i)}));
    }
    ASSERT_TRUE(coordinates.Reopen());
    GeoPoint point;
    ASSERT_TRUE(coordinates.Read(2, 12345, point));
    EXPECT_EQ(point.x, 12345.0f);
    EXPECT_EQ(point.y, -12345.0f);
    // Index 20000 is one past the last record of file 2, and file 0 received none; both reads
    // fail.
    EXPECT_FALSE(coordinates.Read(2, 20000, point));
    EXPECT_FALSE(coordinates.Read(0, 0, point));
    EXPECT_NE(coordinates.Path(0), coordinates.Path(1));
    EXPECT_NE(coordinates.Path(0).find("Coords_Sep0"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  CoordinateFiles missing;
  EXPECT_FALSE(missing.Open(folder.Path() + "/no such folder"));
}

}  // namespace
