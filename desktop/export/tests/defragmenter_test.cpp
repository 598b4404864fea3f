// Compaction of network pages: the compact form, the refusals, and the all-or-nothing rewrite of a map set.
#include "desktop/export/defragmenter.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "platform/kernel/profile.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_record.h"
#include "routing/network/page_cache.h"

namespace {

constexpr uint32_t kPage = 8192;

// A record of the input form: header, link entries to `targets` (page, offset), no blocks, link ids.
struct TestRecord {
  uint32_t crossing = 0;
  std::vector<ElementId> targets;
};

std::vector<uint8_t> MakePage(const std::vector<TestRecord>& records, bool end_marker = true,
                              uint32_t page_size = kPage) {
  std::vector<uint8_t> page(page_size, 0);
  uint32_t offset = 0;
  for (const TestRecord& record : records) {
    const uint32_t n = static_cast<uint32_t>(record.targets.size());
    StoreU32(page.data() + offset, RecordHeader::Make(record.crossing, n, 0).word);
    for (uint32_t i = 0; i < n; ++i) {
      PackedNetworkRecord link;
      link.target = record.targets[i];
      link.length_word = static_cast<uint16_t>(100 + i);
      link.class_word = static_cast<uint16_t>(0x0102 + i);
      link.Store(page.data() + offset + 4 + 8 * i);
      // Link ids with a non-zero top byte, so that the used bytes of a page end with its last id.
      StoreU32(page.data() + offset + 4 + 8 * n + 4 * i, 0x11000000u + record.crossing * 16 + i);
    }
    offset += 4 + 12 * n;
  }
  if (end_marker && offset + 4 <= page_size) StoreEndHeader(page.data() + offset);
  return page;
}

// Compacts a copy of `page` (page number `index`); the compacted bytes, empty when refused.
std::vector<uint8_t> Compact(const std::vector<uint8_t>& page, uint16_t index, std::string* error = nullptr) {
  Storage storage(page.data(), static_cast<uint32_t>(page.size()));
  std::string reason;
  if (!fragmenter::CompactPage(storage, static_cast<uint64_t>(index) * page.size(), &reason)) {
    if (error != nullptr) *error = reason;
    return {};
  }
  return {storage.Data(), storage.Data() + page.size()};
}

// The page as the reader expands it, with bit 28 masked in every header.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& compact, uint16_t index) {
  std::vector<uint8_t> page(compact.size());
  EXPECT_TRUE(ExpandCompactPage(compact.data(), page.data(), static_cast<uint32_t>(page.size()), index));
  return page;
}

std::vector<uint8_t> MaskCompactBits(std::vector<uint8_t> page, const std::vector<TestRecord>& records) {
  uint32_t offset = 0;
  for (const TestRecord& record : records) {
    StoreU32(page.data() + offset, LoadU32(page.data() + offset) & ~kHeaderCompactBit);
    offset += 4 + 12 * static_cast<uint32_t>(record.targets.size());
  }
  return page;
}

// End offset of the compacted records: the last non-zero byte + 1.
size_t UsedBytes(const std::vector<uint8_t>& page) {
  size_t used = page.size();
  while (used > 0 && page[used - 1] == 0) --used;
  return used;
}

