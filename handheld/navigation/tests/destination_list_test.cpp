// The Recent, Personal and map-specific lists: filing with shift and without duplicates, removal, the end of a
// list, and damaged list files.
#include "handheld/navigation/destination_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"

namespace {

// A route point at a fixed place on one element.
class FixedPoint : public PositionQuery {
 public:
  // The base class gets an empty engine pointer, so the position and the element id come from the
  // two overrides alone.
  FixedPoint(GeoPoint point, int32_t element) : PositionQuery(RouteEnginePtr()), m_point(point), m_element(element) {}
  GeoPoint GetPosition() const override { return m_point; }
  int32_t SingleElementId() const override { return m_element; }

 private:
  GeoPoint m_point;
  int32_t m_element;
};

// Gives each element the same place and notes the ids asked for, in order, so that a test can
// count the lookups. The texts are city, street and postal code; they come back as map_city,
// map_street and city_qualifier of the parsed descriptor.
class FixedPlaces : public DestinationPlaceSource {
 public:
  DestinationPlace PlaceOf(int32_t element_id) override {
    asked.push_back(element_id);
    return {u"Bindlach", u"Hauptstraße/St 2183", u"95463", u""};
  }
  std::vector<int32_t> asked;
};

std::u16string U(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

std::u16string KeyName16(size_t index) { return U(std::to_string(index)); }

// Only the name varies with n, so two descriptors are equal exactly when their numbers are.
// Without a label the kind is 2: Descriptor(3) begins "2|11.00000|50.00000|Place 3|".
std::u16string Descriptor(int n) {
  return BuildDestinationString(11, 50, U("Place " + std::to_string(n)), u"", u"", u"", u"", u"", u"", false, u"");
}

// The file locations are reset once the device tree is entered and again at the end, so no test
// works with those of the one before. The destructor's body runs before m_tree is destroyed, so
// the second reset still happens while the tree exists.
class DestinationLists : public ::testing::Test {
 protected:
  DestinationLists() {
    m_tree.Enter();
    ResetFileLocationsForTesting();
  }
  ~DestinationLists() override { ResetFileLocationsForTesting(); }

  // Writes a TX.ini [Recent] of these values at keys 0, 1, ... (Windows-1252, as files written before).
  void WriteRecent(const std::vector<std::u16string>& values, const std::string& more = "") {
    // The text in `more` follows the last key directly. It can therefore carry on [Recent] with
    // further keys or open another section.
    std::string text = "[Recent]\r\n";
    for (size_t i = 0; i < values.size(); ++i) {
      text += std::to_string(i) + "=" + platform::Utf16ToCp1252(values[i]) + "\r\n";
    }
    // A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", text + more));
  }
  std::vector<std::u16string> Recent() { return ReadDestinationList(SettingsIniPath(), u"Recent"); }
  // Reads one key past the list reader, so a test can look behind the end of a list. The default
  // tells an absent key from an empty one: a test that expects u"" also demands that the key is
  // there.
  std::u16string Key(const char16_t* section, const char16_t* key, const std::u16string& file) {
    std::u16string value;
    IniReadString(value, section, key, file, u"<missing>");
    return value;
  }

  handheld::testing::DeviceTree m_tree{"destination_lists"};
};

// Place 10 goes to key 0, Place 0 to Place 8 move up to keys 1 to 9, and Place 9, which stood at
// the highest key, falls out.
TEST_F(DestinationLists, TheEleventhEntryPushesOutTheOldest) {
  std::vector<std::u16string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Descriptor(i));
  WriteRecent(ten);
  ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, Descriptor(10)));
  std::vector<std::u16string> expected = {Descriptor(10)};
  expected.insert(expected.end(), ten.begin(), ten.end() - 1);
  EXPECT_EQ(Recent(), expected);
  // The key behind the last entry is written empty, as the reader stops at the first empty key.
  EXPECT_EQ(Key(u"Recent", u"10", SettingsIniPath()), u"");
}

