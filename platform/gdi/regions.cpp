// Region handles and DC clipping.
#include "platform/gdi/regions.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/rasterize.h"
#include "platform/kernel/errors.h"

using namespace platform::gdi;
using platform::Region;

namespace {

// Moves the pixel set into a new object and registers it in the handle table; the creation calls
// below that succeed end here.
HRGN NewRegion(Region region) {
  auto r = std::make_shared<RegionObject>();
  r->region = std::move(region);
  return static_cast<HRGN>(AddObject(std::move(r)));
}

// Shared by the elliptic and round-rectangle calls. A negative radius means half the box's extent,
// which turns the rounded box into a full ellipse: for (0, 0, 10, 6) with radii -1, rx becomes 5
// and ry 3 around the centre (5, 3).
Region BoxRegion(int left, int top, int right, int bottom, double rx, double ry) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  double hx = (right - left) / 2.0, hy = (bottom - top) / 2.0;
  if (rx < 0) rx = hx;
  if (ry < 0) ry = hy;
  // Dividing by 2.0 keeps half-pixel centres, so a box from 0 to 5 is centred on 2.5 and not on 2.
  return RoundBox((left + right) / 2.0, (top + bottom) / 2.0, hx, hy, rx, ry, true);
}

// Logical rectangle -> device region of the DC.
Region DeviceRect(const Dc& d, int left, int top, int right, int bottom) {
  // Device = logical - window origin + viewport origin: with a viewport origin of 10 and a window
  // origin of 3, logical x 5 lands on device x 12.
  int dx = d.state.viewport_org.x - d.state.window_org.x;
  int dy = d.state.viewport_org.y - d.state.window_org.y;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return Region::FromRect(left + dx, top + dy, right + dx, bottom + dy);
}

// The clip region, or the whole visible area when the DC has none (what a combining clip call starts from).
Region CurrentClipOrAll(Dc& d) {
  if (d.state.clip) return *d.state.clip;
  // A quarter of the int range each way stands for "everywhere" and leaves room to offset the
  // edges without overflow.
  return Region::FromRect(-0x40000000, -0x40000000, 0x40000000, 0x40000000);
}

// The kind describes what can really be drawn, not the clip region alone: a plain rectangle lying
// wholly outside the drawing surface gives NULLREGION.
int ResultKind(Dc& d) { return VisibleDeviceRegion(d).Kind(); }

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return NewRegion(Region::FromRect(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return NewRegion(BoxRegion(left, top, right, bottom, -1, -1));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int corner_width, int corner_height) {
  // The corner sizes are full ellipse diameters, so 8 gives a radius of 4. The absolute value
  // matters because BoxRegion reads a negative radius as a request for an ellipse.
  return NewRegion(BoxRegion(left, top, right, bottom, std::abs(corner_width) / 2.0, std::abs(corner_height) / 2.0));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
  if (!points || count < 3) return nullptr;
  std::vector<PointF> poly;
  for (int i = 0; i < count; ++i) poly.push_back(PointF{double(points[i].x), double(points[i].y)});
  // Any mode other than WINDING is filled as ALTERNATE.
  return NewRegion(FillPolygons({poly}, fill_mode == WINDING ? WINDING : ALTERNATE));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  // Held until return, because the pointers from FindRegion are used throughout the call.
  Lock lock(GdiMutex());
  RegionObject* d = FindRegion(dest);
  RegionObject* ra = FindRegion(a);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    d->region = ra->region;
  } else {
    // `b` is looked up only here, so RGN_COPY works with a NULL second source.
    RegionObject* rb = FindRegion(b);
    if (!rb) return ERROR;
    // Combine builds a separate result before the assignment, so `dest` can also be `a` or `b`.
    d->region = Region::Combine(ra->region, rb->region, mode);
  }
  return d->region.Kind();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Lock lock(GdiMutex());
  RegionObject* ra = FindRegion(a);
  RegionObject* rb = FindRegion(b);
  // Regions are kept in a normal form, so comparing bands and spans compares pixel sets, however
  // each region was built.
  return ra && rb && ra->region == rb->region;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  Lock lock(GdiMutex());
  RegionObject* r = FindRegion(region);
  if (!r) return ERROR;
  r->region.Offset(dx, dy);
  return r->region.Kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  Lock lock(GdiMutex());
  RegionObject* r = FindRegion(region);
  return r && r->region.Contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  Lock lock(GdiMutex());
  RegionObject* r = FindRegion(region);
  if (!r || !rect) return FALSE;
  // Right and bottom edges are exclusive: a rectangle starting at x 10 does not meet a region
  // whose last span ends at 10.
  return !r->region.Intersect(Region::FromRect(*rect)).IsEmpty();
}

