// The label search: relaxing a node's links, the single-level search of short legs, and the multi-level search that
// lifts settled nodes into the level above until the top level, where the two directions meet.
#include <algorithm>
#include <cfloat>
#include <new>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "platform/kernel/systime.h"
#include "routing/calculation/route_search.h"

namespace {
constexpr int32_t kNoEntry = NodeLabel::kNoEntry;
// Backward single-level stops: once the start was found, after this many settled nodes; in any case after the
// second count.
constexpr int32_t kSettledAfterFound = 100;
constexpr int32_t kSettledAtMost = 5000;
// The forward single-level search stops after this many pops once it has a meeting.
constexpr int32_t kForwardPopsAfterMeeting = 25;
constexpr uint32_t kProgressPeriodMs = 200;
constexpr uint32_t kMeetingGraceMs = 100;
}  // namespace

uint32_t RouteCalculatorImpl::Tick() { return static_cast<uint32_t>(GetTickCount()); }

NodeLabel RouteCalculatorImpl::SavedBackwardLabel(int level, uint32_t node) const {
  if (level < 0 || level > 1) return NodeLabel{};
  const NodeLabel* label = m_saved.tables[level].PeekLabel(node);
  return label != nullptr ? *label : NodeLabel{};
}

bool RouteCalculatorImpl::TurnAllowed(NetworkElement& node, int32_t entry, int32_t exit, int32_t vehicle) {
  if (entry == kNoEntry || exit == kNoEntry) return true;
  // One cursor for every test of the leg: a new one would judge the class words for the vehicle again.
  CursorPtr& cursor = m_turn_cursor;
  if (!cursor) cursor = CursorPtr(new (std::nothrow) NetworkCursor(m_network.Get()));
  if (!cursor) return false;
  cursor->InitNode(node, node.GetPart(), exit, vehicle);
  if (!cursor->IsValid()) return false;
  const int32_t id = cursor->GetLinkId();
  cursor->Reset(node, node.GetPart(), true, entry, vehicle, nullptr);
  return cursor->SeekLink(id);
}

NetworkCursor* RouteCalculatorImpl::MakeProbe(int i) {
  CursorPtr& cursor = m_probe[i];
  cursor = CursorPtr(new (std::nothrow) NetworkCursor(m_network.Get()));
  return cursor.Get();
}

float RouteCalculatorImpl::EndpointPartCost(const ElementRef& target, int32_t start_link_index) {
  if (m_start.link_id == -1) return 0.0f;
  ElementPtr& element = m_scratch[1];
  if (!AimKept(element, target)) return 0.0f;
  CursorPtr& cursor = m_node_cursor[1];
  if (!cursor) cursor = CursorPtr(new (std::nothrow) NetworkCursor(m_network.Get()));
  if (!cursor) return 0.0f;
  cursor->InitNode(*element, element->GetPart(), start_link_index, 0);
  const auto class_word = static_cast<uint32_t>(cursor->GetRoadClass());
  const auto length = static_cast<float>(cursor->GetLength());
  const GeoPoint start_point{m_start.x, m_start.y};
  const double d1 = FlatDistance(element->GetPosition(), start_point);
  ElementPtr& other = m_scratch[0];
  const ElementRef other_ref = cursor->GetTargetRef();
  AimKept(other, other_ref);
  const double d2 = other ? FlatDistance(other->GetPosition(), start_point) : FLT_MAX;
  const float part = d1 < d2 ? m_start.offset : length - m_start.offset;
  return PartCost(ProfileSpeed(class_word, true), part);
}

bool RouteCalculatorImpl::HasTurnRules(const NetworkElement& element) {
  if (!element.IsValid()) return false;
  // The record's layout, checked when the element was placed, answers for most crossings: no turn block and no
  // rule block.
  const RecordLayout& layout = element.Handle().Layout();
  if (layout.header.HasTurnBlock()) return true;
  if (!layout.HasRuleBlock()) return false;
  const RuleBlock rules = RulesOf(element);
  return rules.Mandatory().IsValid() || rules.Prohibited().IsValid();
}

