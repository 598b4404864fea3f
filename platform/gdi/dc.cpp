// Device contexts: memory and surface DCs, their state, coordinate mapping, device capabilities, the drawing
// target every drawing call resolves a DC to, and MulDiv.
#include "platform/gdi/dc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/regions.h"
#include "platform/gdi/surface.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/settings.h"

namespace platform {
namespace {

// Keeps device contexts and resolves them to something drawable. A memory DC draws into its
// selected bitmap, a surface DC into a shared Surface shifted by an origin; AcquireTarget turns
// either into pixels, a clip and an offset. State calls go through WithDc, which holds the GDI
// lock while it finds and uses the Dc, whereas AcquireTarget leaves that lock to its caller. The
// live state and each saved state count their own references on selected objects, so code that
// copies or discards a state must keep ReferenceState balanced.
int IntSetting(const char* key, int fallback, int low, int high) {
  std::optional<std::string> value = Setting(key);
  if (!value) return fallback;
  char* end = nullptr;
  long v = std::strtol(value->c_str(), &end, 10);
  // No digits, or a value out of range, gives the fallback instead of the nearest limit. Text
  // after the number is ignored: "96x" reads as 96, "x96" falls back. On overflow strtol returns
  // an extreme value, which the range test catches.
  if (end == value->c_str() || v < low || v > high) return fallback;
  return static_cast<int>(v);
}

}  // namespace

// m_pixels is sized from m_width and m_height, so these two must stay declared before it in the
// class. Negative sizes become 0.
Surface::Surface(int width, int height, uint32_t fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), fill) {}

// Keeps the top-left part both sizes share and fills the rest: from 4 x 4 to 6 x 2, rows 0 and 1
// keep their four pixels and gain two of `fill`. The buffer is swapped for a new one, so pixel
// pointers taken earlier go stale; the surface lock is not taken here.
void Surface::Resize(int width, int height, uint32_t fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  for (int y = 0; y < std::min(height, m_height); ++y) {
    // Source rows step by the old width and target rows by the new one, so the members may change
    // only after the loop.
    std::copy_n(m_pixels.begin() + static_cast<ptrdiff_t>(y) * m_width, std::min(width, m_width),
                pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  m_pixels.swap(pixels);
  m_width = width;
  m_height = height;
}

ScreenMetrics CurrentScreenMetrics() {
  ScreenMetrics m;
  m.width = IntSetting("screen.width", 240, 1, 16384);
  m.height = IntSetting("screen.height", 320, 1, 16384);
  m.bits_per_pixel = ScreenBitsPerPixel();
  m.dpi = ScreenDpi();
  return m;
}

int ScreenBitsPerPixel() { return IntSetting("screen.bpp", 16, 1, 32); }
int ScreenDpi() {
  // Asked for every string drawn or measured: read again only after the settings changed. One word holds the
  // generation (plus one, so that 0 holds none) and the value, so a reader never pairs one generation's value with
  // another's.
  static std::atomic<uint64_t> cached{0};
  // The tag lies between 1 and 0x80000000, so it fits the upper half of the word and never matches
  // the initial 0. Generation 0 with 96 dpi is stored as 0x0000000100000060. It is read before the
  // setting, so a change in between leaves the value under the older tag and the next call reads
  // again.
  const uint64_t generation = (SettingsGeneration() & 0x7FFFFFFFu) + 1u;
  // Relaxed order is enough because tag and value travel in one word and no other data depends on
  // it. Threads that race here merely read the setting twice.
  const uint64_t seen = cached.load(std::memory_order_relaxed);
  if (seen >> 32 == generation) return static_cast<int>(seen & 0xFFFFFFFFu);
  const int dpi = IntSetting("screen.dpi", 96, 1, 2400);
  cached.store(generation << 32 | static_cast<uint32_t>(dpi), std::memory_order_relaxed);
  return dpi;
}

namespace {

// A surface DC's state as a fresh DC has it, its objects counted as selected; the GDI lock is held.
void FreshSurfaceState(gdi::Dc& d) {
  gdi::InitDcState(d.state);
  // A surface DC has no selected bitmap. The field is cleared before the count below, so no
  // reference is taken for one.
  d.state.bitmap = nullptr;
  gdi::ReferenceState(d.state, 1);
}

// Gives back the objects a DC holds selected, in its state and its saved states; the GDI lock is held.
void DropSelections(gdi::Dc& d) {
  gdi::ReferenceState(d.state, -1);
  // SaveDC took a separate reference for each level, so each saved state gives back its own.
  for (const gdi::DcState& s : d.saved) gdi::ReferenceState(s, -1);
  d.saved.clear();
}

// The body of both CreateSurfaceDC forms; the GDI lock is held.
HDC AddSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const Region* device_clip) {
  using namespace gdi;
  auto dc = std::make_shared<Dc>();
  dc->memory = false;
  dc->surface = std::move(surface);
  dc->surface_origin = origin;
  // The clip is copied, so later changes to the caller's region do not reach the DC. Without one,
  // the whole surface is open to drawing.
  if (device_clip) dc->device_clip = *device_clip;
  FreshSurfaceState(*dc);
  return static_cast<HDC>(AddObject(dc));
}

}  // namespace

// A null clip handle means no clip, but a handle that names no region yields no DC at all. The
// region is read under the same lock that found it.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN device_clip) {
  if (!surface) return nullptr;
  gdi::Lock lock(gdi::GdiMutex());
  if (!device_clip) return AddSurfaceDC(std::move(surface), origin, nullptr);
  gdi::RegionObject* r = gdi::FindRegion(device_clip);
  return r ? AddSurfaceDC(std::move(surface), origin, &r->region) : nullptr;
}

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const Region& device_clip) {
  if (!surface) return nullptr;
  gdi::Lock lock(gdi::GdiMutex());
  return AddSurfaceDC(std::move(surface), origin, &device_clip);
}

