// The server tells progress from off-route by exact point equality between the matcher's segment ends (points of
// QueryObjects' iterator) and the route items' shape points (MapObjectHandle::ShapePoints): on the real extract both
// must give every street piece's points as the same floats.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "display/level_engine.h"
#include "platform/kernel/codepage.h"

namespace {

namespace fs = std::filesystem;

TEST(ShapePointsExtract, QueryPointsEqualEveryStreetPiecesShapeBitForBit) {
  const fs::path base = NORTH_BAYREUTH_BASE_MAP;
  if (!fs::exists(base / "maps" / "basemap.lvl")) GTEST_SKIP() << "no base map in " << base;
  LevelEnginePtr engine = CreateLevelEngine(16 * 1024);
  ASSERT_TRUE(engine->Open(platform::Utf8ToUtf16((base / "maps" / "basemap.lvl").string())));
  // The whole extract, every street type (the engine's type range is half-open).
  const DegreeRect everything{11.0f, 49.5f, 12.0f, 50.5f};
  size_t pieces = 0;
  for (ResultSetIteratorPtr it = engine->QueryObjects(everything, kStreetTypes.first, kStreetTypes.end);
       it && it->IsValid(); it->Next()) {
    const MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(it->CurrentId()));
    ASSERT_TRUE(object) << it->CurrentId();
    std::vector<std::pair<float, float>> shape;
    ASSERT_TRUE(object->ShapePoints(shape)) << it->CurrentId();
    ASSERT_EQ(shape.size(), it->PointCount()) << it->CurrentId();
    for (uint32_t i = 0; i < it->PointCount(); ++i) {
      float x = 0, y = 0;
      it->PointDegrees(i, x, y);
      ASSERT_EQ(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(shape[i].first)) << it->CurrentId() << " " << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(shape[i].second)) << it->CurrentId() << " " << i;
    }
    ++pieces;
  }
  EXPECT_GT(pieces, 1000u);
}

}  // namespace
