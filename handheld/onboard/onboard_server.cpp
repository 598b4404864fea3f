/*
 * Ties the engine, GPS, routing, guidance and traffic parts into one server. The constructor
 * creates the parts and connects their signals, and OnConfigurationChanged opens the data, both at
 * the start and after each configuration change. Navigation routes go through DoCalculateRoute,
 * which builds a new advisor and hands the result to the route state, the guidance state and the
 * GPS component before emitting it. Matched positions come back through OnGpsPosition and
 * OnRouteProgress, which emit advice or calculate again. m_server_lock covers the route and the
 * advisor, while the steps, the settings and the TMC reader have mutexes of their own.
 */
#include "handheld/onboard/onboard_server.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"
#include "handheld/traffic/engine_map_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/systime.h"
#include "routing/network/map_set.h"

namespace server {

namespace {

// Keeps the engine holder alive behind the second interface's holder.
struct EngineKeeper {
  RouteEnginePtr engine;
};

std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// The common answer of the calculating methods when there is no routing module, which is the case
// whenever the server was made without an engine.
RouteResult NoNetworkResult() {
  RouteResult result;
  result.kind = RouteResultKind::kNoNetwork;
  return result;
}

// The map engine reads the level list through 8-bit calls (a leading separator is the host's "/") and the level
// files of the maps archive through the archive binding, which resolves a leading separator at the device root. A
// path relative to the working folder names the same file in both, so the level list is opened that way.
std::string WorkingRelativePath(const std::u16string& device_path) {
  const std::filesystem::path host(platform::HostPathW(device_path));
  std::error_code code;
  // With the working folder /data, /data/maps/a.lvl becomes maps/a.lvl. An empty answer means that
  // no relative path exists, as between two drives; then, as after an error, the whole host path
  // is used.
  std::filesystem::path relative = std::filesystem::relative(host, std::filesystem::current_path(code), code);
  if (code || relative.empty()) relative = host;
  return relative.string();
}

guidance::GuidanceSettings AdvisorSettings(const Onboard::GuidanceSettingsRecord& record) {
  guidance::GuidanceSettings settings;
  settings.mode = record.mode;
  settings.sentence_column = record.language;
  settings.distance_column = record.miles;
  // Just the low byte of the record's field counts: 0x0102 gives variant 2. DoCalculateRoute tests
  // the same byte when it picks the configuration folder.
  settings.variant = static_cast<uint8_t>(record.radio_muting & 0xFF);
  return settings;
}

}  // namespace

// Without an engine the parts stay null, and the methods that use them test for that. With one,
// the order follows the dependencies: the object source before the GPS component, and the routing
// module and traffic manager before the guidance state that receives both.
OnboardServer::OnboardServer(const RouteEnginePtr& engine, IDatasetsPtr datasets)
    : m_engine(engine), m_configuration(std::make_unique<ServerConfiguration>(std::move(datasets))) {
  if (m_engine) {
    six::RefCntPtr<EngineKeeper> keeper(new (std::nothrow) EngineKeeper{m_engine});
    // The interface pointer aims into the engine object but is counted on the keeper, whose own
    // engine reference lasts as long as any copy of this holder.
    if (keeper) m_objects = six::IntfPtr<ObjectQuerySource>(keeper, static_cast<ObjectQuerySource*>(m_engine.Get()));
    m_gps = CreateGpsComponent(m_objects);
    m_address_database = CreateAddressDatabase(m_engine->GetFilePool(), m_engine);
    m_routing = CreateRoutingModule(m_engine, [] { return CreateRouteCalculator(); });
    m_tmc_manager = traffic::CreateTmcManager();
    if (m_gps) m_gps->position.Connect(this, &OnboardServer::OnGpsPosition);
    m_route_state = RouteStatePtr(new (std::nothrow) RouteState());
    if (m_route_state) {
      m_route_state->progress.Connect(this, &OnboardServer::OnRouteProgress);
      m_route_state->off_route.Connect(this, &OnboardServer::RecalculateFromPosition);
    }
    m_guidance_state = GuidanceStatePtr(new (std::nothrow) GuidanceState(m_routing, m_tmc_manager));
    if (m_guidance_state) {
      if (m_route_state) m_route_state->progress.Connect(m_guidance_state.Get(), &GuidanceState::OnRouteProgress);
      if (m_tmc_manager) {
        m_tmc_manager->added.Connect(m_guidance_state.Get(), &GuidanceState::OnTmcMessageAdded);
        m_tmc_manager->removed.Connect(m_guidance_state.Get(), &GuidanceState::OnTmcMessageRemoved);
        m_tmc_manager->replaced.Connect(m_guidance_state.Get(), &GuidanceState::OnTmcMessageReplaced);
      }
      m_guidance_state->jam_notice.Connect(this, &OnboardServer::OnTrafficNotice);
      m_guidance_state->all_clear.Connect(this, &OnboardServer::OnTrafficCleared);
    }
  }
  m_configuration->Changed().Connect(this, &OnboardServer::OnConfigurationChanged);
  // The connection above reports later changes; this direct call does the first opening.
  OnConfigurationChanged();
  // Started last, so that the first dispatched position finds the receivers connected and the
  // opening attempt finished.
  if (m_gps) {
    m_gps->Start(m_configuration->GetAutoLog() != 0);
    m_gps->StartDispatchThread();
  }
}

OnboardServer::~OnboardServer() {
  // Cut every connection in which the server receives first, waiting for an emission in progress on another
  // thread (the dispatch thread's position chain, a notice on the timer thread); nothing reaches the server after.
  m_links.Clear();
  {
    std::lock_guard<std::mutex> guard(m_tmc_lock);
    // Stopped while the receiver and manager still exist, because the running thread works with
    // the receiver and its messages go on to the manager.
    if (m_tmc_reader) m_tmc_reader->Stop();
  }
  m_gps = GpsComponentPtr();
  m_configuration.reset();
  m_advisor = guidance::AdvisorPtr();
  // The guidance state cuts its connections to the manager's signals (waiting for the reader or expiry thread's
  // emission) before anything of it goes, so the expiry thread never emits into a freed state.
  m_guidance_state = GuidanceStatePtr();
  m_block_list.clear();
  m_route_state = RouteStatePtr();
  // Released from user to used: the reader was built on the receiver, and the receiver's message
  // signal is connected to the manager. The engine goes last, as the other parts were created from
  // it.
  m_tmc_reader.reset();
  m_tmc_receiver = traffic::TmcReceiverPtr();
  m_tmc_manager = traffic::TmcManagerPtr();
  m_routing = RoutingModulePtr();
  m_address_database = Onboard::AddressDatabasePtr();
  m_objects.Reset();
  m_engine.Reset();
}

// Sends the line to the debug output and keeps it for ReopenSteps. It takes m_steps_lock, so a
// caller must not hold that mutex.
void OnboardServer::Step(const std::string& line) {
  OutputDebugStringA(("onboard server: " + line + "\n").c_str());
  std::lock_guard<std::mutex> guard(m_steps_lock);
  m_steps.push_back(line);
}

std::vector<std::string> OnboardServer::ReopenSteps() {
  std::lock_guard<std::mutex> guard(m_steps_lock);
  return m_steps;
}

GpsData OnboardServer::GetPosition() { return CurrentPosition(); }

RouteCursorPtr OnboardServer::GetRoute() { return m_route_state ? m_route_state->GetRoute() : RouteCursorPtr(); }

// Builds a position from a bare point, as if the vehicle stood there, and calculates from it. When
// the placing route gives no usable first link, the calculation still runs with the point alone.
RouteResult OnboardServer::CalculateRouteFromPoint(GeoPoint point, PositionQueryPtr destination, bool jam_notice,
                                                   IPercentConsumer* observer) {
  CountedLockGuard guard(m_server_lock);
  if (!m_routing) return NoNetworkResult();
  GpsData start;
  start.Clear();
  start.matched = point;
  start.fix.longitude = point.x;
  start.fix.latitude = point.y;
  // A point alone names no direction of travel: the first item of a route from it to the destination gives the
  // street and the way the vehicle heads. That route is a means only: no route signal for it.
  const PositionQueryPtr from = m_routing->CreatePositionQueryForPoint(point, -1);
  const RouteResult placing = from ? m_routing->CalculateRouteEx(from, destination, nullptr) : RouteResult();
  const RouteCursorPtr first = placing.route ? placing.route->Rewind() : RouteCursorPtr();
  // A direction needs two shape points, the ends of the first segment. The matched point then
  // moves to the start of that link, while the fix keeps the coordinates that were passed in.
  if (first && first->IsValid() && first->Current().shape.size() >= 2) {
    const RouteItem& item = first->Current();
    start.matched = item.shape[0];
    start.segment_a = item.shape[0];
    start.segment_b = item.shape[1];
    start.segment_id = item.link_id;
  }
  return DoCalculateRoute(&start, destination, jam_notice, observer);
}

// Without a GPS component the caller gets a cleared position, not an error.
GpsData OnboardServer::CurrentPosition() {
  GpsData position;
  position.Clear();
  if (m_gps) m_gps->GetPosition(&position);
  return position;
}

// Hands an empty result to the three holders of the route and drops the advisor. Both callers hold
// m_server_lock, which guards m_advisor. No route signal is emitted.
void OnboardServer::ClearRoute() {
  const RouteResult empty;
  if (m_route_state) m_route_state->SetRoute(empty);
  if (m_guidance_state) m_guidance_state->SetRoute(empty, false);
  if (m_gps) m_gps->SetRoute(empty);
  m_advisor = guidance::AdvisorPtr();
}

// Opens the data in a fixed order: network, address database, map, traffic tables. The first
// failure ends the sequence, so later parts are not attempted, and the last step recorded names
// the reason. The old route is cleared first because it belongs to the data being replaced.
void OnboardServer::OnConfigurationChanged() {
  CountedLockGuard guard(m_server_lock);
  {
    // The block ends before the first Step call, which locks the same non-recursive mutex and
    // would otherwise hang.
    std::lock_guard<std::mutex> steps(m_steps_lock);
    m_steps.clear();
  }
  ClearRoute();
  if (!m_routing) {
    Step("network: no engine, nothing opened");
    return;
  }
  const std::u16string network = m_configuration->GetNetworkPath();
  if (network.empty()) {
    Step("network: no *.rd in the dataset's kwa folder (" + U8(m_configuration->DatabaseFolder()) + ")");
    return;
  }
  if (!m_routing->OpenNetwork(NetworkPath(network.begin(), network.end()))) {
    Step("network: cannot open " + U8(network) + " (" + m_routing->LastOpenError().Describe() + ")");
    return;
  }
  Step("network: opened " + U8(network));

  std::u16string folder, section;
  m_configuration->GetAddressDatabaseArgs(folder, section);
  if (!m_address_database) {
    Step("address database: none");
    return;
  }
  m_address_database->Close();
  if (!m_address_database->Open(folder, section)) {
    Step("address database: no DATABASE.TXT in " + U8(folder));
    return;
  }
  Step("address database: opened " + U8(folder) + " [" + U8(section) + "]");

  const std::u16string map = m_configuration->GetMapPath();
  // m_engine needs no null test here: the routing module is created only with an engine, and the
  // method has already returned if there is no module.
  m_engine->Close();
  // An empty path stops the test before Open is called. An engine that opens but holds no maps
  // also counts as a failure.
  if (map.empty() || !m_engine->Open(WorkingRelativePath(map)) || !m_engine->HasMaps()) {
    std::string reason;
    if (m_engine->LastOpenError().IsSet()) reason = " (" + m_engine->LastOpenError().Describe() + ")";
    Step(map.empty() ? "map: no *.lvl in the dataset's maps folder" : "map: cannot open " + U8(map) + reason);
    return;
  }
  Step("map: opened " + U8(map));

  if (!m_tmc_manager) {
    Step("traffic tables: no manager");
    return;
  }
  const std::u16string tmc = m_configuration->GetTmcFolder();
  // Comes after the map because the tables are opened with the map engine's help, and that engine
  // must be open by then.
  const bool tables = traffic::OpenTablesWithEngine(*m_tmc_manager, tmc, m_configuration->GetProgramTmcFolder(),
                                                     *m_engine, m_configuration->GetLanguage());
  Step(tables ? "traffic tables: opened " + U8(tmc) : "traffic tables: cannot open " + U8(tmc));
}

// The common path of the navigation calculations; its callers hold m_server_lock. The result,
// found or not, replaces the current route everywhere, so a failed calculation does not leave the
// old one in place.
RouteResult OnboardServer::DoCalculateRoute(const GpsData* start, const PositionQueryPtr& destination,
                                            bool jam_notice, IPercentConsumer* observer) {
  if (!m_routing) return NoNetworkResult();
  // Stays -1 without a valid route; otherwise it is the sum of the link lengths from the cursor
  // on. Links of 300, 200 and 500 give 1000, with the current link counted in full even if part of
  // it has been driven.
  int32_t remaining = -1;
  if (RouteCursorPtr cursor = m_route_state ? m_route_state->GetRoute() : RouteCursorPtr();
      cursor && cursor->IsValid()) {
    remaining = 0;
    for (; cursor->IsValid(); cursor->Next()) remaining += cursor->Current().length;
  }
  MatchedPosition vehicle;
  // A null start is accepted and leaves the vehicle position at its defaults.
  if (start != nullptr) {
    vehicle.position = GeoPoint{start->fix.longitude, start->fix.latitude};
    vehicle.matched_point = start->matched;
    vehicle.segment_start = start->segment_a;
    vehicle.segment_end = start->segment_b;
    vehicle.element_id = start->segment_id;
  }
  RouteResult result = m_routing->CalculateRoute(vehicle, destination, jam_notice ? 1 : 0, observer, remaining);

  Onboard::GuidanceSettingsRecord settings;
  {
    std::lock_guard<std::mutex> guard(m_settings_lock);
    // Copied so that the mutex is not held while the advisor is built. Settings changed later
    // apply from the next calculation on, because the advisor receives them when it is created.
    settings = m_settings;
  }
  const std::u16string folder = m_configuration->GetConfigFilesDir((settings.radio_muting & 0xFF) != 0);
  // Replaced before the route is handed out, so that the advisor already fits the new route when
  // the other parts receive it.
  m_advisor = guidance::CreateAdvisorHolder(m_engine, result, folder, AdvisorSettings(settings));

  if (m_route_state) m_route_state->SetRoute(result);
  if (m_guidance_state) m_guidance_state->SetRoute(result, jam_notice);
  if (m_gps) m_gps->SetRoute(result);
  route.Emit(&result);
  return result;
}

// Refuses every path: the network is opened in OnConfigurationChanged, from the path the
// configuration gives.
bool OnboardServer::OpenNetwork(const NetworkPath& /*path*/) { return false; }

RouteResult OnboardServer::CalculateRoute(const GpsData* start, PositionQueryPtr destination, bool jam_notice,
                                          IPercentConsumer* observer) {
  CountedLockGuard guard(m_server_lock);
  return DoCalculateRoute(start, destination, jam_notice, observer);
}

// Emits one route signal per result but leaves the route state, the advisor and the GPS component
// alone, so the route being navigated stays current.
std::vector<RouteResult> OnboardServer::CalculateMultiLeg(std::vector<PositionQueryPtr> points,
                                                          IPercentConsumer* observer) {
  if (!m_routing) return {};
  std::vector<RouteResult> results = m_routing->CalculateMultiLeg(points, observer);
  for (const RouteResult& result : results) route.Emit(&result);
  return results;
}

// Like the multi-leg calculation, this reports its result through the signal and the return value
// and does not make it the navigated route.
RouteResult OnboardServer::CalculateRouteBetween(PositionQueryPtr start, PositionQueryPtr destination,
                                                 IPercentConsumer* observer) {
  if (!m_routing) return NoNetworkResult();
  RouteResult result = m_routing->CalculateRouteEx(start, destination, observer);
  route.Emit(&result);
  return result;
}

PositionQueryPtr OnboardServer::CreateRoutePoint(AddressObjectPtr address, int32_t house_number) {
  return m_routing ? m_routing->CreatePositionQueryForAddress(address, house_number) : PositionQueryPtr();
}

// Ownership of the list passes to the routing module. Without a module the query is empty and the
// list is destroyed with the parameter.
PositionQueryPtr OnboardServer::CreateRoutePointFromObject(std::unique_ptr<IElementList> list) {
  return m_routing ? m_routing->CreatePositionQueryForElements(std::move(list)) : PositionQueryPtr();
}

PositionQueryPtr OnboardServer::CreateRoutePointFromValues(GeoPoint point, int32_t element_id) {
  return m_routing ? m_routing->CreatePositionQueryForPoint(point, element_id) : PositionQueryPtr();
}

PositionQueryPtr OnboardServer::CreateRoutePointFromValue(int32_t element_id) {
  return m_routing ? m_routing->CreatePositionQuery(element_id) : PositionQueryPtr();
}

void OnboardServer::SetRouteOptions(const RouteOptions& options) {
  if (m_routing) m_routing->SetOptions(options);
}

RouteOptions OnboardServer::GetRouteOptions() { return m_routing ? m_routing->GetOptions() : RouteOptions(); }

// Enters the value as a speed mark, whereas SetElementValue enters it as a percent mark. Both
// answer false without a routing module.
bool OnboardServer::SetElementMark(const std::vector<int32_t>& references, uint8_t value) {
  return m_routing && m_routing->MarkElementsSpeed(references, value);
}

bool OnboardServer::SetElementValue(const std::vector<int32_t>& references, uint8_t value) {
  return m_routing && m_routing->MarkElementsPercent(references, value);
}

bool OnboardServer::RemoveElementMarks(const std::vector<int32_t>& references) {
  return m_routing && m_routing->UnmarkElements(references);
}

// Answers the address database; the map datasets come from GetDatasetList.
Onboard::AddressDatabasePtr OnboardServer::GetDatasets() { return m_address_database; }

RouteEnginePtr OnboardServer::QueryRetrievalEngine() { return m_engine; }

traffic::TmcManagerPtr OnboardServer::GetTmcManager() { return m_tmc_manager; }

guidance::AdvicePtr OnboardServer::GetAdvice() {
  const GpsData position = CurrentPosition();
  CountedLockGuard guard(m_server_lock);
  // A segment id of -1 means the position is not matched to a link, so there is nothing to advise
  // on and the answer is empty.
  if (!m_advisor || position.segment_id == -1 || !m_route_state) return {};
  RouteCursorPtr cursor = m_route_state->GetRoute();
  return m_advisor->CreateAdvice(position, cursor, true);
}

MapDatasetListPtr OnboardServer::GetDatasetList() { return m_configuration->GetDatasetList(); }

SentenceGpsReceiverPtr OnboardServer::UseAlternativeGpsReceiver() {
  return m_gps ? m_gps->UseAlternativeReceiver() : SentenceGpsReceiverPtr();
}

void OnboardServer::DropAlternativeGpsReceiver() {
  if (m_gps) m_gps->DropAlternativeReceiver();
}

// Creates the receiver and its reader thread on the first call. The mutex keeps two callers from
// each creating a pair, and later calls answer the same receiver.
traffic::TmcReceiverPtr OnboardServer::GetTmcReceiver() {
  std::lock_guard<std::mutex> guard(m_tmc_lock);
  if (!m_tmc_receiver && m_engine) {
    m_tmc_receiver = traffic::CreateTmcReceiver();
    if (m_tmc_receiver) {
      // Connected before the reader starts, so that its first message already reaches the manager.
      if (m_tmc_manager) m_tmc_receiver->message.Connect(m_tmc_manager.Get(), &traffic::TmcManager::TakeMessage);
      m_tmc_reader.reset(new (std::nothrow) traffic::TmcReaderThread(m_tmc_receiver));
      // A reader that fails to start is dropped, which is what makes the pointer test in
      // TmcReaderRunning valid. The receiver is still returned, and later calls do not try the
      // reader again.
      if (m_tmc_reader && !m_tmc_reader->Start()) m_tmc_reader.reset();
    }
  }
  return m_tmc_receiver;
}

bool OnboardServer::TmcReaderRunning() {
  std::lock_guard<std::mutex> guard(m_tmc_lock);
  return m_tmc_reader != nullptr;
}

bool OnboardServer::DetectGpsPort(int16_t port) { return m_gps && m_gps->DetectPort(port); }

// Finds the direction of travel from which segment end comes first in the link's points. For
// points P0, P1, P2 and a segment from P1 to P2, P1 matches segment_a, so the rest is the length
// to the end. From P2 to P1, P1 matches segment_b, and the rest is the offset from the start.
// Coordinates must match exactly; otherwise the answer is 0.
int32_t OnboardServer::DistanceToLinkEnd(const GpsData& position) {
  if (!m_engine || position.segment_id == -1) return 0;
  MapObjectHandlePtr object = m_engine->GetObjectByKey(position.segment_id);
  if (!object) return 0;
  std::vector<GeoPoint> points = ShapePointsOf(*object);
  if (points.empty()) return 0;
  for (const GeoPoint& point : points) {
    if (point.x == position.segment_a.x && point.y == position.segment_a.y) {
      return static_cast<int32_t>(LengthToEnd(position.matched, points));
    }
    if (point.x == position.segment_b.x && point.y == position.segment_b.y) {
      return static_cast<int32_t>(OffsetFromStart(position.matched, points));
    }
  }
  return 0;
}

// Blocks a stretch of the route ahead and, if asked, calculates a way round it. A length of 0 or
// less just lifts the earlier block. The answer is the list of references now blocked.
std::vector<int32_t> OnboardServer::RecalculateRoute(int32_t block_metres, IPercentConsumer* observer,
                                                     bool recalculate) {
  CountedLockGuard guard(m_server_lock);
  // Removed before a new block is built, since m_block_list is the record of which marks to take
  // away.
  if (!m_block_list.empty()) RemoveElementMarks(m_block_list);
  m_block_list.clear();
  if (block_metres > 0 && m_route_state) {
    const GpsData position = CurrentPosition();
    // Starts with what is left of the current link, which is itself skipped because the vehicle is
    // on it. For 500 metres with 120 left and links of 200, 300 and 400 ahead, the sum goes 120,
    // 320, 620, and the first two links are blocked.
    int64_t covered = DistanceToLinkEnd(position);
    RouteCursorPtr cursor = m_route_state->GetRoute();
    if (cursor) {
      cursor->Next();
      for (; cursor->IsValid() && covered < block_metres; cursor->Next()) {
        const RouteItem& link = cursor->Current();
        covered += link.length;
        // The link id is cut to its low 28 bits to leave the upper bits of the reference for
        // kBlockBit.
        m_block_list.push_back(static_cast<int32_t>((static_cast<uint32_t>(link.link_id) & 0x0FFFFFFF) | kBlockBit));
      }
    }
    if (!m_block_list.empty()) SetElementValue(m_block_list, kBlockValue);
  }
  if (recalculate && m_route_state) {
    // Fetched before the calculation, which replaces the route held by the route state.
    PositionQueryPtr destination = m_route_state->Destination();
    const GpsData position = CurrentPosition();
    DoCalculateRoute(&position, destination, false, observer);
    if (RouteCursorPtr cursor = m_route_state->GetRoute()) {
      const GpsData now = CurrentPosition();
      // Advice for the new route goes out at once instead of waiting for the next progress signal.
      // The position is read again because the vehicle may have moved during the calculation.
      guidance::AdvicePtr fresh = m_advisor ? m_advisor->CreateAdvice(now, cursor, false) : guidance::AdvicePtr();
      if (fresh && fresh->HasContent()) advice.Emit(&fresh);
    }
  }
  return m_block_list;
}

void OnboardServer::UseTrafficMessages(bool use) {
  if (m_guidance_state) m_guidance_state->UseTrafficMessages(use);
}

int32_t OnboardServer::GetLanguage() { return m_configuration->GetLanguage(); }

// Stores a copy, so the caller keeps its record; null changes nothing. The advisor in use is not
// rebuilt.
void OnboardServer::SetGuidanceSettings(const Onboard::GuidanceSettingsRecord* settings) {
  if (settings == nullptr) return;
  std::lock_guard<std::mutex> guard(m_settings_lock);
  m_settings = *settings;
}

void OnboardServer::StopNavigation() {
  CountedLockGuard guard(m_server_lock);
  ClearRoute();
}

// The route state gets the position before the server's own position receivers do.
void OnboardServer::OnGpsPosition(const GpsData* matched) {
  if (m_route_state) m_route_state->OnPosition(matched);
  position.Emit(matched);
}

// Emits the advice for the new position; when there is none with content, the route is calculated
// again. Within the hold-off after a recalculation it does neither, which keeps a position without
// advice from starting one calculation after another.
void OnboardServer::OnRouteProgress(const RouteCursorPtr* cursor, const GpsData* matched) {
  CountedLockGuard guard(m_server_lock);
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  if (static_cast<uint32_t>(GetTickCount() - m_last_recalculation) <= kRecalculationHoldOffMs) return;
  guidance::AdvicePtr fresh;
  if (m_advisor && cursor != nullptr && matched != nullptr) fresh = m_advisor->CreateAdvice(*matched, *cursor, false);
  if (fresh && fresh->HasContent()) {
    advice.Emit(&fresh);
    return;
  }
  // Released first because RecalculateFromPosition takes the same lock itself.
  guard.Unlock();
  RecalculateFromPosition();
}

// Also connected directly to the off-route signal, and on that path the hold-off is not tested.
// Jam notices are switched on for the new route.
void OnboardServer::RecalculateFromPosition() {
  CountedLockGuard guard(m_server_lock);
  if (!m_route_state) return;
  PositionQueryPtr destination = m_route_state->Destination();
  const GpsData matched = CurrentPosition();
  DoCalculateRoute(&matched, destination, true, nullptr);
  // Taken after the calculation, so that a long one does not use up the hold-off.
  m_last_recalculation = GetTickCount();
}

// Runs on the notice timer thread, so it must not calculate a route; it just copies the on-route
// set and emits it. The pointer refers to a local, so receivers have to copy what they want to
// keep.
void OnboardServer::OnTrafficNotice(const char16_t* /*text*/, int32_t /*flag*/) {
  if (!m_guidance_state) return;
  const std::set<uint32_t> jams = m_guidance_state->OnRouteMessages();
  traffic.Emit(&jams);
}

// An all-clear sends the same signal with the messages still on the route; an empty set means none
// is left.
void OnboardServer::OnTrafficCleared(int32_t flag) { OnTrafficNotice(nullptr, flag); }

}  // namespace server

Onboard::IOnboardServerPtr CreateIOnboardServer(const RouteEnginePtr& engine) {
  return CreateIOnboardServer(engine, IDatasetsPtr());
}

// The constructor already makes the first attempt to open the data, so ReopenSteps can be read as
// soon as this returns a server.
Onboard::IOnboardServerPtr CreateIOnboardServer(const RouteEnginePtr& engine, const IDatasetsPtr& datasets) {
  return Onboard::IOnboardServerPtr(new (std::nothrow) server::OnboardServer(engine, datasets));
}
