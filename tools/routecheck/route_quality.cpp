/*
 * Measures how close the calculator's routes come to the true optimum on level 0. RoutableMap
 * opens the level engine and the map set on top of it; QualityRun joins a calculator and an exact
 * oracle that share the same cost functions. Run locates a pair, lets both search, and has Walk
 * drive the calculator's links again over level 0, so that the two costs are comparable and any
 * forbidden move shows. CheckPath does a similar replay for a bare list of link indices.
 * DescribeOutcomes turns the collected outcomes into a text report with distributions and the
 * worst pairs.
 */
#include "tools/routecheck/route_quality.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>

#include "routing/access/position_query.h"
#include "routing/network/map_set.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/routing_profile.h"

namespace routecheck {

namespace {

constexpr uint32_t kEngineCacheKb = 8192;

// False for infinity, NaN and FLT_MAX alike, so each way of saying impassable is treated the same.
bool Usable(float cost) { return std::isfinite(cost) && cost < FLT_MAX; }

// The entry links of a walked path, newest last, as the cursor reads a path.
class WalkTracker final : public PathTracker {
 public:
  // Starts at the newest entry. With entries none, 3, 1 the cursor reads 1, then 3 after one
  // StepBack, and after another HasCurrent is false.
  explicit WalkTracker(const std::vector<int32_t>& entries) : m_entries(entries), m_at(entries.size()) {}
  void StepBack() override {
    if (m_at > 0) --m_at;
  }
  bool HasCurrent() const override { return m_at > 0 && m_entries[m_at - 1] != NetworkCursor::kNoEntryLink; }
  void Rewind() override { m_at = m_entries.size(); }
  // Valid only while HasCurrent is true; at m_at 0 the index would lie before the vector.
  int32_t CurrentLink() const override { return m_entries[m_at - 1]; }
  ManoeuvreMap& Manoeuvres() override { return m_manoeuvres; }

 private:
  // A reference, so the caller's vector must outlive the tracker. An entry pushed after
  // construction is not seen until Rewind, which is why the walks make a new tracker at each
  // crossing.
  const std::vector<int32_t>& m_entries;
  size_t m_at;
  ManoeuvreMap m_manoeuvres;
};

std::string Text(ElementId id) { return std::to_string(id.page) + ":" + std::to_string(id.offset); }

}  // namespace

// Follows the link indices from crossing to crossing and asks the cursor at each whether the move
// is allowed. A refused move is counted but still driven and costed, so one ban does not hide what
// comes after it. An unknown first crossing returns the untouched check.
PathCheck CheckPath(const RoadNetworkStore& store, int32_t cursor_vehicle, const OracleCosts& costs, ElementId from,
                    const std::vector<int32_t>& link_indices) {
  PathCheck check;
  ElementPtr element = store.GetElement(ElementRef{from, -1, 0});
  if (!element) return check;
  CursorPtr cursor = store.CreateCursor(element, true, NetworkCursor::kNoEntryLink, cursor_vehicle, nullptr);
  std::vector<int32_t> entries{NetworkCursor::kNoEntryLink};
  ElementId at = from;
  for (const int32_t index : link_indices) {
    element->MoveTo(ElementRef{at, -1, 0});
    WalkTracker tracker(entries);
    bool admitted = false;
    // The cursor lists only the links its rules admit for this entry link and the path behind it;
    // an index that does not turn up is a refused move.
    for (cursor->Reset(*element, 0, true, entries.back(), cursor_vehicle, &tracker); cursor->IsValid();
         cursor->Next()) {
      if (cursor->GetIndex() == index) admitted = true;
    }
    CursorPtr link = store.CreateNodeCursor(element, index, cursor_vehicle);
    if (!admitted) {
      // Only the first refusal is described, later ones are just counted.
      if (check.refused_moves == 0) {
        check.problem = "link " + std::to_string(link->GetLinkId()) + " at crossing " + Text(at) +
                        " entered by link index " + std::to_string(entries.back()) + " is refused by the cursor";
      }
      ++check.refused_moves;
    }
    const float cost = costs.link(*link);
    // One impassable link makes the sum infinite, and it stays so for the rest of the path.
    check.cost += Usable(cost) ? cost : OracleResult::kUnreachable;
    // The next crossing needs the entry link as its own index, which is the reverse of the link
    // just driven; turn rules there depend on it.
    entries.push_back(link->ReverseLink());
    at = link->GetTargetRef().id;
  }
  return check;
}

// The engine must be open before the map set, which is opened with it. After a failure the engine
// may still be held; Close accepts that state.
bool RoutableMap::Open(const std::string& base_map_folder, std::string& error) {
  folder = base_map_folder;
  engine = CreateLevelEngine(kEngineCacheKb);
  if (!engine || !engine->Open(folder + "/maps/basemap.lvl")) {
    error = "cannot open " + folder + "/maps/basemap.lvl";
    return false;
  }
  OpenError refused;
  store = MapSet::Current().Open(folder + "/kwa/mapa.rd", six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine),
                                 &refused);
  if (!store) {
    error = "cannot open the map set: " + refused.Describe();
    return false;
  }
  return true;
}

