// Menus: menu bars and pop-up menus with their items (command ids, texts, check and grey states, sub-menus), a
// window's menu bar drawn in its frame, the menu loop that the mouse and the keyboard drive, and TrackPopupMenu.
// The frames of the desktop programs create, query and remove their menus through these.
//
// The menu bar of a top-level window takes SM_CYMENU pixels of its frame above the client area (one row: items
// past the window's width are not shown). A press on it, Alt or F10 released on its own, or Alt with an item's
// mnemonic starts the menu loop (through WM_SYSCOMMAND SC_MOUSEMENU / SC_KEYMENU, so a window may intercept it).
// The loop sends WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP before each pop-up opens, WM_MENUSELECT as the
// selection moves and WM_EXITMENULOOP; a chosen item posts WM_COMMAND (LOWORD id, HIWORD 0, lParam 0) to the
// window. In the loop: arrows move through the bar and the pop-ups, Enter chooses or opens, Esc closes one level,
// a letter chooses the item with that mnemonic, Alt or F10 ends the loop; a press outside the menus ends it. Grey
// and disabled items are shown and can be selected but not chosen. Sub-menus open as soon as their item is
// selected (no hover delay), so scripted runs do not depend on time.
#pragma once

#include "platform/user/user_types.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYPOSITION = 0x0400;

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Flags of WM_MENUSELECT (HIWORD of wParam).
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_MOUSESELECT = 0x8000;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every sub-menu reachable from it; FALSE for a handle that is no menu.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// `item` is the command id, or with MF_POPUP the sub-menu handle (the menu then owns it).
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a deleted item's sub-menu
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps it
int GetMenuItemCount(HMENU menu);  // -1 for a handle that is no menu
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a sub-menu or a bad position
HMENU GetSubMenu(HMENU menu, int position);
// Return the previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED), or 0xFFFFFFFF when the item does not exist.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);

// The menu bar of a top-level window (NULL for child windows, whose menu parameter is their id). SetMenu does not
// destroy the previous menu; DestroyWindow destroys the one the window has then.
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);  // Redraws the bar after its items changed.
// The screen rectangle of an item of the window's menu bar, or of an item of a pop-up menu open now.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect);

// Shows the pop-up menu at (x, y) and runs the menu loop for `hwnd` until an item is chosen or the menu is
// dismissed. With TPM_RETURNCMD the chosen id is returned (0 for none) and no WM_COMMAND is posted; otherwise
// the result is TRUE, FALSE on failure. TPM_NONOTIFY sends no menu messages to the window. TPM_RIGHTBUTTON lets
// the right button choose too. Only one menu loop runs per thread (ERROR_POPUP_ALREADY_ACTIVE). `params`
// (rcExclude) is accepted; the menu is only kept on the screen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* unused);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS params);

namespace platform {
// Whether the calling thread runs a menu loop now (the script driver keeps dialog answers out of it).
bool MenuLoopActive();
}  // namespace platform
