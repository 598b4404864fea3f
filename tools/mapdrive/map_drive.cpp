// One mapdrive run: its options checked, the device's server and view made, the drive played fix by fix.
#include "tools/mapdrive/map_drive.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/window_base.h"
#include "handheld/app/app.h"
#include "handheld/app/main_window.h"
#include "handheld/app/program_options.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/guidance/speech_output.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/motion_feedback.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/host/host.h"
#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/codepage.h"
#include "platform/user/user.h"
#include "tools/common/command_line.h"
#include "tools/common/lon_lat.h"
#include "tools/navserver_cli/navserver_client.h"
#include "tools/mapdrive/drive_monitor.h"
#include "tools/mapdrive/log_text.h"

namespace mapdrive {
namespace {

// Returned when a fix misses its real-time limit. As it is not 0, the end of Run leaves out the
// "ended" line, so the log tells a stall from a drive played to its end.
constexpr int kExitWatchdog = 3;
constexpr uint64_t kStartMs = 1000000;
// Clock time per fix. The first cycle moves in quarters of it (250 ms) and the closing speech in
// tenths (100 ms), so a change here shifts all three paces.
constexpr uint32_t kFixIntervalMs = 1000;

// A host file as the handheld's wide file functions reach it: relative to the working folder, since a wide path
// with a leading separator starts at the device root.
std::u16string HostFileForDevice(const std::string& file) {
  // For example /data/a.txt seen from /work becomes ./../data/a.txt. When no relative path can be
  // formed, the name goes on as it was given, and an absolute one then keeps its leading
  // separator.
  std::error_code code;
  std::filesystem::path relative = std::filesystem::relative(std::filesystem::absolute(file, code),
                                                             std::filesystem::current_path(code), code);
  if (code || relative.empty()) relative = file;
  std::string text = relative.string();
  if (relative.is_relative()) text = "./" + text;
  return platform::Utf8ToUtf16(text);
}

// The drive file's sentences and cycles: a cycle starts at each sentence of the first sentence's type.
struct DriveShape {
  size_t sentences = 0;
  size_t cycles = 0;
};

// Run waits for one fix per cycle counted here, so a count above what the replay delivers ends in
// the watchdog. GGA, RMC, GGA, RMC gives 4 sentences and 2 cycles. Only a file that can't be
// opened gives nullopt; one without sentences gives zeros, which Run refuses separately.
std::optional<DriveShape> ReadDriveShape(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  DriveShape shape;
  std::string first_type;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 7 || line[0] != '$') continue;
    // Skips the '$' and the two talker letters, so $GPGGA and $GNGGA both count as GGA. The length
    // test above guarantees the three letters are there.
    const std::string type = line.substr(3, 3);
    ++shape.sentences;
    if (first_type.empty()) first_type = type;
    if (type == first_type) ++shape.cycles;
  }
  return shape;
}

struct ScriptLine {
  double at = 0;
  std::string command;
};

}  // namespace

// Windows go first, since they were built on the client's server and engine, then the speech and
// the street data, then the client. The host stops only after that, and the clock is taken away
// last because the host runs on it. A run refused before the host started skips that final part.
// Run may have closed the speech already, so Close can come a second time here.
MapDrive::~MapDrive() {
  m_page.reset();
  m_map_only.reset();
  m_plain_window.reset();
  if (m_speech) m_speech->Close();
  m_speech = guidance::SpeechOutputPtr();
  SetSpeechOutputInstance(guidance::SpeechOutputPtr());
  m_streets = RouteEnginePtr();
  m_client.reset();
  if (m_host_started) {
    platform::StopHost();
    platform::SetClock(nullptr);
  }
}

