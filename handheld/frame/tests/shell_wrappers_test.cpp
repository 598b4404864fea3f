// Tests of the shell, help-viewer and transparent-draw wrappers.
#include "handheld/frame/shell_wrappers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handheld/testing/device_tree.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/settings.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "platform/wince/shell.h"

namespace {

// Calls the wrappers and reads their effect back from the platform layer: the recorded shell
// state, the window rectangle or single pixels. ShellWrappersTest resets the shell state before
// and after each test, so that no test sees the calls of another, and gives each a new window.
// TransparentDrawTest builds a target and a small picture whose colour bitmap and mask agree on
// which half is opaque. NewWindow supplies a popup at 5,6, away from where the work-area test
// expects it to end up.
HWND NewWindow() {
  // Registered once for the process, since a second registration of the same class name fails;
  // later calls reuse the atom.
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ShellWrapperTestWindow";
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, u"ShellWrapperTestWindow", u"", WS_POPUP, 5, 6, 30, 20, nullptr, nullptr, nullptr,
                         nullptr);
}

// A program folder of its own that is also the device root, so that the program's Win32 path is "\<program>".
class ShellWrappersTest : public ::testing::Test {
 protected:
  ShellWrappersTest() { m_tree.Enter(""); }
  void SetUp() override {
    ASSERT_FALSE(m_tree.Folder().empty());
    platform::ResetShellState();
    m_window = NewWindow();
    ASSERT_NE(m_window, nullptr);
  }
  void TearDown() override {
    DestroyWindow(m_window);
    platform::ResetShellState();
  }

  void WriteFile(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the wrapper under test finds the
    // whole text.
    std::ofstream(m_tree.Host(name), std::ios::binary) << text;
  }

  handheld::testing::DeviceTree m_tree{"shell_wrappers_test"};
  HWND m_window = nullptr;
};

TEST_F(ShellWrappersTest, NullWindowNeverReachesTheShell) {
  EXPECT_EQ(ShowTaskBar(nullptr, true), 0);
  EXPECT_EQ(ShowTaskBar(nullptr, false), 0);
  EXPECT_EQ(SetFullScreen(nullptr, true), 0);
  EXPECT_EQ(FitWindowToWorkArea(nullptr), 0);
  // A return value of 0 could hide a call made with a null window; the counter shows that none was
  // recorded.
  EXPECT_EQ(platform::ShellState().full_screen_calls, 0);
  EXPECT_FALSE(SetShellFullScreen(nullptr, false));
  EXPECT_TRUE(platform::ShellState().task_bar_shown);
}

TEST_F(ShellWrappersTest, TaskBarCallsPassTheirBit) {
  struct Case {
    bool use_shell_call;
    bool argument;
    DWORD state;
    bool shown;
  };
  // The two wrappers read their argument in opposite ways: true shows the task bar through
  // SetShellFullScreen and hides it through ShowTaskBar.
  const Case cases[] = {
      {true, false, SHFS_HIDETASKBAR, false},
      {true, true, SHFS_SHOWTASKBAR, true},
      {false, true, SHFS_HIDETASKBAR, false},
      {false, false, SHFS_SHOWTASKBAR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.use_shell_call << " " << c.argument);
    if (c.use_shell_call) {
      EXPECT_TRUE(SetShellFullScreen(m_window, c.argument));
    } else {
      EXPECT_EQ(ShowTaskBar(m_window, c.argument), TRUE);
    }
    EXPECT_EQ(platform::ShellState().last_full_screen_state, c.state);
    EXPECT_EQ(platform::ShellState().task_bar_shown, c.shown);
  }
}

