// Opening map sets from ".rd" descriptions in both builds: the extension rule, the checks that refuse a
// description, the file names relative to the description, the identifier tables, and the kind and budget of each
// level by build.
#include "routing/network/map_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/tests/fsr_test_support.h"
#include "platform/kernel/memory.h"
#include "platform/testing/file_bytes.h"
#include "routing/network/network_file.h"
#include "routing/network/tests/support/files_engine_link.h"
#include "routing/network/tests/support/files_level.h"

namespace {

using network_test::TestLink;
using network_test::TestRecord;
using network_test::ToNetworkPath;
using network_test::WriteLevel;
using network_test::WrittenLevel;

// Keys of a description: section -> key -> value; a value of nullptr leaves the key out.
using Keys = std::map<std::string, std::map<std::string, const char*>>;

class MapSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    MapSet::Current().ForgetHandheldBudget();
    // Level 0: 64 pages of 32768 bytes (2048 KB) with a separated part of 4 records.
    std::vector<TestRecord> records = {TestRecord{0, {TestLink{1, 10, 0}}, {}},
                                       TestRecord{1, {TestLink{0, 10, 0}}, ElementId{63, 0}}};
    m_level = WriteLevel(Path("0.map"), 32768, records, true, 4);
    ASSERT_TRUE(fsr_test::WriteIdTable(Path("o2s.fsr"), {{100, 10}, {101, 11}}));
    ASSERT_TRUE(fsr_test::WriteIdTable(Path("s2o.fsr"), {{10, 100}, {11, 101}}));
  }
  void TearDown() override { platform::SetMemoryStatus(std::nullopt); }

  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }

  Keys ValidKeys() const {
    return Keys{{"General", {{"Maps", "1"}, {"Format", "0"}, {"O2SFsr", "o2s.fsr"}, {"S2OFsr", "s2o.fsr"}}},
                {"Map 0",
                 {{"Name", "0.map"},
                  {"Index", "0.tree"},
                  {"Page size", "32768"},
                  {"Crossings", "4"},
                  {"Separated", "1"},
                  {"Last page", "63"},
                  {"Last offset", "0"},
                  {"x1", "8.25"},
                  {"y1", "49"},
                  {"x2", "8.5"},
                  {"y2", "49.5"},
                  {"Optimization start", "100"}}}};
  }

  // Writes the description and answers its path.
  std::string WriteDescription(const Keys& keys, const std::string& name = "set.rd") const {
    std::string text;
    for (const auto& [section, values] : keys) {
      text += "[" + section + "]\r\n";
      for (const auto& [key, value] : values) {
        if (value != nullptr) text += key + "=" + value + "\r\n";
      }
    }
    const std::string path = Path(name);
    platform::testing::WriteFileBytes(path, text);
    return path;
  }

  // Opens with the error kept in m_error.
  NetworkStorePtr Open(const std::string& path) {
    return MapSet::Current().Open(ToNetworkPath(path), m_link.ptr, &m_error);
  }

  platform::testing::TempFolder m_folder{"map_set_test"};
  WrittenLevel m_level;
  network_test::TableLinkHandle m_link;
  OpenError m_error;
};

// Whether `file` names the file `name` (of the test folder).
bool Names(const std::string& file, const std::string& name) {
  return file.size() >= name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0;
}

TEST_F(MapSetTest, ExtensionRule) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {{"set.rd", true},    {"set.RD", true},    {"set.Rd", false}, {"set.rD", false},
                        {"set.rdx", false},  {"setrd", false},    {"set.map.rd", true}, {"set.rd.bak", false}};
  const Keys keys = ValidKeys();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapSet::HasDescriptionExtension(ToNetworkPath(c.name)), c.accepted);
    const NetworkStorePtr store = Open(WriteDescription(keys, c.name));
    EXPECT_EQ(static_cast<bool>(store), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(m_error.text, MapSetErrorText(MapSetError::kExtension));
      EXPECT_TRUE(Names(m_error.file, c.name)) << m_error.file;
    } else {
      EXPECT_FALSE(m_error.IsSet()) << m_error.Describe();
    }
  }
}

