// Tests of decoded traffic messages and their texts over small tables built in code.

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/tests/archive_fixture.h"
#include "handheld/traffic/tests/tmc_fixture.h"
#include "handheld/traffic/tmc_message.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace traffic_test {

using traffic::RdsTmcMessage;
using traffic::TmcMessage;

// A record: PI, table number, single-group duration (or continuity index for a multi-group message), direction,
// extent, event, location, and for a multi-group message its free-format fields (label, value) packed in order.
struct RecordSpec {
  // The top hex digit selects the country: 0xD gives country 1, which together with table 1 below
  // matches the ids the fixture builds with Id(code). Changing either one makes the locations
  // unknown.
  uint16_t pi = 0xD301;
  uint32_t ltn = 1;
  bool single = true;
  // Reaches the record for a single-group message, cut to its low three bits. With single = false
  // MakeRecord writes 0 here, and a duration has to come from a field with label 0.
  uint32_t duration = 0;
  bool direction = false;
  uint32_t extent = 0;
  uint32_t event = 101;
  uint32_t location = 0;
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  // Seconds, noon by default. Durations that run to the end of a day depend on it: noon leaves
  // 43200 s of the same day, 23:00 leaves 3600 s.
  uint32_t time = 12 * 3600;
};

// Packs the spec into the 22 bytes the tests use: eight fixed bytes, then up to 112 bits of
// free-format fields. Out-of-range values are masked or cut, not rejected, so a test can also
// build a truncated record.
inline RdsTmcMessage MakeRecord(const RecordSpec& s) {
  // Value width in bits by label, without the four bits of the label itself. A field {9, 2}
  // therefore takes 4 + 11 = 15 bits. Labels index this array unchecked and must stay below 16.
  static constexpr uint32_t kWidths[16] = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};
  RdsTmcMessage m;
  m.bytes[0] = static_cast<uint8_t>(s.pi >> 8);
  m.bytes[1] = static_cast<uint8_t>(s.pi);
  m.bytes[2] = static_cast<uint8_t>(s.ltn << 2);
  m.bytes[3] = static_cast<uint8_t>((s.single ? 0x08 : 0) | (s.single ? s.duration & 7 : 0));
  // Bit 15 marks a multi-group message, bit 14 the direction, bits 11 to 13 the extent and the low
  // 11 bits the event. Event 101 with direction set and extent 1 in a single group gives 0x4865,
  // stored high byte first.
  const uint16_t c = static_cast<uint16_t>((s.single ? 0 : 0x8000) | (s.direction ? 0x4000 : 0) |
                                           ((s.extent & 7) << 11) | (s.event & 0x7FF));
  m.bytes[4] = static_cast<uint8_t>(c >> 8);
  m.bytes[5] = static_cast<uint8_t>(c);
  m.bytes[6] = static_cast<uint8_t>(s.location >> 8);
  m.bytes[7] = static_cast<uint8_t>(s.location);
  uint32_t position = 0;
  // Appends the low `width` bits, highest first, and stops at bit 112, so a field that does not
  // fit loses its tail. Bits are only OR-ed in, which relies on the bytes starting at zero. {9, 2}
  // as the first field sets bytes 8 and 9 to 0x90 and 0x04.
  auto put = [&](uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width && position < 112; ++i, ++position) {
      if ((value >> (width - 1 - i)) & 1) m.bytes[8 + position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
    }
  };
  for (const auto& [label, value] : s.fields) {
    put(label, 4);
    put(value, kWidths[label]);
  }
  m.time = s.time;
  return m;
}

