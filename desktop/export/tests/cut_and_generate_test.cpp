// The levels of an extract: how many, which files, the level list, and the stage's failures.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/engine_compile_source.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/s2c_remap.h"
#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"
#include "foundation/byte_order.h"
#include "foundation/progress_consumer.h"
#include "platform/testing/file_bytes.h"
#include "tools/basemap/town_model.h"

namespace {

using export_test::BaseMap;
using export_test::EngineOf;
using export_test::SharedBaseMap;

using platform::testing::ReadFileBytes;

// One line per object (type code and points) of the extract level that serves `scale`.
std::vector<std::string> ExtractObjects(const std::string& level_list, float scale) {
  LevelEnginePtr engine = CreateLevelEngine(4096);
  if (!engine || !engine->Open(level_list)) return {};
  float chosen = 0.0f;
  MapRetrievalEngine* level = engine->SelectLevel(scale, &chosen);
  if (level == nullptr) return {};
  std::vector<std::string> lines;
  for (const basemap::ObjectInfo& info : basemap::ObjectsInRect(*level, {-18000000, -9000000, 18000000, 9000000})) {
    std::string line = std::to_string(info.code);
    for (const IntPoint& point : info.points) line += " " + std::to_string(point.x) + "," + std::to_string(point.y);
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The same lines for the model's objects of `level` that `keep` accepts.
template <typename Keep>
std::vector<std::string> ModelObjects(const basemap::TownModel& model, uint32_t level, Keep keep) {
  std::vector<std::string> lines;
  for (const basemap::TownObject* object : model.LevelObjects(level)) {
    if (!keep(object->object)) continue;
    std::string line = std::to_string(object->object.code);
    for (const IntPoint& point : object->object.points) {
      line += " " + std::to_string(point.x) + "," + std::to_string(point.y);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

IntRect BoxOf(const std::vector<IntPoint>& points) {
  IntRect box{points.front().x, points.front().y, points.front().x, points.front().y};
  for (const IntPoint& point : points) {
    box.x1 = std::min(box.x1, point.x);
    box.y1 = std::min(box.y1, point.y);
    box.x2 = std::max(box.x2, point.x);
    box.y2 = std::max(box.y2, point.y);
  }
  return box;
}

// Area objects are kept by an area or postal-code selection wherever they touch the selection's bounds: they carry
// neither attribute.
bool AreaTouches(const MemorySource::Object& object, const DegreeRect& bounds) {
  return object.letter == 'y' && BoxOf(object.points).IntersectsClosed(bounds.ToMapUnits());
}

class CutAndGenerate : public ::testing::Test {
 protected:
  // A job on a fresh target with its three folders made, as stage 2 leaves them.
  std::unique_ptr<ExportJob> MakeJob(const BaseMap& map) {
    m_target = m_folder.Path() + "/extract" + std::to_string(++m_count);
    std::filesystem::create_directories(m_target + "/maps");
    std::filesystem::create_directories(m_target + "/db");
    std::filesystem::create_directories(m_target + "/kwa");
    auto job = std::make_unique<ExportJob>(EngineOf(map), map.folder, m_target);
    job->SetProgress(&m_progress);
    return job;
  }

  platform::testing::TempFolder m_folder{"export_cut"};
  std::string m_target;
  int m_count = 0;
  RecordingProgress m_progress;
};

// The number of levels follows the extract's extent in metres per pixel of a 240 pixel view: level 0 (20 m/pixel)
// alone up to 4.8 km, then level 1 (200 m/pixel) up to 48 km, then level 2; a base whose last level is still too
// fine ends there.
TEST_F(CutAndGenerate, LevelCountFollowsTheExtent) {
  const BaseMap* three = SharedBaseMap(12, 3, false);
  ASSERT_TRUE(three != nullptr);
  const BaseMap* wide = SharedBaseMap(12, 3, false, 0.005);  // 6 km high
  ASSERT_TRUE(wide != nullptr);
  const BaseMap* wider = SharedBaseMap(12, 3, false, 0.05);  // 60 km high
  ASSERT_TRUE(wider != nullptr);
  const BaseMap* one = SharedBaseMap(12, 1, false, 0.005);
  ASSERT_TRUE(one != nullptr);
  // Rectangles inside the maps: a rectangle that covers a whole map is taken as the extract's bounds as it is.
  const DegreeRect six_km{11.5f, 50.0f, 11.55f, 50.055f};
  const DegreeRect sixty_km{11.5f, 50.0f, 12.0f, 50.55f};
  const struct {
    const BaseMap* map;
    DegreeRect rect;
    std::vector<float> thresholds;
    std::vector<std::string> lines;
  } cases[] = {
      {three, {11.5f, 50.0f, 11.506f, 50.006f}, {0, 21}, {"mapa.rid level0.sty 20 level0_night.sty"}},
      {wide,
       six_km,
       {0, 21, 201},
       {"mapa.rid level0.sty 20 level0_night.sty", "Omapa.rid level1.sty 200 level1_night.sty"}},
      {wider,
       sixty_km,
       {0, 21, 201, 2001},
       {"mapa.rid level0.sty 20 level0_night.sty", "Omapa.rid level1.sty 200 level1_night.sty",
        "OOmapa.rid level2.sty 2000 level2_night.sty"}},
      {one, six_km, {0, 21}, {"mapa.rid level0.sty 20 level0_night.sty"}},
  };
  for (const auto& c : cases) {
    auto job = MakeJob(*c.map);
    DegreeRect rect = c.rect;
    ASSERT_TRUE(job->CutAndGenerate(rect, 0, nullptr, nullptr, 0)) << job->FailureText();
    SCOPED_TRACE(c.map->folder + " bounds " + std::to_string(rect.x1) + " " + std::to_string(rect.y1) + " " +
                 std::to_string(rect.x2) + " " + std::to_string(rect.y2));
    EXPECT_EQ(job->LevelThresholds(), c.thresholds);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(ReadFileBytes(m_target + "/maps/mapa.lvl"), expected);
    // The rectangle now holds the bounds of level 0: what was asked, widened by the objects crossing its edge.
    EXPECT_LE(rect.x1, c.rect.x1);
    EXPECT_LE(rect.y1, c.rect.y1);
    EXPECT_GE(rect.x2, c.rect.x2);
    EXPECT_GE(rect.y2, c.rect.y2);
    EXPECT_GT(job->LevelZeroObjects(), 0u);
    // Coarser levels were remapped and lost their object lists; level 0 keeps its list for the signposts.
    const std::vector<std::string> lists = MatchingFiles(m_target + "/maps", "*.txt");
    EXPECT_EQ(lists, std::vector<std::string>{"mapa.txt"});
    EXPECT_TRUE(MatchingFiles(m_target + "/maps", "*.atr").empty());
    for (const char* style : {"level0.sty", "level0_night.sty", "ETypeI.fsr", "Cookie2Country.fsr", "S2C.fsr"}) {
      EXPECT_TRUE(std::filesystem::exists(m_target + "/maps/" + style)) << style;
    }
    EXPECT_TRUE(std::filesystem::exists(m_target + "/db/DATABASE.TXT"));
  }
}

// Area, postal-code and corridor selections: every level of the extract holds exactly the base level's objects of
// the district, of the postal code, or touching a band along one avenue, and the levels follow the selection's
// extent as for a rectangle.
TEST_F(CutAndGenerate, AreaPostalCodeAndCorridorSelections) {
  const BaseMap* map = SharedBaseMap(12, 3, false, 0.005);  // 6 km high: two levels for a selection that spans it
  ASSERT_TRUE(map != nullptr);
  const basemap::TownModel model(map->parameters);
  const MemorySource::Area* district = nullptr;
  for (const MemorySource::Area& area : model.Areas()) {
    if (area.level == basemap::kGridDistrictAreaLevel && (district == nullptr || area.id > district->id)) {
      district = &area;
    }
  }
  ASSERT_TRUE(district != nullptr);
  // The base names its areas by its own ids (offsets in its area tree): take the district's from one of its roads.
  int32_t area_id = -1;
  {
    float scale = 0.0f;
    MapRetrievalEngine* level_zero = map->engine->SelectLevel(0.0f, &scale);
    ASSERT_TRUE(level_zero != nullptr);
    EngineCompileSource source(*level_zero);
    const std::vector<basemap::ObjectInfo> objects =
        basemap::ObjectsInRect(*level_zero, {-18000000, -9000000, 18000000, 9000000});
    for (const basemap::TownObject* object : model.LevelObjects(0)) {
      if (object->object.area_id != district->id || object->object.code < basemap::kHighwayCode) continue;
      for (const basemap::ObjectInfo& info : objects) {
        if (info.points == object->object.points) area_id = source.GetAreaId(info.id);
      }
      break;
    }
  }
  ASSERT_GT(area_id, 0);
  ASSERT_FALSE(model.Places().empty());
  const std::string postal_code = model.Places().front().postal_code;
  // A band of 30 m on either side of the sixth avenue, from the south edge to the north edge of the grid.
  const float avenue = static_cast<float>(map->parameters.origin_x + 5 * map->parameters.spacing);
  const float north = static_cast<float>(map->parameters.origin_y + 11 * map->parameters.spacing);
  const ClipRegion corridor({{avenue, static_cast<float>(map->parameters.origin_y)}, {avenue, north}}, 0.03f);
  const int32_t avenue_x = basemap::TownModel::ToMapUnits(avenue);

  const struct {
    const char* name;
    int32_t area_id;
    const std::string* postal_code;
    const ClipRegion* region;
    size_t levels;  // a district or postal code is a few hundred metres across; the corridor spans the map
    std::function<bool(const MemorySource::Object&)> keep;
  } cases[] = {
      {"area", area_id, nullptr, nullptr, 1,
       [&](const MemorySource::Object& object) {
         return object.area_id == district->id || AreaTouches(object, district->bounds);
       }},
      {"postal code", 0, &postal_code, nullptr, 1,
       [&](const MemorySource::Object& object) {
         return object.postal_code == postal_code || AreaTouches(object, model.Places().front().bounds);
       }},
      {"corridor", 0, nullptr, &corridor, 2,
       [&](const MemorySource::Object& object) { return corridor.Intersects(BoxOf(object.points)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob(*map);
    DegreeRect rect{};
    ASSERT_TRUE(job->CutAndGenerate(rect, c.area_id, c.region, c.postal_code, 0)) << job->FailureText();
    const size_t levels = job->LevelThresholds().size() - 1;
    ASSERT_EQ(levels, c.levels);
    const std::vector<std::string> all = ModelObjects(model, 0, [](const MemorySource::Object&) { return true; });
    for (size_t level = 0; level < levels; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      const std::vector<std::string> expected = ModelObjects(model, static_cast<uint32_t>(level), c.keep);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(ExtractObjects(m_target + "/maps/mapa.lvl", job->LevelThresholds()[level]), expected);
      if (level == 0) {
        EXPECT_LT(expected.size(), all.size());
      }
    }
    if (c.region == nullptr) continue;
    // The corridor holds every piece of its avenue.
    const std::vector<std::string> extract = ExtractObjects(m_target + "/maps/mapa.lvl", 0.0f);
    const std::vector<std::string> pieces = ModelObjects(model, 0, [&](const MemorySource::Object& object) {
      return object.code >= basemap::kHighwayCode && object.points.front().x == avenue_x &&
             object.points.back().x == avenue_x;
    });
    EXPECT_EQ(pieces.size(), 11u);
    for (const std::string& piece : pieces) {
      EXPECT_TRUE(std::find(extract.begin(), extract.end(), piece) != extract.end()) << piece;
    }
  }
}

// A coarser level of the extract is marked remapped (index state 4), and each road entry's object word names the
// level-0 object of the same road piece; other entries carry 0.
TEST_F(CutAndGenerate, CoarserLevelEntriesNameTheirLevelZeroObjects) {
  const BaseMap* map = SharedBaseMap(12, 3, false, 0.005);
  ASSERT_TRUE(map != nullptr);
  auto job = MakeJob(*map);
  DegreeRect rect{11.5f, 50.0f, 11.55f, 50.055f};
  ASSERT_TRUE(job->CutAndGenerate(rect, 0, nullptr, nullptr, 0)) << job->FailureText();
  ASSERT_EQ(job->LevelThresholds().size(), 3u);
  std::ifstream in(m_target + "/maps/Omapa.rid", std::ios::binary);
  uint8_t header[rid::kIndexStateOffset + 4] = {};
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header));
  EXPECT_EQ(LoadU32(header + rid::kIndexStateOffset), kRemappedIndexState);

  LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine && engine->Open(m_target + "/maps/mapa.lvl"));
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = engine->SelectLevel(0.0f, &scale);
  MapRetrievalEngine* level_one = engine->SelectLevel(job->LevelThresholds()[1], &scale);
  ASSERT_TRUE(level_zero != nullptr && level_one != nullptr && level_one != level_zero);
  size_t roads = 0;
  for (const basemap::ObjectInfo& info : basemap::ObjectsInRect(*level_one, {-18000000, -9000000, 18000000, 9000000})) {
    if (!IsRemappedCode(static_cast<uint16_t>(info.code))) {
      EXPECT_EQ(info.flags, 0u) << info.code << " " << info.name;
      continue;
    }
    ++roads;
    basemap::ObjectInfo piece;
    ASSERT_TRUE(basemap::ReadObject(*level_zero, info.flags, piece)) << info.code << " " << info.name;
    EXPECT_EQ(piece.code, info.code);
    EXPECT_EQ(piece.name, info.name);
    EXPECT_EQ(piece.points, info.points);
  }
  EXPECT_GT(roads, 0u);
}

TEST_F(CutAndGenerate, ExtentUsesTheExactDegreeConstant) {
  // 0.01 degree of latitude: 6367444 * 0.01 * 0.017453292519944444 / 240 metres per pixel.
  const double q = ExportJob::MetresPerPixel({11.0f, 50.0f, 11.0f, 50.01f});
  EXPECT_NEAR(q, 6367444.0 * (50.01f - 50.0f) * 0.017453292519944444 / 240.0, 1e-6);
  EXPECT_EQ(ExportJob::MetresPerPixel({11.0f, 50.0f, 11.0f, 50.0f}), 0.0);
}

// A rectangle beside the map selects nothing: level 0 without objects ends the stage.
TEST_F(CutAndGenerate, EmptyLevelZeroFails) {
  const BaseMap* map = SharedBaseMap(12, 1, false);
  ASSERT_TRUE(map != nullptr);
  auto job = MakeJob(*map);
  DegreeRect rect{1.0f, 1.0f, 1.01f, 1.01f};
  EXPECT_FALSE(job->CutAndGenerate(rect, 0, nullptr, nullptr, 0));
  EXPECT_NE(job->FailureText().find("holds no object"), std::string::npos) << job->FailureText();
}

// Stage 2: an existing maps folder ends the export after "Preparing" and nothing is removed.
TEST_F(CutAndGenerate, ExistingOutputFolderIsRefused) {
  const BaseMap* map = SharedBaseMap(12, 1, false);
  ASSERT_TRUE(map != nullptr);
  const std::string target = m_folder.Path() + "/existing";
  std::filesystem::create_directories(target + "/maps");
  std::ofstream(target + "/maps/keep.txt") << "mine";
  ExportJob job(EngineOf(*map), map->folder, target);
  RecordingProgress progress;
  job.SetProgress(&progress);
  DegreeRect rect{11.5f, 50.0f, 11.506f, 50.006f};
  EXPECT_FALSE(job.RunArea(rect));
  EXPECT_EQ(progress.step_position, 1);
  EXPECT_EQ(progress.step_text, "Preparing");
  EXPECT_NE(job.FailureText().find("exists already"), std::string::npos) << job.FailureText();
  EXPECT_EQ(ReadFileBytes(target + "/maps/keep.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(target + "/db"));
}

}  // namespace
