// The names an open host folder lists, read straight from the kernel in batches: a buffer holds some 250 names of a
// map folder, so a folder takes one listing call and the one saying there are no more.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// Calls `visit(name, type)` for every entry of the open folder `folder` but "." and "..", in listing order; `name`
// is the listed name (zero-terminated), `type` the listing's DT_ type. The buffer lives on the heap: removals
// recurse through nested folders while they list.
template <typename Visit>
void ForEachFolderEntry(int folder, Visit visit) {
  constexpr size_t kListingBytes = 8192;
  std::vector<char> buffer(kListingBytes);
  for (;;) {
    const ssize_t count = getdents64(folder, buffer.data(), buffer.size());
    if (count <= 0) return;
    for (ssize_t at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      visit(entry->d_name, entry->d_type);
    }
  }
}

}  // namespace platform
