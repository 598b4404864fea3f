// Invalidation and painting: update regions, the WM_PAINT a queue derives from them, BeginPaint/EndPaint with the
// paint DC clipped to the update region, window and screen DCs over the top-level window's surface.
#include "platform/user/paint.h"

#include <algorithm>
#include <unordered_map>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// Tracks what each window still has to paint and hands out the DCs it paints with. Invalidation
// adds to the update region in a WindowRecord and wakes the window's queue, WindowNeedingPaint
// finds a window for that queue, and BeginPaint takes the region and returns a DC clipped to it.
// EndPaint goes through ReleaseDC, which parks or deletes the DC and presents the top-level
// window. The records and the pending-paint flag are used under UserMutex, the DC owners and
// parked DCs under DcMutex. Functions ending in Locked expect the caller to hold UserMutex.
RECT ClientBox(const WindowRecord* w) {
  return RECT{0, 0, w->client_rect.right - w->client_rect.left, w->client_rect.bottom - w->client_rect.top};
}

// DCs handed out by GetDC / GetWindowDC / BeginPaint, and the window each belongs to.
std::mutex& DcMutex() {
  static std::mutex mutex;
  return mutex;
}

// A screen DC is entered with a null owner, so ReleaseDC still recognises it but presents no
// window. Access needs DcMutex.
std::unordered_map<HDC, HWND>& DcOwners() {
  static std::unordered_map<HDC, HWND> owners;
  return owners;
}

std::shared_ptr<Surface> ScreenSurface() {
  static std::mutex mutex;
  static std::shared_ptr<Surface> surface;
  std::lock_guard guard(mutex);
  ScreenMetrics metrics = CurrentScreenMetrics();
  if (!surface) {
    surface = std::make_shared<Surface>(std::max(metrics.width, 1), std::max(metrics.height, 1));
  } else if (surface->Width() != metrics.width || surface->Height() != metrics.height) {
    // DCs made earlier may still refer to this same surface, so the resize takes the surface's own
    // lock besides the local mutex.
    std::lock_guard surface_guard(surface->lock);
    surface->Resize(std::max(metrics.width, 1), std::max(metrics.height, 1));
  }
  return surface;
}

// What MakeDc needs for a DC. The origin and the clip are both in pixels of the target surface,
// not in window or screen coordinates.
struct DcPlan {
  std::shared_ptr<Surface> surface;
  POINT origin{};
  Region clip;
  HWND top = nullptr;
};

// Where a window's client area (or whole window) sits on its top-level surface and what of it may be drawn.
bool PlanDc(HWND hwnd, bool whole, DcPlan& plan) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return false;
  WindowRecord* top = FindRecord(TopLevelOf(w));
  if (!top || !top->surface) return false;
  POINT top_origin = WindowOriginOnScreen(top);
  POINT origin = whole ? WindowOriginOnScreen(w) : ClientOriginOnScreen(w);
  plan.surface = top->surface;
  // Both origins are in screen coordinates, and their difference is the place on the surface: a
  // client area at (130, 170) in a top-level window at (100, 100) gets (30, 70).
  plan.origin = POINT{origin.x - top_origin.x, origin.y - top_origin.y};
  // A window that is not visible up its chain gets an empty clip instead of a failure, so callers
  // still receive a DC but nothing drawn through it lands.
  plan.clip = VisibleChain(w) ? DrawableRegion(w, whole) : Region();
  plan.top = top->handle;
  return true;
}

// DCs released by their windows and kept for the next paints (ParkSurfaceDC): a control that repaints a band for
// every chunk of a copy would otherwise make and delete a DC each time. A few serve every nesting of paints.
constexpr size_t kParkedDcs = 4;

// Used as a stack under DcMutex: MakeDc takes from the back and DropDc pushes there.
std::vector<HDC>& ParkedDcs() {
  static std::vector<HDC> parked;
  return parked;
}

