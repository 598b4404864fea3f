// The standard controls as the programs use them: owner-drawn button clicks, check boxes, edit typing and
// selection, list box sorting, selection and item data, combo box drop-down selection, scroll bar messages,
// progress bar positions and tree view insertion, expansion and selection.
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "controls_fixture.h"
#include "platform/controls/tree_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/clock.h"

namespace controlstest {
namespace {

// The tests create controls, drive them with injected input or direct messages, and compare the
// answers and the parent's logged notifications with exact values. Many clear the shared log once
// a control is set up, so that only the step under test counts. In the progress bar and edit tests
// among others, tables of cases keep the inputs beside the results. The progress bar tests use no
// fixture or parent: they register the classes themselves and read positions, update regions or
// pixels.
class ButtonTest : public ControlsTest {};

TEST_F(ButtonTest, OwnerDrawnClickReachesTheParentOnceAsDrawItemAndCommand) {
  HWND button = Child(u"Button", BS_OWNERDRAW | WS_TABSTOP, 7, 10, 10, 60, 20);
  Log().clear();
  // Press and Release are used apart, not Click, so that the state with the button held down can
  // be examined.
  Press(button, Centre(button));
  Pump();
  const std::vector<Received> pressed = Of(WM_DRAWITEM);
  ASSERT_FALSE(pressed.empty());
  // For WM_DRAWITEM the fixture keeps itemState in notify_code and itemID in notify_item.
  EXPECT_TRUE(pressed.back().notify_code & ODS_SELECTED);
  // The press alone sends no command; that waits for the release.
  EXPECT_TRUE(Codes(7).empty());
  Release(button, Centre(button));
  Pump();
  EXPECT_EQ(Codes(7), std::vector<WORD>{BN_CLICKED});
  const std::vector<Received> drawn = Of(WM_DRAWITEM);
  EXPECT_FALSE(drawn.back().notify_code & ODS_SELECTED);
  EXPECT_EQ(drawn.back().w_param, 7u);
  // The command arrives after the drawing of the released state, with the button as lParam.
  const std::vector<Received> commands = Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(commands[0].l_param), button);
}

TEST_F(ButtonTest, ReleaseOutsideTheButtonIsNoClick) {
  HWND button = Child(u"Button", BS_PUSHBUTTON, 8, 10, 10, 60, 20, u"Push");
  Press(button, Centre(button));
  Pump();
  // BM_GETSTATE also reports the check state and the focus, so the pushed bit is masked out.
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, static_cast<LRESULT>(BST_PUSHED));
  // The point lies outside the 60 by 20 button, which still gets the release because it captured
  // the mouse on the press.
  Release(button, POINT{100, 100});
  Pump();
  EXPECT_TRUE(Codes(8).empty());
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
}

TEST_F(ButtonTest, CheckStylesToggleAsTheyShould) {
  // checks_after_clicks holds the state after the first click, the second and so on; its length is
  // also the number of BN_CLICKED codes expected.
  struct Case {
    DWORD style;
    std::vector<LRESULT> checks_after_clicks;
  };
  // Only the automatic styles change their own mark. A plain check box reports each click and
  // stays unchecked, the three-state box goes round its states, and a radio button stays checked
  // when clicked again.
  const Case cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED}},
  };
  int id = 20;
  for (const Case& c : cases) {
    HWND button = Child(u"Button", c.style, id, 10, 40, 80, 16, u"Check");
    for (LRESULT expected : c.checks_after_clicks) {
      // Half the height of the 16-pixel control and near its left end, where the box is.
      Click(button, POINT{5, 8});
      EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), expected) << c.style;
    }
    EXPECT_EQ(Codes(id).size(), c.checks_after_clicks.size());
    // The next case is placed on the same spot, so this button must be gone to leave it the
    // clicks. Each case has its own id, so the log need not be cleared.
    DestroyWindow(button);
    ++id;
  }
}

TEST_F(ButtonTest, BmClickAndSpaceBarClickOnce) {
  HWND button = Child(u"Button", BS_PUSHBUTTON | WS_TABSTOP, 9, 10, 10, 60, 20, u"Push");
  // BM_CLICK is sent, not posted, so the notification is in the log when it returns and no pump is
  // needed.
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(Codes(9), std::vector<WORD>{BN_CLICKED});
  SetFocus(button);
  // Key injects both the press and the release, which together make one click.
  Key(VK_SPACE);
  EXPECT_EQ(Codes(9), (std::vector<WORD>{BN_CLICKED, BN_CLICKED}));
}

TEST_F(ButtonTest, StaticsReportClicksOnlyWithSsNotify) {
  HWND quiet = Child(u"Static", SS_LEFT, 10, 10, 10, 60, 20, u"quiet");
  HWND notifying = Child(u"Static", SS_LEFT | SS_NOTIFY, 11, 10, 40, 60, 20, u"notify");
  Click(quiet, Centre(quiet));
  Click(notifying, Centre(notifying));
  // Both statics were clicked; the one without SS_NOTIFY must leave no code at all.
  EXPECT_TRUE(Codes(10).empty());
  EXPECT_EQ(Codes(11), std::vector<WORD>{STN_CLICKED});
}

class EditTest : public ControlsTest {
 protected:
  // Typed characters go to the focus window, so the edit takes the focus first; the log is then
  // cleared so that EN_SETFOCUS is not counted.
  HWND Edit(DWORD style = ES_AUTOHSCROLL, const char16_t* text = u"") {
    HWND edit = Child(u"Edit", WS_BORDER | WS_TABSTOP | style, 30, 10, 10, 150, 20, text);
    SetFocus(edit);
    Pump();
    Log().clear();
    return edit;
  }
  // Asks through the two pointers because the message's return value has only 16 bits for each
  // end.
  static std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
};

