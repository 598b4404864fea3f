// guidedata: writes the generated files of the guidance data set, prints its vocabulary and checks it.

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/kernel/atomic_file.h"
#include "tools/common/command_line.h"
#include "tools/guidedata/guide_data.h"

namespace {

// Runs one of three commands on the guidance data set and turns the outcome into an exit code. The
// arguments are split into options and exactly one positional command, and each branch then asks
// for the options it needs. Writing takes generated files from memory and stores them below a
// folder, while the other two commands read an existing data set. Words go to standard output and
// missing items to standard error.
const char kUsage[] =
    "Usage: guidedata write --out DIR\n"
    "       guidedata words --config DIR --column N\n"
    "       guidedata check --config DIR\n"
    "  write  writes DecisionTables.csv, SOD.csv, SpokenDistances.csv, RouteNumbers.csv and\n"
    "         ConfigFiles/encode.properties into DIR\n"
    "  words  prints every word the voice of sentence column N (0 German, 1 English) needs, one per line (UTF-8)\n"
    "  check  reports missing tables, rows, sentences and distances; exit code 1 when any is missing\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("guidedata", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  // A value here means the run is already decided and is the exit code; args is used only when
  // there is none.
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string error;
  if (!split.Split(args, {{"--out"}, {"--config"}, {"--column"}}, &error)) return tool.UsageError(error);
  if (split.Positional().size() != 1) return tool.UsageError("one command expected: write, words or check");
  const std::string& command = split.Positional()[0];
  if (command == "write") {
    const std::string* out = split.Value("--out");
    if (!out) return tool.UsageError("write needs --out");
    for (const auto& [name, bytes] : guidedata::GeneratedFiles()) {
      // A name may contain a folder, as ConfigFiles/encode.properties does, so the parent of each
      // file is created and not just DIR.
      std::filesystem::path path = std::filesystem::path(*out) / name;
      std::error_code ignored;
      std::filesystem::create_directories(path.parent_path(), ignored);
      // The first failed write ends the command; files replaced before it keep their new contents.
      if (!platform::ReplaceFileContents(path.string(), bytes)) return tool.Failure("cannot write " + path.string());
    }
    return tools::kExitSuccess;
  }
  // Both remaining commands read a data set, so the option is required once, ahead of telling them
  // apart.
  const std::string* config = split.Value("--config");
  if (!config) return tool.UsageError(command + " needs --config");
  if (command == "words") {
    const std::string* column = split.Value("--column");
    if (!column) return tool.UsageError("words needs --column");
    // The sentence tables have a German and an English column.
    int64_t number = 0;
    std::string error;
    // The accepted range of 0 to 1 also makes the narrowing cast to int below lossless.
    if (!tools::ParseWholeOption("--column", *column, {0, 1}, number, &error)) return tool.UsageError(error);
    for (const std::string& word : guidedata::Vocabulary(*config, static_cast<int>(number))) std::cout << word << "\n";
    return tools::kExitSuccess;
  }
  if (command == "check") {
    std::vector<std::string> missing = guidedata::CheckDataSet(*config);
    for (const std::string& item : missing) std::cerr << "guidedata: missing " << item << "\n";
    return missing.empty() ? tools::kExitSuccess : tools::kExitFailure;
  }
  return tool.UsageError("unknown command " + command);
}