TEST_F(MapSetTest, ValidDescriptionFillsTheStore) {
  const NetworkStorePtr store = Open(WriteDescription(ValidKeys()));
  ASSERT_TRUE(store) << m_error.Describe();
  ASSERT_EQ(store->GetPartCount(), 1);
  NetworkFile* file = store->PartAt(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->PageSize(), 32768u);
  EXPECT_EQ(file->EndId(), (ElementId{63, 0}));
  EXPECT_EQ(file->FirstId(), 100);
  EXPECT_EQ(file->CrossingCount(), 4u);
  EXPECT_EQ(file->SeparatedValue(3), 1003);
  EXPECT_EQ(store->GetPartInfo(0).x1, 8.25f);
  EXPECT_EQ(store->GetPartInfo(0).y2, 49.5f);
  EXPECT_NE(file->RecordAddress(m_level.ids[1]), nullptr);
  EXPECT_EQ(store->OptimisedToSimple().mode, 1);
  EXPECT_TRUE(store->OptimisedToSimple().table.IsOpen());
  EXPECT_TRUE(store->SimpleToOptimisedTable().IsOpen());
}

// Every refusal names the file at fault, why, and for a level's value the level: the description for its own
// values, the level or table file for what it holds.
TEST_F(MapSetTest, RefusedDescriptionsNameTheFileAndTheReason) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    MapSetError error;
    const char* file;  // the file the error names
    OpenErrorCode code;
    const char* level;  // the level the text names; empty for none
  };
  const OpenErrorCode kHeader = OpenErrorCode::kBadHeader;
  const Case cases[] = {
      {"no Format", "General", "Format", nullptr, MapSetError::kFormat, "set.rd", kHeader, ""},
      {"Format 1", "General", "Format", "1", MapSetError::kFormat, "set.rd", kHeader, ""},
      {"no Maps", "General", "Maps", nullptr, MapSetError::kMapCount, "set.rd", kHeader, ""},
      {"Maps 4", "General", "Maps", "4", MapSetError::kMapCount, "set.rd", kHeader, ""},
      {"Maps 65537", "General", "Maps", "65537", MapSetError::kMapCount, "set.rd", kHeader, ""},
      {"Maps -1", "General", "Maps", "-1", MapSetError::kMapCount, "set.rd", kHeader, ""},
      {"page size 0", "Map 0", "Page size", "0", MapSetError::kPageSize, "set.rd", kHeader, "Map 0"},
      {"page size 28", "Map 0", "Page size", "28", MapSetError::kPageSize, "set.rd", kHeader, "Map 0"},
      {"page size 34", "Map 0", "Page size", "34", MapSetError::kPageSize, "set.rd", kHeader, "Map 0"},
      {"page size 65540", "Map 0", "Page size", "65540", MapSetError::kPageSize, "set.rd", kHeader, "Map 0"},
      {"last page 65536", "Map 0", "Last page", "65536", MapSetError::kLastPage, "set.rd", kHeader, "Map 0"},
      {"last offset past the page", "Map 0", "Last offset", "32772", MapSetError::kLastOffset, "set.rd", kHeader,
       "Map 0"},
      {"crossings 2^24", "Map 0", "Crossings", "16777216", MapSetError::kCrossings, "set.rd", kHeader, "Map 0"},
      {"x1 beyond a float", "Map 0", "x1", "1e39", MapSetError::kBounds, "set.rd", kHeader, "Map 0"},
      {"y2 not a number", "Map 0", "y2", "nan", MapSetError::kBounds, "set.rd", kHeader, "Map 0"},
      {"empty name", "Map 0", "Name", nullptr, MapSetError::kLevelFile, "set.rd", kHeader, "Map 0"},
      {"missing level file", "Map 0", "Name", "absent.map", MapSetError::kLevelFile, "absent.map",
       OpenErrorCode::kMissing, "Map 0"},
      {"last page past the file", "Map 0", "Last page", "64", MapSetError::kLevelFile, "0.map",
       OpenErrorCode::kTruncated, "Map 0"},
      {"missing O2S table", "General", "O2SFsr", "absent.fsr", MapSetError::kOptimisedToSourceTable, "absent.fsr",
       OpenErrorCode::kMissing, ""},
      {"missing S2O table", "General", "S2OFsr", "absent.fsr", MapSetError::kSourceToOptimisedTable, "absent.fsr",
       OpenErrorCode::kMissing, ""},
      {"S2O with three fields", "General", "S2OFsr", "wide.fsr", MapSetError::kSourceToOptimisedTable, "wide.fsr",
       kHeader, ""},
      // Names that would open a file outside the description's folder.
      {"level name climbing out", "Map 0", "Name", "..\\..\\..\\x\\0.map", MapSetError::kFileName, "set.rd",
       kHeader, "Map 0"},
      {"absolute level name", "Map 0", "Name", "/etc/0.map", MapSetError::kFileName, "set.rd", kHeader, "Map 0"},
      {"rooted level name", "Map 0", "Name", "\\Storage Card\\0.map", MapSetError::kFileName, "set.rd", kHeader,
       "Map 0"},
      {"drive-letter level name", "Map 0", "Name", "C:0.map", MapSetError::kFileName, "set.rd", kHeader, "Map 0"},
      {"level name ..", "Map 0", "Name", "..", MapSetError::kFileName, "set.rd", kHeader, "Map 0"},
      {"index in a folder", "Map 0", "Index", "sub/0.tree", MapSetError::kFileName, "set.rd", kHeader, "Map 0"},
      {"O2S table climbing out", "General", "O2SFsr", "..\\o2s.fsr", MapSetError::kFileName, "set.rd", kHeader, ""},
      {"S2O table on a drive", "General", "S2OFsr", "D:\\s2o.fsr", MapSetError::kFileName, "set.rd", kHeader, ""},
  };
  struct Wide {
    uint32_t a, b, c;
  };
  const int32_t wide_types[] = {5, 5, 5};
  std::vector<Wide> wide_records = {{1, 2, 3}};
  ASSERT_TRUE(FsrWriter<Wide>::Write(Path("wide.fsr").c_str(), nullptr, 8192, 0, 0, wide_types, 3, 1,
                                     wide_records.begin(), wide_records.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Keys keys = ValidKeys();
    keys[c.section][c.key] = c.value;
    EXPECT_FALSE(Open(WriteDescription(keys)));
    EXPECT_EQ(m_error.Code(), c.code) << m_error.Describe();
    EXPECT_TRUE(Names(m_error.file, c.file)) << m_error.Describe();
    std::string text = MapSetErrorText(c.error);
    if (c.level[0] != '\0') text += std::string(" ([") + c.level + "])";
    EXPECT_EQ(m_error.text, text);
    // The line a tool prints starts with the file's name.
    EXPECT_EQ(m_error.Describe().rfind(m_error.file + ": " + text, 0), 0u) << m_error.Describe();
  }
  // Cut short, the level file's error says where it ends.
  Keys past = ValidKeys();
  past["Map 0"]["Last page"] = "64";
  EXPECT_FALSE(Open(WriteDescription(past)));
  EXPECT_EQ(m_error.offset, 64u * 32768u) << m_error.Describe();

  // An id table the table reader refuses: its reason follows the set's, with the reader's code and offset.
  std::vector<uint8_t> cut = platform::testing::ReadFileByteVector(Path("wide.fsr"));
  ASSERT_FALSE(cut.empty());
  cut.pop_back();
  ASSERT_TRUE(platform::testing::WriteFileBytes(Path("cut.fsr"), cut));
  Keys cut_table = ValidKeys();
  cut_table["General"]["O2SFsr"] = "cut.fsr";
  EXPECT_FALSE(Open(WriteDescription(cut_table)));
  EXPECT_TRUE(Names(m_error.file, "cut.fsr")) << m_error.Describe();
  EXPECT_EQ(m_error.Code(), OpenErrorCode::kTruncated) << m_error.Describe();
  EXPECT_EQ(m_error.text.rfind(std::string(MapSetErrorText(MapSetError::kOptimisedToSourceTable)) + ": truncated", 0),
            0u)
      << m_error.Describe();

  // A description that is not there is refused for itself, not for its first missing key.
  EXPECT_FALSE(Open(Path("absent.rd")));
  EXPECT_EQ(m_error.Code(), OpenErrorCode::kMissing);
  EXPECT_TRUE(Names(m_error.file, "absent.rd")) << m_error.Describe();
  EXPECT_EQ(m_error.text, MapSetErrorText(MapSetError::kDescription));

  // The last offset may equal the page size: the last record filled its page. Success clears the error.
  Keys keys = ValidKeys();
  keys["Map 0"]["Last offset"] = "32768";
  EXPECT_TRUE(Open(WriteDescription(keys))) << m_error.Describe();
  EXPECT_FALSE(m_error.IsSet()) << m_error.Describe();
}