TEST_F(EditTest, TypingInsertsAtTheCaretAndNotifiesEachChange) {
  HWND edit = Edit();
  Type(u"hello");
  EXPECT_EQ(Text(edit), u"hello");
  std::vector<WORD> codes = Codes(30);
  // One EN_CHANGE and one EN_UPDATE for each of the five characters.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_UPDATE), 5);
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{5, 5}));
  // The selection runs from 1 up to but not including 3, the "el" of "hello"; typing X replaces it
  // and gives "hXlo".
  SendMessageW(edit, EM_SETSEL, 1, 3);
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{1, 3}));
  Type(u"X");
  EXPECT_EQ(Text(edit), u"hXlo");
  Key(VK_HOME);
  Type(u"<");
  Key(VK_END);
  Type(u">");
  EXPECT_EQ(Text(edit), u"<hXlo>");
  // Moves the caret in front of the ">", so Backspace removes the "o" and not the bracket.
  Key(VK_LEFT);
  Type(u"\b");  // Backspace
  EXPECT_EQ(Text(edit), u"<hXl>");
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(Text(edit), u"hXl>");
  // An end of -1 means the end of the text, here 4, so the replacement below takes everything.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 4}));
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"new"));
  EXPECT_EQ(Text(edit), u"new");
  EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, ShiftArrowsExtendTheSelection) {
  HWND edit = Edit(ES_AUTOHSCROLL, u"abcdef");
  SendMessageW(edit, EM_SETSEL, 2, 2);
  // Shift stays down across both arrow keys, so the selection grows from its anchor at 2 to 4.
  platform::InjectKey(VK_SHIFT, true);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  platform::InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{2, 4}));
  // Without Shift, Left does not step back from the caret at 4 to 3 but drops the selection and
  // goes to its start.
  Key(VK_LEFT);  // collapses to the start
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{2, 2}));
}

TEST_F(EditTest, StylesAndLimitsFilterTyping) {
  struct Case {
    DWORD style;
    size_t limit;
    const char16_t* typed;
    const char16_t* expected;
  };
  // A limit of 0 means that no limit is set. Characters that a style refuses are dropped singly,
  // so "a1b2" leaves "12", and a password edit masks only its display, not the text it returns.
  const Case cases[] = {
      {ES_AUTOHSCROLL | ES_NUMBER, 0, u"a1b2", u"12"},
      {ES_AUTOHSCROLL | ES_READONLY, 0, u"abc", u""},
      {ES_AUTOHSCROLL | ES_UPPERCASE, 0, u"abc", u"ABC"},
      {ES_AUTOHSCROLL | ES_LOWERCASE, 0, u"AbC", u"abc"},
      {ES_AUTOHSCROLL, 3, u"abcdef", u"abc"},
      {ES_AUTOHSCROLL | ES_PASSWORD, 0, u"pw", u"pw"},
  };
  for (const Case& c : cases) {
    // Each edit uses the same id and place, so it is destroyed before the next one is made.
    HWND edit = Edit(c.style);
    if (c.limit) SendMessageW(edit, EM_LIMITTEXT, c.limit, 0);
    Type(c.typed);
    EXPECT_EQ(Text(edit), c.expected) << c.style;
    DestroyWindow(edit);
  }
}

TEST_F(EditTest, ReadOnlyCanBeSwitchedAndSetTextStillWorks) {
  HWND edit = Edit();
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  // The message changes the window's style bit, so a program can read the state back from the
  // style.
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  Type(u"x");
  EXPECT_EQ(Text(edit), u"");
  // Read-only stops typing but not a text set by the program.
  SetWindowTextW(edit, u"set");
  EXPECT_EQ(Text(edit), u"set");
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  // Setting the text leaves the caret at the start; without this the "!" would go in front of
  // "set".
  SendMessageW(edit, EM_SETSEL, 3, 3);
  Type(u"!");
  EXPECT_EQ(Text(edit), u"set!");
}

TEST_F(EditTest, FocusNotificationsAndMultiLineEditing) {
  HWND edit = Child(u"Edit", ES_MULTILINE | ES_WANTRETURN | WS_BORDER, 31, 10, 40, 150, 60);
  Log().clear();
  SetFocus(edit);
  // SetFocus sends its notification before it returns, so no pump is needed.
  EXPECT_EQ(Codes(31), std::vector<WORD>{EN_SETFOCUS});
  // A typed carriage return is stored as the pair \r\n, which the next check shows.
  Type(u"ab\rcd");
  EXPECT_EQ(Text(edit), u"ab\r\ncd");
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 4);
  // The caret stands after "cd" in column 2 and keeps that column, so the X lands after "ab".
  Key(VK_UP);
  Type(u"X");
  EXPECT_EQ(Text(edit), u"abX\r\ncd");
  Log().clear();
  SetFocus(m_parent);
  EXPECT_EQ(Codes(31), std::vector<WORD>{EN_KILLFOCUS});
}

class ListBoxTest : public ControlsTest {
 protected:
  // The hook has to be set before the list is created, because a fixed-height owner-drawn list
  // asks for its height then. Lists of other styles never ask, and the hook leaves other messages
  // alone.
  HWND List(DWORD style) {
    SetParentHook([](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT& result) {
      if (message != WM_MEASUREITEM) return false;
      reinterpret_cast<MEASUREITEMSTRUCT*>(l_param)->itemHeight = 20;
      result = TRUE;
      return true;
    });
    HWND list = Child(u"ListBox", WS_BORDER | WS_VSCROLL | style, 40, 10, 10, 120, 100);
    Log().clear();
    return list;
  }
  // Returns the index the item was given, which in a sorted list need not be the last.
  static LRESULT Add(HWND list, const char16_t* text) {
    return SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  static std::u16string ItemText(HWND list, int index) {
    WCHAR buffer[64] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
};

TEST_F(ListBoxTest, SortedListInsertsWithoutRegardToCaseAndReturnsTheIndex) {
  HWND list = List(LBS_SORT | LBS_NOTIFY);
  struct Case {
    const char16_t* text;
    LRESULT index;
  };
  // Each index is the place at the time of adding: "Apple" goes before "pear", "banana" between
  // them, "apple" after its equal "Apple", and "Zucchini" behind all four.
  const Case cases[] = {{u"pear", 0}, {u"Apple", 0}, {u"banana", 1}, {u"apple", 1}, {u"Zucchini", 4}};
  for (const Case& c : cases) EXPECT_EQ(Add(list, c.text), c.index) << static_cast<int>(c.text[0]);
  const std::u16string expected[] = {u"Apple", u"apple", u"banana", u"pear", u"Zucchini"};
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ItemText(list, i), expected[i]);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 2, 0), 6);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
  // LB_FINDSTRING matches a beginning in either case, so "BA" finds "banana" at 2.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"BA")), 2);
  // The search starts after the item in wParam, so from 0 it passes over "Apple" and finds "apple"
  // at 1.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"ap")), 1);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"PEAR")), 3);
  // The exact search needs the whole text: "pea" is only the beginning of "pear".
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"pea")), LB_ERR);
  // Inserting never sorts.
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"zz")), 0);
  // The list has 6 items by now, so 99 is refused, not taken as the end.
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>(u"zz")), LB_ERR);
}

