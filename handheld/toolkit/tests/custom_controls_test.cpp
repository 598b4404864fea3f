// The handheld's own controls: the list's rows, scroll bar and auto-repeat, checked indexes, multi-line items, rows
// filled in one step and made when shown, the combo's page taken in one step, selection, drop-down end and focus
// passed to its edit, the edit's double tap and refused characters, colours and keys passed up.
#include "handheld/toolkit/custom_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

using toolkit_test::HostedToolkit;

// The page the controls live on: records the WM_COMMAND notifications and the keys passed up.
class ControlsTest : public HostedToolkit {
 protected:
  ControlsTest() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ControlsTest::PageProc;
    wc.lpszClassName = u"ControlsTestPage";
    RegisterClassW(&wc);
    m_page = CreateWindowExW(0, u"ControlsTestPage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                             nullptr, nullptr);
    s_commands.clear();
    s_keys.clear();
  }
  ~ControlsTest() override { DestroyWindow(m_page); }

  static LRESULT PageProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_COMMAND) s_commands.push_back({LOWORD(w_param), HIWORD(w_param)});
    if (message == WM_KEYDOWN) s_keys.push_back(static_cast<int>(w_param));
    return DefWindowProcW(hwnd, message, w_param, l_param);
  }

  void Add(HWND list, const char16_t* text) { SendMessageW(list, LB_ADDSTRING, 1, reinterpret_cast<LPARAM>(text)); }
  // How often control `id` notified the page of `code`.
  static long Notified(int id, int code) {
    return std::count(s_commands.begin(), s_commands.end(), std::pair<int, int>{id, code});
  }

  platform::ScopedFakeClock m_clock{1000000};
  HWND m_page = nullptr;
  static inline std::vector<std::pair<int, int>> s_commands;
  static inline std::vector<int> s_keys;
};

TEST_F(ControlsTest, ListShowsRowsWithAScrollBarAndKeepsItsTopInRange) {
  ListBoxControl list(m_page, 300, 0x78571E, 0);
  for (int i = 0; i < 10; ++i) Add(list.GetHwnd(), u"item");
  MoveWindow(list.GetHwnd(), 0, 0, 200, 60, TRUE);
  EXPECT_EQ(list.VisibleRows(), 5);
  EXPECT_TRUE(list.HasScrollBar());
  list.ScrollDown(100);
  EXPECT_EQ(list.TopIndex(), 5);
  list.ScrollUp(2);
  EXPECT_EQ(list.TopIndex(), 3);

  // Indexes outside the list answer LB_ERR and change nothing.
  struct Case {
    UINT message;
    WPARAM index;
  } refused[] = {{LB_DELETESTRING, 99}, {LB_INSERTSTRING, 11}, {LB_SETCURSEL, 10}};
  for (const Case& c : refused) {
    EXPECT_EQ(SendMessageW(list.GetHwnd(), c.message, c.index, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
  }
  EXPECT_EQ(list.Count(), 10);
  WCHAR small[3] = {};
  EXPECT_EQ(list.GetItemText(0, small, 3), 2);  // bounded by the caller's count
  EXPECT_EQ(std::u16string(small), u"it");

  // A tap on the third row selects it and tells the page.
  m_driver.RunUntilIdle();
  s_commands.clear();
  SendMessageW(list.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 2 * 12 + 3));
  SendMessageW(list.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 2 * 12 + 3));
  m_driver.RunUntilIdle();
  EXPECT_EQ(list.Selection(), 5);
  ASSERT_FALSE(s_commands.empty());
  EXPECT_EQ(s_commands.back(), (std::pair<int, int>{300, LBN_SELCHANGE}));

  // An item height of 0 counts as 1: no division by zero.
  SendMessageW(list.GetHwnd(), LB_SETITEMHEIGHT, 0, 0);
  EXPECT_EQ(list.VisibleRows(), 60);
  UpdateWindow(list.GetHwnd());
}

TEST_F(ControlsTest, ItemsWithLineFeedsGrowEveryRow) {
  ListBoxControl list(m_page, 300, 0x78571E, 0);
  Add(list.GetHwnd(), u"one\ntwo");
  EXPECT_EQ(list.ItemHeight(), 36);  // line height 12, three lines' worth
  Add(list.GetHwnd(), u"single");
  EXPECT_EQ(list.ItemHeight(), 36);
}

