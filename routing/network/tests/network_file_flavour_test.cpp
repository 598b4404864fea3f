// The three kinds of network file in both builds: opening with and without a separated part, files too short
// for their description, the page budgets of the paged kind, the record walk, separated records and crossing
// positions from source geometry.
#include "routing/network/network_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/testing/file_bytes.h"
#include "routing/network/page_cache.h"
#include "routing/network/tests/support/files_engine_link.h"
#include "routing/network/tests/support/files_level.h"

namespace {

using network_test::FileLength;
using network_test::TableLinkHandle;
using network_test::TestLink;
using network_test::TestRecord;
using network_test::ToNetworkPath;
using network_test::TruncateFile;
using network_test::WriteLevel;
using network_test::WrittenLevel;

// The cache counts and budgets are checked on the paged kind alone. Most other tests loop over
// kAllKinds, because the three kinds must give the same answers for the same level.
enum class Kind { kPaged, kWhole, kMapped };
constexpr Kind kAllKinds[] = {Kind::kPaged, Kind::kWhole, Kind::kMapped};

const char* KindName(Kind kind) {
  return kind == Kind::kPaged ? "paged" : kind == Kind::kWhole ? "whole" : "mapped";
}

// NetworkFile itself is the paged kind and the base of the other two, so kPaged leaves the switch
// and shares the final return. That return also gives the function a result for a value that
// matches no case.
std::unique_ptr<NetworkFile> MakeFile(Kind kind, const EngineLinkPtr& link) {
  switch (kind) {
    case Kind::kWhole:
      return std::make_unique<WholeNetworkFile>(link);
    case Kind::kMapped:
      return std::make_unique<MappedNetworkFile>(link);
    case Kind::kPaged:
      break;
  }
  return std::make_unique<NetworkFile>(link);
}

// The end position and the crossing count describe the level to the reader, so they must match
// what WriteLevel was given. Index loading is off by default; the index test sets no_index for
// each of its cases.
NetworkLevelSetup ReadSetup(const WrittenLevel& level, uint32_t page_size, bool separated = false,
                          uint32_t crossings = 0) {
  NetworkLevelSetup setup;
  setup.name = ToNetworkPath(level.name);
  setup.page_size = page_size;
  setup.end = level.end;
  setup.separated = separated;
  setup.crossings = crossings;
  setup.no_index = true;
  return setup;
}

// Two crossings joined by one link each way: node 0 at {0, 0}, node 1 after it.
std::vector<TestRecord> LinkPair(int32_t id = 10) {
  // The empty third member leaves the record's place to WriteLevel. Tests that need a record on a
  // given page overwrite `at` afterwards. Both directions carry the same link id, so one geometry
  // entry under that id serves either end.
  return {TestRecord{0, {TestLink{1, id, 0}}, {}}, TestRecord{1, {TestLink{0, id, 0}}, {}}};
}

// GoogleTest builds a new fixture for each test, so m_folder is constructed anew each time. A
// fatal failure in SetUp skips the test body, so no test writes below an empty path.
class NetworkFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }

  platform::testing::TempFolder m_folder{"network_file_test"};
};

