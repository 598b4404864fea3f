// The receiver-driver simulator: libgpstmc.so, found by LoadLibraryW(L"gpstmc.dll") in the program folder. The
// real driver ships with the device, outside the delivered files; this one plays a timeline script (the layer
// setting "gpstmc.script") on the layer clock, so a test with a fake clock drives it step by step and a tool
// replays a recorded session in real time.
//
// Script: one event per line, "t=<ms> <command> <arguments>", '#' starts a comment; t counts from the first call
// into the library after it was loaded.
//   nmea FILE            from then on one GGA/VTG pair of FILE per second (message 0x9030 each)
//   nofix                message 0x9002
//   station FREQ PI NAME TMC_HEALTH GROUPS_FILE
//                        declares a station (PI in hexadecimal, NAME in double quotes when it has spaces,
//                        GROUPS_FILE "-" for none; its lines hold 16 hexadecimal digits, blocks A to D)
//   rds-health N...      what GpsTmc_GetRdsHealth answers, one value per second, the last one repeated
//   radiotext TEXT       message 0x9020
//   af F...              message 0x9024
//   fail-init            the next GpsTmc_Init returns non-zero
// Relative file names are resolved against the script's folder. A line the simulator does not understand goes to
// the debug log and is skipped.
//
// Tuner: mode 1 tunes to a frequency (0x9001 with wParam 1, then 0x9023 when a station is declared there, then its
// groups as 0x9018 at about 11 per second, its 3A group first); mode 0 tunes to the current frequency again; mode
// 64 searches upward for the next declared station and, past the last one, stops at the end of the band (1080,
// PI 0); a search from the end of the band starts again at the bottom.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/gpstmc_api.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"
#include "platform/user/messages.h"

namespace {

using namespace gpstmc;

struct Station {
  int frequency = 0;
  int pi = 0;
  std::string name;
  int tmc_health = 0;
  std::vector<std::string> groups;  // 16 hexadecimal digits each, 3A group first
};

struct SentencePair {
  std::string gga;
  std::string vtg;
};

struct Scheduled {
  uint64_t due = 0;
  uint64_t order = 0;
  std::function<void()> action;
};

// Groups of an RDS group of type 3A (type code 3, version A) carry the TMC system information.
bool IsGroup3A(const std::string& hex) {
  if (hex.size() < 8) return false;
  const unsigned long block_b = std::strtoul(hex.substr(4, 4).c_str(), nullptr, 16);
  return ((block_b >> 11) & 0x1F) == (3u << 1);
}

bool ParseGroupLine(const std::string& line, std::string* hex) {
  std::string digits;
  for (char c : line) {
    if (c == '#') break;
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  if (digits.size() != 16) return false;
  *hex = digits;
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string Resolve(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return folder + "/" + name;
}

void Log(const std::string& text) { OutputDebugStringA(("gpstmc: " + text + "\n").c_str()); }

// Splits a script line into words; a word in double quotes may hold spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') word += line[i++];
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// Copies 8-bit text into a UTF-16 buffer of `size` characters, always terminated (Windows-1252's ASCII and
// Latin-1 letters map one to one, which is all station names and radiotext use here).
void CopyWide(const std::string& text, WCHAR* out, int size) {
  if (out == nullptr || size <= 0) return;
  const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  for (int i = 0; i < n; ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
  for (int i = n; i < size; ++i) out[i] = 0;
}

// Set as the simulator ends. At process exit a binding held by the program may be released after this library's
// statics are gone (destruction order across modules is not ours to choose): its last calls must not reach them.
std::atomic<bool> g_ended{false};

class Simulator {
 public:
  Simulator() {
    m_start = Now();
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    LoadScript();
    m_thread = std::thread([this] { Run(); });
  }

  ~Simulator() {
    g_ended = true;
    SetEvent(m_stop);
    if (m_thread.joinable()) m_thread.join();
    CloseHandle(m_stop);
    CloseHandle(m_wake);
  }

  int Init(HWND window, int port, int baud, int options) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Journal("init port=" + std::to_string(port) + " baud=" + std::to_string(baud) + " options=" +
            std::to_string(options));
    RunDueLocked();
    if (m_fail_next_init) {
      m_fail_next_init = false;
      m_window = nullptr;
      return 1;
    }
    m_window = window;
    return 0;
  }

  int Uninit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Journal("uninit");
    m_window = nullptr;
    return 0;
  }

  int ControlTuner(int mode, int frequency) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Journal("tuner mode=" + std::to_string(mode) + " frequency=" + std::to_string(frequency));
    RunDueLocked();
    if (mode == kTuneTo) {
      TuneLocked(frequency);
    } else if (mode == kTuneRetune) {
      TuneLocked(m_frequency);
    } else if (mode == kTuneSearchUp) {
      SearchLocked();
    } else {
      return 1;
    }
    return 0;
  }

  int GetTunerFrequency(int* frequency) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (frequency == nullptr) return 1;
    *frequency = m_frequency;
    return 0;
  }

