// Tests of the object queries over levels written in the test: an index from the map compiler's writer and an
// object file of 8192-byte blocks of encoded records. Rectangle queries against a brute-force scan, the object test
// inside overlapping branches, position cursors, area and postal-code tests through fake lookups, region and
// clipped queries against ClipRegion::Intersects.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/clipped_object_query.h"
#include "BasicComp/RetrievalEngine/Code/object_box_table.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/result_set_iterator.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "desktop/compiler/batch_rect_index.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

constexpr IntRect kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

struct TestObject {
  char letter = 't';
  std::vector<IntPoint> points;
  IntRect Bounds() const {
    IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& p : points) rid::Widen(box, IntRect{p.x, p.y, p.x, p.y});
    return box;
  }
};

// A level on disk: "<folder>/level.rid" and "<folder>/level.dat"; object i has object word i.
class Level {
 public:
  explicit Level(const std::vector<TestObject>& objects) : m_objects(objects) {
    // Segments take the letter that reproduces their ends.
    for (TestObject& object : m_objects) {
      if (object.letter >= 'l' && object.letter <= 'o') object.letter = SegmentLetter(object.points[0], object.points[1]);
    }
    for (const TestObject& object : m_objects) m_bounds.push_back(object.Bounds());
    std::vector<uint8_t> dat;
    std::vector<uint32_t> refs;
    for (const TestObject& object : m_objects) {
      const std::vector<uint8_t> record = EncodeObjectRecord(object.letter, object.points);
      EXPECT_FALSE(record.empty());
      // Records never cross a block: a record that does not fit starts the next one.
      const size_t used = dat.size() % object_file::kBlockSize;
      if (used + record.size() > object_file::kBlockSize) dat.resize(dat.size() + object_file::kBlockSize - used);
      refs.push_back(static_cast<uint32_t>(((dat.size() / object_file::kBlockSize) << object_file::kBlockShift) |
                                           (dat.size() % object_file::kBlockSize)));
      dat.insert(dat.end(), record.begin(), record.end());
    }
    dat.resize((dat.size() / object_file::kBlockSize + 1) * object_file::kBlockSize);
    std::ofstream(Base() + ".dat", std::ios::binary).write(reinterpret_cast<const char*>(dat.data()),
                                                           static_cast<std::streamsize>(dat.size()));
    BatchRectIndex writer;
    writer.Init(Base(), 0.0f, 0.0f, 20.0f, 20.0f, 0);
    for (uint32_t i = 0; i < m_objects.size(); ++i) {
      const TestObject& object = m_objects[i];
      writer.AddObject(m_bounds[i],
                       rid::OldInfo{0, refs[i], static_cast<uint16_t>(i), 0, static_cast<uint8_t>(object.letter), i}, i);
    }
    EXPECT_TRUE(writer.BuildLevels());
    Open(true);
  }

  std::string Base() const { return m_folder.Path() + "/level"; }
  void Open(bool read_only) {
    m_index.Close();
    EXPECT_TRUE(m_index.Open(Base(), read_only));
    m_dat = m_pool->Open(Base() + ".dat", 2, 0, 1, object_file::kBlockSize);
    EXPECT_TRUE(m_dat);
  }
  const RidFile& Index() const { return m_index; }
  RidFile& Index() { return m_index; }
  const PagedFilePtr& Dat() const { return m_dat; }
  const std::vector<TestObject>& Objects() const { return m_objects; }
  const std::vector<IntRect>& Bounds() const { return m_bounds; }

 private:
  platform::testing::TempFolder m_folder{"retrieval_query"};
  std::vector<TestObject> m_objects;
  std::vector<IntRect> m_bounds;
  FilePoolPtr m_pool = FilePool::Create(4096);
  RidFile m_index{m_pool};
  PagedFilePtr m_dat;
};

// Object word of every object the query yields, checking that each object is the one its entry names.
template <class Query>
std::vector<uint32_t> Drain(Query query, const Level& level) {
  std::vector<uint32_t> found;
  for (; query.IsValid(); query.Next(), query.Advance()) {
    const uint32_t word = query.Info().object_word;
    EXPECT_TRUE(query.Object());
    if (!query.Object() || word >= level.Objects().size()) return found;
    EXPECT_EQ(query.Object()->Bounds(), level.Bounds()[word]);
    EXPECT_EQ(query.Object()->Entry(), query.Entry());
    found.push_back(word);
  }
  EXPECT_FALSE(query.Object());
  return found;
}

std::set<uint32_t> AsSet(const std::vector<uint32_t>& words) {
  std::set<uint32_t> set(words.begin(), words.end());
  EXPECT_EQ(set.size(), words.size()) << "an object was returned twice";
  return set;
}

