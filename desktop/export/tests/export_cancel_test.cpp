// A cancel at every stage: false, the stage named, nothing outside the target folder, the working directory as it
// was.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"
#include "foundation/progress_consumer.h"

namespace {

using export_test::BaseMap;
using export_test::EngineOf;
using export_test::SharedBaseMap;

// Cancels when a step with the given text begins, or at the given poll.
class CancelAt : public RecordingProgress {
 public:
  // Matches the whole step text, so a case has to give it exactly as the job reports it. The base
  // call comes first, so the step is passed on before the flag goes up.
  void NextStep(const std::string& text) override {
    RecordingProgress::NextStep(text);
    if (text == step) cancelled = true;
  }
  std::string step;
};

// Each case cancels one export of the same small area and checks that RunArea fails with the
// stage's name. The stage is not always the step text: "Porcessing level 0" and "Calculating
// Routing tables" both end as "cancelled during Exporting the routing data".
TEST(ExportCancel, EveryStageStopsAndSaysWhere) {
  const BaseMap* map = SharedBaseMap(8, 1, true);
  ASSERT_TRUE(map != nullptr);
  platform::testing::TempFolder folder("export_cancel");
  const auto cwd = std::filesystem::current_path();
  const struct {
    const char* step;
    int poll;
    const char* stage;
  } cases[] = {
      {"Preparing", 0, "Preparing"},
      {"", 2, "Creating the extract's folders"},
      {"Finalize Map", 0, "Finalize Map"},
      {"Generating gib tables", 0, "Generating gib tables"},
      {"Generating NameBrowser", 0, "Generating NameBrowser"},
      {"Exporting signpost information", 0, "Exporting signpost information"},
      {"Creating maps.vxa", 0, "Creating maps.vxa"},
      {"Deleting temp files", 0, "Deleting temp files"},
      {"Porcessing level 0", 0, "Exporting the routing data"},
      {"Calculating Routing tables", 0, "Exporting the routing data"},
      {"Skipping...", 0, "Skipping..."},
      {"Creating kwa.vxa", 0, "Creating kwa.vxa"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " / poll " + std::to_string(c.poll));
    // A parent folder of its own for each run, so the entry count below can't pick up what an
    // earlier case left behind.
    const std::string parent = folder.Path() + "/run" + std::to_string(++run);
    const std::string target = parent + "/extract";
    std::filesystem::create_directories(target);
    ExportJob job(EngineOf(*map), map->folder, target);
    CancelAt progress;
    progress.step = c.step;
    progress.cancel_after_polls = c.poll;
    job.SetProgress(&progress);
    DegreeRect rect{11.501f, 50.001f, 11.509f, 50.009f};
    EXPECT_FALSE(job.RunArea(rect));
    EXPECT_EQ(job.FailureText(), std::string("cancelled during ") + c.stage);
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    // The loop alone would pass on an empty parent; the count of 1 also catches a cancel that
    // removes the target folder. The target's contents are not looked at.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(parent)) {
      EXPECT_EQ(entry.path().filename(), "extract");
      ++entries;
    }
    EXPECT_EQ(entries, 1u);
  }
}

}  // namespace
