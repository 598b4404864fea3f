#include "tools/navserver_cli/navserver_client.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/positioning/gps_demo_writer.h"
#include "handheld/server/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/systime.h"

namespace navserver {

namespace {

std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }
std::string U8(const char16_t* text) { return text != nullptr ? platform::Utf16ToUtf8(text) : std::string(); }

bool ParsePoint(const std::string& text, GeoPoint& point) {
  double lon = 0, lat = 0;
  char comma = 0;
  std::istringstream in(text);
  if (!(in >> lon >> comma >> lat) || comma != ',' || !in.eof()) return false;
  point = GeoPoint{static_cast<float>(lon), static_cast<float>(lat)};
  return true;
}

bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(value);
}

std::string Seconds(uint32_t tick) {
  char text[32];
  std::snprintf(text, sizeof text, "t=%.3f", tick / 1000.0);
  return text;
}

// Cuts a receiver's connection after an emission running on another thread has ended: a connection cut during an
// emission is removed by the emitting thread at its end, from the receiver's connection list, which the main thread
// changes too.
template <class Signal>
void Disconnect(Signal& signal, const void* receiver) {
  CountedLockGuard emission(signal.EmissionLock());
  signal.DisconnectReceiver(receiver);
}

// One fix of the replay, told apart from every other by its time, its tick and its position.
bool SameFix(const GpsFix& a, const GpsFix& b) {
  return a.tick == b.tick && a.utc_time == b.utc_time && a.longitude == b.longitude && a.latitude == b.latitude &&
         a.position_flag == b.position_flag;
}

std::string Degrees(GeoPoint point) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f,%.6f", point.x, point.y);
  return text;
}

// A street molecule as the routing module's address object: a house number lies where the molecule locates it.
class MoleculeAddress final : public IAddressObject {
 public:
  explicit MoleculeAddress(GeoMoleculePtr street) : m_street(std::move(street)) {}
  bool HouseNumberPosition(int32_t house_number, int32_t& element_id, GeoPoint& point) override {
    if (house_number <= 0 || house_number > 0xFFFF) return false;
    const MoleculePosition at = m_street->LocateHouseNumber(HouseNumber{static_cast<uint16_t>(house_number), 0});
    if (at.cookie == -1) return false;
    element_id = at.cookie;
    point = GeoPoint{at.x, at.y};
    return true;
  }

 private:
  GeoMoleculePtr m_street;
};

// A house number as typed ("12"); false for anything else.
bool ParseHouseNumber(const std::string& text, int32_t& number) {
  double value = 0;
  if (!ParseNumber(text, value) || value < 1 || value > 0xFFFF || value != std::floor(value)) return false;
  number = static_cast<int32_t>(value);
  return true;
}

// The map's 8-bit names in UTF-8, and back.
std::string MapText(const std::string& text) { return platform::Cp1252ToUtf8(text); }
std::string ToMapText(const std::string& text) { return platform::Utf8ToCp1252(text); }

const char* KindMeaning(RouteResultKind result_kind) {
  const int32_t kind = RouteKindNumber(result_kind);
  static const char* const kMeanings[] = {
      "cancelled", "failed", "no start", "no destination", "file error", "same position", "no network",
      "backward memory", "found", "start closed", "destination closed", "start not on node",
      "destination not on node", "forward memory", "no route", "dead end", "start vehicle", "start class 24",
      "start class 26", "destination vehicle", "destination class 24", "destination class 26", "start unusable",
      "destination unusable"};
  return kind >= 0 && kind < static_cast<int32_t>(std::size(kMeanings)) ? kMeanings[kind] : "unknown";
}

}  // namespace

NavServerClient::NavServerClient(ClientOptions options, std::ostream& out)
    : m_options(std::move(options)), m_out(out) {
  m_last_printed.Clear();
  const std::string root = std::filesystem::absolute(m_options.device_root).string();
  m_device_root.emplace("device_root", root);
  m_program_folder.emplace("program_folder", root + "/Travonix");
}

bool NavServerClient::Arrived() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_arrived;
}

NavServerClient::~NavServerClient() {
  Close();
  m_links.Clear();
  m_serial_port.reset();
  m_program_folder.reset();
  m_device_root.reset();
}

std::vector<std::string> NavServerClient::Split(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == '#') {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

void NavServerClient::Post(ClientEvent event) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts[event.kind];
    ++m_events_since_position;
    m_events.push_back(std::move(event));
  }
  m_posted.notify_all();
}

size_t NavServerClient::Count(ClientEvent::Kind kind) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_counts[kind];
}

void NavServerClient::OnAdvice(const guidance::AdvicePtr* advice) {
  ClientEvent event{ClientEvent::Kind::kAdvice, GetTickCount(), "advice", {}};
  if (advice != nullptr && *advice) {
    event.text += (*advice)->HasContent() ? "\tcontent" : "\tempty";
    if (guidance::SpokenAdvicePtr spoken = (*advice)->CreateSpokenAdvice()) {
      event.text += "\t" + std::to_string(spoken->GetDistance()) + " m\t" + U8(spoken->GetText());
    }
  }
  Post(std::move(event));
}

