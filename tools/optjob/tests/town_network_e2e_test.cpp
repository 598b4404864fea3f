// The routing network of the 12 x 12 town as the base-map builder writes it, read back through the store: what the
// kwa folder holds and the description's keys in their order (through mkbasemap, as a developer types it, twice
// with a fixed creation time: byte-identical files), level 0 against the model (one record per junction, each
// piece in two link entries with its direction, class and length), and every optimised link of the upper levels
// against the level-0 pieces it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "display/level_engine.h"
#include "foundation/ini_file.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/base_network.h"
#include "tools/basemap/town_model.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/netinfo/net_info.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::SortedFileNames;

// The keys of an ini file as "[Section] key", in file order.
std::vector<std::string> IniKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line;
    } else {
      keys.push_back(section + " " + line.substr(0, line.find('=')));
    }
  }
  return keys;
}

class TownNetworkEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("optjob_town");
    s_model = new basemap::TownModel(basemap::NetworkTown());
    std::string error;
    // The builder as mkbasemap calls it: the map, then its network with every upper level street-optimised.
    if (!basemap::BuildBaseMap(*s_model, Out(), s_result, &error)) s_error = "base map: " + error;
  }
  static void TearDownTestSuite() {
    delete s_model;
    s_model = nullptr;
    delete s_folder;
    s_folder = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_error.empty()) << s_error;
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(s_result.level_list));
    std::string error;
    m_store = netinfo::OpenMapSet(Out() + "/kwa/mapa.rd", six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_engine),
                                  &error);
    ASSERT_TRUE(m_store) << error;
  }
  void TearDown() override {
    m_store = NetworkStorePtr();
    if (m_engine) m_engine->Close();
  }

  static std::string Out() { return s_folder->Path() + "/town"; }

  // Every record of a level, with its position, as (address, links).
  struct Link {
    int32_t id;
    uint32_t direction;
    uint32_t road_class;
    uint32_t metres;
    bool flagged;
    uint32_t reverse;
    ElementId target;
  };
  struct Crossing {
    ElementId address;
    GeoPoint position;
    std::vector<Link> links;
  };
  std::vector<Crossing> ReadLevel(uint16_t level) {
    std::vector<Crossing> crossings;
    NetworkFile* file = m_store->PartAt(level);
    if (file == nullptr) return crossings;
    const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, level});
    for (ElementId id{0, 0}; id < file->EndId(); file->NextRecord(id)) {
      element->MoveTo(ElementRef{id, -1, level});
      if (!element->IsValid()) continue;
      const NetworkRecord record = element->Handle().Record();
      Crossing crossing{id, element->GetPosition(), {}};
      for (uint32_t i = 0; i < record.Layout().link_count; ++i) {
        const PackedNetworkRecord link = record.LinkAt(i);
        crossing.links.push_back(Link{record.ItemAt(i), link.DirectionCode(), link.RoadClass(), link.LengthMetres(),
                                      link.IsFlagged(), link.ReverseLinkIndex(), link.target});
      }
      crossings.push_back(std::move(crossing));
    }
    return crossings;
  }

  // The model index of each level-0 street id.
  static std::map<int32_t, size_t> PiecesById() {
    std::map<int32_t, size_t> pieces;
    const std::vector<basemap::TownObject>& objects = s_model->Objects();
    for (size_t n = 0; n < objects.size(); ++n) {
      const uint16_t code = objects[n].object.code;
      if (code < basemap::kFirstNetworkRoadCode || code > basemap::kLastNetworkRoadCode) continue;
      pieces[static_cast<int32_t>(s_result.level_zero_ids[n])] = n;
    }
    return pieces;
  }

  static platform::testing::TempFolder* s_folder;
  static basemap::TownModel* s_model;
  static basemap::BaseMapResult s_result;
  static std::string s_error;
  LevelEnginePtr m_engine;
  NetworkStorePtr m_store;
};

