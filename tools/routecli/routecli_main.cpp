// routecli: routes on a base map through the routing module (see route_cli.h).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/vxa_linked.h"
#include "tools/common/command_line.h"
#include "tools/routecli/route_cli.h"
#include "tools/routecli/route_tree_cli.h"

int main(int argc, char** argv) {
  vxa::RegisterLinkedLibrary();
  const tools::Tool tool("routecli", routecli::kUsage);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  routecli::Options options;
  std::string error;
  if (!routecli::ParseArguments(args, options, &error)) return tool.UsageError(error);
  std::string out;
  if (options.command == routecli::Command::kTreeRead) {
    // A route tree file needs no map.
    const bool read = routecli::RunTreeRead(options, out, &error);
    std::fputs(out.c_str(), stdout);
    return read ? tools::kExitSuccess : tool.Failure(error);
  }
  routecli::MapFolder files;
  if (!routecli::FindMapFolder(options.folder, options.description, files, &error)) return tool.Failure(error);
  routecli::MapSession session;
  // Pairs are drawn from the engine alone.
  if (!session.Open(files, &error, options.command != routecli::Command::kPairs)) return tool.Failure(error);
  const bool done = routecli::Run(session, options, out, &error);
  std::fputs(out.c_str(), stdout);
  return done ? tools::kExitSuccess : tool.Failure(error);
}
