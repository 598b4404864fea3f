// The shell's dialogs answered through the modal-loop hook: the message dialog's size, buttons, record and colour
// rule beside the form view's; the folder name dialog taking back refused characters and keeping an empty name
// from closing it; the device folder dialog on an emulated handheld (paths of new folders, one listing per
// folder, the root's empty path).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/resources/shell_resources.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/shell_dialogs.h"
#include "desktop/shell/tests/window_test_support.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window_host.h"

namespace fs = std::filesystem;
namespace dr = desktop_resources;

namespace {

using Step = std::function<void(HWND dialog)>;

// DoModal blocks until its dialog ends, so a test hands its actions to Script first and then calls
// DoModal. The steps run inside the modal loop, copy what they see into the test's local
// variables, and the test checks those after DoModal has returned.
class ShellDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    RegisterGermanResourcesOnce<dr::AddShellResources>();
    platform::ClearRecordedMessageBoxes();
  }
  // The hook goes first because its steps hold references to the test's local variables, which no
  // longer exist here. The host is detached before m_host is destroyed with the fixture, so that
  // no global pointer is left to a dead object.
  void TearDown() override {
    platform::OnModalLoop(nullptr);
    platform::SetWindowHost(nullptr);
  }
  // One step per idle pass of the innermost modal loop; a dialog still open after the last step is cancelled.
  void Script(std::vector<Step> steps) {
    // The steps and the position are shared, so copies of the hook all advance the same script.
    auto shared = std::make_shared<std::vector<Step>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    // The position moves on before the step itself runs. This matters when a step opens another
    // modal dialog: the inner loop calls this hook again while the outer step is still active, and
    // must get the next step, not the same one.
    platform::OnModalLoop([shared, next](HWND dialog) {
      // Without this fallback a script that is too short would leave DoModal waiting for ever.
      // With it the test goes on and sees IDCANCEL as the result.
      if (*next >= shared->size()) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
      }
      (*shared)[(*next)++](dialog);
      return true;
    });
  }
  // Sent, not posted: the dialog's handler, with any modal dialog it opens, has finished when
  // Press returns.
  static void Press(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  static CRect ClientRectOf(HWND dialog, int id) {
    CRect rect;
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    // A RECT is passed as its two corner points, hence the count of 2; the null source window
    // means screen coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  platform::HeadlessHost m_host;
  CWinApp m_app{"ShellDialogTest"};
};

TEST_F(ShellDialogTest, MessageDialogSizesToItsTextAndRecordsWhatItAsked) {
  MessageText text(2);
  text.SetCaption("Export");
  text.SetLine("Die Karte wurde erstellt.", 0);
  text.SetOrigin(10, 10);
  text.SetSize(400, 45);
  CRect window, client, ok, cancel;
  bool cancel_visible = true;
  // The first step measures while the window still exists. The second posts the Esc key to the OK
  // button instead of sending it, so that the key passes through the dialog's message loop, where
  // keyboard handling takes place; a sent message would go straight to the button.
  Script({[&](HWND dialog) {
            GetWindowRect(dialog, &window);
            GetClientRect(dialog, &client);
            ok = ClientRectOf(dialog, IDOK);
            cancel = ClientRectOf(dialog, IDCANCEL);
            cancel_visible = IsWindowVisible(GetDlgItem(dialog, IDCANCEL)) != FALSE;
          },
          [&](HWND dialog) { PostMessageA(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }});
  MessageDialog dialog(nullptr, dr::kIddMessage);
  dialog.m_text = &text;
  dialog.m_title = "Hinweis";
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // Esc ends even the one-button mode
  // For a text block of 400 by 45 the window comes to 430 by 123, which is 30 more in width and 78
  // more in height.
  EXPECT_EQ(window.Width(), 430);
  EXPECT_EQ(window.Height(), 123);
  EXPECT_FALSE(cancel_visible);
  EXPECT_EQ(ok.Width(), 178);
  // Half of the button's width of 178 is 89, so the single button sits centred.
  EXPECT_EQ(ok.left, client.Width() / 2 - 89);
  EXPECT_EQ(ok.top, client.Height() - 32);

  // Mode 1 (set as the programs' SetButtons does): both buttons with the caller's texts.
  Script({[&](HWND dialog) {
    char ok_text[32] = {};
    GetWindowTextA(GetDlgItem(dialog, IDOK), ok_text, sizeof ok_text);
    EXPECT_STREQ(ok_text, "Ja");
    cancel = ClientRectOf(dialog, IDCANCEL);
    ok = ClientRectOf(dialog, IDOK);
    Press(dialog, IDOK);
  }});
  MessageDialog question(nullptr, dr::kIddMessage);
  // The first dialog was filled through its public members, this one through the setters; both
  // ways must end in the same kind of record.
  question.SetText(&text);
  question.SetTitle("Frage");
  question.SetButtons(MessageDialog::kTwoButtons);
  question.SetOkText("Ja");
  question.SetCancelText("Nein");
  EXPECT_EQ(question.DoModal(), IDOK);
  EXPECT_EQ(ok.Width(), 92);
  // `client` still holds the first dialog's rectangle, since the second script does not measure
  // it. The check relies on the same text block giving both dialogs the same size.
  EXPECT_EQ(cancel.left, client.Width() / 2 + 20);
  EXPECT_EQ(cancel.top, client.Height() - 32);

  const std::vector<platform::MessageBoxRecord> boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The recorded caption is the dialog's class and its title; the text joins the block's caption
  // and its line with " | ".
  EXPECT_EQ(boxes[0].caption, "MessageDialog Hinweis");
  EXPECT_EQ(boxes[0].text, "Export | Die Karte wurde erstellt.");
  EXPECT_EQ(boxes[0].answer, IDCANCEL);
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(boxes[1].answer, IDOK);
  bool logged = false;
  for (const std::string& line : platform::DebugLog()) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test, and
    // the log line may go on after the text. One matching line is enough.
    logged |= line.rfind("MessageDialog Frage: Export | Die Karte wurde erstellt.", 0) == 0;
  }
  EXPECT_TRUE(logged);
}

// A panel of the form view base, for its colour rule.
class TestPanel : public CQuorvilFormView {
 public:
  // The test creates no window for the panel: it calls ControlColor directly, and the template id
  // only serves the base's constructor.
  TestPanel() : CQuorvilFormView(dr::kIddFolderName) {}
  using CQuorvilFormView::ControlColor;
};

TEST_F(ShellDialogTest, EditsAreOpaqueOnPanelsAndTransparentOnMessageDialogs) {
  // The colour rule leaves its background mode and text colour in the device context it is given,
  // so a memory context is enough to read them back.
  HDC dc = CreateCompatibleDC(nullptr);
  TestPanel panel;
  ASSERT_NE(panel.ControlColor(CDC::FromHandle(dc), nullptr, CTLCOLOR_EDIT), nullptr);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextColor(dc), RGB(50, 64, 101));
  panel.ControlColor(CDC::FromHandle(dc), nullptr, CTLCOLOR_STATIC);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));

  int dialog_mode = 0;
  COLORREF dialog_text = 0;
  Script({[&](HWND dialog) {
    // The static control's call above left the context transparent. It is set to opaque first, so
    // that a transparent result can only come from the dialog.
    SetBkMode(dc, OPAQUE);
    EXPECT_NE(SendMessageA(dialog, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0), 0);
    dialog_mode = GetBkMode(dc);
    dialog_text = GetTextColor(dc);
    Press(dialog, IDOK);
  }});
  MessageDialog dialog(nullptr, dr::kIddMessage);
  dialog.DoModal();  // without a text block: the template's size
  EXPECT_EQ(dialog_mode, TRANSPARENT);
  EXPECT_EQ(dialog_text, RGB(50, 64, 101));
  DeleteDC(dc);
}

