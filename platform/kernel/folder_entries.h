// The names an open host folder lists, read straight from the kernel in batches: a buffer holds some 250 names of a
// map folder, so a folder takes one listing call and the one saying there are no more.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// The entries of the open folder `folder` but "." and "..", in listing order, one at a time: for a search that
// hands them out over several calls. The folder stays the caller's.
class FolderListing {
 public:
  explicit FolderListing(int folder) : m_folder(folder) {}

  // The next entry's listed name (zero-terminated, valid until the next call) and DT_ type; null at the end.
  const char* Next(unsigned char* type = nullptr) {
    for (;;) {
      if (m_at >= m_bytes) {
        if (m_buffer.empty()) m_buffer.resize(kListingBytes);
        const ssize_t count = getdents64(m_folder, m_buffer.data(), m_buffer.size());
        if (count <= 0) return nullptr;
        m_bytes = static_cast<size_t>(count);
        m_at = 0;
      }
      const auto* entry = reinterpret_cast<const struct dirent64*>(m_buffer.data() + m_at);
      m_at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (type != nullptr) *type = entry->d_type;
      return entry->d_name;
    }
  }

 private:
  static constexpr size_t kListingBytes = 8192;
  int m_folder;
  std::vector<char> m_buffer;
  size_t m_bytes = 0;
  size_t m_at = 0;
};

// Calls `visit(name, type)` for every entry of the open folder `folder` but "." and "..", in listing order; `name`
// is the listed name (zero-terminated), `type` the listing's DT_ type. The buffer lives on the heap: removals
// recurse through nested folders while they list.
template <typename Visit>
void ForEachFolderEntry(int folder, Visit visit) {
  FolderListing listing(folder);
  unsigned char type = DT_UNKNOWN;
  while (const char* name = listing.Next(&type)) visit(name, type);
}

}  // namespace platform
