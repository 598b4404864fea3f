// Replacing a file's contents atomically: the registry store and ini files are written through it, so a failed
// or interrupted write never loses the previous file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a temporary file in the same folder as `host_path`, syncs it, renames it over `host_path` and
// syncs the folder. On failure the old file is untouched, the temporary file is removed, the last error is set
// and false is returned. The folder must exist. A file without the owner's write permission (the read-only
// attribute) is refused with ERROR_ACCESS_DENIED; a symbolic link is followed and its target replaced.
bool ReplaceFileContents(const std::string& host_path, std::string_view bytes);

// Test seam: the step at which the next writes fail as if the host had refused it (nullopt: no fault). Global to
// the process; tests that set it restore it.
enum class ReplaceStep { kCreate, kWrite, kSync, kRename };
void SetReplaceFaultForTesting(std::optional<ReplaceStep> step);

}  // namespace platform