int GetRgnBox(HRGN region, LPRECT rect) {
  Lock lock(GdiMutex());
  RegionObject* r = FindRegion(region);
  if (!r || !rect) return ERROR;
  *rect = r->region.Bounds();
  return r->region.Kind();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  Lock lock(GdiMutex());
  RegionObject* r = FindRegion(region);
  if (!r) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Replaces the pixels under the same handle. A DC that selected this region earlier keeps its
  // own copy and does not change.
  r->region = Region::FromRect(left, top, right, bottom);
  return TRUE;
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return ERROR;
  // NULL removes the clip region, which only makes sense for RGN_COPY; the other modes need a
  // second operand.
  if (!region) {
    if (mode != RGN_COPY) return ERROR;
    d->state.clip.reset();
    return ResultKind(*d);
  }
  RegionObject* r = FindRegion(region);
  if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    // Stored by value, so the caller may change or delete its region afterwards.
    d->state.clip = r->region;
  } else {
    // The current clip is the first operand, so RGN_DIFF takes `region` away from it. A DC without
    // a clip starts from everywhere.
    d->state.clip = Region::Combine(CurrentClipOrAll(*d), r->region, mode);
  }
  return ResultKind(*d);
}

int GetClipRgn(HDC dc, HRGN region) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  RegionObject* r = FindRegion(region);
  if (!d || !r) return -1;
  // `region` is left untouched when the DC has no clip region of its own.
  if (!d->state.clip) return 0;
  r->region = *d->state.clip;
  return 1;
}

int GetClipBox(HDC dc, LPRECT rect) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || !rect) return ERROR;
  Region visible = VisibleDeviceRegion(*d);
  RECT box = visible.Bounds();
  int dx = d->state.viewport_org.x - d->state.window_org.x;
  int dy = d->state.viewport_org.y - d->state.window_org.y;
  // Maps device back to logical: with dx 10, device 15..40 becomes 5..30. An empty box has to stay
  // all zero, so it is not shifted.
  if (!visible.IsEmpty()) {
    box.left -= dx;
    box.right -= dx;
    box.top -= dy;
    box.bottom -= dy;
  }
  *rect = box;
  return visible.Kind();
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return ERROR;
  d->state.clip = CurrentClipOrAll(*d).Intersect(DeviceRect(*d, left, top, right, bottom));
  return ResultKind(*d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return ERROR;
  // Operand order matters: the rectangle is removed from the clip. With no clip set, the result is
  // everywhere except the rectangle.
  d->state.clip = Region::Combine(CurrentClipOrAll(*d), DeviceRect(*d, left, top, right, bottom), RGN_DIFF);
  return ResultKind(*d);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return ERROR;
  // The offset is applied in device units, without the DC's origins. With no clip region there is
  // nothing to move.
  if (d->state.clip) d->state.clip->Offset(dx, dy);
  return ResultKind(*d);
}

BOOL RectVisible(HDC dc, const RECT* rect) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || !rect) return FALSE;
  // Asked for every piece a paint might draw: the DC's kept visible region answers, nothing is built.
  int left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The kept region is in target pixels, so a surface DC adds its origin on top of the logical
  // mapping: surface origin 100 and viewport origin 10 put logical 5 at 115.
  const POINT origin = d->memory ? POINT{0, 0} : d->surface_origin;
  const int dx = d->state.viewport_org.x - d->state.window_org.x + origin.x;
  const int dy = d->state.viewport_org.y - d->state.window_org.y + origin.y;
  return VisibleTargetRegion(*d).IntersectsRect(left + dx, top + dy, right + dx, bottom + dy) ? TRUE : FALSE;
}

BOOL PtVisible(HDC dc, int x, int y) {
  // With exclusive right and bottom edges this covers exactly one pixel: (5, 7) becomes [5, 6) x
  // [7, 8). RectVisible takes the lock.
  RECT r{x, y, x + 1, y + 1};
  return RectVisible(dc, &r);
}
