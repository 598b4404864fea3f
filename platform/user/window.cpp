// Windows: the record table behind HWND values, creation and destruction, the tree and z-order, show/enable,
// geometry and window positions, texts and window data. Painting, queues and input live in their own sources.
#include "platform/user/window.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/inline_vector.h"
#include "platform/gdi/rects.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/threads.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window_host.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// Handle values are counted from here in steps of four, so 0x10010 is slot 0 and 0x10018 is slot
// 2. The desktop's handle, 0x10000, lies below the first one and therefore can't collide with a
// window.
constexpr uintptr_t kFirstHandle = 0x10010;
constexpr uintptr_t kHandleStep = 4;

// Handles are handed out in steps from the first one and never again, so a handle's record sits at a slot its
// value names: every call of the window layer finds its record without hashing.
struct Table {
  // Grows by one slot per created window and doesn't shrink, because slots are not reused. A stale
  // handle thus finds an empty slot and not some newer window.
  std::vector<std::shared_ptr<WindowRecord>> windows;  // by slot; empty once destroyed
  // Z-order of the windows without a parent, topmost first. Topmost windows form a band at the
  // front, which InsertTopLevel keeps together.
  std::vector<HWND> top_level;
  uintptr_t next_handle = kFirstHandle;
};

// Turns a handle into its index, or SIZE_MAX for a value that can't be one: null and the desktop
// are below the first handle, and 0x10012 fails the step test. SIZE_MAX is past the end of the
// table, so FindRecord needs no separate check for it.
size_t SlotOf(HWND hwnd) {
  const auto value = reinterpret_cast<uintptr_t>(hwnd);
  if (value < kFirstHandle || (value - kFirstHandle) % kHandleStep != 0) return SIZE_MAX;
  return static_cast<size_t>((value - kFirstHandle) / kHandleStep);
}

Table& TheTable() {
  // Never destroyed: windows kept by other statics are destroyed, and looked up, after the statics here are gone.
  static Table* table = new Table;
  return *table;
}

// Holds a plain pointer that the table doesn't own. Whoever sets a host through SetWindowHost must
// keep it alive until another one, or null, replaces it.
WindowHost*& HostSlot() {
  static WindowHost* host = nullptr;
  return host;
}

// Without a host the change is simply dropped. The callers here make this call after releasing
// their guard on the user lock, so the host's code doesn't run inside it.
void NotifyHostChanged(HWND hwnd) {
  if (WindowHost* host = HostSlot()) host->TopLevelChanged(hwnd);
}

// Width in pixels of the frame on one side. The three frame styles share a single pixel however
// many are set, and a client edge adds two, so WS_BORDER with WS_EX_CLIENTEDGE gives 3. It serves
// only for the first client rectangle at creation; later ones come from WM_NCCALCSIZE.
int FrameWidth(DWORD style, DWORD ex_style) {
  int frame = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ? 1 : 0;
  if (ex_style & WS_EX_CLIENTEDGE) frame += 2;
  return frame;
}

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The largest track size the layer passes on: window sizes stay within 16 bits, as on Win32.
constexpr LONG kLargestTrackSize = 32767;

// A window the user may resize: a sizing frame, or an overlapped window (neither pop-up nor child); not minimised.
bool IsSizableLocked(const WindowRecord& w) {
  if (w.style & WS_MINIMIZE) return false;
  return (w.style & WS_THICKFRAME) != 0 || (w.style & (WS_POPUP | WS_CHILD)) == 0;
}

// Inserts a top-level window at the top of its band (topmost windows above the others).
void InsertTopLevel(HWND hwnd, bool topmost) {
  auto& order = TheTable().top_level;
  order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
  auto it = order.begin();
  if (!topmost) {
    while (it != order.end()) {
      WindowRecord* other = FindRecord(*it);
      if (!other || !(other->ex_style & WS_EX_TOPMOST)) break;
      ++it;
    }
  }
  order.insert(it, hwnd);
}

// Owned windows stay above their owner: after the owner moves to the top, its owned windows follow above it.
void RaiseOwned(HWND owner) {
  auto& order = TheTable().top_level;
  // The owned windows are copied out first because InsertTopLevel rearranges the very list being
  // walked.
  std::vector<HWND> owned;
  for (HWND h : order) {
    WindowRecord* w = FindRecord(h);
    if (w && w->owner == owner) owned.push_back(h);
  }
  // Going backwards keeps the owned windows in their relative order, as each insertion lands at
  // the top of its band. From owner, a, b, the loop first places b and then a, which ends as a, b,
  // owner. The recursion then lifts the windows that these own in turn.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    WindowRecord* w = FindRecord(*it);
    InsertTopLevel(*it, (w->ex_style & WS_EX_TOPMOST) != 0);
    RaiseOwned(*it);
  }
}

// Returns the live list that holds the window, in z-order from the top. It is chosen by the parent
// field, so a caller that changes the parent must take the window out of its old list first. A set
// parent must still have a record here, as the lookup isn't checked.
std::vector<HWND>& SiblingList(WindowRecord* w) {
  if (w->parent) return FindRecord(w->parent)->children;
  return TheTable().top_level;
}

// Lists a window before its descendants. DestroyWindow relies on this: forwards it reaches parents
// first, and backwards it reaches children first.
void CollectSubtree(HWND hwnd, std::vector<HWND>& pre_order) {
  pre_order.push_back(hwnd);
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return;
  for (HWND child : w->children) CollectSubtree(child, pre_order);
}

