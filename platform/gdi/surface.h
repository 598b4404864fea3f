// The seam between GDI and the windowing half: a Surface is a 32-bit pixel buffer that window DCs draw into with
// a device origin and a device clip region set by the windowing code (child windows, update regions of
// BeginPaint), plus the screen's configured metrics. platform/user and the hosts rely on it.
//
// Pixels are 0x00RRGGBB in native 32-bit words (bytes B, G, R, X in memory, the layout of a 32-bpp DIB). Every
// GDI call drawing into a surface holds the surface's `lock` for the duration of the call, so a host composing a
// screenshot, or another thread drawing, takes the same lock. GDI takes its own object lock first and the
// surface lock second, so code holding a surface lock must not call GDI.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region.h"

namespace platform {

class Surface {
 public:
  Surface(int width, int height, uint32_t fill = 0xFFFFFF);
  // Resizes, keeping the overlapping pixels and filling new ones with `fill`. Take `lock` when others may draw.
  void Resize(int width, int height, uint32_t fill = 0xFFFFFF);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  uint32_t* Pixels() { return m_pixels.data(); }
  const uint32_t* Pixels() const { return m_pixels.data(); }
  // Row stride in pixels (equal to the width).
  int Stride() const { return m_width; }
  std::mutex lock;

 private:
  int m_width;
  int m_height;
  std::vector<uint32_t> m_pixels;
};

// A DC drawing into `surface`. Logical (0, 0) maps to `origin` in surface pixels (a child window's client origin).
// `device_clip` (surface coordinates, copied; NULL = the whole surface) limits every drawing call on top of the
// DC's own clip region. GetClipBox, RectVisible and PtVisible see it (GetClipBox reports the intersection in
// logical coordinates, so a paint DC whose device clip is the update region has the update region's box as its
// clip box); GetClipRgn reports only the DC's own clip region (0 when SelectClipRgn set none), as on the
// desktop. Released with DeleteDC (or ReleaseDC/EndPaint in the windowing half).
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN device_clip);
// The same with the device clip given as a region value (the windowing half's paints: no handle made for it).
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const Region& device_clip);
// Moves an existing surface DC (the window moved) or replaces its device clip (NULL = whole surface).
BOOL SetSurfaceDCOrigin(HDC dc, POINT origin);
BOOL SetSurfaceDCClip(HDC dc, HRGN device_clip);
// Resets a surface DC's state (objects, colours, modes, clip, origins) to the defaults of a fresh DC: GetDC of a
// window without CS_OWNDC hands out a DC in its default state.
BOOL ResetSurfaceDC(HDC dc);
// A window DC released by its window and kept for a later paint (a control repainting a band for every chunk of a
// copy would otherwise make and delete a DC each time): it gives back its objects and its surface and answers no
// call until ReuseSurfaceDC takes it again; it does not count as a live object. FALSE for anything but a surface DC.
BOOL ParkSurfaceDC(HDC dc);
// Takes a parked DC for a new paint, as CreateSurfaceDC would make it, under its old handle. FALSE when `dc` is not
// a parked DC: the caller makes a new one.
BOOL ReuseSurfaceDC(HDC dc, std::shared_ptr<Surface> surface, POINT origin, const Region& device_clip);
// The surface a DC draws into (NULL for memory DCs).
std::shared_ptr<Surface> SurfaceOfDC(HDC dc);

// Region values behind HRGN handles, for the windowing code's own region arithmetic.
HRGN CreateRegionHandle(const Region& region);
// The pixel set of a region handle; false for a handle that is not a region.
bool RegionOfHandle(HRGN handle, Region& out);
bool SetRegionOfHandle(HRGN handle, const Region& region);

// The configured screen: settings screen.width, screen.height (default 240 x 320), screen.bpp (default 16;
// drawing always happens in 32-bit, the value is what GetDeviceCaps reports) and screen.dpi (default 96).
struct ScreenMetrics {
  int width;
  int height;
  int bits_per_pixel;
  int dpi;
};
ScreenMetrics CurrentScreenMetrics();
// Single fields of it, for callers that ask per drawing call and need no other.
int ScreenBitsPerPixel();
int ScreenDpi();

}  // namespace platform
