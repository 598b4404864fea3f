// maprender: its command line, and a view of a small map written as a PNG.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "display/tests/render_fixture.h"
#include "tools/maprender/map_render.h"

namespace {

// Covers maprender's command line and its rendering by calling ParseArguments and RenderMap
// directly, without starting the program. Split turns a line of text into the argument vector, so
// the table of accepted and refused lines reads as a user would type them. The rendering test
// makes a one-street map through the fixture and fills RenderOptions by hand. It then calls
// RenderMap three times on that one object, changing a single field between calls, so each step
// builds on the state of the one before.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = line.find(' ', start);
    words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

TEST(MaprenderArguments, AcceptsTheUsageAndRefusesWhatItCannotDraw) {
  // Each refused line is the first accepted one with a single thing changed, so a wrong verdict
  // points at one rule: latitude 95, scale 0, width 9000, a second map and so on.
  struct Case {
    const char* line;
    bool accepted;
  } cases[] = {
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640x480 -o out.png", true},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640x480 --rotation -30 --variant alt -o out.png", true},
      {"-o out.png --size 1x1 --scale 0.5 --centre -180,-90 m.lvl", true},
      {"m.lvl --centre 11.5 --scale 10 --size 640x480 -o out.png", false},
      {"m.lvl --centre 11.5,95 --scale 10 --size 640x480 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 0 --size 640x480 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640x0 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 9000x480 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640*480 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640x480", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640x480 --variant night -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --scale 20 --size 640x480 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --x-scale 10 --size 640x480 -o out.png", false},
      {"m.lvl n.lvl --centre 11.5,50.1 --scale 10 --size 640x480 -o out.png", false},
      {"m.lvl --centre 11.5,50.1 --scale 10 --size 640x480 --rotation x -o out.png", false},
  };
  for (const Case& c : cases) {
    maprender::RenderOptions options;
    std::string error;
    EXPECT_EQ(maprender::ParseArguments(Split(c.line), options, &error), c.accepted) << c.line << ": " << error;
  }
  maprender::RenderOptions options;
  // The second case serves because it sets every option. The null error pointer shows that a
  // caller may do without the reason.
  ASSERT_TRUE(maprender::ParseArguments(Split(cases[1].line), options, nullptr));
  EXPECT_EQ(options.map, "m.lvl");
  EXPECT_EQ(options.lon, 11.5);
  EXPECT_EQ(options.lat, 50.1);
  EXPECT_EQ(options.width, 640);
  EXPECT_EQ(options.height, 480);
  EXPECT_EQ(options.rotation, -30);
  EXPECT_TRUE(options.alternate);
  EXPECT_EQ(options.out, "out.png");
}

TEST(Maprender, WritesThePngOfAViewAndReportsAMapItCannotOpen) {
  // Map units are hundred-thousandths of a degree: the street runs from 10.0,50.0 to
  // 10.005,50.002, and the view's centre 10.002,50.001 lies close to it.
  constexpr IntPoint kOrigin{1000000, 5000000};
  render_fixture::LevelMap map(
      {street_map::Segment(kOrigin, {kOrigin.x + 500, kOrigin.y + 200}, "Main Street", render_fixture::kRoad)},
      {20, 200});
  maprender::RenderOptions options;
  options.map = map.ListPath();
  options.lon = 10.002;
  options.lat = 50.001;
  options.scale = 5;
  options.width = 64;
  options.height = 48;
  options.out = map.Folder() + "view.png";
  std::string error;
  ASSERT_TRUE(maprender::RenderMap(options, &error)) << error;
  std::ifstream png(options.out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8u);
  // A PNG file starts with a signature of eight bytes whose first is not a letter; the name
  // follows from index 1.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");

  options.alternate = true;  // the level list names no alternate file: the primary one serves
  EXPECT_TRUE(maprender::RenderMap(options, &error)) << error;
  options.map = map.Folder() + "missing.lvl";
  EXPECT_FALSE(maprender::RenderMap(options, &error));
  EXPECT_NE(error.find("missing.lvl"), std::string::npos);
}

}  // namespace