TEST_F(ListBoxTest, SelectionNotifiesOnClicksAndKeysButNotOnLbSetCurSel) {
  // With a fake clock the time between two clicks is under the test's control, so they cannot
  // merge into a double click by chance.
  platform::ScopedFakeClock clock(1000);
  HWND list = List(LBS_NOTIFY);
  for (const char16_t* text : {u"one", u"two", u"three"}) Add(list, text);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  RECT item{};
  // The clicks aim at the middle of the item's real rectangle, so they do not depend on the font's
  // height.
  ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)), LB_OKAY);
  Click(list, POINT{item.left + 5, (item.top + item.bottom) / 2});
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(40), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
  clock->Advance(2000);  // not a double click
  Click(list, POINT{item.left + 5, (item.top + item.bottom) / 2});
  EXPECT_EQ(Codes(40), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));  // the same item again: no change
  // The list still has the focus from the click, so the arrow key moves its selection from 1 to 2.
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(40), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE}));
  // The double click is sent as a message, which needs no timing.
  SendMessageW(list, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, (item.top + item.bottom) / 2));
  EXPECT_EQ(Codes(40).back(), LBN_DBLCLK);
  Log().clear();
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 0, 0), 0);
  // LB_SETCURSEL with -1 clears the selection and returns LB_ERR even though it worked.
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // Neither change made by the program may notify the parent.
  EXPECT_TRUE(Codes(40).empty());
}

TEST_F(ListBoxTest, ItemDataFollowsItsItemThroughDeletions) {
  HWND list = List(LBS_SORT);
  Add(list, u"b");
  Add(list, u"a");
  Add(list, u"c");
  // The sorted order is a, b, c, so b gets 101 and c gets 102.
  for (int i = 0; i < 3; ++i) SendMessageW(list, LB_SETITEMDATA, i, 100 + i);
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  // Deleting "a" returns the number of items left. The others move up with their data, so index 0
  // now gives 101.
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 101);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 102);
  // The selection stays with "c", whose index falls from 2 to 1.
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 5, 0), LB_ERR);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheParent) {
  HWND list = List(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY);
  Add(list, u"first");
  Add(list, u"second");
  // The 20 comes from the answer the hook in List gave to WM_MEASUREITEM.
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 20);
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  // Clearing the log here leaves just the messages of the paint that UpdateWindow runs at once.
  Log().clear();
  UpdateWindow(list);
  const std::vector<Received> drawn = Of(WM_DRAWITEM);
  // One draw request per item, both in a single paint; notify_item holds the item's index.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].notify_item, 0);
  EXPECT_EQ(drawn[1].notify_item, 1);
  EXPECT_TRUE(drawn[1].notify_code & ODS_SELECTED);
  EXPECT_FALSE(drawn[0].notify_code & ODS_SELECTED);
}

TEST_F(ListBoxTest, VariableHeightItemsAreMeasuredOneByOne) {
  // The heights go 10, 15, 20 in the order of asking, so a repeated or missing question would show
  // in the tops below.
  int next_height = 10;
  SetParentHook([&](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT& result) {
    if (message != WM_MEASUREITEM) return false;
    reinterpret_cast<MEASUREITEMSTRUCT*>(l_param)->itemHeight = static_cast<UINT>(next_height);
    next_height += 5;
    result = TRUE;
    return true;
  });
  HWND list = Child(u"ListBox", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | WS_BORDER, 41, 10, 10, 120, 100);
  Log().clear();
  Add(list, u"a");
  Add(list, u"b");
  Add(list, u"c");
  // A variable-height list asks once for each item as it is added.
  EXPECT_EQ(Of(WM_MEASUREITEM).size(), 3u);
  // Each top is the sum of the heights before it: 0, then 10, then 10 + 15.
  const int expected_tops[] = {0, 10, 25};
  for (int i = 0; i < 3; ++i) {
    RECT rect{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.top, expected_tops[i]);
    EXPECT_EQ(rect.bottom - rect.top, 10 + 5 * i);
  }
  // y 26 is one pixel into item 2, which covers 25 to 45. The low word of the answer is the index.
  EXPECT_EQ(LOWORD(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 26))), 2);
}

