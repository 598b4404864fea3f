// The routing module on the real extract's base map (the shared conversion of the test run): the Neudrossenfeld
// route with its shapes and junction branches, legs over intermediate points, and a street block made with marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "display/level_engine.h"
#include "routing/access/routing_module.h"
#include "routing/access/tests/access_test_support.h"

namespace {

#ifdef NORTH_BAYREUTH_BASE_MAP
const char* const kBaseMap = NORTH_BAYREUTH_BASE_MAP;
#else
const char* const kBaseMap = "";
#endif

const GeoPoint kNeudrossenfeld{11.5011f, 50.0183f};
const GeoPoint kGemein{11.5986f, 49.9913f};

double Metres(GeoPoint a, GeoPoint b) { return GreatCircleDistance(a, b); }

// The middle vertex of the iterator's current object.
GeoPoint PieceMiddle(const ResultSetIterator& it) {
  GeoPoint middle;
  it.PointDegrees(it.PointCount() / 2, middle.x, middle.y);
  return middle;
}

class ExtractRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = kBaseMap;
    if (base.empty() || !std::filesystem::exists(base + "/kwa/mapa.rd")) {
      GTEST_SKIP() << "the extract's base map is not there (fixture north_bayreuth_base_map)";
    }
    m_level_engine = CreateLevelEngine(16384);
    ASSERT_TRUE(m_level_engine);
    ASSERT_TRUE(m_level_engine->Open(base + "/maps/basemap.lvl"));
    m_module = CreateRoutingModule(RouteEnginePtr(m_level_engine));
    ASSERT_TRUE(m_module);
    ASSERT_TRUE(m_module->OpenNetwork(base + "/kwa/mapa.rd"));
  }
  void TearDown() override {
    m_module = RoutingModulePtr();
    if (m_level_engine) m_level_engine->Close();
  }

  RouteResult Route(GeoPoint from, GeoPoint to) {
    return m_module->CalculateRouteEx(m_module->CreatePositionQueryForPoint(from, -1),
                                      m_module->CreatePositionQueryForPoint(to, -1), nullptr);
  }

  // The element ids of the route's items, in order.
  static std::vector<int32_t> Links(const RouteResult& result) {
    std::vector<int32_t> links;
    for (RouteCursorPtr cursor = result.route->Rewind(); cursor && cursor->IsValid(); cursor->Next()) {
      links.push_back(cursor->Current().link_id);
    }
    return links;
  }

  LevelEnginePtr m_level_engine;
  RoutingModulePtr m_module;
};

TEST_F(ExtractRoute, NeudrossenfeldToGemeinWithShapesAndBranches) {
  const RouteResult result = Route(kNeudrossenfeld, kGemein);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  ASSERT_TRUE(result.route);
  const GeoPoint from = result.start->GetPosition();
  const GeoPoint to = result.destination->GetPosition();
  const double straight = Metres(from, to);
  EXPECT_GT(result.length, straight);
  EXPECT_LT(result.length, 2 * straight);
  EXPECT_GT(result.duration, 0);

  RouteCursorPtr cursor = result.route->Rewind();
  ASSERT_TRUE(cursor && cursor->IsValid());
  EXPECT_LT(Metres(cursor->Current().shape.front(), from), 5.0);
  int64_t length = 0;
  GeoPoint previous_end = from;
  int junctions = 0;
  int branches = 0;
  for (; cursor->IsValid(); cursor->Next()) {
    const RouteItem item = cursor->Current();
    ASSERT_GE(item.shape.size(), 2u) << "item " << cursor->Index();
    EXPECT_LT(Metres(item.shape.front(), previous_end), 5.0) << "item " << cursor->Index() << " joins its predecessor";
    previous_end = item.shape.back();
    length += item.length;

    std::vector<GeoPoint> shape;
    ASSERT_TRUE(cursor->GetLinkShape(item, shape)) << "item " << cursor->Index();
    EXPECT_EQ(shape.front(), item.shape.front());
    EXPECT_EQ(shape.back(), item.shape.back());

    std::vector<RouteItem> first;
    std::vector<RouteItem> second;
    cursor->GetBranches(first, second);
    if (cursor->Index() == 0) {
      EXPECT_TRUE(first.empty() && second.empty());
      continue;
    }
    ++junctions;
    std::set<int32_t> seen;
    for (const std::vector<RouteItem>* list : {&first, &second}) {
      for (const RouteItem& branch : *list) {
        ++branches;
        EXPECT_TRUE(seen.insert(branch.link_id).second) << "branch " << branch.link_id << " listed twice";
        EXPECT_NE(branch.link_id, item.link_id);
        ASSERT_TRUE(cursor->GetLinkShape(branch, shape)) << "branch " << branch.link_id;
        ASSERT_FALSE(shape.empty());
        EXPECT_LT(Metres(shape.front(), item.start), 5.0)
            << "branch " << branch.link_id << " at item " << cursor->Index();
      }
    }
  }
  EXPECT_LT(Metres(previous_end, to), 5.0);
  EXPECT_GT(junctions, 5);
  EXPECT_GT(branches, 0);
  EXPECT_NEAR(static_cast<double>(length), result.length, 0.01 * result.length + 5.0);
}