TEST_F(ShellWrappersTest, FullScreenHidesTheInputButtonUnlessSimulating) {
  struct Case {
    const char* ini;  // nullptr: no TX.ini at all
    bool flag;
    DWORD state;
  };
  // The button is hidden only when the flag is set and Simulation in [Perix] is not 1. A missing
  // file, or the key in another section, counts as not simulating.
  const Case cases[] = {
      {nullptr, false, SHFS_SHOWSIPBUTTON},
      {nullptr, true, SHFS_HIDESIPBUTTON},
      {"[Perix]\r\nSimulation=1\r\n", true, SHFS_SHOWSIPBUTTON},
      {"[Perix]\r\nSimulation=0\r\n", true, SHFS_HIDESIPBUTTON},
      {"[Other]\r\nSimulation=1\r\n", true, SHFS_HIDESIPBUTTON},
      {"[Perix]\r\nSimulation=0\r\n", false, SHFS_SHOWSIPBUTTON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.ini ? c.ini : "no ini") << " flag " << c.flag);
    // Each row starts without a file, whatever the row before wrote or left.
    std::filesystem::remove(m_tree.Host("TX.ini"));
    if (c.ini != nullptr) WriteFile("TX.ini", c.ini);
    EXPECT_EQ(SetFullScreen(m_window, c.flag), TRUE);
    EXPECT_EQ(platform::ShellState().last_full_screen_state, c.state);
    EXPECT_EQ(platform::ShellState().sip_button_shown, c.state == SHFS_SHOWSIPBUTTON);
  }
}

TEST_F(ShellWrappersTest, InputPanelShowAndHideRoundTrip) {
  for (bool show : {true, true, false, true, false}) {
    SCOPED_TRACE(show);
    EXPECT_TRUE(SetInputPanel(show));
    EXPECT_EQ(platform::ShellState().input_panel_on, show);
    SIPINFO info{};
    // SHSipInfo needs the size of the structure to be set before the call.
    info.cbSize = sizeof info;
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &info, 0));
    EXPECT_EQ((info.fdwFlags & SIPF_ON) != 0, show);
  }
}

TEST_F(ShellWrappersTest, FitWindowToWorkAreaMovesTheWindowThere) {
  // Set before WorkArea is read, so the area is 26 pixels shorter than the screen and a window
  // sized to the full screen would fail the last check.
  platform::ScopedSetting gap("screen.work_bottom", "26");
  const RECT work = platform::WorkArea();
  ASSERT_GT(work.bottom, 0);
  EXPECT_TRUE(FitWindowToWorkArea(m_window));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(m_window, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, work.right);
  EXPECT_EQ(rect.bottom, work.bottom);
  EXPECT_EQ(rect.bottom, platform::ScreenSize().cy - 26);
}

TEST_F(ShellWrappersTest, HelpViewerMissingFailsCleanly) {
  EXPECT_FALSE(ShowHelp(u"CE_Navigation.htm#SelectDestination"));
  EXPECT_FALSE(ShowHelp(nullptr));
}

TEST_F(ShellWrappersTest, HelpViewerOfTheProgramFolderStarts) {
  // Any program that exits at once stands in for the viewer; a binary, because a script would be read by its
  // interpreter after the test folder is gone.
  const std::filesystem::path stand_in = "/bin/true";
  if (!std::filesystem::exists(stand_in)) GTEST_SKIP() << "no /bin/true";
  // The copy takes the file name under which ShowHelp looks for the viewer.
  std::filesystem::copy_file(stand_in, m_tree.Host("peghelp"));
  EXPECT_TRUE(ShowHelp(u"CE_Navigation.htm#Presettings"));
}

// A 20 x 20 true-colour memory DC for the transparent draw.
class TransparentDrawTest : public ::testing::Test {
 protected:
  static constexpr COLORREF kBackground = RGB(0, 0, 255);
  static constexpr COLORREF kUnder = RGB(0, 255, 0);
  static constexpr COLORREF kImage = RGB(255, 0, 0);

