// A clip job with "Separated data" = 1, run from its job file as optjob runs it, over the 12 x 12 town and over the
// north-bayreuth extract (the one shared conversion, CTest fixture north_bayreuth_base_map): every level gets a
// ".sep" part whose record n, read back through the store, holds the position the store gives crossing n without
// the part and the value of the source crossing there; the description says "Separated" = 1; and the key changes
// nothing else the clip writes (page, tree and id-table files byte for byte, the description only in "Separated").
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/optimiser/optimiser_job.h"
#include "display/level_engine.h"
#include "foundation/byte_order.h"
#include "platform/kernel/profile.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/basemap/town_model.h"
#include "tools/netinfo/net_info.h"
#include "tools/optjob/opt_job.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::SortedFileNames;

const std::string kExtractBase = std::string(TEST_DATA_FOLDER) + "/north-bayreuth";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The value of each source crossing of level 0 by its position; empty for a source without separated part.
using ValuesByPosition = std::map<std::pair<float, float>, int32_t>;

// Writes the clip job file into `job_folder` and runs it as optjob's `run` does: the job reads the file, the base
// map's engine serves the source's positions. `separated` is the key's text, or null for no key. The output
// description is `output_folder`/clip.rd.
bool RunClipJob(const std::string& source_description, const DegreeRect& rect, const char* separated,
                const std::string& job_folder, const std::string& output_folder, const EngineHandle& engine,
                std::string& report) {
  fs::create_directories(job_folder);
  fs::create_directories(output_folder);
  const std::string job = job_folder + "/data.swjob";
  {
    std::ofstream out(job, std::ios::binary);
    out << "[Data]\r\nDocument=" << source_description << "\r\n[Orders]\r\n1=clip\r\n[Output]\r\nDocument="
        << output_folder << "/clip.net\r\n[Rectangle1]\r\nx1=" << rect.x1 << "\r\ny1=" << rect.y1
        << "\r\nx2=" << rect.x2 << "\r\ny2=" << rect.y2 << "\r\n";
    if (separated != nullptr) out << "[Settings]\r\nSeparated data=" << separated << "\r\n";
  }
  optjob::Options options;
  options.input = job;
  std::string error;
  const bool done = optjob::RunJob(options, engine, nullptr, report, &error);
  report += error;
  return done;
}