// Counts a window's paints: its procedure wrapped, and put back before the window's owner unbinds it.
class PaintCounter {
 public:
  explicit PaintCounter(HWND window) : m_window(window) {
    s_saved = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintCounter::Proc));
    s_paints = 0;
  }
  ~PaintCounter() { SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_saved)); }
  PaintCounter(const PaintCounter&) = delete;
  PaintCounter& operator=(const PaintCounter&) = delete;
  int Paints() const { return s_paints; }

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_PAINT) ++s_paints;
    return CallWindowProcW(s_saved, hwnd, message, w_param, l_param);
  }
  HWND m_window;
  static inline WNDPROC s_saved = nullptr;
  static inline int s_paints = 0;
};

std::u16string RowText(size_t row) { return u"row " + platform::Utf8ToUtf16(std::to_string(row)); }

TEST_F(ControlsTest, RowsFilledInOneStepAreMadeWhenShownAndPaintedOnce) {
  ListBoxControl list(m_page, 300, 0x78571E, 0);
  MoveWindow(list.GetHwnd(), 0, 0, 200, 60, TRUE);
  for (int i = 0; i < 20; ++i) Add(list.GetHwnd(), u"old");
  SendMessageW(list.GetHwnd(), LB_SETCURSEL, 12, 0);
  ASSERT_GT(list.TopIndex(), 0);
  m_driver.RunUntilIdle();
  s_commands.clear();

  std::vector<size_t> made;
  size_t calls = 0;
  {
    PaintCounter counter(list.GetHwnd());
    list.SetRows(1000, 1, [&made, &calls](size_t row) {
      made.push_back(row);
      ++calls;
      return RowText(row);
    });
    // As after LB_RESETCONTENT: nothing selected, the first row on top; laid out for the new count.
    EXPECT_EQ(list.Count(), 1000);
    EXPECT_EQ(list.Selection(), -1);
    EXPECT_EQ(list.HotIndex(), -1);
    EXPECT_EQ(list.TopIndex(), 0);
    EXPECT_EQ(list.MaxTopIndex(), 995);
    EXPECT_TRUE(list.HasScrollBar());
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(counter.Paints(), 0);
    m_driver.RunUntilIdle();
    EXPECT_EQ(counter.Paints(), 1);  // once for the whole fill
    EXPECT_EQ(made, (std::vector<size_t>{0, 1, 2, 3, 4}));  // only the rows shown
  }
  EXPECT_TRUE(s_commands.empty());  // a fill notifies nobody

  // Every row reads as its source made it, and is made once.
  made.clear();
  WCHAR text[16] = {};
  EXPECT_EQ(SendMessageW(list.GetHwnd(), LB_GETTEXT, 999, reinterpret_cast<LPARAM>(text)), 7);
  EXPECT_EQ(std::u16string(text), u"row 999");
  EXPECT_EQ(SendMessageW(list.GetHwnd(), LB_GETTEXTLEN, 999, 0), 7);
  EXPECT_EQ(list.ItemText(500), u"row 500");
  EXPECT_EQ(list.GetItemText(2, text, 16), 5);
  EXPECT_EQ(made, (std::vector<size_t>{999, 500}));

  // A row added, inserted or deleted afterwards: the rows not yet made are made first, and keep their texts.
  EXPECT_EQ(SendMessageW(list.GetHwnd(), LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"inserted")), 1);
  EXPECT_EQ(calls, 1000u);
  EXPECT_EQ(SendMessageW(list.GetHwnd(), LB_DELETESTRING, 0, 0), 1000);
  EXPECT_EQ(SendMessageW(list.GetHwnd(), LB_ADDSTRING, 1, reinterpret_cast<LPARAM>(u"added")), 1000);
  EXPECT_EQ(list.ItemText(0), u"inserted");
  EXPECT_EQ(list.ItemText(1), u"row 1");
  EXPECT_EQ(list.ItemText(999), u"row 999");
  EXPECT_EQ(list.ItemText(1000), u"added");
  EXPECT_EQ(calls, 1000u);

  // Emptied, the list asks its old source nothing more.
  list.SetRows(3, 1, [](size_t row) -> std::u16string {
    ADD_FAILURE() << "row " << row << " made after the list was emptied";
    return u"";
  });
  SendMessageW(list.GetHwnd(), LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemText(0), u"");
  m_driver.RunUntilIdle();
}

