// The process-wide archive session of the map engines: every ".vxa" archive found beside an opened map is mounted
// once for the whole process, at the archive's own folder (its mount point). The per-map engine and the index-file
// set use it to decide whether a file missing on disk is looked for in the archives.
//
// Engines share mount points, so each mount point counts the engines that use it: an engine joins the mount
// points of its map's folder when it opens the map and leaves them when it closes, and only the last engine that
// leaves a mount point unmounts it. Closing one map therefore never pulls archives from under another engine.
// A mount point the library refuses to unmount (a file of it is still open) stays recorded and is given up when
// it is left again or when the session ends.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "foundation/archive_binding.h"
#include "foundation/refcnt.h"

class MapArchiveSession {
 public:
  MapArchiveSession() = default;
  // Gives up every mount point still recorded.
  ~MapArchiveSession();
  MapArchiveSession(const MapArchiveSession&) = delete;
  MapArchiveSession& operator=(const MapArchiveSession&) = delete;

  // Mounts `archive` at its folder; true when the folder is a recorded mount point afterwards (mounted now, or
  // mounted before through this session).
  bool Mount(const std::string& archive);
  // Counts one more user of a recorded mount point; false when it is not recorded.
  bool Join(const std::string& mount_point);
  // Ends one use; the last use unmounts the mount point.
  void Leave(const std::string& mount_point);

  // Whether at least one mount point is recorded.
  bool HasMountPoints() const;
  size_t MountPointCount() const;
  // Users of a mount point (0 when not recorded).
  int Users(const std::string& mount_point) const;

 private:
  struct MountPoint {
    std::unique_ptr<ArchiveSession> archives;  // the archives mounted there
    int users = 0;
  };

  mutable std::mutex m_mutex;
  std::map<std::string, MountPoint> m_mount_points;
};

using MapArchiveSessionPtr = six::RefCntPtr<MapArchiveSession>;

// The process-wide session, made on the first call; every call returns a count of the same session. The last count
// (released at process exit) unmounts what is still mounted.
MapArchiveSessionPtr GetArchiveBinding();

// Mounts every "*.vxa" file of the folder of `path` (the text before its last '/' or '\'; nothing is searched
// when there is none), not descending into subfolders, and makes the caller a user of each mount point so reached
// that it did not use yet: those are added to `joined`. True when the session holds at least one mount point
// afterwards. A missing archive library or a failed mount only leaves the map to be found on disk.
bool MountArchives(MapArchiveSession& session, const std::string& path, std::set<std::string>& joined);

// Leaves every mount point of `joined` and empties it.
void LeaveArchives(MapArchiveSession& session, std::set<std::string>& joined);
