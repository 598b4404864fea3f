// netinfo over the routing network the base-map builder writes for a 12 x 12 town (three levels): the summary of
// level 0, a snap that answers the junction's exact grid point, and the links of the inner junctions with and
// without the backward cursor. The network is built once for the suite, with the base map whose engine gives the
// crossing positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_file.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/netinfo/net_info.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string NodeText(ElementId id) { return std::to_string(id.page) + ":" + std::to_string(id.offset); }

class TownNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("netinfo_town");
    const basemap::TownParameters parameters = basemap::NetworkTown();
    const basemap::TownModel model(parameters);
    basemap::BaseMapResult result;
    std::string error;
    // The base map writes its routing network into town/kwa as mkbasemap does.
    s_built = basemap::BuildBaseMap(model, s_folder->Path() + "/town", result, &error);
    if (!s_built) s_error = "base map and network: " + error;
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_built) << s_error;
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(s_folder->Path() + "/town/maps/basemap.lvl"));
    std::string error;
    m_store = netinfo::OpenMapSet(Rd(), six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_engine), &error);
    ASSERT_TRUE(m_store) << error;
    m_source.store = m_store.Get();
    m_source.engine = m_engine.Get();
    m_source.description = Rd();
    m_source.engine_name = "basemap.lvl";
  }
  void TearDown() override {
    m_store = NetworkStorePtr();
    if (m_engine) m_engine->Close();
  }

  static std::string Rd() { return s_folder->Path() + "/town/kwa/mapa.rd"; }

  std::string Run(const std::vector<std::string>& args) {
    netinfo::Options options;
    std::string error;
    if (!netinfo::ParseArguments(args, options, &error)) return "usage: " + error;
    std::string out;
    return netinfo::Run(m_source, options, out, &error) ? out : "error: " + error;
  }

  static platform::testing::TempFolder* s_folder;
  static bool s_built;
  static std::string s_error;
  LevelEnginePtr m_engine;
  NetworkStorePtr m_store;
  netinfo::Source m_source;
};

platform::testing::TempFolder* TownNetwork::s_folder = nullptr;
bool TownNetwork::s_built = false;
std::string TownNetwork::s_error;

TEST_F(TownNetwork, SummaryOfLevelZero) {
  const std::string out = Run({Rd()});
  const size_t level0 = out.find("level 0\n");
  const size_t level1 = out.find("level 1\n");
  ASSERT_NE(level0, std::string::npos) << out;
  ASSERT_NE(level1, std::string::npos) << out;
  const std::string first = out.substr(level0, level1 - level0);
  // The base map's description gives each level its own size as read budget: one page of 8 KB here.
  for (const char* line : {"crossings: 144\n", "page size: 8192\n",
                           "kind: whole (8 KB of pages within the budget of 8 KB)", "budget: 8 KB"}) {
    EXPECT_TRUE(Contains(first, line)) << line << "\n" << first;
  }
  EXPECT_TRUE(Contains(out.substr(level1), "budget: 8 KB")) << out;
  EXPECT_TRUE(Contains(out, "engine: basemap.lvl")) << out;
}

TEST_F(TownNetwork, SnapAnswersTheJunctionsGridPoint) {
  SnapRequest request;
  request.x = 8.4041f;
  request.y = 49.0039f;
  request.radius = 1500.0f;
  ASSERT_TRUE(m_store->Snap(request));
  // The grid's end point as the engine answers it: map units of 1e-5 degrees, as a float.
  const auto grid = [](double degrees) {
    return static_cast<float>(basemap::TownModel::ToMapUnits(degrees) * 0.00001);
  };
  EXPECT_EQ(request.snapped_x, grid(8.404));
  EXPECT_EQ(request.snapped_y, grid(49.004));
  const std::string out = Run({"snap", Rd(), "8.4041", "49.0039"});
  EXPECT_TRUE(Contains(out, "crossing " + NodeText(request.element) + " ")) << out;
  const size_t away = out.find(" m away");
  ASSERT_NE(away, std::string::npos) << out;
  const double metres = std::atof(out.c_str() + out.rfind(", ", away) + 2);
  EXPECT_NEAR(metres, 13.0, 1.0) << out;
}

