// tmcreplay: replays recorded RDS group text through the traffic receiver and the message manager over a base map,
// as the onboard server will: the manager opens its tables on the map engine's file pool, the receiver reads the
// file (or the receiver driver's group queue) on its reader thread, and every change of the stored messages is
// printed. With the driver, the binding is made on the main thread, which pumps its notifications as the main
// window will.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "display/level_engine.h"
#include "foundation/file_pool.h"
#include "handheld/devices/gps_tmc_driver.h"
#include "handheld/traffic/engine_map_access.h"
#include "handheld/traffic/tmc_manager.h"
#include "handheld/traffic/tmc_receiver.h"
#include "handheld/traffic/tmc_tables.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/systime.h"
#include "platform/user/messages.h"
#include "routing/network/element_reference.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/common/map_open.h"

namespace {

// Which table a failed open of the traffic tables stopped at, and what is wrong with its file: the open answers only
// yes or no, so a set of our own is opened the same way and asked which table stayed closed (the set opens them in
// order and stops at the first it cannot read).
std::string TrafficTablesFailure(const std::string& map_tmc, const std::string& program_tmc, int language) {
  const std::string fallback = "cannot open the traffic tables of " + map_tmc + " and " + program_tmc;
  traffic::TmcTableSetPtr set = traffic::CreateTmcTableSet(FilePool::Create(1024));
  if (!set || set->Open(tools::WidePath(map_tmc), tools::WidePath(program_tmc), language)) return fallback;
  for (int table = 0; table < traffic::TmcTableSet::kTableCount; ++table) {
    const auto which = static_cast<traffic::TmcTableSet::Table>(table);
    if (set->IsTableOpen(which)) continue;
    const bool own = which == traffic::TmcTableSet::kCookie;
    const std::string file = (own ? map_tmc : program_tmc) + "/" + traffic::TmcTableSet::TableName(which);
    std::error_code code;
    if (std::filesystem::is_regular_file(file, code)) return file + ": cut short or not a traffic table of its kind";
    if (own) return file + ": " + (std::filesystem::exists(file, code) ? "not a file" : "no such file");
    return file + ": neither a file nor in the traffic archives of " + program_tmc;
  }
  return fallback;
}

const char kUsage[] =
    "usage: tmcreplay B FILE.groups --program-tmc DIR [--lang N] [--rate R] [--fast-clock] [--raw-log FILE] [--loop]\n"
    "       tmcreplay B --driver SCRIPT --program-tmc DIR [--search] [--seconds S] [--lang N] [--raw-log FILE]\n"
    "  B               the base map folder (maps/basemap.lvl or maps/mapa.lvl; its tmc/ folder holds Loc2Cookie.fsr)\n"
    "  FILE.groups     RDS group text as the receiver driver delivers it (tmcenc writes it)\n"
    "  --program-tmc   the program's traffic folder with the static and event tables (mktmc writes them)\n"
    "  --lang N        the event language: 1 English, 2 German (default), 3-6 the others\n"
    "  --rate R        at most R messages per second, 0.01 to 10000 (default 0: as fast as read)\n"
    "  --fast-clock    time runs on the layer's fake clock: after the file the stored messages expire at their\n"
    "                  deadlines, in order, and their removals are printed\n"
    "  --raw-log FILE  a copy of the text read\n"
    "  --loop          replay the file again and again (until interrupted) instead of once\n"
    "  --driver SCRIPT the receiver driver's simulator plays the timeline SCRIPT (stations and their groups)\n"
    "  --search        the tuner searches for a station with traffic messages (else the driver stays tuned)\n"
    "  --seconds S     how long the driver is listened to, 1 to 86400 (default 30)\n";

// The event languages the program's tables hold.
constexpr tools::NumberRange kLanguageRange{1, 6};
// A message every 100 s at the slowest (the pause between two stays a 32-bit count of milliseconds), 10000 a second
// at the fastest.
constexpr tools::NumberRange kRateRange{0.01, 10000, "messages per second"};
constexpr tools::NumberRange kSecondsRange{1, 86400, "seconds"};

// Prints every change of the stored messages, one block per change.
class Printer {
 public:
  Printer(traffic::TmcManager& manager, RetrievalEngine::IRetrievalEngine& engine)
      : m_manager(manager), m_engine(engine) {
    manager.added.Connect(this, &Printer::OnAdded);
    manager.removed.Connect(this, &Printer::OnRemoved);
    manager.replaced.Connect(this, &Printer::OnReplaced);
    manager.refreshed.Connect(this, &Printer::OnRefreshed);
  }
  HandlerList& Links() { return m_links; }
  void OnAdded(traffic::TmcMessage* m) { Print("added", *m); }
  void OnRemoved(traffic::TmcMessage* m) { Print("removed", *m); }
  void OnReplaced(traffic::TmcMessage* old, traffic::TmcMessage* now) {
    Print("replaced", *old);
    Print("by", *now);
  }
  void OnRefreshed(traffic::TmcMessage* m) { Print("refreshed", *m); }

