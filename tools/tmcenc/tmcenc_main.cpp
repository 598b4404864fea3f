// tmcenc: writes RDS group text (as the receiver driver delivers it) from a list of traffic messages.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/raw_file.h"
#include "platform/kernel/atomic_file.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/tmc/tmc_group_encoder.h"

namespace {

// Turns a message list into group text: the arguments are checked first, then the list is read and
// parsed, EncodeStream builds the whole stream in memory and one call writes it out. Mistakes on
// the command line end in UsageError, trouble with files or the list in Failure. The usage text
// repeats ranges and defaults that main and EncoderOptions hold, so they must be changed together.
const char kUsage[] =
    "usage: tmcenc MESSAGES.txt --out FILE.groups [--pi HEX] [--ltn N] [--seed N]\n"
    "  MESSAGES.txt   one message per line:\n"
    "                 TIME LOCATION EVENT[,EVENT...] EXTENT DIRECTION DURATION [diversion]\n"
    "                 [label=L:V[,L:V...]] [repeat=N] [error=continuity|gsi|skip-gsi|gap|lower|short15|short10|\n"
    "                 version-b|tuning]\n"
    "                 TIME in seconds from the start, 0 to 86400; repeat=N 1 to 100 (default 2)\n"
    "  --out FILE     the group text to write\n"
    "  --pi HEX       the station's PI code, 0 to FFFF (default D301)\n"
    "  --ltn N        the location table number sent in group 3A, 0 to 63 (default 1)\n"
    "  --seed N       the seed of the other groups between the messages, 0 to 4294967295 (default 1)\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("tmcenc", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  // Start can end the run by itself: a value it returns is the exit code, an empty result lets the
  // work go on.
  if (const auto done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args, {{"--out"}, {"--pi"}, {"--ltn"}, {"--seed"}}, &error)) return tool.UsageError(error);
  if (split.Positional().size() != 1) return tool.UsageError("one message list expected");
  if (!split.Has("--out")) return tool.UsageError("--out is required");
  tmc_tools::EncoderOptions options;
  if (const std::string* pi = split.Value("--pi")) {
    // Four hexadecimal digits, nothing else (no sign, no "0x", no blanks).
    unsigned value = 0;
    const auto [stop, code] = std::from_chars(pi->data(), pi->data() + pi->size(), value, 16);
    // The parse stops at the first character it cannot use, so "D30G" fails the end check. The
    // limit of four digits keeps the value at FFFF or less, so the cast below loses nothing; it
    // also refuses "0D301".
    if (pi->empty() || pi->size() > 4 || code != std::errc() || stop != pi->data() + pi->size()) {
      return tool.UsageError("--pi takes a hexadecimal code 0 to FFFF, not '" + *pi + "'");
    }
    options.pi = static_cast<uint16_t>(value);
  }
  // Shared by both options below; with 64 bits it holds the largest seed, 4294967295.
  int64_t value = 0;
  if (const std::string* ltn = split.Value("--ltn")) {
    if (!tools::ParseWholeOption("--ltn", *ltn, {0, 63}, value, &error)) return tool.UsageError(error);
    options.ltn = static_cast<uint32_t>(value);
  }
  if (const std::string* seed = split.Value("--seed")) {
    if (!tools::ParseWholeOption("--seed", *seed, {0, UINT32_MAX}, value, &error)) return tool.UsageError(error);
    options.seed = static_cast<uint32_t>(value);
  }
  const std::string& list_path = split.Positional()[0];
  std::string raw_path;
  // The file is opened under the converted path, while error messages keep the path as given.
  if (!tools::CodePagePath(list_path, raw_path, &error)) return tool.Failure(error);
  Win32RawFile raw;
  std::vector<uint8_t> bytes;
  if (!ReadWholeRawFile(raw, raw_path, bytes)) return tool.Failure("cannot read the message list " + list_path);
  std::vector<tmc_tools::EncodedMessage> messages;
  if (!tmc_tools::ParseMessageList(std::string(bytes.begin(), bytes.end()), messages, &error)) {
    return tool.Failure(list_path + ", " + error);
  }
  const std::string text = tmc_tools::EncodeStream(messages, options);
  // The pointer cannot be null here, as a missing --out was turned away above.
  const std::string& out = *split.Value("--out");
  if (!platform::ReplaceFileContents(out, text)) return tool.Failure("cannot write " + out);
  // A full group is 16 digits and a line feed, so 1700 characters of full groups print as 100.
  std::printf("%zu messages, %zu groups written to %s\n", messages.size(), text.size() / 17, out.c_str());
  return tools::kExitSuccess;
}
