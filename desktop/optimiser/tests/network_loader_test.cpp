// The import's item loop: level membership, checks before any write, restriction grouping, bounds, cancel.
#include "desktop/optimiser/network_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/optimiser/tests/optimiser_test_support.h"
#include "platform/kernel/debug.h"

namespace {

using optimiser_testing::RecordingBuild;
using optimiser_testing::Street;

// Hands out the items once, in list order. After the last one Next keeps answering false and
// leaves `item` untouched, and there is no way back to the start.
class VectorNetwork final : public SourceNetwork {
 public:
  explicit VectorNetwork(std::vector<SourceItem> items) : m_items(std::move(items)) {}
  bool IsOpen() const override { return true; }
  bool Next(SourceItem& item) override {
    if (m_next >= m_items.size()) return false;
    item = m_items[m_next++];
    return true;
  }

 private:
  std::vector<SourceItem> m_items;
  size_t m_next = 0;
};

struct Loaded {
  bool ok = false;
  RecordingBuild build;
  LoadResult result;
  OptimiserMessages messages;
};

// Fills a Loaded owned by the test, so that the test can prepare `build` beforehand, for instance
// with a level that fails to open, and inspect messages and partial results after a refused load.
void Load(std::vector<SourceItem> items, Loaded& loaded, IExtendedProgressConsumer* progress = nullptr) {
  VectorNetwork network(std::move(items));
  loaded.ok = LoadNetworkItems(network, loaded.build, progress, loaded.messages, loaded.result);
}

// Collects the levels as bits: a street in levels 0 and 2 gives 0b101, one that was never written
// gives 0. Repeated links in one level do not show here.
int LevelsOf(const RecordingBuild& build, int32_t street_id) {
  int levels = 0;
  for (const auto& link : build.links) {
    if (link.values.street_id == street_id) levels |= 1 << link.level;
  }
  return levels;
}

TEST(NetworkLoader, SortsStreetsIntoLevelsByMaskHintAndType) {
  struct Case {
    uint16_t type;
    uint16_t hint;
    int16_t mask;
    int levels;  // bit L: the street went into level L
  };
  const Case cases[] = {
      {1091, 0, -1, 0},    // a class but no level by rule: skipped silently
      {1040, 0, 5, 0b101}, // the mask alone decides
      {1040, 0, -1, 0b011},
      {1040, 3, -1, 0b111},
      {1030, 0, -1, 0b111},
      {1060, 0, -1, 0b011},
      {1070, 0, -1, 0b001},
      {1410, 0, -1, 0b111},
      {7, 0, -1, 0b001},  // a small type is its own class
  };
  // The three 1040 rows differ in mask and hint alone: mask 5 gives levels 0 and 2, mask -1 leaves
  // the choice to the type, which gives 0 and 1, and hint 3 then adds level 2.
  for (const Case& c : cases) {
    Loaded loaded;
    Load({Street(10, c.type, c.hint, c.mask)}, loaded);
    EXPECT_TRUE(loaded.ok) << c.type;
    EXPECT_EQ(LevelsOf(loaded.build, 10), c.levels) << "type " << c.type << " hint " << c.hint << " mask " << c.mask;
    EXPECT_EQ(loaded.messages.Total(), 0u) << c.type;
  }
}

TEST(NetworkLoader, RefusesATypeWithoutClassBeforeWritingAnything) {
  // Recorded boxes outlive a single test, so older ones must go before the count of exactly one
  // box below can hold.
  platform::ClearRecordedMessageBoxes();
  Loaded loaded;
  Load({Street(1, 1020), Street(2, 1055), Street(3, 1020)}, loaded);
  EXPECT_FALSE(loaded.ok);
  ASSERT_EQ(loaded.build.links.size(), 3u);  // street 1 in its three levels, nothing of 1055 or of what follows
  EXPECT_EQ(LevelsOf(loaded.build, 2), 0);
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unrecognized type 1055");
  EXPECT_EQ(boxes[0].caption, "Error");
}

TEST(NetworkLoader, RefusesStreetsThatFailTheirChecks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    SourceStreet street;
    OptimiserMessage message;
  };
  std::vector<Case> cases;
  SourceStreet street = Street(5, 1050);
  street.a.x = nan;
  cases.push_back({"not finite", street, OptimiserMessage::kBadStreet});
  street = Street(5, 1050);
  street.length = -1.0f;
  cases.push_back({"negative length", street, OptimiserMessage::kBadStreet});
  street = Street(5, 1050);
  street.node_b = kNodeNumberLimit;
  cases.push_back({"node number of 25 bits", street, OptimiserMessage::kBadNodeNumber});
  street = Street(5, 1050);
  street.node_a = -1;
  cases.push_back({"negative node number", street, OptimiserMessage::kBadNodeNumber});
  for (const Case& c : cases) {
    Loaded loaded;
    Load({c.street}, loaded);
    EXPECT_FALSE(loaded.ok) << c.what;
    // The street is the only item, so an empty list shows that the check comes before the first
    // write.
    EXPECT_TRUE(loaded.build.links.empty()) << c.what;
    EXPECT_EQ(loaded.messages.Count(c.message), 1u) << c.what;
  }
}

