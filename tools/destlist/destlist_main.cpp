/*
 * Entry point that has the arguments converted to UTF-8, returns at once if that step already
 * settles the exit code, and otherwise runs the command on standard output.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/destlist/destlist.h"

int main(int argc, char** argv) {
  const tools::Tool tool("destlist", tools::kDestlistUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  return tools::RunDestlist(tool, args, std::cout);
}