// Points, segments and short polylines scattered over 0 .. 2,000,000 map units (20 degrees).
std::vector<TestObject> RandomObjects(uint32_t count, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> place(0, 2000000), size(0, 3000);
  std::vector<TestObject> objects;
  for (uint32_t i = 0; i < count; ++i) {
    const IntPoint a{place(rng), place(rng)};
    const IntPoint b{a.x + size(rng), a.y - size(rng)};
    switch (i % 3) {
      case 0:
        objects.push_back({'t', {a}});
        break;
      case 1:
        objects.push_back({SegmentLetter(a, b), {a, b}});
        break;
      default:
        objects.push_back({'p', {a, b, IntPoint{b.x + size(rng), b.y + size(rng)}}});
        break;
    }
  }
  return objects;
}

TEST(ObjectQueryTest, RandomRectanglesOnALargeIndexEqualABruteForceScan) {
  std::mt19937 rng(platform::testing::TestSeed("object query rectangles"));
  const Level level(RandomObjects(100000, rng));
  std::uniform_int_distribution<int32_t> place(-10000, 2010000), size(0, 40000);
  for (int q = 0; q < 1000; ++q) {
    const int32_t x = place(rng), y = place(rng);
    IntRect rect{x, y, x + size(rng), y + size(rng)};
    std::set<uint32_t> expected;
    for (uint32_t i = 0; i < level.Objects().size(); ++i) {
      if (level.Bounds()[i].IntersectsClosed(rect)) expected.insert(i);
    }
    // Every fourth query comes with its corners swapped: it is normalised.
    if (q % 4 == 0) rect = IntRect{rect.x2, rect.y2, rect.x1, rect.y1};
    ASSERT_EQ(AsSet(Drain(MakeRectQuery(level.Index(), level.Dat(), rect), level)), expected) << "query " << q;
  }
}

TEST(ObjectQueryTest, ObjectsOutsideTheQueryInsideAnOverlappingBranchAreSkipped) {
  // Both objects lie on one entry page under one branch rectangle (0, 0, 110, 110).
  const Level level({{'t', {{0, 0}}}, {'l', {{0, 0}, {10, 10}}}, {'l', {{100, 100}, {110, 110}}}});
  struct Case {
    IntRect rect;
    std::set<uint32_t> objects;
    size_t candidates;
  };
  const std::vector<Case> cases = {
      {{50, 50, 60, 60}, {}, 3},            // Inside the branch, beside every object.
      {{10, 10, 100, 100}, {1, 2}, 3},      // Touching corners count.
      {{5, 0, 5, 200}, {1}, 3},             // A line of zero width.
      {{111, 0, 200, 200}, {}, 0},          // Beside the branch: no page is read.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.x1);
    EXPECT_EQ(AsSet(Drain(MakeRectQuery(level.Index(), level.Dat(), c.rect), level)), c.objects);
    size_t candidates = 0;
    for (IndexCursor cursor = level.Index().Query(c.rect); cursor.IsValid(); cursor.Next()) ++candidates;
    EXPECT_EQ(candidates, c.candidates);
  }
}

TEST(ObjectQueryTest, PositionCursorsNameTheEntryOfTheirPage) {
  std::vector<TestObject> objects;
  for (int32_t i = 0; i < 300; ++i) objects.push_back({'t', {{i * 10, (i % 17) * 10}}});
  Level level(objects);
  // 300 sorted entries: pages 1 and 2 hold 127 each, page 3 the last 46, page 4 is the root.
  ASSERT_EQ(level.Index().PageCount(), 5u);
  const IndexCursor at = level.Index().OpenCursor(389);
  ASSERT_TRUE(at.IsValid());
  EXPECT_EQ(at.CurrentId(), 389u);
  EXPECT_EQ(at.EntryPage()->PageNumber(), 3u);
  EXPECT_EQ(at.Entry(), at.EntryPage()->Data() + 8 + 16 * 5);
  const uint32_t word = at.Info().object_word;

  // The same entry through every way to reach it.
  IndexCursor cursor;
  EXPECT_TRUE(level.Index().CursorAt(cursor, 389));
  EXPECT_EQ(cursor.Info().object_word, word);
  uint32_t seen = 0;
  for (IndexCursor walk = level.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    if (walk.CurrentId() == 389) seen = walk.Info().object_word + 1;
  }
  EXPECT_EQ(seen, word + 1);
  const LoadedObject loaded = MakeObject(level.Index(), level.Dat(), 389);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.object->Bounds(), objects[word].Bounds());
  EXPECT_EQ(loaded.entry_page->PageNumber(), 3u);

  struct Case {
    uint32_t id;
    bool valid;
  };
  const std::vector<Case> cases = {
      {128, true},        {3 * 128 + 45, true}, {3 * 128 + 46, false},  // Past page 3's count.
      {3 * 128 + 127, false}, {0, false},       {5, false},             // The header page.
      {4 * 128, false},   {5 * 128, false},     {0xFFFFFFFFu, false},   // The root, beyond the file.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(level.Index().OpenCursor(c.id).IsValid(), c.valid);
    EXPECT_EQ(static_cast<bool>(MakeObject(level.Index(), level.Dat(), c.id)), c.valid);
  }
}

