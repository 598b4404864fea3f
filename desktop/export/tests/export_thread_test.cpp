// The export on a worker thread, as the export tool runs it, while the main thread keeps reading the same base map
// engine, as its map view does: both get what they get alone. Also run in the ThreadSanitizer build.
#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"

namespace {

using export_test::BaseMap;
using export_test::EngineOf;
using export_test::SharedBaseMap;

using export_test::LevelZeroObjects;

TEST(ExportThread, RunsBesideReadersOfTheSameEngine) {
  const BaseMap* map = SharedBaseMap(12, 1, true);
  ASSERT_TRUE(map != nullptr);
  const IntRect view = DegreeRect{11.5f, 50.0f, 11.52f, 50.02f}.ToMapUnits();
  const std::vector<std::string> alone = LevelZeroObjects(*map->engine, view);
  ASSERT_FALSE(alone.empty());

  platform::testing::TempFolder folder("export_thread");
  const std::string target = folder.Path() + "/extract";
  std::filesystem::create_directories(target);
  std::atomic<bool> done{false};
  bool exported = false;
  std::string failure;
  std::thread worker([&]() {
    ExportJob job(EngineOf(*map), map->folder, target);
    job.SetFuzzyIndex(true);
    DegreeRect rect{11.503f, 50.003f, 11.515f, 50.015f};
    exported = job.RunArea(rect);
    failure = job.FailureText();
    done = true;
  });
  int reads = 0;
  bool same = true;
  while (!done || reads == 0) {
    same = same && LevelZeroObjects(*map->engine, view) == alone;
    ++reads;
  }
  worker.join();
  EXPECT_TRUE(exported) << failure;
  EXPECT_TRUE(same) << "a read beside the export differed";
  EXPECT_TRUE(std::filesystem::exists(target + "/kwa/kwa.VXA"));
  EXPECT_EQ(LevelZeroObjects(*map->engine, view), alone);
}

}  // namespace
