// The host's shared objects over dlopen.

#include "platform/kernel/host_libraries.h"

#include <dlfcn.h>

namespace platform {

// Loads, queries and closes shared objects through dlopen. When a load fails, `reason` gets the
// dlerror text, or a fixed message if there is none; success leaves it untouched.
void* OpenHostLibrary(const std::string& path, std::string& reason) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = ::dlerror();
    reason = error != nullptr ? error : "dlopen failed";
  }
  return library;
}

void* HostLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

void CloseHostLibrary(void* library) { ::dlclose(library); }

}  // namespace platform
