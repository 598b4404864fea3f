// The polyline batch of a map canvas: consecutive lines of one line style collected into one screen polyline and
// drawn with one Polyline call when the style changes, the batch is full or a layer ends, with the one-way arrows
// along lines that carry a direction. The drawing context keeps one in its paint cache; the painter fills it and
// the renderer flushes it. The batch draws with the pens of the context's render style (line_drawing.h) itself, so
// it never calls back into the painter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/int_geometry.h"
#include "platform/gdi/gdi_types.h"

class DrawContext;
class MapObject;

// Walks the points of a map polyline (world coordinates), decoded once.
class PointCursor {
 public:
  explicit PointCursor(const MapObject& object);
  bool HasMore() const { return m_index < m_points.size(); }
  // Only while HasMore.
  const IntPoint& Current() const { return m_points[m_index]; }
  void Next() {
    if (m_index < m_points.size()) ++m_index;
  }
  uint32_t Count() const { return static_cast<uint32_t>(m_points.size()); }

 private:
  std::vector<IntPoint> m_points;
  size_t m_index = 0;
};

// Batch key bits: the object's direction code in bits 0 and 1, the pass above them (pass = flags >> 2; 0 first
// pens, 1 second pens, 2 both).
constexpr uint32_t kBatchDirectionMask = 3;
constexpr uint32_t kBatchPassShift = 2;

class PolylineBatch {
 public:
  // Points a batch is meant to hold; a single longer polyline still goes in whole.
  static constexpr size_t kCapacity = 1024;
  // Squared screen length of line after which the next arrow is drawn.
  static constexpr int64_t kArrowSpacing = 600;

  PolylineBatch() { m_points.reserve(kCapacity); }

  // Draws the points with the first pen of their style (unless pass is 1) and the second pen (unless pass is 0),
  // the arrows after the second pen, then empties the batch.
  void Flush(DrawContext& ctx, uint32_t pass);
  // True when a polyline of `count` points starting at `first` continues the batch; otherwise a non-empty batch is
  // flushed and the new style and arrow mode are taken over.
  bool CanAppend(DrawContext& ctx, uint32_t flags, size_t count, uint16_t style_id, const POINT& first);
  // Appends the next run of the cursor's points that touches the context's drawing rectangle; the position of the
  // run's first point in the batch, or none when the cursor has no further run.
  std::optional<size_t> AddPolyline(DrawContext& ctx, uint32_t flags, PointCursor& cursor, uint16_t style_id);
  void AddSegment(DrawContext& ctx, uint32_t flags, const POINT& p0, const POINT& p1, uint16_t style_id);
  // Draws the arrows of the batch's points into the context's device context.
  void DrawArrows(DrawContext& ctx);

  // Empties the batch without drawing: the points of an interrupted drawing must not reach a later paint.
  void Clear() { m_points.clear(); }

  const std::vector<POINT>& Points() const { return m_points; }
  uint16_t StyleId() const { return m_style_id; }
  uint8_t ArrowMode() const { return m_arrow_mode; }
  bool ShowArrows() const { return m_show_arrows; }
  void SetShowArrows(bool show) { m_show_arrows = show; }

 private:
  // Arrows only for one-way pieces (1 forward, 2 backward); a piece closed in both directions (3) draws as a
  // two-way street.
  uint8_t ModeOf(uint32_t flags) const {
    const uint32_t direction = flags & kBatchDirectionMask;
    return m_show_arrows && (direction == 1 || direction == 2) ? static_cast<uint8_t>(direction) : 0;
  }
  void Restart(uint32_t flags, uint16_t style_id);

  std::vector<POINT> m_points;
  uint16_t m_style_id = 0;
  bool m_show_arrows = false;
  uint8_t m_arrow_mode = 0;  // 0 none, 1 along the point order, 2 against it, 3 none
};

// The batch of the context's paint cache, made on first use (room for kCapacity points).
PolylineBatch& BatchOf(DrawContext& ctx);

// The seven vertices of DrawArrow's figure: the tip, one side of the head, the shaft (10 to 20 pixels behind the
// tip, 2 pixels to each side), the other side of the head.
std::array<POINT, 7> ArrowOutline(const POINT& from, const POINT& to, bool forward);
// One arrow at the midpoint of the segment from `from` to `to`, pointing along it (forward) or against it: a
// seven-vertex polygon drawn with the selected pen and brush.
void DrawArrow(HDC dc, const POINT& from, const POINT& to, bool forward);
