// The base map's network items: ids, shared node numbers, lengths, direction codes, attribute flags and
// restrictions of a small model; and the routing profile file.
#include "tools/basemap/base_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <set>

#include "desktop/compiler/memory_source.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/tests/small_town.h"
#include "foundation/byte_order.h"
#include "foundation/private_profile.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace basemap {
namespace {

TownObject Road(uint16_t code, std::vector<IntPoint> points, uint32_t flags = kBothWays, uint32_t attributes = 0) {
  TownObject object;
  object.object.code = code;
  object.object.points = std::move(points);
  object.object.object_word = flags;
  object.street_attributes = attributes;
  return object;
}

// Three pieces meeting at (8.41, 49.0); a closed area and a road the level does not hold stay out.
//
//   (8.40,49.01) ... (8.41,49.01)
//                        |  piece 1 (1050, one way, toll + roundabout), ends at (8.42,49.01)
//   (8.40,49.0) --0-- (8.41,49.0)  piece 0 (1020)
//                        \ piece 2 (1070, against its direction, slip road) from (8.42,49.01)
TownModel SmallTown() {
  TownModel::Content content;
  const IntPoint west{840000, 4900000};
  const IntPoint middle{841000, 4900000};
  const IntPoint north{841000, 4901000};
  const IntPoint east{842000, 4901000};
  content.objects.push_back(Road(kMainRoadCode, {west, middle}));
  content.objects.push_back(Road(kStreetCode, {middle, north, east}, kOneWayForward, kToll | kRoundabout));
  content.objects.push_back(Road(kResidentialCode, {east, middle}, kOneWayBackward, kSlipRoad));
  content.objects.push_back(Road(kCountryAreaCode, {west, north, east}));
  content.objects.push_back(Road(kStreetCode, {west, north}));  // no level-0 position
  content.restrictions.push_back(TownRestriction{0, {}, 1, false});
  content.restrictions.push_back(TownRestriction{1, {2}, 0, true});
  content.restrictions.push_back(TownRestriction{0, {}, 4, false});  // names the road without position
  TownParameters parameters;
  return TownModel(parameters, std::move(content));
}

TEST(BaseNetwork, MakesOnePiecePerLevelZeroRoadThenTheRestrictions) {
  const TownModel model = SmallTown();
  const std::vector<uint32_t> ids{7, 3, 12, 99, MemorySource::kNoPosition};
  std::vector<SourceItem> items;
  std::string error;
  ASSERT_TRUE(BaseNetworkItems(model, ids, items, &error)) << error;
  ASSERT_EQ(items.size(), 5u);

  struct Expected {
    int32_t id;
    int32_t node_a;
    int32_t node_b;
    int32_t length;  // metres, within 1
    int32_t type;
    int32_t direction;
    int32_t attributes;
  };
  const Expected expected[] = {
      {7, 0, 1, 730, 1020, 0, 0},        // 0.01 degrees of longitude at 49 degrees
      {3, 1, 2, 1841, 1050, 1, 0x28},    // 0.01 north, then 0.01 east
      {12, 2, 1, 1330, 1070, 2, 0x200},  // the diagonal back
  };
  for (size_t i = 0; i < 3; ++i) {
    const auto* piece = std::get_if<SourceStreetPiece>(&items[i]);
    ASSERT_NE(piece, nullptr) << i;
    EXPECT_EQ(piece->street_id, expected[i].id) << i;
    EXPECT_EQ(piece->node_a, expected[i].node_a) << i;
    EXPECT_EQ(piece->node_b, expected[i].node_b) << i;
    EXPECT_NEAR(piece->length, expected[i].length, 1) << i;
    EXPECT_EQ(piece->type, expected[i].type) << i;
    EXPECT_EQ(piece->direction, expected[i].direction) << i;
    EXPECT_EQ(piece->attributes, expected[i].attributes) << i;
    EXPECT_EQ(piece->level_hint, 0) << i;
    EXPECT_TRUE(piece->directions.empty() && piece->blocked.empty()) << i;
  }
  // The shared end is the same float point in every piece, as the engine answers it.
  const auto& first = std::get<SourceStreetPiece>(items[0]);
  const auto& third = std::get<SourceStreetPiece>(items[2]);
  EXPECT_EQ(first.b.x, third.b.x);
  EXPECT_EQ(first.b.y, third.b.y);
  EXPECT_EQ(first.a.x, static_cast<float>(840000 * 0.00001));

  EXPECT_EQ(std::get<OptimiserValueList>(items[3]), OptimiserValueList::Prohibited(0, {7, 3}));
  EXPECT_EQ(std::get<OptimiserValueList>(items[4]), OptimiserValueList::Forced(0, {3, 12, 7}));
}

TEST(BaseNetwork, TheProfileFileHoldsTheDefaultProfilesFirstWords) {
  platform::testing::TempFolder folder("base_network");
  const std::string path = folder.Path() + "/car.cnf";
  std::string error;
  ASSERT_TRUE(WriteDefaultProfileFile(path, &error)) << error;
  const std::vector<uint8_t> bytes = platform::testing::ReadFileByteVector(path);
  ASSERT_EQ(bytes.size(), kProfileFileBytes);
  struct Word {
    size_t index;
    uint32_t bits;
  };
  auto f = [](float value) { return std::bit_cast<uint32_t>(value); };
  const Word words[] = {{0, 0x15061999}, {1, f(120)}, {8, f(30)},  {9, f(90)}, {16, f(10)}, {17, f(10)},
                        {32, f(10)},     {33, f(0)},  {34, f(0)},  {35, 1},    {36, f(0.3f)}, {37, f(1.0f)},
                        {38, 1}};
  for (const Word& word : words) EXPECT_EQ(LoadU32(bytes.data() + 4 * word.index), word.bits) << word.index;

  // The handheld reads it back as the default profile, whatever it held before.
  RoutingProfile changed;
  for (int road_class = 0; road_class < RoutingProfile::kClassCount; ++road_class) {
    changed.SetClassSpeed(road_class, 3.0f);
  }
  changed.SetRouteType(0);
  changed.SetQuality(2);
  ASSERT_TRUE(changed.ReadBinary(path.c_str()));
  changed.BuildSpeedTable();
  EXPECT_TRUE(changed == RoutingProfile());

  EXPECT_FALSE(WriteDefaultProfileFile(folder.Path() + "/missing/car.cnf", &error));
  EXPECT_NE(error.find("missing/car.cnf"), std::string::npos) << error;
}

}  // namespace
}  // namespace basemap

