// Tests of the name file reader over name files written with the record encoder and the compiler's block file:
// the text operations on the record shapes that matter, codes, whole records, UTF-16 texts, and corrupt records
// that must stay inside their page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "desktop/compiler/block_file.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::TempFolder;
using platform::testing::WriteFileBytes;

constexpr uint32_t kPage = NameFile::kPageSize;

// The records every test file holds, in this order.
const std::vector<std::vector<NameEntry>> kRecords = {
    {{"A/B", 5}},                                    // 0: one entry with a slash
    {{"/X", 3}},                                     // 1: leading slash
    {{"First", 1}, {"Second", 2}},                   // 2: two entries
    {{"Plain", 7}},                                  // 3: no slash
    {{"Lo", 1}, {"Hi", 200}},                        // 4: a code above 127
    {{"M\xFCller", 4}, {"Mueller", 9}, {"Mu", 11}},  // 5: 8-bit text, three entries
    {{"", 0}},                                       // 6: empty text
    {{"A|B", 124}, {"|", 124}, {"c", 3}},            // 7: '|' bytes inside entries do not end the record
};

class NameFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_base = m_folder.Path() + "/level0";
    BlockFile out(m_base + ".nam", kPage);
    for (const auto& entries : kRecords) {
      const std::string record = EncodeNameRecord(entries);
      ASSERT_FALSE(record.empty());
      m_offsets.push_back(out.Write(record.data(), record.size()));
    }
    // Enough filler that the last record lands on a later page.
    const std::string filler = EncodeNameRecord({{std::string(250, 'f'), 1}});
    for (int i = 0; i < 40; ++i) out.Write(filler.data(), filler.size());
    const std::string last = EncodeNameRecord({{"Late/Page", 8}, {"Other", 6}});
    m_offsets.push_back(out.Write(last.data(), last.size()));
    ASSERT_TRUE(out.Close());
    ASSERT_GE(m_offsets.back(), kPage);
    ASSERT_TRUE(m_names.Open(m_base));
  }

  TempFolder m_folder{"name_file_test"};
  std::string m_base;
  std::vector<uint32_t> m_offsets;
  NameFile m_names{FilePool::Create(256)};
};

TEST_F(NameFileTest, TextOperationsOnEachRecordShape) {
  enum Op { kName, kRaw, kAfterSlash };
  struct Case {
    size_t record;
    Op op;
    bool ok;
    std::string text;  // "(untouched)" when the text must keep its old value
  };
  const Case cases[] = {
      {0, kName, true, "A/B"},        {0, kRaw, true, "A/B"},    {0, kAfterSlash, true, "B"},
      {1, kName, true, "X"},          {1, kRaw, true, "/X"},     {1, kAfterSlash, true, "X"},
      {3, kName, true, "Plain"},      {3, kRaw, true, "Plain"},  {3, kAfterSlash, false, "(untouched)"},
      {6, kName, true, ""},           {6, kAfterSlash, false, "(untouched)"},
      {7, kName, true, "A|B"},
      {8, kName, true, "Late/Page"},  {8, kAfterSlash, true, "Page"},
  };
  for (const Case& c : cases) {
    std::string text = "(untouched)";
    const uint32_t offset = m_offsets[c.record];
    const bool ok = c.op == kName  ? m_names.GetName(offset, text)
                    : c.op == kRaw ? m_names.GetRawName(offset, text)
                                   : m_names.GetNameAfterSlash(offset, text);
    EXPECT_EQ(ok, c.ok) << "record " << c.record << " op " << c.op;
    EXPECT_EQ(text, c.text) << "record " << c.record << " op " << c.op;
  }
}

TEST_F(NameFileTest, SelectTextByCode) {
  struct Case {
    size_t record;
    uint16_t code_in;
    std::string selected, first;
    uint16_t code_out;
  };
  const Case cases[] = {
      {0, 5, "A/B", "A/B", 105},    // the first entry's code adds 100
      {0, 0, "A/B", "A/B", 105},    // code 0 takes the first entry
      {1, 3, "X", "X", 103},        // the first text loses its leading slash
      {2, 2, "Second", "First", 2}, // a later entry keeps the code
      {2, 9, "First", "First", 101},  // no entry carries it
      {2, 1, "First", "First", 101},
      {4, 200, "Hi", "Lo", 200},    // codes above 127 match like the others
      {5, 11, "Mu", "M\xFCller", 11},
      {7, 3, "c", "A|B", 3},
      {8, 6, "Other", "Late/Page", 6},
  };
  for (const Case& c : cases) {
    std::string selected, first;
    uint16_t code = c.code_in;
    EXPECT_TRUE(m_names.SelectText(m_offsets[c.record], selected, first, code)) << c.record;
    EXPECT_EQ(selected, c.selected) << c.record << "/" << c.code_in;
    EXPECT_EQ(first, c.first) << c.record << "/" << c.code_in;
    EXPECT_EQ(code, c.code_out) << c.record << "/" << c.code_in;
    std::string by_code_selected, by_code_first;
    uint16_t by_code = c.code_in;
    EXPECT_TRUE(m_names.GetNameForCode(m_offsets[c.record], by_code_selected, by_code_first, by_code));
    EXPECT_EQ(by_code_selected, c.selected);
    EXPECT_EQ(by_code, c.code_out);
  }
}

