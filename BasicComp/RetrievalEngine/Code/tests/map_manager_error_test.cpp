// Tests of the map manager's error box: its text, caption and buttons, and the cut of an overlong message.
#include <gtest/gtest.h>

#include <string>

#include "BasicComp/RetrievalEngine/Code/map_manager_error.h"
#include "platform/kernel/debug.h"

namespace {

TEST(ShowMapManagerError, FormatsIntoAnOkBoxWithoutBlocking) {
  platform::ClearRecordedMessageBoxes();
  ShowMapManagerError("Seek error %d in %s", 7, "level0.dat");
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "MapManager Error");
  EXPECT_EQ(boxes[0].text, "Seek error 7 in level0.dat");
  EXPECT_EQ(boxes[0].type, MB_OK);
}

TEST(ShowMapManagerError, CutsMessagesThatDoNotFitTheBuffer) {
  platform::ClearRecordedMessageBoxes();
  const std::string long_text(800, 'x');
  ShowMapManagerError("%s!", long_text.c_str());
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string(499, 'x'));
}

}  // namespace
