/*
 * Checks the two text exports of a road network: prohibited turns as pairs of street ids, and
 * links as lines holding both ends' coordinates, the street id and a direction value. The first
 * tests feed the export functions from a crossing list built by hand, so link order, addresses and
 * rectangles are exact. Later ones read a store through StoreExportNetwork, and finally run a job
 * file whose order opens the source and writes its links. Results are read back from the output
 * file, so a test has to export before it compares.
 */
#include "desktop/optimiser/network_exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/optimiser/optimiser_job.h"
#include "foundation/progress_consumer.h"

namespace {

// Crossings of map 0 held in a list; the walk of a rectangle visits those inside it in list order.
class ListNetwork : public ExportNetwork {
 public:
  std::vector<ExportCrossing> crossings;

  DegreeRect Bounds() override { return DegreeRect{0, 0, 10, 10}; }
  // Points on the rectangle's border count as inside. `visit` is called just for crossings inside,
  // and a false answer from it ends the whole walk.
  void ForEachCrossing(const DegreeRect& rect, const std::function<bool(const ExportCrossing&)>& visit) override {
    for (const ExportCrossing& c : crossings) {
      if (rect.x1 <= c.x && c.x <= rect.x2 && rect.y1 <= c.y && c.y <= rect.y2 && !visit(c)) return;
    }
  }

  // Adds a two-way street between crossings a and b (indices into `crossings`), seen from both ends.
  void Street(size_t a, size_t b, uint32_t id, int direction_at_a = 2) {
    // The far end sees the street the other way round: 1 and 3 swap, while 0 and 2 stay. A street
    // given as 3 at a is stored as 1 at b.
    const int at_b = direction_at_a == 1 ? 3 : direction_at_a == 3 ? 1 : direction_at_a;
    // The far crossing's address and position are copied into the link, so both crossings must be
    // added before the street. Link indices at a crossing follow the order of the Street calls,
    // which the turn pairs rely on.
    crossings[a].links.push_back({id, direction_at_a, crossings[b].address, crossings[b].x, crossings[b].y});
    crossings[b].links.push_back({id, at_b, crossings[a].address, crossings[a].x, crossings[a].y});
  }
  void Crossing(uint16_t page, float x, float y) {
    ExportCrossing c;
    c.address = ElementId{page, 0};
    c.x = x;
    c.y = y;
    crossings.push_back(c);
  }
};

// Adds 1000 to every id, the rejected one included. An export that ignored `accepted` would
// therefore write 1050 for street 50, and the test could see it.
class RejectingFilter : public IdFilter {
 public:
  explicit RejectingFilter(uint32_t rejected) : m_rejected(rejected) {}
  uint32_t Filter(uint32_t id, bool* accepted) override {
    if (accepted != nullptr) *accepted = id != m_rejected;
    return id + 1000;
  }

 private:
  uint32_t m_rejected;
};

class NetworkExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("network_exports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string Path() const { return (m_folder / "out.txt").string(); }
  // A file that cannot be opened also gives an empty list, so an empty result alone does not show
  // that the export wrote anything.
  std::vector<std::string> Lines() const {
    std::ifstream in(Path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path m_folder;
};

// The pairs hold link indices of crossing 0, not street ids. The Street calls put 100 at index 0,
// 101 at 1 and 102 at 2, so {0, 2} becomes "100 102" and {2, 1} becomes "102 101".
TEST_F(NetworkExportsTest, ProhibitedTurnsGiveOneLinePerPair) {
  ListNetwork network;
  network.Crossing(0, 1, 1);
  network.Crossing(1, 2, 1);
  network.Crossing(2, 1, 2);
  network.Crossing(3, 0, 1);
  network.Street(0, 1, 100);
  network.Street(0, 2, 101);
  network.Street(0, 3, 102);
  network.crossings[0].has_turn_block = true;
  network.crossings[0].prohibited_turns = {{0, 2}, {2, 1}};
  // Listed pairs of a crossing without a turn block are not taken.
  network.crossings[1].prohibited_turns = {{0, 0}};
  ASSERT_TRUE(ExportCompoundTrafficRules(network, Path(), nullptr));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"100 102", "102 101"}));
}