TEST(ObjectQueryTest, VersionTwoIndexesCount4096IdsPerPage) {
  std::vector<TestObject> objects;
  for (int32_t i = 0; i < 300; ++i) objects.push_back({'t', {{i * 10, 0}}});
  Level level(objects);
  const uint32_t word = level.Index().OpenCursor(389).Info().object_word;
  level.Index().Close();
  {
    std::fstream file(level.Base() + ".rid", std::ios::in | std::ios::out | std::ios::binary);
    const char two[4] = {2, 0, 0, 0};
    file.seekp(rid::kVersionOffset);
    file.write(two, 4);
  }
  RidFile index(FilePool::Create(256));
  ASSERT_TRUE(index.Open(level.Base(), true));
  EXPECT_FALSE(index.OpenCursor(389).IsValid());
  const IndexCursor cursor = index.OpenCursor(3 * 4096 + 5);
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.CurrentId(), 3u * 4096 + 5);
  EXPECT_EQ(cursor.Info().object_word, word);
  EXPECT_FALSE(index.OpenCursor(3 * 4096 + 46).IsValid());
}

TEST(ObjectQueryTest, ARecordThatRunsPastItsBlockGivesNoObject) {
  Level level({{'t', {{0, 0}}}, {'p', {{5, 5}, {6, 6}, {7, 7}}}});
  // Polyline object 1's reference at the last bytes of block 0: its record would run into block 1.
  level.Index().Close();
  {
    RidFile index(FilePool::Create(256));
    ASSERT_TRUE(index.Open(level.Base(), false));
    for (IndexCursor walk = index.OpenWalk(); walk.IsValid(); walk.Next()) {
      if (walk.Info().object_word == 1) StoreU32(walk.MutableEntry() + 4, object_file::kBlockSize - 4);
    }
  }
  level.Open(true);
  EXPECT_EQ(AsSet(Drain(MakeRectQuery(level.Index(), level.Dat(), kEverything), level)), (std::set<uint32_t>{0}));
  bool found = false;
  for (IndexCursor walk = level.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    if (walk.Info().object_word == 1) {
      found = true;
      EXPECT_FALSE(MakeObject(level.Index(), level.Dat(), walk.CurrentId()));
    }
  }
  EXPECT_TRUE(found);
}

TEST(ObjectQueryTest, AQueryWhoseThreadHoldsEveryPoolSlotEndsAndSaysSo) {
  std::vector<TestObject> objects;
  for (int32_t i = 0; i < 120; ++i) objects.push_back({'t', {{i * 10, 0}}});
  const Level level(objects);
  std::vector<LoadedObject> held;
  for (IndexCursor walk = level.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    LoadedObject loaded = MakeObject(level.Index(), level.Dat(), walk.CurrentId());
    if (!loaded) break;
    held.push_back(std::move(loaded));
  }
  ASSERT_EQ(held.size(), MapObjectPool::kSlotCount);
  RectQuery starved = MakeRectQuery(level.Index(), level.Dat(), kEverything);
  EXPECT_FALSE(starved.IsValid());
  EXPECT_TRUE(starved.PoolExhausted());
  // One slot free: the query runs to its end, using one slot at a time.
  held.pop_back();
  RectQuery query = MakeRectQuery(level.Index(), level.Dat(), kEverything);
  size_t found = 0;
  for (; query.IsValid(); query.Next(), query.Advance()) ++found;
  EXPECT_EQ(found, objects.size());
  EXPECT_FALSE(query.PoolExhausted());
}

