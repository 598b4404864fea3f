// A set of entries of one folder replaced together: a base map folder's `maps`, `kwa` and `db`, or the files of a
// routing network (its description, level files and id tables). The builders (mkbasemap, osm2base, the optimiser's
// import and clip) write the new entries into a staging folder beside them and commit them by a short sequence of
// renames recorded in a marker file, so a reader finds the old set or the new one, never a mix.
//
// Names beside the entries, all in the folder and all ours (for the tag "mapset"):
//   .mapset.staging/   the new entries while they are built
//   .mapset.old/       the old entries during the commit
//   .mapset.commit     the marker: which entries the commit replaces; written (under .mapset.commit.tmp, then
//                      renamed) once the staging folder is whole, removed when every new entry is in place
// The marker's removal is the commit. A run killed before it leaves the old set (the entries already moved are
// put back by the next Begin on that folder and tag); a run killed after it leaves the new set and garbage the next
// Begin removes. Ctrl-C (once RemoveOnInterrupt was called) puts the old set back at once. Two builds into one
// folder with one tag at once are not supported.
//
// Progress points: Begin, every Checkpoint and every rename of the commit are numbered over the process from 1.
// Tests reach them through the environment (TRAVONIX_TEST_INTERRUPT_AT_STEP=N raises Ctrl-C at point N,
// TRAVONIX_TEST_KILL_AT_STEP=N ends the process there as kill -9 would, TRAVONIX_TEST_PROGRESS_LOG=FILE appends one
// line per point) or in process through SetStepHookForTesting. Tools without a folder of their own to commit call
// ProgressPoint at their own steps, so one seam reaches every builder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"

// The tag of a base map folder's commit (its "maps", "kwa" and "db"), shared by every builder of one.
inline constexpr char kBaseMapFolderTag[] = "mapset";

class MapFolderCommit {
 public:
  // `folder` holds the entries; `tag` names the staging folder, the old folder and the marker.
  MapFolderCommit(std::string folder, std::string tag);
  // Without a finished Commit: the staging folder is removed (and, mid-commit, the old entries put back).
  ~MapFolderCommit();
  MapFolderCommit(const MapFolderCommit&) = delete;
  MapFolderCommit& operator=(const MapFolderCommit&) = delete;

  // Called before Begin: files written through AtomicOutput into the staging folder are not synced one by one
  // at each write; Commit syncs every file and folder of the staging folder once before the first rename that
  // publishes an entry, and the folder after the commit. Without it each write syncs its file and folder itself.
  void SyncOnceAtCommit() { m_sync_once = true; }
  // Completes the cleanup a killed run left (Recover) and creates an empty staging folder. False with the reason
  // in `error`.
  bool Begin(std::string* error);
  // The folder to build the new entries in.
  const std::string& StagingPath() const { return m_staging; }
  const std::string& Folder() const { return m_folder; }
  // A progress point between the steps of a build: false when the build must stop (Ctrl-C came, or the test seam
  // fails the step).
  bool Checkpoint(std::string* error);
  // Replaces the entries `names` of the folder by the staging folder's entries of the same names; a name the
  // staging folder does not hold is removed from the folder. The old entries leave in the order given and the new
  // ones come in the reverse order, so the first name (the one readers open first) goes first and comes last. False
  // with the reason in `error`, the old entries then in place.
  bool Commit(const std::vector<std::string>& names, std::string* error);

  // What a killed run left on `folder` and `tag`: an unfinished commit is undone (the old entries back in place),
  // the staging and old folders removed. False with the reason when something could not be moved or removed.
  static bool Recover(const std::string& folder, const std::string& tag, std::string* error);
  // The names a run on `folder` and `tag` uses beside the entries (staging, old, marker, marker's temporary).
  static std::vector<std::string> ScratchNames(const std::string& tag);

  // Lets Ctrl-C and a termination request undo every commit in progress before the process ends. Tools call it
  // first thing in main, before any thread starts; it also reads the test seam's environment.
  static void RemoveOnInterrupt();
  // The test seam's environment alone, for a tool whose own Ctrl-C handler asks its build to stop: an interrupt
  // raised at a progress point then lets the build go on to its next poll.
  static void ReadTestEnvironment(bool interrupt_ends_process = false);
  // A numbered progress point of a build without a commit of its own (see above); false when Ctrl-C came or the test
  // seam fails the point. `what` goes to the progress log.
  static bool ProgressPoint(const char* what, std::string* error = nullptr);
  // Test seam: asked at every progress point with its number (counted from 1 after each call); false fails the
  // point as a full disk would. Null restores the real points.
  static void SetStepHookForTesting(std::function<bool(int step)> hook);

 private:
  friend struct MapFolderCommitRegistry;
  enum class State { kIdle, kBuilding, kCommitting, kDone };
  // Puts everything away: removes the staging folder and, mid-commit, undoes it. Called with the registry locked.
  void PutAway();

  std::string m_folder;
  std::string m_tag;
  std::string m_staging;
  State m_state = State::kIdle;
  bool m_sync_once = false;
  std::unique_ptr<platform::DeferredSyncFolder> m_deferred_sync;
};