TEST_F(ExtractRoute, LegsOverIntermediatePointsAddUp) {
  const GeoPoint via{11.55f, 50.005f};
  std::vector<PositionQueryPtr> points{m_module->CreatePositionQueryForPoint(kNeudrossenfeld, -1),
                                       m_module->CreatePositionQueryForPoint(via, -1),
                                       m_module->CreatePositionQueryForPoint(kGemein, -1)};
  const std::vector<RouteResult> legs = m_module->CalculateMultiLeg(points, nullptr);
  ASSERT_EQ(legs.size(), 2u);
  for (size_t i = 0; i < legs.size(); ++i) {
    EXPECT_EQ(legs[i].kind, RouteResultKind::kFound) << "leg " << i;
    EXPECT_EQ(legs[i].start.Get(), points[i].Get());
    EXPECT_EQ(legs[i].destination.Get(), points[i + 1].Get());
  }
  // Through the intermediate point the way is at least as long as the direct route.
  const RouteResult direct = Route(kNeudrossenfeld, kGemein);
  ASSERT_EQ(direct.kind, RouteResultKind::kFound);
  EXPECT_GE(legs[0].length + legs[1].length + 5, direct.length);
}

// A street block: the route's elements for 1000 m after the first are marked with 4 percent of their speed; the
// new route uses none of them; removing the mark gives the first route again.
TEST_F(ExtractRoute, AStreetBlockIsAvoidedAndLifted) {
  const RouteResult first = Route(kNeudrossenfeld, kGemein);
  ASSERT_EQ(first.kind, RouteResultKind::kFound);
  const std::vector<int32_t> links = Links(first);
  ASSERT_GT(links.size(), 3u);

  std::vector<int32_t> blocked;
  int32_t metres = 0;
  for (RouteCursorPtr cursor = first.route->Rewind(); cursor && cursor->IsValid() && metres < 1000; cursor->Next()) {
    if (cursor->Index() == 0) continue;  // the start's own element stays open
    blocked.push_back(static_cast<int32_t>(static_cast<uint32_t>(cursor->Current().link_id) | 0x80000000u));
    metres += cursor->Current().length;
  }
  ASSERT_FALSE(blocked.empty());
  ASSERT_TRUE(m_module->MarkElementsPercent(blocked, 5));

  const RouteResult detour = Route(kNeudrossenfeld, kGemein);
  ASSERT_EQ(detour.kind, RouteResultKind::kFound);
  const std::vector<int32_t> detour_links = Links(detour);
  for (size_t i = 1; i < detour_links.size(); ++i) {
    for (int32_t reference : blocked) {
      EXPECT_NE(detour_links[i], static_cast<int32_t>(static_cast<uint32_t>(reference) & 0x0FFFFFFFu))
          << "item " << i << " runs on a blocked element";
    }
  }

  EXPECT_FALSE(m_module->UnmarkElements(blocked));
  const RouteResult again = Route(kNeudrossenfeld, kGemein);
  ASSERT_EQ(again.kind, RouteResultKind::kFound);
  EXPECT_EQ(Links(again), links);
  EXPECT_EQ(again.length, first.length);
}

// Which street pieces can be a start or a destination: the nearest-element search accepts type 1005 and every
// piece whose road attribute word carries a direction code (bits 0x200, 0x400), never type 1007. Direction code 0
// is the code of a piece closed to motor vehicles (the extract's private and closed ways): those alone are never
// located, and they are few.
TEST_F(ExtractRoute, EveryOpenStreetPieceCanBeLocated) {
  const DegreeRect bounds = m_level_engine->GetBounds();
  int pieces = 0;
  int closed = 0;
  for (ResultSetIteratorPtr it = m_level_engine->QueryObjects(bounds, kStreetTypes.first, kStreetTypes.end);
       it && it->IsValid(); it->Next()) {
    ++pieces;
    EXPECT_NE(it->Type(), 1007u) << "piece " << it->CurrentId();
    if (it->Type() == 1005 || (it->AttributeWord() & 0x600u) != 0) {
      EXPECT_EQ(NearestElement(m_level_engine.Get(), PieceMiddle(*it)) != -1, true) << "piece " << it->CurrentId();
      continue;
    }
    ++closed;
  }
  EXPECT_GT(pieces, 1000);
  EXPECT_LT(closed * 20, pieces) << closed << " of " << pieces << " pieces are closed to motor vehicles";
  std::printf("%d street pieces, %d of them closed to motor vehicles and never located\n", pieces, closed);
}

