// The motion feedback surface and its three users. Frames are drawn into a memory bitmap and copied to the window
// whole, so the user never sees a half-drawn frame; the window DC is taken on the UI thread and released there
// after the worker has ended.

#include "handheld/mapviews/motion_feedback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "display/map_projection.h"
#include "platform/kernel/threads.h"
#include "platform/user/user.h"

namespace {

// A double pixel value as GDI takes it: toward zero, held within the int range (a degenerate stretch must not
// become undefined behaviour).
int ToPixel(double value) {
  // NaN and infinities become 0, because clamp would let a NaN through and converting it to int is
  // undefined.
  if (!std::isfinite(value)) return 0;
  constexpr double kLimit = std::numeric_limits<int32_t>::max();
  return static_cast<int>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// The pen has the brush's colour, so the outline belongs to the filled area. Rectangle leaves out
// the right and bottom edges, which is why callers may pass one more than the size.
void FillSolid(HDC dc, COLORREF colour, int left, int top, int right, int bottom) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Rectangle(dc, left, top, right, bottom);
  // The old pen and brush go back first: GDI objects must not be deleted while they are selected
  // into a DC.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

RECT ClientOf(HWND window) {
  // Starts as an empty rectangle, so a null window gives a size of 0, which callers treat as
  // nothing to draw.
  RECT client{};
  if (window != nullptr) GetClientRect(window, &client);
  return client;
}

// Copies the middle tile of a 3 x 3 surface into a new bitmap of the client's size.
MemoryBitmapPtr CopyMiddleTile(HDC reference, const RECT& client, HDC surface) {
  MemoryBitmapPtr image(new (std::nothrow) MemoryBitmap(reference, client));
  if (!image || !image->IsValid()) return MemoryBitmapPtr();
  image->rect = client;
  if (surface != nullptr) {
    // The middle tile starts one window size in from the left and the top: for a 240 x 320 window
    // at (240, 320) in the surface.
    BitBlt(image->dc, 0, 0, client.right, client.bottom, surface, client.right, client.bottom, SRCCOPY);
  }
  return image;
}

// Waits without a time limit, since the worker reads a record owned by the caller until it
// returns. The handle is set to null, which makes a second call do nothing.
void JoinThread(HANDLE& thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

DWORD ZoomThread(LPVOID parameter) {
  auto* record = static_cast<ZoomRecord*>(parameter);
  MemoryBitmap& image = *record->image;
  const RECT a = image.rect;
  const RECT& b = record->target;
  const int32_t w = image.width;
  const int32_t h = image.height;
  // Each edge gets a quarter of its distance. In a 240 x 320 window with the target (60, 80)-(180,
  // 240) the steps are 15, 20, 15 and 20. The third frame shows (45, 60)-(195, 260); the fourth
  // would reach the target and is not drawn. A target larger than the window gives negative steps,
  // and the image grows.
  const int32_t step_left = (b.left - a.left) / 4;
  const int32_t step_top = (b.top - a.top) / 4;
  const int32_t step_right = (a.right - b.right) / 4;
  const int32_t step_bottom = (a.bottom - b.bottom) / 4;
  // The worker has its own frame bitmap, one pixel larger each way than the image. If it cannot be
  // made, the thread ends with no frame counted.
  MemoryBitmap frame(record->window_dc, RECT{0, 0, w + 1, h + 1});
  if (!frame.IsValid()) return 0;
  FillSolid(frame.dc, record->background, 0, 0, w + 1, h + 1);
  for (int32_t k = 1; k <= ZoomAnimator::kMaxFrames; ++k) {
    const RECT c{a.left + k * step_left, a.top + k * step_top, a.right - k * step_right, a.bottom - k * step_bottom};
    // An edge has arrived when it stands on its target or has passed it; an edge whose step is 0 counts as
    // arrived, so a target on the window's edge draws no frame. Left and top move right and down on a positive
    // step, right and bottom left and up.
    if (step_left > 0 ? c.left >= b.left : c.left <= b.left) break;
    if (step_right > 0 ? c.right <= b.right : c.right >= b.right) break;
    if (step_top > 0 ? c.top >= b.top : c.top <= b.top) break;
    if (step_bottom > 0 ? c.bottom <= b.bottom : c.bottom >= b.bottom) break;
    // An empty or inverted rectangle must stop here, as its width and height are the divisors
    // below.
    if (c.right <= c.left || c.bottom <= c.top) break;
    const double sx = static_cast<double>(w) / (c.right - c.left);
    const double sy = static_cast<double>(h) / (c.bottom - c.top);
    // The scaling is done by choosing the source area. For c from 15 to 225 in a 240-pixel window,
    // sx is 240 / 210, so the source starts at -17 and is 274 wide. Squeezed into 240 pixels, the
    // image's left edge lands near 15. When the image grows, sx is below 1 and only an inner part
    // of it is read.
    StretchBlt(frame.dc, 0, 0, w, h, image.dc, ToPixel(-c.left * sx), ToPixel(-c.top * sy), ToPixel(w * sx),
               ToPixel(h * sy), SRCCOPY);
    BitBlt(record->window_dc, 0, 0, w, h, frame.dc, 0, 0, SRCCOPY);
    ++record->frames;
    // A shrinking image leaves its previous frame's border behind: clear it for the next one.
    if (step_left > 0) FillSolid(frame.dc, record->background, 0, 0, w + 1, h + 1);
  }
  return 0;
}

// Draws a single frame: background everywhere, then the whole image at its offset. The strip the
// image has moved away from shows the background.
DWORD ShiftThread(LPVOID parameter) {
  auto* record = static_cast<ShiftRecord*>(parameter);
  MemoryBitmap& image = *record->image;
  const RECT a = image.rect;
  const int32_t w = image.width;
  const int32_t h = image.height;
  MemoryBitmap frame(record->window_dc, RECT{0, 0, w, h});
  if (!frame.IsValid()) return 0;
  FillSolid(frame.dc, record->background, -1, -1, w + 1, h + 1);
  BitBlt(frame.dc, a.left + record->dx, a.top + record->dy, w, h, image.dc, 0, 0, SRCCOPY);
  BitBlt(record->window_dc, 0, 0, w, h, frame.dc, 0, 0, SRCCOPY);
  ++record->frames;
  return 0;
}

// Gives null for a null window or when memory runs out.
std::unique_ptr<MotionSurface> MakeMapMotionSurface(HWND window, MapViewport* viewport, HCURSOR cursor,
                                                    bool repaint_after_pan) {
  if (window == nullptr) return nullptr;
  return std::unique_ptr<MotionSurface>(new (std::nothrow)
                                            MapMotionSurface(window, viewport, cursor, repaint_after_pan));
}

}  // namespace

// ---- MemoryBitmap ----

MemoryBitmap::MemoryBitmap(HDC reference, const RECT& area)
    : width(area.right), height(area.bottom), rect(area) {
  // An empty area leaves both handles null, so IsValid is false and the destructor has nothing to
  // free.
  if (width <= 0 || height <= 0) return;
  dc = CreateCompatibleDC(reference);
  if (dc == nullptr) return;
  bitmap = CreateCompatibleBitmap(reference, width, height);
  if (bitmap != nullptr) previous = SelectObject(dc, bitmap);
}

MemoryBitmap::~MemoryBitmap() {
  // The DC's original bitmap is selected again first, because ours cannot be deleted while it is
  // still selected.
  if (dc != nullptr && previous != nullptr) SelectObject(dc, previous);
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (dc != nullptr) DeleteDC(dc);
}

// ---- PanTracker ----

PanTracker::PanTracker(HWND window, MapViewport* viewport, HCURSOR cursor, bool repaint_after_pan)
    : m_window(window), m_viewport(viewport), m_cursor(cursor), m_repaint_after_pan(repaint_after_pan) {}

// Track holds its own reference to this flag, so it can still read it after the tracker is gone.
PanTracker::~PanTracker() { *m_alive = false; }

void PanTracker::Track(POINT start) {
  // A capture held by a window, this one included, refuses the pan, which also prevents a second
  // loop from starting inside a running one.
  if (GetCapture() != nullptr || m_window == nullptr) return;
  SetCapture(m_window);
  const HCURSOR previous_cursor = m_cursor != nullptr ? SetCursor(m_cursor) : nullptr;
  const RECT client = ClientOf(m_window);
  const int32_t w = client.right;
  const int32_t h = client.bottom;
  HDC surface = nullptr;
  COLORREF background = 0;
  // Asked for once, before the loop. Every step of the pan copies from this one surface, so the
  // picture cannot change underway.
  surfaceRequest.Emit(client, &surface, &background);

  POINT last = start;
  // These locals repeat members on purpose: after a dispatched message has deleted the tracker,
  // only the locals may be read.
  const std::shared_ptr<bool> alive = m_alive;
  HWND window = m_window;
  const bool cursor_set = m_cursor != nullptr;
  for (;;) {
    MSG msg{};
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the pan, but only the quit is
    // posted again, with its exit code. The offset gathered so far is still applied below.
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.hwnd == m_window && msg.message == WM_MOUSEMOVE) {
      const POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      // A move message that repeats the last position causes no new drawing.
      if (point.x != last.x || point.y != last.y) {
        // The differences add up to the distance from the press: from x 100 to 110 and then to 95
        // gives 10 - 15 = -5.
        m_dx += point.x - last.x;
        m_dy += point.y - last.y;
        last = point;
        ShowOffset(m_dx, m_dy, surface, client);
      }
    } else if (msg.hwnd == m_window && msg.message == WM_LBUTTONUP) {
      break;
    } else {
      DispatchMessageW(&msg);
      // This test must come before any member is touched. The mouse is released only if the window
      // still holds it, and the cursor is put back from the local copy.
      if (!*alive) {
        if (GetCapture() == window) ReleaseCapture();
        if (cursor_set) SetCursor(previous_cursor);
        return;
      }
    }
    // A window that lost the mouse (or was destroyed) by a dispatched message never sees its button come up. A
    // window resized meanwhile ends the pan too: the surface made for the old size may have been made anew.
    if (!IsWindow(m_window) || GetCapture() != m_window) break;
    const RECT now = ClientOf(m_window);
    if (!EqualRect(&now, &client)) break;
  }

  if (IsWindow(m_window) && w > 0 && h > 0) {
    // The centre is noted before the scroll and compared afterwards, so a pan too small to move
    // the view, or one the viewport did not follow, causes no repaint.
    const IntPoint centre = m_viewport != nullptr ? m_viewport->GetCentre() : IntPoint{};
    ScrollByOffset();
    const bool scrolled = m_viewport != nullptr && !(m_viewport->GetCentre() == centre);
    if (m_repaint_after_pan && scrolled) InvalidateRect(m_window, &client, FALSE);
  }
  if (GetCapture() == m_window) ReleaseCapture();
  // Cleared only after ScrollByOffset has read them; the next pan adds to them from 0.
  m_dx = 0;
  m_dy = 0;
  if (m_cursor != nullptr) SetCursor(previous_cursor);
}

void PanTracker::ShowOffset(int32_t dx, int32_t dy, HDC surface, const RECT& client) {
  // BeginPaint clips drawing to the invalid area, so the whole client area is invalidated first.
  // The Begin/End pair also validates it again, so this step leaves no paint message behind.
  InvalidateRect(m_window, &client, FALSE);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_window, &paint);
  if (dc != nullptr && surface != nullptr) {
    // Moving the source the opposite way moves the picture with the stylus. With a 240 x 320
    // window, dx 30 and dy -10, the copy starts at (210, 330), so the image appears 30 to the
    // right and 10 up. Up to one window size each way the source stays inside the 3 x 3 surface.
    BitBlt(dc, 0, 0, client.right, client.bottom, surface, client.right - dx, client.bottom - dy, SRCCOPY);
  }
  EndPaint(m_window, &paint);
}

