// bin/travonix: the handheld navigation program on a simulated device. Applies the device and the shared options to
// the platform layer, attaches a script before the program starts, and runs WinMain.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "handheld/app/app.h"
#include "handheld/app/program_options.h"
#include "handheld/toolkit/gps_status.h"
#include "platform/controls/message_box.h"
#include "platform/host/host.h"
#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ProgramOptions options;
  const std::string error = ParseProgramOptions(args, options);
  if (options.help && error.empty()) {
    std::fputs(kTravonixUsage, stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "travonix: %s\n%s", error.c_str(), kTravonixUsage);
    return 2;
  }
  if (const std::string failure = ApplyDevice(options.device); !failure.empty()) {
    std::fprintf(stderr, "travonix: %s\n", failure.c_str());
    return 2;
  }
  platform::ApplyFakeClock(options);
  if (!options.host.empty()) platform::SetSetting("host", options.host);
  if (!platform::Setting("host.layout")) platform::SetSetting("host.layout", "screen");
  const platform::HostKind host = platform::StartHost();
  platform::InstallMessageBoxDialogs();

  int code = 0;
  std::unique_ptr<platform::ScriptDriver> driver;
  if (!options.script.empty()) {
    driver = std::make_unique<platform::ScriptDriver>();
    // `gps STATE`: the receiver state the screens show has reached STATE (0 no data, 1 no fix, 2 fix).
    driver->RegisterCondition("gps", [](const std::string& argument) {
      return !argument.empty() && GpsStatus::Instance().GetState() == std::atoi(argument.c_str());
    });
    std::string script_error;
    if (!driver->AttachFile(options.script, script_error)) {
      std::fprintf(stderr, "travonix: %s\n", script_error.c_str());
      platform::StopHost();
      return 2;
    }
    driver->OnScriptEnd([&](const std::string& failure) {
      if (!failure.empty()) {
        std::fprintf(stderr, "travonix: script: %s\n", failure.c_str());
        code = 1;
      }
      if (host == platform::HostKind::kHeadless || !failure.empty()) {
        if (!options.out.empty() && !platform::SaveScreenPng(options.out)) {
          std::fprintf(stderr, "travonix: cannot write %s\n", options.out.c_str());
          code = 1;
        }
        PostQuitMessage(0);
      }
    });
  }
  const int result = WinMain(nullptr, nullptr, nullptr, 0);
  driver.reset();
  platform::StopHost();
  return code != 0 ? code : result;
}