RouteCalculatorImpl::RelaxScope::RelaxScope(RouteCalculatorImpl& calculator, int direction, int level,
                                            bool meet_on_relax)
    : level(level),
      forward(direction == kForward),
      meet_on_relax(meet_on_relax),
      own_bit(SettledBit(direction)),
      other_bit(OtherSettledBit(direction)),
      vehicle(calculator.CursorVehicle()),
      tracker(calculator.m_trackers[level].get()),
      table(&calculator.m_tables[level]),
      open(calculator.m_open[level].get()),
      relaxed(&calculator.m_stats.relaxed[calculator.m_phase][level]),
      open_list_peak(&calculator.m_stats.open_list_peak[level]) {}

// Inline in the three searches' loops (its only callers, in this file): a call for every settled node, with the
// registers it saves and the members it reads afresh, costs more than the copies.
[[gnu::always_inline]] inline RouteCode RouteCalculatorImpl::RelaxNode(RelaxScope& scope) {
  const int level = scope.level;
  const int32_t vehicle = scope.vehicle;
  // The node stays the same while its links are relaxed.
  NetworkElement& node = *m_node;
  const bool forward = scope.forward;
  const bool meet_on_relax = scope.meet_on_relax;
  LabelPathTracker* tracker = scope.tracker;
  if (tracker != nullptr) tracker->SetStart(node.GetRef(), *m_current_label);
  const int32_t entry_link = m_current_label->EntryLink();
  NetworkCursor* link_cursor = m_link_cursor.Get();
  if (link_cursor == nullptr) {
    m_link_cursor = m_network->CreateCursor(m_node, forward, entry_link, vehicle, tracker);
    link_cursor = m_link_cursor.Get();
    if (link_cursor == nullptr) return RouteCode::kBackwardLabelsFull;
  } else {
    link_cursor->Reset(node, node.GetPart(), forward, entry_link, vehicle, tracker);
  }
  NetworkCursor& cursor = *link_cursor;
  if (!forward && !m_backward_met_turn_rules && entry_link != kNoEntry) {
    m_backward_met_turn_rules = HasTurnRules(node);
  }
  LabelTable& table = *scope.table;
  const uint8_t own_bit = scope.own_bit;
  const uint8_t other_bit = scope.other_bit;
  // A link's kind comes from the crossing's list C: without one (most crossings) every link is of kind 0.
  const bool node_has_kinds = !node.IsValid() || node.Handle().Layout().HasRuleList(RecordLayout::kRuleListC);
  // The cursor reads the node's links through its element: a link's target node is the element's look-up (what
  // TargetNode answers), and its road class follows the element's flag (what GetRoadClass answers).
  const ElementHandle& node_handle = node.Handle();
  if (node.GetPart() != scope.part) {
    const RoadNetworkStore* node_store = node.Store();
    scope.part = node.GetPart();
    scope.additional_attributes = node_store != nullptr && node_store->HasAdditionalStreetAttributes();
    scope.marked_level = MarkedLevel(node.GetPart());
    scope.part_file = PartViewOf(node.GetPart()).file;
    scope.optimised_from = OptimisedFrom(node.GetPart());
  }
  const bool additional_attributes = scope.additional_attributes;
  const bool marked_level = scope.marked_level;
  // Where the link costs read the targets' records from the same file, the header the look-up checked answers
  // whether a target may carry a rule block.
  const bool same_file = scope.part_file == node_handle.File();
  for (; cursor.IsValid(); cursor.Next()) {
    // The link's entry, read once for its target, class, length and reverse link.
    const PackedNetworkRecord link = cursor.GetLink();
    RecordHeader target_header;
    const int32_t target_node = node_handle.NodeNumberAt(link.target, target_header);
    // The target's label when its block is there already: looked up once for the test and the relaxation.
    NodeLabel* existing = target_node >= 0 ? table.ExistingLabel(static_cast<uint32_t>(target_node)) : nullptr;
    // A crossing this direction has reached is passed over whatever the link costs: its cost is not needed.
    if (!meet_on_relax && existing != nullptr && existing->Has(own_bit)) continue;
    // Read once for the cost and the entry.
    const ElementRef target_ref = cursor.GetTargetRef();
    const auto class_word = static_cast<uint32_t>(NetworkCursor::RoadClassOf(link, additional_attributes));
    const float cost = LinkCost(cursor, forward, target_ref, class_word, static_cast<int32_t>(link.LengthMetres()),
                                same_file && target_node >= 0 ? &target_header : nullptr, marked_level,
                                scope.optimised_from);
    if (cost == FLT_MAX || (node_has_kinds && cursor.LinkKind() == 2)) continue;
    // A label in a block that is there is never the dummy: only a new look-up can fail.
    NodeLabel* target = existing;
    if (target == nullptr) {
      target = table.GetLabel(static_cast<uint32_t>(target_node));
      if (table.IsDummy(target)) return RouteCode::kBackwardLabelsFull;
    }
    if (target->Has(own_bit)) {
      if (meet_on_relax) RelaxIntoSettled(level, cursor);
      continue;
    }
    if (m_top_level != 0 && target->Has(other_bit)) return RouteCode::kStartMarkReached;
    float total = m_current_cost + cost;
    if (m_top_level == 0 && target->Has(other_bit) && m_start.link_id != -1) {
      const auto row = std::find_if(m_start_entries.begin(), m_start_entries.end(),
                                    [&](const StartEntry& e) { return e.id == target_ref.id; });
      if (row != m_start_entries.end()) {
        ElementPtr& element = m_scratch[1];
        if (AimKept(element, target_ref) &&
            element->IsTurnProhibited(static_cast<uint32_t>(row->link_index),
                                      link.ReverseLinkIndex())) {
          continue;
        }
        total += EndpointPartCost(target_ref, row->link_index);
      }
    }
    const auto target_number = static_cast<uint32_t>(target_node);
    const uint32_t live = LiveEntry(*target, target_number, static_cast<uint16_t>(level));
    if (live == 0) {
      const uint32_t entry = m_pool.Create(target_ref, target_number, total, static_cast<uint16_t>(level));
      // The label last: the byte stored to its bits would make the compiler read the pool and the list again.
      scope.open->Push(entry);
      target->word = entry;
      target->SetEntryLink(static_cast<int32_t>(link.ReverseLinkIndex()));
    } else if (m_pool[live].cost > total) {
      m_pool[live].cost = total;
      target->SetEntryLink(static_cast<int32_t>(link.ReverseLinkIndex()));
      scope.open->DecreaseKey(m_pool[live].heap_index);
    }
  }
  *scope.relaxed += 1;
  *scope.open_list_peak = std::max(*scope.open_list_peak, scope.open->Size());
  return RouteCode::kContinue;
}

