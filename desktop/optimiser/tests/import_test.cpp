// The import end to end: items through a registered importer into level files, the finishing pass and a
// description that the map-set reader opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "desktop/optimiser/optimiser_job.h"
#include "desktop/optimiser/testing/item_table_importer.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// A street piece between two numbered corners of a grid with 0.001 degrees between corners.
SourceItem Piece(int32_t id, int32_t from, int32_t to, int32_t type, int32_t direction = 0) {
  SourceStreetPiece piece;
  piece.street_id = id;
  piece.node_a = from;
  piece.node_b = to;
  piece.a = GeoPoint{8.0f + 0.001f * static_cast<float>(from % 10), 49.0f + 0.001f * static_cast<float>(from / 10)};
  piece.b = GeoPoint{8.0f + 0.001f * static_cast<float>(to % 10), 49.0f + 0.001f * static_cast<float>(to / 10)};
  piece.length = 73;
  piece.type = type;
  piece.direction = direction;
  return piece;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(NetworkImport, BuildsAMapSetTheReaderOpens) {
  platform::testing::TempFolder folder("network_import");
  // A square 0-1-11-10 with a diagonal and a one-way spur; the main roads also reach levels 1 and 2, which stay
  // below "Minscalecrossing" and are not written.
  ItemTableImporter importer(".net", "Test network",
                             {Piece(2, 0, 1, 1070), Piece(4, 1, 11, 1070), Piece(6, 11, 10, 1020),
                              Piece(8, 10, 0, 1070), Piece(10, 0, 11, 1070), Piece(12, 11, 12, 1070, 1),
                              SourceItem(OptimiserValueList::Prohibited(0, {2, 4}))});
  ScopedImporterRegistration registration(importer);
  RecordingProgress progress;
  auto job = OptimiserJobFactory(&progress);
  const MapSetHandle map_set = job->RunJobFile(folder.Path() + "/town.net");
  ASSERT_TRUE(map_set) << "messages: " << job->Messages().Total();
  EXPECT_EQ(map_set->GetPartCount(), 1);
  EXPECT_EQ(map_set->GetCrossingCount(0), 5u);  // the distinct corners
  EXPECT_EQ(FilesIn(folder.Path()), (std::set<std::string>{"town.rd", "0.map", "0.tree"}));
  EXPECT_EQ(job->Messages().Total(), 0u);
  EXPECT_EQ(job->HighestElementId(), 14);  // nothing was optimised: the counter only moved above the highest id, 12
  const std::string description = platform::testing::ReadFileBytes(folder.Path() + "/town.rd");
  EXPECT_NE(description.find("Crossings=5"), std::string::npos);
  EXPECT_NE(description.find("Maps=1"), std::string::npos);

  // The description opens by either spelling the map-set reader takes; "Rd" passes the job but not the reader.
  std::filesystem::copy_file(folder.Path() + "/town.rd", folder.Path() + "/upper.RD");
  std::filesystem::copy_file(folder.Path() + "/town.rd", folder.Path() + "/mixed.Rd");
  EXPECT_TRUE(OptimiserJobFactory()->RunJobFile(folder.Path() + "/upper.RD"));
  EXPECT_FALSE(OptimiserJobFactory()->RunJobFile(folder.Path() + "/mixed.Rd"));
}

TEST(NetworkImport, FailuresLeaveNoDescriptionAndNoScratchFile) {
  struct Case {
    const char* what;
    std::vector<SourceItem> items;
    OptimiserMessage message;
  };
  std::vector<SourceItem> sixteen;
  for (int32_t i = 0; i < 16; ++i) sixteen.push_back(Piece(2 * i + 2, 0, 1 + i % 9 + 10 * (i / 9 + 1), 1070));
  const Case cases[] = {
      {"type without class", {Piece(2, 0, 1, 1070), Piece(4, 1, 2, 1055)}, OptimiserMessage::kUnrecognizedType},
      {"sixteen roads at one corner", sixteen, OptimiserMessage::kTooManyRoads},
  };
  for (const Case& c : cases) {
    platform::testing::TempFolder folder("network_import");
    ItemTableImporter importer(".net", "Test network", c.items);
    auto job = OptimiserJobFactory();
    EXPECT_FALSE(job->Import(folder.Path() + "/town.net", importer, 8192, 3)) << c.what;
    EXPECT_GE(job->Messages().Count(c.message), 1u) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << c.what << ": " << *FilesIn(folder.Path()).begin();
  }
}

}  // namespace
