// The dialog manager: templates in memory, dialog units, modal loops answered through the modal-loop hook with
// the owner disabled meanwhile, Enter / Esc / Tab / arrows, default buttons, dialog-item helpers, WM_CTLCOLOR*
// brushes and message boxes as dialogs.
#include <cstring>
#include <thread>

#include "controls_fixture.h"
#include "platform/controls/dialog_template.h"
#include "platform/controls/message_box.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/module.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/modal_hook.h"

namespace controlstest {
namespace {

constexpr WORD kEditId = 100;
constexpr WORD kOtherId = 101;
constexpr WORD kCheckId = 102;
constexpr WORD kDisabledId = 103;
constexpr WORD kLabelId = 104;
constexpr WORD kRadio1 = 110;
constexpr WORD kRadio2 = 111;
constexpr WORD kRadio3 = 112;

// Ids of the BN_CLICKED commands in order of arrival. Tests compare the whole list, so an extra or
// repeated press fails them too.
std::vector<int> g_commands;
bool g_init_seen = false;
std::u16string g_edit_text;  // the edit's text when the dialog ended

// BN_CLICKED is zero, so a WM_COMMAND carrying a bare id, as sent for Enter or Esc, is recorded
// like a real click. OK, Cancel and Other also end the dialog; the check box and the radio buttons
// are only recorded.
INT_PTR RecordingDialogProc(HWND dialog, UINT message, WPARAM w_param, LPARAM) {
  if (message == WM_INITDIALOG) {
    g_init_seen = true;
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(w_param) == BN_CLICKED) {
    g_commands.push_back(LOWORD(w_param));
    if (LOWORD(w_param) == IDOK || LOWORD(w_param) == IDCANCEL || LOWORD(w_param) == kOtherId) {
      // The text is copied out before EndDialog, because a modal dialog and its edit are gone by
      // the time the caller gets the result.
      WCHAR text[64] = {};
      GetDlgItemTextW(dialog, kEditId, text, 64);
      g_edit_text = text;
      EndDialog(dialog, LOWORD(w_param));
    }
    return TRUE;
  }
  return FALSE;
}

// An edit, a label, OK (default), Cancel, another push button, a check box, a disabled button and a radio group.
platform::DialogTemplateBuilder StandardDialog(DWORD extra_style = 0) {
  // Callers pass WS_VISIBLE as the extra style when a modeless dialog has to be on screen for
  // focus and key handling.
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME | extra_style, 10, 10, 180, 120, u"Test");
  // Item order is the tab order, and several tests depend on it. Of the radio buttons only the
  // first has WS_TABSTOP, so Tab enters the group once. WS_GROUP on that button and on the closing
  // etched line bounds the group for the arrow keys.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassStatic, u"Name:", kLabelId, SS_LEFT | WS_VISIBLE, 5, 5, 40, 10)
      .Item(kDialogClassEdit, u"abc", kEditId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 50, 5, 100, 12)
      .Item(kDialogClassButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 5, 100, 40, 14)
      .Item(kDialogClassButton, u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 50, 100, 40, 14)
      .Item(kDialogClassButton, u"Other", kOtherId, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 95, 100, 40, 14)
      .Item(kDialogClassButton, u"Check", kCheckId, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 5, 25, 60, 10)
      .Item(kDialogClassButton, u"Off", kDisabledId, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_DISABLED, 70, 25,
            40, 14)
      .Item(kDialogClassButton, u"One", kRadio1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 5, 45, 50,
            10)
      .Item(kDialogClassButton, u"Two", kRadio2, BS_AUTORADIOBUTTON | WS_VISIBLE, 5, 57, 50, 10)
      .Item(kDialogClassButton, u"Three", kRadio3, BS_AUTORADIOBUTTON | WS_VISIBLE, 5, 69, 50, 10)
      .Item(kDialogClassStatic, u"", 0xFFFF, SS_ETCHEDHORZ | WS_GROUP | WS_VISIBLE, 5, 90, 170, 1);
  return b;
}

// Fixture for dialogs over the parent window of ControlsTest. A test puts its modeless dialog in
// m_dialog and TearDown destroys it; modal tests answer from inside a hook or through the script
// driver.
class DialogTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_commands.clear();
    g_init_seen = false;
  }
  void TearDown() override {
    // The hooks are lambdas that capture locals of the test by reference, so the hook is removed
    // before anything else can run a modal loop.
    platform::OnModalLoop(nullptr);
    // A test may have destroyed the dialog already, hence the IsWindow check.
    if (m_dialog && IsWindow(m_dialog)) DestroyWindow(m_dialog);
    ControlsTest::TearDown();
  }
  // Creates a modeless dialog with RecordingDialogProc and pumps its pending messages. The builder
  // moves into the fixture first, so the template memory stays valid as long as the dialog is in
  // use.
  HWND Modeless(platform::DialogTemplateBuilder builder) {
    m_builder = std::move(builder);
    m_dialog = CreateDialogIndirectParamW(nullptr, m_builder.Template(), m_parent, RecordingDialogProc, 0);
    EXPECT_NE(m_dialog, nullptr);
    Pump(m_dialog);
    return m_dialog;
  }
  // Holds an empty template until Modeless or a test moves a real one in.
  platform::DialogTemplateBuilder m_builder{0, 0, 0, 0, 0};
  HWND m_dialog = nullptr;
};

