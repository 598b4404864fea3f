// poicat: writes the handheld's point-of-interest category files from the category list, and shows what a category
// file holds (test tooling).
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/poi_table.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/poicat/poi_categories.h"

namespace {

constexpr char kUsage[] =
    "usage: poicat write --categories CSV --key-file PoiKey.ini --out DIR [--language 1..6]\n"
    "       poicat dump FILE --key-file PoiKey.ini\n"
    "       poicat --help\n"
    "  write: the category files Poi<Eng|Ger|Fre|Spa|Ita|Dut>.bin from the category list (UTF-8 CSV: first code,\n"
    "         last code (exclusive), the names in English, German, French, Spanish, Italian and Dutch), enciphered\n"
    "         with the key of the key file ([Poi] Key, eight digits); all six, or only the one of --language\n"
    "         (1 English ... 6 Dutch). DIR is made when missing.\n"
    "  dump:  each record of a category file (number, name, first, last) and each piece skipped with the reason.\n";

// Larger inputs are no category list or category file.
constexpr uintmax_t kMaxInputBytes = 64u << 20;

// The whole file, or nothing (with the reason) when it cannot be read or is too large.
std::optional<std::vector<uint8_t>> ReadWhole(const std::string& path, std::string& error) {
  // The converted path serves only for file access; the messages name the path as the user typed
  // it.
  const std::string host = tools::HostPath(path);
  std::error_code code;
  // The overload with an error code does not throw, so a missing file, a folder and a path that
  // cannot be examined all end in this message.
  if (!std::filesystem::is_regular_file(host, code)) {
    error = path + ": no such file";
    return std::nullopt;
  }
  // On an error file_size returns the largest uintmax_t, so a file whose size cannot be read is
  // refused here too.
  if (std::filesystem::file_size(host, code) > kMaxInputBytes) {
    error = path + ": larger than " + std::to_string(kMaxInputBytes >> 20) + " MB";
    return std::nullopt;
  }
  std::ifstream in(host, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// Options, key and list are all checked before the folder is made, so a refusal up to that point
// leaves nothing on the disk. The language files are then replaced one after the other, and a
// failure midway leaves the earlier ones already written.
int Write(const tools::Tool& tool, const tools::SplitArguments& split) {
  const std::string* categories = split.Value("--categories");
  const std::string* out = split.Value("--out");
  if (categories == nullptr) return tool.UsageError("write needs --categories");
  if (out == nullptr || out->empty()) return tool.UsageError("write needs --out");
  // Without --language the loop runs from 1 to 6; with --language 3 both bounds become 3 and one
  // file is written.
  uint32_t first = 1;
  uint32_t last = poicat::kLanguageCount;
  if (const std::string* value = split.Value("--language")) {
    int64_t language = 0;
    std::string error;
    if (!tools::ParseWholeOption("--language", *value, tools::NumberRange{1, poicat::kLanguageCount, ""}, language,
                                 &error)) {
      return tool.UsageError(error);
    }
    first = last = static_cast<uint32_t>(language);
  }
  // Dereferenced without a test because main has already refused a command line without
  // --key-file.
  const std::string key_file = *split.Value("--key-file");
  const std::optional<PoiKey> key = poicat::ReadKeyFile(key_file);
  if (!key) return tool.Failure(key_file + ": no [Poi] Key of eight digits");
  std::string error;
  const std::optional<std::vector<uint8_t>> text = ReadWhole(*categories, error);
  if (!text) return tool.Failure(error);
  std::vector<poicat::CategoryRow> rows;
  if (!poicat::ParseCategories(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), rows,
                               &error)) {
    return tool.Failure(*categories + ": " + error);
  }
  const std::string folder = tools::HostPath(*out);
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  // This test decides, not the error code of create_directories: a folder that was already there
  // passes, and a plain file of that name fails.
  if (!std::filesystem::is_directory(folder, code)) return tool.Failure(*out + ": cannot make the folder");
  for (uint32_t language = first; language <= last; ++language) {
    // The table is built whole in memory first, so an existing category file is not touched when
    // its records cannot be written.
    const std::optional<std::vector<uint8_t>> bytes =
        WritePoiTable(poicat::LanguageRecords(rows, language), *key);
    const std::string name = poicat::LanguageFileName(language);
    if (!bytes) return tool.Failure(*categories + ": the records of " + name + " cannot be written");
    const std::string path = folder + "/" + name;
    if (!platform::ReplaceFileContents(
            path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
      return tool.Failure(*out + "/" + name + ": cannot be written");
    }
    // The row count is also the record count, since LanguageRecords makes one record from each
    // row.
    std::printf("%s: %zu records\n", name.c_str(), rows.size());
  }
  return tools::kExitSuccess;
}

// Deciphers and parses a file without judging its content: damaged data or a wrong key shows up as
// odd records or skipped pieces, and the exit status is still success.
int Dump(const tools::Tool& tool, const tools::SplitArguments& split) {
  // The command word itself is the first positional argument, so one FILE makes two.
  if (split.Positional().size() != 2) return tool.UsageError("dump needs one FILE");
  // main accepts the same four options for both commands, so the ones that only write uses are
  // turned away here instead of being silently ignored.
  if (split.Has("--categories") || split.Has("--out") || split.Has("--language")) {
    return tool.UsageError("dump takes only FILE and --key-file");
  }
  const std::string& file = split.Positional()[1];
  const std::string key_file = *split.Value("--key-file");
  const std::optional<PoiKey> key = poicat::ReadKeyFile(key_file);
  if (!key) return tool.Failure(key_file + ": no [Poi] Key of eight digits");
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes = ReadWhole(file, error);
  if (!bytes) return tool.Failure(error);
  const PoiTable table = ParsePoiTable(poicat::DecipherCategoryFile(*bytes, *key));
  for (size_t i = 0; i < table.records.size(); ++i) {
    const PoiRecord& record = table.records[i];
    // Names are stored in Windows-1252 and printed as UTF-8. The last number is the exclusive end
    // of the code range, as in the list.
    std::printf("%zu\t%s\t%" PRId32 "\t%" PRId32 "\n", i, platform::Cp1252ToUtf8(record.name).c_str(), record.first,
                record.second);
  }
  // Skipped pieces come after all the records and go to standard output as well, so a file without
  // any prints just the record lines.
  for (const PoiSkippedPiece& skipped : table.skipped) {
    std::printf("skipped piece %zu at byte %zu: %s\n", skipped.piece, skipped.offset,
                PoiSkipReasonText(skipped.reason));
  }
  return tools::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("poicat", kUsage);
  std::vector<std::string> args;
  // A value here means the run is already over, and it is the exit status to return.
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args, {{"--categories"}, {"--key-file"}, {"--out"}, {"--language"}}, &error)) {
    return tool.UsageError(error);
  }
  if (split.Positional().empty()) return tool.UsageError("write or dump?");
  const std::string& command = split.Positional().front();
  if (command != "write" && command != "dump") return tool.UsageError("unknown command '" + command + "'");
  // Checked once for both commands; Write and Dump rely on it when they dereference the option's
  // value.
  if (!split.Has("--key-file")) return tool.UsageError(command + " needs --key-file");
  if (command == "write") {
    // Anything after the command word is refused, so a stray argument, such as a path typed
    // without its option, does not go unnoticed.
    if (split.Positional().size() > 1) return tool.UsageError("write takes no file: '" + split.Positional()[1] + "'");
    return Write(tool, split);
  }
  return Dump(tool, split);
}