void NavServerClient::OnPosition(const GpsData* position) {
  if (position == nullptr) return;
  const bool matched = position->segment_id != -1;
  ClientEvent event{matched ? ClientEvent::Kind::kMatched : ClientEvent::Kind::kPosition, GetTickCount(), {},
                    *position};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Arrival is decided here, with the position, so a replay on the fake clock stops at the arriving fix.
    if (matched && m_has_route_end && !m_arrived &&
        GreatCircleDistance(position->matched, m_route_end) <= kArrivalMetres) {
      m_arrived = true;
      m_arrival_unhandled = true;
      event.arrival = true;
    }
    // The server hands a position on once its whole chain has run for that fix.
    m_last_position_fix = position->fix;
    if (m_fix_pending && SameFix(position->fix, m_pending_fix)) m_fix_pending = false;
    m_events_since_position = 0;
    ++m_counts[event.kind];
    m_events.push_back(std::move(event));
  }
  m_posted.notify_all();
}

void NavServerClient::OnReplayFix(const GpsFix* fix) {
  if (fix == nullptr) return;
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_replay_released || !m_replay) return;
  // Opening a file sets the receiver's own rate: the requested one applies from the fix after the first, so the
  // first fix's pacing does not depend on which thread came first.
  if (m_replay->GetReplayRate() != m_replay_rate) m_replay->SetReplayRate(m_replay_rate);
  if (!m_options.fake_clock) return;
  // The fix was queued before this receiver runs (the component connected first): its position may be handed on
  // already.
  m_pending_fix = *fix;
  m_fix_pending = !SameFix(*fix, m_last_position_fix);
  m_posted.wait(lock, [this] { return m_replay_released || (!m_fix_pending && ReplayMayGoLocked()); });
}

bool NavServerClient::ReplayMayGoLocked() const {
  return !m_arrival_unhandled && m_waiting_for && !m_waiting_for();
}

void NavServerClient::OnRoute(const RouteResult* result) {
  ClientEvent event{ClientEvent::Kind::kRoute, GetTickCount(), {}, {}};
  event.text = "route\t" + std::to_string(RouteKindNumber(result->kind)) + " (" + KindMeaning(result->kind) + ")\t" +
               std::to_string(result->length) + " m\titems\t";
  // The result lives during the emission: its items are copied here.
  const char* separator = "";
  for (RouteCursorPtr cursor = result->route ? result->route->Rewind() : RouteCursorPtr(); cursor && cursor->IsValid();
       cursor->Next()) {
    event.text += separator + std::to_string(cursor->Current().link_id);
    separator = ",";
  }
  Post(std::move(event));
}

void NavServerClient::OnTraffic(const std::set<uint32_t>* jams) {
  ClientEvent event{ClientEvent::Kind::kTraffic, GetTickCount(), "traffic", {}};
  if (jams != nullptr) {
    event.text += "\t" + std::to_string(jams->size());
    for (uint32_t id : *jams) event.text += "\t" + std::to_string(id);
  }
  Post(std::move(event));
}

void NavServerClient::Drain() {
  std::deque<ClientEvent> events;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    events.swap(m_events);
  }
  for (const ClientEvent& event : events) {
    if (event.kind == ClientEvent::Kind::kPosition || event.kind == ClientEvent::Kind::kMatched) {
      const GpsData& p = event.position;
      const bool changed = !(p.matched.x == m_last_printed.matched.x && p.matched.y == m_last_printed.matched.y) ||
                           p.segment_id != m_last_printed.segment_id;
      if (m_options.positions == ClientOptions::Positions::kAll ||
          (m_options.positions == ClientOptions::Positions::kChanges && changed)) {
        m_out << Seconds(event.tick) << "\tposition\t" << Degrees(p.matched) << "\t" << p.segment_id << "\t"
              << p.direction << "\t" << (p.fix.HasPosition() ? "fix" : "no fix") << "\n";
      }
      m_last_printed = p;
      if (event.arrival) {
        m_out << Seconds(event.tick) << "\tarrived\t" << Degrees(p.matched) << "\n";
        if (m_server) m_server->StopNavigation();
        {
          std::lock_guard<std::mutex> guard(m_lock);
          m_arrival_unhandled = false;
        }
        m_posted.notify_all();
      }
    } else {
      m_out << Seconds(event.tick) << "\t" << event.text << "\n";
    }
  }
  m_out.flush();
}

std::string NavServerClient::NeedServer() const { return m_server ? std::string() : "the server is not open"; }

std::string NavServerClient::Open() {
  if (m_server) return "the server is open already";
  {
    platform::ScopedSetting libraries("program_folder", platform::Setting("program_folder", ""));
    server::ArchiveDllBinding::Load();
  }
  m_engine = CreateLevelEngine(m_options.cache_kb);
  if (!m_engine) return "out of memory";
  const RouteEnginePtr engine(m_engine);
  const auto start = std::chrono::steady_clock::now();
  m_server = m_options.no_locator ? CreateIOnboardServer(engine)
                                  : CreateIOnboardServer(engine, CreateDatasetLocation(NavServerIniPath()));
  if (!m_server) return "cannot create the server";
  m_server->advice.Connect(this, &NavServerClient::OnAdvice);
  m_server->position.Connect(this, &NavServerClient::OnPosition);
  m_server->route.Connect(this, &NavServerClient::OnRoute);
  m_server->traffic.Connect(this, &NavServerClient::OnTraffic);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  m_out << "open\t" << static_cast<int64_t>(ms) << " ms\n";
  return {};
}

std::string NavServerClient::Close() {
  if (!m_server) return {};
  ReleaseReplay();
  Disconnect(m_server->advice, this);
  Disconnect(m_server->position, this);
  Disconnect(m_server->route, this);
  Disconnect(m_server->traffic, this);
  m_destination = PositionQueryPtr();
  const auto start = std::chrono::steady_clock::now();
  m_server = Onboard::IOnboardServerPtr();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (m_engine) m_engine->Close();
  m_engine = LevelEnginePtr();
  Drain();
  m_out << "close\t" << static_cast<int64_t>(ms) << " ms\n";
  return {};
}

