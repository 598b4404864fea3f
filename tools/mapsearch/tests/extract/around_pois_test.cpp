// mapsearch around on the real extract's base map (the shared conversion of the test run): the points of interest
// of Bindlach, and nothing but points of interest, within the type range.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"

namespace {

// Runs the mapsearch program through a shell on the extract's base map and checks both directions:
// four known places must be listed, and each printed line must carry a point-of-interest type. It
// is skipped when the map is absent. Standard error is merged into the captured output, so a
// failing run shows its message.
TEST(MapsearchOnTheExtract, AroundListsBindlachsPointsOfInterest) {
  const std::string map = std::string(NORTH_BAYREUTH_BASE_MAP) + "/maps/basemap.lvl";
  if (!std::filesystem::exists(map)) GTEST_SKIP() << "the extract's base map is not there";
  const std::string command =
      std::string(MAPSEARCH) + " '" + map + "' around 11.60,49.985 --radius 3000 --types 100-929 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  for (const char* name : {"Zum Bahnhof, type 310", "Bock, type 312", "Cafeteria Sonngard, type 311",
                           "Landtechnik Ramsenthal, type 508"}) {
    // The blank before the comma is there because these types print an empty type text.
    EXPECT_NE(output.find(std::string(" ") + name + " , 1 objects, area "), std::string::npos) << name << "\n"
                                                                                                  << output;
  }
  std::istringstream lines(output);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    const size_t type = line.find(", type ");
    ASSERT_NE(type, std::string::npos) << line;
    // The 7 is the length of ", type ", so atoi starts at the first digit and stops at the blank
    // behind the code.
    const int code = std::atoi(line.c_str() + type + 7);
    EXPECT_TRUE(IsPoiTypeCode(code) && code < 929) << line;
    ++count;
  }
  // Guards the loop above, which would pass on an almost empty listing.
  EXPECT_GT(count, 20u);
}

}  // namespace
