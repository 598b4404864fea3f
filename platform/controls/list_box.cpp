// The "ListBox" class (single selection): sorted and unsorted string lists, item data, owner-drawn items of fixed
// or variable height, LBN_ notifications, keyboard and mouse selection and its own vertical scroll bar. The same
// procedure, in combo mode, is the drop-down list of a combo box ("ComboLBox").
#include <algorithm>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// Owner-drawn items measure at most this high, as on the desktop.
constexpr UINT kMaxItemHeight = 255;

// In an owner-drawn list without strings, `text` stays empty and `data` holds the value passed to
// LB_ADDSTRING.
struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  // Used with LBS_OWNERDRAWVARIABLE only; 0 means not measured yet and falls back to the common
  // height.
  int height = 0;
};

// `cur` is a valid index or -1, and `top` stays between 0 and MaxTop. Code that removes items or
// changes their height must pass `top` through SetTop again.
struct ListBoxState {
  std::vector<ListItem> items;
  long cur = -1;
  long top = 0;
  int item_height = 0;  // 0: the font's height
  bool focused = false;
  bool selecting = false;
  HWND combo = nullptr;  // set for a combo box's drop-down list
  ControlFont font;

  // Signed, so that indexes can be compared with -1 and stepped below zero before they are
  // clamped.
  long Count() const { return static_cast<long>(items.size()); }
  bool Valid(long index) const { return index >= 0 && index < Count(); }
};

