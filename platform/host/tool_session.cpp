// The common frame of the window tools: options, script run, screenshot or message loop.
#include "platform/host/tool_session.h"

#include <cstdio>

#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/user/messages.h"

namespace platform {

int RunToolSession(const char* program, const ToolOptions& options, HostKind host, const ToolLoop& loop) {
  ScriptDriver driver;
  driver.SetMessageFilter(loop.filter);
  auto finish = [&](int code) {
    if (loop.finish) {
      loop.finish();
      driver.RunUntilIdle();  // what closing the tool's windows posted
    }
    StopHost();
    return code;
  };
  driver.RunUntilIdle();
  if (!options.script.empty()) {
    std::string error;
    if (!driver.RunScriptFile(options.script, error)) {
      std::fprintf(stderr, "%s: script: %s\n", program, error.c_str());
      return finish(1);
    }
  }
  // The script closed the tool: its WM_QUIT was taken while the script ran, so the loop below would never see it.
  if (driver.QuitSeen() && host != HostKind::kHeadless) return finish(driver.QuitCode());
  if (host == HostKind::kHeadless) {
    if (!SaveScreenPng(options.out)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program, options.out.c_str());
      return finish(1);
    }
    std::printf("%s: headless, screenshot in %s\n", program, options.out.c_str());
    return finish(0);
  }
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (loop.filter && loop.filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return finish(static_cast<int>(msg.wParam));
}

}  // namespace platform