void RouteCalculatorImpl::RelaxIntoSettled(int level, NetworkCursor& cursor) {
  const int32_t target_node = cursor.TargetNode();
  if (target_node < 0) return;
  const NodeLabel b = SavedBackwardLabel(level, static_cast<uint32_t>(target_node));
  const int32_t reverse = cursor.ReverseLink();
  if (!b.Has(NodeLabel::kBackward) || reverse == b.EntryLink()) return;
  if (b.Has(NodeLabel::kSeeded)) m_found = true;
  const float total = m_current_cost + b.Cost() + LinkCost(cursor, true);
  if (total > m_best_total) return;
  const ElementRef target_ref = cursor.GetTargetRef();
  ElementPtr& target = m_scratch[0];
  if (!AimKept(target, target_ref)) return;
  // Refused when the link entering the target and the backward path's link there are both flagged.
  NetworkCursor* probe = Probe(0);
  if (probe == nullptr) return;
  probe->InitNode(*target, target->GetPart(), reverse, 0);
  const bool entering_flagged = probe->IsValid() && probe->IsFlagged();
  bool backward_flagged = false;
  if (b.EntryLink() != kNoEntry) {
    probe->InitNode(*target, target->GetPart(), b.EntryLink(), 0);
    backward_flagged = probe->IsValid() && probe->IsFlagged();
  }
  if (entering_flagged && backward_flagged) return;
  if (!TurnAllowed(*target, reverse, b.EntryLink(), VehicleForNode(true, level != 0))) return;
  m_best_total = total;
  m_meeting_ref = m_node->GetRef();
  m_meeting_link = cursor.GetLinkId();
  m_meeting_target = target_ref;
  m_meetings += 1;
  RouteItem item;
  const float speed = LinkSpeed(cursor, true, false);
  uint8_t byte0 = 0;
  uint8_t byte1 = 0;
  LinkClassCode(cursor, byte0, byte1);
  item.start = m_node->GetPosition();
  item.link_id = cursor.GetLinkId();
  item.length = cursor.GetLength();
  item.travel_time = TravelSeconds(static_cast<float>(cursor.GetLength()), speed);
  item.class_byte = byte0;
  item.attribute_byte = byte1;
  item.element = m_node->GetPart() == 0 ? m_node->GetRef() : ElementRef::None();
  m_meeting_item = item;
}

