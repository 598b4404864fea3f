// The option pages' frame: the shared page index and its selector, Ok and Cancel, the focus ring, and WM_CLOSE
// refused.
#include "handheld/navigation/option_page.h"

#include <gtest/gtest.h>

#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/user/user.h"

namespace {

constexpr char kSections[] =
    "[TestOptions]\nSize=240,320\nStatus=0,0,240,20\nCombo=10,24,230,40,8\nChoice=10,50,110,80,2\n"
    "Ok=10,250,110,280,2\nCancel=130,250,230,280,2\nRealGPS=8,290,88,308\nRealLOGO=150,284,230,320\n";

constexpr int kChoiceId = 700;

struct RecordingParent : OptionPageParent {
  void Close(bool ok) override { closes.push_back(ok); }
  void SelectPage(int index) override { selected.push_back(index); }
  std::vector<bool> closes;
  std::vector<int> selected;
};

class TestOptionPage : public OptionPage {
 public:
  explicit TestOptionPage(OptionPageParent* parent) : OptionPage(parent, u"TestOptions") {
    Record().Messages().Connect(WM_CREATE, this, &TestOptionPage::OnCreate);
    Record().Messages().Connect(WM_COMMAND, this, &TestOptionPage::OnCommand);
  }
  void SetInitialFocus() override {
    ++initial_focus;
    SetFocusId(kChoiceId);
  }
  using OptionPage::Selector;
  int initial_focus = 0;
  int own_commands = 0;

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
    CreateFrameControls();
    CreateControl(u"Choice", kChoiceId, true, false, 0, 0);
  }
  void OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
    if (!OnFrameCommand(w_param)) ++own_commands;
  }
};

class OptionPageTest : public toolkit_test::HostedToolkit {
 protected:
  OptionPageTest() {
    WriteDescription(kSections);
    OptionPage::SetCurrentPageIndex(0);
  }
  static void Command(OptionPage& page, int id, WORD code) {
    SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(id, code), 0);
  }
  static int Shown(TestOptionPage& page) {
    return static_cast<int>(SendMessageW(page.Selector(), CB_GETCURSEL, 0, 0));
  }
};

TEST_F(OptionPageTest, TheSelectorSwitchesThroughTheSharedIndexAndOkOrCancelResetIt) {
  RecordingParent parent;
  TestOptionPage map_page(&parent);
  TestOptionPage volume_page(&parent);
  ShowPage(map_page, true);
  ASSERT_NE(map_page.Selector(), nullptr);
  EXPECT_EQ(SendMessageW(map_page.Selector(), CB_GETCOUNT, 0, 0), 5);
  WCHAR entry[80] = {};
  SendMessageW(map_page.Selector(), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(entry));
  EXPECT_EQ(entry[0], u' ');  // every entry begins with one blank

  // Entry 3 chosen on one page: the parent hears it, and the next page shown selects 3 too.
  SendMessageW(map_page.Selector(), CB_SETCURSEL, 3, 0);
  Command(map_page, OptionPage::kSelectorId, 1);
  EXPECT_EQ(parent.selected, std::vector<int>{3});
  EXPECT_EQ(OptionPage::CurrentPageIndex(), 3);
  ShowPage(map_page, false);
  ShowPage(volume_page, true);
  EXPECT_EQ(Shown(volume_page), 3);
  // Typing into the selector's edit part puts the shared index back.
  SendMessageW(volume_page.Selector(), CB_SETCURSEL, 1, 0);
  Command(volume_page, OptionPage::kSelectorId, 6);
  EXPECT_EQ(Shown(volume_page), 3);

  // A click on Ok or Cancel always closes and resets the index; a command of the page's own is the page's.
  Command(volume_page, OptionPage::kOkId, 0);
  EXPECT_EQ(OptionPage::CurrentPageIndex(), 0);
  OptionPage::SetCurrentPageIndex(2);
  Command(volume_page, OptionPage::kCancelId, 0);
  EXPECT_EQ(parent.closes, (std::vector<bool>{true, false}));
  EXPECT_EQ(OptionPage::CurrentPageIndex(), 0);
  Command(volume_page, kChoiceId, 0);
  EXPECT_EQ(volume_page.own_commands, 1);
}

TEST_F(OptionPageTest, FocusRingAndCloseRefused) {
  RecordingParent parent;
  TestOptionPage page(&parent);
  ShowPage(page, true);
  Command(page, OptionPage::kOkId, kFocusAdvance);
  EXPECT_EQ(page.GetFocusId(), OptionPage::kCancelId);
  Command(page, OptionPage::kCancelId, kFocusAdvance);
  EXPECT_EQ(page.GetFocusId(), OptionPage::kSelectorId);
  const int before = page.initial_focus;
  Command(page, OptionPage::kSelectorId, kFocusAdvance);
  EXPECT_EQ(page.initial_focus, before + 1);
  EXPECT_EQ(page.GetFocusId(), kChoiceId);
  EXPECT_TRUE(parent.closes.empty());  // moving the focus never closes

  EXPECT_EQ(SendMessageW(page.GetHwnd(), WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(page.GetHwnd()));
  EXPECT_TRUE(IsWindowVisible(page.GetHwnd()));
  EXPECT_EQ(page.GetTitleId(), 551);
}

}  // namespace
