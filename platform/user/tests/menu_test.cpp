// Menus as data: items by command id and by position, states, texts, sub-menu ownership and a window's menu bar.
#include "platform/user/menu.h"

#include <gtest/gtest.h>

#include "recording_window.h"

namespace {

enum : UINT { kOpen = 100, kExit = 101, kZoomIn = 200, kZoomOut = 201 };

// File (Open, separator, Exit) and View (Zoom in, Zoom out) on a bar.
HMENU MakeBar(HMENU& view) {
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kOpen, "&\xD6" "ffnen");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING | MF_GRAYED, kExit, u"E&xit");
  view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING | MF_CHECKED, kZoomIn, u"Zoom in");
  AppendMenuW(view, MF_STRING, kZoomOut, u"Zoom out");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"&View");
  return bar;
}

TEST(Menu, ItemsAreFoundByIdThroughSubMenusAndByPosition) {
  HMENU view = nullptr;
  HMENU bar = MakeBar(view);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetSubMenu(bar, 1), view);
  EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);  // a sub-menu has no id
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 2), kExit);
  EXPECT_EQ(GetMenuItemID(file, 3), 0xFFFFFFFFu);

  char text[32] = {};
  EXPECT_EQ(GetMenuStringA(bar, kOpen, text, sizeof(text), MF_BYCOMMAND), 7);
  EXPECT_STREQ(text, "&\xD6" "ffnen");
  char16_t wide[4] = {};
  EXPECT_EQ(GetMenuStringW(bar, 1, wide, 4, MF_BYPOSITION), 3);  // cut to the buffer
  EXPECT_EQ(std::u16string(wide), u"&Vi");

  // States: the previous state comes back; a missing item gives -1.
  EXPECT_EQ(GetMenuState(bar, kExit, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, kExit, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(bar, kZoomIn, MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(bar, kZoomOut, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(view, 1, MF_BYPOSITION), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(bar, 999, MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_GRAYED), -1);

  // Removing keeps the sub-menu, deleting destroys it; destroying the bar destroys what it still owns.
  EXPECT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(view));
  EXPECT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"&View"));
  EXPECT_TRUE(DeleteMenu(bar, kOpen, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(file), 2);
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(view));
  EXPECT_FALSE(DestroyMenu(bar));
  EXPECT_EQ(GetMenuItemCount(bar), -1);
  EXPECT_FALSE(AppendMenuW(bar, MF_STRING, 1, u"x"));
}

TEST(Menu, TopLevelWindowsOwnTheirMenuBarChildWindowsKeepTheirId) {
  HMENU view = nullptr;
  HMENU bar = MakeBar(view);
  HWND frame = CreateWindowExA(0, usertest::RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               bar, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetMenu(frame), bar);
  HWND child = CreateWindowExA(0, usertest::RecordingClass(), "", WS_CHILD, 0, 0, 10, 10, frame,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
  EXPECT_EQ(GetMenu(child), nullptr);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_FALSE(SetMenu(child, bar));

  // The viewer's frame removes its menu bar: SetMenu(NULL) leaves the menu alive for its owner to destroy.
  EXPECT_TRUE(SetMenu(frame, nullptr));
  EXPECT_EQ(GetMenu(frame), nullptr);
  EXPECT_TRUE(IsMenu(bar));
  EXPECT_TRUE(DestroyMenu(bar));

  // A window destroys the menu it has when it goes.
  HMENU second = CreateMenu();
  EXPECT_TRUE(SetMenu(frame, second));
  EXPECT_TRUE(DrawMenuBar(frame));
  DestroyWindow(frame);
  EXPECT_FALSE(IsMenu(second));
}

}  // namespace
