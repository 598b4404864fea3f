// The file-open dialog and the folder browser driven through the modal-loop hook, as a user would: listing with
// the filter, typed and listed choices, refusals, the callback protocol and the path forms handed back.
#include "platform/controls/common_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/tests/controls_fixture.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"

namespace {

using controlstest::ControlsTest;

// Each test stores a script of steps and then calls a dialog function, which blocks in its modal
// loop while the hook runs one step per idle pass. The steps act on the dialog through messages to
// it and its controls, and most results are checked once the call returns. Drive T: stands for a
// temporary folder with three files and a subfolder, which makes the expected listings and paths
// exact. A script has to be set before each dialog, since its steps are what ends the loop.
std::vector<std::u16string> ListTexts(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFileDialogListId);
  std::vector<std::u16string> texts;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXT is given no buffer size, so an entry and its terminator must fit in MAX_PATH
    // characters.
    char16_t buffer[MAX_PATH] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    texts.emplace_back(buffer);
  }
  return texts;
}

// Selects the list entry with this text and sends the list's notification, as a click does.
void PickEntry(HWND dialog, const std::u16string& text, WORD code = LBN_SELCHANGE) {
  const std::vector<std::u16string> texts = ListTexts(dialog);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != text) continue;
    // LB_SETCURSEL sends no notification, so the WM_COMMAND has to be sent by hand; with
    // LBN_DBLCLK it stands for a double click.
    SendDlgItemMessageW(dialog, kFileDialogListId, LB_SETCURSEL, i, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileDialogListId, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kFileDialogListId)));
    return;
  }
  // Nothing matched: the failure names every entry that was listed, the dialog is told nothing,
  // and the script goes on with its next step.
  std::string listed;
  for (const std::u16string& t : texts) listed += " '" + platform::Utf16ToUtf8(t) + "'";
  ADD_FAILURE() << "no list entry " << platform::Utf16ToUtf8(text) << " among" << listed;
}

// Goes straight to the dialog and not through the button, so the command arrives even when the
// button is disabled.
void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Runs the steps one per idle pass of the dialog's modal loop.
void Script(std::vector<std::function<void(HWND)>> steps) {
  // The hook outlives this call, so it shares ownership of the steps and of the counter; copies of
  // the hook advance the same counter.
  auto shared = std::make_shared<std::vector<std::function<void(HWND)>>>(std::move(steps));
  // The counter moves on before its step runs, so a modal pass that happens inside a step takes
  // the following step and does not repeat the current one.
  auto next = std::make_shared<size_t>(0);
  platform::OnModalLoop([shared, next](HWND dialog) {
    // A dialog still open after the last step means a step did not do what it should: cancel it, so the test
    // fails on its expectations instead of waiting for ever.
    if (*next >= shared->size()) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return true;
    }
    (*shared)[(*next)++](dialog);
    return true;
  });
}

