// `routecli leg --cases`: a case for every result code the map can produce, each made from the map itself.
#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "foundation/progress_consumer.h"
#include "platform/kernel/clock.h"
#include "routing/network/element_marks.h"
#include "routing/network/routing_profile.h"
#include "tools/routecli/route_cli.h"
#include "tools/routecli/route_pairs.h"

namespace routecli {
namespace {

// The road attribute word's direction value of a piece open both ways (bits 9-10).
constexpr uint32_t kTwoWayDirection = 2;
// Metres per degree of latitude, for the point outside the map.
constexpr double kMetresPerDegree = 111195.0;

// A street piece cut down to its two end points and its raw attribute word, which is enough to
// tell junctions from dead ends. The id stays -1 until StreetPieces fills it in.
struct Piece {
  int32_t id = -1;
  GeoPoint first;
  GeoPoint last;
  uint32_t road_attributes = 0;
};

using EndKey = std::pair<float, float>;
// Ends are compared by exact float values, with no tolerance. Two pieces count as joined when both
// coordinates of an end are equal, so a gap of the smallest float step already separates them.
EndKey Key(GeoPoint p) { return {p.x, p.y}; }

// Every street piece with its end points.
std::vector<Piece> StreetPieces(LevelMapEngine& engine) {
  std::vector<Piece> pieces;
  // The query covers the bounds of the whole map, so the end counts made from this list do not
  // stop at a window's edge. A null result leaves the list empty.
  ResultSetIteratorPtr objects = engine.QueryObjects(engine.GetBounds(), kStreetTypes.first, kStreetTypes.end);
  for (; objects && objects->IsValid(); objects->Step()) {
    const uint32_t count = objects->PointCount();
    // A shape with fewer than two points has no separate ends. With a count of 0 the unsigned
    // count - 1 below would wrap to 4294967295.
    if (count < 2) continue;
    Piece piece;
    // Kept signed so that it compares directly with the link ids of route positions.
    piece.id = static_cast<int32_t>(objects->CurrentId());
    objects->PointDegrees(0, piece.first.x, piece.first.y);
    objects->PointDegrees(count - 1, piece.last.x, piece.last.y);
    piece.road_attributes = objects->RoadAttributes();
    pieces.push_back(piece);
  }
  return pieces;
}

// A clock that moves only when it is read: the readings are 250, 500, 750 ms and so on. Code that
// waits for time to pass between two readings sees 250 ms go by, however fast the machine is.
class SteppingClock : public platform::Clock {
 public:
  // fetch_add returns the value before the step, so the step is added again to return the new
  // time. Being atomic, it gives two threads two different readings.
  uint64_t MonotonicMs() override { return m_ms.fetch_add(kStepMs) + kStepMs; }
  // File time counts units of 100 ns, 10000 to the millisecond. This reading advances the same
  // counter, so a first call here returns 2500000 and the next monotonic reading is 500.
  uint64_t UtcFileTime() override { return MonotonicMs() * 10000; }
  int32_t TimeZoneBiasMinutes() override { return 0; }

 private:
  static constexpr uint64_t kStepMs = 250;
  std::atomic<uint64_t> m_ms{0};
};

// Makes the cases from one session. The street lists and end counts are built once in the
// constructor and then serve every case, while each calculation gets a calculator of its own.
class LegCaseRunner {
 public:
  explicit LegCaseRunner(MapSession& session) : m_session(session) {
    m_streets = StreetMiddles(session.Engine(), session.Engine().GetBounds());
    m_pieces = StreetPieces(session.Engine());
    for (const Piece& piece : m_pieces) {
      // Both ends are counted for each piece. A count of 1 therefore means that no other piece
      // touches the point, and a ring that closes on itself adds 2 to one point.
      ++m_end_use[Key(piece.first)];
      ++m_end_use[Key(piece.last)];
    }
  }

