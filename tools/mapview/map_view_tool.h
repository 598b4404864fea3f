// mapview: shows a map (its level list) in an engine-bound canvas inside a top-level window, on the SDL2 host when
// a display is present, else headless; a script file drives the canvas as a user would, and a headless run ends
// with a screenshot. The tool's main and its tests rely on it.
#pragma once

#include <string>
#include <vector>

namespace mapview {

struct ViewOptions {
  std::string map;                      // the ".lvl" file
  std::string script;                   // script-driver commands run once the map is shown; empty for none
  std::string screenshot = "mapview.png";  // where a headless run saves its picture
  int width = 640;                      // the canvas's client size in pixels
  int height = 480;
  bool headless = false;                // headless even when a display is present
};

// Reads the command line (without the program name): MAP.lvl [--script FILE] [--screenshot OUT.png] [--size WxH]
// [--headless]. False, with `error` set when given, on anything else.
bool ParseArguments(const std::vector<std::string>& args, ViewOptions& options, std::string* error);

// Shows the map and runs the session; the program's exit code (0 done, 1 failed, with a message on stderr). The
// map is an 8-bit name; the script and the screenshot are host (UTF-8) names.
int RunMapView(const ViewOptions& options);

}  // namespace mapview
