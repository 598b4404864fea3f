// The commands of bin/destlist, callable from tests:
//   destlist parse DESCRIPTOR
//   destlist build --x X --y Y --name TEXT [--street TEXT] [--number TEXT] [--map-city TEXT] [--map-street TEXT]
//                  [--qualifier TEXT] [--object TEXT] [--label TEXT] [--udd]
//   destlist show INI SECTION
//   destlist add INI SECTION DESCRIPTOR [--max N]
// Texts are UTF-8 on the command line and in the output; INI is a host file, read and written by the handheld's
// own list functions.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace tools {

extern const char kDestlistUsage[];

// Runs one command over converted (UTF-8) arguments; the tool's exit code.
int RunDestlist(const Tool& tool, const std::vector<std::string>& args, std::ostream& out);

}  // namespace tools
