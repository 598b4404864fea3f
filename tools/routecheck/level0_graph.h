// An in-memory copy of level 0 of a routing map set: every crossing, the links a forward network cursor admits for
// one vehicle type when it enters a crossing by no link (so no turn rule applies), and a weight per link from a
// cost function. It is the common ground of the route benchmark's floor and of the exact oracle's own check: a
// plain shortest-path search over it gives what a search without turn rules must find. Boost's Dijkstra runs on it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

#include "routing/network/network_types.h"

class NetworkCursor;
class RoadNetworkStore;

namespace routecheck {

// The cost of the link the cursor stands on, travelled forward; +infinity or FLT_MAX for a link that may not be
// used.
using LinkCostFunction = std::function<float(NetworkCursor& cursor)>;

// A crossing of the copy with a cost to start from (a seed) or to add on arrival (a target).
struct NodeCost {
  uint32_t node = 0;
  double cost = 0.0;
};

class Level0Graph {
 public:
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                      boost::property<boost::edge_weight_t, double>>;
  static constexpr uint32_t kNoNode = std::numeric_limits<uint32_t>::max();

  // Walks every record of part 0 in file order. Links whose cost is FLT_MAX or not finite are left out.
  // Made in place: the graph is large, and Boost's graph copies where it could move.
  static std::unique_ptr<Level0Graph> Build(const RoadNetworkStore& store, int32_t vehicle_type,
                                            const LinkCostFunction& cost);

  uint32_t NodeCount() const { return static_cast<uint32_t>(m_ids.size()); }
  size_t LinkCount() const { return m_link_count; }
  // The node of a level-0 record; kNoNode when the copy has none there.
  uint32_t NodeOf(ElementId id) const;
  ElementId IdOf(uint32_t node) const { return m_ids[node]; }

  // The least of seed cost + path cost + target cost over all seeds and targets, by Boost's
  // dijkstra_shortest_paths from a virtual source joined to the seeds, stopped once every target is settled;
  // +infinity when no target is reached. Not thread-safe (the virtual source's links are rewritten per call).
  double ShortestCost(const std::vector<NodeCost>& seeds, const std::vector<NodeCost>& targets);

  const Graph& BoostGraph() const { return m_graph; }

 private:
  std::vector<ElementId> m_ids;
  std::unordered_map<uint32_t, uint32_t> m_nodes;
  size_t m_link_count = 0;
  // Nodes 0 to NodeCount() - 1 are the crossings; the last vertex is the virtual source.
  Graph m_graph;
  std::vector<double> m_distance;
  std::vector<Graph::vertex_descriptor> m_predecessor;
};

}  // namespace routecheck