void RoutableMap::Close() {
  // The store goes first because it was opened on the engine that is closed next.
  store = NetworkStorePtr();
  if (engine) engine->Close();
  engine = LevelEnginePtr();
}

// The oracle refers to the map's store and Run uses its engine, so the map must stay open as long
// as this object is used. Without a calculator no oracle is made either, and Run needs both.
QualityRun::QualityRun(RoutableMap& map, const RouteOptions& options) : m_map(map) {
  m_calculator = CreateRouteCalculator();
  if (!m_calculator) return;
  m_calculator->SetNetwork(map.store);
  m_calculator->SetProfile(m_calculator->ProfileFromSettings(options));
  static constexpr int32_t kCarLike[] = {1, 4, 5, 6, 7, 8, 10, 11};
  // The types in the list are walked as cursor vehicle 2, others as themselves: 7 becomes 2, 3
  // stays 3.
  m_cursor_vehicle = std::find(std::begin(kCarLike), std::end(kCarLike), options.vehicle_type) != std::end(kCarLike)
                         ? 2
                         : options.vehicle_type;
  m_oracle = std::make_unique<ExactOracle>(*map.store, m_cursor_vehicle, Costs());
}

OracleCosts QualityRun::Costs() {
  OracleCosts costs;
  // The functions keep a bare pointer, so they may be called only while m_calculator lives. The
  // profile was set before, and the oracle thus costs links under the calculator's own settings.
  RouteCalculator* calculator = m_calculator.Get();
  costs.link = [calculator](NetworkCursor& cursor) { return CalculatorLinkCost(*calculator, cursor, true); };
  costs.part = [calculator](NetworkCursor& cursor, bool forward, float metres) {
    return CalculatorPartCost(*calculator, cursor, forward, metres);
  };
  return costs;
}

