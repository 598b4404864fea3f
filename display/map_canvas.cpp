// MapCanvas: the message handlers, the viewport it drives, the scroll-bar link and the degree interface.
#include "display/map_canvas.h"

#include <cmath>

#include "display/drag_tracker.h"
#include "platform/gdi/gdi.h"

namespace {

// Step and page scrolls, in percent of the view.
constexpr int32_t kStepPercent = 10;
// A page leaves a tenth of the old view on screen.
constexpr int32_t kPagePercent = 90;
// A left-button press moves at least this far on one axis before it counts as a rectangle.
constexpr int kMinimumDrag = 5;
constexpr double kRotationKeyStep = 10.0;

// This is 3.141592654 / 180. SetRotation multiplies by it and GetRotation divides by it, so its
// rounding cancels out in a round trip.
constexpr double kRotationRadiansPerDegree = 0.017453292522222223;

enum class Arrow { kLeft, kRight, kUp, kDown };

bool ArrowOf(WPARAM key, Arrow& arrow) {
  switch (static_cast<int>(key)) {
    case VK_LEFT: arrow = Arrow::kLeft; return true;
    case VK_RIGHT: arrow = Arrow::kRight; return true;
    case VK_UP: arrow = Arrow::kUp; return true;
    case VK_DOWN: arrow = Arrow::kDown; return true;
    default: return false;
  }
}

// The difference is taken in 64 bits because it can exceed int32_t: from -2000000000 to 2000000000
// it is 4000000000, and the result is 0. An odd difference rounds towards `low`.
int32_t Midpoint(int32_t low, int32_t high) {
  return static_cast<int32_t>(int64_t{low} + (int64_t{high} - low) / 2);
}

// Ends a paint also when a receiver of the paint signal throws: the window must not stay invalid for ever.
class PaintScope {
 public:
  // BeginPaint is called in the body, not the initialiser list: dc is declared before m_paint,
  // whose own initialiser would otherwise run afterwards and clear the structure that EndPaint
  // needs.
  explicit PaintScope(HWND hwnd) : m_hwnd(hwnd) { dc = BeginPaint(hwnd, &m_paint); }
  ~PaintScope() { EndPaint(m_hwnd, &m_paint); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc = nullptr;

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_paint{};
};

}  // namespace

// Keeps the window's scroll bars on the viewport's scroll words. The handheld never hides a bar: a negative word
// leaves it as it is.
class MapCanvas::ScrollBarLink {
 public:
  explicit ScrollBarLink(const WindowBase& window) : m_window(window) {}
  HandlerList& Links() { return m_links; }

  void OnScrollChanged(int32_t horizontal, int32_t vertical) {
    Apply(SB_HORZ, horizontal);
    Apply(SB_VERT, vertical);
  }