// Prefers a parked DC retargeted to the plan and creates a new one when none is parked or the
// reuse is refused.
HDC MakeDc(const DcPlan& plan, HWND owner) {
  HDC dc = nullptr;
  {
    std::lock_guard guard(DcMutex());
    if (!ParkedDcs().empty()) {
      dc = ParkedDcs().back();
      // Popping under the lock makes this caller the sole holder of the DC, so the retargeting can
      // run after the lock is released.
      ParkedDcs().pop_back();
    }
  }
  if (dc == nullptr || !ReuseSurfaceDC(dc, plan.surface, plan.origin, plan.clip)) {
    dc = CreateSurfaceDC(plan.surface, plan.origin, plan.clip);
  }
  if (dc) {
    std::lock_guard guard(DcMutex());
    // ReleaseDC refuses a DC that has no entry here, so the registration has to happen before the
    // DC is handed out.
    DcOwners()[dc] = owner;
  }
  return dc;
}

// Keeps a released DC for the next paint, or deletes it when enough are kept.
void DropDc(HDC dc) {
  {
    std::lock_guard guard(DcMutex());
    // Parking is tried only while there is room; with four DCs already kept, or when ParkSurfaceDC
    // refuses, the DC is deleted after the lock is released.
    if (ParkedDcs().size() < kParkedDcs && ParkSurfaceDC(dc)) {
      ParkedDcs().push_back(dc);
      return;
    }
  }
  DeleteDC(dc);
}

void Present(HWND hwnd) {
  HWND top = TopLevelWindow(hwnd);
  if (!top) return;
  if (WindowHost* host = CurrentWindowHost()) host->Present(top);
}

// Whether a window of any queue may wait for its WM_PAINT (under the user lock): set by everything that gives a
// window something to paint, cleared by a look that finds nothing anywhere. A loop that pumps between chunks of
// work looks thousands of times a second and then need not walk the windows each time.
bool& PaintMaybePending() {
  static bool pending = true;
  return pending;
}

// A hidden window ends the descent, so paints waiting in it or below it do not count. The flag may
// therefore be cleared while they wait, and WindowShown has to raise it again.
bool AnyPaintPending(const WindowRecord* w) {
  if (!(w->style & WS_VISIBLE)) return false;
  if (!w->update.IsEmpty() || w->internal_paint) return true;
  for (HWND child : w->children) {
    const WindowRecord* c = FindRecord(child);
    if (c && AnyPaintPending(c)) return true;
  }
  return false;
}

// Searches depth first, a parent before its children. Windows of other queues, or outside the
// filter, are passed over but still descended into, because a match may lie below them.
HWND FindPaintTarget(WindowRecord* w, const std::shared_ptr<MessageQueue>& queue, HWND filter, bool under_filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  // The result is passed down as under_filter, so descendants of the filter window match too: with
  // A containing B containing C and filter B, A is skipped while B and C qualify.
  bool matches = under_filter || !filter || w->handle == filter;
  if (w->queue == queue && matches && (!w->update.IsEmpty() || w->internal_paint)) return w->handle;
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (!c) continue;
    if (HWND found = FindPaintTarget(c, queue, filter, matches)) return found;
  }
  return nullptr;
}

// A null region validates the whole window and also cancels an internal paint; a given region
// leaves internal_paint as it was. The caller holds the user lock.
void SubtractUpdate(WindowRecord* w, const Region* client_region, bool children) {
  if (client_region) {
    w->update = Region::Combine(w->update, *client_region, RGN_DIFF);
  } else {
    w->update = Region();
    w->internal_paint = false;
  }
  // With nothing left to paint, a remaining erase request would wrongly apply to the next
  // invalidation.
  if (w->update.IsEmpty()) w->erase_pending = false;
  if (!children) return;
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (!c) continue;
    if (client_region) {
      Region r = *client_region;
      // Moves the region from the parent's client coordinates to the child's: for a child client
      // area starting at x = 10, the span 10 to 50 becomes 0 to 40.
      r.Offset(-c->client_rect.left, -c->client_rect.top);
      SubtractUpdate(c, &r, true);
    } else {
      SubtractUpdate(c, nullptr, true);
    }
  }
}

