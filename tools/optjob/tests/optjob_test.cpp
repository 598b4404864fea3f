// optjob's command line and its answers as a developer sees them: the arguments each command takes, the engine
// found beside the map set, a job that answers nothing, and the two commands over a small town built by mkbasemap.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/optjob/opt_job.h"

namespace {

using platform::testing::ReadFileBytes;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Table-driven check of ParseArguments. Each row gives an argument list and the options it must
// yield. For a rejected row only the false result and a non-empty error are checked, so its
// command, input, output and map columns are placeholders.
TEST(OptjobArguments, TakeWhatEachCommandNeeds) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
    optjob::Command command;
    const char* input;
    const char* output;
    const char* map;  // nullptr: not given
  };
  // The valid rows place --map both after and before the command, so its position must not matter.
  // The rejected rows cover no arguments, a path without a command, too few or too many paths,
  // --map without its value, and an option that is not accepted.
  const Case cases[] = {
      {{"run", "data.swjob"}, true, optjob::Command::kRun, "data.swjob", "", nullptr},
      {{"run", "kwa/mapa.rd", "--map", "b.lvl"}, true, optjob::Command::kRun, "kwa/mapa.rd", "", "b.lvl"},
      {{"rules", "mapa.rd", "out.txt"}, true, optjob::Command::kRules, "mapa.rd", "out.txt", nullptr},
      {{"--map", "b.lvl", "rules", "mapa.rd", "out.txt"}, true, optjob::Command::kRules, "mapa.rd", "out.txt", "b.lvl"},
      {{}, false, {}, "", "", nullptr},
      {{"mapa.rd"}, false, {}, "", "", nullptr},
      {{"run"}, false, {}, "", "", nullptr},
      {{"run", "a.rd", "b.rd"}, false, {}, "", "", nullptr},
      {{"rules", "mapa.rd"}, false, {}, "", "", nullptr},
      {{"run", "a.rd", "--map"}, false, {}, "", "", nullptr},
      {{"run", "a.rd", "--level", "0"}, false, {}, "", "", nullptr},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    // Fresh options for each row, so a map set by one row cannot leak into the next, which expects
    // none.
    optjob::Options options;
    std::string error;
    // Fatal on a mismatch: the options checked below mean nothing when parsing went the wrong way.
    ASSERT_EQ(optjob::ParseArguments(c.args, options, &error), c.valid) << error;
    if (!c.valid) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.input, c.input);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.map.has_value(), c.map != nullptr);
    if (c.map != nullptr) {
      EXPECT_EQ(*options.map, c.map);
    }
  }
}

// A job file's base map is the one beside its document, not beside the job file.
TEST(OptjobArguments, AJobFilesDescriptionIsItsDocument) {
  const platform::testing::TempFolder folder("optjob_args");
  const std::string job = folder.Path() + "/data.swjob";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before DescriptionOf reads it.
  std::ofstream(job) << "[Data]\nDocument=/maps/town/kwa/mapa.rd\n[Orders]\n1=directionsexport\n";
  optjob::Options options;
  options.input = job;
  EXPECT_EQ(optjob::DescriptionOf(options), "/maps/town/kwa/mapa.rd");
  // With an upper-case extension the input itself is the description and comes back with its case
  // unchanged.
  options.input = "/maps/town/kwa/mapa.RD";
  EXPECT_EQ(optjob::DescriptionOf(options), "/maps/town/kwa/mapa.RD");
}

// Runs the real mkbasemap and optjob executables through the shell. The town is built once for the
// suite and shared by the tests, so a test may add files to the folder but must leave the town as
// it is.
class OptjobCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("optjob_command");
    // Town() reads s_folder, so the folder has to be created first. Paths are quoted for the
    // shell, and stdin comes from /dev/null so the tool cannot wait for input.
    const std::string command = std::string(MKBASEMAP_COMMAND) +
                                " --grid 6x6 --spacing 0.002 --origin 8.4,49 --levels 3 --out \"" + Town() +
                                "\" > \"" + s_folder->Path() + "/mkbasemap.log\" 2>&1 </dev/null";
    // A failed build is only recorded here; SetUp then fails each test with the build log as its
    // message.
    s_built = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_built) << ReadFileBytes(s_folder->Path() + "/mkbasemap.log"); }

  static std::string Town() { return s_folder->Path() + "/town"; }
  static std::string Rd() { return Town() + "/kwa/mapa.rd"; }
  // Runs optjob; the exit status, with stdout and stderr in `output`.
  static int Run(const std::string& args, std::string& output) {
    // One log serves all runs. The shell's > truncates it, so the output holds only the latest
    // run.
    const std::string log = s_folder->Path() + "/optjob.log";
    const int status =
        std::system((std::string(OPTJOB_COMMAND) + " " + args + " > \"" + log + "\" 2>&1 </dev/null").c_str());
    output = ReadFileBytes(log);
    // Anything but a normal exit becomes -1, a status no test here expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static platform::testing::TempFolder* s_folder;
  static bool s_built;
};