// Writes the fixture's tables to a scratch folder for each test and opens them, so that messages
// can be built directly from a RecordSpec without a manager.
class TmcMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_mount);
    std::filesystem::create_directories(m_data);
    // The files have to exist before the table set opens them. A fatal failure here or at Open
    // keeps the test body from running, so no test sees a null or unopened m_tables.
    ASSERT_TRUE(tmc_fixture::WriteLoose(tmc_fixture::Content(), m_mount, m_data));
    m_tables = traffic::CreateTmcTableSet(m_pool);
    ASSERT_TRUE(m_tables->Open(platform::Utf8ToUtf16(m_mount), platform::Utf8ToUtf16(m_data), 2));
  }
  // The null argument is the map: such messages get their names and elements from the tables
  // alone. The restriction test builds its own messages because it needs a map.
  std::unique_ptr<TmcMessage> Make(const RecordSpec& wanted) {
    return std::make_unique<TmcMessage>(MakeRecord(wanted), m_tables, nullptr, 2);
  }
  std::string Text(const RecordSpec& wanted) {
    auto message = Make(wanted);
    // The text is composed on request, so it has to happen before GetText.
    traffic::ComposeTmcMessageText(*message);
    return platform::Utf16ToUtf8(message->GetText());
  }

  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  // Declared before the two paths because members are initialized in declaration order and both
  // paths are built from this folder. Destruction runs the other way, releasing m_tables before
  // the pool and the folder.
  vxa_test::ScratchFolder m_folder;
  std::string m_mount = m_folder / "map/tmc";
  std::string m_data = m_folder / "program/tmc";
  FilePoolPtr m_pool = FilePool::Create(512);
  traffic::TmcTableSetPtr m_tables;
};

// Durations depend on the code, on whether the event is dynamic (101) or longer-lasting (701), and
// for some codes on the time of receipt. Code 3 for event 701 lasts to the end of the next day: at
// 23:00 that is 172800 - 82800 = 90000 s.
TEST_F(TmcMessageTest, DurationsAsTable) {
  constexpr uint32_t k2300 = 23 * 3600;
  constexpr uint32_t kNoon = 12 * 3600;
  struct Case {
    const char* name;
    RecordSpec wanted;
    uint32_t duration;
  };
  auto single = [](uint32_t event, uint32_t code, uint32_t time) {
    RecordSpec s;
    s.event = event;
    s.duration = code;
    s.time = time;
    s.location = tmc_fixture::kNorth;
    return s;
  };
  // Field order matters: a field can change the meaning of the ones after it. With {9, 101} before
  // {0, 3}, the code is read for dynamic event 101 and gives 3600 s; read for 701 it would run to
  // the end of the next day, 129600 s from noon.
  auto multi = [](uint32_t event, std::vector<std::pair<uint32_t, uint32_t>> fields, uint32_t time) {
    RecordSpec s;
    s.single = false;
    s.event = event;
    s.fields = std::move(fields);
    s.time = time;
    s.location = tmc_fixture::kNorth;
    return s;
  };
  const Case cases[] = {
      {"no duration, longer-lasting", single(701, 0, kNoon), 3600},
      {"no duration, dynamic", single(101, 0, kNoon), 900},
      {"code 7 dynamic at 23:00", single(101, 7, k2300), 3600},
      {"code 3 longer-lasting at 23:00", single(701, 3, k2300), 90000},
      {"code 2 dynamic", single(101, 2, kNoon), 1800},
      {"code 1 longer-lasting", single(701, 1, kNoon), 7200},
      {"multi-group code 7 longer-lasting at noon", multi(701, {{0, 7}}, kNoon), 172800 - 43200},
      {"nature swapped: dynamic event, code 2", multi(101, {{1, 3}, {0, 2}}, kNoon), 86400 - 43200},
      {"duration of the additional event", multi(701, {{9, 101}, {0, 3}}, kNoon), 3600},
      // The cap of an explicit stop time is the end of the next day; received at midnight that is two whole days,
      // not 0 (which would have made the message expire after a quarter of an hour).
      {"stop time at midnight", multi(701, {{8, 1}, {0, 7}}, 0), 172800},
      {"stop time at noon", multi(701, {{8, 1}, {0, 7}}, kNoon), 172800 - 43200},
  };
  for (const Case& c : cases) {
    auto message = Make(c.wanted);
    // Checked first so that a missing location or event in the fixture shows up as such and not as
    // a wrong duration.
    ASSERT_TRUE(message->IsValid()) << c.name;
    message->Prepare();
    EXPECT_EQ(message->Duration(), c.duration) << c.name;
  }
}

