// Expanding compact (defragmented) pages into the record layout: node numbers, short link entries, the end header,
// and pages whose records do not fit once expanded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_record.h"
#include "routing/network/page_cache.h"
#include "routing/network/tests/support/page_test_support.h"

namespace {

using network_test::CompactPage;
using network_test::CompactSource;
using network_test::ExpandedPage;

// Builds one packed record with a link per target. Lengths and class words vary with the link
// index, so swapped or shifted entries show up in a comparison. Link ids start at 500 + 16 * node:
// node 1 gets 516, 517 and so on, distinct from its neighbours' ids for up to 16 links.
std::vector<uint8_t> Record(uint32_t node, std::vector<ElementId> targets, bool rich = false) {
  RecordParts parts;
  parts.node_number = node;
  for (size_t i = 0; i < targets.size(); ++i) {
    PackedNetworkRecord link;
    link.target = targets[i];
    link.length_word = static_cast<uint16_t>(0x8000 | (10 + i));
    link.class_word = static_cast<uint16_t>(0x0C82 | (i << 3));
    parts.links.push_back(link);
    parts.link_ids.push_back(static_cast<int32_t>(500 + node * 16 + i));
  }
  // A rich record also carries turns, a manoeuvre, a direction rule and an upper reference, so
  // that expansion has to carry more than plain links.
  if (rich) {
    parts.turns = {MakeTurnByte(0, 1), MakeTurnByte(1, 0), MakeTurnByte(1, 1)};
    parts.list_a = {ManoeuvreParts{2, {0, 1, 3, 2, 1, 0}}};
    parts.list_d = {LinkRuleEntry::Make(1, 3, 4, 12)};
    parts.upper = ElementId{9, 128};
  }
  return *BuildRecord(parts);
}

std::vector<uint8_t> Expand(const std::vector<uint8_t>& source, uint16_t page, bool* fitted = nullptr) {
  // The target has the size of the source page and is filled with 0xAB, so a byte that the
  // expansion leaves unwritten differs from the expected zeros or record bytes.
  std::vector<uint8_t> target(source.size(), 0xAB);
  const bool ok = ExpandCompactPage(source.data(), target.data(), static_cast<uint32_t>(source.size()), page);
  if (fitted != nullptr) *fitted = ok;
  return target;
}

TEST(CompactPageTest, ExpandsToTheRecordsItWasMadeFrom) {
  constexpr uint32_t kSize = 32768;
  constexpr uint16_t kPageNumber = 3;
  // The second record follows a 40-byte one, so its targets 3:0 and 3:32000 lie -40 and +31960
  // bytes from its start, both within a signed 16-bit offset. The later records are built with
  // node number 0, because their real numbers come from counting on from 100.
  const std::vector<CompactSource> records = {
      {Record(100, {{3, 64}, {2, 8}, {3, 200}}), false},
      {Record(0, {{3, 0}, {3, 32000}}, true), true},
      {Record(0, {{4, 0}}), false},
  };
  const auto compact = CompactPage(records, kSize, kPageNumber);
  const auto expected = ExpandedPage(records, kSize);
  ASSERT_TRUE(compact && expected);
  bool fitted = false;
  const std::vector<uint8_t> expanded = Expand(*compact, kPageNumber, &fitted);
  EXPECT_TRUE(fitted);
  // Compares the whole page, including the bytes behind the last record.
  EXPECT_TRUE(expanded == *expected);

  // Node numbers count on from the first record's.
  std::vector<uint32_t> nodes;
  // Walks record by record until no following offset is returned. The assertion inside the loop
  // stops the test before an absent layout is dereferenced.
  for (std::optional<uint32_t> at = 0; at;) {
    const auto layout = RecordInPage(expanded.data(), kSize, *at);
    ASSERT_TRUE(layout.has_value());
    nodes.push_back(layout->header.NodeNumber());
    at = FollowingRecordOffset(expanded.data(), kSize, *at, layout->size);
  }
  EXPECT_EQ(nodes, (std::vector<uint32_t>{100, 101, 102}));
}

TEST(CompactPageTest, ShortOffsetCountsFromTheRecordsExpandedPlace) {
  // The first record is 40 bytes, so the second is written at in-page offset 40; its offset -16 reaches 3:24.
  const std::vector<CompactSource> records = {
      {Record(1, {{0, 0}, {0, 0}, {0, 0}}), false},
      {Record(2, {{3, 24}}), true},
  };
  ASSERT_EQ(records[0].record.size(), 40u);
  const auto compact = CompactPage(records, 32768, 3);
  ASSERT_TRUE(compact.has_value());
  // The signed 16-bit offset is stored at byte 41 of the compact page. Added to the record's
  // expanded place it gives 40 - 16 = 24, the target's offset in page 3.
  EXPECT_EQ(LoadI16(compact->data() + 41), -16) << "the stored form is what the case describes";
  const std::vector<uint8_t> expanded = Expand(*compact, 3);
  const auto layout = RecordInPage(expanded.data(), 32768, 40);
  ASSERT_TRUE(layout.has_value());
  EXPECT_TRUE(layout->header.HasCompactEntries()) << "the flag stays; nothing in the expanded form reads it";
  EXPECT_EQ(NetworkRecord(expanded.data() + 40, *layout).LinkAt(0).target, (ElementId{3, 24}));

  // An offset reaching before the file's start names no record.
  std::vector<uint8_t> before = *compact;
  // 40 - 200 is -160, which lies before the file only when the page is expanded as page 0; as page
  // 3 it would still have three pages in front of it. That is why the next line passes 0 as the
  // page number.
  StoreU16(before.data() + 41, static_cast<uint16_t>(-200));
  const std::vector<uint8_t> cut = Expand(std::vector<uint8_t>(before.begin(), before.end()), 0);
  EXPECT_TRUE(NetworkRecord(cut.data() + 40, *RecordInPage(cut.data(), 32768, 40)).LinkAt(0).target.IsNone());
}

TEST(CompactPageTest, EndHeaderOnlyWhenFourBytesRemain) {
  const std::vector<CompactSource> records = {{Record(7, {{0, 16}}), false}, {Record(0, {{0, 0}}), true}};
  // Both records expand to 16 bytes, 32 together, so a 36-byte page leaves exactly four bytes and
  // a 35-byte page only three.
  for (const auto& [page_size, end_header] : std::vector<std::pair<uint32_t, bool>>{{36, true}, {35, false}}) {
    const auto compact = CompactPage(records, page_size, 0);
    ASSERT_TRUE(compact.has_value());
    bool fitted = false;
    const std::vector<uint8_t> expanded = Expand(*compact, 0, &fitted);
    EXPECT_TRUE(fitted) << page_size;
    const std::vector<uint8_t> tail(expanded.begin() + 32, expanded.end());
    if (end_header) {
      EXPECT_EQ(tail, (std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0x00}));
    } else {
      // Expand() filled the target with 0xAB, so these zeros were written by the expansion itself.
      EXPECT_EQ(tail, (std::vector<uint8_t>{0, 0, 0}));
    }
  }
}