TEST(ObjectQueryTest, AHitOfAKnownBoxHoldsItsSlotFromTheStepAndItsObjectIsBuiltOnce) {
  std::vector<TestObject> objects;
  for (int32_t i = 0; i < 120; ++i) objects.push_back({'t', {{i * 10, 0}}});
  const Level level(objects);
  for (RectQuery fill = MakeRectQuery(level.Index(), level.Dat(), kEverything); fill.IsValid();
       fill.Next(), fill.Advance()) {
  }
  ASSERT_EQ(level.Index().Boxes()->KnownCount(), objects.size());

  const uint32_t before = MapObjectPool::SlotsInUse();
  RectQuery query = MakeRectQuery(level.Index(), level.Dat(), IntRect{95, -5, 125, 5});
  ASSERT_TRUE(query.IsValid());
  EXPECT_EQ(MapObjectPool::SlotsInUse(), before + 1);
  RectQuery copy = query;
  ASSERT_TRUE(copy.Object());
  EXPECT_EQ(copy.Object(), query.Object());
  EXPECT_EQ(MapObjectPool::SlotsInUse(), before + 1);
  EXPECT_EQ(query.Object()->Bounds(), level.Bounds()[query.Info().object_word]);
  EXPECT_EQ(query.Object()->Entry(), query.Entry());
  copy.Next();
  copy.Advance();
  ASSERT_TRUE(copy.IsValid());
  EXPECT_NE(copy.Info().object_word, query.Info().object_word);
  ASSERT_TRUE(copy.Object());
  EXPECT_EQ(copy.Object()->Bounds(), level.Bounds()[copy.Info().object_word]);
  EXPECT_EQ(query.Object()->Bounds(), level.Bounds()[query.Info().object_word]);
  query = RectQuery();
  copy = RectQuery();
  EXPECT_EQ(MapObjectPool::SlotsInUse(), before);

  // Hit after hit, built or not, the query holds one slot: the last hit's, kept for the next.
  size_t hits = 0;
  for (RectQuery walk = MakeRectQuery(level.Index(), level.Dat(), kEverything); walk.IsValid();
       walk.Next(), walk.Advance()) {
    EXPECT_EQ(MapObjectPool::SlotsInUse(), before + 1);
    if (hits++ % 2 == 0) {
      EXPECT_EQ(walk.Object()->Bounds(), level.Bounds()[walk.Info().object_word]);
    }
  }
  EXPECT_EQ(hits, objects.size());
  EXPECT_EQ(MapObjectPool::SlotsInUse(), before);

  // With every slot held the query cannot hold a hit either: it ends and says so.
  std::vector<LoadedObject> held;
  while (MapObjectPool::SlotsInUse() < MapObjectPool::kSlotCount) {
    held.push_back(MakeObject(level.Index(), level.Dat(), level.Index().OpenWalk().CurrentId()));
    ASSERT_TRUE(held.back());
  }
  RectQuery starved = MakeRectQuery(level.Index(), level.Dat(), kEverything);
  EXPECT_FALSE(starved.IsValid());
  EXPECT_TRUE(starved.PoolExhausted());
}

// Lookups of a small town: area 100 is the wanted town, 201 one of its districts, 301 a district of another town.
class FakeLookups : public ObjectLookups {
 public:
  std::map<uint32_t, int32_t> areas;        // position number -> area id
  std::map<uint32_t, std::string> codes;    // position number -> postal code
  std::map<int32_t, int> parent_questions;  // area id -> times its parent was asked

  int32_t GetAreaId(uint32_t pos) override {
    const auto it = areas.find(pos);
    return it == areas.end() ? 0 : it->second;
  }
  int32_t GetParentArea(int32_t area, int level) override {
    ++parent_questions[area];
    if (level != 2) return -1;
    return area == 201 ? 100 : area == 301 ? 300 : -1;
  }
  bool GetPostalCode(uint32_t pos, PostalCode& code) override {
    const auto it = codes.find(pos);
    if (it == codes.end()) return false;
    code = PostalCode::From(it->second);
    return true;
  }
};

class FilterTest : public ::testing::Test {
 protected:
  // Objects 0 to 5: streets; 6: an area object. Position numbers are looked up from the written index.
  FilterTest()
      : m_level({{'l', {{0, 0}, {10, 10}}},
                 {'l', {{20, 0}, {30, 10}}},
                 {'l', {{40, 0}, {50, 10}}},
                 {'l', {{60, 0}, {70, 10}}},
                 {'l', {{80, 0}, {90, 10}}},
                 {'p', {{0, 20}, {50, 30}, {90, 20}}},
                 {'y', {{0, 50}, {90, 50}, {90, 90}, {0, 50}}}}) {
    for (IndexCursor walk = m_level.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
      m_pos[walk.Info().object_word] = walk.CurrentId();
    }
  }
  uint32_t Pos(uint32_t word) { return m_pos.at(word); }

  Level m_level;
  std::map<uint32_t, uint32_t> m_pos;
  FakeLookups m_lookups;
};

TEST_F(FilterTest, AreaQueryTakesDistrictsThroughTheirLevelTwoParentAndAreaObjects) {
  m_lookups.areas = {{Pos(0), 100}, {Pos(1), 201}, {Pos(2), 301}, {Pos(3), 0}, {Pos(4), 201}, {Pos(5), -1},
                     {Pos(6), 999}};
  AreaQuery query = MakeAreaQuery(m_level.Index(), m_level.Dat(), IntRect{95, 95, -5, -5}, 100, &m_lookups);
  std::set<uint32_t> found;
  for (; query.IsValid(); query.Next(), query.Advance()) found.insert(query.Info().object_word);
  EXPECT_EQ(found, (std::set<uint32_t>{0, 1, 4, 6}));
  EXPECT_EQ(query.GetTest().filter.Accepted(), (std::set<int32_t>{201}));
  EXPECT_EQ(query.GetTest().filter.Rejected(), (std::set<int32_t>{301}));
  // Each district's parent is asked once; the wanted town, unknown areas and area objects ask nothing.
  EXPECT_EQ(m_lookups.parent_questions, (std::map<int32_t, int>{{201, 1}, {301, 1}}));
  // The rectangle still applies.
  EXPECT_EQ(AsSet(Drain(MakeAreaQuery(m_level.Index(), m_level.Dat(), IntRect{0, 0, 35, 10}, 100, &m_lookups),
                        m_level)),
            (std::set<uint32_t>{0, 1}));
}

