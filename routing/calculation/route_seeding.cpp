// Endpoint seeding: which ends of an endpoint's link a leg may use, what the part of the link up to each end costs,
// the start marks and destination seeds of the backward phase and the start seeds of the forward phase.
#include <algorithm>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/calculation/route_search.h"

namespace {
// Two reference nodes closer than this count as one and the same node, so offsets measured from
// them can be compared directly.
constexpr float kSameReferenceMetres = 5.0f;
}  // namespace

// The low five bits of the class word alone pick the code, and 28 shares the code of 26; a word of
// 60 gives 60 & 31 = 28 and so the class 26 answer.
RouteCode RouteCalculatorImpl::EndpointLinkCode(uint32_t class_word, bool is_start) {
  const uint32_t road_class = class_word & 31;
  if (road_class == 24) return is_start ? RouteCode::kStartClass24 : RouteCode::kDestinationClass24;
  if (road_class == 26 || road_class == 28) return is_start ? RouteCode::kStartClass26 : RouteCode::kDestinationClass26;
  return is_start ? RouteCode::kStartClosed : RouteCode::kDestinationClosed;
}

// Fills out.t for leaving or reaching the link by its far node and out.e for doing so by the
// element's own node. The offset counts from the element, so the t part is length minus offset and
// the e part is the offset itself. kRouteFound means at least one end is used. On other codes the
// class, length and speed may already be filled, so test the code before reading out.
RouteCode RouteCalculatorImpl::EvaluateEndpoint(NetworkElement& element, const RoutePosition& position, bool is_start,
                                              const RouteRequestFlags& flags, EndpointLink& out) {
  out = EndpointLink{};
  const int32_t vehicle = CursorVehicle();
  // Two cursors for this evaluation alone: on the stack rather than counted on the heap.
  NetworkCursor link_cursor(m_network.Get());
  NetworkCursor reverse_cursor(m_network.Get());
  NetworkCursor* const link = &link_cursor;
  NetworkCursor* const reverse = &reverse_cursor;
  link->InitNode(element, element.GetPart(), 0, vehicle);
  const RouteCode missing = is_start ? RouteCode::kStartLinkMissing : RouteCode::kDestinationLinkMissing;
  if (!link->SeekLink(position.link_id)) return missing;

  out.class_word = static_cast<uint32_t>(link->GetRoadClass());
  out.length = static_cast<float>(link->GetLength());
  out.speed = LinkSpeed(*link, true, false);
  // A link without a speed in its own direction takes the speed of the opposite one, so zero
  // remains only when both are zero.
  if (out.speed == 0.0f) out.speed = LinkSpeed(*link, false, false);
  const ElementRef target_ref = link->GetTargetRef();
  // The target element is a member that every evaluation aims anew; nothing may rely on it still
  // showing an earlier endpoint's node.
  ElementPtr& target = m_endpoint_target;
  if (!AimKept(target, target_ref)) return missing;
  if (is_start && flags.first_attempt != 0 && target->GetLinkCount() == 1) return RouteCode::kStartDeadEnd;

  const int32_t d = link->GetDirection();
  const int32_t kind = link->LinkKind();
  out.direction = d;
  // Direction 0 normally closes the link to both ends, but class 24 is let through and then counts
  // as open both ways.
  const bool open_at_0 = d == 0 && (out.class_word & 31) == 24;
  if (d == 0 && !open_at_0) return EndpointLinkCode(out.class_word, is_start);
  // Direction 1 runs from the element to the target, 3 from the target to the element, and 2 runs
  // both ways.
  const bool e_to_t = d == 1 || d == 2 || open_at_0;
  const bool t_to_e = d == 2 || d == 3 || open_at_0;
  // Kind 0 allows both ends, 1 only the target's and 2 only the element's.
  const bool t_kind = kind == 0 || kind == 1;
  const bool e_kind = kind == 0 || kind == 2;
  bool t_ok = false;
  bool e_ok = false;
  // A start drives away from its point towards an end, while a destination is reached from an end,
  // so the directions swap. With direction 1 a start may use only t and a destination only e. On
  // the first attempt a start is also kept from leaving by the element's end.
  if (is_start) {
    t_ok = e_to_t && t_kind;
    e_ok = t_to_e && e_kind && flags.first_attempt == 0;
  } else {
    t_ok = t_to_e && t_kind;
    e_ok = e_to_t && e_kind;
  }
  // The same link seen from its target. A destination reached from the t end is driven in this
  // sense, so its mark and speed are read here.
  reverse->InitNode(*target, target->GetPart(), link->ReverseLink(), vehicle);

  bool refused = false;
  if (t_ok) {
    const bool blocked = is_start ? IsLinkBlockedByMark(*link, 1) : IsLinkBlockedByMark(*reverse, 1);
    if (blocked) {
      refused = true;
    } else {
      out.t.used = true;
      out.t.ref = target_ref;
      out.t.node = static_cast<uint32_t>(std::max(0, target->GetNodeNumber()));
      // With length 120 and offset 45 the t part is 75 and the e part 45. The floor of 1.0 keeps a
      // point lying exactly on a node from getting an empty part.
      const float part = std::max(1.0f, out.length - position.offset);
      const float speed = is_start ? LinkSpeed(*link, true, true) : LinkSpeed(*reverse, true, true);
      out.t.cost = PartCost(speed, part);
      out.t.entry_link = link->ReverseLink();
    }
  }
  if (e_ok) {
    // The second argument follows the travel sense relative to the cursor: 2 for a start driving
    // back to the element, 1 for a destination approached from it.
    const bool blocked = is_start ? IsLinkBlockedByMark(*link, 2) : IsLinkBlockedByMark(*link, 1);
    if (blocked) {
      refused = true;
    } else {
      out.e.used = true;
      out.e.ref = element.GetRef();
      out.e.node = static_cast<uint32_t>(std::max(0, element.GetNodeNumber()));
      const float part = std::max(1.0f, position.offset);
      const float speed = is_start ? LinkSpeed(*link, false, true) : LinkSpeed(*link, true, true);
      out.e.cost = PartCost(speed, part);
      out.e.entry_link = link->GetIndex();
    }
  }
  // One blocked end does no harm while the other is usable. If none is left, a mark is blamed only
  // when direction and kind had allowed an end that the mark then refused.
  if (!out.t.used && !out.e.used) {
    if (refused) return is_start ? RouteCode::kStartClosedByMark : RouteCode::kDestinationClosedByMark;
    return is_start ? RouteCode::kStartUnusable : RouteCode::kDestinationUnusable;
  }
  return RouteCode::kRouteFound;
}