// Runs every kind through the states of the separated part. A part that is missing or too short is
// tolerated only when an engine link is given and reports itself available; otherwise Open must
// fail.
TEST_F(NetworkFileTest, SeparatedPartPresentMissingOrShort) {
  constexpr uint32_t kPageSize = 64;
  constexpr uint32_t kCrossings = 12;  // 5 records per page: pages 0 to 2
  const WrittenLevel level = WriteLevel(PathOf("0.map"), kPageSize, LinkPair(), true, kCrossings);
  const std::string sep = level.separated_name;
  const std::string kept = PathOf("kept.sep");
  // The loop below deletes and truncates the separated file, so an intact copy is kept to restore
  // it from.
  std::filesystem::copy_file(sep, kept);

  // The traces print these enumerators as numbers, so in a failure message part 0 is present, 1
  // missing and 2 short. Reordering them changes what the message means.
  enum class Part { kPresent, kMissing, kShort };
  enum class Engine { kNone, kUnavailable, kAvailable };
  struct Case {
    Part part;
    Engine engine;
    bool opens;
  };
  // kNone passes a null link and kUnavailable a real link that reports false. Both must refuse a
  // missing part, so having a link is not enough by itself.
  const Case cases[] = {
      {Part::kPresent, Engine::kNone, true},     {Part::kMissing, Engine::kNone, false},
      {Part::kMissing, Engine::kUnavailable, false}, {Part::kMissing, Engine::kAvailable, true},
      {Part::kShort, Engine::kNone, false},      {Part::kShort, Engine::kAvailable, true},
  };
  for (const Kind kind : kAllKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + " part " + std::to_string(static_cast<int>(c.part)) + " engine " +
                   std::to_string(static_cast<int>(c.engine)));
      // copy_file without options fails if the target exists, so the file of the previous case has
      // to go first. Removing a file that is already absent is no error, which covers the case
      // after a missing part.
      std::filesystem::remove(sep);
      if (c.part != Part::kMissing) std::filesystem::copy_file(kept, sep);
      // One record short of what 12 crossings need.
      if (c.part == Part::kShort) TruncateFile(sep, SeparatedPartBytes(kCrossings, kPageSize) - 1);
      // Declared before the file so that it is destroyed after it; the link stays alive for as
      // long as the file may use it.
      TableLinkHandle handle;
      handle.link->available = c.engine == Engine::kAvailable;
      std::unique_ptr<NetworkFile> file = MakeFile(kind, c.engine == Engine::kNone ? EngineLinkPtr() : handle.ptr);
      ASSERT_EQ(file->Open(ReadSetup(level, kPageSize, true, kCrossings)), c.opens);
      if (!c.opens) continue;
      // A part that is too short counts as missing too: none of it is used, not even the records
      // that are still complete.
      EXPECT_EQ(file->IsSeparatedMissing(), c.part != Part::kPresent);
      if (c.part == Part::kPresent) {
        // The written values are 1000 plus the record's index, so a wrong index shows up directly
        // in the value.
        EXPECT_EQ(file->SeparatedValue(0), 1000);
        EXPECT_EQ(file->SeparatedValue(11), 1011);
        // The reference's top byte is not part of the node number.
        EXPECT_EQ(file->SeparatedValue(0x07000005), 1005);
        // Index 12 is the first one past the crossing count. It would still fall on page 2, which
        // has slots for 10 to 14, so page arithmetic alone would not turn it away.
        EXPECT_EQ(file->SeparatedValue(12), -1);
      } else {
        EXPECT_EQ(file->SeparatedRecord(0), nullptr);
        EXPECT_EQ(file->SeparatedValue(0), -1);
      }
      // The main part must stay readable whatever state the separated part is in.
      EXPECT_NE(file->RecordAddress(level.ids[1]), nullptr);
    }
  }
}

TEST_F(NetworkFileTest, MainFileShorterThanItsPagesIsRefused) {
  constexpr uint32_t kPageSize = 64;
  // Records on pages 0 and 2: the level has three pages.
  std::vector<TestRecord> records = LinkPair();
  // Moves the second record to page 2, leaving page 1 without a record. The level end is the
  // position of this last record, so the pages needed are the end's page plus one, here three.
  records[1].at = ElementId{2, 8};
  const WrittenLevel level = WriteLevel(PathOf("short.map"), kPageSize, records);
  ASSERT_EQ(level.end, (ElementId{2, 8}));
  ASSERT_GE(FileLength(level.name), 3 * kPageSize);
  // The lengths must go downwards because the same file is cut in place: 192 bytes is exactly
  // three pages, 191 lacks one byte, and 64 leaves a single page. Only the first may open.
  for (const uint64_t length : {uint64_t{3 * kPageSize}, uint64_t{3 * kPageSize - 1}, uint64_t{kPageSize}}) {
    TruncateFile(level.name, length);
    for (const Kind kind : kAllKinds) {
      SCOPED_TRACE(std::string(KindName(kind)) + " length " + std::to_string(length));
      std::unique_ptr<NetworkFile> file = MakeFile(kind, EngineLinkPtr());
      EXPECT_EQ(file->Open(ReadSetup(level, kPageSize)), length == 3 * kPageSize);
    }
  }
}

