// mkdrive: a realistic test drive over a base map, as NMEA sentences and a truth file.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/systime.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/common/lon_lat.h"
#include "tools/common/map_open.h"
#include "tools/drive/drive.h"

namespace {

// Turns a planned drive over a base map into NMEA text and, when asked for, a truth file.
// Arguments are first split and checked into one options record and a list of points, and the map
// is opened after that, so a mistyped option costs no map loading. The map's streets then plan a
// path through the points, the path and options become samples, and the same samples feed both
// output files, which therefore describe one drive. Bad arguments end in a usage error, and
// trouble with the map, the path or a file ends in a failure.
constexpr char kUsage[] =
    "usage: mkdrive B --from LON,LAT --to LON,LAT [--via LON,LAT]... --out FILE.nmea [--truth FILE.csv]\n"
    "               [--seed N] [--noise METRES] [--outliers PER_MILLE] [--dropout S+N]...\n"
    "               [--start YYYY-MM-DDThh:mm:ss] [--talker GP|GN] [--sentences SET] [--hold-start SECONDS]\n"
    "  B              a base map folder (with maps/basemap.lvl) or a level list\n"
    "  --from, --to   where the drive starts and ends; --via points it passes, in order\n"
    "  --out          the NMEA sentences, one second of the set's sentences (and GSV every fifth second) per fix\n"
    "  --truth        a CSV of the true position, piece, street, offset, speed and course of every second\n"
    "  --seed         noise, stops and outliers, 0 to 4294967295 (default 1); the same arguments give the same\n"
    "                 bytes\n"
    "  --noise        standard deviation of the correlated position error, 0 to 999 metres (default 4)\n"
    "  --outliers     fixes 30-80 m off per thousand, 0 to 1000 (default 3.3)\n"
    "  --dropout      S+N: no fix for N seconds from second S, each 0 to 86400\n"
    "  --start        UTC time of the first fix (default 2005-01-01T00:00:00)\n"
    "  --talker       GP (default) or GN\n"
    "  --sentences    the sentences of each fix, in the order sent: gga+rmc+vtg (default), gga+vtg, gga+rmc\n"
    "                 (no VTG) or rmc+gga (RMC first)\n"
    "  --hold-start   the vehicle stands at its start this long, speed 0, before it moves, 0 to 86400 seconds\n"
    "                 (default 0)\n";

// A day of dropouts, or of standing at the start, is longer than any test drive.
constexpr tools::NumberRange kDropoutRange{0, 86400, "seconds"};

// Reads the UTC start time into seconds since 1970 and writes utc on success alone, so a refused
// text leaves the default start time in place. The widths in the pattern are upper limits:
// 2005-1-1T0:0:0 is read as well.
bool ParseStart(const std::string& text, int64_t* utc) {
  SYSTEMTIME t{};
  int y, mo, d, h, mi, s;
  char end = 0;
  // The final %c is there to catch trailing text. A clean time fills six fields, while
  // "2005-01-01T00:00:00Z" fills seven and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &end) != 6) return false;
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  FILETIME ft{};
  // The pattern checks digits, not the calendar; this conversion refuses a month 13 or a 30
  // February.
  if (!SystemTimeToFileTime(&t, &ft)) return false;
  // The two halves form one count of 100 ns ticks since 1601. For 2005-01-01T00:00:00 that is
  // 12749011200 seconds, and taking off the 11644473600 seconds between 1601 and 1970 leaves
  // 1104537600.
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  *utc = static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("mkdrive", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{.name = "--from"},
                    {.name = "--to"},
                    {.name = "--via", .repeats = true},
                    {.name = "--out"},
                    {.name = "--truth"},
                    {.name = "--seed"},
                    {.name = "--noise"},
                    {.name = "--outliers"},
                    {.name = "--dropout", .repeats = true},
                    {.name = "--start"},
                    {.name = "--talker"},
                    {.name = "--sentences"},
                    {.name = "--hold-start"}},
                   &error)) {
    return tool.UsageError(error);
  }
  if (split.Positional().size() > 1) return tool.UsageError("one base map, not '" + split.Positional()[1] + "'");
  // A missing map stays an empty string here and is refused further down, together with the other
  // required arguments.
  const std::string base = split.Positional().empty() ? std::string() : split.Positional().front();
  const std::string out = split.Value("--out") ? *split.Value("--out") : std::string();
  const std::string truth = split.Value("--truth") ? *split.Value("--truth") : std::string();
  // The points driven through: --from, the --via points in order, --to.
  std::vector<GeoPoint> through;
  // Collecting by name makes the order on the command line irrelevant: "--to C --via B --from A"
  // still gives A, B, C. A missing end adds no point here and is refused before planning.
  for (const char* name : {"--from", "--via", "--to"}) {
    for (const std::string& value : split.All(name)) {
      GeoPoint p;
      if (!tools::ParseLonLat(value, p.x, p.y)) return tool.UsageError(tools::LonLatRefusal(name, value));
      through.push_back(p);
    }
  }
  drive::DriveOptions options;
  if (const std::string* value = split.Value("--seed")) {
    int64_t seed = 0;
    // The seed is parsed in 64 bits because its upper limit does not fit a signed 32-bit integer;
    // the range check comes first, so the cast below loses nothing.
    if (!tools::ParseWholeOption("--seed", *value, {0, UINT32_MAX}, seed, &error)) return tool.UsageError(error);
    options.seed = static_cast<uint32_t>(seed);
  }
  if (const std::string* value = split.Value("--noise")) {
    if (!tools::ParseNumberOption("--noise", *value, {0, 999, "metres"}, options.noise_metres, &error)) {
      return tool.UsageError(error);
    }
  }
  if (const std::string* value = split.Value("--outliers")) {
    if (!tools::ParseNumberOption("--outliers", *value, {0, 1000, "per thousand"}, options.outliers_per_mille,
                                  &error)) {
      return tool.UsageError(error);
    }
  }
  for (const std::string& value : split.All("--dropout")) {
    const size_t plus = value.find('+');
    int64_t s = 0;
    int64_t n = 0;
    // The test for a missing plus must come first. Without it npos + 1 wraps to 0, both halves
    // become the whole text, and "60" would pass as 60+60. With "60+30" the halves are 60 and 30.
    // The parser gets no error string, since one message covers all three refusals.
    if (plus == std::string::npos ||
        !tools::ParseWholeOption("--dropout", value.substr(0, plus), kDropoutRange, s, nullptr) ||
        !tools::ParseWholeOption("--dropout", value.substr(plus + 1), kDropoutRange, n, nullptr)) {
      return tool.UsageError("--dropout takes S+N, each 0 to 86400 seconds, not '" + value + "'");
    }
    options.dropouts.push_back({static_cast<int>(s), static_cast<int>(n)});
  }
  if (const std::string* value = split.Value("--hold-start")) {
    int64_t seconds = 0;
    if (!tools::ParseWholeOption("--hold-start", *value, kDropoutRange, seconds, &error)) return tool.UsageError(error);
    options.hold_start_seconds = static_cast<int>(seconds);
  }
  if (const std::string* value = split.Value("--start")) {
    if (!ParseStart(*value, &options.start_utc)) return tool.UsageError("--start takes YYYY-MM-DDThh:mm:ss");
  }
  if (const std::string* value = split.Value("--talker")) {
    if (*value != "GP" && *value != "GN") return tool.UsageError("--talker takes GP or GN");
    options.talker = *value;
  }
  if (const std::string* value = split.Value("--sentences")) {
    if (!drive::ParseNmeaSentences(*value, &options.sentences)) {
      return tool.UsageError("--sentences takes gga+rmc+vtg, gga+vtg, gga+rmc or rmc+gga, not '" + *value + "'");
    }
  }
  // Checked after the single options, so a malformed value is reported ahead of a missing
  // argument. From here on the list of points holds at least a start and an end.
  if (base.empty() || !split.Has("--from") || !split.Has("--to") || out.empty()) {
    return tool.UsageError("B, --from, --to and --out are needed");
  }
  LevelEnginePtr engine = CreateLevelEngine(8 * 1024);
  const std::string list = drive::LevelListOf(base);
  if (!tools::OpenLevelList(*engine, list, "mkdrive", &error)) return tool.Failure(error);
  drive::StreetMap streets;
  if (!streets.Load(*engine)) return tool.Failure("no streets in " + list);
  const std::vector<drive::PathStep> path = streets.Plan(through);
  // An empty path is how the planner reports that the points cannot be joined; stopping here keeps
  // existing output files untouched.
  if (path.empty()) return tool.Failure("no path through the given points on " + list);
  const std::vector<drive::DriveSample> samples = drive::Drive(path, options);
  // Replaced whole or not at all; a read-only file is refused, as the attribute promises.
  if (!platform::ReplaceFileContents(out, drive::WriteNmea(samples, options))) {
    return tool.Failure("cannot write " + out);
  }
  // The truth file comes second and is skipped without --truth. If it cannot be written, the NMEA
  // file of this run is already in place.
  if (!truth.empty() && !platform::ReplaceFileContents(truth, drive::WriteTruth(samples))) {
    return tool.Failure("cannot write " + truth);
  }
  double length = 0;
  // Whole piece lengths are added through the steps' pointers, so the pieces must still exist
  // here. A piece driven twice counts twice.
  for (const drive::PathStep& step : path) length += step.piece->length;
  std::printf("%zu pieces, %.0f m, %zu s\n", path.size(), length, samples.size());
  return 0;
}
