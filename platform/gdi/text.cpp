// Fonts and text output: CreateFont*, TextOut, ExtTextOut, text extents and metrics, DrawText.
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/paint.h"
#include "platform/gdi/rasterize.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"

using namespace platform::gdi;
using platform::Region;
using platform::SpanClipper;

namespace {

std::u16string FromA(LPCSTR text, int length) {
  if (!text) return {};
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  return platform::Cp1252ToUtf16(std::string_view(text, n));
}

std::u16string FromW(LPCWSTR text, int length) {
  if (!text) return {};
  if (length < 0) return std::u16string(text);
  return std::u16string(text, static_cast<size_t>(length));
}

// Code points of a UTF-16 string; unpaired surrogates pass as they are.
std::vector<char32_t> CodePoints(const std::u16string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int DpiY() { return platform::ScreenDpi(); }

std::shared_ptr<RealizedFont> FontOf(Dc& dc) {
  const int dpi = DpiY();
  Font* f = FindFont(dc.state.font);
  if (!f) return Realize(LOGFONTW{}, dpi);
  if (!f->realized || f->realized_dpi != dpi) {
    f->realized = Realize(f->log, dpi);
    f->realized_dpi = dpi;
  }
  return f->realized;
}

// Advances of each character including the character extra space.
std::vector<int> Advances(Dc& dc, RealizedFont& font, const std::vector<char32_t>& chars) {
  std::vector<int> out;
  out.reserve(chars.size());
  for (char32_t c : chars) out.push_back(font.Advance(c) + dc.state.char_extra);
  return out;
}

// Each channel of `color` over `dest` by coverage c (0..255), rounded to nearest: (t c + d (255 - c) + 127) / 255.
// Red and blue share one multiplication in separate 16-bit lanes; each lane stays below 65536, where
// (v + 1 + (v >> 8)) >> 8 equals v / 255.
inline uint32_t Blend(uint32_t color, uint32_t dest, unsigned c) {
  const auto divide = [](uint32_t lanes) {
    return ((lanes + 0x00010001u + ((lanes >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  const uint32_t rb = (color & 0x00FF00FFu) * c + (dest & 0x00FF00FFu) * (255 - c) + 0x007F007Fu;
  const uint32_t g = ((color >> 8) & 0xFFu) * c + ((dest >> 8) & 0xFFu) * (255 - c) + 0x7Fu;
  return divide(rb) | (divide(g) << 8);
}

// A glyph's coverage c of `color` over `dest`: no coverage keeps the pixel, full coverage gives the colour itself.
inline uint32_t Cover(uint32_t color, uint32_t dest, unsigned c) {
  return c == 0 ? dest : c == 255 ? color : Blend(color, dest, c);
}

// The pixels of one text colour over one background colour for every coverage, each worked out once when first
// asked for: text mostly lies on a fill of one colour, and most pixels of a small glyph are partly covered. Used
// under the GDI lock only.
class BlendTable {
 public:
  // Makes the table the one for `color` over `background`, forgetting the pixels of another pair.
  void Use(uint32_t color, uint32_t background) {
    if (m_used && color == m_color && background == m_background) return;
    m_color = color;
    m_background = background;
    m_used = true;
    std::fill(std::begin(m_pixels), std::end(m_pixels), kUnknown);
  }
  uint32_t Background() const { return m_background; }
  // The table's colour over its background by coverage: kUnknown where not worked out yet.
  uint32_t* Pixels() { return m_pixels; }

  // A pixel not worked out yet (one that equals it is merely worked out again).
  static constexpr uint32_t kUnknown = 0xFF000000u;

 private:
  uint32_t m_color = 0;
  uint32_t m_background = 0;
  bool m_used = false;
  uint32_t m_pixels[256] = {};
};

BlendTable& TheBlendTable() {
  static BlendTable table;
  return table;
}

void BlendGlyph(Target& t, const Region& clip, const Glyph& g, int origin_x, int origin_y, uint32_t color,
                bool mono) {
  if (g.width == 0 || g.height == 0) return;
  // A glyph this far out lies on no surface, and its box would overflow int.
  constexpr int64_t kFar = int64_t{1} << 30;
  const int64_t far_x = int64_t{origin_x} + g.left;
  const int64_t far_y = int64_t{origin_y} - g.top;
  if (far_x < -kFar || far_x > kFar || far_y < -kFar || far_y > kFar) return;
  const int gx = static_cast<int>(far_x), gy = static_cast<int>(far_y);
  BlendTable& blends = TheBlendTable();
  bool first = true;
  Region::ForEachCommonRect(Region::FromRect(gx, gy, gx + g.width, gy + g.height), 0, 0, clip,
                            [&](int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
      const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - gy) * static_cast<size_t>(g.width);
      uint32_t* row = t.pixels + static_cast<ptrdiff_t>(y) * t.stride;
      if (mono) {
        for (int x = left; x < right; ++x) {
          if (cov[x - gx] >= 128) row[x] = color;
        }
        continue;
      }
      // The pixel at the glyph box's first visible corner is taken for the background the glyph lies on.
      if (first) {
        blends.Use(color, row[left]);
        first = false;
      }
      const uint32_t background = blends.Background();
      uint32_t* const table = blends.Pixels();
      const uint8_t* in = cov + (left - gx);
      for (uint32_t *out = row + left, *const end = row + right; out != end; ++out, ++in) {
        const unsigned c = *in;
        const uint32_t dest = *out;
        if (dest == background) {
          uint32_t pixel = table[c];
          if (pixel == BlendTable::kUnknown) pixel = table[c] = Cover(color, background, c);
          *out = pixel;
        } else if (c != 0) {
          *out = Cover(color, dest, c);
        }
      }
    }
  });
}

// Where a string's glyphs go: the baseline start and directions in target pixels, and each character's advance.
struct StringLayout {
  std::vector<int> adv;
  int width = 0;
  double ux = 1, uy = 0;  // along the text, screen axes
  double nx = 0, ny = 1;  // text "down"
  double bx = 0, by = 0;  // baseline start, target pixels

  double h_off = 0, v_off = 0;  // from the reference point to the baseline start, along and down the text

  // Puts the reference point at (x, y) logical.
  void Place(const Target& t, int x, int y) {
    bx = static_cast<double>(x) + t.dx + ux * h_off + nx * v_off;
    by = static_cast<double>(y) + t.dy + uy * h_off + ny * v_off;
  }
  // The pen position `pen` pixels along the baseline, rounded to the pixel a glyph is placed at.
  POINT GlyphOrigin(double pen) const {
    const double far = 1 << 30;
    const double px = std::clamp(bx + ux * pen, -far, far), py = std::clamp(by + uy * pen, -far, far);
    return POINT{static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))};
  }
};

StringLayout LayOut(const Target& t, RealizedFont& font, int x, int y, const std::vector<char32_t>& chars,
                    const INT* dx, UINT align) {
  StringLayout out;
  out.adv = Advances(*t.dc, font, chars);
  if (dx) {
    for (size_t i = 0; i < out.adv.size(); ++i) out.adv[i] = dx[i];
  }
  for (int a : out.adv) out.width += a;
  const double angle = font.Angle();
  out.ux = std::cos(angle);
  out.uy = -std::sin(angle);
  out.nx = std::sin(angle);
  out.ny = std::cos(angle);
  if ((align & TA_CENTER) == TA_CENTER) {
    out.h_off = -out.width / 2.0;
  } else if (align & TA_RIGHT) {
    out.h_off = -out.width;
  }
  out.v_off = font.Ascent();  // baseline below a TA_TOP reference point
  if ((align & TA_BASELINE) == TA_BASELINE) {
    out.v_off = 0;
  } else if (align & TA_BOTTOM) {
    out.v_off = -font.Descent();
  }
  out.Place(t, x, y);
  return out;
}

// Draws a string whose reference point is (x, y) logical, honouring alignment, background mode and
// `clip_rect` (logical, may be NULL). Returns the unrotated width.
int DrawString(Target& t, int x, int y, const std::vector<char32_t>& chars, const INT* dx, const RECT* clip_rect,
               bool fill_cells, UINT align, int underline_index = -1) {
  Dc& dc = *t.dc;
  std::shared_ptr<RealizedFont> font = FontOf(dc);
  const StringLayout layout = LayOut(t, *font, x, y, chars, dx, align);
  const std::vector<int>& adv = layout.adv;
  const int width = layout.width;
  const double ux = layout.ux, uy = layout.uy, nx = layout.nx, ny = layout.ny;
  const double bx = layout.bx, by = layout.by;
  // The target's clip is used as it is unless a clip rectangle narrows it.
  Region narrowed;
  if (clip_rect) {
    Region r = Region::FromRect(*clip_rect);
    r.Offset(t.dx, t.dy);
    narrowed = t.clip->Intersect(r);
  }
  const Region& clip = clip_rect ? narrowed : *t.clip;
  auto corner = [&](double along, double down) {
    return PointF{bx + ux * along + nx * down, by + uy * along + ny * down};
  };
  if (fill_cells && width > 0) {
    Region cells = FillPolygons({{corner(0, -font->Ascent()), corner(width, -font->Ascent()),
                                  corner(width, font->Descent()), corner(0, font->Descent())}},
                                ALTERNATE);
    PaintColorClipped(t, cells.Intersect(clip), TargetPixel(t, dc.state.bk_color), R2_COPYPEN);
  }
  uint32_t color = TargetPixel(t, dc.state.text_color);
  bool mono = t.mono;
  double pen = 0;
  const LOGFONTW& log = font->Log();
  for (size_t i = 0; i < chars.size(); ++i) {
    const Glyph& g = font->Render(chars[i], mono);
    const POINT at = layout.GlyphOrigin(pen);
    BlendGlyph(t, clip, g, at.x, at.y, color, mono || font->Monochrome());
    pen += adv[i];
  }
  auto line = [&](double from, double to, double down, double thickness) {
    Region r = FillPolygons({{corner(from, down), corner(to, down), corner(to, down + thickness),
                              corner(from, down + thickness)}},
                            ALTERNATE);
    PaintColorClipped(t, r.Intersect(clip), color, R2_COPYPEN);
  };
  if (log.lfUnderline) line(0, width, font->UnderlinePosition(), font->UnderlineThickness());
  if (log.lfStrikeOut) line(0, width, -font->Ascent() / 3.0, font->UnderlineThickness());
  if (underline_index >= 0 && static_cast<size_t>(underline_index) < chars.size()) {
    double from = 0;
    for (int i = 0; i < underline_index; ++i) from += adv[static_cast<size_t>(i)];
    line(from, from + adv[static_cast<size_t>(underline_index)], font->UnderlinePosition(),
         font->UnderlineThickness());
  }
  return width;
}

BOOL TextOutCommon(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text, const INT* dx) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((options & ETO_OPAQUE) && rect) {
    Region r = Region::FromRect(*rect);
    r.Offset(t.dx, t.dy);
    PaintColorClipped(t, r.Intersect(*t.clip), TargetPixel(t, t.dc->state.bk_color), R2_COPYPEN);
  }
  std::vector<char32_t> chars = CodePoints(text);
  // lpDx counts UTF-16 units; surrogate pairs take the first unit's value.
  std::vector<INT> per_char;
  if (dx) {
    for (size_t i = 0, k = 0; i < text.size(); ++i, ++k) {
      per_char.push_back(dx[i]);
      if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ++i;
    }
  }
  UINT align = t.dc->state.text_align;
  if (align & TA_UPDATECP) {
    x = t.dc->state.position.x;
    y = t.dc->state.position.y;
  }
  int width = DrawString(t, x, y, chars, dx ? per_char.data() : nullptr, (options & ETO_CLIPPED) ? rect : nullptr,
                         t.dc->state.bk_mode == OPAQUE, align);
  if (align & TA_UPDATECP) t.dc->state.position.x += width;
  return TRUE;
}

// The eight neighbours a halo is drawn at, in drawing order: row by row from the upper left.
constexpr POINT kHaloShifts[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

int ShiftedCoordinate(int value, LONG by) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{value} + by, INT32_MIN, INT32_MAX));
}

