// The route tree calculation: the main route from the start to the destination, then, crossing by crossing along the
// main route and every alternative already found, a route from each other exit to the destination, hung below the
// stretch that ends at that crossing. Items are numbered breadth-first as the passes reach them, and each item's
// record is accounted two passes after it finished, so the stream length and the last complete item stay current
// while the tree grows.
#include "routing/calculation/route_tree.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/calculation/route_search.h"

namespace {

// Branch levels live in three bits of the link word.
constexpr int32_t kDeepestBranch = 7;
// The distance from the start below which the first crossing's exits are always tried.
constexpr uint32_t kNearStartMetres = 50;
// The observer is asked at most once in this period, however short the legs are.
constexpr uint32_t kCancelPeriodMs = 200;

// The growing tip of one route in the tree: the last item reached, the crossing where that item
// ends and the branch level. Each pass moves a record one item further and may add new records for
// the exits of its crossing.
struct BranchRecord {
  int32_t level;
  RouteLink* item;
  ElementRef crossing;
  // The index, among the crossing's links, of the link the route arrived by.
  int32_t entry;
  // The length of the stretch leading to the crossing, for the near-start test, or -1 when that
  // test should not apply. Cast to unsigned, -1 becomes 4294967295 and so is never below 50.
  int32_t value;
  // The crossing at the item's end is known. A route whose next stretch does not leave that crossing (a leg that
  // began on the exit and turned round at the crossing) goes on unlocated: its items still get their numbers and
  // records in stream order, but no exits are tried along it.
  bool located = true;
};

// Exits are copied out before any leg is run, because the turn-round case aims the shared node and
// cursor elsewhere while the exits are still being worked through.
struct NodeExit {
  int32_t link_id;
  ElementRef target;
  int32_t reverse;
  int32_t length;
};

// An item that is null or carries no costs counts as having nothing left.
float RemainingTime(const RouteLink* item) {
  const auto* costed = dynamic_cast<const CostedRouteLink*>(item);
  return costed != nullptr ? costed->remaining_time : 0.0f;
}

float RemainingLength(const RouteLink* item) {
  const auto* costed = dynamic_cast<const CostedRouteLink*>(item);
  return costed != nullptr ? costed->remaining_length : 0.0f;
}

}  // namespace

