// The vehicle's recalculation with the real calculator on a small grid of two-way streets: a destination behind the
// vehicle is first reached round the block (the first attempt never turns back), which is over twice the straight
// distance, so the module asks once more; that route turns back at the vehicle, and the cursor begins with the way
// forward to the street's far end and the way back along all of it, counted twice in the result's length.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "platform/testing/temp_folder.h"
#include "routing/access/routing_module.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"

namespace {

constexpr int kColumns = 5;  // junctions west to east
constexpr int kRows = 3;     // junctions south to north
constexpr int32_t kOriginX = 840000;
constexpr int32_t kOriginY = 4900000;
constexpr int32_t kSpacing = 200;  // map units of 1e-5 degree: 0.002 degree

struct Grid {
  std::unique_ptr<platform::testing::TempFolder> folder;
  bool built = false;
  std::string error;
  // The level-0 id of the eastward piece from junction (column, row), by row * (kColumns - 1) + column.
  std::vector<int32_t> horizontal;
};

const Grid& TheGrid() {
  static Grid* grid = [] {
    auto* made = new Grid;
    made->folder = std::make_unique<platform::testing::TempFolder>("access_grid");
    basemap::TownModel::Content content;
    const auto at = [](int column, int row) {
      return IntPoint{kOriginX + column * kSpacing, kOriginY + row * kSpacing};
    };
    const auto road = [&](IntPoint a, IntPoint b) {
      basemap::TownObject object;
      object.object.code = basemap::kStreetCode;
      object.object.points = {a, b};
      object.object.object_word = basemap::kBothWays;
      content.objects.push_back(object);
    };
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column + 1 < kColumns; ++column) road(at(column, row), at(column + 1, row));
    }
    for (int column = 0; column < kColumns; ++column) {
      for (int row = 0; row + 1 < kRows; ++row) road(at(column, row), at(column, row + 1));
    }
    basemap::TownParameters parameters;
    parameters.levels = 1;
    const basemap::TownModel model(parameters, std::move(content));
    basemap::BaseMapResult result;
    made->built = basemap::BuildBaseMap(model, made->folder->Path() + "/grid", result, &made->error);
    for (int i = 0; i < kRows * (kColumns - 1) && made->built; ++i) {
      made->horizontal.push_back(static_cast<int32_t>(result.level_zero_ids[static_cast<size_t>(i)]));
    }
    return made;
  }();
  return *grid;
}

GeoPoint Junction(int column, int row) {
  return GeoPoint{static_cast<float>((kOriginX + column * kSpacing) * 1e-5),
                  static_cast<float>((kOriginY + row * kSpacing) * 1e-5)};
}

class GridRecalculation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheGrid().built) << TheGrid().error;
    m_level_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_level_engine->Open(TheGrid().folder->Path() + "/grid/maps/basemap.lvl"));
    m_module = CreateRoutingModule(RouteEnginePtr(m_level_engine));
    ASSERT_TRUE(m_module);
    ASSERT_TRUE(m_module->OpenNetwork(TheGrid().folder->Path() + "/grid/kwa/mapa.rd"));
  }
  void TearDown() override {
    m_module = RoutingModulePtr();
    if (m_level_engine) m_level_engine->Close();
  }

  LevelEnginePtr m_level_engine;
  RoutingModulePtr m_module;
};

TEST_F(GridRecalculation, ADestinationBehindTheVehicleIsReachedByTurningBack) {
  // The vehicle heads east in the middle of the piece from junction (3, 1) to (4, 1); the destination lies in the
  // middle of the piece from (1, 1) to (2, 1), two pieces behind it.
  const int32_t piece = TheGrid().horizontal[1 * (kColumns - 1) + 3];
  const GeoPoint west_end = Junction(3, 1);
  const GeoPoint east_end = Junction(4, 1);
  const GeoPoint on_piece = west_end + (east_end - west_end) * 0.5f;
  const MatchedPosition vehicle{{on_piece.x, on_piece.y + 0.00001f}, on_piece, west_end, east_end, piece};
  const GeoPoint behind = Junction(1, 1) + (Junction(2, 1) - Junction(1, 1)) * 0.5f;
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(behind, -1);
  ASSERT_EQ(destination->GetCount(), 1);

  const RouteResult result = m_module->CalculateRoute(vehicle, destination, 0, nullptr, -1);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  ASSERT_TRUE(result.route);
  EXPECT_EQ(result.start->GetKind(), 3);
  const double straight = RouteFlatDistance(result.start->GetPosition(), destination->GetPosition());

  // The start turn: first the way forward to the piece's east end, then back along the whole piece.
  RouteCursorPtr cursor = result.route->Rewind();
  ASSERT_TRUE(cursor && cursor->IsValid());
  const RouteItem forward = cursor->Current();
  EXPECT_EQ(forward.link_id, piece);
  ASSERT_TRUE(cursor->Next());
  const RouteItem back = cursor->Current();
  EXPECT_EQ(back.link_id, piece);
  const int32_t whole = static_cast<int32_t>(GreatCircleDistance(west_end, east_end));
  EXPECT_NEAR(back.length, whole, 1);
  EXPECT_NEAR(forward.length, whole / 2, 2);
  EXPECT_LT(RouteFlatDistance(back.start, east_end), 1.0);

  // What the calculator found (the turn back, about the straight distance) plus the forward stretch twice.
  const int32_t calculated = result.length - 2 * forward.length;
  EXPECT_GE(calculated + 2, static_cast<int32_t>(straight));
  EXPECT_LT(calculated, 1.5 * straight);
  int32_t items = 0;
  for (RouteCursorPtr walk = result.route->Rewind(); walk && walk->IsValid(); walk->Next())
    items += walk->Current().length;
  // The items hold the forward stretch once more and the whole piece instead of its back part: the result's sum.
  EXPECT_NEAR(items, result.length, 3 + 0.01 * result.length);
}

}  // namespace