  // The rows come out in the order they are made here. Cases that place marks remove them before
  // the next one runs, so the order does not change what a later case finds.
  std::vector<LegCase> Run() {
    std::vector<LegCase> cases;
    if (m_streets.size() < 2) {
      LegCase none;
      none.name = "map without two street pieces";
      none.note = "no case can be made";
      cases.push_back(none);
      return cases;
    }
    // A near pair (about 1 to 5 km) and the farthest pair found among a sample, from a fixed draw.
    std::vector<RoutePair> pairs;
    // Forty pairs with seed 1 and no distance bands, so that repeated runs on one map work on the
    // same draw.
    DrawPairs(m_streets, PairOptions{40, 1, {}}, pairs, nullptr);
    RoutePair near = pairs.front();
    RoutePair far = pairs.front();
    for (const RoutePair& pair : pairs) {
      const bool near_band = pair.straight_m >= 1000.0 && pair.straight_m <= 5000.0;
      // The first pair inside the band is kept. With distances of 7000, 3000 and 2000 m, near
      // moves from 7000 to 3000 and stays there, while far stays at 7000. If no pair lies in the
      // band, near remains the first pair.
      if (near_band && !(near.straight_m >= 1000.0 && near.straight_m <= 5000.0)) near = pair;
      if (pair.straight_m > far.straight_m) far = pair;
    }
    const RoutePosition a = Located(near.from);
    const RoutePosition b = Located(near.to);
    const RoutePosition far_a = Located(far.from);
    const RoutePosition far_b = Located(far.to);

    cases.push_back(Case("route found", RouteCode::kRouteFound, a, b, RouteRequestFlags{}));
    cases.push_back(Case("same position", RouteCode::kSamePosition, a, a, RouteRequestFlags{}));
    const DegreeRect bounds = m_session.Engine().GetBounds();
    RoutePosition outside;
    // A degree of longitude shrinks with the cosine of the latitude, and 0.0174533 turns degrees
    // into radians. At latitude 60 the cosine is 0.5, so 10 km come to about 0.18 degrees beyond
    // the x1 edge.
    outside.x = outside.node_x = bounds.x1 - static_cast<float>(10000.0 / (kMetresPerDegree * std::cos(a.y * 0.0174533)));
    outside.y = outside.node_y = (bounds.y1 + bounds.y2) / 2.0f;
    cases.push_back(Case("start 10 km outside the map", RouteCode::kStartNotSnapped, outside, b, RouteRequestFlags{}));
    cases.push_back(
        Case("destination 10 km outside the map", RouteCode::kDestinationNotSnapped, a, outside, RouteRequestFlags{}));
    cases.push_back(DeadEndCase(b));
    cases.push_back(MarkedCase("start closed by a mark of value 0", RouteCode::kStartClosedByMark, {a.link_id}, a, b));
    cases.push_back(MarkedCase("destination closed by a mark of value 0", RouteCode::kDestinationClosedByMark,
                               {b.link_id}, a, b));
    // The destination piece itself stays open, so the expected answer is that no route exists and
    // not that the destination is closed.
    cases.push_back(
        MarkedCase("destination links all closed by marks", RouteCode::kNoRoute, Neighbours(b.link_id), a, b));
    // The farthest pair gives the search the most ground to cover among the sample, and so the
    // most chance to reach a poll.
    cases.push_back(CancelCase(far_a, far_b));
    for (LegCase& budget : BudgetCases({{far_a, far_b}, {a, b}})) cases.push_back(std::move(budget));
    cases.push_back(NoNetworkCase(near));
    // These codes get a row with a reason instead of a calculation, so that the table still
    // accounts for them.
    for (const auto& [codes, why] : std::vector<std::pair<const char*, const char*>>{
             {"24 to 29", "need closed or vehicle-specific direction codes, which base networks do not carry"},
             {"31, 32", "need link kinds the base networks do not carry"},
             {"33, 34", "need a link missing at its reference node: positions from the position queries never are"},
             {"12, 16", "need a damaged network file (the bad-input tests cut one)"},
             {"1, 7, 9, 15", "stay inside a leg"},
             {"35", "needs a top level whose search empties down to level 0 while level 0 alone finds no route"},
             {"36", "belongs to the route tree slot, not to Calculate"},
         }) {
      cases.push_back(Unreachable(std::string("codes ") + codes, why));
    }
    return cases;
  }

 private:
  // Passes the drawn element along with the point and takes the first record found. If nothing is
  // located, a bare position at the coordinates is returned, so the case still runs and its row
  // shows what came out.
  RoutePosition Located(const StreetPoint& point) {
    const PositionQueryPtr query = m_session.Module()->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(point.lon), static_cast<float>(point.lat)}, static_cast<int32_t>(point.element));
    if (query && query->GetCount() > 0) return query->Records().front();
    RoutePosition position;
    position.x = position.node_x = static_cast<float>(point.lon);
    position.y = position.node_y = static_cast<float>(point.lat);
    return position;
  }

  // Leaves expected and code empty, which RunLeg prints as dashes and does not count as a
  // mismatch.
  static LegCase Unreachable(std::string name, const std::string& why) {
    LegCase row;
    row.name = std::move(name);
    row.note = "not reachable on this map: " + why;
    return row;
  }