TEST_F(ListBoxTest, TopIndexScrollsAndStopsAtTheLastPage) {
  HWND list = List(0);
  for (int i = 0; i < 30; ++i) Add(list, u"item");
  EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 10, 0), LB_OKAY);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 10);
  // With item 29 on top the list would be mostly empty, so it stops where the last page is full.
  // The exact index depends on the item height, hence the two bounds.
  SendMessageW(list, LB_SETTOPINDEX, 29, 0);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  EXPECT_LT(top, 29);
  EXPECT_GT(top, 20);
  SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  SendMessageW(list, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  // The list is at 1 here, where item 25 does not fit, so it must scroll down, but not past the
  // item.
  SendMessageW(list, LB_SETCURSEL, 25, 0);  // made visible
  EXPECT_LE(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 25);
  EXPECT_GT(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
}

class ComboBoxTest : public ControlsTest {};

TEST_F(ComboBoxTest, DropDownListSelectionByMouse) {
  // CBS_SORT orders the cities Berlin, Paris, Rome, which makes "Paris" index 1.
  HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 50, 10, 10, 120, 150);
  for (const char16_t* text : {u"Paris", u"Berlin", u"Rome"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SetFocus(combo);
  Log().clear();
  Click(combo, Centre(combo));
  EXPECT_EQ(Codes(50), std::vector<WORD>{CBN_DROPDOWN});
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  // An open list holds the mouse capture, and this is how the test gets its handle.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));  // "Paris"
  const HWND active = GetActiveWindow();
  ASSERT_NE(active, list);
  Click(list, POINT{item.left + 5, (item.top + item.bottom) / 2});
  EXPECT_EQ(GetActiveWindow(), active);  // the drop-down list takes the click but not the activation
  // The order matters to programs: the selection changes, then the choice is confirmed, and the
  // list closes last.
  EXPECT_EQ(Codes(50), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(combo), u"Paris");
  // A click outside the dropped list closes it without a choice.
  Log().clear();
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // The point is inside the parent but beyond the combo box and its list, which end at x 130 and y
  // 160. The capture still brings the click to the list.
  Click(m_parent, POINT{200, 240});
  EXPECT_EQ(Codes(50), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(GetFocus(), combo);
  // The cancelled drop-down leaves the earlier choice in place.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ComboBoxTest, DropDownListKeysSelectAndNotify) {
  HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP, 51, 10, 10, 120, 150);
  for (const char16_t* text : {u"one", u"two", u"three"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // CB_SETCURSEL returns the new index, so 0 means the first item and not failure.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 0, 0), 0);
  SetFocus(combo);
  Log().clear();
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  // Setting the selection by message was before the log was cleared; the key itself reports once.
  EXPECT_EQ(Codes(51), std::vector<WORD>{CBN_SELCHANGE});
  // The search goes on from the selected "two", so it finds "three" and not the current item
  // again.
  Type(u"t");  // the next item starting with 't'
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  WCHAR buffer[16];
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 5);
  EXPECT_EQ(std::u16string(buffer), u"three");
  // The exact search disregards case here as well.
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"TWO")), 1);
}

TEST_F(ComboBoxTest, DropDownEditForwardsEditChanges) {
  HWND combo = Child(u"ComboBox", CBS_DROPDOWN | CBS_AUTOHSCROLL, 52, 10, 10, 120, 150);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"alpha"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(Text(combo), u"alpha");
  SetFocus(combo);
  // The focus given to the combo box passes to its edit child, which has the id 1001.
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1001);
  Log().clear();
  // CB_SETEDITSEL packs both ends into lParam; 5 and 5 put the caret after "alpha" with nothing
  // selected.
  SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(5, 5));
  Type(u"!");
  EXPECT_EQ(Text(combo), u"alpha!");
  const std::vector<WORD> codes = Codes(52);
  // Only their presence is checked, since other codes may be logged around them.
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITUPDATE), codes.end());
}

TEST_F(ComboBoxTest, ListKeysInTheEditOfADropDownComboSelect) {
  HWND combo = Child(u"ComboBox", CBS_DROPDOWN | CBS_AUTOHSCROLL, 53, 10, 10, 120, 150);
  for (const char16_t* text : {u"red", u"green"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SetFocus(combo);
  Log().clear();
  // Nothing is selected yet, so the first Down takes item 0, not item 1.
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Text(combo), u"red");
  Key(VK_DOWN);
  EXPECT_EQ(Text(combo), u"green");
  EXPECT_EQ(Codes(53), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE}));
  // From here the list is open: Up moves back from "green" to "red", and Return accepts it and
  // closes the list.
  Key(VK_F4);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Text(combo), u"red");
}

// A dialog that places its combo boxes itself gives each the height of field and list together, as a template
// does: the box stays one field high, so the control placed under its field still takes the clicks, and the list
// drops to the rest of the height.
TEST_F(ComboBoxTest, MovedToAListHeightTheBoxStaysOneFieldHigh) {
  for (const DWORD kind : {static_cast<DWORD>(CBS_DROPDOWN), static_cast<DWORD>(CBS_DROPDOWNLIST)}) {
    SCOPED_TRACE(kind);
    HWND combo = Child(u"ComboBox", kind | WS_VSCROLL, 54, 10, 10, 120, 30);
    // The edit starts at y 45, inside the 10 to 160 that the combo box would cover if it took the
    // full height it is given below.
    HWND below = Child(u"Edit", WS_TABSTOP, 55, 80, 45, 50, 20);
    for (int i = 0; i < 30; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
    RECT created{};
    GetWindowRect(combo, &created);
    const int field = created.bottom - created.top;
    // From the combo's top at 10 to the edit's at 45 is 35 pixels; a higher field would cover the
    // edit and make the click below meaningless.
    ASSERT_LT(field, 35);

    // 150 is field and list together: the window keeps its field height, and the rest is kept for
    // the list.
    MoveWindow(combo, 10, 10, 120, 150, TRUE);
    RECT moved{};
    GetWindowRect(combo, &moved);
    EXPECT_EQ(moved.bottom - moved.top, field);
    EXPECT_EQ(moved.right - moved.left, 120);
    SetFocus(combo);
    // The focus arrives at the edit only if the combo box does not lie over it.
    Click(below, Centre(below));
    EXPECT_EQ(GetFocus(), below);

    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    RECT dropped{};
    GetWindowRect(list, &dropped);
    // The list gets what the field leaves of the 150.
    EXPECT_EQ(dropped.bottom - dropped.top, 150 - field);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // Both windows go before the second style is tried, because it uses the same places and ids.
    DestroyWindow(below);
    DestroyWindow(combo);
  }
}

class ScrollBarTest : public ControlsTest {};

// A press on a scroll bar runs its tracking loop until the button comes up, so the whole gesture goes in before
// the loop runs.
void ClickBar(HWND bar, POINT client) {
  POINT screen = client;
  ClientToScreen(bar, &screen);
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, false);
  Pump();
}