TEST_F(TmcMessageTest, KeysFlagsAndSubjects) {
  RecordSpec d3;
  d3.pi = 0xD3AB;
  // Table number 0 stands for the country's default table: 1 for country code 0xD here, 9 for 0x4
  // below. The record's 0 therefore still finds the fixture's A9.
  d3.ltn = 0;
  d3.location = tmc_fixture::kA9;
  auto germany = Make(d3);
  EXPECT_EQ(germany->PiCountry(), 1u);
  EXPECT_EQ(germany->LocationTableNumber(), 1u);
  EXPECT_EQ(germany->FullLocationId(), tmc_fixture::Id(tmc_fixture::kA9));
  EXPECT_TRUE(germany->IsValid());
  // Event in the high half, location in the low half: 101 * 65536 + 10 = 6619146. The manager
  // tests look messages up by the same value.
  EXPECT_EQ(germany->GetIdentifier(), (101u << 16) | tmc_fixture::kA9);
  RecordSpec swiss = d3;
  swiss.pi = 0x4123;
  auto switzerland = Make(swiss);
  EXPECT_EQ(switzerland->PiCountry(), 4u);
  EXPECT_EQ(switzerland->LocationTableNumber(), 9u);
  EXPECT_FALSE(switzerland->IsValid());  // no such location in the tables

  RecordSpec one;
  one.location = tmc_fixture::kNorth;
  RecordSpec both = one;
  both.single = false;
  // Event 101 has class 1 and event 2 class 5, giving {1, 5}. One shared class is enough for the
  // same subject, so this matches `one` through class 1, while 701 with class 5 alone does not.
  // Direction has to agree as well.
  both.fields = {{9, 2}};  // an additional event of class 5
  RecordSpec five = one;
  five.event = 701;
  auto a = Make(one), b = Make(both), c = Make(five);
  EXPECT_EQ(b->UpdateClasses(), (std::set<int32_t>{1, 5}));
  EXPECT_TRUE(TmcMessage::SameSubject(*a, *b));
  EXPECT_FALSE(TmcMessage::SameSubject(*a, *c));
  RecordSpec other_direction = one;
  other_direction.direction = true;
  EXPECT_FALSE(TmcMessage::SameSubject(*a, *Make(other_direction)));

  RecordSpec cancel_all;
  cancel_all.event = 2047;
  cancel_all.location = 65535;
  // Valid because the fixture adds 65535 as a location and 2047 as an event. The update classes
  // stay empty although the event's record names class 1, and the identifier is 0 instead of the
  // packed event and location.
  auto all = Make(cancel_all);
  EXPECT_TRUE(all->IsValid());
  EXPECT_TRUE(all->IsCancellation());
  EXPECT_TRUE(all->IsNullEvent());
  EXPECT_TRUE(all->IsAllLocations());
  EXPECT_TRUE(all->UpdateClasses().empty());
  EXPECT_EQ(all->GetIdentifier(), 0u);
  RecordSpec multi_cancel = cancel_all;
  multi_cancel.single = false;
  auto never = Make(multi_cancel);
  EXPECT_FALSE(never->IsCancellation());
  EXPECT_FALSE(never->IsAllLocations());

  RecordSpec unknown_event = one;
  // The location is a known one, so the event missing from the tables is what makes the message
  // invalid.
  unknown_event.event = 1999;
  EXPECT_FALSE(Make(unknown_event)->IsValid());
}