// Puts one usable end into the search: the pool entry carries the cost, the label points to that
// entry, and the open list of the end's level receives it. Level and label are checked before the
// entry is created, so a refused end leaves neither a pool entry nor an open one.
RouteCode RouteCalculatorImpl::SeedEnd(const EndpointEnd& end, uint8_t extra_bits) {
  const uint16_t level = end.ref.part;
  if (level >= kLevels) return RouteCode::kBackwardLabelsFull;
  NodeLabel* label = m_tables[level].GetLabel(end.node);
  if (m_tables[level].IsDummy(label)) return RouteCode::kBackwardLabelsFull;
  const uint32_t entry = m_pool.Create(end.ref, end.node, end.cost, level);
  label->word = entry;
  label->SetEntryLink(end.entry_link);
  label->Set(static_cast<uint8_t>(NodeLabel::kSeeded | extra_bits));
  m_open[level]->Push(entry);
  return RouteCode::kRouteFound;
}

// Sets up the search that runs from the destination towards the start. The start's ends are only
// marked in the level 0 table, while the destination's ends get costs and enter the open lists. An
// early return leaves the marks and seeds made so far in place; the next call clears them through
// PrepareLabelTables.
RouteCode RouteCalculatorImpl::InitBackward(NetworkElement& start_element, const RoutePosition& start,
                                          NetworkElement& destination_element, const RoutePosition& destination,
                                          const RouteRequestFlags& flags) {
  // This has to come first, because it resets the very tables that receive the marks and seeds
  // below.
  PrepareLabelTables();
  m_start_entries.clear();

  // The start's usable ends become targets of the backward search.
  if (start.link_id == -1) {
    // A link id of -1 places the position on the node itself, so there is no link to evaluate and
    // m_start_entries stays empty.
    NodeLabel* label = m_tables[0].GetLabel(static_cast<uint32_t>(std::max(0, start_element.GetNodeNumber())));
    if (m_tables[0].IsDummy(label)) return RouteCode::kBackwardLabelsFull;
    label->Set(NodeLabel::kForward);
  } else {
    EndpointLink link;
    const RouteCode r = EvaluateEndpoint(start_element, start, true, flags, link);
    if (r != RouteCode::kRouteFound) return r;
    m_start_class = link.class_word;
    m_start_length = link.length;
    m_start_speed = link.speed;
    for (const EndpointEnd* end : {&link.t, &link.e}) {
      if (!end->used) continue;
      NodeLabel* label = m_tables[0].GetLabel(end->node);
      if (m_tables[0].IsDummy(label)) return RouteCode::kBackwardLabelsFull;
      label->Set(NodeLabel::kForward);
      m_start_entries.push_back(StartEntry{end->ref.id, static_cast<int16_t>(end->entry_link)});
    }
  }

  // The destination's usable ends seed the backward search.
  if (destination.link_id == -1) {
    EndpointEnd end;
    end.used = true;
    end.ref = destination_element.GetRef();
    end.node = static_cast<uint32_t>(std::max(0, destination_element.GetNodeNumber()));
    if (SeedEnd(end, 0) != RouteCode::kRouteFound) return RouteCode::kBackwardLabelsFull;
  } else {
    EndpointLink link;
    const RouteCode r = EvaluateEndpoint(destination_element, destination, false, flags, link);
    if (r != RouteCode::kRouteFound) return r;
    m_destination_class = link.class_word;
    m_destination_length = link.length;
    m_destination_speed = link.speed;
    // On a one-way link shared with the start, a seed from which the way to the destination passes the start
    // point is a start target too: the backward search meets the start there at once.
    uint8_t t_extra = 0;
    uint8_t e_extra = 0;
    if (start.link_id != -1 && start.link_id == destination.link_id) {
      // When the reference nodes differ, the two offsets count from opposite ends and the start's
      // is mirrored: 30 on a link of length 100 becomes 70.
      const bool near = FlatDistance(GeoPoint{start.node_x, start.node_y},
                                     GeoPoint{destination.node_x, destination.node_y}) < kSameReferenceMetres;
      // The start's place measured from the destination's reference node.
      const float start_along = near ? start.offset : link.length - start.offset;
      // With direction 1, a start at 20 and a destination at 60, the drive from the e end passes
      // 20 before 60, so the e seed is also a target. Direction 3 runs the other way and needs the
      // start at the larger value.
      if (link.direction == 3 && start_along > destination.offset) t_extra = NodeLabel::kForward;
      if (link.direction == 1 && start_along < destination.offset) e_extra = NodeLabel::kForward;
    }
    if (link.t.used && SeedEnd(link.t, t_extra) != RouteCode::kRouteFound) return RouteCode::kBackwardLabelsFull;
    if (link.e.used && SeedEnd(link.e, e_extra) != RouteCode::kRouteFound) return RouteCode::kBackwardLabelsFull;
  }

  const double d = FlatDistance(destination_element.GetPosition(), start_element.GetPosition());
  // A forced level of 0 or more wins over the one chosen by straight distance.
  m_top_level = m_forced_top_level >= 0 ? m_forced_top_level : TopLevelForDistance(static_cast<float>(d));
  m_stats.top_level = m_top_level;

  // The reference crossing on the top level steers only when a multi-level search ends; a search on level 0
  // never reads it, and the wide snap would be the costliest step of a short leg.
  if (m_top_level == 0) return RouteCode::kRouteFound;
  const GeoPoint start_point = start_element.GetPosition();
  SnapRequest request;
  request.x = start_point.x;
  request.y = start_point.y;
  request.radius = 100000.0f;
  request.part = static_cast<uint16_t>(m_top_level);
  // If nothing is found within the radius, the reference page and point keep their former values.
  if (m_network->Snap(request)) {
    m_reference_page = request.element.page;
    m_reference_point = GeoPoint{request.snapped_x, request.snapped_y};
  }
  return RouteCode::kRouteFound;
}

