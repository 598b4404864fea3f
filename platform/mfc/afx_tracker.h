// CRectTracker of the MFC subset: a rectangle with a frame, hatching and resize handles that the user drags out
// (TrackRubberBand) or moves and resizes (Track). The tracking loops take the mouse from the thread's queue, as
// input arrives or as a script injected it, until the button is released (TRUE) or Esc, the right button or a
// lost capture cancels (FALSE, the rectangle as before).
#pragma once

#include "platform/mfc/afx_wnd.h"

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker() = default;
  CRectTracker(const RECT* rect, UINT style) : m_rect(rect), m_nStyle(style) {}
  virtual ~CRectTracker() = default;

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 8;
  CSize m_sizeMin{0, 0};

  // The rectangle with everything the tracker draws (handles outside included).
  void GetTrueRect(LPRECT rect) const;
  // Where the point (client coordinates of the tracked window) lies on the tracker.
  int HitTest(CPoint point) const;
  int NormalizeHit(int hit) const;
  void Draw(CDC* dc) const;
  // Sets the sizing cursor when the pointer is over the tracker; FALSE (nothing set) elsewhere.
  BOOL SetCursor(CWnd* wnd, UINT hit_test) const;
  // From `point` to where the button is released; m_rect normalised. FALSE when cancelled.
  BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allow_invert = TRUE);
  // Moves (hit in the middle) or resizes (hit on a handle) from `point`; FALSE when nothing was hit or cancelled.
  BOOL Track(CWnd* wnd, CPoint point, BOOL allow_invert = FALSE, CWnd* clip = nullptr);

 protected:
  // Called while tracking with the rectangle about to be shown; a derived tracker may adjust it.
  virtual void AdjustRect(int, LPRECT) {}
  virtual void OnChangedRect(const CRect&) {}

 private:
  CRect HandleRect(int hit) const;
  BOOL TrackHandle(int hit, CWnd* wnd, CPoint point, CWnd* clip, bool allow_invert);
};
