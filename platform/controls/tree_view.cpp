// The tree view ("SysTreeView32"): items with text, parameter, state and children; insertion (first, last,
// sorted, after an item), deletion, expansion, selection, item queries and TVN_ notifications through WM_NOTIFY
// in the flavour (A or W) of the messages that filled the tree. Clicks on an item's button or double clicks and
// the + / - / arrow keys expand with TVN_ITEMEXPANDING / TVN_ITEMEXPANDED; TVM_EXPAND does not notify, as on the
// desktop.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/controls/control_support.h"
#include "platform/controls/system_classes.h"
#include "platform/controls/tree_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/text.h"
#include "platform/kernel/codepage.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// Keeps a tree of items, draws its visible part as rows and turns mouse, keyboard and TVM_
// messages into changes of that tree. TreeViewProc resolves incoming handles through ItemOf, which
// accepts only addresses in the live set, and hands the item to the code that inserts, deletes,
// expands or selects. Rows flattens the expanded items anew on each call, and painting, hit
// testing and scrolling work with indexes into that list, counted from top. Notifications are sent
// synchronously and the parent's handler may change the tree, so Expand and SelectItem consult the
// live set again afterwards.
constexpr int kIndent = 19;
constexpr int kButtonSize = 9;

// One node, owned by its parent's kids vector. The item's address serves as its HTREEITEM; because
// the vector holds unique_ptrs, that address stays the same when siblings are inserted or removed.
struct TreeItem {
  std::u16string text;
  LPARAM param = 0;
  // TVIS_ bits. SelectItem alone sets TVIS_SELECTED; insertion and SetItem mask it out of what the
  // caller passes.
  UINT state = 0;
  int children = 0;  // cChildren as given: 0, 1 or I_CHILDRENCALLBACK
  // Tells a given count of 0 from no count at all; without a given count, GetItem derives the
  // answer from kids.
  bool children_given = false;
  // Null only for the hidden root, which is how upward walks know where to stop.
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> kids;
};

struct TreeState {
  // Never shown and never entered in live, so its address is not accepted as a handle. It gives
  // top-level items a parent like all the others.
  TreeItem root;
  // The addresses of the items now in the tree. A handle is looked up here before it is
  // dereferenced, and the size doubles as the item count.
  std::unordered_set<const TreeItem*> live;
  TreeItem* selected = nullptr;
  // An index into Rows, kept by SetTop between 0 and the row count minus the rows that fit.
  long top = 0;  // first visible row
  // Chooses the A or W form of the notifications in Notify.
  bool ansi = false;
  bool focused = false;
  int indent = kIndent;
  ControlFont font;
};

HTREEITEM Handle(TreeItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// Turns a caller's handle into an item, or null for a null, deleted or special handle such as
// TVI_ROOT. The lookup compares addresses only, so a stale handle is not read through.
TreeItem* ItemOf(TreeState* s, HTREEITEM handle) {
  TreeItem* item = reinterpret_cast<TreeItem*>(handle);
  return item && s->live.count(item) ? item : nullptr;
}

bool Expanded(const TreeItem* item) { return item->state & TVIS_EXPANDED; }

bool HasChildren(const TreeItem* item) {
  if (!item->kids.empty()) return true;
  // A nonzero given count, I_CHILDRENCALLBACK included, makes an item expandable before it has
  // kids, so the parent can add them when TVN_ITEMEXPANDING arrives.
  return item->children_given && item->children != 0;
}

// Visible rows: every item whose ancestors are all expanded, in display order.
void CollectRows(TreeItem* parent, std::vector<TreeItem*>& rows) {
  for (auto& kid : parent->kids) {
    rows.push_back(kid.get());
    if (Expanded(kid.get())) CollectRows(kid.get(), rows);
  }
}

std::vector<TreeItem*> Rows(TreeState* s) {
  std::vector<TreeItem*> rows;
  CollectRows(&s->root, rows);
  return rows;
}

int Depth(const TreeItem* item) {
  int depth = 0;
  // Stops below the hidden root: a top-level item has depth 0, its child depth 1.
  for (const TreeItem* p = item->parent; p && p->parent; p = p->parent) ++depth;
  return depth;
}

// Three pixels of spacing on top of the font height, but at least 16: a height of 12 gives 16, a
// height of 20 gives 23.
int RowHeight(const TreeState* s) { return std::max(FontHeight(s->font.Get()) + 3, 16); }

int ScrollWidth() {
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  return width > 0 ? width : 16;
}

long VisibleRows(HWND hwnd, const TreeState* s) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // Counts whole rows only: a client height of 100 with rows of 16 gives 6. The minimum of 1 keeps
  // the page size above zero in a tiny window.
  return std::max<long>(client.bottom / RowHeight(s), 1);
}

