// ROP evaluation and region painting with colours and brushes, the innermost loops of every drawing call.
#include "platform/gdi/paint.h"

#include <algorithm>
#include <type_traits>

namespace platform::gdi {

namespace {

// The body of PaintSpanColor for the painting loops here: a call to the exported function would not be
// inlined and would go through the symbol table.
inline void FillSpan(uint32_t* row, int x0, int x1, uint32_t pixel, int rop2) {
  if (rop2 == R2_COPYPEN) {
    std::fill(row + x0, row + x1, pixel);
  } else {
    for (int x = x0; x < x1; ++x) row[x] = ApplyRop2(rop2, pixel, row[x]);
  }
}

}  // namespace

uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dest) {
  unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
  switch (rop2) {
    case R2_COPYPEN: return pen;
    case R2_NOP: return dest;
    case R2_XORPEN: return (pen ^ dest) & 0xFFFFFF;
    case R2_NOT: return ~dest & 0xFFFFFF;
    default: break;
  }
  // Bit index is pen * 2 + dest.
  uint32_t result = 0;
  if (table & 1) result |= ~pen & ~dest;
  if (table & 2) result |= ~pen & dest;
  if (table & 4) result |= pen & ~dest;
  if (table & 8) result |= pen & dest;
  return result & 0xFFFFFF;
}

uint32_t ApplyRop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  unsigned table = (rop >> 16) & 0xFF;
  switch (table) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x22: return d & ~s & 0xFFFFFF;
    default: break;
  }
  uint32_t result = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((table >> i) & 1)) continue;
    // Index i = pattern * 4 + source * 2 + destination.
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    result |= term;
  }
  return result & 0xFFFFFF;
}

bool Rop3UsesSource(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}