// Builds the tree in passes over a list of records, calling CalculateLeg for every route and
// hanging the results in the graph. Failure of the main route ends the call, while failure of a
// later leg merely leaves out that branch. The lock is held throughout, since all legs share this
// calculator's search state and result.
RouteCode RouteCalculatorImpl::CalculateRoute(RouteTreeRequest* request) {
  ScopedLock lock(m_lock);
  lock.Lock();
  if (request == nullptr || !request->graph) return RouteCode::kNoRouteGraph;
  RouteGraphPtr graph_handle = request->graph;
  RouteGraph& graph = *graph_handle;
  if (request->start == nullptr) return RouteCode::kStartNotSnapped;
  if (request->destination == nullptr) return RouteCode::kDestinationNotSnapped;
  const RoutePosition start = *request->start;
  const RoutePosition destination = *request->destination;
  const RouteRequestFlags flags = request->request;
  const int32_t maximum_depth = request->maximum_depth;
  // NaN and negative limits become 0, which ends the distance allowance at the first measured leg
  // of length 1 or more.
  const float length_limit =
      std::isnan(request->length_limit) || request->length_limit < 0.0f ? 0.0f : request->length_limit;

  // The legs below report nothing of their own; the kept observer hears the tree's progress and is set back at
  // every exit.
  IPercentConsumer* const kept = m_observer;
  m_observer = nullptr;
  struct ObserverBack {
    RouteCalculatorImpl* calculator;
    IPercentConsumer* observer;
    ~ObserverBack() { calculator->m_observer = observer; }
  } observer_back{this, kept};
  int32_t last_percent = 0;
  auto report = [&](int32_t percent) {
    if (kept == nullptr) return;
    // The share computed from the main route can fall behind what was already reported, so the
    // largest value so far is repeated.
    percent = std::max(percent, last_percent);
    last_percent = percent;
    kept->SetPercent(percent);
  };
  // A wide tree runs many legs: the kept observer may stop it between them.
  uint32_t last_cancel_check = Tick();
  // True means that the graph has been cleared, so every RouteLink pointer held here is dead and
  // the caller has to return at once. The unsigned difference also holds when the tick count
  // wraps: from 4294967196 to 100 it is 200.
  auto cancelled = [&]() {
    if (kept == nullptr) return false;
    const uint32_t now = Tick();
    if (now - last_cancel_check < kCancelPeriodMs) return false;
    last_cancel_check = now;
    if (!kept->ShouldCancel()) return false;
    graph.Clear();
    return true;
  };

  request->legs_calculated = 0;
  // Failed legs are counted too. GetResult, GetDuration and GetLength speak of the latest leg, so
  // they have to be read before the next one starts.
  auto leg = [&](const RoutePosition& from, const RoutePosition& to) {
    ++request->legs_calculated;
    return CalculateLeg(from, to, flags);
  };
  report(0);
  RouteCode code = leg(start, destination);
  report(1);
  if (code != RouteCode::kRouteFound) return code;
  const CalculatedRoutePtr main_route = GetResult(-1, true);
  if (!main_route || main_route->list.items.empty()) return RouteCode::kNoRoute;
  const RouteItemList& main = main_route->list;
  // The first stretch ends where the second item starts, or at the destination when there is only
  // one item.
  const GeoPoint second_point = main.items.size() > 1 ? main.items[1].start : main.destination;

  // The crossing at the end of the start's first stretch, and the start's link among its links.
  SnapRequest snap;
  snap.x = second_point.x;
  snap.y = second_point.y;
  // Ties the snap to the start's own link, so that a neighbouring link at the same point is not
  // picked.
  snap.id_filter = start.link_id;
  snap.part = 0;
  snap.radius = 2000.0f;
  if (!m_network || !m_network->Snap(snap)) return RouteCode::kStartNotSnapped;
  ElementPtr first_crossing = m_network->GetElement(ElementRef{snap.element, -1, 0});
  if (!first_crossing || !first_crossing->IsValid()) return RouteCode::kStartNotSnapped;
  CursorPtr first_cursor = m_network->CreateNodeCursor(first_crossing, 0, 0);
  if (!first_cursor) return RouteCode::kStartNotSnapped;
  const uint32_t link_count = first_crossing->GetLinkCount();
  uint32_t k = 0;
  // The index found here becomes the main record's entry; a crossing that does not list the
  // start's link ends the calculation.
  while (k < link_count && first_cursor->GetLinkId() != start.link_id) {
    ++k;
    first_cursor->Next();
  }
  if (k >= link_count) return RouteCode::kStartNotSnapped;
  // The other end of the start's link, where the route that sets off backwards meets its first
  // crossing.
  const ElementRef start_far_end = first_cursor->GetTargetRef();
  const int32_t start_far_entry = first_cursor->ReverseLink();
  const int32_t start_link_length = first_cursor->GetLength();

  std::vector<BranchRecord> branches;
  branches.push_back(BranchRecord{0, nullptr, first_crossing->GetRef(), static_cast<int32_t>(k),
                                  static_cast<int32_t>(start.offset), true});
  // The start's link again, but referred to the crossing ahead, so that a second leg can try
  // setting off the opposite way.
  RoutePosition back_start;
  back_start.x = start.x;
  back_start.y = start.y;
  back_start.node_x = second_point.x;
  back_start.node_y = second_point.y;
  back_start.link_id = main.items[0].link_id;
  back_start.offset = 1.0f;

  // Added before the next leg runs, while duration and length still belong to the main route.
  RouteLink* first = graph.AddRoute(nullptr, main, 0, 0, m_network->GetEngineLink(), GetDuration(), GetLength(),
                                    m_profile);
  // A main route that cannot stand in a stream leaves the tree as it was.
  if (first == nullptr) return RouteCode::kNoRoute;

  if (start.link_id != -1) {
    code = leg(back_start, destination);
    if (cancelled()) return RouteCode::kCancelled;
    if (code == RouteCode::kRouteFound) {
      report(2);
      // The stretch behind the start is the rest of its link: with length 300 and offset 120 it is
      // 180, while the main record holds 120. This route has no parent item either, but begins on
      // level 1.
      BranchRecord back{1, nullptr, start_far_end, start_far_entry,
                        static_cast<int32_t>(static_cast<float>(start_link_length) - start.offset), true};
      const CalculatedRoutePtr route = GetResult(-1, true);
      if (route) {
        back.item = graph.AddRoute(nullptr, route->list, 0, 1, m_network->GetEngineLink(), GetDuration(),
                                   GetLength(), m_profile);
      }
      branches.push_back(back);
    }
  }

  // One node and one cursor serve all records and are aimed anew for each, so neither keeps its
  // place from one record to the next.
  ElementPtr node = m_network->GetElement(branches[0].crossing);
  CursorPtr cursor = node ? m_network->CreateNodeCursor(node, 0, 0) : CursorPtr();
  if (!node || !cursor) return RouteCode::kStartNotSnapped;
  // The main record was pushed first, so it is still at index 0 whether or not the backward route
  // was added.
  branches[0].item = first;
  int32_t pass = 0;
  int32_t numbered = 0;
  int32_t references = 0;
  std::deque<FinishedItem> finished;
  // Once the distance has passed the limit this stays false for the rest of the tree.
  bool within_limit = true;
  uint32_t distance = 0;
  const int32_t main_count = static_cast<int32_t>(main.items.size());

  while (!branches.empty()) {
    std::vector<BranchRecord> next_branches;
    // Progress follows the level 0 items numbered so far: 5 of 10 give 5 * 98 / 10 + 2 = 51, and
    // all 10 give 100.
    int32_t base = numbered * 98;
    for (BranchRecord& record : branches) {
      // The route has no further item, so it is finished and no exits are tried at its end.
      if (record.item == nullptr || record.item->GetChildren().empty()) {
        finished.push_back(FinishedItem{record.item, pass});
        continue;
      }
      RouteLink* child = record.item->ChildAt(0);
      // Read before child may be set to null below, so that the exit the route itself takes is
      // still recognised and not branched again.
      const int32_t child_link = child != nullptr ? child->GetNumber() : 0;
      // A child that is only a reference is neither numbered nor followed: the record ends here,
      // though the exits of this crossing are still tried.
      if (child != nullptr && !record.item->IsReference(0)) {
        graph.NumberItem(child);
        // Held only while the child's level and link word are handled, and released before any leg
        // runs.
        CountedLockGuard graph_guard(graph.Lock());
        if (child->GetLevel() == 0) {
          ++numbered;
          base += 98;
        }
        // The lower level wins. A level 2 record meeting a level 1 child goes on as level 1, while
        // a level 3 child has its level bits rewritten to 2 and its other bits kept.
        if (static_cast<int32_t>(child->GetLevel()) < record.level) {
          record.level = static_cast<int32_t>(child->GetLevel());
        } else {
          child->SetLinkWord((child->LinkWord() & ~route_link_word::kLevelMask) |
                             (static_cast<uint32_t>(record.level) & route_link_word::kLevelMask));
        }
      } else {
        child = nullptr;
      }
      const int32_t depth = record.level + 1;
      // Without a known crossing there are no exits to list, so the record just moves on to its
      // child.
      if (!record.located) {
        finished.push_back(FinishedItem{record.item, pass});
        if (child != nullptr) {
          record.item = child;
          record.value = -1;
          next_branches.push_back(record);
        }
        continue;
      }

      node->MoveTo(record.crossing);
      const GeoPoint crossing_point = node->GetPosition();
      std::vector<NodeExit> exits;
      cursor->Reset(*node, node->GetPart(), true, record.entry, 0, nullptr);
      for (; cursor->IsValid(); cursor->Next()) {
        exits.push_back(NodeExit{cursor->GetLinkId(), cursor->GetTargetRef(), cursor->ReverseLink(),
                                 cursor->GetLength()});
      }

      bool continued = false;
      std::vector<BranchRecord> made;
      for (const NodeExit& exit : exits) {
        RoutePosition at;
        at.x = crossing_point.x;
        at.y = crossing_point.y;
        at.node_x = crossing_point.x;
        at.node_y = crossing_point.y;
        at.link_id = exit.link_id;
        at.offset = 1.0f;
        // Measures how far this exit lies from the start by route, even for the exit the route
        // itself takes. When the leg fails, the previous distance stays in force. With a limit of
        // 500, 480 keeps the allowance and 510 ends it.
        if (within_limit) {
          if (leg(start, at) == RouteCode::kRouteFound) distance = static_cast<uint32_t>(GetLength());
          if (cancelled()) return RouteCode::kCancelled;
          if (static_cast<float>(distance) > length_limit) within_limit = false;
        }
        // The route's own way on needs no branch, but it gives the next crossing and the entry
        // there. The record can be changed inside the loop because the exits and the crossing's
        // point were taken beforehand.
        if (exit.link_id == child_link) {
          record.crossing = exit.target;
          record.entry = exit.reverse;
          continued = true;
          continue;
        }
        // Branch levels stop at 7: level 8 would set the link word's sign bit.
        if (depth > kDeepestBranch) continue;
        // Any one of three reasons is enough. With a maximum depth of 1, a branch at depth 2 is
        // still tried when its first stretch is 30 long, or while the distance limit holds.
        if (!(depth <= maximum_depth || static_cast<uint32_t>(record.value) < kNearStartMetres || within_limit)) {
          continue;
        }
        m_result_valid = true;
        const RouteCode leg_code = leg(at, destination);
        if (cancelled()) return RouteCode::kCancelled;
        if (leg_code == RouteCode::kRouteFound) {
          const CalculatedRoutePtr route = GetResult(-1, true);
          RouteLink* branch = route ? graph.AddRoute(record.item, route->list, 0, depth, m_network->GetEngineLink(),
                                                     GetDuration(), GetLength(), m_profile)
                                    : nullptr;
          // Only exits off a level 0 route in a tree of depth 1 pass on their length, which lets
          // short ones branch once more by the near-start test.
          const int32_t value = depth == 1 && maximum_depth == 1 ? exit.length : -1;
          if (branch != nullptr) made.push_back(BranchRecord{depth, branch, exit.target, exit.reverse, value, true});
        } else if ((leg_code == RouteCode::kBackwardLabelsFull || leg_code == RouteCode::kForwardLabelsFull ||
                    leg_code == RouteCode::kStartDeadEnd) &&
                   child != nullptr && !child->GetPoints().empty()) {
          // No route from the exit: turning round on a one-way-free stretch and coming back to the crossing.
          node->MoveTo(exit.target);
          cursor->InitNode(*node, node->GetPart(), exit.reverse, 0);
          // Only a link open both ways can be driven out and back.
          if (cursor->GetDirection() == 2) {
            // Three items stand for the turn: out along the exit, back from its far node, and then
            // on along the route's next stretch from the crossing.
            RouteItemList turn;
            RouteItem item;
            item.link_id = cursor->GetLinkId();
            item.length = cursor->GetLength();
            item.travel_time = static_cast<int32_t>(static_cast<double>(item.length) * 3.6 / 1.0);
            item.class_byte = 0;
            item.attribute_byte = 2;
            item.start = child->GetPoints().front();
            turn.items.push_back(item);
            item.start = node->GetPosition();
            turn.items.push_back(item);
            item.start = child->GetPoints().front();
            item.link_id = child_link;
            turn.items.push_back(item);
            turn.destination = child->GetPoints().back();
            // Out and back plus what remained of the route: an exit of 100 with 4000 remaining
            // gives 4200.
            const float turn_length = 2.0f * static_cast<float>(exit.length) + RemainingLength(record.item);
            const float speed = SpeedForClass(static_cast<uint32_t>(cursor->GetRoadClass()));
            // The factor 0.002 is two ways over a thousand: 100 at speed 50 adds 0.004. A speed of
            // zero adds nothing and avoids the division.
            const float turn_time =
                (speed > 0.0f ? static_cast<float>(exit.length) / speed * 0.002f : 0.0f) + RemainingTime(record.item);
            RouteLink* branch = graph.AddRoute(record.item, turn, 0, depth, m_network->GetEngineLink(), turn_time,
                                               turn_length, m_profile);
            if (branch != nullptr) made.push_back(BranchRecord{depth, branch, exit.target, exit.reverse, -1, true});
          }
        }
      }
      // No listed exit was the route's next stretch, so the link it arrived by is tried, which
      // covers a route that turns back there. If that fails too, the record goes on unlocated.
      if (!continued) {
        node->MoveTo(record.crossing);
        cursor->InitNode(*node, node->GetPart(), record.entry, 0);
        if (cursor->GetLinkId() == child_link) {
          record.crossing = cursor->GetTargetRef();
          record.entry = cursor->ReverseLink();
          continued = true;
        }
      }
      // Noted while record.item is still the item just handled, before the child takes its place.
      finished.push_back(FinishedItem{record.item, pass});
      if (child != nullptr) {
        record.item = child;
        // The near-start test applies only to a record's first crossing.
        record.value = -1;
        record.located = continued;
        next_branches.push_back(record);
      }
      // The continuation goes in ahead of the new branches, and this order decides how the next
      // pass numbers the items.
      next_branches.insert(next_branches.end(), made.begin(), made.end());
      report(base / main_count + 2);
    }
    branches = std::move(next_branches);
    references += FlushFinished(graph, finished, pass);
    ++pass;
  }
  // A pass number this far ahead makes even the latest items old enough to be accounted.
  references += FlushFinished(graph, finished, pass + 10);
  // Every reference counted by the flushes is accounted as a record without an item, after all
  // real ones.
  for (int32_t i = 0; i < references; ++i) graph.AccountRecord(nullptr);
  graph.SetAvailableItems(graph.ExpectedItems());
  report(100);
  return RouteCode::kRouteFound;
}