class CommonDialogsTest : public ControlsTest {
 protected:
  // The base set-up runs first because it makes m_parent, the owner of the dialogs.
  void SetUp() override {
    ControlsTest::SetUp();
    // Without a folder there is nothing to map, so set-up stops before the drive setting and the
    // files are made.
    ASSERT_FALSE(m_folder.Path().empty());
    m_drive = std::make_unique<platform::ScopedSetting>("drive.t", m_folder.Path());
    Touch("a.txt");
    Touch("b.log");
    // The file name is UTF-8 here; the wide dialog must list it with U+00E9 and the 8-bit one
    // return it with the byte 0xE9.
    Touch("Karte \xC3\xA9.txt");
    // The folder has to exist before sub/c.txt, because opening a stream creates no folders.
    std::filesystem::create_directory(m_folder.Path() + "/sub");
    Touch("sub/c.txt");
    platform::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    // The hook goes first so that a leftover script cannot run in a later test's dialog. The drive
    // mapping ends next, while its folder still exists.
    platform::OnModalLoop(nullptr);
    m_drive.reset();
    ControlsTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the one-byte file is complete
  // before the next line runs.
  void Touch(const std::string& name) { std::ofstream(m_folder.Path() + "/" + name) << "x"; }

  // The request points into m_path, so it is valid only as long as the fixture. The filter is a
  // list of name and pattern pairs ended by an empty string, for which the literal's own
  // terminator serves, and nFilterIndex counts the pairs from 1.
  OPENFILENAMEW Request() {
    OPENFILENAMEW request{};
    request.hwndOwner = m_parent;
    request.lpstrFilter = u"Textdateien (*.txt)\0*.txt\0Alle Dateien (*.*)\0*.*\0";
    request.nFilterIndex = 1;
    request.lpstrFile = m_path;
    request.nMaxFile = MAX_PATH;
    request.lpstrInitialDir = u"T:\\";
    return request;
  }

  // Declared before m_drive, so it is destroyed after the setting that refers to it.
  platform::testing::TempFolder m_folder{"common_dialogs"};
  std::unique_ptr<platform::ScopedSetting> m_drive;
  char16_t m_path[MAX_PATH] = {};
};

TEST_F(CommonDialogsTest, OpenListsFoldersAndMatchingFilesAndReturnsTheTypedPath) {
  std::vector<std::u16string> listed;
  Script({[&](HWND dialog) {
            listed = ListTexts(dialog);
            SetDlgItemTextW(dialog, kFileDialogEditId, u"sub\\c.txt");
          },
          [](HWND dialog) { Press(dialog, IDOK); }});
  OPENFILENAMEW request = Request();
  char16_t title[MAX_PATH] = {};
  request.lpstrFileTitle = title;
  request.nMaxFileTitle = MAX_PATH;
  ASSERT_TRUE(GetOpenFileNameW(&request));
  // Folders come first, in brackets, and are not subject to the filter. The root of the drive has
  // no "[..]" entry.
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"[sub]", u"a.txt", u"Karte \u00e9.txt"}));  // no "b.log"
  EXPECT_EQ(std::u16string(m_path), u"T:\\sub\\c.txt");
  // Offsets count from 0 in "T:\sub\c.txt": the name starts at 7, after the second backslash, and
  // the extension at 9, after the dot.
  EXPECT_EQ(request.nFileOffset, 7);
  EXPECT_EQ(request.nFileExtension, 9);
  EXPECT_EQ(std::u16string(title), u"c.txt");
  // The dialog disables its owner while it runs and has to enable it again.
  EXPECT_TRUE(IsWindowEnabled(m_parent));
}

TEST_F(CommonDialogsTest, OpenWalksFoldersByDoubleClickAndTheSecondFilterShowsEverything) {
  std::vector<std::u16string> in_sub;
  std::vector<std::u16string> back_at_root;
  Script({[](HWND dialog) { PickEntry(dialog, u"[sub]", LBN_DBLCLK); },
          [&](HWND dialog) {
            in_sub = ListTexts(dialog);
            PickEntry(dialog, u"[..]", LBN_DBLCLK);
          },
          [&](HWND dialog) {
            back_at_root = ListTexts(dialog);
            PickEntry(dialog, u"b.log", LBN_DBLCLK);  // a file chosen by double click
          }});
  OPENFILENAMEW request = Request();
  request.nFilterIndex = 2;
  ASSERT_TRUE(GetOpenFileNameW(&request));
  EXPECT_EQ(in_sub, (std::vector<std::u16string>{u"[..]", u"c.txt"}));
  EXPECT_EQ(back_at_root, (std::vector<std::u16string>{u"[sub]", u"a.txt", u"b.log", u"Karte \u00e9.txt"}));
  EXPECT_EQ(std::u16string(m_path), u"T:\\b.log");
}

TEST_F(CommonDialogsTest, OpenRefusesAMissingFileThenCancelsWithoutError) {
  // Three steps are needed because OK on a missing file leaves the dialog open; the last one
  // cancels it.
  Script({[](HWND dialog) { SetDlgItemTextW(dialog, kFileDialogEditId, u"missing.txt"); },
          [](HWND dialog) { Press(dialog, IDOK); },
          [](HWND dialog) { Press(dialog, IDCANCEL); }});
  OPENFILENAMEW request = Request();
  request.Flags = OFN_FILEMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameW(&request));
  // An error of 0 is how a caller tells a cancelled dialog from one that failed.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("T:\\missing.txt"), std::string::npos);
  // The refused path must not reach the caller's buffer.
  EXPECT_EQ(m_path[0], 0);
}