TEST(DialogTemplate, BuilderOutputReadsBackItemForItem) {
  // The three items cover the different encodings: a class given as an atom, a class given by name
  // with an extended style, and a title that is a resource ordinal.
  platform::DialogTemplateBuilder b(WS_POPUP | DS_CENTER, 1, 2, 100, 50, u"Title");
  b.Font(9, u"MS Sans Serif")
      .Item(kDialogClassButton, u"OK", IDOK, BS_DEFPUSHBUTTON, 3, 4, 30, 14)
      .Item(u"SysTreeView32", u"", 7, 0x0002, 5, 6, 50, 40, WS_EX_CLIENTEDGE)
      .PictureItem(1138, 8, SS_BITMAP, 1, 1, 10, 10);
  const std::vector<BYTE> bytes = b.Bytes();
  platform::DialogTemplate t;
  std::string error;
  ASSERT_TRUE(platform::ParseDialogTemplate(bytes.data(), bytes.size(), t, &error)) << error;
  // DS_SETFONT was not passed to the constructor; it comes from calling Font, and tells a reader
  // that a point size and a face name follow the title.
  EXPECT_EQ(t.style, WS_POPUP | DS_CENTER | DS_SETFONT);
  EXPECT_EQ(t.title, u"Title");
  EXPECT_EQ(t.point_size, 9);
  EXPECT_EQ(t.face, u"MS Sans Serif");
  ASSERT_EQ(t.items.size(), 3u);
  // The button was written as a class atom and comes back as a class name, so users of the parsed
  // template need not know about atoms.
  EXPECT_EQ(t.items[0].class_name, u"Button");
  EXPECT_EQ(t.items[0].title, u"OK");
  EXPECT_EQ(t.items[0].id, static_cast<DWORD>(IDOK));
  EXPECT_EQ(t.items[1].class_name, u"SysTreeView32");
  EXPECT_EQ(t.items[1].ex_style, WS_EX_CLIENTEDGE);
  EXPECT_EQ(t.items[1].cy, 40);
  EXPECT_TRUE(t.items[2].title_is_ordinal);
  EXPECT_EQ(t.items[2].title_ordinal, 1138);
}