  static LegCase Row(std::string name, std::optional<RouteCode> expected, std::optional<RouteCode> code,
                     std::string note) {
    LegCase row;
    row.name = std::move(name);
    row.expected = expected;
    row.code = code;
    // The kind is derived from the code. Without a code it stays empty and is printed as -1.
    if (code) row.kind = RouteKindFromCode(*code);
    row.note = std::move(note);
    return row;
  }

  // Empty when no calculator could be made.
  std::optional<RouteCode> Calculate(const RoutePosition& from, const RoutePosition& to,
                                     const RouteRequestFlags& flags, IPercentConsumer* observer = nullptr,
                                     uint32_t divisor = 1) {
    // A new calculator for each call keeps the search state of one case out of the next.
    RouteCalculatorPtr calculator = CreateRouteCalculator();
    if (!calculator) return std::nullopt;
    calculator->SetNetwork(m_session.Module()->GetNetwork());
    // Route type 1 and vehicle 1, the same values the command line uses by default: fastest route
    // by car.
    calculator->SetProfile(calculator->ProfileFromSettings(RouteOptions(1, 1)));
    calculator->SetObserver(observer);
    // With the default divisor of 1 the label budgets are left as they are.
    if (divisor > 1) SetLabelBudgetDivisorForTests(*calculator, divisor);
    return calculator->Calculate(from, to, flags);
  }

  LegCase Case(const std::string& name, RouteCode expected, const RoutePosition& from, const RoutePosition& to,
               const RouteRequestFlags& flags, const std::string& note = "") {
    return Row(name, expected, Calculate(from, to, flags), note);
  }

  // A two-way piece whose shape ends at a dead end (its last point is no other piece's end) and begins at a
  // junction; the start in its middle, on a first attempt.
  LegCase DeadEndCase(const RoutePosition& destination) {
    const char* name = "first attempt into a dead end";
    for (const Piece& piece : m_pieces) {
      // Shifting by 9 and masking with 3 isolates bits 9-10. A word of 0x400 gives 2 and passes,
      // while 0x200 gives 1 and is skipped.
      if (((piece.road_attributes >> 9) & 3) != kTwoWayDirection) continue;
      // A count of 1 is this piece alone. At least 3 at the other end means the piece plus two
      // more ends, a real junction and not just the next piece of the same road.
      if (m_end_use[Key(piece.last)] != 1 || m_end_use[Key(piece.first)] < 3) continue;
      const auto middle = std::find_if(m_streets.begin(), m_streets.end(),
                                       [&](const StreetPoint& p) { return static_cast<int32_t>(p.element) == piece.id; });
      if (middle == m_streets.end()) continue;
      RouteRequestFlags flags;
      // This flag keeps the calculation from turning back behind the start, which would otherwise
      // offer a way out through the junction.
      flags.first_attempt = 1;
      return Case(name, RouteCode::kStartDeadEnd, Located(*middle), destination, flags,
                  "piece " + std::to_string(piece.id));
    }
    return Unreachable(name, "no two-way piece ends in a dead end");
  }

  // The pieces that share an end with `element`, not the element itself.
  std::vector<int32_t> Neighbours(int32_t element) {
    const auto self = std::find_if(m_pieces.begin(), m_pieces.end(), [&](const Piece& p) { return p.id == element; });
    std::vector<int32_t> ids;
    // An unknown element gives an empty list, which MarkedCase reports as marks that could not be
    // set.
    if (self == m_pieces.end()) return ids;
    const std::set<EndKey> ends = {Key(self->first), Key(self->last)};
    for (const Piece& piece : m_pieces) {
      // Leaving out the element itself matters: marking it too would close the destination and
      // produce a different code.
      if (piece.id != element && (ends.count(Key(piece.first)) || ends.count(Key(piece.last)))) ids.push_back(piece.id);
    }
    return ids;
  }

  // Marks are set on the session's own module, whose network the calculators use. They must be in
  // place before Case runs and gone before this method returns, or later cases would meet closed
  // links.
  LegCase MarkedCase(const std::string& name, RouteCode expected, const std::vector<int32_t>& elements,
                     const RoutePosition& from, const RoutePosition& to) {
    const RoutingModulePtr& module = m_session.Module();
    // Whole elements: both directions closed.
    std::vector<int32_t> references;
    for (const int32_t element : elements) {
      references.push_back(static_cast<int32_t>(static_cast<uint32_t>(element) | element_reference::kWholeElement));
    }
    if (references.empty() || !module->MarkElementsSpeed(references, 0)) {
      // The expected code is kept and the actual one left empty, so the table shows this row as a
      // mismatch and not as unreachable.
      return Row(name, expected, std::nullopt, "the marks could not be set");
    }
    LegCase result = Case(name, expected, from, to, RouteRequestFlags{},
                          std::to_string(elements.size()) + " element(s) marked");
    module->UnmarkElements(references);
    return result;
  }