TEST_F(TmcMessageTest, FreeFormatFieldsToTheLastBit) {
  // Seven additional events (15 bits each) and a control code (7 bits) end exactly at bit 112: all are read.
  RecordSpec exact;
  exact.single = false;
  exact.location = tmc_fixture::kNorth;
  // 7 * 15 = 105 bits, leaving exactly the 7 bits of the control code that follows. A reader that
  // stopped one bit early would lose that last field.
  for (int i = 0; i < 7; ++i) exact.fields.push_back({9, 2});
  exact.fields.push_back({1, 6});
  const auto fields = traffic::FreeFormatFields(MakeRecord(exact));
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields.back().label, 1u);
  // The spec's extent is 0, so the 8 comes entirely from control code 6 in the last field.
  EXPECT_EQ(Make(exact)->MessageExtent(), 8u);
  // A last label without room for its value ends the walk without it.
  RecordSpec short_room = exact;
  // At bit 105 the label takes four bits and three remain for a 16-bit value. MakeRecord writes
  // that fragment, and the reader has to drop the whole field.
  short_room.fields.back() = {10, 0xFFFF};
  EXPECT_EQ(traffic::FreeFormatFields(MakeRecord(short_room)).size(), 7u);
  // Sixteen control codes 7 stack the extent to 7 + 256 at most.
  RecordSpec stacked = exact;
  stacked.extent = 7;
  // Sixteen fields of 7 bits fill all 112 bits. Each code 7 adds 16 to the extent, so the result
  // is 7 + 256 = 263.
  stacked.fields.assign(16, {1, 7});
  EXPECT_EQ(Make(stacked)->MessageExtent(), 7u + 16u * 16u);
}

// Pins the exact text per kind of location, including the two spaces after the colon. With the
// direction bit set the road reads first name to second name and the extent follows the positive
// links; a missing link ends the walk where it stands. The chain cycle with extent 3 goes A, B, A,
// B and so prints "Kette B->Kette A".
TEST_F(TmcMessageTest, TextsAsTable) {
  using tmc_fixture::kA9;
  struct Case {
    const char* name;
    RecordSpec wanted;
    std::string text;
  };
  auto wanted = [](uint32_t location, uint32_t event, bool direction, uint32_t extent) {
    RecordSpec s;
    s.location = location;
    s.event = event;
    s.direction = direction;
    s.extent = extent;
    return s;
  };
  RecordSpec two_events = wanted(tmc_fixture::kNorth, 101, true, 0);
  two_events.single = false;
  two_events.fields = {{9, 2}};
  const Case cases[] = {
      {"special location", wanted(65534, 101, false, 0), ":  Stau"},
      {"line, one way", wanted(kA9, 101, false, 0), "A9, M\xC3\xBCnchen->Berlin:  Stau"},
      {"line, both ways", wanted(kA9, 701, false, 0), "A9, M\xC3\xBCnchen<->Berlin:  Baustelle"},
      {"line, direction bit 1", wanted(kA9, 101, true, 0), "A9, Berlin->M\xC3\xBCnchen:  Stau"},
      {"point, extent 0", wanted(tmc_fixture::kTriangle, 101, true, 0),
       "A9, Berlin->M\xC3\xBCnchen, Dreieck Bayreuth / Kulmbach:  Stau"},
      {"point, extent 1", wanted(tmc_fixture::kNorth, 101, true, 1),
       "A9, Berlin->M\xC3\xBCnchen, Dreieck Bayreuth / Kulmbach->Bindlacher Berg:  Stau"},
      {"point, extent past the road's end", wanted(tmc_fixture::kSouth, 101, true, 2),
       "A9, Berlin->M\xC3\xBCnchen, Bayreuth S\xC3\xBC" "d->Bayreuth S\xC3\xBC" "d:  Stau"},
      {"area without the topmost", wanted(tmc_fixture::kDistrict, 101, false, 0),
       "Landkreis Bayreuth, Oberfranken, Bayern:  Stau"},
      {"area cycle ends", wanted(tmc_fixture::kCycleAreaA, 101, false, 0), "Zyklus A, Zyklus B:  Stau"},
      {"line ancestors cycle ends", wanted(tmc_fixture::kCycleChainA, 101, true, 3),
       "B2, Linie B->, Kette B->Kette A:  Stau"},
      {"unknown location", wanted(4444, 101, false, 0), ":  Stau"},
      {"two events", two_events, "A9, Berlin->M\xC3\xBCnchen, Bindlacher Berg:  Stau; stockender Verkehr"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.wanted), c.text) << c.name;
}