// Invalidates the area a window covered in its parent (or in the windows below it) when it hides or moves.
void ExposeArea(WindowRecord* w) {
  if (w->parent) {
    WindowRecord* parent = FindRecord(w->parent);
    if (!parent) return;
    // A child's rectangles are in the parent's client coordinates, but offset by the parent's own
    // client origin only when stored for the parent; see the two origin functions for how the
    // coordinates add up.
    RECT r = Offset(w->window_rect, -parent->client_rect.left, -parent->client_rect.top);
    InvalidateLocked(parent, Region::FromRect(r), true, true);
    return;
  }
  for (HWND h : TheTable().top_level) {
    WindowRecord* other = FindRecord(h);
    if (!other || other == w || !(other->style & WS_VISIBLE)) continue;
    RECT overlap{};
    // Both rectangles are in screen coordinates, as neither window has a parent. The overlap is
    // then moved into the other window's client coordinates for the invalidation.
    if (IntersectRect(&overlap, &w->window_rect, &other->window_rect)) {
      InvalidateLocked(other, Region::FromRect(Offset(overlap, -other->client_rect.left, -other->client_rect.top)),
                       true, true);
      // The overlap may touch the other window's frame, which lies outside its client area, so the
      // frame is marked for painting as well.
      other->frame_pending = true;
    }
  }
}

// Asks the window procedure to shrink a window rectangle to its client area, both in the same
// coordinates. The message runs program code, so the callers invoke this without the user lock. A
// procedure that returns an inverted rectangle gets an empty one at its left or top edge, so later
// width and height sums don't go negative.
RECT ComputeClientRect(HWND hwnd, const RECT& window_rect) {
  RECT r = window_rect;
  SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

// Guards the table, the records and the z-order lists. It is recursive, so a thread that holds it
// may call functions that take it again. Messages and enumeration callbacks are run after the
// guard is released: a handler on another thread may need the lock while the sender waits for it.
std::recursive_mutex& UserMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Doesn't take the lock itself. The pointer it returns is good only while the caller holds the
// user lock, so code that sends a message in between must look the handle up again. Null, foreign
// and destroyed handles all give null.
WindowRecord* FindRecord(HWND hwnd) {
  const size_t slot = SlotOf(hwnd);
  auto& windows = TheTable().windows;
  if (slot >= windows.size()) return nullptr;
  WindowRecord* w = windows[slot].get();
  return w == nullptr || w->destroyed ? nullptr : w;
}

// Returns the list itself and not a copy, so the caller must hold the user lock for as long as it
// uses the reference.
std::vector<HWND>& TopLevelOrder() { return TheTable().top_level; }

// Returns a copy, which lets callers walk the children without the lock and while windows come and
// go. Null stands for the top-level windows; an unknown handle gives an empty list.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::lock_guard guard(UserMutex());
  if (!parent) return TheTable().top_level;
  WindowRecord* w = FindRecord(parent);
  return w ? w->children : std::vector<HWND>{};
}

HWND TopLevelOf(WindowRecord* w) {
  while (w && w->parent) w = FindRecord(w->parent);
  return w ? w->handle : nullptr;
}

// Adds up client origins along the parent chain, as a child's rectangles are stored relative to
// its parent's client area. A top-level window with its client area at (103, 120) and a child with
// its client area at (12, 7) give (115, 127). The caller must hold the user lock and pass a live
// record.
POINT ClientOriginOnScreen(WindowRecord* w) {
  POINT base{0, 0};
  if (w->parent) base = ClientOriginOnScreen(FindRecord(w->parent));
  return POINT{base.x + w->client_rect.left, base.y + w->client_rect.top};
}

// Differs from ClientOriginOnScreen only in the last step: the window's own outer corner is used,
// while the parents still contribute their client origins.
POINT WindowOriginOnScreen(WindowRecord* w) {
  POINT base{0, 0};
  if (w->parent) base = ClientOriginOnScreen(FindRecord(w->parent));
  return POINT{base.x + w->window_rect.left, base.y + w->window_rect.top};
}

// True only if the window and all its parents have WS_VISIBLE. A null record, or a chain that
// breaks before it reaches a top-level window, counts as not visible.
bool VisibleChain(WindowRecord* w) {
  for (; w; w = w->parent ? FindRecord(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
  }
  return false;
}

// Computes the part of a window that may be drawn, in coordinates of the top-level window's
// surface, whose origin is that window's outer corner. With the top-level window at (100, 100), a
// control whose client area starts at (110, 130) on the screen begins at (10, 30). `whole` selects
// the window rectangle with its frame in place of the client area.
Region DrawableRegion(WindowRecord* w, bool whole) {
  WindowRecord* top = FindRecord(TopLevelOf(w));
  if (!top) return Region();
  POINT top_origin = WindowOriginOnScreen(top);
  auto on_surface = [&](WindowRecord* r, bool use_whole) {
    POINT origin = use_whole ? WindowOriginOnScreen(r) : ClientOriginOnScreen(r);
    RECT rect = use_whole ? r->window_rect : r->client_rect;
    const LONG left = origin.x - top_origin.x;
    const LONG top_y = origin.y - top_origin.y;
    return RECT{left, top_y, left + (rect.right - rect.left), top_y + (rect.bottom - rect.top)};
  };
  // The window's box cut to each parent's client area is one rectangle; only the children and siblings that
  // overlap it are taken away as regions. Cutting and taking away commute, so the order does not matter, and a
  // paint of a control that nothing covers (most paints) makes no region arithmetic at all.
  RECT box = on_surface(w, whole);
  // Collects the visible, non-empty rectangles that may lie on top. They are filtered against the
  // box only after the loop, because the box is still shrinking while the parents are visited.
  InlineVector<RECT, 8> covering;
  const auto cover = [&](WindowRecord* r) {
    if (!r || !(r->style & WS_VISIBLE)) return;
    const RECT rect = on_surface(r, true);
    if (rect.left < rect.right && rect.top < rect.bottom) covering.push_back(rect);
  };
  if (w->style & WS_CLIPCHILDREN) {
    for (HWND child : w->children) cover(FindRecord(child));
  }
  // Climbs one level per round: the box is cut to the parent's client area, and the siblings above
  // the current ancestor are gathered. The siblings of a parent matter too, as they can cover a
  // grandchild.
  for (WindowRecord* r = w; r && r->parent; r = FindRecord(r->parent)) {
    WindowRecord* parent = FindRecord(r->parent);
    if (!parent) break;
    const RECT client = on_surface(parent, false);
    box = RECT{std::max(box.left, client.left), std::max(box.top, client.top), std::min(box.right, client.right),
               std::min(box.bottom, client.bottom)};
    if (r->style & WS_CLIPSIBLINGS) {
      for (HWND sibling : parent->children) {
        // The children are listed from the top down, so the ones before this window are those
        // above it. The ones after it lie below and take nothing away.
        if (sibling == r->handle) break;
        cover(FindRecord(sibling));
      }
    }
  }
  Region region = Region::FromRect(box);
  for (const RECT& rect : covering) {
    // Right and bottom edges are exclusive, so rectangles that merely touch the box don't overlap
    // it and are skipped without a region operation.
    if (rect.right <= box.left || box.right <= rect.left || rect.bottom <= box.top || box.bottom <= rect.top) continue;
    region = Region::Combine(region, Region::FromRect(rect), RGN_DIFF);
  }
  return region;
}

// Answers with the minimum size that the last sizing SetWindowPos stored in the record, and sends
// no message. `min_size` may be null and is left untouched when the answer is false.
bool SizableTopLevel(HWND hwnd, POINT* min_size) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (w == nullptr || w->parent != nullptr || !IsSizableLocked(*w)) return false;
  if (min_size != nullptr) *min_size = w->min_track;
  return true;
}

