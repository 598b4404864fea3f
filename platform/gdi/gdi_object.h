// The GDI object table and the objects behind GDI handles (pens, brushes, bitmaps, fonts, regions, DCs), shared
// by every GDI source file. Callers of GDI functions never see this header.
//
// One process-wide recursive mutex (GdiMutex) guards the table and every object; each public function holds it
// for its whole duration, so raw object pointers obtained under it stay valid until it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {

enum class Kind { Pen, Brush, Bitmap, Font, Region, Dc, Palette };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int select_count = 0;  // DCs holding it selected; deletion fails while non-zero.
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;  // PS_SOLID..PS_INSIDEFRAME
  int width = 0;         // 0 and 1 are cosmetic one-pixel pens.
  COLORREF color = 0;
  DWORD ext_style = 0;   // cap/join/type bits of ExtCreatePen
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 1;
  int height = 1;
  bool mono = false;
  int bits_per_pixel = 32;          // reported depth
  std::vector<uint32_t> pixels;     // top-down 0x00RRGGBB; mono holds 0 and 0xFFFFFF
  HDC selected_in = nullptr;        // a bitmap is in at most one DC
  // DIB section: the caller's view of the bits in the DIB's own format.
  bool dib_section = false;
  std::vector<uint8_t> dib_info;    // BITMAPINFOHEADER + colour table or masks
  std::unique_ptr<uint8_t[]> dib_bits;
  size_t dib_bits_size = 0;
  // Brings `pixels` in step with the caller's writes to the DIB bits, and back.
  void LoadFromDib();
  void StoreToDib();
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  HBITMAP pattern_source = nullptr;  // reported by GetObject only
  // Pattern pixels (BS_PATTERN and BS_HATCHED): for a monochrome pattern 0 and 1 values, else 0x00RRGGBB.
  int pattern_width = 0;
  int pattern_height = 0;
  bool pattern_mono = false;
  std::vector<uint32_t> pattern;
};

class RealizedFont;

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW log{};
  // What the font was last realised as, and at which resolution: strings drawn and measured with a selected font
  // find it without building the realisation cache's key.
  std::shared_ptr<RealizedFont> realized;
  int realized_dpi = 0;
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::Region) {}
  platform::Region region;
};

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;  // memory DCs
  COLORREF bk_color = 0xFFFFFF;
  COLORREF text_color = 0;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int poly_fill_mode = ALTERNATE;
  int stretch_mode = BLACKONWHITE;
  UINT text_align = TA_LEFT | TA_TOP;
  int char_extra = 0;
  POINT position{0, 0};
  POINT viewport_org{0, 0};
  POINT window_org{0, 0};
  POINT brush_org{0, 0};
  std::optional<platform::Region> clip;  // device coordinates
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  bool memory = true;
  bool parked = false;  // released by its window and kept for its next paint: no drawing call finds it
  std::shared_ptr<Surface> surface;   // window and screen DCs
  POINT surface_origin{0, 0};
  std::optional<platform::Region> device_clip;  // surface coordinates
  DcState state;
  std::vector<DcState> saved;
  // The visible region in target coordinates as the last drawing call made it, with what it was made of: the
  // drawing calls borrow it while those stay the same instead of building it anew.
  struct VisibleCache {
    bool valid = false;
    int width = 0;
    int height = 0;
    POINT origin{0, 0};
    std::optional<platform::Region> device_clip;
    std::optional<platform::Region> clip;
    platform::Region region;
  } visible;
};

std::recursive_mutex& GdiMutex();
using Lock = std::lock_guard<std::recursive_mutex>;

HGDIOBJ AddObject(std::shared_ptr<Object> object);
Object* Find(HGDIOBJ handle);
template <class T>
T* FindAs(HGDIOBJ handle, Kind kind) {
  Object* o = Find(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline Dc* FindDc(HDC dc) {
  Dc* d = FindAs<Dc>(dc, Kind::Dc);
  return d != nullptr && !d->parked ? d : nullptr;
}
inline Pen* FindPen(HGDIOBJ h) { return FindAs<Pen>(h, Kind::Pen); }
inline Brush* FindBrush(HGDIOBJ h) { return FindAs<Brush>(h, Kind::Brush); }
inline Bitmap* FindBitmap(HGDIOBJ h) { return FindAs<Bitmap>(h, Kind::Bitmap); }
inline Font* FindFont(HGDIOBJ h) { return FindAs<Font>(h, Kind::Font); }
inline RegionObject* FindRegion(HGDIOBJ h) { return FindAs<RegionObject>(h, Kind::Region); }
void RemoveObject(HGDIOBJ handle);

// The default objects of a fresh DC.
void InitDcState(DcState& state);
// Takes and drops selection references of a whole state (DC creation, deletion, RestoreDC).
void ReferenceState(const DcState& state, int delta);

// COLORREF 0x00BBGGRR <-> pixel 0x00RRGGBB.
inline uint32_t PixelOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorOf(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }
// The nearest of black and white, for colours drawn on a monochrome bitmap (by luminance).
uint32_t MonoPixelOf(COLORREF c);

// Where a DC's drawing lands: a pixel buffer with the clip already combined (target coordinates), the offset
// from logical to target coordinates, and the locks held while drawing.
struct Target {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool mono = false;
  int dx = 0;  // target x = logical x + dx
  int dy = 0;
  int device_dx = 0;  // target x = device x + device_dx
  int device_dy = 0;
  const platform::Region* clip = nullptr;  // borrowed from the DC for the call
  Bitmap* bitmap = nullptr;
  std::unique_lock<std::mutex> lock;
  Dc* dc = nullptr;
  // Set by callers that only read (GetPixel, blit sources): a DIB section's bits are then not rewritten.
  bool read_only = false;
  ~Target();  // stores a DIB section's pixels back
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
};
// False for an invalid DC. Locks the surface unless `lock_surface` is false (a second target on the same one).
bool AcquireTarget(HDC dc, Target& target, bool lock_surface = true);
// The visible region of a DC in device coordinates (clip region, device clip and the buffer's bounds).
platform::Region VisibleDeviceRegion(Dc& dc);
// The same moved into target coordinates (by a surface DC's origin), kept in the DC while nothing it depends on
// changes.
const platform::Region& VisibleTargetRegion(Dc& dc);

// Clamps to the 16-bit coordinate space of the drawing calls.
inline int Clamp16(long long v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int>(v); }

}  // namespace platform::gdi