platform::testing::TempFolder* TownNetworkEndToEnd::s_folder = nullptr;
basemap::TownModel* TownNetworkEndToEnd::s_model = nullptr;
basemap::BaseMapResult TownNetworkEndToEnd::s_result;
std::string TownNetworkEndToEnd::s_error;

// A point in degrees lies exactly at a point given in map units.
bool AtMapUnits(const GeoPoint& a, const IntPoint& b) {
  return a.x == MapUnitsToDegrees(b.x) && a.y == MapUnitsToDegrees(b.y);
}

// mkbasemap as a developer runs it, twice with the same creation time: the kwa folder holds exactly the files a
// three-level base network needs, its description the keys in their written order, and both runs the same bytes.
TEST(TownNetworkCommand, KwaFolderHoldsTheNetworkFilesAndIsReproducible) {
  const platform::testing::TempFolder folder("optjob_mkbasemap");
  const auto build = [&](const std::string& out) {
    const std::string command = std::string("SOURCE_DATE_EPOCH=1700000000 ") + MKBASEMAP_COMMAND +
                                " --grid 12x12 --spacing 0.002 --origin 8.4,49 --levels 3 --out \"" + out + "\" > \"" +
                                out + ".log\" 2>&1 </dev/null";
    return std::system(command.c_str());
  };
  const std::string first = folder.Path() + "/first";
  const std::string second = folder.Path() + "/second";
  ASSERT_EQ(build(first), 0) << ReadFileBytes(first + ".log");
  ASSERT_EQ(build(second), 0) << ReadFileBytes(second + ".log");

  const std::vector<std::string> expected = {"0.map",   "0.tree",       "1.map",   "1.tree",      "2.map",
                                             "2.tree",  "car.cnf",      "manifest.txt", "mapa.rd", "optim2s.fsr",
                                             "simple2o.fsr"};
  EXPECT_EQ(SortedFileNames(first + "/kwa"), expected);  // and no scratch file
  for (const std::string& name : expected) {
    EXPECT_EQ(ReadFileBytes(first + "/kwa/" + name), ReadFileBytes(second + "/kwa/" + name)) << name;
  }

  const std::string profile = ReadFileBytes(first + "/kwa/car.cnf");
  ASSERT_EQ(profile.size(), 156u);
  EXPECT_EQ(profile.substr(0, 4), std::string("\x99\x19\x06\x15", 4));  // the version word 0x15061999

  const std::string rd = ReadFileBytes(first + "/kwa/mapa.rd");
  std::vector<std::string> keys = {"[General] Maps", "[General] Format", "[General] Vxa",
                                   "[General] Additional street attributes", "[General] O2SFsr", "[General] S2OFsr"};
  for (int level = 0; level < 3; ++level) {
    const std::string section = "[Map " + std::to_string(level) + "] ";
    for (const char* key : {"Name", "Index", "Page size", "Crossings", "Last page", "Last offset", "Separated", "x1",
                            "y1", "x2", "y2", "Optimization start"}) {
      keys.push_back(section + key);
    }
  }
  // The base-map builders give every level a read budget of its own size.
  for (int level = 0; level < 3; ++level) keys.push_back("[Cache] Read " + std::to_string(level));
  EXPECT_EQ(IniKeys(rd), keys) << rd;
  const std::string path = first + "/kwa/mapa.rd";
  const auto read_int = [&](const char* section, const char* key) {
    return IniFile::ReadInt(section, key, path.c_str(), -99);
  };
  EXPECT_EQ(read_int("General", "Maps"), 3);  // level 2's 176 records are above "Minscalecrossing" 128
  EXPECT_EQ(read_int("General", "Format"), 0);
  EXPECT_EQ(read_int("General", "Vxa"), 0);
  EXPECT_EQ(read_int("General", "Additional street attributes"), 0);
  EXPECT_EQ(read_int("Map 0", "Page size"), 8192);
  EXPECT_EQ(read_int("Map 0", "Crossings"), 144);
  EXPECT_EQ(read_int("Map 0", "Separated"), 0);
  EXPECT_EQ(read_int("Map 0", "Optimization start"), -1);
  // The grid's bounds widened by 0.00001 degrees (written with six decimals).
  EXPECT_NEAR(IniFile::ReadDouble("Map 0", "x1", path.c_str(), 0), 8.4 - 0.00001, 2e-6);
  EXPECT_NEAR(IniFile::ReadDouble("Map 0", "y1", path.c_str(), 0), 49.0 - 0.00001, 2e-6);
  EXPECT_NEAR(IniFile::ReadDouble("Map 0", "x2", path.c_str(), 0), 8.4 + 11 * 0.002 + 0.00001, 2e-6);
  EXPECT_NEAR(IniFile::ReadDouble("Map 0", "y2", path.c_str(), 0), 49.0 + 11 * 0.002 + 0.00001, 2e-6);
  // The upper levels' ids start even, above the highest level-0 position number, and level 2's above level 1's.
  const int start1 = read_int("Map 1", "Optimization start");
  const int start2 = read_int("Map 2", "Optimization start");
  EXPECT_GT(start1, 264);
  EXPECT_EQ(start1 % 2, 0);
  EXPECT_EQ(start2 % 2, 0);
  EXPECT_NE(start1, start2);
}

