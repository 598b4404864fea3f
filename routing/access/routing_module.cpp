#include "routing/access/routing_module.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "foundation/counted_lock.h"
#include "routing/calculation/route_calculator.h"
#include "routing/network/element_marks.h"
#include "routing/network/map_set.h"
#include "routing/network/routing_profile.h"

namespace {

struct CodeKind {
  RouteCode code;
  RouteResultKind kind;
};

// Calculator codes and the kinds they give; codes not listed (the search's internal ones) give kFailed.
constexpr CodeKind kCodeKinds[] = {
    {RouteCode::kCancelled, RouteResultKind::kCancelled},
    {RouteCode::kOpenListEmpty, RouteResultKind::kFailed},
    {RouteCode::kRouteFound, RouteResultKind::kFound},
    {RouteCode::kContinue, RouteResultKind::kFailed},
    {RouteCode::kStartMarkReached, RouteResultKind::kNoNetwork},
    {RouteCode::kBackwardLabelsFull, RouteResultKind::kBackwardMemory},
    {RouteCode::kNetworkIoError, RouteResultKind::kFileError},
    {RouteCode::kLevelFinished, RouteResultKind::kFailed},
    {RouteCode::kNetworkFailure, RouteResultKind::kFailed},
    {RouteCode::kStartClosedByMark, RouteResultKind::kStartClosed},
    {RouteCode::kDestinationClosedByMark, RouteResultKind::kDestinationClosed},
    {RouteCode::kForwardLabelsFull, RouteResultKind::kForwardMemory},
    {RouteCode::kNoRoute, RouteResultKind::kNoRoute},
    {RouteCode::kStartNotSnapped, RouteResultKind::kNoStart},
    {RouteCode::kDestinationNotSnapped, RouteResultKind::kNoDestination},
    {RouteCode::kStartDeadEnd, RouteResultKind::kDeadEnd},
    {RouteCode::kStartClosed, RouteResultKind::kStartVehicle},
    {RouteCode::kStartClass24, RouteResultKind::kStartClass24},
    {RouteCode::kStartClass26, RouteResultKind::kStartClass26},
    {RouteCode::kDestinationClosed, RouteResultKind::kDestinationVehicle},
    {RouteCode::kDestinationClass24, RouteResultKind::kDestinationClass24},
    {RouteCode::kDestinationClass26, RouteResultKind::kDestinationClass26},
    {RouteCode::kSamePosition, RouteResultKind::kSamePosition},
    {RouteCode::kStartUnusable, RouteResultKind::kStartUnusable},
    {RouteCode::kDestinationUnusable, RouteResultKind::kDestinationUnusable},
    {RouteCode::kStartLinkMissing, RouteResultKind::kStartNotOnNode},
    {RouteCode::kDestinationLinkMissing, RouteResultKind::kDestinationNotOnNode},
};

// A first recalculated route counts as no detour when the previous route had at most this many metres left, or
// when it is at most kDetourSlack metres longer than what was left.
constexpr int32_t kShortRemaining = 5000;
constexpr int32_t kDetourSlack = 2000;

bool HasRecord(const PositionQueryPtr& query) { return query && query->GetCount() > 0; }

// Whether two option sets give the same profile. Floats compare exactly (a NaN never matches: the profile is
// then made anew). A field added to RouteOptions must be compared here; the size check is the reminder.
static_assert(sizeof(RouteOptions) == 124, "compare the new RouteOptions field in SameOptions");
bool SameOptions(const RouteOptions& a, const RouteOptions& b) {
  for (int i = 0; i < 16; ++i) {
    if (a.class_speed[i] != b.class_speed[i] || a.class_factor_index[i] != b.class_factor_index[i]) return false;
  }
  return a.factor_index10 == b.factor_index10 && a.factor_index20 == b.factor_index20 &&
         a.route_type == b.route_type && a.factor5 == b.factor5 && a.distance_weight == b.distance_weight &&
         a.vehicle_type == b.vehicle_type && a.use_marks == b.use_marks;
}

RouteResult Failure(RouteResultKind kind, const PositionQueryPtr& start, const PositionQueryPtr& destination) {
  RouteResult result;
  result.kind = kind;
  result.start = start;
  result.destination = destination;
  return result;
}

class RoutingModuleImpl final : public RoutingModule {
 public:
  RoutingModuleImpl(RouteEnginePtr engine, RouteCalculatorFactory factory)
      : m_engine(std::move(engine)), m_factory(std::move(factory)) {}