void PanTracker::ScrollByOffset() {
  if (m_viewport == nullptr || (m_dx == 0 && m_dy == 0)) return;
  const RECT client = ClientOf(m_window);
  double angle = 0;
  try {
    // The factor turns the viewport's angle into the radians that cos and sin take.
    angle = m_viewport->GetRotation() * AngleUnitFactor();
  } catch (const SphereProjection::SphException&) {
    // An unknown angle unit turns nothing: the projection itself refuses every rotation then.
    return;
  }
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  // One offset: its vertical scroll, then its horizontal one, then the announcements.
  auto scroll = [this, cosine, sine](int32_t percent, bool vertical_offset, int32_t sign) {
    // The percent is split over the two view axes and cut toward zero. Unrotated, 25 percent gives
    // 25 along and 0 across; at a quarter turn it gives 0 and 25.
    const int32_t along = static_cast<int32_t>(percent * cosine);
    const int32_t across = static_cast<int32_t>(percent * sine);
    if (vertical_offset) {
      m_viewport->ScrollVertical(along, sign > 0 ? 1 : -1);
      m_viewport->ScrollHorizontal(across, sign > 0 ? -1 : 1);
    } else {
      m_viewport->ScrollVertical(across, sign > 0 ? -1 : 1);
      m_viewport->ScrollHorizontal(along, sign > 0 ? -1 : 1);
    }
    // Announced once for each offset handled, so a diagonal pan announces twice.
    m_viewport->ViewChanged.Emit();
    m_viewport->CentreChanged.Emit(m_viewport->GetCentre());
    m_viewport->AnnounceScrollWords();
  };
  if (m_dy != 0 && client.bottom > 0) {
    // The size goes in as a percentage and the direction as a separate sign: 80 pixels down in a
    // 320-pixel window is 25 with sign 1. The product is formed in 64 bits so it cannot overflow.
    // Less than one percent is cut to 0.
    scroll(std::abs(static_cast<int32_t>((int64_t{m_dy} * 100) / client.bottom)), true, m_dy > 0 ? 1 : -1);
  }
  if (m_dx != 0 && client.right > 0) {
    scroll(std::abs(static_cast<int32_t>((int64_t{m_dx} * 100) / client.right)), false, m_dx > 0 ? 1 : -1);
  }
}

