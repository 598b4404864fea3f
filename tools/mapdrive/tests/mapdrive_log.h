// What the mapdrive tests share: running a tool in a folder and reading mapdrive's log, whose lines are
// tab-separated fields after a first "t=<drive second>".
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/file_bytes.h"

namespace mapdrive_test {

using Fields = std::vector<std::string>;

inline std::string Read(const std::string& path) { return platform::testing::ReadFileBytes(path); }

// Runs a command in `folder`, its output in last.out and last.err there; its exit status.
inline int RunIn(const std::string& folder, const std::string& command) {
  const int code = std::system(("cd '" + folder + "' && " + command + " > last.out 2> last.err").c_str());
  return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
}

struct Line {
  int t = -1;
  Fields f;
};

// The log's lines with their drive second; lines without one are left out.
inline std::vector<Line> ParseLog(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::istringstream parts(row);
    Line line;
    for (std::string field; std::getline(parts, field, '\t');) line.f.push_back(field);
    if (line.f.size() < 2 || line.f[0].rfind("t=", 0) != 0) continue;
    line.t = std::atoi(line.f[0].c_str() + 2);
    line.f.erase(line.f.begin());
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace mapdrive_test
