// The road network store over small test levels: snapping radii and the identifier filter, parts out of range,
// the part of an identifier, upper elements, identifier translation, elements, rectangle walks and the nearest
// crossing.
#include "routing/network/road_network_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/network/network_element.h"
#include "routing/network/network_rect_iterator.h"
#include "routing/network/tests/support/store_fixture.h"

namespace {

using store_test::StoreFixture;
using store_test::TestLevel;

const GeoPoint kOrigin{8.4f, 49.0f};

GeoPoint North(float metres) { return kOrigin.OffsetMetres(0.0f, metres); }

// A snap at the origin within `radius` metres; `filter` (-1 for none) keeps only crossings having that link.
SnapRequest OriginSnap(int32_t filter, float radius = 100.0f) {
  SnapRequest request;
  request.x = kOrigin.x;
  request.y = kOrigin.y;
  request.radius = radius;
  request.id_filter = filter;
  return request;
}

class SnapTest : public StoreFixture {};

TEST_F(SnapTest, TriesFiveHundredThenThousandMoreWhileNotAboveTheRadius) {
  struct Case {
    float crossing_metres;  // how far north of the snapped point the only crossing lies
    float radius;
    bool found;
  };
  const Case cases[] = {
      {450, 400, false},    // 400 only
      {450, 499.9f, true},  // 499
      {450, 1000, true},    // 500
      {1200, 1000, false},  // 500; 1500 is above the radius
      {1200, 1500, true},   // 500, 1500
      {2600, 3000, false},  // 500, 1500, 2500
      {2600, 3500, true},   // ... 3500
      {10, -5.5f, false},   // a negative radius tries nothing
      {10, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.crossing_metres << " m, radius " << c.radius);
    m_store = NetworkStorePtr(new RoadNetworkStore);
    TestLevel level;
    const GeoPoint at = North(c.crossing_metres);
    const int crossing = level.AddCrossing(at.x, at.y);
    const GeoPoint far = North(c.crossing_metres + 9000.0f);
    const GeoPoint farther = North(c.crossing_metres + 9500.0f);
    const int middle = level.AddCrossing(far.x, far.y);
    level.AddRoad(crossing, middle, 11);
    level.AddRoad(middle, level.AddCrossing(farther.x, farther.y), 12);
    AddLevel(level);
    SnapRequest request = OriginSnap(-1, c.radius);
    EXPECT_EQ(m_store->Snap(request), c.found);
    if (c.found) {
      EXPECT_EQ(request.element, level.Id(crossing));
      EXPECT_EQ(request.snapped_x, at.x);
      EXPECT_EQ(request.snapped_y, at.y);
      EXPECT_EQ(request.found_part, 0);
    }
  }
}

TEST_F(SnapTest, IdentifierFilterAnswersTheCrossingOnThePointBeforeAnEquallyNearOne) {
  TestLevel level;
  // Half a metre off: truncated to 0 m, as near as the exact crossing, and met first.
  const GeoPoint off = kOrigin.OffsetMetres(0.5f, 0.0f);
  const int near = level.AddCrossing(off.x, off.y);
  const int exact = level.AddCrossing(kOrigin.x, kOrigin.y);
  const GeoPoint beside = kOrigin.OffsetMetres(0.2f, 0.0f);
  const int without = level.AddCrossing(beside.x, beside.y);
  const GeoPoint other = North(200);
  const int end = level.AddCrossing(other.x, other.y);
  level.AddRoad(near, exact, 77);
  level.AddRoad(exact, end, 79);
  level.AddRoad(without, end, 90);
  level.AddRoad(near, end, 81);
  AddLevel(level);

  struct Case {
    int32_t filter;
    int expected;
  };
  // Without a filter the first of the equally near crossings wins; with one, only crossings having that link
  // count, and the one exactly on the point is answered at once.
  const Case cases[] = {{-1, near}, {77, exact}, {79, exact}, {81, near}, {90, without}};
  for (const Case& c : cases) {
    SnapRequest request = OriginSnap(c.filter);
    ASSERT_TRUE(m_store->Snap(request)) << c.filter;
    EXPECT_EQ(request.element, level.Id(c.expected)) << c.filter;
    EXPECT_EQ(request.link_id, c.filter);
  }
  SnapRequest none = OriginSnap(12345);
  EXPECT_FALSE(m_store->Snap(none));
}

// The table of level 0's link crossings is placed by a count per id when the ids are dense, and sorted when they
// spread far beyond the level's size; both give each link's exact crossing, and a link met twice at one crossing
// still names it once.
TEST_F(StoreFixture, ExactCrossingOfALinkWhateverItsIdsSpread) {
  for (const int32_t base : {7, 1000, 6000000}) {
    SCOPED_TRACE(base);
    m_store = NetworkStorePtr(new RoadNetworkStore);
    TestLevel level;
    const GeoPoint off = kOrigin.OffsetMetres(0.5f, 0.0f);
    const int near = level.AddCrossing(off.x, off.y);
    const int exact = level.AddCrossing(kOrigin.x, kOrigin.y);
    const int end = level.AddCrossing(North(200).x, North(200).y);
    const int loop = level.AddCrossing(North(50).x, North(50).y);
    level.AddRoad(near, exact, base);
    level.AddRoad(exact, end, base + 2);
    level.AddRoad(near, end, base + 4);
    level.AddRoad(exact, loop, base + 6);
    level.AddRoad(loop, exact, base + 6);
    AddLevel(level);
    struct Case {
      int32_t filter;
      int expected;
    };
    const Case cases[] = {{base, exact}, {base + 2, exact}, {base + 4, near}, {base + 6, exact}};
    for (const Case& c : cases) {
      SnapRequest request = OriginSnap(c.filter);
      ASSERT_TRUE(m_store->Snap(request)) << c.filter;
      EXPECT_EQ(request.element, level.Id(c.expected)) << c.filter;
    }
  }
}

TEST_F(StoreFixture, PartsOutOfRangeGiveNothing) {
  TestLevel level;
  const int a = level.AddCrossing(kOrigin.x, kOrigin.y);
  level.AddRoad(a, level.AddCrossing(North(100).x, North(100).y), 11);
  AddLevel(level);

  EXPECT_FALSE(m_store->GetElement(ElementRef{level.Id(a), -1, 1}));
  EXPECT_FALSE(m_store->GetElementsInRect(level.Bounds(), 1));
  EXPECT_EQ(m_store->GetPartInfo(7), DegreeRect{});
  EXPECT_EQ(m_store->GetCrossingCount(7), 0u);
  EXPECT_EQ(m_store->GetCrossingCount(0), 2u);
  EXPECT_EQ(m_store->PartAt(1), nullptr);
  SnapRequest request;
  request.x = kOrigin.x;
  request.y = kOrigin.y;
  request.radius = 100;
  request.part = 1;
  EXPECT_FALSE(m_store->Snap(request));

  // An id at or past the level's end names no record.
  for (const ElementId id : {level.End(), ElementId{static_cast<uint16_t>(level.End().page + 1), 0}}) {
    const ElementPtr element = m_store->GetElement(ElementRef{id, -1, 0});
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->IsValid());
    EXPECT_EQ(element->GetNodeNumber(), -1);
    EXPECT_FALSE(element->HasLinks());
  }
}