// The cached visible region needs no reset here: VisibleTargetRegion compares the origin and
// rebuilds on a difference.
BOOL SetSurfaceDCOrigin(HDC dc, POINT origin) {
  using namespace gdi;
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || d->memory) return FALSE;
  d->surface_origin = origin;
  return TRUE;
}

// Null removes the clip; an invalid handle fails and leaves the present clip in force.
BOOL SetSurfaceDCClip(HDC dc, HRGN device_clip) {
  using namespace gdi;
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || d->memory) return FALSE;
  if (!device_clip) {
    d->device_clip.reset();
    return TRUE;
  }
  RegionObject* r = FindRegion(device_clip);
  if (!r) return FALSE;
  d->device_clip = r->region;
  return TRUE;
}

namespace {

// Runs `change` on a surface DC under the GDI lock, its selections given back first; FALSE for anything else.
template <class Change>
BOOL ChangeSurfaceDC(HDC dc, Change change) {
  gdi::Lock lock(gdi::GdiMutex());
  gdi::Dc* d = gdi::FindDc(dc);
  if (!d || d->memory) return FALSE;
  // This has to come first, because `change` overwrites the state and the handles to be released
  // would be lost with it.
  DropSelections(*d);
  change(*d);
  return TRUE;
}

}  // namespace

// Selections, attributes and saved levels go back to the start; the surface, its origin and the
// device clip stay.
BOOL ResetSurfaceDC(HDC dc) { return ChangeSurfaceDC(dc, FreshSurfaceState); }

// Keeps the handle alive without a surface or selections, ready for ReuseSurfaceDC. Until then
// nothing may ask for its visible region, which dereferences the surface.
BOOL ParkSurfaceDC(HDC dc) {
  return ChangeSurfaceDC(dc, [](gdi::Dc& d) {
    // The references were already given back by DropSelections, so the state can simply be
    // overwritten with an empty one.
    d.state = gdi::DcState{};
    d.surface.reset();
    d.device_clip.reset();
    d.visible = gdi::Dc::VisibleCache{};
    d.parked = true;
  });
}

BOOL ReuseSurfaceDC(HDC dc, std::shared_ptr<Surface> surface, POINT origin, const Region& device_clip) {
  using namespace gdi;
  if (!surface) return FALSE;
  Lock lock(GdiMutex());
  Dc* d = FindAs<Dc>(dc, Kind::Dc);
  // A DC in use is refused; FreshSurfaceState would overwrite its state without giving back the
  // selections.
  if (!d || !d->parked) return FALSE;
  d->parked = false;
  d->surface = std::move(surface);
  d->surface_origin = origin;
  d->device_clip = device_clip;
  // Takes new references in place of those dropped when the DC was parked.
  FreshSurfaceState(*d);
  return TRUE;
}

