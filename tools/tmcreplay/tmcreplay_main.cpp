// tmcreplay: replays recorded RDS group text through the traffic receiver and the message manager over a base map,
// as the onboard server will: the manager opens its tables on the map engine's file pool, the receiver reads the
// file on its reader thread, and every change of the stored messages is printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/level_engine.h"
#include "handheld/traffic/engine_map_access.h"
#include "handheld/traffic/tmc_manager.h"
#include "handheld/traffic/tmc_receiver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "routing/element_reference.h"
#include "tools/common/command_line.h"

namespace {

const char kUsage[] =
    "usage: tmcreplay B FILE.groups --program-tmc DIR [--lang N] [--rate R] [--fast-clock] [--raw-log FILE] [--loop]\n"
    "  B               the base map folder (maps/basemap.lvl or maps/mapa.lvl; its tmc/ folder holds Loc2Cookie.fsr)\n"
    "  FILE.groups     RDS group text as the receiver driver delivers it (tmcenc writes it)\n"
    "  --program-tmc   the program's traffic folder with the static and event tables (mktmc writes them)\n"
    "  --lang N        the event language: 1 English, 2 German (default), 3-6 the others\n"
    "  --rate R        at most R messages per second (default 0: as fast as read)\n"
    "  --fast-clock    time runs on the layer's fake clock: after the file the stored messages expire at their\n"
    "                  deadlines, in order, and their removals are printed\n"
    "  --raw-log FILE  a copy of the text read\n"
    "  --loop          replay the file again and again (until interrupted) instead of once\n";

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
      if ((reference & element_reference::kLinkBit) != 0 && element_reference::ClassCode(reference) == 8) {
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

std::string LevelListOf(const std::string& folder) {
  for (const char* name : {"/maps/basemap.lvl", "/maps/mapa.lvl"}) {
    if (std::filesystem::exists(folder + name)) return folder + name;
  }
  return std::string();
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
                    {"--loop", false}},
                   &error)) {
    return tool.UsageError(error);
  }
  if (split.Positional().size() != 2) return tool.UsageError("a base map folder and a group file expected");
  if (!split.Has("--program-tmc")) return tool.UsageError("--program-tmc is required");
  int language = 2;
  float rate = 0;
  try {
    if (const std::string* lang = split.Value("--lang")) language = std::stoi(*lang);
    if (const std::string* r = split.Value("--rate")) rate = std::stof(*r);
  } catch (...) {
    return tool.UsageError("a number is malformed");
  }
  if (rate < 0) return tool.UsageError("--rate must not be negative");
  const std::string& map_folder = split.Positional()[0];
  const std::string& groups = split.Positional()[1];
  const std::string& program_tmc = *split.Value("--program-tmc");
  const bool fast_clock = split.Has("--fast-clock");
  std::unique_ptr<platform::ScopedFakeClock> clock;
  if (fast_clock) {
    // The file is read at a standstill; time runs only after it.
    clock = std::make_unique<platform::ScopedFakeClock>(0, 134116128000000000ull);
  }

  const std::string level_list = LevelListOf(map_folder);
  if (level_list.empty()) return tool.Failure("no level list in " + map_folder + "/maps");
  auto engine = CreateLevelEngine(8 * 1024);
  if (!engine || !engine->Open(level_list)) return tool.Failure("cannot open the map " + level_list);

  auto manager = traffic::CreateTmcManager();
  if (!traffic::OpenTablesWithEngine(*manager, platform::Utf8ToUtf16(map_folder + "/tmc"),
                                     platform::Utf8ToUtf16(program_tmc), *engine, language)) {
    return tool.Failure("cannot open the traffic tables of " + map_folder + "/tmc and " + program_tmc);
  }
  Printer printer(*manager, *engine);
  StateWatch watch;
  auto receiver = traffic::CreateTmcReceiver();
  receiver->message.Connect(manager.Get(), &traffic::TmcManager::TakeMessage);
  receiver->state.Connect(&watch, &StateWatch::OnState);
  receiver->SetReplayRate(rate);
  receiver->SetReplayOnce(!split.Has("--loop"));
  if (const std::string* log = split.Value("--raw-log")) {
    if (!receiver->StartRawLog(platform::Utf8ToUtf16(*log).c_str())) {
      return tool.Failure("cannot write the raw log " + *log);
    }
  }
  if (!receiver->OpenFile(platform::Utf8ToUtf16(groups).c_str())) {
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