std::string NavServerClient::Status() {
  if (std::string error = NeedServer(); !error.empty()) return error;
  auto& server = static_cast<server::OnboardServer&>(*m_server);
  const server::MapDatasetListPtr datasets = m_server->GetDatasetList();
  m_out << "datasets\t" << (datasets ? datasets->size() : 0) << "\n";
  if (datasets) {
    for (const auto& dataset : *datasets) {
      if (dataset->IsCurrent()) m_out << "current\t" << U8(dataset->GetFolder()) << "\n";
    }
  }
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  m_out << "address database\t" << (database && database->IsOpen() ? "open" : "closed") << "\n";
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  m_out << "map\t" << (engine && engine->HasMaps() ? "open" : "closed") << "\n";
  for (const std::string& step : server.ReopenSteps()) m_out << "step\t" << step << "\n";
  return {};
}

std::string NavServerClient::Datasets() {
  if (std::string error = NeedServer(); !error.empty()) return error;
  const server::MapDatasetListPtr datasets = m_server->GetDatasetList();
  if (!datasets) return {};
  for (const auto& dataset : *datasets) {
    const auto& extent = dataset->GetExtent();
    char box[96];
    std::snprintf(box, sizeof box, "%.5f,%.5f,%.5f,%.5f", extent[0], extent[1], extent[2], extent[3]);
    m_out << "dataset\t" << U8(dataset->GetFolder()) << "\t" << box << "\t" << U8(dataset->GetDescription())
          << (dataset->IsCurrent() ? "\tcurrent" : "") << "\n";
  }
  return {};
}

std::string NavServerClient::Select(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() != 2) return "select FOLDER";
  const server::MapDatasetListPtr datasets = m_server->GetDatasetList();
  for (const auto& dataset : *datasets) {
    if (U8(dataset->GetFolder()) == words[1]) {
      m_out << "select\t" << (dataset->Select() ? "reopened" : "unchanged") << "\n";
      std::lock_guard<std::mutex> guard(m_lock);
      m_has_route_end = false;
      return {};
    }
  }
  return "no dataset " + words[1];
}

std::string NavServerClient::Options(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() < 2 || (words[1] != "fastest" && words[1] != "shortest")) {
    return "options fastest|shortest [--vehicle N]";
  }
  RouteOptions options = m_server->GetRouteOptions();
  options.route_type = words[1] == "shortest" ? 0 : 1;
  for (size_t i = 2; i < words.size(); ++i) {
    double value = 0;
    if (words[i] == "--vehicle" && i + 1 < words.size() && ParseNumber(words[i + 1], value)) {
      options.vehicle_type = static_cast<int32_t>(value);
      ++i;
    } else {
      return "unknown option " + words[i];
    }
  }
  m_server->SetRouteOptions(options);
  return {};
}

std::string NavServerClient::Guidance(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  double language = 0, miles = 0, muting = 0;
  if (words.size() != 4 || !ParseNumber(words[1], language) || !ParseNumber(words[2], miles) ||
      !ParseNumber(words[3], muting)) {
    return "guidance LANGUAGE MILES MUTING";
  }
  Onboard::GuidanceSettingsRecord record;
  record.language = static_cast<int32_t>(language);
  record.miles = static_cast<int32_t>(miles);
  record.radio_muting = static_cast<int32_t>(muting);
  m_server->SetGuidanceSettings(&record);
  return {};
}

std::string NavServerClient::Destination(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  GeoPoint point;
  if (words.size() == 3 && words[1] == "point" && ParsePoint(words[2], point)) {
    m_destination = m_server->CreateRoutePointFromValues(point, -1);
    if (!m_destination) return "no route point at " + words[2];
    m_destination_point = point;
    m_has_destination_point = true;
    m_out << "dest\t" << Degrees(point) << "\n";
    return {};
  }
  if (words.size() == 5 && words[1] == "address") {
    int32_t number = 0;
    if (!ParseHouseNumber(words[4], number)) return "dest address CITY STREET NUMBER";
    const std::vector<GeoMoleculePtr> streets = FindStreets(words[2], words[3], true);
    if (streets.empty()) return "no street " + words[3] + " in " + words[2];
    // The piece of the street that carries the number, else the street's first molecule.
    GeoMoleculePtr street = streets.front();
    bool has_number = false;
    for (const GeoMoleculePtr& candidate : streets) {
      if (candidate->HasHouseNumber(HouseNumber{static_cast<uint16_t>(number), 0})) {
        street = candidate;
        has_number = true;
        break;
      }
    }
    AddressObjectPtr address(new (std::nothrow) MoleculeAddress(street));
    if (!address) return "out of memory";
    m_destination = m_server->CreateRoutePoint(address, number);
    if (!m_destination) return "no route point at " + words[3] + " " + words[4];
    int32_t element = -1;
    GeoPoint point;
    m_has_destination_point = address->HouseNumberPosition(number, element, point);
    m_destination_point = point;
    m_out << "dest\t" << MapText(street->Name()) << " " << number << "\t" << street->Id() << "\t" << element
          << "\t" << Degrees(point) << "\t" << (has_number ? "house number" : "street") << "\n";
    return {};
  }
  return "dest point LON,LAT | dest address CITY STREET NUMBER";
}

