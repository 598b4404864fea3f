// Tests of the simulated handheld shell: full-screen bits, the input panel, the menu bar, the special folder, the
// picture loader and the COM count.
#include "platform/wince/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/testing/temp_folder.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/process.h"
#include "platform/kernel/settings.h"
#include "platform/user/input.h"

namespace {

// Checks the simulated shell through its public calls, comparing return values, last errors and
// the recorded state. The fixture resets that process-wide state around each test, so exact call
// counts can be expected. Tests that need a window get a small hidden popup from this helper,
// whose class is registered once because a second registration of the name would fail. Tests that
// need files point the device root at a temporary folder and check the results on the host's disk.
HWND NewWindow() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ShellTestWindow";
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, u"ShellTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The reset on both sides keeps counts and flags from leaking between these tests or into others
// in the same process.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetShellState(); }
  void TearDown() override { platform::ResetShellState(); }
};

TEST_F(ShellTest, MenuBarIsAnEmptyHiddenBarOwnedByItsParent) {
  HWND parent = NewWindow();
  ASSERT_NE(parent, nullptr);
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = parent;
  info.dwFlags = SHCMBF_EMPTYBAR;
  ASSERT_TRUE(SHCreateMenuBar(&info));
  ASSERT_NE(info.hwndMB, nullptr);
  EXPECT_FALSE(IsWindowVisible(info.hwndMB));
  EXPECT_EQ(GetWindow(info.hwndMB, GW_OWNER), parent);
  const platform::ShellStateInfo state = platform::ShellState();
  EXPECT_EQ(state.menu_bar_calls, 1);
  EXPECT_EQ(state.menu_bar, info.hwndMB);
  EXPECT_EQ(state.menu_bar_flags, SHCMBF_EMPTYBAR);
  // Destroying the owner must take the owned popup with it. It also leaves `info` naming a dead
  // parent, which the refusals below rely on.
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(info.hwndMB));
  // A record of the device's size and a parent that is gone are refused.
  SHMENUBARINFO bad = info;
  // The size is checked before the parent, so this record fails with the parameter error even
  // though its parent is gone too.
  bad.cbSize = sizeof(SHMENUBARINFO) + 4;
  EXPECT_FALSE(SHCreateMenuBar(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SHCreateMenuBar(&info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(SHCreateMenuBar(nullptr));
  // Still the one successful call: none of the three refusals reached the counter.
  EXPECT_EQ(platform::ShellState().menu_bar_calls, 1);
}

TEST_F(ShellTest, PersonalFolderIsMyDocumentsOnTheDevice) {
  platform::testing::TempFolder root("shell_device");
  ASSERT_FALSE(root.Path().empty());
  // Device paths resolve below this folder while the setting is in scope, so "\My Documents" lands
  // in the temporary folder.
  platform::ScopedSetting device("device_root", root.Path());
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE));
  EXPECT_EQ(std::u16string(path), u"\\My Documents");
  // Without `create` the call only reports the path and must leave the disk untouched.
  EXPECT_FALSE(std::filesystem::exists(root.Path() + "/My Documents"));
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE));
  EXPECT_TRUE(std::filesystem::is_directory(root.Path() + "/My Documents"));
  // CreateDirectoryW fails here with ERROR_ALREADY_EXISTS, which the call takes as success.
  EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE)) << "an existing folder is fine";
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x26, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellTest, LoadDiBitmapGivesADibSectionAndRefusesHugePicturesBeforeDecoding) {
  platform::testing::TempFolder root("shell_pictures");
  ASSERT_FALSE(root.Path().empty());
  platform::ScopedSetting device("device_root", root.Path());
  struct Case {
    int width;
    int height;
    bool loads;
  };
  // Straddles kMaxShellPicture: 2048 still loads, while 2049 is refused once as a width and once
  // as a height. The other side stays at 1 to keep the files small.
  const Case cases[] = {{3, 2, true}, {2048, 1, true}, {2049, 1, false}, {1, 2049, false}};
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0x123456);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::EncodeBmp(pixels.data(), c.width, c.height, 24, bmp));
    {
      // The inner scope closes the stream, so all bytes are on disk before the loader opens the
      // file. Truncation removes the previous case's picture.
      std::ofstream out(root.Path() + "/pic.bmp", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    }
    HBITMAP loaded = SHLoadDIBitmap(u"\\pic.bmp");
    EXPECT_EQ(loaded != nullptr, c.loads) << c.width << "x" << c.height;
    if (!loaded) continue;
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section; an ordinary bitmap would give the
    // smaller BITMAP size.
    EXPECT_EQ(GetObject(loaded, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, c.width);
    DeleteObject(loaded);
  }
  // A header that lies about its size is refused as well; a missing or damaged file gives NULL.
  {
    std::ofstream out(root.Path() + "/liar.bmp", std::ios::binary);
    // 54 bytes are the 14-byte file header and a 40-byte info header, with no pixels behind them.
    // The size 40 at offset 14 selects the 32-bit width and height fields.
    std::vector<uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    header[14] = 40;
    header[18] = 0xFF;  // width 0x7FFFFFFF
    header[19] = 0xFF;
    header[20] = 0xFF;
    header[21] = 0x7F;
    // A height of 1 is within limits, leaving the width of 2147483647 as the reason for refusal.
    header[22] = 1;
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
  // Three different exits give NULL: a size over the limit, a file that cannot be opened, and a
  // null path.
  EXPECT_EQ(SHLoadDIBitmap(u"\\liar.bmp"), nullptr);
  EXPECT_EQ(SHLoadDIBitmap(u"\\none.bmp"), nullptr);
  EXPECT_EQ(SHLoadDIBitmap(nullptr), nullptr);
}

TEST_F(ShellTest, ComStartUpIsCounted) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
  EXPECT_EQ(platform::ShellState().com_initialized, 2);
  CoUninitialize();
  CoUninitialize();
  // The count goes 2, 1, 0 and then stays at 0 instead of reaching -1.
  CoUninitialize();  // one too many changes nothing
  EXPECT_EQ(platform::ShellState().com_initialized, 0);
}