TEST_F(FilterTest, PostalCodeQueryComparesWholeCodes) {
  m_lookups.codes = {{Pos(0), "10115"}, {Pos(1), "1011"}, {Pos(2), "101150"}, {Pos(3), "1234567890ABCDEF"},
                     {Pos(6), "99999"}};
  struct Case {
    std::string code;
    std::set<uint32_t> objects;
  };
  const std::vector<Case> cases = {
      {"10115", {0, 6}},
      {"1011", {1, 6}},
      {"1234567890ABCDEF", {3, 6}},  // Sixteen bytes without terminator.
      {"1234567890ABCDE", {6}},
      {"", {6}},                     // Objects without a code never match.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(AsSet(Drain(MakePostalCodeQuery(m_level.Index(), m_level.Dat(), kEverything, PostalCode::From(c.code),
                                              &m_lookups),
                          m_level)),
              c.objects);
  }
}

// A corridor along a diagonal and two circles over a random level.
ClipRegion TestRegion() {
  ClipRegion region({{1.0f, 1.0f}, {4.0f, 3.5f}, {8.0f, 9.0f}, {15.0f, 9.5f}}, 15.0f);
  region.AddCircle(12.0f, 3.0f, 40.0f);
  region.AddCircle(18.5f, 18.5f, 10.0f);
  return region;
}

TEST(RegionQueryTest, RegionAndClippedQueriesEqualABruteForceScan) {
  std::mt19937 rng(platform::testing::TestSeed("region queries"));
  const Level level(RandomObjects(20000, rng));
  const ClipRegion region = TestRegion();
  std::set<uint32_t> expected;
  for (uint32_t i = 0; i < level.Objects().size(); ++i) {
    if (region.Intersects(level.Bounds()[i])) expected.insert(i);
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), level.Objects().size() / 2);
  EXPECT_EQ(AsSet(Drain(MakeRegionQuery(level.Index(), level.Dat(), region), level)), expected);
  EXPECT_EQ(AsSet(Drain(level.Index().QueryClipped(level.Dat(), region), level)), expected);
}

TEST(RegionQueryTest, EmptyRegionsAndEmptyIndexesGiveExhaustedQueries) {
  const Level level({{'t', {{100000, 100000}}}});
  EXPECT_FALSE(level.Index().QueryClipped(level.Dat(), ClipRegion()).IsValid());
  EXPECT_FALSE(MakeRegionQuery(level.Index(), level.Dat(), ClipRegion()).IsValid());
  const Level empty({});
  EXPECT_FALSE(empty.Index().QueryClipped(empty.Dat(), TestRegion()).IsValid());
  EXPECT_FALSE(MakeRectQuery(empty.Index(), empty.Dat(), kEverything).IsValid());
  // A circle around the only object.
  ClipRegion around;
  around.AddCircle(1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(level.Index().QueryClipped(level.Dat(), around).IsValid());
}

TEST(RegionQueryTest, ACopyOfAPositionedQueryHasItsOwnCountsAndGoesOnAlike) {
  std::vector<TestObject> objects;
  for (int32_t i = 0; i < 400; ++i) objects.push_back({'t', {{100000 + i * 100, 100000 + (i % 20) * 100}}});
  const Level level(objects);
  ClipRegion region;
  region.AddCircle(1.2f, 1.1f, 20.0f);
  ClippedObjectQuery query = level.Index().QueryClipped(level.Dat(), region);
  ASSERT_TRUE(query.IsValid());
  for (int i = 0; i < 150 && query.IsValid(); ++i) {
    query.Next();
    query.Advance();
  }
  ASSERT_TRUE(query.IsValid());
  ASSERT_GT(query.VisitedCount(), 0u);
  const ClippedObjectQuery copy(query);
  EXPECT_EQ(copy.VisitedCount(), 0u);
  EXPECT_EQ(copy.CurrentId(), query.CurrentId());
  EXPECT_NE(copy.Object().Get(), query.Object().Get());
  EXPECT_EQ(Drain(copy, level), Drain(query, level));
}

}  // namespace

namespace {

// Records the index pages read from disk.
class PageReads : public PageObserver {
 public:
  explicit PageReads(std::vector<uint32_t>* pages) : m_pages(pages) {}
  void AfterRead(uint8_t*, PagedFile*, uint32_t page) override { m_pages->push_back(page); }