TEST(DialogTemplate, EveryTruncationIsRejectedWithAReason) {
  platform::DialogTemplateBuilder b(WS_POPUP, 0, 0, 100, 50, u"T");
  b.Font(8, u"MS Sans Serif").Item(kDialogClassEdit, u"text", 5, WS_BORDER, 1, 1, 50, 12);
  const std::vector<BYTE> bytes = b.Bytes();
  // Tries each length from 0 up to one byte short of the whole. That even the last byte counts
  // means the builder leaves no unused tail, and the streamed size names the length that failed.
  for (size_t size = 0; size < bytes.size(); ++size) {
    platform::DialogTemplate t;
    std::string error;
    EXPECT_FALSE(platform::ParseDialogTemplate(bytes.data(), size, t, &error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
}

TEST(DialogTemplate, RejectsUnknownClassAtomsAndHugeCounts) {
  platform::DialogTemplateBuilder b(WS_POPUP, 0, 0, 100, 50, u"T");
  // The predefined class atoms run from 0x80 (button) to 0x85 (combo box), so 0x86 is the first
  // value past them.
  b.Item(0x86, u"x", 1, 0, 0, 0, 10, 10);
  std::vector<BYTE> bytes = b.Bytes();
  platform::DialogTemplate t;
  std::string error;
  EXPECT_FALSE(platform::ParseDialogTemplate(bytes.data(), bytes.size(), t, &error));
  EXPECT_NE(error.find("class atom"), std::string::npos) << error;
  // The count is a little-endian word after the two DWORDs of style and extended style, hence
  // offset 8. Both bytes at 0xFF claim 65535 items. The bad atom is still there, yet the count is
  // reported, so it is checked before the items are read.
  bytes[8] = 0xFF;  // cdit low byte
  bytes[9] = 0xFF;
  EXPECT_FALSE(platform::ParseDialogTemplate(bytes.data(), bytes.size(), t, &error));
  EXPECT_NE(error.find("item count"), std::string::npos) << error;
}

TEST_F(DialogTest, DialogUnitsComeFromTheDialogFont) {
  // The global base units are those of the system font, 8 wide and 16 high, and not those of the
  // dialog's own font checked below.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
  HWND dialog = Modeless(StandardDialog());
  LOGFONTW lf{};
  // Rebuilds the font that the template asks for. 8 points at 96 dpi is 768 / 72, rounded to 11,
  // and the negative sign asks for character height rather than cell height.
  lf.lfHeight = -MulDiv(8, 96, 72);
  const std::u16string face = u"MS Sans Serif";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE size{};
  GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
  // The font must be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  // The average width of the 52 letters, rounded to nearest: an extent of 338 gives 338 / 26 = 13,
  // then (13 + 1) / 2 = 7, where the exact average is 6.5.
  const int base_x = (size.cx / 26 + 1) / 2;
  const int base_y = metrics.tmHeight;
  ASSERT_GT(base_x, 0);
  // Four horizontal units make one base_x and eight vertical units one base_y, so the left and top
  // edges must map to exactly the base units.
  RECT rect{4, 8, 100, 80};
  ASSERT_TRUE(MapDialogRect(dialog, &rect));
  EXPECT_EQ(rect.left, base_x);
  EXPECT_EQ(rect.top, base_y);
  EXPECT_EQ(rect.right, MulDiv(100, base_x, 4));
  EXPECT_EQ(rect.bottom, MulDiv(80, base_y, 8));
  // The edit sits at (50, 5) dialog units, 100 x 12 in size, inside the dialog's client area.
  RECT edit{};
  GetWindowRect(GetDlgItem(dialog, kEditId), &edit);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  EXPECT_EQ(edit.left - origin.x, MulDiv(50, base_x, 4));
  EXPECT_EQ(edit.top - origin.y, MulDiv(5, base_y, 8));
  // Each edge is rounded by itself and the width is their difference. With a base_x of 7 the edges
  // 150 and 50 map to 263 and 88, a width of 175.
  EXPECT_EQ(edit.right - edit.left, MulDiv(150, base_x, 4) - MulDiv(50, base_x, 4));
  RECT client{};
  GetClientRect(dialog, &client);
  // The template's 180 x 120 units describe the client area; caption and frame come on top.
  EXPECT_EQ(client.right, MulDiv(180, base_x, 4) - MulDiv(0, base_x, 4));
  EXPECT_EQ(client.bottom, MulDiv(120, base_y, 8));
  EXPECT_TRUE(g_init_seen);
}

TEST_F(DialogTest, ModalDialogIsAnsweredThroughTheHookWithItsOwnerDisabledMeanwhile) {
  platform::DialogTemplateBuilder b = StandardDialog();
  bool owner_disabled_inside = false;
  bool dialog_visible_inside = false;
  int hook_calls = 0;
  // Runs inside DialogBoxIndirectParamW, the one place where the test can look at the running
  // dialog. The flags are copied out because the owner is enabled again before that call returns.
  platform::OnModalLoop([&](HWND dialog) {
    ++hook_calls;
    owner_disabled_inside = !IsWindowEnabled(m_parent);
    dialog_visible_inside = IsWindowVisible(dialog) != FALSE;
    EXPECT_EQ(platform::ActiveModalDialogs(), std::vector<HWND>{dialog});
    // BM_CLICK is sent, not posted, so the dialog procedure has recorded the command and called
    // EndDialog before the hook returns.
    SendMessageW(GetDlgItem(dialog, kOtherId), BM_CLICK, 0, 0);
    return true;
  });
  const INT_PTR result = DialogBoxIndirectParamW(nullptr, b.Template(), m_parent, RecordingDialogProc, 0);
  EXPECT_EQ(result, kOtherId);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_TRUE(owner_disabled_inside);
  EXPECT_TRUE(dialog_visible_inside);
  EXPECT_TRUE(IsWindowEnabled(m_parent));
  EXPECT_TRUE(platform::ActiveModalDialogs().empty());
}

TEST_F(DialogTest, ScriptDriverAnswersTheModalDialogAndTheLoopReturnsTheAnswer) {
  platform::DialogTemplateBuilder b = StandardDialog();
  platform::ScriptDriver driver;
  driver.AnswerNextModal(IDCANCEL);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, b.Template(), m_parent, RecordingDialogProc, 0), IDCANCEL);
  EXPECT_EQ(driver.PendingAnswers(), 0u);
  // The scripted answer arrived as a command in the dialog procedure, so code that validates or
  // saves on a button press also runs under a script.
  EXPECT_EQ(g_commands, std::vector<int>{IDCANCEL});
  EXPECT_TRUE(IsWindowEnabled(m_parent));
  // Typing inside the dialog through a script, then answering.
  std::string error;
  g_commands.clear();
  // The dialog opens from a message handler because DialogBoxIndirectParamW blocks. RunScript has
  // to be the outer call, so that it can deliver WM_USER and then go on with its steps while the
  // dialog's loop is running.
  SetParentHook([&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_USER) {
      EXPECT_EQ(DialogBoxIndirectParamW(nullptr, b.Template(), m_parent, RecordingDialogProc, 0), IDOK);
    }
    return false;
  });
  PostMessageW(m_parent, WM_USER, 0, 0);
  // The idle step lets the posted WM_USER open the dialog before any typing. The 1 after answer is
  // IDOK.
  EXPECT_TRUE(driver.RunScript("idle\ntype xy\nanswer 1\n", error)) << error;
  EXPECT_EQ(g_commands, std::vector<int>{IDOK});
  EXPECT_EQ(g_edit_text, u"xy");  // typed over the selected initial text
}