// ---- ZoomAnimator ----

ZoomAnimator::ZoomAnimator(HWND window, MapViewport* viewport) : m_window(window), m_viewport(viewport) {}

// The worker holds a pointer to m_record, so it has to end before the members are destroyed.
ZoomAnimator::~ZoomAnimator() { Finish(); }

void ZoomAnimator::SetTarget(IntRect world) { m_target = world; }

void ZoomAnimator::Start() {
  // Must come first: the record, image and DC replaced below may still be in use by a running
  // worker.
  Finish();
  if (m_viewport == nullptr) return;
  const RECT client = ClientOf(m_window);
  if (client.right <= 0 || client.bottom <= 0) return;
  const IntPoint a = m_viewport->WorldToScreen({m_target.x1, m_target.y1});
  const IntPoint b = m_viewport->WorldToScreen({m_target.x2, m_target.y2});
  // The two corners may come out of the projection in either order, so they are sorted into a
  // proper rectangle. The animation expects left below right and top below bottom.
  const RECT target{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};

  HDC surface = nullptr;
  COLORREF background = 0;
  surfaceRequest.Emit(client, &surface, &background);
  m_window_dc = GetDC(m_window);
  if (m_window_dc == nullptr) return;
  m_image = CopyMiddleTile(m_window_dc, client, surface);
  // Without an image no thread is started, and the DC is given back here at once.
  if (!m_image) {
    ReleaseDC(m_window, m_window_dc);
    m_window_dc = nullptr;
    return;
  }
  m_record = ZoomRecord{m_window_dc, m_image, target, background, 0};
  // The thread gets the member record, which outlives this call. If no thread can be created,
  // m_thread stays null; Finish then counts no animation but still frees the image and the DC.
  m_thread = CreateThread(nullptr, 0, &ZoomThread, &m_record, 0, nullptr);
}