 private:
  // A word that is not negative holds the page size in its high half and the thumb position in its
  // low half, both on the range 0 to 32768. 0x40002000 gives a page of 16384, half the range, and
  // a position of 8192, a quarter of the way along.
  void Apply(int bar, int32_t word) {
    HWND hwnd = m_window.Handle();
    if (hwnd == nullptr) return;
    if (word < 0) {
      if (m_window.Flavour() != DisplayFlavour::kHandheld) ShowScrollBar(hwnd, bar, FALSE);
      return;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 32768;
    info.nPage = static_cast<UINT>(static_cast<uint32_t>(word) >> 16);
    info.nPos = static_cast<int16_t>(word & 0xFFFF);
    SetScrollInfo(hwnd, bar, &info, TRUE);
  }

  const WindowBase& m_window;
  HandlerList m_links;
};

// The handlers are connected before a window exists, so messages sent during its creation already
// arrive here. The viewport comes only with SetVisibleArea, so handlers that use it must test for
// null.
MapCanvas::MapCanvas(DisplayFlavour flavour) : m_window(flavour) {
  MessageMap& messages = m_window.Messages();
  messages.Connect(WM_SIZE, this, &MapCanvas::OnSize);
  messages.Connect(WM_MOUSEMOVE, this, &MapCanvas::OnMouseMove);
  messages.Connect(WM_LBUTTONDOWN, this, &MapCanvas::OnButtonDown);
  messages.Connect(WM_LBUTTONUP, this, &MapCanvas::OnButtonUp);
  messages.Connect(WM_LBUTTONDBLCLK, this, &MapCanvas::OnDoubleClick);
  messages.Connect(WM_KEYDOWN, this, &MapCanvas::OnKeyDown);
  messages.Connect(WM_ERASEBKGND, this, &MapCanvas::OnEraseBackground);
  messages.Connect(WM_HSCROLL, this, &MapCanvas::OnHorizontalScroll);
  messages.Connect(WM_VSCROLL, this, &MapCanvas::OnVerticalScroll);
  messages.Connect(WM_COMMAND, this, &MapCanvas::OnCommand);
  messages.Connect(WM_PAINT, this, &MapCanvas::OnPaint);
}

MapCanvas::~MapCanvas() {
  *m_alive = false;
  // The surface holds a plain pointer to the viewport and goes first. The viewport goes before the
  // window, so that handlers called during Destroy find none, and the scroll link outlasts the
  // viewport that signals to it.
  m_motion_surface.reset();
  m_viewport.reset();
  m_window.Destroy();
  m_scroll_link.reset();
}

bool MapCanvas::Create(HWND parent, const RECT* rect, DWORD style, bool erase_background) {
  m_erase = erase_background;
  // Hiding a scroll bar clears its bit in the window's style, so the styles asked for are
  // remembered here for SetVisibleArea.
  m_scroll_styles = style & (WS_HSCROLL | WS_VSCROLL);
  RECT where{};
  if (rect != nullptr) {
    where = *rect;
  } else if (parent != nullptr) {
    // Without a rectangle the canvas fills the parent's client area; with neither, the rectangle
    // stays empty.
    GetClientRect(parent, &where);
  }
  return m_window.Create(0, style, where, parent, nullptr) != nullptr;
}

void MapCanvas::SetVisibleArea(float x1, float y1, float x2, float y2) {
  const DisplayFlavour flavour = Flavour();
  // The new viewport is fully set up before it replaces the old one, so nobody sees it half
  // configured.
  auto viewport = std::make_unique<MapViewport>(
      IntRect{DegreesToMapUnits(x1), DegreesToMapUnits(y1), DegreesToMapUnits(x2), DegreesToMapUnits(y2)}, flavour);
  const IntRect area = viewport->Projection().GetArea();
  viewport->SetProjection(std::make_unique<SphereProjection>(area, flavour));
  viewport->SetCentre({Midpoint(area.x1, area.x2), Midpoint(area.y1, area.y2)});
  viewport->SetScale(10.0);
  // The surface must not keep the viewport that goes away.
  if (m_motion_surface) m_motion_surface->SetViewport(viewport.get());
  m_scroll_link.reset();
  // Only the viewport the drag started on is kept; a view set in between goes at once.
  if (m_tracking && !m_retired_viewport) {
    // The DragTracker in OnButtonDown still points at this viewport's projection, so the viewport
    // has to live until Track returns. OnButtonDown then releases it.
    m_retired_viewport = std::move(m_viewport);
    m_retired_viewport->ViewChanged.DisconnectReceiver(this);
  }
  m_viewport = std::move(viewport);

  HWND hwnd = GetWindow();
  // The link is made when either the window's current style or the style given to Create asks for
  // a bar, so a bar that is hidden at the moment still counts.
  const DWORD style = hwnd != nullptr ? static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) | m_scroll_styles : 0;
  if ((style & (WS_HSCROLL | WS_VSCROLL)) != 0) {
    m_scroll_link = std::make_unique<ScrollBarLink>(m_window);
    m_viewport->ScrollChanged.Connect(m_scroll_link.get(), &ScrollBarLink::OnScrollChanged);
  }
  m_viewport->ViewChanged.Connect(this, &MapCanvas::OnViewChanged);
  RECT client{};
  if (hwnd != nullptr) GetClientRect(hwnd, &client);
  // The size is set after the signals are connected, so the scroll link and the canvas hear of
  // what it changes. Without a window the size is 0 x 0 until WM_SIZE brings the real one.
  m_viewport->SetWindowSize(client.right - client.left, client.bottom - client.top);
}

// The pointer is borrowed from the viewport; do not keep it across SetVisibleArea, which replaces
// the viewport.
MapProjection* MapCanvas::GetProjection() const { return m_viewport ? &m_viewport->Projection() : nullptr; }

POINT MapCanvas::WorldToScreen(const GeoPoint& point) const {
  // Without a view the answer is (0, 0), which is also a valid pixel, so callers cannot tell the
  // two apart.
  if (!m_viewport) return POINT{0, 0};
  const IntPoint pixel = m_viewport->WorldToScreen({DegreesToMapUnits(point.x), DegreesToMapUnits(point.y)});
  return POINT{pixel.x, pixel.y};
}

GeoPoint MapCanvas::ScreenToWorld(POINT pixel) const {
  if (!m_viewport) return GeoPoint{};
  const IntPoint map_point = m_viewport->ScreenToWorld({pixel.x, pixel.y});
  return GeoPoint{MapUnitsToDegrees(map_point.x), MapUnitsToDegrees(map_point.y)};
}

void MapCanvas::SetCentre(const GeoPoint& point) {
  if (m_viewport) m_viewport->SetCentre({DegreesToMapUnits(point.x), DegreesToMapUnits(point.y)});
}

GeoPoint MapCanvas::GetCentre() const {
  if (!m_viewport) return GeoPoint{};
  const IntPoint centre = m_viewport->GetCentre();
  return GeoPoint{MapUnitsToDegrees(centre.x), MapUnitsToDegrees(centre.y)};
}

double MapCanvas::GetScale() const { return m_viewport ? m_viewport->GetScale() : 0.0; }

void MapCanvas::SetScale(double scale) {
  // A scale outside the limits is ignored, not clamped. The limits themselves are accepted, which
  // ClampScale and the zoom methods rely on. A minimum above the maximum would make every scale
  // fail.
  if (m_viewport && m_min_scale <= scale && scale <= m_max_scale) m_viewport->SetScale(scale);
}

void MapCanvas::SetScaleLimits(double minimum, double maximum) {
  m_min_scale = minimum;
  m_max_scale = maximum;
  ClampScale();
}

void MapCanvas::ClampScale() {
  if (!m_viewport) return;
  const double scale = GetScale();
  if (scale > m_max_scale) {
    SetScale(m_max_scale);
  } else if (scale < m_min_scale) {
    SetScale(m_min_scale);
  }
}

void MapCanvas::ZoomIn() {
  if (!m_viewport) return;
  const double half = GetScale() / 2;
  // The last step stops at the limit: with a minimum of 3, a scale of 10 goes to 5 and then, as
  // 2.5 is too small, to 3.
  if (half < m_min_scale) {
    SetScale(m_min_scale);
    return;
  }
  m_viewport->Projection().SetScale(half);
  m_viewport->AnnounceScale();
}

void MapCanvas::ZoomOut() {
  if (!m_viewport) return;
  const double twice = GetScale() * 2;
  if (twice > m_max_scale) {
    SetScale(m_max_scale);
    return;
  }
  m_viewport->Projection().SetScale(twice);
  // The centre is adjusted after the new scale is in place and before it is announced, so
  // receivers see the final view.
  m_viewport->CentreIfAreaInside();
  m_viewport->AnnounceScale();
}

void MapCanvas::ShowMapRect(const IntRect& rect) {
  if (!m_viewport) return;
  m_viewport->ShowRect(rect);
  // ShowRect picks the scale that fits the rectangle, which may lie outside the limits, so it is
  // brought back afterwards.
  ClampScale();
}

void MapCanvas::ShowArea(float x1, float y1, float x2, float y2) {
  ShowMapRect(IntRect{DegreesToMapUnits(x1), DegreesToMapUnits(y1), DegreesToMapUnits(x2), DegreesToMapUnits(y2)});
}

void MapCanvas::FitAreaHeight() {
  if (!m_viewport) return;
  const IntRect area = m_viewport->GetArea();
  const int32_t x = Midpoint(area.x1, area.x2);
  // A rectangle without width leaves only the height to decide the scale. An area of 0 to 1000 by
  // 0 to 400 is shown as the line x = 500, y from 0 to 400.
  m_viewport->ShowRect(IntRect{x, area.y1, x, area.y2});
}

void MapCanvas::FitAreaWidth() {
  if (!m_viewport) return;
  const IntRect area = m_viewport->GetArea();
  const int32_t y = Midpoint(area.y1, area.y2);
  m_viewport->ShowRect(IntRect{area.x1, y, area.x2, y});
}

void MapCanvas::SetRotation(double degrees) {
  if (!m_viewport) return;
  // Degrees go through unchanged in the default unit, so a key rotation of 355 + 10 lands exactly on 5.
  const double angle =
      ProjectionAngleUnit() == kAngleDegrees ? degrees : degrees * kRotationRadiansPerDegree / AngleUnitFactor();
  m_viewport->SetRotation(angle);
}

double MapCanvas::GetRotation() const {
  if (!m_viewport) return 0.0;
  const double angle = m_viewport->GetRotation();
  // This is the inverse of SetRotation: projection units to radians by AngleUnitFactor, then
  // radians to degrees.
  return ProjectionAngleUnit() == kAngleDegrees ? angle : angle * AngleUnitFactor() / kRotationRadiansPerDegree;
}

DegreeRect MapCanvas::GetVisibleBox() const {
  if (!m_viewport) return DegreeRect{};
  return DegreeRect::FromMapUnits(m_viewport->VisibleRect());
}

void MapCanvas::Invalidate() {
  if (HWND hwnd = GetWindow()) InvalidateRect(hwnd, nullptr, m_erase ? TRUE : FALSE);
}

bool MapCanvas::SetMotionFeedback(bool on, HCURSOR cursor) {
  // Other flavours have no motion surface, so switching it off succeeds and switching it on fails.
  if (Flavour() != DisplayFlavour::kHandheld) return !on;
  m_motion_surface.reset();
  if (!on) return true;
  // The surface borrows the viewport, which is why SetVisibleArea must hand it each new one.
  m_motion_surface = CreateMotionSurface(GetWindow(), m_viewport.get(), cursor, false);
  return m_motion_surface != nullptr;
}

void MapCanvas::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool* handled) {
  const int32_t width = LOWORD(static_cast<DWORD_PTR>(l_param));
  const int32_t height = HIWORD(static_cast<DWORD_PTR>(l_param));
  // A minimised window reports 0 x 0: the view keeps its size for when it comes back.
  if (m_viewport && width != 0 && height != 0) m_viewport->SetWindowSize(width, height);
  *handled = true;
}