TEST_F(MapSetTest, NamesLieBesideTheDescription) {
  std::filesystem::create_directories(Path("elsewhere"));
  std::filesystem::copy_file(Path("o2s.fsr"), Path("elsewhere/other.fsr"));
  struct Case {
    std::string o2s;
    bool opens;
  };
  const Case cases[] = {
      {"o2s.fsr", true},
      {Path("elsewhere/other.fsr"), false},  // a name with folders is refused even where the file exists
      {"elsewhere/other.fsr", false},
      {"other.fsr", false},  // not in the description's folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.o2s);
    Keys keys = ValidKeys();
    keys["General"]["O2SFsr"] = c.o2s.c_str();
    EXPECT_EQ(static_cast<bool>(Open(WriteDescription(keys))), c.opens);
  }
}

TEST_F(MapSetTest, KindByBuildAndBudget) {
  struct Case {
    uint32_t size;
    uint32_t budget;
    int32_t vxa;
    bool defragmented;
    NetworkFileKind desktop;
    NetworkFileKind handheld;
  };
  using K = NetworkFileKind;
  const Case cases[] = {
      {2048, 2048, 0, false, K::kWhole, K::kMapped},  {2048, 2047, 0, false, K::kPaged, K::kMapped},
      {2048, 2048, 1, false, K::kWhole, K::kWhole},   {2048, 2047, 1, false, K::kPaged, K::kPaged},
      {2048, 2047, 0, true, K::kPaged, K::kPaged},    {2048, 2048, 2, true, K::kWhole, K::kWhole},
      {2048, 4096, 2, false, K::kWhole, K::kMapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.budget) + " vxa " + std::to_string(c.vxa) + (c.defragmented ? " defrag" : ""));
    EXPECT_EQ(MapSet::ChooseKind(c.size, c.budget, c.vxa, c.defragmented), kHandheldNetwork ? c.handheld : c.desktop);
  }
}

