// CRectTracker.
#include "platform/mfc/afx_tracker.h"

#include <algorithm>

namespace {

// Which sides of the rectangle each hit moves: left, top, right, bottom.
struct HitSides {
  bool left, top, right, bottom;
};
// Indexed by the TrackerHit value, so the rows must keep the order of that enum: four corners,
// four edges, then the middle, which moves all sides. hitNothing (-1) must not be used as an
// index.
constexpr HitSides kSides[] = {
    {true, true, false, false},  {false, true, true, false}, {false, false, true, true}, {true, false, false, true},
    {false, true, false, false}, {false, false, true, false}, {false, false, false, true}, {true, false, false, false},
    {true, true, true, true},
};

}  // namespace

// Works on the normalised rectangle, so a hit names the place seen on screen. With handles of 8
// and a left side at 10, the left handle spans 10 .. 18 inside or 2 .. 10 outside. A hit without a
// handle gives an empty rectangle, which contains no point.
CRect CRectTracker::HandleRect(int hit) const {
  CRect rect = m_rect;
  rect.NormalizeRect();
  const int size = m_nHandleSize;
  const int offset = (m_nStyle & resizeInside) != 0 ? 0 : -size;
  int x = 0;
  int y = 0;
  switch (hit) {
    case hitTopLeft: x = rect.left + offset; y = rect.top + offset; break;
    case hitTopRight: x = rect.right - offset - size; y = rect.top + offset; break;
    case hitBottomRight: x = rect.right - offset - size; y = rect.bottom - offset - size; break;
    case hitBottomLeft: x = rect.left + offset; y = rect.bottom - offset - size; break;
    case hitTop: x = rect.left + (rect.Width() - size) / 2; y = rect.top + offset; break;
    case hitRight: x = rect.right - offset - size; y = rect.top + (rect.Height() - size) / 2; break;
    case hitBottom: x = rect.left + (rect.Width() - size) / 2; y = rect.bottom - offset - size; break;
    case hitLeft: x = rect.left + offset; y = rect.top + (rect.Height() - size) / 2; break;
    default: return {};
  }
  return {x, y, x + size, y + size};
}

void CRectTracker::GetTrueRect(LPRECT out) const {
  CRect rect = m_rect;
  rect.NormalizeRect();
  int inflate = (m_nStyle & (resizeOutside | hatchedBorder)) != 0 ? m_nHandleSize : 0;
  // The frame is drawn one pixel outside the rectangle; outer handles larger than that already
  // cover it.
  if ((m_nStyle & (solidLine | dottedLine)) != 0) inflate = std::max(inflate, 1);
  rect.InflateRect(inflate, inflate);
  *out = rect;
}

// Handles are tested before the body because inside handles lie over it, and corners before edges,
// so a corner wins where they overlap in a small rectangle.
int CRectTracker::HitTest(CPoint point) const {
  if ((m_nStyle & (resizeInside | resizeOutside)) != 0) {
    for (int hit = hitTopLeft; hit <= hitLeft; ++hit) {
      if (HandleRect(hit).PtInRect(point)) return hit;
    }
  }
  CRect rect = m_rect;
  rect.NormalizeRect();
  return rect.PtInRect(point) ? hitMiddle : hitNothing;
}

// Translates the handle seen on screen into the stored sides it must move. With left = 50 and
// right = 10, the visible top-left corner is made of `right` and `top`, so hitTopLeft becomes
// hitTopRight.
int CRectTracker::NormalizeHit(int hit) const {
  if (hit < hitTopLeft || hit > hitLeft) return hit;
  // A rectangle turned inside out swaps its handles.
  const bool flip_x = m_rect.left > m_rect.right;
  const bool flip_y = m_rect.top > m_rect.bottom;
  HitSides sides = kSides[hit];
  if (flip_x) std::swap(sides.left, sides.right);
  if (flip_y) std::swap(sides.top, sides.bottom);
  for (int other = hitTopLeft; other <= hitLeft; ++other) {
    const HitSides& s = kSides[other];
    if (s.left == sides.left && s.top == sides.top && s.right == sides.right && s.bottom == sides.bottom) return other;
  }
  return hit;
}

void CRectTracker::Draw(CDC* dc) const {
  CRect rect = m_rect;
  rect.NormalizeRect();
  // The saved state brings back the caller's pen, brush and background mode at the end.
  const int saved = dc->SaveDC();
  dc->SetBkMode(TRANSPARENT);
  if ((m_nStyle & hatchInside) != 0) {
    CBrush hatch;
    hatch.Attach(::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0)));
    dc->SelectObject(&hatch);
    dc->SelectStockObject(NULL_PEN);
    // Transparent background: only the hatch lines are drawn over the content.
    dc->Rectangle(rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1);
    // Takes the hatch brush out of the DC before it goes out of scope, since GDI does not delete a
    // selected object.
    dc->SelectStockObject(NULL_BRUSH);
  }
  if ((m_nStyle & (solidLine | dottedLine)) != 0) {
    CPen pen((m_nStyle & dottedLine) != 0 ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 0));
    dc->SelectObject(&pen);
    dc->SelectStockObject(NULL_BRUSH);
    CRect frame = rect;
    frame.InflateRect(1, 1);
    dc->Rectangle(&frame);
    // The local pen is deselected before its destructor runs, for the same reason as the brush.
    dc->SelectStockObject(BLACK_PEN);
  }
  if ((m_nStyle & (resizeInside | resizeOutside)) != 0) {
    for (int hit = hitTopLeft; hit <= hitLeft; ++hit) {
      const CRect handle = HandleRect(hit);
      dc->FillSolidRect(&handle, RGB(0, 0, 0));
    }
  }
  dc->RestoreDC(saved);
}