TEST_F(DialogTest, ScriptedDialogKeysReachTheDialogManager) {
  platform::DialogTemplateBuilder b = StandardDialog();
  struct Case {
    const char* script;
    int expected;
  };
  const Case cases[] = {
      {"idle\nkey RETURN\n", IDOK},                  // the default push button
      {"idle\nkey ESCAPE\n", IDCANCEL},
      {"idle\nkey TAB\nkey TAB\nkey RETURN\n", IDCANCEL},  // edit -> OK -> Cancel, which takes Enter itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    g_commands.clear();
    INT_PTR result = 0;
    // Set again for each case, as it captures that pass's result variable by reference. The result
    // is checked after RunScript, when the dialog has ended.
    SetParentHook([&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
      if (message == WM_USER) result = DialogBoxIndirectParamW(nullptr, b.Template(), m_parent, RecordingDialogProc, 0);
      return false;
    });
    platform::ScriptDriver driver;
    PostMessageW(m_parent, WM_USER, 0, 0);
    std::string error;
    EXPECT_TRUE(driver.RunScript(c.script, error)) << error;
    EXPECT_EQ(result, c.expected);
    // A single entry shows that the key pressed one button once and was not handled a second time
    // by the focused control.
    EXPECT_EQ(g_commands, std::vector<int>{c.expected});
  }
}