 private:
  std::vector<uint32_t>* m_pages;
};

// Two clusters of 127 points, far apart: each fills one entry page under its own record of the root.
class TwoClusterTest : public ::testing::Test {
 protected:
  TwoClusterTest() : m_level(Clusters()) {}
  static std::vector<TestObject> Clusters() {
    std::vector<TestObject> objects;
    for (int32_t i = 0; i < 127; ++i) objects.push_back({'t', {{100000 + i * 10, 100000 + i * 5}}});
    for (int32_t i = 0; i < 127; ++i) objects.push_back({'t', {{1500000 + i * 10, 1500000 + i * 5}}});
    return objects;
  }
  // A fresh index whose disk reads are recorded from its open on; `m_open_reads` are those of the open.
  void Reopen() {
    m_index.reset();
    m_reads.clear();
    FilePoolPtr pool = FilePool::Create(256);
    PagedFilePtr file = pool->Open(m_level.Base() + ".rid", 2, 0, 1, rid::kPageSize);
    ASSERT_TRUE(file);
    file->SetObserver(PageObserverPtr(new PageReads(&m_reads)));
    m_index = std::make_unique<RidFile>(pool);
    ASSERT_TRUE(m_index->Open(m_level.Base(), true));
    ASSERT_EQ(m_index->File().Get(), file.Get());
    m_open_reads = std::set<uint32_t>(m_reads.begin(), m_reads.end());
    m_reads.clear();
  }
  // The entry page of each object, in visiting order, with runs of one page merged.
  template <class Query>
  std::vector<uint32_t> PageRuns(Query query) {
    std::vector<uint32_t> runs;
    for (; query.IsValid(); query.Next(), query.Advance()) {
      if (runs.empty() || runs.back() != query.EntryPage()->PageNumber()) runs.push_back(query.EntryPage()->PageNumber());
    }
    return runs;
  }

  Level m_level;
  std::unique_ptr<RidFile> m_index;
  std::vector<uint32_t> m_reads;
  std::set<uint32_t> m_open_reads;
};

TEST_F(TwoClusterTest, ARegionInsideOneBranchNeverReadsThePagesBelowTheOther) {
  Reopen();
  ASSERT_EQ(m_index->PageCount(), 4u);  // Header, two entry pages, the root.
  ClipRegion around_first;
  around_first.AddCircle(1.005f, 1.003f, 5.0f);
  // The open reads the header, holds the root and looks at the first page below it (whether the level below holds
  // branch pages): page 1 is read then, and the query reads nothing more; page 2 is never read.
  EXPECT_EQ(m_open_reads, (std::set<uint32_t>{0, 3, 1}));
  EXPECT_EQ(PageRuns(m_index->QueryClipped(m_level.Dat(), around_first)), std::vector<uint32_t>{1});
  EXPECT_EQ(std::set<uint32_t>(m_reads.begin(), m_reads.end()), (std::set<uint32_t>{}));

  Reopen();
  EXPECT_EQ(PageRuns(MakeRectQuery(*m_index, m_level.Dat(), IntRect{1500000, 1500000, 1500100, 1500100})),
            std::vector<uint32_t>{2});
  EXPECT_EQ(std::set<uint32_t>(m_reads.begin(), m_reads.end()), (std::set<uint32_t>{2}));
}

TEST_F(TwoClusterTest, BothBranchesAreVisitedTheFirstSubtreeCompletelyFirst) {
  Reopen();
  ClipRegion both;
  both.AddCircle(1.005f, 1.003f, 5.0f);
  both.AddCircle(15.005f, 15.003f, 5.0f);
  EXPECT_EQ(PageRuns(m_index->QueryClipped(m_level.Dat(), both)), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(PageRuns(MakeRectQuery(*m_index, m_level.Dat(), IntRect{0, 0, 2000000, 2000000})),
            (std::vector<uint32_t>{1, 2}));
}

}  // namespace

TEST(ObjectBoxTableTest, RemembersBoxesByPositionWithinItsLimitForTheFileItIsBoundTo) {
  ObjectBoxTable table(300);
  IntRect box;
  EXPECT_FALSE(table.Find(5, box));
  table.Remember(5, IntRect{1, 2, 3, 4});
  table.Remember(299, IntRect{-7, -8, 9, 10});
  table.Remember(300, IntRect{0, 0, 1, 1});  // beyond the limit: ignored
  table.Remember(UINT32_MAX, IntRect{0, 0, 1, 1});
  ASSERT_TRUE(table.Find(5, box));
  EXPECT_EQ(box, (IntRect{1, 2, 3, 4}));
  ASSERT_TRUE(table.Find(299, box));
  EXPECT_EQ(box, (IntRect{-7, -8, 9, 10}));
  EXPECT_FALSE(table.Find(4, box));
  EXPECT_FALSE(table.Find(6, box));
  EXPECT_FALSE(table.Find(300, box));
  EXPECT_FALSE(table.Find(UINT32_MAX, box));
  EXPECT_EQ(table.KnownCount(), 2u);

  const auto* first = reinterpret_cast<const PagedFile*>(&table);
  const auto* second = reinterpret_cast<const PagedFile*>(&box);
  EXPECT_FALSE(table.Bind(nullptr));
  EXPECT_TRUE(table.Bind(first));
  EXPECT_TRUE(table.Bind(first));
  EXPECT_FALSE(table.Bind(second));

  ObjectBoxTable empty(0);
  empty.Remember(0, IntRect{1, 1, 2, 2});
  EXPECT_FALSE(empty.Find(0, box));

  // The boxes of one index page side by side: a run inside one chunk of known boxes, none across chunks or beyond
  // the limit. A box whose x1 marks unknown boxes is not kept.
  table.Remember(6, IntRect{5, 6, 7, 8});
  table.Remember(7, IntRect{ObjectBoxTable::kUnknown, 0, ObjectBoxTable::kUnknown, 1});
  const ObjectBoxTable::Slot* run = table.Slots(5, 3);
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run[1].Load(box));
  EXPECT_EQ(box, (IntRect{5, 6, 7, 8}));
  EXPECT_FALSE(run[2].Load(box));
  EXPECT_FALSE(table.Find(7, box));
  EXPECT_NE(table.Slots(0, ObjectBoxTable::kChunkSize), nullptr);
  EXPECT_EQ(table.Slots(1, ObjectBoxTable::kChunkSize), nullptr);
  EXPECT_EQ(table.Slots(ObjectBoxTable::kChunkSize, 1), nullptr);  // nothing known in that chunk yet
  EXPECT_EQ(table.Slots(300, 1), nullptr);
  EXPECT_EQ(table.KnownCount(), 3u);
}