void MapCanvas::OnMouseMove(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  MouseMove.Emit(w_param, l_param, handled);
}

void MapCanvas::OnButtonDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  HWND hwnd = GetWindow();
  // A click does not give a window the keyboard focus by itself, and OnKeyDown needs it.
  SetFocus(hwnd);
  // Receivers come first: one that sets the flag takes the press, and neither pan nor drag starts.
  ButtonDown.Emit(w_param, l_param, handled);
  if (*handled) return;
  *handled = true;
  const POINT press{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
  // The drag lock is about zooming: a pan is not held by it.
  if (m_tool_mode == kToolPan) {
    if (m_motion_surface) m_motion_surface->BeginPan(press);
    return;
  }
  if (!m_viewport || m_drag_lock) return;
  DragTracker tracker(&m_viewport->Projection(), hwnd, Flavour());
  POINT end = press;
  // Code that runs during Track may destroy the canvas. The local copy keeps the flag readable
  // after the members are gone.
  const std::shared_ptr<bool> alive = m_alive;
  // While this is set, SetVisibleArea retires the viewport in use instead of destroying it.
  m_tracking = true;
  const bool dragged = tracker.Track(press, kMinimumDrag, &end);
  // The canvas no longer exists here, so no member may be touched.
  if (!*alive) return;
  m_tracking = false;
  m_retired_viewport.reset();
  bool up_handled = false;
  // The tracker has followed the drag to its end, so the release is passed on from here, with the
  // end point packed as in a real message. A receiver may destroy the canvas too, hence the second
  // test.
  ButtonUp.Emit(w_param, MAKELPARAM(end.x, end.y), &up_handled);
  if (!*alive) return;
  if (dragged) ShowMapRect(tracker.Rect());
}