TEST_F(DialogTest, SetFocusDuringInitDialogChoosesTheFocusedControl) {
  platform::DialogTemplateBuilder b = StandardDialog();
  // Static because the procedure below must stay without captures to convert to a plain DLGPROC
  // pointer.
  static HWND s_focus_inside_init = nullptr;
  auto proc = [](HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // The dialog is not shown yet at this moment, and the focus must be accepted all the same.
      SetFocus(GetDlgItem(dialog, kOtherId));
      s_focus_inside_init = GetFocus();
      return FALSE;  // the focus was set here
    }
    return RecordingDialogProc(dialog, message, w_param, l_param);
  };
  HWND focus_when_shown = nullptr;
  platform::OnModalLoop([&](HWND dialog) {
    focus_when_shown = GetFocus();
    EXPECT_EQ(focus_when_shown, GetDlgItem(dialog, kOtherId));
    // The high word is zero, which equals BN_CLICKED, so RecordingDialogProc takes this as a press
    // of Cancel and ends the dialog.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, b.Template(), m_parent, proc, 0), IDCANCEL);
  // Without this check two null handles would compare equal below and hide a focus that was never
  // set.
  EXPECT_NE(s_focus_inside_init, nullptr);
  EXPECT_EQ(s_focus_inside_init, focus_when_shown);
  // A modeless dialog shown from its template keeps the choice as well.
  m_builder = StandardDialog(WS_VISIBLE);
  m_dialog = CreateDialogIndirectParamW(nullptr, m_builder.Template(), m_parent, proc, 0);
  ASSERT_NE(m_dialog, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(m_dialog, kOtherId));
  // A hidden control still refuses the focus.
  ShowWindow(GetDlgItem(m_dialog, kCheckId), SW_HIDE);
  // The refused call must leave the focus where it was, on the Other button.
  SetFocus(GetDlgItem(m_dialog, kCheckId));
  EXPECT_EQ(GetFocus(), GetDlgItem(m_dialog, kOtherId));
}

TEST_F(DialogTest, EndDialogInsideInitDialogNeverShowsTheDialog) {
  platform::DialogTemplateBuilder b = StandardDialog();
  auto proc = [](HWND dialog, UINT message, WPARAM, LPARAM param) -> INT_PTR {
    // The creation parameter doubles as the result, so the 42 passed below must come back
    // unchanged from a dialog that ends before its loop begins.
    if (message == WM_INITDIALOG) EndDialog(dialog, param);
    return FALSE;
  };
  int hook_calls = 0;
  // Counts modal loops. It must not run at all here, because the dialog has already ended when the
  // loop would start.
  platform::OnModalLoop([&](HWND) {
    ++hook_calls;
    return false;
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, b.Template(), m_parent, proc, 42), 42);
  EXPECT_EQ(hook_calls, 0);
  EXPECT_TRUE(IsWindowEnabled(m_parent));
}

TEST_F(DialogTest, EnterAndEscapePressTheDefaultButtonAndCancel) {
  struct Case {
    WORD focus;
    int key;
    int expected;
  };
  const Case cases[] = {
      {kEditId, VK_RETURN, IDOK},     // the default push button
      {kEditId, VK_ESCAPE, IDCANCEL},
      {kOtherId, VK_RETURN, kOtherId},  // a focused push button takes Enter itself
      {kCheckId, VK_RETURN, IDOK},
  };
  // A focused check box does not claim Enter as a push button does, so the key falls through to
  // the default button, OK.
  for (const Case& c : cases) {
    g_commands.clear();
    HWND dialog = Modeless(StandardDialog(WS_VISIBLE));
    SetFocus(GetDlgItem(dialog, c.focus));
    Key(c.key, dialog);
    ASSERT_EQ(g_commands.size(), 1u) << c.focus << " " << c.key;
    EXPECT_EQ(g_commands[0], c.expected) << c.focus << " " << c.key;
    // Each case starts with a new dialog. The handle is cleared so that neither TearDown nor the
    // next pass works with a destroyed window.
    DestroyWindow(dialog);
    m_dialog = nullptr;
  }
}

TEST_F(DialogTest, DefaultButtonFollowsDmSetDefId) {
  HWND dialog = Modeless(StandardDialog(WS_VISIBLE));
  // The low word of the reply is the id, and the high word DC_HASDEFID says that there is a
  // default button.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  SendMessageW(dialog, DM_SETDEFID, kOtherId, 0);
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(kOtherId, DC_HASDEFID));
  // The default is also visible in the button styles: the old button must drop to a plain push
  // button when the new one becomes BS_DEFPUSHBUTTON, so that only one of them is drawn as
  // default.
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, kOtherId), GWL_STYLE) & BS_TYPEMASK,
            static_cast<LONG>(BS_DEFPUSHBUTTON));
  // The focus goes to the edit because a focused push button would take Enter itself and the
  // default id would not be tested.
  SetFocus(GetDlgItem(dialog, kEditId));
  Key(VK_RETURN, dialog);
  EXPECT_EQ(g_commands, std::vector<int>{kOtherId});
}