platform::testing::TempFolder* OptjobCommand::s_folder = nullptr;
bool OptjobCommand::s_built = false;

TEST_F(OptjobCommand, RunPrintsTheMapSetWithTheBaseMapBesideIt) {
  std::string output;
  ASSERT_EQ(Run("run \"" + Rd() + "\"", output), 0) << output;
  // The upper levels of a 6 x 6 town fall below the smallest level worth writing.
  EXPECT_TRUE(Contains(output, "[General] Maps 1")) << output;
  // No --map is given, so the engine must be found from the description's path: town/kwa/mapa.rd
  // leads to town/maps/basemap.lvl.
  EXPECT_TRUE(Contains(output, "engine: " + Town() + "/maps/basemap.lvl")) << output;
  // One crossing per grid junction: 6 x 6 = 36.
  EXPECT_TRUE(Contains(output, "crossings: 36")) << output;
}

TEST_F(OptjobCommand, RunsADirectionExportJobWithProgress) {
  const std::string job = s_folder->Path() + "/data.swjob";
  const std::string directions = s_folder->Path() + "/directions.txt";
  // The stream closes at the end of the statement, so the job file is complete before optjob
  // starts.
  std::ofstream(job) << "[Data]\nDocument=" << Rd() << "\n[Orders]\n1=directionsexport\n[Output]\nDirections="
                     << directions << "\n";
  std::string output;
  ASSERT_EQ(Run("run \"" + job + "\"", output), 0) << output;
  EXPECT_TRUE(Contains(output, "level 0")) << output;
  EXPECT_TRUE(Contains(output, "step 1: ")) << output;  // the export's progress on the console
  // The 6 x 6 grid: 6 streets and 6 avenues of 5 pieces each.
  const std::string text = ReadFileBytes(directions);
  // One line per piece: (6 + 6) x 5 = 60.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 60);
}

TEST_F(OptjobCommand, FailuresNameWhatWentWrong) {
  struct Case {
    const char* what;
    std::string args;
    int status;
    const char* expected;
  };
  // The folder "none" is never created, so this path also serves, with .txt or .lvl appended, as
  // an output that cannot be written and a base map that cannot be opened.
  const std::string missing = s_folder->Path() + "/none/kwa/mapa.rd";
  // Exit status 1 means the command was understood but failed; 2 means the arguments were
  // rejected, as in the last row, where rules lacks its output file.
  const Case cases[] = {
      {"no extension", "run \"" + s_folder->Path() + "/mapa\"", 1, "no result"},
      {"missing description", "run \"" + missing + "\"", 1, "no result"},
      {"rules of a job file", "rules \"" + s_folder->Path() + "/data.swjob\" out.txt", 1, "not a map set description"},
      {"rules of a missing description", "rules \"" + missing + "\" out.txt", 1, "cannot open the map set"},
      {"rules into a missing folder", "rules \"" + Rd() + "\" \"" + missing + ".txt\"", 1, "cannot write"},
      {"missing base map", "run \"" + Rd() + "\" --map \"" + missing + ".lvl\"", 1, "cannot open the base map"},
      {"usage", "rules \"" + Rd() + "\"", 2, "usage: optjob"},
  };
  for (const Case& c : cases) {
    std::string output;
    // Non-fatal checks, so one failing row does not hide the rows after it.
    EXPECT_EQ(Run(c.args, output), c.status) << c.what << "\n" << output;
    EXPECT_TRUE(Contains(output, c.expected)) << c.what << "\n" << output;
  }
}

}  // namespace