TEST_F(ShellDialogTest, NameDialogTakesBackRefusedCharactersAndWantsAName) {
  std::string after_slash;
  int caret = -1;
  bool open_after_empty_ok = false;
  bool open_after_dots_ok = false;
  Script({[&](HWND dialog) {
            HWND edit = GetDlgItem(dialog, dr::kIdcFolderName);
            SendMessageA(edit, WM_CHAR, 'a', 0);
            // The text arrives as one insertion, as a paste would. The expected result is "a" and
            // not "ab": the whole insertion is taken back, not just the slash.
            SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("/b"));
            char text[32] = {};
            GetWindowTextA(edit, text, sizeof text);
            after_slash = text;
            DWORD start = 0;
            // Only the start of the selection is asked for. With "a" left in the box the caret may
            // stand at 1 at most.
            SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
            caret = static_cast<int>(start);
            SetWindowTextA(edit, "");
            Press(dialog, IDOK);
            open_after_empty_ok = IsWindow(dialog) != FALSE;
          },
          [&](HWND dialog) {
            // A name made up of dots and spaces counts as no name, just like the empty one.
            SetWindowTextA(GetDlgItem(dialog, dr::kIdcFolderName), ". .");
            Press(dialog, IDOK);
            open_after_dots_ok = IsWindow(dialog) != FALSE;
          },
          [&](HWND dialog) {
            // GetName can return this text only if the dialog outlived both earlier OKs. The space
            // inside the name is accepted.
            SetWindowTextA(GetDlgItem(dialog, dr::kIdcFolderName), "Karten 2");
            Press(dialog, IDOK);
          }});
  MessageText text(1);
  text.SetCaption("Neuer Ordner");
  NameDialog dialog(nullptr);
  dialog.SetText(&text);
  dialog.SetTitle("Neuer Ordner");
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(after_slash, "a");
  EXPECT_LE(caret, 1);
  EXPECT_TRUE(open_after_empty_ok);
  EXPECT_TRUE(open_after_dots_ok);
  EXPECT_EQ(std::string(dialog.GetName()), "Karten 2");
}