// The returned pointer shares ownership, so the surface outlives the lock and even the DC. Memory
// DCs yield null.
std::shared_ptr<Surface> SurfaceOfDC(HDC dc) {
  using namespace gdi;
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  return d ? d->surface : nullptr;
}

HRGN CreateRegionHandle(const Region& region) {
  auto r = std::make_shared<gdi::RegionObject>();
  r->region = region;
  return static_cast<HRGN>(gdi::AddObject(std::move(r)));
}

// `out` receives a copy and is left alone when the handle is not a region.
bool RegionOfHandle(HRGN handle, Region& out) {
  gdi::Lock lock(gdi::GdiMutex());
  gdi::RegionObject* r = gdi::FindRegion(handle);
  if (!r) return false;
  out = r->region;
  return true;
}

bool SetRegionOfHandle(HRGN handle, const Region& region) {
  gdi::Lock lock(gdi::GdiMutex());
  gdi::RegionObject* r = gdi::FindRegion(handle);
  if (!r) return false;
  r->region = region;
  return true;
}

namespace gdi {

Target::~Target() {
  // The counterpart of LoadFromDib in AcquireTarget: what was drawn is written back to the bits
  // the caller of CreateDIBSection sees. The bitmap must therefore still exist when the Target
  // ends.
  if (bitmap && bitmap->dib_section && !read_only) bitmap->StoreToDib();
}

// The result is in device coordinates, where (0, 0) is the surface origin. A 240 x 320 surface
// with origin (10, 20) spans -10..230 by -20..300. The device clip is in surface coordinates and
// so applies before the shift, the DC's own clip after it. A memory DC without a bitmap sees
// nothing.
Region VisibleDeviceRegion(Dc& dc) {
  Region visible;
  if (dc.memory) {
    Bitmap* bitmap = FindBitmap(dc.state.bitmap);
    if (bitmap) visible = Region::FromRect(0, 0, bitmap->width, bitmap->height);
  } else {
    visible = Region::FromRect(0, 0, dc.surface->Width(), dc.surface->Height());
    if (dc.device_clip) visible = visible.Intersect(*dc.device_clip);
    visible.Offset(-dc.surface_origin.x, -dc.surface_origin.y);
  }
  if (dc.state.clip) visible = visible.Intersect(*dc.state.clip);
  return visible;
}

// The visible region in target coordinates: the visible device region, moved by the surface origin on a
// surface. Kept in the DC while the buffer's size, the origin and the clips stay as they are.
const Region& VisibleTargetRegion(Dc& dc) {
  int width = 0, height = 0;
  POINT origin{0, 0};
  if (dc.memory) {
    if (Bitmap* bitmap = FindBitmap(dc.state.bitmap)) {
      width = bitmap->width;
      height = bitmap->height;
    }
  } else {
    width = dc.surface->Width();
    height = dc.surface->Height();
    origin = dc.surface_origin;
  }
  Dc::VisibleCache& cache = dc.visible;
  // The key is the size and not the bitmap itself, so selecting another bitmap of equal size still
  // hits the cache. The clips are compared by value, which catches changes made anywhere without a
  // notice to the cache.
  if (cache.valid && cache.width == width && cache.height == height && cache.origin.x == origin.x &&
      cache.origin.y == origin.y && cache.device_clip == dc.device_clip && cache.clip == dc.state.clip) {
    return cache.region;
  }
  cache.region = VisibleDeviceRegion(dc);
  // Undoes the shift VisibleDeviceRegion applied; for a memory DC the origin is (0, 0) and nothing
  // moves.
  cache.region.Offset(origin.x, origin.y);
  cache.width = width;
  cache.height = height;
  cache.origin = origin;
  cache.device_clip = dc.device_clip;
  cache.clip = dc.state.clip;
  cache.valid = true;
  return cache.region;
}

// The caller must hold the GDI lock for as long as it uses the Target, which points into the Dc
// and its cached clip. On false some fields may already be set and must not be used.
bool AcquireTarget(HDC handle, Target& t, bool lock_surface) {
  Dc* dc = FindDc(handle);
  if (!dc) return false;
  t.dc = dc;
  t.clip = &VisibleTargetRegion(*dc);
  POINT to_device{dc->state.viewport_org.x - dc->state.window_org.x,
                  dc->state.viewport_org.y - dc->state.window_org.y};
  if (dc->memory) {
    Bitmap* bitmap = FindBitmap(dc->state.bitmap);
    if (!bitmap) return false;
    // Fetches what the caller wrote directly into a section's bits, and has to happen before the
    // pixel pointer is taken.
    bitmap->LoadFromDib();
    t.pixels = bitmap->pixels.data();
    t.width = bitmap->width;
    t.height = bitmap->height;
    t.stride = bitmap->width;
    t.mono = bitmap->mono;
    // Set for sections alone, so that ~Target writes back only where there are DIB bits to update.
    t.bitmap = bitmap->dib_section ? bitmap : nullptr;
    t.device_dx = 0;
    t.device_dy = 0;
  } else {
    // std::mutex is not recursive: a caller that already holds this surface's lock must pass
    // false.
    if (lock_surface) t.lock = std::unique_lock<std::mutex>(dc->surface->lock);
    t.pixels = dc->surface->Pixels();
    t.width = dc->surface->Width();
    t.height = dc->surface->Height();
    t.stride = dc->surface->Stride();
    t.device_dx = dc->surface_origin.x;
    t.device_dy = dc->surface_origin.y;
  }
  // The sum takes logical coordinates straight to the buffer. With window origin 5, viewport
  // origin 20 and surface origin 100, dx is 115, and logical x 5 lands in column 120.
  t.dx = to_device.x + t.device_dx;
  t.dy = to_device.y + t.device_dy;
  return true;
}

}  // namespace gdi
}  // namespace platform

