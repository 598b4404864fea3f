// Staged folder: the build writes beside the target, three moves put it in place, and a registry of the folders
// being built lets the Ctrl-C handler put them away. Every change of a folder's state happens with the registry
// locked, and every step first asks whether Ctrl-C came: once the handler has put a folder away, the build can no
// longer move anything into place.
#include "foundation/staged_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/console_control.h"
#include "platform/kernel/files.h"

// The folders being built, and whether Ctrl-C came; one lock guards both and every folder's state.
struct StagedFolderRegistry {
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<StagedFolder*>& Folders() {
    static std::vector<StagedFolder*> folders;
    return folders;
  }
  static bool interrupted;

  static BOOL OnInterrupt(DWORD) {
    std::lock_guard<std::mutex> lock(Mutex());
    interrupted = true;
    // PutAway leaves the registry: take the list first.
    const std::vector<StagedFolder*> folders = Folders();
    for (StagedFolder* folder : folders) folder->PutAway();
    // Not handled: the process ends as Ctrl-C ends it.
    return FALSE;
  }
};

bool StagedFolderRegistry::interrupted = false;

namespace {

std::atomic<int> g_steps{0};

std::function<bool(int)>& StepHook() {
  static std::function<bool(int)> hook;
  return hook;
}

DWORD OwnAttributes(const std::string& path) { return StagedFolder::OwnAttributes(path); }

bool Exists(const std::string& path) { return OwnAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// A real folder, not a link to one.
bool IsOwnFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Removing a folder the build is still writing into may meet files created after the listing: a few rounds
// suffice, as nothing can be created in a folder once it is gone.
constexpr int kRemoveRounds = 8;

void RemoveContents(const std::string& path) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((path + "/*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    // A link goes as a name: what it points at, a folder or a file anywhere, is not ours to remove.
    if (IsOwnFolder(entry.dwFileAttributes)) {
      StagedFolder::RemoveTree(child);
    } else {
      DeleteFileA(child.c_str());
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

}  // namespace

bool StagedFolder::RemoveTree(const std::string& path) {
  for (int round = 0; round < kRemoveRounds; ++round) {
    // Asked afresh each round and for each folder before it is listed: a folder replaced by a link meanwhile is
    // unlinked, never emptied.
    const DWORD attributes = OwnAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!IsOwnFolder(attributes)) {
      DeleteFileA(path.c_str());
      continue;
    }
    RemoveContents(path);
    RemoveDirectoryA(path.c_str());
  }
  return !Exists(path);
}

bool StagedFolder::CreateOwnFolder(const std::string& path) {
  const DWORD attributes = OwnAttributes(path);
  if (IsOwnFolder(attributes)) return true;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    DeleteFileA(path.c_str());
  }
  CreateDirectoryA(path.c_str(), nullptr);
  return IsOwnFolder(OwnAttributes(path));
}

DWORD StagedFolder::OwnAttributes(const std::string& path) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(find);
  return entry.dwFileAttributes;
}

StagedFolder::StagedFolder(std::string target)
    : m_target(std::move(target)), m_staging(m_target + ".staging"), m_old(m_target + ".old") {}

StagedFolder::~StagedFolder() {
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  PutAway();
}

void StagedFolder::PutAway() {
  switch (m_state) {
    case State::kIdle:
    case State::kDone:
      break;
    case State::kBuilding:
      RemoveTree(m_staging);
      break;
    case State::kTargetAside:
      if (m_target_existed) MoveFileA(m_old.c_str(), m_target.c_str());
      RemoveTree(m_staging);
      break;
    case State::kInPlace:
      RemoveTree(m_old);
      break;
  }
  m_state = State::kDone;
  auto& folders = StagedFolderRegistry::Folders();
  folders.erase(std::remove(folders.begin(), folders.end(), this), folders.end());
}

bool StagedFolder::Step(std::string* error, const char* what) {
  const int step = ++g_steps;
  // Asked without the lock: a hook that interrupts the process waits there while the handler takes the lock.
  const std::function<bool(int)>& hook = StepHook();
  if (hook && !hook(step)) return Fail(error, std::string("cannot ") + what + " (step " + std::to_string(step) + ")");
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
  return true;
}

bool StagedFolder::Begin(std::string* error) {
  if (m_state != State::kIdle) return Fail(error, m_staging + " is already in use");
  if (!Step(error, ("create " + m_staging).c_str())) return false;
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
  // Left by a run that was killed between its moves: the old folder is the only whole one when the target is gone.
  // Only a real folder can be one we moved aside (a link there was never ours; it goes, its target stays), and the
  // old folder comes back only into a free name.
  const DWORD old_attributes = OwnAttributes(m_old);
  if (old_attributes != INVALID_FILE_ATTRIBUTES) {
    const bool restore = IsOwnFolder(old_attributes) && !Exists(m_target);
    if (restore ? !MoveFileA(m_old.c_str(), m_target.c_str()) : !RemoveTree(m_old)) {
      return Fail(error, "cannot clean up " + m_old + " left by an earlier build");
    }
  }
  if (!RemoveTree(m_staging)) return Fail(error, "cannot remove " + m_staging + " left by an earlier build");
  if (!CreateDirectoryA(m_staging.c_str(), nullptr)) return Fail(error, "cannot create the folder " + m_staging);
  m_state = State::kBuilding;
  StagedFolderRegistry::Folders().push_back(this);
  return true;
}

bool StagedFolder::Checkpoint(std::string* error) {
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  return Step(error, ("continue the build in " + m_staging).c_str());
}

bool StagedFolder::Commit(std::string* error) {
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  std::string reason;
  const auto put_away = [this, error, &reason]() {
    std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
    PutAway();
    return Fail(error, reason);
  };
  if (!Step(&reason, ("move " + m_target + " aside").c_str())) return put_away();
  {
    std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
    if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
    m_target_existed = Exists(m_target);
    if (m_target_existed && !MoveFileA(m_target.c_str(), m_old.c_str())) {
      PutAway();
      return Fail(error, "cannot move " + m_target + " to " + m_old);
    }
    m_state = State::kTargetAside;
  }
  if (!Step(&reason, ("move " + m_staging + " into place").c_str())) return put_away();
  {
    std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
    if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
    if (!MoveFileA(m_staging.c_str(), m_target.c_str())) {
      PutAway();
      return Fail(error, "cannot move " + m_staging + " to " + m_target);
    }
    m_state = State::kInPlace;
    // The new folder is in place: what is left is removing the old one. Should that fail, the next Begin does it.
    PutAway();
  }
  return true;
}

void StagedFolder::SetStepHookForTesting(std::function<bool(int step)> hook) {
  StepHook() = std::move(hook);
  g_steps = 0;
}

void StagedFolder::RemoveOnInterrupt() {
  SetConsoleCtrlHandler(&StagedFolderRegistry::OnInterrupt, TRUE);
  const char* at = std::getenv("TRAVONIX_TEST_INTERRUPT_AT_STEP");
  if (at == nullptr) return;
  const int interrupt_step = std::atoi(at);
  SetStepHookForTesting([interrupt_step](int step) {
    if (step == interrupt_step) {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      // The handler puts the folders away and ends the process; this step never returns.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return true;
  });
}