TEST_F(StoreFixture, FindPartForIdTakesTheGreatestStartNotAboveTheId) {
  for (const int32_t start : {1000, 5000}) {
    TestLevel level;
    const int a = level.AddCrossing(kOrigin.x, kOrigin.y);
    level.AddRoad(a, level.AddCrossing(North(100).x, North(100).y), 11);
    AddLevel(level, start);
  }
  struct Case {
    int32_t id;
    uint16_t part;
  };
  const Case cases[] = {{0, RoadNetworkStore::kNoPart}, {999, RoadNetworkStore::kNoPart}, {1000, 0}, {4999, 0},
                        {5000, 1},  {123456, 1},
                        // Unsigned: -1 lies above every start.
                        {-1, 1}};
  for (const Case& c : cases) EXPECT_EQ(m_store->FindPartForId(c.id), c.part) << c.id;
}

TEST_F(StoreFixture, UpperElementIsTheNextPartsCrossingAndNoneBeyondTheParts) {
  TestLevel upper_level;
  const int up = upper_level.AddCrossing(kOrigin.x, kOrigin.y);
  upper_level.AddRoad(up, upper_level.AddCrossing(North(500).x, North(500).y), 50001);
  ASSERT_TRUE(upper_level.Layout());

  TestLevel level;
  const int with_upper = level.AddCrossing(kOrigin.x, kOrigin.y);
  const int without_upper = level.AddCrossing(North(100).x, North(100).y);
  level.AddRoad(with_upper, without_upper, 11);
  level.SetUpper(with_upper, upper_level.Id(up));
  AddLevel(level);

  // One part: the word names a part the store does not have.
  EXPECT_FALSE(m_store->GetUpperElement(m_store->GetElement(ElementRef{level.Id(with_upper), -1, 0})));

  AddLevel(upper_level, 50000);
  const ElementPtr upper = m_store->GetUpperElement(m_store->GetElement(ElementRef{level.Id(with_upper), -1, 0}));
  ASSERT_TRUE(upper);
  EXPECT_TRUE(upper->IsValid());
  EXPECT_EQ(upper->GetRef(), (ElementRef{upper_level.Id(up), -1, 1}));
  EXPECT_EQ(upper->GetPosition(), kOrigin);
  EXPECT_FALSE(m_store->GetUpperElement(m_store->GetElement(ElementRef{level.Id(without_upper), -1, 0})));
  // The top part has nothing above it, whatever its records say.
  EXPECT_FALSE(m_store->GetUpperElement(upper));
}

