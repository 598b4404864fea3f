// The command line of bin/travonix: the device root and the options every program of the system shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProgramOptions {
  std::string device;
  std::string host;
  std::string script;
  std::string out;
  bool fake_clock = false;
  uint64_t start_ms = 0;
  bool help = false;
};

extern const char kTravonixUsage[];

// Empty when the arguments (without the program name) parse; else the reason.
std::string ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options);

// Applies the device to the platform layer before anything reads a setting: the device root, the program folder
// ROOT/Travonix with its platform.conf, the debug log ROOT/Windows/debug.log and the runtime folder ROOT/.runtime
// (0700), so that one simulated device has one single-instance mutex. Empty on success; else the reason.
std::string ApplyDevice(const std::string& root);