  ~RoutingModuleImpl() override {
    m_marks.Clear();
    m_calculator.Reset();
    DropIdleCalculators();
    m_network.Reset();
  }

  bool OpenNetwork(const NetworkPath& path) override {
    m_calculator.Reset();
    DropIdleCalculators();
    NetworkStorePtr network = MapSet::Current().Open(path, m_engine, &m_open_error);
    if (network.Get() != m_network.Get()) {
      m_network = std::move(network);
      m_piece_counts = std::make_shared<LinkPieceCounts>();
    }
    return static_cast<bool>(m_network);
  }

  RouteResult CalculateRoute(const MatchedPosition& vehicle, const PositionQueryPtr& destination, uint8_t reuse_search,
                             IPercentConsumer* observer, int32_t previous_remaining) override {
    if (!HasRecord(destination)) return Failure(RouteResultKind::kNoDestination, {}, destination);
    if (!m_calculator) {
      m_calculator = m_factory();
      if (m_calculator) m_kept_profile = m_calculator->GetProfile();
      if (m_calculator && m_network) {
        m_calculator->SetNetwork(m_network);
        ShareLinkPieceCounts(*m_calculator, m_piece_counts);
      }
    }
    if (!m_network) return Failure(RouteResultKind::kNoNetwork, {}, destination);
    if (!m_calculator) return Failure(RouteResultKind::kFailed, {}, destination);

    PositionQueryPtr start(new (std::nothrow) PositionQuery(m_engine));
    if (start) start->AddVehicle(vehicle);
    if (!HasRecord(start)) return Failure(RouteResultKind::kNoStart, start, destination);

    RouteRequestFlags flags;
    flags.first_attempt = 1;
    flags.reuse_search = reuse_search;
    flags.reserved = 0;
    const double straight = RouteFlatDistance(start->GetPosition(), destination->GetPosition());
    const RoutePosition& from = start->GetRecords()[0];
    const RoutePosition& to = destination->GetRecords()[0];
    RouteResult result = RunRequest(m_calculator, m_kept_profile, from, start, to, destination, flags, observer);
    if (result.kind == RouteResultKind::kCancelled || result.kind == RouteResultKind::kSamePosition) return result;
    if (result.kind == RouteResultKind::kFound) {
      const bool near_previous = previous_remaining <= kShortRemaining ||
                                 static_cast<int64_t>(result.length) <= int64_t{previous_remaining} + kDetourSlack;
      if (near_previous && static_cast<double>(result.length) <= 2.0 * straight) return result;
    }
    // A route that looks like a detour (or no route) on the first attempt: once more, allowed to turn back.
    flags.first_attempt = 0;
    return RunRequest(m_calculator, m_kept_profile, from, start, to, destination, flags, observer);
  }

  std::vector<RouteResult> CalculateMultiLeg(const std::vector<PositionQueryPtr>& positions,
                                             IPercentConsumer* observer) override {
    std::vector<RouteResult> results;
    if (positions.size() < 2) return results;
    results.reserve(positions.size() - 1);
    for (size_t i = 0; i + 1 < positions.size(); ++i) {
      results.push_back(CalculateRouteEx(positions[i], positions[i + 1], observer));
    }
    return results;
  }