void MapCanvas::OnButtonUp(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  ButtonUp.Emit(w_param, l_param, handled);
}

void MapCanvas::OnDoubleClick(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  DoubleClick.Emit(w_param, l_param, handled);
}

// Positive dx means left and positive dy means up, in percent of the view; the viewport takes the
// amount and a direction of 1 or -1. A dx of 10 becomes ScrollHorizontally(10, -1). The caller
// must have checked that there is a viewport. The two notifications enclose the whole move, so a
// scroll on both axes is reported once.
void MapCanvas::ScrollByPercent(int32_t dx, int32_t dy) {
  m_viewport->NotifyScrollRequest(dx, dy);
  if (dx != 0) m_viewport->ScrollHorizontally(std::abs(dx), dx > 0 ? -1 : 1);
  if (dy != 0) m_viewport->ScrollVertically(std::abs(dy), dy > 0 ? 1 : -1);
  m_viewport->NotifyScrolled();
}

void MapCanvas::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  KeyDown.Emit(w_param, l_param, handled);
  if (*handled) return;
  *handled = true;
  if (!m_viewport) return;
  if (w_param == static_cast<WPARAM>(VK_ADD)) return ZoomIn();
  if (w_param == static_cast<WPARAM>(VK_SUBTRACT)) return ZoomOut();
  Arrow arrow;
  if (!ArrowOf(w_param, arrow)) return;
  int32_t percent = kStepPercent;
  // GetKeyState is negative while the key is down. Control is tested first, so Control and Shift
  // together scroll by a page and do not rotate.
  if (GetKeyState(VK_CONTROL) < 0) {
    percent = kPagePercent;
  } else if (GetKeyState(VK_SHIFT) < 0) {
    if (arrow != Arrow::kLeft && arrow != Arrow::kRight) return;
    const double step = arrow == Arrow::kLeft ? -kRotationKeyStep : kRotationKeyStep;
    // The remainder keeps the sign of the dividend: a turn left from 5 gives -5, the same view as 355.
    SetRotation(std::fmod(std::trunc(GetRotation() + step), 360.0));
    return;
  }
  switch (arrow) {
    case Arrow::kLeft: return ScrollByPercent(percent, 0);
    case Arrow::kRight: return ScrollByPercent(-percent, 0);
    case Arrow::kUp: return ScrollByPercent(0, percent);
    case Arrow::kDown: return ScrollByPercent(0, -percent);
  }
}

