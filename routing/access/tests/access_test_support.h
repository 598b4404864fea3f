// Test support of the route access tests: a scripted route calculator (codes, lengths and routes given by the
// test, every call recorded) and small helpers to read shapes from an engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "routing/access/position_query.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"
#include "routing/network/routing_profile.h"

namespace access_test {

// An element list over a plain vector of element ids, as the desktop route panel or a street's molecule gives one.
class ElementIdList final : public IElementList {
 public:
  explicit ElementIdList(std::vector<int32_t> ids) : m_ids(std::move(ids)) {}
  std::unique_ptr<IElementIterator> CreateIterator() override {
    class Iterator final : public IElementIterator {
     public:
      explicit Iterator(const std::vector<int32_t>& ids) : m_ids(ids) {}
      void Next() override { ++m_at; }
      int32_t CurrentElementId() const override { return m_ids[m_at]; }
      bool IsValid() const override { return m_at < m_ids.size(); }

     private:
      const std::vector<int32_t>& m_ids;
      size_t m_at = 0;
    };
    return std::make_unique<Iterator>(m_ids);
  }

 private:
  std::vector<int32_t> m_ids;
};

// One scripted answer of Calculate.
struct ScriptedLeg {
  RouteCode code = RouteCode::kRouteFound;
  float length = -1.0f;    // metres
  float duration = -1.0f;  // hours
  RouteItemList route;
};

// One recorded call of Calculate.
struct RecordedCall {
  RoutePosition start;
  RoutePosition destination;
  RouteRequestFlags flags;
  RoutingProfile profile;
  IPercentConsumer* observer = nullptr;
};

// Answers each Calculate with the next scripted leg (the last one again when the script runs out), or with
// `by_destination` when a test gives the answer per destination link.
class ScriptedCalculator final : public RouteCalculator {
 public:
  std::vector<ScriptedLeg> script;
  std::vector<RecordedCall> calls;
  // When set: the leg to answer for a destination link id.
  std::vector<std::pair<int32_t, ScriptedLeg>> by_destination;
  NetworkStorePtr network;
  int set_network_calls = 0;

  RouteCode Calculate(const RoutePosition& start, const RoutePosition& destination,
                      const RouteRequestFlags& flags) override {
    calls.push_back(RecordedCall{start, destination, flags, m_profile, m_observer});
    ScriptedLeg leg;
    bool found = false;
    for (const auto& [link, answer] : by_destination) {
      if (link == destination.link_id) {
        leg = answer;
        found = true;
      }
    }
    if (!found && !script.empty()) leg = script[std::min(calls.size(), script.size()) - 1];
    m_route = CalculatedRoutePtr(new CalculatedRoute());
    const bool route = CodeCarriesRoute(leg.code);
    if (route) {
      m_route->list = leg.route;
      m_route->ResetFilledFlags();
    }
    m_length = route ? leg.length : -1.0f;
    m_duration = route ? leg.duration : -1.0f;
    return leg.code;
  }
  CalculatedRoutePtr GetResult(int32_t = -1, bool = true) override { return m_route; }
  float GetDuration() override { return m_duration; }
  float GetLength() override { return m_length; }
  void SetProfile(const RoutingProfile& profile) override { m_profile = profile; }
  RoutingProfile& GetProfile() override { return m_profile; }
  void SetObserver(IPercentConsumer* observer) override { m_observer = observer; }
  IPercentConsumer* GetObserver() const override { return m_observer; }
  void SetNetwork(const NetworkStorePtr& store) override {
    network = store;
    ++set_network_calls;
  }
  NetworkStorePtr GetNetwork() const override { return network; }
  RouteCode CalculateRoute(RouteTreeRequest*) override { return RouteCode::kNoRouteGraph; }
  RoutingProfile ProfileFromSettings(const RouteOptions&) const override { return RoutingProfile(); }
  RouteOptions SettingsFromProfile(const RoutingProfile&) const override { return RouteOptions(); }

 private:
  RoutingProfile m_profile;
  IPercentConsumer* m_observer = nullptr;
  CalculatedRoutePtr m_route{new CalculatedRoute()};
  float m_length = -1.0f;
  float m_duration = -1.0f;
};
using ScriptedCalculatorPtr = six::RefCntPtr<ScriptedCalculator>;

// The shape of an engine object in degrees; empty when the engine has none.
inline std::vector<GeoPoint> ShapeOf(RetrievalEngine::IRetrievalEngine& engine, int32_t id) {
  std::vector<GeoPoint> shape;
  MapObjectHandlePtr object = engine.GetObjectByKey(id);
  std::vector<std::pair<float, float>> points;
  if (object && object->ShapePoints(points)) {
    for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
  }
  return shape;
}

// The ids of the street pieces whose boxes meet a small square around a point.
inline std::vector<int32_t> PiecesAround(RetrievalEngine::IRetrievalEngine& engine, GeoPoint point,
                                         float half = 0.00001f) {
  std::vector<int32_t> ids;
  ResultSetIteratorPtr it =
      engine.QueryObjects(DegreeRect{point.x - half, point.y - half, point.x + half, point.y + half},
                          kStreetTypes.first, kStreetTypes.end);
  for (; it && it->IsValid(); it->Next()) ids.push_back(static_cast<int32_t>(it->CurrentId()));
  return ids;
}

}  // namespace access_test