TEST_F(TmcMessageTest, CountryRoadNumberAndJamCategory) {
  RecordSpec spain;
  spain.pi = 0xE123;
  spain.ltn = 0;
  // This location is not in the tables; the country is still found, from the PI and the table
  // number. Table 20 then yields "Europa" with id 0 for the same PI.
  spain.location = 7;
  auto spanish = Make(spain);
  traffic::ComposeTmcMessageText(*spanish);
  EXPECT_EQ(platform::Utf16ToUtf8(spanish->GetCountryName()), "Spanien");
  EXPECT_EQ(spanish->GetCountryId(), 43u);
  spain.ltn = 20;
  auto europe = Make(spain);
  traffic::ComposeTmcMessageText(*europe);
  EXPECT_EQ(platform::Utf16ToUtf8(europe->GetCountryName()), "Europa");
  EXPECT_EQ(europe->GetCountryId(), 0u);

  RecordSpec jam;
  jam.single = false;
  jam.location = tmc_fixture::kNorth;
  jam.direction = true;
  // Adds class 5 to the jam's class 1, so both class names appear in the record. Event 701 at the
  // end of the test has class 5 alone and gets no record.
  jam.fields = {{9, 2}};
  auto message = Make(jam);
  traffic::ComposeTmcMessageText(*message);
  EXPECT_EQ(platform::Utf16ToUtf8(message->GetRoadNumber()), "A9");
  EXPECT_EQ(platform::Utf16ToUtf8(message->GetCountryName()), "Deutschland");
  EXPECT_EQ(message->GetCountryId(), 17u);
  const traffic::TmcCategoryRecord* record = message->GetCategory().Record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->values[0], -1);
  EXPECT_EQ(record->values[1], 0);
  EXPECT_EQ(record->values[2], 5);
  EXPECT_EQ(record->update_class_names, (std::set<std::string>{"Baustellen", "Verkehrslage"}));
  EXPECT_EQ(message->GetCategory().SecondRecord(), nullptr);
  // Composing again changes nothing.
  const std::u16string text = message->GetText();
  // Guards against a second run appending to the text of the first.
  traffic::ComposeTmcMessageText(*message);
  EXPECT_EQ(message->GetText(), text);

  RecordSpec roadworks;
  roadworks.event = 701;
  roadworks.location = tmc_fixture::kNorth;
  auto no_jam = Make(roadworks);
  traffic::ComposeTmcMessageText(*no_jam);
  EXPECT_EQ(no_jam->GetCategory().Record(), nullptr);
}

}  // namespace traffic_test

namespace traffic_test {

// A map of a few objects: road pieces by key, and junction objects with their attribute word. Its object query
// follows the engine's: the type range excludes its end.
class SmallMap : public traffic::TmcMapAccess {
 public:
  struct Object {
    uint32_t id;
    int32_t type;
    uint32_t attributes;
    std::vector<std::pair<float, float>> points;
  };
  std::vector<Object> objects;
  // Counts QueryObjects calls and is not reset, so a test can tell how many passes a search took.
  int queries = 0;