  int GetRdsStation(int* pi, WCHAR* name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Station* station = TunedLocked();
    if (pi != nullptr) *pi = station != nullptr ? station->pi : 0;
    CopyWide(station != nullptr ? station->name : std::string(), name, kStationNameChars);
    return station != nullptr ? 0 : 1;
  }

  int GetRdsAf(int* frequencies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (frequencies == nullptr) return 1;
    for (int i = 0; i < kAltFrequencyCount; ++i) {
      frequencies[i] = static_cast<size_t>(i) < m_alt_frequencies.size() ? m_alt_frequencies[static_cast<size_t>(i)] : 0;
    }
    return 0;
  }

  int GetRdsHealth() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rds_health.empty()) return 0;
    const uint64_t seconds = (Now() - m_rds_health_since) / 1000;
    const size_t index = std::min<uint64_t>(seconds, m_rds_health.size() - 1);
    return m_rds_health[index];
  }

  int GetRadiotext(WCHAR* text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyWide(m_radiotext, text, kRadiotextChars);
    return 0;
  }

  int GetRdsTime(DWORD* seconds) {
    if (seconds != nullptr) *seconds = 0;
    return 1;
  }

  int ReadRaw(char* buffer, int size, bool gga) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (buffer == nullptr || size <= 0) return 0;
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (!m_have_pair) return 0;
    const std::string& text = gga ? m_pair.gga : m_pair.vtg;
    if (text.empty()) return 0;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    return 1;
  }

  int GetTmcHealth() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Station* station = TunedLocked();
    return station != nullptr ? station->tmc_health : 0;
  }

  int JournalCopy(char* buffer, int size, int clear) {
    std::lock_guard<std::mutex> lock(m_mutex);
    RunDueLocked();
    const int length = static_cast<int>(m_journal.size());
    if (buffer != nullptr && size > 0) {
      const size_t n = std::min<size_t>(m_journal.size(), static_cast<size_t>(size) - 1);
      std::memcpy(buffer, m_journal.data(), n);
      buffer[n] = 0;
    }
    if (clear != 0) m_journal.clear();
    return length;
  }

 private:
  static uint64_t Now() { return platform::CurrentClock().MonotonicMs(); }

  void Journal(const std::string& line) { m_journal += line + "\n"; }

  void Post(UINT message, WPARAM w_param, LPARAM l_param) {
    if (m_window != nullptr) PostMessageW(m_window, message, w_param, l_param);
  }

  void Schedule(uint64_t due, std::function<void()> action) {
    m_schedule.push_back(Scheduled{due, m_next_order++, std::move(action)});
    SetEvent(m_wake);
  }

  // Runs every action due by now, earliest first (in scheduling order among equals); actions may schedule more.
  void RunDueLocked() {
    const uint64_t now = Now();
    for (;;) {
      auto next = m_schedule.end();
      for (auto it = m_schedule.begin(); it != m_schedule.end(); ++it) {
        if (it->due > now) continue;
        if (next == m_schedule.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
          next = it;
      }
      if (next == m_schedule.end()) return;
      std::function<void()> action = std::move(next->action);
      m_schedule.erase(next);
      action();
    }
  }

  uint64_t NextDueLocked() const {
    uint64_t due = UINT64_MAX;
    for (const Scheduled& s : m_schedule) due = std::min(due, s.due);
    return due;
  }

  void Run() {
    for (;;) {
      DWORD wait = INFINITE;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        RunDueLocked();
        const uint64_t due = NextDueLocked();
        if (due != UINT64_MAX) {
          const uint64_t now = Now();
          wait = due > now ? static_cast<DWORD>(std::min<uint64_t>(due - now, 0x7FFFFFFF)) : 0;
        }
      }
      const HANDLE handles[2] = {m_stop, m_wake};
      if (WaitForMultipleObjects(2, handles, FALSE, wait) == WAIT_OBJECT_0) return;
    }
  }

  const Station* TunedLocked() const {
    for (const Station& station : m_stations) {
      if (station.frequency == m_frequency) return &station;
    }
    return nullptr;
  }

  void TuneLocked(int frequency) {
    m_frequency = frequency;
    ++m_tuning;  // Groups still scheduled for the previous tuning are dropped.
    Post(kMsgFrequency, 1, 0);
    const Station* station = TunedLocked();
    if (station == nullptr) return;
    Post(kMsgStation, 0, 0);
    const uint64_t start = Now();
    const uint64_t tuning = m_tuning;
    for (size_t i = 0; i < station->groups.size(); ++i) {
      const std::string group = station->groups[i];
      Schedule(start + (i + 1) * 1000 / 11, [this, group, tuning] {
        if (tuning != m_tuning) return;
        const auto block = [&](size_t k) {
          return static_cast<uint32_t>(std::strtoul(group.substr(k * 4, 4).c_str(), nullptr, 16));
        };
        Post(kMsgRdsGroup, static_cast<WPARAM>(block(0) | block(1) << 16), static_cast<LPARAM>(block(2) | block(3) << 16));
      });
    }
  }

  void SearchLocked() {
    const int from = m_frequency >= kBandEnd ? kBandStart - 1 : m_frequency;
    const Station* next = nullptr;
    for (const Station& station : m_stations) {
      if (station.frequency > from && station.frequency < kBandEnd &&
          (next == nullptr || station.frequency < next->frequency))
        next = &station;
    }
    if (next != nullptr) {
      TuneLocked(next->frequency);
      return;
    }
    m_frequency = kBandEnd;
    ++m_tuning;
    Post(kMsgFrequency, 1, 0);
  }

  void LoadScript() {
    const std::string path = platform::Setting("gpstmc.script", "");
    if (path.empty()) return;
    std::ifstream in(path);
    if (!in) {
      Log("cannot read the script " + path);
      return;
    }
    const std::string folder = FolderOf(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      if (words.size() < 2 || words[0].rfind("t=", 0) != 0) {
        Log(path + ":" + std::to_string(number) + ": expected t=<ms> <command>");
        continue;
      }
      char* end = nullptr;
      const unsigned long long t = std::strtoull(words[0].c_str() + 2, &end, 10);
      if (end == nullptr || *end != 0) {
        Log(path + ":" + std::to_string(number) + ": bad time " + words[0]);
        continue;
      }
      const std::string command = words[1];
      std::vector<std::string> args(words.begin() + 2, words.end());
      if (!AddEvent(m_start + t, command, args, folder)) {
        Log(path + ":" + std::to_string(number) + ": cannot use " + command);
      }
    }
  }

  bool AddEvent(uint64_t due, const std::string& command, const std::vector<std::string>& args,
                const std::string& folder) {
    if (command == "nmea" && args.size() == 1) {
      std::vector<SentencePair> pairs = ReadPairs(Resolve(folder, args[0]));
      Schedule(due, [this, pairs, due] { StartNmea(pairs, due); });
      return true;
    }
    if (command == "nofix" && args.empty()) {
      Schedule(due, [this] { Post(kMsgNoFix, 0, 0); });
      return true;
    }
    if (command == "station" && args.size() == 5) {
      Station station;
      station.frequency = std::atoi(args[0].c_str());
      station.pi = static_cast<int>(std::strtol(args[1].c_str(), nullptr, 16));
      station.name = args[2];
      station.tmc_health = std::atoi(args[3].c_str());
      if (args[4] != "-") station.groups = ReadGroups(Resolve(folder, args[4]));
      Schedule(due, [this, station] { m_stations.push_back(station); });
      return true;
    }
    if (command == "rds-health" && !args.empty()) {
      std::vector<int> values;
      for (const std::string& a : args) values.push_back(std::atoi(a.c_str()));
      Schedule(due, [this, values, due] {
        m_rds_health = values;
        m_rds_health_since = due;
      });
      return true;
    }
    if (command == "radiotext") {
      std::string text;
      for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
      Schedule(due, [this, text] {
        m_radiotext = text;
        Post(kMsgRadiotext, 0, 0);
      });
      return true;
    }
    if (command == "af") {
      std::vector<int> values;
      for (const std::string& a : args) values.push_back(std::atoi(a.c_str()));
      Schedule(due, [this, values] {
        m_alt_frequencies = values;
        Post(kMsgAltFrequencies, 0, 0);
      });
      return true;
    }
    if (command == "fail-init" && args.empty()) {
      Schedule(due, [this] { m_fail_next_init = true; });
      return true;
    }
    return false;
  }

  void StartNmea(std::vector<SentencePair> sentences, uint64_t start) {
    ++m_nmea;
    const uint64_t feed = m_nmea;
    // Every second's event shares one copy of the drive: a copy each made an hour's drive take minutes to start.
    const auto pairs = std::make_shared<const std::vector<SentencePair>>(std::move(sentences));
    for (size_t i = 0; i <= pairs->size(); ++i) {
      Schedule(start + i * 1000, [this, pairs, i, feed] {
        if (feed != m_nmea) return;  // A later nmea event took over.
        if (i == pairs->size()) {
          m_have_pair = false;
          return;
        }
        m_pair = (*pairs)[i];
        m_have_pair = true;
        Post(kMsgSentences, 0, 0);
      });
    }
  }

  static std::vector<SentencePair> ReadPairs(const std::string& path) {
    std::vector<SentencePair> pairs;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Log("cannot read the sentence file " + path);
      return pairs;
    }
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (line.size() < 6 || line[0] != '$') continue;
      const std::string kind = line.substr(3, 3);
      if (kind == "GGA") {
        pairs.push_back(SentencePair{line + "\r\n", std::string()});
      } else if (kind == "VTG" && !pairs.empty() && pairs.back().vtg.empty()) {
        pairs.back().vtg = line + "\r\n";
      }
    }
    return pairs;
  }

  static std::vector<std::string> ReadGroups(const std::string& path) {
    std::vector<std::string> groups;
    std::ifstream in(path);
    if (!in) {
      Log("cannot read the group file " + path);
      return groups;
    }
    std::string line;
    std::string hex;
    while (std::getline(in, line)) {
      if (ParseGroupLine(line, &hex)) groups.push_back(hex);
    }
    // The station's TMC system information comes first after tuning, as a receiver sees it.
    auto first_3a = std::find_if(groups.begin(), groups.end(), IsGroup3A);
    if (first_3a != groups.end()) std::rotate(groups.begin(), first_3a, first_3a + 1);
    return groups;
  }

  std::mutex m_mutex;
  uint64_t m_start = 0;
  HANDLE m_stop = nullptr;
  HANDLE m_wake = nullptr;
  std::thread m_thread;

  HWND m_window = nullptr;
  bool m_fail_next_init = false;
  std::string m_journal;

  std::vector<Scheduled> m_schedule;
  uint64_t m_next_order = 0;

  std::vector<Station> m_stations;
  int m_frequency = 0;
  uint64_t m_tuning = 0;
  std::vector<int> m_rds_health;
  uint64_t m_rds_health_since = 0;
  std::string m_radiotext;
  std::vector<int> m_alt_frequencies;

  uint64_t m_nmea = 0;
  SentencePair m_pair;
  bool m_have_pair = false;
};