TEST_F(StoreFixture, TranslatesOptimisedIdsThroughTheirChains) {
  TestLevel level;
  const int a = level.AddCrossing(kOrigin.x, kOrigin.y);
  level.AddRoad(a, level.AddCrossing(North(100).x, North(100).y), 11);
  AddLevel(level, 40);
  WriteOptimisedToSimple({{40, 11}, {40, 12}, {40, 0}, {44, 0}});

  struct Case {
    int32_t id;
    int32_t translated;
  };
  const Case cases[] = {{11, 11}, {39, 39}, {-1, -1}, {40, 11}, {41, 12}, {44, -1}, {46, -1}};
  for (const Case& c : cases) EXPECT_EQ(m_store->TranslateId(c.id), c.translated) << c.id;

  EXPECT_TRUE(m_store->CoversSourceId(12, 40));
  EXPECT_TRUE(m_store->CoversSourceId(11, 41));
  EXPECT_FALSE(m_store->CoversSourceId(13, 40));
  EXPECT_TRUE(m_store->CoversSourceId(30, 30));
  EXPECT_FALSE(m_store->CoversSourceId(30, 31));
}

TEST(StoreWithoutParts, KeepsEveryId) {
  RoadNetworkStore store;
  EXPECT_EQ(store.TranslateId(40), 40);
  EXPECT_TRUE(store.CoversSourceId(40, 40));
  EXPECT_EQ(store.GetPartCount(), 0);
  EXPECT_EQ(store.FindPartForId(40), RoadNetworkStore::kNoPart);
  RoutePosition position;
  position.x = position.node_x = kOrigin.x;
  position.y = position.node_y = kOrigin.y;
  EXPECT_FALSE(store.LocatePosition(position));
}

