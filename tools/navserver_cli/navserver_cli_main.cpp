// navserver-cli: the handheld's chain without its user interface. Creates the onboard server on a device tree the
// way the main window does and runs commands against it from scripts and the command line, printing the server's
// events as they arrive (test tooling).

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "tools/common/command_line.h"
#include "tools/navserver_cli/navserver_client.h"

namespace {

// The ranges and defaults stated here are plain text, and the checks lie elsewhere: the cache size
// and the clock's default start in main, the time-out in kTimeoutRange, wait and wait-for in the
// client. A change on one side has to be made on the other too.
const char kUsage[] =
    "Usage: navserver-cli --device ROOT [--script FILE]... [-e COMMAND]... [--fake-clock [START_MS]]\n"
    "                     [--cache-kb N] [--no-locator] [--positions all|changes|none] [--timeout SECONDS]\n"
    "                     [--debug-log] [--keep-going]\n"
    "  --device      the device tree (made by mkdevice)\n"
    "  --script      a file of commands, one per line ('#' comments, double quotes keep blanks)\n"
    "  -e            one command\n"
    "  --fake-clock  runs on the layer's fake clock from START_MS (default 1000000): time passes only during wait\n"
    "                and wait-for, and a replayed drive moves in step with the server, so runs repeat exactly\n"
    "  --cache-kb    the level engine's cache, 64 to 1048576 (default 8192)\n"
    "  --no-locator  creates the server without the dataset locator (settings file from the registry value)\n"
    "  --positions   which matched positions are printed (default changes)\n"
    "  --timeout     real seconds one command may take before the watchdog ends the run with 3, 0.1 to 86400\n"
    "                (default 600)\n"
    "  --debug-log   the server's debug lines on stderr\n"
    "  --keep-going  runs the remaining commands after one that could not run\n"
    "Commands: open, close, status, language, datasets, select FOLDER, options fastest|shortest [--vehicle N],\n"
    "  cities PREFIX [--country N], postal PREFIX [--country N], streets CITY PREFIX, address CITY STREET [NUMBER],\n"
    "  area ID, types, guidance LANGUAGE MILES MUTING, dest point LON,LAT, dest address CITY STREET [NUMBER],\n"
    "  route [--from LON,LAT | --from-gps] [--jam-notice] [--vias N FILE],\n"
    "  between FROM TO, multileg P1 P2 [P...], block METRES [--recalculate], stop, advice,\n"
    "  demo-drive FILE (the demonstration drive over the current route; FILE a handheld path),\n"
    "  gps-file FILE [--rate N], gps-serial DEVICE [--baud N] (com.1 is DEVICE), gps-drop, position, wait SECONDS,\n"
    "  wait-for position|matched|advice|route|traffic|arrived [COUNT] [--timeout SECONDS], traffic on|off,\n"
    "  (wait and wait-for --timeout: 0 to 86400 seconds; COUNT 1 to 1000000; gps-file --rate 0.01 to 10000)\n"
    "  tmc-file FILE, objects X1,Y1,X2,Y2 [--types LOW-HIGH], object ID\n"
    "Points are LON,LAT in degrees. Exit 0 when every command ran, 1 when one failed, 2 for a usage error (a\n"
    "command whose words do not form it too, a bad point among them), 3 from the watchdog.\n";

// A day is longer than any scripted run; a tenth of a second still lets a command start.
constexpr tools::NumberRange kTimeoutRange{0.1, 86400, "seconds"};

// Ends the process with 3 when one command runs longer than the time-out (real time).
class Watchdog {
 public:
  explicit Watchdog(double seconds) : m_seconds(seconds), m_thread([this] { Run(); }) {}
  ~Watchdog() {
    {
      // The flag is set under the lock, so Run can't miss it between its test and its wait; the
      // block then lets go of the lock, which Run needs in order to leave before join returns.
      std::lock_guard<std::mutex> guard(m_lock);
      m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  // Names the command and sets its deadline in one locked step, so Run never pairs a new command
  // with an old deadline. The deadline is on the steady clock, which neither the fake clock nor a
  // change of the system time moves.
  void Begin(const std::string& command) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_command = command;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(m_seconds));
    m_running = true;
    m_changed.notify_all();
  }
  void End() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_running = false;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_done) {
      if (m_running && std::chrono::steady_clock::now() >= m_deadline) {
        std::fprintf(stderr, "navserver-cli: watchdog: the command hung: %s\n", m_command.c_str());
        // _Exit ends the process without destructors, which could block on the hung command, and
        // need not flush the streams; the output so far is therefore flushed by hand.
        std::fflush(stdout);
        std::_Exit(3);
      }
      // Begin and the destructor wake the thread early; otherwise it looks every 200 ms, so the
      // end can come that much late. With a time-out of 0.1 seconds, Begin wakes it, the deadline
      // has not passed yet, and the next look comes at about 0.2 seconds.
      m_changed.wait_for(lock, std::chrono::milliseconds(200));
    }
  }
  double m_seconds;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_command;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_running = false;
  bool m_done = false;
  // Has to stay the last member: members are initialised in the order of declaration, and the
  // thread starts in the initialiser list, so Run may use the lock, the condition and the flags
  // before the constructor returns.
  std::thread m_thread;
};