// Tries each usable end of the start's link, with and without the route's first item, and keeps
// the best variant that reaches an end of the destination. If none does, the result has walked
// false and tells how far the best attempt came.
RouteWalk QualityRun::Walk(const RouteItemList& route, const OracleEndpoint& start,
                           const OracleEndpoint& destination) {
  const RoadNetworkStore& store = *m_map.store;
  const OracleCosts& costs = m_oracle->Costs();
  std::vector<int32_t> ids;
  for (const RouteItem& item : route.items) {
    // Items with link id -1 carry no link and are not driven.
    if (item.link_id != -1) ids.push_back(item.link_id);
  }
  RouteWalk best;
  best.link_ids = ids;
  best.problem = "no item";
  // A route along the start's own link only.
  if (!ids.empty() && std::all_of(ids.begin(), ids.end(), [&](int32_t id) { return id == start.position.link_id; })) {
    // An infinite cost is no verdict yet: the walk over the network below still gets its try.
    const double cost = m_oracle->SameLinkCost(start, destination, false);
    if (std::isfinite(cost)) {
      best.walked = true;
      best.cost = cost;
      best.problem.clear();
      return best;
    }
  }
  const std::vector<ExactOracle::End> starts = m_oracle->StartEnds(start, false);
  const std::vector<ExactOracle::End> ends = m_oracle->DestinationEnds(destination);
  // Any valid record will do when the start has no page, since the element is moved to each
  // crossing before it is used.
  ElementPtr element = store.GetElement(start.element.HasPage() ? start.element : ElementRef{ElementId{0, 0}, -1, 0});
  if (!element) return best;
  CursorPtr cursor = store.CreateCursor(element, true, NetworkCursor::kNoEntryLink, m_cursor_vehicle, nullptr);
  bool have = false;
  // Of the failed variants, the one that followed the route furthest tells best where it leaves the network.
  size_t furthest = 0;
  for (const ExactOracle::End& seed : starts) {
    // The route's first item may be the start's own stretch; the walk over the network begins after it.
    for (const size_t skip : {size_t{0}, size_t{1}}) {
      // The seed's cost already covers the start's own stretch. Skipping the first item keeps that
      // stretch from being costed again, and makes sense only when the item is on the start's
      // link.
      if (skip == 1 && (ids.empty() || ids[0] != start.position.link_id)) continue;
      RouteWalk walk;
      walk.link_ids = ids;
      walk.cost = seed.cost;
      // The seed's link is the first entry, so turn rules already apply at the first crossing.
      std::vector<int32_t> entries{seed.link_index};
      ElementId at = seed.crossing.id;
      bool ended = false;
      bool lost = false;
      size_t k = skip;
      for (; k < ids.size() && !lost; ++k) {
        element->MoveTo(ElementRef{at, -1, 0});
        const int32_t index = element->IsValid() ? FindLinkIndex(store, element, ids[k], m_cursor_vehicle) : -1;
        if (index < 0) {
          walk.problem = "link " + std::to_string(ids[k]) + " (item " + std::to_string(k) + ") is not at crossing " +
                         Text(at);
          lost = true;
          break;
        }
        WalkTracker tracker(entries);
        bool admitted = false;
        for (cursor->Reset(*element, 0, true, entries.back(), m_cursor_vehicle, &tracker); cursor->IsValid();
             cursor->Next()) {
          if (cursor->GetIndex() == index) admitted = true;
        }
        if (!admitted) {
          if (walk.refused_moves == 0) {
            walk.problem = "link " + std::to_string(ids[k]) + " at crossing " + Text(at) + " entered by link index " +
                           std::to_string(entries.back()) + " is refused by the cursor";
          }
          ++walk.refused_moves;
        }
        // On the destination's link only the part up to the destination is driven, so the part
        // cost replaces the full link cost. The end must match both the crossing and the link
        // index, which fixes the direction of travel.
        if (k + 1 == ids.size() && ids[k] == destination.position.link_id) {
          const auto end = std::find_if(ends.begin(), ends.end(), [&](const ExactOracle::End& e) {
            return e.crossing.id == at && e.link_index == index;
          });
          if (end != ends.end()) {
            walk.cost += end->cost;
            ended = true;
            break;
          }
        }
        CursorPtr link = store.CreateNodeCursor(element, index, m_cursor_vehicle);
        const float cost = costs.link(*link);
        walk.cost += Usable(cost) ? cost : OracleResult::kUnreachable;
        entries.push_back(link->ReverseLink());
        at = link->GetTargetRef().id;
      }
      if (lost) {
        // k still points at the missing link here. With 5 links, losing the way at item 3 scores
        // 4, while driving them all to a wrong end scores 6 and wins. Once a variant has
        // succeeded, failures no longer replace it.
        if (!have && k + 1 > furthest) {
          furthest = k + 1;
          best = walk;
        }
        continue;
      }
      if (!ended) {
        // The route's items stop at a crossing: a destination crossing, or the end its own stretch is driven from.
        const auto end = std::find_if(ends.begin(), ends.end(), [&](const ExactOracle::End& e) {
          // If the last item was the destination's link, it has been driven whole by now; adding a
          // part of it again would be wrong, so then only an end without a link counts.
          return e.crossing.id == at && (e.link_index == NetworkCursor::kNoEntryLink || ids.empty() ||
                                         ids.back() != destination.position.link_id);
        });
        if (end == ends.end()) {
          if (!have && ids.size() + 1 > furthest) {
            furthest = ids.size() + 1;
            best = walk;
            best.problem = "the route ends at crossing " + Text(at) + ", no end of the destination's link";
          }
          continue;
        }
        walk.cost += end->cost;
      }
      walk.walked = true;
      // Fewer refused moves come before lower cost: a variant with none at 900 beats one with a
      // single refusal at 850.
      if (!have || walk.refused_moves < best.refused_moves ||
          (walk.refused_moves == best.refused_moves && walk.cost < best.cost)) {
        if (walk.refused_moves == 0) walk.problem.clear();
        best = walk;
        have = true;
      }
    }
  }
  return best;
}