// The level has one page of 64 bytes, so offset 63 is the last that has an address, and offset 64,
// page 1 and the None id give null. Offset 63 starts no record: RecordAddress checks the bounds,
// not whether a record begins there. With this setup no kind hands out a writable address.
TEST_F(NetworkFileTest, WholeAndMappedKindsNameNoByteOutsideTheLevel) {
  constexpr uint32_t kPageSize = 64;
  const WrittenLevel level = WriteLevel(PathOf("bounds.map"), kPageSize, LinkPair());
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    std::unique_ptr<NetworkFile> file = MakeFile(kind, EngineLinkPtr());
    ASSERT_TRUE(file->Open(ReadSetup(level, kPageSize)));
    EXPECT_NE(file->RecordAddress(ElementId{0, kPageSize - 1}), nullptr);
    EXPECT_EQ(file->RecordAddress(ElementId{0, kPageSize}), nullptr);
    EXPECT_EQ(file->RecordAddress(ElementId{1, 0}), nullptr);
    EXPECT_EQ(file->RecordAddress(ElementId::None()), nullptr);
    EXPECT_EQ(file->WritableRecordAddress(ElementId{0, 0}), nullptr);
  }
}

TEST_F(NetworkFileTest, CacheBudgetsSplitTwoThirdsToTheMainPart) {
  struct Case {
    bool separated;
    uint32_t page_size;
    uint32_t kilobytes;
    uint32_t main_pages;
    uint32_t separated_pages;
  };
  // Shares are turned into whole pages by rounding down, but a nonzero budget gives at least one
  // page: 341 KB over 8 KB pages is 42.6, so 42. Without a separated part the main part gets
  // everything, 512 / 8 = 64 pages.
  const Case cases[] = {
      {true, 32768, 1536, 32, 16},  // 1024 KB and 512 KB
      {true, 8192, 512, 42, 21},    // 341 KB and 171 KB
      {true, 8192, 1, 1, 1},        // each share rounds up to one page
      {true, 8192, 0, 0, 0},
      {false, 8192, 512, 64, 0},    // no separated cache
      {false, 32768, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page_size) + " " + std::to_string(c.kilobytes) + (c.separated ? " sep" : ""));
    // Cases that differ only in kilobytes write the same name again. The NetworkFile is local to
    // the loop body, so the previous one is gone before the file is rewritten.
    const std::string name = PathOf("budget" + std::to_string(c.page_size) + (c.separated ? "s" : "") + ".map");
    const WrittenLevel level = WriteLevel(name, c.page_size, LinkPair(), c.separated, c.separated ? 4 : 0);
    NetworkFile file{EngineLinkPtr()};
    ASSERT_TRUE(file.Open(ReadSetup(level, c.page_size, c.separated, c.separated ? 4 : 0)));
    // Set after Open because the page counts depend on the page size and on whether there is a
    // separated part, and both arrive with the setup.
    file.SetCacheSize(c.kilobytes);
    EXPECT_EQ(file.MainPageBudget(), c.main_pages);
    EXPECT_EQ(file.SeparatedPageBudget(), c.separated_pages);
  }
}

TEST_F(NetworkFileTest, ZeroBudgetEvictsEveryPage) {
  constexpr uint32_t kPageSize = 64;
  std::vector<TestRecord> records = LinkPair();
  // Stretches the level over pages 0 to 3. Pages 1 and 2 hold no record but can still be addressed
  // and cached.
  records[1].at = ElementId{3, 0};
  const WrittenLevel level = WriteLevel(PathOf("evict.map"), kPageSize, records, true, 20);
  NetworkFile file{EngineLinkPtr()};
  ASSERT_TRUE(file.Open(ReadSetup(level, kPageSize, true, 20)));
  // Two thirds of 1536 KB is far more than four pages of 64 bytes, so nothing is evicted before
  // the counts are taken.
  file.SetCacheSize(1536);
  for (uint16_t page = 0; page <= 3; ++page) ASSERT_NE(file.RecordAddress(ElementId{page, 0}), nullptr);
  // Five records fit a page, so index 19 lies on page 3 of the separated part. Only that page is
  // loaded, hence a count of 1 out of four pages.
  ASSERT_EQ(file.SeparatedValue(19), 1019);
  EXPECT_EQ(file.MainPageCount(), 4u);
  EXPECT_EQ(file.SeparatedPageCount(), 1u);
  // Lowering the budget must evict at once; no further read takes place before the counts are
  // checked.
  file.SetCacheSize(0);
  EXPECT_EQ(file.MainPageCount(), 0u);
  EXPECT_EQ(file.SeparatedPageCount(), 0u);
}