void NavServerClient::PrintRoute(const RouteResult& result) {
  m_out << "kind\t" << RouteKindNumber(result.kind) << " (" << KindMeaning(result.kind) << ")\tlength\t"
        << result.length << " m\ttime\t" << result.duration << " s\n";
  RouteCursorPtr cursor = result.route ? result.route->Rewind() : RouteCursorPtr();
  bool has_end = false;
  GeoPoint end;
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  for (; cursor && cursor->IsValid(); cursor->Next()) {
    const RouteItem& item = cursor->Current();
    std::string name;
    if (engine) {
      if (MapObjectHandlePtr object = engine->GetObjectByKey(item.link_id)) name = U8(object->NameText());
    }
    m_out << "item\t" << item.link_id << "\t" << name << "\t" << item.length << "\n";
    if (!item.shape.empty()) {
      end = item.shape.back();
      has_end = true;
    }
  }
  if (has_end) m_out << "end\t" << Degrees(end) << "\n";
  std::lock_guard<std::mutex> guard(m_lock);
  m_route_end = end;
  m_has_route_end = has_end;
}

std::string NavServerClient::Route(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (!m_destination) return "no destination (dest point LON,LAT)";
  GpsData start;
  start.Clear();
  bool jam_notice = false;
  size_t vias = 0;
  std::string vias_file;
  for (size_t i = 1; i < words.size(); ++i) {
    GeoPoint point;
    double count = 0;
    if (words[i] == "--vias") {
      if (i + 2 >= words.size() || !ParseNumber(words[i + 1], count) || count < 1 || count > 1000 ||
          count != std::floor(count)) {
        return "route --vias N FILE (N from 1 to 1000)";
      }
      vias = static_cast<size_t>(count);
      vias_file = words[i + 2];
      i += 2;
      continue;
    }
    if (words[i] == "--from" && i + 1 < words.size() && ParsePoint(words[i + 1], point)) {
      // A vehicle standing on the nearest street: the routing module places it.
      PositionQueryPtr from = m_server->CreateRoutePointFromValues(point, -1);
      if (!from) return "no route point at " + words[i + 1];
      RouteResult probe = m_server->CalculateRouteBetween(from, m_destination, nullptr);
      Drain();
      RouteCursorPtr cursor = probe.route ? probe.route->Rewind() : RouteCursorPtr();
      if (!cursor || !cursor->IsValid() || cursor->Current().shape.size() < 2) {
        start.matched = point;
        start.fix.longitude = point.x;
        start.fix.latitude = point.y;
      } else {
        const RouteItem& item = cursor->Current();
        start.matched = item.shape[0];
        start.segment_a = item.shape[0];
        start.segment_b = item.shape[1];
        start.segment_id = item.link_id;
        start.fix.longitude = point.x;
        start.fix.latitude = point.y;
      }
      ++i;
    } else if (words[i] == "--from-gps") {
      start = GpsData();
      start.Clear();
      // The server's own matched position: the request then starts where the GPS component stands.
      if (auto* onboard = dynamic_cast<server::OnboardServer*>(m_server.Get()); onboard && onboard->Gps()) {
        onboard->Gps()->GetPosition(&start);
      }
    } else if (words[i] == "--jam-notice") {
      jam_notice = true;
    } else {
      return "route [--from LON,LAT | --from-gps] [--jam-notice] [--vias N FILE]";
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_arrived = false;
  }
  const RouteResult result = m_server->CalculateRoute(&start, m_destination, jam_notice, nullptr);
  Drain();
  PrintRoute(result);
  if (vias > 0) return WriteVias(result, vias, vias_file);
  return {};
}

std::string NavServerClient::WriteVias(const RouteResult& result, size_t count, const std::string& file) {
  std::vector<GeoPoint> shape;
  for (RouteCursorPtr cursor = result.route ? result.route->Rewind() : RouteCursorPtr(); cursor && cursor->IsValid();
       cursor->Next()) {
    for (const GeoPoint& point : cursor->Current().shape) {
      if (shape.empty() || !(shape.back() == point)) shape.push_back(point);
    }
  }
  if (shape.size() < 2) return "no route to place vias on";
  double total = 0.0;
  for (size_t i = 1; i < shape.size(); ++i) total += GreatCircleDistance(shape[i - 1], shape[i]);
  std::ofstream out(file, std::ios::trunc);
  if (!out) return "cannot write " + file;
  double walked = 0.0;
  size_t segment = 1;
  for (size_t k = 1; k <= count; ++k) {
    const double wanted = total * static_cast<double>(k) / static_cast<double>(count + 1);
    double piece = GreatCircleDistance(shape[segment - 1], shape[segment]);
    while (segment + 1 < shape.size() && walked + piece < wanted) {
      walked += piece;
      ++segment;
      piece = GreatCircleDistance(shape[segment - 1], shape[segment]);
    }
    const float share = piece > 0.0 ? static_cast<float>(std::min(1.0, (wanted - walked) / piece)) : 0.0f;
    const GeoPoint point = shape[segment - 1] + (shape[segment] - shape[segment - 1]) * share;
    out << "--via " << Degrees(point) << "\n";
  }
  out.close();
  if (!out) return "cannot write " + file;
  m_out << "vias\t" << count << "\t" << file << "\n";
  return {};
}

std::string NavServerClient::Between(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  GeoPoint from, to;
  if (words.size() != 3 || !ParsePoint(words[1], from) || !ParsePoint(words[2], to)) return "between FROM TO";
  const RouteResult result = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(from, -1),
                                                             m_server->CreateRoutePointFromValues(to, -1), nullptr);
  Drain();
  bool had_end = false;
  GeoPoint end;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    had_end = m_has_route_end;
    end = m_route_end;
  }
  PrintRoute(result);
  // The route followed stays the previous one.
  std::lock_guard<std::mutex> guard(m_lock);
  m_has_route_end = had_end;
  m_route_end = end;
  return {};
}