// How the separated clip in `separated_folder` differs from the same clip without the key in `plain_folder`: by its
// ".sep" parts and the "Separated" keys alone. Each part's record n holds the position of crossing n as the plain
// clip's store gives it, and the value `values` gives that position (0 for every crossing when `values` is empty).
void ExpectSeparatedClip(const std::string& plain_folder, const std::string& separated_folder,
                         const EngineHandle& engine, const ValuesByPosition& values) {
  const std::string plain_description = plain_folder + "/clip.rd";
  const std::string separated_description = separated_folder + "/clip.rd";
  const int maps = GetPrivateProfileIntA("General", "Maps", 0, plain_description.c_str());
  ASSERT_GE(maps, 1);

  std::vector<std::string> expected_names = SortedFileNames(plain_folder);
  for (int n = 0; n < maps; ++n) expected_names.push_back(std::to_string(n) + ".sep");
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(SortedFileNames(separated_folder), expected_names);  // no scratch file, no coordinates file
  for (const std::string& name : SortedFileNames(plain_folder)) {
    // The description and the manifest name the separated parts too.
    if (name == "clip.rd" || name == "manifest.txt") continue;
    EXPECT_EQ(ReadFileBytes(plain_folder + "/" + name), ReadFileBytes(separated_folder + "/" + name)) << name;
  }
  std::vector<std::string> expected_lines = Lines(ReadFileBytes(plain_description));
  int separated_keys = 0;
  for (std::string& line : expected_lines) {
    if (line != "Separated=0") continue;
    line = "Separated=1";
    ++separated_keys;
  }
  EXPECT_EQ(separated_keys, maps);
  EXPECT_EQ(Lines(ReadFileBytes(separated_description)), expected_lines);

  std::string error;
  const NetworkStorePtr plain = netinfo::OpenMapSet(plain_description, engine, &error);
  ASSERT_TRUE(plain) << error;
  const NetworkStorePtr separated = netinfo::OpenMapSet(separated_description, engine, &error);
  ASSERT_TRUE(separated) << error;
  ASSERT_EQ(separated->GetPartCount(), plain->GetPartCount());
  for (uint16_t level = 0; level < separated->GetPartCount(); ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    NetworkFile* file = separated->PartAt(level);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->IsSeparated());
    ASSERT_FALSE(file->IsSeparatedMissing());
    struct Seen {
      GeoPoint store;   // without the part
      GeoPoint part;
      int32_t value = 0;
      int32_t partner = -1;  // the other end of a piece alone in its level (both ends have only it)
    };
    std::vector<Seen> seen;
    std::map<ElementId, uint32_t> number_at;
    std::vector<std::pair<uint32_t, ElementId>> single_links;
    const ElementPtr plain_element = plain->GetElement(ElementRef{ElementId{0, 0}, -1, level});
    const ElementPtr separated_element = separated->GetElement(ElementRef{ElementId{0, 0}, -1, level});
    for (ElementId id{0, 0}; id < file->EndId(); file->NextRecord(id)) {
      plain_element->MoveTo(ElementRef{id, -1, level});
      separated_element->MoveTo(ElementRef{id, -1, level});
      ASSERT_TRUE(plain_element->IsValid() && separated_element->IsValid());
      const uint32_t n = static_cast<uint32_t>(seen.size());
      // A rebuilt level numbers its crossings in file order.
      ASSERT_EQ(separated_element->GetNodeNumber(), static_cast<int32_t>(n));
      const uint8_t* record = file->SeparatedRecord(n);
      ASSERT_NE(record, nullptr) << "crossing " << n;
      Seen crossing;
      crossing.store = plain_element->GetPosition();
      ASSERT_NE(crossing.store.x, FLT_MAX) << "crossing " << n << " has no position without the part";
      crossing.part = GeoPoint{LoadF32(record), LoadF32(record + 4)};
      crossing.value = separated_element->GetSeparatedValue();
      number_at[id] = n;
      if (plain_element->GetLinkCount() == 1) {
        single_links.emplace_back(n, plain_element->Handle().Record().LinkAt(0).target);
      }
      seen.push_back(crossing);
    }
    EXPECT_EQ(seen.size(), file->CrossingCount());
    EXPECT_GT(seen.size(), 0u);
    for (const auto& [n, target] : single_links) {
      const auto other = number_at.find(target);
      if (other == number_at.end()) continue;
      const bool alone = std::any_of(single_links.begin(), single_links.end(), [&, n = n](const auto& end) {
        return end.first == other->second && number_at.count(end.second) != 0 && number_at[end.second] == n;
      });
      if (alone) seen[n].partner = static_cast<int32_t>(other->second);
    }
    // Without the part the store cannot tell the two ends of a piece alone in its level apart; it may give each
    // end the other's position. The part holds the positions the crossings were ordered by, so such a pair counts
    // as right when the part holds the pair's two positions.
    uint32_t wrong = 0;
    uint32_t swapped = 0;
    std::string first_wrong;
    for (size_t n = 0; n < seen.size(); ++n) {
      const Seen& crossing = seen[n];
      bool right = crossing.part == crossing.store;
      if (!right && crossing.partner >= 0) {
        const Seen& other = seen[static_cast<size_t>(crossing.partner)];
        right = crossing.part == other.store && other.part == crossing.store;
        swapped += right ? 1 : 0;
      }
      int32_t expected_value = 0;
      if (!values.empty()) {
        const auto found = values.find({crossing.part.x, crossing.part.y});
        right = right && found != values.end();
        if (found != values.end()) expected_value = found->second;
      }
      right = right && crossing.value == expected_value;
      if (right) continue;
      if (wrong++ == 0) {
        first_wrong = "crossing " + std::to_string(n) + ": part (" + std::to_string(crossing.part.x) + ", " +
                      std::to_string(crossing.part.y) + ") value " + std::to_string(crossing.value) + ", store (" +
                      std::to_string(crossing.store.x) + ", " + std::to_string(crossing.store.y) + "), value wanted " +
                      std::to_string(expected_value);
      }
    }
    EXPECT_EQ(wrong, 0u) << first_wrong;
    // Nearly every crossing has its position without the part's help.
    EXPECT_LE(swapped * 50, seen.size());
  }
}

// ---- The 12 x 12 town ----------------------------------------------------------------------------------------------

class TownSeparatedClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("optjob_separated_town");
    const basemap::TownModel model(basemap::NetworkTown());
    std::string error;
    if (!basemap::BuildBaseMap(model, s_folder->Path() + "/town", s_result, &error)) s_error = "base map: " + error;
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_error.empty()) << s_error;
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(s_result.level_list));
  }
  void TearDown() override {
    if (m_engine) m_engine->Close();
  }

  EngineHandle Engine() const { return EngineHandle(m_engine); }
  static std::string Path(const std::string& name) { return s_folder->Path() + "/" + name; }

  static platform::testing::TempFolder* s_folder;
  static basemap::BaseMapResult s_result;
  static std::string s_error;
  LevelEnginePtr m_engine;
};

platform::testing::TempFolder* TownSeparatedClip::s_folder = nullptr;
basemap::BaseMapResult TownSeparatedClip::s_result;
std::string TownSeparatedClip::s_error;