void SetWindowHost(WindowHost* host) { HostSlot() = host; }
WindowHost* CurrentWindowHost() { return HostSlot(); }

std::shared_ptr<Surface> WindowSurface(HWND top_level) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(top_level);
  return w ? w->surface : nullptr;
}

// Walks the z-order backwards, so drawing the result in sequence puts higher windows over lower
// ones.
std::vector<HWND> VisibleTopLevelWindowsBottomUp() {
  std::lock_guard guard(UserMutex());
  std::vector<HWND> result;
  for (auto it = TheTable().top_level.rbegin(); it != TheTable().top_level.rend(); ++it) {
    WindowRecord* w = FindRecord(*it);
    if (w && (w->style & WS_VISIBLE)) result.push_back(*it);
  }
  return result;
}

HWND TopLevelWindow(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  return TopLevelOf(FindRecord(hwnd));
}

// Creation shared by the A and W functions; `name` and `class_name` are kept by the caller for the call's length.
HWND CreateWindowCore(DWORD ex_style, const std::shared_ptr<WindowClassRecord>& cls, const void* class_arg,
                      const void* name_arg, DWORD style, int x, int y, int width, int height, HWND parent,
                      HMENU menu, HINSTANCE instance, LPVOID param, bool unicode) {
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HWND handle = nullptr;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* parent_record = FindRecord(parent);
    if (parent && !parent_record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // WS_CHILD without a parent is refused, because a child's rectangles and its place in a
    // sibling list have meaning only relative to a parent.
    if ((style & WS_CHILD) && !parent_record) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    auto record = std::make_shared<WindowRecord>();
    Table& table = TheTable();
    handle = reinterpret_cast<HWND>(table.next_handle);
    table.next_handle += kHandleStep;
    record->handle = handle;
    record->cls = cls;
    // Ties the window to the creating thread. DestroyWindow accepts calls from this queue only,
    // and the text getters compare against it to choose between a message and the stored text.
    record->queue = CurrentQueue();
    // The window starts hidden whatever was asked. ShowWindow at the end then sees a real change,
    // and so sends WM_SHOWWINDOW and invalidates the window.
    record->style = style & ~WS_VISIBLE;
    record->ex_style = ex_style;
    record->instance = instance;
    record->proc = cls->info.lpfnWndProc;
    record->unicode = cls->unicode;
    const bool child = (style & WS_CHILD) != 0;
    if (child) {
      record->parent = parent;
      record->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
    } else {
      // Only a top-level window can be an owner, so a control passed as parent is replaced by the
      // top-level window it sits in.
      record->owner = parent ? TopLevelOf(parent_record) : nullptr;
      record->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));  // the menu bar (GetMenu)
      if (!(style & WS_POPUP)) record->style |= WS_CLIPSIBLINGS;
    }
    RECT work = WorkArea();
    // CW_USEDEFAULT in x decides for both coordinates, and the y passed by the caller is then
    // ignored. Width governs height in the same way below.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : work.left;
      y = child ? 0 : work.top;
    }
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : work.right - work.left;
      height = child ? 0 : work.bottom - work.top;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    record->window_rect = RECT{x, y, x + width, y + height};
    // A provisional client area, so that the record is consistent while WM_NCCREATE runs. A 100 by
    // 20 window at (10, 10) with a frame of 3 gets (13, 13, 107, 27). The maximum keeps a window
    // narrower than its frames from getting a negative client size.
    int frame = FrameWidth(record->style, ex_style);
    record->client_rect = RECT{x + frame, y + frame, std::max(x + frame, x + width - frame),
                               std::max(y + frame, y + height - frame)};
    // Only top-level windows have a surface, and children draw onto that of their top-level
    // window. An empty window still gets one pixel each way.
    if (!child) record->surface = std::make_shared<Surface>(std::max(width, 1), std::max(height, 1));
    // The new handle is the highest one so far, so its slot is the last after the resize and
    // back() is the right place. The handle is counted and stored under one guard, which keeps two
    // threads from mixing up slots.
    table.windows.resize(SlotOf(handle) + 1);
    table.windows.back() = record;
    cls->window_count++;
    if (child) {
      // A new child goes to the end of the list and so below its siblings, while a new top-level
      // window is placed at the top of its band.
      parent_record->children.push_back(handle);
    } else {
      InsertTopLevel(handle, (ex_style & WS_EX_TOPMOST) != 0);
    }
  }

  // WM_NCCREATE and WM_CREATE carry the structure of the creating function's flavour; DeliverMessage converts
  // the names for a procedure of the other flavour.
  CREATESTRUCTW cs{param,
                   instance,
                   menu,
                   parent,
                   height,
                   width,
                   y,
                   x,
                   static_cast<LONG>(style),
                   static_cast<LPCWSTR>(name_arg),
                   static_cast<LPCWSTR>(class_arg),
                   ex_style};
  static_assert(sizeof(CREATESTRUCTA) == sizeof(CREATESTRUCTW), "the two creation structures share a layout");
  LPARAM cs_param = reinterpret_cast<LPARAM>(&cs);
  if (!DeliverMessage(handle, WM_NCCREATE, 0, cs_param, unicode)) {
    DestroyWindow(handle);
    // Set after DestroyWindow, whose handlers could otherwise overwrite the error that the caller
    // should see.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The handler may have destroyed its own window. Once this check passes, the unchecked lookup
  // below holds, as another thread can't destroy the window: DestroyWindow refuses callers from a
  // different queue.
  if (!IsWindow(handle)) return nullptr;
  {
    RECT window_rect{};
    {
      std::lock_guard guard(UserMutex());
      window_rect = FindRecord(handle)->window_rect;
    }
    RECT client = ComputeClientRect(handle, window_rect);
    std::lock_guard guard(UserMutex());
    if (WindowRecord* w = FindRecord(handle)) w->client_rect = client;
  }
  // Only -1 refuses the creation here, whereas WM_NCCREATE refuses with zero. DestroyWindow then
  // sends the destruction messages to the half-made window as usual.
  if (DeliverMessage(handle, WM_CREATE, 0, cs_param, unicode) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  RECT client{};
  {
    std::lock_guard guard(UserMutex());
    client = FindRecord(handle)->client_rect;
  }
  // WM_MOVE carries the client area's origin in the parent's client coordinates (the screen for top-level windows).
  SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  if (!IsWindow(handle)) return nullptr;
  // The window is shown last, once its client area is settled and the creation, size and move
  // messages have been handled.
  if (style & WS_VISIBLE) ShowWindow(handle, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  if (!(style & WS_CHILD)) NotifyHostChanged(handle);
  return handle;
}

}  // namespace platform

using platform::FindRecord;
using platform::UserMutex;
using platform::WindowRecord;

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return platform::CreateWindowCore(ex_style, platform::FindClassA(class_name), class_name, window_name, style, x,
                                    y, width, height, parent, menu, instance, param, false);
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return platform::CreateWindowCore(ex_style, platform::FindClassW(class_name), class_name, window_name, style, x,
                                    y, width, height, parent, menu, instance, param, true);
}