RouteCode RouteCalculatorImpl::ObservedProgressTick(uint32_t& last) {
  const uint32_t now = Tick();
  if (now - last <= kProgressPeriodMs) return RouteCode::kContinue;
  if (m_observer->ShouldCancel()) return RouteCode::kCancelled;
  if (m_estimate > 0.0f) {
    const float share = (100.0f / m_estimate) * m_current_cost;
    const int32_t percent = share >= 99.0f ? 99 : share <= 0.0f ? 0 : static_cast<int32_t>(share);
    if (percent > m_last_percent) {
      m_last_percent = percent;
      m_observer->SetPercent(percent);
    }
  }
  last = now;
  return RouteCode::kContinue;
}

// Inline in the searches' loops (its only callers, in this file): it runs for every settled node.
inline bool RouteCalculatorImpl::PopCurrent(int level, uint32_t& entry) {
  entry = m_open[level]->PopMin();
  // Read in place: the entry stays in the pool until the caller releases it.
  const QueueEntry& popped = m_pool[entry];
  m_current_cost = popped.cost;
  const uint32_t node_number = popped.node;
  m_current_node = node_number;
  if (NetworkElement* node = m_node.Get()) {
    node->MoveTo(popped.ref);
  } else {
    m_node = m_network->GetElement(popped.ref);
  }
  m_current_label = m_tables[level].GetLabel(node_number);
  return !m_tables[level].IsDummy(m_current_label);
}

bool RouteCalculatorImpl::ManoeuvreWalkProhibits(const NodeLabel& backward_label, int32_t vehicle) {
  if (backward_label.EntryLink() == kNoEntry) return false;
  ElementPtr walker = m_network->GetElement(m_node->GetRef());
  CursorPtr cursor(new (std::nothrow) NetworkCursor(m_network.Get()));
  if (!walker || !cursor) return false;
  NodeLabel label = backward_label;
  int32_t link = label.EntryLink();
  // A path of labels cannot be longer than the nodes it holds; the bound only guards against a damaged one.
  for (int steps = 0; steps < 4096; ++steps) {
    cursor->InitNode(*walker, walker->GetPart(), link, 0);
    if (!cursor->IsValid() || !cursor->IsFlagged()) return false;
    for (ProhibitedIterator item = RulesOf(*walker).Prohibited(); item.IsValid(); item.Next()) {
      const int selector = item.GetSelector();
      if ((selector == 0 || selector == vehicle) && item.GetSequenceElement(0) == link) return true;
    }
    if (label.Has(NodeLabel::kSeeded)) return false;
    walker->MoveTo(cursor->GetTargetRef());
    const int32_t node = walker->GetNodeNumber();
    if (node < 0) return false;
    label = SavedBackwardLabel(0, static_cast<uint32_t>(node));
    if (label.EntryLink() == kNoEntry) return false;
    link = label.EntryLink();
  }
  return false;
}

