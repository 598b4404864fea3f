// Painting into a drawing target: ROP2 and ROP3 evaluation, pen colours, brush pixels (solid, pattern, hatch)
// and filling a region. Shared by the drawing calls, the blits and text output.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_object.h"

namespace platform::gdi {

// The 16 binary raster operations as truth tables over (pen, destination) bits.
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dest);
// Any ROP3 code: bits 16..23 are the truth table over (pattern, source, destination) bits.
uint32_t ApplyRop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t dest);
// Whether a ROP3 reads the source, the pattern or the destination.
bool Rop3UsesSource(DWORD rop);
bool Rop3UsesPattern(DWORD rop);

// Paints pixels [x0, x1) of `row` with one colour through `rop2`.
void PaintSpanColor(uint32_t* row, int x0, int x1, uint32_t pixel, int rop2);

// A COLORREF as a pixel of the target (black or white on a monochrome one).
uint32_t TargetPixel(const Target& target, COLORREF color);

// The brush's pixel at target position (x, y); false where the brush leaves the pixel alone (hatch gaps in
// TRANSPARENT mode). `brush` may be NULL_BRUSH, which paints nothing.
class BrushSampler {
 public:
  BrushSampler(const Target& target, const Brush* brush);
  bool Paints() const { return m_paints; }
  // A brush of one colour paints every pixel with `SolidPixel()`.
  bool Solid() const { return m_brush->style == BS_SOLID || m_brush->pattern.empty(); }
  uint32_t SolidPixel() const { return m_solid; }
  bool Sample(int x, int y, uint32_t& pixel) const;
  // Paints target pixels [x0, x1) of row y (`row` is the row's first pixel) through `rop2`.
  void PaintSpan(uint32_t* row, int y, int x0, int x1, int rop2) const;

 private:
  const Target& m_target;
  const Brush* m_brush;
  bool m_paints;
  uint32_t m_solid = 0;
  uint32_t m_zero = 0;  // colour of a monochrome pattern's 0 bits
  uint32_t m_one = 0;   // colour of its 1 bits
  bool m_transparent_gaps = false;
  int m_org_x = 0;
  int m_org_y = 0;
};

// Paints `shape` (logical coordinates) clipped to the target with one colour or a brush through `rop2`. A span
// set must be normalised (each pixel once, which matters for the modes that read the destination).
void PaintColor(Target& target, const Region& shape, uint32_t pixel, int rop2);
void PaintBrush(Target& target, const Region& shape, const Brush* brush, int rop2);
void PaintColor(Target& target, const SpanSet& shape, uint32_t pixel, int rop2);
void PaintBrush(Target& target, const SpanSet& shape, const Brush* brush, int rop2);
// The same for a shape already in target coordinates and clipped.
void PaintColorClipped(Target& target, const Region& shape, uint32_t pixel, int rop2);

}  // namespace platform::gdi
