// Tests of the crawler's visit-mark table in the flavour of the engine build it is linked with: the desktop refuses
// a second mark and components beyond 15, the handheld marks without testing and asserts on such components.
#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"
#include "platform/kernel/debug.h"

namespace {

TEST(CrawlerVisitMarks, MarkEachComponentOnceInsideTheTable) {
  using R = VisitMarks::MarkResult;
  // The desktop's answer, and the handheld's where it differs.
  const R again = kHandheldEngine ? R::kMarked : R::kConflict;
  const R beyond = kHandheldEngine ? R::kMarked : R::kConflict;
  platform::ClearRecordedMessageBoxes();
  VisitMarks marks(100, 4);
  const struct {
    uint32_t cookie;
    int32_t component;
    R result;
  } steps[] = {
      {99, 0, R::kUntracked},   {104, 0, R::kUntracked}, {100, 0, R::kMarked}, {100, 0, again},
      {100, 1, R::kMarked},     {103, 15, R::kMarked},   {103, 15, again},     {101, 16, beyond},
      {101, -2, R::kUntracked}, {101, -2, R::kUntracked},
  };
  for (const auto& s : steps) EXPECT_EQ(marks.Mark(s.cookie, s.component), s.result) << s.cookie << " " << s.component;
  EXPECT_TRUE(marks.IsMarked(100, 0));
  EXPECT_TRUE(marks.IsMarked(100, 1));
  EXPECT_FALSE(marks.IsMarked(100, 2));
  EXPECT_FALSE(marks.IsMarked(101, 0));
  EXPECT_FALSE(marks.IsMarked(99, 0));
  EXPECT_EQ(marks.IsMarked(101, 16), kHandheldEngine);

  const std::vector<platform::MessageBoxRecord> boxes = platform::RecordedMessageBoxes();
  if constexpr (kHandheldEngine) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "37");
    EXPECT_NE(boxes[0].text.find("rte_crawler.cpp"), std::string::npos);
  } else {
    EXPECT_TRUE(boxes.empty());
  }

  marks.Reset(0, 1);
  EXPECT_FALSE(marks.IsMarked(100, 0));
  EXPECT_EQ(marks.Mark(0, 0), R::kMarked);
  EXPECT_EQ(marks.Mark(1, 0), R::kUntracked);
}

}  // namespace