RouteCode RouteCalculatorImpl::SingleLevelSearch(int direction, int level) {
  uint32_t last_tick = Tick();
  if (m_open[level]->IsEmpty()) return RouteCode::kOpenListEmpty;
  m_meetings = 0;
  m_best_total = FLT_MAX;
  m_found = false;
  m_meeting_link = -1;
  m_forward_pops = 0;
  const uint8_t own_bit = SettledBit(direction);
  RelaxScope scope(*this, direction, level, direction == kForward);
  uint64_t& settled = m_stats.settled[m_phase][level];
  while (!m_open[level]->IsEmpty()) {
    uint32_t entry = 0;
    if (!PopCurrent(level, entry)) {
      m_pool.ReleasePopped(entry);
      return RouteCode::kBackwardLabelsFull;
    }
    // Through one reference, the word before the bits: a byte stored to the bits may alias any member, which the
    // compiler would then read again.
    NodeLabel& settled_label = *m_current_label;
    settled_label.SetCost(m_current_cost);
    settled_label.Set(own_bit);
    settled += 1;
    if (direction == kBackward) {
      m_meetings += 1;
      if (settled_label.Has(NodeLabel::kForward)) m_found = true;
      if ((m_found && m_meetings > kSettledAfterFound) || m_meetings > kSettledAtMost) {
        m_pool.ReleasePopped(entry);
        return RouteCode::kRouteFound;
      }
    } else {
      m_forward_pops += 1;
      const bool first_pop = m_forward_pops == 1;
      if (first_pop && m_same_link) {
        m_meeting_ref = m_node->GetRef();
        m_meeting_link = -1;
        m_meetings += 1;
        m_pool.ReleasePopped(entry);
        return RouteCode::kRouteFound;
      }
      const NodeLabel b = SavedBackwardLabel(level, m_current_node);
      if (b.Has(NodeLabel::kBackward) && b.EntryLink() != m_current_label->EntryLink()) {
        if (b.Has(NodeLabel::kSeeded)) {
          m_found = true;
          // The start's end is a destination seed: the meeting there is the turn from the start's link into the
          // destination's, which must be one the vehicle may make.
          if (first_pop && TurnAllowed(*m_node, m_current_label->EntryLink(), b.EntryLink(),
                                       VehicleForNode(true, level != 0))) {
            m_meeting_ref = m_node->GetRef();
            m_meeting_link = -1;
            m_meetings += 1;
            m_pool.ReleasePopped(entry);
            return RouteCode::kRouteFound;
          }
        }
        const float total = m_current_label->Cost() + b.Cost();
        if (total <= m_best_total) {
          const int32_t vehicle = VehicleForNode(true, level != 0);
          bool refused = false;
          const int32_t entry_link = m_current_label->EntryLink();
          if (entry_link != kNoEntry) {
            if (NetworkCursor* probe = Probe(0)) {
              probe->InitNode(*m_node, m_node->GetPart(), entry_link, 0);
              if (probe->IsValid() && probe->IsFlagged() && ManoeuvreWalkProhibits(b, vehicle)) refused = true;
            }
          }
          if (!refused && TurnAllowed(*m_node, entry_link, b.EntryLink(), vehicle)) {
            m_best_total = total;
            m_meeting_link = -1;
            m_meeting_ref = m_node->GetRef();
            m_meetings += 1;
          }
        }
        if (m_meetings > 0 && (m_found || m_forward_pops > kForwardPopsAfterMeeting)) {
          m_pool.ReleasePopped(entry);
          return RouteCode::kRouteFound;
        }
      }
    }
    const RouteCode r = RelaxNode(scope);
    m_pool.ReleasePopped(entry);
    if (r == RouteCode::kBackwardLabelsFull) return RouteCode::kBackwardLabelsFull;
    if (direction == kBackward && ProgressTick(last_tick) == RouteCode::kCancelled) return RouteCode::kCancelled;
  }
  return m_found ? RouteCode::kRouteFound : RouteCode::kOpenListEmpty;
}

