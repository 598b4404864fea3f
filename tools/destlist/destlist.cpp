/*
 * Takes navigation destinations apart, puts them together and keeps them in lists inside ini
 * files, all from command-line arguments. RunDestlist picks a handler by the first argument and
 * passes the whole argument list on, so the command itself is positional 0 and counts in each
 * handler's length check. Argument errors are reported before an ini file is touched. The list
 * commands create a HostIni first, which points the handheld's device root at the file's folder.
 * Text is UTF-8 outside and UTF-16 towards the handheld's functions, converted by U8 and U16.
 */
#include "tools/destlist/destlist.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace tools {

// The limits and the default length are plain text here. Change them together with the ranges in
// Build and Add and with kRecentListLength.
const char kDestlistUsage[] =
    "usage: destlist parse DESCRIPTOR\n"
    "       destlist build --x X --y Y --name TEXT [--street TEXT] [--number TEXT] [--map-city TEXT]\n"
    "                      [--map-street TEXT] [--qualifier TEXT] [--object TEXT] [--label TEXT] [--udd]\n"
    "       destlist show INI SECTION\n"
    "       destlist add INI SECTION DESCRIPTOR [--max N]\n"
    "  parse   prints the fields of a destination descriptor, one per line\n"
    "  build   prints the descriptor of a destination (kind 1 with --label, else 2; --udd: picked on the map)\n"
    "  show    prints the entries of a list section as the handheld reads them, up to the first empty key\n"
    "  add     files a descriptor at the top of a list, without duplicates, at most N entries (1 to 10000,\n"
    "          default 10)\n"
    "  X takes -180 to 180, Y -90 to 90 degrees. Texts are UTF-8.\n";

namespace {

std::u16string U16(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }
std::string U8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// The folder of the ini file stands for the device root while the handheld's functions read and write it.
class HostIni {
 public:
  // Splits a host path into the root and a device path below it: /tmp/a/TX.ini gives the root
  // /tmp/a and the file \TX.ini. The path is made absolute first so that a bare file name has a
  // parent folder too.
  explicit HostIni(const std::string& path)
      : m_absolute(std::filesystem::absolute(path)),
        m_root("device_root", m_absolute.parent_path().string()),
        m_file(u"\\" + U16(m_absolute.filename().string())) {}
  // A reference to a member, so the HostIni has to outlive its use.
  const std::u16string& File() const { return m_file; }
  bool IsFolder() const {
    // With an error code the test does not throw; a path that does not exist simply counts as no
    // folder.
    std::error_code error;
    return std::filesystem::is_directory(m_absolute, error);
  }

