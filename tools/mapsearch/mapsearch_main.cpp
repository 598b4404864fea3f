// mapsearch: the address searches and lookups of a map through the map engine.
//
//   mapsearch MAP COMMAND ARGUMENT [--country CODE] [--city NAME]
//
// MAP is a level list (".lvl"), a level file or a map folder (see mapinfo); the commands are listed in the usage
// text. Texts are UTF-8 on the command line and in the output.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/file_pool.h"
#include "platform/kernel/codepage.h"
#include "tools/basemap/map_info.h"
#include "tools/common/command_line.h"
#include "tools/mapsearch/map_search.h"

namespace {

// Page cache of the tool's file pool, in KB: small maps fit whole.
constexpr uint32_t kCacheKb = 16 * 1024;

}  // namespace

int main(int argc, char** argv) {
  // The search texts stay UTF-8 (the commands convert them); the map's name goes to the 8-bit engine.
  const tools::Tool tool("mapsearch", mapsearch::kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  mapsearch::Options options;
  std::string error;
  if (!mapsearch::ParseArguments(args, options, &error)) return tool.UsageError(error);
  std::string path;
  if (!tools::ToCodePage(options.map, path, &error)) return tool.Failure(error);
  std::string found;
  if (!basemap::ResolveMapPath(options.map, found, &error)) return tool.Failure(error);
  if (!tools::ToCodePage(found, path, &error)) return tool.Failure(error);
  MapRetrievalEngine engine(FilePool::Create(kCacheKb));
  if (!engine.Open(path, true)) {
    return tool.Failure(engine.LastOpenError().IsSet() ? platform::Cp1252ToUtf8(engine.LastOpenError().Describe())
                                                       : "cannot open the map " + found);
  }
  for (const OpenError& warning : engine.OpenWarnings()) {
    std::fprintf(stderr, "mapsearch: warning: %s\n", platform::Cp1252ToUtf8(warning.Describe()).c_str());
  }
  if (!engine.IsOpen()) return tool.Failure("the map " + found + " has no index tables");
  const int status = mapsearch::Run(engine, options, stdout, stderr);
  engine.Close();
  return status;
}
