// The chain from the real map to the handheld: lzexport's Bindlach extracts, renamed as the viewer renames them
// and copied over the emulated link to a copy of the grid device; the handheld's server opens the copy, finds
// Bindlach and routes in it, and the map-specific destinations arrive with the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "desktop/dorvane/custom_maps.h"
#include "desktop/dorvane/map_copy.h"
#include "desktop/dorvane/tests/program_test_support.h"
#include "desktop/shell/rapi_session.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(BindlachCopy, RenamedCopiedAndRoutedInOnTheHandheld) {
  ASSERT_TRUE(fs::is_directory(fs::path(BINDLACH_EXTRACTS) / "bindlach")) << "the bindlach_extracts fixture is missing";
  platform::testing::TempFolder temp("dorvane_bindlach");
  // The rename below changes the folder and the copy writes to the device, so both work on private
  // copies and the fixtures stay as they are for other tests.
  const fs::path custom = fs::path(temp.Path()) / "custom";
  fs::copy(BINDLACH_EXTRACTS, custom, fs::copy_options::recursive);
  const fs::path device = fs::path(temp.Path()) / "device";
  fs::copy(SERVER_GRID_DEVICE, device, fs::copy_options::recursive);

  // Sorted, so the comparison does not depend on the order in which the maps are found.
  std::vector<std::string> names;
  for (const CustomMapRecord& record : FindCustomMaps(custom.string())) names.push_back(record.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bindlach", "bindlach-bayreuth"}));
  std::string reason;
  // Renamed before the copy, so the handheld only ever gets the new name, which the later steps
  // use.
  ASSERT_TRUE(RenameCustomMap(custom.string(), "bindlach", "Bindlach-Ost", &reason)) << reason;

  platform::ScopedSetting setting("rapi.device", device.string());
  platform::ScopedSetting fault("rapi.fault", "none");
  {
    // The fake clock covers this block alone; the session is declared after it and so is destroyed
    // while the clock still stands.
    platform::ScopedFakeClock clock(1000000);
    (*clock).SetAutoAdvance(true);
    RapiSession rapi;
    ASSERT_TRUE(rapi.Connect());
    for (const char* name : {"Bindlach-Ost", "bindlach-bayreuth"}) {
      RecordingProgress progress;
      const MapCopyRequest request{(custom / name).string(), name, "\\Storage Card\\Maps", "%s"};
      ASSERT_EQ(CopyMapToDevice(rapi, request, kDeviceCopyTries, &progress, nullptr, &reason), MapCopyResult::kDone)
          << reason;
    }
    rapi.Disconnect();
  }
  for (const char* name : {"Bindlach-Ost", "bindlach-bayreuth"}) {
    for (const auto& entry : fs::recursive_directory_iterator(custom / name)) {
      if (!entry.is_regular_file()) continue;
      // Taken relative to the custom folder, not the map's, so the map name stays in the path:
      // custom/Bindlach-Ost/f is compared with device/Storage Card/Maps/Bindlach-Ost/f.
      const fs::path copy = device / "Storage Card" / "Maps" / fs::relative(entry.path(), custom);
      EXPECT_EQ(platform::testing::ReadFileBytes(copy), platform::testing::ReadFileBytes(entry.path())) << copy;
    }
  }
  // The single quotes keep the shell from touching the backslashes and the inner double quotes of
  // the select command, since the handheld path holds a space.
  const std::string out =
      RunProgram(std::string(NAVSERVER_CLI) + " --device \"" + device.string() +
                 "\" --timeout 300 -e open -e datasets -e 'select \"\\Storage Card\\Maps\\Bindlach-Ost\"' -e status"
                 " -e 'cities Bindl' -e 'dest point 11.615,49.985' -e 'route --from 11.595,49.975'");
  // Substrings, looked for in any order. The closing newline and tab pin whole fields:
  // "Bindlach-Ost2" or a city "Bindlacher Berg" would not match.
  for (const char* line : {"current\t\\Storage Card\\Maps\\Bindlach-Ost\n", "map\topen\n", "city\tBindlach\t",
                           "kind\t8 (found)"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  }
}

}  // namespace