TEST_F(MapSetTest, HandheldBudgetFromFreeMemory) {
  struct Case {
    uint64_t physical;
    uint64_t virtual_bytes;
    int32_t percent;
    uint32_t budget;
  };
  const Case cases[] = {
      {10u << 20, 64u << 20, 20, 2048},
      {64u << 20, 10u << 20, 20, 2048},  // the smaller of the two counts
      {1u << 20, 64u << 20, 20, 1536},   // raised to the least
      {512u << 20, 512u << 20, 20, 4096},  // cut to the most
      {10u << 20, 10u << 20, -5, 1536},
  };
  for (const Case& c : cases) {
    MEMORYSTATUS status{};
    status.dwAvailPhys = c.physical;
    status.dwAvailVirtual = c.virtual_bytes;
    EXPECT_EQ(MapSet::HandheldBudget(c.percent, status), c.budget);
  }
  EXPECT_EQ(MapSet::HandheldLevelBudget(2048, 0), 512u);
  EXPECT_EQ(MapSet::HandheldLevelBudget(2048, 1), 512u);
  EXPECT_EQ(MapSet::HandheldLevelBudget(2048, 2), 1024u);
  EXPECT_EQ(MapSet::HandheldLevelBudget(1536, 0), 384u);
}

// The level of 2048 KB read whole or paged by the desktop's [Cache] budget; on the handheld a plain set is mapped,
// and a compact one is paged by the memory-derived budget.
TEST_F(MapSetTest, LevelKindAndBudgetOfAnOpenedSet) {
  if constexpr (kHandheldNetwork) {
    MEMORYSTATUS status{};
    status.dwAvailPhys = 10u << 20;
    status.dwAvailVirtual = 10u << 20;
    platform::SetMemoryStatus(status);
    Keys keys = ValidKeys();
    NetworkStorePtr store = Open(WriteDescription(keys));
    ASSERT_TRUE(store);
    EXPECT_NE(dynamic_cast<MappedNetworkFile*>(store->PartAt(0)), nullptr);
    // Compact pages are never mapped: 2048 KB over the 512 KB of level 0 is paged, 341 KB and 171 KB of 32 KB
    // pages.
    keys["General"]["DeFrag"] = "1";
    store = Open(WriteDescription(keys));
    ASSERT_TRUE(store);
    NetworkFile* file = store->PartAt(0);
    EXPECT_EQ(typeid(*file), typeid(NetworkFile));
    EXPECT_EQ(file->MainPageBudget(), 10u);
    EXPECT_EQ(file->SeparatedPageBudget(), 5u);
  } else {
    struct Case {
      const char* read0;
      bool whole;
    };
    const Case cases[] = {{"2048", true}, {"2047", false}, {nullptr, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.read0 != nullptr ? c.read0 : "default");
      Keys keys = ValidKeys();
      keys["Cache"]["Read 0"] = c.read0;
      const NetworkStorePtr store = Open(WriteDescription(keys));
      ASSERT_TRUE(store);
      NetworkFile* file = store->PartAt(0);
      EXPECT_EQ(dynamic_cast<WholeNetworkFile*>(file) != nullptr, c.whole);
      EXPECT_EQ(file->SeparatedValue(1), 1001);
      if (!c.whole) {
        // The default 1536 KB: 1024 KB main, 512 KB separated.
        EXPECT_EQ(file->MainPageBudget(), c.read0 == nullptr ? 32u : 42u);
      }
    }
  }
}

}  // namespace
