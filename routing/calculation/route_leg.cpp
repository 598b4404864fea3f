// The calculator object and its leg: snapping both ends, the backward phase (or the one saved from the previous
// leg), the forward phase, the retries with a lower top level, and the result codes.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/calculation/route_search.h"
#include "routing/network/page_cache.h"

bool SamePosition(const RoutePosition& a, const RoutePosition& b) {
  return a.x == b.x && a.y == b.y && a.node_x == b.node_x && a.node_y == b.node_y && a.link_id == b.link_id &&
         a.offset == b.offset;
}

int32_t TravelSeconds(float metres, float kmh) {
  if (kmh == 0.0f || !std::isfinite(kmh) || !std::isfinite(metres)) return 0;
  if constexpr (kHandheldNetwork) {
    const float seconds = (3.6f / kmh) * metres;
    if (!(seconds < 2147483520.0f) || !(seconds > -2147483520.0f)) return 0;
    return static_cast<int32_t>(seconds);
  } else {
    const long double seconds = static_cast<long double>(metres) * 3.5999999046L / static_cast<long double>(kmh);
    if (!(seconds < 2147483647.0L) || !(seconds > -2147483647.0L)) return 0;
    return static_cast<int32_t>(seconds);
  }
}

const RoutingProfile& DefaultRouteProfile() {
  static const RoutingProfile profile;
  return profile;
}

RouteCalculatorImpl::RouteCalculatorImpl() {
  for (auto& open : m_open) open = std::make_unique<SearchState>(m_pool);
  // Every leg makes its own result holder (NewResult): this one only answers before the first leg.
  m_result = CalculatedRoutePtr(new (std::nothrow) CalculatedRoute);
  m_work_a.items.reserve(512);
  m_work_b.items.reserve(64);
  m_stored_half.items.reserve(1024);
}

namespace {

// The route items a work list keeps room for from one request to the next; a long route's larger storage goes.
constexpr size_t kKeptWorkItems = 4096;

// Empties a work list as a new calculator has it, with room for `reserved` items.
void EmptyWorkList(RouteItemList& list, size_t reserved) {
  list.destination = GeoPoint{};
  if (list.items.capacity() > kKeptWorkItems) {
    std::vector<RouteItem>().swap(list.items);
    list.items.reserve(reserved);
  } else {
    list.items.clear();
  }
}

}  // namespace