// Moves two sources into the log: the debug lines written since m_debug_mark, and the page
// controller's calls from index m_calls_logged on. Both marks advance, so an entry is not logged
// twice; the index relies on the controller's list only growing.
void MapDrive::LogPending() {
  for (const std::string& line : platform::DebugLogSince(m_debug_mark)) {
    if (line.rfind("speak: ", 0) == 0 || line.rfind("speech: ", 0) == 0 || line.rfind("junction picture: ", 0) == 0) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // The separator is sure to be found, since the three accepted prefixes contain it. "speak:
      // turn left" becomes the kind "speak", a tab and "turn left".
      const size_t colon = text.find(": ");
      std::string entry = text.substr(0, colon) + "\t" + text.substr(colon + 2);
      // A junction picture also tells whether its link is a motorway.
      if (line.rfind("junction picture: ", 0) == 0 && m_streets) {
        // atoll stops at the first character that is no digit, so text after the link number does
        // not disturb it.
        const long long link = std::atoll(text.c_str() + colon + 2);
        entry += "\thighway " + std::string(IsHighwayLink(m_streets.Get(), static_cast<int32_t>(link)) ? "1" : "0");
      }
      Log(entry);
    }
  }
  m_debug_mark = platform::DebugLogWritten();
  const std::vector<std::string> calls = m_controller.Calls();
  for (; m_calls_logged < calls.size(); ++m_calls_logged) Log("call\t" + calls[m_calls_logged]);
}

// After each UI step: the map window's state, the redraws the fix posted before the UI thread ran, and the speed
// text the map shows.
void MapDrive::LogMapState(int32_t posted) {
  // Navigation mode has the page's map, map mode the bare one, and only one of them is made in a
  // run.
  MapWindow* window = m_page ? &m_page->Map() : m_map_only.get();
  if (window == nullptr) return;
  const MapWindowState state = window->Snapshot();
  std::u16string speed;
  // The text is cut at 63 characters to leave room for the terminator. Without a speed window the
  // field stays empty but keeps its tab, so the later columns do not shift.
  if (HWND text = window->SpeedWindow(); text != nullptr) {
    char16_t buffer[64] = {};
    GetWindowTextW(text, buffer, 64);
    speed = buffer;
  }
  // The columns have no names and are known by their place alone, so whatever reads the log
  // depends on this order.
  Log("map\t" + Number(state.scale, 3) + "\t" + Number(state.rotation, 1) + "\t" + Number(state.centre.x, 6) + "," +
      Number(state.centre.y, 6) + "\t" + Number(state.marker_position.x, 6) + "," +
      Number(state.marker_position.y, 6) + "\t" + std::to_string(state.marker_point.x) + "," +
      std::to_string(state.marker_point.y) + "\t" + (state.heading_up ? "1" : "0") + "\t" +
      (state.night ? "1" : "0") + "\t" + (ViewShown() ? "view" : "map") + "\t" + std::to_string(posted) + "\t" +
      U8(speed) + "\t" + (state.has_route ? "1" : "0") + "\t" + (state.arrow_shown ? "1" : "0"));
}