TEST_F(DialogTest, TabAndShiftTabFollowTheTabStopsSkippingDisabledItems) {
  HWND dialog = Modeless(StandardDialog(WS_VISIBLE));
  // WM_INITDIALOG returned TRUE: the first tab stop has the focus, its text selected.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kEditId));
  DWORD start = 0;
  DWORD end = 0;
  SendDlgItemMessageW(dialog, kEditId, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  // The selection spans all three characters of the initial "abc", which is why typing replaces
  // it.
  EXPECT_EQ(end, 3u);
  // After the check box comes the disabled Off button, which is passed over. From the first radio
  // button the next Tab skips Two and Three, which are no tab stops, and wraps to the edit.
  const WORD forward[] = {IDOK, IDCANCEL, kOtherId, kCheckId, kRadio1, kEditId};
  for (WORD id : forward) {
    Key(VK_TAB, dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  // Shift is held down through the injected key state for the whole backward walk. It starts at
  // the edit, so the first step wraps to the last tab stop.
  platform::InjectKey(VK_SHIFT, true);
  const WORD backward[] = {kRadio1, kCheckId, kOtherId};
  for (WORD id : backward) {
    Key(VK_TAB, dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  // Released and pumped, so that Shift does not stay down for later input.
  platform::InjectKey(VK_SHIFT, false);
  Pump(dialog);
  // With no starting control the search gives the first tab stop going forward and the last one
  // going back.
  EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), GetDlgItem(dialog, kEditId));
  EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, TRUE), GetDlgItem(dialog, kRadio1));
}

TEST_F(DialogTest, ArrowsMoveWithinTheRadioGroupAndCheckAutomaticRadios) {
  HWND dialog = Modeless(StandardDialog(WS_VISIBLE));
  SetFocus(GetDlgItem(dialog, kRadio1));
  // Moving the focus by arrow also checks an automatic radio button: One to Two here, then Two to
  // Three, then back to One.
  Key(VK_DOWN, dialog);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kRadio2);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio2), BST_CHECKED);
  Key(VK_DOWN, dialog);
  Key(VK_DOWN, dialog);  // wraps within the group
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kRadio1);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio1), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio2), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio3), BST_UNCHECKED);
  // Going backwards from the first button wraps to the last one, and does not leave the group for
  // the items before it.
  EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, kRadio1), TRUE), GetDlgItem(dialog, kRadio3));
}

TEST_F(DialogTest, ItemHelpersReadAndWriteTextsNumbersAndChecks) {
  HWND dialog = Modeless(StandardDialog());
  struct IntCase {
    const char16_t* text;
    BOOL is_signed;
    BOOL translated;
    UINT value;
  };
  // A number must fit completely: surrounding blanks are accepted, trailing letters are not.
  // 4294967295 is the largest unsigned value and one more overflows; 2147483648 is one above the
  // largest signed value. A refused text gives 0.
  const IntCase cases[] = {
      {u"42", FALSE, TRUE, 42},        {u" -17 ", TRUE, TRUE, static_cast<UINT>(-17)},
      {u"-17", FALSE, FALSE, 0},       {u"12a", FALSE, FALSE, 0},
      {u"", FALSE, FALSE, 0},          {u"4294967295", FALSE, TRUE, 4294967295u},
      {u"4294967296", FALSE, FALSE, 0}, {u"2147483648", TRUE, FALSE, 0},
  };
  for (const IntCase& c : cases) {
    SetDlgItemTextW(dialog, kEditId, c.text);
    // Starts as the opposite of the expected flag, so a call that does not write it fails the
    // test.
    BOOL translated = !c.translated;
    EXPECT_EQ(GetDlgItemInt(dialog, kEditId, &translated, c.is_signed), c.value) << static_cast<int>(c.text[0]);
    EXPECT_EQ(translated, c.translated);
  }
  SetDlgItemInt(dialog, kEditId, static_cast<UINT>(-5), TRUE);
  WCHAR buffer[16];
  EXPECT_EQ(GetDlgItemTextW(dialog, kEditId, buffer, 16), 2u);
  EXPECT_EQ(std::u16string(buffer), u"-5");
  char narrow[16];
  // No item has the id 999. The length is 0 and the buffer must still be terminated, as callers
  // read it without checking.
  EXPECT_EQ(GetDlgItemTextA(dialog, 999, narrow, 16), 0u);
  EXPECT_EQ(narrow[0], '\0');
  CheckDlgButton(dialog, kCheckId, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kCheckId), BST_CHECKED);
  // Checks the last button of the range and clears the others in it.
  CheckRadioButton(dialog, kRadio1, kRadio3, kRadio3);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio1), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, kRadio3), BST_CHECKED);
}

