// The finishing stages over real level files: an imported level (one record per street end) is sorted, split,
// merged into crossings, readdressed and given its tree leaves, and read back through the record layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "desktop/optimiser/crossing_merge.h"
#include "desktop/optimiser/level_records.h"
#include "desktop/optimiser/node_sort_array.h"
#include "desktop/optimiser/readdressing.h"
#include "routing/network/network_file.h"
#include "routing/network/network_record.h"

namespace {

// Both the address arithmetic and the level files use this size, so addresses worked out before a
// file is opened match its pages.
constexpr uint32_t kPageSize = 256;

struct Street {
  uint32_t id;
  int from, to;  // node numbers
};

// Import appends one position per record to m_positions, and OldPosition returns them by record
// index, which is how the sort and the merge learn where an old record lies.
class LevelStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("level_stages_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

  // `end` is the address just past the last record. Import knows it before opening the file; the
  // merged level starts at {0, 0} and gets its end through SetEndId after the merge.
  static NetworkLevelSetup WriteSetup(const std::string& name, ElementId end) {
    NetworkLevelSetup setup;
    setup.name = name;
    setup.page_size = kPageSize;
    setup.mode = 2;
    setup.no_index = true;
    setup.end = end;
    return setup;
  }

  // Writes the level as the import leaves it: two records per street, one at each end, each with one link to the
  // other; positions by record index.
  void Import(NetworkFile& file, const std::vector<Street>& streets, const std::vector<GeoPoint>& nodes) {
    // A link's target is the address of the record at the other end, known once both are placed.
    // The first pass therefore measures and places records with the target unset, and the second
    // fills it in and writes the bytes. This relies on the target not changing a record's size.
    std::vector<RecordParts> parts;
    std::vector<ElementId> ids;
    ElementId append{0, 0};
    for (const Street& street : streets) {
      for (int end = 0; end < 2; ++end) {
        RecordParts record;
        record.node_number = static_cast<uint32_t>(end == 0 ? street.from : street.to);
        PackedNetworkRecord link;
        link.length_word = 20;
        link.class_word = 2 | 1 << 7;
        record.links.push_back(link);
        record.link_ids.push_back(static_cast<int32_t>(street.id));
        parts.push_back(record);
        m_positions.push_back(nodes[record.node_number]);
        const uint32_t size = static_cast<uint32_t>(BuildRecord(record)->size());
        const RecordPlacement placement = PlaceRecord(append, size, kPageSize);
        ids.push_back(placement.at);
        append = Advance(placement.at, size);
      }
    }
    ASSERT_TRUE(file.Open(WriteSetup(PathOf("0.map"), append)));
    for (size_t r = 0; r < parts.size(); ++r) {
      // The two ends of a street are pushed one after the other from an even index, so flipping
      // the lowest bit finds the partner: 0 and 1, 2 and 3, 4 and 5.
      parts[r].links[0].target = ids[r ^ 1];
      const std::vector<uint8_t> bytes = *BuildRecord(parts[r]);
      std::copy(bytes.begin(), bytes.end(), file.WritableRecordAddress(ids[r]));
    }
    // Counts records, not distinct nodes: three streets give 6, which the merge brings down to 4.
    file.SetCrossingCount(static_cast<uint32_t>(parts.size()));
  }

  bool OldPosition(uint32_t index, float& x, float& y) const {
    if (index >= m_positions.size()) return false;
    x = m_positions[index].x;
    y = m_positions[index].y;
    return true;
  }

  std::filesystem::path m_folder;
  std::vector<GeoPoint> m_positions;
};

TEST_F(LevelStagesTest, ImportedLevelBecomesReaddressedCrossings) {
  // A (0) - B (1) - C (2), and B - D (3).
  const std::vector<GeoPoint> nodes = {{8.0f, 50.0f}, {8.1f, 50.0f}, {8.2f, 50.0f}, {8.1f, 50.1f}};
  NetworkFile old_level{EngineLinkPtr()};
  Import(old_level, {{100, 0, 1}, {101, 1, 2}, {102, 1, 3}}, nodes);

  NodeSortArray sort(128, 800, PathOf("array.srt"), true);
  NodeOrderArray order(16, 800, PathOf("array.ord"), true);
  const RecordPositionSource old_position = [this](uint32_t i, float& x, float& y) { return OldPosition(i, x, y); };
  const std::optional<uint32_t> kept = SortLevel(old_level, sort, order, 3, 0, old_position, nullptr);
  ASSERT_EQ(kept, std::optional<uint32_t>(6));
  // Both indices are inclusive, and the ASSERT above keeps *kept - 1 from wrapping below zero. The
  // box is given as x, x, y, y, while the TreeCell for the same box further down takes x, y, x, y.
  SplitNode root;
  sort.SplitRange(0, *kept - 1, true, 7.9f, 8.3f, 49.9f, 50.2f, root, nullptr);

  NetworkFile new_level{EngineLinkPtr()};
  ASSERT_TRUE(new_level.Open(WriteSetup(PathOf("new.map"), ElementId{0, 0})));
  std::vector<uint8_t> new_positions;
  CrossingWriter::Target target;
  target.page_size = kPageSize;
  target.writable = [&](ElementId at) { return new_level.WritableRecordAddress(at); };
  target.append_position = [&](float x, float y) {
    new_positions.insert(new_positions.end(), reinterpret_cast<uint8_t*>(&x), reinterpret_cast<uint8_t*>(&x) + 4);
    new_positions.insert(new_positions.end(), reinterpret_cast<uint8_t*>(&y), reinterpret_cast<uint8_t*>(&y) + 4);
    return true;
  };
  // The writer notes new addresses in `order`, and Readdress looks them up there. A link may lead
  // to a crossing that is written later, so the merge has to finish first.
  target.set_new_address = StoreNewAddressIn(order);
  OptimiserMessages messages;
  CrossingWriter writer(target, nullptr, messages);
  CrossingAssembler assembler(
      3, [&](MergedCrossing& crossing) { return writer.Write(crossing); }, messages);
  ASSERT_TRUE(MergeSortedRecords(old_level, sort, *kept, assembler, old_position, nullptr));
  EXPECT_EQ(writer.Crossings(), 4u);
  EXPECT_EQ(writer.AddressErrors(), 0u);
  EXPECT_EQ(messages.Total(), 0u);
  new_level.SetEndId(writer.End());
  new_level.SetCrossingCount(writer.Crossings());

  NetworkFileLevel level(new_level);
  const ReaddressResult readdressed = Readdress(level, NewAddressIn(order), nullptr, messages);
  EXPECT_TRUE(readdressed.Succeeded());

  std::map<uint32_t, size_t> links_by_number;
  for (ElementId at = level.First(); at != kNoLevelAddress; at = level.Next(at)) {
    LevelCrossing crossing;
    ASSERT_TRUE(level.Read(at, crossing));
    links_by_number[crossing.NodeNumber()] = crossing.links.size();
    for (const LevelLink& link : crossing.links) {
      LevelCrossing far;
      ASSERT_TRUE(level.Read(link.target, far));
      // Checked before indexing; a negative back link would become a huge size_t and fail here
      // too.
      ASSERT_LT(static_cast<size_t>(link.BackLink()), far.links.size());
      EXPECT_EQ(far.links[static_cast<size_t>(link.BackLink())].target, at);
      EXPECT_EQ(far.links[static_cast<size_t>(link.BackLink())].street_id, link.street_id);
    }
  }
  ASSERT_EQ(links_by_number.size(), 4u);
  size_t total = 0;
  for (const auto& [number, count] : links_by_number) total += count;
  // Two links per street survive the merge: B has three, while A, C and D have one each.
  EXPECT_EQ(total, 6u);

  // The tree leaves over the merged level's positions, read through the positions stream.
  const std::string positions_path = PathOf("positions.bin");
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file is closed before it is opened for reading.
  std::ofstream(positions_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(new_positions.data()), static_cast<std::streamsize>(new_positions.size()));
  BasicStdioFileBackend<NetworkChar> stream;
  ASSERT_TRUE(stream.Open(positions_path.c_str(), 0));
  new_level.AttachPositionsStream(&stream);
  EXPECT_TRUE(FillTreeLeaves(level, root, TreeCell{7.9f, 49.9f, 8.3f, 50.2f}, nullptr, messages));
  EXPECT_EQ(root.value, 0);
  // `stream` is declared after new_level and destroyed before it, so it is detached while both
  // still exist.
  new_level.AttachPositionsStream(nullptr);
  new_level.Close();
  old_level.Close();
}

}  // namespace