// Prepares the calculator for a search from a new position to the same destination. kOpenListEmpty
// is the normal answer here; kSamePosition is returned before anything has been changed.
RouteCode RouteCalculatorImpl::RestartAt(const RoutePosition& position, const ElementRef* element) {
  if (SamePosition(position, m_destination)) return RouteCode::kSamePosition;
  // Taken before NewResult replaces the result it is read from.
  const GeoPoint destination_point = m_result ? m_result->list.destination : GeoPoint{m_destination.x, m_destination.y};
  NewResult();
  m_result_valid = false;
  m_start = position;
  // Without a valid element the distance stays 0, which also makes the top level 0.
  GeoPoint from = destination_point;
  if (m_network && element != nullptr) {
    m_node = m_network->GetElement(*element);
    if (m_node && m_node->IsValid()) {
      m_link_cursor = m_network->CreateNodeCursor(m_node, 0, 0);
      m_scratch[0] = m_network->GetElement(*element);
      if (m_scratch[0]) m_node_cursor[0] = m_network->CreateNodeCursor(m_scratch[0], 0, 0);
      from = m_node->GetPosition();
    }
  }
  const float distance = static_cast<float>(FlatDistance(from, destination_point));
  m_estimate = PartCost(ProfileSpeed(2, true), distance);
  m_last_percent = 0;
  m_top_level = TopLevelForDistance(distance);
  for (auto& tracker : m_trackers) {
    if (tracker) tracker->Rewind();
  }
  m_cost_threshold[0] = 80.0f;
  m_cost_threshold[1] = 300.0f;
  m_count_threshold[0] = 180.0f;
  m_count_threshold[1] = 180.0f;
  return RouteCode::kOpenListEmpty;
}

