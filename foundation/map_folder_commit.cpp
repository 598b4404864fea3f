// Map folder commit: the new entries are built in a staging folder, a marker file records which entries the commit
// replaces, and renames move the old entries aside and the new ones in. Undoing needs only the marker: an entry
// that had an old one is old where the old folder no longer holds it and new where it does; an entry that had none
// is new wherever it is. Every rename happens with the registry locked and after asking whether Ctrl-C came, so once
// the handler has undone a commit the build can move nothing more.
#include "foundation/map_folder_commit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "foundation/staged_folder.h"
#include "platform/kernel/console_control.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/process.h"

// The commits in progress, and whether Ctrl-C came; one lock guards both and every commit's state.
struct MapFolderCommitRegistry {
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<MapFolderCommit*>& Commits() {
    static std::vector<MapFolderCommit*> commits;
    return commits;
  }
  static bool interrupted;

  static BOOL OnInterrupt(DWORD) {
    std::lock_guard<std::mutex> lock(Mutex());
    interrupted = true;
    // PutAway leaves the registry: take the list first.
    const std::vector<MapFolderCommit*> commits = Commits();
    for (MapFolderCommit* commit : commits) commit->PutAway();
    // Not handled: the process ends as Ctrl-C ends it.
    return FALSE;
  }
};

bool MapFolderCommitRegistry::interrupted = false;

namespace {

// What a kill leaves for the exit code: 128 + SIGKILL, as a shell reports a process killed by kill -9.
constexpr UINT kKilledExitCode = 137;

std::atomic<int> g_steps{0};

std::function<bool(int)>& StepHook() {
  static std::function<bool(int)> hook;
  return hook;
}

std::string& ProgressLog() {
  static std::string path;
  return path;
}

// Whatever lies at `path`, a link (even a dangling one) included: a link is never followed.
bool Exists(const std::string& path) { return StagedFolder::OwnAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsLink(const std::string& path) {
  const DWORD attributes = StagedFolder::OwnAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A file (or a link) is unlinked; a folder removed with everything in it.
bool RemoveEntry(const std::string& path) {
  if (!Exists(path)) return true;
  if (DeleteFileA(path.c_str())) return true;
  return StagedFolder::RemoveTree(path);
}

std::string StagingName(const std::string& tag) { return "." + tag + ".staging"; }
std::string OldName(const std::string& tag) { return "." + tag + ".old"; }
std::string MarkerName(const std::string& tag) { return "." + tag + ".commit"; }

// One line of the marker: the entry's name, whether the folder held an old one, whether the staging folder held a
// new one.
struct MarkedEntry {
  std::string name;
  bool had_old = false;
  bool has_new = false;
};

// An entry is a plain name inside the folder: the marker holds one per line, separated by blanks.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\ \t\r\n") == std::string::npos;
}

void AppendToLog(const std::string& path, const std::string& line) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

bool WriteMarker(const std::string& path, const std::vector<MarkedEntry>& entries) {
  std::string text;
  for (const MarkedEntry& entry : entries) {
    text += entry.name + " " + (entry.had_old ? "1" : "0") + " " + (entry.has_new ? "1" : "0") + "\n";
  }
  const std::string temporary = path + ".tmp";
  DeleteFileA(temporary.c_str());
  const HANDLE file =
      CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool done = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!done || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

// A marker is small: a few lines of plain names.
constexpr DWORD kMaxMarkerBytes = 64 * 1024;

bool ReadMarker(const std::string& path, std::vector<MarkedEntry>& entries) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  std::string text(size == INVALID_FILE_SIZE || size > kMaxMarkerBytes ? 0 : size, '\0');
  DWORD read = 0;
  const bool done = size != INVALID_FILE_SIZE && size <= kMaxMarkerBytes &&
                    (size == 0 || (ReadFile(file, text.data(), size, &read, nullptr) && read == size));
  CloseHandle(file);
  if (!done) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    MarkedEntry entry;
    int had_old = -1;
    int has_new = -1;
    if (!(fields >> entry.name >> had_old >> has_new) || !IsPlainName(entry.name) || had_old < 0 || had_old > 1 ||
        has_new < 0 || has_new > 1) {
      return false;
    }
    entry.had_old = had_old == 1;
    entry.has_new = has_new == 1;
    entries.push_back(entry);
  }
  return true;
}

}  // namespace

MapFolderCommit::MapFolderCommit(std::string folder, std::string tag)
    : m_folder(std::move(folder)), m_tag(std::move(tag)), m_staging(m_folder + "/" + StagingName(m_tag)) {}