// Draws a string's halo and the string itself with the pixels of the nine TextOuts, in one pass: the glyphs'
// coverage is laid out once, every pixel keeping the coverages of the glyphs over it in drawing order, and each
// target pixel then takes the eight shifted stacks' blends in the halo colour and its own stack's in the text
// colour, with the arithmetic of BlendGlyph. False, with nothing drawn, where the nine calls would do more than
// blend glyphs (an opaque background, the current position, underline or strike-out), where a shift would not
// move every glyph by exactly one pixel (rounding at half pixels, the ends of the coordinate range), or where the
// string's box or its overlaps outgrow the buffers.
bool DrawHaloInOnePass(HDC dc, int x, int y, const std::u16string& text, COLORREF halo) {
  // A label covers a few thousand pixels; a larger string is rare enough to be drawn call by call.
  constexpr int64_t kMaxArea = int64_t{1} << 20;
  // Glyphs overlap by their antialiased edges, seldom three deep; more is left to the plain calls.
  constexpr size_t kMaxDepth = 4;
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) return false;
  const Dc& d = *t.dc;
  const UINT align = d.state.text_align;
  if (d.state.bk_mode == OPAQUE || (align & TA_UPDATECP)) return false;
  if (x == INT32_MIN || x == INT32_MAX || y == INT32_MIN || y == INT32_MAX) return false;
  std::shared_ptr<RealizedFont> font = FontOf(*t.dc);
  if (font->Log().lfUnderline || font->Log().lfStrikeOut) return false;
  const std::vector<char32_t> chars = CodePoints(text);
  StringLayout layout = LayOut(t, *font, x, y, chars, nullptr, align);
  std::vector<POINT> origins(chars.size());
  double pen = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    origins[i] = layout.GlyphOrigin(pen);
    pen += layout.adv[i];
  }
  for (const POINT shift : kHaloShifts) {
    layout.Place(t, x + shift.x, y + shift.y);
    pen = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      const POINT at = layout.GlyphOrigin(pen);
      if (at.x != origins[i].x + shift.x || at.y != origins[i].y + shift.y) return false;
      pen += layout.adv[i];
    }
  }

  // The string's ink box, then the pixels that can change (one more all round, on the target and inside the clip)
  // and the coverage they read (one more again). A label reaching into a narrow strip that a pan exposes is thus
  // laid out over the strip only.
  const bool mono = t.mono;
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (size_t i = 0; i < chars.size(); ++i) {
    const Glyph& g = font->Render(chars[i], mono);
    if (g.width == 0 || g.height == 0) continue;
    left = std::min(left, int64_t{origins[i].x} + g.left);
    top = std::min(top, int64_t{origins[i].y} - g.top);
    right = std::max(right, int64_t{origins[i].x} + g.left + g.width);
    bottom = std::max(bottom, int64_t{origins[i].y} - g.top + g.height);
  }
  if (left >= right) return true;
  const RECT clip_box = t.clip->Bounds();
  const int64_t out_left = std::max<int64_t>({left - 1, 0, clip_box.left});
  const int64_t out_right = std::min<int64_t>({right + 1, t.width, clip_box.right});
  const int64_t out_top = std::max<int64_t>({top - 1, 0, clip_box.top});
  const int64_t out_bottom = std::min<int64_t>({bottom + 1, t.height, clip_box.bottom});
  if (out_left >= out_right || out_top >= out_bottom) return true;
  const int64_t src_left = out_left - 1, src_top = out_top - 1;
  const int64_t src_width = out_right - out_left + 2, src_height = out_bottom - out_top + 2;
  if (src_width * src_height > kMaxArea) return false;

  // Buffers kept between calls: every call holds the GDI lock.
  static std::vector<uint8_t> depth;
  static std::vector<uint8_t> stack;
  // Each coverage row's ink from `ink_left` to `ink_right` (exclusive): a rotated label's box is mostly empty.
  static std::vector<int64_t> ink_left;
  static std::vector<int64_t> ink_right;
  const size_t area = static_cast<size_t>(src_width * src_height);
  depth.assign(area, 0);
  // Planes: the k-th coverage of every pixel's stack lies in plane k, so the first plane is the plain coverage.
  if (stack.size() < area * kMaxDepth) stack.resize(area * kMaxDepth);
  std::fill_n(stack.begin(), area, uint8_t{0});
  size_t deepest = 0;
  ink_left.assign(static_cast<size_t>(src_height), INT64_MAX);
  ink_right.assign(static_cast<size_t>(src_height), INT64_MIN);
  for (size_t i = 0; i < chars.size(); ++i) {
    const Glyph& g = font->Render(chars[i], mono);
    const int64_t gx = int64_t{origins[i].x} + g.left, gy = int64_t{origins[i].y} - g.top;
    const int64_t x0 = std::max(gx, src_left), x1 = std::min(gx + g.width, src_left + src_width);
    const int64_t y0 = std::max(gy, src_top), y1 = std::min(gy + g.height, src_top + src_height);
    for (int64_t gy_at = y0; gy_at < y1; ++gy_at) {
      const uint8_t* cov = g.coverage.data() + (gy_at - gy) * g.width;
      const int64_t row = (gy_at - src_top) * src_width - src_left;
      int64_t first = INT64_MAX, last = INT64_MIN;
      for (int64_t gx_at = x0; gx_at < x1; ++gx_at) {
        const uint8_t c = cov[gx_at - gx];
        if (c == 0) continue;
        const auto at = static_cast<size_t>(row + gx_at);
        if (depth[at] == kMaxDepth) return false;
        stack[depth[at] * area + at] = c;
        deepest = std::max<size_t>(deepest, ++depth[at]);
        first = std::min(first, gx_at);
        last = gx_at;
      }
      if (first <= last) {
        const auto r = static_cast<size_t>(gy_at - src_top);
        ink_left[r] = std::min(ink_left[r], first);
        ink_right[r] = std::max(ink_right[r], last + 1);
      }
    }
  }

  const uint32_t halo_pixel = TargetPixel(t, halo), text_pixel = TargetPixel(t, d.state.text_color);
  // The nine stacks a pixel takes in drawing order (offsets into the coverage), the last one its own.
  const ptrdiff_t stride = static_cast<ptrdiff_t>(src_width);
  ptrdiff_t sources[9] = {};
  for (size_t s = 0; s < 8; ++s) sources[s] = -kHaloShifts[s].y * stride - kHaloShifts[s].x;
  const auto draw = [&](auto mono_blend) {
    constexpr bool kMono = decltype(mono_blend)::value;
    const uint8_t* depths = depth.data();
    const uint8_t* stacks = stack.data();
    const bool single = deepest <= 1;
    // One glyph coverage over a pixel, as BlendGlyph paints it.
    const auto paint = [](uint32_t pixel, unsigned c, uint32_t color) {
      if constexpr (kMono) return c >= 128 ? color : pixel;
      return c == 255 ? color : Blend(color, pixel, c);
    };
    // Whether `paint` gives the colour whatever the pixel was.
    const auto opaque = [](unsigned c) { return kMono ? c >= 128 : c == 255; };
    // Blending a colour over itself gives it back exactly (t c + t (255 - c) + 127) / 255 = t, as long as the
    // blend does not drop bits of it: it keeps the low three bytes only.
    const bool halo_keeps = kMono || (halo_pixel >> 24) == 0;
    SpanClipper clipper(*t.clip);
    for (int y_at = static_cast<int>(out_top); y_at < out_bottom; ++y_at) {
      uint32_t* row = t.pixels + static_cast<ptrdiff_t>(y_at) * t.stride;
      const ptrdiff_t src_row = (y_at - src_top) * stride - src_left;
      // Pixels one beyond the ink of this row and the rows above and below.
      const auto r = static_cast<size_t>(y_at - src_top);
      const int64_t from = std::max(std::min({ink_left[r - 1], ink_left[r], ink_left[r + 1]}) - 1, out_left);
      const int64_t to = std::min(std::max({ink_right[r - 1], ink_right[r], ink_right[r + 1]}) + 1, out_right);
      if (from >= to) continue;
      clipper.Clip(y_at, static_cast<int>(from), static_cast<int>(to), [&](int, int x0, int x1) {
        for (int x_at = x0; x_at < x1; ++x_at) {
          const ptrdiff_t at = src_row + x_at;
          if (single) {
            // No glyphs overlap: each stack is the first plane's coverage, 0 where there is none. A coverage that
            // paints its colour outright hides every blend before it, so the blends start after the last one.
            unsigned any = 0;
            int start = 0;
            for (int s = 0; s < 9; ++s) {
              const unsigned c = stacks[at + sources[s]];
              any |= c;
              if (opaque(c)) start = s + 1;
            }
            if (any == 0) continue;
            if (start == 9) {
              row[x_at] = text_pixel;
              continue;
            }
            uint32_t pixel = start == 0 ? row[x_at] : halo_pixel;
            // Once the pixel is the halo colour the remaining halo blends keep it.
            for (int s = start; s < 8 && !(halo_keeps && pixel == halo_pixel); ++s) {
              const unsigned c = stacks[at + sources[s]];
              if (c != 0) pixel = paint(pixel, c, halo_pixel);
            }
            const unsigned own = stacks[at + sources[8]];
            if (own != 0) pixel = paint(pixel, own, text_pixel);
            row[x_at] = pixel;
            continue;
          }
          unsigned any = 0;
          for (const ptrdiff_t s : sources) any |= depths[at + s];
          if (any == 0) continue;
          uint32_t pixel = row[x_at];
          for (int s = 0; s < 9; ++s) {
            const ptrdiff_t src = at + sources[s];
            const uint32_t color = s == 8 ? text_pixel : halo_pixel;
            for (unsigned k = 0, n = depths[src]; k < n; ++k) {
              pixel = paint(pixel, stacks[k * area + static_cast<size_t>(src)], color);
            }
          }
          row[x_at] = pixel;
        }
      });
    }
  };
  if (mono || font->Monochrome()) {
    draw(std::true_type{});
  } else {
    draw(std::false_type{});
  }
  return true;
}

