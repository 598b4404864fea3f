// The viewer's session on real extracts (label long): the script desktop/dorvane/scripts/bindlach.txt on copies of
// "bindlach" (and a corrupt copy of it, "kaputt"), then the handheld's server opens the copy the viewer made and
// routes in it. Two sources: lzexport's extracts of the north-bayreuth map with the grid device, and the
// custom-maps folder the export tool's own session wrote, with a device made from the real base map.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "desktop/dorvane/tests/program_test_support.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs the script in a work folder holding `maps` (copies of the extracts of `extracts` and "kaputt") and the device
// `device`, then checks the folders, the copies, the messages and the route on the handheld.
void RunSession(const fs::path& extracts, const std::string& device_command) {
  platform::testing::TempFolder temp("dorvane_real_session");
  const std::string work = temp.Path();
  fs::create_directories(work + "/maps");
  for (const auto& entry : fs::directory_iterator(extracts)) {
    if (entry.is_directory()) fs::copy(entry.path(), work + "/maps/" + entry.path().filename().string(),
                                       fs::copy_options::recursive);
  }
  ASSERT_TRUE(fs::is_directory(work + "/maps/bindlach/maps")) << extracts;
  fs::copy(work + "/maps/bindlach", work + "/maps/kaputt", fs::copy_options::recursive);
  const fs::path archive = work + "/maps/kaputt/maps/maps.VXA";
  fs::resize_file(archive, fs::file_size(archive) / 2);
  fs::create_directories(work + "/copies");
  fs::create_directories(work + "/build/demo");
  ASSERT_EQ(std::system((device_command + " " + Quoted(work + "/device")).c_str()), 0) << device_command;
  std::ofstream(work + "/platform.conf") << "rapi.device = " << work << "/device\n"
                                         << "debug_log = " << work << "/debug.log\n";
  std::ofstream(work + "/hkcu.txt") << "[Software\\Quorvil\\Dorvane]\n\"CustomMaps\"=sz:\"" << work
                                    << "/maps\"\n\"LastMap\"=sz:\"bindlach\"\n\"Language\"=dword:00000002\n";

  const std::string command = "cd " + Quoted(work) + " && PLATFORM_SETTINGS=" + Quoted(work + "/platform.conf") +
                              " PLATFORM_REGISTRY_HKCU=" + Quoted(work + "/hkcu.txt") + " " + Quoted(DORVANE) +
                              " --host headless --fake-clock 1000000 --script " + Quoted(BINDLACH_SCRIPT) +
                              " > output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(work + "/output.txt");

  EXPECT_FALSE(fs::exists(work + "/maps/bindlach"));
  EXPECT_FALSE(fs::exists(work + "/maps/kaputt"));
  const fs::path source = work + "/maps/Bindlach-Ost";
  for (const std::string& target : {work + "/device/Storage Card/Maps", work + "/copies"}) {
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file()) continue;
      const fs::path copied = fs::path(target) / "Bindlach-Ost" / fs::relative(entry.path(), source);
      EXPECT_EQ(platform::testing::ReadFileBytes(copied), platform::testing::ReadFileBytes(entry.path())) << copied;
      ++files;
    }
    EXPECT_GT(files, 3u);
    for (const auto& entry : fs::directory_iterator(target)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }
  EXPECT_NE(ReadAll(work + "/hkcu.txt").find("\"LastMap\"=sz:\"Bindlach-Ost\""), std::string::npos);

  // The handheld's server opens what the viewer copied and routes in it.
  const std::string out =
      RunProgram(std::string(NAVSERVER_CLI) + " --device " + Quoted(work + "/device") +
             " --timeout 300 -e open -e datasets -e 'select \"\\Storage Card\\Maps\\Bindlach-Ost\"' -e status"
             " -e 'cities Bindl' -e 'dest point 11.615,49.985' -e 'route --from 11.595,49.975'");
  for (const char* line : {"current\t\\Storage Card\\Maps\\Bindlach-Ost\n", "map\topen\n", "city\tBindlach\t",
                           "kind\t8 (found)"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  }
}

TEST(RealSession, LzexportExtractsToTheGridDevice) {
  RunSession(BINDLACH_EXTRACTS, "cp -r " + Quoted(SERVER_GRID_DEVICE));
}

// The export tool's long session leaves its custom-maps folder behind (DORVANE_EXPORT_SESSION_MAPS).
TEST(RealSession, ExportToolSessionOutputToARealMapDevice) {
  const char* maps = std::getenv("DORVANE_EXPORT_SESSION_MAPS");
  if (maps == nullptr || !fs::is_directory(fs::path(maps) / "bindlach")) {
    GTEST_SKIP() << "no custom maps of the export tool's session";
  }
  RunSession(maps, std::string(MKDEVICE) + " --dataset NorthBayreuth=" + Quoted(NORTH_BAYREUTH_BASE_MAP) +
                       " > /dev/null --out");
}

}  // namespace
