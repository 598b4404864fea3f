// mapview MAP.lvl [--script FILE] [--screenshot OUT.png] [--size WxH] [--headless]
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mapview/map_view_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  mapview::ViewOptions options;
  std::string error;
  if (!mapview::ParseArguments(args, options, &error)) {
    std::fprintf(stderr, "mapview: %s\nusage: mapview MAP.lvl [--script FILE] [--screenshot OUT.png] [--size WxH] "
                 "[--headless]\n", error.c_str());
    return 2;
  }
  return mapview::RunMapView(options);
}