TEST(NetworkLoader, FailsWhenALevelCannotBeOpened) {
  Loaded loaded;
  loaded.build.fail_open_level = 2;
  Load({Street(1, 1020)}, loaded);
  EXPECT_FALSE(loaded.ok);
  // Type 1020 belongs to levels 0, 1 and 2, yet no link may appear even in 0 and 1: the failed
  // opening has to stop the load before the first link is written.
  EXPECT_TRUE(loaded.build.links.empty());
}

TEST(NetworkLoader, PassesStreetValuesInNetworkCoding) {
  struct Case {
    uint16_t source_direction;
    int32_t network_direction;
  };
  // Source directions 0, 1 and 2 become 2, 1 and 3; 7 stands for a value outside these and becomes
  // 0. Type 1070 goes into level 0 alone, hence the single link.
  for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 3}, Case{7, 0}}) {
    SourceStreet street = Street(3, 1070);
    street.direction = c.source_direction;
    street.value_a = -1;
    street.value_b = 9;
    street.attributes = 0x20;
    Loaded loaded;
    Load({street}, loaded);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.build.links.size(), 1u);
    const LinkValues& link = loaded.build.links[0].values;
    EXPECT_EQ(link.direction, c.network_direction) << c.source_direction;
    EXPECT_EQ(link.network_class, 6);
    EXPECT_EQ(link.value_a, 0);  // -1 means 0
    EXPECT_EQ(link.value_b, 9);
    EXPECT_TRUE(loaded.result.attributes_seen);
  }
}

TEST(NetworkLoader, CountsStreetsPerLevelAndPiecesOnce) {
  SourceStreetPiece piece;
  piece.street_id = 40;
  piece.type = 1020;
  piece.length = 12;
  piece.node_a = 1;
  piece.node_b = 2;
  piece.a = GeoPoint{8.0f, 50.0f};
  piece.b = GeoPoint{8.0f, 50.001f};
  piece.directions = {{3, 41}, {500, 42}, {1000, 43}};
  piece.blocked = {{44, 45}};
  Loaded loaded;
  Load({Street(1, 1020), piece}, loaded);
  ASSERT_TRUE(loaded.ok);
  // The street counts once for each of its three levels, while the piece adds 1 to the total
  // although it has the same type.
  EXPECT_EQ(loaded.result.streets_added, 3u + 1u);
  EXPECT_EQ(loaded.result.streets_per_level[2], 2u);
  // The ids 41 to 45 named in the piece's restrictions do not raise this; just the ids of the
  // streets themselves do.
  EXPECT_EQ(loaded.result.highest_street_id, 40);
  // Codes from 25 to 999 are not direction restrictions.
  EXPECT_EQ(loaded.result.restrictions.Directions().count(40), 2u);
  EXPECT_EQ(loaded.result.restrictions.BlockedPassages().count(40), 1u);
  EXPECT_EQ(loaded.result.restrictions.BlockedPassages().find(40)->second.position, piece.a);
}

TEST(NetworkLoader, WidensTheBoundsOfAllStreets) {
  SourceStreet street = Street(1, 1050);
  // The ends are set crosswise, so the smallest x comes from b and the smallest y from a. Each
  // side is then moved outwards by 0.00001 degrees, as 8.0 to 7.99999.
  street.a = GeoPoint{8.1f, 50.0f};
  street.b = GeoPoint{8.0f, 50.1f};
  Loaded loaded;
  Load({street}, loaded);
  ASSERT_TRUE(loaded.ok);
  EXPECT_FLOAT_EQ(loaded.result.bounds.x1, 7.99999f);
  EXPECT_FLOAT_EQ(loaded.result.bounds.y1, 49.99999f);
  EXPECT_FLOAT_EQ(loaded.result.bounds.x2, 8.10001f);
  EXPECT_FLOAT_EQ(loaded.result.bounds.y2, 50.10001f);
}

