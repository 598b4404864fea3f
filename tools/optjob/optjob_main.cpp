// optjob: the road network optimiser's job interface from the command line (see opt_job.h).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "display/level_map_engine.h"
#include "foundation/map_folder_commit.h"
#include "tools/common/command_line.h"
#include "tools/netinfo/net_info.h"
#include "tools/optjob/opt_job.h"

namespace {

// Page cache of the base map's engine, in KB.
constexpr uint32_t kEngineCacheKb = 8 * 1024;

}  // namespace

// Takes one command from arguments to exit code: it opens the base map's engine if there is one,
// lends it to the job, prints the report and closes the engine again.
int main(int argc, char** argv) {
  // Ctrl-C leaves an earlier network as it was.
  MapFolderCommit::RemoveOnInterrupt();
  const tools::Tool tool("optjob", optjob::kUsage);
  std::vector<std::string> args;
  // A value here is already the exit code, so nothing is parsed or opened.
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  optjob::Options options;
  std::string error;
  if (!optjob::ParseArguments(args, options, &error)) return tool.UsageError(error);

  const std::string engine_name = options.map ? *options.map : netinfo::FindBaseMap(optjob::DescriptionOf(options));
  LevelMapEnginePtr engine;
  // No name means running without an engine, and `interface` stays empty; a name that cannot be
  // opened ends the program.
  if (!engine_name.empty()) {
    engine = CreateLevelMapEngine(kEngineCacheKb);
    if (!engine || !engine->Open(engine_name)) return tool.Failure("cannot open the base map " + engine_name);
  }
  EngineHandle interface;
  if (engine) interface = EngineHandle(engine);

  optjob::ConsoleProgress progress(stderr);
  std::string out;
  const bool done = options.command == optjob::Command::kRun
                        ? optjob::RunJob(options, interface, &progress, out, &error)
                        : optjob::ExportRules(options, interface, &progress, out, &error);
  // Printed after a failure too, since RunJob leaves "no result" and the message counts in it.
  std::fputs(out.c_str(), stdout);
  // The job and its clone ended with the command; this handle is released before the engine
  // closes.
  interface = EngineHandle();
  if (engine) engine->Close();
  return done ? tools::kExitSuccess : tool.Failure(error);
}