// Chooses the area by precedence: a region handle wins over a rectangle, and with neither the
// whole client area is used. The result is a copy that outlives the lock taken here, so callers
// look the window up again under their own lock.
bool RegionFromArgs(HWND hwnd, const RECT* rect, HRGN region, Region& out) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return false;
  if (region) {
    if (!RegionOfHandle(region, out)) return false;
  } else if (rect) {
    out = Region::FromRect(*rect);
  } else {
    out = Region::FromRect(ClientBox(w));
  }
  return true;
}

// Paints a window and then its descendants synchronously, leaving out those that are hidden or
// have nothing pending.
void PaintNow(HWND hwnd) {
  bool needs = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w || !VisibleChain(w)) return;
    // The need is noted under the lock and the message sent after it, so the window procedure does
    // not run with the user lock held by this function.
    needs = !w->update.IsEmpty() || w->internal_paint;
  }
  if (needs) SendMessageW(hwnd, WM_PAINT, 0, 0);
  // The child list is fetched after the parent's handler has run, so children it created or
  // destroyed are accounted for.
  for (HWND child : ChildrenOf(hwnd)) PaintNow(child);
}

}  // namespace

void InvalidateLocked(WindowRecord* w, const Region& client_region, bool erase, bool children) {
  if (!w || !VisibleChain(w)) return;
  // Parts outside the client area are dropped, so an area wholly outside adds nothing and wakes no
  // queue.
  Region area = client_region.Intersect(Region::FromRect(ClientBox(w)));
  if (!area.IsEmpty()) {
    PaintMaybePending() = true;
    w->update = Region::Combine(w->update, area, RGN_OR);
    if (erase) w->erase_pending = true;
    WakeQueue(w->queue);
  }
  // The style is tested at each level of the recursion, so a clipping child shields its own
  // children even when its parent passes the area on.
  if (!children || (w->style & WS_CLIPCHILDREN)) return;
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    const RECT& box = c->window_rect;
    const bool meets = client_region.IntersectsRect(box.left, box.top, box.right, box.bottom);
    // The test uses the child's whole window rectangle, frame included, so BeginPaint later sends
    // WM_NCPAINT for a frame the parent may have painted over.
    if (meets) c->frame_pending = true;
    // A child the region misses has nothing to invalidate, unless children of its own reach outside it.
    if (!meets && c->children.empty()) continue;
    Region in_child = client_region;
    // The shifted region may start at negative coordinates; the recursive call clips it. An area
    // from 0 to 100 becomes -30 to 70 for a child at 30, of which 0 to 70 can count.
    in_child.Offset(-c->client_rect.left, -c->client_rect.top);
    InvalidateLocked(c, in_child, erase, true);
  }
}

void InvalidateWholeLocked(WindowRecord* w, bool erase) {
  if (!w || !VisibleChain(w)) return;
  w->frame_pending = true;
  // Children are left out here because the loop below visits them itself, including those of a
  // WS_CLIPCHILDREN window, and marks their frames too.
  InvalidateLocked(w, Region::FromRect(ClientBox(w)), erase, false);
  if (w->update.IsEmpty()) {
    // A window without client area still gets one WM_PAINT, which draws its frame.
    w->internal_paint = true;
    PaintMaybePending() = true;
    WakeQueue(w->queue);
  }
  for (HWND child : w->children) {
    WindowRecord* c = FindRecord(child);
    if (c && (c->style & WS_VISIBLE)) InvalidateWholeLocked(c, erase);
  }
}

