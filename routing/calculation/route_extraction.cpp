// The route of a successful leg as route items: the labels' entry links walked back from the meeting on every
// level, the two halves joined, the end items cut to the endpoints, optimised links expanded into source segments,
// and the length and duration summed. The backward half is kept while its backward phase is, so that a
// recalculation towards the same destination walks only the forward half and joins the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/calculation/route_search.h"
#include "routing/network/page_cache.h"

namespace {

constexpr float kSecondsToHours = 0.00027777778f;
constexpr uint8_t kNoClass = 0xFF;

RouteItem NodeItem(GeoPoint at) {
  RouteItem item;
  item.start = at;
  item.link_id = -1;
  item.length = 1;
  item.travel_time = TravelSeconds(1.0f, 1.0f);
  item.class_byte = kNoClass;
  item.attribute_byte = kNoClass;
  item.element = ElementRef::None();
  return item;
}

// The time of `metres` at `kmh` before rounding; 0 for a closed link (speed 0) or a value that is no number.
double ExactSeconds(float metres, float kmh) {
  if (kmh == 0.0f || !std::isfinite(kmh) || !std::isfinite(metres)) return 0.0;
  return static_cast<double>(metres) * 3.6 / static_cast<double>(kmh);
}

// The items of a walk take their times from the running total of their links' times: each item ends at the total's
// whole seconds. Every item's own time truncated would lose up to a second per link, and a road of many short links
// would then be driven faster than its class allows; this way the walk loses less than one second in all.
class SecondsCarry {
 public:
  int32_t Next(double seconds) {
    m_total += seconds;
    // Saturated to the item's range, so that a damaged length gives a long time rather than a wrapped one.
    const auto whole = static_cast<int64_t>(std::clamp(m_total, kMinSeconds, kMaxSeconds));
    const int64_t item = std::clamp<int64_t>(whole - m_given, INT32_MIN, INT32_MAX);
    m_given = whole;
    return static_cast<int32_t>(item);
  }

 private:
  static constexpr double kMinSeconds = INT32_MIN;
  static constexpr double kMaxSeconds = INT32_MAX;
  double m_total = 0.0;
  int64_t m_given = 0;
};

int32_t TruncatedMetres(float metres) {
  if (!std::isfinite(metres) || metres >= 2147483520.0f || metres <= -2147483520.0f) return 0;
  return static_cast<int32_t>(metres);
}

}  // namespace

RouteCalculatorImpl::LinkFacts RouteCalculatorImpl::ReadLinkFacts(const NetworkCursor& cursor, bool along) const {
  LinkFacts facts;
  // The link's length and class are read once for its time and its class bytes.
  facts.length = cursor.GetLength();
  const auto class_word = static_cast<uint32_t>(cursor.GetRoadClass());
  const float speed = LinkSpeedOfClass(cursor, class_word, along, false);
  facts.seconds = ExactSeconds(static_cast<float>(facts.length), speed);
  LinkClassCodeOfClass(cursor, class_word, facts.class_byte, facts.attribute_byte);
  return facts;
}