// Filing takes out each entry equal to the new one and then puts the new one first. The list grows
// only if the descriptor was not in it.
TEST_F(DestinationLists, FilingKeepsOneOfEachDescriptor) {
  struct Case {
    const char* what;
    std::vector<std::u16string> before;
    std::u16string filed;
    std::vector<std::u16string> after;
  };
  const std::u16string a = Descriptor(0), b = Descriptor(1), c = Descriptor(2), d = Descriptor(3),
                       e = Descriptor(4), f = Descriptor(5);
  // Differs from Descriptor(0) in the case of its letters only. Descriptors are compared exactly,
  // so both stay in the list.
  const std::u16string upper = BuildDestinationString(11, 50, u"PLACE 0", u"", u"", u"", u"", u"", u"", false, u"");
  const std::vector<Case> cases = {
      {"an entry at key 5 moves to key 0", {a, b, c, d, e, f}, f, {f, a, b, c, d, e}},
      {"an entry already first stays alone", {a, b}, a, {a, b}},
      {"every copy of a duplicate goes", {a, b, a, c}, a, {a, b, c}},
      {"spellings in another case are kept", {a, b}, upper, {upper, a, b}},
      {"an empty list grows by one", {}, a, {a}},
  };
  for (const Case& c : cases) {
    WriteRecent(c.before);
    ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, c.filed)) << c.what;
    EXPECT_EQ(Recent(), c.after) << c.what;
    // The size of the new list is also the number of the key that closes it. With {a, b, a, c} the
    // list shrinks to three entries, so key 3, which held c, must now be empty; otherwise c would
    // show twice.
    EXPECT_EQ(Key(u"Recent", KeyName16(c.after.size()).c_str(), SettingsIniPath()), u"") << c.what;
  }
}

// Fuzz findings: the list read a section the writer did not find, or missed one the settings functions read, so each
// destination filed was lost. Reader and writer now take the same header and byte-order rules: whatever the file,
// a filed destination is the first the list then shows, and filing twice keeps it once.
TEST_F(DestinationLists, AFiledDestinationIsReadBackWhateverTheFileLooksLike) {
  // Puts the byte-order mark FE FF first and then each UTF-16 unit with its high byte in front.
  const auto utf16be = [](const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t c : text) {
      bytes += static_cast<char>(c >> 8);
      bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
  };
  const struct {
    const char* what;
    std::string file;
    // These entries must also follow the filed one afterwards. A header without its bracket opens
    // no section, so that list starts empty and the old key 0 does not turn up behind the new
    // entry.
    std::vector<std::u16string> before;  // what the list shows before the filing
  } cases[] = {
      {"a header without its ']'", "[Recent\r\n0=" + platform::Utf16ToCp1252(Descriptor(1)) + "\r\n", {}},
      {"UTF-16BE", utf16be(u"[Recent]\r\n0=" + Descriptor(1) + u"\r\n[Preferences]\r\nLastKnownCountry=17\r\n"),
       {Descriptor(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", c.file));
    EXPECT_EQ(Recent(), c.before);
    // The second round files the same descriptor again. It is already first, so the expected list
    // is the same in both rounds.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, Descriptor(7)));
      std::vector<std::u16string> expected = {Descriptor(7)};
      expected.insert(expected.end(), c.before.begin(), c.before.end());
      EXPECT_EQ(Recent(), expected) << "round " << round;
      EXPECT_EQ(Key(u"Recent", u"0", SettingsIniPath()), Descriptor(7)) << "round " << round;
    }
  }
  // Reads the file the last case left, the only one with a [Preferences] section, so the order of
  // the cases matters. The value must have survived two filings in a UTF-16BE file.
  EXPECT_EQ(Key(u"Preferences", u"LastKnownCountry", SettingsIniPath()), u"17");
}

TEST_F(DestinationLists, AnEmptyFirstKeyEndsTheListButKeysBehindItStay) {
  // Key 0 is empty, so the list ends before it begins and Place 1 at key 1 is hidden.
  WriteRecent({}, "0=\r\n1=" + platform::Utf16ToCp1252(Descriptor(1)) + "\r\n[Preferences]\r\nLastKnownCountry=17\r\n");
  EXPECT_TRUE(Recent().empty());
  EXPECT_FALSE(HasListEntries(u"Recent"));
  // Filing fills key 0 and writes the closing empty key over key 1. Without that, the hidden Place
  // 1 would become the second entry.
  ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, Descriptor(7)));
  EXPECT_EQ(Recent(), std::vector<std::u16string>{Descriptor(7)});
  EXPECT_TRUE(HasListEntries(u"Recent"));
  // Key 1 closes the new list; other sections are untouched.
  EXPECT_EQ(Key(u"Recent", u"1", SettingsIniPath()), u"");
  EXPECT_EQ(Key(u"Preferences", u"LastKnownCountry", SettingsIniPath()), u"17");
}