TEST(ObjectBoxTableTest, ThreadsRememberingOneChunkAtOnceLoseNoBox) {
  ObjectBoxTable table(4 * ObjectBoxTable::kChunkSize);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&table, t] {
      // Every thread writes every position of the table, each from a different end.
      for (uint32_t i = 0; i < 4 * ObjectBoxTable::kChunkSize; ++i) {
        const uint32_t position = t % 2 == 0 ? i : 4 * ObjectBoxTable::kChunkSize - 1 - i;
        const int32_t v = static_cast<int32_t>(position);
        table.Remember(position, IntRect{v, -v, v + 1, 1 - v});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(table.KnownCount(), 4u * ObjectBoxTable::kChunkSize);
  for (uint32_t position = 0; position < 4 * ObjectBoxTable::kChunkSize; ++position) {
    IntRect box;
    ASSERT_TRUE(table.Find(position, box));
    const int32_t v = static_cast<int32_t>(position);
    EXPECT_EQ(box, (IntRect{v, -v, v + 1, 1 - v}));
    // Whichever thread completed a run, its union was published.
    IntRect run;
    ASSERT_TRUE(table.FindRun(position, run)) << position;
    const int32_t first = v - v % static_cast<int32_t>(ObjectBoxTable::kRunSize);
    const int32_t last = first + static_cast<int32_t>(ObjectBoxTable::kRunSize) - 1;
    EXPECT_EQ(run, (IntRect{first, -last, last + 1, 1 - first}));
  }
}

// A plain scan of the boxes against the table's run-by-run scan, on seeded random boxes of which some are unknown
// (so that some runs never complete), some with their corners swapped (a corrupt record's), at every start and
// length inside a chunk.
TEST(ObjectBoxTableTest, RunsPassOverExactlyTheBoxesAPlainScanRejects) {
  std::mt19937 rng(platform::testing::TestSeed("object box table runs"));
  constexpr uint32_t kPositions = 2 * ObjectBoxTable::kChunkSize;
  std::uniform_int_distribution<int32_t> place(0, 10000), size(0, 800), percent(0, 99);
  ObjectBoxTable table(kPositions);
  std::vector<bool> known(kPositions);
  std::vector<IntRect> boxes(kPositions);
  for (uint32_t p = 0; p < kPositions; ++p) {
    const int32_t x = place(rng), y = place(rng);
    boxes[p] = IntRect{x, y, x + size(rng), y + size(rng)};
    if (percent(rng) < 3) std::swap(boxes[p].x1, boxes[p].x2);
    known[p] = percent(rng) < 97;
    if (known[p]) table.Remember(p, boxes[p]);
  }
  // Each run's union is published exactly when its boxes are all known, and holds each of them.
  uint32_t complete = 0;
  for (uint32_t first = 0; first < kPositions; first += ObjectBoxTable::kRunSize) {
    IntRect run;
    bool all = true;
    for (uint32_t p = first; p < first + ObjectBoxTable::kRunSize; ++p) all = all && known[p];
    ASSERT_EQ(table.FindRun(first + 3, run), all) << first;
    if (!all) continue;
    ++complete;
    for (uint32_t p = first; p < first + ObjectBoxTable::kRunSize; ++p) {
      const IntRect& b = boxes[p];
      EXPECT_TRUE(run.x1 <= std::min(b.x1, b.x2) && std::max(b.x1, b.x2) <= run.x2 && run.y1 <= b.y1 &&
                  b.y2 <= run.y2)
          << p;
    }
  }
  ASSERT_GT(complete, 0u);
  ASSERT_LT(complete, kPositions / ObjectBoxTable::kRunSize);

  for (int q = 0; q < 40; ++q) {
    const int32_t x = place(rng), y = place(rng);
    const IntRect rect{x, y, x + size(rng) * 2, y + size(rng) * 2};
    const auto meets = [&rect](const IntRect& box) { return box.IntersectsClosed(rect); };
    const uint32_t chunk = (q % 2) * ObjectBoxTable::kChunkSize;
    for (uint32_t start = 0; start < ObjectBoxTable::kChunkSize; start += 5) {
      for (const uint32_t count : {1u, 7u, 8u, 9u, 40u, ObjectBoxTable::kChunkSize - start}) {
        if (start + count > ObjectBoxTable::kChunkSize) continue;
        uint32_t expected = count;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t p = chunk + start + i;
          if (!known[p] || meets(boxes[p])) {
            expected = i;
            break;
          }
        }
        for (const bool by_union : {true, false}) {
          IntRect box;
          bool found_known = false;
          const ObjectBoxTable::Slot* slots = table.Slots(chunk + start, count);
          ASSERT_NE(slots, nullptr);
          const uint32_t at = chunk + start;
          const uint32_t found =
              by_union ? ObjectBoxTable::FirstUnknownOrPassing<true>(slots, at, count, meets, box, found_known)
                       : ObjectBoxTable::FirstUnknownOrPassing<false>(slots, at, count, meets, box, found_known);
          ASSERT_EQ(found, expected) << "query " << q << " from " << start << " count " << count;
          const bool expect_known = expected < count && known[chunk + start + expected];
          ASSERT_EQ(found_known, expect_known);
          if (expect_known) {
            EXPECT_EQ(box, boxes[chunk + start + expected]);
          }
        }
      }
    }
  }
}