TEST(CompactPageTest, RecordsThatDoNotFitReadAsAnEmptyPageReportedOnce) {
  // Five one-link records with short entries: 59 bytes compact, 80 expanded, in 64-byte pages.
  std::vector<CompactSource> records;
  for (uint32_t i = 0; i < 5; ++i) records.push_back({Record(i, {{0, 0}}), true});
  const auto compact = CompactPage(records, 64, 0);
  ASSERT_TRUE(compact.has_value());
  // Starts as true so that the check below proves the call reported the failure.
  bool fitted = true;
  const std::vector<uint8_t> expanded = Expand(*compact, 0, &fitted);
  EXPECT_FALSE(fitted);
  // Four of the records would fill the 64 bytes exactly, yet none is kept: a page that does not
  // fit is cleared as a whole instead of being cut after the last fitting record.
  EXPECT_TRUE(std::all_of(expanded.begin(), expanded.end(), [](uint8_t b) { return b == 0; }));

  // Through a converting cache: every read of such a page is empty, and the failure is reported once.
  platform::testing::TempFolder folder("compact_page_test");
  const std::string path = folder.Path() + "/level.map";
  std::vector<uint8_t> file = *compact;
  // The same page twice gives the file two pages that both fail to fit.
  file.insert(file.end(), compact->begin(), compact->end());
  network_test::WriteBytes(path, file);
  // Drops earlier messages, so the count at the end covers only what the cache reports.
  platform::ClearDebugLog();
  NetworkPageCache cache(64, true);
  cache.Attach(network_test::OpenNetworkFile(path, 0));
  // Page 1 is a second failing page and the last 0 asks for the first one again; neither may add
  // another report.
  for (const uint16_t page : {0, 1, 0}) {
    // A page that does not fit still yields a node. The failure shows only in its data, which
    // holds no record at offset 0.
    const PageNode* node = cache.GetPage(page);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(RecordInPage(node->Data(), 64, 0).has_value()) << page;
  }
  const auto log = platform::DebugLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("do not fit") != std::string::npos; }),
            1);
}

TEST(CompactPageTest, ACorruptFirstRecordGivesAnEmptyPage) {
  // A header that claims 15 links with every block: far more than the 64-byte page.
  std::vector<uint8_t> page(64, 0);
  // At 12 bytes per expanded link entry, 15 links alone need 180 bytes. The claim therefore has to
  // be rejected from the header, before entries are read beyond the 64-byte source or written
  // beyond the target.
  StoreU32(page.data(), 0xFF000001u);
  bool fitted = true;
  const std::vector<uint8_t> expanded = Expand(page, 0, &fitted);
  EXPECT_FALSE(fitted);
  EXPECT_TRUE(std::all_of(expanded.begin(), expanded.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
