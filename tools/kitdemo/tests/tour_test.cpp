// The kit's tour: kitdemo runs tools/kitdemo/scripts/tour.txt headless on the fake clock, on the real base map
// and a copy of the grid device, ends with 0 and writes every picture the script names. Chosen pixels of each
// follow from the kit's rules: the panel colour on every panel and kit dialog, a white edit where one is shown,
// and the progress bars filled to the demo job's positions (step 2 of 4, micro-step 120 of 200).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/testing/temp_folder.h"
#include "platform/user/system_colors.h"
#include "tools/imgcmp/image_compare.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPanel = 0x5C7EAB;  // RGB(92, 126, 171)
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Rgb(COLORREF color) {
  return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
         GetBValue(color);
}

uint32_t At(const imgcmp::Image& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

// The longest horizontal run of `color` in the picture.
int LongestRun(const imgcmp::Image& image, uint32_t color) {
  int best = 0;
  for (int y = 0; y < image.height; ++y) {
    int run = 0;
    for (int x = 0; x < image.width; ++x) {
      run = At(image, x, y) == color ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

// A bar's row: the filled run and the unfilled run after it (which includes the 1-pixel ring inside the edge).
struct BarRow {
  int y = 0;
  int filled = 0;
  int unfilled = 0;
};

// The first row of each smooth bar, top down: rows whose fill starts one pixel after the edge's ring.
std::vector<BarRow> Bars(const imgcmp::Image& image, uint32_t fill, uint32_t face) {
  std::vector<BarRow> bars;
  int last_y = -10;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 1; x < image.width; ++x) {
      if (At(image, x, y) != fill || At(image, x - 1, y) != face) continue;
      int end = x;
      while (end < image.width && At(image, end, y) == fill) ++end;
      int rest = end;
      while (rest < image.width && At(image, rest, y) == face) ++rest;
      if (end - x >= 10 && y > last_y + 1) bars.push_back({y, end - x, rest - end});
      if (end - x >= 10) last_y = y;
      break;
    }
  }
  return bars;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class KitTourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(std::string(NORTH_BAYREUTH_BASE_MAP) + "/maps/basemap.lvl")) {
      GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
    }
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
    ASSERT_FALSE(m_work.Path().empty());
    fs::copy(SERVER_GRID_DEVICE, Device(), fs::copy_options::recursive);
    fs::create_directories(m_work.Path() + "/build/demo");
  }
  // A failed run leaves its pictures in the test's working folder for a look.
  void TearDown() override {
    if (!HasFailure() || m_work.Path().empty()) return;
    std::error_code ignored;
    fs::remove_all("kitdemo_tour_pictures", ignored);
    fs::copy(m_work.Path() + "/build/demo", "kitdemo_tour_pictures", fs::copy_options::recursive, ignored);
  }
  std::string Device() const { return m_work.Path() + "/device"; }

  platform::testing::TempFolder m_work{"kitdemo_tour"};
};

