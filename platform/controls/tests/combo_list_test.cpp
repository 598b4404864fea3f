// The drop-down list of a combo box as a subclassing program sees it: the colour question of the list reaches the
// combo box with the list's own handle (then the combo's parent), and scrolling the open list, by its scroll bar
// or by the wheel, reaches the list's window procedure, the scroll bar's ending in SB_ENDSCROLL.
#include "controls_fixture.h"
#include "platform/kernel/clock.h"

namespace controlstest {
namespace {

std::vector<std::pair<UINT, WPARAM>>& Seen() {
  static std::vector<std::pair<UINT, WPARAM>> seen;
  return seen;
}
std::vector<LPARAM>& ColourAskers() {
  static std::vector<LPARAM> askers;
  return askers;
}
WNDPROC g_combo_proc = nullptr;
WNDPROC g_list_proc = nullptr;

LRESULT ComboSpy(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_CTLCOLORLISTBOX) ColourAskers().push_back(l_param);
  return CallWindowProcW(g_combo_proc, hwnd, message, w_param, l_param);
}

LRESULT ListSpy(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_VSCROLL || message == WM_MOUSEWHEEL) Seen().emplace_back(message, w_param);
  return CallWindowProcW(g_list_proc, hwnd, message, w_param, l_param);
}

class ComboListTest : public ControlsTest {};

TEST_F(ComboListTest, ListAsksItsComboForColoursAndReportsScrolling) {
  platform::ScopedFakeClock clock(1000);
  Seen().clear();
  ColourAskers().clear();
  HWND combo = Child(u"ComboBox", CBS_DROPDOWN | WS_VSCROLL, 60, 10, 10, 150, 120);
  for (int i = 0; i < 30; ++i) {
    const std::u16string text = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  std::vector<LPARAM> parent_askers;
  SetParentHook([&](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT&) {
    if (message == WM_CTLCOLORLISTBOX) parent_askers.push_back(l_param);
    return false;
  });
  g_combo_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboSpy)));
  SetFocus(combo);  // the wheel goes to the focus: the combo's edit
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  Pump();
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_FALSE(ColourAskers().empty());
  const HWND list = reinterpret_cast<HWND>(ColourAskers().back());
  ASSERT_NE(list, combo);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_NE(std::find(parent_askers.begin(), parent_askers.end(), reinterpret_cast<LPARAM>(list)),
            parent_askers.end());

  g_list_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListSpy)));
  RECT client{};
  GetClientRect(list, &client);
  const POINT down_arrow{client.right - 3, client.bottom - 3};
  Click(list, down_arrow);
  ASSERT_GE(Seen().size(), 2u);
  EXPECT_EQ(Seen()[0], std::make_pair(static_cast<UINT>(WM_VSCROLL), static_cast<WPARAM>(SB_LINEDOWN)));
  EXPECT_EQ(Seen()[1], std::make_pair(static_cast<UINT>(WM_VSCROLL), static_cast<WPARAM>(SB_ENDSCROLL)));
  EXPECT_EQ(SendMessageW(combo, CB_GETTOPINDEX, 0, 0), 1);

  Seen().clear();
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  platform::InjectMouseWheel(POINT{30, 30}, -WHEEL_DELTA);
  Pump();
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].first, static_cast<UINT>(WM_MOUSEWHEEL));
  EXPECT_EQ(SendMessageW(combo, CB_GETTOPINDEX, 0, 0), 4);
  SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_list_proc));
  SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_combo_proc));
}

}  // namespace
}  // namespace controlstest