// Runs one upward search of the forward phase with tracing on. Levels outside the range or a
// missing network give kOpenListEmpty without searching.
RouteCode RouteCalculatorImpl::TracedUpwardSearch(int from, int next) {
  if (from < 0 || from >= kLevels || next < 0 || next >= kLevels || !m_network) return RouteCode::kOpenListEmpty;
  // Without an observer the progress tick never asks for a cancel.
  IPercentConsumer* const kept = m_observer;
  m_observer = nullptr;
  const RouteCode code = UpwardSearch(kForward, from, next, true);
  m_observer = kept;
  return code;
}

// Reaches RestartAt through the general interface; a calculator of another type is left untouched
// and gets kOpenListEmpty.
RouteCode RouteCalculatorRestartAt(RouteCalculator& calculator, const RoutePosition& position,
                                 const ElementRef* element) {
  auto* own = dynamic_cast<RouteCalculatorImpl*>(&calculator);
  return own != nullptr ? own->RestartAt(position, element) : RouteCode::kOpenListEmpty;
}

RouteCode RouteCalculatorTracedUpwardSearch(RouteCalculator& calculator, int from, int next) {
  auto* own = dynamic_cast<RouteCalculatorImpl*>(&calculator);
  return own != nullptr ? own->TracedUpwardSearch(from, next) : RouteCode::kOpenListEmpty;
}
