// The list dialog: filled once when first activated, the letter jump, the arrow keys at the ends, and how OK,
// Enter, Escape and Cancel end it.
#include "handheld/navigation/list_dialog.h"

#include <gtest/gtest.h>

#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/user/user.h"

namespace {

constexpr char kSections[] =
    "[ListDlg]\nSize=240,320\nStatus=0,0,240,20\nTitle=10,24,230,60\nItems=10,64,230,250\nOK=10,260,110,290\n"
    "Cancel=130,260,230,290\nRealGPS=8,296,88,314\nRealLOGO=150,296,230,316\n";

class ListDlgTest : public toolkit_test::HostedToolkit {
 protected:
  ListDlgTest() { WriteDescription(kSections); }

  static int Selection(ListDlg& page) {
    return static_cast<int>(SendMessageW(GetDlgItem(page.GetHwnd(), ListDlg::kListId), LB_GETCURSEL, 0, 0));
  }
  static void Key(ListDlg& page, WPARAM key) { SendMessageW(page.GetHwnd(), WM_KEYDOWN, key, 0); }
  // Runs the page until it closes itself; the result it gives.
  static int32_t Run(ListDlg& page) {
    RunPageModal(page);
    return page.GetResult();
  }

  const std::vector<std::u16string> m_towns{u"Aachen", u"Aalen", u"Berlin", u"aue"};
};

TEST_F(ListDlgTest, KeysMoveTheSelectionAndTheLetterJumpWrapsToTheTop) {
  ListDlg page(&m_towns, u"Which town?", 1129);
  ShowPage(page, true);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  ASSERT_EQ(SendMessageW(GetDlgItem(page.GetHwnd(), ListDlg::kListId), LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(Selection(page), 0);
  struct Step {
    WPARAM key;
    int selection;
  };
  const Step steps[] = {
      {VK_UP, 0},    // stays on the first
      {'A', 1},      // Aachen -> Aalen
      {'A', 0},      // Berlin does not begin with A: from the top
      {'B', 2},
      {VK_DOWN, 3},
      {VK_DOWN, 3},  // stays on the last
      {'Z', 3},      // nothing found: unchanged
      {'A', 0},      // "aue" does not count: the key is upper case
  };
  for (const Step& step : steps) {
    Key(page, step.key);
    EXPECT_EQ(Selection(page), step.selection) << step.key;
  }
  // Activated again after another window: not filled again, the selection kept.
  Key(page, VK_DOWN);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(Selection(page), 1);
  EXPECT_EQ(page.GetTitleId(), 1129);
}

TEST_F(ListDlgTest, OkTakesTheSelectionAndEveryCancelGivesMinusOne) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM w_param;
    int32_t result;
  };
  const Case cases[] = {
      {"OK", WM_COMMAND, ListDlg::kOkId, 2},
      {"the second select command", WM_COMMAND, ListDlg::kSelectId, 2},
      {"Cancel", WM_COMMAND, ListDlg::kCancelId, -1},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, -1},
      {"Enter: Cancel is enabled", WM_KEYDOWN, VK_RETURN, -1},
  };
  for (const Case& c : cases) {
    ListDlg page(&m_towns, u"Which town?", 1129);
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    Key(page, 'B');
    SendMessageW(page.GetHwnd(), c.message, c.w_param, 0);
    EXPECT_EQ(Run(page), c.result) << c.what;
    EXPECT_FALSE(IsWindowVisible(page.GetHwnd())) << c.what;
  }
  // Enter selects only when Cancel is disabled.
  ListDlg page(&m_towns, u"Which town?", 1129);
  ShowPage(page, true);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  Key(page, VK_DOWN);
  page.EnableControl(ListDlg::kCancelId, false);
  Key(page, VK_RETURN);
  EXPECT_EQ(Run(page), 1);
}

TEST_F(ListDlgTest, AnEmptyListGivesMinusOneForOk) {
  const std::vector<std::u16string> none;
  ListDlg page(&none, u"Nothing", 1129);
  ShowPage(page, true);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  Key(page, VK_DOWN);
  Key(page, 'A');
  SendMessageW(page.GetHwnd(), WM_COMMAND, ListDlg::kOkId, 0);
  EXPECT_EQ(Run(page), -1);
}

}  // namespace