TEST_F(NameFileTest, CodesOfTheEntriesAfterTheFirst) {
  EXPECT_EQ(m_names.CollectCodes(m_offsets[0]), std::vector<uint16_t>{});
  EXPECT_EQ(m_names.CollectCodes(m_offsets[2]), std::vector<uint16_t>{2});
  EXPECT_EQ(m_names.CollectCodes(m_offsets[5]), (std::vector<uint16_t>{9, 11}));
  EXPECT_EQ(m_names.GetCodes(m_offsets[4]), std::vector<uint16_t>{200});
  EXPECT_EQ(m_names.CollectCodes(m_offsets[7]), (std::vector<uint16_t>{124, 3}));
}

TEST_F(NameFileTest, RecordBytesWholeOrFirstEntry) {
  for (size_t i = 0; i < kRecords.size(); ++i) {
    std::string bytes;
    ASSERT_TRUE(m_names.GetRecord(m_offsets[i], bytes, true)) << i;
    EXPECT_EQ(bytes, EncodeNameRecord(kRecords[i])) << i;
    ASSERT_TRUE(m_names.GetRecord(m_offsets[i], bytes, false)) << i;
    const std::string first = EncodeNameRecord({kRecords[i][0]});
    EXPECT_EQ(bytes, first.substr(0, first.size() - 1)) << i;
  }
}

TEST_F(NameFileTest, Utf16TextsComeFromTheAnsiCodePage) {
  std::u16string text;
  ASSERT_TRUE(m_names.GetName(m_offsets[5], text));
  EXPECT_EQ(text, u"M\u00FCller");
  ASSERT_TRUE(m_names.GetNameAfterSlash(m_offsets[0], text));
  EXPECT_EQ(text, u"B");
  ASSERT_TRUE(m_names.GetRawName(m_offsets[1], text));
  EXPECT_EQ(text, u"/X");
  std::u16string selected, first;
  uint16_t code = 9;
  ASSERT_TRUE(m_names.SelectText(m_offsets[5], selected, first, code));
  EXPECT_EQ(selected, u"Mueller");
  EXPECT_EQ(first, u"M\u00FCller");
  EXPECT_EQ(code, 9);
}

TEST_F(NameFileTest, NoNameOffsetAnswersFalseEverywhere) {
  const uint32_t none = NameFile::kNoName;
  std::string text = "keep", selected = "keep", first = "keep";
  std::u16string wide = u"keep";
  uint16_t code = 5;
  EXPECT_FALSE(m_names.GetName(none, text));
  EXPECT_FALSE(m_names.GetRawName(none, text));
  EXPECT_FALSE(m_names.GetNameAfterSlash(none, text));
  EXPECT_FALSE(m_names.GetText(none, text, false, false));
  EXPECT_FALSE(m_names.GetRecord(none, text, true));
  EXPECT_FALSE(m_names.SelectText(none, selected, first, code));
  EXPECT_FALSE(m_names.GetName(none, wide));
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(selected, "keep");
  EXPECT_EQ(code, 5);
  EXPECT_EQ(wide, u"keep");
  EXPECT_TRUE(m_names.CollectCodes(none).empty());
}

TEST_F(NameFileTest, OffsetsPastTheFileAndAClosedFileAnswerFalse) {
  std::string text;
  EXPECT_FALSE(m_names.GetName(1000 * kPage, text));
  m_names.Close();
  EXPECT_FALSE(m_names.IsOpen());
  EXPECT_FALSE(m_names.GetName(m_offsets[0], text));
  EXPECT_TRUE(m_names.Open(m_base));
  EXPECT_TRUE(m_names.GetName(m_offsets[0], text));
}

TEST(NameFile, MissingFileDoesNotOpen) {
  TempFolder folder("name_file_test");
  NameFile names(FilePool::Create(64));
  EXPECT_FALSE(names.Open(folder.Path() + "/absent"));
  EXPECT_FALSE(names.IsOpen());
}

// One page of a name file with records placed at chosen offsets; the rest zeros. A file shorter than a page
// reads as zeros past its end.
class CorruptNameFile : public ::testing::Test {
 protected:
  void Place(uint32_t at, const std::string& bytes) { m_page.replace(at, bytes.size(), bytes); }
  bool Open() {
    m_page.resize(m_length);
    return WriteFileBytes(m_folder.Path() + "/bad.nam", m_page) && m_names.Open(m_folder.Path() + "/bad");
  }