TEST_F(ShellDialogTest, EstimateWaitDialogCountsAndRemembersCancel) {
  // This dialog has its window as soon as it is constructed and is used without DoModal, so no
  // script is needed and the test works on the window directly. Cancelling only sets a flag for
  // the owner to query.
  EstimateWaitDialog dialog(nullptr, nullptr);
  ASSERT_NE(dialog.m_hWnd, nullptr);
  dialog.SetCount(20000);
  char count[16] = {};
  GetWindowTextA(GetDlgItem(dialog.m_hWnd, dr::kIdcWaitCount), count, sizeof count);
  EXPECT_STREQ(count, "20000");
  char title[32] = {};
  GetWindowTextA(dialog.m_hWnd, title, sizeof title);
  EXPECT_STREQ(title, "Bitte warten");
  EXPECT_FALSE(dialog.IsCancelled());
  Press(dialog.m_hWnd, dr::kIdcWaitCancel);
  EXPECT_TRUE(dialog.IsCancelled());
  EXPECT_TRUE(IsWindow(dialog.m_hWnd));  // the owner ends it
  // EndDialog does not destroy a window that runs outside DoModal, so DestroyWindow has to follow.
  dialog.EndDialog(0);
  dialog.DestroyWindow();
}

// Each test works on its own copy of the device fixture in a temporary folder, so folders created
// through the session can be checked on disk and the fixture itself stays unchanged.
class DeviceFolderDialogTest : public ShellDialogTest {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, so Disconnect can be
  // called on a session that never connected.
  void SetUp() override {
    ShellDialogTest::SetUp();
    ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
    fs::copy(SERVER_GRID_DEVICE, m_device, fs::copy_options::recursive);
    // Three levels are needed to show that a folder's children are listed only when its parent
    // opens: Tief must not appear before Karten is expanded.
    fs::create_directories(m_device + "/Karten/Alt/Tief");
    fs::create_directories(m_device + "/Karten/Neu");
    ASSERT_TRUE(m_session.Connect());
  }
  void TearDown() override {
    m_session.Disconnect();
    ShellDialogTest::TearDown();
  }
  // Searches the direct children only, by exact text, and gives null when none matches.
  static HTREEITEM Child(HWND tree, HTREEITEM parent, const std::string& text) {
    CTreeCtrl* control = static_cast<CTreeCtrl*>(CWnd::FromHandle(tree));
    for (HTREEITEM item = control->GetChildItem(parent); item != nullptr; item = control->GetNextSiblingItem(item)) {
      if (std::string(control->GetItemText(item)) == text) return item;
    }
    return nullptr;
  }
  // Counts direct children only; deeper levels are not included.
  static int ChildCount(HWND tree, HTREEITEM parent) {
    CTreeCtrl* control = static_cast<CTreeCtrl*>(CWnd::FromHandle(tree));
    int count = 0;
    for (HTREEITEM item = control->GetChildItem(parent); item != nullptr; item = control->GetNextSiblingItem(item)) {
      ++count;
    }
    return count;
  }
  // What a click on the item's expand button tells the dialog.
  static void Expanding(HWND dialog, HTREEITEM item) {
    // Only the notification is sent, the tree itself is not expanded. The header has to name the
    // control and the code, because the dialog finds its handler by them.
    NMTREEVIEWA view{};
    view.hdr.hwndFrom = GetDlgItem(dialog, dr::kIdcFolderTree);
    view.hdr.idFrom = dr::kIdcFolderTree;
    view.hdr.code = TVN_ITEMEXPANDINGA;
    view.action = TVE_EXPAND;
    view.itemNew.hItem = item;
    SendMessageA(dialog, WM_NOTIFY, dr::kIdcFolderTree, reinterpret_cast<LPARAM>(&view));
  }
  static HWND Tree(HWND dialog) { return GetDlgItem(dialog, dr::kIdcFolderTree); }
  static HTREEITEM Root(HWND dialog) {
    return static_cast<CTreeCtrl*>(CWnd::FromHandle(Tree(dialog)))->GetRootItem();
  }
  static void Select(HWND dialog, HTREEITEM item) {
    SendMessageA(Tree(dialog), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  }
  // The name dialog's answer: the name typed and OK.
  static Step Name(const char* name) {
    // The pointer is captured by value because the step runs inside DoModal, long after Name has
    // returned. The string must live that long too, which the literals passed here do.
    return [name](HWND dialog) {
      SetWindowTextA(GetDlgItem(dialog, dr::kIdcFolderName), name);
      Press(dialog, IDOK);
    };
  }

  // The declaration order matters: m_device is built from m_folder, and m_setting from m_device.
  // Destruction runs backwards, so the session goes before the settings and the folder it worked
  // with.
  platform::testing::TempFolder m_folder{"device_folder_dialog"};
  std::string m_device = m_folder.Path() + "/device";
  platform::ScopedSetting m_setting{"rapi.device", m_device};
  platform::ScopedSetting m_fault{"rapi.fault", "none"};
  RapiSession m_session;
};

TEST_F(DeviceFolderDialogTest, NewFoldersBelowTheRootAndBelowAFolder) {
  int alt_children_before = -1;
  int alt_children_after = -1;
  // The steps alternate between two dialogs: pressing the new-folder button opens the name dialog
  // within the running step, and its loop takes the following Name step. The first, third and
  // fifth steps therefore get the folder dialog, the second and fourth the name dialog.
  Script({[&](HWND dialog) {
            HTREEITEM karten = Child(Tree(dialog), Root(dialog), "Karten");
            // A failed assertion leaves only this lambda, not the test; the remaining steps still
            // run.
            ASSERT_NE(karten, nullptr);
            // One level more than is open: Karten's folders are listed, theirs only when Karten opens.
            HTREEITEM alt = Child(Tree(dialog), karten, "Alt");
            ASSERT_NE(alt, nullptr);
            alt_children_before = ChildCount(Tree(dialog), alt);
            Expanding(dialog, karten);
            // Alt holds just Tief, so its count goes from 0 to 1 with the first call and would
            // reach 2 if the second listed the folder again.
            Expanding(dialog, karten);  // filled already: nothing listed twice
            alt_children_after = ChildCount(Tree(dialog), alt);
            Select(dialog, Root(dialog));
            Press(dialog, dr::kIdcNewFolder);
          },
          Name("Neuer Satz"),
          [&](HWND dialog) {
            Select(dialog, Child(Tree(dialog), Root(dialog), "Karten"));
            Press(dialog, dr::kIdcNewFolder);
          },
          Name("Sub"),
          [&](HWND dialog) {
            EXPECT_NE(Child(Tree(dialog), Child(Tree(dialog), Root(dialog), "Karten"), "Sub"), nullptr);
            Press(dialog, IDOK);  // the new folder is selected
          }});
  DeviceFolderDialog dialog(nullptr);
  dialog.SetSession(&m_session);
  dialog.SetRequiredSize("12 MB");
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(alt_children_before, 0);
  EXPECT_EQ(alt_children_after, 1);
  EXPECT_TRUE(fs::is_directory(m_device + "/Neuer Satz"));
  EXPECT_TRUE(fs::is_directory(m_device + "/Karten/Sub"));
  // The path is relative to the device's root, with backslashes and no leading one.
  EXPECT_EQ(std::string(dialog.GetPath()), "Karten\\Sub");
}

TEST_F(DeviceFolderDialogTest, RootGivesAnEmptyPathAndAFailedFolderIsReported) {
  Script({[&](HWND dialog) {
            // The steps meet three dialogs in turn: the folder dialog, the name dialog and the
            // message about the failure, after which the folder dialog is still open for another
            // choice.
            Select(dialog, Child(Tree(dialog), Root(dialog), "Karten"));
            Press(dialog, dr::kIdcNewFolder);
          },
          Name("Alt"),  // exists already: the device refuses
          [&](HWND dialog) { Press(dialog, IDOK); },  // the message
          [&](HWND dialog) {
            Select(dialog, Root(dialog));
            Press(dialog, IDOK);
          }});
  DeviceFolderDialog dialog(nullptr);
  dialog.SetSession(&m_session);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // An empty path is a valid answer that stands for the root, so a caller has to tell a choice
  // from a cancel by DoModal's result.
  EXPECT_EQ(std::string(dialog.GetPath()), "");
  const std::vector<platform::MessageBoxRecord> boxes = platform::RecordedMessageBoxes();
  // Only the failure message is on record; the folder dialog and the name dialog leave no entry.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "MessageDialog Problem");
  EXPECT_EQ(boxes[0].text, "Erstellen fehlgeschlagen. | Der Ordner Karten\\Alt konnte nicht erstellt werden.");
}

}  // namespace