TEST_F(StoreFixture, ElementReadsItsRecordAndMovesBetweenParts) {
  TestLevel level;
  const int a = level.AddCrossing(kOrigin.x, kOrigin.y);
  const int b = level.AddCrossing(North(100).x, North(100).y);
  const int c = level.AddCrossing(North(200).x, North(200).y);
  level.AddRoad(a, b, 11);
  level.AddRoad(b, c, 12);
  level.AddRoad(a, c, 13);
  level.SetTurns(b, {MakeTurnByte(0, 1), 0x2F});
  AddLevel(level);
  TestLevel second;
  const int s = second.AddCrossing(kOrigin.x, kOrigin.y);
  second.AddRoad(s, second.AddCrossing(North(300).x, North(300).y), 50001);
  AddLevel(second, 50000);

  const ElementPtr element = m_store->GetElement(ElementRef{level.Id(b), -1, 0});
  ASSERT_TRUE(element && element->IsValid());
  EXPECT_EQ(element->GetNodeNumber(), b);
  EXPECT_EQ(element->GetLinkCount(), 2u);
  EXPECT_EQ(element->GetPosition(), level.Position(b));
  EXPECT_TRUE(element->HasTurnProhibitions());
  struct Turn {
    uint32_t from, to;
    bool prohibited;
  };
  // (15, 2) is never prohibited although 0x2F is a turn byte of the record: 15 is no link index.
  const Turn turns[] = {{3, 3, true}, {0, 1, true}, {1, 0, false}, {15, 2, false}, {0, 0, true}};
  for (const Turn& t : turns) EXPECT_EQ(element->IsTurnProhibited(t.from, t.to), t.prohibited) << t.from << t.to;
  EXPECT_FALSE(element->GetRuleBlock());

  // Walking in file order visits every crossing once, then holds no record.
  element->MoveTo(ElementRef{level.Id(a), -1, 0});
  std::vector<int32_t> nodes;
  for (; element->IsValid(); element->Next()) nodes.push_back(element->GetNodeNumber());
  EXPECT_EQ(nodes, (std::vector<int32_t>{a, b, c}));

  // Along a link: the cursor reads through the element it was made on, so a second element follows the target.
  element->MoveTo(ElementRef{level.Id(a), -1, 0});
  const ElementPtr follower = m_store->GetElement(ElementRef{level.Id(a), -1, 0});
  int followed = 0;
  for (CursorPtr link = m_store->CreateNodeCursor(element, 0, 0); link->IsValid(); link->Next()) {
    if (link->GetLinkId() != 13) continue;
    follower->MoveToTarget(*link);
    EXPECT_EQ(follower->GetRef(), (ElementRef{level.Id(c), -1, 0}));
    ++followed;
  }
  EXPECT_EQ(followed, 1);

  element->MoveTo(ElementRef{second.Id(s), -1, 1});
  EXPECT_EQ(element->GetRef(), (ElementRef{second.Id(s), -1, 1}));
  EXPECT_EQ(element->GetLinkCount(), 1u);
  element->MoveTo(ElementRef{second.Id(s), -1, 5});
  EXPECT_FALSE(element->IsValid());
}

TEST_F(StoreFixture, ElementKeepsReadingItsOwnRecordWhenACursorFetchesAnotherPage) {
  // Paged with room for one 1 KB page: reading a link's target on the next page takes the element's page away.
  TestLevel level(1024);
  const int a = level.AddCrossing(kOrigin.x, kOrigin.y);
  const int b = level.AddCrossing(North(100).x, North(100).y, true);
  const int c = level.AddCrossing(North(200).x, North(200).y, true);
  // Each record's links in another order, so that a page read in the wrong place shows other ids.
  level.AddRoad(b, c, 23);
  level.AddRoad(a, b, 21);
  level.AddRoad(a, c, 22);
  AddLevel(level, 0x7FFFFFFF, 1);
  ASSERT_EQ(m_store->PartAt(0)->MainPageBudget(), 1u);

  const ElementPtr element = m_store->GetElement(ElementRef{level.Id(a), -1, 0});
  std::vector<int32_t> targets;
  std::vector<int32_t> ids;
  for (CursorPtr link = m_store->CreateNodeCursor(element, 0, 0); link->IsValid(); link->Next()) {
    targets.push_back(link->TargetNode());
    ids.push_back(link->GetLinkId());
    EXPECT_EQ(element->GetNodeNumber(), a);
    EXPECT_EQ(element->GetLinkCount(), 2u);
  }
  EXPECT_EQ(targets, (std::vector<int32_t>{b, c}));
  EXPECT_EQ(ids, (std::vector<int32_t>{21, 22}));
}