std::string NavServerClient::MultiLeg(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() < 3) return "multileg P1 P2 [P...]";
  std::vector<PositionQueryPtr> points;
  for (size_t i = 1; i < words.size(); ++i) {
    GeoPoint point;
    if (!ParsePoint(words[i], point)) return "not a point: " + words[i];
    points.push_back(m_server->CreateRoutePointFromValues(point, -1));
  }
  const std::vector<RouteResult> legs = m_server->CalculateMultiLeg(points, nullptr);
  Drain();
  for (const RouteResult& leg : legs) {
    m_out << "leg\t" << RouteKindNumber(leg.kind) << " (" << KindMeaning(leg.kind) << ")\t" << leg.length << " m\n";
  }
  return {};
}

std::string NavServerClient::Block(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  double metres = 0;
  if (words.size() < 2 || !ParseNumber(words[1], metres) || metres < 0 || metres > 1e7 ||
      (words.size() == 3 && words[2] != "--recalculate") || words.size() > 3) {
    return "block METRES [--recalculate]";
  }
  const std::vector<int32_t> block =
      m_server->RecalculateRoute(static_cast<int32_t>(metres), nullptr, words.size() == 3);
  Drain();
  m_out << "block\t" << block.size();
  for (int32_t reference : block) m_out << "\t" << static_cast<uint32_t>(reference);
  m_out << "\n";
  return {};
}

std::string NavServerClient::Advice() {
  if (std::string error = NeedServer(); !error.empty()) return error;
  const guidance::AdvicePtr advice = m_server->GetAdvice();
  m_out << "advice\t" << (!advice ? "empty" : advice->HasContent() ? "content" : "no content");
  if (advice) {
    if (guidance::SpokenAdvicePtr spoken = advice->CreateSpokenAdvice()) m_out << "\t" << U8(spoken->GetText());
  }
  m_out << "\n";
  return {};
}

std::string NavServerClient::GpsFile(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  double rate = 1;
  if (words.size() != 2 && !(words.size() == 4 && words[2] == "--rate" && ParseNumber(words[3], rate))) {
    return "gps-file FILE [--rate N]";
  }
  SentenceGpsReceiverPtr receiver = m_server->UseAlternativeGpsReceiver();
  if (!receiver) return "no sentence receiver";
  if (receiver != m_replay) {
    ReleaseReplay();
    receiver->record.Connect(this, &NavServerClient::OnReplayFix);
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_replay = receiver;
    m_replay_rate = static_cast<float>(rate);
    m_replay_released = false;
  }
  // Wide absolute paths name files under the device root; a path relative to the working folder names the host file.
  std::error_code code;
  std::filesystem::path file = std::filesystem::relative(std::filesystem::absolute(words[1]),
                                                         std::filesystem::current_path(code), code);
  if (code || file.empty()) file = words[1];
  if (!receiver->OpenFile(platform::Utf8ToUtf16(file.string()))) {
    return "cannot open " + words[1];
  }
  // Opening a file sets the receiver's own replay rate, so the requested one goes after it (on the fake clock only
  // from the replay's thread, see OnReplayFix).
  if (!m_options.fake_clock) receiver->SetReplayRate(static_cast<float>(rate));
  return {};
}

void NavServerClient::ReleaseReplay() {
  SentenceGpsReceiverPtr replay;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_replay_released = true;
    replay = std::move(m_replay);
    m_replay = SentenceGpsReceiverPtr();
  }
  m_posted.notify_all();
  if (replay) Disconnect(replay->record, this);
}

std::string NavServerClient::GpsDrop() {
  if (std::string error = NeedServer(); !error.empty()) return error;
  ReleaseReplay();
  m_server->DropAlternativeGpsReceiver();
  return {};
}

std::string NavServerClient::GpsSerial(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  double baud = 0;
  if (words.size() != 2 && !(words.size() == 4 && words[2] == "--baud" && ParseNumber(words[3], baud) && baud >= 50 &&
                             baud <= 4000000 && baud == std::floor(baud))) {
    return "gps-serial DEVICE [--baud N]";
  }
  // The receiver's port 1 is the host's device; the port is opened again once a second until it answers.
  m_serial_port.emplace("com.1", std::filesystem::absolute(words[1]).string());
  if (baud > 0) {
    // The rate goes where a settings page puts it: the receiver's device section of its settings file.
    constexpr const char16_t* kSettings = u"spgps.ini";
    std::u16string type, device;
    IniReadString(type, u"Default GPS", u"GPS", kSettings, u"NMEA");
    IniReadString(device, type, u"Device", kSettings, u"SerialPort");
    if (IniWriteInt(device, u"Baud Rate", static_cast<int>(baud), kSettings) == 0) return "cannot write spgps.ini";
  }
  // Back from a replay to the serial receiver, which starts afresh.
  ReleaseReplay();
  m_server->DropAlternativeGpsReceiver();
  return {};
}