// One record per junction; every piece in exactly two link entries, at its two end junctions, with the direction
// codes its one-way flags give, the class its type gives and its length along the shape.
TEST_F(TownNetworkEndToEnd, LevelZeroHoldsEveryPieceAtBothEnds) {
  const std::vector<Crossing> crossings = ReadLevel(0);
  EXPECT_EQ(crossings.size(), 144u);
  const std::map<int32_t, size_t> pieces = PiecesById();
  EXPECT_EQ(pieces.size(), 264u);
  std::map<int32_t, std::vector<std::pair<const Crossing*, Link>>> entries;
  for (const Crossing& crossing : crossings) {
    for (const Link& link : crossing.links) entries[link.id].push_back({&crossing, link});
  }
  EXPECT_EQ(entries.size(), pieces.size());
  const std::map<uint16_t, uint32_t> class_of_type = {{1020, 1}, {1030, 2}, {1050, 4}, {1070, 6}};
  std::set<uint16_t> types_seen;
  for (const auto& [id, n] : pieces) {
    SCOPED_TRACE("street " + std::to_string(id));
    const auto found = entries.find(id);
    ASSERT_NE(found, entries.end());
    ASSERT_EQ(found->second.size(), 2u);
    const MemorySource::Object& object = s_model->Objects()[n].object;
    const IntPoint& a = object.points.front();
    const IntPoint& b = object.points.back();
    double metres = 0;
    for (size_t i = 1; i < object.points.size(); ++i) {
      metres += GreatCircleDistance(GeoPoint{MapUnitsToDegrees(object.points[i - 1].x),
                                             MapUnitsToDegrees(object.points[i - 1].y)},
                                    GeoPoint{MapUnitsToDegrees(object.points[i].x), MapUnitsToDegrees(object.points[i].y)});
    }
    // 0 both ways, 1 only from A to B, 2 only from B to A; seen from A the codes are 2, 1 and 3, seen from B 2, 3, 1.
    const uint32_t one_way = object.object_word & 0x3u;
    const uint32_t code_at_a = one_way == 0 ? 2u : one_way == 1 ? 1u : 3u;
    const uint32_t code_at_b = one_way == 0 ? 2u : one_way == 1 ? 3u : 1u;
    bool at_a = false;
    bool at_b = false;
    for (const auto& [crossing, link] : found->second) {
      if (AtMapUnits(crossing->position, a)) {
        at_a = true;
        EXPECT_EQ(link.direction, code_at_a);
      } else if (AtMapUnits(crossing->position, b)) {
        at_b = true;
        EXPECT_EQ(link.direction, code_at_b);
      }
      EXPECT_NEAR(static_cast<double>(link.metres), metres, 3.0);
      types_seen.insert(object.code);
      if (const auto cls = class_of_type.find(object.code); cls != class_of_type.end()) {
        EXPECT_EQ(link.road_class, cls->second);
      }
    }
    EXPECT_TRUE(at_a && at_b);
  }
  for (const auto& [type, road_class] : class_of_type) EXPECT_TRUE(types_seen.count(type)) << type;
}