BOOL ExtentEx(HDC dc, const std::u16string& text, int max_extent, LPINT fit, LPINT extents, LPSIZE size) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<RealizedFont> font = FontOf(*d);
  int total = 0, fitting = 0;
  bool fits = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    char32_t cp = pair ? 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00) : c;
    total += font->Advance(cp) + d->state.char_extra;
    size_t units = pair ? 2 : 1;
    if (fits && (!fit || total <= max_extent)) {
      for (size_t k = 0; k < units; ++k) {
        if (extents) extents[fitting] = total;
        ++fitting;
      }
    } else {
      fits = false;
    }
    if (pair) ++i;
  }
  if (fit) *fit = fitting;
  if (size) *size = SIZE{total, font->Ascent() + font->Descent()};
  return TRUE;
}

LOGFONTW WideLog(const LOGFONTA& a) {
  LOGFONTW w{};
  std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
  std::u16string face = platform::Cp1252ToUtf16(std::string_view(a.lfFaceName, strnlen(a.lfFaceName, LF_FACESIZE)));
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) w.lfFaceName[i] = face[i];
  return w;
}

HFONT NewFont(const LOGFONTW& log) {
  auto font = std::make_shared<Font>();
  font->log = log;
  font->log.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(AddObject(std::move(font)));
}