TEST_F(ShellTest, FullScreenBitsShowAndHideEachItem) {
  HWND hwnd = NewWindow();
  ASSERT_NE(hwnd, nullptr);
  struct Case {
    DWORD state;
    bool task_bar;
    bool sip_button;
    bool start_icon;
  };
  // Each row applies to the state the previous row left.
  const Case cases[] = {
      {SHFS_HIDETASKBAR, false, true, true},
      {SHFS_HIDESIPBUTTON, false, false, true},
      {SHFS_HIDESTARTICON, false, false, false},
      {SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON, true, true, false},
      {SHFS_SHOWSTARTICON, true, true, true},
      {SHFS_SHOWTASKBAR | SHFS_HIDETASKBAR, false, true, true},
      {0, false, true, true},
  };
  // The order of the rows matters. The fourth shows two items again while the start icon stays
  // hidden from the third; the sixth sets both task bar bits and ends hidden; the last passes no
  // bits and must keep what the sixth left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(SHFullScreen(hwnd, c.state), TRUE);
    platform::ShellStateInfo state = platform::ShellState();
    EXPECT_EQ(state.task_bar_shown, c.task_bar);
    EXPECT_EQ(state.sip_button_shown, c.sip_button);
    EXPECT_EQ(state.start_icon_shown, c.start_icon);
    EXPECT_EQ(state.last_full_screen_state, c.state);
  }
  // One call per row, counted from the zero that SetUp left.
  EXPECT_EQ(platform::ShellState().full_screen_calls, 7);
  DestroyWindow(hwnd);
}

