// Measuring and drawing menus: the menu bar in a window's frame and the pop-up menus of the menu loop, in the
// classic look (system colours, grey embossed disabled items, check marks, separators, sub-menu arrows).
#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/text.h"
#include "platform/user/classic_drawing.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/menu_layout.h"
#include "platform/user/system_colors.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// Turns a menu's stored items into rectangles and pixels for the menu bar and for pop-ups.
// MenuItemsOf takes a snapshot through the public menu calls and splits the texts; the layout
// functions measure it, and the drawing functions paint it with the same indices. Item positions
// in the menu, the snapshot and the rectangles therefore have to match, which is why separators
// get a rectangle too. Measuring and drawing must both run with the menu font selected, which
// MenuDc does for the length of a scope.
constexpr int kBarItemPadding = 6;  // each side of a menu bar item's text
constexpr int kPopupBorder = 3;     // raised edge (2) and one pixel of menu colour
constexpr int kCheckColumn = 18;    // left of pop-up item texts: the check mark
constexpr int kArrowColumn = 16;    // right of pop-up item texts: the sub-menu arrow
constexpr int kAcceleratorGap = 16;
constexpr int kSeparatorHeight = 8;

// Shared by measuring and drawing, so an '&' marker, which DrawTextW turns into an underline,
// takes no width in either.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER;

// A stock object, so nobody has to delete it.
HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Measures with whatever font is selected, so a MenuDc must be in scope. DT_CALCRECT makes
// DrawTextW size the rectangle without drawing.
int TextWidth(HDC dc, const std::u16string& text) {
  if (text.empty()) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, kTextFormat | DT_CALCRECT);
  return r.right - r.left;
}

// The larger of the font height plus 6 and one less than the bar height. A font height of 13 with
// SM_CYMENU at 19 gives max(19, 18) = 19.
int ItemHeight(HDC dc) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  return std::max<int>(metrics.tmHeight + 6, GetSystemMetrics(SM_CYMENU) - 1);
}

// Selects the menu font and transparent text for the scope of a drawing call.
class MenuDc {
 public:
  // The previous font and background mode are kept from the calls that replace them, and the
  // destructor puts them back.
  explicit MenuDc(HDC dc) : m_dc(dc), m_old_font(SelectObject(dc, MenuFont())), m_old_mode(SetBkMode(dc, TRANSPARENT)) {}
  ~MenuDc() {
    SelectObject(m_dc, m_old_font);
    SetBkMode(m_dc, m_old_mode);
  }
  // A copy would restore the old state a second time, possibly while another scope is still
  // drawing.
  MenuDc(const MenuDc&) = delete;
  MenuDc& operator=(const MenuDc&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old_font;
  int m_old_mode;
};

// Text in the item's colours: grey items embossed (a light copy one pixel down-right under the grey one).
void ItemText(HDC dc, const std::u16string& text, RECT rect, UINT format, bool grey, bool selected) {
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  // On the highlight the embossing is left out and one grey copy is drawn.
  if (grey && !selected) {
    RECT light = rect;
    OffsetRect(&light, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    DrawTextW(dc, text.c_str(), length, &light, format);
    // Sets the colour for the shared DrawTextW at the end, which paints the grey copy over the
    // light one.
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
  } else if (grey) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
  DrawTextW(dc, text.c_str(), length, &rect, format);
}

// The pen has the fill's colour, so the outline blends into the shape.
void SolidPolygon(HDC dc, const POINT* points, int count, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Polygon(dc, points, count);
  // The old objects go back first because GDI objects should not be deleted while selected into a
  // device context.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void CheckMark(HDC dc, const RECT& item, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HGDIOBJ old = SelectObject(dc, pen);
  // With a column of 18 this is item.left + 6. For an item from y 3 to 22 with left 3, the first
  // stroke runs (9, 11), (11, 13), (16, 8); the other two repeat it one and two pixels lower to
  // thicken the mark.
  const int x = item.left + (kCheckColumn - 7) / 2 + 1;
  const int y = item.top + (item.bottom - item.top) / 2;
  for (int row = 0; row < 3; ++row) {
    MoveToEx(dc, x, y + row - 1, nullptr);
    LineTo(dc, x + 2, y + row + 1);
    LineTo(dc, x + 7, y + row - 4);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// An unknown handle counts as -1 items and gives an empty list. The lock is taken anew by each
// call below, so the menu can change between them.
std::vector<MenuItemView> MenuItemsOf(HMENU menu) {
  std::vector<MenuItemView> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MenuItemView item;
    const UINT position = static_cast<UINT>(i);
    const UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    if (state == 0xFFFFFFFF) break;  // the menu changed under us
    item.flags = state;
    item.sub_menu = (state & MF_POPUP) ? GetSubMenu(menu, i) : nullptr;
    item.id = (state & MF_POPUP) ? 0 : GetMenuItemID(menu, i);
    const int length = GetMenuStringW(menu, position, nullptr, 0, MF_BYPOSITION);
    // The first call gave the length and this adds room for the terminator. The resize then cuts
    // the string to what the second call really copied, in case the text became shorter in
    // between.
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(GetMenuStringW(menu, position, text.data(), length + 1, MF_BYPOSITION), 0)));
    const size_t tab = text.find(u'\t');
    // "Open\tCtrl+O" becomes the label "Open" and the accelerator "Ctrl+O". Without a tab, `tab`
    // is npos and the whole text is the label.
    item.label = text.substr(0, tab);
    if (tab != std::u16string::npos) item.accelerator = text.substr(tab + 1);
    items.push_back(std::move(item));
  }
  return items;
}

WCHAR MenuMnemonic(const std::u16string& label) {
  // Stopping one short of the end means that a trailing '&' marks nothing.
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != u'&') continue;
    // A doubled '&' is a literal one and both are skipped, so "Save && E&xit" gives 'X'.
    if (label[i + 1] == u'&') {
      ++i;
      continue;
    }
    WCHAR c = label[i + 1];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    return c;
  }
  return 0;
}