// Works in phases: check the caller, destroy the owned windows, mark and hide the subtree, then
// send the messages and remove the records. The lock is dropped around the parts that run program
// code. Only the creating thread may destroy a window. A window already being destroyed gives
// TRUE, so a nested call from its own handler does no harm to the outer one.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> subtree;
  std::vector<HWND> owned;
  bool top_level = false;
  HMENU menu = nullptr;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->queue != platform::CurrentQueue()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    top_level = !w->parent;
    // For a window without WS_CHILD the id field holds the menu. It is read now because the record
    // will be gone by the time the menu is destroyed.
    if (!(w->style & WS_CHILD)) menu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(w->id));
    if (top_level) {
      for (HWND h : platform::TopLevelOrder()) {
        WindowRecord* o = FindRecord(h);
        if (o && o->owner == hwnd && !o->destroying) owned.push_back(h);
      }
    }
  }
  // Owned windows go first, while their owner is still intact. Their handles were copied because
  // these calls change the top-level list.
  for (HWND h : owned) DestroyWindow(h);
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    // The window is looked up again, as a handler of an owned window may have destroyed it in the
    // meantime. That counts as success.
    if (!w || w->destroying) return TRUE;
    platform::CollectSubtree(hwnd, subtree);
    // The whole subtree is marked before the first message goes out, so a handler that calls
    // DestroyWindow on one of its children returns at once and leaves the work to the loops below.
    for (HWND h : subtree) FindRecord(h)->destroying = true;
    if (w->style & WS_VISIBLE) {
      w->style &= ~WS_VISIBLE;
      platform::ExposeArea(w);
    }
  }
  for (HWND h : subtree) platform::ForgetWindowInput(h);
  // WM_DESTROY parents first, WM_NCDESTROY children first.
  for (HWND h : subtree) {
    if (IsWindow(h)) SendMessageW(h, WM_DESTROY, 0, 0);
  }
  // Children are removed before their parents, and this order is required: SiblingList finds a
  // child's list through its parent's record, which must still be in the table.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    if (IsWindow(*it)) SendMessageW(*it, WM_NCDESTROY, 0, 0);
    platform::DropWindowFromQueue(*it);
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(*it);
    if (!w) continue;
    auto& siblings = platform::SiblingList(w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), *it), siblings.end());
    w->cls->window_count--;
    // The flag keeps FindRecord from returning the record, and emptying the slot gives up the
    // table's share of it. That may free the record, so `w` must not be used after the reset.
    w->destroyed = true;
    platform::TheTable().windows[platform::SlotOf(*it)].reset();
  }
  if (top_level) {
    // The host is told after the records are gone, so the handle it receives serves only as a key
    // and no longer resolves to a window.
    if (platform::WindowHost* host = platform::HostSlot()) host->TopLevelDestroyed(hwnd);
  }
  // A window takes its menu bar with it, as on Win32.
  if (menu && IsMenu(menu)) DestroyMenu(menu);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  return FindRecord(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  return platform::VisibleChain(FindRecord(hwnd));
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Walks up from `hwnd` at any depth. A window is not its own child, and owners don't count, as
// only the parent field is followed.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = FindRecord(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);

// Returns whether the window was visible before, not whether the call worked. The minimise,
// maximise and restore commands first adjust the style bits; the change of visibility, the
// activation and the host notice follow for all commands.
BOOL ShowWindow(HWND hwnd, int command) {
  bool was_visible = false;
  bool top_level = false;
  bool show = command != SW_HIDE;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_visible = (w->style & WS_VISIBLE) != 0;
    top_level = !w->parent;
  }
  if (command == SW_SHOWMAXIMIZED) {
    RECT work = platform::WorkArea();
    {
      std::lock_guard guard(UserMutex());
      if (WindowRecord* w = FindRecord(hwnd)) w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    }
    if (top_level) {
      // Called without the lock, since SetWindowPos sends messages. A child only gets the
      // WS_MAXIMIZE bit, as the work area is in screen coordinates and applies to top-level
      // windows.
      SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
    std::lock_guard guard(UserMutex());
    if (WindowRecord* w = FindRecord(hwnd)) w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
  } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
    std::lock_guard guard(UserMutex());
    if (WindowRecord* w = FindRecord(hwnd)) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  }
  // A window that already has the requested visibility gets no WM_SHOWWINDOW and no new
  // invalidation.
  if (show != was_visible) {
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    std::lock_guard guard(UserMutex());
    // WM_SHOWWINDOW goes out before the bit changes, and its handler may destroy the window, so
    // the record is fetched afresh.
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return was_visible;
    if (show) {
      w->style |= WS_VISIBLE;
      platform::InvalidateWholeLocked(w, true);
    } else {
      w->style &= ~WS_VISIBLE;
      platform::ExposeArea(w);
    }
  }
  if (!show) {
    // Runs even when the window was already hidden, and covers input state that still refers to
    // it.
    platform::ForgetWindowInput(hwnd);
  } else if (top_level && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
             command != SW_SHOWMINNOACTIVE && IsWindowEnabled(hwnd)) {
    SetActiveWindow(hwnd);
  }
  if (top_level) platform::NotifyHostChanged(hwnd);
  return was_visible ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call. Enabling an enabled window therefore
// gives FALSE, and disabling a disabled one gives TRUE; neither sends WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (was_disabled == !enable) return was_disabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (!enable) {
    // Focus is also dropped when a descendant has it. The style bit is already set here, so
    // handlers that run because of the focus change see the window as disabled.
    if (GetFocus() == hwnd || IsChild(hwnd, GetFocus())) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  // The desktop has no record, so it must be answered before the lookup, which would report an
  // invalid handle.
  if (hwnd && hwnd == GetDesktopWindow() && rect) {
    SIZE screen = platform::ScreenSize();
    *rect = RECT{0, 0, screen.cx, screen.cy};
    return TRUE;
  }
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Converts the stored rectangle to screen coordinates. A child stored as (5, 5, 25, 15) in a
  // parent whose client area starts at (100, 50) gives (105, 55, 125, 65).
  POINT origin = platform::WindowOriginOnScreen(w);
  *rect = RECT{origin.x, origin.y, origin.x + w->window_rect.right - w->window_rect.left,
               origin.y + w->window_rect.bottom - w->window_rect.top};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (hwnd && hwnd == GetDesktopWindow() && rect) return GetWindowRect(hwnd, rect);
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, w->client_rect.right - w->client_rect.left, w->client_rect.bottom - w->client_rect.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || !point) return FALSE;
  POINT origin = platform::ClientOriginOnScreen(w);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || !point) return FALSE;
  POINT origin = platform::ClientOriginOnScreen(w);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null handle stands for the screen, with origin (0, 0). From an origin of (100, 50) to one of
