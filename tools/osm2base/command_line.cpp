// osm2base's options.
#include "tools/osm2base/command_line.h"

#include <set>

#include "tools/basemap/command_line.h"

namespace osm2base {

bool ParseOsm2baseArguments(const std::vector<std::string>& args, Osm2baseOptions& options, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  options = Osm2baseOptions{};
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      if (!options.input.empty()) return fail("more than one input file: '" + arg + "'");
      options.input = arg;
      continue;
    }
    if (arg != "--out" && arg != "--levels" && arg != "--country") return fail("unknown option " + arg);
    if (!seen.insert(arg).second) return fail(arg + " given twice");
    if (i + 1 >= args.size()) return fail(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--out") {
      if (value.empty()) return fail("--out needs a folder");
      options.out_folder = value;
    } else if (arg == "--levels") {
      if (!basemap::ParseUnsigned(value, options.import.levels) || options.import.levels < 1 ||
          options.import.levels > basemap::kMaxLevels) {
        return fail("--levels must be a number from 1 to " + std::to_string(basemap::kMaxLevels));
      }
    } else {
      if (!IsKnownCountry(value)) return fail("unknown country code '" + value + "'");
      options.import.country = value;
    }
  }
  if (options.input.empty()) return fail("no input file");
  if (options.out_folder.empty()) return fail("--out is required");
  return true;
}

}  // namespace osm2base
