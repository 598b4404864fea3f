// The traffic-message list store: the display text's line rules and wrapping, road classes by country, the display
// order with marks, and messages decoded from generated TMC tables.
#include "handheld/app/list_item_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "handheld/traffic/tests/tmc_fixture.h"
#include "handheld/traffic/tmc_message.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/wcrt.h"

namespace {

std::u16string U(const char* utf8) { return platform::Utf8ToUtf16(utf8); }
// Results go back to UTF-8 so they compare with plain literals and a failed check prints readable
// text.
std::string S(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Measures lines on a memory DC, as the store does without a window.
class Measurer {
 public:
  // The class owns the DC and deletes it in its destructor, so a handle got from Dc() is good only
  // while the Measurer lives.
  Measurer() : m_dc(CreateCompatibleDC(nullptr)) {}
  ~Measurer() { DeleteDC(m_dc); }
  HDC Dc() const { return m_dc; }
  // The length is passed explicitly, so the result covers the whole line, trailing blanks
  // included, and can be held directly against kWrapWidth.
  int Width(const std::u16string& line) const {
    SIZE size{};
    GetTextExtentPoint32W(m_dc, line.c_str(), static_cast<int>(line.size()), &size);
    return size.cx;
  }

 private:
  HDC m_dc;
};

// Splits at every line feed and keeps empty pieces: n breaks give n + 1 lines, so "a\n" yields "a"
// and "", and an empty text yields one empty line. Element 0 therefore exists for any input.
std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find(u'\n', begin)) != std::u16string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  lines.push_back(text.substr(begin));
  return lines;
}

// Fills just the fields the ordering test needs. The category flag matters only to Replace, where
// it decides whether a mark is carried over.
ListItemMessage Message(uint32_t id, const char* country, uint32_t country_id, const char* road, const char* text,
                        bool category = true) {
  ListItemMessage m;
  m.id = id;
  m.country_name = U(country);
  m.country_id = country_id;
  m.road_number = U(road);
  m.text = U(text);
  m.has_category_record = category;
  return m;
}

TEST(ListItemStore, SeparatorsBecomeLines) {
  struct Case {
    const char* text;
    // The expected text in UTF-8, with \n where the list starts a new line; blanks before a break
    // count, as in "Stau \n3 km".
    const char* shown;
  } cases[] = {
      // The first comma joins, later ones and the colon break; blanks opening a line go.
      {"A9, Berlin - Muenchen, Bindlach, Bayreuth: Stau", "A9 Berlin - Muenchen\nBindlach\nBayreuth\nStau"},
      {",A9", ",A9"},  // a comma at the very start is not a separator
      {"Stau; 3 km", "Stau \n3 km"},  // a semicolon's break comes after the character that followed it
      {"A9: 3 km Stau", "A9\n3 km Stau"},  // a line opening with a number keeps its inner blanks
      {"Nord->Sued", "Nord > Sued"},
      {"Nord<-Sued", "Nord <Sued"},
      {"Stau:\n\n", "Stau"},  // trailing breaks removed
  };
  Measurer measurer;
  for (const Case& c : cases) {
    EXPECT_EQ(S(ListItemStore::FormatText(U(c.text), measurer.Dc())), c.shown) << c.text;
  }
}

TEST(ListItemStore, WrapsLinesAfterTheFirstAtTheListWidth) {
  Measurer measurer;
  const std::u16string road = U("A9 Berlin Richtung Muenchen zwischen Dreieck Bayreuth und Bindlacher Berg");
  const std::u16string text =
      road + U(": zwischen Dreieck Bayreuth/Kulmbach und Bindlacher Berg stockender Verkehr wegen Bauarbeiten, "
               "Fahrbahnverengung auf einen Fahrstreifen, Dauer bis Donnerstagabend-Ende offen");
  const std::vector<std::u16string> lines = Lines(ListItemStore::FormatText(text, measurer.Dc()));
  // The colon and the two commas alone can make at most four lines, so a fifth proves that
  // wrapping took place.
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], road);  // the first line is never wrapped
  std::u16string joined;
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LE(measurer.Width(lines[i]), ListItemStore::kWrapWidth) << S(lines[i]);
    // An empty line would mean a break was made without placing any text before it.
    EXPECT_FALSE(lines[i].empty());
    joined += lines[i];
  }
  // Nothing but blanks at the breaks is lost.
  std::u16string expected = U("zwischen Dreieck Bayreuth/Kulmbach und Bindlacher Berg stockender Verkehr wegen "
                              "Bauarbeiten Fahrbahnverengung auf einen Fahrstreifen Dauer bis "
                              "Donnerstagabend-Ende offen");
  // Blanks are taken out of both sides because wrapping may drop them at a break. What remains
  // checks that all other characters, including the '/' and '-' inside words, survive in their
  // order.
  std::erase(expected, u' ');
  std::erase(joined, u' ');
  EXPECT_EQ(S(joined), S(expected));
  // A word longer than the list is cut after what fits, and still every piece fits.
  const std::u16string long_word = U("x:") + std::u16string(80, u'W');
  // The "x:" pushes the long word onto the second line, because the first one is exempt from
  // wrapping. Lines returns copies, so the formatted text may go away before the loop runs.
  for (const std::u16string& line : Lines(ListItemStore::FormatText(long_word, measurer.Dc()))) {
    EXPECT_LE(measurer.Width(line), ListItemStore::kWrapWidth);
  }
}