void RouteCalculatorImpl::ResetForReuse() {
  ScopedLock lock(m_lock);
  lock.Lock();
  // The order of the members' declarations; each gets the value a new calculator gives it.
  m_observer = nullptr;
  m_pool.Reset();
  for (LabelTable& table : m_tables) table.Reset(0, 0);
  for (auto& open : m_open) open->Reset();
  for (auto& tracker : m_trackers) {
    if (tracker) tracker->Manoeuvres().clear();
  }
  std::fill(std::begin(m_budget_kb), std::end(m_budget_kb), uint16_t{0});

  m_current_cost = 0.0f;
  m_current_label = nullptr;
  m_current_node = 0;
  m_meeting_ref = ElementRef::None();
  m_meeting_link = -1;
  m_meeting_target = ElementRef::None();
  m_meeting_item = RouteItem{};
  m_best_total = FLT_MAX;
  m_found = false;
  m_backward_met_turn_rules = false;
  m_meetings = 0;
  m_forward_pops = 0;
  m_start_entries.clear();
  m_same_link = false;

  m_top_level = 0;
  m_lifts = 0;
  m_relaxed = 0;
  m_lift_into_backward = false;
  m_meeting_seen = false;
  m_meeting_tick = 0;
  m_reference_page = 0xFFFF;
  m_reference_point = GeoPoint{};
  m_reference_cost = -1.0f;
  m_reference_pending = true;
  m_stop_factor = 1.2f;
  m_cost_threshold[0] = 80.0f, m_cost_threshold[1] = 200.0f;
  m_count_threshold[0] = 3.0f, m_count_threshold[1] = 3.0f;
  for (DownwardMap& map : m_downward) map.clear();

  // The saved phase's profile is read only while the phase is there; the next save writes it.
  m_saved.none = true;
  m_saved.tables[0].Reset(0, 0);
  m_saved.tables[1].Reset(0, 0);
  m_saved.top_level = 0;
  m_saved.destination = RoutePosition{};
  m_saved.distance = 0.0f;
  m_saved.percentage = 0;
  m_result_valid = false;
  m_same_position = false;
  m_destination_input = RoutePosition{};
  m_start_ref = ElementRef::None();
  m_start_snap = ElementId::None();
  m_destination_ref = ElementRef::None();
  m_start = RoutePosition{};
  m_destination = RoutePosition{};
  m_distance = 0.0f;
  m_estimate = 0.0f;
  m_last_percent = 0;
  m_forced_top_level = -1;
  m_start_region.clear();
  m_destination_region.clear();
  m_marks_enabled = true;
  m_start_class = 0;
  m_start_length = 0.0f;
  m_start_speed = 0.0f;
  m_destination_class = 0;
  m_destination_length = 0.0f;
  m_destination_speed = 0.0f;

  // A new holder: the last one belongs to the route cursors over it.
  m_result = CalculatedRoutePtr(new (std::nothrow) CalculatedRoute);
  m_result_built = false;
  EmptyWorkList(m_work_a, 512);
  EmptyWorkList(m_work_b, 64);
  m_known_links.clear();
  m_length = 0.0f;
  m_duration = 0.0f;
  EmptyWorkList(m_stored_half, 1024);
  m_stored_meeting = ElementRef::None();

  std::fill(std::begin(m_class_speeds), std::end(m_class_speeds), KeptSpeed{});
  m_class_speeds_valid = false;
  m_leg_checks_rules = false;
  // The statistics stay: they tell tools what the last request did, and every Calculate clears them first.
  m_phase = 0;
}

RouteCalculatorImpl::~RouteCalculatorImpl() {
  for (auto& open : m_open) open->Clear();
}

void RouteCalculatorImpl::SetNetwork(const NetworkStorePtr& network) {
  if (network.Get() != m_network.Get()) {
    // Everything that points into the old store goes with it.
    for (auto& tracker : m_trackers) tracker.reset();
    m_node.Reset();
    m_link_cursor.Reset();
    for (auto& element : m_scratch) element.Reset();
    for (auto& cursor : m_node_cursor) cursor.Reset();
    m_turn_cursor.Reset();
    for (auto& cursor : m_probe) cursor.Reset();
    m_upper.Reset();
    m_start_element_for_phases.Reset();
    m_destination_element_for_phases.Reset();
    m_forward_start.Reset();
    for (auto& element : m_backtrack) element.Reset();
    m_endpoint_target.Reset();
    m_start_crossing.Reset();
    for (auto& open : m_open) open->Clear();
    m_link_pieces.reset();  // counts of the new network are made when first needed
    m_network = network;
  }
  for (uint16_t part = 0; part < std::size(m_part_view); ++part) {
    NetworkFile* file = m_network ? m_network->PartAt(part) : nullptr;
    m_part_view[part] = PartView{file, file != nullptr ? static_cast<uint32_t>(file->FirstId()) : 0u};
  }
  m_saved.none = true;
}

RoutingProfile RouteCalculatorImpl::ProfileFromSettings(const RouteOptions& options) const {
  RoutingProfile profile;
  profile.SetDefaults();
  profile.SetRouteType(options.route_type);
  profile.SetVehicleType(options.vehicle_type);
  profile.SetCostMultiplier(5, options.factor5);
  for (int i = 0; i < 16; ++i) profile.SetTypeAttribute(i, options.class_factor_index[i]);
  profile.SetTypeAttribute(RoutingProfile::kHighClassSlot, options.factor_index10);
  profile.SetTypeAttribute(RoutingProfile::kSecondGroupSlot, options.factor_index20);
  for (int i = 0; i < 16; ++i) {
    if (options.class_speed[i] != 0) profile.SetClassSpeed(i, static_cast<float>(options.class_speed[i]));
  }
  profile.SetMixFactor(options.distance_weight);
  profile.BuildSpeedTable();
  return profile;
}