TEST_F(CommonDialogsTest, OpenReportsABufferTooSmallAndAnsiFormUsesTheCodePage) {
  Script({[](HWND dialog) { SetDlgItemTextW(dialog, kFileDialogEditId, u"a.txt"); },
          [](HWND dialog) { Press(dialog, IDOK); }});
  OPENFILENAMEW small = Request();
  // "T:\a.txt" needs 8 characters and a terminator, so 5 cannot hold it.
  small.nMaxFile = 5;
  EXPECT_FALSE(GetOpenFileNameW(&small));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);

  // The script before has used up its steps and would now only cancel, so the second dialog gets
  // its own.
  Script({[](HWND dialog) { PickEntry(dialog, u"Karte \u00e9.txt"); },
          [](HWND dialog) { Press(dialog, IDOK); }});
  char path[MAX_PATH] = {};
  OPENFILENAMEA request{};
  request.lpstrFilter = "Alle Dateien\0*.*\0";
  request.lpstrFile = path;
  request.nMaxFile = MAX_PATH;
  request.lpstrInitialDir = "T:\\";
  ASSERT_TRUE(GetOpenFileNameA(&request));
  EXPECT_STREQ(path, "T:\\Karte \xE9.txt");
}

// What the callback saw, in order; the address travels in BROWSEINFO's lParam and comes back as
// the callback's data argument.
struct BrowseRecord {
  std::vector<UINT> messages;
  std::vector<std::string> selections;
};

// Each message is recorded before it is acted on, so BFFM_INITIALIZED stays first even if setting
// the selection calls back at once.
int RecordingCallback(HWND hwnd, UINT message, LPARAM l_param, LPARAM data) {
  auto* record = reinterpret_cast<BrowseRecord*>(data);
  record->messages.push_back(message);
  if (message == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("T:\\sub"));
  if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(l_param), path);
    record->selections.push_back(path);
    // Only folders named "sub" may be chosen.
    const std::string text = path;
    // The length test keeps substr's start from wrapping below zero. "T:\sub" enables OK; "T:\" is
    // just long enough to compare and disables it.
    SendMessageW(hwnd, BFFM_ENABLEOK, 0, ok && text.size() >= 3 && text.substr(text.size() - 3) == "sub");
  }
  return 0;
}

TEST_F(CommonDialogsTest, FolderBrowserFollowsTheCallbackProtocolAndReturnsTheChosenFolder) {
  BrowseRecord record;
  bool ok_at_root = true;
  Script({[&](HWND dialog) {
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));  // the start selection T:\sub passes
            PickEntry(dialog, u"[..]");
          },
          [&](HWND dialog) {
            ok_at_root = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
            Press(dialog, IDOK);  // disabled: nothing happens
          },
          [](HWND dialog) { PickEntry(dialog, u"[..]", LBN_DBLCLK); },  // enter T:\ itself
          [](HWND dialog) { PickEntry(dialog, u"[sub]"); },
          [](HWND dialog) { Press(dialog, IDOK); }});
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = m_parent;
  info.pszDisplayName = display;
  info.lpszTitle = "Verzeichnis ausw\xE4hlen";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;
  info.lpfn = RecordingCallback;
  info.lParam = reinterpret_cast<LPARAM>(&record);
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
  ASSERT_NE(item, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListA(item, path));
  EXPECT_STREQ(path, "T:\\sub");
  EXPECT_STREQ(display, "sub");
  EXPECT_FALSE(ok_at_root);
  ASSERT_GE(record.messages.size(), 2u);
  EXPECT_EQ(record.messages[0], BFFM_INITIALIZED);
  EXPECT_EQ(record.selections, (std::vector<std::string>{"T:\\sub", "T:\\", "T:\\", "T:\\sub"}));
  LPMALLOC allocator = nullptr;
  // The returned item belongs to the caller and is freed with the shell's allocator, whose own
  // reference is then released.
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  allocator->Free(item);
  allocator->Release();
}

TEST_F(CommonDialogsTest, FolderBrowserGivesADriveRootWithItsBackslashAndNothingOnCancel) {
  // There is no callback here, so the script itself sends the selection message, in its wide form.
  Script({[](HWND dialog) { SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(u"T:\\")); },
          [](HWND dialog) { Press(dialog, IDOK); }});
  BROWSEINFOW info{};
  info.hwndOwner = m_parent;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  ASSERT_NE(item, nullptr);
  char16_t path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListW(item, path));
  EXPECT_EQ(std::u16string(path), u"T:\\");
  // Frees the item as the allocator does in the test above.
  ILFree(item);

  Script({[](HWND dialog) { Press(dialog, IDCANCEL); }});
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

}  // namespace
