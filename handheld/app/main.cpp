// bin/travonix: the handheld navigation program on a simulated device. Applies the device and the shared options to
// the platform layer, attaches a script before the program starts, and runs WinMain with the navigation's pages.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handheld/app/app.h"
#include "handheld/app/main_window.h"
#include "handheld/app/program_options.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/navigation/navigation_parts.h"
#include "handheld/toolkit/gps_status.h"
#include "platform/controls/message_box.h"
#include "platform/host/host.h"
#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

// ThreadSanitizer's runtime keeps a thread of its own in the process; it is not one of the program's.
#if defined(__SANITIZE_THREAD__)
constexpr int kRuntimeThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kRuntimeThreads = 1;
#else
constexpr int kRuntimeThreads = 0;
#endif
#else
constexpr int kRuntimeThreads = 0;
#endif

// Threads of this process other than the calling one (and the sanitizer's). Helpers a terminated child leaves (the
// layer's reaper) end on their own at once; they get a second of real time (a watchdog, not a wait for an event).
int OtherThreads() {
  int count = 0;
  for (int tries = 0; tries < 100; ++tries) {
    count = -1 - kRuntimeThreads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
      (void)entry;
      ++count;
    }
    if (count <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return count < 0 ? 0 : count;
}

// What a script's run leaves once the program ended, for the program's tests: the task bar back, the speech output
// released (closed when its last reference went) and no thread of the program left.
void LogEnd() {
  const platform::ShellStateInfo shell = platform::ShellState();
  const std::string line = "travonix: ended; task bar shown " + std::to_string(shell.task_bar_shown ? 1 : 0) +
                           " after " + std::to_string(shell.full_screen_calls) + " full-screen calls; speech output " +
                           (SpeechOutputInstance() ? "held" : "released") + "; other threads " +
                           std::to_string(OtherThreads()) + "\n";
  OutputDebugStringA(line.c_str());
}

// `logbook start|check|stop`: the logbook's requests as the pages make them, without the pages: a trip started (its
// text dialog comes up and the script answers it), an intermediate check with the continuation row it opens, the
// trip's end. Quiet: a scripted trip does not offer the logbook converter when the program ends.
bool LogbookCommand(const std::string& argument, std::string& error) {
  MainWindow* window = RunningMainWindow();
  if (window == nullptr) {
    error = "logbook needs the main window";
    return false;
  }
  if (argument == "start") {
    window->RecordLogbookEvent(0, 1, 0, true);
  } else if (argument == "check") {
    window->RecordLogbookEvent(0, 0, 1, true);
  } else if (argument == "stop") {
    window->RecordLogbookEvent(1, 0, 0, true);
  } else {
    error = "logbook takes start, check or stop";
    return false;
  }
  return true;
}

}  // namespace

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
    driver->RegisterCommand("logbook", LogbookCommand);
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
  const int result = WinMain(nullptr, nullptr, nullptr, 0, MakeNavigationParts());
  if (driver) LogEnd();
  driver.reset();
  platform::StopHost();
  return code != 0 ? code : result;
}
