// Internal to platform/user: how menu bars and pop-up menus are measured and drawn, shared by the non-client
// painting of windows and the menu loop (menu_tracking.cpp). Nothing outside this folder includes it.
#pragma once

#include <string>
#include <vector>

#include "platform/user/user_types.h"

namespace platform {

// One item as the menu data holds it (menu.h).
struct MenuItemView {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  UINT id = 0;
  HMENU sub_menu = nullptr;
  std::u16string label;        // the text before a tab, with its '&' mnemonic marker
  std::u16string accelerator;  // the text after a tab, shown at the right
};

std::vector<MenuItemView> MenuItemsOf(HMENU menu);
// The character after the single '&' of a label, upper-cased; 0 when it has none.
WCHAR MenuMnemonic(const std::u16string& label);
// Whether an item can be chosen (no separator, neither grey nor disabled).
bool MenuItemSelectable(const MenuItemView& item);

// A pop-up menu's size and item rectangles (client coordinates of the pop-up window).
struct PopupMenuLayout {
  SIZE size{};
  std::vector<RECT> items;
};
PopupMenuLayout LayoutPopupMenu(HDC dc, const std::vector<MenuItemView>& items);
void DrawPopupMenu(HDC dc, const PopupMenuLayout& layout, const std::vector<MenuItemView>& items, int selected);

}  // namespace platform
