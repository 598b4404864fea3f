// The command line of bin/travonix: the device root and the options every program of the system shares.
#pragma once

#include <string>
#include <vector>

#include "platform/host/program_options.h"

// The shared options and the device root.
struct ProgramOptions : platform::ProgramOptions {
  std::string device;
};

extern const char kTravonixUsage[];

// Empty when the arguments (without the program name) parse; else the reason.
std::string ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options);

// Applies the device to the platform layer before anything reads a setting: the device root, the program folder
// ROOT/Travonix with its platform.conf, the debug log ROOT/Windows/debug.log and the runtime folder ROOT/.runtime
// (0700), so that one simulated device has one single-instance mutex. Empty on success; else the reason.
std::string ApplyDevice(const std::string& root);
