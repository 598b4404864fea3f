// The viewer's tests that drive other programs (lzexport, the handheld's server, the viewer itself): a command run
// through the shell with its standard output and error read whole.
#pragma once

#include <cstdio>
#include <string>

inline std::string RunProgram(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
  pclose(pipe);
  return out;
}