void ZoomAnimator::Finish() {
  // Remembered before the join, which sets the handle to null.
  const bool ran = m_thread != nullptr;
  JoinThread(m_thread);
  if (ran) {
    m_last_frames = m_record.frames;
    ++m_animations;
  }
  // The record and m_image both refer to the bitmap, so both are let go to free it. This comes
  // after the join, when the worker no longer draws from it.
  m_record.image.Reset();
  m_image.Reset();
  if (m_window_dc != nullptr) ReleaseDC(m_window, m_window_dc);
  m_window_dc = nullptr;
  m_record.window_dc = nullptr;
}

// ---- ShiftAnimator ----

ShiftAnimator::ShiftAnimator(HWND window, MapViewport* viewport) : m_window(window) { SetViewport(viewport); }

ShiftAnimator::~ShiftAnimator() {
  Finish();
  // The viewport is used here, so one that is still set must outlive the animator or be replaced
  // through SetViewport first.
  if (m_viewport != nullptr) {
    m_viewport->ScrollRequest.DisconnectReceiver(this);
    m_viewport->Scrolled.DisconnectReceiver(this);
  }
}

void ShiftAnimator::SetViewport(MapViewport* viewport) {
  // Returning for the same viewport keeps the two signals from being connected twice.
  if (viewport == m_viewport) return;
  if (m_viewport != nullptr) {
    m_viewport->ScrollRequest.DisconnectReceiver(this);
    m_viewport->Scrolled.DisconnectReceiver(this);
  }
  m_viewport = viewport;
  if (m_viewport != nullptr) {
    // From here on the viewport drives the animator: a scroll request starts a shift, and the
    // finished scroll ends it.
    m_viewport->ScrollRequest.Connect(this, &ShiftAnimator::Start);
    m_viewport->Scrolled.Connect(this, &ShiftAnimator::Finish);
  }
}

