// The menu loop: pop-up menu windows, selection by mouse and keyboard through the menu bar and its pop-ups,
// the menu messages to the owner window, TrackPopupMenu and GetMenuItemRect.
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/gdi/dc.h"
#include "platform/gdi/rects.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/menu_layout.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// Runs the modal menu loop for a window's menu bar or for a free pop-up menu. TrackMenuBar and
// TrackPopupMenuEx fill a MenuLoop on their stack, publish it through t_loop and hand it to
// RunMenuLoop, which takes messages from the thread's queue and passes them to OnMouse, OnKey and
// OnMnemonic. These change the selection, open and close the stack of pop-up levels, and set
// `done` to finish. The owner is told by sent messages, during which it may change its menus or go
// away, so handles are tested again after several of them.
constexpr const WCHAR* kPopupMenuClass = u"#32768";
constexpr int kSubMenuOverlap = 3;  // a sub-menu covers its parent's border

// One open pop-up. Its items are a snapshot taken at opening, and `layout.items` uses the same
// indices. It is held by unique_ptr because its window stores its address, which must stay put
// while the list of levels grows.
struct PopupLevel {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<MenuItemView> items;
  PopupMenuLayout layout;
  POINT origin{};  // screen position of the window
  int selected = -1;
};

struct MenuLoop {
  HWND owner = nullptr;
  UINT flags = 0;
  bool notify = true;
  bool bar = false;  // the owner's menu bar is the first level
  HMENU bar_menu = nullptr;
  std::vector<MenuItemView> bar_items;
  std::vector<RECT> bar_rects;  // screen
  RECT bar_screen{};
  // The same bar as bar_screen but in window coordinates: this one is for drawing, the other for
  // hit tests.
  RECT bar_in_window{};
  int bar_selected = -1;
  std::vector<std::unique_ptr<PopupLevel>> popups;  // innermost last
  bool done = false;
  // Kept apart from `chosen` so that an item whose id is 0 still counts as a choice.
  bool has_choice = false;
  UINT chosen = 0;
};

// One menu loop per thread, as on Win32.
thread_local MenuLoop* t_loop = nullptr;

LRESULT PopupMenuProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    // Keeps a click on the pop-up from taking activation away from the owner.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Claims that the background is erased; DrawPopupMenu fills the whole area itself, which
    // avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      // Zero until OpenPopup stores the level and again once CloseFrom clears it; painting then
      // draws nothing.
      const auto* level = reinterpret_cast<const PopupLevel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (dc && level) DrawPopupMenu(dc, level->layout, level->items, level->selected);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default: return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

// Window classes are registered per process, while menu loops may run on several threads, hence
// the once flag.
void RegisterPopupMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = PopupMenuProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupMenuClass;
    RegisterClassW(&wc);
  });
}

// SendMessageW returns after the owner has handled the message, so callers must expect menus or
// windows to have changed.
void Notify(const MenuLoop& loop, UINT message, WPARAM w_param, LPARAM l_param) {
  if (loop.notify && IsWindow(loop.owner)) SendMessageW(loop.owner, message, w_param, l_param);
}

// For a sub-menu item the low word carries its position, for others the command id. A checked item
// picked with the mouse sends the flags 0x0008 | 0x0080 | 0x8000 = 0x8088.
void NotifySelect(const MenuLoop& loop, HMENU menu, const MenuItemView& item, int index, bool mouse) {
  const UINT flags = (item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR)) | MF_HILITE |
                     (mouse ? MF_MOUSESELECT : 0);
  const int id = (item.flags & MF_POPUP) ? index : static_cast<int>(item.id);
  Notify(loop, WM_MENUSELECT, MAKEWPARAM(id, static_cast<int>(flags)), reinterpret_cast<LPARAM>(menu));
}

void DrawBar(const MenuLoop& loop) {
  if (!loop.bar || !IsWindowVisible(loop.owner)) return;
  HDC dc = GetWindowDC(loop.owner);
  if (!dc) return;
  DrawMenuBarItems(dc, loop.bar_in_window, loop.bar_menu, loop.bar_selected);
  ReleaseDC(loop.owner, dc);
}

