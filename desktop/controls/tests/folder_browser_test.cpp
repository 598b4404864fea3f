// The folder browser over the layer's shell dialog, answered through the modal-loop hook: the validator keeps OK
// disabled for refused folders, the chosen path loses its trailing backslash, and every browser shares one start
// folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/controls/folder_browser.h"
#include "kit_fixture.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"

namespace kittest {
namespace {

// Runs one step per idle pass of the dialog's modal loop; a dialog still open after the last step is cancelled.
void Script(std::vector<std::function<void(HWND)>> steps) {
  // Script returns before the dialog opens, so the steps and the position live in shared pointers
  // that the hook keeps alive.
  auto shared = std::make_shared<std::vector<std::function<void(HWND)>>>(std::move(steps));
  auto next = std::make_shared<size_t>(0);
  platform::OnModalLoop([shared, next](HWND dialog) {
    // This ends the modal loop when a script leaves the dialog open; without it DoModal would not
    // return. After two steps, the third pass cancels.
    if (*next >= shared->size()) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return true;
    }
    (*shared)[(*next)++](dialog);
    return true;
  });
}

// The message goes straight to the dialog, so it arrives even while the button is disabled; the
// dialog itself has to refuse it.
void PressButton(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// TRUE tells the dialog that the last argument is a path string and not an item list.
void Select(HWND dialog, const char* path) {
  SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path));
}
bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }

bool OnlyMaps(const char* path) {
  const std::string text = path;
  return text.size() >= 4 && text.substr(text.size() - 4) == "maps";
}

class FolderBrowserTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Maps drive T: to the temporary folder, so T:\maps and T:\other name the two folders made
    // here.
    m_drive = std::make_unique<platform::ScopedSetting>("drive.t", m_folder.Path());
    std::filesystem::create_directory(m_folder.Path() + "/maps");
    std::filesystem::create_directory(m_folder.Path() + "/other");
  }
  void TearDown() override {
    // Drops the hook first, so that no script is left over for the next test's dialog.
    platform::OnModalLoop(nullptr);
    m_drive.reset();
    KitTest::TearDown();
  }
  platform::testing::TempFolder m_folder{"folder_browser"};
  std::unique_ptr<platform::ScopedSetting> m_drive;
};

TEST_F(FolderBrowserTest, RefusedFolderKeepsOkDisabled) {
  FolderBrowser browser(m_panel.m_hWnd, "Kartenverzeichnis", true, &OnlyMaps);
  // The true argument adds 64: browsers made with false report 9.
  EXPECT_EQ(browser.Flags(), 73u);
  // Has to follow the constructor, which empties the shared start folder.
  FolderBrowser::SetStartFolder("T:\\other");
  std::vector<bool> ok;
  Script({[&](HWND dialog) {
            ok.push_back(OkEnabled(dialog));  // the start folder: refused
            PressButton(dialog, IDOK);              // does nothing
          },
          [&](HWND dialog) {
            Select(dialog, "T:\\maps");
            ok.push_back(OkEnabled(dialog));
            Select(dialog, "T:\\");
            ok.push_back(OkEnabled(dialog));
          }});
  EXPECT_FALSE(browser.DoModal());  // cancelled after the steps
  EXPECT_EQ(ok, (std::vector<bool>{false, true, false}));
}

TEST_F(FolderBrowserTest, ChosenPathLosesItsTrailingBackslash) {
  FolderBrowser maps(m_panel.m_hWnd, "Kartenverzeichnis", false, &OnlyMaps);
  EXPECT_EQ(maps.Flags(), 9u);
  FolderBrowser::SetStartFolder("T:\\maps");
  Script({[](HWND dialog) { PressButton(dialog, IDOK); }});
  ASSERT_TRUE(maps.DoModal());
  EXPECT_STREQ(maps.GetPath(), "T:\\maps");

  // A null title and a null validator are both accepted; with no validator the drive root can be
  // chosen.
  FolderBrowser root(m_panel.m_hWnd, nullptr, false, nullptr);
  Script({[](HWND dialog) {
            Select(dialog, "T:\\");
            PressButton(dialog, IDOK);
          }});
  ASSERT_TRUE(root.DoModal());
  EXPECT_STREQ(root.GetPath(), "T:");
}

TEST_F(FolderBrowserTest, BrowsersShareOneStartFolder) {
  FolderBrowser first(m_panel.m_hWnd, "Erster", false, nullptr);
  FolderBrowser::SetStartFolder("T:\\maps");
  EXPECT_STREQ(FolderBrowser::StartFolder(), "T:\\maps");
  // Making the second browser is what clears the folder set just before.
  FolderBrowser second(m_panel.m_hWnd, "Zweiter", false, nullptr);
  EXPECT_STREQ(FolderBrowser::StartFolder(), "");
  const std::string long_path(400, 'x');
  FolderBrowser::SetStartFolder(long_path.c_str());
  // 259 characters and the terminating null fill a buffer of MAX_PATH, 260; the rest of the 400 is
  // cut off.
  EXPECT_EQ(std::string(FolderBrowser::StartFolder()).size(), 259u);
}

}  // namespace
}  // namespace kittest