// The bar is drawn inside the client area by Paint, so RowRect and OnClick ask here whether to set
// its width aside.
bool ScrollBarShown(HWND hwnd, TreeState* s) {
  return (Style(hwnd) & WS_VSCROLL) && static_cast<long>(Rows(s).size()) > VisibleRows(hwnd, s);
}

void SetTop(HWND hwnd, TreeState* s, long top) {
  const long rows = static_cast<long>(Rows(s).size());
  // With 20 rows and 6 fitting, top can be at most 14; with fewer rows than fit it is 0. Callers
  // rely on this clamp and may pass values out of range, or the present top after the row count or
  // the window size has changed.
  top = std::clamp(top, 0L, std::max(rows - VisibleRows(hwnd, s), 0L));
  if (top != s->top) {
    s->top = top;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

// Returns -1 for an item hidden under a collapsed ancestor, since such items have no row.
long RowOf(TreeState* s, const TreeItem* item) {
  const std::vector<TreeItem*> rows = Rows(s);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == item) return static_cast<long>(i);
  }
  return -1;
}

void EnsureVisible(HWND hwnd, TreeState* s, TreeItem* item) {
  // Ancestors are opened directly, without expand notifications. This comes before RowOf, which
  // would not find the item under a closed parent.
  for (TreeItem* p = item->parent; p && p->parent; p = p->parent) p->state |= TVIS_EXPANDED;
  const long row = RowOf(s, item);
  if (row < 0) return;
  if (row < s->top) SetTop(hwnd, s, row);
  const long visible = VisibleRows(hwnd, s);
  // Scrolls just far enough to make the item the last full row: with top 0, 6 rows visible and row
  // 9, top becomes 4 and rows 4 to 9 show.
  if (row >= s->top + visible) SetTop(hwnd, s, row - visible + 1);
  InvalidateRect(hwnd, nullptr, FALSE);
}

template <typename Char>
void DescribeItem(const TreeItem* item, TVITEMT<Char>& out) {
  out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  out.hItem = Handle(const_cast<TreeItem*>(item));
  out.state = item ? item->state : 0;
  out.stateMask = 0xFFFF;
  out.lParam = item ? item->param : 0;
}

// Sends a tree notification; returns the parent's answer.
LRESULT Notify(HWND hwnd, TreeState* s, UINT code_w, UINT code_a, UINT action, const TreeItem* old_item,
               const TreeItem* new_item) {
  HWND parent = GetParent(hwnd);
  // Without a parent the answer is 0, which callers read as consent.
  if (!parent) return 0;
  const UINT_PTR id = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  if (s->ansi) {
    NMTREEVIEWA nm{};
    nm.hdr = NMHDR{hwnd, id, code_a};
    nm.action = action;
    if (old_item) DescribeItem(old_item, nm.itemOld);
    if (new_item) DescribeItem(new_item, nm.itemNew);
    return SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&nm));
  }
  NMTREEVIEWW nm{};
  nm.hdr = NMHDR{hwnd, id, code_w};
  nm.action = action;
  if (old_item) DescribeItem(old_item, nm.itemOld);
  if (new_item) DescribeItem(new_item, nm.itemNew);
  return SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&nm));
}

// Takes the whole subtree out of live while its nodes still exist; the caller destroys them
// afterwards.
void Forget(TreeState* s, TreeItem* item) {
  for (auto& kid : item->kids) Forget(s, kid.get());
  s->live.erase(item);
}

