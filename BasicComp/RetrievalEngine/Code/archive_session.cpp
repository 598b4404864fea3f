// The process-wide archive session of the map engines and the mounting of a map folder's archives.
#include "BasicComp/RetrievalEngine/Code/archive_session.h"

#include "foundation/directory_iterator.h"
#include "foundation/missing_file_memo.h"

MapArchiveSession::~MapArchiveSession() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_mount_points.clear();  // each ArchiveSession gives up its archives
}

bool MapArchiveSession::Mount(const std::string& archive) {
  const std::string mount_point = ArchiveDllBinding::FolderPart(archive);
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_mount_points.find(mount_point);
  if (found == m_mount_points.end()) {
    auto archives = std::make_unique<ArchiveSession>();
    if (!archives->Mount(archive.c_str())) return false;
    m_mount_points.emplace(mount_point, MountPoint{std::move(archives), 0});
    return true;
  }
  // A second archive at a recorded mount point, or one mounted already: either way the folder is recorded.
  found->second.archives->Mount(archive.c_str());
  return true;
}

bool MapArchiveSession::Join(const std::string& mount_point) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_mount_points.find(mount_point);
  if (found == m_mount_points.end()) return false;
  ++found->second.users;
  return true;
}

void MapArchiveSession::Leave(const std::string& mount_point) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_mount_points.find(mount_point);
  if (found == m_mount_points.end()) return;
  MountPoint& entry = found->second;
  if (entry.users > 0) --entry.users;
  if (entry.users > 0) return;
  entry.archives->UnmountAll();
  if (entry.archives->MountPointCount() == 0) m_mount_points.erase(found);
}

bool MapArchiveSession::HasMountPoints() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return !m_mount_points.empty();
}

size_t MapArchiveSession::MountPointCount() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_mount_points.size();
}

int MapArchiveSession::Users(const std::string& mount_point) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_mount_points.find(mount_point);
  return found == m_mount_points.end() ? 0 : found->second.users;
}

namespace {

// The global behind GetArchiveBinding: empty until the first call, released when the process ends.
struct SessionGlobal {
  std::mutex mutex;
  MapArchiveSessionPtr session;
};

SessionGlobal& Global() {
  static SessionGlobal global;
  return global;
}

}  // namespace

MapArchiveSessionPtr GetArchiveBinding() {
  SessionGlobal& global = Global();
  std::lock_guard<std::mutex> guard(global.mutex);
  if (!global.session) global.session = six::MakeRefCnt<MapArchiveSession>();
  return global.session;
}

bool MountArchives(MapArchiveSession& session, const std::string& path, std::set<std::string>& joined) {
  const size_t cut = path.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
  // The archive library is bound by the first mount: a map folder without archives does without it. A folder the
  // opening has listed already is not searched again when it holds no archive.
  if (!folder.empty() && !missing_file_memo::ListsNoNameEndingIn(folder, ".VXA")) {
    std::set<std::string> reached;
    for (DirectoryIterator it(folder, "*.vxa", false, DirectoryIterator::Entries::kFilesOnly); it.IsValid();
         it.Next()) {
      const std::string archive = folder + "/" + it.Name();
      if (session.Mount(archive)) reached.insert(ArchiveDllBinding::FolderPart(archive));
    }
    for (const std::string& mount_point : reached) {
      if (joined.count(mount_point) == 0 && session.Join(mount_point)) joined.insert(mount_point);
    }
  }
  return session.HasMountPoints();
}

void LeaveArchives(MapArchiveSession& session, std::set<std::string>& joined) {
  for (const std::string& mount_point : joined) session.Leave(mount_point);
  joined.clear();
}
