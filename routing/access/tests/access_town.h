// A small base map for the route access tests, built once per test program with the base-map builder (which also
// writes its routing network into kwa/):
//
//                    (8.41,49.01)
//                         | B (1070, stored from north to south)
//   (8.40,49.0) ---A--- (8.41,49.0) ---C--- (8.42,49.0)          (8.46,49.0) ---E--- (8.47,49.0)
//                         ^ D (1050, one way towards the junction, from (8.41,48.99))
//   A (1050) has an inner vertex at 8.405; E lies apart from the others.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/level_engine.h"
#include "platform/testing/temp_folder.h"
#include "routing/access/position_query.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"

namespace access_test {

inline constexpr GeoPoint kWest{8.40f, 49.0f};
inline constexpr GeoPoint kMiddle{8.405f, 49.0f};
inline constexpr GeoPoint kJunction{8.41f, 49.0f};
inline constexpr GeoPoint kNorth{8.41f, 49.01f};
inline constexpr GeoPoint kEast{8.42f, 49.0f};

struct AccessTown {
  std::unique_ptr<platform::testing::TempFolder> folder;
  bool built = false;
  std::string error;
  int32_t a = -1;  // level-0 object ids
  int32_t b = -1;
  int32_t c = -1;
  int32_t e = -1;
  int32_t d = -1;

  std::string LevelList() const { return folder->Path() + "/town/maps/basemap.lvl"; }
  std::string Description() const { return folder->Path() + "/town/kwa/mapa.rd"; }
};

inline basemap::TownObject TownRoad(uint16_t code, std::vector<IntPoint> points) {
  basemap::TownObject object;
  object.object.code = code;
  object.object.points = std::move(points);
  object.object.object_word = basemap::kBothWays;
  return object;
}

// Built on first use, kept for the program's life.
inline const AccessTown& Town() {
  static AccessTown* town = [] {
    auto* made = new AccessTown;
    made->folder = std::make_unique<platform::testing::TempFolder>("access_town");
    basemap::TownModel::Content content;
    content.objects.push_back(
        TownRoad(basemap::kStreetCode, {{840000, 4900000}, {840500, 4900000}, {841000, 4900000}}));
    content.objects.push_back(TownRoad(basemap::kResidentialCode, {{841000, 4901000}, {841000, 4900000}}));
    content.objects.push_back(TownRoad(basemap::kStreetCode, {{841000, 4900000}, {842000, 4900000}}));
    content.objects.push_back(TownRoad(basemap::kStreetCode, {{846000, 4900000}, {847000, 4900000}}));
    basemap::TownObject one_way = TownRoad(basemap::kStreetCode, {{841000, 4899000}, {841000, 4900000}});
    one_way.object.object_word = basemap::kOneWayForward;
    content.objects.push_back(one_way);
    basemap::TownParameters parameters;
    parameters.levels = 1;
    const basemap::TownModel model(parameters, std::move(content));
    basemap::BaseMapResult result;
    made->built = basemap::BuildBaseMap(model, made->folder->Path() + "/town", result, &made->error);
    if (made->built && result.level_zero_ids.size() >= 5) {
      made->d = static_cast<int32_t>(result.level_zero_ids[4]);
      made->a = static_cast<int32_t>(result.level_zero_ids[0]);
      made->b = static_cast<int32_t>(result.level_zero_ids[1]);
      made->c = static_cast<int32_t>(result.level_zero_ids[2]);
      made->e = static_cast<int32_t>(result.level_zero_ids[3]);
    }
    return made;
  }();
  return *town;
}

// A test over the town's engine.
class TownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Town().built) << Town().error;
    m_level_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_level_engine);
    ASSERT_TRUE(m_level_engine->Open(Town().LevelList()));
    m_engine = RouteEnginePtr(m_level_engine);
  }
  void TearDown() override {
    m_engine = RouteEnginePtr();
    if (m_level_engine) m_level_engine->Close();
  }

  LevelEnginePtr m_level_engine;
  RouteEnginePtr m_engine;
};

}  // namespace access_test