RouteCode RouteCalculatorImpl::SettleNext(int direction, int level) {
  uint32_t entry = 0;
  const bool served = PopCurrent(level, entry);
  m_pool.ReleasePopped(entry);
  m_current_label->Set(SettledBit(direction));
  m_current_label->SetCost(m_current_cost);
  m_stats.settled[m_phase][level] += 1;
  if (m_current_label->Has(OtherSettledBit(direction))) {
    m_meeting_ref = m_node->GetRef();
    m_meeting_tick = Tick();
    m_meeting_seen = true;
  }
  return served ? RouteCode::kContinue : RouteCode::kBackwardLabelsFull;
}

int32_t RouteCalculatorImpl::MapArrivalAcrossLevels(NetworkElement& lower, NetworkElement& upper) {
  const int32_t entry = m_current_label->EntryLink();
  if (entry == kNoEntry) return kNoEntry;
  NetworkCursor* a = Probe(0);
  NetworkCursor* b = Probe(1);
  if (a == nullptr || b == nullptr) return kNoEntry;
  a->InitNode(lower, lower.GetPart(), entry, 0);
  if (!a->IsValid()) return kNoEntry;
  const int32_t a_id = a->GetLinkId();
  const bool a_optimised = IsOptimisedLink(a_id, lower.GetPart());
  const int32_t a_class = a->GetRoadClass();
  const int32_t a_direction = a->GetDirection();
  const int32_t a_length = a->GetLength();
  const int32_t a_index = a->GetIndex();
  int32_t result = kNoEntry;
  bool qualified_once = false;
  b->InitNode(upper, upper.GetPart(), 0, 0);
  for (; b->IsValid(); b->Next()) {
    bool qualifies = false;
    const bool b_optimised = IsOptimisedLink(b->GetLinkId(), upper.GetPart());
    if ((!b_optimised || a_optimised) && b->GetRoadClass() == a_class && b->GetDirection() == a_direction &&
        b->GetLength() == a_length) {
      qualifies = !qualified_once || b->GetLinkId() == a_id;
    } else if (b_optimised && !a_optimised && b->GetIndex() == a_index &&
               ChainCovers(a_id, b->GetLinkId())) {
      qualifies = true;
    }
    if (qualifies) {
      qualified_once = true;
      result = b->GetIndex();
    }
  }
  return result;
}