TEST_F(ScrollBarTest, ClicksSendLinePageAndThumbMessagesToTheParent) {
  HWND bar = Child(u"ScrollBar", SBS_VERT, 60, 10, 10, 16, 160);
  // Range 0 to 100, page 10, position 50; SetScrollInfo returns the position it has set.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 0};
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, TRUE), 50);
  Log().clear();
  struct Case {
    POINT at;
    WORD code;
  };
  // On the 160-pixel bar, 4 and 155 are in the 16-pixel arrows at the ends, while 20 and 140 are
  // in the track above and below the thumb.
  const Case cases[] = {{{8, 4}, SB_LINEUP}, {{8, 155}, SB_LINEDOWN}, {{8, 20}, SB_PAGEUP}, {{8, 140}, SB_PAGEDOWN}};
  for (const Case& c : cases) {
    Log().clear();
    ClickBar(bar, c.at);
    const std::vector<Received> scrolls = Of(WM_VSCROLL);
    // Each click gives its own code once and then SB_ENDSCROLL.
    ASSERT_EQ(scrolls.size(), 2u) << c.code;
    EXPECT_EQ(LOWORD(scrolls[0].w_param), c.code);
    EXPECT_EQ(LOWORD(scrolls[1].w_param), SB_ENDSCROLL);
    EXPECT_EQ(reinterpret_cast<HWND>(scrolls[0].l_param), bar);
  }
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);  // the parent moves the bar, not the bar itself
  // Drag the thumb: track positions while moving, the final one with SB_THUMBPOSITION.
  Log().clear();
  int breadth = 16;
  // The track between the arrows is 128 pixels long, so this gives 16 + 64 = 80; the press goes 3
  // pixels further in.
  int y = 16 + (160 - 2 * breadth) * 50 / 100;  // inside the thumb at position 50
  // No pump follows at once: the press starts a tracking loop, so the moves and the release must
  // already be waiting when it runs.
  Press(bar, POINT{8, y + 3});
  platform::InjectMouseMove(POINT{10 + 8 + 1, 10 + 1 + y + 3 + 40});
  POINT to{8, y + 3 + 40};
  ClientToScreen(bar, &to);
  platform::InjectMouseMove(to);
  platform::InjectMouseButton(to, platform::MouseButton::kLeft, false);
  Pump();
  const std::vector<Received> scrolls = Of(WM_VSCROLL);
  // The number of track messages may vary with the moves, so the checks count from the end of the
  // log.
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 3].w_param), SB_THUMBTRACK);
  EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 2].w_param), SB_THUMBPOSITION);
  EXPECT_EQ(LOWORD(scrolls.back().w_param), SB_ENDSCROLL);
  // The position is in the high word and is read as a signed 16-bit number.
  const int final_pos = static_cast<SHORT>(HIWORD(scrolls[scrolls.size() - 2].w_param));
  EXPECT_GT(final_pos, 50);
  // The highest position is 100 - 10 + 1 = 91, where the page reaches the end of the range.
  EXPECT_LE(final_pos, 91);
}

TEST_F(ScrollBarTest, ListsDrawTheirBarInsideTheClientAreaAndPlainWindowsInTheFrame) {
  HWND list = Child(u"ListBox", WS_BORDER | WS_VSCROLL, 63, 10, 10, 120, 100);
  HWND plain = Child(u"Static", WS_BORDER | WS_VSCROLL, 64, 140, 10, 120, 100);
  RECT client{};
  GetClientRect(list, &client);
  // The width of 120 less a one-pixel border on each side is 118, the bar included.
  EXPECT_EQ(client.right, 118);
  GetClientRect(plain, &client);
  // For a plain window the bar is part of the frame, so its width comes off the client area too.
  EXPECT_EQ(client.right, 118 - GetSystemMetrics(SM_CXVSCROLL));
  RECT window{};
  GetWindowRect(list, &window);
  // WM_NCHITTEST takes screen coordinates. Three pixels from the right edge is within the bar in
  // both windows, but only the plain one reports it as a scroll bar.
  EXPECT_EQ(SendMessageW(list, WM_NCHITTEST, 0, MAKELPARAM(window.right - 3, window.top + 50)), HTCLIENT);
  GetWindowRect(plain, &window);
  EXPECT_EQ(SendMessageW(plain, WM_NCHITTEST, 0, MAKELPARAM(window.right - 3, window.top + 50)), HTVSCROLL);
}

TEST_F(ScrollBarTest, PositionsClampToTheRangeAndPage) {
  HWND bar = Child(u"ScrollBar", SBS_HORZ, 61, 10, 10, 160, 16);
  HWND plain = Child(u"Static", 0, 62, 10, 40, 50, 50);
  // A scroll bar control and the bar belonging to a window must follow the same rules; only the
  // constant that addresses them differs.
  for (HWND hwnd : {bar, plain}) {
    const int which = hwnd == bar ? SB_CTL : SB_VERT;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 32768, 100, 0, 0};
    SetScrollInfo(hwnd, which, &info, TRUE);
    struct Case {
      int set;
      int expected;
    };
    // The highest position is 32768 - 100 + 1 = 32669, so 40000 is brought down to it and -3 up to
    // 0. The values go beyond what a signed 16-bit number holds.
    const Case cases[] = {{5, 5}, {-3, 0}, {40000, 32669}, {32669, 32669}};
    for (const Case& c : cases) {
      SetScrollPos(hwnd, which, c.set, TRUE);
      EXPECT_EQ(GetScrollPos(hwnd, which), c.expected) << c.set;
    }
    // SIF_ALL reads everything back, to show that setting positions changed neither the range nor
    // the page.
    SCROLLINFO read{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(hwnd, which, &read));
    EXPECT_EQ(read.nMax, 32768);
    EXPECT_EQ(read.nPage, 100u);
    int low = -1;
    int high = -1;
    SetScrollRange(hwnd, which, 10, 20, FALSE);
    GetScrollRange(hwnd, which, &low, &high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 20);
  }
}