// (30, 20) the offset is (70, 30), and the point (5, 5) becomes (75, 35).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard guard(UserMutex());
  POINT a{0, 0};
  POINT b{0, 0};
  if (from) {
    WindowRecord* w = FindRecord(from);
    if (!w) return 0;
    a = platform::ClientOriginOnScreen(w);
  }
  if (to) {
    WindowRecord* w = FindRecord(to);
    if (!w) return 0;
    b = platform::ClientOriginOnScreen(w);
  }
  int dx = a.x - b.x;
  int dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The offset is packed with x in the low word and y in the high word; an x offset of -3 is
  // stored as 0xFFFD. Zero can mean either an unknown window or two equal origins. Null `points`
  // skips the loop but still gives the offset.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace platform {
namespace {

// Finds the deepest visible child under a screen point, trying siblings from the top down. Once a
// child contains the point its lower siblings are not tried, even if nothing deeper is hit. With
// `skip_disabled` a disabled child is passed over with its whole subtree, so the point falls to a
// sibling beneath it or to the parent.
HWND HitChild(WindowRecord* w, POINT screen, bool skip_disabled) {
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    if (skip_disabled && (c->style & WS_DISABLED)) continue;
    POINT origin = WindowOriginOnScreen(c);
    RECT r{origin.x, origin.y, origin.x + c->window_rect.right - c->window_rect.left,
           origin.y + c->window_rect.bottom - c->window_rect.top};
    if (PtInRect(&r, screen)) {
      HWND deeper = HitChild(c, screen, skip_disabled);
      return deeper ? deeper : child;
    }
  }
  return nullptr;
}

}  // namespace

HWND HitTest(POINT screen, bool skip_disabled) {
  std::lock_guard guard(UserMutex());
  for (HWND h : TopLevelOrder()) {
    WindowRecord* w = FindRecord(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // The stored rectangle can be used as it is, because a top-level window's rectangle is already
    // in screen coordinates.
    if (!PtInRect(&w->window_rect, screen)) continue;
    HWND child = HitChild(w, screen, skip_disabled);
    return child ? child : h;
  }
  return nullptr;
}

}  // namespace platform

HWND WindowFromPoint(POINT screen_point) { return platform::HitTest(screen_point, false); }

