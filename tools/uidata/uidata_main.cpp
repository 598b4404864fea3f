// uidata: the handheld program's language bundles, screen descriptions and pictures, made from the text sources of
// data/handheld/ui (a build step; mkdevice copies the result onto a device).
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/uidata/ui_build.h"

namespace {

constexpr char kUsage[] =
    "usage: uidata --data DIR --out DIR\n"
    "  Makes the handheld program's user-interface files from the sources in --data (data/handheld/ui):\n"
    "  LangEngCE.res and LangGerCE.res (texts, accelerators, pictures), ScreenDescEngCE.dat and\n"
    "  ScreenDescGerCE.dat (UTF-16), and the Bitmaps folder, all in --out (created when missing).\n"
    "  The same sources give the same bytes. A source error names the file and line; nothing then changes.\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("uidata", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments options;
  std::string error;
  if (!options.Split(args, {{"--data"}, {"--out"}}, &error)) return tool.UsageError(error);
  if (!options.Positional().empty()) return tool.UsageError("unexpected argument " + options.Positional()[0]);
  if (!options.Has("--data") || !options.Has("--out")) return tool.UsageError("--data and --out are needed");
  if (!uidata::MakeUiData(*options.Value("--data"), *options.Value("--out"), error)) return tool.Failure(error);
  return tools::kExitSuccess;
}