TEST_F(KitTourTest, EveryWindowIsSavedWithTheKitsColoursAndTheJobsBars) {
  // The pictures the script names, in its order.
  std::vector<std::string> names;
  {
    std::ifstream script(TOUR_SCRIPT);
    const std::regex picture(R"((build/demo/kit_[a-z_]+\.png))");
    std::string line;
    while (std::getline(script, line)) {
      std::smatch match;
      if (line.rfind('#', 0) != 0 && std::regex_search(line, match, picture)) names.push_back(match[1]);
    }
  }
  ASSERT_GE(names.size(), 14u);

  // The registry of the run stays in the scratch folder (the country list remembers its choice there).
  const std::string command = "cd " + Quoted(m_work.Path()) + " && PLATFORM_REGISTRY_HKCU=" +
                              Quoted(m_work.Path() + "/hkcu.txt") + " " + Quoted(KITDEMO) +
                              " --host headless --fake-clock 1000000 --map " + Quoted(NORTH_BAYREUTH_BASE_MAP) +
                              " --device " + Quoted(Device()) + " --script " + Quoted(TOUR_SCRIPT);
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::map<std::string, imgcmp::Image> pictures;
  for (const std::string& name : names) {
    imgcmp::Image image;
    std::string error;
    ASSERT_TRUE(imgcmp::ReadImage(m_work.Path() + "/" + name, image, error)) << name << ": " << error;
    const std::string key = fs::path(name).stem().string();
    pictures[key] = std::move(image);
  }

  // The panel colour near the bottom of every panel and kit dialog (below their buttons); the folder browser is the
  // shell's own dialog, the screen holds the frame's first pane at (100, 400).
  const std::set<std::string> not_panels = {"kit_folder_browser", "kit_screen_tooltip"};
  for (const auto& [name, image] : pictures) {
    if (not_panels.count(name) != 0) continue;
    ASSERT_GT(image.height, 10) << name;
    EXPECT_EQ(At(image, image.width / 4, image.height - 5), kPanel) << name;
  }
  ASSERT_EQ(pictures.count("kit_screen_tooltip"), 1u);
  EXPECT_EQ(At(pictures["kit_screen_tooltip"], 100, 400), kPanel);
  // The tool tip is up: its face shows on the screen.
  EXPECT_GE(LongestRun(pictures["kit_screen_tooltip"], Rgb(GetSysColor(COLOR_INFOBK))), 40);

  // White edits: the panels' edits, the kilometre edit, the name edit.
  for (const char* name : {"kit_frame", "kit_inputs", "kit_folder_name"}) {
    ASSERT_EQ(pictures.count(name), 1u) << name;
    EXPECT_GE(LongestRun(pictures[name], kWhite), 30) << name;
  }

  // The bars, in both progress windows: the step bar at 2 of 4, the micro-step bar at 120 of 200 of the width
  // inside the edge (the unfilled run holds the ring's one pixel too).
  const uint32_t fill = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  const uint32_t face = Rgb(GetSysColor(COLOR_3DFACE));
  for (const char* name : {"kit_progress", "kit_progress_time"}) {
    const std::vector<BarRow> bars = Bars(pictures[name], fill, face);
    ASSERT_EQ(bars.size(), 2u) << name;
    const int step_width = bars[0].filled + bars[0].unfilled - 1;
    EXPECT_EQ(bars[0].filled, step_width * 2 / 4) << name;
    const int micro_width = bars[1].filled + bars[1].unfilled - 1;
    EXPECT_EQ(bars[1].filled, micro_width * 120 / 200) << name;
  }
  // The window without its time panel is the lower one.
  EXPECT_LT(pictures["kit_progress"].height, pictures["kit_progress_time"].height);

  // The name typed into the folder name dialog became a folder on the handheld.
  EXPECT_TRUE(fs::is_directory(Device() + "/Demo"));
}

// The program's own options beside AfxWinMain's: each refusal is a usage error (exit 2, the usage on stderr).
TEST(KitDemoOptions, UsageErrorsAndHelp) {
  platform::testing::TempFolder work("kitdemo_options");
  ASSERT_FALSE(work.Path().empty());
  const std::string folder = Quoted(work.Path());
  const struct {
    std::string arguments;
    int code;
  } cases[] = {
      {"--help", 0},
      {"--map", 2},
      {"--map " + folder + "/missing", 2},
      {"--device " + folder + " --device " + folder, 2},
      {"--frobnicate", 2},
      {"--map " + folder + " --host none", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string out = work.Path() + "/out.txt";
    const std::string err = work.Path() + "/err.txt";
    const int status = std::system((Quoted(KITDEMO) + " " + c.arguments + " > " + Quoted(out) + " 2> " +
                                    Quoted(err)).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    std::ifstream text(c.code == 0 ? out : err);
    const std::string printed((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("[--map BASE] [--device ROOT]"), std::string::npos) << printed;
  }
}

}  // namespace