// Walks three records on page 0 and then either stays on the page or goes to the start of page 1.
// What decides is the room left behind the third record, which ends at offset 48, and the header
// word found there.
TEST_F(NetworkFileTest, NextRecordNeverLeavesItsPage) {
  // One-link records take 16 bytes. On 52-byte pages the third record of page 0 ends 4 bytes before the page end:
  // no header fits after it, whatever the bytes there say.
  struct Case {
    uint32_t page_size;
    uint32_t poke_offset;  // a nonzero header word planted after the third record; 0 for none
    ElementId after_third;
  };
  // The 52 and 68 byte cases plant the same header at offset 48 and differ only in the room behind
  // it, 4 bytes against 20. Stopping in the first and continuing in the second shows that the room
  // is checked as well as the word.
  const Case cases[] = {
      {52, 48, ElementId{1, 0}},
      {64, 0, ElementId{1, 0}},   // a zero header ends the page
      {68, 48, ElementId{0, 48}}, // room for a header, and it has links: the walk stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page_size);
    std::vector<TestRecord> records = {
        TestRecord{0, {TestLink{1, 1, 0}}, ElementId{0, 0}},
        TestRecord{1, {TestLink{0, 1, 0}}, ElementId{0, 16}},
        TestRecord{2, {TestLink{3, 2, 0}}, ElementId{0, 32}},
        TestRecord{3, {TestLink{2, 2, 0}}, ElementId{1, 0}},
    };
    const std::string name = PathOf("walk" + std::to_string(c.page_size) + ".map");
    const WrittenLevel level = WriteLevel(name, c.page_size, records);
    if (c.poke_offset != 0) {
      // The header is patched into the finished file because it belongs to no record that
      // WriteLevel was given. Offset 48 lies on page 0 for both page sizes that use it.
      std::vector<uint8_t> bytes = platform::testing::ReadFileByteVector(name);
      StoreU32(bytes.data() + c.poke_offset, RecordHeader::Make(9, 1, 0).word);
      platform::testing::WriteFileBytes(name, std::span<const uint8_t>(bytes));
    }
    for (const Kind kind : kAllKinds) {
      SCOPED_TRACE(KindName(kind));
      std::unique_ptr<NetworkFile> file = MakeFile(kind, EngineLinkPtr());
      ASSERT_TRUE(file->Open(ReadSetup(level, c.page_size)));
      file->SetCacheSize(64);
      ElementId id{0, 0};
      // NextRecord moves the id it is given on to the next record and returns that record's
      // address, so the calls below continue from where the previous one stopped.
      EXPECT_NE(file->NextRecord(id), nullptr);
      EXPECT_EQ(id, (ElementId{0, 16}));
      file->NextRecord(id);
      EXPECT_EQ(id, (ElementId{0, 32}));
      file->NextRecord(id);
      EXPECT_EQ(id, c.after_third);
      // The step from a record whose address and checked size the caller holds (an element) goes the same way.
      ElementId held{0, 0};
      for (const ElementId expected : {ElementId{0, 16}, ElementId{0, 32}, c.after_third}) {
        const uint8_t* record = file->Address(held);
        ASSERT_EQ(record, file->RecordAddress(held));
        ASSERT_NE(record, nullptr);
        // The layout is limited to the bytes from the record to its page end, for example 64 - 32
        // = 32 for the third record. A record that would cross the page gives no layout.
        const std::optional<RecordLayout> layout = ComputeRecordLayout(record, c.page_size - held.offset);
        ASSERT_TRUE(layout);
        const uint8_t* next = file->NextRecord(held, record, layout->size);
        // held has already been moved on here, so this compares the returned pointer with a fresh
        // lookup of the new position.
        EXPECT_EQ(next, file->RecordAddress(held));
        EXPECT_EQ(held, expected);
      }
    }
  }
}

