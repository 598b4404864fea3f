// The routing network osm2base writes for the north-bayreuth extract (the one shared conversion, CTest fixture
// north_bayreuth_base_map), read back through the store and the job runner: the kwa folder, the slip-road pieces,
// each resolved turn restriction where the reader looks for it, the traffic-rule export of the prohibited turns and
// the direction export over map 0. The extract is read once more in the process (not converted) for what the model
// holds: how many slip-road pieces and restrictions of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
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
#include "routing/network/rule_block.h"
#include "tools/netinfo/net_info.h"
#include "tools/osm2base/osm_import.h"
#include "tools/osm2base/osm_reader.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;

const std::string kBaseMap = std::string(TEST_DATA_FOLDER) + "/north-bayreuth";
const std::string kDescription = kBaseMap + "/kwa/mapa.rd";
const std::string kExtract = std::string(PROJECT_SOURCE_FOLDER) + "/../shared/data/osm/north-bayreuth.osm.gz";

struct Link {
  int32_t id;
  uint32_t attribute_code;
  bool flagged;
  uint32_t reverse;
  ElementId target;
};
struct Crossing {
  ElementId address;
  GeoPoint position;
  std::vector<Link> links;
  std::vector<uint8_t> turns;
  std::vector<std::vector<int>> mandatory;  // selector, then the elements
};

class NorthBayreuthNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kDescription) || !fs::exists(kExtract)) return;
    osm2base::OsmData data;
    std::string error;
    osm2base::ImportCounts counts;
    s_content = new basemap::TownModel::Content;
    if (!osm2base::ReadOsmFile(kExtract, data, &error) ||
        !osm2base::ConvertOsm(data, osm2base::ImportOptions{}, *s_content, counts, &error)) {
      s_error = "the extract: " + error;
    }
  }
  static void TearDownTestSuite() {
    delete s_content;
    s_content = nullptr;
  }

  void SetUp() override {
    if (!fs::exists(kDescription)) GTEST_SKIP() << "no shared base map (fixture north_bayreuth_base_map)";
    if (!fs::exists(kExtract)) GTEST_SKIP() << "no north-bayreuth extract";
    ASSERT_TRUE(s_error.empty()) << s_error;
    m_engine = CreateLevelEngine(8192);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(kBaseMap + "/maps/basemap.lvl"));
    std::string error;
    m_store = netinfo::OpenMapSet(kDescription, six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_engine), &error);
    ASSERT_TRUE(m_store) << error;
    m_level0 = ReadLevelZero();
    for (const Crossing& crossing : m_level0) m_by_address[crossing.address] = &crossing;
  }
  void TearDown() override {
    m_store = NetworkStorePtr();
    if (m_engine) m_engine->Close();
  }

  std::vector<Crossing> ReadLevelZero() {
    std::vector<Crossing> crossings;
    NetworkFile* file = m_store->PartAt(0);
    const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, 0});
    for (ElementId id{0, 0}; id < file->EndId(); file->NextRecord(id)) {
      element->MoveTo(ElementRef{id, -1, 0});
      if (!element->IsValid()) continue;
      const NetworkRecord record = element->Handle().Record();
      Crossing crossing{id, element->GetPosition(), {}, {}, {}};
      for (uint32_t i = 0; i < record.Layout().link_count; ++i) {
        const PackedNetworkRecord link = record.LinkAt(i);
        crossing.links.push_back(
            Link{record.ItemAt(i), link.AttributeCode(), link.IsFlagged(), link.ReverseLinkIndex(), link.target});
      }
      if (record.Layout().HasTurnBlock()) {
        for (uint32_t t = 0; t < record.TurnCount(); ++t) crossing.turns.push_back(record.TurnAt(t));
      }
      if (record.Layout().HasRuleBlock()) {
        for (MandatoryIterator list = RuleBlock(record).Mandatory(); list.IsValid(); list.Next()) {
          std::vector<int> unit{list.GetSelector()};
          for (int e = 0; e < list.GetSequenceLength(); ++e) unit.push_back(list.GetSequenceElement(e));
          crossing.mandatory.push_back(unit);
        }
      }
      crossings.push_back(std::move(crossing));
    }
    return crossings;
  }

  // The back link of link `index` of `crossing`: the entry at its target that leads back.
  const Link* BackLink(const Crossing& crossing, size_t index) const {
    const Link& link = crossing.links[index];
    const auto target = m_by_address.find(link.target);
    if (target == m_by_address.end() || link.reverse >= target->second->links.size()) return nullptr;
    return &target->second->links[link.reverse];
  }

  // Where a restriction through a junction lies in level 0: its via crossing (the point the from and to pieces
  // share) and the indices there of the links along the two pieces (each leads to its piece's other end).
  struct Placed {
    const Crossing* crossing = nullptr;
    int from = -1;
    int to = -1;
  };
  Placed Place(const basemap::TownRestriction& restriction) const {
    const auto ends = [this](uint32_t piece) {
      const std::vector<IntPoint>& points = s_content->objects[piece].object.points;
      return std::make_pair(points.front(), points.back());
    };
    const auto [fa, fb] = ends(restriction.from);
    const auto [ta, tb] = ends(restriction.to);
    const IntPoint via = (fa == ta || fa == tb) ? fa : fb;
    const IntPoint from_far = via == fa ? fb : fa;
    const IntPoint to_far = via == ta ? tb : ta;
    const auto at = [](const GeoPoint& p, const IntPoint& q) {
      return p.x == MapUnitsToDegrees(q.x) && p.y == MapUnitsToDegrees(q.y);
    };
    Placed placed;
    for (const Crossing& crossing : m_level0) {
      if (!at(crossing.position, via)) continue;
      placed.crossing = &crossing;
      for (size_t i = 0; i < crossing.links.size(); ++i) {
        const auto target = m_by_address.find(crossing.links[i].target);
        if (target == m_by_address.end()) continue;
        if (at(target->second->position, from_far)) placed.from = static_cast<int>(i);
        if (at(target->second->position, to_far)) placed.to = static_cast<int>(i);
      }
    }
    return placed;
  }

  size_t ModelRestrictions(bool only) const {
    return static_cast<size_t>(std::count_if(s_content->restrictions.begin(), s_content->restrictions.end(),
                                             [only](const basemap::TownRestriction& r) { return r.only == only; }));
  }

  static int Run(const std::string& command, std::string& output, const std::string& log) {
    const int status = std::system((command + " > \"" + log + "\" 2>&1 </dev/null").c_str());
    output = ReadFileBytes(log);
    return status;
  }

  static basemap::TownModel::Content* s_content;
  static std::string s_error;
  LevelEnginePtr m_engine;
  NetworkStorePtr m_store;
  std::vector<Crossing> m_level0;
  std::map<ElementId, const Crossing*> m_by_address;
};

basemap::TownModel::Content* NorthBayreuthNetwork::s_content = nullptr;
std::string NorthBayreuthNetwork::s_error;

// The kwa folder holds the network's files and nothing else; the link ways are slip roads (attribute code 5, which
// the cursor shows as bit 8 since the description announces the additional attributes) on both entries of exactly
// the model's slip-road pieces, and no other piece carries an attribute (no roundabout, no toll).
TEST_F(NorthBayreuthNetwork, SlipRoadsAreTheLinkPieces) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kBaseMap + "/kwa")) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0.map", "0.tree", "1.map", "1.tree", "2.map", "2.tree", "car.cnf",
                                             "manifest.txt", "mapa.rd", "optim2s.fsr", "simple2o.fsr"}));
  EXPECT_EQ(IniFile::ReadInt("General", "Additional street attributes", kDescription.c_str(), -1), 1);

  size_t model_slip_roads = 0;
  for (const basemap::TownObject& object : s_content->objects) {
    if ((object.street_attributes & basemap::kSlipRoad) != 0) ++model_slip_roads;
  }
  EXPECT_GT(model_slip_roads, 0u);
  std::map<int32_t, std::vector<uint32_t>> codes;
  for (const Crossing& crossing : m_level0) {
    for (const Link& link : crossing.links) codes[link.id].push_back(link.attribute_code);
  }
  size_t slip_pieces = 0;
  for (const auto& [id, entries] : codes) {
    SCOPED_TRACE("street " + std::to_string(id));
    const bool slip = entries.front() == 5;
    for (const uint32_t code : entries) EXPECT_EQ(code, slip ? 5u : 0u);
    if (slip) ++slip_pieces;
  }
  EXPECT_EQ(slip_pieces, model_slip_roads);
}

