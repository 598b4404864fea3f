// The exact oracle of the route calculation: a plain Dijkstra over level 0 of a map set that labels (crossing,
// entry link) pairs instead of crossings, so turn bans and manoeuvres of any length cannot hide the optimum. It
// walks links with the network cursor the calculator uses (forward, the entry link given, a path tracker over its
// own predecessor links) and costs them with the cost functions it is given (the calculator's link cost and part
// cost under the same prepared profile). The endpoints follow the calculator's seeding rules: an endpoint on a link
// seeds (and ends at) the link's usable ends with the cost of the part between the endpoint and the end; an
// endpoint without a link is its crossing. Test code only: it keeps every label in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "routing/network/network_cursor.h"
#include "routing/network/network_types.h"
#include "routing/network/road_network_store.h"


namespace routecheck {

// The oracle's view of the calculator's costs. `link` costs the cursor's current link travelled forward (FLT_MAX
// or +infinity: impassable); `part` costs `metres` of the cursor's current link in the given direction of travel
// (forward: from the crossing the cursor stands at along the link), +infinity when that part may not be used.
struct OracleCosts {
  std::function<float(NetworkCursor& cursor)> link;
  std::function<float(NetworkCursor& cursor, bool forward, float metres)> part;
};

// An endpoint placed for the oracle: the position and the crossing it belongs to (the reference crossing of its
// link, or the crossing itself for a position without a link).
struct OracleEndpoint {
  RoutePosition position;
  ElementRef element = ElementRef::None();
};

struct OracleResult {
  static constexpr double kUnreachable = std::numeric_limits<double>::infinity();
  double cost = kUnreachable;
  // The crossings of the optimum in travel order (the start's seeded end first), and the link ids taken between
  // them; a route on the start's own link has none.
  std::vector<ElementId> crossings;
  std::vector<int32_t> link_ids;
  // Labels settled, for the test's figures.
  size_t settled = 0;
  // Whether the optimum passes one crossing twice (entering it by two links), which a search that labels
  // crossings alone cannot follow.
  bool crossing_entered_twice = false;
  bool Connected() const { return cost != kUnreachable; }
};

// The index of the link with the id among the element's links (every link, no rule); -1 when none.
int32_t FindLinkIndex(const RoadNetworkStore& store, const ElementPtr& element, int32_t link_id, int32_t vehicle);

class ExactOracle {
 public:
  ExactOracle(const RoadNetworkStore& store, int32_t cursor_vehicle, OracleCosts costs);

  // Places a located position on its crossing: the record of part 0 that has a link with the position's id, at
  // the link's reference vertex (snapped within 2000 m, as the calculator does); a position without link snaps to
  // the nearest crossing. An endpoint without element when nothing is found.
  OracleEndpoint Place(const RoutePosition& position) const;

  // The optimum from start to destination. `first_attempt` refuses the start's end behind it, as the
  // calculator's first attempt does.
  OracleResult Solve(const OracleEndpoint& start, const OracleEndpoint& destination, bool first_attempt = false);

  // The seeds and ends the calculator's rules give an endpoint on a link: the crossing reached, the entry link
  // (start) or the link to leave by (destination), and the part cost. Exposed for the Boost cross-check.
  struct End {
    ElementRef crossing;
    int32_t link_index = NetworkCursor::kNoEntryLink;
    double cost = 0.0;
  };
  std::vector<End> StartEnds(const OracleEndpoint& start, bool first_attempt) const;
  std::vector<End> DestinationEnds(const OracleEndpoint& destination) const;
  // The cost of driving from the start straight to a destination on the same link; +infinity when they lie on
  // different links or the link may not be driven that way.
  double SameLinkCost(const OracleEndpoint& start, const OracleEndpoint& destination, bool first_attempt) const;

  const RoadNetworkStore& Store() const { return m_store; }
  int32_t CursorVehicle() const { return m_vehicle; }
  const OracleCosts& Costs() const { return m_costs; }

 private:
  // The cursor stands on the element's record: the element is kept as long as the cursor.
  struct EndpointLink {
    ElementPtr element;
    CursorPtr cursor;
    int32_t index = -1;
    int32_t direction = 0;
    bool open_class = false;
    int32_t kind = 0;
    float length = 0.0f;
    ElementRef target;
    int32_t reverse = 0;
  };
  bool ReadEndpointLink(const OracleEndpoint& endpoint, std::vector<End>& ends, EndpointLink& link) const;

  const RoadNetworkStore& m_store;
  int32_t m_vehicle;
  OracleCosts m_costs;
};

}  // namespace routecheck