RouteCode RouteCalculatorImpl::SettleAndLift(int direction, int level, int next) {
  SettleNext(direction, level);
  // The crossing's record as its element checked it when placed: what the element's own tests read (its turn
  // block, upper word, rule block) without taking the record afresh.
  const bool node_valid = m_node->IsValid();
  const RecordLayout& node_layout = m_node->Handle().Layout();
  if (node_valid && node_layout.header.HasTurnBlock()) return RouteCode::kContinue;
  const int32_t entry_link = m_current_label->EntryLink();
  // The entry link's flag as a probe aimed at it answers (none where the record has no such link), read from the
  // record without aiming one.
  const bool entry_flagged = entry_link != kNoEntry && node_valid &&
                             static_cast<uint32_t>(entry_link) < node_layout.link_count &&
                             m_node->Handle().Record().LinkAt(static_cast<uint32_t>(entry_link)).IsFlagged();
  if (entry_flagged) {
    if (NetworkCursor* probe = Probe(0)) {
      int flagged = 0;
      for (probe->InitNode(*m_node, m_node->GetPart(), 0, 0); probe->IsValid(); probe->Next()) {
        if (probe->IsFlagged()) ++flagged;
      }
      if (flagged > 1) return RouteCode::kContinue;
    }
  }
  // The crossing above, as the store's GetUpperElement finds it, in an element kept for the leg.
  NetworkElement* upper = nullptr;
  if (node_valid && node_layout.HasUpperWord() && uint32_t{m_node->GetPart()} + 1 < m_network->GetPartCount()) {
    const auto upper_part = static_cast<uint16_t>(m_node->GetPart() + 1);
    if (m_network->PartAt(upper_part) != nullptr) {
      const ElementRef upper_ref{m_node->Handle().Record().UpperElement(), -1, upper_part};
      if (!m_upper) {
        m_upper = m_network->GetElement(upper_ref);
      } else {
        m_upper->MoveTo(upper_ref);
      }
      upper = m_upper.Get();
    }
  }
  if (upper == nullptr || !upper->IsValid()) {
    if (m_lifts < 1) return RouteCode::kContinue;
    return m_tables[level].NearlyFull() ? RouteCode::kLevelFinished : RouteCode::kContinue;
  }
  if (node_layout.HasRuleBlock()) {
    const RuleBlock rules = RulesOf(*m_node);
    if (rules.Mandatory().IsValid() || rules.Prohibited().IsValid()) return RouteCode::kContinue;
  }
  // GetNodeNumber of the valid upper crossing.
  const auto upper_node = static_cast<int32_t>(upper->Handle().Layout().header.NodeNumber());
  if (upper_node < 0 || next >= kLevels) return RouteCode::kContinue;
  LabelTable& next_table = m_tables[next];
  NodeLabel* u = next_table.GetLabel(static_cast<uint32_t>(upper_node));
  if (next_table.IsDummy(u)) return RouteCode::kBackwardLabelsFull;
  u->Set(SettledBit(direction));
  const uint8_t other_bit = OtherSettledBit(direction);
  if (m_lift_into_backward) {
    if (!u->Has(other_bit)) return RouteCode::kContinue;
    bool same = false;
    if (u->EntryLink() != kNoEntry) {
      const int32_t e = MapArrivalAcrossLevels(*m_node, *upper);
      if (e == kNoEntry) return RouteCode::kContinue;
      same = e == u->EntryLink();
    } else {
      const NodeLabel s = SavedBackwardLabel(level, m_current_node);
      if (s.EntryLink() == kNoEntry) return RouteCode::kContinue;
      same = s.EntryLink() == m_current_label->EntryLink();
    }
    if (same) return RouteCode::kContinue;
  }
  const uint32_t entry =
      m_pool.Create(upper->GetRef(), static_cast<uint32_t>(upper_node), m_current_cost, static_cast<uint16_t>(next));
  if (!u->Has(other_bit)) u->SetEntryLink(MapArrivalAcrossLevels(*m_node, *upper));
  if (!m_lift_into_backward) {
    u->word = entry;
    u->Set(NodeLabel::kSeeded);
  }
  m_open[next]->Push(entry);
  m_stats.open_list_peak[next] = std::max(m_stats.open_list_peak[next], m_open[next]->Size());
  RecordTransition(m_downward[direction], m_node->GetRef(), upper->GetRef());
  m_lifts += 1;
  m_stats.lifts[m_phase] += 1;
  return CheckTermination(direction, level, true) ? RouteCode::kLevelFinished : RouteCode::kContinue;
}

void RouteCalculatorImpl::RecordTransition(DownwardMap& map, const ElementRef& lower, const ElementRef& upper) {
  map.Add(upper, lower);
}

RouteCode RouteCalculatorImpl::UpwardSearch(int direction, int from, int next, bool forward_phase) {
  uint32_t last_tick = Tick();
  if (m_open[from]->IsEmpty()) return RouteCode::kOpenListEmpty;
  m_lifts = 0;
  m_lift_into_backward = forward_phase && next == m_top_level;
  RelaxScope scope(*this, direction, from, false);
  for (;;) {
    const RouteCode r = SettleAndLift(direction, from, next);
    if (r == RouteCode::kContinue) {
      const RouteCode x = RelaxNode(scope);
      if (x == RouteCode::kBackwardLabelsFull) return RouteCode::kBackwardLabelsFull;
      m_relaxed += 1;
      if (x == RouteCode::kStartMarkReached) return RouteCode::kStartMarkReached;
    } else if (r == RouteCode::kRouteFound) {
      return RouteCode::kRouteFound;
    } else if (r == RouteCode::kLevelFinished) {
      m_open[from]->Clear();
      from = next;
      next += 1;
      m_lifts = 0;
      m_relaxed = 0;
      m_lift_into_backward = forward_phase && next == m_top_level;
      if (next > m_top_level) return RouteCode::kLevelFinished;
      scope = RelaxScope(*this, direction, from, false);
    }
    if (m_open[from]->IsEmpty()) return RouteCode::kOpenListEmpty;
    if (ProgressTick(last_tick) == RouteCode::kCancelled) return RouteCode::kCancelled;
  }
}