// One line of DrawText after prefix processing.
struct Line {
  std::vector<char32_t> chars;
  int underline = -1;
  int width = 0;
};

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewFont(*font);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewFont(WideLog(*font));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face) {
  LOGFONTA a{height, width, escapement, orientation, weight, static_cast<BYTE>(italic), static_cast<BYTE>(underline),
             static_cast<BYTE>(strike_out), static_cast<BYTE>(charset), static_cast<BYTE>(out_precision),
             static_cast<BYTE>(clip_precision), static_cast<BYTE>(quality), static_cast<BYTE>(pitch_and_family), {}};
  if (face) std::strncpy(a.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&a);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCWSTR face) {
  LOGFONTW w{height, width, escapement, orientation, weight, static_cast<BYTE>(italic), static_cast<BYTE>(underline),
             static_cast<BYTE>(strike_out), static_cast<BYTE>(charset), static_cast<BYTE>(out_precision),
             static_cast<BYTE>(clip_precision), static_cast<BYTE>(quality), static_cast<BYTE>(pitch_and_family), {}};
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) w.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&w);
}

UINT SetTextAlign(HDC dc, UINT align) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return GDI_ERROR;
  UINT old = d->state.text_align;
  d->state.text_align = align;
  return old;
}

UINT GetTextAlign(HDC dc) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  return d ? d->state.text_align : GDI_ERROR;
}