  void SetUp() override {
    m_dc = CreateCompatibleDC(nullptr);
    m_target = CreateBitmap(20, 20, 1, 32, nullptr);
    ASSERT_NE(m_dc, nullptr);
    ASSERT_NE(m_target, nullptr);
    m_old_target = SelectObject(m_dc, m_target);
    Fill(m_dc, RECT{0, 0, 20, 20}, kBackground);

    // 4 x 4: the left half is opaque red, the right half transparent (black in the image, 0 in the mask).
    m_picture.width = 4;
    m_picture.height = 4;
    m_picture.colour = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC picture_dc = CreateCompatibleDC(m_dc);
    HGDIOBJ old = SelectObject(picture_dc, m_picture.colour);
    Fill(picture_dc, RECT{0, 0, 4, 4}, RGB(0, 0, 0));
    Fill(picture_dc, RECT{0, 0, 2, 4}, kImage);
    // A bitmap can be selected into only one DC at a time, so it is released here for the draw to
    // use.
    SelectObject(picture_dc, old);
    DeleteDC(picture_dc);
    // 0xC0 is 1100 0000 in binary: the two left pixels of a row are set, which marks them opaque.
    // Each row takes two bytes, so 4 rows take 8.
    const unsigned char mask_rows[8] = {0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0, 0};  // word-aligned rows
    m_picture.mask = CreateBitmap(4, 4, 1, 1, mask_rows);
    ASSERT_NE(m_picture.colour, nullptr);
    ASSERT_NE(m_picture.mask, nullptr);
  }
  void TearDown() override {
    // The target must be out of the DC before DeleteObject, which fails on a selected bitmap.
    SelectObject(m_dc, m_old_target);
    DeleteObject(m_target);
    DeleteObject(m_picture.colour);
    DeleteObject(m_picture.mask);
    DeleteDC(m_dc);
  }

  static void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    // FillRect leaves out the right and bottom edges, so {0, 0, 2, 4} covers columns 0 and 1.
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }

  HDC m_dc = nullptr;
  HBITMAP m_target = nullptr;
  HGDIOBJ m_old_target = nullptr;
  TransparentPicture m_picture;
};

TEST_F(TransparentDrawTest, OpaquePixelsCoverAndTransparentOnesKeepTheDestination) {
  SetPixel(m_dc, 3, 3, kUnder);  // under the opaque half: covered
  SetPixel(m_dc, 7, 7, kUnder);  // under the transparent half: kept
  // Width 4 becomes 8, two target pixels per source pixel: columns 0 and 1 land on x 2 to 5,
  // columns 2 and 3 on 6 to 9. The right and bottom edge, 10, is outside.
  ASSERT_TRUE(DrawTransparentStretched(m_picture, m_dc, RECT{2, 2, 10, 10}));
  struct Case {
    int x;
    int y;
    COLORREF colour;
  };
  const Case cases[] = {
      {2, 2, kImage},       {5, 9, kImage},       {3, 3, kImage},       // the opaque half, stretched to 4 columns
      {6, 2, kBackground},  {9, 9, kBackground},  {7, 7, kUnder},       // the transparent half
      {1, 1, kBackground},  {10, 5, kBackground}, {5, 10, kBackground}, // outside the rectangle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(GetPixel(m_dc, c.x, c.y), c.colour);
  }
}

TEST_F(TransparentDrawTest, NothingIsDrawnWithoutBothBitmapsOrSpace) {
  struct Case {
    bool colour;
    bool mask;
    int width;
    RECT rect;
  };
  // The last row has its right edge to the left of its left edge, which counts as no space.
  const Case cases[] = {
      {false, true, 4, RECT{2, 2, 10, 10}},
      {true, false, 4, RECT{2, 2, 10, 10}},
      {false, false, 4, RECT{2, 2, 10, 10}},
      {true, true, 0, RECT{2, 2, 10, 10}},
      {true, true, 4, RECT{10, 2, 2, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour << c.mask << c.width);
    // The copy shares the bitmap handles; clearing them here leaves m_picture whole for TearDown
    // to delete.
    TransparentPicture picture = m_picture;
    if (!c.colour) picture.colour = nullptr;
    if (!c.mask) picture.mask = nullptr;
    picture.width = c.width;
    EXPECT_FALSE(DrawTransparentStretched(picture, m_dc, c.rect));
    // This pixel lies in the opaque half and would be red if the picture had been drawn.
    EXPECT_EQ(GetPixel(m_dc, 3, 3), kBackground);
  }
}

}  // namespace