using namespace platform::gdi;

namespace {

// `fn` runs with the GDI lock held, so the Dc reference is good only inside it.
// ERROR_INVALID_HANDLE is set just for an unknown DC; a failure that `fn` returns sets no error.
template <class T, class Fn>
T WithDc(HDC dc, T failure, Fn&& fn) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  return fn(*d);
}

template <class T>
T Exchange(T& field, T value) {
  T old = field;
  field = value;
  return old;
}

// The member pointer picks which origin of the state to move. `previous` is filled before the
// change and may be null.
BOOL MoveOrigin(HDC dc, POINT DcState::*field, int x, int y, bool relative, LPPOINT previous) {
  return WithDc(dc, FALSE, [&](Dc& d) {
    POINT& p = d.state.*field;
    if (previous) *previous = p;
    p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
  });
}

}  // namespace

// The reference DC is checked but nothing is taken from it; null is accepted. The new DC starts
// with the defaults of InitDcState, with their objects counted as selected.
HDC CreateCompatibleDC(HDC reference) {
  Lock lock(GdiMutex());
  if (reference && !FindDc(reference)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto dc = std::make_shared<Dc>();
  InitDcState(dc->state);
  ReferenceState(dc->state, 1);
  return static_cast<HDC>(AddObject(dc));
}

BOOL DeleteDC(HDC dc) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Otherwise the bitmap would go on naming a DC that no longer exists. This and DropSelections
  // need the Dc, so removal comes last.
  if (Bitmap* bitmap = FindBitmap(d->state.bitmap)) bitmap->selected_in = nullptr;
  platform::DropSelections(*d);
  RemoveObject(dc);
  return TRUE;
}

// The pushed copy holds the same objects as the live state, so one more reference is taken for it.
// The result is the 1-based level that RestoreDC accepts.
int SaveDC(HDC dc) {
  return WithDc(dc, 0, [](Dc& d) {
    d.saved.push_back(d.state);
    ReferenceState(d.state, 1);
    return static_cast<int>(d.saved.size());
  });
}