// UpdateWindow paints at once, so the new highlight does not wait for the queue to run empty.
void RedrawPopup(const PopupLevel& level) {
  InvalidateRect(level.window, nullptr, FALSE);
  UpdateWindow(level.window);
}

// Leaves the outermost `first` levels open and closes the rest from the innermost outward; 0
// closes them all.
void CloseFrom(MenuLoop& loop, size_t first) {
  while (loop.popups.size() > first) {
    HWND window = loop.popups.back()->window;
    // Cleared before the window goes, so that a paint during destruction cannot reach a level
    // about to be freed.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    loop.popups.pop_back();
  }
}

// Opens `menu` at `at` (screen), aligned there by the TPM_ alignment of `align`, kept on the screen.
void OpenPopup(MenuLoop& loop, HMENU menu, int parent_index, POINT at, bool select_first, UINT align) {
  // Sent before the items are read, so the owner can fill or update the menu in its handler.
  Notify(loop, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(parent_index, 0));
  // The handler may have destroyed the menu or the owner.
  if (loop.done || !IsMenu(menu) || !IsWindow(loop.owner)) return;
  RegisterPopupMenuClass();
  auto level = std::make_unique<PopupLevel>();
  level->menu = menu;
  level->items = MenuItemsOf(menu);
  HDC screen_dc = GetDC(nullptr);
  level->layout = LayoutPopupMenu(screen_dc, level->items);
  ReleaseDC(nullptr, screen_dc);
  const SIZE size = level->layout.size;
  int x = at.x;
  int y = at.y;
  // The alignment flags with value zero, left and top, need no branch: `at` is then the top left
  // corner.
  if (align & TPM_RIGHTALIGN) {
    x -= size.cx;
  } else if (align & TPM_CENTERALIGN) {
    x -= size.cx / 2;
  }
  if (align & TPM_BOTTOMALIGN) {
    y -= size.cy;
  } else if (align & TPM_VCENTERALIGN) {
    y -= size.cy / 2;
  }
  const SIZE screen = ScreenSize();
  // On a screen 800 wide, a pop-up of 120 wanted at 750 moves to 680. The outer max comes last, so
  // one larger than the screen starts at 0 and keeps its first items visible.
  x = std::max(0, std::min<int>(x, screen.cx - size.cx));
  y = std::max(0, std::min<int>(y, screen.cy - size.cy));
  level->origin = POINT{x, y};
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupMenuClass, nullptr, WS_POPUP, x, y, size.cx,
                                size.cy, loop.owner, nullptr, nullptr, nullptr);
  // No level is added on failure, which TrackPopupMenuEx notices by the empty list.
  if (!window) return;
  level->window = window;
  if (select_first) {
    for (size_t i = 0; i < level->items.size(); ++i) {
      // Grey items qualify here, since they can be selected though not chosen.
      if (!(level->items[i].flags & MF_SEPARATOR)) {
        level->selected = static_cast<int>(i);
        break;
      }
    }
  }
  // Stored before the window is shown, since the first paint reads it.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
  // Taken before the move empties `level`; the object itself stays where it is.
  PopupLevel& shown = *level;
  loop.popups.push_back(std::move(level));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  if (shown.selected >= 0) {
    NotifySelect(loop, menu, shown.items[static_cast<size_t>(shown.selected)], shown.selected, false);
  }
}