void ShiftAnimator::Start(int32_t dx_percent, int32_t dy_percent) {
  Finish();
  const RECT client = ClientOf(m_window);
  if (client.right <= 0 || client.bottom <= 0) return;
  HDC surface = nullptr;
  COLORREF background = 0;
  surfaceRequest.Emit(client, &surface, &background);
  m_window_dc = GetDC(m_window);
  if (m_window_dc == nullptr) return;
  MemoryBitmapPtr image = CopyMiddleTile(m_window_dc, client, surface);
  if (!image) {
    ReleaseDC(m_window, m_window_dc);
    m_window_dc = nullptr;
    return;
  }
  // The share is taken from the window size and cut toward zero: 25 percent of 240 gives 60
  // pixels, -10 percent of 320 gives -32.
  const int32_t dx = static_cast<int32_t>((int64_t{dx_percent} * client.right) / 100);
  const int32_t dy = static_cast<int32_t>((int64_t{dy_percent} * client.bottom) / 100);
  m_record = ShiftRecord{m_window_dc, image, dx, dy, background, 0};
  m_thread = CreateThread(nullptr, 0, &ShiftThread, &m_record, 0, nullptr);
}

// Also called at the top of Start and when no shift ran; the count and the frame number then stay
// as they were.
void ShiftAnimator::Finish() {
  const bool ran = m_thread != nullptr;
  JoinThread(m_thread);
  if (ran) {
    m_last_frames = m_record.frames;
    ++m_shifts;
  }
  m_record.image.Reset();
  if (m_window_dc != nullptr) ReleaseDC(m_window, m_window_dc);
  m_window_dc = nullptr;
  m_record.window_dc = nullptr;
}

// ---- MapMotionSurface ----

MapMotionSurface::MapMotionSurface(HWND window, MapViewport* viewport, HCURSOR cursor, bool repaint_after_pan)
    : m_window(window), m_viewport(viewport), m_repaint_after_pan(repaint_after_pan) {
  // Made before the helpers are connected, so m_client already holds the window's size when the
  // first request arrives.
  MakeSurface();
  m_pan = std::make_unique<PanTracker>(window, viewport, cursor, repaint_after_pan);
  m_zoom = std::make_unique<ZoomAnimator>(window, viewport);
  m_shift = std::make_unique<ShiftAnimator>(window, viewport);
  m_pan_request.Connect(m_pan.get(), &PanTracker::Track);
  m_zoom_start.Connect(m_zoom.get(), &ZoomAnimator::Start);
  m_zoom_end.Connect(m_zoom.get(), &ZoomAnimator::Finish);
  m_view_rectangle.Connect(m_zoom.get(), &ZoomAnimator::SetTarget);
  // All three helpers ask the same method, so they share one surface, and each request refreshes
  // it for the one asking.
  m_pan->surfaceRequest.Connect(this, &MapMotionSurface::PrepareSurface);
  m_zoom->surfaceRequest.Connect(this, &MapMotionSurface::PrepareSurface);
  m_shift->surfaceRequest.Connect(this, &MapMotionSurface::PrepareSurface);
}

MapMotionSurface::~MapMotionSurface() {
  // The workers draw on the window: they end before the window or the surface can go.
  m_zoom->Finish();
  m_shift->Finish();
}

void MapMotionSurface::BeginPan(POINT press) { m_pan_request.Emit(press); }
void MapMotionSurface::StartZoom() { m_zoom_start.Emit(); }
void MapMotionSurface::FinishZoom() {
  // The count is taken before the signal. If it differs afterwards, an animation really ended in
  // this call; otherwise there is nothing to paint over.
  const int32_t animations = m_zoom->Animations();
  m_zoom_end.Emit();
  // The paint copies its image to the window before it ends the animation, so a late frame of the worker could
  // cover the new view: the rendered image goes to the window once more.
  if (m_zoom->Animations() != animations && m_zoom->LastFrames() > 0) ShowRenderedImage();
}

