/*
 * Turns the command line into options, then points the platform layer at the chosen device folder.
 * The platform's own parser runs first, and only the arguments it leaves in `rest` are examined
 * here. Both functions return an empty string on success and the reason on failure.
 */
#include "handheld/app/program_options.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/kernel/settings.h"

const char kTravonixUsage[] =
    "usage: travonix --device ROOT [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]\n"
    "  --device ROOT        the simulated handheld (made by mkdevice)\n"
    "  --host KIND          headless or sdl (default: the host setting, else sdl when a display exists)\n"
    "  --script FILE        commands run as a user would, at the program's idle points\n"
    "  --fake-clock MS      the layer's fake clock starting at MS\n"
    "  --out FILE.png       the screen when a headless script ends\n";

std::string ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options) {
  if (std::string error = platform::ParseProgramOptions(args, options); !error.empty()) return error;
  const std::vector<std::string>& rest = options.rest;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != "--device") return "unknown argument " + rest[i];
    // An empty path fails the directory test below, so a non-empty device means the option was
    // already given.
    if (!options.device.empty()) return "repeated option --device";
    if (i + 1 >= rest.size()) return "missing value after --device";
    std::error_code error;
    // The increment consumes the value: with {"--device", "dev"}, i goes from 0 to 1 here and the
    // loop then ends at 2.
    if (!std::filesystem::is_directory(rest[++i], error)) return "no device root " + rest[i];
    options.device = rest[i];
  }
  if (!options.help && options.device.empty()) return "--device is required";
  return {};
}

std::string ApplyDevice(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path device = fs::absolute(root, error);
  if (error) return "no device root " + root;
  const fs::path program = device / "Travonix";
  const fs::path settings = program / "platform.conf";
  if (fs::is_regular_file(settings, error)) {
    setenv("PLATFORM_SETTINGS", settings.c_str(), 1);
  } else {
    // A value inherited from the environment would otherwise apply to a device that has no
    // platform.conf.
    unsetenv("PLATFORM_SETTINGS");
  }
  platform::ResetSettings();
  const fs::path runtime = device / ".runtime";
  fs::create_directories(runtime, error);
  if (error) return "cannot make " + runtime.string();
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, error);
  fs::create_directories(device / "Windows", error);
  // These are set after the reset, and from the absolute path, so a later change of working
  // directory does not move them.
  platform::SetSetting("device_root", device.string());
  platform::SetSetting("program_folder", program.string());
  platform::SetSetting("debug_log", (device / "Windows" / "debug.log").string());
  platform::SetSetting("runtime_dir", runtime.string());
  return {};
}