TEST(ListItemStore, ClassifiesRoadsByCountryPrefixes) {
  struct Case {
    uint32_t country;
    const char* road;
    RoadClass road_class;
    // -1 means no number: either the text has no digits, as "Ring", or the country is unknown, as
    // 99 with "A9". A road classed as other can still carry its number: "A7" in country 12 gives
    // 7.
    int32_t number;
  } cases[] = {
      {48, "M25", RoadClass::kMotorway, 25},  {48, "A1(M)", RoadClass::kMainRoad, 1},
      {48, "B1234", RoadClass::kOther, 1234}, {17, "A9", RoadClass::kMotorway, 9},
      {17, "B2", RoadClass::kMainRoad, 2},    {17, "St2181", RoadClass::kOther, 2181},
      {45, "A7", RoadClass::kMotorway, 7},    {45, "12", RoadClass::kMainRoad, 12},
      {45, "Ring", RoadClass::kOther, -1},    {24, "SS1", RoadClass::kMainRoad, 1},
      {24, "S", RoadClass::kOther, -1},       {12, "7", RoadClass::kMotorway, 7},
      {12, "A7", RoadClass::kOther, 7},       {44, "E4", RoadClass::kMotorway, 4},
      {99, "A9", RoadClass::kOther, -1},  // no prefixes known: other, no number
      {17, "", RoadClass::kOther, -1},
  };
  for (const Case& c : cases) {
    // The same text changes class with the country: "A7" is a motorway in 45 but other in 12,
    // while a bare "7" is a motorway there. For "A1(M)" the number ends at the bracket, giving 1.
    const auto [road_class, number] = ListItemStore::ClassifyRoad(c.country, U(c.road));
    EXPECT_EQ(road_class, c.road_class) << c.country << " " << c.road;
    EXPECT_EQ(number, c.number) << c.country << " " << c.road;
  }
}