  LegCase CancelCase(const RoutePosition& from, const RoutePosition& to) {
    // Declared before the calculation and alive until the return value is made, so the whole
    // search reads the stepping clock.
    const ScopedSteppingClock clock;
    RecordingProgress progress;
    progress.cancel_after_polls = 1;
    return Row("cancelled by the progress consumer", RouteCode::kCancelled,
               Calculate(from, to, RouteRequestFlags{}, &progress), "the first poll cancels");
  }

  // The label budgets divided by growing powers of two until the backward phase (kBackwardLabelsFull) and the
  // forward phase (kForwardLabelsFull) have each run out once; a map too small for one of them says so.
  std::vector<LegCase> BudgetCases(const std::vector<std::pair<RoutePosition, RoutePosition>>& legs) {
    // Holds, for each code seen, the first divisor that gave it. Codes other than the two wanted
    // are stored too but not looked up afterwards.
    std::map<RouteCode, uint32_t> first_divisor;
    std::optional<RouteCode> last;
    for (const auto& [from, to] : legs) {
      // Sixteen divisors from 2 to 65536 for each leg, so at most 32 calculations for the two legs
      // Run passes. Once both codes are known, the check below also ends the second leg before its
      // first calculation.
      for (uint32_t divisor = 2; divisor <= 65536; divisor *= 2) {
        if (first_divisor.count(RouteCode::kBackwardLabelsFull) && first_divisor.count(RouteCode::kForwardLabelsFull)) {
          break;
        }
        last = Calculate(from, to, RouteRequestFlags{}, nullptr, divisor);
        // emplace leaves an existing entry alone. If 4 and 8 both give the same code, 4 is the one
        // reported.
        if (last) first_divisor.emplace(*last, divisor);
      }
    }
    std::vector<LegCase> cases;
    for (const auto& [code, name] : std::vector<std::pair<RouteCode, const char*>>{
             {RouteCode::kBackwardLabelsFull, "backward labels full (budgets scaled down)"},
             {RouteCode::kForwardLabelsFull, "forward labels full (budgets scaled down)"}}) {
      const auto found = first_divisor.find(code);
      if (found != first_divisor.end()) {
        // The code was observed in the search above, so it stands as both the expected and the
        // actual value.
        cases.push_back(Row(name, code, code, "budgets / " + std::to_string(found->second)));
      } else {
        cases.push_back(Unreachable(name, "no budget divisor up to 65536 gives it (last code " +
                                              std::to_string(last ? RouteCodeNumber(*last) : -1) + ")"));
      }
    }
    return cases;
  }

  LegCase NoNetworkCase(const RoutePair& pair) {
    // A separate module is used, so the session's module keeps its network for other work.
    RoutingModulePtr module = m_session.ModuleWithoutNetwork();
    if (!module) {
      LegCase row;
      row.name = "module without network";
      // Setting expected_kind makes RunLeg compare kinds in place of codes. With no module the
      // kind stays empty, and the row is printed as a mismatch.
      row.expected_kind = RouteResultKind::kNoNetwork;
      row.note = "no module";
      return row;
    }
    const PositionQueryPtr from = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)}, -1);
    const PositionQueryPtr to = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)}, -1);
    const RouteResult result = module->CalculateRouteEx(from, to, nullptr);
    // The module answers without a calculation: the row compares kinds.
    LegCase row;
    row.name = "module without network (kind)";
    row.expected_kind = RouteResultKind::kNoNetwork;
    row.kind = result.kind;
    row.note = "expected and code are kinds here";
    return row;
  }

  // Held by reference, so the session must outlive the runner.
  MapSession& m_session;
  std::vector<StreetPoint> m_streets;
  std::vector<Piece> m_pieces;
  // How many piece ends meet at each point, filled in the constructor and read by DeadEndCase.
  std::map<EndKey, int> m_end_use;
};

}  // namespace

std::vector<LegCase> RunLegCases(MapSession& session) { return LegCaseRunner(session).Run(); }

ScopedSteppingClock::ScopedSteppingClock() { platform::SetClock(std::make_shared<SteppingClock>()); }
// Hands over a null pointer and not the clock that was set before, so two of these scopes must not
// overlap.
ScopedSteppingClock::~ScopedSteppingClock() { platform::SetClock(nullptr); }

}  // namespace routecli
