// A base network whose build fails leaves no description and no scratch file in the kwa folder, only level files
// the next build overwrites: a cancel from the progress consumer part-way through the items, a kwa folder that
// cannot be written, a road type without a road class, and more links at one junction than a record can count.
// Each case builds its base map first, so the failure comes from the network alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/progress_consumer.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/base_network.h"
#include "tools/basemap/town_model.h"

namespace {

namespace fs = std::filesystem;
using basemap::TownModel;
using basemap::TownObject;

TownObject Road(uint16_t code, std::vector<IntPoint> points) {
  TownObject object;
  object.object.code = code;
  object.object.points = std::move(points);
  object.object.object_word = basemap::kBothWays;
  return object;
}

basemap::TownParameters Grid(uint32_t size) {
  basemap::TownParameters parameters;
  parameters.columns = size;
  parameters.rows = size;
  parameters.spacing = 0.002;
  parameters.origin_x = 8.4;
  parameters.origin_y = 49.0;
  parameters.levels = 3;
  return parameters;
}

// Sixteen residential roads from one junction to points on a circle around it.
TownModel Star(uint32_t roads) {
  TownModel::Content content;
  const IntPoint centre{841000, 4900000};
  for (uint32_t n = 0; n < roads; ++n) {
    const double angle = 2.0 * M_PI * n / roads;
    const IntPoint end{centre.x + static_cast<int32_t>(std::lround(500 * std::cos(angle))),
                       centre.y + static_cast<int32_t>(std::lround(500 * std::sin(angle)))};
    content.objects.push_back(Road(1070, {centre, end}));
  }
  return TownModel(Grid(2), std::move(content));
}

// Two residential roads with a road of type 1055 (no road class) between them.
TownModel WithClasslessType() {
  TownModel::Content content;
  content.objects.push_back(Road(1070, {{840000, 4900000}, {840500, 4900000}}));
  content.objects.push_back(Road(1055, {{840500, 4900000}, {841000, 4900000}}));
  content.objects.push_back(Road(1070, {{841000, 4900000}, {841500, 4900000}}));
  return TownModel(Grid(2), std::move(content));
}

// What a failed build may leave in the kwa folder: level files (no description names them) and nothing else.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  static const std::regex level_file("[0-9]+\\.(map|tree)");
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (!std::regex_match(name, level_file)) names.push_back(name);
  }
  return names;
}

TEST(FailedBaseNetwork, LeavesNoDescriptionAndNoScratchFile) {
  enum class Setup { kNone, kKwaIsAFile, kReadOnlyKwa };
  struct Case {
    const char* what;
    TownModel model;
    int cancel_after_polls;
    Setup setup;
    const char* message;  // the message shown, when the case has one
  };
  // The consumer is asked before the first item and after every 200: the third poll comes after 400 items.
  std::vector<Case> cases;
  cases.push_back({"cancel after 400 items", TownModel(Grid(20)), 3, Setup::kNone, nullptr});
  cases.push_back({"kwa is a file", TownModel(Grid(4)), 0, Setup::kKwaIsAFile, nullptr});
  if (geteuid() != 0) {  // permissions do not stop the superuser
    cases.push_back({"read-only kwa folder", TownModel(Grid(4)), 0, Setup::kReadOnlyKwa, nullptr});
  }
  cases.push_back({"type 1055", WithClasslessType(), 0, Setup::kNone, "Unrecognized type 1055"});
  cases.push_back({"sixteen roads at one junction", Star(16), 0, Setup::kNone, "Too many roads in crossing"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::testing::TempFolder folder("optjob_failed");
    const std::string out = folder.Path() + "/town";
    const std::string kwa = out + "/kwa";
    basemap::BaseMapResult result;
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(c.model, out, result, &error, basemap::IndexForm::kAreaTree,
                                      basemap::WithNetwork::kNo))
        << error;
    if (c.setup == Setup::kKwaIsAFile) std::ofstream(kwa) << "not a folder";
    if (c.setup == Setup::kReadOnlyKwa) {
      fs::create_directory(kwa);
      fs::permissions(kwa, fs::perms::owner_read | fs::perms::owner_exec);
    }
    platform::ClearRecordedMessageBoxes();
    RecordingProgress progress;
    progress.cancel_after_polls = c.cancel_after_polls;
    basemap::BaseNetworkSummary summary;
    error.clear();
    EXPECT_FALSE(basemap::BuildBaseNetwork(c.model, result.level_zero_ids, kwa, summary, &error, &progress, 0));
    EXPECT_FALSE(error.empty());
    if (c.message != nullptr) {
      bool shown = false;
      for (const platform::MessageBoxRecord& box : platform::RecordedMessageBoxes()) {
        shown = shown || (box.text == c.message && box.caption == "Error");
      }
      EXPECT_TRUE(shown) << error;
    }
    if (c.cancel_after_polls > 0) {
      EXPECT_TRUE(progress.cancelled);
    }
    if (c.setup == Setup::kReadOnlyKwa) fs::permissions(kwa, fs::perms::owner_all);
    if (c.setup != Setup::kKwaIsAFile) {
      EXPECT_EQ(Leftovers(kwa), std::vector<std::string>{});
    }
    // Nothing beside the kwa folder either: the scratch files live in it.
    std::vector<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) beside.push_back(entry.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"kwa", "maps"}));
  }
}

}  // namespace