// Each prohibited turn is one turn byte at its via crossing (the from piece's link low, the to piece's link high)
// and no other byte names two different links; the restriction flag on both links and on their back links; `optjob rules` writes exactly these pairs as street ids.
TEST_F(NorthBayreuthNetwork, ProhibitedTurnsAreTurnBytesAndTheRulesExport) {
  std::set<std::pair<int32_t, int32_t>> pairs;
  size_t turn_bytes = 0;
  for (const Crossing& crossing : m_level0) {
    for (const uint8_t turn : crossing.turns) {
      const size_t from = turn & 0xFu;
      const size_t to = turn >> 4;
      // The block's count byte reads one more than the pairs written, and the spare byte it covers stays zero:
      // a turn from link 0 back into itself, which no restriction makes.
      if (from == to) continue;
      ++turn_bytes;
      ASSERT_LT(from, crossing.links.size());
      ASSERT_LT(to, crossing.links.size());
      SCOPED_TRACE("turn " + std::to_string(crossing.links[from].id) + " > " + std::to_string(crossing.links[to].id));
      pairs.insert({crossing.links[from].id, crossing.links[to].id});
      for (const size_t index : {from, to}) {
        EXPECT_TRUE(crossing.links[index].flagged);
        const Link* back = BackLink(crossing, index);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->flagged);
      }
    }
  }
  EXPECT_EQ(turn_bytes, ModelRestrictions(false));  // every no_* of the extract goes through a node
  size_t placed_restrictions = 0;
  for (const basemap::TownRestriction& restriction : s_content->restrictions) {
    if (restriction.only || !restriction.via.empty()) continue;
    SCOPED_TRACE("no_* from piece " + std::to_string(restriction.from) + " to " + std::to_string(restriction.to));
    const Placed placed = Place(restriction);
    ASSERT_NE(placed.crossing, nullptr);
    ASSERT_GE(placed.from, 0);
    ASSERT_GE(placed.to, 0);
    const uint8_t expected = static_cast<uint8_t>(placed.from | (placed.to << 4));
    EXPECT_EQ(std::count(placed.crossing->turns.begin(), placed.crossing->turns.end(), expected), 1);
    ++placed_restrictions;
  }
  EXPECT_EQ(placed_restrictions, turn_bytes);
  EXPECT_EQ(pairs.size(), turn_bytes);

  const platform::testing::TempFolder folder("optjob_rules");
  const std::string rules = folder.Path() + "/rules.txt";
  std::string output;
  ASSERT_EQ(Run(std::string(OPTJOB_COMMAND) + " rules \"" + kDescription + "\" \"" + rules + "\"", output,
                folder.Path() + "/log"),
            0)
      << output;
  std::istringstream lines(ReadFileBytes(rules));
  std::vector<std::pair<int32_t, int32_t>> written;
  for (int32_t from = 0, to = 0; lines >> from >> to;) written.push_back({from, to});
  const std::set<std::pair<int32_t, int32_t>> written_pairs(written.begin(), written.end());
  EXPECT_EQ(written_pairs, pairs);
  EXPECT_EQ(written.size(), pairs.size());
}