MapFolderCommit::~MapFolderCommit() {
  std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
  PutAway();
}

std::vector<std::string> MapFolderCommit::ScratchNames(const std::string& tag) {
  return {StagingName(tag), OldName(tag), MarkerName(tag), MarkerName(tag) + ".tmp"};
}

bool MapFolderCommit::Recover(const std::string& folder, const std::string& tag, std::string* error) {
  const std::string marker = folder + "/" + MarkerName(tag);
  const std::string old = folder + "/" + OldName(tag);
  DeleteFileA((marker + ".tmp").c_str());
  // The marker is only ever a file renamed into place: a link there is not ours and records nothing.
  if (IsLink(marker) && !DeleteFileA(marker.c_str())) return Fail(error, "cannot remove the link " + marker);
  if (Exists(marker)) {
    std::vector<MarkedEntry> entries;
    if (!ReadMarker(marker, entries)) return Fail(error, "cannot read " + marker + " left by an earlier build");
    // The new entries leave first, then the old ones come back, the first name last: a reader meanwhile finds no
    // set rather than a mixed one.
    for (const MarkedEntry& entry : entries) {
      const std::string in_place = folder + "/" + entry.name;
      const bool is_new = !entry.had_old || Exists(old + "/" + entry.name);
      if (is_new && !RemoveEntry(in_place)) return Fail(error, "cannot remove " + in_place + " of an unfinished build");
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      const std::string aside = old + "/" + entry->name;
      const std::string in_place = folder + "/" + entry->name;
      if (entry->had_old && Exists(aside) && !MoveFileA(aside.c_str(), in_place.c_str())) {
        return Fail(error, "cannot move " + aside + " back to " + in_place);
      }
    }
    if (!DeleteFileA(marker.c_str())) return Fail(error, "cannot remove " + marker);
  }
  const std::string staging = folder + "/" + StagingName(tag);
  if (!RemoveEntry(old)) return Fail(error, "cannot remove " + old + " left by an earlier build");
  if (!RemoveEntry(staging)) return Fail(error, "cannot remove " + staging + " left by an earlier build");
  return true;
}

void MapFolderCommit::PutAway() {
  switch (m_state) {
    case State::kIdle:
    case State::kDone:
      break;
    case State::kBuilding:
      StagedFolder::RemoveTree(m_staging);
      break;
    case State::kCommitting:
      // Should the undo fail (a full disk cannot stop a rename, a permission can), the next Begin tries again.
      Recover(m_folder, m_tag, nullptr);
      break;
  }
  m_state = State::kDone;
  auto& commits = MapFolderCommitRegistry::Commits();
  commits.erase(std::remove(commits.begin(), commits.end(), this), commits.end());
}

bool MapFolderCommit::ProgressPoint(const char* what, std::string* error) {
  const int step = ++g_steps;
  if (!ProgressLog().empty()) AppendToLog(ProgressLog(), std::to_string(step) + " " + what + "\n");
  // Asked without the lock: a hook that interrupts the process waits there while the handler takes the lock.
  const std::function<bool(int)>& hook = StepHook();
  if (hook && !hook(step)) return Fail(error, std::string("cannot ") + what + " (step " + std::to_string(step) + ")");
  std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
  if (MapFolderCommitRegistry::interrupted) return Fail(error, "interrupted");
  return true;
}

bool MapFolderCommit::Begin(std::string* error) {
  if (m_state != State::kIdle) return Fail(error, m_staging + " is already in use");
  if (!ProgressPoint(("create " + m_staging).c_str(), error)) return false;
  std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
  if (MapFolderCommitRegistry::interrupted) return Fail(error, "interrupted");
  const DWORD attributes = GetFileAttributesA(m_folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Fail(error, "the folder " + m_folder + " does not exist");
  }
  if (!Recover(m_folder, m_tag, error)) return false;
  if (!CreateDirectoryA(m_staging.c_str(), nullptr)) return Fail(error, "cannot create the folder " + m_staging);
  if (m_sync_once) m_deferred_sync = std::make_unique<platform::DeferredSyncFolder>(platform::HostPathA(m_staging));
  m_state = State::kBuilding;
  MapFolderCommitRegistry::Commits().push_back(this);
  return true;
}

bool MapFolderCommit::Checkpoint(std::string* error) {
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  return ProgressPoint(("continue the build in " + m_staging).c_str(), error);
}

