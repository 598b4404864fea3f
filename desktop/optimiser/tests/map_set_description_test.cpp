// The finishing pass: which levels are written, the ids of optimised streets, the keys of the description in their
// order, and what a failure leaves.
#include "desktop/optimiser/map_set_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "desktop/optimiser/tests/optimiser_test_support.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using optimiser_testing::RecordingBuild;
using platform::testing::ReadFileBytes;
using platform::testing::TempFolder;
using platform::testing::WriteFileBytes;

// `last_page` is an index, which sets the size that optimisation and the read budget work from.
// Page size is left as it was, so a test that depends on another one sets it itself.
void SetLevel(RecordingBuild& build, int level, uint32_t crossings, uint16_t last_page = 1) {
  BuildLevel& record = build.Levels()[level];
  record.present = true;
  record.crossings = crossings;
  record.last_page = last_page;
  record.bounds = DegreeRect{8.0f, 49.0f, 8.5f, 49.5f};
}

// The section and key of every "key=value" line, in file order.
std::vector<std::string> KeysInOrder(const std::string& text) {
  // Repeated keys are kept, so a comparison also finds a key written twice. A line "Name=0.map"
  // under "[Map 0]" becomes "[Map 0]Name".
  std::vector<std::string> keys;
  std::istringstream lines(text);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    // Lines end in "\r\n" and getline removes just the "\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') section = line;
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys.push_back(section + line.substr(0, equals));
  }
  return keys;
}

TEST(MapSetDescription, CountsTheLevelsToWrite) {
  struct Case {
    const char* what;
    std::array<int64_t, 3> crossings;  // -1: level not present
    int written;
  };
  // The highest level that qualifies decides, and the levels below it are written along with it:
  // 129 crossings on level 2 bring in level 1 with its 4. An upper level needs more than the
  // minimum, so exactly 128 is not enough. Level 0 is held to its own limit instead, where 2
  // crossings pass and 1 does not.
  const Case cases[] = {
      {"only level 0", {10, 128, -1}, 1},
      {"level 2 counts, level 1 does not", {10, 4, 129}, 3},
      {"level 1 counts", {10, 200, 128}, 2},
      {"none", {1, 100, -1}, 0},
      {"level 0 with one link pair", {2, -1, -1}, 1},
  };
  for (const Case& c : cases) {
    BuildLevels levels;
    for (int i = 0; i < 3; ++i) {
      levels[i].present = c.crossings[i] >= 0;
      levels[i].crossings = c.crossings[i] >= 0 ? static_cast<uint32_t>(c.crossings[i]) : 0;
    }
    EXPECT_EQ(CountWrittenLevels(levels, 128), c.written) << c.what;
  }
}

TEST(MapSetDescription, StartsOptimisedIdsAtTheNextEvenNumber) {
  struct Case {
    int32_t highest;
    int32_t first;
  };
  // The result is strictly above the highest id: 8 is even already but in use, so 10 follows. From
  // -1 the next even number is 0.
  for (const Case c : {Case{7, 8}, Case{8, 10}, Case{0, 2}, Case{-1, 0}}) {
    EXPECT_EQ(FirstOptimisedId(c.highest), c.first) << c.highest;
  }
}