RouteOptions RouteCalculatorImpl::SettingsFromProfile(const RoutingProfile& profile) const {
  RouteOptions options(1, 1);
  options.route_type = profile.RouteType();
  options.vehicle_type = profile.VehicleType();
  options.factor5 = profile.CostMultiplier(5);
  for (int i = 0; i < 16; ++i) options.class_factor_index[i] = static_cast<int32_t>(profile.SlotMultiplier(i));
  options.factor_index20 = static_cast<int32_t>(profile.SlotMultiplier(RoutingProfile::kSecondGroupSlot));
  options.factor_index10 = static_cast<int32_t>(profile.SlotMultiplier(RoutingProfile::kHighClassSlot));
  return options;
}

RouteCode RouteCalculatorImpl::Calculate(const RoutePosition& start, const RoutePosition& destination,
                                       const RouteRequestFlags& flags) {
  ScopedLock lock(m_lock);
  lock.Lock();
  // The store counts the crossing positions it had to compute (not those it kept); another request on the same
  // store at the same time adds its own to the difference.
  const uint64_t positions_before = m_network ? m_network->NodePositionCalls() : 0;
  BeginLegClassSpeeds();
  const RouteCode code = CalculateLeg(start, destination, flags);
  EndLegClassSpeeds();
  if (m_network) m_stats.node_position_calls = m_network->NodePositionCalls() - positions_before;
  return code;
}

void RouteCalculatorImpl::NewResult() {
  m_result = CalculatedRoutePtr(new (std::nothrow) CalculatedRoute);
  m_result_built = false;
  m_length = 0.0f;
  m_duration = 0.0f;
}

bool RouteCalculatorImpl::SnapEndpoint(const RoutePosition& position, ElementPtr& element, ElementId* snapped) {
  SnapRequest request;
  const bool on_link = position.link_id != -1;
  request.x = on_link ? position.node_x : position.x;
  request.y = on_link ? position.node_y : position.y;
  if (!std::isfinite(request.x) || !std::isfinite(request.y)) return false;
  request.id_filter = position.link_id;
  request.part = 0;
  request.radius = 2000.0f;
  if (!m_network->Snap(request)) {
    request.radius = 5000.0f;
    if (!m_network->Snap(request)) return false;
  }
  if (snapped != nullptr) *snapped = request.element;
  return AimKept(element, ElementRef{request.element, -1, 0}) && element->IsValid();
}

void RouteCalculatorImpl::SetThresholdsFromQuality() {
  switch (m_profile.Quality()) {
    case 0:
      m_cost_threshold[0] = 150.0f, m_cost_threshold[1] = 600.0f;
      m_count_threshold[0] = 500.0f, m_count_threshold[1] = 500.0f;
      break;
    case 1:
      m_cost_threshold[0] = 120.0f, m_cost_threshold[1] = 600.0f;
      m_count_threshold[0] = 300.0f, m_count_threshold[1] = 300.0f;
      break;
    case 2:
      m_cost_threshold[0] = 100.0f, m_cost_threshold[1] = 400.0f;
      m_count_threshold[0] = 200.0f, m_count_threshold[1] = 200.0f;
      break;
    default:
      m_cost_threshold[0] = 120.0f, m_cost_threshold[1] = 400.0f;
      m_count_threshold[0] = 300.0f, m_count_threshold[1] = 300.0f;
      break;
  }
}

void RouteCalculatorImpl::BeginSavedSearch(float distance) {
  m_saved.none = true;
  m_saved.tables[0].Reset(0, 0);
  m_saved.tables[1].Reset(0, 0);
  m_saved.distance = distance;
  m_saved.percentage = 0;
  m_stored_half.items.clear();
  m_stored_meeting.id = ElementId::None();
}