// Returns the first window of this queue with something to paint, going through the top-level
// windows in order, or null. It consumes nothing, so the same window is found again until its
// state is cleared.
HWND WindowNeedingPaint(const std::shared_ptr<MessageQueue>& queue, HWND filter) {
  std::lock_guard guard(UserMutex());
  if (!PaintMaybePending()) return nullptr;
  for (HWND h : TopLevelOrder()) {
    WindowRecord* w = FindRecord(h);
    if (!w) continue;
    if (HWND found = FindPaintTarget(w, queue, filter, false)) return found;
  }
  // Finding nothing for this queue does not mean that other queues are idle, so the flag is
  // recomputed over the windows of every queue. A filtered search leaves it raised.
  if (filter == nullptr) {
    bool any = false;
    for (HWND h : TopLevelOrder()) {
      const WindowRecord* w = FindRecord(h);
      any = any || (w != nullptr && AnyPaintPending(w));
    }
    PaintMaybePending() = any;
  }
  return nullptr;
}

void WindowShown() { PaintMaybePending() = true; }

}  // namespace platform

using platform::FindRecord;
using platform::UserMutex;
using platform::WindowRecord;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    // A null window ignores the rectangle and invalidates the full client area of each top-level
    // window.
    for (HWND top : platform::ChildrenOf(nullptr)) InvalidateRect(top, nullptr, erase);
    return TRUE;
  }
  platform::Region area;
  if (!platform::RegionFromArgs(hwnd, rect, nullptr, area)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard guard(UserMutex());
  // The lock was released after the area was computed, so the window may be gone by now;
  // InvalidateLocked accepts a null record.
  platform::InvalidateLocked(FindRecord(hwnd), area, erase != FALSE, true);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  platform::Region area;
  if (!platform::RegionFromArgs(hwnd, nullptr, region, area)) return FALSE;
  std::lock_guard guard(UserMutex());
  platform::InvalidateLocked(FindRecord(hwnd), area, erase != FALSE, true);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  platform::Region area;
  if (!platform::RegionFromArgs(hwnd, rect, nullptr, area)) return FALSE;
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  // Without a rectangle a null region is passed, not the client box, so that a pending internal
  // paint is cancelled as well. Children keep their update regions.
  platform::SubtractUpdate(w, rect ? &area : nullptr, false);
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  platform::Region area;
  if (!platform::RegionFromArgs(hwnd, nullptr, region, area)) return FALSE;
  std::lock_guard guard(UserMutex());
  platform::SubtractUpdate(FindRecord(hwnd), region ? &area : nullptr, false);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // Runs the window procedures before returning. The result is TRUE even when nothing needed
  // painting.
  platform::PaintNow(hwnd);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return FALSE;
  // The region is reported, not consumed, and a null rectangle just asks whether there is one.
  if (rect) *rect = w->update.Bounds();
  return w->update.IsEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || !platform::SetRegionOfHandle(region, w->update)) return ERROR;
  return w->update.Kind();
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (!hwnd) hwnd = GetDesktopWindow();
  if (!IsWindow(hwnd)) return FALSE;
  platform::Region area;
  if (!platform::RegionFromArgs(hwnd, rect, region, area)) return FALSE;
  bool whole = !rect && !region;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    // RDW_ALLCHILDREN takes precedence over RDW_NOCHILDREN; with neither flag the window's own
    // WS_CLIPCHILDREN style decides.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
      if (flags & RDW_FRAME) w->frame_pending = true;
      // InvalidateLocked would stop at the WS_CLIPCHILDREN style, so the children are walked here,
      // each with the area in its own coordinates.
      if (children && (flags & RDW_ALLCHILDREN) && (w->style & WS_CLIPCHILDREN)) {
        platform::InvalidateLocked(w, area, (flags & RDW_ERASE) != 0, false);
        for (HWND child : w->children) {
          WindowRecord* c = FindRecord(child);
          if (!c) continue;
          platform::Region in_child = area;
          in_child.Offset(-c->client_rect.left, -c->client_rect.top);
          platform::InvalidateLocked(c, in_child, (flags & RDW_ERASE) != 0, true);
        }
      } else {
        platform::InvalidateLocked(w, area, (flags & RDW_ERASE) != 0, children);
      }
      if (flags & RDW_INTERNALPAINT) {
        w->internal_paint = true;
        platform::PaintMaybePending() = true;
      }
    }
    // Validation comes after invalidation, so when both flags are given it has the last word.
    // Passing null for a whole-window call also drops an internal paint.
    if (flags & RDW_VALIDATE) platform::SubtractUpdate(w, whole ? nullptr : &area, children);
  }
  // Must stay outside the lock scope above, as it sends WM_PAINT to window procedures.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) platform::PaintNow(hwnd);
  return TRUE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  platform::Region update;
  bool erase = false;
  bool frame = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // The window may have shrunk since the area was invalidated, so the region is cut to the
    // present client area.
    update = w->update.Intersect(platform::Region::FromRect(platform::ClientBox(w)));
    erase = w->erase_pending;
    frame = w->frame_pending;
    // All pending state is taken at once, before any message is sent. Whatever the frame, erase or
    // paint code invalidates from here on gathers for another WM_PAINT.
    w->update = platform::Region();
    w->erase_pending = false;
    w->frame_pending = false;
    w->internal_paint = false;
  }
  if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  platform::DcPlan plan;
  // Planned after WM_NCPAINT, whose handler may have moved or destroyed the window.
  if (!platform::PlanDc(hwnd, false, plan)) return nullptr;
  platform::Region device_update = update;
  // The update region is in client coordinates and the clip in surface ones: with the origin at
  // (30, 70), a box from (10, 10) to (50, 30) becomes (40, 80) to (80, 100).
  device_update.Offset(plan.origin.x, plan.origin.y);
  plan.clip = plan.clip.Intersect(device_update);
  HDC dc = platform::MakeDc(plan, hwnd);
  paint->hdc = dc;
  paint->rcPaint = update.Bounds();
  paint->fErase = TRUE;
  // A nonzero answer means the background was erased, so fErase becomes FALSE. Zero leaves it TRUE
  // and the erasing to the program.
  if (erase && dc) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  if (!erase) paint->fErase = FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) {
    platform::DcPlan plan;
    plan.surface = platform::ScreenSurface();
    plan.clip = platform::Region::FromRect(0, 0, plan.surface->Width(), plan.surface->Height());
    // The null owner keeps ReleaseDC from presenting any window for a screen DC.
    return platform::MakeDc(plan, nullptr);
  }
  platform::DcPlan plan;
  if (!platform::PlanDc(hwnd, false, plan)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return platform::MakeDc(plan, hwnd);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return GetDC(nullptr);
  platform::DcPlan plan;
  // Asking for the whole window puts the origin at its outer corner, so the frame can be drawn as
  // well.
  if (!platform::PlanDc(hwnd, true, plan)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return platform::MakeDc(plan, hwnd);
}

// Goes by the owner recorded when the DC was made, not by the window passed in.
int ReleaseDC(HWND, HDC dc) {
  HWND owner = nullptr;
  {
    std::lock_guard guard(platform::DcMutex());
    auto it = platform::DcOwners().find(dc);
    if (it == platform::DcOwners().end()) return 0;
    owner = it->second;
    // Removing the entry makes a second release of the same DC return 0, so it cannot be parked
    // twice.
    platform::DcOwners().erase(it);
  }
  // DropDc locks DcMutex itself, and a std::mutex may not be locked twice by one thread, so the
  // scope above has to end first.
  platform::DropDc(dc);
  if (owner) platform::Present(owner);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  std::lock_guard guard(platform::DcMutex());
  auto it = platform::DcOwners().find(dc);
  // Null can mean either an unknown DC or a screen DC.
  return it == platform::DcOwners().end() ? nullptr : it->second;
}