TEST_F(DialogTest, WmCloseBecomesIdCancel) {
  HWND dialog = Modeless(StandardDialog(WS_VISIBLE));
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  // Checked without pumping, so the command must have reached the procedure before the WM_CLOSE
  // call returned.
  EXPECT_EQ(g_commands, std::vector<int>{IDCANCEL});
}

HBRUSH g_red_brush = nullptr;

// For WM_CTLCOLOR messages the return value is the brush itself and not a handled flag, so FALSE
// leaves the default colours in place.
INT_PTR ColouringProc(HWND, UINT message, WPARAM w_param, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_CTLCOLORSTATIC) {
    SetBkColor(reinterpret_cast<HDC>(w_param), RGB(255, 0, 0));
    return reinterpret_cast<INT_PTR>(g_red_brush);
  }
  return FALSE;
}

TEST_F(DialogTest, CtlColorStaticBrushPaintsTheStatic) {
  g_red_brush = CreateSolidBrush(RGB(255, 0, 0));
  // Both texts are empty, so the sampled pixel inside the label can only show the background.
  platform::DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 100, 40, u"");
  b.Font(8, u"MS Sans Serif").Item(kDialogClassStatic, u"", 5, SS_LEFT | WS_VISIBLE, 10, 10, 40, 10);
  m_builder = std::move(b);
  m_dialog = CreateDialogIndirectParamW(nullptr, m_builder.Template(), m_parent, ColouringProc, 0);
  ASSERT_NE(m_dialog, nullptr);
  UpdateWindow(m_dialog);
  Pump(m_dialog);
  HWND label = GetDlgItem(m_dialog, 5);
  HDC dc = GetDC(label);
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
  ReleaseDC(label, dc);
  HDC dialog_dc = GetDC(m_dialog);
  // The dialog's own background keeps the face colour, so the brush was applied to the static
  // alone.
  EXPECT_EQ(GetPixel(dialog_dc, 1, 1), GetSysColor(COLOR_3DFACE));
  ReleaseDC(m_dialog, dialog_dc);
  // The dialog goes first because it may still ask for the brush while it exists.
  DestroyWindow(m_dialog);
  m_dialog = nullptr;
  DeleteObject(g_red_brush);
}

TEST_F(DialogTest, PictureItemShowsTheBitmapResourceAtItsOwnSize) {
  // A 4 x 3 32-bit DIB resource of the program, all pixels one colour.
  static const std::vector<BYTE> kDib = [] {
    // A DIB resource is the info header followed directly by the pixels, with no file header. Rows
    // of 32-bit pixels need no padding, so the size is 40 + 4 * 3 * 4 = 88 bytes.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 4;
    header.biHeight = 3;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::vector<BYTE> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int i = 0; i < 12; ++i) bytes.insert(bytes.end(), {0x40, 0x80, 0xC0, 0x00});  // B, G, R
    return bytes;
  }();
  platform::RegisterResource("", 77, RT_BITMAP, kDib.data(), kDib.size());
  platform::DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 100, 40, u"");
  // The template asks for 20 x 20 dialog units, but a bitmap static takes the size of its picture,
  // 4 x 3 pixels.
  b.Font(8, u"MS Sans Serif").PictureItem(77, 5, SS_BITMAP | WS_VISIBLE, 10, 10, 20, 20);
  m_builder = std::move(b);
  m_dialog = CreateDialogIndirectParamW(nullptr, m_builder.Template(), m_parent, RecordingDialogProc, 0);
  ASSERT_NE(m_dialog, nullptr);
  HWND picture = GetDlgItem(m_dialog, 5);
  EXPECT_NE(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  RECT rect{};
  GetClientRect(picture, &rect);
  EXPECT_EQ(rect.right, 4);
  EXPECT_EQ(rect.bottom, 3);
  UpdateWindow(m_dialog);
  HDC dc = GetDC(picture);
  // The stored bytes are in blue, green, red order, so 40 80 C0 reads back with red as 0xC0.
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xC0, 0x80, 0x40));
  ReleaseDC(picture, dc);
}

