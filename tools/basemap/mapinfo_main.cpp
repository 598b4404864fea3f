// mapinfo: what a compiled map holds, read through the map engine.
//
//   mapinfo MAP [--rect X1,Y1,X2,Y2] [--object ID]
//   mapinfo --check MAP     one line per problem of the map's files (on disk and in its archives); exit 1 if any
//
// MAP is a level list (".lvl"), a level file (".rid", ".dat") or a map folder that holds only ".vxa" archives. Prints
// the map's bounds and levels, then the objects whose boxes meet the rectangle (degrees) and the dump of one object.
#include <cstdio>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/file_pool.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_check.h"
#include "tools/basemap/map_info.h"

namespace {

constexpr char kUsage[] = "usage: mapinfo MAP [--rect X1,Y1,X2,Y2] [--object ID]\n       mapinfo --check MAP\n";
// Page cache of the tool's file pool, in KB: small maps fit whole.
constexpr uint32_t kCacheKb = 16 * 1024;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  basemap::MapinfoOptions options;
  std::string error;
  if (!basemap::ParseMapinfoArguments(args, options, &error)) {
    std::fprintf(stderr, "mapinfo: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.check) {
    const std::vector<OpenError> problems = basemap::CheckMap(options.map);
    for (const OpenError& problem : problems) std::printf("%s\n", problem.Describe().c_str());
    return problems.empty() ? 0 : 1;
  }
  std::string path;
  if (!basemap::ResolveMapPath(options.map, path, &error)) {
    std::fprintf(stderr, "mapinfo: %s\n", error.c_str());
    return 1;
  }
  MapRetrievalEngine engine(FilePool::Create(kCacheKb));
  if (!engine.Open(path, true)) {
    std::fprintf(stderr, "mapinfo: %s\n",
                 engine.LastOpenError().IsSet() ? engine.LastOpenError().Describe().c_str()
                                                : ("cannot open the map " + path).c_str());
    return 1;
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
      std::fprintf(stderr, "mapinfo: the map has no object %u\n", *options.object);
      result = 1;
    }
  }
  engine.Close();
  return result;
}