// A whole decimal number from `low` to `high`.
bool ParseWhole(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
  // strtoull by itself skips leading blanks and takes a sign, turning -1 into the largest value;
  // asking for a digit first rules both out.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but never clears it, so an older error would fail a good
  // number.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("navserver-cli", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{.name = "--device"},
                    {.name = "--script", .repeats = true},
                    {.name = "-e", .repeats = true},
                    {.name = "--fake-clock", .value_optional = true},
                    {.name = "--cache-kb"},
                    {.name = "--no-locator", .takes_value = false},
                    {.name = "--positions"},
                    {.name = "--timeout"},
                    {.name = "--debug-log", .takes_value = false},
                    {.name = "--keep-going", .takes_value = false}},
                   &error)) {
    return tool.UsageError(error);
  }
  if (!split.Positional().empty()) return tool.UsageError("unexpected argument " + split.Positional().front());
  navserver::ClientOptions options;
  if (const std::string* device = split.Value("--device")) options.device_root = *device;
  // Scripts and single commands run in the order given.
  std::vector<std::string> commands;
  for (const auto& [name, value] : split.InOrder()) {
    if (name == "-e") {
      commands.push_back(value);
    } else if (name == "--script") {
      // Scripts are read in full here, before any server exists, so an unreadable one ends the run
      // as a usage error with nothing executed. Binary mode may leave a carriage return at a
      // line's end, which the client's Split drops as a blank.
      std::ifstream in(value, std::ios::binary);
      if (!in) return tool.UsageError("cannot read the script " + value);
      for (std::string line; std::getline(in, line);) commands.push_back(line);
    }
  }
  std::optional<uint64_t> fake_clock;
  if (const std::string* start = split.Value("--fake-clock")) {
    fake_clock = 1000000;
    // The option's value may be left out and is then empty, which keeps the default of 1000000.
    // The upper limit is half of the 64-bit range, so the clock can be advanced even from the
    // highest start without soon wrapping round.
    if (!start->empty() && !ParseWhole(*start, 0, UINT64_MAX / 2, *fake_clock)) {
      return tool.UsageError("--fake-clock takes a start in milliseconds, not '" + *start + "'");
    }
  }
  if (const std::string* value = split.Value("--cache-kb")) {
    uint64_t kb = 0;
    if (!ParseWhole(*value, 64, 1 << 20, kb)) return tool.UsageError("--cache-kb takes 64 to 1048576, not '" + *value + "'");
    options.cache_kb = static_cast<uint32_t>(kb);
  }
  options.no_locator = split.Has("--no-locator");
  if (const std::string* value = split.Value("--positions")) {
    if (*value == "all") {
      options.positions = navserver::ClientOptions::Positions::kAll;
    } else if (*value == "changes") {
      options.positions = navserver::ClientOptions::Positions::kChanges;
    } else if (*value == "none") {
      options.positions = navserver::ClientOptions::Positions::kNone;
    } else {
      return tool.UsageError("--positions takes all, changes or none");
    }
  }
  double timeout = 600;
  if (const std::string* value = split.Value("--timeout")) {
    if (!tools::ParseNumberOption("--timeout", *value, kTimeoutRange, timeout, &error)) return tool.UsageError(error);
  }
  options.debug_log = split.Has("--debug-log");
  const bool keep_going = split.Has("--keep-going");
  if (options.device_root.empty()) return tool.UsageError("--device is missing");
  std::error_code code;
  if (!std::filesystem::is_directory(std::filesystem::path(options.device_root) / "Travonix", code)) {
    return tool.UsageError("no device tree at " + options.device_root + " (no Travonix folder)");
  }
  std::shared_ptr<platform::FakeClock> clock;
  if (fake_clock) {
    // Installed before the client is built, so nothing of the server starts on the real clock; the
    // client gets the same object, through which its waits move the time.
    clock = std::make_shared<platform::FakeClock>(*fake_clock);
    // The client lets time run (auto-advance) while it waits; at other times the clock stands.
    platform::SetClock(clock);
    options.fake_clock = clock;
  }
  // The server reports each step of its work (the reopening chain among them) on the debug output.
  std::optional<platform::ScopedSetting> debug_log;
  if (options.debug_log) debug_log.emplace("debug_log", "/dev/stderr");
  int result = tools::kExitSuccess;
  {
    Watchdog watchdog(timeout);
    navserver::NavServerClient client(options, std::cout);
    for (const std::string& command : commands) {
      watchdog.Begin(command);
      const navserver::CommandError failed = client.Run(command);
      watchdog.End();
      if (failed.Failed()) {
        std::cout.flush();
        // A command whose words do not form it is a usage error of the run, whatever else failed.
        if (failed.usage) {
          tool.UsageError(command + ": " + failed.text);
          result = tools::kExitUsage;
        } else {
          std::fprintf(stderr, "error: %s: %s\n", command.c_str(), failed.text.c_str());
          // A usage error keeps its rank: a failure followed by a usage error ends in 2, and a
          // failure after a usage error leaves the 2 in place.
          if (result == tools::kExitSuccess) result = tools::kExitFailure;
        }
        if (!keep_going) break;
      }
    }
    // Closes under the watchdog, after a broken-off run too. The client's destructor would close
    // as well, but outside Begin and End, where a hang would go unnoticed; after this it finds no
    // server and has nothing left to close.
    watchdog.Begin("close");
    client.Run("close");
    watchdog.End();
  }
  // The clock is taken out only after the block has destroyed the client, whose server may read it
  // until its end.
  if (clock) platform::SetClock(nullptr);
  return result;
}