 private:
  // Must stay the first member: members are initialised in the order of declaration, and the two
  // below are computed from it.
  std::filesystem::path m_absolute;
  platform::ScopedSetting m_root;
  std::u16string m_file;
};

int Parse(const Tool& tool, const std::vector<std::string>& positional, std::ostream& out) {
  if (positional.size() != 2) return tool.UsageError("parse takes one descriptor");
  ParsedDestination parsed;
  ParseDestinationString(U16(positional[1]), parsed);
  // Large enough for any finite float: at most 39 digits before the point, the point, five
  // decimals and a sign make 46 characters.
  char number[64];
  out << "kind: " << parsed.kind << "\n";
  std::snprintf(number, sizeof number, "%.5f", static_cast<double>(parsed.x));
  out << "x: " << number << "\n";
  std::snprintf(number, sizeof number, "%.5f", static_cast<double>(parsed.y));
  out << "y: " << number << "\n";
  out << "label: " << U8(parsed.label) << "\n"
      << "name: " << U8(parsed.name) << "\n"
      << "second: " << U8(parsed.second) << "\n"
      << "map city: " << U8(parsed.map_city) << "\n"
      << "map street: " << U8(parsed.map_street) << "\n"
      << "qualifier: " << U8(parsed.city_qualifier) << "\n"
      << "object: " << U8(parsed.object_text) << "\n"
      << "user defined: " << (parsed.user_defined ? 1 : 0) << "\n"
      << "line1: " << U8(parsed.line1) << "\n"
      << "line2: " << U8(parsed.line2) << "\n"
      << "plain name: " << U8(parsed.plain_name) << "\n"
      << "house number: " << U8(parsed.house_number_text) << "\n";
  return kExitSuccess;
}

int Build(const Tool& tool, const std::vector<std::string>& args, std::ostream& out) {
  SplitArguments split;
  std::string error;
  // `--udd` is marked false because it is a switch and takes no value, unlike the other options.
  if (!split.Split(args, {{"--x"}, {"--y"}, {"--name"}, {"--street"}, {"--number"}, {"--map-city"},
                          {"--map-street"}, {"--qualifier"}, {"--object"}, {"--label"}, {"--udd", false}},
                   &error)) {
    return tool.UsageError(error);
  }
  if (split.Positional().size() != 1) return tool.UsageError("build takes no positional argument");
  if (!split.Has("--x") || !split.Has("--y") || !split.Has("--name")) {
    return tool.UsageError("build needs --x, --y and --name");
  }
  double x = 0, y = 0;
  // The || stops at the first bad coordinate, so `error` describes that one.
  if (!ParseNumberOption("--x", *split.Value("--x"), {-180, 180, "degrees"}, x, &error) ||
      !ParseNumberOption("--y", *split.Value("--y"), {-90, 90, "degrees"}, y, &error)) {
    return tool.UsageError(error);
  }
  // An option left out and an option with an empty value both become an empty string.
  const auto text = [&](std::string_view option) {
    const std::string* value = split.Value(option);
    return value ? U16(*value) : std::u16string();
  };
  // The coordinates are narrowed to float, which still holds the five decimals a descriptor shows:
  // 11.59591 comes back as 11.59591.
  out << U8(BuildDestinationString(static_cast<float>(x), static_cast<float>(y), text("--name"), text("--street"),
                                   text("--number"), text("--map-city"), text("--map-street"), text("--qualifier"),
                                   text("--object"), split.Has("--udd"), text("--label")))
      << "\n";
  return kExitSuccess;
}

int Show(const Tool& tool, const std::vector<std::string>& positional, std::ostream& out) {
  if (positional.size() != 3) return tool.UsageError("show takes an ini file and a section");
  const HostIni ini(positional[1]);
  // ReadDestinationList returns only a list and cannot report why it is empty, so a folder is
  // caught beforehand.
  if (ini.IsFolder()) return tool.Failure("cannot read " + positional[1] + ": it is a folder");
  const std::vector<std::u16string> list = ReadDestinationList(ini.File(), U16(positional[2]));
  for (size_t i = 0; i < list.size(); ++i) out << i << "=" << U8(list[i]) << "\n";
  return kExitSuccess;
}

// Checks all arguments first, then files the descriptor. A refused call leaves the ini file as it
// was.
int Add(const Tool& tool, const std::vector<std::string>& args, std::ostream& out) {
  SplitArguments split;
  std::string error;
  if (!split.Split(args, {{"--max"}}, &error)) return tool.UsageError(error);
  const std::vector<std::string>& positional = split.Positional();
  if (positional.size() != 4) return tool.UsageError("add takes an ini file, a section and a descriptor");
  int64_t max = kRecentListLength;
  if (const std::string* value = split.Value("--max")) {
    if (!ParseWholeOption("--max", *value, {1, 10000}, max, &error)) return tool.UsageError(error);
  }
  // Reading a list stops at the first empty key, so an empty entry at the top would hide the
  // entries below it.
  if (positional[3].empty()) return tool.UsageError("add takes a descriptor that is not empty");
  const HostIni ini(positional[1]);
  // The cast loses nothing, as `max` is the default length or has passed the 1 to 10000 check.
  if (!FileDestination(ini.File(), U16(positional[2]), static_cast<int>(max), U16(positional[3]))) {
    return tool.Failure("cannot write " + positional[1]);
  }
  out << "filed in [" << positional[2] << "] of " << positional[1] << "\n";
  return kExitSuccess;
}

}  // namespace

int RunDestlist(const Tool& tool, const std::vector<std::string>& args, std::ostream& out) {
  // Has to come first, because front() on an empty list is undefined.
  if (args.empty()) return tool.UsageError("a command is missing");
  const std::string& command = args.front();
  if (command == "parse") return Parse(tool, args, out);
  if (command == "build") return Build(tool, args, out);
  if (command == "show") return Show(tool, args, out);
  if (command == "add") return Add(tool, args, out);
  return tool.UsageError("unknown command '" + command + "'");
}

}  // namespace tools