// Looks at direct children only, and includes hidden and disabled ones, unlike HitTest. A point
// outside the parent gives null, and one inside it but on no child gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT client_point) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(parent);
  if (!w) return nullptr;
  POINT origin = platform::ClientOriginOnScreen(w);
  POINT screen{client_point.x + origin.x, client_point.y + origin.y};
  // The point is tested against the whole window and not just the client area. With a frame of 3,
  // the client point (-2, 0) becomes (1, 3) and still counts as inside the parent.
  POINT window_point{client_point.x + w->client_rect.left - w->window_rect.left,
                     client_point.y + w->client_rect.top - w->window_rect.top};
  RECT whole{0, 0, w->window_rect.right - w->window_rect.left, w->window_rect.bottom - w->window_rect.top};
  if (!PtInRect(&whole, window_point)) return nullptr;
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (!c) continue;
    POINT co = platform::WindowOriginOnScreen(c);
    RECT r{co.x, co.y, co.x + c->window_rect.right - c->window_rect.left,
           co.y + c->window_rect.bottom - c->window_rect.top};
    if (PtInRect(&r, screen)) return child;
  }
  return parent;
}

// The path for size, position and z-order changes, which MoveWindow and BringWindowToTop also use.
// It gathers the request, lets the program limit and edit it, computes the client area, applies it
// all under one guard, and then reports the result. The record is looked up again after the
// messages, as their handlers may destroy the window.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
  bool top_level = false;
  bool sizable = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    top_level = !w->parent;
    sizable = platform::IsSizableLocked(*w);
    // Values the caller asked to leave alone are filled in from the record, so that the later
    // steps can use `pos` without testing these flags again.
    if (flags & SWP_NOMOVE) {
      pos.x = w->window_rect.left;
      pos.y = w->window_rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = w->window_rect.right - w->window_rect.left;
      pos.cy = w->window_rect.bottom - w->window_rect.top;
    }
  }
  if (top_level && !(flags & SWP_NOSIZE) && sizable) {
    // The program's limits, asked again before every size change: a frame may compute them from its state.
    const RECT work = platform::WorkArea();
    MINMAXINFO limits{};
    limits.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    limits.ptMaxPosition = POINT{work.left, work.top};
    limits.ptMaxTrackSize = POINT{platform::kLargestTrackSize, platform::kLargestTrackSize};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    const LONG min_x = std::clamp<LONG>(limits.ptMinTrackSize.x, 0, platform::kLargestTrackSize);
    const LONG min_y = std::clamp<LONG>(limits.ptMinTrackSize.y, 0, platform::kLargestTrackSize);
    {
      std::lock_guard guard(UserMutex());
      if (WindowRecord* w = FindRecord(hwnd)) w->min_track = POINT{min_x, min_y};
    }
    // The upper bound is raised to the minimum first, since std::clamp needs its bounds in order.
    // With a minimum of 200 and a maximum of 100 both bounds become 200, so the program's minimum
    // wins and a width of 150 turns into 200.
    pos.cx = std::clamp<int>(pos.cx, min_x, std::max<LONG>(min_x, limits.ptMaxTrackSize.x));
    pos.cy = std::clamp<int>(pos.cy, min_y, std::max<LONG>(min_y, limits.ptMaxTrackSize.y));
  }
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The handler of WM_WINDOWPOSCHANGING may have rewritten the structure, so negative sizes are
  // cut off only after it has run.
  pos.cx = std::max(pos.cx, 0);
  pos.cy = std::max(pos.cy, 0);
  RECT new_rect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  RECT old_rect{};
  RECT old_client{};
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return FALSE;
    // Read after the messages, because a handler may have moved the window with a nested call. The
    // comparison below must be against the rectangle in force now.
    old_rect = w->window_rect;
    old_client = w->client_rect;
  }
  bool moved = new_rect.left != old_rect.left || new_rect.top != old_rect.top;
  bool sized = (new_rect.right - new_rect.left) != (old_rect.right - old_rect.left) ||
               (new_rect.bottom - new_rect.top) != (old_rect.bottom - old_rect.top);
  RECT client = old_client;
  if (moved || sized || (flags & SWP_FRAMECHANGED)) client = platform::ComputeClientRect(hwnd, new_rect);
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return FALSE;
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Must come before the new rectangle is stored, as ExposeArea invalidates the place recorded
    // in the window.
    if ((moved || sized) && visible && !(flags & SWP_NOREDRAW)) platform::ExposeArea(w);
    w->window_rect = new_rect;
    w->client_rect = client;
    if (sized && w->surface) {
      // The surface has its own lock, taken here inside the user lock. Code that needs both must
      // take them in this order to avoid a deadlock.
      std::lock_guard surface_guard(w->surface->lock);
      w->surface->Resize(std::max(pos.cx, 1), std::max(pos.cy, 1));
    }
    if (!(flags & SWP_NOZORDER)) {
      HWND after = pos.hwndInsertAfter;
      auto& siblings = platform::SiblingList(w);
      if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        if (!w->parent) {
          if (after == HWND_TOPMOST) {
            w->ex_style |= WS_EX_TOPMOST;
          } else {
            w->ex_style &= ~WS_EX_TOPMOST;
          }
          // The style bit is set above and the matching flag is passed here, so the bit and the
          // window's band in the list agree. Owned windows are then lifted above the window again.
          platform::InsertTopLevel(hwnd, after == HWND_TOPMOST);
          platform::RaiseOwned(hwnd);
        }
      } else if (after == HWND_TOP) {
        if (w->parent) {
          siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
          siblings.insert(siblings.begin(), hwnd);
        } else {
          platform::InsertTopLevel(hwnd, (w->ex_style & WS_EX_TOPMOST) != 0);
          platform::RaiseOwned(hwnd);
        }
      } else if (after == HWND_BOTTOM) {
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
        siblings.push_back(hwnd);
      } else if (after != hwnd && std::find(siblings.begin(), siblings.end(), after) != siblings.end()) {
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
        // `after` is searched for again because the erase has shifted the elements and made
        // earlier iterators invalid.
        siblings.insert(std::find(siblings.begin(), siblings.end(), after) + 1, hwnd);
      }
      if (visible) platform::InvalidateWholeLocked(w, true);
    }
    if ((moved || sized || (flags & SWP_FRAMECHANGED)) && visible && !(flags & SWP_NOREDRAW)) {
      platform::InvalidateWholeLocked(w, true);
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // The flags now describe what really happened: a move to the same place is reported with
  // SWP_NOMOVE even if the caller didn't pass it. The client flags below are derived in the same
  // way from the old and new client rectangles.
  pos.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  if (client.right - client.left == old_client.right - old_client.left &&
      client.bottom - client.top == old_client.bottom - old_client.top) {
    pos.flags |= SWP_NOCLIENTSIZE;
  }
  if (client.left == old_client.left && client.top == old_client.top) pos.flags |= SWP_NOCLIENTMOVE;
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (top_level && !(flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    SetActiveWindow(hwnd);
  }
  if (top_level) platform::NotifyHostChanged(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Goes by the style and not by the parent field: a child answers with its parent, a pop-up with
// its owner, and an overlapped window with null even when it has an owner.
HWND GetParent(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  HWND old_parent = nullptr;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    WindowRecord* p = FindRecord(new_parent);
    if (!w || (new_parent && !p)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Walks from the new parent up to its top-level window. Meeting the window itself on the way,
    // or as the new parent, would make a cycle in which the recursive walks over the tree don't
    // end.
    for (WindowRecord* a = p; a; a = a->parent ? FindRecord(a->parent) : nullptr) {
      if (a == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    }
    old_parent = w->parent ? w->parent : platform::GetDesktopWindowHandle();
    if (w->style & WS_VISIBLE) platform::ExposeArea(w);
    // The window leaves its old list before the parent field changes, since SiblingList picks the
    // list by that field. Its old area and screen position are likewise taken while the old parent
    // still applies.
    auto& siblings = platform::SiblingList(w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    POINT screen = platform::WindowOriginOnScreen(w);
    RECT client_offset{w->client_rect.left - w->window_rect.left, w->client_rect.top - w->window_rect.top,
                       w->client_rect.right - w->window_rect.left, w->client_rect.bottom - w->window_rect.top};
    int width = w->window_rect.right - w->window_rect.left;
    int height = w->window_rect.bottom - w->window_rect.top;
    POINT base{0, 0};
    if (p) {
      // The window keeps its place on the screen; a new child window is placed at the top of its siblings.
      base = platform::ClientOriginOnScreen(p);
      w->parent = new_parent;
      p->children.insert(p->children.begin(), hwnd);
      // A child draws onto its top-level window's surface, so its own is given up. The other
      // branch makes a new one for a window that becomes top-level.
      w->surface.reset();
    } else {
      w->parent = nullptr;
      platform::InsertTopLevel(hwnd, (w->ex_style & WS_EX_TOPMOST) != 0);
      w->surface = std::make_shared<platform::Surface>(std::max(width, 1), std::max(height, 1));
    }
    // The screen position is expressed in the new parent's client coordinates. A window at (300,
    // 200) under a parent whose client area starts at (250, 180) is stored at (50, 20).
    int x = screen.x - base.x;
    int y = screen.y - base.y;
    w->window_rect = RECT{x, y, x + width, y + height};
    w->client_rect = RECT{x + client_offset.left, y + client_offset.top, x + client_offset.right,
                          y + client_offset.bottom};
    if (w->style & WS_VISIBLE) platform::InvalidateWholeLocked(w, true);
  }
  if (!new_parent) platform::NotifyHostChanged(hwnd);
  return old_parent;
}

// The sibling relations follow the z-order: GW_HWNDNEXT is the window just below and GW_HWNDPREV
// the one just above, with null past either end. GW_HWNDFIRST may return the window itself.
HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  auto& siblings = platform::SiblingList(w);
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings.begin() || it == siblings.end()) ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  std::vector<HWND> children = platform::ChildrenOf(hwnd);
  return children.empty() ? nullptr : children.front();
}

namespace platform {

// The desktop stands for the screen; it is no window record (IsWindow is FALSE), but GetParent-style answers and
// GetDC(GetDesktopWindow()) use it.
HWND GetDesktopWindowHandle() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000)); }

}  // namespace platform