DWORD ListStyle(HWND hwnd) { return Style(hwnd); }
bool OwnerDraw(DWORD style) { return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// Decides what the l_param of the add and find messages means: a string pointer when true,
// otherwise the item's data value.
bool HasStrings(DWORD style) { return !OwnerDraw(style) || (style & LBS_HASSTRINGS); }

// Without a set height the font is asked each time, so a new font takes effect at once.
int FixedHeight(const ListBoxState* s) { return s->item_height > 0 ? s->item_height : FontHeight(s->font.Get()); }

int HeightOf(HWND hwnd, const ListBoxState* s, long index) {
  if ((ListStyle(hwnd) & LBS_OWNERDRAWVARIABLE) && s->Valid(index) && s->items[index].height > 0) {
    return s->items[index].height;
  }
  return FixedHeight(s);
}

int ScrollWidth() {
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  return width > 0 ? width : 16;
}

// Items that fit completely from `top`, at least one.
long VisibleFrom(HWND hwnd, const ListBoxState* s, long top, int height) {
  // Adds heights until one passes the bottom: with 16-pixel items and a height of 50, the third
  // ends at 48 and the fourth at 64, so the result is 3.
  long n = 0;
  int y = 0;
  for (long i = top; i < s->Count(); ++i) {
    y += HeightOf(hwnd, s, i);
    if (y > height) break;
    ++n;
  }
  // With no items from `top` on, counts the blank rows instead, so an empty list still has a
  // sensible page size.
  if (top >= s->Count()) n = std::max(1, height / std::max(FixedHeight(s), 1));
  return std::max(n, 1L);
}

int ClientHeight(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // A client rectangle starts at 0, so its bottom is the height.
  return client.bottom;
}

// The bar is drawn inside the client area, so drawing, hit testing and item widths all have to ask
// here. It counts from item 0, not from `top`, so scrolling does not make the bar come and go.
bool ScrollBarShown(HWND hwnd, const ListBoxState* s) {
  const DWORD style = ListStyle(hwnd);
  if (!(style & WS_VSCROLL)) return false;
  if (style & LBS_DISABLENOSCROLL) return true;
  return s->Count() > 0 && VisibleFrom(hwnd, s, 0, ClientHeight(hwnd)) < s->Count();
}

// The first item shown when the list is scrolled to its end, found by filling the height from the
// last item upwards. Ten 16-pixel items in 50 pixels give 7, which shows items 7 to 9.
long MaxTop(HWND hwnd, const ListBoxState* s) {
  const int height = ClientHeight(hwnd);
  long top = s->Count();
  int y = 0;
  while (top > 0) {
    y += HeightOf(hwnd, s, top - 1);
    if (y > height) break;
    --top;
  }
  // When even the last item is taller than the client area, the loop stops at Count(); this brings
  // the result back to the last item. An empty list gives 0.
  return std::min(top, std::max(s->Count() - 1, 0L));
}

ScrollState ScrollOf(HWND hwnd, const ListBoxState* s) {
  ScrollState state;
  state.min = 0;
  state.max = std::max(s->Count() - 1, 0L);
  // Counted from the current `top`, so with items of different heights the page size changes as
  // the list scrolls.
  state.page = static_cast<UINT>(VisibleFrom(hwnd, s, s->top, ClientHeight(hwnd)));
  state.pos = s->top;
  return state;
}

// The one place where scrolling is clamped. Calling it with the current `top` repairs the position
// after the items or the size change. It repaints only when `top` moves, so such callers
// invalidate on their own.
void SetTop(HWND hwnd, ListBoxState* s, long top) {
  top = std::clamp(top, 0L, MaxTop(hwnd, s));
  if (top == s->top) return;
  s->top = top;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void EnsureVisible(HWND hwnd, ListBoxState* s, long index) {
  if (!s->Valid(index)) return;
  // An item above the view becomes the first row; one below it is brought in at the bottom.
  if (index < s->top) return SetTop(hwnd, s, index);
  const int height = ClientHeight(hwnd);
  // Moves `top` down one item at a time, because heights may differ. With 3 rows visible, going
  // from top 0 to index 5 stops at 3. The bound top < index keeps an item taller than the client
  // area at the first row.
  long top = s->top;
  while (top < index && VisibleFrom(hwnd, s, top, height) <= index - top) ++top;
  SetTop(hwnd, s, top);
}

// Also works for items scrolled out of view: with `top` 3 and 16-pixel items, item 1 lies from -32
// to -16. The strip of a visible scroll bar is left out on the right.
RECT ItemRect(HWND hwnd, const ListBoxState* s, long index) {
  RECT client{};
  GetClientRect(hwnd, &client);
  int y = 0;
  if (index >= s->top) {
    for (long i = s->top; i < index; ++i) y += HeightOf(hwnd, s, i);
  } else {
    for (long i = index; i < s->top; ++i) y -= HeightOf(hwnd, s, i);
  }
  const int right = client.right - (ScrollBarShown(hwnd, s) ? ScrollWidth() : 0);
  return RECT{0, y, right, y + HeightOf(hwnd, s, index)};
}

// The item under client point y, or -1 below the last one.
long ItemAt(HWND hwnd, const ListBoxState* s, int y) {
  if (y < 0) return -1;
  int bottom = 0;
  for (long i = s->top; i < s->Count(); ++i) {
    bottom += HeightOf(hwnd, s, i);
    if (y < bottom) return i;
  }
  return -1;
}

// A drop-down list reports to the parent of its combo box, since that window owns the item data
// and draws the items. The result may be NULL, so callers test it before sending.
HWND NotifyTarget(const ListBoxState* s, HWND hwnd) { return s->combo ? GetParent(s->combo) : GetParent(hwnd); }

void Notify(HWND hwnd, const ListBoxState* s, WORD code) {
  // A drop-down list sends no LBN_ codes, and a plain one needs LBS_NOTIFY.
  if (s->combo || !(ListStyle(hwnd) & LBS_NOTIFY)) return;
  NotifyParent(hwnd, code);
}

// The path for choices made by the user. Selecting the current item again does nothing, so a drag
// within one item notifies once. Program messages such as LB_SETCURSEL set `cur` directly and send
// no notification.
void Select(HWND hwnd, ListBoxState* s, long index, bool notify) {
  if (!s->Valid(index) || index == s->cur) return;
  s->cur = index;
  EnsureVisible(hwnd, s, index);
  InvalidateRect(hwnd, nullptr, FALSE);
  if (notify) Notify(hwnd, s, LBN_SELCHANGE);
}

// Asks the owner for one item's height. The item must already be in the list, because its data is
// sent along and the answer is stored in it.
void Measure(HWND hwnd, ListBoxState* s, long index) {
  if (!(ListStyle(hwnd) & LBS_OWNERDRAWVARIABLE)) return;
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = s->combo ? ODT_COMBOBOX : ODT_LISTBOX;
  measure.CtlID = static_cast<UINT>(GetDlgCtrlID(s->combo ? s->combo : hwnd));
  measure.itemID = static_cast<UINT>(index);
  // Filled in beforehand, so an owner that does not answer leaves the common height.
  measure.itemHeight = static_cast<UINT>(FixedHeight(s));
  measure.itemData = s->items[index].data;
  if (HWND target = NotifyTarget(s, hwnd)) {
    SendMessageW(target, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
  }
  // Keeps the height within 1 to 255; a 0 would read as not measured.
  s->items[index].height = static_cast<int>(std::min(std::max(measure.itemHeight, 1u), kMaxItemHeight));
}

// Has to run before the item is erased, as the message carries its data so that the owner can
// release what belongs to it.
void DeleteNotice(HWND hwnd, ListBoxState* s, long index) {
  if (!OwnerDraw(ListStyle(hwnd))) return;
  DELETEITEMSTRUCT item{};
  item.CtlType = s->combo ? ODT_COMBOBOX : ODT_LISTBOX;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(s->combo ? s->combo : hwnd));
  item.itemID = static_cast<UINT>(index);
  item.hwndItem = hwnd;
  item.itemData = s->items[index].data;
  if (HWND target = NotifyTarget(s, hwnd)) {
    SendMessageW(target, WM_DELETEITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  }
}

// Returns the index at which the item ended up, or LB_ERR for a position outside the list. An
// index of -1 or Count() appends.
LRESULT Insert(HWND hwnd, ListBoxState* s, long index, LPARAM value, bool sorted) {
  const DWORD style = ListStyle(hwnd);
  ListItem item;
  if (HasStrings(style)) {
    const LPCWSTR text = reinterpret_cast<LPCWSTR>(value);
    item.text = text ? text : u"";
  } else {
    item.data = static_cast<ULONG_PTR>(value);
  }
  // The binary search needs the items to be in CompareNoCase order already. A list without strings
  // has no text to compare, so its items are appended even with LBS_SORT.
  if (sorted && HasStrings(style)) {
    // After every item that sorts equal or before: equal strings keep their insertion order.
    index = static_cast<long>(
        std::upper_bound(s->items.begin(), s->items.end(), item.text,
                         [](const std::u16string& text, const ListItem& it) { return CompareNoCase(text, it.text) < 0; }) -
        s->items.begin());
  } else if (index < 0 || index > s->Count()) {
    if (index != -1) return LB_ERR;
    index = s->Count();
  }
  s->items.insert(s->items.begin() + index, std::move(item));
  // Keeps the selection on the same item: with item 2 selected, an insert at 1 makes it 3.
  if (s->cur >= index) ++s->cur;
  // Only after the insert, since Measure reads and writes the item in place.
  Measure(hwnd, s, index);
  InvalidateRect(hwnd, nullptr, FALSE);
  return index;
}

long Find(const ListBoxState* s, DWORD style, long start, LPARAM value, bool exact) {
  const long n = s->Count();
  if (n == 0) return LB_ERR;
  const LPCWSTR text = HasStrings(style) ? reinterpret_cast<LPCWSTR>(value) : nullptr;
  const std::u16string_view wanted = text ? std::u16string_view(text) : std::u16string_view();
  // The search begins after `start` and wraps, so the start item itself is tried last: with 4
  // items and start 2 the order is 3, 0, 1, 2. A start outside the list searches from item 0.
  const long from = (start < 0 || start >= n) ? -1 : start;
  for (long step = 1; step <= n; ++step) {
    const long i = (from + step) % n;
    const ListItem& item = s->items[static_cast<size_t>(i)];
    // Without strings the value is compared with the item data, and `exact` makes no difference.
    if (!HasStrings(style)) {
      if (item.data == static_cast<ULONG_PTR>(value)) return i;
    } else if (exact ? CompareNoCase(item.text, wanted) == 0 : StartsWithNoCase(item.text, wanted)) {
      return i;
    }
  }
  return LB_ERR;
}

void Paint(HWND hwnd, ListBoxState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  const RECT client = paint.Client();
  const DWORD style = ListStyle(hwnd);
  SelectObject(dc, s->font.Get());
  // A drop-down list asks its combo box, which passes the question on to its parent: the combo box's own window
  // procedure sees the list's handle, as on the desktop.
  HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORLISTBOX, s->combo ? s->combo : nullptr);
  FillRect(dc, &client, brush);
  // Remembered because a selected row changes the DC's text colour and the next row has to set it
  // back.
  const COLORREF text_color = GetTextColor(dc);
  const bool enabled = IsWindowEnabled(hwnd);
  SetBkMode(dc, TRANSPARENT);
  for (long i = s->top; i < s->Count(); ++i) {
    const RECT rect = ItemRect(hwnd, s, i);
    // A partly visible last row is still drawn; only rows that begin below the client area are
    // left out.
    if (rect.top >= client.bottom) break;
    const bool selected = i == s->cur;
    if (OwnerDraw(style)) {
      DRAWITEMSTRUCT item{};
      item.CtlType = s->combo ? ODT_COMBOBOX : ODT_LISTBOX;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(s->combo ? s->combo : hwnd));
      item.itemID = static_cast<UINT>(i);
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = (selected ? ODS_SELECTED : 0) | (selected && s->focused ? ODS_FOCUS : 0) |
                       (enabled ? 0 : ODS_DISABLED);
      item.hwndItem = hwnd;
      item.hDC = dc;
      item.rcItem = rect;
      item.itemData = s->items[static_cast<size_t>(i)].data;
      // The message is sent, not posted, so the DC and the structure on the stack remain valid
      // while the owner draws.
      if (HWND target = NotifyTarget(s, hwnd)) {
        SendMessageW(target, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      }
      continue;
    }
    if (selected) {
      FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, enabled ? text_color : GetSysColor(COLOR_GRAYTEXT));
    }
    RECT text_rect = rect;
    text_rect.left += 2;
    DrawLine(dc, s->items[static_cast<size_t>(i)].text, text_rect, DT_LEFT | DT_NOPREFIX);
    // A drop-down list shows its choice by the highlight alone.
    if (selected && s->focused && !s->combo) DrawFocusRect(dc, &rect);
  }
  // Drawn last, over the strip that ItemRect keeps free of rows. With LBS_DISABLENOSCROLL the bar
  // can be present although all items fit, and is then drawn disabled.
  if (ScrollBarShown(hwnd, s)) {
    const RECT bar{client.right - ScrollWidth(), 0, client.right, client.bottom};
    DrawScrollBar(dc, bar, true, ScrollOf(hwnd, s), enabled && VisibleFrom(hwnd, s, 0, client.bottom) < s->Count());
  }
}

void OnScroll(HWND hwnd, ListBoxState* s, WORD code, int thumb) {
  const ScrollState state = ScrollOf(hwnd, s);
  // SetTop clamps the target, so a step past either end stops there.
  SetTop(hwnd, s, ScrollTarget(state, code, thumb, static_cast<int>(state.page)));
}

// A press on the scroll bar strip: arrows and pages scroll at once; the thumb is dragged.
void ScrollBarPress(HWND hwnd, ListBoxState* s, int y) {
  const int length = ClientHeight(hwnd);
  const ScrollState state = ScrollOf(hwnd, s);
  // The arrows shrink to half the length on a short bar so that they do not overlap: at a length
  // of 20 and a width of 16, each takes 10.
  const WORD part = ScrollHitTest(state, length, std::min(ScrollWidth(), length / 2), y);
  if (part == SB_THUMBTRACK) return;
  // Through the window procedure, ended by SB_ENDSCROLL, as a scroll bar reports: a subclass sees both.
  SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(part, 0), 0);
  SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

// Works out a target without regard to the ends and clamps it afterwards. With nothing selected,
// Up and Down choose the first item.
void MoveByKey(HWND hwnd, ListBoxState* s, int key) {
  if (s->Count() == 0) return;
  const long page = VisibleFrom(hwnd, s, s->top, ClientHeight(hwnd));
  long target = s->cur;
  switch (key) {
    case VK_UP: target = s->cur < 0 ? 0 : s->cur - 1; break;
    case VK_DOWN: target = s->cur < 0 ? 0 : s->cur + 1; break;
    // A page is one row short of the view, so one row stays in sight: with 5 visible rows, Page
    // Down goes from item 2 to item 6.
    case VK_PRIOR: target = std::max(s->cur, 0L) - (page - 1); break;
    case VK_NEXT: target = std::max(s->cur, 0L) + (page - 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = s->Count() - 1; break;
    default: return;
  }
  Select(hwnd, s, std::clamp(target, 0L, s->Count() - 1), true);
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<ListBoxState>(hwnd, message, w_param, l_param, common)) return common;
  ListBoxState* s = ControlState<ListBoxState>(hwnd);
  const DWORD style = ListStyle(hwnd);
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(l_param);
      // The class may be given as an atom, which is not a string pointer and must not be compared
      // as one.
      if (cs && cs->lpszClass && !IS_INTRESOURCE(cs->lpszClass) &&
          CompareNoCase(cs->lpszClass, u"ComboLBox") == 0) {
        // Set before the height query below, because CtlType, CtlID and the target window all
        // depend on it.
        s->combo = reinterpret_cast<HWND>(cs->lpCreateParams);
      }
      // A fixed-height list asks its owner once, while it is being created; variable heights are
      // asked for as each item is inserted.
      if (style & LBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = s->combo ? ODT_COMBOBOX : ODT_LISTBOX;
        measure.CtlID = static_cast<UINT>(GetDlgCtrlID(s->combo ? s->combo : hwnd));
        measure.itemHeight = static_cast<UINT>(FixedHeight(s));
        if (HWND target = NotifyTarget(s, hwnd)) {
          SendMessageW(target, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        }
        s->item_height = static_cast<int>(std::min(std::max(measure.itemHeight, 1u), kMaxItemHeight));
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_SIZE:
      // A taller window lowers MaxTop, so the position is clamped again to avoid blank space below
      // the last item.
      SetTop(hwnd, s, s->top);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, s, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, s, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(l_param);
      const int y = GET_Y_LPARAM(l_param);
      // A drop-down list takes neither the focus nor, further down, the capture for itself;
      // ComboListProc handles the end of the click.
      if (!s->combo && GetFocus() != hwnd) SetFocus(hwnd);
      RECT client{};
      GetClientRect(hwnd, &client);
      if (ScrollBarShown(hwnd, s) && x >= client.right - ScrollWidth()) {
        ScrollBarPress(hwnd, s, y);
        return 0;
      }
      // A press below the last item gives -1, which Select ignores, so the selection stays.
      Select(hwnd, s, ItemAt(hwnd, s, y), !s->combo);
      if (!s->combo) {
        s->selecting = true;
        SetCapture(hwnd);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      // In a drop-down list the selection follows the mouse without a button held; a plain list
      // needs a press first.
      if (s->selecting || s->combo) {
        const long index = ItemAt(hwnd, s, GET_Y_LPARAM(l_param));
        if (index >= 0) Select(hwnd, s, index, !s->combo);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->selecting) {
        s->selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->selecting = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      if (ItemAt(hwnd, s, GET_Y_LPARAM(l_param)) >= 0) Notify(hwnd, s, LBN_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL:
      // One wheel notch, a delta of 120, moves by 3 items; turning away from the user is positive
      // and scrolls up.
      SetTop(hwnd, s, s->top - GET_WHEEL_DELTA_WPARAM(w_param) / WHEEL_DELTA * 3);
      return 0;
    case WM_VSCROLL:
      OnScroll(hwnd, s, LOWORD(w_param), static_cast<SHORT>(HIWORD(w_param)));
      return 0;
    case WM_KEYDOWN:
      MoveByKey(hwnd, s, static_cast<int>(w_param));
      return 0;
    case WM_CHAR: {
      const char16_t prefix[2] = {static_cast<char16_t>(w_param), 0};
      if (prefix[0] < u' ' || !HasStrings(style)) return 0;
      // Starts after the current item, so pressing the same letter again walks through the items
      // that begin with it and wraps round.
      const long found = Find(s, style, s->cur, reinterpret_cast<LPARAM>(prefix), false);
      if (found >= 0) Select(hwnd, s, found, true);
      return 0;
    }
    case LB_ADDSTRING:
      return Insert(hwnd, s, -1, l_param, (style & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      // Never sorts: the given position is used even in a list with LBS_SORT.
      return Insert(hwnd, s, static_cast<long>(static_cast<INT_PTR>(w_param)), l_param, false);
    case LB_DELETESTRING: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      if (!s->Valid(index)) return LB_ERR;
      DeleteNotice(hwnd, s, index);
      s->items.erase(s->items.begin() + index);
      // Deleting the selected item leaves no selection; deleting one before it moves the index
      // down, so the same item stays selected.
      if (s->cur == index) {
        s->cur = -1;
      } else if (s->cur > index) {
        --s->cur;
      }
      // A shorter list may no longer reach the old `top`.
      SetTop(hwnd, s, s->top);
      InvalidateRect(hwnd, nullptr, FALSE);
      return s->Count();
    }
    case LB_RESETCONTENT:
      // The owner hears about each item while the data is still there; the list is cleared only
      // afterwards.
      for (long i = 0; i < s->Count(); ++i) DeleteNotice(hwnd, s, i);
      s->items.clear();
      s->cur = -1;
      s->top = 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case LB_GETCOUNT:
      return s->Count();
    case LB_GETCURSEL:
      // With no selection this is -1, the same value as LB_ERR.
      return s->cur;
    case LB_SETCURSEL: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      // An index outside the list, -1 included, clears the selection and returns LB_ERR, so that
      // result does not always mean a failed call.
      if (!s->Valid(index)) {
        if (s->cur != -1) InvalidateRect(hwnd, nullptr, FALSE);
        s->cur = -1;
        return LB_ERR;
      }
      s->cur = index;
      EnsureVisible(hwnd, s, index);
      InvalidateRect(hwnd, nullptr, FALSE);
      return index;
    }
    case LB_GETSEL: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      return s->Valid(index) ? (index == s->cur ? 1 : 0) : LB_ERR;
    }
    case LB_SETSEL:
      return LB_ERR;  // multiple selection is not supported
    case LB_GETTEXT: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      if (!s->Valid(index) || !l_param) return LB_ERR;
      const ListItem& item = s->items[static_cast<size_t>(index)];
      if (!HasStrings(style)) {
        *reinterpret_cast<ULONG_PTR*>(l_param) = item.data;
        return static_cast<LRESULT>(sizeof(ULONG_PTR));
      }
      LPWSTR buffer = reinterpret_cast<LPWSTR>(l_param);
      // The message carries no buffer size: the caller has to provide LB_GETTEXTLEN characters
      // plus one for the NUL.
      std::copy(item.text.begin(), item.text.end(), buffer);
      buffer[item.text.size()] = u'\0';
      return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      if (!s->Valid(index)) return LB_ERR;
      return HasStrings(style) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size())
                               : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }
    case LB_SETITEMDATA: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      // An index of -1 sets the data of the whole list.
      if (index == -1) {
        for (ListItem& item : s->items) item.data = static_cast<ULONG_PTR>(l_param);
        return LB_OKAY;
      }
      if (!s->Valid(index)) return LB_ERR;
      s->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(l_param);
      return LB_OKAY;
    }
    case LB_GETITEMDATA: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      return s->Valid(index) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].data) : LB_ERR;
    }
    case LB_FINDSTRING:
      return Find(s, style, static_cast<long>(static_cast<INT_PTR>(w_param)), l_param, false);
    case LB_FINDSTRINGEXACT:
      return Find(s, style, static_cast<long>(static_cast<INT_PTR>(w_param)), l_param, true);
    case LB_SELECTSTRING: {
      const long found = Find(s, style, static_cast<long>(static_cast<INT_PTR>(w_param)), l_param, false);
      if (found < 0) return LB_ERR;
      s->cur = found;
      EnsureVisible(hwnd, s, found);
      InvalidateRect(hwnd, nullptr, FALSE);
      return found;
    }
    case LB_SETTOPINDEX: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      // An empty list accepts any index that is not negative; SetTop then clamps it to 0.
      if (index < 0 || (index >= s->Count() && s->Count() > 0)) return LB_ERR;
      SetTop(hwnd, s, index);
      return LB_OKAY;
    }
    case LB_GETTOPINDEX:
      return s->top;
    case LB_GETITEMRECT: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      // Index 0 is allowed in an empty list and gives the place where a first item would be.
      if (!l_param || (!s->Valid(index) && !(index == 0 && s->Count() == 0))) return LB_ERR;
      *reinterpret_cast<RECT*>(l_param) = ItemRect(hwnd, s, index);
      return LB_OKAY;
    }
    case LB_SETITEMHEIGHT: {
      const long index = static_cast<long>(static_cast<INT_PTR>(w_param));
      const UINT height = LOWORD(l_param);
      if (height == 0 || height > kMaxItemHeight) return LB_ERR;
      // With variable heights one item changes and the index must be valid; otherwise the height
      // is common to the list and the index is ignored.
      if (style & LBS_OWNERDRAWVARIABLE) {
        if (!s->Valid(index)) return LB_ERR;
        s->items[static_cast<size_t>(index)].height = static_cast<int>(height);
      } else {
        s->item_height = static_cast<int>(height);
      }
      // New heights move MaxTop, so the position is clamped again.
      SetTop(hwnd, s, s->top);
      InvalidateRect(hwnd, nullptr, FALSE);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return HeightOf(hwnd, s, static_cast<long>(static_cast<INT_PTR>(w_param)));
    case LB_ITEMFROMPOINT: {
      const long index = ItemAt(hwnd, s, GET_Y_LPARAM(l_param));
      // The high word 1 says that no item is under the point, and the low word then holds the last
      // index: below a list of 4 items the answer is 3 and 1.
      if (index < 0) return MAKELRESULT(std::max(s->Count() - 1, 0L), 1);
      return MAKELRESULT(index, 0);
    }
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

// The drop-down list holds the mouse capture while it is shown: a click inside picks the item under the mouse,
// a click outside closes the list without a choice.
LRESULT ComboListProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  ListBoxState* s = ControlState<ListBoxState>(hwnd);
  // `combo` is set while ListBoxProc handles WM_CREATE, so messages up to that point take the
  // plain path.
  if (!s || !s->combo) return ListBoxProc(hwnd, message, w_param, l_param);
  switch (message) {
    case WM_LBUTTONDOWN: {
      RECT client{};
      GetClientRect(hwnd, &client);
      const POINT point{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
      // With the capture held, presses elsewhere on the screen arrive here too, with coordinates
      // outside the client area or negative.
      if (!PtInRect(&client, point)) {
        SendMessageW(s->combo, kComboListClose, FALSE, 0);
        return 0;
      }
      return ListBoxProc(hwnd, message, w_param, l_param);
    }
    case WM_LBUTTONUP: {
      RECT client{};
      GetClientRect(hwnd, &client);
      // Releasing the button over the scroll bar must not count as a choice, so its strip is cut
      // off before the test.
      if (ScrollBarShown(hwnd, s)) client.right -= ScrollWidth();
      const POINT point{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
      // A release below the last item, or outside the list after a drag, leaves the list open.
      if (PtInRect(&client, point) && ItemAt(hwnd, s, point.y) >= 0) {
        SendMessageW(s->combo, kComboListClose, TRUE, 0);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // `l_param` is the window that gains the capture. Losing it to another window closes the
      // list without a choice; a list that is already hidden sends nothing.
      if (reinterpret_cast<HWND>(l_param) != hwnd && IsWindowVisible(hwnd)) {
        SendMessageW(s->combo, kComboListClose, FALSE, 0);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the list never takes the activation from the dialog
    case WM_ACTIVATE:
      return 0;  // activated some other way, the list still leaves the focus on the combo box
    default:
      return ListBoxProc(hwnd, message, w_param, l_param);
  }
}

}  // namespace platform
