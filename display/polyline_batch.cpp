// The polyline batch: joining lines into one screen polyline, drawing it with the render style's pens, and the
// one-way arrows along it.
#include "display/polyline_batch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "display/drawing_context.h"
#include "display/line_drawing.h"
#include "display/render_style.h"

// Points of a record are stored as deltas: decoding them all at once is linear, asking point by point is not.
PointCursor::PointCursor(const MapObject& object) : m_points(object.Shape()) {}

PolylineBatch& BatchOf(DrawContext& ctx) {
  if (ctx.polylineBatch == nullptr) {
    if (!ctx.Cache().polylineBatch) ctx.Cache().polylineBatch = std::make_shared<PolylineBatch>();
    ctx.polylineBatch = ctx.Cache().polylineBatch.get();
  }
  return *ctx.polylineBatch;
}

namespace {

bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// Whether the box of the segment a-b meets the drawing rectangle (half-open, like the network tiles' test).
bool TouchesRect(const DrawContext& ctx, const POINT& a, const POINT& b) {
  const IntRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return box.IntersectsHalfOpen(IntRect{ctx.rect.left, ctx.rect.top, ctx.rect.right, ctx.rect.bottom});
}

}  // namespace

void PolylineBatch::Restart(uint32_t flags, uint16_t style_id) {
  m_style_id = style_id;
  m_arrow_mode = ModeOf(flags);
}

void PolylineBatch::Flush(DrawContext& ctx, uint32_t pass) {
  if (m_points.empty()) return;
  if (ctx.renderer != nullptr) {
    RenderStyle& style = *ctx.renderer;
    // The style keeps a pen selected for as long as one type is drawn; with both pens in one flush each pen must
    // select itself, also for the next flush.
    const bool both = pass != 0 && pass != 1;
    if (pass != 1) DrawBatchLine(style, ctx, m_style_id, m_points);
    if (both) style.selectedPenType = 0;
    if (pass != 0 && DrawBatchOverlay(style, ctx, m_style_id, m_points) && m_show_arrows &&
        (m_arrow_mode == 1 || m_arrow_mode == 2)) {
      DrawArrows(ctx);
    }
    if (both) style.selectedPenType = 0;
  }
  m_points.clear();
}

bool PolylineBatch::CanAppend(DrawContext& ctx, uint32_t flags, size_t count, uint16_t style_id, const POINT& first) {
  if (!m_points.empty() && m_points.back() == first && style_id == m_style_id && ModeOf(flags) == m_arrow_mode &&
      count + m_points.size() < kCapacity) {
    return true;
  }
  Flush(ctx, flags >> kBatchPassShift);
  Restart(flags, style_id);
  return false;
}

std::optional<size_t> PolylineBatch::AddPolyline(DrawContext& ctx, uint32_t flags, PointCursor& cursor,
                                                 uint16_t style_id) {
  if (!cursor.HasMore()) return std::nullopt;
  const POINT first = ScreenPointOf(ctx, cursor.Current());
  const bool join = CanAppend(ctx, flags, cursor.Count(), style_id, first);
  size_t start = m_points.size();
  POINT prev = first;
  bool started = false;
  if (join) {
    // The shared point is already the batch's last one; it becomes this polyline's first.
    --start;
    cursor.Next();
    if (cursor.HasMore()) prev = ScreenPointOf(ctx, cursor.Current());
    started = true;
  }
  cursor.Next();
  while (cursor.HasMore()) {
    const POINT cur = ScreenPointOf(ctx, cursor.Current());
    if (cur == prev) {
      cursor.Next();
      continue;
    }
    if (TouchesRect(ctx, prev, cur)) {
      m_points.push_back(prev);
      started = true;
    } else if (started) {
      // Only one run per call: the cursor stays on the first point outside, where the next run begins.
      break;
    }
    prev = cur;
    cursor.Next();
  }
  if (!started) return std::nullopt;
  m_points.push_back(prev);
  return start;
}

void PolylineBatch::AddSegment(DrawContext& ctx, uint32_t flags, const POINT& p0, const POINT& p1, uint16_t style_id) {
  const uint8_t mode = ModeOf(flags);
  const uint32_t pass = flags >> kBatchPassShift;
  if (style_id != m_style_id || mode != m_arrow_mode || m_points.size() >= kCapacity - 2) Flush(ctx, pass);
  if (m_points.empty()) {
    m_points.push_back(p0);
    m_points.push_back(p1);
  } else if (m_points.back() == p0) {
    m_points.push_back(p1);
  } else if (m_points.back() == p1 && mode == 0) {
    // Without arrows a line may be followed backwards.
    m_points.push_back(p0);
  } else {
    Flush(ctx, pass);
    m_points.push_back(p0);
    m_points.push_back(p1);
  }
  Restart(flags, style_id);
}

void PolylineBatch::DrawArrows(DrawContext& ctx) {
  SelectObject(ctx.dc, GetStockObject(BLACK_PEN));
  SelectObject(ctx.dc, GetStockObject(WHITE_BRUSH));
  // The next line must select its pen again.
  if (ctx.renderer != nullptr) ctx.renderer->selectedPenType = 0;
  int64_t sum = 0;
  for (size_t i = 1; i < m_points.size(); ++i) {
    const int64_t dx = int64_t{m_points[i].x} - m_points[i - 1].x;
    const int64_t dy = int64_t{m_points[i].y} - m_points[i - 1].y;
    sum += dx * dx + dy * dy;
    if (sum >= kArrowSpacing) {
      DrawArrow(ctx.dc, m_points[i - 1], m_points[i], m_arrow_mode == 1);
      sum = 0;
    }
  }
}

std::array<POINT, 7> ArrowOutline(const POINT& from, const POINT& to, bool forward) {
  constexpr double kHeadAngle = 0.314159;
  const POINT tip{static_cast<LONG>((int64_t{from.x} + to.x) / 2), static_cast<LONG>((int64_t{from.y} + to.y) / 2)};
  double theta = std::atan2(static_cast<double>(to.y) - from.y, static_cast<double>(to.x) - from.x);
  if (!forward) theta += M_PI;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // Each offset is one product of a length and a cosine or sine, truncated on its own.
  const auto offset = [](double length, double factor) { return static_cast<LONG>(length * factor); };
  const auto at = [&](double along, double across) {
    // `along` pixels behind the tip, `across` pixels to its left.
    return POINT{tip.x - offset(along, c) - offset(across, s), tip.y - offset(along, s) + offset(across, c)};
  };
  const POINT head_left{tip.x - offset(12, std::cos(theta + kHeadAngle)),
                        tip.y - offset(12, std::sin(theta + kHeadAngle))};
  const POINT head_right{tip.x - offset(12, std::cos(theta - kHeadAngle)),
                         tip.y - offset(12, std::sin(theta - kHeadAngle))};
  return {tip, head_left, at(10, 2), at(20, 2), at(20, -2), at(10, -2), head_right};
}

void DrawArrow(HDC dc, const POINT& from, const POINT& to, bool forward) {
  const std::array<POINT, 7> outline = ArrowOutline(from, to, forward);
  Polygon(dc, outline.data(), static_cast<int>(outline.size()));
}