// FALSE leaves the choice of cursor to the caller.
BOOL CRectTracker::SetCursor(CWnd* wnd, UINT hit_test) const {
  if (wnd == nullptr || hit_test != HTCLIENT) return FALSE;
  POINT point;
  ::GetCursorPos(&point);
  // The pointer position comes in screen coordinates, while HitTest expects client ones.
  wnd->ScreenToClient(&point);
  const int hit = HitTest(point);
  if (hit == hitNothing) return FALSE;
  ::SetCursor(::LoadCursorA(nullptr, hit == hitMiddle ? IDC_ARROW : IDC_CROSS));
  return TRUE;
}

// Starts from an empty rectangle at `point` and drags its bottom-right corner; dragging up or left
// turns it inside out until the release normalises it, unless `allow_invert` is FALSE.
BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allow_invert) {
  m_rect.SetRect(point.x, point.y, point.x, point.y);
  return TrackHandle(hitBottomRight, wnd, point, nullptr, allow_invert != FALSE);
}

BOOL CRectTracker::Track(CWnd* wnd, CPoint point, BOOL allow_invert, CWnd* clip) {
  const int hit = HitTest(point);
  if (hit == hitNothing) return FALSE;
  return TrackHandle(NormalizeHit(hit), wnd, point, clip, allow_invert != FALSE);
}

// Runs its own message loop until the drag ends. `point` must be in the client coordinates of
// `wnd`, as the mouse messages are measured against it.
BOOL CRectTracker::TrackHandle(int hit, CWnd* wnd, CPoint point, CWnd* clip, bool allow_invert) {
  if (wnd == nullptr || wnd->m_hWnd == nullptr) return FALSE;
  const CRect saved = m_rect;
  const HitSides sides = kSides[hit];
  const CRect start = m_rect;
  // Capture keeps mouse messages coming when the pointer leaves the window, and its loss is what
  // the loop takes as a cancel.
  wnd->SetCapture();
  BOOL result = FALSE;
  bool done = false;
  MSG msg;
  while (!done && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (::GetCapture() != wnd->m_hWnd) break;  // the capture was taken away: a cancel
    switch (msg.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        const CPoint now(msg.lParam);
        const int dx = now.x - point.x;
        const int dy = now.y - point.y;
        // Computed from the start rectangle and the total movement, not from the last step, so
        // clamping or AdjustRect leaves no error that adds up.
        CRect rect = start;
        if (sides.left) rect.left += dx;
        if (sides.top) rect.top += dy;
        if (sides.right) rect.right += dx;
        if (sides.bottom) rect.bottom += dy;
        // The moving side stops at the fixed one: with sides 10 and 50, dragging the left by 60
        // gives 50, not 70. A move shifts both sides and needs no clamp.
        if (!allow_invert) {
          if (sides.left && !sides.right) rect.left = std::min(rect.left, rect.right);
          if (sides.right && !sides.left) rect.right = std::max(rect.left, rect.right);
          if (sides.top && !sides.bottom) rect.top = std::min(rect.top, rect.bottom);
          if (sides.bottom && !sides.top) rect.bottom = std::max(rect.top, rect.bottom);
        }
        if (clip != nullptr && hit == hitMiddle) {
          CRect bounds;
          clip->GetClientRect(&bounds);
          // Pushes right and down first, then left and up: in bounds 0 .. 200, a rectangle at 180
          // .. 220 ends at 160 .. 200. If it is larger than the bounds, the second push decides.
          rect.OffsetRect(std::max(0L, static_cast<long>(bounds.left - rect.left)), std::max(0L, static_cast<long>(bounds.top - rect.top)));
          rect.OffsetRect(std::min(0L, static_cast<long>(bounds.right - rect.right)), std::min(0L, static_cast<long>(bounds.bottom - rect.bottom)));
        }
        // Comes after the clamps, so the derived tracker has the last word on the rectangle.
        AdjustRect(hit, &rect);
        if (rect != m_rect) {
          m_rect = rect;
          OnChangedRect(m_rect);
          wnd->Invalidate(FALSE);
        }
        if (msg.message == WM_LBUTTONUP) {
          done = true;
          m_rect.NormalizeRect();
          // A move counts only if the rectangle changed; a resize also has to reach m_sizeMin, and
          // with the default of 0 by 0 even an empty rectangle passes.
          result = hit != hitMiddle || m_rect != saved;
          if (hit != hitMiddle && (m_rect.Width() < m_sizeMin.cx || m_rect.Height() < m_sizeMin.cy)) result = FALSE;
        }
        break;
      }
      case WM_KEYDOWN:
        // Other keys are swallowed while the drag lasts.
        if (msg.wParam == VK_ESCAPE) done = true;
        break;
      case WM_RBUTTONDOWN:
        done = true;
        break;
      // Dispatching the rest lets the window paint what Invalidate asked for during the drag.
      default:
        ::DispatchMessageA(&msg);
        break;
    }
  }
  // GetMessageA has removed the quit message, so it is posted again for the outer loop to end on.
  if (msg.message == WM_QUIT) ::PostQuitMessage(static_cast<int>(msg.wParam));
  // Released only while still held, so a capture that another window took is left alone.
  if (::GetCapture() == wnd->m_hWnd) ::ReleaseCapture();
  // The old rectangle comes back without a call to OnChangedRect.
  if (!result) {
    m_rect = saved;
    wnd->Invalidate(FALSE);
  }
  return result;
}