BOOL RestoreDC(HDC dc, int saved) {
  return WithDc(dc, FALSE, [&](Dc& d) {
    int count = static_cast<int>(d.saved.size());
    // Negative values count back from the newest level: with three saved, -1 means level 3 and -3
    // level 1, while 0 and -4 are refused.
    int level = saved < 0 ? count + saved + 1 : saved;
    if (level < 1 || level > count) return FALSE;
    // Levels above the requested one are discarded with their references. Restoring level 1 of 3
    // drops 3 and 2, then uses up 1 as well.
    while (static_cast<int>(d.saved.size()) > level) {
      ReferenceState(d.saved.back(), -1);
      d.saved.pop_back();
    }
    DcState state = d.saved.back();
    d.saved.pop_back();
    // The saved state's references move into the live state; the live state's are dropped.
    if (d.memory && state.bitmap != d.state.bitmap) {
      if (Bitmap* b = FindBitmap(d.state.bitmap)) b->selected_in = nullptr;
      // A stock bitmap is not tied to one DC, so it gets no selected_in.
      if (Bitmap* b = FindBitmap(state.bitmap); b && !b->stock) b->selected_in = dc;
    }
    ReferenceState(d.state, -1);
    d.state = std::move(state);
    return TRUE;
  });
}

// The top byte is cut off, so a stored colour can never equal CLR_INVALID, and a returned old
// colour cannot be mistaken for a failure.
COLORREF SetBkColor(HDC dc, COLORREF c) {
  return WithDc(dc, CLR_INVALID, [&](Dc& d) { return Exchange(d.state.bk_color, c & 0xFFFFFF); });
}
COLORREF GetBkColor(HDC dc) { return WithDc(dc, CLR_INVALID, [](Dc& d) { return d.state.bk_color; }); }
COLORREF SetTextColor(HDC dc, COLORREF c) {
  return WithDc(dc, CLR_INVALID, [&](Dc& d) { return Exchange(d.state.text_color, c & 0xFFFFFF); });
}
COLORREF GetTextColor(HDC dc) { return WithDc(dc, CLR_INVALID, [](Dc& d) { return d.state.text_color; }); }
// A mode out of range returns 0 before the DC is looked up. Both valid modes are nonzero, so 0
// clearly means failure.
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return WithDc(dc, 0, [&](Dc& d) { return Exchange(d.state.bk_mode, mode); });
}
int GetBkMode(HDC dc) { return WithDc(dc, 0, [](Dc& d) { return d.state.bk_mode; }); }
int SetROP2(HDC dc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return WithDc(dc, 0, [&](Dc& d) { return Exchange(d.state.rop2, mode); });
}
int GetROP2(HDC dc) { return WithDc(dc, 0, [](Dc& d) { return d.state.rop2; }); }
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return WithDc(dc, 0, [&](Dc& d) { return Exchange(d.state.poly_fill_mode, mode); });
}
int GetPolyFillMode(HDC dc) { return WithDc(dc, 0, [](Dc& d) { return d.state.poly_fill_mode; }); }
int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return WithDc(dc, 0, [&](Dc& d) { return Exchange(d.state.stretch_mode, mode); });
}
int GetStretchBltMode(HDC dc) { return WithDc(dc, 0, [](Dc& d) { return d.state.stretch_mode; }); }
// With MM_TEXT as the sole mode, one logical unit is one pixel and coordinate conversion is pure
// translation, with no scaling anywhere.
int SetMapMode(HDC dc, int mode) {
  if (mode != MM_TEXT) return 0;
  return WithDc(dc, 0, [](Dc&) { return MM_TEXT; });
}
int GetMapMode(HDC dc) { return WithDc(dc, 0, [](Dc&) { return MM_TEXT; }); }
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return MoveOrigin(dc, &DcState::brush_org, x, y, false, previous);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return MoveOrigin(dc, &DcState::viewport_org, x, y, false, previous);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  return MoveOrigin(dc, &DcState::viewport_org, dx, dy, true, previous);
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
  // The comma expression stores the origin and yields TRUE; a null pointer yields FALSE.
  return WithDc(dc, FALSE, [&](Dc& d) { return origin ? (*origin = d.state.viewport_org, TRUE) : FALSE; });
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return MoveOrigin(dc, &DcState::window_org, x, y, false, previous);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  return MoveOrigin(dc, &DcState::window_org, dx, dy, true, previous);
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin) {
  return WithDc(dc, FALSE, [&](Dc& d) { return origin ? (*origin = d.state.window_org, TRUE) : FALSE; });
}
BOOL GetCurrentPositionEx(HDC dc, LPPOINT position) {
  return WithDc(dc, FALSE, [&](Dc& d) { return position ? (*position = d.state.position, TRUE) : FALSE; });
}

