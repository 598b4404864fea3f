// mapview: its command line, and headless sessions over a small map: a script that zooms and drags ends with a
// screenshot; a map that cannot be opened and a failing script end with 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "display/tests/canvas_host_fixture.h"
#include "platform/testing/temp_folder.h"
#include "tools/mapview/map_view_tool.h"

namespace {

// One map name is required. "1x8192" sits on both limits of a side, while 0 and 9000 fall outside
// them and 320.5 is not a whole number.
TEST(MapviewArguments, AcceptsTheUsageAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  } cases[] = {
      {{"m.lvl"}, true},
      {{"m.lvl", "--script", "s.txt", "--screenshot", "o.png", "--size", "320x240", "--headless"}, true},
      {{"--headless", "--size", "1x8192", "m.lvl"}, true},
      {{}, false},
      {{"m.lvl", "n.lvl"}, false},
      {{"m.lvl", "--size", "320"}, false},
      {{"m.lvl", "--size", "0x240"}, false},
      {{"m.lvl", "--size", "320.5x240"}, false},
      {{"m.lvl", "--size", "9000x240"}, false},
      {{"m.lvl", "--script"}, false},
      {{"m.lvl", "--zoom", "2"}, false},
  };
  for (const Case& c : cases) {
    // Fresh for each case, because ParseArguments stores the map before it checks --size, so a
    // refused line can leave options half filled.
    mapview::ViewOptions options;
    std::string error;
    EXPECT_EQ(mapview::ParseArguments(c.args, options, &error), c.accepted) << c.args.size() << ": " << error;
  }
  mapview::ViewOptions options;
  // Index 1 is the row that gives every option, so it must keep its place in the table. The null
  // error pointer is allowed.
  ASSERT_TRUE(mapview::ParseArguments(cases[1].args, options, nullptr));
  EXPECT_EQ(options.map, "m.lvl");
  EXPECT_EQ(options.script, "s.txt");
  EXPECT_EQ(options.screenshot, "o.png");
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 240);
  EXPECT_TRUE(options.headless);
}

TEST(Mapview, HeadlessSessionsEndWithAScreenshotOrAFailure) {
  render_fixture::LevelMap map(canvas_host::SmallTown(), {1000});
  platform::testing::TempFolder folder("mapview");
  ASSERT_FALSE(folder.Path().empty());
  const std::string script = folder.Path() + "/session.txt";
  // The unnamed stream closes at the end of the statement, so the script is on disk before a
  // session reads it. The drag stays inside the 240x200 canvas set below.
  std::ofstream(script) << "# zoom in twice, turn, pull a rectangle\nkey ADD\nkey ADD\nkeydown SHIFT\nkey RIGHT\n"
                           "keyup SHIFT\ndrag 60 60 180 160\n";
  const std::string bad_script = folder.Path() + "/bad.txt";
  // A good command comes first, so the session fails partway through the script.
  std::ofstream(bad_script) << "key ADD\nfly away\n";
  struct Case {
    const char* name;
    std::string map;
    std::string script;
    int code;
  } cases[] = {
      {"scripted session", map.ListPath(), script, 0},
      {"no script", map.ListPath(), "", 0},
      {"missing map", folder.Path() + "/none.lvl", "", 1},
      {"failing script", map.ListPath(), bad_script, 1},
      {"script is a folder", map.ListPath(), folder.Path(), 1},
  };
  // Numbers the pictures, so that one saved by an earlier case, such as shot0.png, cannot upset
  // the existence check of a later one.
  int index = 0;
  for (const Case& c : cases) {
    mapview::ViewOptions options;
    options.map = c.map;
    options.script = c.script;
    options.screenshot = folder.Path() + "/shot" + std::to_string(index++) + ".png";
    options.width = 240;
    options.height = 200;
    options.headless = true;
    // The folder is refused before the host starts, the missing map only once the window exists.
    EXPECT_EQ(mapview::RunMapView(options), c.code) << c.name;
    EXPECT_EQ(std::filesystem::exists(options.screenshot), c.code == 0) << c.name;
  }
}

}  // namespace