TEST(ProgressBar, PositionsStepsAndRanges) {
  platform::RegisterSystemControls();
  HWND bar = CreateWindowExW(0, u"msctls_progress32", u"", WS_POPUP, 0, 0, 100, 16, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  // The rows run in order on one bar, so each starts from the state the last one left. result is
  // the message's own answer, often the value before the change, and pos_after the position read
  // afterwards.
  struct Case {
    UINT message;
    WPARAM w_param;
    LPARAM l_param;
    LRESULT result;
    LRESULT pos_after;
  };
  // Before any message the range is 0 to 100 and the step 10. With range 200 and step 100, a step
  // from 180 reaches 280 and wraps to 80. Positions outside the range are held at its ends, and
  // the new range 10 to 20 lifts position 0 to 10.
  const Case cases[] = {
      {PBM_GETPOS, 0, 0, 0, 0},
      {PBM_SETRANGE32, 0, 200, MAKELRESULT(0, 100), 0},
      {PBM_SETPOS, 50, 0, 0, 50},
      {PBM_DELTAPOS, 30, 0, 50, 80},
      {PBM_SETSTEP, 100, 0, 10, 80},
      {PBM_STEPIT, 0, 0, 80, 180},
      {PBM_STEPIT, 0, 0, 180, 80},  // past the end it starts over
      {PBM_SETPOS, 500, 0, 80, 200},
      {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 200, 0},
      {PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELRESULT(0, 200), 10},
      {PBM_GETRANGE, TRUE, 0, 10, 10},
      {PBM_GETRANGE, FALSE, 0, 20, 10},
      {PBM_SETBARCOLOR, 0, RGB(0, 128, 0), static_cast<LRESULT>(CLR_DEFAULT), 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(bar, c.message, c.w_param, c.l_param), c.result) << c.message;
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), c.pos_after) << c.message;
  }
  DestroyWindow(bar);
}

// A copy sets the bar once per chunk; only a change of the filled pixels may cost a repaint.
TEST(ProgressBar, RepaintsOnlyWhenTheFilledPixelsChange) {
  platform::RegisterSystemControls();
  // 104 wide: 100 pixels inside the edge.
  HWND bar = CreateWindowExW(0, u"msctls_progress32", u"", WS_POPUP | WS_VISIBLE, 0, 0, 104, 16, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(bar, nullptr);
  // 10000 units over 100 pixels make 100 units per pixel.
  SendMessageW(bar, PBM_SETRANGE32, 0, 10000);
  struct Case {
    UINT message;
    WPARAM w_param;
    LPARAM l_param;
    bool repaint;
  };
  const Case cases[] = {
      {PBM_SETPOS, 99, 0, false},         // still 0 pixels
      {PBM_SETPOS, 100, 0, true},         // 1 pixel
      {PBM_SETPOS, 150, 0, false},        // still 1
      {PBM_DELTAPOS, 49, 0, false},       // 199: still 1
      {PBM_SETRANGE32, 0, 10000, false},  // the same range again
      {PBM_SETRANGE32, 0, 1000, true},    // 199 of 1000: 19 pixels
      {PBM_SETPOS, 200, 0, true},         // 20 pixels
  };
  for (const Case& c : cases) {
    // Empties the update region, so what is found in it afterwards comes from this row's message
    // alone.
    ValidateRect(bar, nullptr);
    SendMessageW(bar, c.message, c.w_param, c.l_param);
    RECT update{};
    // Nothing is painted in between, so the region still shows whether the message invalidated any
    // part of the bar.
    EXPECT_EQ(GetUpdateRect(bar, &update, FALSE) != FALSE, c.repaint) << c.message << " " << c.w_param;
  }
  DestroyWindow(bar);
}

// A changed fill repaints only the pixels it changes; what the bar shows is what a full repaint shows, whichever
// way the fill moves.
TEST(ProgressBar, PartRepaintsShowWhatAFullRepaintShows) {
  platform::RegisterSystemControls();
  // Copies the window's pixels while holding the surface's lock. The size uses the stride, so
  // whole stored rows are compared.
  const auto pixels = [](HWND window) {
    const std::shared_ptr<platform::Surface> surface = platform::WindowSurface(window);
    std::lock_guard<std::mutex> guard(surface->lock);
    return std::vector<uint32_t>(surface->Pixels(),
                                 surface->Pixels() + static_cast<size_t>(surface->Stride()) * surface->Height());
  };
  struct Case {
    DWORD style;
    int width;
    int height;
  };
  const Case cases[] = {
      {0, 104, 16},                      // blocks 8 wide, 10 apart
      {PBS_SMOOTH, 104, 16},
      {PBS_VERTICAL, 16, 104},
      {PBS_VERTICAL | PBS_SMOOTH, 16, 104},
  };
  // Up within a block and across several, down, to nothing and to full, then a range that moves the fill.
  const int positions[] = {3, 5, 27, 64, 40, 41, 0, 100, 99, 1};
  for (const Case& c : cases) {
    HWND bar = CreateWindowExW(0, u"msctls_progress32", u"", WS_POPUP | WS_VISIBLE | c.style, 0, 0, c.width,
                               c.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    // Paints the new bar completely, so the first step starts from a finished picture.
    UpdateWindow(bar);
    // UpdateWindow first paints just the part that the message invalidated; that picture is kept
    // and compared with the one after the whole bar is invalidated and painted again.
    const auto expect_full_repaint = [&](int step) {
      UpdateWindow(bar);
      const std::vector<uint32_t> shown = pixels(bar);
      RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      EXPECT_EQ(shown, pixels(bar)) << "style " << c.style << ", step " << step;
    };
    for (int k = 0; k < static_cast<int>(std::size(positions)); ++k) {
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(positions[k]), 0);
      expect_full_repaint(k);
    }
    // The last position was 1, so the fill goes from 1 of 100 pixels to 1 * 100 / 7 = 14 without a
    // new position. Step -1 marks this case in a failure.
    SendMessageW(bar, PBM_SETRANGE32, 0, 7);
    expect_full_repaint(-1);
    DestroyWindow(bar);
  }
}

// A paint of any part of the bar (the edge, the ring, the fill, the gaps) draws every pixel of that part, in the
// system's colours and in colours of its own: the part is scribbled over first, then repainted.
TEST(ProgressBar, APaintOfAnyPartDrawsAllOfIt) {
  platform::RegisterSystemControls();
  struct Case {
    DWORD style;
    COLORREF bar;
    COLORREF background;
  };
  // Default and own colours are mixed, the last row setting just the bar's colour, since each may
  // be drawn in a different way.
  const Case cases[] = {
      {0, CLR_DEFAULT, CLR_DEFAULT},
      {PBS_SMOOTH, CLR_DEFAULT, CLR_DEFAULT},
      {0, RGB(200, 16, 0), RGB(0, 24, 180)},
      {PBS_SMOOTH, RGB(200, 16, 0), CLR_DEFAULT},
  };
  // 104 x 16: the edge at 0 and 103 / 15, the ring at 1 and 102 / 14, the fill from x 2, 37 pixels at 37 %.
  const RECT parts[] = {
      {0, 0, 3, 3},       // a corner of the edge and the ring
      {1, 1, 103, 2},     // the ring's top only
      {102, 2, 104, 14},  // the ring's and the edge's right side
      {30, 4, 50, 10},    // inside, across the fill's end
      {60, 2, 62, 14},    // inside, a gap between blocks and the background
      {0, 0, 104, 16},    // all of it
  };
  for (const Case& c : cases) {
    HWND bar = CreateWindowExW(0, u"msctls_progress32", u"", WS_POPUP | WS_VISIBLE | c.style, 0, 0, 104, 16, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageW(bar, PBM_SETBARCOLOR, 0, c.bar);
    SendMessageW(bar, PBM_SETBKCOLOR, 0, c.background);
    // The range is the initial 0 to 100, so 37 fills 37 of the 100 inner pixels.
    SendMessageW(bar, PBM_SETPOS, 37, 0);
    UpdateWindow(bar);
    HDC dc = GetDC(bar);
    // The reference picture, stored row by row: pixel x, y is at y * 104 + x.
    std::vector<COLORREF> shown;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 104; ++x) shown.push_back(GetPixel(dc, x, y));
    }
    HBRUSH scribble = CreateSolidBrush(RGB(255, 0, 255));
    for (const RECT& part : parts) {
      SCOPED_TRACE(testing::Message() << "style " << c.style << ", bar " << c.bar << ", part " << part.left << ","
                                      << part.top << "-" << part.right << "," << part.bottom);
      // Painted into the window itself, so each pixel the bar fails to draw again keeps the
      // scribble's colour.
      FillRect(dc, &part, scribble);
      // FALSE asks for no erasing, so the background of the part must come from the bar's own
      // painting.
      InvalidateRect(bar, &part, FALSE);
      UpdateWindow(bar);
      int wrong = 0;
      for (int y = part.top; y < part.bottom; ++y) {
        // Counts the differing pixels, so a bad part gives one failure and not hundreds.
        for (int x = part.left; x < part.right; ++x) wrong += GetPixel(dc, x, y) != shown[y * 104 + x];
      }
      EXPECT_EQ(wrong, 0);
    }
    DeleteObject(scribble);
    // The device context goes back before its window is destroyed.
    ReleaseDC(bar, dc);
    DestroyWindow(bar);
  }
}

