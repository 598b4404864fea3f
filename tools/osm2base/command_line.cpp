// osm2base's options.
#include "tools/osm2base/command_line.h"

#include "tools/basemap/command_line.h"
#include "tools/common/command_line.h"

namespace osm2base {

// Checks run in order and the first failure ends the parse. Values are stored as they are read, so
// after false `options` can be partly filled and must not be used.
bool ParseOsm2baseArguments(const std::vector<std::string>& args, Osm2baseOptions& options, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  options = Osm2baseOptions{};
  tools::SplitArguments split;
  // Every option read below has to be listed here; `false` marks --no-db as a switch without a
  // value.
  if (!split.Split(args, {{"--out"}, {"--levels"}, {"--country"}, {"--network"}, {"--address-db"}, {"--no-db", false},
                          {"--addresses"}, {"--pois"}, {"--cut-outlines"}, {"--contacts"}},
                   error)) {
    return false;
  }
  if (split.Positional().size() > 1) return fail("more than one input file: '" + split.Positional()[1] + "'");
  if (!split.Positional().empty()) options.input = split.Positional().front();
  if (const std::string* value = split.Value("--out")) {
    if (value->empty()) return fail("--out needs a folder");
    options.out_folder = *value;
  }
  if (const std::string* value = split.Value("--levels")) {
    // The number is parsed straight into the options, so the range tests must come after it: "0"
    // parses but is then refused.
    if (!basemap::ParseUnsigned(*value, options.import.levels) || options.import.levels < 1 ||
        options.import.levels > basemap::kMaxLevels) {
      return fail("--levels must be a number from 1 to " + std::to_string(basemap::kMaxLevels));
    }
  }
  if (const std::string* value = split.Value("--country")) {
    if (!IsKnownCountry(*value)) return fail("unknown country code '" + *value + "'");
    options.import.country = *value;
  }
  if (const std::string* value = split.Value("--network")) {
    if (*value != "yes" && *value != "no") return fail("--network takes yes or no, not '" + *value + "'");
    // Only "yes" or "no" gets this far, so "no" gives false; "Yes" was refused above.
    options.network = *value == "yes";
  }
  if (const std::string* value = split.Value("--pois")) {
    if (*value != "yes" && *value != "no") return fail("--pois takes yes or no, not '" + *value + "'");
    options.import.pois = *value == "yes";
  }
  if (const std::string* value = split.Value("--cut-outlines")) {
    if (*value != "yes" && *value != "no") return fail("--cut-outlines takes yes or no, not '" + *value + "'");
    options.import.cut_outlines = *value == "yes";
  }
  if (const std::string* value = split.Value("--contacts")) {
    if (value->empty()) return fail("--contacts needs a file");
    options.contacts = *value;
  }
  // Passes on the reason this call gives; `fail` would overwrite it.
  if (!basemap::ReadAddressOptions(split, options.address, error)) return false;
  // Required values are checked last, so "--levels 0" alone reports the level range, not the
  // missing input. An empty input argument also ends here.
  if (options.input.empty()) return fail("no input file");
  if (options.out_folder.empty()) return fail("--out is required");
  return true;
}

}  // namespace osm2base
