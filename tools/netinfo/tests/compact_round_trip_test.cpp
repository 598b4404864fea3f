// A routing map set compacted by the export's defragmenter reads back through the store as the set it was made
// from: the 12 x 12 town's three levels, every crossing at its old place with the same links, rules and ids, read
// whole and paged under a page budget of 0 (every record's page converted again on each fetch).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/export/defragmenter.h"
#include "foundation/ini_file.h"
#include "platform/kernel/profile.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_record.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/netinfo/net_info.h"

namespace {

// One link as a cursor with every rule off answers it.
struct Link {
  ElementRef target;
  int32_t length = 0;
  int32_t id = 0;
  int32_t own_direction = 0;
  int32_t road_class = 0;
  int32_t reverse = 0;
  bool flagged = false;
  bool operator==(const Link&) const = default;
};

// One crossing: where it lies, its links, and the record's bytes with the compact mark (header bit 28) cleared,
// which covers the turn bytes, rule lists and upper-level word as well.
struct Crossing {
  ElementRef ref;
  int32_t node = 0;
  std::vector<Link> links;
  std::vector<uint8_t> bytes;
  bool operator==(const Crossing&) const = default;
};

std::vector<Crossing> ReadLevel(RoadNetworkStore& store, uint16_t level) {
  std::vector<Crossing> crossings;
  const ElementPtr element = store.GetElement(ElementRef{ElementId{0, 0}, -1, level});
  for (; element && element->IsValid(); element->Next()) {
    Crossing crossing;
    crossing.ref = element->GetRef();
    crossing.node = element->GetNodeNumber();
    for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
      const CursorPtr link = store.CreateNodeCursor(element, static_cast<int32_t>(i), 1);
      crossing.links.push_back(Link{link->GetTargetRef(), link->GetLength(), link->GetLinkId(), link->OwnDirection(),
                                    link->GetRoadClass(), link->ReverseLink(), link->IsFlagged()});
    }
    const NetworkRecord record = element->Handle().Record();
    crossing.bytes.assign(record.Data(), record.Data() + record.Layout().size);
    crossing.bytes[3] &= static_cast<uint8_t>(~(kHeaderCompactBit >> 24));
    crossings.push_back(std::move(crossing));
  }
  return crossings;
}

TEST(CompactRoundTrip, DefragmentedTownReadsBackAsTheSource) {
  platform::testing::TempFolder folder("compact_round_trip");
  const basemap::TownParameters parameters = basemap::NetworkTown();
  basemap::BaseMapResult result;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(basemap::TownModel(parameters), folder.Path() + "/town", result, &error)) << error;

  const std::filesystem::path plain = folder.Path() + "/town/kwa";
  const std::filesystem::path compact = folder.Path() + "/compact";
  std::filesystem::copy(plain, compact);
  const std::string compact_rd = (compact / "mapa.rd").string();
  ASSERT_TRUE(DefragmentMapSet(compact_rd, &error)) << error;
  ASSERT_EQ(IniFile::ReadInt("General", "DeFrag", compact_rd.c_str(), 0), 1);

  const NetworkStorePtr source = netinfo::OpenMapSet((plain / "mapa.rd").string(), EngineLinkPtr(), &error);
  ASSERT_TRUE(source) << error;
  const uint16_t levels = source->GetPartCount();
  ASSERT_EQ(levels, 3);
  std::vector<std::vector<Crossing>> expected;
  for (uint16_t level = 0; level < levels; ++level) expected.push_back(ReadLevel(*source, level));
  ASSERT_EQ(expected[0].size(), 144u);

  // The compaction has work to do: some records keep their links in the short form.
  size_t short_records = 0;
  for (uint16_t level = 0; level < levels; ++level) {
    const NetworkFile& file = *source->PartAt(level);
    const std::string name = IniFile::ReadString(("Map " + std::to_string(level)).c_str(), "Name",
                                                 compact_rd.c_str(), "");
    const std::vector<uint8_t> bytes = [&] {
      std::vector<uint8_t> all(std::filesystem::file_size(compact / name));
      FILE* in = std::fopen((compact / name).c_str(), "rb");
      EXPECT_NE(in, nullptr);
      if (in != nullptr) {
        EXPECT_EQ(std::fread(all.data(), 1, all.size(), in), all.size());
        std::fclose(in);
      }
      return all;
    }();
    for (const Crossing& crossing : expected[level]) {
      const size_t at = FilePosition(crossing.ref.id, file.PageSize()) + 3;
      if (at < bytes.size() && (bytes[at] & (kHeaderCompactBit >> 24)) != 0) ++short_records;
    }
  }
  EXPECT_GT(short_records, 0u);

  for (const bool paged : {false, true}) {
    SCOPED_TRACE(paged ? "paged, budget 0" : "whole");
    if (paged) {
      for (uint16_t level = 0; level < levels; ++level) {
        const std::string key = "Read " + std::to_string(level);
        ASSERT_TRUE(WritePrivateProfileStringA("Cache", key.c_str(), "0", compact_rd.c_str()));
      }
    }
    const NetworkStorePtr store = netinfo::OpenMapSet(compact_rd, EngineLinkPtr(), &error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->GetPartCount(), levels);
    for (uint16_t level = 0; level < levels; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      EXPECT_EQ(store->PartAt(level)->IsHeldWhole(), !paged);
      const std::vector<Crossing> read = ReadLevel(*store, level);
      ASSERT_EQ(read.size(), expected[level].size());
      for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(read[i] == expected[level][i]) << "crossing " << expected[level][i].ref.id.page << ":"
                                                   << expected[level][i].ref.id.offset;
      }
    }
  }
}

}  // namespace
