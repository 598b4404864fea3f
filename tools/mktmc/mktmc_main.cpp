// mktmc: writes TMC location and event tables for a base map from a text list of its locations: the static tables
// and the event tables into the program's traffic folder (archives "tmcstatic.VXA", "Events_Ger.VXA",
// "Events_Eng.VXA", or loose files), and "Loc2Cookie.fsr", which ties the locations to the map's road pieces, into
// the map's own tmc/ folder. The same arguments give the same bytes.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/level_map_engine.h"
#include "foundation/raw_file.h"
#include "platform/kernel/clock.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/mktmc/tmc_binding.h"
#include "tools/tmc/tmc_table_writer.h"

namespace {

// Builds traffic location, event and cookie tables from a text list and a base map. The source is
// read into areas, lines and points, the map's road pieces are grouped by road number, and binding
// joins the two into cookie records. Content then turns source and binding into table records,
// which are written straight to the target folder or first to a scratch folder and packed from
// there. The clock is fixed before the first table is written, and the scratch folder must be new
// by then. Binding warnings do not stop the writing but show in the exit code.
const char kUsage[] =
    "usage: mktmc B SOURCE.txt --program-tmc DIR [--loose] [--cookie-archive] [--layout 0|1] [--languages Ger,Eng]\n"
    "  B                the base map folder (maps/basemap.lvl or maps/mapa.lvl)\n"
    "  SOURCE.txt       the locations: area|..., line|..., point|... lines (see tools/mktmc/north-bayreuth.txt)\n"
    "  --program-tmc    the program's traffic folder for the static and event tables\n"
    "  --loose          loose .fsr files instead of archives (the events of the first language)\n"
    "  --cookie-archive \"Loc2Cookie.fsr\" inside B/tmc/tmc.vxa instead of a loose file\n"
    "  --layout 0|1     layout 1 writes \"Loc2Type.fsr\" and \"Loc2Cookie.fsr\" with their extra field\n"
    "  --languages L,L  the event languages (default Ger,Eng)\n";

// With kTable it forms the prefix of the location ids: (1 * 100 + 1) * 100000 + code, so code 12
// becomes 10100012. Binding and content must be given the same pair, or the cookie records point
// at ids that the location table lacks.
constexpr uint32_t kCountry = 1;  // PI country 0xD
constexpr uint32_t kTable = 1;
constexpr int32_t kFirstRoadType = 1010;
constexpr int32_t kLastRoadType = 1080;
// 2026-01-01 00:00 UTC: the creation time the tables carry, so that equal arguments give equal bytes.
constexpr uint64_t kFixedTime = 134116128000000000ull;

// Takes out the spaces, so that "A 9" and "A9" in the map share one key. The source's road number
// is looked up as written, so it has to be given without spaces.
std::string Normalised(std::string number) {
  number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
  return number;
}

// Groups the map's road pieces by road number for the binding. A piece with the alternative name
// "A 9;E 51" is stored under both A9 and E51, as a full copy each time.
std::map<std::string, std::vector<mktmc::Piece>> RoadPieces(LevelMapEngine& engine) {
  std::map<std::string, std::vector<mktmc::Piece>> pieces;
  for (auto it = engine.QueryObjects(engine.GetBounds(), kFirstRoadType, kLastRoadType); it && it->IsValid();
       it->Next()) {
    if (it->Kind() != 1) continue;
    const uint32_t id = it->CurrentId();
    // The iterator supplies geometry and attributes, but the alternative names come from the
    // object itself; a piece whose object cannot be fetched is left out.
    auto object = engine.GetObjectByKey(static_cast<int32_t>(id));
    if (!object) continue;
    std::vector<std::string> alternatives;
    object->AlternativeNames(alternatives);
    std::vector<std::string> numbers;
    for (const std::string& alternative : alternatives) {
      std::istringstream in(alternative);
      std::string part;
      while (std::getline(in, part, ';')) numbers.push_back(Normalised(part));
    }
    // The binding finds pieces by number alone, so one without a number could not be reached.
    if (numbers.empty()) continue;
    mktmc::Piece piece;
    piece.id = id;
    // Bits 9 and 10 hold the direction, so 0x0600 gives 3. The way search reads 1 as first to last
    // point, 3 as last to first, 2 as both, and 0 as not passable.
    piece.direction = (it->AttributeWord() >> 9) & 3u;
    for (uint32_t i = 0; i < it->PointCount(); ++i) {
      float x = 0, y = 0;
      // The coordinates are kept unrounded because the way search joins pieces whose end points
      // are exactly equal.
      it->PointDegrees(i, x, y);
      piece.points.push_back({x, y});
    }
    for (const std::string& number : numbers) pieces[number].push_back(piece);
  }
  return pieces;
}

}  // namespace

