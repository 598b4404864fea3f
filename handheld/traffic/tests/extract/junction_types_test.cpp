// The junction search of exit and entry restrictions reaches the map through EngineMapAccess, whose type range ends
// before its end as the engine's does. On the real extract its query must bring up the residential streets (type
// 1070, the last type searched), which make most of a town's junctions.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "display/level_engine.h"
#include "handheld/traffic/engine_map_access.h"
#include "handheld/traffic/tmc_message.h"
#include "platform/kernel/codepage.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kResidential = 1070;

class JunctionTypesExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path base = NORTH_BAYREUTH_BASE_MAP;
    if (!fs::exists(base / "maps" / "basemap.lvl")) GTEST_SKIP() << "no base map in " << base;
    m_engine = CreateLevelEngine(16 * 1024);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(platform::Utf8ToUtf16((base / "maps" / "basemap.lvl").string())));
  }

  int32_t TypeOf(uint32_t identifier) {
    const MapObjectHandlePtr object = m_engine->GetObjectByKey(static_cast<int32_t>(identifier));
    return object ? static_cast<int32_t>(object->TypeCode()) : -1;
  }

  LevelEnginePtr m_engine;
};

TEST_F(JunctionTypesExtract, SearchedTypesBringUpResidentialStreetsAndNothingOutside) {
  traffic::EngineMapAccess access(*m_engine);
  const DegreeRect bounds = m_engine->GetBounds();
  std::map<int32_t, int> found;
  access.QueryObjects(bounds.x1, bounds.y1, bounds.x2, bounds.y2, traffic::kJunctionSearchTypes.first,
                      traffic::kJunctionSearchTypes.end,
                      [&](uint32_t identifier, uint32_t) { ++found[TypeOf(identifier)]; });
  // Nothing outside the range: the motorways and primary roads, also on the extract, are not searched.
  for (const auto& [type, count] : found) {
    EXPECT_TRUE(traffic::kJunctionSearchTypes.Contains(type)) << count << " objects of type " << type;
  }
  // Both ends of the range are on the extract: tertiary roads and residential streets.
  EXPECT_GT(found[traffic::kJunctionSearchTypes.first], 0);
  EXPECT_GT(found[kResidential], 100);
  std::set<int32_t> all_types;
  for (auto it = m_engine->QueryObjects(bounds, 0, 0); it && it->IsValid(); it->Next()) all_types.insert(it->Type());
  EXPECT_TRUE(all_types.count(1010) && all_types.count(1020)) << "the extract has no motorway or primary road";
}

TEST_F(JunctionTypesExtract, EveryResidentialStreetIsFoundByTheFirstPassAtItsEnd) {
  traffic::EngineMapAccess access(*m_engine);
  // The first pass of the search looks 0.0001 degrees around the junction: a street ending there must come up.
  constexpr float kFirstPass = 0.0001f;
  int streets = 0;
  std::vector<uint32_t> missed;
  for (auto it = m_engine->QueryObjects(m_engine->GetBounds(), kResidential, kResidential + 1); it && it->IsValid();
       it->Next()) {
    if (it->PointCount() == 0) continue;
    ++streets;
    float x = 0, y = 0;
    it->PointDegrees(0, x, y);
    bool seen = false;
    access.QueryObjects(x - kFirstPass, y - kFirstPass, x + kFirstPass, y + kFirstPass,
                        traffic::kJunctionSearchTypes.first, traffic::kJunctionSearchTypes.end,
                        [&](uint32_t identifier, uint32_t) { seen = seen || identifier == it->CurrentId(); });
    if (!seen) missed.push_back(it->CurrentId());
  }
  EXPECT_GT(streets, 100);
  EXPECT_TRUE(missed.empty()) << missed.size() << " of " << streets << " residential streets missed, the first "
                              << missed.front();
}

}  // namespace