  TempFolder m_folder{"name_file_test"};
  std::string m_page = std::string(kPage, '\0');
  uint32_t m_length = kPage;
  NameFile m_names{FilePool::Create(64)};
};

TEST_F(CorruptNameFile, RecordEndingOnThePageEndIsWhole) {
  const std::string record = EncodeNameRecord({{"Edge", 1}, {"Rand", 2}});
  const uint32_t at = kPage - static_cast<uint32_t>(record.size());
  Place(at, record);
  ASSERT_TRUE(Open());
  std::string bytes;
  EXPECT_TRUE(m_names.GetRecord(at, bytes, true));
  EXPECT_EQ(bytes, record);
  EXPECT_EQ(m_names.CollectCodes(at), std::vector<uint16_t>{2});
}

TEST_F(CorruptNameFile, MissingBarAtThePageEndStopsTheWalks) {
  // The code of the last entry is the page's last byte: no '|' follows inside the page.
  const uint32_t at = kPage - 11;
  Place(at, std::string("\x03" "abc" "\x01" "\x04" "defg" "\x02", 11));
  ASSERT_TRUE(Open());
  std::string text, selected, first;
  EXPECT_TRUE(m_names.GetName(at, text));  // the first entry lies inside the page
  EXPECT_EQ(text, "abc");
  EXPECT_FALSE(m_names.GetRecord(at, text, true));
  EXPECT_TRUE(m_names.CollectCodes(at).empty());
  uint16_t code = 9;
  EXPECT_FALSE(m_names.SelectText(at, selected, first, code));
  EXPECT_EQ(code, 9);
  code = 2;  // found before the walk runs out
  EXPECT_TRUE(m_names.SelectText(at, selected, first, code));
  EXPECT_EQ(selected, "defg");
}

TEST_F(CorruptNameFile, LengthsRunningPastThePageAnswerFalse) {
  struct Case {
    const char* what;
    uint32_t at;
    std::string bytes;
    bool first_entry_ok;
  };
  const Case cases[] = {
      {"first length past the page", kPage - 3, std::string("\xC8" "ab", 3), false},
      {"first code past the page", kPage - 3, std::string("\x02" "ab", 3), false},
      {"length byte is the last byte", kPage - 1, std::string("\x05", 1), false},
      {"second length past the page", kPage - 8, std::string("\x01" "a" "\x01" "\xFF" "bcde", 8), true},
  };
  for (const Case& c : cases) {
    m_page.assign(kPage, '\0');
    Place(c.at, c.bytes);
    ASSERT_TRUE(Open()) << c.what;
    std::string text, selected, first;
    uint16_t code = 77;
    EXPECT_EQ(m_names.GetRawName(c.at, text), c.first_entry_ok) << c.what;
    EXPECT_EQ(m_names.GetRecord(c.at, text, false), c.first_entry_ok) << c.what;
    EXPECT_FALSE(m_names.GetRecord(c.at, text, true)) << c.what;
    EXPECT_FALSE(m_names.SelectText(c.at, selected, first, code)) << c.what;
    EXPECT_TRUE(m_names.CollectCodes(c.at).empty()) << c.what;
    m_names.Close();
  }
}

TEST_F(CorruptNameFile, RecordRunningIntoTheZerosOfAShortFileEnds) {
  m_length = 100;
  Place(90, std::string("\x04" "Tail" "\x01", 6));  // no '|': zeros follow up to the page end
  ASSERT_TRUE(Open());
  std::string text;
  EXPECT_TRUE(m_names.GetName(90, text));
  EXPECT_EQ(text, "Tail");
  EXPECT_FALSE(m_names.GetRecord(90, text, true));
  EXPECT_TRUE(m_names.CollectCodes(90).empty());
}

TEST(EncodeNameRecord, RefusesWhatReadersCannotReadBack) {
  EXPECT_EQ(EncodeNameRecord({}), "");
  EXPECT_EQ(EncodeNameRecord({{std::string(256, 'x'), 1}}), "");
  EXPECT_EQ(EncodeNameRecord({{std::string(255, 'x'), 1}}).size(), 258u);
  // A later text of 124 bytes would put '|' where the reader looks for the record's end.
  EXPECT_EQ(EncodeNameRecord({{"a", 1}, {std::string(124, 'x'), 2}}), "");
  EXPECT_EQ(EncodeNameRecord({{std::string(124, 'x'), 1}, {"a", 2}}).size(), 130u);
  EXPECT_EQ(EncodeNameRecord({{"ab", 7}, {"c", 200}}), std::string("\x02" "ab" "\x07" "\x01" "c" "\xC8" "|", 8));
}

}  // namespace