RouteCode RouteCalculatorImpl::TopLevelSearch(int direction, int level) {
  uint32_t last_tick = Tick();
  if (m_open[level]->IsEmpty()) return RouteCode::kOpenListEmpty;
  RelaxScope scope(*this, direction, level, false);
  while (!m_open[level]->IsEmpty()) {
    RouteCode r = SettleNext(direction, level);
    if (CheckTermination(direction, level, false)) return RouteCode::kRouteFound;
    if (m_meeting_seen && Tick() - m_meeting_tick > kMeetingGraceMs) return RouteCode::kRouteFound;
    if (r == RouteCode::kContinue) r = RelaxNode(scope);
    if (r == RouteCode::kBackwardLabelsFull) return RouteCode::kBackwardLabelsFull;
    if (ProgressTick(last_tick) == RouteCode::kCancelled) return RouteCode::kCancelled;
  }
  return RouteCode::kOpenListEmpty;
}

bool RouteCalculatorImpl::CheckTermination(int direction, int level, bool level_search) {
  (void)direction;
  if (m_top_level == 0) return false;
  LabelTable& table = m_tables[level];
  if (level_search) {
    if (table.NearlyFull()) return m_lifts > 0;
    const int threshold_level = std::min(level, 1);
    if (static_cast<float>(m_relaxed) <= m_count_threshold[threshold_level]) return false;
    if (m_lifts > 200) return true;
    if (m_current_cost <= m_cost_threshold[threshold_level]) return false;
    const double d = FlatDistance(m_node->GetPosition(), m_reference_point);
    return d < 25000.0 ? m_lifts > 10 : m_lifts > 20;
  }
  if (m_node->GetRef().id.page == m_reference_page && m_reference_pending) {
    m_reference_cost = m_current_cost;
    if (FlatDistance(m_node->GetPosition(), m_reference_point) < 10000.0) {
      if (m_current_cost < 250.0f) {
        m_reference_cost = 250.0f;
      } else if (m_current_cost > 1000.0f) {
        m_stop_factor = 1.05f;
      }
    }
    m_reference_pending = false;
  }
  if (m_open[level]->IsEmpty()) return m_reference_cost >= 0.0f;
  if (table.NearlyFull()) return !m_reference_pending;
  return !m_reference_pending && m_current_cost > m_stop_factor * m_reference_cost;
}

RouteCode RouteCalculatorImpl::BestTopLevelMeeting(int direction, int level) {
  float best = FLT_MAX;
  bool found = false;
  const uint8_t other_bit = OtherSettledBit(direction);
  while (!m_open[level]->IsEmpty()) {
    const uint32_t entry = m_open[level]->PopMin();
    const QueueEntry popped = m_pool[entry];
    m_pool.ReleasePopped(entry);
    NodeLabel* label = m_tables[level].GetLabel(popped.node);
    if (m_tables[level].IsDummy(label)) {
      m_open[level]->Clear();
      return found ? RouteCode::kRouteFound : RouteCode::kForwardLabelsFull;
    }
    if (label->Has(other_bit) && popped.cost + label->Cost() < best) {
      best = popped.cost + label->Cost();
      m_meeting_ref = popped.ref;
      found = true;
    }
  }
  return found ? RouteCode::kRouteFound : RouteCode::kOpenListEmpty;
}