PairOutcome QualityRun::Run(const routecli::RoutePair& pair) {
  PairOutcome outcome;
  outcome.pair = pair;
  PositionQuery from(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_map.engine));
  PositionQuery to(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_map.engine));
  outcome.start = from.Locate(static_cast<int32_t>(pair.from.element),
                              GeoPoint{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)});
  outcome.destination = to.Locate(static_cast<int32_t>(pair.to.element),
                                  GeoPoint{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)});
  RouteRequestFlags flags;
  // The start's end behind it stays allowed here and in the Solve call below; with different
  // settings the two costs would not be comparable.
  flags.first_attempt = 0;
  outcome.code = RouteCodeNumber(m_calculator->Calculate(outcome.start, outcome.destination, flags));
  if (const RouteSearchStatistics* statistics = GetRouteStatistics(*m_calculator)) {
    outcome.top_level = statistics->top_level;
  }
  const OracleEndpoint start = m_oracle->Place(outcome.start);
  const OracleEndpoint destination = m_oracle->Place(outcome.destination);
  // Solved even when the calculator failed, so that the report can tell a missed route from a pair
  // that is not connected.
  outcome.optimum = m_oracle->Solve(start, destination, false);
  if (outcome.Found()) {
    outcome.length_m = m_calculator->GetLength();
    const CalculatedRoutePtr route = m_calculator->GetResult(-1, true);
    if (route) outcome.walk = Walk(route->list, start, destination);
    // An optimum of 0 would divide by zero, so excess then keeps its initial value. A walk of 1030
    // against an optimum of 1000 gives 0.03.
    if (outcome.walk.walked && outcome.optimum.Connected() && outcome.optimum.cost > 0.0) {
      outcome.excess = outcome.walk.cost / outcome.optimum.cost - 1.0;
    }
  }
  return outcome;
}

