// Menus as data: a table of menu records behind HMENU values, their items, and a window's menu bar.
#include "platform/user/menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// Stores menus as records in one mutex-guarded table, keyed by made-up HMENU values, and answers
// the Win32 menu calls from it. The exported functions take the table's lock, directly or through
// helpers such as Append, Delete and ChangeState, while FindMenu, FindItem and DestroyLocked
// expect it to be held already and hand out pointers that are good only under it. The lock is not
// recursive, so code holding it must not call back into the exported functions. A top-level
// window's menu bar handle lives in the id field of its window record, under the separate user
// mutex.
struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  UINT id = 0;
  HMENU sub_menu = nullptr;
  std::u16string text;
};

struct MenuRecord {
  bool popup = false;
  std::vector<MenuItem> items;
};

struct MenuTable {
  std::mutex mutex;
  std::map<HMENU, MenuRecord> menus;
  uintptr_t next = 1;
};

// Built on first use, so a menu can be created during static initialization of another source
// file.
MenuTable& Menus() {
  static MenuTable table;
  return table;
}

// The counter only grows, so a destroyed menu's handle is not given out again. The first call
// shifts 1 to 2 and sets the low bit, giving 0x6D0000000003; the second ends in 5.
HMENU NewMenu(bool popup) {
  MenuTable& table = Menus();
  std::lock_guard guard(table.mutex);
  // Handles are small odd numbers tagged high, so they never collide with window ids or pointers.
  HMENU handle = reinterpret_cast<HMENU>((uintptr_t{0x6D} << 40) | (table.next++ << 1) | 1);
  table.menus[handle].popup = popup;
  return handle;
}

// Call with the table's mutex held. Adding or erasing other menus leaves the returned pointer
// valid, since map nodes do not move; erasing this menu ends it.
MenuRecord* FindMenu(HMENU menu) {
  auto it = Menus().menus.find(menu);
  return it == Menus().menus.end() ? nullptr : &it->second;
}

// The item `item` names by command id (searching sub-menus, as Win32 does) or by position.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr) {
  MenuRecord* record = FindMenu(menu);
  if (!record) return nullptr;
  // By position only this menu's own items count, and a sub-menu item or separator can be
  // returned.
  if (flags & MF_BYPOSITION) {
    if (item >= record->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = item;
    return &record->items[item];
  }
  for (size_t i = 0; i < record->items.size(); ++i) {
    MenuItem& candidate = record->items[i];
    if (candidate.flags & MF_POPUP) {
      // A sub-menu item is not matched by id itself; the search goes into its menu instead.
      // `owner` and `index` then name the nested menu that holds the match, which Delete relies
      // on.
      if (MenuItem* found = FindItem(candidate.sub_menu, item, flags, owner, index)) return found;
    } else if (!(candidate.flags & MF_SEPARATOR) && candidate.id == item) {
      if (owner) *owner = menu;
      if (index) *index = i;
      return &candidate;
    }
  }
  return nullptr;
}

void DestroyLocked(HMENU menu, int depth) {
  MenuRecord* record = FindMenu(menu);
  // Depth bound: a sub-menu appended to its own ancestor would otherwise recurse for ever.
  if (!record || depth > 64) return;
  // The items are moved out and the record erased before the recursion, so a menu reached a second
  // time is no longer found and that branch stops there.
  const std::vector<MenuItem> items = std::move(record->items);
  Menus().menus.erase(menu);
  for (const MenuItem& item : items) {
    if (item.flags & MF_POPUP) DestroyLocked(item.sub_menu, depth + 1);
  }
}

BOOL Append(HMENU menu, UINT flags, UINT_PTR item, std::u16string text) {
  std::lock_guard guard(Menus().mutex);
  MenuRecord* record = FindMenu(menu);
  // A sub-menu has to exist when it is appended; otherwise nothing is added.
  if (!record || ((flags & MF_POPUP) && !FindMenu(reinterpret_cast<HMENU>(item)))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem entry;
  // Lookup bits such as MF_BYPOSITION are dropped: 0x0411 is stored as 0x0011, a greyed sub-menu
  // item.
  entry.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if (flags & MF_POPUP) {
    entry.sub_menu = reinterpret_cast<HMENU>(item);
  } else {
    entry.id = static_cast<UINT>(item);
  }
  if (!(flags & MF_SEPARATOR)) entry.text = std::move(text);
  record->items.push_back(std::move(entry));
  return TRUE;
}

BOOL Delete(HMENU menu, UINT position, UINT flags, bool destroy_sub_menu) {
  std::lock_guard guard(Menus().mutex);
  HMENU owner = nullptr;
  size_t index = 0;
  MenuItem* item = FindItem(menu, position, flags, &owner, &index);
  if (!item) return FALSE;
  // Read before the erase below, which invalidates `item`.
  const HMENU sub_menu = (item->flags & MF_POPUP) ? item->sub_menu : nullptr;
  // With a command id the item may sit in a nested menu, so the erase works on `owner` rather than
  // on `menu`.
  auto& items = FindMenu(owner)->items;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  if (destroy_sub_menu && sub_menu) DestroyLocked(sub_menu, 0);
  return TRUE;
}

// `flags` says how to look the item up, `mask` which bits may change, and `value` their new
// setting. For stored flags 0x09, mask 0x03 and value 0x02, the result is 0x01 and the item is
// left with 0x0A.
DWORD ChangeState(HMENU menu, UINT item, UINT flags, UINT mask, UINT value) {
  std::lock_guard guard(Menus().mutex);
  MenuItem* entry = FindItem(menu, item, flags);
  if (!entry) return 0xFFFFFFFF;
  const DWORD previous = entry->flags & mask;
  entry->flags = (entry->flags & ~mask) | (value & mask);
  return previous;
}

}  // namespace
}  // namespace platform