// At every crossing the rule cursors together list every link: two-way pieces both ways, a one-way piece forwards
// where it starts and backwards where it ends. The inner junctions have four pieces.
TEST_F(TownNetwork, InnerJunctionsListTheirPiecesByDirection) {
  size_t inner = 0;
  ElementId one_way_end;
  int32_t one_way_id = -1;
  const ElementPtr element = m_store->GetElement(ElementRef{ElementId{0, 0}, -1, 0});
  ASSERT_TRUE(element);
  for (; element->IsValid(); element->Next()) {
    const uint32_t count = element->GetLinkCount();
    if (count == 4) ++inner;
    std::set<int32_t> forward;
    std::set<int32_t> backward;
    for (const bool ahead : {true, false}) {
      const CursorPtr cursor = m_store->CreateCursor(element, ahead, NetworkCursor::kNoEntryLink, 1, nullptr);
      for (; cursor && cursor->IsValid(); cursor->Next()) (ahead ? forward : backward).insert(cursor->GetIndex());
    }
    for (uint32_t i = 0; i < count; ++i) {
      const CursorPtr link = m_store->CreateNodeCursor(element, static_cast<int32_t>(i), 1);
      const int32_t direction = link->OwnDirection();
      const bool listed_forward = forward.count(static_cast<int32_t>(i)) != 0;
      const bool listed_backward = backward.count(static_cast<int32_t>(i)) != 0;
      EXPECT_EQ(listed_forward, direction == 1 || direction == 2) << NodeText(element->GetRef().id) << " link " << i;
      EXPECT_EQ(listed_backward, direction == 2 || direction == 3) << NodeText(element->GetRef().id) << " link " << i;
      if (count == 4 && direction == 3 && one_way_id == -1) {
        one_way_end = element->GetRef().id;
        one_way_id = link->GetLinkId();
      }
    }
  }
  EXPECT_EQ(inner, 100u);
  ASSERT_NE(one_way_id, -1) << "the town has no one-way piece ending at an inner junction";
  const std::string id = ": id " + std::to_string(one_way_id) + " ";
  const std::string forward = Run({"links", Rd(), "--node", NodeText(one_way_end)});
  const std::string backward = Run({"links", Rd(), "--node", NodeText(one_way_end), "--backward"});
  EXPECT_FALSE(Contains(forward, id)) << forward;
  EXPECT_TRUE(Contains(backward, id)) << backward;
  EXPECT_TRUE(Contains(backward, ", street: \"")) << backward;
  EXPECT_TRUE(Contains(forward, " 4 links\n")) << forward;
}

#if defined(NETINFO_COMMAND) && defined(MKBASEMAP_COMMAND)
// The commands a developer types: mkbasemap writes the town with its network, netinfo finds the base map beside it.
TEST(TownNetworkCommands, MkbasemapThenNetinfo) {
  platform::testing::TempFolder folder("netinfo_town_cli");
  const std::string out = folder.Path() + "/town";
  const std::string log = folder.Path() + "/log.txt";
  const auto run = [&](const std::string& command, std::string& output) {
    const int status = std::system((command + " > \"" + log + "\" 2>&1").c_str());
    output = platform::testing::ReadFileBytes(log);
    return status;
  };
  std::string output;
  ASSERT_EQ(run(std::string(MKBASEMAP_COMMAND) + " --grid 12x12 --spacing 0.002 --origin 8.4,49 --levels 3 --out \"" +
                    out + "\"", output), 0) << output;
  const std::string rd = "\"" + out + "/kwa/mapa.rd\"";
  ASSERT_EQ(run(std::string(NETINFO_COMMAND) + " " + rd, output), 0) << output;
  EXPECT_TRUE(Contains(output, "engine: " + out + "/maps/basemap.lvl\n")) << output;
  EXPECT_TRUE(Contains(output, "level 0\n")) << output;
  EXPECT_TRUE(Contains(output, "crossings: 144\n")) << output;
  EXPECT_TRUE(Contains(output, "kind: whole (")) << output;
  ASSERT_EQ(run(std::string(NETINFO_COMMAND) + " snap " + rd + " 8.4041 49.0039", output), 0) << output;
  EXPECT_TRUE(Contains(output, " at 8.40400028 49.0040016, 13.")) << output;
}
#endif

}  // namespace