TEST(MapSetDescription, WritesTheKeysInOrder) {
  TempFolder folder("optimiser_description");
  const std::string path = folder.Path() + "/mapa.rd";
  RecordingBuild build;
  SetLevel(build, 0, 300, 3);
  SetLevel(build, 1, 200, 20);  // 20 pages of 8192 bytes: 160 KB, above Optsize
  build.Levels()[0].additional_attributes = true;
  // Added to the first optimised id: the highest id 7 gives a start of 8, and 8 + 6 leaves
  // `highest` at 14.
  build.ids_per_optimisation = 6;
  OptimiserSettings settings;
  int32_t highest = 7;
  OptimiserMessages messages;
  ASSERT_TRUE(WriteMapSetDescription(path, build.Levels(), settings, highest, build, messages));

  const std::string text = ReadFileBytes(path);
  std::vector<std::string> expected = {"[General]Maps", "[General]Format", "[General]Vxa",
                                       "[General]Additional street attributes", "[General]O2SFsr",
                                       "[General]S2OFsr"};
  for (const char* section : {"[Map 0]", "[Map 1]"}) {
    for (const char* key : {"Name", "Index", "Page size", "Crossings", "Last page", "Last offset", "Separated", "x1",
                            "y1", "x2", "y2", "Optimization start"}) {
      expected.push_back(std::string(section) + key);
    }
  }
  // Compares the complete list, so an extra, missing or moved key fails. The two Fsr keys are
  // there because level 1 is optimised, and no [Cache] section appears with the default settings.
  EXPECT_EQ(KeysInOrder(text), expected);
  EXPECT_NE(text.find("Maps=2"), std::string::npos);
  EXPECT_NE(text.find("Additional street attributes=1"), std::string::npos);
  EXPECT_NE(text.find("O2SFsr=optim2s.fsr"), std::string::npos);
  EXPECT_NE(text.find("x1=8.000000"), std::string::npos);
  EXPECT_NE(text.find("Name=1.map"), std::string::npos);
  // Level 1 is optimised from 8; level 0 never is.
  EXPECT_NE(text.find("Optimization start=8"), std::string::npos);
  EXPECT_NE(text.find("Optimization start=-1"), std::string::npos);
  EXPECT_EQ(highest, 14);
  // Top level first, each optimised level completed again; every written level closed.
  EXPECT_EQ(build.completed, (std::vector<std::pair<int, int>>{{1, -1}, {1, -1}, {0, 1}}));
  EXPECT_EQ(build.closed, (std::vector<int>{0, 1}));
  // The id tables are made once for the map set, in the folder of the description.
  EXPECT_EQ(build.id_table_folders, std::vector<std::string>{folder.Path()});
  // Nothing but the description remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(MapSetDescription, GivesEachLevelAReadBudgetOfItsSizeUpToTheCapWhenAsked) {
  struct Case {
    uint16_t last_page;
    uint32_t page_size;
    uint32_t cap;
    uint32_t budget;
  };
  // Size is (last page + 1) * page size, rounded up to whole KB and then cut to the cap. Last page
  // 191 gives 192 * 8 = 1536; last page 64 gives 65 * 32 = 2080, cut to 2048. The largest level
  // has 65536 * 32768 = 2147483648 bytes, one more than a signed 32-bit number holds.
  const Case cases[] = {
      {0, 8192, 1024, 8},                // one page
      {191, 8192, 4096, 1536},           // exactly the level-0 default
      {63, 32768, 2048, 2048},           // exactly the cap: read whole
      {64, 32768, 2048, 2048},           // a page above the cap: paged within the cap
      {2, 1000, 1024, 3},                // 3000 bytes round up
      {65535, 32768, 65536, 65536},      // the largest level
  };
  for (const Case& c : cases) {
    BuildLevel level;
    level.last_page = c.last_page;
    level.page_size = c.page_size;
    EXPECT_EQ(LevelReadBudgetKb(level, c.cap), c.budget) << c.last_page << " x " << c.page_size;
  }

  TempFolder folder("optimiser_read_budget");
  const std::string path = folder.Path() + "/mapa.rd";
  RecordingBuild build;
  SetLevel(build, 0, 300, 799);  // 800 pages of 8192 bytes: 6400 KB
  SetLevel(build, 1, 200, 20);
  SetLevel(build, 2, 150, 9);
  for (BuildLevel& level : build.Levels()) level.page_size = 8192;
  OptimiserSettings settings;
  settings.optimisation_on = 0;
  // Setting a cap is what brings the [Cache] section into the description.
  settings.read_budget_cap_kb = 4096;
  int32_t highest = 7;
  OptimiserMessages messages;
  ASSERT_TRUE(WriteMapSetDescription(path, build.Levels(), settings, highest, build, messages));
  const std::string text = ReadFileBytes(path);
  const std::vector<std::string> keys = KeysInOrder(text);
  // Without three keys, end() - 3 below would point before the start of the vector.
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"[Cache]Read 0", "[Cache]Read 1", "[Cache]Read 2"}));
  // Level 0 has 6400 KB and is cut to the cap; the others keep their own size, 21 * 8 = 168 and 10
  // * 8 = 80.
  EXPECT_NE(text.find("Read 0=4096\r\nRead 1=168\r\nRead 2=80\r\n"), std::string::npos) << text;
}