// Made on the first call, so a test sets "gpstmc.script" before it loads the library; ends when it is unloaded.
Simulator& Sim() {
  static Simulator simulator;
  return simulator;
}

// Runs `call` on the simulator, or answers `ended` once it has gone.
template <class Call>
int OnSimulator(int ended, Call call) {
  if (g_ended.load()) return ended;
  return call(Sim());
}

}  // namespace

#define GPSTMC_EXPORT extern "C" __attribute__((visibility("default")))

GPSTMC_EXPORT int GpsTmc_Init(HWND window, int port, int baud, int options) {
  return OnSimulator(1, [&](Simulator& s) { return s.Init(window, port, baud, options); });
}
GPSTMC_EXPORT int GpsTmc_Uninit() { return OnSimulator(0, [](Simulator& s) { return s.Uninit(); }); }
GPSTMC_EXPORT int GpsTmc_ControlTuner(int mode, int frequency) {
  return OnSimulator(1, [&](Simulator& s) { return s.ControlTuner(mode, frequency); });
}
GPSTMC_EXPORT int GpsTmc_GetTunerFrequency(int* frequency) {
  return OnSimulator(1, [&](Simulator& s) { return s.GetTunerFrequency(frequency); });
}
GPSTMC_EXPORT int GpsTmc_GetRdsStation(int* pi, WCHAR* name) {
  return OnSimulator(1, [&](Simulator& s) { return s.GetRdsStation(pi, name); });
}
GPSTMC_EXPORT int GpsTmc_GetRdsAF(int* frequencies) {
  return OnSimulator(1, [&](Simulator& s) { return s.GetRdsAf(frequencies); });
}
GPSTMC_EXPORT int GpsTmc_GetRdsHealth() { return OnSimulator(0, [](Simulator& s) { return s.GetRdsHealth(); }); }
GPSTMC_EXPORT int GpsTmc_GetRadiotext(WCHAR* text) {
  return OnSimulator(1, [&](Simulator& s) { return s.GetRadiotext(text); });
}
GPSTMC_EXPORT int GpsTmc_GetRdsTime(DWORD* seconds) {
  return OnSimulator(1, [&](Simulator& s) { return s.GetRdsTime(seconds); });
}
GPSTMC_EXPORT int GpsTmc_ReadRawGGA(char* buffer, int size) {
  return OnSimulator(0, [&](Simulator& s) { return s.ReadRaw(buffer, size, true); });
}
GPSTMC_EXPORT int GpsTmc_ReadRawVTG(char* buffer, int size) {
  return OnSimulator(0, [&](Simulator& s) { return s.ReadRaw(buffer, size, false); });
}
GPSTMC_EXPORT int GpsTmc_ReadRawRMC(char* buffer, int size) {
  if (buffer != nullptr && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
  return 0;
}
GPSTMC_EXPORT int GpsTmc_GetTmcHealth() { return OnSimulator(0, [](Simulator& s) { return s.GetTmcHealth(); }); }
GPSTMC_EXPORT int GpsTmcSim_Journal(char* buffer, int size, int clear) {
  return OnSimulator(0, [&](Simulator& s) { return s.JournalCopy(buffer, size, clear); });
}
