/*
 * Finds the route of lowest cost between two positions with Dijkstra's search over the road
 * network, using cost functions handed in by the caller. Place must come first: it ties a position
 * to a network element. Solve then turns each endpoint into the crossings at the ends of its link,
 * with the cost of the part of the link in between, and searches from the one set to the other. A
 * label stands for a crossing together with the link it was entered by, so one crossing can be
 * settled several times. A direct run along a shared link competes with the search.
 */
#include "tools/routecheck/exact_oracle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>
#include <utility>

#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"

namespace routecheck {

namespace {

// Marks "no label": the predecessor of a seed, and the best label while no route over a crossing
// has been found.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// A link whose low five road class bits have this value and whose direction is 0 counts as open
// both ways where the endpoint rules are applied.
constexpr int32_t kClassOpenAtCode0 = 24;

// Infinity, NaN and FLT_MAX all count as "cannot be driven".
bool Usable(float cost) { return std::isfinite(cost) && cost < FLT_MAX; }

// Packs the state as page, then 16 bits of offset, then 8 bits of entry link: page 1, offset 2,
// entry 3 gives 0x01000203. Entry links must differ in their low eight bits, or two states would
// share a label.
uint64_t StateKey(ElementId id, int32_t entry) {
  return (uint64_t{id.page} << 24) | (uint64_t{id.offset} << 8) | static_cast<uint8_t>(entry);
}

// The labels of one solve: one per (crossing, entry link).
struct Labels {
  // These vectors run in parallel, indexed by label, so Find must append to each of them together.
  std::vector<ElementId> crossing;
  std::vector<int32_t> entry;
  std::vector<int32_t> link_id;  // the link by which the label was reached; -1 for a seed
  // kNone for a seed, which ends the walk back along a route.
  std::vector<uint32_t> predecessor;
  std::vector<double> cost;
  std::vector<uint8_t> settled;
  std::unordered_map<uint64_t, uint32_t> index;

  // Returns the label of a state and makes it on first sight with an unreachable cost, so the
  // caller's "cheaper than before" test accepts the first real cost. Labels are not removed, so a
  // number stays valid while the vectors grow.
  uint32_t Find(ElementId id, int32_t entry_link) {
    const uint64_t key = StateKey(id, entry_link);
    const auto found = index.find(key);
    if (found != index.end()) return found->second;
    const uint32_t label = static_cast<uint32_t>(crossing.size());
    index.emplace(key, label);
    crossing.push_back(id);
    entry.push_back(entry_link);
    link_id.push_back(-1);
    predecessor.push_back(kNone);
    cost.push_back(OracleResult::kUnreachable);
    settled.push_back(0);
    return label;
  }
};

// The path to a label as the cursor reads it: the entry links of the crossings on the way, newest first.
class LabelTracker final : public PathTracker {
 public:
  // Keeps a reference to the labels, which must outlive the tracker. It holds label numbers and no
  // pointers, so Find may add labels while a cursor is still using it.
  LabelTracker(const Labels& labels, uint32_t label) : m_labels(labels), m_newest(label), m_at(label) {}
  void StepBack() override {
    if (m_at != kNone) m_at = m_labels.predecessor[m_at];
  }
  bool HasCurrent() const override {
    // The path also ends at a label without an entry link, which is how a start lying on a
    // crossing is seeded.
    return m_at != kNone && m_labels.entry[m_at] != NetworkCursor::kNoEntryLink;
  }
  void Rewind() override { m_at = m_newest; }
  // Valid only while HasCurrent is true; past the oldest label m_at is kNone and no index.
  int32_t CurrentLink() const override { return m_labels.entry[m_at]; }
  ManoeuvreMap& Manoeuvres() override { return m_manoeuvres; }