int SetTextCharacterExtra(HDC dc, int extra) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return static_cast<int>(0x80000000);
  int old = d->state.char_extra;
  d->state.char_extra = extra;
  return old;
}

int GetTextCharacterExtra(HDC dc) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  return d ? d->state.char_extra : static_cast<int>(0x80000000);
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  if (length < 0) return FALSE;
  return TextOutCommon(dc, x, y, 0, nullptr, FromA(text, length), nullptr);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
  if (length < 0) return FALSE;
  return TextOutCommon(dc, x, y, 0, nullptr, FromW(text, length), nullptr);
}

BOOL platform::TextOutWithHalo(HDC dc, int x, int y, LPCWSTR text, int length, COLORREF halo) {
  if (length < 0) return FALSE;
  const std::u16string wide = FromW(text, length);
  if (DrawHaloInOnePass(dc, x, y, wide, halo)) return TRUE;
  const COLORREF text_color = SetTextColor(dc, halo);
  if (text_color == CLR_INVALID) return FALSE;
  for (const POINT shift : kHaloShifts) {
    TextOutCommon(dc, ShiftedCoordinate(x, shift.x), ShiftedCoordinate(y, shift.y), 0, nullptr, wide, nullptr);
  }
  SetTextColor(dc, text_color);
  return TextOutCommon(dc, x, y, 0, nullptr, wide, nullptr);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) {
  return TextOutCommon(dc, x, y, options, rect, FromA(text, static_cast<int>(length)), dx);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT* dx) {
  return TextOutCommon(dc, x, y, options, rect, FromW(text, static_cast<int>(length)), dx);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
  if (!size || length < 0) return FALSE;
  return ExtentEx(dc, FromA(text, length), 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size) {
  if (!size || length < 0) return FALSE;
  return ExtentEx(dc, FromW(text, length), 0, nullptr, nullptr, size);
}

BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int length, int max_extent, LPINT fit, LPINT extents, LPSIZE size) {
  if (length < 0) return FALSE;
  // Code page 1252 is one unit per character in both encodings, so indices agree.
  return ExtentEx(dc, FromA(text, length), max_extent, fit, extents, size);
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int length, int max_extent, LPINT fit, LPINT extents, LPSIZE size) {
  if (length < 0) return FALSE;
  return ExtentEx(dc, FromW(text, length), max_extent, fit, extents, size);
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW tm) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || !tm) return FALSE;
  std::shared_ptr<RealizedFont> font = FontOf(*d);
  const LOGFONTW& log = font->Log();
  *tm = TEXTMETRICW{};
  tm->tmAscent = font->Ascent();
  tm->tmDescent = font->Descent();
  tm->tmHeight = font->Ascent() + font->Descent();
  tm->tmInternalLeading = std::max(0, tm->tmHeight - font->Em());
  tm->tmExternalLeading = font->ExternalLeading();
  tm->tmAveCharWidth = font->AveCharWidth();
  tm->tmMaxCharWidth = font->MaxCharWidth();
  tm->tmWeight = log.lfWeight ? log.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = DpiY();
  tm->tmDigitizedAspectY = DpiY();
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = log.lfItalic;
  tm->tmUnderlined = log.lfUnderline;
  tm->tmStruckOut = log.lfStrikeOut;
  // Variable pitch and TrueType (bits 0 and 2 set means "not fixed" and "TrueType" in this field's encoding).
  tm->tmPitchAndFamily = static_cast<BYTE>((log.lfPitchAndFamily & 0xF0) | 0x01 | 0x04);
  tm->tmCharSet = log.lfCharSet;
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA tm) {
  TEXTMETRICW w;
  if (!tm || !GetTextMetricsW(dc, &w)) return FALSE;
  std::memcpy(tm, &w, offsetof(TEXTMETRICA, tmFirstChar));
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = w.tmItalic;
  tm->tmUnderlined = w.tmUnderlined;
  tm->tmStruckOut = w.tmStruckOut;
  tm->tmPitchAndFamily = w.tmPitchAndFamily;
  tm->tmCharSet = w.tmCharSet;
  return TRUE;
}