// An item counts as within itself, so deleting the selected item clears the selection too.
bool IsWithin(const TreeItem* item, const TreeItem* ancestor) {
  for (const TreeItem* p = item; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// Children are reported before their parent, and the nodes are still allocated at that point, so
// the parent window receives each item's own param value.
void NotifyDeleted(HWND hwnd, TreeState* s, TreeItem* item) {
  for (auto& kid : item->kids) NotifyDeleted(hwnd, s, kid.get());
  Notify(hwnd, s, TVN_DELETEITEMW, TVN_DELETEITEMA, 0, item, nullptr);
}

BOOL Delete(HWND hwnd, TreeState* s, TreeItem* item) {
  // The root stands for the whole tree: its kids go and the selection and scroll position are
  // reset, but the root node itself stays.
  if (item == &s->root) {
    for (auto& kid : s->root.kids) NotifyDeleted(hwnd, s, kid.get());
    for (auto& kid : s->root.kids) Forget(s, kid.get());
    s->root.kids.clear();
    s->selected = nullptr;
    s->top = 0;
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
  }
  NotifyDeleted(hwnd, s, item);
  if (s->selected && IsWithin(s->selected, item)) s->selected = nullptr;
  Forget(s, item);
  auto& siblings = item->parent->kids;
  // Erasing the owning pointer destroys the item and its whole subtree, so nothing may use the
  // item after this.
  siblings.erase(std::find_if(siblings.begin(), siblings.end(), [item](const auto& kid) { return kid.get() == item; }));
  // Fewer rows may remain than before, so the old top is clamped again.
  SetTop(hwnd, s, s->top);
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

// Expands, collapses or toggles; with `notify` the parent may veto through TVN_ITEMEXPANDING.
BOOL Expand(HWND hwnd, TreeState* s, TreeItem* item, UINT code, bool notify) {
  // TVE_TOGGLE is 3 and covers both TVE_COLLAPSE (1) and TVE_EXPAND (2), so the mask keeps the
  // action and drops further flag bits.
  const UINT action = code & TVE_TOGGLE;
  bool expand = action == TVE_EXPAND || (action == TVE_TOGGLE && !Expanded(item));
  if (action != TVE_EXPAND && action != TVE_COLLAPSE && action != TVE_TOGGLE) return FALSE;
  // Already in the wanted state: FALSE is returned and no notification goes out.
  if (expand == Expanded(item)) return FALSE;
  if (expand && !HasChildren(item)) return FALSE;
  const UINT verb = expand ? TVE_EXPAND : TVE_COLLAPSE;
  if (notify && Notify(hwnd, s, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDINGA, verb, nullptr, item)) return FALSE;
  // The handler of the notification may have deleted the item.
  if (!s->live.count(item)) return FALSE;
  if (expand) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
    // A selection inside the collapsed branch would have no row, so it moves up to the collapsed
    // item.
    if (s->selected && s->selected != item && IsWithin(s->selected, item)) s->selected = item;
  }
  SetTop(hwnd, s, s->top);
  InvalidateRect(hwnd, nullptr, FALSE);
  if (notify) Notify(hwnd, s, TVN_ITEMEXPANDEDW, TVN_ITEMEXPANDEDA, verb, nullptr, item);
  return TRUE;
}

// Selects an item, or clears the selection when it is null. The parent can refuse through a
// nonzero answer to TVN_SELCHANGING, in which case nothing changes and FALSE is returned.
// Selecting the current item again only scrolls it into view, without notifications.
BOOL SelectItem(HWND hwnd, TreeState* s, TreeItem* item, UINT cause) {
  if (item == s->selected) {
    if (item) EnsureVisible(hwnd, s, item);
    return TRUE;
  }
  TreeItem* old = s->selected;
  if (Notify(hwnd, s, TVN_SELCHANGINGW, TVN_SELCHANGINGA, cause, old, item)) return FALSE;
  // The handler may have deleted the old or the new item, so both are looked up in live before
  // they are touched.
  if (old && s->live.count(old)) old->state &= ~TVIS_SELECTED;
  if (item && !s->live.count(item)) return FALSE;
  s->selected = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    EnsureVisible(hwnd, s, item);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, s, TVN_SELCHANGEDW, TVN_SELCHANGEDA, cause, old && s->live.count(old) ? old : nullptr, item);
  return TRUE;
}

template <typename Char>
std::u16string TextFrom(const Char* text) {
  if (!text) return {};
  // 8-bit text is read as code page 1252 and stored as UTF-16, so the tree holds a single form
  // whichever message delivered it.
  if constexpr (sizeof(Char) == 1) {
    return Cp1252ToUtf16(text);
  } else {
    return std::u16string(text);
  }
}

template <typename Char>
HTREEITEM InsertItem(HWND hwnd, TreeState* s, const TVINSERTSTRUCTT<Char>* insert) {
  if (!insert) return nullptr;
  // A null parent means the top level, just as TVI_ROOT does; an unknown handle fails the
  // insertion.
  TreeItem* parent = (!insert->hParent || insert->hParent == TVI_ROOT) ? &s->root : ItemOf(s, insert->hParent);
  if (!parent) return nullptr;
  auto item = std::make_unique<TreeItem>();
  const TVITEMT<Char>& in = insert->item;
  if (in.mask & TVIF_TEXT) item->text = TextFrom(in.pszText);
  if (in.mask & TVIF_PARAM) item->param = in.lParam;
  // Only bits named in stateMask are taken, so a zero mask leaves the state empty.
  if (in.mask & TVIF_STATE) item->state = in.state & in.stateMask & ~TVIS_SELECTED;
  if (in.mask & TVIF_CHILDREN) {
    item->children = in.cChildren;
    item->children_given = true;
  }
  item->parent = parent;
  auto& kids = parent->kids;
  size_t at = kids.size();
  if (insert->hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (insert->hInsertAfter == TVI_SORT) {
    // upper_bound places a new text after those that compare equal: adding "b" to a, B, c gives
    // position 2, behind B. The search expects the siblings to be in this order already.
    at = static_cast<size_t>(std::upper_bound(kids.begin(), kids.end(), item->text,
                                              [](const std::u16string& text, const auto& kid) {
                                                return CompareNoCase(text, kid->text) < 0;
                                              }) -
                             kids.begin());
  } else if (insert->hInsertAfter && insert->hInsertAfter != TVI_LAST) {
    TreeItem* after = ItemOf(s, insert->hInsertAfter);
    // The item to insert after must be a child of the same parent. On failure nothing has been
    // linked yet and the unique_ptr frees the new item.
    if (!after || after->parent != parent) return nullptr;
    at = static_cast<size_t>(
        std::find_if(kids.begin(), kids.end(), [after](const auto& kid) { return kid.get() == after; }) -
        kids.begin() + 1);
  }
  // The plain pointer is taken before the move, which empties the unique_ptr.
  TreeItem* raw = item.get();
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  s->live.insert(raw);
  InvalidateRect(hwnd, nullptr, FALSE);
  return Handle(raw);
}

template <typename Char>
BOOL GetItem(TreeState* s, TVITEMT<Char>* out) {
  if (!out) return FALSE;
  TreeItem* item = ItemOf(s, out->hItem);
  if (!item) return FALSE;
  if (out->mask & TVIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) {
      std::basic_string<Char> text;
      if constexpr (sizeof(Char) == 1) {
        text = Utf16ToCp1252(item->text);
      } else {
        text = item->text;
      }
      // Leaves room for the terminator: with cchTextMax 10, at most 9 characters are copied.
      const size_t n = std::min(text.size(), static_cast<size_t>(out->cchTextMax) - 1);
      std::copy_n(text.begin(), n, out->pszText);
      out->pszText[n] = 0;
    }
  }
  if (out->mask & TVIF_PARAM) out->lParam = item->param;
  // A zero stateMask is taken as a request for the low 16 state bits.
  if (out->mask & TVIF_STATE) out->state = item->state & (out->stateMask ? out->stateMask : 0xFFFF);
  if (out->mask & TVIF_CHILDREN) out->cChildren = item->children_given ? item->children : (item->kids.empty() ? 0 : 1);
  return TRUE;
}

template <typename Char>
BOOL SetItem(HWND hwnd, TreeState* s, const TVITEMT<Char>* in) {
  if (!in) return FALSE;
  TreeItem* item = ItemOf(s, in->hItem);
  if (!item) return FALSE;
  if (in->mask & TVIF_TEXT) item->text = TextFrom(in->pszText);
  if (in->mask & TVIF_PARAM) item->param = in->lParam;
  if (in->mask & TVIF_STATE) {
    const UINT mask = in->stateMask & ~TVIS_SELECTED;
    // Bits outside the mask keep their value: state 0x22 with mask 0x20 and new state 0 becomes
    // 0x02.
    item->state = (item->state & ~mask) | (in->state & mask);
  }
  if (in->mask & TVIF_CHILDREN) {
    item->children = in->cChildren;
    item->children_given = true;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

HTREEITEM NextItem(TreeState* s, UINT code, HTREEITEM handle) {
  TreeItem* item = ItemOf(s, handle);
  // Finds a neighbour by searching the parent's kids, and gives null past either end. The parent
  // pointer is set for every item that ItemOf returns.
  auto sibling = [](TreeItem* it, int delta) -> TreeItem* {
    auto& kids = it->parent->kids;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (kids[i].get() == it) {
        const long j = static_cast<long>(i) + delta;
        return j >= 0 && j < static_cast<long>(kids.size()) ? kids[static_cast<size_t>(j)].get() : nullptr;
      }
    }
    return nullptr;
  };
  // These codes do not depend on the handle, so they are answered before a missing item is
  // rejected.
  switch (code) {
    case TVGN_ROOT: return s->root.kids.empty() ? nullptr : Handle(s->root.kids.front().get());
    case TVGN_CARET: return Handle(s->selected);
    case TVGN_FIRSTVISIBLE: {
      const std::vector<TreeItem*> rows = Rows(s);
      return s->top < static_cast<long>(rows.size()) ? Handle(rows[static_cast<size_t>(s->top)]) : nullptr;
    }
    default: break;
  }
  if (!item) {
    // Asking for the child of TVI_ROOT or of a null handle gives the first top-level item.
    if (code == TVGN_CHILD && (!handle || handle == TVI_ROOT)) {
      return s->root.kids.empty() ? nullptr : Handle(s->root.kids.front().get());
    }
    return nullptr;
  }
  switch (code) {
    case TVGN_NEXT: return Handle(sibling(item, 1));
    case TVGN_PREVIOUS: return Handle(sibling(item, -1));
    // The hidden root is not handed out, so a top-level item reports no parent.
    case TVGN_PARENT: return item->parent == &s->root ? nullptr : Handle(item->parent);
    case TVGN_CHILD: return item->kids.empty() ? nullptr : Handle(item->kids.front().get());
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const std::vector<TreeItem*> rows = Rows(s);
      const long row = RowOf(s, item);
      const long next = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      if (row < 0 || next < 0 || next >= static_cast<long>(rows.size())) return nullptr;
      return Handle(rows[static_cast<size_t>(next)]);
    }
    default: return nullptr;
  }
}

RECT RowRect(HWND hwnd, TreeState* s, long row) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int height = RowHeight(s);
  const int right = client.right - (ScrollBarShown(hwnd, s) ? ScrollWidth() : 0);
  // Relative to the scroll position: with top 2 and rows of 16, row 5 spans 48 to 64. Rows above
  // top get negative coordinates.
  return RECT{0, static_cast<LONG>((row - s->top) * height), right, static_cast<LONG>((row - s->top + 1) * height)};
}

