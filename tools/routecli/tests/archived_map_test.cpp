// routecli on a map set packed into an archive: the program reads it through the archive library linked into it,
// so a routecli alone in its folder, without the shared archive library beside it, routes as on the plain set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

#if defined(ROUTECLI_COMMAND) && defined(MKBASEMAP_COMMAND) && defined(VXA32_COMMAND)
using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

int RunCommand(const std::string& command, const std::string& log, std::string& output) {
  const int status = std::system((command + " > \"" + log + "\" 2>&1 </dev/null").c_str());
  output = ReadFileBytes(log);
  return status;
}

TEST(RoutecliArchivedMapSet, RoutesAsThePlainSetWithoutTheSharedLibrary) {
  platform::testing::TempFolder folder("routecli_archive_test");
  ASSERT_FALSE(folder.Path().empty());
  const std::string base = folder.Path() + "/map";
  const std::string log = folder.Path() + "/log.txt";
  std::string output;
  const std::string build = std::string(MKBASEMAP_COMMAND) +
                            " --grid 12x12 --spacing 0.005 --origin 11.0,49.5 --levels 2 --no-db --out \"" + base + "\"";
  ASSERT_EQ(RunCommand(build, log, output), 0) << output;
  // A copy of the program in a folder of its own: no libVxa32.so there to load.
  const std::string program = folder.Path() + "/bin/routecli";
  std::filesystem::create_directory(folder.Path() + "/bin");
  std::filesystem::copy_file(ROUTECLI_COMMAND, program);
  const std::string route =
      "\"" + program + "\" route \"" + base + "\" --from 11.0253506,49.5324896 --to 11.0374999,49.5149994 --stats";
  std::string plain;
  ASSERT_EQ(RunCommand(route, log, plain), 0) << plain;
  ASSERT_NE(plain.find("route found"), std::string::npos) << plain;

  const std::string set = base + "/kwa";
  ASSERT_EQ(RunCommand("cd \"" + set + "\" && " VXA32_COMMAND " c kwa.VXA 0.map 1.map 2.map optim2s.fsr simple2o.fsr",
                       log, output),
            0)
      << output;
  for (const char* name : {"0.map", "1.map", "2.map", "optim2s.fsr", "simple2o.fsr"}) {
    std::filesystem::remove(set + "/" + name);
  }
  std::string description = ReadFileBytes(set + "/mapa.rd");
  const size_t vxa = description.find("Vxa=0");
  ASSERT_NE(vxa, std::string::npos) << description;
  description.replace(vxa, 5, "Vxa=1");
  ASSERT_TRUE(WriteFileBytes(set + "/mapa.rd", description));

  std::string archived;
  ASSERT_EQ(RunCommand(route, log, archived), 0) << archived;
  EXPECT_EQ(archived, plain);
}
#endif

}  // namespace