// With viewport origin 10 and window origin 3, x 5 becomes 12. The surface origin is left out,
// since device coordinates are relative to it; AcquireTarget adds it separately. Null points pass
// when count is not positive.
BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
  return WithDc(dc, FALSE, [&](Dc& d) {
    if (!points && count > 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      points[i].x += d.state.viewport_org.x - d.state.window_org.x;
      points[i].y += d.state.viewport_org.y - d.state.window_org.y;
    }
    return TRUE;
  });
}

// The exact inverse of LPtoDP: with the same origins, 12 becomes 5 again.
BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
  return WithDc(dc, FALSE, [&](Dc& d) {
    if (!points && count > 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      points[i].x -= d.state.viewport_org.x - d.state.window_org.x;
      points[i].y -= d.state.viewport_org.y - d.state.window_org.y;
    }
    return TRUE;
  });
}

int GetDeviceCaps(HDC dc, int index) {
  return WithDc(dc, 0, [&](Dc& d) {
    // The settings are read per call (they may change), so the frequent queries read only the one they need.
    switch (index) {
      case PLANES: return 1;
      case BITSPIXEL: {
        Bitmap* bitmap = d.memory ? FindBitmap(d.state.bitmap) : nullptr;
        // Only monochrome is told apart: a memory DC with a colour bitmap reports the screen's
        // depth, even for a DIB section of another depth.
        return bitmap && bitmap->mono ? 1 : platform::ScreenBitsPerPixel();
      }
      case LOGPIXELSX:
      case LOGPIXELSY: return platform::ScreenDpi();
      default: break;
    }
    platform::ScreenMetrics screen = platform::CurrentScreenMetrics();
    int bpp = screen.bits_per_pixel;
    int width = screen.width;
    int height = screen.height;
    if (d.memory) {
      if (Bitmap* bitmap = FindBitmap(d.state.bitmap)) bpp = bitmap->mono ? 1 : screen.bits_per_pixel;
    }
    switch (index) {
      case DRIVERVERSION: return 0x4000;
      case TECHNOLOGY: return DT_RASDISPLAY;
      case HORZRES: return width;
      case VERTRES: return height;
      // Millimetres are pixels * 25.4 / dpi, with both factors scaled by ten to stay in integers.
      // 240 pixels at 96 dpi give 60960 / 960 = 63.5, rounded to 64.
      case HORZSIZE: return MulDiv(width, 254, screen.dpi * 10);
      case VERTSIZE: return MulDiv(height, 254, screen.dpi * 10);
      case BITSPIXEL: return bpp;
      case PLANES: return 1;
      // Up to 8 bits the count is a power of two, so 1 gives 2 and 8 gives 256; deeper formats
      // report -1.
      case NUMCOLORS: return bpp <= 8 ? (1 << bpp) : -1;
      case NUMBRUSHES:
      case NUMPENS: return -1;
      case NUMFONTS: return 0;
      case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
      case LOGPIXELSX:
      case LOGPIXELSY: return screen.dpi;
      case SIZEPALETTE: return 0;
      default: return 0;
    }
  });
}

// Rounds to the nearest integer, halves away from zero: MulDiv(-7, 1, 2) computes (7 + 1) / 2 = 4
// and returns -4. A zero divisor or a result outside 32 bits gives -1, which is also a possible
// true result.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long product = static_cast<long long>(a) * b;
  // The divisor is widened before llabs because the magnitude of INT32_MIN does not fit in an int.
  long long half = std::llabs(static_cast<long long>(c)) / 2;
  // The sign is kept apart so that the rounding works on magnitudes. A zero product with a
  // negative divisor counts as negative here, but its magnitude is 0 and so is the result.
  bool negative = (product < 0) != (c < 0);
  long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
  long long result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}
