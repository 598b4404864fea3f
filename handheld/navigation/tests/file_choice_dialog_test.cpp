// The file choice dialog: the system's file-open dialog owned by the caller's window and titled with its prompt;
// a chosen file's full path, and a cancel that keeps the earlier choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handheld/navigation/map_list_dialog.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/controls.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"
#include "platform/user/user.h"

namespace {

class FileChoiceTest : public toolkit_test::HostedToolkit {
 protected:
  FileChoiceTest() {
    std::ofstream(m_drive_folder.Path() + "/Karte.txt") << "x";
    m_owner = CreateWindowExW(0, u"STATIC", u"owner", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  }
  ~FileChoiceTest() override {
    platform::OnModalLoop(nullptr);
    DestroyWindow(m_owner);
  }

  // Answers the dialog once: types `name` and presses OK, or cancels when `name` is empty.
  void Answer(std::u16string name) {
    platform::OnModalLoop([this, name](HWND dialog) {
      m_title.resize(512);
      m_title.resize(static_cast<size_t>(GetWindowTextW(dialog, m_title.data(), 512)));
      m_dialog_owner = GetWindow(dialog, GW_OWNER);
      if (name.empty()) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else {
        SetDlgItemTextW(dialog, kFileDialogEditId, name.c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
      return true;
    });
  }

  platform::testing::TempFolder m_drive_folder{"file_choice"};
  platform::ScopedSetting m_drive{"drive.t", m_drive_folder.Path()};
  HWND m_owner = nullptr;
  std::u16string m_title;
  HWND m_dialog_owner = nullptr;
};

TEST_F(FileChoiceTest, TheChosenPathIsKeptAndACancelLeavesIt) {
  FileChoiceDialog choice(m_owner, u"Where are the maps?");
  EXPECT_EQ(choice.GetPath(), u"");
  Answer(u"T:\\Karte.txt");
  ASSERT_TRUE(choice.Run());
  EXPECT_EQ(choice.GetPath(), u"T:\\Karte.txt");
  // Owned by the caller's window and titled with the prompt, although the request is cleared before the call.
  EXPECT_EQ(m_title, u"Where are the maps?");
  EXPECT_EQ(m_dialog_owner, m_owner);

  Answer(u"");
  EXPECT_FALSE(choice.Run());
  EXPECT_EQ(choice.GetPath(), u"T:\\Karte.txt");
}

TEST_F(FileChoiceTest, ANullOrOverlongPromptIsSafe) {
  FileChoiceDialog untitled(m_owner, nullptr);
  Answer(u"");
  EXPECT_FALSE(untitled.Run());
  EXPECT_FALSE(m_title.empty());  // the dialog's own title

  const std::u16string long_prompt(400, u'x');
  FileChoiceDialog cut(m_owner, long_prompt.c_str());
  Answer(u"");
  EXPECT_FALSE(cut.Run());
  EXPECT_EQ(m_title, std::u16string(FileChoiceDialog::kTextLength - 1, u'x'));
}

TEST(MapListText, TheLastSeparatorOfEitherKindBreaksTheLine) {
  const struct {
    std::u16string folder;
    std::u16string shown;
  } cases[] = {
      {u"\\Storage Card\\Maps\\Grid", u"\\Storage Card\\Maps\nGrid"},
      {u"\\Storage Card/Maps\\Grid/Ost", u"\\Storage Card/Maps\\Grid\nOst"},
      {u"\\Storage Card\\Maps\\", u"\\Storage Card\\Maps\n"},  // the second line empty
      {u"Grid", u"Grid"},                                     // no separator: one line
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(MapListDlg::ListText(c.folder), c.shown);
}

}  // namespace