bool Opens(const MenuItemView& item) { return (item.flags & MF_POPUP) && !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// Separators, grey or disabled items and sub-menu items are ignored, and the loop goes on.
void Choose(MenuLoop& loop, const MenuItemView& item) {
  if (!MenuItemSelectable(item) || (item.flags & MF_POPUP)) return;
  loop.chosen = item.id;
  loop.has_choice = true;
  loop.done = true;
}

// Open pop-ups belong to the previous bar item, so they close first. An index of -1 just clears
// the highlight.
void SelectBarItem(MenuLoop& loop, int index, bool open, bool select_first, bool mouse) {
  CloseFrom(loop, 0);
  loop.bar_selected = index;
  DrawBar(loop);
  if (index < 0 || static_cast<size_t>(index) >= loop.bar_items.size()) return;
  const MenuItemView item = loop.bar_items[static_cast<size_t>(index)];
  NotifySelect(loop, loop.bar_menu, item, index, mouse);
  if (open && Opens(item)) {
    const RECT& r = loop.bar_rects[static_cast<size_t>(index)];
    // The pop-up hangs from the lower left corner of the bar item.
    OpenPopup(loop, item.sub_menu, index, POINT{r.left, r.bottom}, select_first, 0);
  }
}

void SelectPopupItem(MenuLoop& loop, size_t level_index, int index, bool mouse) {
  PopupLevel& level = *loop.popups[level_index];
  // Deeper levels belong to the old selection. They close even when the index is unchanged, in
  // which case no redraw or message follows. `level` itself stays open, so the reference holds.
  CloseFrom(loop, level_index + 1);
  if (level.selected == index) return;
  level.selected = index;
  RedrawPopup(level);
  if (index >= 0) NotifySelect(loop, level.menu, level.items[static_cast<size_t>(index)], index, mouse);
}

void OpenSelectedSubMenu(MenuLoop& loop, size_t level_index, bool select_first) {
  if (loop.popups.size() > level_index + 1) return;  // open already
  PopupLevel& level = *loop.popups[level_index];
  if (level.selected < 0) return;
  const size_t index = static_cast<size_t>(level.selected);
  const MenuItemView item = level.items[index];
  if (!Opens(item)) return;
  const RECT& r = level.layout.items[index];
  // The vertical shift equals the pop-up border, so the sub-menu's first item lines up with its
  // parent. A parent at (100, 50), 126 wide, with the item's top at 22, opens it at (223, 69); its
  // first item then starts at 72, which is 50 + 22.
  const POINT at{level.origin.x + level.layout.size.cx - kSubMenuOverlap, level.origin.y + r.top - kSubMenuOverlap};
  OpenPopup(loop, item.sub_menu, static_cast<int>(index), at, select_first, 0);
}

// The next item from `from` in direction `step`, passing separators and wrapping; -1 when there is none.
int StepThrough(const std::vector<MenuItemView>& items, int from, int step) {
  const int count = static_cast<int>(items.size());
  int i = from;
  // `count` steps visit each position once and end at `from`, so a lone selectable item is found
  // again.
  for (int k = 0; k < count; ++k) {
    // Adding `count` keeps the remainder from going negative: of 4 items, 0 stepping back gives 3
    // and 3 stepping forward gives 0. With nothing selected, the walk starts at the end it moves
    // away from.
    i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
    if (!(items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) return i;
  }
  return -1;
}

// A level with index -1 means that the point is on a menu but on none of its items, such as a
// pop-up's border.
struct Spot {
  int level = -2;  // -2 nowhere, -1 the menu bar, else the pop-up level
  int index = -1;
};

Spot Locate(const MenuLoop& loop, POINT p) {
  // Innermost first, because a sub-menu overlaps its parent and has to win there.
  for (int i = static_cast<int>(loop.popups.size()) - 1; i >= 0; --i) {
    const PopupLevel& level = *loop.popups[static_cast<size_t>(i)];
    const RECT frame{level.origin.x, level.origin.y, level.origin.x + level.layout.size.cx,
                     level.origin.y + level.layout.size.cy};
    if (!PtInRect(&frame, p)) continue;
    const POINT local{p.x - level.origin.x, p.y - level.origin.y};
    for (size_t k = 0; k < level.layout.items.size(); ++k) {
      if (PtInRect(&level.layout.items[k], local)) return Spot{i, static_cast<int>(k)};
    }
    return Spot{i, -1};
  }
  if (loop.bar && PtInRect(&loop.bar_screen, p)) {
    // Separators in the bar have zero width, and PtInRect matches nothing in an empty rectangle.
    for (size_t k = 0; k < loop.bar_rects.size(); ++k) {
      if (PtInRect(&loop.bar_rects[k], p)) return Spot{-1, static_cast<int>(k)};
    }
    return Spot{-1, -1};
  }
  return Spot{};
}

void OnMouse(MenuLoop& loop, UINT message, POINT p) {
  const bool down = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
                    message == WM_RBUTTONDBLCLK;
  // A right button release can choose only when the caller asked for it; loops started from the
  // menu bar leave the flags at 0.
  const bool up = message == WM_LBUTTONUP || (message == WM_RBUTTONUP && (loop.flags & TPM_RIGHTBUTTON));
  const Spot spot = Locate(loop, p);
  if (spot.level == -2 || (spot.level == -1 && spot.index < 0)) {
    if (down) loop.done = true;  // a press outside the menus dismisses them
    return;
  }
  if (spot.level == -1) {
    const MenuItemView& item = loop.bar_items[static_cast<size_t>(spot.index)];
    if (message == WM_MOUSEMOVE) {
      // Moving along the bar switches menus only while one is dropped down.
      if (!loop.popups.empty() && spot.index != loop.bar_selected) SelectBarItem(loop, spot.index, true, false, true);
    } else if (down) {
      if (spot.index == loop.bar_selected && !loop.popups.empty()) {
        loop.done = true;  // a press on the open item closes its menu
      } else {
        SelectBarItem(loop, spot.index, true, false, true);
      }
    } else if (up && !(item.flags & MF_POPUP) && spot.index == loop.bar_selected) {
      Choose(loop, item);
    }
    return;
  }
  // On a pop-up's border nothing is selected and the menus stay open.
  if (spot.index < 0) return;
  const size_t level = static_cast<size_t>(spot.level);
  if (message == WM_MOUSEMOVE || down) {
    // SelectPopupItem closes deeper levels, so calling it for the item already selected would
    // close and reopen its sub-menu on each small mouse move.
    if (loop.popups[level]->selected != spot.index) SelectPopupItem(loop, level, spot.index, true);
    OpenSelectedSubMenu(loop, level, false);
  } else if (up) {
    const MenuItemView item = loop.popups[level]->items[static_cast<size_t>(spot.index)];
    if (item.flags & MF_POPUP) {
      OpenSelectedSubMenu(loop, level, false);
    } else {
      Choose(loop, item);
    }
  }
}

void OnMnemonic(MenuLoop& loop, WCHAR c) {
  if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
  // A letter applies to the innermost pop-up, or to the bar while nothing is dropped.
  const std::vector<MenuItemView>& items = loop.popups.empty() ? loop.bar_items : loop.popups.back()->items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (MenuMnemonic(items[i].label) != c) continue;
    const MenuItemView item = items[i];
    const int index = static_cast<int>(i);
    if (loop.popups.empty()) {
      SelectBarItem(loop, index, true, true, false);
    } else {
      SelectPopupItem(loop, loop.popups.size() - 1, index, false);
      OpenSelectedSubMenu(loop, loop.popups.size() - 1, true);
    }
    // The first match ends the search. If it is grey, it is selected but Choose ignores it, and no
    // beep follows.
    if (!(item.flags & MF_POPUP)) Choose(loop, item);
    return;
  }
  MessageBeep(0);
}

void OnKey(MenuLoop& loop, int key) {
  const bool dropped = !loop.popups.empty();
  switch (key) {
    case VK_ESCAPE:
      if (!dropped) {
        loop.done = true;
      } else {
        CloseFrom(loop, loop.popups.size() - 1);
        // Started from the bar, the loop continues with the bar item highlighted; a free pop-up
        // has nothing left to show.
        if (loop.popups.empty() && !loop.bar) loop.done = true;
      }
      return;
    case VK_MENU:
    case VK_F10: loop.done = true; return;
    case VK_LEFT:
    case VK_RIGHT: {
      // With a sub-menu open, Left goes back one level instead of moving along the bar.
      if (key == VK_LEFT && loop.popups.size() >= 2) {
        CloseFrom(loop, loop.popups.size() - 1);
        return;
      }
      // Right first tries to go deeper; when the selected item opens nothing, it falls through to
      // the next bar item.
      if (key == VK_RIGHT && dropped) {
        const PopupLevel& top = *loop.popups.back();
        if (top.selected >= 0 && Opens(top.items[static_cast<size_t>(top.selected)])) {
          OpenSelectedSubMenu(loop, loop.popups.size() - 1, true);
          return;
        }
      }
      if (loop.bar) {
        // Passing `dropped` on means that the neighbour opens its menu if one was open, and is
        // only highlighted otherwise.
        SelectBarItem(loop, StepThrough(loop.bar_items, loop.bar_selected, key == VK_RIGHT ? 1 : -1), dropped, true,
                      false);
      }
      return;
    }
    case VK_UP:
    case VK_DOWN: {
      if (!dropped) {
        // On a closed bar both Up and Down open the selected item's menu with its first item
        // selected.
        if (loop.bar && loop.bar_selected >= 0) SelectBarItem(loop, loop.bar_selected, true, true, false);
        return;
      }
      const PopupLevel& top = *loop.popups.back();
      // Yields -1 when the pop-up holds nothing but separators, which leaves it without a
      // selection.
      SelectPopupItem(loop, loop.popups.size() - 1, StepThrough(top.items, top.selected, key == VK_DOWN ? 1 : -1),
                      false);
      return;
    }
    case VK_RETURN: {
      if (!dropped) {
        if (!loop.bar || loop.bar_selected < 0) return;
        const MenuItemView item = loop.bar_items[static_cast<size_t>(loop.bar_selected)];
        if (item.flags & MF_POPUP) {
          SelectBarItem(loop, loop.bar_selected, true, true, false);
        } else {
          Choose(loop, item);
        }
        return;
      }
      const PopupLevel& top = *loop.popups.back();
      if (top.selected < 0) return;
      const MenuItemView item = top.items[static_cast<size_t>(top.selected)];
      if (item.flags & MF_POPUP) {
        OpenSelectedSubMenu(loop, loop.popups.size() - 1, true);
      } else {
        Choose(loop, item);
      }
      return;
    }
    default:
      // The virtual key codes of letters and digits equal their upper-case ASCII codes, so the key
      // can be compared as a character.
      if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) OnMnemonic(loop, static_cast<WCHAR>(key));
      return;
  }
}