TEST_F(ControlsTest, RowsFilledInOneStepGrowAsAddingTheirTextsDoes) {
  struct Case {
    std::vector<const char16_t*> texts;
    int lines;
  };
  const Case cases[] = {
      {{u"one"}, 1},
      {{u"one\ntwo", u"single"}, 2},
      {{u"a\nb", u"a\nb\nc\nd", u"a\nb\nc"}, 4},
      {{}, 1},
  };
  for (const Case& c : cases) {
    ListBoxControl added(m_page, 300, 0x78571E, 0);
    ListBoxControl filled(m_page, 301, 0x78571E, 0);
    for (const char16_t* text : c.texts) Add(added.GetHwnd(), text);
    filled.SetRows(c.texts.size(), c.lines, [&c](size_t row) { return std::u16string(c.texts[row]); });
    EXPECT_EQ(filled.ItemHeight(), added.ItemHeight()) << c.lines;
    ASSERT_EQ(filled.Count(), added.Count());
    for (int i = 0; i < added.Count(); ++i) EXPECT_EQ(filled.ItemText(i), added.ItemText(i));
  }
}

TEST_F(ControlsTest, HeldArrowOfAComboListScrollsToTheEndAndSelectsTheLast) {
  ComboBoxControl combo(m_page, 310, 0x78571E, 0);
  for (int i = 0; i < 10; ++i) SendMessageW(combo.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"street"));
  MoveWindow(combo.GetHwnd(), 10, 10, 200, 16, TRUE);
  SendMessageW(combo.GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
  ListBoxControl& list = *combo.List();
  ASSERT_TRUE(list.HasScrollBar());
  const RECT down = list.DownArrow();
  SendMessageW(list.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.left + 1, down.top + 1));
  EXPECT_EQ(list.TopIndex(), 1);
  std::vector<int> tops;
  for (int tick = 0; tick < 12; ++tick) {
    m_driver.AdvanceClock(150);
    tops.push_back(list.TopIndex());
  }
  EXPECT_EQ(tops.front(), 2);  // one item per 150 ms
  EXPECT_EQ(list.TopIndex(), list.MaxTopIndex());
  EXPECT_EQ(combo.Selection(), 9);  // the last item became the combo's selection
  const int top = list.TopIndex();
  m_driver.AdvanceClock(1000);  // the timer stopped
  EXPECT_EQ(list.TopIndex(), top);
  SendMessageW(list.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(down.left + 1, down.top + 1));

  // CB_SETCURSEL -1 empties the edit.
  WCHAR text[64] = {};
  GetWindowTextW(combo.Edit()->GetHwnd(), text, 64);
  EXPECT_EQ(std::u16string(text), u"street");
  SendMessageW(combo.GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  GetWindowTextW(combo.Edit()->GetHwnd(), text, 64);
  EXPECT_EQ(std::u16string(text), u"");
  EXPECT_EQ(SendMessageW(combo.GetHwnd(), CB_GETCURSEL, 0, 0), -1);
}

TEST_F(ControlsTest, ComboTopIndexScrollsItsListWithinItsItems) {
  ComboBoxControl combo(m_page, 311, 0x78571E, 0);
  for (int i = 0; i < 12; ++i) SendMessageW(combo.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"city"));
  MoveWindow(combo.GetHwnd(), 10, 10, 200, 16, TRUE);
  SendMessageW(combo.GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
  const ListBoxControl& list = *combo.List();
  ASSERT_GT(list.MaxTopIndex(), 2);
  struct Case {
    int index;
    LRESULT result;
    int top;
  };
  const Case cases[] = {{2, 0, 2}, {11, 0, list.MaxTopIndex()}, {12, CB_ERR, list.MaxTopIndex()}, {0, 0, 0},
                        {-1, CB_ERR, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(combo.GetHwnd(), CB_SETTOPINDEX, static_cast<WPARAM>(c.index), 0), c.result) << c.index;
    EXPECT_EQ(list.TopIndex(), c.top) << c.index;
  }
}