RouteCalculatorImpl::BacktrackEnd RouteCalculatorImpl::BacktrackLevel(RouteItemList& list, ElementRef& key,
                                                                     LabelTable& table, bool forward,
                                                                     const std::set<int32_t>* known) {
  // The walk appends to what the list holds: its own items start here.
  const size_t first_item = list.items.size();
  // The walk's two crossings are the calculator's kept elements; they change roles at every step.
  if (!AimKept(m_backtrack[0], key) || !m_backtrack[0]->IsValid()) return BacktrackEnd::kBroken;
  ElementPtr& current = m_backtrack[0];
  ElementPtr& previous = m_backtrack[1];
  const bool key_on_level0 = key.part == 0;
  auto label_of = [&](NetworkElement& element) {
    const int32_t node = element.GetNodeNumber();
    const NodeLabel* found = node >= 0 ? table.PeekLabel(static_cast<uint32_t>(node)) : nullptr;
    return found != nullptr ? *found : NodeLabel{};
  };
  NodeLabel label = label_of(*current);
  if (label.Has(NodeLabel::kSeeded)) {
    if (forward || m_top_level == 0) list.items.push_back(NodeItem(current->GetPosition()));
    return BacktrackEnd::kLevelStart;
  }
  if (label.EntryLink() == NodeLabel::kNoEntry) return BacktrackEnd::kBroken;

  // The walk's two cursors live for this call alone: on the stack rather than counted on the heap.
  NetworkCursor cursor_on_stack(m_network.Get());
  NetworkCursor reverse_on_stack(m_network.Get());
  NetworkCursor* const cursor = &cursor_on_stack;
  NetworkCursor* const reverse = &reverse_on_stack;
  cursor->InitNode(*current, current->GetPart(), label.EntryLink(), 0);
  if (!cursor->IsValid()) return BacktrackEnd::kBroken;
  if (!AimKept(previous, cursor->GetTargetRef())) return BacktrackEnd::kBroken;
  // After the first step, `previous` moves to the cursor's target only once the cursor has been read: moving an
  // element makes every cursor read its record again. A backward item starts at `current` and needs no move before
  // it is made.
  bool move_pending = false;
  ElementRef target;
  const auto complete_move = [&] {
    if (move_pending) previous->MoveTo(target);
    move_pending = false;
  };
  // A walk of labels is never longer than the nodes they label; the bound guards against a damaged table.
  const uint32_t bound = table.NodeCount() + 1;
  SecondsCarry carry;
  for (uint32_t step = 0; step <= bound; ++step) {
    const LinkFacts facts = ReadLinkFacts(*cursor, !forward);
    NetworkCursor* leaving = cursor;
    int32_t link_id = -1;
    if (forward) {
      const int32_t reverse_index = cursor->ReverseLink();
      complete_move();
      reverse->InitNode(*previous, previous->GetPart(), reverse_index, 0);
      leaving = reverse;
      if (reverse->IsValid()) link_id = reverse->GetLinkId();
    } else {
      link_id = cursor->GetLinkId();
    }
    if (m_top_level > 0 && known != nullptr && known->count(link_id) != 0) {
      complete_move();
      const auto first = std::find_if(m_stored_half.items.begin(), m_stored_half.items.end(),
                                      [&](const RouteItem& item) { return item.link_id == link_id; });
      list.items.insert(list.items.end(), first, m_stored_half.items.end());
      return BacktrackEnd::kJoinedStored;
    }
    // The cursor on the item's link at the crossing the item starts at holds that record: whether the expansion's
    // look-up of the link there finds it costs a few reads here instead of a walk of its own.
    const bool link_checked =
        key_on_level0 && link_id != -1 && leaving->SeekLinkStopsHere() && leaving->GetTargetRef().HasPage();
    NetworkElement& entered_at = forward ? *previous : *current;
    RouteItem& item = list.items.emplace_back();
    item.start = entered_at.GetPosition();
    item.link_id = link_id;
    item.length = facts.length;
    item.travel_time = carry.Next(facts.seconds);
    item.class_byte = facts.class_byte;
    item.attribute_byte = facts.attribute_byte;
    item.link_checked = link_checked;
    item.element = key_on_level0 ? entered_at.GetRef() : ElementRef::None();
    complete_move();
    // The crossing reached becomes the current one: the two elements change roles (the cursors are aimed anew
    // before their next use).
    std::swap(current, previous);
    label = label_of(*current);
    if (label.Has(NodeLabel::kSeeded)) break;
    if (label.EntryLink() == NodeLabel::kNoEntry) return BacktrackEnd::kBroken;
    cursor->InitNode(*current, current->GetPart(), label.EntryLink(), 0);
    if (!cursor->IsValid()) return BacktrackEnd::kBroken;
    target = cursor->GetTargetRef();
    move_pending = true;
  }
  complete_move();
  key = current->GetRef();
  const int32_t node = current->GetNodeNumber();
  const bool open_word = node >= 0 && m_pool.Holds(label.word, static_cast<uint32_t>(node), key.part);
  const float cost = open_word ? 0.0f : label.Cost();
  if (key.part == 0 && cost > 0.001f) {
    RouteItem item;
    item.start = current->GetPosition();
    item.link_id = -1;
    item.length = TruncatedMetres(cost);
    item.travel_time = TravelSeconds(cost, 1.0f);
    item.class_byte = kNoClass;
    item.attribute_byte = kNoClass;
    item.element = list.items.size() == first_item ? ElementRef::None() : list.items.back().element;
    list.items.push_back(item);
  }
  return BacktrackEnd::kLevelStart;
}