void MapMotionSurface::ShowRenderedImage() {
  const OffscreenBitmap* image =
      m_image_source && m_image_source->cache.bitmap ? m_image_source->cache.bitmap.Get() : nullptr;
  // Until an image has been rendered the window is left as it is.
  if (image == nullptr || image->dc == nullptr) return;
  const RECT client = ClientOf(m_window);
  HDC dc = GetDC(m_window);
  if (dc == nullptr) return;
  BitBlt(dc, 0, 0, client.right, client.bottom, image->dc, 0, 0, SRCCOPY);
  ReleaseDC(m_window, dc);
}
void MapMotionSurface::SetViewRectangle(const IntRect& world) { m_view_rectangle.Emit(world); }

void MapMotionSurface::SetImageSource(PaintOptionsPtr layer) {
  m_image_source = std::move(layer);
  // The colour is taken from the new source before the fill, which uses m_background. The old
  // image in the middle tile is painted over as well.
  m_background = SourceBackground();
  FillSurface();
}

void MapMotionSurface::SetViewport(MapViewport* viewport) {
  // A running animation reads the old view's geometry no more, but ends before the viewport changes hands.
  m_zoom->Finish();
  m_shift->Finish();
  m_viewport = viewport;
  m_pan->SetViewport(viewport);
  m_zoom->SetViewport(viewport);
  m_shift->SetViewport(viewport);
}

COLORREF MapMotionSurface::SourceBackground() const {
  // Without an image source the last known colour stays in force, white at first.
  return m_image_source ? m_image_source->cache.background : m_background;
}

void MapMotionSurface::MakeSurface() {
  // The size is stored along with the surface; PrepareSurface compares against it to decide
  // whether a new one is needed. A 240 x 320 window gets a 720 x 960 bitmap.
  m_client = ClientOf(m_window);
  // Compatible with the window's DC, the constructor's and a re-made surface's alike.
  HDC window_dc = GetDC(m_window);
  m_surface = MemoryBitmapPtr(new (std::nothrow) MemoryBitmap(
      window_dc, RECT{0, 0, 3 * m_client.right, 3 * m_client.bottom}));
  if (window_dc != nullptr) ReleaseDC(m_window, window_dc);
  // An unusable bitmap is dropped here, so elsewhere a non-null m_surface is enough to draw on it.
  if (m_surface && !m_surface->IsValid()) m_surface.Reset();
  ++m_surfaces_made;
}

void MapMotionSurface::FillSurface() {
  if (!m_surface) return;
  // Reaches slightly past the bitmap, 723 x 963 for a 720 x 960 one, so the last row and column
  // are covered too.
  FillSolid(m_surface->dc, m_background, 0, 0, (m_client.right + 1) * 3, (m_client.bottom + 1) * 3);
}

void MapMotionSurface::PrepareSurface(RECT client, HDC* dc, COLORREF* colour) {
  // With the size unchanged, a refill is needed only for a new background colour. The eight outer
  // tiles otherwise keep their fill, as only the middle tile is written below.
  if (EqualRect(&client, &m_client)) {
    const COLORREF source = SourceBackground();
    if (source != m_background) {
      m_background = source;
      FillSurface();
    }
  } else {
    MakeSurface();
    m_background = SourceBackground();
    FillSurface();
  }
  const int32_t w = m_client.right;
  const int32_t h = m_client.bottom;
  const OffscreenBitmap* image =
      m_image_source && m_image_source->cache.bitmap ? m_image_source->cache.bitmap.Get() : nullptr;
  if (m_surface && image != nullptr && image->dc != nullptr) {
    // Copied on every request, since a new image may have been rendered since the last one.
    // Without an image the middle tile keeps its present content.
    BitBlt(m_surface->dc, w, h, w, h, image->dc, 0, 0, SRCCOPY);
  }
  // Either output may be null if the caller does not want it.
  if (dc != nullptr) *dc = m_surface ? m_surface->dc : nullptr;
  if (colour != nullptr) *colour = m_background;
}

void RegisterMotionSurfaceFactory() { SetMotionSurfaceFactory(&MakeMapMotionSurface); }