TEST_F(NetworkExportsTest, RulesOfAnEmptyNetworkFailAndWriteNothing) {
  ListNetwork network;
  EXPECT_FALSE(ExportCompoundTrafficRules(network, Path(), nullptr));
  EXPECT_FALSE(std::filesystem::exists(Path()));
  EXPECT_FALSE(ExportCompoundTrafficRules(network, (m_folder / "missing" / "out.txt").string(), nullptr));
}

TEST_F(NetworkExportsTest, EveryLinkIsWrittenOnceFromOneEnd) {
  struct Case {
    const char* name;
    std::vector<DegreeRect> rects;
    std::vector<std::string> lines;
  };
  // Crossing 0 at (1, 1) with the lower address, crossing 1 at (5, 1); one street 7, one-way from 1 to 0.
  const std::vector<Case> cases = {
      {"both ends in one rectangle: from the lower address", {{0, 0, 10, 10}},
       {"1.000000 1.000000 5.000000 1.000000 7 1"}},
      {"one end per rectangle", {{0, 0, 2, 2}, {4, 0, 6, 2}}, {"1.000000 1.000000 5.000000 1.000000 7 1"}},
      {"only the far end inside", {{4, 0, 6, 2}}, {"5.000000 1.000000 1.000000 1.000000 7 0"}},
      {"rectangle again: nothing twice", {{0, 0, 10, 10}, {0, 0, 10, 10}},
       {"1.000000 1.000000 5.000000 1.000000 7 1"}},
      {"no crossing inside", {{20, 20, 30, 30}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListNetwork network;
    network.Crossing(0, 1, 1);
    network.Crossing(1, 5, 1);
    // Direction 3 at crossing 0 is stored as 1 at crossing 1. The expected lines end in 1 when
    // written from crossing 0 and in 0 when written from crossing 1, so the last figure also shows
    // which end was used.
    network.Street(0, 1, 7, 3);
    ASSERT_TRUE(ExportDirections(network, Path(), c.rects, nullptr, nullptr));
    EXPECT_EQ(Lines(), c.lines);
  }
}

TEST_F(NetworkExportsTest, RejectedLinkIsNeitherListedNorCounted) {
  ListNetwork network;
  network.Crossing(0, 0, 0);
  // 99 accepted streets and one rejected one: the count never reaches 100.
  for (uint16_t i = 1; i <= 100; ++i) {
    network.Crossing(i, static_cast<float>(i) * 0.01f, 1);
    network.Street(0, i, i);
  }
  RejectingFilter filter(50);
  RecordingProgress progress;
  ASSERT_TRUE(ExportDirections(network, Path(), {{-1, -1, 10, 10}}, &filter, &progress));
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.size(), 99u);
  for (const std::string& line : lines) EXPECT_EQ(line.find(" 1050 "), std::string::npos) << line;
  EXPECT_NE(lines.front().find(" 1001 "), std::string::npos) << "the filter's id is written";
  EXPECT_EQ(progress.step_text, "Directions Export");
  EXPECT_EQ(progress.micro_info, "");
}

}  // namespace

#include "routing/network/tests/support/store_fixture.h"