std::string NavServerClient::DemoDrive(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() != 2) return "demo-drive FILE";
  auto* onboard = dynamic_cast<server::OnboardServer*>(m_server.Get());
  RouteCursorPtr route = onboard != nullptr && onboard->Route() ? onboard->Route()->GetRoute() : RouteCursorPtr();
  if (!route) return "no route";
  GpsDemoWriter writer(route.Get(), platform::Utf8ToUtf16(words[1]));
  if (writer.WriteGpsDemoFile() != 0) return "cannot write the demonstration file " + words[1];
  m_out << "demo-drive\t" << writer.Samples().size() << " seconds\t" << words[1] << "\n";
  return {};
}

std::string NavServerClient::Position() {
  if (std::string error = NeedServer(); !error.empty()) return error;
  GpsData position;
  position.Clear();
  if (auto* onboard = dynamic_cast<server::OnboardServer*>(m_server.Get()); onboard && onboard->Gps()) {
    onboard->Gps()->GetPosition(&position);
  }
  m_out << "position\t" << Degrees(position.matched) << "\t" << position.segment_id << "\t" << position.direction
        << "\n";
  return {};
}

std::string NavServerClient::Wait(const std::vector<std::string>& words) {
  double seconds = 0;
  if (words.size() != 2 || !ParseNumber(words[1], seconds) || seconds < 0 || seconds > 86400) return "wait SECONDS";
  platform::FakeClock* clock = m_options.fake_clock.get();
  if (clock == nullptr) {
    WaitUntil([] { return false; }, seconds);
    return {};
  }
  // Clock time: a running replay moves the clock fix by fix; without one the wait itself moves it.
  const auto ms = static_cast<uint64_t>(seconds * 1000.0);
  const uint64_t until = clock->MonotonicMs() + ms;
  bool replaying = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    replaying = m_replay && !m_replay_released;
  }
  if (!replaying) {
    clock->SetAutoAdvance(true);
    Sleep(static_cast<DWORD>(ms));
    clock->SetAutoAdvance(false);
  }
  WaitUntil([clock, until] { return clock->MonotonicMs() >= until; }, 86400);
  return {};
}

bool NavServerClient::WaitUntil(const std::function<bool()>& done, double seconds) {
  platform::FakeClock* clock = m_options.fake_clock.get();
  if (clock != nullptr) {
    clock->SetAutoAdvance(true);
    clock->Advance(0);  // wakes the timed waits that started while time stood still
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiting_for = done;
  }
  m_posted.notify_all();
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  bool reached = false;
  for (;;) {
    Drain();
    std::unique_lock<std::mutex> lock(m_lock);
    // A fix's events end with its position: once that is posted the held replay stands still, and every event of
    // the fix is printed before the next command runs.
    const bool replaying = clock != nullptr && m_replay && !m_replay_released;
    if (done() && (!replaying || m_events_since_position == 0)) {
      reached = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    m_posted.wait_until(lock, std::min(until, now + std::chrono::milliseconds(100)));
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiting_for = nullptr;
  }
  if (clock != nullptr) clock->SetAutoAdvance(false);
  Drain();
  return reached;
}

std::string NavServerClient::WaitFor(const std::vector<std::string>& words) {
  static const std::map<std::string, ClientEvent::Kind> kKinds = {
      {"position", ClientEvent::Kind::kPosition}, {"matched", ClientEvent::Kind::kMatched},
      {"advice", ClientEvent::Kind::kAdvice},     {"route", ClientEvent::Kind::kRoute},
      {"traffic", ClientEvent::Kind::kTraffic}};
  if (words.size() < 2) return "wait-for position|matched|advice|route|traffic|arrived [COUNT] [--timeout SECONDS]";
  double count = 1, timeout = 60;
  size_t i = 2;
  if (i < words.size() && words[i] != "--timeout") {
    if (!ParseNumber(words[i], count) || count < 1) return "not a count: " + words[i];
    ++i;
  }
  if (i + 1 < words.size() && words[i] == "--timeout") {
    if (!ParseNumber(words[i + 1], timeout) || timeout < 0) return "not a time-out: " + words[i + 1];
    i += 2;
  }
  if (i != words.size()) return "unexpected " + words[i];
  if (words[1] == "arrived") {
    if (!WaitUntil([this] { return m_arrived; }, timeout)) return "no arrived within the time-out";
    return {};
  }
  const auto kind = kKinds.find(words[1]);
  if (kind == kKinds.end()) return "unknown event " + words[1];
  const size_t target = Count(kind->second) + static_cast<size_t>(count);
  if (!WaitUntil([this, kind = kind->second, target] { return m_counts[kind] >= target; }, timeout)) {
    return "no " + words[1] + " within the time-out";
  }
  return {};
}

std::string NavServerClient::Traffic(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return "traffic on|off";
  m_server->UseTrafficMessages(words[1] == "on");
  return {};
}

std::string NavServerClient::TmcFile(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() != 2) return "tmc-file FILE";
  traffic::TmcReceiverPtr receiver = m_server->GetTmcReceiver();
  if (!receiver) return "no traffic receiver";
  const std::u16string path = platform::Utf8ToUtf16(std::filesystem::absolute(words[1]).string());
  if (!receiver->OpenFile(path.c_str())) return "cannot open " + words[1];
  return {};
}