// Runs the loop until an item is chosen or the menus are dismissed; the chosen id, or 0.
UINT RunMenuLoop(MenuLoop& loop) {
  t_loop = &loop;
  // Capture brings the mouse messages to the owner even outside its window, so presses elsewhere
  // can dismiss the menus.
  SetCapture(loop.owner);
  while (!loop.done) {
    // Losing the capture to another window ends the loop without a choice.
    if (!IsWindow(loop.owner) || GetCapture() != loop.owner) break;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      HWND shown = loop.popups.empty() ? loop.owner : loop.popups.back()->window;
      // The thread waits for a message only when the hook reports that it did nothing.
      if (!RunModalLoopHook(shown)) WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Posted again because the message was taken from the queue, and the outer message loop
      // still has to see it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      if (msg.message == WM_MOUSEWHEEL) continue;
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      // Mouse positions are relative to the window that received the message; the hit tests work
      // in screen coordinates.
      ClientToScreen(msg.hwnd, &p);
      OnMouse(loop, msg.message, p);
      continue;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      OnKey(loop, static_cast<int>(msg.wParam));
      // Key presses are not translated, so they produce no WM_CHAR that would apply the same
      // letter twice.
      continue;
    }
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      // Control characters and the space are ignored.
      if (msg.wParam > 0x20) OnMnemonic(loop, static_cast<WCHAR>(msg.wParam));
      continue;
    }
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CloseFrom(loop, 0);
  loop.bar_selected = -1;
  if (IsWindow(loop.owner)) DrawBar(loop);
  // Cleared before the closing messages, so a handler of those may start a new menu loop.
  t_loop = nullptr;
  if (GetCapture() == loop.owner) ReleaseCapture();
  // Flags of 0xFFFF with a null menu are how WM_MENUSELECT reports that the menu has closed.
  Notify(loop, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Notify(loop, WM_EXITMENULOOP, loop.bar ? FALSE : TRUE, 0);
  return loop.has_choice ? loop.chosen : 0;
}

}  // namespace

