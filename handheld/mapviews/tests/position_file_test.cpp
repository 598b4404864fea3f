// The position file: its text, the switch in TX.ini, an owner-only file replaced whole, and nothing at all (but one
// debug line) for a folder that is missing, a switch that is off or a position that is none.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/position_file.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"

namespace {

namespace fs = std::filesystem;

// Position, speed and direction are fields of the record itself, while the quality sits in its
// inner fix. Speed 87 and direction 275 return in the text as 87.0 and 275.0.
GpsData Fix(float lon, float lat, float hdop) {
  GpsData data;
  data.matched = GeoPoint{lon, lat};
  data.speed = 87;
  data.direction = 275;
  data.fix.hdop = hdop;
  return data;
}

// Top left, top right and bottom right, the three corners the file names: 0.02 degrees wide and
// 0.02 degrees high.
const MapCorners kCorners{GeoPoint{11.5f, 50.0f}, GeoPoint{11.52f, 50.0f}, GeoPoint{11.52f, 49.98f}};

// A file that cannot be opened gives an empty string and no error, so a comparison with an
// expected text fails by itself.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PositionFileText, BothSectionsOrTheMapAlone) {
  // The latitude is exact in a float and the longitude is good to six decimals, so the printed
  // digits can be compared character by character.
  const GpsData fix = Fix(11.583333f, 49.9375f, 1.5f);
  EXPECT_EQ(PositionFileText(&fix, kCorners),
            "[GPSPosition]\n"
            "Lon = 11.583333\n"
            "Lat = 49.937500\n"
            "Speed = 87.0\n"
            "Course = 275.0\n"
            "Valid = 1\n"
            "\n"
            "[MapCoordinates]\n"
            "LonTopLeft = 11.500000\n"
            "LatTopLeft = 50.000000\n"
            "LonTopRight = 11.520000\n"
            "LatTopRight = 50.000000\n"
            "LonBottomRight = 11.520000\n"
            "LatBottomRight = 49.980000\n"
            "\n");
  // A null fix must leave out the first section and change nothing in the second: the text equals
  // the tail of the full one, from the place where the map section starts.
  const std::string map_only = PositionFileText(nullptr, kCorners);
  EXPECT_EQ(map_only.rfind("[MapCoordinates]\n", 0), 0u);
  EXPECT_EQ(map_only, PositionFileText(&fix, kCorners).substr(PositionFileText(&fix, kCorners).find("[Map")));
}

TEST(PositionFileText, ValidOnlyForAFixQualityAboveZero) {
  const struct {
    float hdop;
    // Zero and the three special constants count as not valid, and a small positive value such as
    // 0.2 counts like 1.0. The border is at zero, not at one.
    const char* line;
  } cases[] = {{0.0f, "Valid = 0"}, {1.0f, "Valid = 1"}, {0.2f, "Valid = 1"}, {kHdopInvalidFix, "Valid = 0"},
               {kHdopNoData, "Valid = 0"}, {kHdopAbsent, "Valid = 0"}};
  for (const auto& c : cases) {
    const GpsData fix = Fix(11.5f, 50.0f, c.hdop);
    // The line end is part of the search, so the value must stop after its single digit.
    EXPECT_NE(PositionFileText(&fix, kCorners).find(std::string(c.line) + "\n"), std::string::npos) << c.hdop;
  }
}

class PositionFileTest : public ::testing::Test {
 protected:
  // The tree is entered before the resets, so that the paths are worked out anew for this test's
  // folder. The documents folder has to be made here because a write into a missing folder fails.
  PositionFileTest() {
    m_tree.Enter();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    m_tree.MakeFolder("My Documents");
  }
  // The member m_tree is destroyed after this body, so nothing cached from its folder is left when
  // the tree goes.
  ~PositionFileTest() override {
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
  }
  fs::path Target() const { return m_tree.Host("My Documents/TXPosition.txt"); }
  // Counts the regular files directly in the folder. A temporary file left beside the position
  // file would make the count 2.
  size_t FilesIn(const fs::path& folder) const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
  }

  handheld::testing::DeviceTree m_tree{"position_file"};
};

TEST_F(PositionFileTest, TheSwitchIsOffUnlessTxIniSetsIt) {
  EXPECT_FALSE(PositionFile::WriteInFileSetting());
  PositionFile file;
  // With the switch off, Write must return false and create nothing, although the position and
  // corners are valid and the folder exists.
  file.Configure(PositionFilePath(), PositionFile::WriteInFileSetting());
  const GpsData fix = Fix(11.5f, 50.0f, 1.0f);
  EXPECT_FALSE(file.Write(&fix, kCorners));
  EXPECT_FALSE(fs::exists(Target()));

  ASSERT_NE(IniWriteInt(u"Position", u"WriteInFile", 1, SettingsIniPath()), 0);
  // The setting was read and may be cached as missing, so the cache is dropped before it is read
  // again.
  frame::IniCache::Instance().ResetForTesting();
  EXPECT_TRUE(PositionFile::WriteInFileSetting());
}