// Where the map's client area lies on the screen and the rectangles the vehicle may move in before the map follows (client
// coordinates of the map).
void MapDrive::LogRects() {
  MapWindow* window = m_page ? &m_page->Map() : m_map_only.get();
  if (window == nullptr || window->GetWindow() == nullptr) return;
  // A client rectangle starts at 0,0, so right and bottom are its width and height. ClientToScreen
  // supplies the offset: a 240x320 client at 0,26 is logged as 0,26,240,346.
  RECT client{};
  GetClientRect(window->GetWindow(), &client);
  POINT origin{0, 0};
  ClientToScreen(window->GetWindow(), &origin);
  const RECT screen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  // The map window measures them on the rectangle it was placed in, the window's own.
  RECT placed{};
  // The window rectangle includes any border, so it can be larger than the client area. Only its
  // size is used, moved to 0,0 before the margins are taken off.
  GetWindowRect(window->GetWindow(), &placed);
  const RECT map{0, 0, placed.right - placed.left, placed.bottom - placed.top};
  const RECT non_scroll = NonScrollRect(map, window->Settings().non_scroll_margins);
  const RECT look_ahead = LookAheadRect(non_scroll);
  auto text = [](const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  Log("rects\t" + text(screen) + "\t" + text(non_scroll) + "\t" + text(look_ahead));
}

// Map mode, around each script command: the view and the motion feedback's counts.
void MapDrive::LogMotion(const char* when) {
  if (!m_map_only || m_map_only->Canvas() == nullptr) return;
  const MapWindowState state = m_map_only->Snapshot();
  // The cast gives null for no surface as well as for one of another type. Both log the single
  // word "none" in place of the six count columns.
  const auto* surface = dynamic_cast<const MapMotionSurface*>(m_map_only->Canvas()->GetMotionSurface());
  std::string counts = "none";
  if (surface != nullptr) {
    const MemoryBitmapPtr& bitmap = surface->Surface();
    counts = std::to_string(surface->Zoom().Animations()) + "\t" + std::to_string(surface->Zoom().LastFrames()) +
             "\t" + std::to_string(surface->Shift().Shifts()) + "\t" + std::to_string(surface->Shift().LastFrames()) +
             "\t" + std::to_string(surface->SurfacesMade()) + "\t" +
             (bitmap ? std::to_string(bitmap->width) + "x" + std::to_string(bitmap->height) : std::string("0x0"));
  }
  RECT client{};
  GetClientRect(m_map_only->Canvas()->GetWindow(), &client);
  Log(std::string("motion\t") + when + "\t" + Number(state.centre.x, 6) + "," + Number(state.centre.y, 6) + "\t" +
      Number(state.scale, 4) + "\t" + Number(state.rotation, 1) + "\t" + std::to_string(client.right) + "x" +
      std::to_string(client.bottom) + "\t" + counts);
}

// The script command "resize W H" (map mode): the map window placed again at that size.
bool MapDrive::Resize(const std::string& argument, std::string& error) {
  // Everything is checked before a window is touched, so a refused command leaves the old size in
  // place. A missing or unreadable number fails the extraction; words after the height are
  // ignored.
  std::istringstream words(argument);
  int width = 0, height = 0;
  if (!m_map_only || !(words >> width >> height) || width < 1 || height < 1 || width > 4096 || height > 4096) {
    error = "resize takes WIDTH HEIGHT (1 to 4096), in map mode";
    return false;
  }
  // The parent grows first, as a child window is clipped to its parent. The map then gets the same
  // rectangle, so it fills the parent again.
  MoveWindow(m_plain_window->Handle(), 0, 0, width, height, TRUE);
  m_map_only->Create(RECT{0, 0, width, height}, m_plain_window->Handle());
  return true;
}

bool MapDrive::ViewShown() const {
  return m_page != nullptr && m_page->ArrowMode();
}

// Clicks the middle of whichever view is showing, at 120,160 for a 240x320 client, so the same tap
// serves for going to the crossing view and coming back. The messages are run out before
// returning, so the caller can read ArrowMode right away. Needs m_driver, which Run points at its
// own local driver.
void MapDrive::TapMap() {
  if (!m_page) return;
  HWND target = m_page->ArrowMode() ? m_page->CrossingView().GetWindow() : m_page->Map().GetWindow();
  if (target == nullptr) return;
  RECT client{};
  GetClientRect(target, &client);
  m_driver->Click(target, POINT{client.right / 2, client.bottom / 2});
  m_driver->RunUntilIdle();
}

// Arguments and the script are checked before the device, clock and host are set up, so a mistyped
// option costs no server start. After that the order is fixed: server, speech, route, windows,
// receivers, replay. From the receivers on, local guards undo the connections on every return.
int MapDrive::Run(const tools::SplitArguments& split) {
  const std::string* device = split.Value("--device");
  const std::string* from_text = split.Value("--from");
  const std::string* drive = split.Value("--drive");
  if (device == nullptr || from_text == nullptr || drive == nullptr) {
    return m_tool.UsageError("--device, --from and --drive are needed");
  }
  // Equal answers mean both or neither was given; exactly one must be.
  if (split.Has("--to") == split.Has("--to-address")) return m_tool.UsageError("one of --to and --to-address");
  GeoPoint from;
  if (!tools::ParseLonLat(*from_text, from.x, from.y)) return m_tool.UsageError(tools::LonLatRefusal("--from", *from_text));
  GeoPoint to;
  std::vector<std::string> address;
  if (const std::string* value = split.Value("--to")) {
    if (!tools::ParseLonLat(*value, to.x, to.y)) return m_tool.UsageError(tools::LonLatRefusal("--to", *value));
  } else {
    std::stringstream parts(*split.Value("--to-address"));
    for (std::string part; std::getline(parts, part, '|');) address.push_back(part);
    // getline yields no part after a final '|', so "CITY|STREET|" has two parts and is refused,
    // while "CITY||5" passes with an empty street.
    if (address.size() != 3) return m_tool.UsageError("--to-address takes \"CITY|STREET|NUMBER\"");
  }
  double every = 5;
  std::string error;
  if (const std::string* value = split.Value("--every")) {
    if (!tools::ParseNumberOption("--every", *value, {1, 3600, "seconds"}, every, &error)) {
      return m_tool.UsageError(error);
    }
  }
  double watchdog = 10;
  if (const std::string* value = split.Value("--watchdog")) {
    if (!tools::ParseNumberOption("--watchdog", *value, {1, 3600, "seconds"}, watchdog, &error)) {
      return m_tool.UsageError(error);
    }
  }
  // Negative means no tapping. The option accepts 1 and up, so a given value can't be taken for
  // it.
  double tap_before = -1;
  if (const std::string* value = split.Value("--tap-before")) {
    if (!tools::ParseNumberOption("--tap-before", *value, {1, 100000, "metres"}, tap_before, &error)) {
      return m_tool.UsageError(error);
    }
  }
  const std::string mode = split.Value("--mode") ? *split.Value("--mode") : "navigation";
  if (mode != "navigation" && mode != "map") return m_tool.UsageError("--mode is navigation or map, not '" + mode + "'");
  std::string speech = split.Value("--speech") ? *split.Value("--speech") : "null";
  if (speech != "null" && speech.rfind("wav:", 0) != 0) return m_tool.UsageError("--speech takes wav:FILE or null");
  std::vector<ScriptLine> script;
  if (const std::string* value = split.Value("--script")) {
    std::ifstream in(*value);
    if (!in) return m_tool.UsageError("cannot read the script " + *value);
    std::string line;
    // Counts blank and comment lines too, so an error names the line as an editor shows it.
    for (int number = 1; std::getline(in, line); ++number) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      std::istringstream words(line.substr(start));
      std::string at;
      ScriptLine entry;
      // "at 12.5 resize 320 240" gives the time 12.5 and the command "resize 320 240". The time
      // must be finite and not negative, as the playing loop compares it with whole seconds from 0
      // up.
      if (!(words >> at >> entry.at) || at != "at" || !std::isfinite(entry.at) || entry.at < 0) {
        return m_tool.UsageError("script line " + std::to_string(number) + ": at SECONDS COMMAND");
      }
      std::getline(words, entry.command);
      const size_t begin = entry.command.find_first_not_of(" \t");
      entry.command = begin == std::string::npos ? std::string() : entry.command.substr(begin);
      if (entry.command.empty()) return m_tool.UsageError("script line " + std::to_string(number) + ": no command");
      script.push_back(entry);
    }
    // The loop walks the script with one index that never goes back, so it must be in order of
    // time. The stable sort keeps commands of the same second in the order they were written.
    std::stable_sort(script.begin(), script.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.at < b.at; });
  }
  const std::optional<DriveShape> shape = ReadDriveShape(*drive);
  if (!shape) return m_tool.UsageError("cannot read the drive " + *drive);
  if (shape->cycles == 0) return Fail("drive", "no sentences in " + *drive);
  std::error_code code;
  if (!std::filesystem::is_directory(*device, code)) return m_tool.UsageError("no device at " + *device);
  const std::string frames = split.Value("--frames") ? *split.Value("--frames") : std::string();
  if (!frames.empty()) {
    std::filesystem::create_directories(frames, code);
    if (code) return Fail("frames", "cannot make " + frames);
  }
  if (const std::string* value = split.Value("--log")) {
    m_log = std::make_unique<std::ofstream>(*value, std::ios::binary | std::ios::trunc);
    if (!*m_log) return Fail("log", "cannot write " + *value);
  }
  // Made absolute now, because HostFileForDevice later works out the path from whatever folder is
  // current by then.
  const std::string drive_path = std::filesystem::absolute(*drive, code).string();

  // The device as the program sees it.
  if (const std::string failure = ApplyDevice(*device); !failure.empty()) return m_tool.UsageError(failure);
  // One clock is shared by the host, the server's client and the loop below, so time passes for
  // them only when this run advances it. It is set before the host starts.
  auto clock = std::make_shared<platform::FakeClock>(kStartMs);
  platform::SetClock(clock);
  platform::SetSetting("host", "headless");
  platform::SetSetting("host.layout", "screen");
  if (speech == "null") {
    platform::SetSetting("audio", "null");
  } else {
    platform::SetSetting("audio", "wav");
    platform::SetSetting("audio.wav", std::filesystem::absolute(speech.substr(4), code).string());
  }
  platform::StartHost();
  m_host_started = true;
  frame::IniCache::Instance().ResetForTesting();
  const std::u16string tx = SettingsIniPath();
  // These options only write a 1. An option left out writes nothing, so the value already in the
  // device's settings stands.
  if (split.Has("--north-up")) IniWriteInt(u"Preferences", u"AlwaysNorth", 1, tx);
  if (split.Has("--arrow-mode")) IniWriteInt(u"Preferences", u"ArrowMode", 1, tx);
  if (split.Has("--position-file")) IniWriteInt(u"Position", u"WriteInFile", 1, tx);
  frame::IniCache::Instance().ResetForTesting();
  LoadIniCache(ScreenDescriptionFile());

  navserver::ClientOptions options;
  options.device_root = *device;
  options.positions = navserver::ClientOptions::Positions::kNone;
  options.fake_clock = clock;
  m_client = std::make_unique<navserver::NavServerClient>(options, m_client_out);
  navserver::NavServerClient& client = *m_client;
  if (navserver::CommandError failure = client.Run("open"); failure.Failed()) {
    return m_tool.UsageError("the device's server: " + failure.text);
  }
  Onboard::IOnboardServer* server = client.Server();
  m_streets = server->QueryRetrievalEngine();
  const std::u16string language = LanguageWord(server->GetLanguage());
  const int bundle_language = IniReadInt(u"Properties", u"Language", NavServerIniPath(), 0);
  HINSTANCE bundle =
      LoadLibraryW((std::u16string(u"Lang") + LanguageCode(bundle_language) + u"CE.dll").c_str());
  // The German bundle stands in when the one for the configured language can't be loaded; only
  // when both fail does the run stop.
  if (bundle == nullptr) bundle = LoadLibraryW(u"LangGerCE.dll");
  if (bundle == nullptr) return m_tool.UsageError("the device has no language bundle");
  SetResourceInstance(bundle);
  m_speech = guidance::CreateSpeechOutput();
  SetSpeechOutputInstance(m_speech);
  if (m_speech) m_speech->Open(ProgramFolder() + u"sound\\", language);
  // The advice in the voice's language, as the main window sets it: without it the guidance writes German scripts
  // and an English voice has no clip for most of their words.
  Onboard::GuidanceSettingsRecord guidance;
  guidance.language = GuidanceLanguage(server->GetLanguage());
  server->SetGuidanceSettings(&guidance);

  // The route, as the navigation controller calculates it.
  std::string destination_command;
  if (address.empty()) {
    destination_command = "dest point " + Number(to.x, 6) + "," + Number(to.y, 6);
  } else {
    destination_command = "dest address \"" + address[0] + "\" \"" + address[1] + "\" " + address[2];
  }
  if (navserver::CommandError failure = client.Run(destination_command); failure.Failed()) {
    return Fail("destination", failure.text);
  }
  DriveMonitor monitor;
  std::optional<RouteResult> route;
  struct RouteCatcher {
    std::optional<RouteResult>* route;
    HandlerList links;
    HandlerList& Links() { return links; }
    void OnRoute(const RouteResult* result) {
      if (result != nullptr && !route->has_value()) *route = *result;
    }
  } catcher{&route, {}};
  // Connected just for this one command. The catcher copies the first result and ignores later
  // ones. It is a local, so it is disconnected before any of the returns that follow.
  server->route.Connect(&catcher, &RouteCatcher::OnRoute);
  const navserver::CommandError routed =
      client.Run("route --from " + Number(from.x, 6) + "," + Number(from.y, 6));
  server->route.DisconnectReceiver(&catcher);
  if (routed.Failed()) return Fail("route", routed.text);
  if (!route) return Fail("route", "no route came");
  Log("route\t" + std::to_string(static_cast<int>(route->kind)) + "\t" + std::to_string(route->length));
  // The kind was logged just above, so a refused route still shows in the log what came back.
  if (route->kind != RouteResultKind::kFound) {
    return Fail("route", "kind " + std::to_string(static_cast<int>(route->kind)) + ", not 8");
  }
  // Arrival is measured to the destination as given, or as the address search placed it ("dest" line: name, two
  // ids, the point, how it was found).
  GeoPoint destination_point = to;
  if (!address.empty()) {
    std::istringstream out(m_client_out.str());
    // Reads back everything the client has printed so far. The point is the fifth tab-separated
    // field, index 4, and if several "dest" rows parse, the last one counts.
    for (std::string row; std::getline(out, row);) {
      std::vector<std::string> fields;
      std::istringstream parts(row);
      for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
      if (fields.size() >= 5 && fields[0] == "dest") tools::ParseLonLat(fields[4], destination_point.x, destination_point.y);
    }
  }

  platform::ScriptDriver driver;
  m_driver = &driver;
  const Onboard::IOnboardServerPtr& server_ptr = client.ServerPtr();
  if (mode == "navigation") {
    m_page = std::make_unique<CNMapPage>(&m_controller, server_ptr, client.Engine());
    m_page->ShowRoute(*route);
    ShowPage(*m_page, true);
  } else {
    m_plain_window = std::make_unique<WindowBase>(DisplayFlavour::kHandheld);
    if (m_plain_window->Create(0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, nullptr) == nullptr) {
      return Fail("map", "cannot make the window");
    }
    m_map_only = CreateMapWindow(server_ptr, &m_plain_listener, false, true);
    m_map_only->SetEngine(client.Engine());
    m_map_only->CreateCanvasObject();
    m_map_only->Create(RECT{0, 0, 240, 320}, m_plain_window->Handle());
    // As a map page does with the same setting.
    m_map_only->SetHeadingUp(!split.Has("--north-up"));
    GeoPoint unused;
    m_map_only->SetRoute(unused, {*route});
  }
  driver.RunUntilIdle();
  // Measured only after the pending messages have run, so the windows have been laid out.
  LogRects();
  driver.RegisterCommand("resize", [this](const std::string& argument, std::string& error) {
    return Resize(argument, error);
  });
  // Connected after the page's receivers: when the monitor sees a position, the page has had it.
  server->position.Connect(&monitor, &DriveMonitor::OnPosition);
  server->advice.Connect(&monitor, &DriveMonitor::OnAdvice);
  server->route.Connect(&monitor, &DriveMonitor::OnRoute);
  // Locals are destroyed in reverse order: the replay is stopped first, then these connections are
  // cut, and the monitor, declared earlier, goes after both. No event can then reach a monitor
  // that is gone, whichever return is taken.
  struct Disconnect {
    Onboard::IOnboardServer* server;
    DriveMonitor* monitor;
    ~Disconnect() {
      server->position.DisconnectReceiver(monitor);
      server->advice.DisconnectReceiver(monitor);
      server->route.DisconnectReceiver(monitor);
    }
  } disconnect{server, &monitor};

  SentenceGpsReceiverPtr replay = server->UseAlternativeGpsReceiver();
  if (!replay) return Fail("drive", "the server has no sentence receiver");
  // Connected before the file is opened, so the first record can't slip past the monitor and upset
  // the count of fixes.
  replay->record.Connect(&monitor, &DriveMonitor::OnRecord);
  // Release has to come first: the replay's thread may be parked in OnRecord, waiting for a grant
  // that will not come any more. Only then is the receiver disconnected and the monitor's
  // reference dropped.
  struct ReplayStop {
    SentenceGpsReceiverPtr replay;
    DriveMonitor* monitor;
    ~ReplayStop() {
      monitor->Release();
      replay->record.DisconnectReceiver(monitor);
      monitor->SetReplay(SentenceGpsReceiverPtr());
    }
  } replay_stop{replay, &monitor};
  if (!replay->OpenFile(HostFileForDevice(drive_path))) return Fail("drive", "cannot open " + *drive);
  monitor.SetReplay(replay);

  // Debug lines from starting up and calculating the route lie before this mark and stay out of
  // the log.
  m_debug_mark = platform::DebugLogWritten();
  size_t next_script = 0;
  int frame_number = 0;
  int32_t tapped_junction = 0;
  bool tapped = false;
  bool arrived = false;
  int result = 0;
  // Fixes count from 1 and seconds from 0, so fix 61 is logged as second 60. m_second follows the
  // fixes, not the clock, which may have moved several steps before the first one.
  for (size_t fix = 1; fix <= shape->cycles; ++fix) {
    m_second = static_cast<int64_t>(fix) - 1;
    bool came = false;
    if (fix == 1) {
      // The first cycle still waits on the receiver's own pacing from the opening.
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(watchdog);
      // Waits of 50 ms real time alternate with 250 ms of clock time. With the default limit of 10
      // s that is about 200 rounds, or some 50 s on the clock. The wait is tested first, so a fix
      // that comes in the last round still counts.
      while (!(came = monitor.WaitForFix(1, 0.05)) && std::chrono::steady_clock::now() < until) {
        clock->Advance(kFixIntervalMs / 4);
      }
    } else {
      // The clock moves before the grant, so the fix is read at its new time. OnRecord holds the
      // replay after fix n until n + 1 is granted, which keeps it from running ahead of this loop.
      clock->Advance(kFixIntervalMs);
      monitor.Grant(fix);
      came = monitor.WaitForFix(fix, watchdog);
    }
    if (!came) {
      LogPending();
      Log("watchdog\tfix " + std::to_string(fix) + "\t" + monitor.Progress());
      std::fprintf(stderr, "mapdrive: drive: fix %zu did not come through within %g s (%s)\n", fix, watchdog,
                   monitor.Progress().c_str());
      result = kExitWatchdog;
      // Leaves the loop rather than the method, so the speech is still closed and the windows are
      // taken down in order.
      break;
    }
    for (const std::string& line : monitor.TakeLines()) Log(line);
    // The fix's whole chain has run and the UI thread not yet: what is pending now, this fix posted.
    const int32_t posted = m_page ? m_page->PendingRedraws() : 0;
    driver.RunUntilIdle();
    if (m_map_only) {
      // Map mode has no page to receive positions, so the last one is set by hand. The vehicle is
      // redrawn only if the map reports true, and the second idle run carries out what that
      // posted.
      const GpsData position = monitor.LastPosition();
      if (m_map_only->SetPosition(position)) m_map_only->RedrawVehicle();
      driver.RunUntilIdle();
    }
    // The simulated driver looks at the next junction before each advised turn.
    if (tap_before > 0 && m_page) {
      const DriveMonitor::AdviceState advice = monitor.Advice();
      // With 200 given, an advice at 350 m does nothing and one at 180 m taps once. The junction
      // is remembered so that later fixes don't tap again. When the advised junction changes, a
      // view still open is tapped away, and the new junction gets its own tap at the next fix at
      // the earliest. A distance of -1 means no advice yet.
      if (!tapped && advice.distance >= 0 && advice.distance < tap_before && !m_page->ArrowMode()) {
        TapMap();
        tapped = true;
        tapped_junction = advice.junction;
      } else if (tapped && advice.junction != tapped_junction) {
        if (m_page->ArrowMode()) TapMap();
        tapped = false;
      }
    }
    // Runs every command that has come due, after the fix of that second was shown: "at 12.5" runs
    // at second 13, "at 0" right after the first fix.
    while (next_script < script.size() && script[next_script].at <= static_cast<double>(m_second)) {
      std::string failure;
      Log("script\t" + script[next_script].command);
      LogMotion("before");
      if (!driver.RunScript(script[next_script].command + "\n", failure)) {
        LogPending();
        return Fail("script", failure);
      }
      LogMotion("after");
      ++next_script;
    }
    LogPending();
    LogMapState(posted);
    // The fraction of the interval is dropped, so 2.5 saves every 2 seconds; the option's lower
    // limit of 1 keeps the divisor from being 0. Second 0 is saved too.
    if (!frames.empty() && m_second % static_cast<int64_t>(every) == 0) {
      char name[32];
      // Numbers the saved pictures, not the seconds: at the default interval of 5, frame_0003.png
      // shows second 15.
      std::snprintf(name, sizeof name, "/frame_%04d.png", frame_number++);
      if (!driver.SaveScreen(frames + name)) return Fail("frames", std::string("cannot write ") + frames + name);
    }
    if (m_second > 0 && m_second % 60 == 0) {
      std::fprintf(stderr, "mapdrive: t=%lld s, %d m left, %zu fixes\n", static_cast<long long>(m_second),
                   monitor.Advice().metres_left, fix);
    }
    const std::string calls = m_controller.Joined();
    // Tested before "Hide(", so a step in which both calls came counts as an arrival.
    if (calls.find("DisconnectServerSignal") != std::string::npos) {
      const GpsData position = monitor.LastPosition();
      const double metres = GeoDistance(position.matched.x, position.matched.y, destination_point.x,
                                        destination_point.y);
      Log("arrived\t" + Number(metres, 1));
      arrived = true;
      break;
    }
    // This end leaves arrived false and the result 0, so "hidden" is later followed by "ended".
    if (calls.find("Hide(") != std::string::npos) {
      Log("hidden");
      break;
    }
  }
  // What was spoken is played to its end, the clips played and those skipped into the log. The sink plays at the
  // pace of the fake clock, which only this thread moves: it moves on while the speech output closes (at most
  // two minutes of clock time: no script lasts that long).
  if (m_speech) {
    std::atomic<bool> closed{false};
    // Close needs the clock to move while it plays out, so it runs on its own thread and this one
    // keeps time. 1200 steps of 100 ms make the 120 s of clock time. The flag is atomic because
    // both threads use it.
    std::thread closer([this, &closed] {
      m_speech->Close();
      closed = true;
    });
    for (int step = 0; step < 1200 && !closed; ++step) {
      clock->Advance(kFixIntervalMs / 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    closer.join();
  }
  // Picks up what the speech output wrote while closing, so it must come after the join.
  LogPending();
  if (m_page) Log("pending\t" + std::to_string(m_page->MostPendingRedraws()));
  if (!arrived && result == 0) Log("ended");
  if (m_log) m_log->flush();
  // Nothing feeds the page once it goes: the replay is dropped first.
  monitor.Release();
  // The guards repeat this when Run returns, but by then the page would be gone; here it happens
  // while the page still exists.
  replay->record.DisconnectReceiver(&monitor);
  server->DropAlternativeGpsReceiver();
  m_page.reset();
  // The map is a child of the plain window, so it goes before its parent.
  m_map_only.reset();
  m_plain_window.reset();
  // Runs out what the closing windows posted while the driver still exists; the destructor would
  // be too late, as the driver is local to Run.
  driver.RunUntilIdle();
  return result;
}

}  // namespace mapdrive