bool MapFolderCommit::Commit(const std::vector<std::string>& names, std::string* error) {
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  std::string reason;
  // A step that fails undoes what the commit moved; Ctrl-C has undone it already.
  const auto put_away = [this, error, &reason](const std::string& text) {
    std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
    PutAway();
    return Fail(error, text.empty() ? reason : text);
  };
  std::vector<MarkedEntry> entries;
  for (const std::string& name : names) {
    if (!IsPlainName(name)) return put_away("cannot commit the entry '" + name + "'");
    entries.push_back({name, Exists(m_folder + "/" + name), Exists(m_staging + "/" + name)});
  }
  const std::string marker = m_folder + "/" + MarkerName(m_tag);
  const std::string old = m_folder + "/" + OldName(m_tag);
  if (m_deferred_sync) {
    // Whole on disk before any of it is published.
    m_deferred_sync.reset();
    if (!platform::SyncTree(platform::HostPathA(m_staging))) return put_away("cannot sync the files of " + m_staging);
  }
  if (!ProgressPoint(("record the commit in " + marker).c_str(), &reason)) return put_away({});
  {
    std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
    if (MapFolderCommitRegistry::interrupted) return Fail(error, "interrupted");
    if (!CreateDirectoryA(old.c_str(), nullptr) || !WriteMarker(marker, entries)) {
      PutAway();
      return Fail(error, "cannot write " + marker);
    }
    m_state = State::kCommitting;
  }
  for (const MarkedEntry& entry : entries) {
    if (!entry.had_old) continue;
    const std::string in_place = m_folder + "/" + entry.name;
    if (!ProgressPoint(("move " + in_place + " aside").c_str(), &reason)) return put_away({});
    std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
    if (MapFolderCommitRegistry::interrupted) return Fail(error, "interrupted");
    if (!MoveFileA(in_place.c_str(), (old + "/" + entry.name).c_str())) {
      PutAway();
      return Fail(error, "cannot move " + in_place + " aside");
    }
  }
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (!entry->has_new) continue;
    const std::string in_place = m_folder + "/" + entry->name;
    if (!ProgressPoint(("move the new " + in_place + " into place").c_str(), &reason)) return put_away({});
    std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
    if (MapFolderCommitRegistry::interrupted) return Fail(error, "interrupted");
    if (!MoveFileA((m_staging + "/" + entry->name).c_str(), in_place.c_str())) {
      PutAway();
      return Fail(error, "cannot move the new " + in_place + " into place");
    }
  }
  if (!ProgressPoint(("finish the commit in " + marker).c_str(), &reason)) return put_away({});
  std::lock_guard<std::mutex> lock(MapFolderCommitRegistry::Mutex());
  if (MapFolderCommitRegistry::interrupted) return Fail(error, "interrupted");
  if (!DeleteFileA(marker.c_str())) {
    PutAway();
    return Fail(error, "cannot remove " + marker);
  }
  // The renames and the marker's removal made durable.
  if (m_sync_once) platform::SyncFolder(platform::HostPathA(m_folder));
  // Committed: what is left is garbage, which the next Begin removes should it stay now.
  StagedFolder::RemoveTree(old);
  StagedFolder::RemoveTree(m_staging);
  m_state = State::kDone;
  PutAway();
  return true;
}

void MapFolderCommit::SetStepHookForTesting(std::function<bool(int step)> hook) {
  StepHook() = std::move(hook);
  g_steps = 0;
}

void MapFolderCommit::RemoveOnInterrupt() {
  SetConsoleCtrlHandler(&MapFolderCommitRegistry::OnInterrupt, TRUE);
  ReadTestEnvironment(true);
}

void MapFolderCommit::ReadTestEnvironment(bool interrupt_ends_process) {
  if (const char* log = std::getenv("TRAVONIX_TEST_PROGRESS_LOG")) ProgressLog() = log;
  const char* interrupt_at = std::getenv("TRAVONIX_TEST_INTERRUPT_AT_STEP");
  const char* kill_at = std::getenv("TRAVONIX_TEST_KILL_AT_STEP");
  if (interrupt_at == nullptr && kill_at == nullptr) return;
  const int interrupt_step = interrupt_at != nullptr ? std::atoi(interrupt_at) : 0;
  const int kill_step = kill_at != nullptr ? std::atoi(kill_at) : 0;
  SetStepHookForTesting([interrupt_step, kill_step, interrupt_ends_process](int step) {
    if (step == kill_step) TerminateProcess(GetCurrentProcess(), kKilledExitCode);
    if (step == interrupt_step) {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      // The handler undoes the commits and ends the process; this step never returns.
      while (interrupt_ends_process) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return true;
  });
}