bool RouteCalculatorImpl::IsReusable(int32_t top, float distance, const RoutePosition& destination) const {
  return !m_saved.none && top != 0 && top == m_saved.top_level && m_result_valid && m_profile == m_saved.profile &&
         SamePosition(destination, m_saved.destination) && distance <= m_saved.distance * 1.2f &&
         distance >= 5000.0f;
}

void RouteCalculatorImpl::SaveBackwardSearch(const RoutePosition& destination) {
  m_saved.none = false;
  m_saved.profile = m_profile;
  m_saved.top_level = m_top_level;
  m_saved.destination = destination;
  m_saved.tables[0].TakeFrom(m_tables[0]);
  if (m_top_level == 2) m_saved.tables[1].TakeFrom(m_tables[1]);
}

void RouteCalculatorImpl::NoteLabelBlocks() {
  for (int level = 0; level < kLevels; ++level) {
    uint32_t blocks = m_tables[level].AllocatedBlocks();
    if (level < 2) blocks = std::max(blocks, m_saved.tables[level].AllocatedBlocks());
    m_stats.label_blocks[level] = std::max(m_stats.label_blocks[level], blocks);
  }
}

LabelTable& RouteCalculatorImpl::SavedTableOf(uint16_t part) { return m_saved.tables[part == 0 ? 0 : 1]; }

RouteCode RouteCalculatorImpl::BackwardSearch() {
  m_downward[0].clear();
  m_downward[1].clear();
  RouteCode r;
  if (m_top_level > 0) {
    r = UpwardSearch(kBackward, 0, 1, false);
    if (r != RouteCode::kLevelFinished) return r;
    r = TopLevelSearch(kBackward, m_top_level);
    if (r == RouteCode::kOpenListEmpty) return RouteCode::kNoRouteAnyLevel;
    KeepLiftedCosts(m_top_level);
  } else {
    m_backward_met_turn_rules = false;
    r = SingleLevelSearch(kBackward, 0);
    m_open[0]->Clear();
    // A crossing keeps one label, entered by its cheapest way on; links that a turn rule forbids towards that way
    // are never followed back, though another exit of the crossing may be allowed to them. A backward search that
    // met turn rules and ran out of crossings without reaching the start has then proved nothing: the forward
    // search, which tests the turn at every meeting, decides (and answers no route when it meets nothing).
    if (r == RouteCode::kOpenListEmpty && m_backward_met_turn_rules) r = RouteCode::kRouteFound;
  }
  if (r != RouteCode::kRouteFound) return r;
  SaveBackwardSearch(m_destination);
  return RouteCode::kRouteFound;
}

void RouteCalculatorImpl::KeepLiftedCosts(int level) {
  // A crossing lifted into the top level is marked as reached at once, but its label holds its open-list entry
  // until it is settled. The forward phase prices a meeting by the label's cost after the open list is emptied,
  // so a crossing the search stopped short of keeps the cost of its lift: a real way on to the destination.
  const SearchState& open = *m_open[level];
  for (uint32_t i = 1; i <= open.Size(); ++i) {
    const uint32_t entry = open.At(i);
    const QueueEntry& queued = m_pool[entry];
    NodeLabel* label = m_tables[level].GetLabel(queued.node);
    if (m_tables[level].IsDummy(label) || !label->Has(NodeLabel::kBackward) || label->word != entry) continue;
    label->SetCost(queued.cost);
  }
}

