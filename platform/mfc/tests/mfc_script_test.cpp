// The desktop programs' script additions: window conditions, activate, select in list, combo and tree (with the
// notifications a click sends), expect, quit, snapshot by title, the message filter in the driver's own loops, and
// the help request recorded instead of shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/tree_view.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afx_script.h"
#include "platform/mfc/htmlhelp.h"
#include "platform/testing/temp_folder.h"

namespace {

// Filled by PanelProc for both top-level windows. Tests compare the whole vector, so it has to be
// cleared before each action whose events are checked.
std::vector<std::string> g_events;
// Children added below a tree item when it first expands, as a folder dialog fills its tree.
bool g_fill_on_expand = true;

constexpr int kList = 11;
constexpr int kCombo = 12;
constexpr int kTree = 13;
constexpr int kEdit = 14;

// The notifications of the list (id 11) and the combo box (id 12) by name; others are not recorded.
std::string Code(int id, UINT code) {
  if (id == kList) return code == LBN_SELCHANGE ? "LBN_SELCHANGE" : "";
  // An empty name tells PanelProc to record nothing, which keeps the edit's own notifications out
  // of g_events.
  if (id != kCombo) return {};
  switch (code) {
    case CBN_DROPDOWN: return "CBN_DROPDOWN";
    case CBN_SELCHANGE: return "CBN_SELCHANGE";
    case CBN_SELENDOK: return "CBN_SELENDOK";
    case CBN_CLOSEUP: return "CBN_CLOSEUP";
    default: return {};
  }
}

HTREEITEM AddItem(HWND tree, HTREEITEM parent, const char16_t* text, bool children) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  insert.item.pszText = const_cast<WCHAR*>(text);
  // A count of 1 claims children before any exist. The tree then shows a button and asks the
  // parent on expansion, which is where PanelProc adds them.
  insert.item.cChildren = children ? 1 : 0;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

LRESULT PanelProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_COMMAND && !Code(LOWORD(w_param), HIWORD(w_param)).empty()) {
    g_events.push_back(Code(LOWORD(w_param), HIWORD(w_param)) + " " + std::to_string(LOWORD(w_param)));
  } else if (message == WM_NOTIFY) {
    // Every WM_NOTIFY structure begins with an NMHDR, so the code can be read through this type
    // first; itemNew is touched only once the code says it is there.
    auto* notify = reinterpret_cast<NMTREEVIEWW*>(l_param);
    if (notify->hdr.code == TVN_ITEMEXPANDINGW) {
      g_events.push_back("TVN_ITEMEXPANDING");
      HWND tree = notify->hdr.hwndFrom;
      HTREEITEM item = notify->itemNew.hItem;
      // Only an item still without children is filled, so opening it again adds no duplicates. The
      // new "Maps" claims children too and is filled the same way, which lets a test go as deep as
      // it likes.
      if (g_fill_on_expand && !SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))) {
        AddItem(tree, item, u"Maps", true);
        AddItem(tree, item, u"Poi", false);
      }
    } else if (notify->hdr.code == TVN_SELCHANGEDW) {
      g_events.push_back("TVN_SELCHANGED");
    }
  }
  // The default result 0 for WM_NOTIFY lets the expansion go ahead, and the default handling of
  // WM_CLOSE destroys the window, which the quit test relies on.
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

const char16_t* PanelClass() {
  // A class name can be registered only once, so the static does it on the first call and later
  // tests in the process reuse the class.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = u"ScriptPanel";
    // A system colour stands in for a brush as its index plus one, which keeps index 0 apart from
    // a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return u"ScriptPanel";
}