HWND GetDesktopWindow() { return platform::GetDesktopWindowHandle(); }

// Searches direct children only. If several share an id, the one highest in the z-order is found.
HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(parent);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (c && static_cast<int>(c->id) == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  // A window without a parent gives 0, because its id field holds the menu and not a control id.
  return (w && w->parent) ? static_cast<int>(w->id) : 0;
}

int SetDlgCtrlID(HWND hwnd, int id) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return 0;
  int old = static_cast<int>(w->id);
  w->id = id;
  return old;
}

namespace {

// Calls the program without the user lock, on copied lists. Windows destroyed by an earlier
// callback are skipped, and ones created under a parent already listed are not visited at that
// level. A callback that returns FALSE ends the walk at all depths.
BOOL EnumList(const std::vector<HWND>& list, WNDENUMPROC callback, LPARAM l_param, bool recurse) {
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!callback(h, l_param)) return FALSE;
    // The children are fetched after the callback for their parent, so a window destroyed in it
    // yields an empty list.
    if (recurse && !EnumList(platform::ChildrenOf(h), callback, l_param, true)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM l_param) {
  if (!callback) return FALSE;
  EnumList(platform::ChildrenOf(parent), callback, l_param, true);
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM l_param) {
  if (!callback) return FALSE;
  EnumList(platform::ChildrenOf(nullptr), callback, l_param, false);
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM l_param) {
  if (!callback) return FALSE;
  std::vector<HWND> list;
  for (HWND h : platform::ChildrenOf(nullptr)) {
    // The thread's windows are picked out before the first callback runs, so callbacks can't
    // influence which windows are chosen.
    if (GetWindowThreadProcessId(h, nullptr) == thread_id) list.push_back(h);
  }
  EnumList(list, callback, l_param, false);
  return TRUE;
}

namespace {

// Returns the highest match in the z-order, hidden windows included. A null title matches
// anything, while an empty one matches only windows without text. Classes are compared by record
// identity, not by name.
HWND FindTopLevel(const std::shared_ptr<platform::WindowClassRecord>& cls, bool any_class,
                  const std::u16string* title) {
  std::lock_guard guard(UserMutex());
  for (HWND h : platform::TopLevelOrder()) {
    WindowRecord* w = FindRecord(h);
    if (!w) continue;
    if (!any_class && w->cls != cls) continue;
    if (title && w->text != *title) continue;
    return h;
  }
  return nullptr;
}

}  // namespace

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  auto cls = platform::FindClassA(class_name);
  // A class that was asked for but isn't registered must end the search here. Only a null class
  // name means any class.
  if (class_name && !cls) return nullptr;
  std::u16string title = window_name ? platform::Cp1252ToUtf16(window_name) : u"";
  return FindTopLevel(cls, class_name == nullptr, window_name ? &title : nullptr);
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  auto cls = platform::FindClassW(class_name);
  if (class_name && !cls) return nullptr;
  std::u16string title = window_name ? window_name : u"";
  return FindTopLevel(cls, class_name == nullptr, window_name ? &title : nullptr);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

namespace {

// A window of another thread answers from its stored text without a message (as Win32 does), so asking never
// blocks on a busy thread.
bool OtherThread(HWND hwnd, std::u16string& text) {
  // Returns false for an unknown handle as well, so the callers fall through to the message path
  // in that case.
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || w->queue == platform::CurrentQueue()) return false;
  text = w->text;
  return true;
}

}  // namespace

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The buffer holds an empty string from the start, so a window procedure that writes nothing
  // doesn't leave the caller with garbage.
  buffer[0] = 0;
  std::u16string text;
  if (OtherThread(hwnd, text)) {
    std::string a = platform::Utf16ToCp1252(text);
    // `size` includes the terminating zero. With a size of 4, the text Hello becomes Hel and 3 is
    // returned. The cut is made after conversion, so it counts bytes of the converted text.
    size_t n = std::min(a.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, a.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::u16string text;
  if (OtherThread(hwnd, text)) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    // `n` counts characters while memcpy takes bytes, hence the factor.
    memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  std::u16string text;
  if (OtherThread(hwnd, text)) return static_cast<int>(text.size());
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextLengthW(HWND hwnd) {
  std::u16string text;
  if (OtherThread(hwnd, text)) return static_cast<int>(text.size());
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

LONG_PTR GetData(HWND hwnd, int index) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    // Non-negative indexes address the extra window data, limited by what the class reserved: with
    // 8 bytes, index 4 passes and index 5 is refused. Values are kept whole in a map keyed by the
    // index, and an index not yet written reads as 0.
    if (index + 4 > w->cls->info.cbWndExtra) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    auto it = w->extra.find(index);
    return it == w->extra.end() ? 0 : it->second;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_ID: return w->id;
    // The style goes through LONG so that it is sign-extended: a style with the top bit set, such
    // as WS_POPUP, reads as a negative number.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style));
    case GWL_USERDATA: return w->user_data;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

LONG_PTR SetData(HWND hwnd, int index, LONG_PTR value, bool unicode) {
  LONG_PTR old = 0;
  bool style_changed = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Clears the error first, so that a caller who gets 0 back can tell a previous value of 0 from
    // a failure.
    SetLastError(ERROR_SUCCESS);
    if (index >= 0) {
      if (index + 4 > w->cls->info.cbWndExtra) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
      }
      old = w->extra[index];
      w->extra[index] = value;
      return old;
    }
    switch (index) {
      case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        if (!value) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        w->proc = reinterpret_cast<WNDPROC>(value);
        // The flavour follows the function used to set the procedure: SetWindowLongPtrW marks the
        // window as Unicode and SetWindowLongPtrA as not, whatever its class was.
        w->unicode = unicode;
        platform::RememberProcFlavour(w->proc, unicode);
        return old;
      case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWL_ID:
        old = w->id;
        w->id = value;
        return old;
      case GWL_USERDATA:
        old = w->user_data;
        w->user_data = value;
        return old;
      case GWL_STYLE:
        old = static_cast<LONG>(w->style);
        w->style = static_cast<DWORD>(value);
        if (w->style & WS_VISIBLE) platform::WindowShown();
        style_changed = true;
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG>(w->ex_style);
        w->ex_style = static_cast<DWORD>(value);
        style_changed = true;
        break;
      case GWL_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        // Only a top-level window gets a new owner here. A child keeps both parent and owner, and
        // moving it in the tree is the job of SetParent.
        if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
        return old;
      default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
  }
  // Sent once the guard is released, and only for the two style indexes, as the other cases have
  // returned by now.
  if (style_changed) SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), 0);
  return old;
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return GetData(hwnd, index); }
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetData(hwnd, index); }
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return SetData(hwnd, index, value, false); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetData(hwnd, index, value, true); }
LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetData(hwnd, index)); }
LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetData(hwnd, index)); }

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  // A procedure address may not fit in a LONG, so it is refused here and must go through the
  // pointer-sized functions.
  if (index == GWL_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetData(hwnd, index, value, false));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index == GWL_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetData(hwnd, index, value, true));
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  // An unknown window gives 0 and leaves `process_id` untouched. Otherwise the process is the
  // current one, as the records live in this process, and the thread is the one behind the
  // window's queue.
  if (!w) return 0;
  if (process_id) *process_id = GetCurrentProcessId();
  return platform::QueueThreadId(w->queue);
}
