// mapview MAP.lvl [--script FILE] [--screenshot OUT.png] [--size WxH] [--headless]
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/mapview/map_view_tool.h"

namespace {

constexpr char kUsage[] =
    "usage: mapview MAP.lvl [--script FILE] [--screenshot OUT.png] [--size WxH] [--headless]\n"
    "       mapview --help\n";

}  // namespace

int main(int argc, char** argv) {
  // The script and the screenshot are opened on the host and stay UTF-8; the map goes to the 8-bit engine.
  const tools::Tool tool("mapview", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  mapview::ViewOptions options;
  std::string error;
  if (!mapview::ParseArguments(args, options, &error)) return tool.UsageError(error);
  std::string map;
  if (!tools::ToCodePage(options.map, map, &error)) return tool.Failure(error);
  options.map = map;
  return mapview::RunMapView(options);
}
