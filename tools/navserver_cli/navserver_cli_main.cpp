// navserver-cli: the handheld's chain without its user interface. Creates the onboard server on a device tree the
// way the main window does and runs commands against it from scripts and the command line, printing the server's
// events as they arrive (test tooling).

#include <atomic>
#include <chrono>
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

const char kUsage[] =
    "Usage: navserver-cli --device ROOT [--script FILE]... [-e COMMAND]... [--fake-clock [START_MS]]\n"
    "                     [--cache-kb N] [--no-locator] [--positions all|changes|none] [--timeout SECONDS]\n"
    "                     [--debug-log] [--keep-going]\n"
    "  --device      the device tree (made by mkdevice)\n"
    "  --script      a file of commands, one per line ('#' comments, double quotes keep blanks)\n"
    "  -e            one command\n"
    "  --fake-clock  runs on the layer's fake clock from START_MS (default 1000000): time passes only during wait\n"
    "                and wait-for, and a replayed drive moves in step with the server, so runs repeat exactly\n"
    "  --cache-kb    the level engine's cache (default 8192)\n"
    "  --no-locator  creates the server without the dataset locator (settings file from the registry value)\n"
    "  --positions   which matched positions are printed (default changes)\n"
    "  --timeout     real seconds one command may take before the watchdog ends the run with 3 (default 600)\n"
    "  --debug-log   the server's debug lines on stderr\n"
    "  --keep-going  runs the remaining commands after one that could not run\n"
    "Commands: open, close, status, language, datasets, select FOLDER, options fastest|shortest [--vehicle N],\n"
    "  cities PREFIX [--country N], postal PREFIX [--country N], streets CITY PREFIX, address CITY STREET [NUMBER],\n"
    "  area ID, types, guidance LANGUAGE MILES MUTING, dest point LON,LAT, dest address CITY STREET NUMBER,\n"
    "  route [--from LON,LAT | --from-gps] [--jam-notice] [--vias N FILE],\n"
    "  between FROM TO, multileg P1 P2 [P...], block METRES [--recalculate], stop, advice,\n"
    "  demo-drive FILE (the demonstration drive over the current route; FILE a handheld path),\n"
    "  gps-file FILE [--rate N], gps-serial DEVICE [--baud N] (com.1 is DEVICE), gps-drop, position, wait SECONDS,\n"
    "  wait-for position|matched|advice|route|traffic|arrived [COUNT] [--timeout SECONDS], traffic on|off,\n"
    "  tmc-file FILE, objects X1,Y1,X2,Y2 [--types LOW-HIGH], object ID\n";

// Ends the process with 3 when one command runs longer than the time-out (real time).
class Watchdog {
 public:
  explicit Watchdog(double seconds) : m_seconds(seconds), m_thread([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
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
        std::fflush(stdout);
        std::_Exit(3);
      }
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
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("navserver-cli", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  navserver::ClientOptions options;
  std::vector<std::string> commands;
  std::optional<uint64_t> fake_clock;
  double timeout = 600;
  bool keep_going = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    const bool has_value = i + 1 < args.size();
    if (name == "--device" && has_value) {
      options.device_root = args[++i];
    } else if (name == "--script" && has_value) {
      std::ifstream in(args[++i], std::ios::binary);
      if (!in) return tool.UsageError("cannot read the script " + args[i]);
      for (std::string line; std::getline(in, line);) commands.push_back(line);
    } else if (name == "-e" && has_value) {
      commands.push_back(args[++i]);
    } else if (name == "--fake-clock") {
      fake_clock = 1000000;
      if (has_value && !args[i + 1].empty() && std::isdigit(static_cast<unsigned char>(args[i + 1][0]))) {
        fake_clock = std::strtoull(args[++i].c_str(), nullptr, 10);
      }
    } else if (name == "--cache-kb" && has_value) {
      const long value = std::strtol(args[++i].c_str(), nullptr, 10);
      if (value < 64 || value > 1 << 20) return tool.UsageError("--cache-kb takes 64 to 1048576");
      options.cache_kb = static_cast<uint32_t>(value);
    } else if (name == "--no-locator") {
      options.no_locator = true;
    } else if (name == "--positions" && has_value) {
      const std::string& value = args[++i];
      if (value == "all") {
        options.positions = navserver::ClientOptions::Positions::kAll;
      } else if (value == "changes") {
        options.positions = navserver::ClientOptions::Positions::kChanges;
      } else if (value == "none") {
        options.positions = navserver::ClientOptions::Positions::kNone;
      } else {
        return tool.UsageError("--positions takes all, changes or none");
      }
    } else if (name == "--timeout" && has_value) {
      timeout = std::strtod(args[++i].c_str(), nullptr);
      if (!(timeout > 0)) return tool.UsageError("--timeout takes a positive number of seconds");
    } else if (name == "--debug-log") {
      options.debug_log = true;
    } else if (name == "--keep-going") {
      keep_going = true;
    } else {
      return tool.UsageError("unknown or incomplete argument " + name);
    }
  }
  if (options.device_root.empty()) return tool.UsageError("--device is missing");
  std::error_code code;
  if (!std::filesystem::is_directory(std::filesystem::path(options.device_root) / "Travonix", code)) {
    return tool.UsageError("no device tree at " + options.device_root + " (no Travonix folder)");
  }
  std::shared_ptr<platform::FakeClock> clock;
  if (fake_clock) {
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
      const std::string error = client.Run(command);
      watchdog.End();
      if (!error.empty()) {
        std::cout.flush();
        std::fprintf(stderr, "error: %s: %s\n", command.c_str(), error.c_str());
        result = tools::kExitFailure;
        if (!keep_going) break;
      }
    }
    watchdog.Begin("close");
    client.Run("close");
    watchdog.End();
  }
  if (clock) platform::SetClock(nullptr);
  return result;
}