// Each only_* restriction is one forced unit in list A at its via crossing: two steps, class code 0, step 0 the
// leaving (to) link and step 1 the arriving (from) link, the links there along the model's to and from pieces.
TEST_F(NorthBayreuthNetwork, ForcedTurnsAreUnitsOfListA) {
  size_t units = 0;
  for (const Crossing& crossing : m_level0) {
    for (const std::vector<int>& unit : crossing.mandatory) {
      ++units;
      ASSERT_EQ(unit.size(), 3u);
      EXPECT_EQ(unit[0], 0);
      EXPECT_GE(unit[1], 0);
      EXPECT_LT(unit[1], static_cast<int>(crossing.links.size()));
      EXPECT_GE(unit[2], 0);
      EXPECT_LT(unit[2], static_cast<int>(crossing.links.size()));
      EXPECT_NE(unit[1], unit[2]);
    }
  }
  EXPECT_EQ(units, ModelRestrictions(true));
  size_t placed_restrictions = 0;
  for (const basemap::TownRestriction& restriction : s_content->restrictions) {
    if (!restriction.only || !restriction.via.empty()) continue;
    SCOPED_TRACE("only_* from piece " + std::to_string(restriction.from) + " to " + std::to_string(restriction.to));
    const Placed placed = Place(restriction);
    ASSERT_NE(placed.crossing, nullptr);
    ASSERT_GE(placed.from, 0);
    ASSERT_GE(placed.to, 0);
    const std::vector<int> expected{0, placed.to, placed.from};
    EXPECT_EQ(std::count(placed.crossing->mandatory.begin(), placed.crossing->mandatory.end(), expected), 1);
    ++placed_restrictions;
  }
  EXPECT_EQ(placed_restrictions, units);
}

// A "directionsexport" job over map 0's bounds, run by optjob, writes one line per level-0 piece with its street id
// (closed loops aside).
TEST_F(NorthBayreuthNetwork, DirectionExportListsEveryPieceOnce) {
  // A closed loop starts and ends at one crossing: it keeps one or two entries there, each of which may be listed.
  std::map<int32_t, size_t> entries;
  std::set<int32_t> loops;
  for (const Crossing& crossing : m_level0) {
    for (const Link& link : crossing.links) {
      ++entries[link.id];
      if (link.target == crossing.address) loops.insert(link.id);
    }
  }
  std::multiset<int32_t> expected;
  for (const auto& [id, count] : entries) {
    if (loops.count(id) == 0) expected.insert(id);
  }
  EXPECT_GT(expected.size(), 1000u);
  const platform::testing::TempFolder folder("optjob_directions");
  const std::string job = folder.Path() + "/data.swjob";
  const std::string directions = folder.Path() + "/directions.txt";
  const DegreeRect bounds = m_store->PartAt(0)->Bounds();
  {
    std::ofstream file(job);
    file << "[Data]\nDocument=" << kDescription << "\n[Orders]\n1=directionsexport\n[Rectangle1]\nx1=" << bounds.x1
         << "\ny1=" << bounds.y1 << "\nx2=" << bounds.x2 << "\ny2=" << bounds.y2 << "\n[Output]\nDirections="
         << directions << "\n";
  }
  std::string output;
  const int status = Run(std::string(OPTJOB_COMMAND) + " run \"" + job + "\"", output, folder.Path() + "/log");
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("level 0"), std::string::npos) << output;  // the job answers its source
  std::istringstream lines(ReadFileBytes(directions));
  std::multiset<int32_t> listed;
  std::map<int32_t, size_t> loop_lines;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double cx = 0, cy = 0, tx = 0, ty = 0;
    int32_t id = -1;
    int one_way = -1;
    ASSERT_TRUE(fields >> cx >> cy >> tx >> ty >> id >> one_way) << line;
    if (loops.count(id) == 0) {
      listed.insert(id);
    } else {
      ++loop_lines[id];
    }
  }
  for (const auto& [id, lines_of_loop] : loop_lines) EXPECT_LE(lines_of_loop, entries[id]) << "closed loop " << id;
  // The differences name the pieces: listed twice or not at all, or listed though they are no piece of level 0.
  std::vector<int32_t> missing;
  std::vector<int32_t> extra;
  std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(), std::back_inserter(missing));
  std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_EQ(missing, std::vector<int32_t>{});
  EXPECT_EQ(extra, std::vector<int32_t>{});
  EXPECT_EQ(listed.size(), expected.size());
}

}  // namespace