TEST(Defragmenter, CompactsShortLinksAndKeepsLongOnes) {
  // Page 2: three crossings numbered 7, 8, 9.
  const std::vector<TestRecord> all_short = {
      {7, {{2, 40}, {3, 100}}}, {8, {{2, 0}}}, {9, {{1, 8000}, {2, 20}, {2, 64}}}};
  const std::vector<TestRecord> one_long = {{7, {{2, 40}}}, {8, {{7, 0}, {2, 0}}}, {9, {{2, 20}}}};
  const struct {
    const char* name;
    std::vector<TestRecord> records;
    size_t compact_size;
  } cases[] = {
      // Every record after the first loses 3 header bytes, and every short link 2 bytes.
      {"all short", all_short, (3 * 4 + 12 * 6) - 3 * 2 - 2 * 6},
      // The middle record's link 40000+ bytes away keeps it in the long form, but its header still shrinks.
      {"one long", one_long, (3 * 4 + 12 * 4) - 3 * 2 - 2 * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> input = MakePage(c.records);
    const std::vector<uint8_t> compact = Compact(input, 2);
    ASSERT_FALSE(compact.empty());
    // The records, then the end marker's top byte (0): the non-zero bytes end with the last link id.
    EXPECT_EQ(UsedBytes(compact), c.compact_size);
    EXPECT_EQ(MaskCompactBits(Expand(compact, 2), c.records), MaskCompactBits(input, c.records));
  }
  const std::vector<uint8_t> compact = Compact(MakePage(one_long), 2);
  EXPECT_TRUE(RecordHeader{LoadU32(compact.data())}.HasCompactEntries());
  EXPECT_FALSE(RecordHeader{uint32_t(compact[4 + 6 + 4]) << 24}.HasCompactEntries());
}

TEST(Defragmenter, RefusesPagesItCannotCompactExactly) {
  std::string error;
  // Crossing numbers that do not follow each other would be rebuilt wrongly by the reader.
  EXPECT_TRUE(Compact(MakePage({{7, {{0, 40}}}, {9, {{0, 0}}}}), 0, &error).empty());
  EXPECT_NE(error.find("numbering"), std::string::npos) << error;
  // A record that claims more links than the page holds.
  std::vector<uint8_t> page(64, 0);
  StoreU32(page.data(), RecordHeader::Make(0, 15, 0).word);
  EXPECT_TRUE(Compact(page, 0, &error).empty());
  EXPECT_NE(error.find("page end"), std::string::npos) << error;
  Storage storage(page.data(), 64);
  EXPECT_EQ(fragmenter::defrag(storage, 8, 64, 0), -1);
}

// A record ending within 4 bytes of the page end: no end marker, the page ends in zeros.
TEST(Defragmenter, RecordAtThePageEndLeavesNoMarker) {
  const std::vector<TestRecord> records = {{1, {{0, 0}}}, {2, {{0, 0}}}, {3, {{0, 16}}}};
  const std::vector<uint8_t> input = MakePage(records, false, 48);  // three 16-byte records fill the page
  const std::vector<uint8_t> compact = Compact(input, 0);
  ASSERT_FALSE(compact.empty());
  EXPECT_EQ(UsedBytes(compact), 14u + 11u + 11u);
  EXPECT_EQ(MaskCompactBits(Expand(compact, 0), records), MaskCompactBits(input, records));
}

class DefragmentSet : public ::testing::Test {
 protected:
  void WriteSet(int maps, const std::vector<std::vector<uint8_t>>& files) {
    m_description = m_folder.Path() + "/mapa.rd";
    WritePrivateProfileStringA("General", "Maps", std::to_string(maps).c_str(), m_description.c_str());
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string section = "Map " + std::to_string(i);
      const std::string name = std::to_string(i) + ".map";
      WritePrivateProfileStringA(section.c_str(), "Name", name.c_str(), m_description.c_str());
      WritePrivateProfileStringA(section.c_str(), "Page size", "8192", m_description.c_str());
      std::ofstream(m_folder.Path() + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
    }
  }
  std::vector<uint8_t> Read(const std::string& name) {
    return platform::testing::ReadFileByteVector(m_folder.Path() + "/" + name);
  }
  int DeFrag() { return static_cast<int>(GetPrivateProfileIntA("General", "DeFrag", 0, m_description.c_str())); }

  platform::testing::TempFolder m_folder{"export_defrag"};
  std::string m_description;
};

TEST_F(DefragmentSet, AllOrNothing) {
  const std::vector<uint8_t> good = MakePage({{1, {{0, 16}}}, {2, {{0, 0}}}});
  std::vector<uint8_t> partial = good;
  partial.resize(kPage + 100, 0);
  const std::vector<uint8_t> unnumbered = MakePage({{1, {{0, 16}}}, {5, {{0, 0}}}});
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> files;
    bool compacts;
  } cases[] = {
      {"two good maps", {good, good}, true},
      {"a partial trailing page", {good, partial}, false},
      {"map 1 refused", {good, unnumbered}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_folder.Path());
    std::filesystem::create_directories(m_folder.Path());
    WriteSet(static_cast<int>(c.files.size()), c.files);
    std::string error;
    EXPECT_EQ(DefragmentMapSet(m_description, &error), c.compacts) << error;
    EXPECT_EQ(DeFrag(), c.compacts ? 1 : 0);
    for (size_t i = 0; i < c.files.size(); ++i) {
      const std::vector<uint8_t> now = Read(std::to_string(i) + ".map");
      if (c.compacts) {
        EXPECT_NE(now, c.files[i]);
      } else {
        EXPECT_EQ(now, c.files[i]) << "map " << i << " changed";
      }
      EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "/" + std::to_string(i) + ".map.new"));
    }
  }
}

TEST_F(DefragmentSet, DescriptionOutsideTheFormatIsRefused) {
  WriteSet(0, {});
  std::string error;
  // No maps: nothing to touch, the set counts as compacted.
  EXPECT_TRUE(DefragmentMapSet(m_description, &error)) << error;
  EXPECT_EQ(DeFrag(), 1);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"General", "Maps", "4"},         {"General", "Maps", "-1"},          {"Map 0", "Page size", "0"},
      {"Map 0", "Page size", "65536"},  {"Map 0", "Name", "../0.map"},      {"Map 0", "Name", "/etc/0.map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    WritePrivateProfileStringA("General", "DeFrag", nullptr, m_description.c_str());
    WriteSet(1, {MakePage({{1, {{0, 0}}}})});
    WritePrivateProfileStringA(c.section, c.key, c.value, m_description.c_str());
    EXPECT_FALSE(DefragmentMapSet(m_description, &error));
    EXPECT_EQ(DeFrag(), 0);
  }
}

}  // namespace
