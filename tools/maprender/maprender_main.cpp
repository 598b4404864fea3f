// maprender: draws a view of a base map into a PNG.
//
//   maprender MAP.lvl --centre LON,LAT --scale S --size WxH [--rotation DEG] [--variant alt] -o out.png
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/maprender/map_render.h"

namespace {

constexpr char kUsage[] =
    "usage: maprender MAP.lvl --centre LON,LAT --scale S --size WxH [--rotation DEG] [--variant alt] -o out.png\n"
    "       (--out out.png is -o out.png)\n"
    "       S 0.01 to 100000 metres per pixel, W and H 1 to 8192 pixels, DEG -360 to 360\n"
    "       maprender --help\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("maprender", kUsage);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  maprender::RenderOptions options;
  std::string error;
  if (!maprender::ParseArguments(args, options, &error)) return tool.UsageError(error);
  std::vector<std::string> warnings;
  const bool rendered = maprender::RenderMap(options, &error, &warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "maprender: warning: %s\n", warning.c_str());
  if (!rendered) return tool.Failure(error);
  return tools::kExitSuccess;
}
