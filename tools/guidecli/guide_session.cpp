/*
 * Opens a map folder, calculates one route on it, and then replays that route second by second
 * through a guidance advisor. OpenAndRoute fills the Session in dependency order: engine, routing
 * interface, module, route. It has to succeed before DriveRoute, which dereferences the stored
 * route without a check. The Session destructor takes the same chain down in reverse.
 */
#include "tools/guidecli/guide_session.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "routing/calculation/route_calculator.h"
#include "tools/common/host_path.h"

namespace guidecli {
namespace {

std::u16string U16(const std::string& text) { return tools::WidePath(text); }

// The street nearest to a point as the routing module's address object: a street without a house number is
// located at that point.
class NearestStreet final : public IAddressObject {
 public:
  NearestStreet(RouteEnginePtr engine, GeoPoint point) : m_engine(std::move(engine)), m_point(point) {}
  // The house number is ignored. The answer depends only on whether NearestElement finds an
  // element, with -1 meaning none; the point is written either way.
  bool HouseNumberPosition(int32_t, int32_t& element_id, GeoPoint& point) override {
    element_id = NearestElement(m_engine.Get(), m_point);
    point = m_point;
    return element_id != -1;
  }

 private:
  RouteEnginePtr m_engine;
  GeoPoint m_point;
};

}  // namespace

// The route came from the module, the module from the interface and the interface from the engine,
// so each is dropped before what it was built on, and the engine is closed last. The engine is
// null when opening stopped early.
Session::~Session() {
  route = RouteResult();
  module = RoutingModulePtr();
  interface = RouteEnginePtr();
  if (engine) engine->Close();
}

// Returns an empty string on success, otherwise the message to show. After a failure the session
// keeps whatever was already created, and its destructor clears that up.
std::string OpenAndRoute(const std::string& folder, GeoPoint from, GeoPoint to, std::optional<double> heading,
                         Session& session, bool to_street) {
  const std::string level_list = tools::FindLevelList(folder);
  if (level_list.empty()) return "the folder " + folder + " has neither maps/basemap.lvl nor maps/mapa.lvl";
  session.engine = CreateLevelEngine(8 * 1024);
  if (!session.engine) return "out of memory";
  // A level list that opens but yields no maps counts as a failure too.
  if (!session.engine->Open(U16(level_list)) || !session.engine->HasMaps()) {
    // The file at fault, not the level list that named it.
    return session.engine->LastOpenError().IsSet()
               ? "cannot open the map: " + session.engine->LastOpenError().Describe()
               : "cannot open the level list " + level_list;
  }
  for (const OpenError& warning : session.engine->OpenWarnings()) {
    std::fprintf(stderr, "guidecli: warning: %s\n", warning.Describe().c_str());
  }
  session.interface = RouteEnginePtr(session.engine);
  session.module = CreateRoutingModule(session.interface, [] { return CreateRouteCalculator(); });
  std::string description = folder + "/kwa/mapa.rd";
  if (!session.module) return "out of memory";
  if (!session.module->OpenNetwork(U16(description))) {
    return session.module->LastOpenError().IsSet()
               ? "cannot open the routing network: " + session.module->LastOpenError().Describe()
               : "cannot open the routing network " + description;
  }
  PositionQueryPtr destination =
      to_street ? session.module->CreatePositionQueryForAddress(AddressObjectPtr(new NearestStreet(session.interface, to)), 0)
                : session.module->CreatePositionQueryForPoint(to, -1);
  if (heading) {
    // A vehicle matched onto the nearest piece, heading that way: on the piece in its stored direction, unless the
    // heading points towards the piece's first point (then the first point is the matched segment's end).
    PositionQueryPtr probe = session.module->CreatePositionQueryForPoint(from, -1);
    if (!probe || probe->Records().empty() || probe->Records()[0].link_id == -1) return "no street near the start";
    const RoutePosition& on = probe->Records()[0];
    const GeoPoint at{on.x, on.y};
    const GeoPoint first{on.node_x, on.node_y};
    // This is a dot product of the heading and the vector to the first point; the cosine of the
    // latitude scales longitude degrees to match latitude degrees. With heading 90 the sine is 1
    // and the cosine about 0, so the result is positive when the first point lies to the east.
    // Zero or less means the stored direction.
    double radians = *heading * 3.14159265358979 / 180.0;
    double towards_first = (first.x - at.x) * std::sin(radians) * std::cos(at.y * 3.14159265358979 / 180.0) +
                           (first.y - at.y) * std::cos(radians);
    MatchedPosition vehicle;
    vehicle.position = from;
    vehicle.matched_point = at;
    vehicle.element_id = on.link_id;
    if (towards_first > 0) {
      vehicle.segment_end = first;
    } else {
      vehicle.segment_start = first;
    }
    session.route = session.module->CalculateRoute(vehicle, destination, 0, nullptr, -1);
  } else {
    PositionQueryPtr start = session.module->CreatePositionQueryForPoint(from, -1);
    session.route = session.module->CalculateRouteEx(start, destination, nullptr);
  }
  if (session.route.kind != RouteResultKind::kFound || !session.route.route) return "no route found";
  return {};
}

void DriveRoute(const Session& session, guidance::Advisor& advisor,
                const std::function<void(int second, const guidance::AdvicePtr&)>& on_advice) {
  RouteCursorPtr cursor = session.route.route->Rewind();
  int second = 0;
  std::vector<GeoPoint> shape;
  std::vector<double> lengths;
  for (; cursor && cursor->IsValid(); cursor->Next()) {
    RouteItem item = cursor->Current();
    shape.clear();
    cursor->GetLinkShape(item, shape);
    if (shape.size() < 2) continue;
    // An item of 100 m with a travel time of 8 gives 12.5 m per step, hence eight positions from 0
    // to 87.5 m. Without a travel time the step is 10 m.
    double speed = item.travel_time > 0 ? static_cast<double>(item.length) / item.travel_time : 10.0;
    double total = 0.0;
    lengths.clear();
    for (size_t i = 1; i < shape.size(); ++i) {
      lengths.push_back(GreatCircleDistance(shape[i - 1], shape[i]));
      total += lengths.back();
    }
    // One clone for every position on the item: the advisor reads the cursor it is given and never moves it.
    RouteCursorPtr on_item = cursor->Clone();
    // Each item starts again at 0, so a remainder is not carried over: 30 m at 12.5 m per step
    // gives positions at 0, 12.5 and 25 and uses three seconds. The count runs on across items,
    // whether or not advice comes.
    for (double along = 0.0; along < total; along += speed, ++second) {
      // The position `along` metres into the item, on its shape.
      double rest = along;
      // With segments of 40 m and 60 m, 50 m along leaves a rest of 10 m on the second. The bound
      // stops the walk at the last segment even if rounding leaves a little over.
      size_t segment = 0;
      while (segment + 1 < lengths.size() && rest > lengths[segment]) rest -= lengths[segment++];
      // Repeated shape points give a segment of length zero, which must not be divided by.
      float f = lengths[segment] > 0 ? static_cast<float>(rest / lengths[segment]) : 0.0f;
      GeoPoint at = shape[segment] + (shape[segment + 1] - shape[segment]) * f;
      GpsData position;
      position.matched = at;
      position.segment_id = item.link_id;
      guidance::AdvicePtr advice = advisor.CreateAdvice(position, on_item, false);
      if (advice && advice->HasContent()) on_advice(second, advice);
    }
  }
}

}  // namespace guidecli