void MapCanvas::OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  // With erasing on, the flag is left alone and the message goes on to its usual handling.
  // Otherwise the answer 1 tells Windows that the background is done, which avoids flicker before
  // the paint.
  if (m_erase) return;
  *result = 1;
  *handled = true;
}

void MapCanvas::OnHorizontalScroll(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  if (!m_viewport) return;
  switch (LOWORD(static_cast<DWORD_PTR>(w_param))) {
    case SB_LINELEFT: return ScrollByPercent(kStepPercent, 0);
    case SB_LINERIGHT: return ScrollByPercent(-kStepPercent, 0);
    case SB_PAGELEFT: return ScrollByPercent(kPagePercent, 0);
    case SB_PAGERIGHT: return ScrollByPercent(-kPagePercent, 0);
    // This code arrives when the thumb is let go; the tracking code sent during the drag falls to
    // the default, so the view moves once, at the end.
    case SB_THUMBPOSITION: {
      const int64_t thumb = HIWORD(static_cast<DWORD_PTR>(w_param));
      const IntRect area = m_viewport->GetArea();
      // The thumb runs from 0 to 32768, the range set by ScrollBarLink, so the shift by 15 divides
      // by the full range. For an area from 0 to 1000, a thumb at 16384 gives x = 500. The product
      // needs 64 bits.
      const int64_t x = area.x1 + ((thumb * (int64_t{area.x2} - area.x1)) >> 15);
      m_viewport->SetCentre({static_cast<int32_t>(x), m_viewport->GetCentre().y});
      return;
    }
    default: return;
  }
}

void MapCanvas::OnVerticalScroll(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  if (!m_viewport) return;
  const WORD code = LOWORD(static_cast<DWORD_PTR>(w_param));
  switch (code) {
    case SB_LINEUP: ScrollByPercent(0, kStepPercent); break;
    case SB_LINEDOWN: ScrollByPercent(0, -kStepPercent); break;
    case SB_PAGEUP: ScrollByPercent(0, kPagePercent); break;
    case SB_PAGEDOWN: ScrollByPercent(0, -kPagePercent); break;
    case SB_THUMBPOSITION: {
      const int64_t thumb = HIWORD(static_cast<DWORD_PTR>(w_param));
      const IntRect area = m_viewport->GetArea();
      // The bar counts from the top while map y grows upwards, so the thumb is reversed: for an
      // area from 0 to 1000, a thumb at 8192 gives 24576 * 1000 / 32768 = 750.
      const int64_t y = area.y1 + (((32768 - thumb) * (int64_t{area.y2} - area.y1)) >> 15);
      m_viewport->SetCentre({m_viewport->GetCentre().x, static_cast<int32_t>(y)});
      break;
    }
    default: return;
  }
  bool scroll_handled = false;
  // Only the codes acted on above reach this signal, after the view has moved; the default case
  // returns before it.
  VerticalScroll.Emit(code, 0, &scroll_handled);
}

void MapCanvas::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  Command.Emit(w_param, l_param, handled);
}

void MapCanvas::OnPaint(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  {
    PaintScope paint(GetWindow());
    Paint.Emit(paint.dc);
  }
  // The paint scope has closed by now, so receivers may draw on or invalidate the window without
  // EndPaint interfering. If a Paint receiver throws, this signal is not sent.
  AfterPaint.Emit();
}