TEST(ObjectBoxTableTest, QueriesOverKnownBoxesEqualABruteForceScanAndWritableIndexesKeepNone) {
  std::mt19937 rng(platform::testing::TestSeed("object box table queries"));
  Level level(RandomObjects(20000, rng));
  ASSERT_TRUE(level.Index().Boxes());
  std::uniform_int_distribution<int32_t> place(-10000, 2010000), size(0, 200000);
  std::vector<IntRect> rects;
  for (int q = 0; q < 60; ++q) {
    const int32_t x = place(rng), y = place(rng);
    rects.push_back(IntRect{x, y, x + size(rng), y + size(rng)});
  }
  const ClipRegion region = TestRegion();
  // The first pass fills the table, the second rejects by the remembered boxes and their runs' unions: both give
  // what the scan gives, in the same order.
  std::vector<std::vector<uint32_t>> first_pass;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    for (size_t r = 0; r < rects.size(); ++r) {
      const IntRect& rect = rects[r];
      std::set<uint32_t> expected, typed;
      for (uint32_t i = 0; i < level.Objects().size(); ++i) {
        if (!level.Bounds()[i].IntersectsClosed(rect)) continue;
        expected.insert(i);
        if (i >= 5000 && i < 9000) typed.insert(i);  // type code i
      }
      const std::vector<uint32_t> found = Drain(MakeRectQuery(level.Index(), level.Dat(), rect), level);
      ASSERT_EQ(AsSet(found), expected);
      if (pass == 0) first_pass.push_back(found);
      ASSERT_EQ(found, first_pass[r]);
      ASSERT_EQ(AsSet(Drain(MakeTypedQuery(level.Index(), level.Dat(), rect, 5000, 9000), level)), typed);
    }
    std::set<uint32_t> in_region;
    for (uint32_t i = 0; i < level.Objects().size(); ++i) {
      if (region.Intersects(level.Bounds()[i])) in_region.insert(i);
    }
    EXPECT_EQ(AsSet(Drain(MakeRegionQuery(level.Index(), level.Dat(), region), level)), in_region);
    EXPECT_EQ(AsSet(Drain(level.Index().QueryClipped(level.Dat(), region), level)), in_region);
  }
  const uint64_t known = level.Index().Boxes()->KnownCount();
  EXPECT_GT(known, 0u);
  EXPECT_LE(known, level.Objects().size());
  uint32_t runs = 0;
  for (IndexCursor walk = level.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    IntRect run;
    runs += walk.CurrentId() % ObjectBoxTable::kRunSize == 0 && level.Index().Boxes()->FindRun(walk.CurrentId(), run);
  }
  EXPECT_GT(runs, 0u) << "the second pass had no run to pass over";

  // Every known box is the object's own.
  for (IndexCursor walk = level.Index().OpenWalk(); walk.IsValid(); walk.Next()) {
    IntRect box;
    if (level.Index().Boxes()->Find(walk.CurrentId(), box)) {
      ASSERT_EQ(box, level.Bounds()[walk.Info().object_word]);
    }
  }

  // Entries of a writable index can be rewritten: it keeps no boxes.
  level.Open(false);
  EXPECT_FALSE(level.Index().Boxes());
  level.Open(true);
  ASSERT_TRUE(level.Index().Boxes());
  EXPECT_EQ(level.Index().Boxes()->KnownCount(), 0u);
}