// Turns the calculator round for the search from the start. It relies on m_top_level and
// m_budget_kb as InitBackward left them, and evaluates the start's link again because now its ends
// need costs and open entries instead of marks.
RouteCode RouteCalculatorImpl::InitForward(NetworkElement& start_element, const RoutePosition& start,
                                         const RoutePosition& destination, const RouteRequestFlags& flags) {
  // Entries left over from the backward search would otherwise be taken up as forward ones.
  for (auto& open : m_open) open->Clear();
  auto reset = [&](int level, uint16_t budget) {
    m_tables[level].Reset(budget, m_network->GetCrossingCount(static_cast<uint16_t>(level)));
  };
  reset(0, m_budget_kb[0]);
  // The top level's table is left alone when it is 1 or 2, so the backward labels there survive
  // for the forward search to meet. With top level 1 the unused level 2 gets a budget of 0
  // instead.
  if (m_top_level == 2) reset(1, m_budget_kb[1]);
  if (m_top_level == 1) reset(2, 0);
  m_lift_into_backward = false;

  if (start.link_id == -1) {
    EndpointEnd end;
    end.used = true;
    end.ref = start_element.GetRef();
    end.node = static_cast<uint32_t>(std::max(0, start_element.GetNodeNumber()));
    return SeedEnd(end, 0) == RouteCode::kRouteFound ? RouteCode::kRouteFound : RouteCode::kBackwardLabelsFull;
  }
  EndpointLink link;
  const RouteCode r = EvaluateEndpoint(start_element, start, true, flags, link);
  if (r != RouteCode::kRouteFound) return r;
  m_start_class = link.class_word;
  m_start_length = link.length;
  m_start_speed = link.speed;
  if (link.t.used && SeedEnd(link.t, 0) != RouteCode::kRouteFound) return RouteCode::kBackwardLabelsFull;
  if (link.e.used && SeedEnd(link.e, 0) != RouteCode::kRouteFound) return RouteCode::kBackwardLabelsFull;

  if (destination.link_id == start.link_id) {
    const bool near = FlatDistance(GeoPoint{start.node_x, start.node_y},
                                   GeoPoint{destination.node_x, destination.node_y}) < kSameReferenceMetres;
    // The destination's place measured from the start's reference node.
    const float destination_along = near ? destination.offset : link.length - destination.offset;
    // Both points lie on one link and the drive to a usable end passes the destination: a start at
    // 20 and a destination at 60 qualify through t, the reverse through e. Equal places set
    // nothing. The flag is only raised here, not cleared.
    if (link.t.used && start.offset < destination_along) m_same_link = true;
    if (link.e.used && start.offset > destination_along) m_same_link = true;
  }
  return RouteCode::kRouteFound;
}

