// The handheld's archive stream.

#include "handheld/storage/archive_access.h"

namespace server {

bool ArchiveStream::Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
  return OpenPath(name, access, share, creation, flags);
}

}  // namespace server