namespace basemap {
namespace {

TEST(BaseNetwork, BuildsTheKwaFolderOfABaseMap) {
  platform::testing::TempFolder folder("base_network");
  TownParameters parameters;
  parameters.columns = 8;
  parameters.rows = 7;
  parameters.origin_x = 11.5;
  parameters.origin_y = 50.0;
  parameters.levels = 3;
  const TownModel model(parameters);
  BaseMapResult map;
  std::string error;
  ASSERT_TRUE(BuildBaseMap(model, folder.Path(), map, &error, IndexForm::kAreaTree, WithNetwork::kNo)) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/kwa"));

  const std::string kwa = folder.Path() + "/kwa";
  BaseNetworkSummary summary;
  ASSERT_TRUE(BuildBaseNetwork(model, map.level_zero_ids, kwa, summary, &error)) << error;
  EXPECT_EQ(summary.messages, 0u);
  ASSERT_GE(summary.levels, 1u);
  // 8 x 7 junctions, each the end of at least one piece.
  EXPECT_EQ(summary.crossings[0], 56u);

  std::set<std::string> expected{"mapa.rd", "car.cnf"};
  for (uint32_t level = 0; level < summary.levels; ++level) {
    expected.insert(std::to_string(level) + ".map");
    expected.insert(std::to_string(level) + ".tree");
  }
  // Every upper level written is street-optimised, with ids above every level-0 id.
  if (summary.levels > 1) expected.insert({"optim2s.fsr", "simple2o.fsr"});
  const std::string description = kwa + "/mapa.rd";
  const uint32_t highest = *std::max_element(map.level_zero_ids.begin(), map.level_zero_ids.end(),
                                             [](uint32_t a, uint32_t b) {
                                               return (a == MemorySource::kNoPosition ? 0 : a) <
                                                      (b == MemorySource::kNoPosition ? 0 : b);
                                             });
  EXPECT_EQ(PrivateProfile::GetInt("Map 0", "Optimization start", description.c_str(), 0), -1);
  // Each level's read budget is its own size, far below the cap here.
  for (uint32_t level = 0; level < summary.levels; ++level) {
    const std::string section = "Map " + std::to_string(level);
    const int pages = PrivateProfile::GetInt(section.c_str(), "Last page", description.c_str(), -1) + 1;
    const int page_size = PrivateProfile::GetInt(section.c_str(), "Page size", description.c_str(), 0);
    const std::string key = "Read " + std::to_string(level);
    EXPECT_EQ(PrivateProfile::GetInt("Cache", key.c_str(), description.c_str(), -1), (pages * page_size + 1023) / 1024)
        << level;
  }
  for (uint32_t level = 1; level < summary.levels; ++level) {
    const std::string section = "Map " + std::to_string(level);
    const int start = PrivateProfile::GetInt(section.c_str(), "Optimization start", description.c_str(), 0);
    EXPECT_EQ(start % 2, 0) << level;
    EXPECT_GT(start, static_cast<int>(highest)) << level;
  }
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kwa)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(std::filesystem::file_size(kwa + "/car.cnf"), kProfileFileBytes);
}

}  // namespace
}  // namespace basemap

