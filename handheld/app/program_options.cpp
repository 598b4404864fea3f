#include "handheld/app/program_options.h"

#include <charconv>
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
  std::vector<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg != "--device" && arg != "--host" && arg != "--script" && arg != "--fake-clock" && arg != "--out") {
      return "unknown argument " + arg;
    }
    for (const std::string& name : seen) {
      if (name == arg) return "repeated option " + arg;
    }
    seen.push_back(arg);
    if (i + 1 >= args.size()) return "missing value after " + arg;
    const std::string& value = args[++i];
    std::error_code error;
    if (arg == "--device") {
      if (!std::filesystem::is_directory(value, error)) return "no device root " + value;
      options.device = value;
    } else if (arg == "--host") {
      if (value != "headless" && value != "sdl") return "--host takes headless or sdl, not " + value;
      options.host = value;
    } else if (arg == "--script") {
      if (!std::filesystem::is_regular_file(value, error)) return "no script file " + value;
      options.script = value;
    } else if (arg == "--out") {
      if (value.empty()) return "empty --out";
      options.out = value;
    } else {
      const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), options.start_ms);
      if (value.empty() || failure != std::errc() || end != value.data() + value.size()) {
        return "--fake-clock takes milliseconds, not " + value;
      }
      options.fake_clock = true;
    }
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
    unsetenv("PLATFORM_SETTINGS");
  }
  platform::ResetSettings();
  const fs::path runtime = device / ".runtime";
  fs::create_directories(runtime, error);
  if (error) return "cannot make " + runtime.string();
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, error);
  fs::create_directories(device / "Windows", error);
  platform::SetSetting("device_root", device.string());
  platform::SetSetting("program_folder", program.string());
  platform::SetSetting("debug_log", (device / "Windows" / "debug.log").string());
  platform::SetSetting("runtime_dir", runtime.string());
  return {};
}