class ScriptCommandsTest : public ::testing::Test {
 protected:
  // The control classes must be registered before Child creates windows of them, and the script
  // commands before the first Run. The events are cleared again at the end because filling and
  // activating the windows may already have caused some.
  void SetUp() override {
    platform::SetSetting("host", "headless");
    platform::SetSetting("screen.width", "640");
    platform::SetSetting("screen.height", "480");
    platform::StartHost();
    platform::RegisterSystemControls();
    platform::ClearDebugLog();
    g_events.clear();
    g_fill_on_expand = true;
    AfxRegisterScriptCommands(m_driver);
    m_panel = CreateWindowExW(0, PanelClass(), u"Kolvo Panel", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    m_other = CreateWindowExW(0, PanelClass(), u"Other", WS_POPUP | WS_VISIBLE, 300, 200, 100, 60, nullptr, nullptr,
                              nullptr, nullptr);
    // LBS_NOTIFY makes the list report LBN_SELCHANGE to the panel. At a height of 60 the ten
    // entries do not fit, so "Hof" starts out of view.
    m_list = Child(u"ListBox", WS_VSCROLL | LBS_NOTIFY | WS_BORDER, kList, 10, 10, 120, 60);
    m_combo = Child(u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, kCombo, 140, 10, 120, 200);
    // Both styles are needed for a button on the root item: without TVS_LINESATROOT only deeper
    // levels get one.
    m_tree = Child(u"SysTreeView32", TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, kTree, 10, 100, 200, 150);
    m_edit = Child(u"Edit", WS_BORDER, kEdit, 220, 100, 150, 20);
    // Neither control sorts, so an item's index is its place here: "Bayreuth" is 2 and "Hof" is 9.
    for (const char16_t* text : {u"Aachen", u"Bamberg", u"Bayreuth", u"Bindlach", u"Coburg", u"Dresden", u"Erfurt",
                                 u"Fulda", u"Gera", u"Hof"}) {
      SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendMessageW(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    AddItem(m_tree, TVI_ROOT, u"\\", true);
    SetWindowTextW(m_edit, u"Bindlach 95463");
    SetActiveWindow(m_panel);
    m_driver.RunUntilIdle();
    g_events.clear();
  }
  // m_other is null after the quit test, where DestroyWindow merely fails. The controls go with
  // m_panel, and the windows are gone before the host stops.
  void TearDown() override {
    DestroyWindow(m_other);
    DestroyWindow(m_panel);
    m_driver.RunUntilIdle();
    platform::StopHost();
    platform::ResetSettings();
  }
  HWND Child(const char16_t* type, DWORD style, int id, int x, int y, int cx, int cy) {
    return CreateWindowExW(0, type, u"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_panel,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Returns the error text; an empty string means that every line passed.
  std::string Run(const std::string& script) {
    std::string error;
    m_driver.RunScript(script, error);
    return error;
  }

  platform::ScriptDriver m_driver;
  HWND m_panel = nullptr;
  HWND m_other = nullptr;
  HWND m_list = nullptr;
  HWND m_combo = nullptr;
  HWND m_tree = nullptr;
  HWND m_edit = nullptr;
};

TEST_F(ScriptCommandsTest, WindowConditionsAndActivate) {
  // A number at the end is not part of the title: "Kolvo Panel 1" finds the window "Kolvo Panel".
  EXPECT_EQ(Run("wait window Kolvo Panel 1\nwait window Other\n"), "") << "a title with a blank";
  EXPECT_NE(Run("wait window Kolvo 1\n"), "") << "the whole title, not a part";
  EXPECT_NE(Run("wait gone Other 1\n"), "");
  ShowWindow(m_other, SW_HIDE);
  EXPECT_EQ(Run("wait gone Other 1\n"), "") << "a hidden window counts as gone";
  ShowWindow(m_other, SW_SHOW);

  EXPECT_EQ(Run("activate Other\n"), "");
  EXPECT_EQ(GetActiveWindow(), m_other);
  EXPECT_EQ(Run("activate Kolvo Panel\n"), "");
  EXPECT_EQ(GetActiveWindow(), m_panel);
  EXPECT_NE(Run("activate Nobody\n").find("no window \"Nobody\""), std::string::npos);
  EnableWindow(m_other, FALSE);
  EXPECT_NE(Run("activate Other\n"), "") << "a disabled window does not come forward";
  EXPECT_EQ(GetActiveWindow(), m_panel);
}

TEST_F(ScriptCommandsTest, SelectClicksTheItemAndTheParentHearsTheClick) {
  // "Hof" is below the visible part of the list: it is scrolled into view and clicked.
  EXPECT_EQ(Run("select #11 Ho\n"), "");
  EXPECT_EQ(SendMessageW(m_list, LB_GETCURSEL, 0, 0), 9);
  EXPECT_EQ(g_events, std::vector<std::string>({"LBN_SELCHANGE 11"}));

  g_events.clear();
  EXPECT_EQ(Run("select #12 Bay\n"), "");
  EXPECT_EQ(SendMessageW(m_combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(SendMessageW(m_combo, CB_GETDROPPEDSTATE, 0, 0));
  // The full sequence of a user's choice: the list opens, the selection changes, the choice is
  // accepted, the list closes.
  EXPECT_EQ(g_events, std::vector<std::string>({"CBN_DROPDOWN 12", "CBN_SELCHANGE 12", "CBN_SELENDOK 12",
                                                "CBN_CLOSEUP 12"}));
  // The expected text need only be the beginning: "Bindlach" passes for "Bindlach 95463", while
  // "95463" fails in the table below.
  EXPECT_EQ(Run("expect #12 Bayreuth\nexpect #11 Hof\nexpect #14 Bindlach\n"), "");

  struct Bad {
    const char* line;
    const char* error;
  };
  // The failing lines must leave the selection alone, since the last row still expects to find
  // "Bayreuth" in the combo box. The row with "bay" shows that case counts.
  const Bad bad[] = {
      {"select #11 Zwickau", "no item beginning with 'Zwickau'"},
      {"select #11 bay", "no item beginning with 'bay'"},
      {"select #99 Hof", "no control #99"},
      {"select #11", "needs a text"},
      {"select 11 Hof", "needs #ID"},
      {"select #14 Hof", "neither a list"},
      {"expect #14 95463", "expected '95463', found 'Bindlach 95463'"},
      {"expect #12 Bamberg", "found 'Bayreuth'"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    // The second Run is evaluated only when the check fails, to print the error actually given.
    EXPECT_NE(Run(b.line).find(b.error), std::string::npos) << Run(b.line);
  }
}

TEST_F(ScriptCommandsTest, SelectInATreeExpandsEachLevelThroughItsButton) {
  // The script reads \>Maps>Maps: ">" separates the levels, and the first level is the root item
  // named "\". Only the levels above the last are expanded, hence two expansions and one
  // selection.
  EXPECT_EQ(Run("select #13 \\>Maps>Maps\n"), "");
  // The root and "Maps" were each filled by the program when expanded, then the last "Maps" was clicked.
  EXPECT_EQ(g_events, std::vector<std::string>({"TVN_ITEMEXPANDING", "TVN_ITEMEXPANDING", "TVN_SELCHANGED"}));
  HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  HTREEITEM parent = reinterpret_cast<HTREEITEM>(
      SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selected)));
  HTREEITEM grandparent = reinterpret_cast<HTREEITEM>(
      SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(parent)));
  // The outer "Maps" has the root as parent and no grandparent, so a grandparent proves that the
  // inner one was selected.
  EXPECT_NE(grandparent, nullptr);

  // Expanded levels are not clicked again (a second click would fold them).
  g_events.clear();
  EXPECT_EQ(Run("select #13 \\>Poi\n"), "");
  EXPECT_EQ(g_events, std::vector<std::string>({"TVN_SELCHANGED"}));
  EXPECT_NE(Run("select #13 \\>Nowhere\n").find("no tree item 'Nowhere'"), std::string::npos);
}

TEST_F(ScriptCommandsTest, QuitClosesTheMainWindowAndSnapshotFindsAWindowByTitle) {
  platform::testing::TempFolder folder{"mfc_script"};
  const std::string path = folder.Path() + "/other.png";
  // The title is quoted because the path follows it on the same line.
  EXPECT_EQ(Run("snapshot \"Other\" " + path + "\n"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_NE(Run("snapshot \"Nobody\" " + path + "\n").find("no window \"Nobody\""), std::string::npos);
  EXPECT_NE(Run("snapshot \"Other " + path + "\n"), "") << "no closing quote";

  EXPECT_NE(Run("quit\n").find("no main window"), std::string::npos);
  CWinApp app("ScriptQuit");
  CWnd main;
  // Attach leaves the window's procedure in place, so PanelProc still handles WM_CLOSE and `main`
  // only supplies the handle.
  main.Attach(m_other);
  app.m_pMainWnd = &main;
  bool closed = false;
  // Returning false passes the message on; the filter only watches here, and the window still has
  // to receive its WM_CLOSE.
  m_driver.SetMessageFilter([&](MSG& msg) {
    closed = closed || (msg.hwnd == m_other && msg.message == WM_CLOSE);
    return false;
  });
  // "quit" only posts WM_CLOSE; "idle" lets the driver handle it before the checks.
  EXPECT_EQ(Run("quit\nidle\n"), "");
  m_driver.SetMessageFilter(nullptr);
  EXPECT_TRUE(closed) << "the posted WM_CLOSE passes the program's pre-translation";
  EXPECT_FALSE(IsWindow(m_other));
  // The window is already destroyed, so TearDown must not be given the old handle.
  m_other = nullptr;
  app.m_pMainWnd = nullptr;
  // `main` saw no messages and still holds the dead handle; its destructor would try to destroy
  // that window.
  main.Detach();
}

TEST_F(ScriptCommandsTest, TheDriversOwnLoopsOfferMessagesToTheFilter) {
  std::vector<UINT> keys;
  bool swallow = false;
  // The lambda captures by reference, so setting `swallow` later changes its answer without a new
  // filter. True takes the message out of the loop before it is dispatched. The filter is removed
  // before these locals end.
  m_driver.SetMessageFilter([&](MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    keys.push_back(static_cast<UINT>(msg.wParam));
    return swallow;
  });
  SetFocus(m_edit);
  SendMessageW(m_edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(Run("key F5\nkey END\n"), "");
  EXPECT_EQ(keys, std::vector<UINT>({VK_F5, VK_END}));
  swallow = true;
  EXPECT_EQ(Run("type x\n"), "");
  m_driver.SetMessageFilter(nullptr);
  EXPECT_EQ(Run("expect #14 Bindlach 95463\n"), "") << "a key the filter takes never reaches the edit";
}

TEST(HtmlHelp, RecordsTheTopicAndOpensNothing) {
  platform::ClearDebugLog();
  EXPECT_EQ(HtmlHelpA(nullptr, "C:\\Programme\\Dorvane\\Dorvane.chm::/Verwaltung_eigener_Karten.htm",
                      HH_DISPLAY_TOPIC, 0),
            nullptr);
  // A null file is recorded as an empty name, which leaves the blank after "HtmlHelp" at the end
  // of the line.
  EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_DISPLAY_TOPIC, 0), nullptr);
  const std::vector<std::string> log = platform::DebugLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "HtmlHelp C:\\Programme\\Dorvane\\Dorvane.chm::/Verwaltung_eigener_Karten.htm");
  EXPECT_EQ(log[1], "HtmlHelp ");
}

}  // namespace
