// A map set packed into an archive ("Vxa" = 1): the archives of the description's folder are mounted, the
// identifier tables are paged out of the archive, and the level files are read through the archive library,
// while the index stays on disk beside it as an exported extract keeps it. Desktop build only (the handheld's
// archived tables come with its own binding).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/vxa_writer.h"
#include "foundation/archive_binding.h"
#include "foundation/tests/fsr_test_support.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "routing/network/map_set.h"
#include "routing/network/network_file.h"
#include "routing/network/tests/support/files_engine_link.h"
#include "routing/network/tests/support/files_level.h"

namespace {

using network_test::TestLink;
using network_test::TestRecord;
using network_test::WriteLevel;
using network_test::WrittenLevel;

class ArchivedMapSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    ASSERT_TRUE(ArchiveDllBinding::Load());
  }
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }

  // Packs the named files of the folder into one archive there and removes them.
  void Pack(const std::string& archive, const std::vector<std::string>& names) {
    vxa::ArchiveWriter writer;
    int root = -1;
    vxa::ArchiveWriter::Entry folder;
    folder.stored_path = ".";
    folder.directory = true;
    writer.Add(folder, -1, &root);
    for (const std::string& name : names) {
      vxa::ArchiveWriter::Entry entry;
      entry.stored_path = name;
      entry.source = Path(name);
      entry.size = static_cast<uint32_t>(std::filesystem::file_size(Path(name)));
      entry.attributes = 0x20;
      writer.Add(entry, root);
    }
    std::string error;
    ASSERT_TRUE(writer.Write(Path(archive), &error)) << error;
    for (const std::string& name : names) std::filesystem::remove(Path(name));
  }

  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  platform::testing::TempFolder m_folder{"archived_map_set_test"};
};

TEST_F(ArchivedMapSet, LevelsAndTablesComeFromTheArchive) {
  // Four pages of 4096 bytes (16 KB): whole with the default budget, paged with a budget of 8 KB.
  std::vector<TestRecord> records = {TestRecord{0, {TestLink{1, 10, 0}}, {}},
                                     TestRecord{1, {TestLink{0, 10, 0}}, ElementId{3, 0}}};
  const WrittenLevel level = WriteLevel(Path("0.map"), 4096, records, true, 3);
  ASSERT_TRUE(fsr_test::WriteIdTable(Path("o2s.fsr"), {{100, 10}}));
  ASSERT_TRUE(fsr_test::WriteIdTable(Path("s2o.fsr"), {{10, 100}}));
  const std::vector<uint8_t> tree = {0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00};
  platform::testing::WriteFileBytes(Path("0.tree"), std::span<const uint8_t>(tree));
  Pack("kwa.VXA", {"0.map", "0.sep", "o2s.fsr", "s2o.fsr"});
  ASSERT_FALSE(std::filesystem::exists(Path("0.map")));

  for (const char* budget : {"1536", "8"}) {
    SCOPED_TRACE(budget);
    const std::string text = std::string("[General]\r\nMaps=1\r\nFormat=0\r\nVxa=1\r\nO2SFsr=o2s.fsr\r\nS2OFsr=s2o.fsr\r\n") +
                             "[Map 0]\r\nName=0.map\r\nIndex=0.tree\r\nPage Size=4096\r\nCrossings=3\r\nSeparated=1\r\n"
                             "Last page=3\r\nLast offset=0\r\nx2=1\r\ny2=1\r\n[Cache]\r\nRead 0=" +
                             budget + "\r\n";
    platform::testing::WriteFileBytes(Path("set.rd"), text);
    network_test::TableLinkHandle handle;
    OpenError refused;
    NetworkStorePtr store = MapSet::Current().Open(Path("set.rd"), handle.ptr, &refused);
    ASSERT_TRUE(store) << refused.Describe();
    NetworkFile* file = store->PartAt(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dynamic_cast<WholeNetworkFile*>(file) != nullptr, std::string(budget) == "1536");
    const uint8_t* record = file->RecordAddress(level.ids[1]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(RecordHeader{LoadU32(record)}.NodeNumber(), 1u);
    EXPECT_EQ(file->SeparatedValue(2), 1002);
    EXPECT_NE(file->IndexTree(), nullptr);
    EXPECT_TRUE(store->OptimisedToSimple().table.IsOpen());
    EXPECT_TRUE(store->SimpleToOptimisedTable().IsOpen());
  }
}

}  // namespace