int GetTextFaceW(HDC dc, int size, LPWSTR name) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return 0;
  Font* f = FindFont(d->state.font);
  std::u16string face = f ? std::u16string(f->log.lfFaceName) : std::u16string();
  if (!name) return static_cast<int>(face.size()) + 1;
  if (size <= 0) return 0;
  size_t n = std::min(face.size(), static_cast<size_t>(size - 1));
  std::copy_n(face.begin(), n, name);
  name[n] = 0;
  return static_cast<int>(n);
}

int GetTextFaceA(HDC dc, int size, LPSTR name) {
  WCHAR wide[LF_FACESIZE];
  int n = GetTextFaceW(dc, LF_FACESIZE, wide);
  std::string face = platform::Utf16ToCp1252(std::u16string_view(wide, static_cast<size_t>(n)));
  if (!name) return static_cast<int>(face.size()) + 1;
  if (size <= 0) return 0;
  size_t k = std::min(face.size(), static_cast<size_t>(size - 1));
  std::memcpy(name, face.data(), k);
  name[k] = 0;
  return static_cast<int>(k);
}

namespace {

int DrawTextCommon(HDC dc, const std::u16string& text, LPRECT rect, UINT format) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d || !rect) return 0;
  std::shared_ptr<RealizedFont> font = FontOf(*d);
  auto advance = [&](char32_t c) { return font->Advance(c) + d->state.char_extra; };
  int line_height = font->Ascent() + font->Descent() + ((format & DT_EXTERNALLEADING) ? font->ExternalLeading() : 0);
  int max_width = rect->right - rect->left;

  // Paragraphs split at line breaks (a single line treats them as nothing), with '&' prefixes resolved.
  std::vector<Line> paragraphs(1);
  std::vector<char32_t> cps = CodePoints(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == '\r' || c == '\n') {
      if (format & DT_SINGLELINE) continue;
      if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
      paragraphs.emplace_back();
      continue;
    }
    if (c == '&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < cps.size() && cps[i + 1] == '&') {
        ++i;
      } else {
        if (i + 1 < cps.size() && !(format & DT_HIDEPREFIX)) {
          paragraphs.back().underline = static_cast<int>(paragraphs.back().chars.size());
        }
        continue;
      }
    }
    if (c == '\t' && (format & DT_EXPANDTABS)) {
      size_t col = paragraphs.back().chars.size();
      do {
        paragraphs.back().chars.push_back(' ');
      } while (++col % 8);
      continue;
    }
    paragraphs.back().chars.push_back(c);
  }

  std::vector<Line> lines;
  for (Line& p : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      for (char32_t c : p.chars) p.width += advance(c);
      lines.push_back(std::move(p));
      continue;
    }
    // Greedy word wrap at spaces; a word wider than the rectangle stays whole on its own line.
    size_t start = 0;
    while (true) {
      size_t end = start, last_break = std::string::npos;
      int width = 0;
      while (end < p.chars.size()) {
        int w = advance(p.chars[end]);
        if (p.chars[end] == ' ') last_break = end;
        if (width + w > max_width && end > start && p.chars[end] != ' ') {
          break;
        }
        width += w;
        ++end;
      }
      size_t cut = end;
      size_t next = end;
      if (end < p.chars.size() && last_break != std::string::npos && last_break > start) {
        cut = last_break;
        next = last_break + 1;
      } else if (end < p.chars.size()) {
        // No space before the overflow: break after the word at the next space.
        while (cut < p.chars.size() && p.chars[cut] != ' ') ++cut;
        next = cut < p.chars.size() ? cut + 1 : cut;
      }
      Line line;
      line.chars.assign(p.chars.begin() + static_cast<ptrdiff_t>(start), p.chars.begin() + static_cast<ptrdiff_t>(cut));
      while (!line.chars.empty() && line.chars.back() == ' ') line.chars.pop_back();
      if (p.underline >= static_cast<int>(start) && p.underline < static_cast<int>(cut)) {
        line.underline = p.underline - static_cast<int>(start);
      }
      for (char32_t c : line.chars) line.width += advance(c);
      lines.push_back(std::move(line));
      if (next >= p.chars.size()) break;
      start = next;
      while (start < p.chars.size() && p.chars[start] == ' ') ++start;
      if (start >= p.chars.size()) break;
    }
  }

  if (format & DT_END_ELLIPSIS) {
    const std::vector<char32_t> dots{'.', '.', '.'};
    int dots_width = 3 * advance('.');
    for (Line& line : lines) {
      if (line.width <= max_width) continue;
      while (!line.chars.empty() && line.width + dots_width > max_width) {
        line.width -= advance(line.chars.back());
        line.chars.pop_back();
      }
      line.chars.insert(line.chars.end(), dots.begin(), dots.end());
      line.width += dots_width;
      if (line.underline >= static_cast<int>(line.chars.size()) - 3) line.underline = -1;
    }
  }

  int total_height = static_cast<int>(lines.size()) * line_height;
  int widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  if (format & DT_CALCRECT) {
    if (format & DT_CENTER) {
      int mid = (rect->left + rect->right) / 2;
      rect->left = mid - widest / 2;
      rect->right = rect->left + widest;
    } else if (format & DT_RIGHT) {
      rect->left = rect->right - widest;
    } else {
      rect->right = rect->left + widest;
    }
    rect->bottom = rect->top + total_height;
    return total_height;
  }

  int top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      top = rect->top + (rect->bottom - rect->top - total_height) / 2;
    } else if (format & DT_BOTTOM) {
      top = rect->bottom - total_height;
    }
  }
  Target t;
  if (!AcquireTarget(dc, t)) return 0;
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  int y = top;
  for (const Line& line : lines) {
    int x = rect->left;
    if (format & DT_CENTER) {
      x = rect->left + (max_width - line.width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - line.width;
    }
    DrawString(t, x, y, line.chars, nullptr, clip, d->state.bk_mode == OPAQUE, TA_LEFT | TA_TOP, line.underline);
    y += line_height;
  }
  return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - rect->top + total_height
                                                                         : total_height;
}

}  // namespace

int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
  return DrawTextCommon(dc, FromA(text, length), rect, format);
}

int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  return DrawTextCommon(dc, FromW(text, length), rect, format);
}