TEST_F(DestinationLists, RemovalCompactsAndKeepsKeysItDoesNotWrite) {
  // Both copies of Place 0 go and Place 1 moves from key 1 to key 0, with key 1 now closing the
  // list. Key 3 was empty from the start, so key 4 is no entry: removal neither shows it nor
  // changes it.
  WriteRecent({Descriptor(0), Descriptor(1), Descriptor(0)},
              "3=\r\n4=" + platform::Utf16ToCp1252(Descriptor(4)) + "\r\n");
  ASSERT_TRUE(RemoveFromDestinationList(SettingsIniPath(), u"Recent", Descriptor(0)));
  EXPECT_EQ(Recent(), std::vector<std::u16string>{Descriptor(1)});
  EXPECT_EQ(Key(u"Recent", u"1", SettingsIniPath()), u"");
  EXPECT_EQ(Key(u"Recent", u"4", SettingsIniPath()), Descriptor(4));
}

TEST_F(DestinationLists, AnEntryIsFiledWithTheNamesTheMapGivesItsPoint) {
  FixedPlaces places;
  DestinationEntry entry;
  entry.first_text = u"Bindlach";
  entry.second_text = u"Hauptstraße";
  const struct {
    uint16_t number;
    // The number is joined to the street with a blank. 0 and 65535 stand for no house and leave
    // the street as it is.
    const char16_t* second;
  } numbers[] = {{12, u"Hauptstraße 12"}, {65535, u"Hauptstraße"}, {0, u"Hauptstraße"}};
  // Each round files at key 0, so the key read below is the newest entry. The label makes the kind
  // 1, and the map's own names come from the place source, not from the entry's texts.
  for (const auto& n : numbers) {
    entry.house_number = HouseNumber{n.number, 0};
    entry.route_point = PositionQueryPtr(new FixedPoint(GeoPoint{11.59591f, 50.00551f}, 4711));
    ASSERT_TRUE(AddToDestinationList(places, u"Personal", kPersonalListLength, entry, u"Zuhause"));
    ParsedDestination parsed;
    ParseDestinationString(Key(u"Personal", u"0", PersonalIniPath()), parsed);
    EXPECT_EQ(parsed.kind, 1);
    EXPECT_EQ(parsed.label, u"Zuhause");
    EXPECT_EQ(parsed.name, u"Bindlach");
    EXPECT_EQ(parsed.second, n.second);
    EXPECT_EQ(parsed.map_city, u"Bindlach");
    EXPECT_EQ(parsed.map_street, u"Hauptstraße/St 2183");
    EXPECT_EQ(parsed.city_qualifier, u"95463");
    EXPECT_FLOAT_EQ(parsed.x, 11.59591f);
  }
  // One lookup for each filing, with the element id of the route point.
  EXPECT_EQ(places.asked, (std::vector<int32_t>{4711, 4711, 4711}));
  EXPECT_EQ(PersonalIniPath(), u"\\Travonix\\Personal.ini");
  EXPECT_TRUE(HasListEntries(u"Personal"));
  // The section name alone picks the file here: filing in Personal leaves Recent without entries.
  EXPECT_FALSE(HasListEntries(u"Recent"));

  // Without a route point nothing is filed.
  entry.route_point = nullptr;
  EXPECT_FALSE(AddToDestinationList(places, u"Recent", kRecentListLength, entry, u""));
  EXPECT_FALSE(HasListEntries(u"Recent"));
}

// Windows-1252 has neither Greek letters nor the emoji, which takes two UTF-16 units. They come
// through because no Personal.ini exists yet and the new one is written as UTF-16.
TEST_F(DestinationLists, NamesOutsideTheCodePageSurviveInANewFile) {
  FixedPlaces places;
  DestinationEntry entry;
  entry.first_text = u"Αθήνα";
  entry.route_point = PositionQueryPtr(new FixedPoint(GeoPoint{23.7f, 37.9f}, 1));
  ASSERT_TRUE(AddToDestinationList(places, u"Personal", kPersonalListLength, entry, u"Ευρώπη 😀"));
  ParsedDestination parsed;
  ParseDestinationString(Key(u"Personal", u"0", PersonalIniPath()), parsed);
  EXPECT_EQ(parsed.label, u"Ευρώπη 😀");
  EXPECT_EQ(parsed.name, u"Αθήνα");
  // A list file made new is UTF-16LE with its mark.
  std::ifstream in(m_tree.Host("Travonix/Personal.ini"), std::ios::binary);
  // Zeroed, so that a missing or shorter file fails the comparison and no undefined bytes are
  // compared.
  char mark[2] = {};
  in.read(mark, 2);
  EXPECT_EQ(std::string(mark, 2), "\xFF\xFE");
}