// A size claimed by a damaged header must not be used to step forward, as it would land outside
// the page. The walk gives up the rest of page 0 and goes on at the first record of page 1.
TEST_F(NetworkFileTest, RecordCutByThePageEndEndsThePageWalk) {
  constexpr uint32_t kPageSize = 64;
  const WrittenLevel level = WriteLevel(PathOf("cut.map"), kPageSize,
                                        {TestRecord{0, {TestLink{1, 1, 0}}, ElementId{0, 0}},
                                         TestRecord{1, {TestLink{0, 1, 0}}, ElementId{1, 0}}});
  std::vector<uint8_t> bytes = platform::testing::ReadFileByteVector(level.name);
  // Fuzz-style damage: the first record claims 15 links, which would run 180 bytes past its page.
  StoreU32(bytes.data(), RecordHeader::Make(0, 15, 0).word);
  platform::testing::WriteFileBytes(level.name, std::span<const uint8_t>(bytes));
  WholeNetworkFile file{EngineLinkPtr()};
  ASSERT_TRUE(file.Open(ReadSetup(level, kPageSize)));
  ElementId id{0, 0};
  file.NextRecord(id);
  EXPECT_EQ(id, (ElementId{1, 0}));
}

TEST_F(NetworkFileTest, SeparatedRecordsFillWholePagesOnly) {
  // 2730 records of 12 bytes fit a 32768-byte page; the last 8 bytes stay empty.
  EXPECT_EQ(SeparatedRecordsPerPage(32768), 2730u);
  // Positions skip the unused tail of a page: record 2729 starts at 32748 and ends at 32760, and
  // record 2730 starts at 32768, not 32760. The byte count ends with the last record and is not
  // rounded up to a full page.
  EXPECT_EQ(SeparatedRecordPosition(2729, 32768), 2729u * 12);
  EXPECT_EQ(SeparatedRecordPosition(2730, 32768), 32768u);
  EXPECT_EQ(SeparatedPartBytes(2731, 32768), 32768u + 12);

  const WrittenLevel level = WriteLevel(PathOf("big.map"), 32768, LinkPair(), true, 2732);
  // Reads the raw file so that the writer's layout is checked apart from the reader; if both used
  // the same wrong position, the lookups below would still agree. The value is the word at byte 8
  // of its record.
  const std::vector<uint8_t> stored = platform::testing::ReadFileByteVector(level.separated_name);
  ASSERT_GE(stored.size(), 32768u + 12);
  EXPECT_EQ(LoadU32(stored.data() + 32768 + 8), 3730u);
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    std::unique_ptr<NetworkFile> file = MakeFile(kind, EngineLinkPtr());
    ASSERT_TRUE(file->Open(ReadSetup(level, 32768, true, 2732)));
    file->SetCacheSize(1536);
    // These indexes straddle the page boundary: 2729 is the last slot of the first page and 2730
    // the first of the second. 2732 equals the crossing count and is therefore out of range.
    EXPECT_EQ(file->SeparatedValue(2729), 3729);
    EXPECT_EQ(file->SeparatedValue(2730), 3730);
    EXPECT_EQ(file->SeparatedValue(2731), 3731);
    EXPECT_EQ(file->SeparatedValue(2732), -1);
  }
}

