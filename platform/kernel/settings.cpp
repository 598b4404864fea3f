// The layer's settings: file, environment and in-code values.

#include "platform/kernel/settings.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Looks up string settings by key from three sources guarded by one mutex: a value set in code
// wins, then an environment variable named after the key, then a settings file parsed on the first
// lookup that gets that far. Keys are lowercased on both storing and lookup, so case does not
// matter. Changing or resetting values bumps a generation counter that callers compare to know
// when a kept value is stale.
struct SettingsStore {
  std::mutex mutex;
  std::atomic<unsigned> generation{0};
  bool file_loaded = false;
  std::map<std::string, std::string, std::less<>> from_file;
  std::map<std::string, std::string, std::less<>> from_code;
};

SettingsStore& Store() {
  static SettingsStore* store = new SettingsStore;  // Outlives static destructors that still log or open files.
  return *store;
}

// The casts keep bytes above 0x7F from reaching isspace as negative values, which is undefined.
// Text of blanks only gives an empty string.
std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// "host.layout" becomes PLATFORM_HOST_LAYOUT. Dots and hyphens both turn into underscores, so keys
// that differ only there share one variable.
std::string EnvironmentName(std::string_view key) {
  std::string name = "PLATFORM_";
  for (char c : key) {
    name += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void LoadFileLocked(SettingsStore& store) {
  if (store.file_loaded) return;
  // Set before the file is opened, so a missing file is not tried again on each lookup until
  // ResetSettings clears the flag.
  store.file_loaded = true;
  std::string path;
  if (const char* named = std::getenv("PLATFORM_SETTINGS")) {
    path = named;
  } else {
    path = ExecutableFolder() + "/platform.conf";
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    // The comment is cut before the line is split, so a value cannot contain '#'.
    if (hash != std::string::npos) line.resize(hash);
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = Trim(std::string_view(line).substr(0, equals));
    if (key.empty()) continue;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the first '=' splits the line, so a value may hold more of them. A repeated key keeps
    // its last value.
    store.from_file[key] = Trim(std::string_view(line).substr(equals + 1));
  }
}

std::string LowerKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::optional<std::string> Setting(std::string_view key) {
  const std::string lower = LowerKey(key);
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  if (auto it = store.from_code.find(lower); it != store.from_code.end()) return it->second;
  // A variable that exists but is empty still counts as set and hides the file's value.
  if (const char* env = std::getenv(EnvironmentName(lower).c_str())) return std::string(env);
  LoadFileLocked(store);
  if (auto it = store.from_file.find(lower); it != store.from_file.end()) return it->second;
  return std::nullopt;
}

std::string Setting(std::string_view key, std::string_view fallback) {
  auto value = Setting(key);
  return value ? *value : std::string(fallback);
}

void SetSetting(std::string_view key, std::string_view value) {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  if (value.empty()) {
    store.from_code.erase(LowerKey(key));
  } else {
    store.from_code[LowerKey(key)] = std::string(value);
  }
  ++store.generation;
}

void ResetSettings() {
  auto& store = Store();
  std::lock_guard lock(store.mutex);
  store.from_code.clear();
  store.from_file.clear();
  store.file_loaded = false;
  ++store.generation;
}

unsigned SettingsGeneration() { return Store().generation.load(); }

std::string ProgramFolder() {
  auto configured = Setting("program_folder");
  return configured ? *configured : ExecutableFolder();
}

ScopedSetting::ScopedSetting(std::string_view key, std::string_view value) : m_key(LowerKey(key)) {
  auto& store = Store();
  {
    std::lock_guard lock(store.mutex);
    // Only the in-code value is remembered. Saving one from the environment or file would pin it
    // in code on restore.
    if (auto it = store.from_code.find(m_key); it != store.from_code.end()) m_previous = it->second;
  }
  // SetSetting locks the same non-recursive mutex, so the guard above must be released first.
  SetSetting(m_key, value);
}

// With no earlier in-code value, the empty string removes the entry and the environment or file
// shows through again.
ScopedSetting::~ScopedSetting() { SetSetting(m_key, m_previous ? *m_previous : std::string()); }

}  // namespace platform