#include "display/level_engine.h"
#include "routing/network/engine_link.h"
#include "routing/network/map_set.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "routing/network/road_network_store.h"

namespace basemap {
namespace {

// Levels are linked top down: every crossing of a level below the top whose upper-level word is set names a
// crossing of the next level at the same position, and every crossing of an upper level is named so by the
// crossing beneath it (an upper crossing always lies on a crossing of the level below).
TEST(BaseNetwork, UpperLevelWordsLeadToTheSameCrossingOneLevelUp) {
  platform::testing::TempFolder folder("base_network_levels");
  const TownParameters parameters = NetworkTown();
  const TownModel model(parameters);
  BaseMapResult map;
  std::string error;
  // The builder writes the network unless told not to.
  ASSERT_TRUE(BuildBaseMap(model, folder.Path(), map, &error)) << error;
  EXPECT_EQ(map.network_folder, folder.Path() + "/kwa");
  ASSERT_EQ(map.network.levels, 3u);

  LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->Open(folder.Path() + "/maps/basemap.lvl"));
  {
    const NetworkStorePtr store = MapSet::Current().Open(
        folder.Path() + "/kwa/mapa.rd", six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine));
    ASSERT_TRUE(store);
    ASSERT_EQ(store->GetPartCount(), 3u);
    for (uint16_t part = 0; part + 1 < 3; ++part) {
      std::set<std::pair<uint16_t, uint16_t>> reached;
      uint32_t with_word = 0;
      for (ElementPtr element = store->GetElement(ElementRef{ElementId{0, 0}, -1, part});
           element && element->IsValid(); element->Next()) {
        const GeoPoint position = element->GetPosition();
        const ElementPtr upper = store->GetUpperElement(store->GetElement(element->GetRef()));
        if (!upper) continue;
        ++with_word;
        ASSERT_TRUE(upper->IsValid()) << "part " << part << " node " << element->GetNodeNumber();
        EXPECT_EQ(upper->GetPart(), part + 1);
        EXPECT_TRUE(upper->HasLinks());
        // Each upper link leaves its crossing by the first road of its chain, which therefore ends there.
        for (uint32_t i = 0; i < upper->GetLinkCount(); ++i) {
          const int32_t id = store->CreateNodeCursor(upper, static_cast<int32_t>(i), 0)->GetLinkId();
          const std::vector<int32_t> chain = store->ReadChain(id);
          EnginePoints points;
          ASSERT_TRUE(store->GetEngineLink()->Geometry(chain.empty() ? id : chain.front(), points)) << id;
          ASSERT_GE(points.size(), 2u);
          const std::pair<float, float> here{position.x, position.y};
          EXPECT_TRUE(points.front() == here || points.back() == here)
              << "part " << part << " node " << element->GetNodeNumber() << " upper link " << id;
        }
        // The store computes a crossing's position from two of its roads; with one road it cannot tell the ends.
        if (upper->GetLinkCount() >= 2) {
          const GeoPoint upper_position = upper->GetPosition();
          EXPECT_EQ(upper_position.x, position.x) << "part " << part << " node " << element->GetNodeNumber();
          EXPECT_EQ(upper_position.y, position.y) << "part " << part << " node " << element->GetNodeNumber();
        }
        const ElementId at = upper->GetRef().id;
        EXPECT_TRUE(reached.insert({at.page, at.offset}).second) << "two crossings share one twin, part " << part;
      }
      EXPECT_GT(with_word, 0u) << part;
      EXPECT_EQ(reached.size(), store->GetCrossingCount(part + 1)) << "part " << part;
    }
  }
  engine->Close();
}

}  // namespace
}  // namespace basemap

