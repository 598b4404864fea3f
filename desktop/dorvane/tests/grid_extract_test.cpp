// An extract lzexport made of the grid town, listed as the viewer lists it and copied to the emulated handheld:
// the handheld's server finds the copy among its datasets, opens it and routes in it.
#include <gtest/gtest.h>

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

// Checks the listing's name and size against the extract on disk, then copies it through a
// RapiSession into a temporary device folder, compares the bytes file by file, and finally runs
// the server program on that same folder.
TEST(GridExtract, ListedCopiedAndOpenedByTheHandheld) {
  const fs::path extracts = DORVANE_GRID_EXTRACTS;
  ASSERT_TRUE(fs::is_directory(extracts / "Gitter")) << "the dorvane_grid_extract fixture is missing";
  const std::vector<CustomMapRecord> listed = FindCustomMaps(extracts.string());
  // An assertion that ends the test here, because the next check reads listed[0], which an empty
  // list does not have.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Gitter");
  uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(extracts / "Gitter")) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  EXPECT_EQ(listed[0].size, FormatMapSize(bytes));

  platform::testing::TempFolder temp("dorvane_grid");
  const fs::path device = fs::path(temp.Path()) / "device";
  // The copy writes into the device folder, so the test works on its own duplicate and leaves the
  // shared fixture as it was.
  fs::copy(SERVER_GRID_DEVICE, device, fs::copy_options::recursive);
  platform::ScopedSetting setting("rapi.device", device.string());
  platform::ScopedSetting fault("rapi.fault", "none");
  {
    // Waits on the layer clock pass without real time. The block ends the session and the clock
    // before the device folder is read.
    platform::ScopedFakeClock clock(1000000);
    (*clock).SetAutoAdvance(true);
    RapiSession rapi;
    ASSERT_TRUE(rapi.Connect());
    RecordingProgress progress;
    std::string reason;
    const MapCopyRequest request{(extracts / "Gitter").string(), "Gitter", "\\Storage Card\\Maps", "%s"};
    ASSERT_EQ(CopyMapToDevice(rapi, request, kDeviceCopyTries, &progress, nullptr, &reason), MapCopyResult::kDone)
        << reason;
    rapi.Disconnect();
  }
  for (const auto& entry : fs::recursive_directory_iterator(extracts / "Gitter")) {
    if (!entry.is_regular_file()) continue;
    // Relative to extracts, not to the map folder, so "Gitter" stays in the path:
    // extracts/Gitter/db/x is compared with Storage Card/Maps/Gitter/db/x.
    const fs::path copy = device / "Storage Card" / "Maps" / fs::relative(entry.path(), extracts);
    EXPECT_EQ(platform::testing::ReadFileBytes(copy), platform::testing::ReadFileBytes(entry.path())) << copy;
  }
  // The commands build on each other: the map is selected before the destination and the route are
  // set in it.
  const std::string out = RunProgram(std::string(NAVSERVER_CLI) + " --device \"" + device.string() +
                              "\" --timeout 120 -e open -e datasets -e 'select \"\\Storage Card\\Maps\\Gitter\"'"
                              " -e status -e 'dest point 11.520,49.920' -e 'route --from 11.508,49.908'");
  EXPECT_NE(out.find("Gitter"), std::string::npos) << out;
  EXPECT_NE(out.find("kind\t8 (found)"), std::string::npos) << out;
}

}  // namespace