bool RouteCalculatorImpl::AssembleRoute(RouteItemList& out) {
  const int32_t k = m_top_level;
  auto prepend_reversed = [](RouteItemList& to, const RouteItemList& from) {
    to.items.insert(to.items.begin(), from.items.rbegin(), from.items.rend());
  };
  ElementRef key = m_meeting_ref;
  if (k > 0) {
    for (size_t guard = 0; guard < 8; ++guard) {
      const ElementRef* lower = m_downward[kForward].Find(key);
      if (lower == nullptr) break;
      key = *lower;
      m_work_a.items.clear();
      BacktrackLevel(m_work_a, key, m_tables[std::min<uint16_t>(key.part, kLevels - 1)], true, nullptr);
      prepend_reversed(out, m_work_a);
    }
  }
  if (m_meeting_ref == m_stored_meeting) {
    out.items.insert(out.items.end(), m_stored_half.items.begin(), m_stored_half.items.end());
    return !out.items.empty();
  }
  m_work_a.items.clear();
  key = m_meeting_ref;
  m_known_links.clear();
  for (const RouteItem& item : m_stored_half.items) {
    if (item.link_id != -1) m_known_links.insert(item.link_id);
  }
  BacktrackEnd r = BacktrackEnd::kBroken;
  if (k > 0) {
    r = BacktrackLevel(m_work_a, key, m_tables[std::min<uint16_t>(key.part, kLevels - 1)], false, &m_known_links);
  } else {
    m_work_b.items.clear();
    BacktrackLevel(m_work_b, key, m_tables[0], true, &m_known_links);
    // m_work_a is empty here: the forward half, reversed, moves in.
    m_work_a.items.assign(std::make_move_iterator(m_work_b.items.rbegin()),
                          std::make_move_iterator(m_work_b.items.rend()));
    m_work_b.items.clear();
    if (m_meeting_link == -1) {
      key = m_meeting_ref;
    } else {
      key = m_meeting_target;
      m_work_a.items.push_back(m_meeting_item);
    }
    r = BacktrackLevel(m_work_a, key, SavedTableOf(key.part), false, &m_known_links);
  }
  if (r != BacktrackEnd::kJoinedStored && k > 0) {
    for (size_t guard = 0; guard < 8; ++guard) {
      const ElementRef* lower = m_downward[kBackward].Find(key);
      if (lower == nullptr) break;
      key = *lower;
      r = BacktrackLevel(m_work_a, key, SavedTableOf(key.part), false, &m_known_links);
      if (r == BacktrackEnd::kJoinedStored) break;
    }
  }
  m_stored_meeting = m_meeting_ref;
  m_work_a.destination = GeoPoint{m_destination.x, m_destination.y};
  out.items.insert(out.items.end(), m_work_a.items.begin(), m_work_a.items.end());
  // The backward half is kept as it is: m_work_a takes the old half's buffer and is cleared before its next use.
  m_stored_half.items.swap(m_work_a.items);
  m_stored_half.destination = m_work_a.destination;
  return !out.items.empty();
}

RouteItem RouteCalculatorImpl::StartLinkItem(GeoPoint point) {
  SnapRequest request;
  request.x = point.x;
  request.y = point.y;
  request.radius = 5000.0f;
  request.id_filter = m_start.link_id;
  request.part = 0;
  // The cursor lives for this call alone (on the stack); the crossing is a kept element.
  NetworkCursor cursor_on_stack(m_network.Get());
  NetworkCursor* cursor = nullptr;
  // On its link, the start was snapped at this very point with the same link filter, and a snap searches the
  // smaller radius first: the crossing it found is the one this snap would find.
  const bool same_snap = m_start.link_id != -1 && point.x == m_start.node_x && point.y == m_start.node_y &&
                         m_start_snap.HasPage();
  if (same_snap || m_network->Snap(request)) {
    if (AimKept(m_start_crossing, ElementRef{same_snap ? m_start_snap : request.element, -1, 0})) {
      cursor = &cursor_on_stack;
      cursor->InitNode(*m_start_crossing, m_start_crossing->GetPart(), 0, 0);
      cursor->SeekLink(m_start.link_id);
    }
  }
  RouteItem item;
  item.link_id = m_start.link_id;
  item.element = ElementRef::None();
  if (cursor == nullptr || !cursor->IsValid()) {
    item.start = point;
    item.length = TruncatedMetres(m_start.offset);
    item.travel_time = TravelSeconds(m_start.offset, 1.0f);
    return item;
  }
  float speed = LinkSpeed(*cursor, false, false);
  if (speed == 0.0f) speed = LinkSpeed(*cursor, true, false);
  float length = m_start.offset;
  if (m_same_link) {
    const auto link_length = static_cast<float>(cursor->GetLength());
    const double apart = FlatDistance(GeoPoint{m_start.node_x, m_start.node_y},
                                      GeoPoint{m_destination.node_x, m_destination.node_y});
    length = apart >= 5.0 ? std::fabs(link_length - m_start.offset - m_destination.offset)
                          : std::fabs(m_destination.offset - m_start.offset);
    length = std::max(length, 1.0f);
  }
  item.start = GeoPoint{m_start.x, m_start.y};
  item.length = TruncatedMetres(length);
  item.travel_time = TravelSeconds(length, speed);
  LinkClassCode(*cursor, item.class_byte, item.attribute_byte);
  return item;
}