 private:
  const Labels& m_labels;
  uint32_t m_newest;
  uint32_t m_at;
  ManoeuvreMap m_manoeuvres;
};

}  // namespace

// Turns a link id, which positions carry, into the link's index at this crossing, which labels and
// cursors use. It sets one cursor on each index in turn and returns -1 when no link matches.
int32_t FindLinkIndex(const RoadNetworkStore& store, const ElementPtr& element, int32_t link_id, int32_t vehicle) {
  const uint32_t count = element->GetLinkCount();
  CursorPtr cursor = store.CreateNodeCursor(element, 0, vehicle);
  if (!cursor) return -1;
  for (uint32_t index = 0; index < count; ++index) {
    cursor->InitNode(*element, element->GetPart(), static_cast<int32_t>(index), vehicle);
    if (cursor->GetLinkId() == link_id) return static_cast<int32_t>(index);
  }
  return -1;
}

ExactOracle::ExactOracle(const RoadNetworkStore& store, int32_t cursor_vehicle, OracleCosts costs)
    : m_store(store), m_vehicle(cursor_vehicle), m_costs(std::move(costs)) {}

OracleEndpoint ExactOracle::Place(const RoutePosition& position) const {
  OracleEndpoint endpoint;
  endpoint.position = position;
  const bool on_link = position.link_id != -1;
  // The wider radius is tried only when the narrower one finds nothing.
  for (const float radius : {2000.0f, 5000.0f}) {
    SnapRequest request;
    // A position on a link is looked up at its reference crossing, since its offset is counted
    // from there.
    request.x = on_link ? position.node_x : position.x;
    request.y = on_link ? position.node_y : position.y;
    request.radius = radius;
    request.id_filter = position.link_id;
    request.part = 0;
    if (m_store.Snap(request)) {
      endpoint.element = ElementRef{request.element, -1, 0};
      return endpoint;
    }
  }
  return endpoint;
}

// What both endpoint rules read of the link an endpoint lies on. False when the endpoint has no crossing or its
// link is not among the crossing's links; an endpoint that is a crossing (no link) gets its one end at once.
bool ExactOracle::ReadEndpointLink(const OracleEndpoint& endpoint, std::vector<End>& ends, EndpointLink& link) const {
  // An endpoint that Place could not tie to an element stops here and gets no ends.
  if (!endpoint.element.HasPage()) return false;
  if (endpoint.position.link_id == -1) {
    // The cost is 0 because the endpoint is the crossing itself. The false that follows means only
    // that there is no link to read; the callers still return this end.
    ends.push_back(End{endpoint.element, NetworkCursor::kNoEntryLink, 0.0});
    return false;
  }
  link.element = m_store.GetElement(endpoint.element);
  if (!link.element || !link.element->IsValid()) return false;
  link.index = FindLinkIndex(m_store, link.element, endpoint.position.link_id, m_vehicle);
  if (link.index < 0) return false;
  link.cursor = m_store.CreateNodeCursor(link.element, link.index, m_vehicle);
  link.direction = link.cursor->GetDirection();
  link.open_class = (link.cursor->GetRoadClass() & 31) == kClassOpenAtCode0 && link.direction == 0;
  link.kind = link.cursor->LinkKind();
  link.length = static_cast<float>(link.cursor->GetLength());
  link.target = link.cursor->GetTargetRef();
  link.reverse = link.cursor->ReverseLink();
  return true;
}

// Lists the crossings a route can reach first from the start, each with the link it is entered by.
// On a link of length 100 with the start at offset 30, the way forward to the target covers 70 and
// the way back to the reference crossing 30. The first attempt allows only the way forward.
std::vector<ExactOracle::End> ExactOracle::StartEnds(const OracleEndpoint& start, bool first_attempt) const {
  std::vector<End> ends;
  EndpointLink link;
  if (!ReadEndpointLink(start, ends, link)) return ends;
  const CursorPtr& on_link = link.cursor;
  const int32_t index = link.index;
  const int32_t d = link.direction;
  const bool open_class = link.open_class;
  const int32_t kind = link.kind;
  const float length = link.length;
  const ElementRef t = link.target;
  const int32_t reverse = link.reverse;
  // Directions 1 and 2 permit driving towards the target, 2 and 3 towards the reference crossing.
  // Kind 0 allows both ends, 1 only the target and 2 only the reference crossing.
  if ((d == 1 || d == 2 || open_class) && (kind == 0 || kind == 1)) {
    // At least 1 is charged, so a start at the very end of the link does not pass a zero or
    // negative length to the cost function.
    const float cost = m_costs.part(*on_link, true, std::max(1.0f, length - start.position.offset));
    // The target is entered by this link as seen from there, hence the reverse index.
    if (Usable(cost)) ends.push_back(End{t, reverse, cost});
  }
  if (!first_attempt && (d == 2 || d == 3 || open_class) && (kind == 0 || kind == 2)) {
    const float cost = m_costs.part(*on_link, false, std::max(1.0f, start.position.offset));
    if (Usable(cost)) ends.push_back(End{start.element, index, cost});
  }
  return ends;
}

// The mirror image of StartEnds: here the index names the link by which the route leaves the
// crossing towards the destination. With length 100 and offset 30, coming from the target covers
// 70 and from the reference crossing 30.
std::vector<ExactOracle::End> ExactOracle::DestinationEnds(const OracleEndpoint& destination) const {
  std::vector<End> ends;
  EndpointLink link;
  if (!ReadEndpointLink(destination, ends, link)) return ends;
  const CursorPtr& on_link = link.cursor;
  const int32_t index = link.index;
  const int32_t d = link.direction;
  const bool open_class = link.open_class;
  const int32_t kind = link.kind;
  const float length = link.length;
  const ElementRef t = link.target;
  const int32_t reverse = link.reverse;
  // Coming from the target means driving against the link, so this takes directions 2 and 3 where
  // StartEnds takes 1 and 2.
  if ((d == 2 || d == 3 || open_class) && (kind == 0 || kind == 1)) {
    ElementPtr t_element = m_store.GetElement(t);
    if (t_element && t_element->IsValid()) {
      // The cost is asked of a cursor standing at the target, for which this drive runs forward.
      CursorPtr back = m_store.CreateNodeCursor(t_element, reverse, m_vehicle);
      const float cost = m_costs.part(*back, true, std::max(1.0f, length - destination.position.offset));
      if (Usable(cost)) ends.push_back(End{t, reverse, cost});
    }
  }
  if ((d == 1 || d == 2 || open_class) && (kind == 0 || kind == 2)) {
    const float cost = m_costs.part(*on_link, true, std::max(1.0f, destination.position.offset));
    if (Usable(cost)) ends.push_back(End{destination.element, index, cost});
  }
  return ends;
}

double ExactOracle::SameLinkCost(const OracleEndpoint& start, const OracleEndpoint& destination,
                                 bool first_attempt) const {
  const RoutePosition& s = start.position;
  const RoutePosition& g = destination.position;
  // Only two positions on the same link can be joined without a crossing.
  if (s.link_id == -1 || s.link_id != g.link_id || !start.element.HasPage()) return OracleResult::kUnreachable;
  ElementPtr e = m_store.GetElement(start.element);
  const int32_t index = e && e->IsValid() ? FindLinkIndex(m_store, e, s.link_id, m_vehicle) : -1;
  if (index < 0) return OracleResult::kUnreachable;
  CursorPtr on_link = m_store.CreateNodeCursor(e, index, m_vehicle);
  const float length = static_cast<float>(on_link->GetLength());
  // The destination's offset counted from the start's reference crossing.
  const float along = destination.element == start.element ? g.offset : length - g.offset;
  const int32_t d = on_link->GetDirection();
  float cost = OracleResult::kUnreachable;
  // With length 100, the start at 30 and the destination at 20 from the other crossing, `along` is
  // 80 and the drive covers 50 forward. Driving back needs direction 2 or 3 and is left out on the
  // first attempt.
  if (along > s.offset && (d == 1 || d == 2)) {
    cost = m_costs.part(*on_link, true, along - s.offset);
  } else if (along < s.offset && !first_attempt && (d == 2 || d == 3)) {
    cost = m_costs.part(*on_link, false, s.offset - along);
  }
  return Usable(cost) ? cost : OracleResult::kUnreachable;
}

OracleResult ExactOracle::Solve(const OracleEndpoint& start, const OracleEndpoint& destination, bool first_attempt) {
  OracleResult result;
  const std::vector<End> seeds = StartEnds(start, first_attempt);
  const std::vector<End> ends = DestinationEnds(destination);
  if (seeds.empty() || ends.empty()) return result;

  // The direct drive sets the first bound. If nothing beats it, best_label stays kNone and the
  // result lists no crossings.
  double best = SameLinkCost(start, destination, first_attempt);
  uint32_t best_label = kNone;

  // The ends as the destination's crossings see them: which crossing, which link to leave by, at what cost.
  std::multimap<uint32_t, End> ends_at;
  // Keyed by the crossing alone, because the destination may be reached by whichever entry link. A
  // multimap is needed since both ends of a link can be the same crossing.
  for (const End& end : ends) ends_at.emplace(uint32_t{end.crossing.id.page} << 16 | end.crossing.id.offset, end);

  Labels labels;
  using Item = std::pair<double, uint32_t>;
  // std::greater puts the lowest cost on top.
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  for (const End& seed : seeds) {
    const uint32_t label = labels.Find(seed.crossing.id, seed.link_index);
    // Two seeds can fall on the same state; the cheaper one stays.
    if (seed.cost < labels.cost[label]) {
      labels.cost[label] = seed.cost;
      open.emplace(seed.cost, label);
    }
  }

  // One element and one cursor serve the whole search and are moved to each settled crossing; the
  // first seed only provides something to create them on.
  ElementPtr element = m_store.GetElement(seeds.front().crossing);
  CursorPtr cursor = m_store.CreateCursor(element, true, NetworkCursor::kNoEntryLink, m_vehicle, nullptr);
  while (!open.empty()) {
    const auto [cost, label] = open.top();
    open.pop();
    // An improved label is pushed again and its old entry stays in the queue. Pushed at 10 and
    // then at 7, it is settled at 7, and the entry at 10 is dropped here.
    if (labels.settled[label] != 0 || cost > labels.cost[label]) continue;
    // The remaining entries cost at least as much as this one, so with non-negative link costs
    // none can lead to a cheaper route.
    if (cost >= best) break;
    labels.settled[label] = 1;
    ++result.settled;
    const ElementId here = labels.crossing[label];
    const auto [first_end, last_end] = ends_at.equal_range(uint32_t{here.page} << 16 | here.offset);
    for (auto end = first_end; end != last_end; ++end) {
      // A destination that is a crossing is reached on arrival.
      if (end->second.link_index == NetworkCursor::kNoEntryLink && cost < best) {
        best = cost;
        best_label = label;
      }
    }
    element->MoveTo(ElementRef{here, -1, 0});
    // A crossing whose element cannot be read is not expanded, but the arrival test above has
    // already been made for it.
    if (!element->IsValid()) continue;
    LabelTracker tracker(labels, label);
    NetworkCursor& c = *cursor;
    // The entry link and the tracker give the cursor the path driven so far, so what it offers
    // here can depend on how the crossing was reached.
    for (c.Reset(*element, 0, true, labels.entry[label], m_vehicle, &tracker); c.IsValid(); c.Next()) {
      // Leaving towards the destination along its own link ends the route there.
      for (auto end = first_end; end != last_end; ++end) {
        // Tested before the cost of the whole link, so a link that cannot be driven through can
        // still carry the last stretch. The search goes on, as a cheaper finish may still turn up.
        if (end->second.link_index == c.GetIndex() && cost + end->second.cost < best) {
          best = cost + end->second.cost;
          best_label = label;
        }
      }
      const float link_cost = m_costs.link(c);
      if (!Usable(link_cost)) continue;
      const double reached = cost + link_cost;
      const int32_t link_id = c.GetLinkId();
      const ElementId target = c.GetTargetRef().id;
      const int32_t entry = c.ReverseLink();
      const uint32_t next = labels.Find(target, entry);
      // Settled labels are left alone, so the predecessor chain a tracker walks no longer changes.
      if (labels.settled[next] == 0 && reached < labels.cost[next]) {
        labels.cost[next] = reached;
        labels.predecessor[next] = label;
        labels.link_id[next] = link_id;
        open.emplace(reached, next);
      }
    }
  }

  result.cost = best;
  if (best_label != kNone) {
    for (uint32_t at = best_label; at != kNone; at = labels.predecessor[at]) {
      result.crossings.push_back(labels.crossing[at]);
      // The seed has no predecessor and adds no link, so a route over n crossings lists n - 1
      // links.
      if (labels.predecessor[at] != kNone) result.link_ids.push_back(labels.link_id[at]);
    }
    std::reverse(result.crossings.begin(), result.crossings.end());
    std::reverse(result.link_ids.begin(), result.link_ids.end());
    std::set<ElementId> seen;
    for (const ElementId id : result.crossings) {
      // Possible because labels differ by entry link: the cheapest route may pass one crossing
      // twice, entering it by different links.
      if (!seen.insert(id).second) result.crossing_entered_twice = true;
    }
  }
  return result;
}

}  // namespace routecheck