namespace basemap {
namespace {

TEST(BaseNetwork, AModelWithoutRoadsHasNoNetwork) {
  platform::testing::TempFolder folder("base_network_none");
  TownModel::Content content;
  content.objects.push_back(Road(kCountryAreaCode, {{840000, 4900000}, {841000, 4900000}, {841000, 4901000}}));
  const TownModel model(TownParameters{}, std::move(content));
  BaseNetworkSummary summary;
  std::string error;
  EXPECT_FALSE(BuildBaseNetwork(model, {0}, folder.Path() + "/kwa", summary, &error));
  EXPECT_NE(error.find("no road"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/kwa"));
}

}  // namespace
}  // namespace basemap

#include "desktop/optimiser/level_records.h"

namespace basemap {
namespace {

// The one-way word's two bits enter the network unchanged: a piece closed to motor vehicles (3) gets the closed code
// 0 at both ends, next to the two-way code 2 and the one-way pair 1 / 3.
TEST(BaseNetwork, PiecesKeepTheirDirectionCodeUpToTheClosedOne) {
  platform::testing::TempFolder folder("base_network_closed");
  const IntPoint west{840000, 4900000};
  const IntPoint middle{841000, 4900000};
  const IntPoint north{841000, 4901000};
  const IntPoint east{842000, 4901000};
  TownModel::Content content;
  content.objects.push_back(Road(kMainRoadCode, {west, middle}, kBothWays));
  content.objects.push_back(Road(kStreetCode, {middle, north}, kOneWayForward));
  content.objects.push_back(Road(kResidentialCode, {east, middle}, kOneWayBackward));
  content.objects.push_back(Road(kStreetCode, {north, east}, kClosedToMotorVehicles));
  const std::multiset<int> expected[] = {{2, 2}, {1, 3}, {1, 3}, {0, 0}};
  TownParameters parameters;
  parameters.levels = 1;
  const TownModel model(parameters, std::move(content));
  BaseMapResult map;
  std::string error;
  ASSERT_TRUE(BuildBaseMap(model, folder.Path(), map, &error)) << error;

  const NetworkStorePtr store = MapSet::Current().Open(map.network_folder + "/mapa.rd", EngineLinkPtr());
  ASSERT_TRUE(store);
  // Within its read budget the level is held whole on the desktop.
  EXPECT_NE(dynamic_cast<WholeNetworkFile*>(store->PartAt(0)), nullptr);
  std::map<uint32_t, std::multiset<int>> codes;  // street id -> direction codes of its link entries
  NetworkFileLevel level_zero(*store->PartAt(0));
  for (LevelAddress at = level_zero.First(); at != kNoLevelAddress; at = level_zero.Next(at)) {
    LevelCrossing crossing;
    ASSERT_TRUE(level_zero.Read(at, crossing));
    for (const LevelLink& link : crossing.links) codes[link.street_id].insert(link.Direction());
  }
  ASSERT_EQ(codes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(codes[map.level_zero_ids[i]], expected[i]) << "piece " << i;
}

}  // namespace
}  // namespace basemap