std::string DescribeOutcomes(const std::string& title, const std::vector<PairOutcome>& outcomes, size_t worst) {
  std::string text;
  char line[512];
  auto add = [&](const char* format, auto... values) {
    // Output beyond 511 characters is cut, which can shorten a long cause text.
    std::snprintf(line, sizeof line, format, values...);
    text += line;
  };
  // Takes the values by copy because it sorts them.
  auto distribution = [&](const std::string& name, std::vector<double> excess) {
    if (excess.empty()) return;
    std::sort(excess.begin(), excess.end());
    size_t bins[6] = {};
    for (const double e : excess) {
      // The bins do not overlap, whatever the labels suggest: 0.02 is counted under 3% only. A
      // negative excess falls into the first bin.
      const size_t bin = e <= 1e-6 ? 0 : e <= 0.001 ? 1 : e <= 0.01 ? 2 : e <= 0.03 ? 3 : e <= 0.1 ? 4 : 5;
      ++bins[bin];
    }
    const size_t n = excess.size();
    // Nearest rank: for 50 values ceil(47.5) is 48, so index 47; a single value gives index 0.
    const double p95 = excess[std::min(n - 1, static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1)];
    // With an even count the median is the upper of the two middle values: index 2 of 4. "within
    // 1%" adds up the first three bins.
    add("  %-12s n=%4zu exact %4zu  <=0.1%% %4zu  <=1%% %4zu  <=3%% %4zu  <=10%% %4zu  beyond %4zu  "
        "median %.4f%%  p95 %.4f%%  max %.4f%%  within 1%%: %.1f%%\n",
        name.c_str(), n, bins[0], bins[1], bins[2], bins[3], bins[4], bins[5], 100.0 * excess[n / 2],
        100.0 * p95, 100.0 * excess.back(),
        100.0 * static_cast<double>(bins[0] + bins[1] + bins[2]) / static_cast<double>(n));
  };
  add("%s: %zu pairs\n", title.c_str(), outcomes.size());
  std::vector<double> all;
  std::map<int32_t, std::vector<double>> by_level;
  std::map<int32_t, size_t> codes;
  for (const PairOutcome& o : outcomes) {
    // Every pair is counted by code, but only those with a walked route and a known optimum enter
    // the distributions, so their n can be smaller than the number of pairs.
    ++codes[o.code];
    if (!o.Found() || !o.walk.walked || !o.optimum.Connected()) continue;
    all.push_back(o.excess);
    by_level[o.top_level].push_back(o.excess);
  }
  distribution("all", all);
  for (const auto& [level, excess] : by_level) distribution("top level " + std::to_string(level), excess);
  text += "  codes:";
  for (const auto& [code, count] : codes) {
    add(" %d (%s) x%zu;", code, RouteCodeText(static_cast<RouteCode>(code)), count);
  }
  text += "\n";
  std::vector<const PairOutcome*> order;
  for (const PairOutcome& o : outcomes) order.push_back(&o);
  // Routes missed although the oracle connects come first, then the largest deviation in either
  // direction: -0.05 stands before 0.02.
  std::sort(order.begin(), order.end(), [](const PairOutcome* a, const PairOutcome* b) {
    const bool a_bad = !a->Found() && a->optimum.Connected();
    const bool b_bad = !b->Found() && b->optimum.Connected();
    if (a_bad != b_bad) return a_bad;
    return std::fabs(a->excess) > std::fabs(b->excess);
  });
  add("  worst %zu:\n", std::min(worst, order.size()));
  for (size_t i = 0; i < order.size() && i < worst; ++i) {
    const PairOutcome& o = *order[i];
    // The first matching test names the cause, so failures and refused moves come before any
    // judgement of the excess. Values from -1e-4 to 1e-6 count as optimal, which absorbs small
    // rounding differences between the sums.
    std::string cause;
    if (!o.Found()) {
      cause = !o.optimum.Connected()           ? "not connected"
              : o.optimum.crossing_entered_twice ? "failed where the oracle connects entering a crossing twice"
                                                 : "failed where the oracle connects";
    }
    else if (!o.walk.walked) cause = "route not walkable on level 0: " + o.walk.problem;
    else if (o.walk.refused_moves > 0) cause = "a move the cursor refuses: " + o.walk.problem;
    else if (o.excess < -1e-4) cause = "cheaper than the optimum: a rule ignored on one side";
    else if (o.excess <= 1e-6) cause = "optimal";
    else if (o.optimum.crossing_entered_twice) cause = "the optimum enters a crossing by two links";
    else if (o.top_level > 0) cause = "upper-level search (a lift refused or an early stop)";
    else cause = "level-0 search stopped early";
    add("   %.6f,%.6f -> %.6f,%.6f  %.1f km  code %d  top %d  route %.3f  optimum %.3f  excess %.4f%%  %s\n",
        o.pair.from.lon, o.pair.from.lat, o.pair.to.lon, o.pair.to.lat, o.pair.straight_m / 1000.0, o.code,
        o.top_level, o.walk.cost, o.optimum.cost, 100.0 * o.excess, cause.c_str());
  }
  return text;
}

}  // namespace routecheck