bool Rop3UsesPattern(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

uint32_t TargetPixel(const Target& target, COLORREF color) {
  return target.mono ? MonoPixelOf(color) : PixelOf(color);
}

BrushSampler::BrushSampler(const Target& target, const Brush* brush)
    : m_target(target), m_brush(brush), m_paints(brush && brush->style != BS_NULL) {
  if (!m_paints) return;
  const DcState& state = target.dc->state;
  m_solid = TargetPixel(target, brush->color);
  if (brush->style == BS_HATCHED) {
    m_one = m_solid;
    m_zero = TargetPixel(target, state.bk_color);
    m_transparent_gaps = state.bk_mode == TRANSPARENT;
  } else if (brush->pattern_mono) {
    // Monochrome patterns draw 0 bits in the text colour and 1 bits in the background colour.
    m_zero = TargetPixel(target, state.text_color);
    m_one = TargetPixel(target, state.bk_color);
  }
  m_org_x = state.brush_org.x + target.device_dx;
  m_org_y = state.brush_org.y + target.device_dy;
}

bool BrushSampler::Sample(int x, int y, uint32_t& pixel) const {
  const Brush& b = *m_brush;
  if (b.style == BS_SOLID || b.pattern.empty()) {
    pixel = m_solid;
    return true;
  }
  int px = (x - m_org_x) % b.pattern_width;
  int py = (y - m_org_y) % b.pattern_height;
  if (px < 0) px += b.pattern_width;
  if (py < 0) py += b.pattern_height;
  uint32_t v = b.pattern[static_cast<size_t>(py) * static_cast<size_t>(b.pattern_width) + static_cast<size_t>(px)];
  if (!b.pattern_mono) {
    pixel = m_target.mono ? MonoPixelOf(ColorOf(v)) : v;
    return true;
  }
  if (v == 0 && m_transparent_gaps) return false;
  pixel = v ? m_one : m_zero;
  return true;
}

void BrushSampler::PaintSpan(uint32_t* row, int y, int x0, int x1, int rop2) const {
  const Brush& b = *m_brush;
  if (b.style == BS_SOLID || b.pattern.empty()) {
    FillSpan(row, x0, x1, m_solid, rop2);
    return;
  }
  // The pattern row once per span, its column stepped along.
  int py = (y - m_org_y) % b.pattern_height;
  if (py < 0) py += b.pattern_height;
  const uint32_t* pattern_row = b.pattern.data() + static_cast<size_t>(py) * static_cast<size_t>(b.pattern_width);
  int px = (x0 - m_org_x) % b.pattern_width;
  if (px < 0) px += b.pattern_width;
  if (rop2 == R2_COPYPEN && !m_transparent_gaps && (b.pattern_mono || !m_target.mono)) {
    // Copying a pattern that paints every pixel: the two colours of a monochrome one, or a colour one as it is.
    const auto resolved = [&](int column) {
      const uint32_t v = pattern_row[column];
      return !b.pattern_mono ? v : v ? m_one : m_zero;
    };
    constexpr int kChunk = 64;
    const int width = b.pattern_width;
    if (x1 - x0 <= 2 * width || width > kChunk) {
      for (int x = x0; x < x1; ++x) {
        row[x] = resolved(px);
        if (++px == width) px = 0;
      }
      return;
    }
    // The row resolved once into a period starting at px, repeated by doubling into whole periods as far as the
    // span needs (a block at most), then copied in blocks.
    uint32_t periods[kChunk];
    const int block = kChunk - kChunk % width;
    const int needed = std::min(block, x1 - x0);
    for (int i = 0; i < width; ++i) {
      periods[i] = resolved(px);
      if (++px == width) px = 0;
    }
    for (int filled = width; filled < needed;) {
      const int more = std::min(filled, block - filled);
      std::copy_n(periods, more, periods + filled);
      filled += more;
    }
    int x = x0;
    for (; x + block <= x1; x += block) std::copy_n(periods, block, row + x);
    std::copy_n(periods, x1 - x, row + x);
    return;
  }
  for (int x = x0; x < x1; ++x) {
    const uint32_t v = pattern_row[px];
    if (++px == b.pattern_width) px = 0;
    uint32_t pixel;
    if (!b.pattern_mono) {
      pixel = m_target.mono ? MonoPixelOf(ColorOf(v)) : v;
    } else if (v == 0 && m_transparent_gaps) {
      continue;
    } else {
      pixel = v ? m_one : m_zero;
    }
    row[x] = ApplyRop2(rop2, pixel, row[x]);
  }
}

void PaintSpanColor(uint32_t* row, int x0, int x1, uint32_t pixel, int rop2) { FillSpan(row, x0, x1, pixel, rop2); }

void PaintColorClipped(Target& t, const Region& shape, uint32_t pixel, int rop2) {
  shape.ForEachSpan([&](int y, int x0, int x1) {
    FillSpan(t.pixels + static_cast<ptrdiff_t>(y) * t.stride, x0, x1, pixel, rop2);
  });
}

namespace {

// Calls `paint(row, y, x0, x1)` for every piece of the logical shape inside the target's clip, in target
// coordinates; the shape is moved and cut as it is walked, never copied (a region band by band, a span set span by
// span).
template <class Shape, class Paint>
void ForEachVisibleSpan(Target& t, const Shape& shape, Paint&& paint) {
  if constexpr (std::is_same_v<Shape, Region>) {
    Region::ForEachCommonRect(shape, t.dx, t.dy, *t.clip, [&](int left, int top, int right, int bottom) {
      for (int y = top; y < bottom; ++y) paint(t.pixels + static_cast<ptrdiff_t>(y) * t.stride, y, left, right);
    });
  } else {
    SpanClipper clipper(*t.clip);
    shape.ForEachSpan([&](int y, int x0, int x1) {
      clipper.Clip(y + t.dy, x0 + t.dx, x1 + t.dx, [&](int ty, int tx0, int tx1) {
        paint(t.pixels + static_cast<ptrdiff_t>(ty) * t.stride, ty, tx0, tx1);
      });
    });
  }
}

template <class Shape>
void PaintColorShape(Target& t, const Shape& shape, uint32_t pixel, int rop2) {
  ForEachVisibleSpan(t, shape, [&](uint32_t* row, int, int x0, int x1) { FillSpan(row, x0, x1, pixel, rop2); });
}

template <class Shape>
void PaintBrushShape(Target& t, const Shape& shape, const Brush* brush, int rop2) {
  BrushSampler sampler(t, brush);
  if (!sampler.Paints()) return;
  // Most fills are of one colour: each span filled in place, without sampling the brush per span.
  if (sampler.Solid()) return PaintColorShape(t, shape, sampler.SolidPixel(), rop2);
  ForEachVisibleSpan(t, shape, [&](uint32_t* row, int y, int x0, int x1) { sampler.PaintSpan(row, y, x0, x1, rop2); });
}

}  // namespace

void PaintColor(Target& t, const Region& shape, uint32_t pixel, int rop2) { PaintColorShape(t, shape, pixel, rop2); }
void PaintColor(Target& t, const SpanSet& shape, uint32_t pixel, int rop2) { PaintColorShape(t, shape, pixel, rop2); }
void PaintBrush(Target& t, const Region& shape, const Brush* brush, int rop2) {
  PaintBrushShape(t, shape, brush, rop2);
}
void PaintBrush(Target& t, const SpanSet& shape, const Brush* brush, int rop2) {
  PaintBrushShape(t, shape, brush, rop2);
}

}  // namespace platform::gdi
