// A folder rebuilt whole or not at all. The new contents are written into a staging folder beside the target
// ("<target>.staging"); Commit moves the old folder aside ("<target>.old"), moves the staging folder into its place
// and removes the old one. A failure, an object destroyed without Commit, or Ctrl-C while the tool runs leave the
// old folder as it was and remove the staging folder. The map tools (mkbasemap, osm2base) stage the whole
// "<out>/maps" folder this way: every file a build writes lies in it; other folders of <out> are not touched.
//
// Two names beside the target are ours: a run killed outright (no handler runs) may leave them, and the next Begin
// cleans up: an old folder without its target goes back into place, else it is removed; a staging folder is
// removed. Two builds into one target at once are not supported.
//
// The hidden layout, for a folder that appears among others a user or a program lists (an extract in the
// custom-maps folder, a map copied to a chosen folder): the staging folder "<parent>/.<name>.<tag>-XXXXXX" is
// created exclusively (a fresh random suffix when the name is taken) and the build writes into
// "<staging>/<name>". Its name begins with a dot, so the lists of maps skip it, and it never holds a folder called
// <name> directly under <parent>. Commit moves "<staging>/<name>" to "<parent>/<name>" and never replaces: a target
// that appeared meanwhile fails it. CommitReplacing replaces the entries of an older copy that the new one brings,
// without a moment where a folder under any name holds parts of both: the older copy's other entries are moved into
// the new copy, its "maps" renamed "maps.old", the older copy moved into the staging folder as ".old", the new copy
// moved into place, and the staging folder removed with the rest of the older copy in it; a failure at any step
// puts the older copy back whole. Begin removes what a killed run of <name> and <tag> left
// ("<parent>/.<name>.<tag>-*" of exactly that form), putting back first an older copy it held as ".old".
//
// Symbolic links never lead outside: a link at the staging or old name was not made by us and is unlinked, a
// target that is a link is replaced by the new folder as a rename replaces it (the link goes, what it pointed at
// stays), and a tree removal unlinks every link it meets without looking into it.
//
// Every step goes through a folder store (platform/kernel/folder_store.h): the local disk unless another is given,
// such as the handheld's file system, where a run cut off leaves what the next Begin cleans up in the same way. A
// store that cannot read files back (the handheld's) cannot read the record of carried entries: a run cut off
// while it carried them leaves them in its staging folder, which the next Begin removes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/folder_store.h"
#include "platform/kernel/types.h"

class StagedFolder {
 public:
  explicit StagedFolder(std::string target, platform::FolderStore& store = platform::LocalDisk());
  // The hidden layout in `parent` for the folder `name`; `tag` names the program ("lzexport", "export", "copy").
  StagedFolder(const std::string& parent, const std::string& name, const std::string& tag,
               platform::FolderStore& store = platform::LocalDisk());
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // Cleans up after a killed run and creates an empty staging folder. The target's parent must exist. False with
  // the reason in `error`.
  bool Begin(std::string* error);
  // The folder to write into.
  const std::string& Path() const { return m_staging; }
  const std::string& Target() const { return m_target; }
  // Between the steps of a build: false when the build must stop (Ctrl-C came, or the test seam fails the step).
  bool Checkpoint(std::string* error);
  // Puts the staging folder in place of the target. False with the reason in `error`, the target then as before.
  bool Commit(std::string* error);
  // Hidden layout only: puts the new folder in place of the target, a real folder or nothing. The target's entries
  // named in `replaced` (in any case) go; its other entries are kept (moved into the new folder first). A "maps.partial" folder
  // in the new folder (a copy writes "maps" under that name until every file is there) is named "maps" first. Each
  // step is a step of the seams below. False with the reason in `error`, the older copy then whole under its name.
  bool CommitReplacing(const std::vector<std::string>& replaced, std::string* error);

  // Lets Ctrl-C (and a termination request) put every staging folder away before the process ends: an old folder
  // moved aside goes back, the staging folder is removed. Tools call it first thing in main, before any thread
  // starts. With TRAVONIX_TEST_INTERRUPT_AT_STEP=N in the environment the process interrupts itself at the N-th
  // step (1 = Begin, then each Checkpoint, then each step of Commit).
  static void RemoveOnInterrupt();

  // Test seam: asked before every step with the step's number (counted over the process from 1, as for the
  // interrupt above); false fails the step as a full disk would. Null restores the real steps.
  static void SetStepHookForTesting(std::function<bool(int step)> hook);

  // The names of the hidden layout, for a copy that checks its paths before it begins (the handheld's are bounded):
  // the staging folder of `name` and `tag` is HiddenPrefix(name, tag) + RandomSuffix(), a fresh suffix drawn up to
  // kNameDraws times while the name is taken.
  static constexpr size_t kSuffixLength = 6;
  // The name a copy writes its "maps" folder under until every file is there (see CommitReplacing).
  static constexpr char kPartialMaps[] = "maps.partial";
  // Each staging name is taken only by a run of the same name and tag: a hundred draws never all meet one.
  static constexpr int kNameDraws = 100;
  static std::string HiddenPrefix(const std::string& name, const std::string& tag);
  static std::string RandomSuffix();
  // True for an entry name of exactly the form HiddenPrefix + a suffix of kSuffixLength characters.
  static bool IsHiddenStagingName(const std::string& entry, const std::string& prefix);

  // What lies at `path` itself, a symbolic link not followed: a link (dangling or not) carries
  // FILE_ATTRIBUTE_REPARSE_POINT; INVALID_FILE_ATTRIBUTES when nothing is there.
  static DWORD OwnAttributes(const std::string& path);

  // Removes `path` with everything in it; true when nothing is left there. A link, at `path` or anywhere below,
  // is removed as a name: the folder or file it points at stays as it is.
  static bool RemoveTree(const std::string& path);
  // Makes `path` a real folder, for a tool that writes into a folder of a fixed name in place: a folder there is
  // kept, a link there (to a folder or a file, or dangling) is removed first, what it points at untouched. True
  // when a real folder is there.
  static bool CreateOwnFolder(const std::string& path);

 private:
  friend struct StagedFolderRegistry;
  enum class State { kIdle, kBuilding, kOldMapsAside, kTargetAside, kInPlace, kDone };
  bool Step(std::string* error, const char* what);
  bool BeginHidden(std::string* error);
  // Runs `action` as the next step of a commit with the registry locked; on a failed step or action everything is
  // put away and `error` holds the reason.
  bool CommitStep(const std::string& what, const std::function<bool()>& action, std::string* error);
  // The last step of a hidden commit: the new folder to the target's name (never replacing), then the staging
  // folder removed. `name_is_free`: no spelling of the target's name can be there, so none is searched for. Called
  // with the registry locked.
  bool MoveIntoPlace(bool name_is_free);
  // Puts everything back as it was before Begin (or, after the staging folder went into place, removes the old
  // folder) and leaves the registry. Called with the registry locked.
  void PutAway();

  platform::FolderStore* m_store;
  std::string m_target;
  std::string m_staging;
  std::string m_old;
  // Hidden layout: the parent, the name and the tag, and the staging folder that holds Path() (removed whole).
  bool m_hidden = false;
  std::string m_parent;
  std::string m_name;
  std::string m_tag;
  std::string m_folder;
  bool m_maps_aside = false;
  // Entries of the older copy moved into the new folder, to be moved back when the commit fails.
  std::vector<std::string> m_carried;
  State m_state = State::kIdle;
  bool m_target_existed = false;
};