// A destination given as several pieces near Gemein: the route goes to the nearest one reachable; with that piece
// closed by a mark of value 0, to the next nearest.
TEST_F(ExtractRoute, SeveralDestinationsGoToTheNearestReachablePiece) {
  std::vector<int32_t> pieces;
  const float half = 0.002f;
  for (ResultSetIteratorPtr it = m_level_engine->QueryObjects(
           DegreeRect{kGemein.x - half, kGemein.y - half, kGemein.x + half, kGemein.y + half}, kStreetTypes.first,
           kStreetTypes.end);
       it && it->IsValid() && pieces.size() < 6; it->Next()) {
    pieces.push_back(static_cast<int32_t>(it->CurrentId()));
  }
  ASSERT_GE(pieces.size(), 2u);
  PositionQueryPtr start = m_module->CreatePositionQueryForPoint(kNeudrossenfeld, -1);

  // Each piece on its own, then all of them at once.
  const auto best_of = [&](const std::vector<int32_t>& candidates) {
    int32_t best = -1;
    int32_t best_length = 0;
    for (int32_t id : candidates) {
      const RouteResult one = m_module->CalculateRouteEx(start, m_module->CreatePositionQuery(id), nullptr);
      if (one.kind == RouteResultKind::kFound && (best == -1 || one.length < best_length)) {
        best = id;
        best_length = one.length;
      }
    }
    return std::pair<int32_t, int32_t>(best, best_length);
  };
  using Pieces = access_test::ElementIdList;

  const auto [nearest, nearest_length] = best_of(pieces);
  ASSERT_NE(nearest, -1);
  PositionQueryPtr all = m_module->CreatePositionQueryForElements(std::make_unique<Pieces>(pieces));
  ASSERT_EQ(all->GetCount(), static_cast<int32_t>(pieces.size()));
  const RouteResult to_all = m_module->CalculateRouteEx(start, all, nullptr);
  ASSERT_EQ(to_all.kind, RouteResultKind::kFound);
  EXPECT_EQ(to_all.length, nearest_length);

  const int32_t closed = static_cast<int32_t>(static_cast<uint32_t>(nearest) | 0x80000000u);
  ASSERT_TRUE(m_module->MarkElementsSpeed({closed}, 0));
  std::vector<int32_t> others;
  for (int32_t id : pieces) {
    if (id != nearest) others.push_back(id);
  }
  const auto [next, next_length] = best_of(others);
  const RouteResult to_rest = m_module->CalculateRouteEx(start, all, nullptr);
  if (next == -1) {
    EXPECT_EQ(to_rest.kind, RouteResultKind::kFailed);
  } else {
    ASSERT_EQ(to_rest.kind, RouteResultKind::kFound);
    EXPECT_EQ(to_rest.length, next_length);
    EXPECT_NE(to_rest.length, 0);
  }
  EXPECT_FALSE(m_module->UnmarkElements({closed}));
}

// The point `metres` along the route's item shapes.
GeoPoint AlongRoute(const RouteResult& result, double metres) {
  double walked = 0.0;
  GeoPoint last;
  for (RouteCursorPtr cursor = result.route->Rewind(); cursor && cursor->IsValid(); cursor->Next()) {
    const std::vector<GeoPoint>& shape = cursor->Current().shape;
    for (size_t i = 1; i < shape.size(); ++i) {
      const double piece = GreatCircleDistance(shape[i - 1], shape[i]);
      if (walked + piece >= metres && piece > 0.0) {
        return shape[i - 1] + (shape[i] - shape[i - 1]) * static_cast<float>((metres - walked) / piece);
      }
      walked += piece;
      last = shape[i];
    }
  }
  return last;
}

