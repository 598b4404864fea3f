// maprender: draws a view of a base map into a PNG.
//
//   maprender MAP.lvl --centre LON,LAT --scale S --size WxH [--rotation DEG] [--variant alt] -o out.png
#include <cstdio>
#include <string>
#include <vector>

#include "tools/maprender/map_render.h"

namespace {

constexpr char kUsage[] =
    "usage: maprender MAP.lvl --centre LON,LAT --scale S --size WxH [--rotation DEG] [--variant alt] -o out.png\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  maprender::RenderOptions options;
  std::string error;
  if (!maprender::ParseArguments(args, options, &error)) {
    std::fprintf(stderr, "maprender: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  std::vector<std::string> warnings;
  const bool rendered = maprender::RenderMap(options, &error, &warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "maprender: warning: %s\n", warning.c_str());
  if (!rendered) {
    std::fprintf(stderr, "maprender: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