void RouteCalculatorImpl::BuildResult() {
  RouteItemList& list = m_result->list;
  list.items.clear();
  m_length = 0.0f;
  m_duration = 0.0f;
  if (m_same_link) {
    list.items.push_back(StartLinkItem(GeoPoint{m_start.node_x, m_start.node_y}));
    list.destination = GeoPoint{m_destination.x, m_destination.y};
    m_length = static_cast<float>(list.items[0].length);
    m_duration = static_cast<float>(list.items[0].travel_time) * kSecondsToHours;
    return;
  }
  AssembleRoute(list);
  auto& items = list.items;
  if (m_start.link_id != -1 && !items.empty() && items[0].link_id == -1) {
    items[0].link_id = m_start.link_id;
    if (items.size() > 1 && items[1].link_id == items[0].link_id) items.erase(items.begin());
    RouteItem& first = items[0];
    const RouteItem start_item = StartLinkItem(GeoPoint{m_start.node_x, m_start.node_y});
    first.class_byte = start_item.class_byte;
    first.attribute_byte = start_item.attribute_byte;
    const bool at_reference = first.start.x == m_start.node_x && first.start.y == m_start.node_y;
    const float part = at_reference ? m_start.offset : m_start_length - m_start.offset;
    first.length = std::max(1, TruncatedMetres(part));
    // The item's time is that of the part of the start's link it now covers, at the link's speed (the time it
    // carried was that of a seed's cost or of a crossing).
    first.travel_time = TravelSeconds(static_cast<float>(first.length), m_start_speed);
    first.start = GeoPoint{m_start.x, m_start.y};
    first.element = m_start_ref;
    first.link_checked = false;
  }
  if (m_destination.link_id != -1 && !items.empty() && items.back().link_id == -1) {
    if (m_destination.link_id == m_start.link_id && items.size() < 3) {
      items.pop_back();
    } else {
      RouteItem& last = items.back();
      last.link_id = m_destination.link_id;
      last.link_checked = false;
      ClassCode(m_destination_class, last.class_byte, last.attribute_byte);
      const bool at_reference = last.start.x == m_destination.node_x && last.start.y == m_destination.node_y;
      const float part = at_reference ? m_destination.offset : m_destination_length - m_destination.offset;
      last.length = std::max(1, TruncatedMetres(part));
      last.travel_time = TravelSeconds(static_cast<float>(last.length), m_destination_speed);
    }
  }
  list.destination = GeoPoint{m_destination.x, m_destination.y};
  m_network->ExpandRoute(list);
  float length = 0.0f;
  float seconds = 0.0f;
  for (const RouteItem& item : items) {
    length += static_cast<float>(item.length);
    seconds += static_cast<float>(item.travel_time);
  }
  m_length = length;
  m_duration = seconds * kSecondsToHours;
  m_known_links.clear();
  m_work_a.items.clear();
  m_work_b.items.clear();
}

CalculatedRoutePtr RouteCalculatorImpl::GetResult(int32_t item, bool build) {
  (void)item;
  (void)build;
  if (!m_result) NewResult();
  if (!m_result) return m_result;
  if (!m_result_valid || m_result_built) return m_result;
  if constexpr (kHandheldNetwork) {
    BuildResult();
  } else {
    // The desktop's network files throw when a page cannot be had; a route that cannot be read is no route.
    try {
      BuildResult();
    } catch (const KWAException&) {
      m_result->list.items.clear();
      m_result_valid = false;
    }
  }
  m_result->ResetFilledFlags();
  m_result_built = true;
  return m_result;
}

float RouteCalculatorImpl::GetDuration() {
  if (m_same_position) return 0.0f;
  if (!m_result_valid) return -1.0f;
  if (!m_result_built) GetResult(-1, true);
  return m_duration;
}

float RouteCalculatorImpl::GetLength() {
  if (m_same_position) return 0.0f;
  if (!m_result_valid) return -1.0f;
  if (!m_result_built) GetResult(-1, true);
  return m_length;
}