// Adds real dialogs for message boxes to DialogTest. They are installed and removed around each
// test, so the other dialog tests run without them.
class MessageBoxTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The records are kept outside the fixture, and the test below expects exactly one for each of
    // its cases.
    platform::ClearRecordedMessageBoxes();
    platform::InstallMessageBoxDialogs();
  }
  void TearDown() override {
    platform::UninstallMessageBoxDialogs();
    DialogTest::TearDown();
  }
};

TEST_F(MessageBoxTest, MessageBoxIsAModalDialogReturningThePressedButton) {
  struct Case {
    UINT type;
    int key;          // a key pressed in the box, or 0
    int command;      // else a command sent to the box
    int expected;
    std::vector<int> buttons;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONHAND, VK_RETURN, 0, IDOK, {IDOK}},
      {MB_OK, VK_ESCAPE, 0, IDOK, {IDOK}},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, VK_RETURN, 0, IDNO, {IDYES, IDNO}},
      {MB_YESNOCANCEL, VK_ESCAPE, 0, IDCANCEL, {IDYES, IDNO, IDCANCEL}},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, 0, IDCANCEL, IDCANCEL, {IDOK, IDCANCEL}},
      {MB_RETRYCANCEL, 0, IDRETRY, IDRETRY, {IDRETRY, IDCANCEL}},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, VK_RETURN, 0, IDIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
  };
  // Every case runs a complete box. With MB_OK alone Esc still answers IDOK, although there is no
  // Cancel button; the MB_DEFBUTTON flags decide what Enter presses.
  for (const Case& c : cases) {
    bool owner_disabled = false;
    std::vector<int> buttons;
    std::u16string title;
    platform::OnModalLoop([&](HWND box) {
      owner_disabled = !IsWindowEnabled(m_parent);
      title = Text(box);
      // Asks for each standard id, so a button that should not be there is found as well as a
      // missing one.
      for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        if (GetDlgItem(box, id)) buttons.push_back(id);
      }
      if (c.key) {
        platform::InjectKey(c.key, true);
        platform::InjectKey(c.key, false);
      } else {
        SendMessageW(box, WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
      }
      return true;
    });
    EXPECT_EQ(MessageBoxW(m_parent, u"Something happened.", u"Caption", c.type), c.expected) << c.type;
    EXPECT_TRUE(owner_disabled);
    EXPECT_EQ(title, u"Caption");
    // Compared as sets: the cases list the buttons in reading order, the probe finds them in its
    // own order.
    std::sort(buttons.begin(), buttons.end());
    std::vector<int> expected_buttons = c.buttons;
    std::sort(expected_buttons.begin(), expected_buttons.end());
    EXPECT_EQ(buttons, expected_buttons) << c.type;
    EXPECT_TRUE(IsWindowEnabled(m_parent));
  }
  const std::vector<platform::MessageBoxRecord> records = platform::RecordedMessageBoxes();
  ASSERT_EQ(records.size(), std::size(cases));
  // The third case is the Yes/No box whose second button is the default, so the record holds the
  // answer given and not just the first button.
  EXPECT_EQ(records[2].answer, IDNO);
}

TEST_F(MessageBoxTest, BoxesOffTheUiThreadKeepTheDefaultAnswerWithoutADialog) {
  int hook_calls = 0;
  platform::OnModalLoop([&](HWND) {
    ++hook_calls;
    return false;
  });
  int answer = 0;
  // The main thread waits in join and pumps no messages, so a box that needed it would never
  // finish. The default answer is the second button, No.
  std::thread worker([&] { answer = MessageBoxA(nullptr, "from a worker", "Worker", MB_YESNO | MB_DEFBUTTON2); });
  worker.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(hook_calls, 0);
}

}  // namespace
}  // namespace controlstest