  RouteResult CalculateRouteEx(const PositionQueryPtr& start, const PositionQueryPtr& destination,
                               IPercentConsumer* observer) override {
    if (!HasRecord(start)) return Failure(RouteResultKind::kNoStart, start, destination);
    if (!HasRecord(destination)) return Failure(RouteResultKind::kNoDestination, start, destination);
    IdleCalculator taken = TakeCalculator();
    if (!m_network) return Failure(RouteResultKind::kNoNetwork, start, destination);
    if (!taken.calculator) return Failure(RouteResultKind::kFailed, start, destination);
    RouteResult result = CalculateRouteExOn(taken.calculator, taken.base, start, destination, observer);
    GiveBack(std::move(taken));
    return result;
  }

  // CalculateRouteEx on a calculator of its own, made for the module's network; `base` is its profile as made.
  RouteResult CalculateRouteExOn(const RouteCalculatorPtr& calculator, const RoutingProfile& base,
                                 const PositionQueryPtr& start, const PositionQueryPtr& destination,
                                 IPercentConsumer* observer) {
    RouteRequestFlags flags;
    flags.first_attempt = 0;
    flags.reuse_search = 1;
    flags.reserved = 0;
    flags.use_marks = 1;
    const RoutePosition& from = start->GetRecords()[0];
    if (destination->GetCount() == 1) {
      return RunRequest(calculator, base, from, start, destination->GetRecords()[0], destination, flags, observer);
    }
    // Several destinations: the nearest one reachable, measured with the same prepared profile as the final route
    // and under the module lock (the store's pages are shared with any other request).
    Prepare(*calculator, base, flags, nullptr);
    const RoutePosition* best_record = nullptr;
    {
      CountedLockGuard guard(m_lock);
      float best = 4294967295.0f;
      for (const RoutePosition* record = destination->GetRecords(); record != destination->GetRecordsEnd(); ++record) {
        if (calculator->Calculate(from, *record, flags) != RouteCode::kRouteFound) continue;
        const float length = calculator->GetLength();
        if (length < best) {
          best = length;
          best_record = record;
        }
      }
    }
    if (best_record == nullptr) return Failure(RouteResultKind::kFailed, start, destination);
    return RunRequest(calculator, base, from, start, *best_record, destination, flags, observer);
  }

  PositionQueryPtr CreatePositionQueryForAddress(const AddressObjectPtr& address, int32_t house_number) override {
    PositionQueryPtr query(new (std::nothrow) PositionQuery(m_engine));
    if (query && address) query->AddAddress(*address, house_number);
    return query;
  }

  PositionQueryPtr CreatePositionQueryForElements(std::unique_ptr<IElementList> list) override {
    PositionQueryPtr query(new (std::nothrow) PositionQuery(m_engine));
    if (query) query->AddElements(std::move(list));
    return query;
  }

  PositionQueryPtr CreatePositionQueryForPoint(GeoPoint point, int32_t element_id) override {
    PositionQueryPtr query(new (std::nothrow) PositionQuery(m_engine));
    if (query) query->AddPoint(point, element_id);
    return query;
  }

  PositionQueryPtr CreatePositionQuery(int32_t element_id) override {
    PositionQueryPtr query(new (std::nothrow) PositionQuery(m_engine));
    if (query) query->AddElementMiddle(element_id);
    return query;
  }

  void SetOptions(const RouteOptions& options) override {
    std::lock_guard<std::mutex> guard(m_options_lock);
    m_options = options;
  }
  RouteOptions GetOptions() const override {
    std::lock_guard<std::mutex> guard(m_options_lock);
    return m_options;
  }

  bool MarkElementsSpeed(const std::vector<int32_t>& references, uint8_t value) override {
    return Mark(references, value, MarkMode::kSpeed);
  }
  bool MarkElementsPercent(const std::vector<int32_t>& references, uint8_t value) override {
    return Mark(references, value, MarkMode::kPercent);
  }
  bool UnmarkElements(const std::vector<int32_t>& references) override {
    if (!m_network) return false;
    EngineLinkPtr shapes = m_network->GetEngineLink();
    if (!shapes) return false;
    CountedLockGuard guard(m_lock);
    return m_marks.Unmark(m_network.Get(), *shapes, references);
  }

