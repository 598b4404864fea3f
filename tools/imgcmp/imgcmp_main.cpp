// imgcmp: compares two pictures (PNG or binary PNM) pixel by pixel (test tooling).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/imgcmp/image_compare.h"

namespace {

// Turns the command line into two file names and an optional rectangle, reads both pictures,
// compares them and prints one line that describes the result. A failed read or comparison goes to
// stderr with the same status as a usage error, which leaves status 1 to mean that both pictures
// were read and differ.
constexpr char kUsage[] =
    "usage: imgcmp A B [--rect X,Y,W,H]\n"
    "  Compares two pictures (PNG or binary PNM: P4, P5, P6) of one size, or the rectangle of both.\n"
    "  Prints \"identical\" or the number of differing pixels and the first with both colours.\n"
    "  Exit status: 0 identical, 1 different, 2 unreadable (or a usage error).\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("imgcmp", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  std::vector<std::string> files;
  std::optional<imgcmp::Rect> area;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--rect") {
      if (i + 1 >= args.size()) return tool.UsageError("--rect needs X,Y,W,H");
      // Stepping over the value here keeps a text such as -1,0,2,2 from being taken for an option.
      // A later --rect replaces an earlier one.
      area = imgcmp::ParseRect(args[++i]);
      if (!area) return tool.UsageError("bad rectangle '" + args[i] + "' (X,Y,W,H with W and H above 0)");
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
      return tool.UsageError("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return tool.UsageError("two pictures are needed");
  imgcmp::Image a;
  imgcmp::Image b;
  std::string error;
  imgcmp::Comparison result;
  // The chain stops at the first failure, so the error text belongs to the step that failed.
  if (!imgcmp::ReadImage(files[0], a, error) || !imgcmp::ReadImage(files[1], b, error) ||
      !imgcmp::Compare(a, b, area, result, error)) {
    std::fprintf(stderr, "imgcmp: %s\n", error.c_str());
    return tools::kExitUsage;
  }
  std::printf("%s\n", imgcmp::Describe(result).c_str());
  return result.differing == 0 ? tools::kExitSuccess : tools::kExitFailure;
}