// What the bar shows follows its rule: inside the edge and a one-pixel ring of background, the filled share from the
// bar's start (the bottom of a vertical bar) in the bar colour, as whole blocks two thirds of the bar's breadth long
// and 2 pixels apart unless smooth, and the rest in the background colour.
TEST(ProgressBar, ShowsItsFillByTheRule) {
  platform::RegisterSystemControls();
  constexpr COLORREF kBar = RGB(200, 16, 0);
  constexpr COLORREF kBackground = RGB(0, 24, 180);
  struct Case {
    DWORD style;
    int width;
    int height;
  };
  const Case cases[] = {
      {0, 104, 16},  // 100 x 12 inside: blocks 8 long, 10 apart
      {PBS_SMOOTH, 104, 16},
      {PBS_VERTICAL, 16, 104},
      {PBS_VERTICAL | PBS_SMOOTH, 16, 104},
  };
  for (const Case& c : cases) {
    HWND bar = CreateWindowExW(0, u"msctls_progress32", u"", WS_POPUP | WS_VISIBLE | c.style, 0, 0, c.width,
                               c.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageW(bar, PBM_SETBARCOLOR, 0, kBar);
    SendMessageW(bar, PBM_SETBKCOLOR, 0, kBackground);
    const bool vertical = (c.style & PBS_VERTICAL) != 0;
    // The edge and the ring take one pixel each on both sides, together 4, so a length of 104
    // leaves 100.
    const int extent = (vertical ? c.height : c.width) - 4;
    const int breadth = (vertical ? c.width : c.height) - 4;
    for (const int position : {0, 1, 37, 95, 100}) {
      SCOPED_TRACE(testing::Message() << "style " << c.style << ", position " << position);
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
      UpdateWindow(bar);
      HDC dc = GetDC(bar);
      // Whole pixels, rounded down; with an extent of 100 this equals the position.
      const int filled = position * extent / 100;
      int wrong = 0;
      for (int along = 0; along < extent; ++along) {
        // A block covers 8 of every 10 pixels and is drawn whole once its first pixel is within
        // the fill. At 37 the blocks starting at 0, 10, 20 and 30 show, the last one up to pixel
        // 37; at 1 the first block already shows in full, and at 0 none does.
        const bool in_bar = (c.style & PBS_SMOOTH) ? along < filled : along % 10 < 8 && along / 10 * 10 < filled;
        for (int across = 0; across < breadth; ++across) {
          const int x = vertical ? 2 + across : 2 + along;
          // A vertical bar fills from the bottom: for a height of 104, along 0 is row 101, just
          // above the ring at 102.
          const int y = vertical ? c.height - 3 - along : 2 + across;
          if (GetPixel(dc, x, y) != (in_bar ? kBar : kBackground)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "pixels off the rule inside the ring";
      // The ring is one pixel in from each border, at 1 and at the size less 2, and keeps the
      // background colour at every position, full included.
      for (int x = 1; x < c.width - 1; ++x) {
        EXPECT_EQ(GetPixel(dc, x, 1), kBackground) << x;
        EXPECT_EQ(GetPixel(dc, x, c.height - 2), kBackground) << x;
      }
      for (int y = 1; y < c.height - 1; ++y) {
        EXPECT_EQ(GetPixel(dc, 1, y), kBackground) << y;
        EXPECT_EQ(GetPixel(dc, c.width - 2, y), kBackground) << y;
      }
      ReleaseDC(bar, dc);
    }
    DestroyWindow(bar);
  }
}

class TreeViewTest : public ControlsTest {
 protected:
  // The mask says that just the text and lParam are given. The cast is needed because the
  // structure, shared with reading an item, has a pointer to changeable text.
  HTREEITEM Insert(HWND tree, HTREEITEM parent, HTREEITEM after, const char16_t* text, LPARAM param = 0) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<WCHAR*>(text);
    insert.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  // code chooses the relation to follow; for the root and the selected item no starting item is
  // needed and null is passed.
  static HTREEITEM Next(HWND tree, UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  static std::u16string ItemText(HWND tree, HTREEITEM item) {
    WCHAR buffer[64] = {};
    // For reading, pszText names the buffer to fill and cchTextMax its size in characters.
    TVITEMW get{};
    get.mask = TVIF_TEXT;
    get.hItem = item;
    get.pszText = buffer;
    get.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
    return buffer;
  }
  // The notification codes the parent received since the log was last cleared, in order.
  static std::vector<UINT> NotifyCodes() {
    std::vector<UINT> codes;
    for (const Received& r : Of(WM_NOTIFY)) codes.push_back(r.notify_code);
    return codes;
  }
};

TEST_F(TreeViewTest, InsertExpandAndSelect) {
  HWND tree = Child(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER, 70, 10, 10, 180, 200);
  // The insertion order differs from the final one: "A:" is put first, and TVI_SORT places "b:"
  // between "A:" and "C:" without regard to case.
  HTREEITEM c = Insert(tree, TVI_ROOT, TVI_LAST, u"C:");
  HTREEITEM a = Insert(tree, TVI_ROOT, TVI_FIRST, u"A:");
  HTREEITEM b = Insert(tree, TVI_ROOT, TVI_SORT, u"b:");
  HTREEITEM maps = Insert(tree, c, TVI_LAST, u"Maps", 7);
  HTREEITEM data = Insert(tree, c, TVI_SORT, u"Data");
  ASSERT_TRUE(a && b && c && maps && data);
  EXPECT_EQ(Next(tree, TVGN_ROOT, nullptr), a);
  EXPECT_EQ(Next(tree, TVGN_NEXT, a), b);
  EXPECT_EQ(Next(tree, TVGN_NEXT, b), c);
  EXPECT_EQ(Next(tree, TVGN_NEXT, c), nullptr);
  // "Data" was added after "Maps" but sorted before it, so it is the first child.
  EXPECT_EQ(Next(tree, TVGN_CHILD, c), data);
  EXPECT_EQ(Next(tree, TVGN_PARENT, maps), c);
  EXPECT_EQ(ItemText(tree, maps), u"Maps");
  // The count takes in the two children that are still hidden.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
  // Collapsed: the children are not visible rows.
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, c), nullptr);
  Log().clear();
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(c)));
  // Expanding by message tells the parent nothing; the next test shows that a click on the button
  // does.
  EXPECT_TRUE(NotifyCodes().empty());
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, c), data);
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));  // no children
  TVITEMW state{};
  state.mask = TVIF_STATE;
  state.hItem = c;
  // stateMask limits the answer to this bit, so the comparison below can be exact.
  state.stateMask = TVIS_EXPANDED;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(state.state, TVIS_EXPANDED);

  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(maps)));
  // Unlike expanding, selecting by message does notify, first before the change and then after it.
  EXPECT_EQ(NotifyCodes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(Of(WM_NOTIFY).back().notify_item), maps);
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), maps);
  // Deleting the selected branch clears the selection.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c)));
  // "Maps" was selected and went with its parent "C:".
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), nullptr);
  // The branch took three of the five items: "C:" and its two children.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
  // The handle belongs to a deleted item and must be refused.
  EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(maps)));
}

