// Staged folder: the build writes beside the target, three moves put it in place, and a registry of the folders
// being built lets the Ctrl-C handler put them away. Every change of a folder's state happens with the registry
// locked, and every step first asks whether Ctrl-C came: once the handler has put a folder away, the build can no
// longer move anything into place.
#include "foundation/staged_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/console_control.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/strings.h"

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

using platform::FolderStore;
using platform::NewName;
using platform::StoredKind;

// A real folder, not a link to one.
bool IsOwnFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool Exists(FolderStore& store, const std::string& path) { return store.KindOf(path) != StoredKind::kNone; }
bool IsOwnFolder(FolderStore& store, const std::string& path) { return store.KindOf(path) == StoredKind::kFolder; }

// The layer's comparison of names without regard to case, which every store applies.
bool SameName(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The record of the entries a replacing commit moved from the older copy into the new one, one name a line, so that
// the next Begin can move them back when a killed run left them in its staging folder.
constexpr char kCarriedRecord[] = "/.carried";
// A record is never longer than the names of one folder.
constexpr DWORD kMaxCarriedRecord = 1 << 20;

bool WriteCarried(FolderStore& store, const std::string& path, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  const std::unique_ptr<platform::StoredFile> file = store.OpenNew(path);
  if (!file) return false;
  const bool written = file->Write(text.data(), text.size());
  return file->Close() && written;
}

std::vector<std::string> ReadCarried(FolderStore& store, const std::string& path) {
  std::vector<std::string> names;
  std::string text;
  if (!store.ReadBack(path, kMaxCarriedRecord, &text)) return names;
  for (size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string name = text.substr(start, end - start);
    // Only plain names of the folder: a record that was not ours never moves anything elsewhere.
    if (!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

std::string StagedFolder::HiddenPrefix(const std::string& name, const std::string& tag) {
  return "." + name + "." + tag + "-";
}

std::string StagedFolder::RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::string suffix(kSuffixLength, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

bool StagedFolder::IsHiddenStagingName(const std::string& entry, const std::string& prefix) {
  return entry.size() == prefix.size() + kSuffixLength && entry.compare(0, prefix.size(), prefix) == 0;
}

bool StagedFolder::RemoveTree(const std::string& path) { return platform::RemoveTree(path.c_str()); }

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

StagedFolder::StagedFolder(std::string target, platform::FolderStore& store)
    : m_store(&store), m_target(std::move(target)), m_staging(m_target + ".staging"), m_old(m_target + ".old") {}

StagedFolder::StagedFolder(const std::string& parent, const std::string& name, const std::string& tag,
                           platform::FolderStore& store)
    : m_store(&store), m_target(parent + "/" + name), m_hidden(true), m_parent(parent), m_name(name), m_tag(tag) {}

StagedFolder::~StagedFolder() {
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  PutAway();
}

void StagedFolder::PutAway() {
  // What goes as a whole at the end: the hidden staging folder holds the new folder and, while replacing, the old.
  const std::string& scratch = m_hidden ? m_folder : m_staging;
  switch (m_state) {
    case State::kIdle:
    case State::kDone:
      break;
    case State::kBuilding:
      m_store->RemoveTree(scratch);
      break;
    case State::kTargetAside:
      if (m_target_existed) m_store->MoveToNewName(m_old, m_target);
      [[fallthrough]];
    case State::kOldMapsAside:
      if (m_maps_aside) m_store->MoveToNewName(m_target + "/maps.old", m_target + "/maps");
      for (const std::string& name : m_carried) m_store->MoveToNewName(m_staging + "/" + name, m_target + "/" + name);
      m_store->RemoveTree(scratch);
      break;
    case State::kInPlace:
      m_store->RemoveTree(m_hidden ? m_folder : m_old);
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
  if (m_hidden) return BeginHidden(error);
  if (m_state != State::kIdle) return Fail(error, m_staging + " is already in use");
  if (!Step(error, ("create " + m_staging).c_str())) return false;
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
  // Left by a run that was killed between its moves: the old folder is the only whole one when the target is gone.
  // Only a real folder can be one we moved aside (a link there was never ours; it goes, its target stays), and the
  // old folder comes back only into a free name.
  const StoredKind old_kind = m_store->KindOf(m_old);
  if (old_kind != StoredKind::kNone) {
    const bool restore = old_kind == StoredKind::kFolder && !Exists(*m_store, m_target);
    if (restore ? !m_store->MoveToNewName(m_old, m_target) : !m_store->RemoveTree(m_old)) {
      return Fail(error, "cannot clean up " + m_old + " left by an earlier build");
    }
  }
  if (!m_store->RemoveTree(m_staging)) return Fail(error, "cannot remove " + m_staging + " left by an earlier build");
  if (!m_store->CreateFolder(m_staging)) return Fail(error, "cannot create the folder " + m_staging);
  m_state = State::kBuilding;
  StagedFolderRegistry::Folders().push_back(this);
  return true;
}

bool StagedFolder::BeginHidden(std::string* error) {
  if (m_state != State::kIdle) return Fail(error, m_staging + " is already in use");
  const std::string prefix = HiddenPrefix(m_name, m_tag);
  if (!Step(error, ("create a staging folder for " + m_target).c_str())) return false;
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
  // One listing of the parent finds the staging folders earlier runs left, and the names a drawn one must not spell.
  std::vector<platform::ListedEntry> entries;
  const bool listed = m_store->List(m_parent, &entries);
  const auto listed_in_any_case = [&entries](const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&name](const platform::ListedEntry& entry) { return SameName(entry.name, name); });
  };
  bool restored = false;
  for (const platform::ListedEntry& entry : entries) {
    if (!IsHiddenStagingName(entry.name, prefix)) continue;
    const std::string left = m_parent + "/" + entry.name;
    // A run killed while replacing held the older copy here: with the target gone it is the only whole one.
    const std::string old = left + "/.old";
    const bool left_folder = IsOwnFolder(*m_store, left);
    if (left_folder && IsOwnFolder(*m_store, old) && !Exists(*m_store, m_target)) {
      restored = m_store->MoveToNewName(old, m_target) || restored;
    }
    // Killed before the new copy went into place: the entries it carried go back to the older copy.
    if (left_folder && !Exists(*m_store, old) && IsOwnFolder(*m_store, m_target)) {
      for (const std::string& name : ReadCarried(*m_store, left + kCarriedRecord)) {
        m_store->MoveToNewName(left + "/" + m_name + "/" + name, m_target + "/" + name);
      }
    }
    if (!m_store->RemoveTree(left)) return Fail(error, "cannot remove " + left + " left by an earlier run");
  }
  // Killed between renaming the older copy's "maps" and moving the copy aside: the copy is still whole. Only an
  // older copy can be one: none is there when the listing spells its name in no case and none was put back.
  const std::string maps = m_target + "/maps";
  const std::string maps_old = m_target + "/maps.old";
  const bool older = !listed || restored || listed_in_any_case(m_name);
  // Asked in the order that stops soonest on an older copy that is whole: its "maps" is there, "maps.old" is not.
  if (older && !Exists(*m_store, maps) && IsOwnFolder(*m_store, m_target) && IsOwnFolder(*m_store, maps_old)) {
    m_store->MoveToNewName(maps_old, maps);
  }
  for (int draw = 0; draw < kNameDraws && m_folder.empty(); ++draw) {
    const std::string name = prefix + RandomSuffix();
    const std::string folder = m_parent + "/" + name;
    // A name no listed entry spells in any case is new there: the folder is made without searching the parent
    // for it again. (The leftovers above went; their names could be drawn again only by a suffix repeating.)
    if (listed_in_any_case(name)) continue;
    if (m_store->CreateFolder(folder, listed ? NewName::kKnownNew : NewName::kAnySpelling)) {
      m_folder = folder;
    } else if (!Exists(*m_store, folder)) {
      return Fail(error, "cannot create the folder " + folder);
    }
  }
  if (m_folder.empty()) return Fail(error, "cannot find a free staging name in " + m_parent);
  m_staging = m_folder + "/" + m_name;
  m_old = m_folder + "/.old";
  // The folder was just created: nothing in it can have the name in another case.
  if (!m_store->CreateFolder(m_staging, NewName::kKnownNew)) {
    m_store->RemoveTree(m_folder);
    return Fail(error, "cannot create the folder " + m_staging);
  }
  m_state = State::kBuilding;
  StagedFolderRegistry::Folders().push_back(this);
  return true;
}

bool StagedFolder::CommitStep(const std::string& what, const std::function<bool()>& action, std::string* error) {
  std::string reason;
  if (!Step(&reason, what.c_str())) {
    std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
    PutAway();
    return Fail(error, reason);
  }
  std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
  if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
  if (!action()) {
    PutAway();
    return Fail(error, "cannot " + what);
  }
  return true;
}

bool StagedFolder::MoveIntoPlace(bool name_is_free) {
  if (!m_store->MoveToNewName(m_staging, m_target, name_is_free ? NewName::kKnownNew : NewName::kAnySpelling)) {
    return false;
  }
  m_state = State::kInPlace;
  // The new folder is in place: what is left is removing the staging folder, with the older copy when replacing.
  PutAway();
  return true;
}

bool StagedFolder::CommitReplacing(const std::vector<std::string>& replaced, std::string* error) {
  if (!m_hidden) return Fail(error, m_target + " is not staged in a hidden folder");
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  const std::string partial = m_staging + "/" + kPartialMaps;
  const std::string maps = m_target + "/maps";
  const std::string maps_old = m_target + "/maps.old";
  const auto complete = [&]() {
    // The new folder is written by its builder alone, as "maps.partial" until complete. A folder built without one
    // has nothing to name: the move is tried first and only its failure asks which case it is.
    if (m_store->MoveToNewName(partial, m_staging + "/maps", NewName::kKnownNew)) return true;
    return !Exists(*m_store, partial);
  };
  if (!CommitStep("name the maps folder of " + m_staging, complete, error)) return false;
  const auto carry = [&]() {
    const StoredKind target = m_store->KindOf(m_target);
    m_target_existed = target != StoredKind::kNone;
    // Only a real folder is replaced: a file or a link at the name is something else the user keeps.
    if (m_target_existed && target != StoredKind::kFolder) return false;
    m_state = State::kOldMapsAside;
    if (!m_target_existed) return true;
    // Only the names are needed: the listing alone, no entry looked at.
    std::vector<platform::ListedEntry> entries;
    if (!m_store->List(m_target, &entries)) return false;
    std::vector<std::string> kept;
    for (platform::ListedEntry& entry : entries) {
      // An older "MAPS" is the map's "maps": the store would not tell the two names apart either.
      if (std::any_of(replaced.begin(), replaced.end(),
                      [&entry](const std::string& name) { return SameName(name, entry.name); })) {
        continue;
      }
      kept.push_back(std::move(entry.name));
    }
    if (!kept.empty() && !WriteCarried(*m_store, m_folder + kCarriedRecord, kept)) return false;
    // The move never replaces: an entry the new folder holds too fails the commit, the older copy put back.
    for (const std::string& name : kept) {
      if (!m_store->MoveToNewName(m_target + "/" + name, m_staging + "/" + name)) return false;
      m_carried.push_back(name);
    }
    return true;
  };
  if (!CommitStep("keep the other entries of " + m_target, carry, error)) return false;
  const auto maps_aside = [&]() {
    if (!m_target_existed) return true;
    // Carrying left only the replaced entries, each named as written, in the older copy: unless one of them is
    // spelt so, no "maps.old" is there in any case, and the move needs no search for one. The move is tried first:
    // only its failure asks whether there was a "maps" to move.
    const bool replaced_old = std::any_of(replaced.begin(), replaced.end(),
                                          [](const std::string& name) { return SameName(name, "maps.old"); });
    if (!m_store->MoveToNewName(maps, maps_old, replaced_old ? NewName::kAnySpelling : NewName::kKnownNew)) {
      return !Exists(*m_store, maps);
    }
    m_maps_aside = true;
    return true;
  };
  if (!CommitStep("put the maps of " + m_target + " aside", maps_aside, error)) return false;
  const auto target_aside = [&]() {
    // The staging folder holds only the new folder and the record: ".old" is new in it.
    if (m_target_existed && !m_store->MoveToNewName(m_target, m_old, NewName::kKnownNew)) return false;
    m_state = State::kTargetAside;
    return true;
  };
  if (!CommitStep("move " + m_target + " to " + m_old, target_aside, error)) return false;
  // The target's name is free by now: the older copy went aside under whatever spelling it had, and without one
  // no spelling was there. (A second spelling that a host telling case apart may hold stays beside the new copy;
  // nothing is replaced.)
  return CommitStep("move " + m_staging + " to " + m_target, [this]() { return MoveIntoPlace(true); }, error);
}

bool StagedFolder::Checkpoint(std::string* error) {
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  return Step(error, ("continue the build in " + m_staging).c_str());
}

bool StagedFolder::Commit(std::string* error) {
  if (m_state != State::kBuilding) return Fail(error, m_staging + " is not being built");
  if (m_hidden) {
    // The move never replaces: a target that appeared while the folder was built fails the commit.
    return CommitStep("move " + m_staging + " to " + m_target, [this]() { return MoveIntoPlace(false); }, error);
  }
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
    m_target_existed = Exists(*m_store, m_target);
    if (m_target_existed && !m_store->MoveToNewName(m_target, m_old)) {
      PutAway();
      return Fail(error, "cannot move " + m_target + " to " + m_old);
    }
    m_state = State::kTargetAside;
  }
  if (!Step(&reason, ("move " + m_staging + " into place").c_str())) return put_away();
  {
    std::lock_guard<std::mutex> lock(StagedFolderRegistry::Mutex());
    if (StagedFolderRegistry::interrupted) return Fail(error, "interrupted");
    if (!m_store->MoveToNewName(m_staging, m_target)) {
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
