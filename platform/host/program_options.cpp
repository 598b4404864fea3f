/*
 * Splits a program's arguments into shared options and the rest, and then puts a fake clock in
 * place if one was asked for. Parsing stops at the first error and returns its text, leaving
 * whatever was stored before it in the options, so callers should apply the clock only after an
 * empty result.
 */
#include "platform/host/program_options.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/kernel/clock.h"

namespace platform {

std::string ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options) {
  std::vector<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg != "--host" && arg != "--script" && arg != "--fake-clock" && arg != "--out") {
      options.rest.push_back(arg);
      continue;
    }
    for (const std::string& name : seen) {
      if (name == arg) return "repeated option " + arg;
    }
    seen.push_back(arg);
    if (i + 1 >= args.size()) return "missing value after " + arg;
    // The next argument is taken as the value whatever it looks like: "--out --help" sets out to
    // "--help".
    const std::string& value = args[++i];
    if (arg == "--host") {
      if (value != "headless" && value != "sdl") return "--host takes headless or sdl, not " + value;
      options.host = value;
    } else if (arg == "--script") {
      std::error_code error;
      if (!std::filesystem::is_regular_file(value, error)) return "no script file " + value;
      options.script = value;
    } else if (arg == "--out") {
      if (value.empty()) return "empty --out";
      options.out = value;
    } else {
      // The target is unsigned, so "-5" fails, as does a number too large for 64 bits. "12x" stops
      // at the x, short of the end, and is refused too.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.start_ms);
      if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return "--fake-clock takes milliseconds, not " + value;
      }
      options.fake_clock = true;
    }
  }
  return {};
}

void ApplyFakeClock(const ProgramOptions& options) {
  if (!options.fake_clock) return;
  constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
  // File times count units of 100 ns, hence 10000 per millisecond: a start of 1000 adds 10000000
  // to the epoch.
  SetClock(std::make_shared<FakeClock>(options.start_ms, kUnixEpochFileTime + options.start_ms * 10000, 0));
}

}  // namespace platform
