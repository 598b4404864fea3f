// AfxWinMain: the shared options, the host, the application's life and the script.
#include "platform/mfc/afx_main.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "platform/mfc/afx_app.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string host;
  std::string script;
  std::string out;
  bool fake_clock = false;
  uint64_t start_ms = 0;
  bool help = false;
  std::vector<std::string> rest;
};

std::string ProgramName(const char* argv0) {
  return argv0 != nullptr ? std::filesystem::path(argv0).filename().string() : "program";
}

std::string Usage(const std::string& program, const CWinApp* app) {
  std::string usage = "usage: " + program +
                      " [--host headless|sdl] [--script FILE] [--fake-clock START_MS] [--out FILE.png]";
  const std::string own = app != nullptr ? app->ProgramUsage() : std::string();
  if (!own.empty()) usage += " " + own;
  return usage + "\n";
}

// Empty when the shared options parse; else the reason.
std::string Parse(int argc, char** argv, Options& options) {
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool shared = arg == "--host" || arg == "--script" || arg == "--fake-clock" || arg == "--out";
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (!shared) {
      options.rest.push_back(arg);
      continue;
    }
    for (const std::string& name : seen) {
      if (name == arg) return "repeated option " + arg;
    }
    seen.push_back(arg);
    if (i + 1 >= argc) return "missing value after " + arg;
    const std::string value = argv[++i];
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
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.start_ms);
      if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return "--fake-clock takes milliseconds, not " + value;
      }
      options.fake_clock = true;
    }
  }
  return {};
}

}  // namespace

int AfxWinMain(int argc, char** argv) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  CWinApp* app = AfxGetApp();
  Options options;
  std::string error = Parse(argc, argv, options);
  if (error.empty() && !options.help && app != nullptr) error = app->ParseProgramArguments(options.rest);
  if (error.empty() && app == nullptr) error = "no application object";
  if (options.help && error.empty()) {
    std::fputs(Usage(program, app).c_str(), stdout);
    return kExitDone;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), Usage(program, app).c_str());
    return kExitUsage;
  }

  if (options.fake_clock) {
    // The wall time starts START_MS after the Unix epoch, so runs with one start show the same times.
    constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
    platform::SetClock(std::make_shared<platform::FakeClock>(options.start_ms,
                                                             kUnixEpochFileTime + options.start_ms * 10000, 0));
  }
  if (!options.host.empty()) platform::SetSetting("host", options.host);
  const platform::HostKind host = platform::StartHost();

  int code = kExitDone;
  if (!app->InitInstance()) {
    code = app->ExitInstance() == 0 ? kExitFailed : app->ExitInstance();
    platform::StopHost();
    return code;
  }
  platform::ScriptDriver driver;
  driver.RunUntilIdle();
  bool quit = driver.QuitSeen();
  if (!options.script.empty() && !quit) {
    std::string script_error;
    if (!driver.RunScriptFile(options.script, script_error)) {
      std::fprintf(stderr, "%s: script: %s\n", program.c_str(), script_error.c_str());
      code = kExitFailed;
    }
    quit = driver.QuitSeen();
  }
  if (code == kExitDone && !options.out.empty() && !quit) {
    if (!platform::SaveScreenPng(options.out)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(), options.out.c_str());
      code = kExitFailed;
    }
  }
  if (host == platform::HostKind::kSdl && code == kExitDone && !quit) {
    code = app->Run();
  } else {
    // A headless program has no user: the main window closes as on the user's exit, then the application ends.
    if (app->m_pMainWnd != nullptr && app->m_pMainWnd->m_hWnd != nullptr) {
      app->m_pMainWnd->SendMessage(WM_CLOSE);
      driver.RunUntilIdle();
    }
    const int exit_code = app->ExitInstance();
    if (code == kExitDone) code = exit_code;
  }
  platform::StopHost();
  return code;
}
