// The handheld's access to the archive library ceVxa (UTF-16 paths): the process-wide binding loaded from the
// program folder on first use, the sessions with which the server configuration, the traffic tables, speech, the
// map data model and the road network mount their archives, and ArchiveStream, the RawFile of a file that may lie
// in a mounted archive. Users of one archive are counted, so one component ending its session does not unmount
// archives that another still reads.
#pragma once

#include <cstdint>

#include "foundation/archive_binding.h"

namespace server {

using ArchiveDllBinding = BasicArchiveDllBinding<WCHAR>;
using ArchiveSession = BasicArchiveSession<WCHAR>;

class ArchiveStream : public BasicArchiveFile<WCHAR> {
 public:
  using BasicArchiveFile<WCHAR>::Open;
  // Opens a UTF-16 name with the mode-table indexes; false while the binding has not been made (Open never loads
  // the library).
  bool Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags);
};

}  // namespace server
