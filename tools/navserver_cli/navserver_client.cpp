// The client's own part: the server's opening and closing, the receivers and the event queue the main thread
// prints from, the replay gate that holds a replayed drive in step with the position chain on the fake clock, and
// the waits. The commands live in route_commands.cpp and address_commands.cpp.
#include "tools/navserver_cli/navserver_client.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/systime.h"
#include "tools/navserver_cli/client_words.h"

namespace navserver {

namespace {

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
  // Compared exactly, without tolerance: the gate must match a fix with the very same fix coming
  // back in a position, and two fixes at one place still differ by time or tick.
  return a.tick == b.tick && a.utc_time == b.utc_time && a.longitude == b.longitude && a.latitude == b.latitude &&
         a.position_flag == b.position_flag;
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
  // Close comes first, while the links, the serial port and the two folder settings still stand;
  // the settings then go in the reverse order of the constructor.
  Close();
  m_links.Clear();
  m_serial_port.reset();
  m_program_folder.reset();
  m_device_root.reset();
}

// Splits at blanks outside quotes. The flag any marks that a word has begun, even an empty one, so
// "" gives an empty word while a run of blanks gives none. Quotes may open inside a word: ab"c d"
// is the single word abc d. An unquoted # ends the line even in the middle of a word, and a quote
// left open runs to the line's end.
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

// Receivers call this on the thread that emits the signal; the main thread prints the event later
// in Drain. The count and the queue change under one lock, so a wait that sees the count finds the
// event queued or already taken by Drain. Raising m_events_since_position tells WaitUntil that a
// fix is still being worked on.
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

// Turns the advice into text at once, on the emitting thread, so that nothing of the advice object
// is kept for the main thread; the tick is that of the arrival, not of the printing. A null advice
// still counts as an event, with the bare word.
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
  // A position counts under one kind only: with a segment id it is kMatched, with -1 it is
  // kPosition. A wait for "position" is therefore not met by matched ones.
  ClientEvent event{matched ? ClientEvent::Kind::kMatched : ClientEvent::Kind::kPosition, GetTickCount(), {},
                    *position};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Arrival is decided here, with the position, so a replay on the fake clock stops at the arriving fix.
    if (matched && m_has_route_end && !m_arrived &&
        GreatCircleDistance(position->matched, m_route_end) <= kArrivalMetres) {
      // m_arrived keeps further fixes near the end from arriving again. m_arrival_unhandled closes
      // the replay gate until Drain has printed the arrival and stopped the navigation.
      m_arrived = true;
      m_arrival_unhandled = true;
      event.arrival = true;
    }
    // The server hands a position on once its whole chain has run for that fix.
    m_last_position_fix = position->fix;
    if (m_fix_pending && SameFix(position->fix, m_pending_fix)) m_fix_pending = false;
    // The position closes its fix, so the counter goes to zero here; this is why the event is
    // queued by hand and not through Post, which would raise the counter again.
    m_events_since_position = 0;
    ++m_counts[event.kind];
    m_events.push_back(std::move(event));
  }
  m_posted.notify_all();
}

// Holds the replaying thread inside its own signal until the fix has gone through the whole chain
// and the main thread is in a wait that still wants more. On the real clock it only sets the rate
// and returns.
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

// Call with m_lock held. The condition given to WaitUntil is run here under that lock too, on the
// replay's thread, so it has to read m_arrived or m_counts directly: Arrived() and Count() take
// the same non-recursive mutex and would deadlock. Between commands m_waiting_for is empty and the
// replay stands.
bool NavServerClient::ReplayMayGoLocked() const {
  return !m_arrival_unhandled && m_waiting_for && !m_waiting_for();
}

