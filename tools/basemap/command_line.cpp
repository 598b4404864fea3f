// Option parsing of mkbasemap and mapinfo.
#include "tools/basemap/command_line.h"

#include <charconv>
#include <cmath>
#include <map>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "tools/common/command_line.h"
#include "tools/common/lon_lat.h"

namespace basemap {
namespace {

// Turns the argument lists of the two programs into their options structs. Each of the two entry
// points first splits its arguments against the options it knows, then converts the values one by
// one and stops at the first bad one, with the reason in `error`. The number parsers below are
// shared by both, so a malformed value is refused in the same way everywhere. The options are
// filled along the way, so after a false return they may be partly set and must not be used.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// The parse must end exactly at the end of the text, so "12x" is refused although `value` already
// holds 12 by then. std::from_chars skips no blanks and takes no leading plus sign, but it does
// read "inf" and "nan"; the finite test turns those away.
bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// For an unsigned type std::from_chars takes no minus sign, so "-1" fails instead of wrapping
// round. 4294967296 is out of range and fails as well, leaving `value` as it was.
bool ParseUnsigned(const std::string& text, uint32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Cuts the text at each separator and parses every piece: "17,4" gives 17, then 4 from the rest
// after the comma. The count is compared only at the end, so on false `values` may hold too few or
// too many numbers.
bool ParseDoubleList(const std::string& text, char separator, size_t count, std::vector<double>& values) {
  values.clear();
  size_t start = 0;
  while (true) {
    const size_t next = text.find(separator, start);
    double value = 0;
    // The last piece has no separator after it and runs to the end of the text. An empty piece, as
    // in "1,,2" or after a trailing comma, is refused by ParseDouble.
    if (!ParseDouble(text.substr(start, next == std::string::npos ? std::string::npos : next - start), value)) {
      return false;
    }
    values.push_back(value);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  return values.size() == count;
}

bool ParseMkbasemapArguments(const std::vector<std::string>& args, MkbasemapOptions& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args,
                   {{"--grid"}, {"--spacing"}, {"--origin"}, {"--levels"}, {"--out"}, {"--seed"}, {"--index"},
                    {"--guidance"}, {"--network"}, {"--no-network", false}, {"--address-db"}, {"--no-db", false},
                    {"--addresses"}, {"--pois"}, {"--country-codes"}, {"--towns"}},
                   error)) {
    return false;
  }
  if (!split.Positional().empty()) return Fail(error, "unexpected argument " + split.Positional().front());
  // Tests presence only; what the values hold is checked further down.
  for (const char* required : {"--grid", "--spacing", "--origin", "--out"}) {
    if (!split.Has(required)) return Fail(error, std::string("option ") + required + " is required");
  }
  // A copy that can be modified, because operator[] inserts an empty text for a missing key.
  // Optional settings are therefore looked up with count() before they are read.
  std::map<std::string, std::string> values = split.Values();
  TownParameters& town = options.town;
  // Drops whatever the caller's struct held, so an option that is not given keeps the default of
  // TownParameters.
  town = TownParameters{};
  const std::string& grid = values["--grid"];
  // "12x8" splits at index 2 into 12 columns and 8 rows. "12x8x2" fails, since the rows text "8x2"
  // is not wholly a number.
  const size_t x = grid.find('x');
  if (x == std::string::npos || !ParseUnsigned(grid.substr(0, x), town.columns) ||
      !ParseUnsigned(grid.substr(x + 1), town.rows) || town.columns < kMinGridSize || town.columns > kMaxGridSize ||
      town.rows < kMinGridSize || town.rows > kMaxGridSize) {
    return Fail(error, "--grid takes WxH, each " + std::to_string(kMinGridSize) + " to " +
                           std::to_string(kMaxGridSize) + ", for example 12x12, not '" + grid + "'");
  }
  // The town model refuses spacings below its smallest step and towns beyond the coordinate range; a degree is
  // already a town of a hundred kilometres between two junctions.
  if (!ParseDouble(values["--spacing"], town.spacing) || town.spacing < 0.00008 || town.spacing > 1) {
    return Fail(error, "--spacing takes 0.00008 to 1 degrees, not '" + values["--spacing"] + "'");
  }
  if (!tools::ParseLonLat(values["--origin"], town.origin_x, town.origin_y)) {
    return Fail(error, tools::LonLatRefusal("--origin", values["--origin"]));
  }
  if (values.count("--levels") &&
      (!ParseUnsigned(values["--levels"], town.levels) || town.levels < 1 || town.levels > kMaxLevels)) {
    return Fail(error, "--levels takes 1 to " + std::to_string(kMaxLevels) + ", not '" + values["--levels"] + "'");
  }
  if (values.count("--seed") && !ParseUnsigned(values["--seed"], town.seed)) {
    return Fail(error, "--seed takes an unsigned 32-bit number, not '" + values["--seed"] + "'");
  }
  // The maps of the tools carry signposts and driver-assistance data unless asked not to.
  town.guidance = true;
  if (values.count("--guidance")) {
    if (values["--guidance"] != "yes" && values["--guidance"] != "no") {
      return Fail(error, "--guidance takes yes or no, not '" + values["--guidance"] + "'");
    }
    town.guidance = values["--guidance"] == "yes";
  }
  if (values.count("--country-codes")) {
    std::vector<double> codes;
    if (!ParseDoubleList(values["--country-codes"], ',', 2, codes) || codes[0] != static_cast<uint16_t>(codes[0]) ||
        codes[1] != static_cast<uint16_t>(codes[1])) {
      return Fail(error, "--country-codes takes two codes A,B, not '" + values["--country-codes"] + "'");
    }
    town.country_codes = {static_cast<uint16_t>(codes[0]), static_cast<uint16_t>(codes[1])};
  }
  if (values.count("--towns") && !ParseUnsigned(values["--towns"], town.extra_towns)) {
    return Fail(error, "--towns takes 0 to " + std::to_string(kMaxExtraTowns) + ", not '" + values["--towns"] + "'");
  }
  if (values.count("--pois")) {
    if (values["--pois"] != "yes" && values["--pois"] != "no") {
      return Fail(error, "--pois takes yes or no, not '" + values["--pois"] + "'");
    }
    town.pois = values["--pois"] == "yes";
  }
  if (!ReadAddressOptions(split, options.address, error)) return false;
  // Set here because the caller's struct is not reset as a whole; the two network options below
  // may change it.
  options.network = true;
  if (values.count("--network")) {
    if (values["--network"] != "yes" && values["--network"] != "no") {
      return Fail(error, "--network takes yes or no, not '" + values["--network"] + "'");
    }
    options.network = values["--network"] == "yes";
  }
  // --no-network is --network no.
  if (split.Has("--no-network")) {
    // The count() test tells a typed yes from the default set above: --no-network alone switches
    // the network off, and together with --network no it is merely redundant.
    if (options.network && values.count("--network")) return Fail(error, "--no-network contradicts --network yes");
    options.network = false;
  }
  if (values.count("--index")) {
    const std::string& form = values["--index"];
    if (form == "tree") {
      options.index_form = IndexForm::kAreaTree;
    } else if (form == "tables") {
      options.index_form = IndexForm::kTables;
    } else {
      return Fail(error, "--index takes tree or tables, not '" + form + "'");
    }
  } else {
    options.index_form = IndexForm::kAreaTree;
  }
  options.out_folder = values["--out"];
  // An empty folder name passes the presence test for required options, so it is caught here.
  if (options.out_folder.empty()) return Fail(error, "--out needs a folder");
  // Runs last because it judges the town parameters together, after every option has been applied.
  return TownModel::Validate(town, error);
}

bool ParseMapinfoArguments(const std::vector<std::string>& args, MapinfoOptions& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args, {{"--rect"}, {"--object"}, {"--check"}}, error)) return false;
  const std::vector<std::string>& positional = split.Positional();
  std::map<std::string, std::string> values = split.Values();
  options = MapinfoOptions{};
  if (values.count("--check")) {
    // The map is the value of --check itself, so a positional argument or a second option such as
    // --rect is refused.
    if (!positional.empty() || values.size() != 1) return Fail(error, "--check takes the map and no other argument");
    options.check = true;
    options.map = values["--check"];
    return true;
  }
  if (positional.size() != 1) return Fail(error, "give exactly one map (a .lvl, a level file or a map folder)");
  options.map = positional.front();
  if (values.count("--rect")) {
    std::vector<double> r;
    // Degrees within the maps' coordinate range: the rectangle is converted to map units of 1e-5 degree.
    if (!ParseDoubleList(values["--rect"], ',', 4, r) || std::fabs(r[0]) > 180 || std::fabs(r[1]) > 90 ||
        std::fabs(r[2]) > 180 || std::fabs(r[3]) > 90) {
      return Fail(error, "--rect takes X1,Y1,X2,Y2 in degrees, not '" + values["--rect"] + "'");
    }
    // The order of the corners is not checked; they are converted as typed, 19.5 degrees becoming
    // 1950000 units, and rid::Normalised is applied before the rectangle is stored.
    IntRect rect{TownModel::ToMapUnits(r[0]), TownModel::ToMapUnits(r[1]), TownModel::ToMapUnits(r[2]),
                 TownModel::ToMapUnits(r[3])};
    options.rect = rid::Normalised(rect);
  }
  if (values.count("--object")) {
    // Parsed into a local so that `options.object` stays empty on a malformed id. Object id 0 is
    // accepted and remains distinct from no --object at all.
    uint32_t id = 0;
    if (!ParseUnsigned(values["--object"], id)) {
      return Fail(error, "--object takes an object id, not '" + values["--object"] + "'");
    }
    options.object = id;
  }
  return true;
}

}  // namespace basemap
