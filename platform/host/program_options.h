// The command line every program of the system shares: `--host headless|sdl`, `--script FILE`,
// `--fake-clock START_MS`, `--out FILE.png` and `--help`. Programs take their own options from what is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProgramOptions {
  std::string host;
  std::string script;
  std::string out;
  bool fake_clock = false;
  uint64_t start_ms = 0;
  bool help = false;
  // The arguments that are none of the shared options, in order.
  std::vector<std::string> rest;
};

// Empty when the shared options parse (a repeated option, a missing value, an unknown host, a script that is no
// file and a clock start that is no whole number are refused); else the reason.
std::string ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options);

// Installs the fake clock the options ask for; its wall time starts START_MS after the Unix epoch, so runs with one
// start show the same times.
void ApplyFakeClock(const ProgramOptions& options);

}  // namespace platform