void NavServerClient::OnRoute(const RouteResult* result) {
  ClientEvent event{ClientEvent::Kind::kRoute, GetTickCount(), {}, {}};
  event.text = "route\t" + std::to_string(RouteKindNumber(result->kind)) + " (" + KindMeaning(result->kind) + ")\t" +
               std::to_string(result->length) + " m\titems\t";
  // The result lives during the emission: its items are copied here.
  const char* separator = "";
  // A result without a route gives a null cursor and an empty item list. The separator is empty
  // for the first item only, so links 12, 15 and 18 become 12,15,18.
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
    // The queue is swapped out and printed without the lock: receivers can go on posting, and
    // StopNavigation below may raise signals whose receivers need m_lock. What arrives meanwhile
    // waits for the next Drain.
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
        // The navigation is stopped before the flag is cleared, since clearing it can let a held
        // replay send its next fix. When Close drains, the server is already gone and only the
        // flag is left to clear.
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

CommandError NavServerClient::NeedServer() const {
  return m_server ? CommandError() : CommandError("the server is not open");
}

CommandError NavServerClient::Open() {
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
  WarnOfNoDatasets();
  return {};
}

void NavServerClient::WarnOfNoDatasets() {
  const server::MapDatasetListPtr datasets = m_server->GetDatasetList();
  // No warning is given when the locator was switched off. Otherwise it goes to stderr, which
  // keeps the client's own output the same with and without it.
  if (m_options.no_locator || (datasets && !datasets->empty())) return;
  // The server opens without datasets as the handheld does; the user reads why the list will be empty.
  const std::u16string ini = NavServerIniPath();
  std::u16string folder;
  IniReadString(folder, u"Vantok", u"DB", ini, u"");
  std::u16string version;
  IniReadString(version, u"Properties", u"DBVersion", ini, u"v4.0");
  const std::string reason =
      folder.empty() ? U8(ini) + " names no dataset folder ([Vantok] DB)"
                     : "no folder below " + U8(folder) + " holds kwa, db and maps with the version " + U8(version) +
                           " that " + U8(ini) + " asks for";
  std::fprintf(stderr, "navserver-cli: warning: no datasets: %s\n", reason.c_str());
}

// Does nothing without a server, so main, a script and the destructor may all call it. The replay
// is released first, as its thread may be held in OnReplayFix; then the receivers are cut, the
// destination and the server let go, and the engine closed after them. The final Drain prints what
// was posted before the cut.
CommandError NavServerClient::Close() {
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

CommandError NavServerClient::Status() {
  if (CommandError error = NeedServer(); error.Failed()) return error;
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
  for (const std::string& step : m_server->ReopenSteps()) m_out << "step\t" << step << "\n";
  return {};
}

CommandError NavServerClient::Datasets() {
  if (CommandError error = NeedServer(); error.Failed()) return error;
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

CommandError NavServerClient::Select(const std::vector<std::string>& words) {
  if (words.size() != 2) return CommandError::Usage("select FOLDER");
  if (CommandError error = NeedServer(); error.Failed()) return error;
  const server::MapDatasetListPtr datasets = m_server->GetDatasetList();
  for (const auto& dataset : *datasets) {
    if (U8(dataset->GetFolder()) == words[1]) {
      m_out << "select\t" << (dataset->Select() ? "reopened" : "unchanged") << "\n";
      std::lock_guard<std::mutex> guard(m_lock);
      // Cleared whether the dataset was reopened or not: OnPosition tests it under the same lock,
      // and no position can then arrive at the earlier route's end.
      m_has_route_end = false;
      return {};
    }
  }
  return "no dataset " + words[1];
}

// The flag and the wake-up have to come before Disconnect, which waits for the emission lock: a
// thread held in OnReplayFix is inside that emission and would never end it. m_lock is given up
// first as well, because that thread needs it to leave its wait.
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

CommandError NavServerClient::Wait(const std::vector<std::string>& words) {
  double seconds = 0;
  if (words.size() != 2 || !ParseNumber(words[1], seconds) || seconds < 0 || seconds > 86400) {
    return CommandError::Usage("wait SECONDS");
  }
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
  // With 1.5 seconds, ms is 1500 and until lies 1500 ms ahead. Without a replay, Sleep moves the
  // clock there by auto-advance, and the WaitUntil after it finds its condition met and only
  // drains. With a replay, the fixes move the clock and 86400 real seconds are the limit.
  if (!replaying) {
    clock->SetAutoAdvance(true);
    Sleep(static_cast<DWORD>(ms));
    clock->SetAutoAdvance(false);
  }
  WaitUntil([clock, until] { return clock->MonotonicMs() >= until; }, 86400);
  return {};
}

// Drains the queue while waiting for done(), which is called with m_lock held. The limit is in
// real seconds even on a fake clock, and false means that it passed before the condition was met.
bool NavServerClient::WaitUntil(const std::function<bool()>& done, double seconds) {
  platform::FakeClock* clock = m_options.fake_clock.get();
  if (clock != nullptr) {
    clock->SetAutoAdvance(true);
    clock->Advance(0);  // wakes the timed waits that started while time stood still
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Publishing the condition is what opens the replay gate: a held OnReplayFix wakes, finds it
    // unmet and lets the next fix go.
    m_waiting_for = done;
  }
  m_posted.notify_all();
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  bool reached = false;
  for (;;) {
    // Has to run in each round and without the lock: Drain clears m_arrival_unhandled, and a
    // replay held by an arrival would otherwise stay held.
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
    // The slice of 100 ms matters for conditions on the clock, as in Wait: the clock can move on
    // without anything notifying m_posted.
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

CommandError NavServerClient::WaitFor(const std::vector<std::string>& words) {
  static const std::map<std::string, ClientEvent::Kind> kKinds = {
      {"position", ClientEvent::Kind::kPosition}, {"matched", ClientEvent::Kind::kMatched},
      {"advice", ClientEvent::Kind::kAdvice},     {"route", ClientEvent::Kind::kRoute},
      {"traffic", ClientEvent::Kind::kTraffic}};
  if (words.size() < 2) {
    return CommandError::Usage("wait-for position|matched|advice|route|traffic|arrived [COUNT] [--timeout SECONDS]");
  }
  double count = 1, timeout = 60;
  // i walks over the optional parts, and whatever is left is an error. In "wait-for matched 3
  // --timeout 10" the count moves it from 2 to 3 and the time-out to 5, the number of words; a
  // --timeout without a value leaves it behind and is reported as unexpected.
  size_t i = 2;
  if (i < words.size() && words[i] != "--timeout") {
    if (!ParseNumberIn(words[i], 1, 1000000, count) || count != std::floor(count)) {
      return CommandError::Usage("COUNT takes 1 to 1000000, not '" + words[i] + "'");
    }
    ++i;
  }
  if (i + 1 < words.size() && words[i] == "--timeout") {
    if (!ParseNumberIn(words[i + 1], 0, 86400, timeout)) {
      return CommandError::Usage("--timeout takes 0 to 86400 seconds, not '" + words[i + 1] + "'");
    }
    i += 2;
  }
  if (i != words.size()) return CommandError::Usage("unexpected " + words[i]);
  if (words[1] == "arrived") {
    if (!WaitUntil([this] { return m_arrived; }, timeout)) return "no arrived within the time-out";
    return {};
  }
  const auto kind = kKinds.find(words[1]);
  if (kind == kKinds.end()) return CommandError::Usage("unknown event " + words[1]);
  // The target is counted from now: with 7 advices so far and a COUNT of 2 it is 9. Events that
  // came before this command do not help, even when they have just been printed.
  const size_t target = Count(kind->second) + static_cast<size_t>(count);
  if (!WaitUntil([this, kind = kind->second, target] { return m_counts[kind] >= target; }, timeout)) {
    return "no " + words[1] + " within the time-out";
  }
  return {};
}

CommandError NavServerClient::Run(const std::string& line) {
  const std::vector<std::string> words = Split(line);
  if (words.empty()) return {};
  const std::string& command = words[0];
  CommandError error;
  if (command == "open") {
    error = Open();
  } else if (command == "close") {
    error = Close();
  } else if (command == "status") {
    error = Status();
  } else if (command == "language") {
    error = NeedServer();
    if (!error.Failed()) m_out << "language\t" << m_server->GetLanguage() << "\n";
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
    if (!error.Failed()) m_server->StopNavigation();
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
    error = CommandError::Usage("unknown command");
  }
  // Runs after a failed command too, so events already posted are printed before the next one
  // starts.
  Drain();
  return error;
}

}  // namespace navserver
