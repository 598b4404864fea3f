// mapdrive: the navigation screen on a simulated device, driven by a recorded drive. It plays the navigation
// controller's part as navserver-cli plays the user interface's part for the server: the real server (made through
// navserver-cli's client library), the navigation screen page with its map window, overlays and junction pictures,
// the speech output, and the drive replayed through the server's sentence receiver on the fake clock, one fix per
// second of drive time. The screen goes to PNG frames and what happened to a tab-separated log.
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/mapdrive/map_drive.h"

namespace {

constexpr char kUsage[] =
    "usage: mapdrive --device ROOT --from LON,LAT (--to LON,LAT | --to-address \"CITY|STREET|NUMBER\")\n"
    "                --drive FILE.nmea [--frames DIR] [--every SECONDS] [--mode navigation|map] [--north-up]\n"
    "                [--arrow-mode] [--tap-before METRES] [--script FILE] [--speech wav:FILE|null]\n"
    "                [--position-file] [--log FILE] [--watchdog SECONDS]\n"
    "Shows the navigation screen of the device at ROOT on the headless 240 x 320 screen, with the route from --from\n"
    "to the destination, and drives the recorded FILE.nmea through the onboard server, one fix per second of drive\n"
    "time on the fake clock (from 1000000 ms).\n"
    "  --frames       the screen every --every seconds of drive time (default 5) as DIR/frame_NNNN.png\n"
    "  --mode         navigation (default): the navigation screen; map: a map window in map mode following the\n"
    "                 position on a plain window\n"
    "  --north-up, --arrow-mode, --position-file\n"
    "                 set TX.ini [Preferences] AlwaysNorth, ArrowMode and [Position] WriteInFile before the page\n"
    "                 reads them; in map mode --north-up keeps the map north-up\n"
    "  --tap-before   tap the map when the advice's distance falls below METRES, and again once the advice moved on\n"
    "  --script       lines \"at SECONDS COMMAND\", COMMAND a script-driver command run at that drive second, or\n"
    "                 \"resize W H\" (map mode: the map window at that size)\n"
    "  --speech       wav:FILE writes the spoken advice to FILE; null (default) plays nothing\n"
    "  --log          tab-separated events, each line starting with t=<drive second>\n"
    "  --watchdog     real seconds a fix may take through the whole chain (default 10)\n"
    "Ends when the destination is reached, when the page asks the controller to hide, or when the drive ends.\n"
    "Exit 0 done, 1 a step failed, 2 usage or an unusable device, 3 the watchdog fired.\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("mapdrive", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args,
                   {{.name = "--device"},
                    {.name = "--from"},
                    {.name = "--to"},
                    {.name = "--to-address"},
                    {.name = "--drive"},
                    {.name = "--frames"},
                    {.name = "--every"},
                    {.name = "--mode"},
                    {.name = "--north-up", .takes_value = false},
                    {.name = "--arrow-mode", .takes_value = false},
                    {.name = "--tap-before"},
                    {.name = "--script"},
                    {.name = "--speech"},
                    {.name = "--position-file", .takes_value = false},
                    {.name = "--log"},
                    {.name = "--watchdog"}},
                   &error)) {
    return tool.UsageError(error);
  }
  if (!split.Positional().empty()) return tool.UsageError("no positional arguments, not '" + split.Positional()[0] + "'");
  mapdrive::MapDrive drive(tool);
  return drive.Run(split);
}
