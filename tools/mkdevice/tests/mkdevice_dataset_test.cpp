// mkdevice's datasets: a base map and an extract the export wrote are both laid out as a dataset with its maps
// archive, and a folder that is no dataset is refused with one line naming the folder as given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the real command line tools against one temporary folder shared by the suite. The suite
// setup generates a base map in `base`, then cuts `exports/town` from it, and records in `s_ready`
// whether both steps succeeded. The tests pass those folders to mkdevice by relative path and
// check its exit status, its text and the files it leaves. Output folders persist between tests,
// so each test needs its own --out name.
class MkdeviceDataset : public ::testing::Test {
 protected:
  // Runs a command in the suite's folder; its exit status, stdout and stderr in `output`.
  static int Run(const std::string& command, std::string& output) {
    const std::string log = s_folder->Path() + "/command.log";
    // The redirection is relative, so it lands in the suite folder after the cd, at the path `log`
    // names. Each command overwrites the previous log.
    const int status = std::system(("cd \"" + s_folder->Path() + "\" && " + command + " > command.log 2>&1").c_str());
    output = platform::testing::ReadFileBytes(log);
    return status;
  }
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("mkdevice_dataset");
    std::string output;
    s_ready = Run(std::string(MKBASEMAP_COMMAND) + " --grid 8x8 --spacing 0.002 --origin 11.5,50 --out base",
                  output) == 0;
    fs::create_directories(s_folder->Path() + "/exports");
    // The short circuit skips the export when the base map failed, so `output` still holds the
    // text of the step that broke.
    s_ready = s_ready && Run(std::string(LZEXPORT_COMMAND) +
                                 " --base base --target exports --name town --rect 11.501 50.001 11.51 50.01",
                             output) == 0;
    if (!s_ready) std::fprintf(stderr, "fixture: %s\n", output.c_str());
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  // A fatal failure here keeps the test body from running on a half-built fixture.
  void SetUp() override { ASSERT_TRUE(s_ready); }

  static platform::testing::TempFolder* s_folder;
  static bool s_ready;
};

platform::testing::TempFolder* MkdeviceDataset::s_folder = nullptr;
bool MkdeviceDataset::s_ready = false;

TEST_F(MkdeviceDataset, TakesAnExportAsItTakesABaseMap) {
  std::string output;
  ASSERT_EQ(Run(std::string(MKDEVICE_COMMAND) + " --out device --dataset base=base --dataset town=exports/town", output),
            0)
      << output;
  for (const char* dataset : {"base", "town"}) {
    SCOPED_TRACE(dataset);
    // The name left of `=` picks the folder: `town=exports/town` ends up in `Maps/town`.
    const std::string folder = s_folder->Path() + "/device/Storage Card/Maps/" + dataset;
    EXPECT_TRUE(fs::is_regular_file(folder + "/maps/maps.vxa"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/kwa/mapa.rd"));
    EXPECT_TRUE(fs::is_directory(folder + "/db"));
  }
  EXPECT_TRUE(fs::is_regular_file(s_folder->Path() + "/device/Storage Card/Maps/town/maps/mapa.lvl"));
}

TEST_F(MkdeviceDataset, RefusesAFolderThatIsNoDatasetNamingIt) {
  fs::create_directories(s_folder->Path() + "/notes");
  ASSERT_TRUE(platform::testing::WriteFileBytes(s_folder->Path() + "/notes/readme.txt", std::string_view("hi")));
  const struct {
    const char* base;
    const char* line;
  } cases[] = {
      {"MISSING", "mkdevice: MISSING does not exist\n"},
      {"notes/readme.txt", "mkdevice: notes/readme.txt is not a folder\n"},
      {"notes",
       "mkdevice: notes is not a map: no level list (*.lvl) and no archived map (*.vxa) in it or in its maps folder\n"},
      {"base/maps", "mkdevice: base/maps is a maps folder; --dataset takes the folder that holds maps, kwa and db\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    std::string output;
    EXPECT_NE(Run(std::string(MKDEVICE_COMMAND) + " --out refused --dataset nb=" + c.base, output), 0);
    // An exact match on stdout and stderr together, so one extra line fails too.
    EXPECT_EQ(output, c.line);
    // The cases share this output path, so a refusal must leave nothing behind for the next.
    EXPECT_FALSE(fs::exists(s_folder->Path() + "/refused"));
  }
}

}  // namespace