using platform::Menus;

HMENU CreateMenu() { return platform::NewMenu(false); }
HMENU CreatePopupMenu() { return platform::NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard guard(Menus().mutex);
  // Looked up here because DestroyLocked returns nothing and passes over an unknown handle
  // silently.
  if (!platform::FindMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  platform::DestroyLocked(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard guard(Menus().mutex);
  return platform::FindMenu(menu) ? TRUE : FALSE;
}

// The text is converted before Append takes the lock. A null text is stored as an empty string.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text) {
  return platform::Append(menu, flags, item, text ? platform::Cp1252ToUtf16(text) : std::u16string());
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text) {
  return platform::Append(menu, flags, item, text ? std::u16string(text) : std::u16string());
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return platform::Delete(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return platform::Delete(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
  std::lock_guard guard(Menus().mutex);
  const platform::MenuRecord* record = platform::FindMenu(menu);
  return record ? static_cast<int>(record->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard guard(Menus().mutex);
  const platform::MenuRecord* record = platform::FindMenu(menu);
  // Negative positions are rejected before the cast to an unsigned type.
  if (!record || position < 0 || static_cast<size_t>(position) >= record->items.size()) return 0xFFFFFFFF;
  const platform::MenuItem& item = record->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? 0xFFFFFFFF : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard guard(Menus().mutex);
  const platform::MenuRecord* record = platform::FindMenu(menu);
  if (!record || position < 0 || static_cast<size_t>(position) >= record->items.size()) return nullptr;
  const platform::MenuItem& item = record->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? item.sub_menu : nullptr;
}

// `check` serves twice: its MF_BYPOSITION bit steers the lookup and its MF_CHECKED bit is the new
// state. 0x0408 checks the item at a position, 0x0400 unchecks it.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  return platform::ChangeState(menu, item, check, MF_CHECKED, check);
}

// MF_ENABLED is zero, so passing it clears both the grey and the disabled bit.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  const DWORD previous = platform::ChangeState(menu, item, enable, MF_GRAYED | MF_DISABLED, enable);
  return static_cast<BOOL>(previous == 0xFFFFFFFF ? -1 : static_cast<BOOL>(previous));
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard guard(Menus().mutex);
  const platform::MenuItem* entry = platform::FindItem(menu, item, flags);
  if (!entry) return 0xFFFFFFFF;
  return entry->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
}

namespace {

// Copies the item's text into `buffer` (at most size - 1 characters); the text's length without a buffer.
template <class Char>
int MenuString(HMENU menu, UINT item, Char* buffer, int size, UINT flags,
               std::basic_string<Char> (*convert)(const std::u16string&)) {
  std::basic_string<Char> text;
  {
    // The text is copied out under the lock, which is released before the caller's buffer is
    // written.
    std::lock_guard guard(Menus().mutex);
    const platform::MenuItem* entry = platform::FindItem(menu, item, flags);
    if (!entry) return 0;
    text = convert(entry->text);
  }
  // A size of zero or less also reports the full length and leaves the buffer untouched.
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  // One place is kept for the terminator: "Open" with size 4 writes "Ope" and a zero, and returns
  // 3. Size 1 writes just the zero.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = Char(0);
  return static_cast<int>(n);
}

// ToAnsi and ToWide give MenuString a converter of the one signature it accepts, so both character
// types share its copying code.
std::string ToAnsi(const std::u16string& text) { return platform::Utf16ToCp1252(text); }
std::u16string ToWide(const std::u16string& text) { return text; }

}  // namespace

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  return MenuString<char>(menu, item, buffer, size, flags, ToAnsi);
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
  return MenuString<char16_t>(menu, item, buffer, size, flags, ToWide);
}

HMENU GetMenu(HWND hwnd) {
  std::lock_guard guard(platform::UserMutex());
  const platform::WindowRecord* w = platform::FindRecord(hwnd);
  // A child window keeps its control id in the same field, so it must not be read as a menu
  // handle.
  if (!w || (w->style & WS_CHILD)) return nullptr;
  return reinterpret_cast<HMENU>(static_cast<uintptr_t>(w->id));
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // IsMenu takes and releases the table's lock before the user mutex is taken below, so this
  // function does not hold both at once. A null menu passes and removes the bar.
  if (menu && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    // This lock ends with the block, ahead of the SetWindowPos call that has the frame
    // recalculated.
    std::lock_guard guard(platform::UserMutex());
    platform::WindowRecord* w = platform::FindRecord(hwnd);
    if (!w || (w->style & WS_CHILD)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
  }
  // The menu bar takes room from the client area (or gives it back).
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

// FALSE means that the window does not exist; a hidden window or one without a bar draws nothing
// and still gives TRUE.
BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  platform::NonClientLayout layout;
  if (platform::NonClientLayoutOf(hwnd, layout) && layout.has_menu && IsWindowVisible(hwnd)) {
    HDC dc = GetWindowDC(hwnd);
    if (dc) {
      // Index -1 matches no item, so the bar is drawn without a highlight.
      platform::DrawMenuBarItems(dc, layout.menu_bar, GetMenu(hwnd), -1);
      ReleaseDC(hwnd, dc);
    }
  }
  return TRUE;
}