bool MenuLoopActive() { return t_loop != nullptr; }

// Starts in one of three ways: a mouse press at `screen`, a mnemonic in `key`, or neither, which
// highlights the first bar item without opening it.
void TrackMenuBar(HWND hwnd, bool by_mouse, POINT screen, WCHAR key) {
  if (t_loop) return;
  HMENU menu = GetMenu(hwnd);
  if (!menu || !IsMenu(menu)) return;
  NonClientLayout layout;
  POINT origin{};
  if (!NonClientLayoutOf(hwnd, layout, &origin) || !layout.has_menu) return;
  MenuLoop loop;
  loop.owner = hwnd;
  loop.bar = true;
  loop.bar_menu = menu;
  Notify(loop, WM_ENTERMENULOOP, FALSE, 0);
  Notify(loop, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  // The owner may have destroyed either one in its handlers. WM_EXITMENULOOP still pairs with the
  // WM_ENTERMENULOOP already sent.
  if (!IsMenu(menu) || !IsWindow(hwnd)) {
    Notify(loop, WM_EXITMENULOOP, FALSE, 0);
    return;
  }
  loop.bar_items = MenuItemsOf(menu);  // after WM_INITMENU, which may change them
  loop.bar_in_window = layout.menu_bar;
  loop.bar_screen = layout.menu_bar;
  OffsetRect(&loop.bar_screen, origin.x, origin.y);
  HDC dc = GetWindowDC(hwnd);
  if (dc) {
    loop.bar_rects = MenuBarItemRects(dc, layout.menu_bar, menu);
    ReleaseDC(hwnd, dc);
  }
  // Gives each item a rectangle even without a device context or if the menu changed between the
  // two readings, since the hit tests index both lists alike.
  loop.bar_rects.resize(loop.bar_items.size(), RECT{});
  for (RECT& r : loop.bar_rects) {
    r.right = std::min(r.right, layout.menu_bar.right);  // items past the window's width take no clicks
    OffsetRect(&r, origin.x, origin.y);
  }
  // Set before the first selection, because that already sends messages, and their handlers must
  // see a loop running.
  t_loop = &loop;
  if (by_mouse) {
    OnMouse(loop, WM_LBUTTONDOWN, screen);
  } else if (key) {
    OnMnemonic(loop, key);
    // No bar item has this mnemonic, so RunMenuLoop goes straight to its cleanup.
    if (loop.bar_selected < 0) loop.done = true;
  } else {
    SelectBarItem(loop, StepThrough(loop.bar_items, -1, 1), false, false, false);
  }
  const UINT id = RunMenuLoop(loop);
  // Posted once the loop is over, so the command runs from the owner's normal message loop.
  // Testing has_choice rather than the id lets an item with id 0 through.
  if (loop.has_choice && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
}

}  // namespace platform

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (platform::t_loop) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  platform::MenuLoop loop;
  loop.owner = hwnd;
  loop.flags = flags;
  loop.notify = !(flags & TPM_NONOTIFY);
  platform::Notify(loop, WM_ENTERMENULOOP, TRUE, 0);
  platform::Notify(loop, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  platform::t_loop = &loop;
  // The flags carry the alignment, and nothing is selected until the mouse or a key does it.
  platform::OpenPopup(loop, menu, 0, POINT{x, y}, false, flags);
  // Nothing opened, so RunMenuLoop skips its message loop and just cleans up and sends the closing
  // messages.
  if (loop.popups.empty()) loop.done = true;
  const UINT id = platform::RunMenuLoop(loop);
  // The caller gets the id directly and no WM_COMMAND is posted; 0 stands for no choice.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (loop.has_choice && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, hwnd, nullptr);
}

// Pop-ups open on this thread are searched first, by menu handle alone; `hwnd` matters only for
// the menu bar. `item` is a position, not a command id.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
  if (!rect) return FALSE;
  if (platform::t_loop) {
    for (const auto& level : platform::t_loop->popups) {
      if (level->menu != menu || item >= level->layout.items.size()) continue;
      *rect = level->layout.items[item];
      OffsetRect(rect, level->origin.x, level->origin.y);
      return TRUE;
    }
  }
  if (!menu || menu != GetMenu(hwnd)) return FALSE;
  platform::NonClientLayout layout;
  POINT origin{};
  if (!platform::NonClientLayoutOf(hwnd, layout, &origin) || !layout.has_menu) return FALSE;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return FALSE;
  // Measured afresh from the menu as it is now, so this works without a running menu loop.
  const std::vector<RECT> rects = platform::MenuBarItemRects(dc, layout.menu_bar, menu);
  ReleaseDC(hwnd, dc);
  if (item >= rects.size()) return FALSE;
  *rect = rects[item];
  OffsetRect(rect, origin.x, origin.y);
  return TRUE;
}
