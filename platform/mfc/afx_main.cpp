// AfxWinMain: the shared options, the host, the application's life and the script.
#include "platform/mfc/afx_main.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/program_options.h"
#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/settings.h"
#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_script.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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

// Desktop programs show a desktop screen unless a setting gives another, so the X server's root picture and the
// headless screenshot show the same screen; the SDL2 host keeps one host window per top-level window.
void UseDesktopScreen() {
  const char* const kDefaults[][2] = {
      {"screen.width", "1280"}, {"screen.height", "1024"}, {"screen.bpp", "32"}, {"screen.dpi", "96"}};
  for (const auto& [key, value] : kDefaults) {
    if (!platform::Setting(key)) platform::SetSetting(key, value);
  }
  if (platform::Setting("host.layout", "") == "screen") platform::SetSetting("host.layout", "window");
}

}  // namespace

int AfxWinMain(int argc, char** argv) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  CWinApp* app = AfxGetApp();
  platform::ProgramOptions options;
  std::string error = platform::ParseProgramOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                                    options);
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

  platform::ApplyFakeClock(options);
  if (!options.host.empty()) platform::SetSetting("host", options.host);
  UseDesktopScreen();
  const platform::HostKind host = platform::StartHost();
  const bool headless = host == platform::HostKind::kHeadless;

  // The driver is there before InitInstance: a dialog the program opens while it starts is scripted like any
  // other, and the host drops the user's own input from the first window on.
  platform::ScriptDriver driver;
  AfxRegisterScriptCommands(driver);
  app->RegisterScriptCommands(driver);
  driver.SetMessageFilter([app](MSG& msg) { return app->PreTranslateMessage(&msg) != FALSE; });
  int code = kExitDone;
  bool ended = false;
  auto end_run = [&](const std::string& script_error) {
    if (ended) return;
    ended = true;
    if (!script_error.empty()) {
      std::fprintf(stderr, "%s: script: %s\n", program.c_str(), script_error.c_str());
      code = kExitFailed;
    }
    // What the last command caused is shown before the screen is saved.
    driver.RunUntilIdle();
    if (code == kExitDone && !options.out.empty() && !platform::SaveScreenPng(options.out)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(), options.out.c_str());
      code = kExitFailed;
    }
    // A headless program has no user, and a failed script leaves nobody to go on: the main window closes as on
    // the user's exit and the loop ends through ExitInstance. With a window system a finished script leaves the
    // program to the user.
    if (code != kExitDone || headless) {
      CWnd* main = app->m_pMainWnd;
      if (main != nullptr && main->m_hWnd != nullptr && ::IsWindow(main->m_hWnd)) {
        ::PostMessageA(main->m_hWnd, WM_CLOSE, 0, 0);
      } else {
        ::PostQuitMessage(0);
      }
    }
  };
  driver.OnScriptEnd(end_run);
  if (!options.script.empty()) {
    std::string script_error;
    if (!driver.AttachFile(options.script, script_error)) {
      std::fprintf(stderr, "%s: script: %s\n", program.c_str(), script_error.c_str());
      platform::StopHost();
      return kExitFailed;
    }
  }

  if (!app->InitInstance()) {
    const int exit_code = app->ExitInstance();
    platform::StopHost();
    return exit_code == 0 ? kExitFailed : exit_code;
  }
  // Without a script (or when it ended while InitInstance ran) the end comes now.
  if (!driver.ScriptRunning()) end_run({});
  const int exit_code = app->Run();
  if (code == kExitDone) code = exit_code;
  platform::StopHost();
  return code;
}