// A link's geometry has two ends, and a second link tells which one is the node. With two own
// links it is the end they share. With one link the neighbour's other link marks the neighbour's
// end, so the node is at the opposite one: 30 runs {7,7} to {8,8}, 31 starts at {8,8}, so F is at
// {7,7}.
TEST_F(NetworkFileTest, NodePositionFromSourceGeometry) {
  // A: one link to B, which has only the link back. C: two own links. F: one link to G, which goes on to H.
  // J: one link whose geometry has a single point.
  const std::vector<TestRecord> records = {
      TestRecord{0, {TestLink{1, 10, 0}}, {}},                    // A
      TestRecord{1, {TestLink{0, 10, 0}}, {}},                    // B
      TestRecord{2, {TestLink{3, 20, 0}, TestLink{4, 21, 0}}, {}},  // C
      TestRecord{3, {TestLink{2, 20, 0}}, {}},                    // D
      TestRecord{4, {TestLink{2, 21, 1}}, {}},                    // E
      TestRecord{5, {TestLink{6, 30, 0}}, {}},                    // F
      TestRecord{6, {TestLink{5, 30, 0}, TestLink{7, 31, 0}}, {}},  // G
      TestRecord{7, {TestLink{6, 31, 1}}, {}},                    // H
      TestRecord{8, {TestLink{1, 40, 0}}, {}},                    // J
  };
  const WrittenLevel level = WriteLevel(PathOf("pos.map"), 256, records);
  using Points = EnginePoints;
  // The record number indexes both records and level.ids, and geometries are keyed by link id.
  // FLT_MAX in both coordinates means that no position was found.
  struct Case {
    const char* what;
    size_t record;
    std::map<int32_t, Points> geometries;
    GeoPoint expected;
  };
  // A missing second geometry is treated differently by link count: with two own links the
  // position is given up, with one link the first point of its geometry is taken.
  const Case cases[] = {
      {"single link, neighbour has no other link", 0, {{10, {{1, 1}, {2, 2}}}}, {1, 1}},
      {"own second link, shared first points", 2, {{20, {{5, 5}, {6, 6}}}, {21, {{5, 5}, {4, 4}}}}, {5, 5}},
      {"own second link, shared last points", 2, {{20, {{6, 6}, {5, 5}}}, {21, {{4, 4}, {5, 5}}}}, {5, 5}},
      {"neighbour's link, P drawn away", 5, {{30, {{7, 7}, {8, 8}}}, {31, {{8, 8}, {9, 9}}}}, {7, 7}},
      {"neighbour's link, P drawn towards", 5, {{30, {{8, 8}, {7, 7}}}, {31, {{8, 8}, {9, 9}}}}, {7, 7}},
      {"second geometry missing, two links", 2, {{20, {{5, 5}, {6, 6}}}}, {FLT_MAX, FLT_MAX}},
      {"second geometry missing, one link", 5, {{30, {{7, 7}, {8, 8}}}}, {7, 7}},
      {"single-point geometry", 8, {{40, {{3, 3}}}}, {FLT_MAX, FLT_MAX}},
      {"no geometry", 0, {}, {FLT_MAX, FLT_MAX}},
  };
  for (const Kind kind : kAllKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      TableLinkHandle handle;
      handle.link->geometries = c.geometries;
      std::unique_ptr<NetworkFile> file = MakeFile(kind, handle.ptr);
      ASSERT_TRUE(file->Open(ReadSetup(level, 256)));
      file->SetCacheSize(1);
      const GeoPoint at = file->Position(level.ids[c.record]);
      // Exact comparison works because the expected position is one of the geometry's own points,
      // taken over without arithmetic.
      EXPECT_EQ(at.x, c.expected.x);
      EXPECT_EQ(at.y, c.expected.y);
    }
  }
}

TEST_F(NetworkFileTest, PositionsWithoutEngineOrFromTheStream) {
  const WrittenLevel level = WriteLevel(PathOf("stream.map"), 256, LinkPair());
  TableLinkHandle handle;
  // Link 10 has a geometry here, so the FLT_MAX below comes from the link being unavailable and
  // not from a lookup that found nothing.
  handle.link->geometries[10] = {{1, 1}, {2, 2}};
  handle.link->available = false;
  WholeNetworkFile file{handle.ptr};
  ASSERT_TRUE(file.Open(ReadSetup(level, 256)));
  EXPECT_EQ(file.Position(level.ids[0]).x, FLT_MAX);

  // The optimiser's positions: 8 bytes per node number.
  const std::string positions = PathOf("coords.bin");
  std::vector<uint8_t> bytes(16);
  // Node 1 starts at byte 1 * 8, with x at 8 and y at 12. Both values are exact in binary floating
  // point, so they can be compared for equality after the round trip.
  StoreF32(bytes.data() + 8, 8.5f);
  StoreF32(bytes.data() + 12, 49.25f);
  platform::testing::WriteFileBytes(positions, std::span<const uint8_t>(bytes));
  BasicStdioFileBackend<NetworkChar> stream;
  ASSERT_TRUE(stream.Open(ToNetworkPath(positions).c_str(), 0));
  // The stream is a local object that the test keeps owning, and it has to be open while positions
  // are read from it.
  file.AttachPositionsStream(&stream);
  const GeoPoint second = file.Position(level.ids[1]);
  EXPECT_EQ(second.x, 8.5f);
  EXPECT_EQ(second.y, 49.25f);
  // The engine was asked for no geometry at all, neither while unavailable nor once the stream
  // supplied the position.
  EXPECT_TRUE(handle.link->asked.empty());
}