// Every optimised link of levels 1 and 2 stands for a chain of level-0 pieces of one road that join end to end, and
// its two halves carry t at one end and t + 1 at the other.
TEST_F(TownNetworkEndToEnd, OptimisedLinksAreChainsOfJoinedPieces) {
  const std::map<int32_t, size_t> pieces = PiecesById();
  size_t optimised = 0;
  std::set<int32_t> level_two_sources;
  for (uint16_t level = 1; level < m_store->GetPartCount(); ++level) {
    const int32_t first_id = m_store->PartAt(level)->FirstId();
    ASSERT_GE(first_id, 0) << "level " << level << " is not optimised";
    // Optimised ids start even, above every level-0 position number.
    EXPECT_EQ(first_id % 2, 0);
    EXPECT_GT(first_id, pieces.rbegin()->first);
    for (const uint32_t position : s_result.level_zero_ids) {
      if (position != MemorySource::kNoPosition) {
        EXPECT_GT(static_cast<int64_t>(first_id), int64_t{position});
      }
    }
    const std::vector<Crossing> crossings = ReadLevel(level);
    std::map<ElementId, const Crossing*> by_address;
    for (const Crossing& crossing : crossings) by_address[crossing.address] = &crossing;
    for (const Crossing& crossing : crossings) {
      for (const Link& link : crossing.links) {
        if (link.id < first_id) continue;
        ++optimised;
        SCOPED_TRACE("level " + std::to_string(level) + " link " + std::to_string(link.id));
        const auto target = by_address.find(link.target);
        ASSERT_NE(target, by_address.end());
        ASSERT_LT(link.reverse, target->second->links.size());
        EXPECT_EQ(target->second->links[link.reverse].id, link.id ^ 1);

        const std::vector<int32_t> chain = m_store->ReadChain(link.id);
        ASSERT_FALSE(chain.empty());
        uint16_t code = 0;
        std::vector<std::pair<IntPoint, IntPoint>> ends;
        for (const int32_t source_id : chain) {
          const auto piece = pieces.find(source_id);
          ASSERT_NE(piece, pieces.end()) << "source id " << source_id;
          const MemorySource::Object& object = s_model->Objects()[piece->second].object;
          if (code == 0) code = object.code;
          EXPECT_EQ(object.code, code) << "source id " << source_id;
          ends.push_back({object.points.front(), object.points.back()});
          if (level == 2) level_two_sources.insert(source_id);
        }
        for (size_t i = 1; i < ends.size(); ++i) {
          const auto& [a1, b1] = ends[i - 1];
          const auto& [a2, b2] = ends[i];
          const bool joined = a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2;
          EXPECT_TRUE(joined) << "pieces " << chain[i - 1] << " and " << chain[i] << " do not meet";
        }
        // The chain starts at this crossing and ends at the target.
        const GeoPoint& from = crossing.position;
        const GeoPoint& to = target->second->position;
        const auto& [a0, b0] = ends.front();
        const auto& [an, bn] = ends.back();
        EXPECT_TRUE(AtMapUnits(from, a0) || AtMapUnits(from, b0));
        EXPECT_TRUE(AtMapUnits(to, an) || AtMapUnits(to, bn));
      }
    }
  }
  EXPECT_GT(optimised, 0u);
  // Level 2 stands for the 88 pieces of the four streets and four avenues of types 1020 and 1030, and no other.
  std::set<int32_t> main_roads;
  for (const auto& [id, n] : pieces) {
    const uint16_t code = s_model->Objects()[n].object.code;
    if (code == 1020 || code == 1030) main_roads.insert(id);
  }
  EXPECT_EQ(main_roads.size(), 88u);
  EXPECT_EQ(level_two_sources, main_roads);
}

}  // namespace
