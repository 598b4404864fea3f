// The engine's page cache of a tool: the level files of the map it opens, within the tool's floor and the cap.
#include "tools/common/engine_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::TempFolder;
using platform::testing::WriteFileBytes;

TEST(EngineCache, SumsTheLevelFilesWithinTheFloorAndTheCap) {
  TempFolder folder("engine_cache");
  const std::string base = folder.Path() + "/";
  // Level 0: 300 KB of objects, index and names; level 1: 100 KB. Other files of a level do not count.
  ASSERT_TRUE(WriteFileBytes(base + "level0.dat", std::string(200 * 1024, 'd')));
  ASSERT_TRUE(WriteFileBytes(base + "level0.rid", std::string(99 * 1024, 'r')));
  ASSERT_TRUE(WriteFileBytes(base + "level0.nam", std::string(1024, 'n')));
  ASSERT_TRUE(WriteFileBytes(base + "level0.txt", std::string(500 * 1024, 't')));
  ASSERT_TRUE(WriteFileBytes(base + "level1.dat", std::string(100 * 1024 - 1, 'd')));
  ASSERT_TRUE(WriteFileBytes(base + "map.lvl", "level0.rid level0.sty 20\nlevel1.rid level1.sty 200\n"));
  ASSERT_TRUE(WriteFileBytes(base + "broken.lvl", "level0.rid " + std::string(100, 'x') + ".sty 20\n"));

  struct Case {
    const char* what;
    std::string map;
    uint32_t floor;
    uint32_t cap;
    uint32_t expected;
  };
  const Case cases[] = {
      {"every level of a list, a part KB rounded up", base + "map.lvl", 16, 1024, 400},
      {"one level named by its map file", base + "level0.rid", 16, 1024, 300},
      {"the cap", base + "map.lvl", 16, 350, 350},
      {"the tool's floor", base + "map.lvl", 8192, 65536, 8192},
      {"a level without files", base + "level7.rid", 64, 1024, 64},
      {"a list that does not read", base + "missing.lvl", 64, 1024, 64},
      {"a list that is refused", base + "broken.lvl", 64, 1024, 64},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::EngineCacheKb(c.map, c.floor, c.cap), c.expected) << c.what;
}

}  // namespace