// Brings the open lists, tables and trackers to the state a new search needs. Without a network or
// parts only the open lists are emptied.
void RouteCalculatorImpl::PrepareLabelTables() {
  // Entries a search left in its open lists (it was cancelled or ran out of labels) belong to that search only.
  for (auto& open : m_open) open->Clear();
  if (!m_network) return;
  const uint16_t parts = m_network->GetPartCount();
  if (parts == 0) return;
  auto own_budget = [&](uint16_t part) {
    // Works out as the crossing count divided by 64, rounded down: 100000 crossings give 800000 >>
    // 9 = 1562. The cap keeps the result within 16 bits.
    const uint32_t kb = (m_network->GetCrossingCount(part) * 8u) >> 9;
    return static_cast<uint16_t>(std::min<uint32_t>(kb, 0xFFFF));
  };
  uint16_t budget[kLevels] = {0, 0, 0};
  // The highest part is sized by its own crossing count, while the parts below it get fixed
  // budgets.
  if (parts == 1) {
    budget[0] = own_budget(0);
  } else if (parts == 2) {
    budget[0] = 384;
    budget[1] = own_budget(1);
  } else {
    budget[0] = 384;
    budget[1] = 512;
    budget[2] = own_budget(2);
  }
  for (int level = 0; level < kLevels; ++level) {
    // The divided budget is stored because InitForward resets the lower tables with the same
    // sizes.
    m_budget_kb[level] = static_cast<uint16_t>(budget[level] / m_budget_divisor);
    m_tables[level].Reset(m_budget_kb[level], m_network->GetCrossingCount(static_cast<uint16_t>(level)));
    // A tracker is made once and then reused, so its manoeuvres from the last search have to be
    // cleared here.
    if (!m_trackers[level]) m_trackers[level] = std::make_unique<LabelPathTracker>(m_network, m_tables[level]);
    m_trackers[level]->Manoeuvres().clear();
  }
  m_lift_into_backward = false;
}

// Both the distance and the number of parts limit the level: 4999 gives 0, 12000 gives 1, and
// 60000 gives 2 with three parts but 1 with two. Without a network the answer is 0.
int32_t RouteCalculatorImpl::TopLevelForDistance(float metres) const {
  const uint16_t parts = m_network ? m_network->GetPartCount() : 0;
  if (metres < 5000.0f || parts < 2) return 0;
  if (metres < 40000.0f || parts < 3) return 1;
  return 2;
}
