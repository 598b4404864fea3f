// mapsearch: the address searches and lookups of a map through the map engine.
//
//   mapsearch MAP COMMAND ARGUMENT [--country CODE] [--city NAME]
//
// MAP is a level list (".lvl"), a level file or a map folder (see mapinfo); the commands are listed in the usage
// text. Texts are UTF-8 on the command line and in the output.
#include <cstdio>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/file_pool.h"
#include "tools/basemap/map_info.h"
#include "tools/mapsearch/map_search.h"

namespace {

// Page cache of the tool's file pool, in KB: small maps fit whole.
constexpr uint32_t kCacheKb = 16 * 1024;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  mapsearch::Options options;
  std::string error;
  if (!mapsearch::ParseArguments(args, options, &error)) {
    std::fprintf(stderr, "mapsearch: %s\n%s", error.c_str(), mapsearch::kUsage);
    return 2;
  }
  std::string path;
  if (!basemap::ResolveMapPath(options.map, path, &error)) {
    std::fprintf(stderr, "mapsearch: %s\n", error.c_str());
    return 1;
  }
  MapRetrievalEngine engine(FilePool::Create(kCacheKb));
  if (!engine.Open(path, true)) {
    std::fprintf(stderr, "mapsearch: %s\n",
                 engine.LastOpenError().IsSet() ? engine.LastOpenError().Describe().c_str()
                                                : ("cannot open the map " + path).c_str());
    return 1;
  }
  for (const OpenError& warning : engine.OpenWarnings()) {
    std::fprintf(stderr, "mapsearch: warning: %s\n", warning.Describe().c_str());
  }
  if (!engine.IsOpen()) {
    std::fprintf(stderr, "mapsearch: the map %s has no index tables\n", path.c_str());
    return 1;
  }
  const int status = mapsearch::Run(engine, options, stdout, stderr);
  engine.Close();
  return status;
}