// A recalculation toward the same destination from a vehicle 1 km further along the first route reuses the kept
// calculator's backward phase and costs what a fresh calculation from there costs.
TEST_F(ExtractRoute, ARecalculationReusesTheBackwardPhase) {
  RouteCalculatorPtr kept;
  RoutingModulePtr module = CreateRoutingModule(RouteEnginePtr(m_level_engine), [&kept] {
    kept = CreateRouteCalculator();
    return kept;
  });
  ASSERT_TRUE(module->OpenNetwork(std::string(kBaseMap) + "/kwa/mapa.rd"));
  PositionQueryPtr destination = module->CreatePositionQueryForPoint(kGemein, -1);
  // Vehicles without a raw position: located by the nearest-element search from the matched point.
  const auto vehicle_at = [](GeoPoint point) { return MatchedPosition{{0.0f, 0.0f}, point, point, point, -1}; };

  const RouteResult first = module->CalculateRoute(vehicle_at(kNeudrossenfeld), destination, 0, nullptr, -1);
  ASSERT_EQ(first.kind, RouteResultKind::kFound);
  ASSERT_TRUE(kept);
  const GeoPoint further = AlongRoute(first, 1000.0);
  const RouteResult again = module->CalculateRoute(vehicle_at(further), destination, 1, nullptr, first.length - 1000);
  ASSERT_EQ(again.kind, RouteResultKind::kFound);
  const RouteSearchStatistics* statistics = GetRouteStatistics(*kept);
  ASSERT_NE(statistics, nullptr);
  EXPECT_TRUE(statistics->backward_reused);

  RoutingModulePtr fresh_module = CreateRoutingModule(RouteEnginePtr(m_level_engine));
  ASSERT_TRUE(fresh_module->OpenNetwork(std::string(kBaseMap) + "/kwa/mapa.rd"));
  const RouteResult fresh = fresh_module->CalculateRoute(
      vehicle_at(further), fresh_module->CreatePositionQueryForPoint(kGemein, -1), 0, nullptr, -1);
  ASSERT_EQ(fresh.kind, RouteResultKind::kFound);
  EXPECT_NEAR(again.duration, fresh.duration, 0.01 * fresh.duration + 1);
  EXPECT_LT(again.length, first.length);
}

// The address object of a street piece over the engine's house numbers: a number the piece carries lies at the
// middle of its share of the piece (entry `index` of `count` equal parts along the shape).
class PieceAddress final : public IAddressObject {
 public:
  PieceAddress(RetrievalEngine::IRetrievalEngine& engine, int32_t piece) : m_engine(engine), m_piece(piece) {}
  bool HouseNumberPosition(int32_t house_number, int32_t& element_id, GeoPoint& point) override {
    MapObjectHandlePtr object = m_engine.GetObjectByKey(m_piece);
    HouseNumberInfo info;
    if (!object || !object->GetHouseNumbers(info)) return false;
    ::HouseNumberPosition at;
    if (!info.Locate(HouseNumber{static_cast<uint16_t>(house_number), 0}, at) || at.count <= 0) return false;
    std::vector<std::pair<float, float>> points;
    if (!object->ShapePoints(points) || points.size() < 2) return false;
    std::vector<GeoPoint> shape;
    for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
    const double wanted = PolylineLength(shape) * (at.index + 0.5) / at.count;
    double walked = 0.0;
    point = shape.back();
    for (size_t i = 1; i < shape.size(); ++i) {
      const double piece = GreatCircleDistance(shape[i - 1], shape[i]);
      if (walked + piece >= wanted && piece > 0.0) {
        point = shape[i - 1] + (shape[i] - shape[i - 1]) * static_cast<float>((wanted - walked) / piece);
        break;
      }
      walked += piece;
    }
    element_id = m_piece;
    return true;
  }

 private:
  RetrievalEngine::IRetrievalEngine& m_engine;
  int32_t m_piece;
};

// A house number of a street in Bindlach (the first piece there with numbers) as a destination: kind 6 and a route.
TEST_F(ExtractRoute, AnAddressIsADestination) {
  const GeoPoint bindlach{11.615f, 49.98f};
  const float half = 0.01f;
  int32_t piece = -1;
  int32_t number = 0;
  for (ResultSetIteratorPtr it = m_level_engine->QueryObjects(
           DegreeRect{bindlach.x - half, bindlach.y - half, bindlach.x + half, bindlach.y + half}, kStreetTypes.first,
           kStreetTypes.end);
       it && it->IsValid() && piece == -1; it->Next()) {
    MapObjectHandlePtr object = m_level_engine->GetObjectByKey(static_cast<int32_t>(it->CurrentId()));
    HouseNumberInfo info;
    if (!object || !object->GetHouseNumbers(info)) continue;
    for (const HouseNumberArray* side : {&info.left, &info.right}) {
      for (const HouseNumber& house : *side) {
        ::HouseNumberPosition at;
        if (piece == -1 && house.IsValid() && info.Locate(HouseNumber{house.number, 0}, at)) {
          piece = static_cast<int32_t>(it->CurrentId());
          number = house.number;
        }
      }
    }
  }
  if (piece == -1) GTEST_SKIP() << "the base map holds no house numbers around Bindlach";

  PositionQueryPtr address =
      m_module->CreatePositionQueryForAddress(AddressObjectPtr(new PieceAddress(*m_level_engine, piece)), number);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->GetKind(), 6) << "house number " << number << " of piece " << piece;
  ASSERT_EQ(address->GetCount(), 1);
  EXPECT_EQ(address->SingleElementId(), piece);
  const RouteResult result =
      m_module->CalculateRouteEx(m_module->CreatePositionQueryForPoint(kNeudrossenfeld, -1), address, nullptr);
  EXPECT_EQ(result.kind, RouteResultKind::kFound);
  EXPECT_GT(result.length, 0);
}

}  // namespace