TEST(MapSetDescription, OptimisesOnlyLargeUpperLevelsWhenSwitchedOn) {
  struct Case {
    const char* what;
    int32_t optimisation_on;
    int32_t optsize_kb;
    uint16_t last_page;
    int64_t ids;
    int32_t highest_before;
    int32_t start;    // Optimization start of level 1
    bool id_tables;
    size_t fsr_messages;
  };
  // With Optsize at 128, a last page of 16 is optimised and one of 15 is not. "large" starts at
  // 10, the even number after 8. When nothing is joined, the start returns to -1 and no id tables
  // are made. In the last case 8 + 3 = 11 is odd, which is reported once while the description is
  // still written with start 8.
  const Case cases[] = {
      {"large", 1, 128, 16, 4, 8, 10, true, 0},
      {"below Optsize", 1, 128, 15, 4, 8, -1, false, 0},
      {"switched off", 0, 0, 16, 4, 8, -1, false, 0},
      {"nothing joined", 1, 0, 16, 0, 8, -1, false, 0},
      {"odd next id", 1, 0, 16, 3, 7, 8, true, 1},
  };
  for (const Case& c : cases) {
    TempFolder folder("optimiser_description");
    RecordingBuild build;
    SetLevel(build, 0, 300);
    SetLevel(build, 1, 300, c.last_page);
    build.ids_per_optimisation = c.ids;
    OptimiserSettings settings;
    settings.optimisation_on = c.optimisation_on;
    settings.optimisation_size_kb = c.optsize_kb;
    int32_t highest = c.highest_before;
    OptimiserMessages messages;
    ASSERT_TRUE(
        WriteMapSetDescription(folder.Path() + "/m.rd", build.Levels(), settings, highest, build, messages))
        << c.what;
    EXPECT_EQ(build.Levels()[1].optimisation_start, c.start) << c.what;
    EXPECT_EQ(build.Levels()[0].optimisation_start, -1) << c.what;
    EXPECT_EQ(build.id_table_folders.size(), c.id_tables ? 1u : 0u) << c.what;
    const std::string text = ReadFileBytes(folder.Path() + "/m.rd");
    EXPECT_EQ(text.find("O2SFsr") != std::string::npos, c.id_tables) << c.what;
    EXPECT_EQ(messages.Count(OptimiserMessage::kFsrIdWrong), c.fsr_messages) << c.what;
    // Holds after the odd count as well, so the next start is again worked out from an even
    // number.
    EXPECT_EQ(highest % 2, 0) << c.what;
  }
}

TEST(MapSetDescription, NoLevelGivesADescriptionTheReaderRefuses) {
  TempFolder folder("optimiser_description");
  RecordingBuild build;
  // One crossing is below the limit of level 0, so no level is written; the call still succeeds.
  SetLevel(build, 0, 1);
  int32_t highest = 0;
  OptimiserMessages messages;
  ASSERT_TRUE(WriteMapSetDescription(folder.Path() + "/m.rd", build.Levels(), OptimiserSettings(), highest, build,
                                     messages));
  const std::string text = ReadFileBytes(folder.Path() + "/m.rd");
  EXPECT_NE(text.find("Maps=0"), std::string::npos);
  EXPECT_EQ(text.find("[Map 0]"), std::string::npos);
}

TEST(MapSetDescription, AFailureKeepsTheOldDescriptionAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    int fail_level;
    bool id_tables_succeed;
  };
  // The first case fails on level 0, which is completed last, after level 1 is done. In the
  // second, -1 matches no level, so the levels succeed and the id tables fail.
  for (const Case c : {Case{"level", 0, true}, Case{"id tables", -1, false}}) {
    TempFolder folder("optimiser_description");
    const std::string path = folder.Path() + "/m.rd";
    ASSERT_TRUE(WriteFileBytes(path, std::string("[General]\r\nMaps=1\r\n")));
    RecordingBuild build;
    SetLevel(build, 0, 300);
    // Level 1 must be large enough to be optimised and must join something, otherwise no id tables
    // would be asked for and the second case could not fail.
    SetLevel(build, 1, 300, 16);
    build.ids_per_optimisation = 2;
    build.fail_complete_level = c.fail_level;
    build.id_tables_succeed = c.id_tables_succeed;
    int32_t highest = 0;
    OptimiserMessages messages;
    EXPECT_FALSE(WriteMapSetDescription(path, build.Levels(), OptimiserSettings(), highest, build, messages))
        << c.what;
    // The old content is compared byte for byte, so a description that was partly overwritten
    // would show.
    EXPECT_EQ(ReadFileBytes(path), "[General]\r\nMaps=1\r\n") << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << c.what;
    // Levels are closed on success, as the key order test shows; after a failure none has been.
    EXPECT_TRUE(build.closed.empty()) << c.what;
  }
}

}  // namespace
