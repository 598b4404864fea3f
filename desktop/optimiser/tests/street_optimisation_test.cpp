/*
 * Checks how runs of similar streets are joined into chains, each replaced by a single pair of
 * links with new ids, and which tables record the exchange. Most tests lay out a straight road in
 * a level in memory, run OptimiseStreets on it and then look at the links, the crossings marked as
 * removed, the two id lists and the id map. The last two tests cover the size limit that decides
 * whether a level is optimised at all, and the sorting and writing of the id tables.
 */
#include "desktop/optimiser/street_optimisation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "desktop/optimiser/tests/merge_memory_level.h"
#include "foundation/progress_consumer.h"

namespace {

using merge_test::Link;
using merge_test::MemoryLevel;

// Well above the ids 100 and up of the built road, so a new link is told from a source link by its
// id.
constexpr uint32_t kFirstId = 1000;

// A piece of road between crossing i and i + 1, seen from crossing i.
struct Piece {
  uint32_t metres = 100;
  int direction = 2;  // 1: only from i to i + 1
  int road_class = 1;
  bool restricted = false;
};

// The code as seen from the other end: 1 and 3 change places, and 2, open both ways, stays.
int Reverse(int direction) { return direction == 1 ? 3 : direction == 3 ? 1 : direction; }

// A road of pieces with street ids 100, 101, ...: its two ends have one link each, so they end every chain.
void BuildRoad(MemoryLevel& level, const std::vector<Piece>& pieces) {
  const int n = static_cast<int>(pieces.size());
  for (int i = 0; i <= n; ++i) {
    std::vector<Link> links;
    if (i > 0) {
      const Piece& p = pieces[static_cast<size_t>(i - 1)];
      // The link back is added before the link on, so inside the road link 0 leads back and link 1
      // on; at crossing 0 the only link leads on.
      links.push_back({i - 1, static_cast<uint32_t>(100 + i - 1), p.metres, Reverse(p.direction), p.road_class,
                       p.restricted});
    }
    if (i < n) {
      const Piece& p = pieces[static_cast<size_t>(i)];
      links.push_back({i + 1, static_cast<uint32_t>(100 + i), p.metres, p.direction, p.road_class, p.restricted});
    }
    level.Add(0.001f * static_cast<float>(i), 0.0f, links);
  }
  level.Finish();
}

std::set<size_t> RemovedCrossings(MemoryLevel& level) {
  std::set<size_t> removed;
  for (size_t i = 0; i < level.Size(); ++i) {
    if (level.Crossing(i).NodeNumber() == level_bits::kRemovedNode) removed.insert(i);
  }
  return removed;
}

struct ChainCase {
  const char* name;
  std::vector<Piece> pieces;
  std::set<size_t> removed;
  uint32_t chains;
};

// The removed set names the crossings inside a chain, while its two ends stay. When the class
// changes at the third piece, pieces 0 and 1 join over crossing 1, and crossing 2 remains as the
// end. A piece left over on its own forms no chain, so these roads give one chain each.
TEST(StreetOptimisationTest, ChainsEndWhereTheRoadChanges) {
  const std::vector<ChainCase> cases = {
      {"uniform road is one chain", {{}, {}, {}}, {1, 2}, 1},
      {"class change ends the chain", {{100, 2, 1}, {100, 2, 1}, {100, 2, 2}}, {1}, 1},
      {"three 9000 m pieces stop after 18000 m", {{9000}, {9000}, {9000}}, {1}, 1},
      {"restricted link stops the chain",
       {{100, 2, 1}, {100, 2, 1}, {100, 2, 1, true}, {100, 2, 1}},
       {1},
       1},
      {"two-way then one-way ends the chain", {{100, 2}, {100, 1}, {100, 1}}, {2}, 1},
      {"one-way street through pass-through crossings", {{100, 1}, {100, 1}, {100, 1}}, {1, 2}, 1},
      {"different direction codes still pass through", {{100, 3}, {100, 3}}, {1}, 1},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLevel level;
    BuildRoad(level, c.pieces);
    IdTableList o2s, s2o;
    OptimisedIdMap id_map;
    const StreetOptimisationResult result = OptimiseStreets(level, kFirstId, o2s, s2o, id_map, nullptr);
    EXPECT_FALSE(result.read_failed);
    EXPECT_EQ(result.chains, c.chains);
    // A chain uses two ids, one for each direction, so one chain moves the next id from 1000 to
    // 1002.
    EXPECT_EQ(result.next_id, kFirstId + 2 * c.chains);
    EXPECT_EQ(RemovedCrossings(level), c.removed);
  }
}

TEST(StreetOptimisationTest, ChainIsReplacedByOneLinkPairBetweenItsEnds) {
  MemoryLevel level;
  BuildRoad(level, {{9000}, {9000}, {9000}});
  IdTableList o2s, s2o;
  OptimisedIdMap id_map;
  OptimiseStreets(level, kFirstId, o2s, s2o, id_map, nullptr);

  const LevelLink& first = level.Crossing(0).links[0];
  EXPECT_EQ(first.street_id, kFirstId);
  EXPECT_EQ(first.target, level.Crossing(2).address);
  // Lengths are stored in units of 5 metres: two pieces of 9000 m make 18000 m, stored as 3600.
  EXPECT_EQ(first.length_word & level_bits::kLengthUnitsMask, 18000 / 5);
  EXPECT_EQ(first.BackLink(), 0);
  const LevelLink& last = level.Crossing(2).links[0];
  EXPECT_EQ(last.street_id, kFirstId + 1);
  EXPECT_EQ(last.target, level.Crossing(0).address);
  EXPECT_EQ(last.BackLink(), 0);
  // The third piece keeps its own link at both of its ends.
  EXPECT_EQ(level.Crossing(2).links[1].street_id, 102u);
  EXPECT_EQ(level.Crossing(3).links[0].street_id, 102u);

  // The optimised id is followed by its source ids in chain order and closed by a 0. Only the
  // first of the chain's two ids appears in these lists; 1001 does not.
  const IdTableList expected_o2s = {{kFirstId, 100}, {kFirstId, 101}, {kFirstId, 0}};
  const IdTableList expected_s2o = {{100, kFirstId}, {101, kFirstId}};
  EXPECT_EQ(o2s, expected_o2s);
  EXPECT_EQ(s2o, expected_s2o);
}

TEST(StreetOptimisationTest, IdMapKeptOnlyWhereEveryLinkOfTheChainEndIsNew) {
  struct Case {
    const char* name;
    bool stub_at_start;  // the start also has a link of another class that is not optimised
    size_t entries;
  };
  for (const Case& c : {Case{"all links new", false, 2}, Case{"one source link left", true, 0}}) {
    SCOPED_TRACE(c.name);
    MemoryLevel level;
    std::vector<Link> start = {{1, 100}};
    // Class 5 keeps this link out of the chain, so the start still has a source link after the
    // run. That one link empties the map for both of the chain's ids, though the far end has only
    // a new link.
    if (c.stub_at_start) start.push_back({3, 200, 100, 2, 5});
    level.Add(0, 0, start);
    level.Add(1, 0, {{0, 100}, {2, 101}});
    level.Add(2, 0, {{1, 101}});
    if (c.stub_at_start) level.Add(0, 1, {{0, 200, 100, 2, 5}});
    level.Finish();
    IdTableList o2s, s2o;
    OptimisedIdMap id_map;
    OptimiseStreets(level, kFirstId, o2s, s2o, id_map, nullptr);
    ASSERT_EQ(id_map.size(), c.entries);
    if (c.entries != 0) {
      // Each new id maps to the source street at its own end of the chain: 100 at the start, 101
      // at the far end.
      EXPECT_EQ(id_map.at(kFirstId), 100u);
      EXPECT_EQ(id_map.at(kFirstId + 1), 101u);
    }
  }
}

TEST(StreetOptimisationTest, CancelDropsOnlyTheIdRecordsOfTheChain) {
  MemoryLevel level;
  BuildRoad(level, {{}, {}});
  IdTableList o2s, s2o;
  OptimisedIdMap id_map;
  RecordingProgress progress;
  progress.cancelled = true;
  // Bit 7 of the first id set: the consumer is asked before the records are made.
  const StreetOptimisationResult result = OptimiseStreets(level, 0x80, o2s, s2o, id_map, &progress);
  EXPECT_EQ(result.chains, 1u);
  EXPECT_TRUE(o2s.empty());
  EXPECT_TRUE(s2o.empty());
  // The link exchange stays in the level although the cancel dropped the id records.
  EXPECT_EQ(level.Crossing(0).links[0].street_id, 0x80u);
}

TEST(StreetOptimisationTest, LevelSizeDecidesWhetherToOptimise) {
  struct Case {
    bool optimisation;
    uint32_t optsize_kb;
    uint32_t end_page;
    uint32_t page_size;
    bool expected;
  };
  // The size is pages times page size, and reaching the limit is enough: 16 pages of 8192 bytes
  // are exactly 128 KB. With the switch off even a limit of 0 does not help, and with it on a
  // limit of 0 accepts an empty level.
  const Case cases[] = {
      {true, 128, 127, 1024, false},  // 127 KB at the default Optsize
      {true, 128, 128, 1024, true},   {true, 128, 16, 8192, true},  {false, 0, 100, 8192, false},
      {true, 0, 0, 8192, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOptimisable(c.optimisation, c.optsize_kb, c.end_page, c.page_size), c.expected)
        << c.end_page << " pages of " << c.page_size;
  }
}

TEST(StreetOptimisationTest, IdTablesAreWrittenIntoTheFolder) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("id_tables_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  // The closing (1000, 0) stands after 5 and 6. Sorting by the whole pair would move the 0 to the
  // front, so the sort may compare the first id only and must be stable.
  IdTableList o2s = {{1002, 7}, {1000, 5}, {1000, 6}, {1000, 0}, {1002, 0}};
  IdTableList s2o = {{7, 1002}, {5, 1000}, {6, 1000}};
  EXPECT_TRUE(WriteIdTables(folder.string(), o2s, s2o));
  // Sorted stably: the records of one optimised id keep their chain order and end with (t, 0).
  const IdTableList sorted = {{1000, 5}, {1000, 6}, {1000, 0}, {1002, 7}, {1002, 0}};
  EXPECT_EQ(o2s, sorted);
  EXPECT_TRUE(std::filesystem::exists(folder / "optim2s.fsr"));
  EXPECT_TRUE(std::filesystem::exists(folder / "simple2o.fsr"));
  // A missing folder is not created; the call reports failure.
  EXPECT_FALSE(WriteIdTables((folder / "missing").string(), o2s, s2o));
  std::filesystem::remove_all(folder);
}

}  // namespace
