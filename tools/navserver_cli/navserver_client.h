// The client of the onboard server that navserver-cli and the server tests share: it creates the server on a
// device tree the way the main window does (the level engine, the dataset locator over NavServer.ini, the second
// factory) and runs commands against it, one line each, through the server's interface alone.
//
// Its code lies in three files along its seams: navserver_client.cpp (the server's opening and closing, the event
// queue, the replay gate and the waits), route_commands.cpp (route, guidance, GPS, traffic and map commands) and
// address_commands.cpp (towns, postal codes, streets, house numbers and address destinations).
//
// Receivers of the server's four signals only copy what they get under the client's lock and queue it; the thread
// that runs the commands (the main thread) prints the queued events. This is the rule the pages follow: no receiver
// calls the server. The one exception to printing only is arrival: when a matched position lies within 30 m of the
// route's last shape point, the main thread prints "arrived" and stops the navigation, as the navigation controller
// does.
//
// On the layer's fake clock a replayed drive moves in step with the position chain: time passes only while the
// main thread waits (wait, wait-for), and the replay's thread, inside its fix emission, holds each fix until the
// server has handed on the position of the one before and until the main thread waits for something that has not
// happened yet. So no fix is lost however slowly the chain runs, the commands between two waits see the drive
// standing still, and the same script prints the same events at the same clock times in every run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/level_engine.h"
#include "handheld/onboard/onboard_server.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"

namespace navserver {

struct ClientOptions {
  std::string device_root;  // host folder of the device tree
  uint32_t cache_kb = 8192;
  bool no_locator = false;  // the first factory: the settings file comes from the registry value
  enum class Positions { kAll, kChanges, kNone } positions = Positions::kChanges;
  bool debug_log = false;
  // The fake clock the run uses (installed by the caller), or null on the host's clock.
  std::shared_ptr<platform::FakeClock> fake_clock;
};

// Why a command did not run: its text, and whether its words do not form the command (a usage error: the command's
// form or the word that does not fit, navserver-cli ends with 2) or it failed (navserver-cli ends with 1).
struct CommandError {
  CommandError() = default;
  // A failure: most commands return their failure's text, so the conversion is implicit.
  CommandError(std::string failure) : text(std::move(failure)) {}
  CommandError(const char* failure) : text(failure) {}           
  static CommandError Usage(std::string form) {
    CommandError error(std::move(form));
    error.usage = true;
    return error;
  }
  bool Failed() const { return !text.empty(); }

  std::string text;  // empty when the command ran
  bool usage = false;
};

// One event posted by a receiver: what happened and its fields, tab-separated.
struct ClientEvent {
  enum class Kind { kPosition, kMatched, kAdvice, kRoute, kTraffic };
  Kind kind;
  uint32_t tick;
  std::string text;
  GpsData position;  // for positions
  bool arrival = false;  // this position lies within the arrival distance of the route's end
};

class NavServerClient {
 public:
  // The distance to the route's last shape point within which the vehicle has arrived (metres).
  static constexpr double kArrivalMetres = 30.0;

  NavServerClient(ClientOptions options, std::ostream& out);
  ~NavServerClient();
  NavServerClient(const NavServerClient&) = delete;
  NavServerClient& operator=(const NavServerClient&) = delete;

  // Runs one command line; why it did not run (nothing on success). Comments and empty lines do nothing.
  CommandError Run(const std::string& line);
  // Prints the events queued so far (and handles arrival).
  void Drain();

  // Splits a command line: blanks separate, double quotes keep blanks, '#' starts a comment outside quotes.
  static std::vector<std::string> Split(const std::string& line);

  Onboard::IOnboardServer* Server() { return m_server.Get(); }
  const Onboard::IOnboardServerPtr& ServerPtr() const { return m_server; }
  // The level engine the server was made over (empty while closed).
  const LevelEnginePtr& Engine() const { return m_engine; }
  // Counts of the events seen so far, by kind.
  size_t Count(ClientEvent::Kind kind);
  bool Arrived();

  // Receivers (any thread).
  HandlerList& Links() { return m_links; }
  void OnAdvice(const guidance::AdvicePtr* advice);
  void OnPosition(const GpsData* position);
  void OnRoute(const RouteResult* result);
  void OnTraffic(const std::set<uint32_t>* jams);
  // Every fix of the replayed file (the replay's thread): applies the requested rate and, on the fake clock, holds
  // the replay as the class comment says.
  void OnReplayFix(const GpsFix* fix);