RouteCode RouteCalculatorImpl::CalculateLeg(const RoutePosition& start, const RoutePosition& destination,
                                          const RouteRequestFlags& flags) {
  m_stats = RouteSearchStatistics{};
  if (SamePosition(start, destination)) {
    // Nothing to route: an empty result of 0 m and 0 s, never the previous leg's route.
    NewResult();
    m_result_built = true;
    m_result_valid = false;
    m_same_position = true;
    return RouteCode::kSamePosition;
  }
  m_same_position = false;
  if constexpr (kHandheldNetwork) {
    bool from_phases = false;
    return CalculateLegBody(start, destination, flags, from_phases);
  } else {
    // The desktop's network files throw when a page cannot be had; the leg turns that into a code.
    bool from_phases = false;
    RouteCode r = RouteCode::kCancelled;
    try {
      return CalculateLegBody(start, destination, flags, from_phases);
    } catch (const KWAException& failure) {
      r = failure.out_of_memory != 0 ? RouteCode::kBackwardLabelsFull
          : failure.io_error != 0    ? RouteCode::kNetworkIoError
          : failure.reserved != 0    ? RouteCode::kNetworkFailure
                                     : RouteCode::kNetworkIoError;
    }
    // Whatever the failed leg had built is not a route.
    m_result_valid = false;
    for (auto& open : m_open) open->Clear();
    if (r == RouteCode::kBackwardLabelsFull && m_top_level == 1 && from_phases) {
      try {
        PrepareLabelTables();
        m_forced_top_level = 2;
        return RunPhases(flags);
      } catch (const KWAException& failure) {
        r = failure.out_of_memory != 0 ? RouteCode::kForwardLabelsFull
            : failure.io_error != 0    ? RouteCode::kNetworkIoError
                                       : RouteCode::kNetworkFailure;
        m_result_valid = false;
        for (auto& open : m_open) open->Clear();
        return r;
      }
    }
    if (r == RouteCode::kBackwardLabelsFull) return RouteCode::kForwardLabelsFull;
    return r;
  }
}

RouteCode RouteCalculatorImpl::CalculateLegBody(const RoutePosition& start, const RoutePosition& destination,
                                              const RouteRequestFlags& flags, bool& from_phases) {
  m_marks_enabled = flags.use_marks != 0;
  for (auto& open : m_open) open->Clear();
  NewResult();
  m_start_entries.clear();
  m_destination_input = destination;
  if (!m_network || m_network->GetPartCount() == 0) {
    m_result_valid = false;
    return RouteCode::kStartNotSnapped;
  }

  // The ends' elements are kept from leg to leg and aimed anew by the snap.
  ElementPtr& start_element = m_start_element_for_phases;
  m_start_snap = ElementId::None();
  if (!SnapEndpoint(start, start_element, &m_start_snap)) {
    m_result_valid = false;
    return RouteCode::kStartNotSnapped;
  }
  m_start_ref = start_element->GetRef();
  m_start_region.clear();
  m_destination_region.clear();
  if (IsCarLikeVehicle() && IsRestrictedLink(*start_element, start.link_id)) {
    m_start_region = CollectRestrictedRegion(*start_element, start.link_id);
  }

  ElementPtr& destination_element = m_destination_element_for_phases;
  if (!SnapEndpoint(destination, destination_element)) {
    m_result_valid = false;
    return RouteCode::kDestinationNotSnapped;
  }
  m_destination_ref = destination_element->GetRef();
  AimKept(m_node, m_destination_ref);
  if (m_node && m_link_cursor) {
    m_link_cursor->Reset(*m_node, m_node->GetPart(), true, NodeLabel::kNoEntry, CursorVehicle(), nullptr);
  } else {
    m_link_cursor = m_network->CreateCursor(m_node, true, NodeLabel::kNoEntry, CursorVehicle(), nullptr);
  }
  if (IsCarLikeVehicle() && IsRestrictedLink(*destination_element, destination.link_id)) {
    m_destination_region = CollectRestrictedRegion(*destination_element, destination.link_id);
  }

  m_distance = static_cast<float>(FlatDistance(start_element->GetPosition(), destination_element->GetPosition()));
  m_estimate = PartCost(ProfileSpeed(2, true), m_distance);
  m_last_percent = 0;
  m_reference_pending = true;
  m_reference_cost = -1.0f;

  m_start = start;
  m_same_link = false;
  m_forced_top_level = -1;
  m_relaxed = 0;
  m_top_level = TopLevelForDistance(m_distance);
  m_meeting_seen = false;
  for (auto& tracker : m_trackers) {
    if (tracker) tracker->Manoeuvres().clear();
  }
  from_phases = true;
  return RunPhases(flags);
}