TEST_F(StoreFixture, RecordsCutShortByTheirPageAreNoRecords) {
  TestLevel level(64);
  const int a = level.AddCrossing(kOrigin.x, kOrigin.y);
  const int b = level.AddCrossing(North(100).x, North(100).y);
  level.AddRoad(a, b, 11);
  ASSERT_TRUE(level.Layout());
  // Fuzz-style damage: a's link count raised to 6, which would run the record (76 bytes) past its 64-byte page.
  auto& bytes = level.Bytes();
  const size_t header = FilePosition(level.Id(a), 64);
  bytes[header + 3] = static_cast<uint8_t>((bytes[header + 3] & 0xF0) | 6);
  auto file = level.Open(m_folder.Path(), "cut", m_link);
  ASSERT_TRUE(file);
  ASSERT_TRUE(m_store->AddPart(std::move(file)));
  EXPECT_FALSE(m_store->GetElement(ElementRef{level.Id(a), -1, 0})->IsValid());
  EXPECT_TRUE(m_store->GetElement(ElementRef{level.Id(b), -1, 0})->IsValid());
  EXPECT_FALSE(m_store->GetElement(ElementRef{ElementId{0, 64}, -1, 0})->IsValid());
}

// A 6 x 6 grid 100 m apart stored column by column, a page per column, so every walk crosses pages. The root of an
// index splits across x between columns 2 and 3.
class RectWalkTest : public StoreFixture {
 protected:
  void Build(std::vector<uint16_t> tree) {
    // Column by column, each column on a page of its own.
    for (int column = 0; column < 6; ++column) {
      for (int row = 0; row < 6; ++row) {
        const GeoPoint p = kOrigin.OffsetMetres(100.0f * column, 100.0f * row);
        m_grid.AddCrossing(p.x, p.y, row == 0);
      }
    }
    int32_t id = 1;
    for (int column = 0; column < 6; ++column) {
      for (int row = 0; row < 6; ++row) {
        const int here = column * 6 + row;
        if (row < 5) m_grid.AddRoad(here, here + 1, id++);
        if (column < 5) m_grid.AddRoad(here, here + 6, id++);
      }
    }
    m_grid.SetTree(std::move(tree));
    AddLevel(m_grid);
  }