// The whole town and its south-west quarter (streets leaving the rectangle are taken from their inside end), each
// with and without the key ("Separated data" is true for any nonzero value).
TEST_F(TownSeparatedClip, SeparatedPartsHoldTheStorePositionsAndChangeNothingElse) {
  const std::string source = s_result.network_folder + "/mapa.rd";
  struct Case {
    const char* what;
    DegreeRect rect;
    const char* key;
  };
  const Case cases[] = {
      {"whole", DegreeRect{8.399f, 48.999f, 8.423f, 49.023f}, "1"},
      {"quarter", DegreeRect{8.399f, 48.999f, 8.4111f, 49.0111f}, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string report;
    ASSERT_TRUE(RunClipJob(source, c.rect, nullptr, Path(std::string(c.what) + "-jobs/plain"),
                           Path(std::string(c.what) + "-plain"), Engine(), report))
        << report;
    ASSERT_TRUE(RunClipJob(source, c.rect, c.key, Path(std::string(c.what) + "-jobs/separated"),
                           Path(std::string(c.what) + "-separated"), Engine(), report))
        << report;
    ExpectSeparatedClip(Path(std::string(c.what) + "-plain"), Path(std::string(c.what) + "-separated"), Engine(), {});
  }
}

// A separated source hands each crossing's value on: the base network's level 0 given a separated part with a value
// of its own per crossing, the clip's crossings on every level carry the value of the source crossing at their
// position (upper levels are built from level-0 pieces).
TEST_F(TownSeparatedClip, ValuesOfASeparatedSourceFollowTheirCrossings) {
  const std::string base = Path("separated-base");
  fs::create_directories(base);
  for (const fs::directory_entry& entry : fs::directory_iterator(s_result.network_folder)) {
    fs::copy_file(entry.path(), base + "/" + entry.path().filename().string());
  }
  const std::string description = base + "/mapa.rd";
  ValuesByPosition values;
  {
    std::string error;
    const NetworkStorePtr store = netinfo::OpenMapSet(description, Engine(), &error);
    ASSERT_TRUE(store) << error;
    NetworkFile* file = store->PartAt(0);
    const ElementPtr element = store->GetElement(ElementRef{ElementId{0, 0}, -1, 0});
    std::vector<uint8_t> part(SeparatedPartBytes(file->CrossingCount(), file->PageSize()), 0);
    for (ElementId id{0, 0}; id < file->EndId(); file->NextRecord(id)) {
      element->MoveTo(ElementRef{id, -1, 0});
      ASSERT_TRUE(element->IsValid());
      const uint32_t number = static_cast<uint32_t>(element->GetNodeNumber());
      ASSERT_LT(number, file->CrossingCount());
      const GeoPoint position = element->GetPosition();
      const int32_t value = 50000 + static_cast<int32_t>(number) * 3;
      uint8_t* record = part.data() + SeparatedRecordPosition(number, file->PageSize());
      StoreF32(record, position.x);
      StoreF32(record + 4, position.y);
      StoreI32(record + 8, value);
      ASSERT_TRUE(values.emplace(std::make_pair(position.x, position.y), value).second);
    }
    ASSERT_TRUE(platform::testing::WriteFileBytes(base + "/0.sep", std::span<const uint8_t>(part)));
  }
  ASSERT_TRUE(WritePrivateProfileStringA("Map 0", "Separated", "1", description.c_str()));

  const DegreeRect rect{8.399f, 48.999f, 8.423f, 49.023f};
  std::string report;
  ASSERT_TRUE(RunClipJob(description, rect, nullptr, Path("values-jobs/plain"), Path("values-plain"), Engine(),
                         report))
      << report;
  ASSERT_TRUE(RunClipJob(description, rect, "1", Path("values-jobs/separated"), Path("values-separated"), Engine(),
                         report))
      << report;
  ExpectSeparatedClip(Path("values-plain"), Path("values-separated"), Engine(), values);
}

// ---- The north-bayreuth extract ------------------------------------------------------------------------------------

// A rectangle across the middle of the extract, with every level of the base network in it.
TEST(ExtractSeparatedClip, SeparatedPartsHoldTheStorePositionsAndChangeNothingElse) {
  const std::string source = kExtractBase + "/kwa/mapa.rd";
  if (!fs::exists(source)) GTEST_SKIP() << "no shared base map (fixture north_bayreuth_base_map)";
  LevelEnginePtr engine = CreateLevelEngine(8192);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->Open(kExtractBase + "/maps/basemap.lvl"));
  const EngineHandle handle(engine);
  DegreeRect bounds;
  {
    std::string error;
    const NetworkStorePtr store = netinfo::OpenMapSet(source, handle, &error);
    ASSERT_TRUE(store) << error;
    bounds = store->GetPartInfo(0);
  }
  const float width = bounds.x2 - bounds.x1;
  const float height = bounds.y2 - bounds.y1;
  const DegreeRect rect{bounds.x1 + width * 0.25f, bounds.y1 + height * 0.25f, bounds.x1 + width * 0.75f,
                        bounds.y1 + height * 0.75f};
  const platform::testing::TempFolder folder("optjob_separated_extract");
  std::string report;
  ASSERT_TRUE(RunClipJob(source, rect, nullptr, folder.Path() + "/jobs/plain", folder.Path() + "/plain", handle,
                         report))
      << report;
  ASSERT_TRUE(RunClipJob(source, rect, "1", folder.Path() + "/jobs/separated", folder.Path() + "/separated", handle,
                         report))
      << report;
  ExpectSeparatedClip(folder.Path() + "/plain", folder.Path() + "/separated", handle, {});
  engine->Close();
}

}  // namespace