  NetworkStorePtr GetNetwork() override { return m_network; }
  const OpenError& LastOpenError() const override { return m_open_error; }

 private:
  bool Mark(const std::vector<int32_t>& references, uint8_t value, MarkMode mode) {
    if (!m_network) return false;
    EngineLinkPtr shapes = m_network->GetEngineLink();
    if (!shapes) return false;
    CountedLockGuard guard(m_lock);
    return m_marks.Mark(m_network.Get(), *shapes, references, value, mode);
  }

  // The calculator's own profile (as it was made: earlier requests' options never stay in it) with the module's
  // options applied, the marks flag and the observer set. The profile of the last request is kept with what it was
  // made from: every request of a route search would otherwise rebuild the same speed table.
  void Prepare(RouteCalculator& calculator, const RoutingProfile& base, RouteRequestFlags& flags,
               IPercentConsumer* observer) {
    const RouteOptions options = GetOptions();
    {
      CountedLockGuard guard(m_prepared_lock);
      if (!m_prepared.valid || !SameOptions(m_prepared.options, options) || m_prepared.base != base) {
        RoutingProfile profile = base;
        profile.SetRouteType(options.route_type);
        profile.SetVehicleType(options.vehicle_type);
        profile.SetCostMultiplier(5, options.factor5);
        for (int i = 0; i < 16; ++i) {
          profile.SetTypeAttribute(i, options.class_factor_index[i]);
          if (options.class_speed[i] != 0) profile.SetClassSpeed(i, static_cast<float>(options.class_speed[i]));
        }
        profile.SetTypeAttribute(RoutingProfile::kSecondGroupSlot, options.factor_index20);
        profile.SetTypeAttribute(RoutingProfile::kHighClassSlot, options.factor_index10);
        profile.SetMixFactor(options.distance_weight);
        profile.BuildSpeedTable();
        m_prepared.base = base;
        m_prepared.options = options;
        m_prepared.profile = profile;
        m_prepared.valid = true;
      }
      calculator.SetProfile(m_prepared.profile);
    }
    flags.use_marks = options.use_marks;
    calculator.SetObserver(observer);
  }

  RouteResult RunRequest(const RouteCalculatorPtr& calculator, const RoutingProfile& base, const RoutePosition& from,
                         const PositionQueryPtr& start, const RoutePosition& to, const PositionQueryPtr& destination,
                         RouteRequestFlags flags, IPercentConsumer* observer) {
    Prepare(*calculator, base, flags, observer);
    const int32_t vehicle_type = calculator->GetProfile().VehicleType();
    CountedLockGuard guard(m_lock);
    const RouteCode code = calculator->Calculate(from, to, flags);
    RouteResult result = Failure(RouteKindFromCode(code), start, destination);
    if (!CodeCarriesRoute(code)) return result;

    bool start_turn = false;
    if (start && start->GetKind() == static_cast<int32_t>(PositionKind::kVehicle)) {
      CalculatedRoutePtr route = calculator->GetResult(-1, true);
      if (route && route->list.items.size() > 2) {
        const RoutePosition& record = start->GetRecords()[0];
        const GeoPoint second = route->list.items[1].start;
        start_turn = record.node_x == second.x && record.node_y == second.y;
      }
    }
    result.route = RouteCursorPtr(new (std::nothrow) RouteCursor(calculator, m_engine, vehicle_type, start_turn));
    const float length = calculator->GetLength();
    const float hours = calculator->GetDuration();
    result.length = length > 0.0f ? static_cast<int32_t>(length) : 0;
    result.duration = hours > 0.0f ? static_cast<int32_t>(static_cast<double>(hours) * 3600.0) : 0;
    if (start_turn && result.route) {
      RouteCursorPtr copy = result.route->Clone();
      if (copy && copy->IsValid()) {
        result.length += 2 * copy->Current().length;
        result.duration += 2 * copy->Current().travel_time;
      }
    }
    return result;
  }