TEST_F(PositionFileTest, EachWriteReplacesTheWholeFileForItsOwnerAlone) {
  PositionFile file;
  file.Configure(PositionFilePath(), true);
  const GpsData fix = Fix(11.5f, 50.0f, 1.0f);
  ASSERT_TRUE(file.Write(&fix, kCorners));
  EXPECT_EQ(ReadFile(Target()), PositionFileText(&fix, kCorners));
  struct stat state {};
  ASSERT_EQ(stat(Target().c_str(), &state), 0);
  // The mask removes the file type from the mode and leaves the permission bits: read and write
  // for the owner, nothing for group and others.
  EXPECT_EQ(state.st_mode & 0777, 0600u);

  // A scroll without follow position: the map section alone, nothing left of the fix.
  ASSERT_TRUE(file.Write(nullptr, kCorners));
  // The new text is shorter than the one it replaces. Equality shows that no tail of the longer
  // text stays behind it.
  EXPECT_EQ(ReadFile(Target()), PositionFileText(nullptr, kCorners));
  EXPECT_EQ(FilesIn(Target().parent_path()), 1u);
}

TEST_F(PositionFileTest, NoPositionAndNoFolderWriteNothing) {
  PositionFile file;
  file.Configure(PositionFilePath(), true);
  const GpsData good = Fix(11.5f, 50.0f, 1.0f);
  // A valid write comes first, so that a refused one can be told by the old text still being
  // there, and not merely by a missing file.
  ASSERT_TRUE(file.Write(&good, kCorners));
  const std::string before = ReadFile(Target());

  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const GpsData bad_fixes[] = {Fix(kNan, 50.0f, 1.0f), Fix(11.5f, kInf, 1.0f), Fix(181.0f, 50.0f, 1.0f),
                               Fix(11.5f, -90.5f, 1.0f)};
  for (const GpsData& fix : bad_fixes) EXPECT_FALSE(file.Write(&fix, kCorners));
  // Here the fix is good and one corner is not. Either of the two is enough to refuse the whole
  // write.
  const MapCorners bad_corners{GeoPoint{kNan, 50.0f}, kCorners.top_right, kCorners.bottom_right};
  EXPECT_FALSE(file.Write(&good, bad_corners));
  EXPECT_EQ(ReadFile(Target()), before);

  // The folder goes: nothing written, no temporary file anywhere, one debug line for repeated failures.
  fs::remove_all(Target().parent_path());
  const uint64_t mark = platform::DebugLogWritten();
  EXPECT_FALSE(file.Write(&good, kCorners));
  EXPECT_FALSE(file.Write(&good, kCorners));
  EXPECT_FALSE(fs::exists(Target().parent_path()));
  int lines = 0;
  // The comparison gives 0 or 1 and is added to the count. The mark was taken after the folder was
  // removed, so the two failures that follow are what is counted, and the second must add no line.
  for (const std::string& line : platform::DebugLogSince(mark)) lines += line.find("position file") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(PositionFileTest, AWriteThatFailsAtAnyStepLeavesTheOldFileWhole) {
  PositionFile file;
  file.Configure(PositionFilePath(), true);
  const GpsData before = Fix(11.5f, 50.0f, 1.0f);
  ASSERT_TRUE(file.Write(&before, kCorners));
  const std::string old_text = ReadFile(Target());
  // Differs from the first fix in position and quality, so a file replaced wholly or in part would
  // no longer equal the old text.
  const GpsData after = Fix(11.6f, 49.9f, 0.0f);
  for (const platform::ReplaceStep step : {platform::ReplaceStep::kCreate, platform::ReplaceStep::kWrite,
                                           platform::ReplaceStep::kSync, platform::ReplaceStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    platform::SetReplaceFaultForTesting(step, 0);
    const bool written = file.Write(&after, kCorners);
    // The fault is cleared right after the write and before the first check, because an ASSERT may
    // leave the test and would otherwise carry the fault into the next one.
    platform::SetReplaceFaultForTesting(std::nullopt);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(Target()), old_text);
    // The count covers the failures after the temporary file exists, such as at the rename, where
    // it has to be removed again.
    EXPECT_EQ(FilesIn(Target().parent_path()), 1u) << "no temporary file left";
    struct stat state {};
    ASSERT_EQ(stat(Target().c_str(), &state), 0);
    EXPECT_EQ(state.st_mode & 0777, 0600u);
  }
  // The fault gone, the next write goes through.
  ASSERT_TRUE(file.Write(&after, kCorners));
  EXPECT_EQ(ReadFile(Target()), PositionFileText(&after, kCorners));
}

}  // namespace
