// routecli: routes on a base map through the routing module (see route_cli.h).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/routecli/route_cli.h"

int main(int argc, char** argv) {
  const tools::Tool tool("routecli", routecli::kUsage);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  routecli::Options options;
  std::string error;
  if (!routecli::ParseArguments(args, options, &error)) return tool.UsageError(error);
  routecli::MapFolder files;
  if (!routecli::FindMapFolder(options.folder, options.description, files, &error)) return tool.Failure(error);
  routecli::MapSession session;
  // Pairs are drawn from the engine alone.
  if (!session.Open(files, &error, options.command != routecli::Command::kPairs)) return tool.Failure(error);
  std::string out;
  const bool done = routecli::Run(session, options, out, &error);
  std::fputs(out.c_str(), stdout);
  return done ? tools::kExitSuccess : tool.Failure(error);
}
