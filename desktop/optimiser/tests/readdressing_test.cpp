/*
 * Checks the stages that turn a merged level's provisional references into final ones: link
 * targets and back links, the steps of manoeuvre units, and the start pages of the index tree's
 * leaves. Each test builds a small level in memory, finishes it, runs one stage on it and compares
 * the changed level, the result counters and the recorded error boxes. The readdressing tests
 * first rewrite the links to old addresses and keep the map back to the new ones, which the stage
 * then reads through a lookup. The error boxes are shared by the process, so tests that compare
 * them clear them first.
 */
#include "desktop/optimiser/readdressing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/optimiser/node_sort_array.h"
#include "desktop/optimiser/tests/merge_memory_level.h"
#include "platform/kernel/debug.h"
#include "routing/network/network_index_tree.h"
#include "routing/network/network_record.h"

namespace {

using merge_test::Link;
using merge_test::MemoryLevel;

// Keeps the order in which the boxes were recorded, which the tests rely on when they compare
// texts by position. Boxes with another caption are passed over.
std::vector<std::string> ErrorTexts() {
  std::vector<std::string> texts;
  for (const platform::MessageBoxRecord& record : platform::RecordedMessageBoxes()) {
    if (record.caption == "Error") texts.push_back(record.text);
  }
  return texts;
}

// The level as the merge leaves it: every link still points at an old address (page 100 + target index) and
// knows no back link.
std::map<ElementId, ElementId> ToOldAddresses(MemoryLevel& level) {
  std::map<ElementId, ElementId> reorder;
  for (size_t i = 0; i < level.Size(); ++i) {
    // Taken from the position in the level: crossing 3 gets old page 103, mapped to its present
    // address.
    reorder[ElementId{static_cast<uint16_t>(100 + i), 0}] = level.Crossing(i).address;
    for (LevelLink& link : level.Crossing(i).links) {
      // Index needs the target's present address, so it has to be asked before the target is
      // overwritten.
      link.target = ElementId{static_cast<uint16_t>(100 + level.Index(link.target)), 0};
      // Cleared so that a back link of 1 found later can only have been set by the stage under
      // test.
      link.SetBackLink(0);
    }
  }
  return reorder;
}

// The returned function refers to the map without copying it, so the map must outlive it. An
// address that is not in the map gives nullopt, which Readdress counts as order_not_found.
ReorderLookup Lookup(const std::map<ElementId, ElementId>& reorder) {
  return [&reorder](ElementId old) -> std::optional<ElementId> {
    const auto it = reorder.find(old);
    if (it == reorder.end()) return std::nullopt;
    return it->second;
  };
}

// A link finds its way back through a link of the same id, or through the neighbouring id when the
// street is optimised. With link id 1000 and far id 1001, a start of 1000 makes them two halves of
// one street, while a start of 1002 leaves both below the optimised range and they do not match.
TEST(ReaddressTest, BackLinkOfTheOtherHalfOnlyForOptimisedIds) {
  OptimiserMessages messages;
  struct Case {
    const char* name;
    // 0xFFFFFFFF lies above the ids used here, so none of them counts as optimised.
    uint32_t optimisation_start;
    uint32_t far_id;  // the id of the link back, for a link of id 1000
    bool found;
  };
  const Case cases[] = {
      {"same id", 0xFFFFFFFFu, 1000, true},
      {"id + 1 of an optimised street", 1000, 1001, true},
      {"id + 1 of a plain street", 0xFFFFFFFFu, 1001, false},
      {"id + 1 below the optimisation start", 1002, 1001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ClearRecordedMessageBoxes();
    MemoryLevel level;
    // Only this side carries the restriction, so finding it at crossing 1 later proves that it was
    // passed on. The pair with id 7 matches in all cases and shows that its neighbour's failure or
    // flag does not spill over.
    level.Add(0, 0, {{1, 7}, {1, 1000, 100, 2, 1, true}});
    level.Add(1, 0, {{0, 7}, {0, c.far_id}});
    level.Finish();
    level.SetOptimisationStart(c.optimisation_start);
    const auto reorder = ToOldAddresses(level);
    const ReaddressResult result = Readdress(level, Lookup(reorder), nullptr, messages);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.Succeeded(), c.found);
    // The target is translated even in the cases where no back link is found.
    EXPECT_EQ(level.Crossing(0).links[1].target, level.Crossing(1).address);
    if (c.found) {
      EXPECT_EQ(level.Crossing(0).links[1].BackLink(), 1);
      EXPECT_EQ(level.Crossing(1).links[1].BackLink(), 1);
      // The restriction flag is shared with the back link.
      EXPECT_TRUE(level.Crossing(1).links[1].Restricted());
      EXPECT_TRUE(ErrorTexts().empty());
    } else {
      // Both links of the pair look for their partner, so one mismatch counts twice and gives two
      // boxes.
      EXPECT_EQ(result.back_street_missing, 2u);
      EXPECT_EQ(ErrorTexts(), std::vector<std::string>(2, "Cannot find back street"));
    }
    EXPECT_FALSE(level.Crossing(1).links[0].Restricted());
  }
}

TEST(ReaddressTest, UnmappedAndOverflowingTargetsAreCounted) {
  OptimiserMessages messages;
  platform::ClearRecordedMessageBoxes();
  MemoryLevel level;
  level.Add(0, 0, {{1, 7}});
  level.Add(1, 0, {{0, 7}});
  level.Finish();
  auto reorder = ToOldAddresses(level);
  reorder.erase(ElementId{101, 0});                    // crossing 0's link: not found
  reorder[ElementId{100, 0}] = ElementId{900, 0};      // crossing 1's link: beyond the end
  const ReaddressResult result = Readdress(level, Lookup(reorder), nullptr, messages);
  EXPECT_EQ(result.order_not_found, 1u);
  EXPECT_EQ(result.address_overflow, 1u);
  EXPECT_FALSE(result.Succeeded());
  const std::vector<std::string> texts = ErrorTexts();
  // Further errors may follow, so only the first two are fixed; they come in the order of the
  // crossings that hold the links.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Import error: order address not found");
  EXPECT_EQ(texts[1], "Import error: Address overflow");
}

// A manoeuvre block with one unit of `steps` steps in list A (forced) or B.
std::vector<uint32_t> OneUnitBlock(uint32_t steps, uint32_t step0, uint32_t step1, bool forced, uint32_t class_code) {
  const uint32_t unit_words = ManoeuvreItemWords(steps);
  // One header word comes before the unit. The steps from 2 on stay zero here, so other values
  // read later were written by the stage.
  std::vector<uint32_t> block(1 + unit_words, 0);
  // The header has the block's size in its low bits and the size of list A from bit 12 or of list
  // B from bit 16. A unit of 2 words gives 0x2002 when forced and 0x20002 when not.
  block[0] = unit_words | (forced ? unit_words << 12 : unit_words << 16);
  // The step count starts at bit 8 and the link indices of steps 0 and 1 at bits 12 and 16. Six
  // steps of class 3 from link 0 to link 1 make 0x10631.
  const uint32_t head = 1 | class_code << 4 | steps << 8 | step0 << 12;
  block[1] = head | (step1 & 0xF) << 16;
  return block;
}

// Step nibbles 1 .. steps-1 of the first unit of the crossing's list, read through the record reader's view.
std::vector<uint32_t> Steps(const LevelCrossing& crossing, bool forced) {
  std::vector<uint8_t> bytes(crossing.manoeuvre.size() * 4);
  // Splits each word low byte first, as the record view reads bytes: 0x00010631 becomes 31 06 01
  // 00.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(crossing.manoeuvre[i / 4] >> (8 * (i % 4)));
  const auto lists = LocateRuleLists(RuleHeader{crossing.manoeuvre[0]});
  ElementRecordView view;
  view.Attach(bytes.data() + (forced ? lists->a_offset : lists->b_offset), forced ? lists->a_words : lists->b_words);
  ManoeuvreItem item;
  std::vector<uint32_t> steps;
  if (!view.Next(item)) return steps;
  // Starts at 1 because step 0 is the link the manoeuvre comes from, which the tests set
  // themselves.
  for (uint32_t e = 1; e < item.ElementCount(); ++e) steps.push_back(item.ElementNibble(e));
  return steps;
}

// A road 0 - 1 - 2 - ... - 6 (street id 10 + i between i and i + 1) with a side street at every crossing after
// the first (id 50 + i), and the unit at crossing 1 starting from link 0 (id 10) and taking link 1 (id 11).
MemoryLevel RoadWithUnit(const std::vector<uint32_t>& block) {
  MemoryLevel level;
  const int n = 7;
  for (int i = 0; i < n; ++i) {
    std::vector<Link> links;
    // The order of these pushes fixes the link indices that the tests expect. Crossing 1 has no
    // side street, so there the road back is link 0 and the road on is link 1.
    if (i > 0) links.push_back({i - 1, static_cast<uint32_t>(10 + i - 1)});
    if (i > 1) links.push_back({n + i, static_cast<uint32_t>(50 + i)});  // side street before the road on
    if (i + 1 < n) links.push_back({i + 1, static_cast<uint32_t>(10 + i)});
    level.Add(static_cast<float>(i), 0, links, i == 1 ? block : std::vector<uint32_t>{});
  }
  for (int i = 0; i < n; ++i) {
    // Side crossing i must end up at index 7 + i, where the links above point. Positions 0 and 1
    // therefore get a crossing without links, or the later ones would move down by two.
    if (i > 1) level.Add(static_cast<float>(i), 1, {{i, static_cast<uint32_t>(50 + i)}});
    else level.Add(static_cast<float>(i), 1, {});
  }
  level.Finish();
  return level;
}

// The stage follows the street ids from crossing to crossing and stores the link index taken at
// each. For ids 10, 11, 12, 13 the unit leaves crossing 1 by link 1, then crossings 2 and 3 by
// link 2 each, giving 1, 2, 2. Id 99 does not exist, so its step becomes 15 and id 12 is looked
// for at crossing 2 again, where it is link 2.
TEST(ReaddressCompoundRulesTest, LaterStepsResolveToLinkIndices) {
  OptimiserMessages messages;
  struct Case {
    const char* name;
    bool forced;
    std::vector<uint32_t> ids;  // the manoeuvre's street ids, step 0 first
    std::vector<uint32_t> expected_steps;
  };
  // At crossing 2 and later the links are: back (0), side street (1), road on (2).
  const std::vector<Case> cases = {
      {"two steps get nothing beyond step 1", true, {10, 11}, {1}},
      {"three steps", true, {10, 11, 12}, {1, 2}},
      {"prohibited manoeuvre of four steps", false, {10, 11, 12, 13}, {1, 2, 2}},
      {"missing third street searched again at the same crossing", true, {10, 11, 99, 12}, {1, 15, 2}},
      {"turn into the side street", true, {10, 11, 52}, {1, 1}},
      {"six steps", true, {10, 11, 12, 13, 14, 15}, {1, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t steps = static_cast<uint32_t>(c.ids.size());
    MemoryLevel level = RoadWithUnit(OneUnitBlock(steps, 0, 1, c.forced, 3));
    int lookups = 0;
    const ManoeuvreLookup lookup = [&](bool forced, uint32_t id0, uint32_t id1, uint32_t class_code,
                                       uint32_t count) -> const std::vector<uint32_t>* {
      ++lookups;
      EXPECT_EQ(forced, c.forced);
      EXPECT_EQ(class_code, 3u);
      // The full id list is handed out only for the right first two ids and step count, so a
      // wrongly decoded unit ends in a null result and failing steps.
      return id0 == c.ids[0] && id1 == c.ids[1] && count == steps ? &c.ids : nullptr;
    };
    ASSERT_TRUE(ReaddressCompoundRules(level, lookup, nullptr, messages));
    EXPECT_EQ(Steps(level.Crossing(1), c.forced), c.expected_steps);
    // A unit of two steps is complete as stored, so the stage must not ask for its ids.
    EXPECT_EQ(lookups, steps == 2 ? 0 : 1);
    // Steps 0 and 1 and their back links are restricted; nothing else at the crossing.
    EXPECT_TRUE(level.Crossing(1).links[0].Restricted());
    EXPECT_TRUE(level.Crossing(1).links[1].Restricted());
    // Link 0 of crossing 0 is street 10 and link 0 of crossing 2 is street 11, the far sides of
    // steps 0 and 1.
    EXPECT_TRUE(level.Crossing(0).links[0].Restricted());
    EXPECT_TRUE(level.Crossing(2).links[0].Restricted());
    EXPECT_FALSE(level.Crossing(2).links[2].Restricted());
  }
}

TEST(ReaddressCompoundRulesTest, SixStepManoeuvreKeepsStepFiveInTheSecondWord) {
  OptimiserMessages messages;
  const std::vector<uint32_t> ids = {10, 11, 12, 13, 14, 15};
  MemoryLevel level = RoadWithUnit(OneUnitBlock(6, 0, 1, true, 0));
  ASSERT_TRUE(ReaddressCompoundRules(
      level, [&](bool, uint32_t, uint32_t, uint32_t, uint32_t) { return &ids; }, nullptr, messages));
  // Step 5 sits in the low nibble of the upper 16 bits of the unit's second word.
  EXPECT_EQ((level.Crossing(1).manoeuvre[2] >> 16) & 0xF, 2u);
}

TEST(ReaddressCompoundRulesTest, UnitNamingAMissingLinkFailsTheStage) {
  OptimiserMessages messages;
  platform::ClearRecordedMessageBoxes();
  // Crossing 1 has only links 0 and 1, so step 1 naming link 5 cannot be resolved. With two steps
  // no id lookup is needed, and null can be passed for it.
  MemoryLevel level = RoadWithUnit(OneUnitBlock(2, 0, 5, true, 0));
  EXPECT_FALSE(ReaddressCompoundRules(level, nullptr, nullptr, messages));
  EXPECT_EQ(messages.Count(OptimiserMessage::kCompoundRulesReaddressing), 1u);
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Error in compound rules readdressing"});
}

// The root splits the unit square at x = 0.5. With eight crossings on the left, pages 0 and 1
// belong to the left leaf and the empty right leaf gets page 2, just past the end. In the second
// case crossing 5 is the first on the right, and 5 / 4 puts it in page 1. In the third, the
// crossing at 0.9 comes first in the file, both leaves get page 0, and the later pages stay
// uncovered.
TEST(TreeLeavesTest, LeavesStartAtThePagesOfTheirFirstCrossings) {
  OptimiserMessages messages;
  struct Case {
    const char* name;
    std::vector<float> xs;  // crossings in file order, four 16-byte records per 64-byte page
    uint16_t left, right;
    bool covers;
  };
  const std::vector<Case> cases = {
      {"all crossings in the left leaf", {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f}, 0, 2, true},
      {"right leaf starts in page 1", {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.6f, 0.7f, 0.8f}, 0, 1, true},
      {"crossings out of cell order miss pages",
       {0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
       0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ClearRecordedMessageBoxes();
    MemoryLevel level(64);
    // One link from the crossing to itself gives the records equal size, which the count of four
    // per page depends on.
    for (size_t i = 0; i < c.xs.size(); ++i) level.Add(c.xs[i], 0.5f, {{static_cast<int>(i), 1}});
    level.Finish();
    SplitNode root;
    root.MakeChildren();
    EXPECT_EQ(FillTreeLeaves(level, root, TreeCell{0, 0, 1, 1}, nullptr, messages), c.covers);
    EXPECT_EQ(root.first->value, c.left);
    EXPECT_EQ(root.second->value, c.right);
    EXPECT_EQ(ErrorTexts().empty(), c.covers);
  }
}

TEST(TreeLeavesTest, InnerNodesSplitAlongXThenY) {
  OptimiserMessages messages;
  // Cells in preorder: x < 0.5 (y < 0.5, y >= 0.5), then x >= 0.5; one page per crossing.
  MemoryLevel level(20);
  level.Add(0.2f, 0.2f, {{0, 1}});
  level.Add(0.2f, 0.7f, {{1, 1}});
  level.Add(0.7f, 0.2f, {{2, 1}});
  level.Finish();
  SplitNode root;
  root.MakeChildren();
  root.first->MakeChildren();
  EXPECT_TRUE(FillTreeLeaves(level, root, TreeCell{0, 0, 1, 1}, nullptr, messages));
  EXPECT_EQ(root.first->first->value, 0);
  EXPECT_EQ(root.first->second->value, 1);
  EXPECT_EQ(root.second->value, 2);
}

}  // namespace

namespace {

TEST(TreeLeavesTest, TreeFileOfOneLeafLevelNamesThePagesOfTheFirstCrossings) {
  OptimiserMessages messages;
  MemoryLevel level(64);
  for (int i = 0; i < 8; ++i) level.Add(0.1f, 0.5f, {{i, 1}});
  level.Finish();
  SplitNode root;
  root.MakeChildren();
  ASSERT_TRUE(FillTreeLeaves(level, root, TreeCell{0, 0, 1, 1}, nullptr, messages));

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tree_table_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".tree");
  ASSERT_TRUE(WriteTreeTable(root, path.string()));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  // Three 16-bit values, low byte first, in preorder: 0xFFFF for the inner root, page 0 for the
  // left leaf and page 2 for the right one, since eight crossings fill pages 0 and 1.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));

  NetworkIndexTree tree;
  tree.Load(bytes.data(), bytes.size());
  ASSERT_TRUE(tree.IsLoaded());
  EXPECT_EQ(tree.LeafCount(), 2u);
  EXPECT_EQ(NetworkIndexTree::LeafPage(tree.Root().first), 0);
  EXPECT_EQ(NetworkIndexTree::LeafPage(tree.Root().second), 2);

  // A leaf without a value would read back as an inner node: nothing is taken for a written tree.
  SplitNode unfilled;
  unfilled.MakeChildren();
  EXPECT_FALSE(WriteTreeTable(unfilled, path.string()));
  // Removing a path that does not exist just returns false, so this works whether or not the
  // refused write left a file.
  std::filesystem::remove(path);
}

}  // namespace

#include "foundation/progress_consumer.h"

namespace {

TEST(ReaddressTest, CancelEndsTheStagesAtTheNextProgressReport) {
  OptimiserMessages messages;
  MemoryLevel level;
  // i ^ 1 pairs neighbours, so 6 and 7 point at each other, and i / 2 gives both the id 3. With
  // 400 crossings the pass is long enough to reach a second progress report.
  for (int i = 0; i < 400; ++i) level.Add(static_cast<float>(i), 0, {{i ^ 1, static_cast<uint32_t>(i / 2)}});
  level.Finish();
  const auto reorder = ToOldAddresses(level);
  RecordingProgress progress;
  progress.cancel_after_polls = 2;
  const ReaddressResult result = Readdress(level, Lookup(reorder), &progress, messages);
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(progress.polls, 2);
  EXPECT_EQ(progress.micro_info, "200");
  EXPECT_EQ(progress.step_text, "Readdressing");

  // Here the cancel is set from the start, and the stage returns false for it. That is the same
  // value as for a failure, so the empty message count below is what tells the two apart.
  RecordingProgress cancelled;
  cancelled.cancelled = true;
  EXPECT_FALSE(ReaddressCompoundRules(level, nullptr, &cancelled, messages));
  EXPECT_EQ(messages.Total(), 0u);
}

}  // namespace
