// A self-contained program loads no shared object: its start maps no library, and a static C library's dlopen
// would need the host's own C library at run time anyway.

#include "platform/kernel/host_libraries.h"

namespace platform {

void* OpenHostLibrary(const std::string&, std::string& reason) {
  reason = "this program loads no shared libraries";
  return nullptr;
}

void* HostLibrarySymbol(void*, const char*) { return nullptr; }

void CloseHostLibrary(void*) {}

}  // namespace platform
