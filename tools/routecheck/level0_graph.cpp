/*
 * Copies the crossings and usable links of level 0 into a Boost graph and answers least-cost
 * queries between sets of seeds and targets on it. Build numbers the crossings in file order while
 * it collects their links, and adds the edges only when the numbering is complete. ShortestCost
 * then rewires one spare vertex to the seeds of the call, runs Dijkstra from it until the targets
 * are settled, and picks the cheapest arrival.
 */
#include "tools/routecheck/level0_graph.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"

namespace routecheck {

namespace {

// Page above, offset in the low 16 bits: page 2, offset 5 gives 131077. Keys stay distinct as long
// as the offset fits in 16 bits.
uint32_t Key(ElementId id) { return uint32_t{id.page} << 16 | id.offset; }

// Ends Boost's search once every target is settled.
struct AllTargetsSettled {};

class StopAtTargets : public boost::default_dijkstra_visitor {
 public:
  // Boost passes visitors by value, so the state stays with the caller and copies share it through
  // these pointers.
  StopAtTargets(std::vector<uint8_t>* pending, size_t* left) : m_pending(pending), m_left(left) {}
  template <class Vertex, class Graph>
  void finish_vertex(Vertex v, const Graph&) {
    if (v < m_pending->size() && (*m_pending)[v] != 0) {
      (*m_pending)[v] = 0;
      // Boost's search has no early exit of its own; the exception leaves it and ShortestCost
      // catches it.
      if (--*m_left == 0) throw AllTargetsSettled{};
    }
  }

 private:
  std::vector<uint8_t>* m_pending;
  size_t* m_left;
};

}  // namespace

std::unique_ptr<Level0Graph> Level0Graph::Build(const RoadNetworkStore& store, int32_t vehicle_type,
                                                const LinkCostFunction& cost) {
  auto made = std::make_unique<Level0Graph>();
  Level0Graph& copy = *made;
  struct Link {
    uint32_t from;
    uint32_t target_key;
    double weight;
  };
  std::vector<Link> links;
  ElementPtr element = store.GetElement(ElementRef{ElementId{0, 0}, -1, 0});
  if (!element) return made;
  CursorPtr cursor = store.CreateCursor(element, true, NetworkCursor::kNoEntryLink, vehicle_type, nullptr);
  for (; element->IsValid(); element->Next()) {
    const ElementId id = element->GetRef().id;
    const uint32_t node = static_cast<uint32_t>(copy.m_ids.size());
    copy.m_ids.push_back(id);
    copy.m_nodes.emplace(Key(id), node);
    NetworkCursor& c = *cursor;
    for (c.Reset(*element, 0, true, NetworkCursor::kNoEntryLink, vehicle_type, nullptr); c.IsValid(); c.Next()) {
      const float weight = cost(c);
      if (!std::isfinite(weight) || weight >= FLT_MAX) continue;
      links.push_back(Link{node, Key(c.GetTargetRef().id), static_cast<double>(weight)});
    }
  }
  // The inclusive bound adds the virtual source: 3 crossings give vertices 0 to 3, and 3 is the
  // source.
  for (size_t vertex = 0; vertex <= copy.m_ids.size(); ++vertex) boost::add_vertex(copy.m_graph);
  for (const Link& link : links) {
    const auto target = copy.m_nodes.find(link.target_key);
    // A link to a crossing that is not in the copy is dropped and not counted.
    if (target == copy.m_nodes.end()) continue;
    boost::add_edge(link.from, target->second, link.weight, copy.m_graph);
    ++copy.m_link_count;
  }
  copy.m_distance.resize(copy.m_ids.size() + 1);
  copy.m_predecessor.resize(copy.m_ids.size() + 1);
  return made;
}

uint32_t Level0Graph::NodeOf(ElementId id) const {
  const auto found = m_nodes.find(Key(id));
  return found == m_nodes.end() ? kNoNode : found->second;
}

double Level0Graph::ShortestCost(const std::vector<NodeCost>& seeds, const std::vector<NodeCost>& targets) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const Graph::vertex_descriptor source = NodeCount();
  // Removes the previous call's seeds, which would otherwise still offer their old costs.
  boost::clear_out_edges(source, m_graph);
  for (const NodeCost& seed : seeds) boost::add_edge(source, seed.node, seed.cost, m_graph);
  std::vector<uint8_t> pending(NodeCount() + 1, 0);
  size_t left = 0;
  for (const NodeCost& target : targets) {
    // A crossing named twice is counted once, because finish_vertex clears it once: targets 7, 7,
    // 9 leave 2 to settle.
    if (pending[target.node] == 0) ++left;
    pending[target.node] = 1;
  }
  if (left == 0) return kInfinity;
  try {
    boost::dijkstra_shortest_paths(
        m_graph, source,
        boost::predecessor_map(m_predecessor.data())
            .distance_map(m_distance.data())
            .visitor(StopAtTargets(&pending, &left)));
  } catch (const AllTargetsSettled&) {
  }
  double best = kInfinity;
  for (const NodeCost& target : targets) {
    // A target never settled keeps Boost's "infinite" distance, or a stale value from an earlier call when the
    // search stopped before reaching it; only settled ones count.
    if (pending[target.node] != 0) continue;
    best = std::min(best, m_distance[target.node] + target.cost);
  }
  return best;
}

}  // namespace routecheck