TEST(NetworkLoader, GroupsProhibitionsOfOneIdList) {
  const std::vector<int32_t> ids{1, 2, 3};
  auto prohibited = [](int32_t kind, std::vector<int32_t> list) {
    return SourceItem(OptimiserValueList::Prohibited(kind, std::move(list)));
  };
  {
    // Two kinds of the group, a street between them and the end: two extended prohibitions under the last id.
    Loaded loaded;
    // The closing SourceOther matters: it ends the group, which would otherwise still be pending
    // at the end and be dropped.
    Load({prohibited(11, ids), prohibited(13, ids), Street(9, 1050), SourceOther{}}, loaded);
    ASSERT_TRUE(loaded.ok);
    const auto& extended = loaded.result.restrictions.ExtendedProhibitions();
    ASSERT_EQ(extended.size(), 2u);
    EXPECT_EQ(extended.begin()->first, 3);
    EXPECT_EQ(extended.begin()->second.reversed_ids, (std::vector<int32_t>{3, 2, 1}));
  }
  {
    // All six kinds make one prohibition for every vehicle of the group.
    std::vector<SourceItem> items;
    for (const int32_t kind : {11, 13, 16, 17, 20, 21}) items.push_back(prohibited(kind, ids));
    items.push_back(SourceOther{});
    Loaded loaded;
    Load(items, loaded);
    const auto& extended = loaded.result.restrictions.ExtendedProhibitions();
    ASSERT_EQ(extended.size(), 1u);
    EXPECT_EQ(extended.begin()->second.class_code, 1000);
  }
  {
    // Another id list ends the group; one still pending at the end is dropped.
    Loaded loaded;
    // The list {4, 5} closes the group of kind 11, which is filed. Kinds 16 and 17 then form a
    // second group that nothing closes, so one prohibition remains.
    Load({prohibited(11, ids), prohibited(16, {4, 5}), prohibited(17, {4, 5})}, loaded);
    const auto& extended = loaded.result.restrictions.ExtendedProhibitions();
    ASSERT_EQ(extended.size(), 1u);
    EXPECT_EQ(extended.begin()->second.class_code, 11);
  }
  {
    // Kind 0 through a node is a turn pair; through ways an extended prohibition; too short a list only warns.
    Loaded loaded;
    // In order: {7, 8} is a turn pair under 7, {7, 9, 8} an extended prohibition under its last id
    // 8, {7} a warning that does not fail the load, and the locked pair joins the turn pairs under
    // 5.
    Load({prohibited(0, {7, 8}), prohibited(0, {7, 9, 8}), prohibited(0, {7}), SourceLockedPair{5, 6}}, loaded);
    ASSERT_TRUE(loaded.ok);
    const auto& pairs = loaded.result.restrictions.TurnPairs();
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs.count(7), 1u);
    EXPECT_EQ(pairs.count(5), 1u);
    EXPECT_EQ(loaded.result.restrictions.ExtendedProhibitions().count(8), 1u);
    EXPECT_EQ(loaded.messages.Count(OptimiserMessage::kTooFewProhibited), 1u);
  }
}

TEST(NetworkLoader, FilesForcedManoeuvresUnderTheirLastStreet) {
  Loaded loaded;
  Load({SourceItem(OptimiserValueList::Forced(0, {1, 2, 3})), SourceItem(OptimiserValueList::Forced(0, {4}))},
       loaded);
  ASSERT_TRUE(loaded.ok);
  const auto& forced = loaded.result.restrictions.Forced();
  ASSERT_EQ(forced.size(), 1u);  // the one-id list is dropped after its warning
  EXPECT_EQ(forced.begin()->first, 3);
  EXPECT_EQ(forced.begin()->second.reversed_ids, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(loaded.messages.Count(OptimiserMessage::kTooFewForced), 1u);
}

TEST(NetworkLoader, StopsOnCancel) {
  std::vector<SourceItem> items;
  for (int32_t id = 1; id <= 1000; ++id) items.push_back(Street(id, 1070));
  RecordingProgress progress;
  progress.cancel_after_polls = 3;  // asked before the first item and after every 200
  Loaded loaded;
  Load(items, loaded, &progress);
  EXPECT_FALSE(loaded.ok);
  // Type 1070 gives one link per street, so the links count the items taken. The polls fall before
  // item 1, after 200 and after 400, and the third one cancels.
  EXPECT_EQ(loaded.build.links.size(), 400u);
  // The cancel at 400 comes before that count is shown, so the text of the poll before it remains.
  EXPECT_EQ(progress.micro_info, "200");
}

}  // namespace
