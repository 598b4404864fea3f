// maprender's command line and its one job: open a map's level list, draw the view at a centre, scale, size and
// rotation with the primary or alternate style sets, and write it as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maprender {

struct RenderOptions {
  std::string map;  // the ".lvl" level list
  double lon = 0;   // centre, degrees
  double lat = 0;
  double scale = 0;   // metres per pixel
  int32_t width = 0;  // pixels
  int32_t height = 0;
  double rotation = 0;     // degrees
  bool alternate = false;  // the levels' alternate style sets
  std::string out;         // PNG path
};

// Pictures larger than this on either side are refused: a view is a screen, not a poster.
constexpr int32_t kMaxSide = 8192;

// `args` without the program name: MAP.lvl --centre LON,LAT --scale S --size WxH [--rotation DEG] [--variant alt]
// -o OUT.png. False with the reason in `error` for a missing, repeated, unknown or malformed option.
bool ParseArguments(const std::vector<std::string>& args, RenderOptions& options, std::string* error);

// Draws the view and writes the PNG. False with the reason in `error` when the map cannot be opened, the drawing
// does not finish or the file cannot be written.
// The files the map does without (a missing name file or index table, whose lookups answer blank) are added to
// `warnings`, one line each, when given.
bool RenderMap(const RenderOptions& options, std::string* error, std::vector<std::string>* warnings = nullptr);

}  // namespace maprender