 private:
  void Print(const char* what, traffic::TmcMessage& m) {
    std::string out = std::string(what) + " " + std::to_string(m.GetIdentifier()) + " " +
                      platform::Utf16ToUtf8(m.GetText()) + "\n";
    out += "  country " + platform::Utf16ToUtf8(m.GetCountryName()) + " (" + std::to_string(m.GetCountryId()) +
           "), road " + platform::Utf16ToUtf8(m.GetRoadNumber());
    if (const traffic::TmcCategoryRecord* category = m.GetCategory().Record()) {
      out += ", category (" + std::to_string(category->values[0]) + ", " + std::to_string(category->values[1]) +
             ", " + std::to_string(category->values[2]) + ")";
    }
    out += ", duration " + std::to_string(m.Duration()) + " s, deadline " + std::to_string(m_manager.Deadline(m)) +
           ", at " + std::to_string(traffic::ExpiryNow()) + "\n";
    for (uint32_t reference : m.GetAffectedElements()) {
      const uint32_t id = element_reference::Id(reference);
      std::string name;
      if (auto object = m_engine.GetObjectByKey(static_cast<int32_t>(id))) {
        const EngineString text = object->NameText();
        name = platform::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
      }
      char line[96];
      if ((reference & element_reference::kWholeElement) != 0 && element_reference::ClassCode(reference) == 8) {
        std::snprintf(line, sizeof line, "  element %u bit31 ", id);
      } else {
        std::snprintf(line, sizeof line, "  element %u class %u ", id, element_reference::ClassCode(reference));
      }
      out += line + name + "\n";
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }

  HandlerList m_links;
  traffic::TmcManager& m_manager;
  RetrievalEngine::IRetrievalEngine& m_engine;
  std::mutex m_mutex;
};

// Waits for the end of the file (state 5) or a failed read (state 4).
class StateWatch {
 public:
  HandlerList& Links() { return m_links; }
  void OnState(int state) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_last = state;
  }
  int Last() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_last;
  }

 private:
  HandlerList m_links;
  std::mutex m_mutex;
  int m_last = 0;
};

