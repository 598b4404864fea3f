// The viewer's tests that drive programs (lzexport, the handheld's server, the viewer itself): a command run through
// the shell with its output read whole, a path quoted for that shell, and a file the program wrote read whole.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The standard output and error of `command`, run through the shell.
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

// A path of the test's work folder as one word of a shell command (the work folders hold no quote).
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The whole file, empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