  // A calculator of a CalculateRouteEx request with its profile as made (the base every request's profile is
  // prepared from).
  struct IdleCalculator {
    RouteCalculatorPtr calculator;
    RoutingProfile base;
  };
  // A calculator for one CalculateRouteEx request: one that an earlier request gave back, else a new one for the
  // module's network (empty without memory or network).
  IdleCalculator TakeCalculator() {
    {
      CountedLockGuard guard(m_idle_lock);
      if (!m_idle.empty()) {
        IdleCalculator taken = std::move(m_idle.back());
        m_idle.pop_back();
        return taken;
      }
    }
    IdleCalculator made;
    made.calculator = m_factory();
    if (!made.calculator || !m_network) return made;
    made.calculator->SetNetwork(m_network);
    // The piece counts of the network's links are the module's, read once for every calculator.
    ShareLinkPieceCounts(*made.calculator, m_piece_counts);
    made.base = made.calculator->GetProfile();
    return made;
  }
  // Keeps a request's calculator for the next request, set back to how it was made: making one and its working
  // objects for every request costs a short route a noticeable share of its time. A calculator that cannot be set
  // back (another factory's) or is made for another network than the present one is let go, and at most
  // kIdleCalculators are kept. Route cursors over its routes keep their own holders.
  void GiveBack(IdleCalculator&& taken) {
    if (taken.calculator->GetNetwork().Get() != m_network.Get()) return;
    if (!ResetRouteCalculatorForReuse(*taken.calculator)) return;
    CountedLockGuard guard(m_idle_lock);
    if (m_idle.size() < kIdleCalculators) m_idle.push_back(std::move(taken));
  }
  void DropIdleCalculators() {
    std::vector<IdleCalculator> dropped;
    {
      CountedLockGuard guard(m_idle_lock);
      dropped.swap(m_idle);
    }
  }
  // Requests on several threads each hold a calculator of their own; two cover the usual case.
  static constexpr size_t kIdleCalculators = 2;

  RouteEnginePtr m_engine;
  RouteCalculatorFactory m_factory;
  NetworkStorePtr m_network;
  OpenError m_open_error;  // of the last OpenNetwork
  LinkPieceCountsPtr m_piece_counts;  // of m_network, made when it is opened
  RouteCalculatorPtr m_calculator;
  RoutingProfile m_kept_profile;  // the kept calculator's profile as it was made
  // The options have a small lock of their own, taken alone.
  mutable std::mutex m_options_lock;
  RouteOptions m_options;
  CountedLock m_lock;
  ElementMarks m_marks;
  // The last prepared profile, from `base` and `options`; its own lock, as preparing runs outside m_lock.
  struct PreparedProfile {
    bool valid = false;
    RoutingProfile base;
    RouteOptions options;
    RoutingProfile profile;
  };
  PreparedProfile m_prepared;
  CountedLock m_prepared_lock;
  std::vector<IdleCalculator> m_idle;
  CountedLock m_idle_lock;
};

}  // namespace

RouteResultKind RouteKindFromCode(RouteCode code) {
  for (const CodeKind& entry : kCodeKinds) {
    if (entry.code == code) return entry.kind;
  }
  return RouteResultKind::kFailed;
}

bool CodeCarriesRoute(RouteCode code) { return code == RouteCode::kRouteFound || code == RouteCode::kSamePosition; }

RoutingModulePtr CreateRoutingModule(RouteEnginePtr engine) {
  return CreateRoutingModule(std::move(engine), [] { return CreateRouteCalculator(); });
}

RoutingModulePtr CreateRoutingModule(RouteEnginePtr engine, RouteCalculatorFactory factory) {
  if (!factory) factory = [] { return CreateRouteCalculator(); };
  return RoutingModulePtr(new (std::nothrow) RoutingModuleImpl(std::move(engine), std::move(factory)));
}
