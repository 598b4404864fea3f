// netinfo: what a routing map set holds, read through the road network store (see net_info.h).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "display/level_map_engine.h"
#include "tools/common/command_line.h"
#include "tools/netinfo/net_info.h"

namespace {

// Page cache of the base map's engine, in KB: the streets are read one by one.
constexpr uint32_t kEngineCacheKb = 8 * 1024;

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("netinfo", netinfo::kUsage);
  std::vector<std::string> args;
  // A value here means the run ends already, with that value as the exit code; otherwise args is
  // ready for parsing.
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  netinfo::Options options;
  std::string error;
  if (!netinfo::ParseArguments(args, options, &error)) return tool.UsageError(error);

  netinfo::Source source;
  source.description = options.description;
  LevelMapEnginePtr engine;
  // The chain command runs without the base map, so engine stays null and engine_name empty.
  if (options.command != netinfo::Command::kChain) {
    // A map given in the options wins over the search. An empty name is no error: the store is
    // then opened with a null engine interface.
    source.engine_name = options.map ? *options.map : netinfo::FindBaseMap(options.description);
    if (!source.engine_name.empty()) {
      engine = CreateLevelMapEngine(kEngineCacheKb);
      if (!engine || !engine->Open(source.engine_name)) {
        return tool.Failure("cannot open the base map " + source.engine_name);
      }
    }
  }
  six::IntfPtr<RetrievalEngine::IRetrievalEngine> interface;
  if (engine) interface = six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine);
  NetworkStorePtr store = netinfo::OpenMapSet(options.description, interface, &error);
  if (!store) return tool.Failure(error);
  source.store = store.Get();
  source.engine = engine.Get();
  std::string out;
  const bool done = netinfo::Run(source, options, out, &error);
  // Printed before the result is looked at, so whatever Run wrote ahead of a failure still reaches
  // stdout.
  std::fputs(out.c_str(), stdout);
  // The store was opened on the engine's interface, so this reference to it is dropped before the
  // engine closes.
  store = NetworkStorePtr();
  if (engine) engine->Close();
  return done ? tools::kExitSuccess : tool.Failure(error);
}