namespace {

class StoreExportsTest : public store_test::StoreFixture {
 protected:
  std::vector<std::string> Export(bool rules, const std::vector<DegreeRect>& rects = {}) {
    const std::string path = m_folder.Path() + "/out.txt";
    StoreExportNetwork network(*m_store);
    EXPECT_TRUE(rules ? ExportCompoundTrafficRules(network, path, nullptr)
                      : ExportDirections(network, path, rects, nullptr, nullptr));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(StoreExportsTest, StoreCrossingsGiveTheirTurnsAndLinksOnce) {
  store_test::TestLevel level;
  const int centre = level.AddCrossing(8.0f, 50.0f);
  const int east = level.AddCrossing(8.01f, 50.0f);
  const int north = level.AddCrossing(8.0f, 50.01f);
  const int west = level.AddCrossing(7.99f, 50.0f);
  level.AddRoad(centre, east, 100);
  level.AddRoad(centre, north, 101);
  level.AddRoad(centre, west, 102);
  // The turn bytes name links of the centre by index, in AddRoad order: 0 is the road east, 1
  // north, 2 west. Reordering the roads above would change the expected pairs.
  level.SetTurns(centre, {MakeTurnByte(0, 2), MakeTurnByte(2, 1)});
  AddLevel(level);

  EXPECT_EQ(Export(true), (std::vector<std::string>{"100 102", "102 101"}));
  // The rectangle holds all four crossings, so every road is met from both ends but must be
  // written once, from the centre.
  const std::vector<std::string> lines = Export(false, {DegreeRect{7.9f, 49.9f, 8.1f, 50.1f}});
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("8.000000 50.000000 ", 0), 0u) << line;
}

}  // namespace

#include "platform/testing/file_bytes.h"

namespace {

// An auxiliary object that counts how often the job asks it for its engine.
class EngineCountingAux final : public AuxObject {
 public:
  explicit EngineCountingAux(int& asked) : m_asked(asked) {}
  // Clones share the counter, so a request counts the same whether the job asks the original or a
  // copy.
  std::unique_ptr<AuxObject> Clone() const override { return std::make_unique<EngineCountingAux>(m_asked); }
  EngineHandle Engine() const override {
    ++m_asked;
    return {};
  }

 private:
  int& m_asked;
};

// The "directionsexport" order opens its source with the job's auxiliary object, exports map 0 (over its bounds
// when the job file gives no rectangle) and answers the source; a directions file that cannot be written is no
// result.
TEST_F(StoreExportsTest, DirectionsExportOrderWritesTheLinksOfItsSource) {
  store_test::TestLevel level;
  const int centre = level.AddCrossing(8.0f, 50.0f);
  const int east = level.AddCrossing(8.01f, 50.0f);
  const int north = level.AddCrossing(8.0f, 50.01f);
  level.AddRoad(centre, east, 100);
  level.AddRoad(centre, north, 101);
  AddLevel(level);
  const std::string description = m_folder.Path() + "/net.rd";
  ASSERT_TRUE(platform::testing::WriteFileBytes(description, "[General]\nVxa=0\n"));
  const std::string out = m_folder.Path() + "/directions.txt";
  const std::string head = "[Data]\nDocument=" + description + "\n[Orders]\n1=DirectionsExport\n";

  struct Case {
    const char* what;
    std::string job;
    bool answers;
    size_t lines;
  };
  // `lines` is compared just where the job answers its source. Without a rectangle the two roads
  // give 2 lines; a rectangle without crossings still succeeds, but the file must exist and be
  // empty.
  const Case cases[] = {
      {"over map 0's bounds", head + "[Output]\nDirections=" + out + "\n", true, 2},
      {"a rectangle without crossings",
       head + "[Output]\nDirections=" + out + "\n[Rectangle1]\nx1=9\ny1=9\nx2=9.5\ny2=9.5\n", true, 0},
      {"no directions path", head, false, 0},
      {"a directions path in a missing folder", head + "[Output]\nDirections=" + m_folder.Path() + "/none/d.txt\n",
       false, 0},
  };
  for (const Case& c : cases) {
    // Without this, the file of an earlier case could pass for the output of this one.
    std::filesystem::remove(out);
    int asked = 0;
    std::vector<std::string> opened;
    auto job = OptimiserJobFactory();
    job->SetAuxObject(std::make_unique<EngineCountingAux>(asked));
    job->SetMapSetOpener([&](const std::string& path, const EngineHandle&) {
      opened.push_back(path);
      return m_store;
    });
    const std::string job_file = m_folder.Path() + "/data.swjob";
    ASSERT_TRUE(platform::testing::WriteFileBytes(job_file, c.job));
    const MapSetHandle result = job->RunJobFile(job_file);
    // This holds for the failing cases too: a missing or unwritable directions path must not keep
    // the job from opening its source once.
    EXPECT_EQ(opened, std::vector<std::string>{description}) << c.what;
    EXPECT_EQ(asked, 1) << c.what;
    EXPECT_EQ(result.Get(), c.answers ? m_store.Get() : nullptr) << c.what;
    if (!c.answers) continue;
    std::ifstream in(out);
    ASSERT_TRUE(in) << c.what;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), c.lines) << c.what;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("8.000000 50.000000 ", 0), 0u) << line;
  }
}

}  // namespace
