// lzexport on the real OpenStreetMap extract (the shared conversion of the test run): the Bindlach rectangle holds
// the base map's objects point for point, routes over the same streets, and the base map is not touched.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "display/level_engine.h"
#include "platform/kernel/profile.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_element.h"
#include "routing/network/network_record.h"
#include "tools/basemap/map_info.h"
#include "tools/lzexport/tests/extract_route.h"
#include "tools/netinfo/net_info.h"
#include "tools/routecli/route_cli.h"

namespace {

namespace fs = std::filesystem;

constexpr char kRect[] = "11.57 49.96 11.64 50.00";

// Every file of a folder with its contents.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), folder).string()] = platform::testing::ReadFileBytes(entry.path());
  }
  return files;
}

// Objects of level 0 in the rectangle, ids aside.
std::vector<std::string> Objects(const std::string& level_list, const IntRect& rect) {
  LevelEnginePtr engine = CreateLevelEngine(8192);
  EXPECT_TRUE(engine && engine->Open(level_list)) << level_list;
  if (!engine) return {};
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = engine->SelectLevel(0.0f, &scale);
  std::vector<std::string> lines;
  for (basemap::ObjectInfo info : basemap::ObjectsInRect(*level_zero, rect)) {
    std::ostringstream line;
    line << info.letter << ' ' << info.code << ' ' << int(info.layer) << ' ' << info.name;
    for (const IntPoint& point : info.points) line << ' ' << point.x << ',' << point.y;
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The network description of a map folder: the first "*.rd" of its kwa folder by name.
std::string Description(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder + "/kwa")) {
    if (entry.path().extension() == ".rd") names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

bool IsRoadType(uint32_t type) { return (type >= 1000 && type <= 1099) || (type >= 1400 && type <= 1420); }

using lzexport_test::Route;
using lzexport_test::Streets;

class LzexportReal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("lzexport_real");
    s_before = Snapshot(NORTH_BAYREUTH_BASE_MAP);
    const std::string command = std::string(LZEXPORT_COMMAND) + " --base \"" + NORTH_BAYREUTH_BASE_MAP +
                                "\" --target \"" + s_folder->Path() + "\" --name bindlach --rect " + kRect +
                                " > \"" + s_folder->Path() + "/out.txt\" 2>&1";
    const int status = std::system(command.c_str());
    s_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    s_extract = s_folder->Path() + "/bindlach";
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    if (!fs::exists(std::string(NORTH_BAYREUTH_BASE_MAP) + "/maps")) GTEST_SKIP() << "no real extract";
    ASSERT_EQ(s_status, 0) << Snapshot(s_folder->Path())["out.txt"];
  }

  static platform::testing::TempFolder* s_folder;
  static std::map<std::string, std::string> s_before;
  static int s_status;
  static std::string s_extract;
};

platform::testing::TempFolder* LzexportReal::s_folder = nullptr;
std::map<std::string, std::string> LzexportReal::s_before;
int LzexportReal::s_status = -1;
std::string LzexportReal::s_extract;

TEST_F(LzexportReal, ExtractIsCompleteAndTheBaseUntouched) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(s_folder->Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bindlach", "out.txt"}));
  const std::string description = s_extract + "/kwa/mapa.rd";
  EXPECT_EQ(GetPrivateProfileIntA("General", "Vxa", 0, description.c_str()), 1);
  EXPECT_EQ(GetPrivateProfileIntA("General", "DeFrag", 0, description.c_str()), 1);
  EXPECT_TRUE(fs::exists(s_extract + "/maps/maps.VXA"));
  EXPECT_TRUE(fs::exists(s_extract + "/kwa/kwa.VXA"));
  EXPECT_EQ(Snapshot(NORTH_BAYREUTH_BASE_MAP), s_before) << "the export changed the base map";
}

TEST_F(LzexportReal, LevelZeroHoldsTheBaseObjects) {
  const IntRect rect{1159000, 4997000, 1162000, 4999000};
  const std::vector<std::string> base = Objects(std::string(NORTH_BAYREUTH_BASE_MAP) + "/maps/basemap.lvl", rect);
  const std::vector<std::string> extract = Objects(s_extract + "/maps/mapa.lvl", rect);
  EXPECT_GT(base.size(), 100u);
  EXPECT_EQ(extract, base);
}

TEST_F(LzexportReal, RoutesOverTheSameStreets) {
  // Two points of the rectangle that the base map connects (the extract has streets around Bindlach only in
  // part of the rectangle).
  const GeoPoint from{11.595f, 49.975f};
  const GeoPoint to{11.615f, 49.985f};
  const routecli::RouteLeg base = Route(NORTH_BAYREUTH_BASE_MAP, from, to);
  const routecli::RouteLeg extract = Route(s_extract, from, to);
  ASSERT_GT(base.result.length, 0);
  for (const routecli::GeoJsonItem& item : base.items) {
    for (const GeoPoint& point : item.shape) {
      ASSERT_TRUE(point.x >= 11.57f && point.x <= 11.64f && point.y >= 49.96f && point.y <= 50.0f)
          << "the base route leaves the rectangle";
    }
  }
  EXPECT_NEAR(extract.result.length, base.result.length, base.result.length * 0.01);
  EXPECT_EQ(Streets(extract), Streets(base));
}

TEST_F(LzexportReal, UpperNetworkLevelsHoldRoadsOfLevelZero) {
  const int base_levels =
      GetPrivateProfileIntA("General", "Maps", 0, Description(NORTH_BAYREUTH_BASE_MAP).c_str());
  ASSERT_GT(base_levels, 1);
  LevelEnginePtr engine = CreateLevelEngine(8192);
  ASSERT_TRUE(engine && engine->Open(s_extract + "/maps/mapa.lvl"));
  std::string error;
  NetworkStorePtr store = netinfo::OpenMapSet(s_extract + "/kwa/mapa.rd",
                                              six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine), &error);
  ASSERT_TRUE(store) << error;
  // The upper levels come over as far as the rectangle holds enough of them for a level of their own: the base's
  // top level has just above the minimum of crossings over the whole map, so this rectangle gets its first two.
  EXPECT_GE(store->GetPartCount(), 2);
  EXPECT_LE(store->GetPartCount(), base_levels);
  const EngineLinkPtr link = store->GetEngineLink();
  // Every street of every level, its optimised ids expanded to their pieces, is a road of the extract's level 0.
  for (uint16_t part = 0; part < store->GetPartCount(); ++part) {
    size_t links = 0;
    for (ElementPtr node = store->GetElementsInRect(store->GetPartInfo(part), part); node && node->IsValid();
         node->Next()) {
      const NetworkRecord record = node->Handle().Record();
      for (uint32_t i = 0; i < node->GetLinkCount(); ++i, ++links) {
        const int32_t id = record.ItemAt(i);
        const std::vector<int32_t> pieces = store->IsOptimisedIn(id, part) ? store->ReadChain(id)
                                                                           : std::vector<int32_t>{id};
        ASSERT_FALSE(pieces.empty()) << "level " << part << " id " << id;
        for (const int32_t piece : pieces) {
          const int32_t key = link ? link->TranslateId(piece) : piece;
          MapObjectHandlePtr object = engine->GetObjectByKey(key);
          ASSERT_TRUE(object) << "level " << part << " id " << id << " piece " << piece;
          EXPECT_TRUE(IsRoadType(object->TypeCode())) << "level " << part << " piece " << piece << " type "
                                                       << object->TypeCode();
        }
      }
    }
    EXPECT_GT(links, 0u) << "level " << part << " is empty";
  }
  store = NetworkStorePtr();
  engine->Close();
}

}  // namespace
