// The host's shared objects behind LoadLibrary (module.h). A program linked self-contained
// (platform_link_statically in an optimised build) cannot load them: it is linked with the variant in
// no_host_libraries.cpp, where every load fails and only modules registered in-process are found.
#pragma once

#include <string>

namespace platform {

// The library at the absolute host path `path`, loaded with its symbols bound now and kept to itself; nullptr
// with the reason in `reason` when it does not load.
void* OpenHostLibrary(const std::string& path, std::string& reason);

// The address of `name` in a library OpenHostLibrary gave, or nullptr.
void* HostLibrarySymbol(void* library, const char* name);

void CloseHostLibrary(void* library);

}  // namespace platform