RouteCode RouteCalculatorImpl::RunPhases(const RouteRequestFlags& flags) {
  NetworkElement& start_element = *m_start_element_for_phases;
  NetworkElement& destination_element = *m_destination_element_for_phases;
  const RoutePosition& destination = m_destination_input;
  for (;;) {
    const std::optional<RouteCode> r = RunBothPhases(flags, start_element, destination_element, destination);
    // A forward phase over the upper levels that finds no way to them where the backward phase came down may
    // still have a route below: the leg repeats one level lower, as after a backward phase without route.
    if (r) return *r;
    for (auto& open : m_open) open->Clear();
    PrepareLabelTables();
    m_forced_top_level = m_top_level - 1;
  }
}

std::optional<RouteCode> RouteCalculatorImpl::RunBothPhases(const RouteRequestFlags& flags,
                                                            NetworkElement& start_element,
                                                            NetworkElement& destination_element,
                                                            const RoutePosition& destination) {
  for (;;) {
    m_phase = RouteSearchStatistics::kBackward;
    const bool reuse = flags.reuse_search != 0 && m_forced_top_level < 0 &&
                       IsReusable(m_top_level, m_distance, destination);
    if (!reuse) {
      BeginSavedSearch(m_distance);
      SetThresholdsFromQuality();
      m_result_valid = false;
      const RouteCode r = InitBackward(start_element, m_start, destination_element, destination, flags);
      if (r != RouteCode::kRouteFound) return r;
    }
    m_destination = destination;
    m_downward[kForward].clear();
    if (!m_saved.none) {
      m_stats.backward_reused = true;
      if (m_observer != nullptr) {
        m_last_percent = std::min(m_saved.percentage, 80);
        m_observer->SetPercent(m_last_percent);
      }
      break;
    }
    RouteCode r = BackwardSearch();
    NoteLabelBlocks();
    if (r != RouteCode::kStartMarkReached && r != RouteCode::kNoRouteAnyLevel) {
      m_saved.percentage = m_last_percent;
      if (r == RouteCode::kOpenListEmpty) return RouteCode::kNoRoute;
      if (r == RouteCode::kCancelled) return RouteCode::kCancelled;
      if (r == RouteCode::kBackwardLabelsFull) return RouteCode::kBackwardLabelsFull;
      if (r != RouteCode::kRouteFound) return r;
      break;
    }
    for (auto& open : m_open) open->Clear();
    PrepareLabelTables();
    m_forced_top_level = m_top_level - 1;
    if (m_forced_top_level < 0) return RouteCode::kNoRouteAnyLevel;
  }

  // The forward phase.
  m_phase = RouteSearchStatistics::kForward;
  m_result_valid = false;
  if (!AimKept(m_forward_start, m_start_ref)) return RouteCode::kStartNotSnapped;
  RouteCode r = InitForward(*m_forward_start, m_start, destination, flags);
  if (r != RouteCode::kRouteFound) return r == RouteCode::kBackwardLabelsFull ? RouteCode::kForwardLabelsFull : r;
  if (m_top_level >= 1) {
    r = UpwardSearch(kForward, 0, 1, true);
    if (r == RouteCode::kLevelFinished) r = BestTopLevelMeeting(kForward, m_top_level);
  } else {
    r = SingleLevelSearch(kForward, 0);
  }
  for (auto& open : m_open) open->Clear();
  NoteLabelBlocks();
  if (r == RouteCode::kOpenListEmpty && m_top_level > 0) return std::nullopt;
  if (r == RouteCode::kOpenListEmpty) return RouteCode::kNoRoute;
  if (r == RouteCode::kBackwardLabelsFull) return RouteCode::kForwardLabelsFull;
  if (m_observer != nullptr) m_observer->SetPercent(100);
  if (r != RouteCode::kRouteFound) return r;
  m_result_valid = true;
  return RouteCode::kRouteFound;
}