 private:
  // navserver_client.cpp: the server and the waits.
  CommandError Open();
  CommandError Close();
  CommandError Status();
  CommandError Datasets();
  CommandError Select(const std::vector<std::string>& words);
  CommandError Wait(const std::vector<std::string>& words);
  CommandError WaitFor(const std::vector<std::string>& words);
  // Waits until `done` (evaluated under m_lock) holds or `seconds` of real time pass, printing events meanwhile;
  // on the fake clock time runs and the replay moves only during this wait.
  bool WaitUntil(const std::function<bool()>& done, double seconds);
  // Under m_lock: the replay may emit its next fix.
  bool ReplayMayGoLocked() const;
  // Lets the replay go and cuts the client's connection to it (before the receiver is stopped or replaced).
  void ReleaseReplay();

  // route_commands.cpp.
  CommandError Options(const std::vector<std::string>& words);
  CommandError Guidance(const std::vector<std::string>& words);
  CommandError Destination(const std::vector<std::string>& words);
  CommandError Route(const std::vector<std::string>& words);
  CommandError Between(const std::vector<std::string>& words);
  CommandError MultiLeg(const std::vector<std::string>& words);
  CommandError Block(const std::vector<std::string>& words);
  CommandError Advice();
  CommandError GpsFile(const std::vector<std::string>& words);
  CommandError GpsDrop();
  CommandError GpsSerial(const std::vector<std::string>& words);
  CommandError DemoDrive(const std::vector<std::string>& words);
  CommandError Position();
  CommandError Traffic(const std::vector<std::string>& words);
  CommandError TmcFile(const std::vector<std::string>& words);
  CommandError Objects(const std::vector<std::string>& words);
  CommandError Object(const std::vector<std::string>& words);
  // Writes `count` points spread evenly along the route, one `--via LON,LAT` a line.
  CommandError WriteVias(const RouteResult& result, size_t count, const std::string& file);
  void PrintRoute(const RouteResult& result);

  // After the open: one line on stderr naming why the server found no dataset, when it found none.
  void WarnOfNoDatasets();

  // address_commands.cpp.
  CommandError Cities(const std::vector<std::string>& words);
  CommandError Postal(const std::vector<std::string>& words);
  CommandError Streets(const std::vector<std::string>& words);
  CommandError Address(const std::vector<std::string>& words);
  CommandError Area(const std::vector<std::string>& words);
  CommandError Types();
  // dest address CITY STREET [NUMBER]: the street's piece that carries the number (else its first) as the
  // destination; without a number the street itself, as the entry page makes it.
  CommandError AddressDestination(const std::vector<std::string>& words);
  // The streets of the towns named CITY whose names start with `prefix` (the whole name when `exact`).
  std::vector<GeoMoleculePtr> FindStreets(const std::string& city, const std::string& prefix, bool exact);

  void Post(ClientEvent event);
  // Empty while the server is open, else the failure.
  CommandError NeedServer() const;

  ClientOptions m_options;
  std::ostream& m_out;
  std::optional<platform::ScopedSetting> m_device_root;
  std::optional<platform::ScopedSetting> m_program_folder;
  std::optional<platform::ScopedSetting> m_serial_port;  // com.1 while gps-serial maps it
  LevelEnginePtr m_engine;
  Onboard::IOnboardServerPtr m_server;
  PositionQueryPtr m_destination;
  GeoPoint m_destination_point;
  bool m_has_destination_point = false;
  GpsData m_last_printed;

  HandlerList m_links;
  std::mutex m_lock;
  std::condition_variable m_posted;
  std::deque<ClientEvent> m_events;
  std::map<ClientEvent::Kind, size_t> m_counts;
  // The route's end and arrival (under m_lock: positions are checked on the dispatch thread).
  GeoPoint m_route_end;
  bool m_has_route_end = false;
  bool m_arrived = false;
  bool m_arrival_unhandled = false;  // arrival seen, the navigation not yet stopped by the main thread
  // The replay (under m_lock): the receiver, its rate, the fix of the last position handed on, the fix waiting for
  // its position, and what the main thread waits for (empty while it runs any other command).
  SentenceGpsReceiverPtr m_replay;
  float m_replay_rate = 1.0f;
  bool m_replay_released = true;
  GpsFix m_last_position_fix;
  GpsFix m_pending_fix;
  bool m_fix_pending = false;
  size_t m_events_since_position = 0;
  std::function<bool()> m_waiting_for;
};

}  // namespace navserver