std::string NavServerClient::Objects(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  DegreeRect rect;
  int32_t low = -1, high = -1;
  if (words.size() < 2 || std::sscanf(words[1].c_str(), "%f,%f,%f,%f", &rect.x1, &rect.y1, &rect.x2, &rect.y2) != 4) {
    return "objects X1,Y1,X2,Y2 [--types LOW-HIGH]";
  }
  if (words.size() == 4 && words[2] == "--types") {
    if (std::sscanf(words[3].c_str(), "%d-%d", &low, &high) != 2 || low > high) return "--types LOW-HIGH";
    ++high;  // both ends included: the engine's range is half-open
  } else if (words.size() != 2) {
    return "objects X1,Y1,X2,Y2 [--types LOW-HIGH]";
  }
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return "no engine";
  ObjectQuerySource& source = *engine;
  size_t count = 0;
  for (ResultSetIteratorPtr it = source.QueryObjects(rect, low, high); it && it->IsValid(); it->Next()) {
    const DegreeRect box = it->BoundsDegrees();
    char text[160];
    std::snprintf(text, sizeof text, "%u\t%u\t%.6f,%.6f,%.6f,%.6f", it->CurrentId(), it->TypeCode(), box.x1, box.y1,
                  box.x2, box.y2);
    const MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(it->CurrentId()));
    m_out << "object\t" << text << "\t" << (object ? U8(object->NameText()) : std::string()) << "\n";
    ++count;
  }
  m_out << "objects\t" << count << "\n";
  return {};
}

std::string NavServerClient::Object(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  double id = 0;
  if (words.size() != 2 || !ParseNumber(words[1], id) || id < 0 || id > 2147483647.0) return "object ID";
  const RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  MapObjectHandlePtr object = engine ? engine->GetObjectByKey(static_cast<int32_t>(id)) : MapObjectHandlePtr();
  if (!object) return "no object " + words[1];
  std::vector<std::pair<float, float>> points;
  object->ShapePoints(points);
  m_out << "object\t" << words[1] << "\t" << U8(object->NameText()) << "\t" << points.size() << " points\n";
  return {};
}

std::vector<GeoMoleculePtr> NavServerClient::FindStreets(const std::string& city, const std::string& prefix,
                                                         bool exact) {
  std::vector<GeoMoleculePtr> streets;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  if (!database) return streets;
  const std::string town = platform::Cp1252UpperString(ToMapText(city));
  const std::string wanted = platform::Cp1252UpperString(ToMapText(prefix));
  std::set<int32_t> areas;
  const CityIteratorPtr cities = database->FindCities(ToMapText(city), 0);
  for (auto* it = dynamic_cast<CitySearchIterator*>(cities.Get()); it != nullptr && it->IsValid(); it->Next()) {
    const CityRecordPtr record = it->Current();
    if (record && platform::Cp1252UpperString(record->Name()) == town) areas.insert(record->AreaId());
  }
  std::set<uint32_t> seen;
  for (const int32_t area : areas) {
    for (ResultSetPtr set = database->QueryInArea(area, ToEngineText(ToMapText(prefix))); set && set->IsValid();
         set->Next()) {
      const GeoMoleculePtr street = set->Current();
      if (!street || street->TypeCode() < kFirstStreetType || street->TypeCode() > kLastStreetType) continue;
      const std::string name = platform::Cp1252UpperString(street->Name());
      if (exact ? name != wanted : name.compare(0, wanted.size(), wanted) != 0) continue;
      if (seen.insert(street->Id()).second) streets.push_back(street);
    }
  }
  return streets;
}