TEST_F(ControlsTest, OnlyAnOpenComboListEndsUnchosenWhenTheFocusLeaves) {
  ComboBoxControl combo(m_page, 312, 0x78571E, 0);
  for (int i = 0; i < 3; ++i) SendMessageW(combo.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"city"));
  MoveWindow(combo.GetHwnd(), 10, 10, 200, 16, TRUE);
  const auto cancels = [] { return Notified(312, CBN_SELENDCANCEL); };
  // The box passing its focus on to its own edit, the closed box losing it and told to close: nothing ends.
  SetFocus(combo.GetHwnd());
  EXPECT_EQ(GetFocus(), combo.Edit()->GetHwnd());
  SetFocus(m_page);
  SendMessageW(combo.GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
  m_driver.RunUntilIdle();
  EXPECT_EQ(cancels(), 0);
  // The open list loses the focus: it ends unchosen, once.
  SetFocus(combo.GetHwnd());
  SendMessageW(combo.GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_EQ(GetFocus(), combo.Edit()->GetHwnd());
  SetFocus(m_page);
  m_driver.RunUntilIdle();
  EXPECT_EQ(cancels(), 1);
  EXPECT_FALSE(IsWindowVisible(combo.List()->GetHwnd()));
}

// A page of entries appended in one step gives the list what as many CB_ADDSTRING give it: the items in order and
// the rows' height (a multi-line text grows them), after items already there and after rows not yet made.
TEST_F(ControlsTest, ComboTakesAPageInOneStepAsEntryByEntry) {
  struct Case {
    std::vector<std::u16string> before;
    std::vector<std::u16string> page;
  };
  const Case cases[] = {
      {{}, {}},
      {{}, {u"Bindlach"}},
      {{u"Bayreuth"}, {u"Bindlach", u"Bad Berneck\nim Fichtelgebirge", u"Benk"}},
  };
  for (const Case& c : cases) {
    ComboBoxControl one_by_one(m_page, 313, 0x78571E, 0);
    ComboBoxControl in_one_step(m_page, 314, 0x78571E, 0);
    for (ComboBoxControl* combo : {&one_by_one, &in_one_step}) {
      MoveWindow(combo->GetHwnd(), 10, 10, 200, 16, TRUE);
      for (const std::u16string& text : c.before) {
        SendMessageW(combo->GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
    }
    for (const std::u16string& text : c.page) {
      SendMessageW(one_by_one.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    EXPECT_EQ(SendMessageW(in_one_step.GetHwnd(), kComboAddStrings, c.page.size(),
                           reinterpret_cast<LPARAM>(c.page.data())),
              static_cast<LRESULT>(c.before.size() + c.page.size()));
    const ListBoxControl& added = *one_by_one.List();
    const ListBoxControl& filled = *in_one_step.List();
    EXPECT_EQ(filled.ItemHeight(), added.ItemHeight()) << c.page.size();
    ASSERT_EQ(filled.Count(), added.Count());
    for (int i = 0; i < added.Count(); ++i) EXPECT_EQ(filled.ItemText(i), added.ItemText(i));
  }
  ComboBoxControl combo(m_page, 315, 0x78571E, 0);
  combo.List()->SetRows(2, 1, [](size_t row) { return std::u16string(row == 0 ? u"row 0" : u"row 1"); });
  const std::u16string page[] = {u"Bindlach"};
  EXPECT_EQ(SendMessageW(combo.GetHwnd(), kComboAddStrings, 1, reinterpret_cast<LPARAM>(page)), 3);
  EXPECT_EQ(combo.List()->ItemText(0), u"row 0");
  EXPECT_EQ(combo.List()->ItemText(1), u"row 1");
  EXPECT_EQ(combo.List()->ItemText(2), u"Bindlach");
}

// The box hands its focus on to its own edit at once: that passing ends nothing (no CBN_KILLFOCUS, an open list
// stays open); the focus leaving for the page does.
TEST_F(ControlsTest, FocusPassingBetweenAComboAndItsEditEndsNothing) {
  ComboBoxControl combo(m_page, 316, 0x78571E, 0);
  for (int i = 0; i < 3; ++i) SendMessageW(combo.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"city"));
  MoveWindow(combo.GetHwnd(), 10, 10, 200, 16, TRUE);
  const auto kills = [] { return Notified(316, CBN_KILLFOCUS); };
  SendMessageW(combo.GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_EQ(GetFocus(), combo.Edit()->GetHwnd());
  SetFocus(combo.GetHwnd());
  m_driver.RunUntilIdle();
  EXPECT_EQ(GetFocus(), combo.Edit()->GetHwnd());
  EXPECT_TRUE(combo.DroppedDown());
  EXPECT_EQ(kills(), 0);
  SetFocus(m_page);
  m_driver.RunUntilIdle();
  EXPECT_EQ(kills(), 1);
  EXPECT_FALSE(combo.DroppedDown());
}

// The input panel follows the box's edit: up when the edit takes the focus (again after a hand closed it), down when
// the focus leaves for the page. The focus handed straight back through the box leaves a writable edit's panel up,
// asking the shell's state once; a read-only edit's panel goes down.
TEST_F(ControlsTest, TheInputPanelFollowsTheFocusThroughTheBoxToItsEdit) {
  ComboBoxControl combo(m_page, 317, 0x78571E, 0);
  MoveWindow(combo.GetHwnd(), 10, 10, 200, 16, TRUE);
  const auto panel = [] { return platform::ShellState().input_panel_on; };
  SetFocus(m_page);
  ASSERT_TRUE(SetInputPanel(false));
  SetFocus(combo.GetHwnd());
  ASSERT_EQ(GetFocus(), combo.Edit()->GetHwnd());
  EXPECT_TRUE(panel());
  const int asked = platform::ShellState().sip_info_calls;
  SetFocus(combo.GetHwnd());
  EXPECT_EQ(GetFocus(), combo.Edit()->GetHwnd());
  EXPECT_TRUE(panel());
  EXPECT_EQ(platform::ShellState().sip_info_calls - asked, 2) << "the state asked and set once";
  ASSERT_TRUE(SetInputPanel(false));
  SetFocus(combo.GetHwnd());
  EXPECT_TRUE(panel()) << "a panel closed by hand comes back with the focus";
  SetFocus(m_page);
  EXPECT_FALSE(panel());

  SendMessageW(combo.GetHwnd(), kComboSetReadOnly, TRUE, 0);
  SetFocus(combo.GetHwnd());
  EXPECT_FALSE(panel());
  ASSERT_TRUE(SetInputPanel(true));
  SetFocus(combo.GetHwnd());
  EXPECT_FALSE(panel()) << "a read-only edit takes the panel down";
}

TEST_F(ControlsTest, EditSelectsAllOnADoubleTapAtOnePointAndRefusesTheSeparator) {
  EditControl edit(m_page, 320, 0x78571E, 0);
  MoveWindow(edit.GetHwnd(), 10, 10, 100, 17, TRUE);
  SetWindowTextW(edit.GetHwnd(), u"Bahnhofstr");
  auto selection = [&edit] {
    DWORD start = 0, end = 0;
    SendMessageW(edit.GetHwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair<DWORD, DWORD>(start, end);
  };
  auto tap = [&edit](int x, int y) {
    SendMessageW(edit.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(edit.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  tap(5, 5);
  tap(6, 5);  // one pixel away: no double tap
  EXPECT_NE(selection(), (std::pair<DWORD, DWORD>{0, 10}));
  m_driver.AdvanceClock(1000);  // the pending tap expires
  EXPECT_FALSE(edit.TapPending());
  tap(5, 5);
  m_driver.AdvanceClock(500);
  tap(5, 5);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{0, 10}));

  SendMessageW(edit.GetHwnd(), EM_SETSEL, 10, 10);
  for (char16_t c : {u'|', u'\t', u'\r', u'e'}) SendMessageW(edit.GetHwnd(), WM_CHAR, c, 0);
  WCHAR text[64] = {};
  GetWindowTextW(edit.GetHwnd(), text, 64);
  EXPECT_EQ(std::u16string(text), u"Bahnhofstre");

  // Enter and F1 reach the page; up and down become commands of the page.
  s_keys.clear();
  s_commands.clear();
  SendMessageW(edit.GetHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(edit.GetHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(s_keys, (std::vector<int>{VK_RETURN}));
  ASSERT_EQ(s_commands.size(), 1u);
  EXPECT_EQ(s_commands[0].first, VK_DOWN);
}

TEST_F(ControlsTest, StaticTakesItsTextColourFromThePrivateMessage) {
  StaticControl label(m_page, 330, static_cast<COLORREF>(-1), 0xC3B08B, 0);
  EXPECT_EQ(label.TextColour(), 0xC3B08Bu);
  SendMessageW(label.GetHwnd(), kSetTextColour, 0x0000FF, 0);
  EXPECT_EQ(label.TextColour(), 0x0000FFu);
  // The parent asks the colour of a transparent static: the null brush.
  HDC dc = GetDC(m_page);
  const LRESULT brush = SendMessageW(m_page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(label.GetHwnd()));
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(NULL_BRUSH));
  EXPECT_EQ(GetTextColor(dc), 0x0000FFu);
  ReleaseDC(m_page, dc);
}

}  // namespace