// The receiver driver's simulator as the source: the binding is made here, on the thread that pumps its
// notifications, for `seconds` seconds; the reader thread takes the groups the binding queues.
int ListenToDriver(const tools::Tool& tool, const traffic::TmcReceiverPtr& receiver, const std::string& script,
                   bool search, int seconds) {
  if (!std::filesystem::exists(script)) return tool.Failure("cannot open the driver script " + script);
  platform::ScopedSetting timeline("gpstmc.script", std::filesystem::absolute(script).string());
  six::RefCntPtr<GpsTmcDriver> driver = GpsTmcDriver::Instance();
  if (!driver || !driver->HasDriver()) return tool.Failure("no receiver driver (gpstmc.dll) in the program folder");
  if (!driver->Init(1, 38400, false, 0)) return tool.Failure("the receiver driver did not start");
  receiver->UseDriver(search);
  {
    traffic::TmcReaderThread reader(receiver);
    if (!reader.Start()) {
      driver->Uninit();
      return tool.Failure("cannot start the reader thread");
    }
    const uint64_t end = GetTickCount64() + static_cast<uint64_t>(seconds) * 1000;
    while (GetTickCount64() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.Stop();
  }
  // The search ends with the reader: the receiver stops its tuner when it lets the driver go.
  receiver->UseDriver(false);
  driver->Uninit();
  return tools::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("tmcreplay", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const auto done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{"--program-tmc"}, {"--lang"}, {"--rate"}, {"--fast-clock", false}, {"--raw-log"},
                    {"--loop", false}, {"--driver"}, {"--search", false}, {"--seconds"}},
                   &error)) {
    return tool.UsageError(error);
  }
  const std::string* driver_script = split.Value("--driver");
  if (driver_script != nullptr) {
    if (split.Positional().size() != 1) {
      return tool.UsageError("a base map folder expected (the driver gives the groups)");
    }
    if (split.Has("--fast-clock") || split.Has("--loop") || split.Has("--rate")) {
      return tool.UsageError("--fast-clock, --loop and --rate replay a group file, not the driver");
    }
  } else {
    if (split.Positional().size() != 2) return tool.UsageError("a base map folder and a group file expected");
    if (split.Has("--search") || split.Has("--seconds")) return tool.UsageError("--search and --seconds need --driver");
  }
  if (!split.Has("--program-tmc")) return tool.UsageError("--program-tmc is required");
  int language = 2;
  float rate = 0;
  int seconds = 30;
  if (const std::string* lang = split.Value("--lang")) {
    int64_t value = 0;
    if (!tools::ParseWholeOption("--lang", *lang, kLanguageRange, value, &error)) return tool.UsageError(error);
    language = static_cast<int>(value);
  }
  if (const std::string* r = split.Value("--rate")) {
    // 0 keeps its own meaning (as fast as read) below the range's smallest rate.
    double value = 0;
    if (*r != "0" && !tools::ParseNumberOption("--rate", *r, kRateRange, value, &error)) {
      return tool.UsageError(error + " (or 0)");
    }
    rate = static_cast<float>(value);
  }
  if (const std::string* s = split.Value("--seconds")) {
    int64_t value = 0;
    if (!tools::ParseWholeOption("--seconds", *s, kSecondsRange, value, &error)) return tool.UsageError(error);
    seconds = static_cast<int>(value);
  }
  const std::string& map_folder = split.Positional()[0];
  const std::string groups = driver_script != nullptr ? std::string() : split.Positional()[1];
  const std::string& program_tmc = *split.Value("--program-tmc");
  const bool fast_clock = split.Has("--fast-clock");
  std::unique_ptr<platform::ScopedFakeClock> clock;
  if (fast_clock) {
    // The file is read at a standstill; time runs only after it.
    clock = std::make_unique<platform::ScopedFakeClock>(0, 134116128000000000ull);
  }

  const std::string level_list = tools::FindLevelList(map_folder);
  if (level_list.empty()) return tool.Failure("no level list in " + map_folder + "/maps");
  auto engine = CreateLevelEngine(8 * 1024);
  if (!engine) return tool.Failure("out of memory");
  if (!tools::OpenLevelList(*engine, level_list, "tmcreplay", &error)) return tool.Failure(error);

  auto manager = traffic::CreateTmcManager();
  if (!traffic::OpenTablesWithEngine(*manager, tools::WidePath(map_folder + "/tmc"),
                                     tools::WidePath(program_tmc), *engine, language)) {
    return tool.Failure(TrafficTablesFailure(map_folder + "/tmc", program_tmc, language));
  }
  Printer printer(*manager, *engine);
  StateWatch watch;
  auto receiver = traffic::CreateTmcReceiver();
  receiver->message.Connect(manager.Get(), &traffic::TmcManager::TakeMessage);
  receiver->state.Connect(&watch, &StateWatch::OnState);
  receiver->SetReplayRate(rate);
  receiver->SetReplayOnce(!split.Has("--loop"));
  if (const std::string* log = split.Value("--raw-log")) {
    if (!receiver->StartRawLog(tools::WidePath(*log).c_str())) {
      return tool.Failure("cannot write the raw log " + *log);
    }
  }
  if (driver_script != nullptr) {
    const int result = ListenToDriver(tool, receiver, *driver_script, split.Has("--search"), seconds);
    receiver->StopRawLog();
    if (result == tools::kExitSuccess) std::printf("stored %zu\n", manager->MessageCount());
    receiver->message.DisconnectReceiver(manager.Get());
    return result;
  }
  if (!receiver->OpenFile(tools::WidePath(groups).c_str())) {
    return tool.Failure("cannot open the group file " + groups);
  }
  {
    traffic::TmcReaderThread reader(receiver);
    if (!reader.Start()) return tool.Failure("cannot start the reader thread");
    while (watch.Last() != traffic::TmcReceiver::kStateEndOfSource &&
           watch.Last() != traffic::TmcReceiver::kStateReadFailed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.Stop();
  }
  receiver->StopRawLog();
  if (watch.Last() == traffic::TmcReceiver::kStateReadFailed) return tool.Failure("reading " + groups + " failed");
  if (fast_clock) {
    // Time runs on through the timer thread's waits: every stored message expires at its deadline.
    (*clock)->SetAutoAdvance(true);
    (*clock)->Advance(0);
    while (manager->MessageCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("stored %zu\n", manager->MessageCount());
  receiver->message.DisconnectReceiver(manager.Get());
  return tools::kExitSuccess;
}