namespace {

// "--country N" after the prefix; 0 without it.
bool CountryOption(const std::vector<std::string>& words, int32_t& country) {
  country = 0;
  if (words.size() == 2) return true;
  double value = 0;
  if (words.size() != 4 || words[2] != "--country" || !ParseNumber(words[3], value) || value < 0 || value > 0xFFFF) {
    return false;
  }
  country = static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::string NavServerClient::Cities(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  int32_t country = 0;
  if (words.size() < 2 || !CountryOption(words, country)) return "cities PREFIX [--country N]";
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  const CityIteratorPtr cities = database ? database->FindCities(ToMapText(words[1]), country) : CityIteratorPtr();
  size_t count = 0;
  for (auto* it = dynamic_cast<CitySearchIterator*>(cities.Get()); it != nullptr && it->IsValid(); it->Next()) {
    const CityRecordPtr city = it->Current();
    if (!city) continue;
    m_out << "city\t" << MapText(city->Name()) << "\t" << city->AreaId() << "\t" << city->CountryCode() << "\t"
          << MapText(std::string(city->PostalCodeText(), strnlen(city->PostalCodeText(), 16))) << "\n";
    ++count;
  }
  m_out << "cities\t" << count << "\n";
  return {};
}

std::string NavServerClient::Postal(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  int32_t country = 0;
  if (words.size() < 2 || !CountryOption(words, country)) return "postal PREFIX [--country N]";
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  const NameIteratorPtr codes = database ? database->FindNames(ToMapText(words[1]), country) : NameIteratorPtr();
  size_t count = 0;
  for (auto* it = dynamic_cast<PostalCodeIterator*>(codes.Get()); it != nullptr && it->IsValid(); it->Next()) {
    const PostalCodeRecordPtr code = it->Current();
    if (!code) continue;
    float bounds[4];
    code->GetBounds(bounds);
    char box[96];
    std::snprintf(box, sizeof box, "%.5f,%.5f,%.5f,%.5f", bounds[0], bounds[1], bounds[2], bounds[3]);
    m_out << "postal\t" << MapText(code->Text()) << "\t" << box << "\n";
    ++count;
  }
  m_out << "postal codes\t" << count << "\n";
  return {};
}

std::string NavServerClient::Streets(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  if (words.size() != 3) return "streets CITY PREFIX";
  const std::vector<GeoMoleculePtr> streets = FindStreets(words[1], words[2], false);
  for (const GeoMoleculePtr& street : streets) {
    m_out << "street\t" << street->Id() << "\t" << MapText(street->Name()) << "\t"
          << MapText(street->PostalCode().Text()) << "\t" << street->TypeCode() << "\n";
  }
  m_out << "streets\t" << streets.size() << "\n";
  return {};
}

std::string NavServerClient::Address(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  int32_t number = 0;
  if ((words.size() != 3 && words.size() != 4) || (words.size() == 4 && !ParseHouseNumber(words[3], number))) {
    return "address CITY STREET [NUMBER]";
  }
  const auto started = std::chrono::steady_clock::now();
  const std::vector<GeoMoleculePtr> streets = FindStreets(words[1], words[2], true);
  if (streets.empty()) return "no street " + words[2] + " in " + words[1];
  for (const GeoMoleculePtr& street : streets) {
    m_out << "street\t" << street->Id() << "\t" << MapText(street->Name()) << "\t"
          << MapText(street->PostalCode().Text()) << "\t" << street->TypeCode() << " " << MapText(street->TypeText())
          << "\n";
    m_out << "elements";
    for (const uint32_t element : street->MemberIds()) m_out << "\t" << element;
    m_out << "\n";
    const HouseNumber house{static_cast<uint16_t>(number), 0};
    const MoleculePosition at = street->LocateHouseNumber(house);
    m_out << "HasHouseNumber\t" << (number > 0 && street->HasHouseNumber(house) ? 1 : 0) << "\n";
    m_out << "PositionOfHouseNumber\t" << at.cookie << "\t" << Degrees(GeoPoint{at.x, at.y}) << "\n";
  }
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  m_out << "lookup\t" << took.count() / 1000.0 << " ms\n";
  return {};
}

std::string NavServerClient::Area(const std::vector<std::string>& words) {
  if (std::string error = NeedServer(); !error.empty()) return error;
  double id = 0;
  if (words.size() != 2 || !ParseNumber(words[1], id) || id < -1 || id > 2147483647.0 || id != std::floor(id)) {
    return "area ID";
  }
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  if (!database) return "no address database";
  const auto area = static_cast<int32_t>(id);
  m_out << "area\t" << area << "\t" << U8(database->GetAreaName(area));
  for (int32_t level = 2; level <= 3; ++level) m_out << "\t" << database->LookupValue(area, level);
  m_out << "\n";
  return {};
}

std::string NavServerClient::Types() {
  if (std::string error = NeedServer(); !error.empty()) return error;
  const Onboard::AddressDatabasePtr database = m_server->GetDatasets();
  const TypeIteratorPtr types = database ? database->EnumerateTypes() : TypeIteratorPtr();
  size_t count = 0;
  for (auto* it = dynamic_cast<TableTypeIterator*>(types.Get()); it != nullptr && it->IsValid(); it->Next()) {
    const int32_t type = it->Current();
    m_out << "type\t" << type << "\t" << U8(database->GetTypeText(type)) << "\n";
    ++count;
  }
  m_out << "types\t" << count << "\n";
  return {};
}

std::string NavServerClient::Run(const std::string& line) {
  const std::vector<std::string> words = Split(line);
  if (words.empty()) return {};
  const std::string& command = words[0];
  std::string error;
  if (command == "open") {
    error = Open();
  } else if (command == "close") {
    error = Close();
  } else if (command == "status") {
    error = Status();
  } else if (command == "language") {
    error = NeedServer();
    if (error.empty()) m_out << "language\t" << m_server->GetLanguage() << "\n";
  } else if (command == "datasets") {
    error = Datasets();
  } else if (command == "select") {
    error = Select(words);
  } else if (command == "options") {
    error = Options(words);
  } else if (command == "guidance") {
    error = Guidance(words);
  } else if (command == "dest") {
    error = Destination(words);
  } else if (command == "route") {
    error = Route(words);
  } else if (command == "between") {
    error = Between(words);
  } else if (command == "multileg") {
    error = MultiLeg(words);
  } else if (command == "block") {
    error = Block(words);
  } else if (command == "stop") {
    error = NeedServer();
    if (error.empty()) m_server->StopNavigation();
  } else if (command == "advice") {
    error = Advice();
  } else if (command == "gps-file") {
    error = GpsFile(words);
  } else if (command == "gps-serial") {
    error = GpsSerial(words);
  } else if (command == "demo-drive") {
    error = DemoDrive(words);
  } else if (command == "gps-drop") {
    error = GpsDrop();
  } else if (command == "position") {
    error = Position();
  } else if (command == "wait") {
    error = Wait(words);
  } else if (command == "wait-for") {
    error = WaitFor(words);
  } else if (command == "traffic") {
    error = Traffic(words);
  } else if (command == "tmc-file") {
    error = TmcFile(words);
  } else if (command == "objects") {
    error = Objects(words);
  } else if (command == "object") {
    error = Object(words);
  } else if (command == "cities") {
    error = Cities(words);
  } else if (command == "postal") {
    error = Postal(words);
  } else if (command == "streets") {
    error = Streets(words);
  } else if (command == "address") {
    error = Address(words);
  } else if (command == "area") {
    error = Area(words);
  } else if (command == "types") {
    error = Types();
  } else {
    error = "unknown command";
  }
  Drain();
  return error;
}

}  // namespace navserver
