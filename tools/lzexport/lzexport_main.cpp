// lzexport: exports a rectangle of a base map into a map extract folder, headless (see lzexport.h).
#include <atomic>
#include <cstdio>

#include "foundation/map_folder_commit.h"
#include "platform/kernel/console_control.h"
#include "platform/kernel/console_output.h"
#include "tools/common/command_line.h"
#include "tools/lzexport/lzexport.h"

namespace {

constexpr char kUsage[] =
    "usage: lzexport --base BASE --target TARGET --name NAME --rect LON1 LAT1 LON2 LAT2\n"
    "  Exports the rectangle (degrees, west and south first) of the base map in BASE (maps/ with one *.lvl,\n"
    "  kwa/ with the network's *.rd) into the new extract folder TARGET/NAME (maps, db, kwa).\n"
    "  Exit codes: 0 done, 1 refused or failed, 2 usage, 130 cancelled.\n";

std::atomic<bool> g_cancel{false};

// The first Ctrl-C or termination request asks the export to stop; the second ends the program at once.
BOOL OnSignal(DWORD) {
  if (g_cancel.exchange(true)) return FALSE;
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("lzexport", kUsage);
  if (argc <= 1) {
    std::fputs(kUsage, stderr);
    return tools::kExitUsage;
  }
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done == 1 ? tools::kExitUsage : *done;
  lzexport::Options options;
  std::string error;
  if (!lzexport::ParseArguments(args, options, &error)) return tool.UsageError(error);
  SetConsoleCtrlHandler(OnSignal, TRUE);
  MapFolderCommit::ReadTestEnvironment();
  return lzexport::Run(options, g_cancel, StandardErrorIsTerminal());
}