int ItemLeft(HWND hwnd, const TreeState* s, const TreeItem* item) {
  const bool root_lines = Style(hwnd) & TVS_LINESATROOT;
  // Left edge of the label. With the default indent of 19, a child at depth 1 starts at 21, or at
  // 40 when TVS_LINESATROOT adds a column for the top level's lines and buttons.
  return (Depth(item) + (root_lines ? 1 : 0)) * s->indent + 2;
}

// Draws horizontal or vertical lines, one pixel in two, with both ends inclusive and the start not
// beyond the end.
void DottedLine(HDC dc, int x1, int y1, int x2, int y2) {
  const COLORREF color = GetSysColor(COLOR_3DSHADOW);
  for (int x = x1, y = y1; x <= x2 && y <= y2; x += (x2 > x1 ? 2 : 0), y += (y2 > y1 ? 2 : 0)) {
    SetPixel(dc, x, y, color);
    // For a single point neither step advances, so the loop would not end without this.
    if (x1 == x2 && y1 == y2) break;
  }
}

void Paint(HWND hwnd, TreeState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  const RECT client = paint.Client();
  const DWORD style = Style(hwnd);
  SelectObject(dc, s->font.Get());
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  const std::vector<TreeItem*> rows = Rows(s);
  const int height = RowHeight(s);
  for (long row = s->top; row < static_cast<long>(rows.size()); ++row) {
    const RECT rect = RowRect(hwnd, s, row);
    // Rows run downwards, so the first one below the client area ends the painting; a row cut off
    // at the bottom is still drawn.
    if (rect.top >= client.bottom) break;
    TreeItem* item = rows[static_cast<size_t>(row)];
    const int left = ItemLeft(hwnd, s, item);
    const int mid_y = rect.top + height / 2;
    const bool at_root_without_lines = item->parent == &s->root && !(style & TVS_LINESATROOT);
    // Centre of the indent column before the label: for left = 40 and indent 19 that is 40 - 9 - 1
    // = 30. The lines and the button share it.
    const int box_x = left - s->indent / 2 - 1;
    if ((style & TVS_HASLINES) && !at_root_without_lines) {
      DottedLine(dc, box_x, mid_y, left - 2, mid_y);
      const bool last = item->parent->kids.back().get() == item;
      // The last sibling's vertical line ends at the middle of its row; for the others it runs on
      // to meet the next row.
      DottedLine(dc, box_x, rect.top, box_x, last ? mid_y : rect.bottom);
    }
    if ((style & TVS_HASLINES)) {
      // Lines of the ancestors that have further siblings below.
      for (const TreeItem* p = item->parent; p && p->parent; p = p->parent) {
        if (p->parent == &s->root && !(style & TVS_LINESATROOT)) break;
        if (p->parent->kids.back().get() != p) {
          const int x = ItemLeft(hwnd, s, p) - s->indent / 2 - 1;
          DottedLine(dc, x, rect.top, x, rect.bottom);
        }
      }
    }
    if ((style & TVS_HASBUTTONS) && HasChildren(item) && !at_root_without_lines) {
      // Half of 9 is 4, so around a centre of 30 the box runs from 26 to 35, exclusive: nine
      // pixels with the centre in the middle.
      const RECT box{box_x - kButtonSize / 2, mid_y - kButtonSize / 2, box_x + kButtonSize / 2 + 1,
                     mid_y + kButtonSize / 2 + 1};
      FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(dc, &box, GetSysColorBrush(COLOR_3DSHADOW));
      const RECT minus{box.left + 2, mid_y, box.right - 2, mid_y + 1};
      FillRect(dc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
      // The minus is drawn in either state; adding the vertical bar makes it a plus for a
      // collapsed item.
      if (!Expanded(item)) {
        const RECT plus{box_x, box.top + 2, box_x + 1, box.bottom - 2};
        FillRect(dc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
    }
    RECT label{left, rect.top + 1, left + TextWidth(dc, item->text) + 4, rect.bottom - 1};
    const bool selected = item == s->selected;
    // Without the focus the selection is shown only with TVS_SHOWSELALWAYS, and then in the face
    // colour instead of the highlight.
    if (selected && (s->focused || (style & TVS_SHOWSELALWAYS))) {
      FillRect(dc, &label, GetSysColorBrush(s->focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
      SetTextColor(dc, GetSysColor(s->focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    } else {
      SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    RECT text_rect = label;
    text_rect.left += 2;
    DrawLine(dc, item->text, text_rect, DT_LEFT | DT_NOPREFIX);
    if (selected && s->focused) DrawFocusRect(dc, &label);
  }
  if (ScrollBarShown(hwnd, s)) {
    ScrollState bar;
    // Positions count rows from 0, so 20 rows give a maximum of 19, with the visible rows as the
    // page.
    bar.max = static_cast<int>(rows.size()) - 1;
    bar.page = static_cast<UINT>(VisibleRows(hwnd, s));
    bar.pos = s->top;
    DrawScrollBar(dc, RECT{client.right - ScrollWidth(), 0, client.right, client.bottom}, true, bar,
                  IsWindowEnabled(hwnd));
  }
}

void OnClick(HWND hwnd, TreeState* s, int x, int y, bool double_click) {
  RECT client{};
  GetClientRect(hwnd, &client);
  if (ScrollBarShown(hwnd, s) && x >= client.right - ScrollWidth()) {
    ScrollState bar;
    bar.max = static_cast<int>(Rows(s).size()) - 1;
    bar.page = static_cast<UINT>(VisibleRows(hwnd, s));
    bar.pos = s->top;
    const WORD part = ScrollHitTest(bar, client.bottom, std::min(ScrollWidth(), static_cast<int>(client.bottom) / 2), y);
    // A press on the thumb is ignored; arrows and page areas move top by what ScrollTarget
    // returns, and SetTop clamps it.
    if (part != SB_THUMBTRACK) SetTop(hwnd, s, ScrollTarget(bar, part, 0, static_cast<int>(bar.page)));
    return;
  }
  const std::vector<TreeItem*> rows = Rows(s);
  const long row = s->top + y / RowHeight(s);
  if (y < 0 || row >= static_cast<long>(rows.size())) return;
  TreeItem* item = rows[static_cast<size_t>(row)];
  const int left = ItemLeft(hwnd, s, item);
  // The column before the label belongs to the button: for left = 40 and indent 19 it covers x
  // from 19 to 37. A click there toggles the item and does not select it.
  if (x < left - 2 && x >= left - s->indent - 2) {
    if ((Style(hwnd) & TVS_HASBUTTONS) && HasChildren(item)) Expand(hwnd, s, item, TVE_TOGGLE, true);
    return;
  }
  if (x < left - 2) return;
  SelectItem(hwnd, s, item, TVC_BYMOUSE);
  // Selecting sends notifications whose handlers may delete the item, so it is looked up again
  // before it is toggled.
  if (double_click && s->live.count(item)) Expand(hwnd, s, item, TVE_TOGGLE, true);
}

void OnKey(HWND hwnd, TreeState* s, int key) {
  const std::vector<TreeItem*> rows = Rows(s);
  if (rows.empty()) return;
  TreeItem* item = s->selected;
  // Stays -1 when nothing is selected. Up then picks the first row explicitly, and Down reaches it
  // because -1 + 1 is 0.
  const long row = item ? RowOf(s, item) : -1;
  switch (key) {
    case VK_UP:
      if (row > 0) SelectItem(hwnd, s, rows[static_cast<size_t>(row - 1)], TVC_BYKEYBOARD);
      if (row < 0) SelectItem(hwnd, s, rows.front(), TVC_BYKEYBOARD);
      return;
    case VK_DOWN:
      if (row + 1 < static_cast<long>(rows.size())) SelectItem(hwnd, s, rows[static_cast<size_t>(row + 1)], TVC_BYKEYBOARD);
      return;
    case VK_HOME:
      SelectItem(hwnd, s, rows.front(), TVC_BYKEYBOARD);
      return;
    case VK_END:
      SelectItem(hwnd, s, rows.back(), TVC_BYKEYBOARD);
      return;
    case VK_RIGHT:
      if (!item) return;
      // Right first opens a closed item and only on the next press goes to its first child; Left
      // mirrors this by closing first and then moving to the parent.
      if (!Expanded(item)) {
        Expand(hwnd, s, item, TVE_EXPAND, true);
      } else if (!item->kids.empty()) {
        SelectItem(hwnd, s, item->kids.front().get(), TVC_BYKEYBOARD);
      }
      return;
    case VK_LEFT:
      if (!item) return;
      if (Expanded(item)) {
        Expand(hwnd, s, item, TVE_COLLAPSE, true);
      } else if (item->parent != &s->root) {
        SelectItem(hwnd, s, item->parent, TVC_BYKEYBOARD);
      }
      return;
    case VK_ADD:
      if (item) Expand(hwnd, s, item, TVE_EXPAND, true);
      return;
    case VK_SUBTRACT:
      if (item) Expand(hwnd, s, item, TVE_COLLAPSE, true);
      return;
    default:
      return;
  }
}

}  // namespace

LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<TreeState>(hwnd, message, w_param, l_param, common)) return common;
  TreeState* s = ControlState<TreeState>(hwnd);
  switch (message) {
    case WM_DESTROY:
      // Items still in the tree are reported through TVN_DELETEITEM, so the parent can release
      // what it attached to them.
      Delete(hwnd, s, &s->root);
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog manager to leave arrow keys and characters to the tree rather than use
      // them for moving between controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SIZE:
      // A taller window shows more rows, which lowers the largest allowed top.
      SetTop(hwnd, s, s->top);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      OnClick(hwnd, s, GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param), message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEWHEEL:
      // Three rows per wheel notch: a delta of 240 is two notches and moves top up by 6, and
      // negative deltas move it down.
      SetTop(hwnd, s, s->top - GET_WHEEL_DELTA_WPARAM(w_param) / WHEEL_DELTA * 3);
      return 0;
    case WM_VSCROLL: {
      ScrollState bar;
      bar.max = static_cast<int>(Rows(s).size()) - 1;
      bar.page = static_cast<UINT>(VisibleRows(hwnd, s));
      bar.pos = s->top;
      SetTop(hwnd, s, ScrollTarget(bar, LOWORD(w_param), static_cast<SHORT>(HIWORD(w_param)), static_cast<int>(bar.page)));
      return 0;
    }
    case WM_KEYDOWN:
      OnKey(hwnd, s, static_cast<int>(w_param));
      return 0;
    case TVM_INSERTITEMA:
      // One 8-bit insertion switches the notifications to their A form; a W insertion does not
      // switch them back.
      s->ansi = true;
      return reinterpret_cast<LRESULT>(InsertItem(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTA*>(l_param)));
    case TVM_INSERTITEMW:
      return reinterpret_cast<LRESULT>(InsertItem(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTW*>(l_param)));
    case TVM_DELETEITEM: {
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(l_param);
      // A null handle empties the whole tree, the same as TVI_ROOT.
      if (!handle || handle == TVI_ROOT) return Delete(hwnd, s, &s->root);
      TreeItem* item = ItemOf(s, handle);
      return item ? Delete(hwnd, s, item) : FALSE;
    }
    case TVM_EXPAND: {
      TreeItem* item = ItemOf(s, reinterpret_cast<HTREEITEM>(l_param));
      return item ? Expand(hwnd, s, item, static_cast<UINT>(w_param), false) : FALSE;
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(NextItem(s, static_cast<UINT>(w_param), reinterpret_cast<HTREEITEM>(l_param)));
    case TVM_SELECTITEM: {
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(l_param);
      TreeItem* item = ItemOf(s, handle);
      // A null handle is a valid request to clear the selection; a nonzero handle that is not in
      // the tree fails.
      if (handle && !item) return FALSE;
      if (w_param == TVGN_CARET) return SelectItem(hwnd, s, item, TVC_UNKNOWN);
      if (w_param == TVGN_FIRSTVISIBLE && item) {
        // The ancestors have to be open before RowOf can give the item a row. SetTop may still
        // stop short of it near the end of the list.
        EnsureVisible(hwnd, s, item);
        SetTop(hwnd, s, RowOf(s, item));
        return TRUE;
      }
      return FALSE;
    }
    case TVM_GETITEMA:
      return GetItem(s, reinterpret_cast<TVITEMA*>(l_param));
    case TVM_GETITEMW:
      return GetItem(s, reinterpret_cast<TVITEMW*>(l_param));
    case TVM_SETITEMA:
      return SetItem(hwnd, s, reinterpret_cast<const TVITEMA*>(l_param));
    case TVM_SETITEMW:
      return SetItem(hwnd, s, reinterpret_cast<const TVITEMW*>(l_param));
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s->live.size());
    case TVM_GETINDENT:
      return s->indent;
    case TVM_SETINDENT:
      // The smallest accepted indent is 8 pixels; lower requests are raised to it.
      s->indent = std::max(static_cast<int>(w_param), 8);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case TVM_GETVISIBLECOUNT:
      return VisibleRows(hwnd, s);
    case TVM_ENSUREVISIBLE: {
      TreeItem* item = ItemOf(s, reinterpret_cast<HTREEITEM>(l_param));
      if (!item) return FALSE;
      EnsureVisible(hwnd, s, item);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(l_param);
      if (!rect) return FALSE;
      // The caller passes the item handle in the first bytes of the rectangle, so it has to be
      // read before the result overwrites it.
      TreeItem* item = ItemOf(s, *reinterpret_cast<HTREEITEM*>(rect));
      if (!item) return FALSE;
      const long row = RowOf(s, item);
      if (row < 0) return FALSE;
      *rect = RowRect(hwnd, s, row);
      // A nonzero w_param asks for the label alone. It is measured in a memory DC with the
      // control's font, using the same left edge and 4 extra pixels as Paint.
      if (w_param) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, s->font.Get());
        rect->left = ItemLeft(hwnd, s, item);
        rect->right = rect->left + TextWidth(dc, item->text) + 4;
        // The font is deselected before the DC is deleted, since the control goes on using it.
        SelectObject(dc, old);
        DeleteDC(dc);
      }
      return TRUE;
    }
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}


}  // namespace platform
