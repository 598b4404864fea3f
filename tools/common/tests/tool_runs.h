// Running the built tools from the tests of the command-line conventions: the table of programs the build passes in
// TOOL_COMMANDS, and one run of a program with its exit status and its output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "platform/testing/file_bytes.h"

namespace tool_runs {

// name -> program, from "name=path|name=path|...".
inline std::map<std::string, std::string> Tools(const std::string& commands) {
  std::map<std::string, std::string> tools;
  std::stringstream list(commands);
  std::string item;
  while (std::getline(list, item, '|')) {
    const size_t equals = item.find('=');
    if (equals != std::string::npos) tools[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return tools;
}

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (shell words) in `folder`, without a display (a window tool must answer without
// opening one) and with a watchdog of 300 s against a tool that would run for ever.
inline ToolRun RunTool(const std::string& program, const std::string& arguments, const std::string& folder) {
  const std::string out = folder + "/out.txt";
  const std::string err = folder + "/err.txt";
  const std::string command = "cd '" + folder + "' && PLATFORM_HOST=headless timeout 300 '" + program + "' " +
                              arguments + " </dev/null >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ToolRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = platform::testing::ReadFileBytes(out);
  run.err = platform::testing::ReadFileBytes(err);
  return run;
}

}  // namespace tool_runs