  std::vector<int32_t> Walk(const DegreeRect& rect) {
    std::vector<int32_t> nodes;
    for (ElementPtr e = m_store->GetElementsInRect(rect, 0); e && e->IsValid(); e->Next()) {
      nodes.push_back(e->GetNodeNumber());
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }

  std::vector<int32_t> Inside(const DegreeRect& rect) const {
    std::vector<int32_t> nodes;
    for (size_t i = 0; i < m_grid.CrossingCount(); ++i) {
      const GeoPoint p = m_grid.Position(static_cast<int>(i));
      if (p.x >= rect.x1 && p.x <= rect.x2 && p.y >= rect.y1 && p.y <= rect.y2) nodes.push_back(static_cast<int32_t>(i));
    }
    return nodes;
  }

  TestLevel m_grid{512};
};

TEST_F(RectWalkTest, WithoutIndexFindsExactlyTheCrossingsInside) {
  Build({});
  const DegreeRect rects[] = {
      MetricBox(kOrigin, 150.0f),
      MetricBox(kOrigin.OffsetMetres(250.0f, 250.0f), 120.0f),
      MetricBox(kOrigin.OffsetMetres(500.0f, 500.0f), 1.0f),
      MetricBox(kOrigin.OffsetMetres(-900.0f, 0.0f), 100.0f),
      m_grid.Bounds(),
  };
  for (const DegreeRect& rect : rects) EXPECT_EQ(Walk(rect), Inside(rect));
  EXPECT_TRUE(Walk(MetricBox(kOrigin.OffsetMetres(-900.0f, 0.0f), 100.0f)).empty());
}

TEST_F(RectWalkTest, CellWhoseRecordsBeginOnALaterPageIsNotSearched) {
  // The upper cell's leaf says page 1, but its records (columns 3-5) begin on page 3. The scan of page 1 meets only
  // column 1 and leaves the cell when it crosses into page 2 without having entered it.
  Build({0xFFFF, 0, 1});
  const DegreeRect upper = MetricBox(kOrigin.OffsetMetres(400.0f, 100.0f), 30.0f);
  ASSERT_EQ(Inside(upper).size(), 1u);
  EXPECT_TRUE(Walk(upper).empty());
}

TEST_F(RectWalkTest, IndexedWalkAgreesWithThePlainScan) {
  Build({0xFFFF, 0, 3});
  const DegreeRect rects[] = {
      MetricBox(kOrigin.OffsetMetres(100.0f, 100.0f), 110.0f),
      MetricBox(kOrigin.OffsetMetres(400.0f, 300.0f), 130.0f),
      MetricBox(kOrigin.OffsetMetres(250.0f, 250.0f), 60.0f),  // across the split, between the columns
      MetricBox(kOrigin.OffsetMetres(250.0f, 250.0f), 160.0f),
      m_grid.Bounds(),
  };
  for (const DegreeRect& rect : rects) EXPECT_EQ(Walk(rect), Inside(rect));
}

TEST_F(RectWalkTest, SnapOnALinksCrossingAgreesWithTheWideScan) {
  // Every link's both crossings, snapped from their exact places with the link as filter (the snap a route makes
  // for a position on a link), give what the nearest-crossing scan of the first radius gives.
  Build({0xFFFF, 0, 3});
  ASSERT_TRUE(m_store->PartAt(0)->IsHeldWhole());
  for (size_t i = 0; i < m_grid.CrossingCount(); ++i) {
    const GeoPoint at = m_grid.Position(static_cast<int>(i));
    const ElementPtr crossing = m_store->GetElement(ElementRef{m_grid.Id(static_cast<int>(i)), -1, 0});
    for (CursorPtr link = m_store->CreateNodeCursor(crossing, 0, 0); link && link->IsValid(); link->Next()) {
      SnapRequest request;
      request.x = at.x;
      request.y = at.y;
      request.radius = 2000.0f;
      request.id_filter = link->GetLinkId();
      GeoPoint scanned = at;
      const ElementId expected = FindNearestRecord(*m_store->PartAt(0), scanned, 500.0f, request.id_filter);
      ASSERT_TRUE(m_store->Snap(request)) << i << " " << request.id_filter;
      EXPECT_EQ(request.element, expected) << i << " " << request.id_filter;
      EXPECT_EQ(request.element, m_grid.Id(static_cast<int>(i)));
      EXPECT_EQ(request.snapped_x, scanned.x);
      EXPECT_EQ(request.snapped_y, scanned.y);
    }
  }
}

TEST_F(SnapTest, TwoCrossingsOfALinkOnThePointGiveTheFirstMet) {
  // A zero-length link between two crossings at one place: the crossing met first in the walk is the answer,
  // as for any other snap with a filter.
  TestLevel level;
  const int first = level.AddCrossing(kOrigin.x, kOrigin.y);
  const int second = level.AddCrossing(kOrigin.x, kOrigin.y);
  const GeoPoint other = North(200);
  const int end = level.AddCrossing(other.x, other.y);
  level.AddRoad(first, second, 41);
  level.AddRoad(second, end, 43);
  AddLevel(level);
  for (const int32_t filter : {41, 43}) {
    SnapRequest request;
    request.x = kOrigin.x;
    request.y = kOrigin.y;
    request.radius = 2000.0f;
    request.id_filter = filter;
    ASSERT_TRUE(m_store->Snap(request)) << filter;
    EXPECT_EQ(request.element, level.Id(filter == 41 ? first : second)) << filter;
  }
}

TEST_F(StoreFixture, ResolveRoutePointSplitsTheOtherRoadsByWhetherTheVehicleMayTakeThem) {
  // W - X - E west to east, N and S north and south of X; at X the turn from 11 (from W) into 14 (to S) is
  // prohibited.
  TestLevel level;
  const int x = level.AddCrossing(kOrigin.x, kOrigin.y);
  const auto add = [&](float dx, float dy) {
    const GeoPoint p = kOrigin.OffsetMetres(dx, dy);
    return level.AddCrossing(p.x, p.y);
  };
  const int w = add(-200, 0), e = add(200, 0), n = add(0, 200), s = add(0, -200);
  level.AddRoad(w, x, 11);
  level.AddRoad(x, e, 12);
  level.AddRoad(x, n, 13);
  level.AddRoad(x, s, 14);
  level.SetTurns(x, {MakeTurnByte(0, 3)});  // X's links in order: 11, 12, 13, 14
  AddLevel(level);

  RoutePointRecord record;
  record.point = kOrigin.OffsetMetres(3.0f, 0.0f);
  record.element = ElementRef{ElementId::None(), -1, 0};
  record.arriving_link_id = 11;
  record.leaving_link_id = 12;
  ASSERT_TRUE(m_store->ResolveRoutePoint(record, 1));
  EXPECT_EQ(record.element, (ElementRef{level.Id(x), -1, 0}));
  EXPECT_EQ(record.leaving_target, (ElementRef{level.Id(e), -1, 0}));
  const auto ids = [](const std::vector<RouteItem>& items) {
    std::vector<int32_t> result;
    for (const RouteItem& item : items) result.push_back(item.link_id);
    return result;
  };
  EXPECT_EQ(ids(record.first_branches), (std::vector<int32_t>{13}));
  EXPECT_EQ(ids(record.second_branches), (std::vector<int32_t>{14}));
  for (const RouteItem& item : record.first_branches) {
    EXPECT_EQ(item.start, kOrigin);
    EXPECT_EQ(item.attributes, BranchAttributes(3));
    EXPECT_EQ(item.length, 0);
  }

  RoutePointRecord unknown_link = record;
  unknown_link.arriving_link_id = 99;
  EXPECT_FALSE(m_store->ResolveRoutePoint(unknown_link, 1));
  RoutePointRecord far_away;
  far_away.point = kOrigin.OffsetMetres(0.0f, 20000.0f);
  far_away.arriving_link_id = 11;
  EXPECT_FALSE(m_store->ResolveRoutePoint(far_away, 1));
}

class NearestTest : public StoreFixture {};

TEST_F(NearestTest, EqualTruncatedDistancesKeepTheFirstMetAndNothingLeavesThePoint) {
  // 40.3 m north and 40.7 m east both truncate to 40 m; whichever comes first in the file is kept.
  const GeoPoint north = North(40.3f);
  const GeoPoint east = kOrigin.OffsetMetres(40.7f, 0.0f);
  ASSERT_EQ(std::trunc(GreatCircleDistance(kOrigin, north)), 40.0);
  ASSERT_EQ(std::trunc(GreatCircleDistance(kOrigin, east)), 40.0);
  for (const bool north_first : {true, false}) {
    m_store = NetworkStorePtr(new RoadNetworkStore);
    TestLevel level;
    const GeoPoint first_at = north_first ? north : east;
    const GeoPoint second_at = north_first ? east : north;
    const int first = level.AddCrossing(first_at.x, first_at.y);
    const int second = level.AddCrossing(second_at.x, second_at.y);
    const GeoPoint far = North(3000.0f);
    const int end = level.AddCrossing(far.x, far.y);
    level.AddRoad(first, second, 11);
    level.AddRoad(second, end, 12);
    AddLevel(level);

    GeoPoint point = kOrigin;
    EXPECT_EQ(FindNearestRecord(*m_store->PartAt(0), point, 100.0f, -1), level.Id(first)) << north_first;
    EXPECT_EQ(point, first_at);

    GeoPoint lonely = North(-500.0f);
    EXPECT_FALSE(FindNearestRecord(*m_store->PartAt(0), lonely, 100.0f, -1).HasPage());
    EXPECT_EQ(lonely, North(-500.0f));
  }
}

}  // namespace