TEST(ListItemStore, OrdersMarkedFirstThenCountryClassAndNumber) {
  ListItemStore store;
  ASSERT_TRUE(store.Add(Message(1, "Deutschland", 17, "B2", "b")));
  ASSERT_TRUE(store.Add(Message(2, "deutschland", 17, "A93", "a")));
  ASSERT_TRUE(store.Add(Message(3, "Deutschland", 17, "A9", "c")));
  ASSERT_TRUE(store.Add(Message(4, "Belgien", 6, "N4", "d")));
  ASSERT_TRUE(store.Add(Message(5, "Oesterreich", 4, "A1", "e")));
  EXPECT_FALSE(store.Add(Message(3, "Belgien", 6, "A1", "again")));  // a stored identifier changes nothing

  // Reads the display list afresh on each call, so every expectation below sees the effect of the
  // change just before it.
  auto order = [&store] {
    std::vector<uint32_t> ids;
    for (const ListItemRecord& record : store.DisplayList()) ids.push_back(record.id);
    return ids;
  };
  // Belgien comes first. "Deutschland" and "deutschland" count as one country, in which motorways
  // 9 and 93 precede main road B2, although message 2 has the smallest text. Had the refused
  // duplicate been stored, 3 would have moved to Belgien.
  EXPECT_EQ(order(), (std::vector<uint32_t>{4, 3, 2, 1, 5}));
  store.SetMarked({5});
  // Only message 5 moves; the unmarked ones keep their order among themselves.
  EXPECT_EQ(order(), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
  EXPECT_TRUE(store.DisplayList().begin()->marked);

  // A marked message replaced by one with a category keeps its mark; without a category the mark is dropped.
  EXPECT_TRUE(store.Replace(Message(5, "Oesterreich", 4, "A1", "e"), Message(6, "Oesterreich", 4, "A1", "f")));
  // Message 6 can lead only through the mark it took over, as its country sorts last.
  EXPECT_EQ(order(), (std::vector<uint32_t>{6, 4, 3, 2, 1}));
  EXPECT_TRUE(store.Replace(Message(6, "Oesterreich", 4, "A1", "f"),
                            Message(7, "Oesterreich", 4, "A1", "g", /*category=*/false)));
  // With the mark gone, message 7 falls back to the place its country gives it.
  EXPECT_EQ(order(), (std::vector<uint32_t>{4, 3, 2, 1, 7}));
  // The identifier alone selects the message to remove; the other fields are left empty here. The
  // second call finds nothing and returns false.
  EXPECT_TRUE(store.Remove(Message(7, "", 0, "", "")));
  EXPECT_FALSE(store.Remove(Message(7, "", 0, "", "")));
  EXPECT_EQ(order(), (std::vector<uint32_t>{4, 3, 2, 1}));
}

// Messages decoded against generated location and event tables, as the traffic manager keeps them.
TEST(ListItemStore, ShowsDecodedMessagesSortedAndWrapped) {
  // Declared first, so the setting and then the scratch folder outlive the tables and messages,
  // which are destroyed before them.
  platform::ScopedSetting program_folder{"program_folder", VXA_LIBRARY_DIR};
  vxa_test::ScratchFolder folder;
  const std::string mount = folder / "map/tmc";
  const std::string data = folder / "program/tmc";
  std::filesystem::create_directories(mount);
  std::filesystem::create_directories(data);
  // The generated files must be in both folders before the table set is opened on them.
  ASSERT_TRUE(tmc_fixture::WriteLoose(tmc_fixture::Content(), mount, data));
  FilePoolPtr pool = FilePool::Create(512);
  traffic::TmcTableSetPtr tables = traffic::CreateTmcTableSet(pool);
  ASSERT_TRUE(tables->Open(platform::Utf8ToUtf16(mount), platform::Utf8ToUtf16(data), 2));

  ListItemStore store;
  Measurer measurer;
  const uint32_t locations[] = {tmc_fixture::kNorth, tmc_fixture::kTriangle, tmc_fixture::kSouth};
  std::vector<std::unique_ptr<traffic::TmcMessage>> messages;
  for (uint32_t i = 0; i < 3; ++i) {
    traffic::RdsTmcMessage record;
    record.bytes[0] = 0xD3;
    record.bytes[1] = 0x01;
    record.bytes[2] = 1 << 2;
    record.bytes[3] = 0x08;
    // Only the middle message has bit 6 set: 0x40 | 0x10 = 0x50, against 0x10 for the other two.
    record.bytes[4] = static_cast<uint8_t>((i == 1 ? 0x40 : 0) | (2 << 3));
    record.bytes[5] = 101;
    // The location number is split high byte first: 0x1234 would be stored as 0x12, 0x34.
    record.bytes[6] = static_cast<uint8_t>(locations[i] >> 8);
    record.bytes[7] = static_cast<uint8_t>(locations[i]);
    record.time = 12 * 3600;
    auto message = std::make_unique<traffic::TmcMessage>(record, tables, nullptr, 2);
    // The text is composed before the message is added, since the list entry's lines and its place
    // in the order depend on it.
    traffic::ComposeTmcMessageText(*message);
    ASSERT_FALSE(std::u16string(message->GetText()).empty());
    EXPECT_TRUE(store.Add(*message));
    // Adding the same message again must be refused, which is why the list still has three entries
    // below.
    EXPECT_FALSE(store.Add(*message));
    messages.push_back(std::move(message));
  }
  const auto& list = store.DisplayList();
  ASSERT_EQ(list.size(), 3u);
  // Points into the list itself, which holds because nothing changes the store during the loop.
  const ListItemRecord* previous = nullptr;
  for (const ListItemRecord& record : list) {
    // Country, class and number are the same for all three messages, which leaves the text to
    // decide their order.
    EXPECT_EQ(S(record.name), "Deutschland");
    EXPECT_EQ(record.road_class, RoadClass::kMotorway);
    EXPECT_EQ(record.road_number, 9);
    const std::vector<std::u16string> lines = Lines(record.text);
    // With a single line the width loop below would check nothing.
    EXPECT_GE(lines.size(), 2u) << S(record.text);
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_LE(measurer.Width(lines[i]), ListItemStore::kWrapWidth) << S(record.text);
    }
    if (previous) {
      // The comparison ignores case, and equal neighbours are accepted.
      EXPECT_LE(_wcsicmp(previous->text.c_str(), record.text.c_str()), 0);
    }
    previous = &record;
  }
}

}  // namespace
