// mapinfo: what a compiled map holds, read through the map engine.
//
//   mapinfo MAP [--rect X1,Y1,X2,Y2] [--object ID]
//   mapinfo --check MAP     one line per problem of the map's files (on disk and in its archives); exit 1 if any
//
// For --check, MAP may also be a base map folder: its maps/, kwa/ and db/ are checked whole, each against its
// manifest.txt when it has one; a level list or maps folder of a base map brings in kwa/ and db/ beside it.
// MAP is a level list (".lvl"), a level file (".rid", ".dat") or a map folder: one that holds a level list or ".vxa"
// archives, itself or in its maps folder; any other folder fails for both, naming it. Prints
// the map's bounds and levels, then the objects whose boxes meet the rectangle (degrees) and the dump of one object.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/file_pool.h"
#include "platform/kernel/codepage.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_check.h"
#include "tools/basemap/map_info.h"
#include "tools/common/command_line.h"
#include "tools/common/engine_cache.h"
#include "tools/common/host_path.h"

namespace {

constexpr char kUsage[] =
    "usage: mapinfo MAP [--rect X1,Y1,X2,Y2] [--object ID]\n       mapinfo --check MAP\n       mapinfo --help\n";
// Page cache of the tool's file pool, in KB, at least: a larger map gets the size of its level files, up to the cap.
constexpr uint32_t kCacheKb = 16 * 1024;

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("mapinfo", kUsage);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  basemap::MapinfoOptions options;
  std::string error;
  if (!basemap::ParseMapinfoArguments(args, options, &error)) return tool.UsageError(error);
  // The map is looked for on the host, which names files in UTF-8; the engine takes the 8-bit name. A folder is a
  // map by one rule for the report and the check alike, so a folder without one fails rather than passing unchecked.
  const std::string map = tools::HostPath(options.map);
  std::error_code code;
  std::string map_folder;
  if (std::filesystem::is_directory(map, code) && !tools::FindMapFolder(map, map_folder, &error)) {
    return tool.Failure(platform::Utf8ToCp1252(error));
  }
  if (options.check) {
    // The check takes a base map folder, its maps folder or a level list as it is.
    const std::vector<OpenError> problems = basemap::CheckMap(map);
    for (const OpenError& problem : problems) std::printf("%s\n", problem.Describe().c_str());
    return problems.empty() ? 0 : 1;
  }
  std::string found;
  if (!basemap::ResolveMapPath(map, found, &error)) return tool.Failure(platform::Utf8ToCp1252(error));
  std::string path;
  if (!tools::CodePagePath(found, path, &error)) return tool.Failure(platform::Utf8ToCp1252(error));
  MapRetrievalEngine engine(FilePool::Create(tools::EngineCacheKb(path, kCacheKb)));
  if (!engine.Open(path, true)) {
    return tool.Failure(engine.LastOpenError().IsSet() ? engine.LastOpenError().Describe()
                                                       : "cannot open the map " + path);
  }
  for (const OpenError& warning : engine.OpenWarnings()) {
    std::fprintf(stderr, "mapinfo: warning: %s\n", warning.Describe().c_str());
  }
  basemap::PrintSummary(stdout, engine, path, basemap::ReadLevelList(path));
  int result = 0;
  if (options.rect) {
    const std::vector<basemap::ObjectInfo> objects = basemap::ObjectsInRect(engine, *options.rect);
    std::printf("objects in the rectangle: %zu\n", objects.size());
    for (const basemap::ObjectInfo& object : objects) basemap::PrintObjectLine(stdout, object);
  }
  if (options.object) {
    basemap::ObjectInfo object;
    if (basemap::ReadObject(engine, *options.object, object)) {
      basemap::PrintObjectDump(stdout, object);
    } else {
      result = tool.Failure("the map " + path + " has no object " + std::to_string(*options.object));
    }
  }
  engine.Close();
  return result;
}