TEST_F(NetworkFileTest, IndexTreeLoadedWhenPresentAndUsable) {
  const WrittenLevel level = WriteLevel(PathOf("indexed.map"), 64, LinkPair());
  const std::vector<uint8_t> tree = {0xFF, 0xFF, 0x05, 0x00, 0x09, 0x00};
  platform::testing::WriteFileBytes(PathOf("good.tree"), std::span<const uint8_t>(tree));
  const std::vector<uint8_t> bad = {0x01, 0x00, 0x05, 0x00, 0x09, 0x00};
  platform::testing::WriteFileBytes(PathOf("bad.tree"), std::span<const uint8_t>(bad));
  struct Case {
    const char* index;
    bool no_index;
    bool loaded;
  };
  // The order matters: the usable tree is loaded first, so the cases after it also prove that
  // reopening drops it. Every case must open, since an index that is unusable, absent or switched
  // off does not make the level fail.
  const Case cases[] = {
      {"good.tree", false, true},
      {"good.tree", true, false},
      {"bad.tree", false, false},     // no tree: the level is scanned whole
      {"absent.tree", false, false},  // a missing index is not a failure
  };
  for (const Kind kind : kAllKinds) {
    // Created outside the case loop on purpose; a new object per case could not show a tree left
    // over from an earlier opening.
    std::unique_ptr<NetworkFile> file = MakeFile(kind, EngineLinkPtr());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + " " + c.index + (c.no_index ? " no-index" : ""));
      NetworkLevelSetup setup = ReadSetup(level, 64);
      setup.index_name = ToNetworkPath(PathOf(c.index));
      setup.no_index = c.no_index;
      // The same object reopened: a tree of an earlier opening never stays.
      ASSERT_TRUE(file->Open(setup));
      EXPECT_EQ(file->IndexTree() != nullptr, c.loaded);
    }
  }
}

// Open checks the length once, so a file that shrinks later is noticed only when a page is read.
// The two builds report that differently: one logs it and carries on, the other throws.
TEST_F(NetworkFileTest, LevelFileCutShortUnderAnOpenPagedLevel) {
  constexpr uint32_t kPageSize = 64;
  std::vector<TestRecord> records = LinkPair();
  records[1].at = ElementId{2, 0};
  const WrittenLevel level = WriteLevel(PathOf("cut_short.map"), kPageSize, records);
  NetworkFile file{EngineLinkPtr()};
  ASSERT_TRUE(file.Open(ReadSetup(level, kPageSize)));
  file.SetCacheSize(1);
  ASSERT_NE(file.RecordAddress(level.ids[0]), nullptr);
  // Leaves 96 bytes, one and a half pages. Page 2 starts at byte 128, past the new end, and has
  // not been read yet, so it cannot come from the cache.
  std::filesystem::resize_file(level.name, kPageSize + kPageSize / 2);

  platform::ScopedFakeClock clock(1000);
  // The fake clock moves on by itself, so code that waits for time to pass is not stuck on a
  // standing clock.
  clock->SetAutoAdvance(true);
  // Both records are emptied so that the checks below count only what the failing read produces.
  platform::ClearDebugLog();
  platform::ClearRecordedMessageBoxes();
  // This is not a template, so both branches must compile in either build, although only one of
  // them runs.
  if constexpr (kHandheldNetwork) {
    const uint8_t* record = file.RecordAddress(level.ids[1]);
    // Either outcome is accepted: no address at all, or an address whose bytes do not form a
    // record within the page.
    EXPECT_TRUE(record == nullptr || !ComputeRecordLayout(record, kPageSize)) << "no record where the file ended";
    const std::vector<std::string> log = platform::DebugLog();
    // Exactly one line is expected, so a failed read must not repeat its message.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("Reading data failed") != line.npos; }),
              1);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
  } else {
    EXPECT_THROW(file.RecordAddress(level.ids[1]), KWAException);
  }
}

}  // namespace