// A sub-menu item passes this test too; Choose in the menu loop turns those away separately.
bool MenuItemSelectable(const MenuItemView& item) {
  return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

int MenuBarHeight() { return GetSystemMetrics(SM_CYMENU); }

// Item texts 20 and 30 pixels wide take 32 and 42 pixels with their padding, side by side. The
// rectangles may run past bar.right; DrawMenuBarItems and TrackMenuBar cut them there.
std::vector<RECT> MenuBarItemRects(HDC dc, const RECT& bar, HMENU menu) {
  MenuDc scope(dc);
  std::vector<RECT> rects;
  int x = bar.left;
  for (const MenuItemView& item : MenuItemsOf(menu)) {
    const int width = (item.flags & MF_SEPARATOR) ? 0 : TextWidth(dc, item.label) + 2 * kBarItemPadding;
    rects.push_back(RECT{x, bar.top, x + width, bar.bottom});
    x += width;
  }
  return rects;
}

void DrawMenuBarItems(HDC dc, const RECT& bar, HMENU menu, int selected) {
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  const std::vector<MenuItemView> items = MenuItemsOf(menu);
  const std::vector<RECT> rects = MenuBarItemRects(dc, bar, menu);
  MenuDc scope(dc);
  // The menu is read twice, once for the items and once for the rectangles, so both counts are
  // checked.
  for (size_t i = 0; i < items.size() && i < rects.size(); ++i) {
    if (items[i].flags & MF_SEPARATOR) continue;
    RECT r = rects[i];
    r.right = std::min(r.right, bar.right);
    if (r.right <= r.left) break;  // items past the window's width are not shown
    const bool is_selected = static_cast<int>(i) == selected;
    if (is_selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Only MF_GRAYED changes the look; an item that is just disabled is drawn like an enabled one.
    ItemText(dc, items[i].label, r, kTextFormat | DT_CENTER, (items[i].flags & MF_GRAYED) != 0, is_selected);
  }
}

// Rectangles are relative to the pop-up's top left corner, border included. With items 19 high, an
// item, a separator and an item start at y 3, 22 and 30, and the total height is 52.
PopupMenuLayout LayoutPopupMenu(HDC dc, const std::vector<MenuItemView>& items) {
  MenuDc scope(dc);
  PopupMenuLayout layout;
  const int item_height = ItemHeight(dc);
  int label_width = 0;
  int accelerator_width = 0;
  for (const MenuItemView& item : items) {
    // The widest label and the widest accelerator may come from different items; their sum keeps
    // the two columns apart in all rows.
    label_width = std::max(label_width, TextWidth(dc, item.label));
    accelerator_width = std::max(accelerator_width, TextWidth(dc, item.accelerator));
  }
  // Widths of 40 and 30 give 18 + 40 + 16 + 30 + 16 = 120. Without accelerators the gap is dropped
  // as well.
  const int width = kCheckColumn + label_width + (accelerator_width ? kAcceleratorGap + accelerator_width : 0) +
                    kArrowColumn;
  int y = kPopupBorder;
  for (const MenuItemView& item : items) {
    const int height = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : item_height;
    layout.items.push_back(RECT{kPopupBorder, y, kPopupBorder + width, y + height});
    y += height;
  }
  layout.size = SIZE{width + 2 * kPopupBorder, y + kPopupBorder};
  return layout;
}

void DrawPopupMenu(HDC dc, const PopupMenuLayout& layout, const std::vector<MenuItemView>& items, int selected) {
  RECT frame{0, 0, layout.size.cx, layout.size.cy};
  // Fills the whole window, which lets the pop-up's window procedure skip background erasing.
  FillRect(dc, &frame, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  MenuDc scope(dc);
  for (size_t i = 0; i < items.size() && i < layout.items.size(); ++i) {
    const MenuItemView& item = items[i];
    const RECT& r = layout.items[i];
    if (item.flags & MF_SEPARATOR) {
      // In a separator 8 high, the dark line falls on the fourth row and the light one on the
      // fifth.
      const int middle = r.top + (r.bottom - r.top) / 2 - 1;
      RECT dark{r.left + 1, middle, r.right - 1, middle + 1};
      RECT light{r.left + 1, middle + 1, r.right - 1, middle + 2};
      FillRect(dc, &dark, GetSysColorBrush(COLOR_3DSHADOW));
      FillRect(dc, &light, GetSysColorBrush(COLOR_3DHILIGHT));
      continue;
    }
    const bool is_selected = static_cast<int>(i) == selected;
    const bool grey = (item.flags & MF_GRAYED) != 0;
    if (is_selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // The check mark and the arrow share this colour, where grey wins over the highlight.
    const COLORREF mark = GetSysColor(grey ? COLOR_GRAYTEXT : (is_selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    if (item.flags & MF_CHECKED) CheckMark(dc, r, mark);
    // Label and accelerator use the same rectangle, one aligned left and the other right, clear of
    // the check and arrow columns.
    RECT text{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
    ItemText(dc, item.label, text, kTextFormat, grey, is_selected);
    ItemText(dc, item.accelerator, text, kTextFormat | DT_RIGHT, grey, is_selected);
    if (item.flags & MF_POPUP) {
      const int cx = r.right - kArrowColumn / 2;
      const int cy = r.top + (r.bottom - r.top) / 2;
      const POINT arrow[3] = {{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}};
      SolidPolygon(dc, arrow, 3, mark);
    }
  }
}

}  // namespace platform