// Both rounds file the same names at the same position; only the pick's flag differs.
TEST_F(DestinationLists, APositionIsFiledAsPickedOnlyWhileTheMapPickIsSet) {
  for (const bool picked : {false, true}) {
    MapDestination pick;
    pick.set = picked ? 1 : 0;
    ASSERT_TRUE(AddPositionToRecent(pick, u"Bindlach", u"Am Bahnhof", 11.6f, 50.0f));
    ParsedDestination parsed;
    ParseDestinationString(Key(u"Recent", u"0", SettingsIniPath()), parsed);
    EXPECT_EQ(parsed.user_defined, picked);
    EXPECT_EQ(parsed.line2, u"Am Bahnhof");
  }
  // The marker for a picked point is part of the descriptor, so the two texts differ and neither
  // filing replaces the other.
  EXPECT_EQ(Recent().size(), 2u);
}

// Reading a list does not parse its descriptors: "abc" and "|" count as entries like any other
// text. Nor does reading stop at the list's greatest length, so all 10,000 keys are read; it is
// filing that cuts the list down.
TEST_F(DestinationLists, DamagedListFilesReadAsListsAndStayWritable) {
  const std::string huge(100000, 'x');
  std::string many = "[Recent]\r\n";
  for (int i = 0; i < 10000; ++i) many += std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
    // The number of entries before filing. A missing key ends the list just as an empty one does:
    // with keys 0 and 2 only the first counts.
    size_t entries;
  } cases[] = {
      {"empty", "", 0},
      {"binary", std::string("\x00\x01\xFF[Recent]\r\n0=\x00\x80|\r\n", 17), 0},
      {"no separators and bad numbers", "[Recent]\r\n0=abc\r\n1=|\r\n2=7|nan|1e999|\r\n", 3},
      {"a value of 100,000 characters", "[Recent]\r\n0=" + huge + "\r\n", 1},
      {"duplicate keys: the first counts", "[Recent]\r\n0=a\r\n0=b\r\n1=c\r\n", 2},
      {"gaps in the keys", "[Recent]\r\n0=a\r\n2=c\r\n", 1},
      {"10,000 keys", many, 10000},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", c.bytes));
    EXPECT_EQ(Recent().size(), c.entries) << c.what;
    ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, Descriptor(1))) << c.what;
    const std::vector<std::u16string> after = Recent();
    ASSERT_FALSE(after.empty()) << c.what;
    EXPECT_EQ(after.front(), Descriptor(1)) << c.what;
    EXPECT_LE(after.size(), static_cast<size_t>(kRecentListLength)) << c.what;
  }
  // A duplicate key's first value was shifted; its second line is not read again.
  ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", "[Recent]\r\n0=a\r\n0=b\r\n1=c\r\n"));
  ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, u"n"));
  // The new entry takes key 0, a moves to key 1 and c to key 2; b never becomes an entry.
  EXPECT_EQ(Recent(), (std::vector<std::u16string>{u"n", u"a", u"c"}));
}

TEST_F(DestinationLists, AListFileThatIsAFolderOrMissingIsEmptyAndNotWritten) {
  // A folder in the file's place can be neither read nor written as a file. Reading then gives an
  // empty list, filing reports false, and the folder must still be there afterwards.
  m_tree.MakeFolder("Travonix/TX.ini");
  EXPECT_TRUE(Recent().empty());
  EXPECT_FALSE(HasListEntries(u"Recent"));
  EXPECT_FALSE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, Descriptor(1)));
  EXPECT_TRUE(std::filesystem::is_directory(m_tree.Host("Travonix/TX.ini")));
  EXPECT_TRUE(ReadDestinationList(u"\\Storage Card\\Maps\\Gone\\data.ini", u"MapSpecific").empty());
  EXPECT_FALSE(HasListEntries(u"MapSpecific", u"\\Storage Card\\Maps\\Gone\\data.ini"));
}

TEST_F(DestinationLists, TheMapSpecificListIsReadFromTheFileNamed) {
  ASSERT_TRUE(m_tree.WriteFile("Storage Card/Maps/Town/data.ini",
                               "[MapSpecific]\r\n0=" + platform::Utf16ToCp1252(Descriptor(3)) + "\r\n"));
  EXPECT_TRUE(HasListEntries(u"MapSpecific", u"\\Storage Card\\Maps\\Town\\data.ini"));
  // Without a file name the map's data.ini is not looked at, although it holds an entry.
  EXPECT_FALSE(HasListEntries(u"MapSpecific"));
  EXPECT_EQ(ReadDestinationList(u"\\Storage Card\\Maps\\Town\\data.ini", u"MapSpecific"),
            std::vector<std::u16string>{Descriptor(3)});
}

}  // namespace