TEST_F(ShellTest, FullScreenFailsForNoWindowAndLeavesTheStateAlone) {
  HWND destroyed = NewWindow();
  ASSERT_NE(destroyed, nullptr);
  DestroyWindow(destroyed);
  // The cast gives both list elements the type HWND, without which the loop's list type could not
  // be deduced.
  for (HWND hwnd : {static_cast<HWND>(nullptr), destroyed}) {
    // Cleared on each pass, so the error left by the first handle cannot satisfy the check for the
    // second.
    SetLastError(0);
    EXPECT_EQ(SHFullScreen(hwnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(platform::ShellState().task_bar_shown);
    EXPECT_TRUE(platform::ShellState().sip_button_shown);
  }
  // Failed calls count too, one for each handle.
  EXPECT_EQ(platform::ShellState().full_screen_calls, 2);
}

TEST_F(ShellTest, InputPanelRoundTrip) {
  SIPINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &info, 0));
  EXPECT_EQ(info.fdwFlags & SIPF_ON, 0u);
  const RECT work = platform::WorkArea();
  // With the panel off the visible desktop reaches the bottom of the work area, although the
  // panel's rectangle is still reported.
  EXPECT_EQ(info.rcVisibleDesktop.bottom, work.bottom);
  EXPECT_EQ(info.rcSipRect.bottom, work.bottom);

  // Reuses the record just filled in, as a program would: read the state, change one bit, write it
  // back.
  info.fdwFlags |= SIPF_ON;
  ASSERT_TRUE(SHSipInfo(SPI_SETSIPINFO, 0, &info, 0));
  EXPECT_TRUE(platform::ShellState().input_panel_on);
  // A fresh record makes sure the flag and rectangles come from the shell and not from the earlier
  // answer.
  SIPINFO again{};
  again.cbSize = sizeof again;
  ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &again, 0));
  EXPECT_EQ(again.fdwFlags & SIPF_ON, SIPF_ON);
  // With the panel on, the visible desktop ends exactly where the panel begins, with no gap or
  // overlap.
  EXPECT_EQ(again.rcVisibleDesktop.bottom, again.rcSipRect.top);
  EXPECT_LT(again.rcSipRect.top, again.rcSipRect.bottom);

  again.fdwFlags &= ~SIPF_ON;
  ASSERT_TRUE(SHSipInfo(SPI_SETSIPINFO, 0, &again, 0));
  EXPECT_FALSE(platform::ShellState().input_panel_on);
}

TEST_F(ShellTest, InputPanelCallsRejectABadRecord) {
  struct Case {
    UINT action;
    DWORD size;
    bool null_record;
  };
  // Sizes of zero, one byte short and one byte over show that cbSize must match exactly. The last
  // two rows have the right size and fail only for the null record or for an action outside the
  // get/set pair.
  const Case cases[] = {
      {SPI_GETSIPINFO, 0, false},
      {SPI_SETSIPINFO, sizeof(SIPINFO) - 1, false},
      {SPI_GETSIPINFO, sizeof(SIPINFO) + 1, false},
      {SPI_GETSIPINFO, sizeof(SIPINFO), true},
      {SPI_GETWORKAREA, sizeof(SIPINFO), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " " << c.size << " " << c.null_record);
    SIPINFO info{};
    info.cbSize = c.size;
    // Asking for the panel to be on makes a wrongly accepted set request visible in the state
    // check below.
    info.fdwFlags = SIPF_ON;
    SetLastError(0);
    EXPECT_EQ(SHSipInfo(c.action, 0, c.null_record ? nullptr : &info, 0), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::ShellState().input_panel_on);
  }
}

TEST_F(ShellTest, RecordIsTheDeviceSizeOnA32BitTarget) {
  // On 32 bits: two 4-byte fields, two 16-byte rectangles and two more 4-byte fields, 48 in all.
  // On 64 bits the pointer takes 8 bytes and needs 4 bytes of padding before it, which gives 56.
  EXPECT_EQ(sizeof(SIPINFO), sizeof(void*) == 4 ? 48u : 56u);
  // Eight 4-byte fields make 32. On 64 bits the three handles take 8 bytes each, and 4 bytes of
  // padding after cbSize align the first, which gives 48.
  EXPECT_EQ(sizeof(SHMENUBARINFO), sizeof(void*) == 4 ? 32u : 48u);
  EXPECT_EQ(sizeof(SHELLEXECUTEINFOW), sizeof(void*) == 4 ? 60u : 112u);
}

}  // namespace
