// The export tool's rules that need no window: the size of a marked area and the rules of the export start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "desktop/export/map_name.h"
#include "desktop/loxbridgezed/area_action.h"
#include "desktop/loxbridgezed/export_start.h"
#include "desktop/loxbridgezed/main_frame.h"

namespace {

TEST(MarkedArea, DistancesAreCutToHundredsOfMetresBeforeTheText) {
  const struct {
    double x1, y1, x2, y2;
    double width, height;
    const char* text;
  } cases[] = {
      // 111.19 km of latitude cut to 111.1; 69.97 km along 51 degrees north cut to 69.9; the area of the cut values.
      {10.0, 50.0, 11.0, 51.0, 69.9, 111.1, " 70km x 111km = 7766km\xb2"},
      {11.0, 49.5, 11.0, 49.5, 0.0, 0.0, " 0km x 0km = 0km\xb2"},
      // The width is taken along the second corner's latitude (the map view hands the southern one second).
      {11.0, 51.0, 10.0, 50.0, 71.4, 111.1, " 71km x 111km = 7933km\xb2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x1);
    const AreaSize size = MarkedAreaSize(c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(size.width_km, c.width, 1e-9);
    EXPECT_NEAR(size.height_km, c.height, 1e-9);
    EXPECT_STREQ(static_cast<const char*>(AreaSizeText(size)), c.text);
  }
}

TEST(ExportSize, LimitsOfTheEstimateAndOfTheFreeSpace) {
  constexpr uint64_t kMb = 1ull << 20;
  const struct {
    float megabytes;
    bool known;
    uint64_t free_bytes;
    ExportSizeVerdict verdict;
  } cases[] = {
      {-1.0f, true, 0, ExportSizeVerdict::kNoEstimate},
      {0.0f, true, 0, ExportSizeVerdict::kNoEstimate},
      {490.0f, false, 0, ExportSizeVerdict::kPass},
      {490.1f, false, 0, ExportSizeVerdict::kTooLarge},
      {166.0f, true, 1000 * kMb, ExportSizeVerdict::kPass},     // 996 MB needed
      {167.0f, true, 1000 * kMb, ExportSizeVerdict::kNoSpace},  // 1002 MB needed
      {167.0f, true, 1000 * kMb + kMb - 1, ExportSizeVerdict::kNoSpace},  // whole MB only
      {490.0f, true, 5 * 1024 * kMb, ExportSizeVerdict::kPass},
      {400.0f, true, 2000 * kMb, ExportSizeVerdict::kNoSpace},
      {400.0f, false, 0, ExportSizeVerdict::kPass},  // free space unknown
      {0.5f, true, 0, ExportSizeVerdict::kNoSpace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.megabytes << " MB, " << c.free_bytes << " bytes free");
    EXPECT_EQ(CheckExportSizeRule(c.megabytes, c.known, c.free_bytes), c.verdict);
  }
}

TEST(ExportSize, EstimatedDurationFromTheSecondsOfTheSizeEstimate) {
  const struct {
    int64_t seconds;
    long duration;
  } cases[] = {{0, 600}, {1, 600}, {2, 1800}, {3, 1800}, {4, 3600}, {5, 3600}, {6, -60}, {600, -60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(EstimatedExportSeconds(c.seconds), c.duration);
  }
}

TEST(MapName, PlainFolderNamesOnly) {
  const struct {
    std::string name;
    bool good;
  } cases[] = {
      {"bindlach", true}, {"bindlach-bayreuth", true}, {"Karte 2", true}, {std::string(120, 'a'), true},
      {"", false}, {".", false}, {"..", false}, {".hidden", false}, {" x", false}, {"x.", false}, {"x ", false},
      {"a\\b", false}, {"a/b", false}, {"a|b", false}, {"a:b", false}, {"a!b", false}, {"a*b", false},
      {"a\nb", false}, {"a\tb", false}, {"a\xa7" "b", false}, {std::string(121, 'a'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckMapName(c.name).empty(), c.good) << CheckMapName(c.name);
  }
}

}  // namespace