TEST_F(TreeViewTest, ClickOnTheButtonAsksTheParentBeforeExpanding) {
  HWND tree = Child(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 71, 10, 10, 180, 200);
  HTREEITEM root = Insert(tree, TVI_ROOT, TVI_LAST, u"Folder");
  TVITEMW children{};
  children.mask = TVIF_CHILDREN;
  children.hItem = root;
  // Declares children that do not exist yet, which gives the item a button to click.
  children.cChildren = 1;  // children filled in when it expands
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&children));
  // The hook holds this by reference, so one hook refuses the first click and allows the second.
  bool veto = true;
  SetParentHook([&](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT& result) {
    if (message != WM_NOTIFY) return false;
    const NMTREEVIEWW* nm = reinterpret_cast<const NMTREEVIEWW*>(l_param);
    if (nm->hdr.code != TVN_ITEMEXPANDINGW) return false;
    EXPECT_EQ(nm->action, TVE_EXPAND);
    // The child is inserted while the tree waits for the answer, so it is there when the branch
    // opens.
    if (!veto) Insert(tree, nm->itemNew.hItem, TVI_LAST, u"Sub");
    // A nonzero answer to this notification forbids the expansion.
    result = veto;
    return true;
  });
  RECT row{};
  // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
  static_assert(sizeof root <= sizeof row);
  std::memcpy(&row, &root, sizeof root);
  // TRUE asks for the rectangle of the text alone, not of the whole row.
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)));
  // The button stands to the left of the text, so the click goes 10 pixels before it.
  const POINT button{row.left - 10, (row.top + row.bottom) / 2};
  Log().clear();
  Click(tree, button);
  // The refused click brings just the question; no "expanded" follows.
  EXPECT_EQ(NotifyCodes(), std::vector<UINT>{TVN_ITEMEXPANDINGW});
  EXPECT_EQ(Next(tree, TVGN_CHILD, root), nullptr);
  veto = false;
  Log().clear();
  Click(tree, button);
  EXPECT_EQ(NotifyCodes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
  HTREEITEM sub = Next(tree, TVGN_CHILD, root);
  ASSERT_NE(sub, nullptr);
  // The new child is a visible row, so the branch is open and not merely filled.
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, root), sub);
  // A click on the text selects.
  Log().clear();
  // The row has not moved, since the child opened below it, and the rectangle can be used again.
  Click(tree, POINT{row.left + 5, (row.top + row.bottom) / 2});
  EXPECT_EQ(NotifyCodes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), root);
}

}  // namespace
}  // namespace controlstest
