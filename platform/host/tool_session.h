// The common frame of the window tools (uidemo, controlsdemo, mapview): the --out and --script options, the script
// run over the windows the tool made, and the end of the run: a screenshot in a headless run, else the message loop
// until the user quits.
#pragma once

#include <functional>
#include <string>

#include "platform/host/host.h"
#include "platform/user/user_types.h"

namespace platform {

struct ToolOptions {
  std::string out;     // where a headless run saves its screenshot
  std::string script;  // script file run once the windows exist; empty for none
};

struct ToolLoop {
  // Called for each message before it is translated; true when it took the message (a dialog manager).
  std::function<bool(MSG&)> filter;
  // Called before the host stops, in both kinds of run (close what the tool opened).
  std::function<void()> finish;
};

// Runs the script over the tool's windows, then, headless, saves the screen to options.out and returns 0; with a
// window system, runs the message loop and returns WM_QUIT's code (at once when the script already quit the tool). A failing script or screenshot prints
// "<program>: ..." and returns 1. Stops the host in every case.
int RunToolSession(const char* program, const ToolOptions& options, HostKind host, const ToolLoop& loop = {});

}  // namespace platform
