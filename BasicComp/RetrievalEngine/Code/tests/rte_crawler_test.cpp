// Tests of the object crawler: whole-component name matching, box inflation, and the walk over a written street
// map (what joins a street and what does not, the area filter, missing name data and visit-mark conflicts).
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/tests/crawler_streets_fixture.h"
#include "platform/kernel/debug.h"

namespace {

using namespace crawler_streets;

TEST(CrawlerNames, WholeComponentsCountTheSlashesBeforeThem) {
  const struct {
    const char* text;
    const char* name;
    int32_t component;
  } cases[] = {
      {"Lindenweg", "Lindenweg", 0},
      {"B 7/Lindenweg", "Lindenweg", 1},
      {"/Lindenweg", "Lindenweg", 1},                 // a leading '/' opens an empty first component
      {"Lindenwegring", "Lindenweg", -1},              // a prefix only
      {"Alter Lindenweg", "Lindenweg", -1},            // a suffix only
      {"Lindenwegring/Lindenweg", "Lindenweg", 1},     // the search goes on past a partial occurrence
      {"Lindenweg/Lindenweg", "Lindenweg", 0},         // the first whole occurrence counts
      {"lindenweg", "Lindenweg", -1},                  // case matters
      {"x/A/B", "A/B", 1},                             // a name may itself hold a '/'
      {"a//b", "b", 2},
      {"", "Lindenweg", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindNameComponent(c.text, c.name), c.component) << c.text << " " << c.name;
}

TEST(CrawlerInflated, WidensEverySideAndSaturatesAtTheCoordinateRange) {
  EXPECT_EQ(Inflated(IntRect{10, 20, 30, 40}, 94, 5), (IntRect{-84, 15, 124, 45}));
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(Inflated(IntRect{kMin + 10, 0, kMax - 10, 0}, 94, 94), (IntRect{kMin, -94, kMax, 94}));
}

class CrawlerTest : public ::testing::Test {
 protected:
  CrawlerTest() { platform::ClearDebugLog(); }

  std::vector<uint32_t> Crawl(size_t start, const std::string& name, int32_t filter = RTECrawler::kNoAreaFilter,
                              VisitMarks* marks = nullptr, bool expected = true) {
    RTECrawler crawler(&m_streets.Engine().Map(), marks);
    std::vector<uint32_t> out{12345};
    EXPECT_EQ(crawler.Collect(m_streets.Id(start), name, out, filter), expected) << start << " " << name;
    return out;
  }
  static std::string ConflictLine(uint32_t cookie) {
    char text[96];
    std::snprintf(text, sizeof text, "Exception caught in RTECrawler::Collect cookie=%ld\n", static_cast<long>(cookie));
    return text;
  }

  CrawlerStreets m_streets;
};

TEST_F(CrawlerTest, GathersTheNamedThingOfEachStart) {
  const std::vector<size_t> linden{kLinden0, kLinden1, kLinden2, kLinden3, kLindenAlt};
  const struct {
    size_t start;
    const char* name;
    int32_t filter;
    std::vector<size_t> expected;
  } cases[] = {
      // Points and areas are themselves, whatever carries the name around them.
      {kFountain, "Lindenweg", -1, {kFountain}},
      {kPark, "Lindenweg", -1, {kPark}},
      // The street from every one of its segments; neither the prefix-only name nor the other layer joins.
      {kLinden0, "Lindenweg", -1, linden},
      {kLinden2, "Lindenweg", -1, linden},
      {kLinden3, "Lindenweg", -1, linden},
      {kLindenAlt, "Lindenweg", -1, linden},
      {kLindenAlt, "B 7", -1, {kLindenAlt}},
      {kLindenRing, "Lindenwegring", -1, {kLindenRing}},
      {kLindenUpper, "Lindenweg", -1, {kLindenUpper}},
      // 100 units apart: not joined, unless bridged; the margin of 94 units is inclusive.
      {kGap0, "Lueckenweg", -1, {kGap0}},
      {kGap1, "Lueckenweg", -1, {kGap1}},
      {kBridge0, "Brueckenweg", -1, {kBridge0, kBridge1, kBridgeMiddle}},
      {kBridge1, "Brueckenweg", -1, {kBridge0, kBridge1, kBridgeMiddle}},
      {kEdge94a, "Kantenweg", -1, {kEdge94a, kEdge94b}},
      {kEdge95a, "Randweg", -1, {kEdge95a}},
      // The area filter keeps the walk inside one level-2 area; the start itself is not filtered.
      {kVillage0, "Dorfstrasse", -1, {kVillage0, kVillage1, kVillage2}},
      {kVillage0, "Dorfstrasse", kOldTown, {kVillage0}},
      {kVillage2, "Dorfstrasse", kNewTown, {kVillage1, kVillage2}},
      {kVillage0, "Dorfstrasse", kNewTown, {kVillage0, kVillage1, kVillage2}},
      {kDeep, "Tiefweg", -1, {kDeep, kDeepNext}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crawl(c.start, c.name, c.filter), m_streets.Ids(c.expected)) << c.start << " " << c.name;
  }
}

TEST_F(CrawlerTest, NamesNotCarriedAndMissingStartsGiveNothing) {
  RTECrawler crawler(&m_streets.Engine().Map(), nullptr);
  std::vector<uint32_t> out{7};
  EXPECT_FALSE(crawler.Collect(m_streets.Id(kLinden0), "", out, -1));
  EXPECT_EQ(out, std::vector<uint32_t>{7});  // an empty name leaves the output alone
  EXPECT_FALSE(crawler.Collect(m_streets.Id(kLindenRing), "Lindenweg", out, -1));
  EXPECT_TRUE(out.empty());
  out = {7};
  EXPECT_FALSE(crawler.Collect(m_streets.Id(kLinden0), "lindenweg", out, -1));
  EXPECT_TRUE(out.empty());
  for (uint32_t missing : {0u, 1u, 0xFFFFFFFFu, 0x0FFFFFFFu}) {
    out = {7};
    EXPECT_FALSE(crawler.Collect(missing, "Lindenweg", out, -1)) << missing;
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(CrawlerTest, MarksEachObjectUnderTheComponentItWasReachedBy) {
  VisitMarks marks(0, m_streets.Engine().Index().PageCount() * 128);
  Crawl(kLinden1, "Lindenweg", -1, &marks);
  EXPECT_TRUE(marks.IsMarked(m_streets.Id(kLinden0), 0));
  EXPECT_TRUE(marks.IsMarked(m_streets.Id(kLinden3), 0));
  EXPECT_TRUE(marks.IsMarked(m_streets.Id(kLindenAlt), 1));
  EXPECT_FALSE(marks.IsMarked(m_streets.Id(kLindenAlt), 0));
  EXPECT_FALSE(marks.IsMarked(m_streets.Id(kLindenUpper), 0));
  EXPECT_TRUE(platform::DebugLog().empty());
}

TEST_F(CrawlerTest, VisitMarkConflictStopsTheWalkAndKeepsWhatWasReached) {
  const struct {
    size_t first_start;  // kCount: no first crawl
    int32_t first_filter;
    size_t second_start;
    const char* name;
    size_t conflict;
    std::vector<size_t> reached;
  } cases[] = {
      // The first crawl marks the old town's half; the second walks back into it from the new town.
      {kVillage0, kOldTown, kVillage2, "Dorfstrasse", kVillage0, {kVillage0, kVillage1, kVillage2}},
      // The same street again: its start is already marked.
      {kLinden0, -1, kLinden2, "Lindenweg", kLinden2, {kLinden2}},
      // Component 16 cannot be marked: the start itself conflicts.
      {kCount, -1, kDeep, "Tiefweg", kDeep, {kDeep}},
  };
  for (const auto& c : cases) {
    VisitMarks marks(0, m_streets.Engine().Index().PageCount() * 128);
    if (c.first_start != kCount) Crawl(c.first_start, c.name, c.first_filter, &marks);
    platform::ClearDebugLog();
    EXPECT_EQ(Crawl(c.second_start, c.name, -1, &marks), m_streets.Ids(c.reached)) << c.name;
    EXPECT_EQ(platform::DebugLog(), std::vector<std::string>{ConflictLine(m_streets.Id(c.conflict))}) << c.name;
  }
}

TEST_F(CrawlerTest, MarksOutsideTheTableAreNotTracked) {
  // A table that covers no object of the map: crawls neither mark nor conflict.
  VisitMarks marks(0, 1);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Crawl(kLinden0, "Lindenweg", -1, &marks),
              m_streets.Ids({kLinden0, kLinden1, kLinden2, kLinden3, kLindenAlt}));
  }
  EXPECT_TRUE(platform::DebugLog().empty());
}

TEST_F(CrawlerTest, WithoutNameDataALineYieldsItselfAlone) {
  MapRetrievalEngine& engine = m_streets.Engine();
  const std::string base = engine.BasePath();
  engine.Close();
  std::filesystem::remove(base + ".nam");
  ASSERT_TRUE(engine.Open(base + ".dat"));
  ASSERT_FALSE(engine.IsDataOpen());
  EXPECT_EQ(Crawl(kLinden1, "Lindenweg"), m_streets.Ids({kLinden1}));
  EXPECT_EQ(Crawl(kFountain, "Lindenweg"), m_streets.Ids({kFountain}));
  // No bit to mark for an unknown component: no conflict on a second crawl.
  VisitMarks marks(0, engine.Index().PageCount() * 128);
  EXPECT_EQ(Crawl(kLinden1, "Lindenweg", -1, &marks), m_streets.Ids({kLinden1}));
  EXPECT_EQ(Crawl(kLinden1, "Lindenweg", -1, &marks), m_streets.Ids({kLinden1}));
  EXPECT_TRUE(platform::DebugLog().empty());
  const MapObjectHandlePtr object = engine.MakeObject(m_streets.Id(kLinden1));
  ASSERT_TRUE(object);
  RTECrawler crawler(&engine.Map(), nullptr);
  EXPECT_EQ(crawler.FindNameComponent(*object->Object(), "Lindenweg"), RTECrawler::kNoNameData);
}

TEST_F(CrawlerTest, TypeByteQueryKeepsOneLayer) {
  const IntRect around = Inflated(IntRect{At(2000, 0).x, At(2000, 0).y, At(2000, 0).x, At(2000, 0).y}, 10, 10);
  for (const auto& [layer, expected] : std::vector<std::pair<uint8_t, std::vector<size_t>>>{
           {0, {kLinden1, kLinden2}}, {1, {kLindenUpper}}, {9, {}}}) {
    std::vector<uint32_t> ids;
    for (TypeByteQuery q = MakeTypeByteQuery(m_streets.Engine().Map(), around, layer); q.IsValid();
         q.Next(), q.Advance()) {
      ids.push_back(q.CurrentId());
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, m_streets.Ids(expected)) << int(layer);
  }
}

}  // namespace