  std::u16string CountryName(uint16_t country, uint16_t language) override {
    // Answers for one country and one language; the "(Karte)" suffix lets a test tell this name
    // from the plain "Deutschland" composed without a map.
    return country == 17 && language == 2 ? u"Deutschland (Karte)" : u"";
  }
  bool ObjectPoints(int32_t key, std::vector<std::pair<float, float>>& points) override {
    for (const Object& object : objects) {
      if (static_cast<int32_t>(object.id) == key) {
        points = object.points;
        return true;
      }
    }
    // `points` is left as it was when no object has the key.
    return false;
  }
  void QueryObjects(float x1, float y1, float x2, float y2, int32_t type_low, int32_t type_end,
                    const std::function<void(uint32_t, uint32_t)>& found) override {
    ++queries;
    for (const Object& object : objects) {
      // The lower type is included and the end is not, so a caller that wants type 1070 has to
      // pass 1071.
      if (object.type < type_low || object.type >= type_end) continue;
      for (const auto& [x, y] : object.points) {
        // The box includes its edges. One point inside is enough, and the break reports an object
        // once even if several of its points lie inside.
        if (x >= x1 && x <= x2 && y >= y1 && y <= y2) {
          found(object.id, object.attributes);
          break;
        }
      }
    }
  }
};

// An exit restriction yields the intersection objects around the junction instead of the
// location's own elements. The junction is the point (11.5, 49.9) where pieces 1001 and 1003 meet,
// and the search widens around it until it finds something.
TEST_F(TmcMessageTest, RestrictionsTakeTheObjectsAroundTheJunction) {
  auto map = std::make_shared<SmallMap>();
  const float jx = 11.5f, jy = 49.9f;
  // The decoys each fail one condition: 7003 lacks the attribute bit, 7004, 7008 and 7009 have
  // types outside 1030 to 1070, and 7005 is too far away. Three of them lie exactly on the
  // junction, so a type range one too wide would change the result.
  map->objects = {
      {1001, 1000, 0, {{11.4f, 49.9f}, {jx, jy}}},          // North -> Triangle, the A 9's piece
      {1003, 1000, 0, {{jx, jy}, {11.6f, 49.9f}}},          // Triangle -> South
      {7001, 1040, 1u << 26, {{jx + 0.00015f, jy}}},        // ramps 0.00015 away: the second pass finds all three
      {7002, 1050, 1u << 26, {{jx, jy - 0.00015f}}},
      {7006, 1070, 1u << 26, {{jx - 0.00015f, jy}}},        // a residential street: the last type searched
      {7007, 1030, 1u << 26, {{jx, jy + 0.00015f}}},        // a major road: the first type searched
      {7003, 1040, 0, {{jx + 0.00005f, jy}}},               // near, but not part of an intersection
      {7004, 1100, 1u << 26, {{jx, jy}}},                   // types outside the search, next to its two ends
      {7008, 1071, 1u << 26, {{jx, jy}}},
      {7009, 1029, 1u << 26, {{jx, jy}}},
      {7005, 1040, 1u << 26, {{jx + 0.005f, jy}}},          // farther: the search stops before it
  };
  auto composed = [&](uint32_t event, bool with_map) {
    RecordSpec wanted;
    wanted.location = tmc_fixture::kTriangle;
    wanted.event = event;
    wanted.direction = true;
    auto message = std::make_unique<TmcMessage>(MakeRecord(wanted), m_tables,
                                                with_map ? traffic::TmcMapAccessPtr(map) : nullptr, 2);
    traffic::ComposeTmcMessageText(*message);
    return message;
  };
  const auto exit = composed(1200, true);
  // Found map objects carry the top bit, while the location's own element below carries
  // 0x60000000. The comparison is also sensitive to order.
  EXPECT_EQ(exit->GetAffectedElements(), (std::vector<uint32_t>{7001u | 0x80000000u, 7002u | 0x80000000u,
                                                                  7006u | 0x80000000u, 7007u | 0x80000000u}));
  // The first pass meets just 7003, which does not count, so a second, wider one is needed. This
  // has to be checked before `composed` uses the same map again.
  EXPECT_EQ(map->queries, 2);
  EXPECT_EQ(platform::Utf16ToUtf8(exit->GetCountryName()), "Deutschland (Karte)");
  // Without a map the restriction finds nothing; an ordinary event keeps the location's elements.
  EXPECT_TRUE(composed(1200, false)->GetAffectedElements().empty());
  EXPECT_EQ(composed(101, true)->GetAffectedElements(), (std::vector<uint32_t>{0x60000000u | 1001u}));
  // Entry restriction at the triangle: the previous location's pieces are the triangle's own, so no junction.
  EXPECT_TRUE(composed(1201, true)->GetAffectedElements().empty());
}

}  // namespace traffic_test
