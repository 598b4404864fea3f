// The point-of-interest categories: the enciphered file of the language, its damaged forms, the display order, the
// index of the categories present in a city, and the box that shows it.
#include "handheld/navigation/poi_category.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/poi_table.h"
#include "handheld/frame/file_locations.h"
#include "handheld/testing/device_tree.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/host/host.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/testing/test_seed.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

// The same eight digits as the Key entry the fixture writes into PoiKey.ini. WritePoiTable
// enciphers with this array while PoiTypeList::Load works from the ini text, so the two have to be
// changed together.
const PoiKey kKey = {'4', '7', '3', '0', '5', '8', '5', '2'};

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Answers PoiTypeList with a preset language and code set, and notes each area it is asked about,
// so a test can tell a fresh query from a reused answer.
class FixedSource : public PoiCategorySource {
 public:
  int32_t Language() override { return language; }
  std::set<int32_t> PoiTypeCodes(int32_t area_id) override {
    asked.push_back(area_id);
    return codes;
  }
  // 1 selects PoiEng.bin, the file written by the tests that leave this value alone.
  int32_t language = 1;
  std::set<int32_t> codes;
  std::vector<int32_t> asked;
};

std::vector<std::u16string> Names(const std::vector<PoiTypeRecord>& records) {
  std::vector<std::u16string> names;
  for (const PoiTypeRecord& record : records) names.push_back(record.name);
  return names;
}

// Name, first code, last code. The order here differs from the display order on purpose: the first
// two records keep their places, although "All" would sort before "Streets", and the rest are
// sorted without regard to case, so "shops" moves from third place to last.
const std::vector<PoiRecord> kCategories = {
    {"Streets", -1, -1},          {"All points of interest", 100, 930}, {"shops", 500, 560},
    {"Fuel", 400, 410},           {"Accommodation", 300, 310},          {"eating and drinking", 310, 330},
    {"Caf\xE9s", 900, 910},
};

class PoiCategories : public ::testing::Test {
 protected:
  PoiCategories() {
    m_tree.Enter();
    ResetFileLocationsForTesting();
    EXPECT_TRUE(m_tree.WriteFile("Travonix/PoiKey.ini", "[Poi]\r\nKey=47305852\r\n"));
  }
  // The destructor body runs before m_tree is destroyed, so the file locations are reset while the
  // tree still exists.
  ~PoiCategories() override { ResetFileLocationsForTesting(); }

  handheld::testing::DeviceTree m_tree{"poi_categories"};
};