int main(int argc, char** argv) {
  // The paths go to the map engine and the table and archive writers, all 8-bit: the arguments are in the code page,
  // and the few host calls below take their host names.
  const tools::Tool tool("mktmc", kUsage);
  std::vector<std::string> args;
  if (const auto done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{"--program-tmc"}, {"--loose", false}, {"--cookie-archive", false}, {"--layout"}, {"--languages"}},
                   &error)) {
    return tool.UsageError(error);
  }
  if (split.Positional().size() != 2) return tool.UsageError("a base map folder and a source file expected");
  if (!split.Has("--program-tmc")) return tool.UsageError("--program-tmc is required");
  tmc_tools::TableLayouts layouts;
  if (const std::string* layout = split.Value("--layout")) {
    if (*layout != "0" && *layout != "1") return tool.UsageError("--layout must be 0 or 1");
    // One option sets both layouts, so the type and cookie tables cannot differ in it.
    layouts.type_layout = layouts.cookie_layout = *layout == "1" ? 1 : 0;
  }
  // The order counts: the first language supplies the location tables and, with --loose, the event
  // tables.
  std::vector<std::string> languages = {"Ger", "Eng"};
  if (const std::string* list = split.Value("--languages")) {
    languages.clear();
    std::istringstream in(*list);
    std::string language;
    while (std::getline(in, language, ',')) {
      if (language != "Ger" && language != "Eng") return tool.UsageError("languages are Ger and Eng");
      languages.push_back(language);
    }
    // Reached by an empty value alone; a lone comma yields an empty name, which the loop refuses.
    if (languages.empty()) return tool.UsageError("--languages names none");
  }
  const std::string& map_folder = split.Positional()[0];
  const std::string& source_path = split.Positional()[1];
  const std::string program_tmc = *split.Value("--program-tmc");

  Win32RawFile raw;
  std::vector<uint8_t> bytes;
  if (!ReadWholeRawFile(raw, source_path, bytes)) return tool.Failure("cannot read the source " + source_path);
  mktmc::Source source;
  if (!mktmc::ReadSource(std::string(bytes.begin(), bytes.end()), source, &error)) {
    return tool.Failure(source_path + ", " + error);
  }
  std::string level_list;
  if (!tools::CodePagePath(tools::FindLevelList(tools::HostPath(map_folder)), level_list, nullptr) ||
      level_list.empty()) {
    return tool.Failure("no level list in " + map_folder + "/maps");
  }
  auto engine = CreateLevelMapEngine(8 * 1024);
  if (!engine || !engine->Open(level_list)) return tool.Failure("cannot open the map " + level_list);
  const auto pieces = RoadPieces(*engine);
  const mktmc::Binding binding = mktmc::Bind(source, pieces, kCountry, kTable);
  for (const std::string& warning : binding.warnings) std::fprintf(stderr, "mktmc: %s\n", warning.c_str());

  // Fixed creation times from here on.
  platform::ScopedFakeClock clock(0, kFixedTime);
  clock->SetAutoAdvance(true);
  std::error_code ignored;
  // The parent has to exist first, because the scratch folder is later made with a call that
  // creates a single level.
  std::filesystem::create_directories(tools::HostPath(program_tmc), ignored);
  // The map's tmc folder and the scratch folder are written into by their fixed names: links there go first (as
  // names: remove_all never follows one), and the scratch folder starts empty, so no table lands outside.
  const std::string staging = program_tmc + "/.mktmc";
  const std::string map_tmc = map_folder + "/tmc";
  const std::filesystem::path host_staging = tools::HostPath(staging);
  const std::filesystem::path host_map_tmc = tools::HostPath(map_tmc);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(host_map_tmc, ignored))) {
    std::filesystem::remove(host_map_tmc, ignored);
  }
  // Also clears what a failed run left behind, since the failure returns below skip the final
  // removal.
  std::filesystem::remove_all(host_staging, ignored);
  std::filesystem::create_directories(host_map_tmc, ignored);
  // create_directory returns false for a folder that already exists, so success means that this
  // run made it and it is empty. The result is tested rather than the ignored error code.
  if (!std::filesystem::create_directory(host_staging, ignored) ||
      std::filesystem::is_symlink(std::filesystem::symlink_status(host_map_tmc, ignored))) {
    return tool.Failure("cannot create " + tools::HostPath(staging) + " and " + tools::HostPath(map_tmc));
  }
  const bool loose = split.Has("--loose");

  // Locations and cookies do not depend on the language, so this one content serves both tables;
  // just event texts and class names change.
  const tmc_tools::TmcTableContent first = mktmc::Content(source, binding, kCountry, kTable, languages.front());
  std::vector<std::string> files;
  // The writer lists its files for the packing step, which runs only if writing succeeded and
  // archives are wanted.
  if (!tmc_tools::WriteLocationTables(first, loose ? program_tmc : staging, layouts, &files, &error) ||
      (!loose && !tmc_tools::PackFiles(files, program_tmc + "/tmcstatic.VXA", &error))) {
    return tool.Failure(error);
  }
  for (const std::string& language : languages) {
    const auto content = mktmc::Content(source, binding, kCountry, kTable, language);
    std::vector<std::string> event_files;
    if (loose) {
      if (language == languages.front() && !tmc_tools::WriteEventTables(content, program_tmc, nullptr, &error)) {
        return tool.Failure(error);
      }
      continue;
    }
    // Each language is packed before the next one's tables are written into the same scratch
    // folder.
    if (!tmc_tools::WriteEventTables(content, staging, &event_files, &error) ||
        !tmc_tools::PackFiles(event_files, program_tmc + "/Events_" + language + ".VXA", &error)) {
      return tool.Failure(error);
    }
  }
  std::string cookie;
  const bool cookie_archive = split.Has("--cookie-archive");
  if (!tmc_tools::WriteCookieTable(first, cookie_archive ? staging : map_folder + "/tmc", layouts, &cookie, &error) ||
      (cookie_archive && !tmc_tools::PackFiles({cookie}, map_folder + "/tmc/tmc.vxa", &error))) {
    return tool.Failure(error);
  }
  std::filesystem::remove_all(tools::HostPath(staging), ignored);
  // The location count includes the three special codes that Content adds: one area, one line and
  // two points are reported as 7 locations.
  std::printf("%zu locations, %zu element records, %zu events written\n", first.locations.size(),
              first.cookies.size(), first.events.size());
  // With warnings the tables are complete on disk, yet the exit code tells a calling script that
  // some road or stretch was not bound.
  return binding.warnings.empty() ? tools::kExitSuccess : tools::kExitFailure;
}