TEST_F(PoiCategories, LoadsTheFileOfTheLanguageInDisplayOrder) {
  // One enciphered table serves each row, because the language decides only which file name is
  // opened.
  const std::optional<std::vector<uint8_t>> file = WritePoiTable(kCategories, kKey);
  ASSERT_TRUE(file);
  // Languages 0 and 7 lie outside 1 to 6 and are expected to open the German file.
  const struct {
    int32_t language;
    const char* file;
  } languages[] = {{1, "PoiEng.bin"}, {2, "PoiGer.bin"}, {3, "PoiFre.bin"}, {4, "PoiSpa.bin"},
                   {5, "PoiIta.bin"}, {6, "PoiDut.bin"}, {0, "PoiGer.bin"}, {7, "PoiGer.bin"}};
  for (const auto& l : languages) {
    ASSERT_TRUE(m_tree.WriteFile(std::string("Travonix/") + l.file, Bytes(*file)));
    FixedSource source;
    source.language = l.language;
    PoiTypeList list(source);
    list.Load();
    EXPECT_EQ(Names(list.Records()),
              (std::vector<std::u16string>{u"Streets", u"All points of interest", u"Accommodation", u"Cafés",
                                           u"eating and drinking", u"Fuel", u"shops"}))
        << l.file;
    EXPECT_EQ(list.Index(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // All the files have the same content, so one left behind would let a later row pass even if
    // it opened the wrong name.
    std::filesystem::remove(m_tree.Host(std::string("Travonix/") + l.file));
  }
}

TEST_F(PoiCategories, ParsesRecordsAsTheFileHoldsThem) {
  // A record reads name|first|last#. Adjacent bars count as one, which is why "B||3|4" still
  // yields 3 and 4, while "A|1" is a field short. 4294967296 is 2^32, one past what 32 bits hold,
  // and a name keeps 63 characters: the N and 62 of the 200 x. The padded text is given its length
  // of 16, 12 characters and 4 zeros, since a plain literal would stop at the first zero.
  const struct {
    const char* what;
    std::string text;
    std::vector<PoiTypeRecord> records;
  } cases[] = {
      {"-2 is skipped, -1 taken", "A|-1|-1#B|-2|5#C|-1|3#", {{u"A", -1, -1}, {u"C", -1, 3}}},
      {"zero padding ends the list", std::string("A|1|2#B|3|4#\0\0\0\0", 16), {{u"A", 1, 2}, {u"B", 3, 4}}},
      {"an empty record ends the list", "A|1|2##B|3|4#", {{u"A", 1, 2}}},
      {"a missing field skips the record", "A|1#B||3|4#", {{u"B", 3, 4}}},
      {"numbers beyond 32 bits are skipped", "A|1|4294967296#B|3|4#", {{u"B", 3, 4}}},
      {"a text with no #", "A|1|2", {{u"A", 1, 2}}},
      {"only #", "#", {}},
      {"long names are cut", "N" + std::string(200, 'x') + "|1|2#", {{u"N" + std::u16string(62, u'x'), 1, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PoiCategoriesFromText(std::vector<uint8_t>(c.text.begin(), c.text.end())), c.records) << c.what;
  }
}

// The display order is that of the upper-cased names, ties in file order, for every Windows-1252 character: the
// high controls (the euro sign, the S with caron) map above the Latin-1 letters, and only Latin-1 letters fold.
TEST_F(PoiCategories, OrdersNamesByTheirUpperCasedTextsOverEveryCharacter) {
  std::mt19937 random(platform::testing::TestSeed("poi category order"));
  // The first two records are not sorted, so two fixed ones go in front and the random names take
  // the places from 2 on.
  std::string text = "Streets|-1|-1#All|100|930#";
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    // Short names make ties certain in practice: about 500 of the 2000 have a single character,
    // drawn from only 222.
    const size_t length = 1 + random() % 4;
    while (name.size() < length) {
      // Covers 0x20 to 0xFF. A zero byte would end the list, and the two separators would split
      // the record, so a drawn separator is dropped and the loop draws again.
      const auto c = static_cast<char>(0x20 + random() % 0xE0);
      if (c != '#' && c != '|') name += c;
    }
    names.push_back(name);
    // The first code carries the name's place in the file, which identifies the record after
    // sorting.
    text += name + "|" + std::to_string(i) + "|" + std::to_string(i + 1) + "#";
  }
  const std::vector<PoiTypeRecord> records = PoiCategoriesFromText(std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<size_t> expected(names.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  // Sorts places, not names, and stably, so that names equal in upper case stay in file order as
  // the parser must leave them.
  std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
    return platform::Utf16UpperString(platform::Cp1252ToUtf16(names[a])) <
           platform::Utf16UpperString(platform::Cp1252ToUtf16(names[b]));
  });
  ASSERT_EQ(records.size(), names.size() + 2);
  EXPECT_EQ(records[0].name, u"Streets");
  EXPECT_EQ(records[1].name, u"All");
  for (size_t i = 0; i < expected.size(); ++i) {
    // Comparing the code as well as the name catches two identical names that have changed places.
    ASSERT_EQ(records[i + 2].first, static_cast<int32_t>(expected[i])) << "place " << i;
    ASSERT_EQ(records[i + 2].name, platform::Cp1252ToUtf16(names[expected[i]])) << "place " << i;
  }
}

TEST_F(PoiCategories, ADamagedFileLeavesTheFallbackRecord) {
  std::mt19937 random(platform::testing::TestSeed("poi category noise"));
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::optional<std::vector<uint8_t>> good = WritePoiTable(kCategories, kKey);
  ASSERT_TRUE(good);
  // The last two rows pair an intact file with an unusable key, so the key alone must lead to the
  // fallback. The oversized file is one byte over the limit.
  const struct {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
    std::string key_ini;
  } cases[] = {
      {"missing", std::nullopt, "[Poi]\r\nKey=47305852\r\n"},
      {"empty", "", "[Poi]\r\nKey=47305852\r\n"},
      {"1 byte", "x", "[Poi]\r\nKey=47305852\r\n"},
      {"7 bytes", "1234567", "[Poi]\r\nKey=47305852\r\n"},
      {"random bytes", noise, "[Poi]\r\nKey=47305852\r\n"},
      {"larger than any category file", std::string(kMaxPoiCategoryFileBytes + 1, 'A'), "[Poi]\r\nKey=47305852\r\n"},
      {"no key", Bytes(*good), ""},
      {"a key of 7 digits", Bytes(*good), "[Poi]\r\nKey=4730585\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m_tree.WriteFile("Travonix/PoiKey.ini", c.key_ini));
    // Removes the file of the row before; remove only returns false when there is none.
    std::filesystem::remove(m_tree.Host("Travonix/PoiEng.bin"));
    if (c.file) {
      ASSERT_TRUE(m_tree.WriteFile("Travonix/PoiEng.bin", *c.file));
    }
    FixedSource source;
    PoiTypeList list(source);
    list.Load();
    // Random bytes may decipher into a record; everything else gives exactly the fallback.
    if (std::string(c.what) == "random bytes") {
      EXPECT_FALSE(list.Records().empty());
      continue;
    }
    ASSERT_EQ(list.Records().size(), 1u) << c.what;
    EXPECT_EQ(list.Records()[0].first, -1) << c.what;
    EXPECT_EQ(list.Records()[0].last, -1) << c.what;
    EXPECT_EQ(list.Index(), std::vector<int32_t>{0}) << c.what;
  }
}

TEST_F(PoiCategories, AFileCutShortOfItsLastBlockIsPaddedBeforeDeciphering) {
  // Ten-byte text: the enciphered file holds two blocks; keeping 12 bytes leaves the first record whole.
  const std::optional<std::vector<uint8_t>> file = WritePoiTable({{"Ab", 1, 2}, {"Cd", 3, 4}}, kKey);
  ASSERT_TRUE(file);
  // The first record, "Ab|1|2#", takes 7 characters and lies within the 12 bytes kept. The second
  // runs past the cut, so nothing is asserted about it.
  ASSERT_TRUE(m_tree.WriteFile("Travonix/PoiEng.bin", Bytes(*file).substr(0, 12)));
  FixedSource source;
  PoiTypeList list(source);
  list.Load();
  ASSERT_GE(list.Records().size(), 1u);
  EXPECT_EQ(list.Records()[0], (PoiTypeRecord{u"Ab", 1, 2}));
}

TEST(PoiTypeIndex, ShowsTheCategoriesPresentInACity) {
  FixedSource source;
  PoiTypeList list(source);
  // Display order: Streets, All, Accommodation 300-310, Cafés 900-910, eating 310-330, Fuel 400-410, shops 500-560.
  list.SetRecords(PoiCategoriesFromText(std::vector<uint8_t>()));
  ASSERT_EQ(list.Records().size(), 1u);
  std::string text;
  for (const PoiRecord& r : kCategories) {
    text += r.name + "|" + std::to_string(r.first) + "|" + std::to_string(r.second) + "#";
  }
  list.SetRecords(PoiCategoriesFromText(std::vector<uint8_t>(text.begin(), text.end())));

  // Places 0 and 1 are shown for any city, even with no codes. In the first row 300, 301 and 309
  // fall in 300-310 and give place 2 once, 310 belongs to 310-330 and gives 4, 505 gives 6, and
  // 950 matches nothing. In the last row 410 is already outside Fuel, 400-410.
  const struct {
    const char* what;
    std::set<int32_t> codes;
    std::vector<int32_t> index;
  } cases[] = {
      {"runs of one category count once", {300, 301, 309, 310, 320, 505, 950}, {0, 1, 2, 4, 6}},
      {"a code in no category is passed over", {100, 950}, {0, 1}},
      {"no points of interest", {}, {0, 1}},
      {"the boundaries are half-open", {309, 410, 909}, {0, 1, 2, 3}},
  };
  int32_t city = 10;
  for (const auto& c : cases) {
    source.codes = c.codes;
    // Each row needs a new city number, because a repeated one would keep the index of the row
    // before.
    list.RefreshForCity(++city);
    EXPECT_EQ(list.Index(), c.index) << c.what;
    EXPECT_EQ(list.City(), city);
  }

  // The same city again asks nothing; after all categories it is asked again.
  source.asked.clear();
  list.RefreshForCity(city);
  EXPECT_TRUE(source.asked.empty());
  // -1 stands for no particular city and brings back the full index.
  list.RefreshForCity(-1);
  EXPECT_EQ(list.Index(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  list.RefreshForCity(city);
  EXPECT_EQ(source.asked, std::vector<int32_t>{city});

  PoiTypeRecord record;
  // GetAt counts through the index and GetRecord through all records. The index now holds 0 to 3,
  // so GetAt(4) fails, while GetRecord(6) still reaches "shops", which this city does not show.
  ASSERT_TRUE(list.GetAt(2, record));
  EXPECT_EQ(record.name, u"Accommodation");
  EXPECT_FALSE(list.GetAt(list.Index().size(), record));
  ASSERT_TRUE(list.GetRecord(6, record));
  EXPECT_EQ(record.name, u"shops");
  EXPECT_FALSE(list.GetRecord(7, record));
}

}  // namespace


namespace {

// A drop-down list on the headless host.
class PoiTypeBox : public ::testing::Test {
 protected:
  // The host setting comes before the start, and the system controls are registered before a
  // ComboBox window can be created.
  PoiTypeBox() {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    platform::RegisterSystemControls();
    m_box = CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 200, 200, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ~PoiTypeBox() override {
    if (m_box) DestroyWindow(m_box);
    platform::StopHost();
  }

  std::vector<std::u16string> Entries() const {
    std::vector<std::u16string> entries;
    const LRESULT count = SendMessageW(m_box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // CB_GETLBTEXT is given no buffer size, so the buffer has to be longer than the longest
      // entry a test adds.
      WCHAR text[128] = {};
      SendMessageW(m_box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      entries.emplace_back(text);
    }
    return entries;
  }

  HWND m_box = nullptr;
};

TEST_F(PoiTypeBox, ShowsTheIndexAndSelectsItsFirstEntry) {
  // Checked here because ASSERT macros cannot be used in a constructor.
  ASSERT_TRUE(m_box);
  FixedSource source;
  PoiTypeList list(source);
  list.SetComboBox(m_box);
  list.SetRecords({{u"Streets", -1, -1}, {u"All", 100, 930}, {u"Fuel", 400, 410}, {u"Shops", 500, 560}});
  source.codes = {505};
  list.RefreshForCity(3);
  // 505 lies in Shops, 500-560, and no code lies in Fuel, so box entry 2 is record 3.
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Streets", u"All", u"Shops"}));
  EXPECT_EQ(SendMessageW(m_box, CB_GETCURSEL, 0, 0), 0);
  list.RefreshForCity(-1);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Streets", u"All", u"Fuel", u"Shops"}));

  // Pages of at most 1000: selecting the last entry shown adds the next page and keeps the selection.
  std::vector<PoiTypeRecord> many;
  for (int i = 0; i < 2500; ++i) many.push_back({u"C" + platform::Utf8ToUtf16(std::to_string(i)), i, i + 1});
  list.SetRecords(many);
  list.RefreshForCity(-1);
  EXPECT_EQ(SendMessageW(m_box, CB_GETCOUNT, 0, 0), 1000);
  // CB_SETCURSEL sends no selection notice to the program, so the test calls OnSelChange itself.
  // Entry 500 is not the last one shown, and no page is added.
  SendMessageW(m_box, CB_SETCURSEL, 500, 0);
  list.OnSelChange();
  EXPECT_EQ(SendMessageW(m_box, CB_GETCOUNT, 0, 0), 1000);
  // 999 is the last of 1000 entries and brings the count to 2000; 1999 is then the last and adds
  // the remaining 500. The selected entry also moves to the top of the list.
  for (const LRESULT last : {999, 1999}) {
    SendMessageW(m_box, CB_SETCURSEL, static_cast<WPARAM>(last), 0);
    list.OnSelChange();
    EXPECT_EQ(SendMessageW(m_box, CB_GETCURSEL, 0, 0), last);
    EXPECT_EQ(SendMessageW(m_box, CB_GETTOPINDEX, 0, 0), last);
  }
  EXPECT_EQ(SendMessageW(m_box, CB_GETCOUNT, 0, 0), 2500);
  // With all 2500 entries shown, selecting the last has nothing more to add.
  SendMessageW(m_box, CB_SETCURSEL, 2499, 0);
  list.OnSelChange();
  EXPECT_EQ(SendMessageW(m_box, CB_GETCOUNT, 0, 0), 2500);
  // An entry from the second page, showing that pages join without a gap or a repeat.
  EXPECT_EQ(Entries()[1234], u"C1234");
}

}  // namespace
