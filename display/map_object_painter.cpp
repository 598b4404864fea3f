// Drawing map objects through a render style: lines into the polyline batch with their labels, point symbols with
// their labels, and area fills clipped to the 16-bit coordinate range.
#include "display/map_object_painter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "display/drawing_context.h"
#include "display/line_drawing.h"
#include "display/map_renderer.h"
#include "display/polyline_batch.h"
#include "display/render_style.h"
#include "platform/gdi/dc.h"

namespace {

// Types whose labels may be road numbers, and the scales between which those are drawn.
constexpr uint32_t kRoadNumberTypeFirst = 1010;
constexpr uint32_t kRoadNumberTypeLast = 1030;
constexpr float kRoadNumberScaleMin = 2.0f;
constexpr float kRoadNumberScaleMax = 500.0f;

uint32_t BatchKey(const MapObject& object, uint32_t phase) {
  return (object.SourceId() & kBatchDirectionMask) | (phase << kBatchPassShift);
}

// The labels of a line run in its first drawing: a road number for road types in the road-number scale range,
// else a name along the line.
void LabelRun(RenderStyle& style, DrawContext& ctx, const MapObject& object, const POINT* points, size_t count,
              int32_t country) {
  const uint32_t type = object.TypeCode();
  const float label_scale = LabelScaleOf(style, type);
  const uint32_t name = rid::EntryNameRef(object.Entry());
  if (label_scale > ctx.scale && IsRoadNumberCase(type, ctx.scale)) {
    ctx.DrawRoadNumberLabel(name, points, count, country, type);
  } else if (label_scale > ctx.scale / ctx.options->labelScaleDivisor) {
    ctx.LabelLine(name, points, count, type);
  }
}

int32_t ClampToArea(int32_t value) { return std::clamp(value, kAreaCoordinateMin, kAreaCoordinateMax); }

bool InsideArea(const POINT& p) {
  return p.x >= kAreaCoordinateMin && p.x <= kAreaInsideMax && p.y >= kAreaCoordinateMin && p.y <= kAreaInsideMax;
}

// One thread draws at a time; the buffer is reused from area to area.
thread_local std::vector<POINT> t_area_screen;
thread_local std::vector<POINT> t_area_cut;
thread_local std::vector<POINT> t_area_points;

// The screen points of a closed outline that trimming it to `cut` (TrimToRect) needs, in order: where the
// projection tells columns by x alone, a point is left out, unconverted, when it and both its neighbours lie on the
// same side left or right of the cut. The trim keeps nothing of such a point: the trim against that side replaces
// the run of points outside that holds all three by the edge between the run's ends, and the point, with an
// outside neighbour on either hand, is none of them; the other sides see all three inside. So the trimmed outline
// is the one of every point converted, at the cost of the points near the strip a pan draws.
void ProjectForCut(const DrawContext& ctx, const std::vector<IntPoint>& shape, const RECT& cut,
                   std::vector<POINT>& screen) {
  screen.clear();
  if (screen.capacity() < shape.size()) screen.reserve(shape.size() + 1024);
  int64_t x_min = 0;
  int64_t x_max = 0;
  if (shape.size() < 3 || !ctx.projection->ColumnsOfWorldX(cut.left, cut.right, x_min, x_max)) {
    for (const IntPoint& point : shape) screen.push_back(ScreenPointOf(ctx, point));
    return;
  }
  // -1 left of the columns, 1 right of them, 0 within.
  const auto side = [&](const IntPoint& point) { return point.x < x_min ? -1 : point.x > x_max ? 1 : 0; };
  int previous = side(shape.back());
  int current = side(shape.front());
  for (size_t i = 0; i < shape.size(); ++i) {
    const int next = side(shape[i + 1 < shape.size() ? i + 1 : 0]);
    if (current == 0 || current != previous || current != next) screen.push_back(ScreenPointOf(ctx, shape[i]));
    previous = current;
    current = next;
  }
}

}  // namespace

bool IsRoadNumberCase(uint32_t type, float scale) {
  return type >= kRoadNumberTypeFirst && type <= kRoadNumberTypeLast && scale > kRoadNumberScaleMin &&
         scale < kRoadNumberScaleMax;
}

COLORREF MonochromeGrey(COLORREF color) {
  const double luminance = 0.16 * GetRValue(color) + 0.54 * GetGValue(color) + 0.30 * GetBValue(color);
  const int grey = std::clamp(static_cast<int>(0.75 * luminance + 64), 0, 255);
  return static_cast<COLORREF>(grey) * 0x010101u;
}

bool DrawSegment(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country) {
  const uint32_t type = object.TypeCode();
  const bool below = LabelScaleOf(style, type) < ctx.scale;
  if (object.PointCount() < 2) return true;
  // A segment's two points are its ends.
  const POINT points[2] = {ScreenPointOf(ctx, object.Point(0)), ScreenPointOf(ctx, object.Point(1))};
  if (points[0].x == points[1].x && points[0].y == points[1].y) return true;
  BatchOf(ctx).AddSegment(ctx, BatchKey(object, phase), points[0], points[1], static_cast<uint16_t>(type));
  if (phase == kSecondPass) return true;
  LabelRun(style, ctx, object, points, 2, country);
  return !(style.lineTable->Lookup(type).hasOverlay && !below);
}

bool DrawPolyline(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country) {
  const uint32_t type = object.TypeCode();
  const bool wants_second_pass = style.lineTable->Lookup(type).hasOverlay && !(LabelScaleOf(style, type) < ctx.scale);
  PolylineBatch& batch = BatchOf(ctx);
  PointCursor cursor(object);
  bool result = true;
  while (const std::optional<size_t> start =
             batch.AddPolyline(ctx, BatchKey(object, phase), cursor, static_cast<uint16_t>(type))) {
    if (phase != kFirstPass) continue;
    LabelRun(style, ctx, object, batch.Points().data() + *start, batch.Points().size() - *start, country);
    if (wants_second_pass) result = false;
  }
  return result;
}

void DrawPoint(RenderStyle& style, DrawContext& ctx, const MapObject& object, DrawTally* tally) {
  const uint32_t type = object.TypeCode();
  RECT drawn{};
  const bool keep_box = tally != nullptr && tally->keepSymbolBoxes;
  const POINT top_left = DrawPointSymbol(style.pointTable->Lookup(type), ctx, object, keep_box ? &drawn : nullptr);
  if (keep_box && drawn.right > drawn.left && drawn.bottom > drawn.top) tally->symbolBoxes.push_back({type, drawn});
  if (!(LabelScaleOf(style, type) > ctx.scale)) return;
  // Only types inside the text table's id range have a text style; the others are labelled in the regular font.
  const TextFont* text = style.textTable->FindById(type);
  ctx.LabelPoint(rid::EntryNameRef(object.Entry()), top_left, type, text ? &text->font : nullptr,
                 text ? text->textColor : 0, text ? text->haloColor : 0xFFFFFF);
}

void DrawArea(RenderStyle& style, DrawContext& ctx, const MapObject& object) {
  FillArea(style.areaTable->Lookup(object.TypeCode()), ctx, object);
}

bool DrawMapObject(RenderStyle& style, DrawContext& ctx, const MapObject& object, uint32_t phase, int32_t country,
                   DrawTally* tally) {
  switch (object.TypeLetter()) {
    case 'l':
    case 'm':
    case 'n':
    case 'o':
      return !DrawSegment(style, ctx, object, phase, country);
    case 'p':
      return !DrawPolyline(style, ctx, object, phase, country);
    case 't':
      DrawPoint(style, ctx, object, tally);
      return false;
    case 'y':
      DrawArea(style, ctx, object);
      return false;
    default:
      return false;
  }
}

POINT DrawPointSymbol(const PointSymbol& symbol, DrawContext& ctx, const MapObject& object, RECT* drawn) {
  int32_t w = 0;
  int32_t h = 0;
  const bool handheld = ctx.options->flavour == DisplayFlavour::kHandheld;
  if (handheld) {
    w = ctx.screenDpiX ? static_cast<int32_t>(static_cast<double>(symbol.width) * ctx.targetDpiX / ctx.screenDpiX) : 0;
    h = ctx.screenDpiY ? static_cast<int32_t>(static_cast<double>(symbol.height) * ctx.targetDpiY / ctx.screenDpiY) : 0;
  } else {
    w = MulDiv(symbol.width, ctx.targetDpiX, ctx.screenDpiX);
    h = MulDiv(symbol.height, ctx.targetDpiY, ctx.screenDpiY);
  }
  const IntRect& box = object.Bounds();
  const IntPoint centre{static_cast<int32_t>((int64_t{box.x1} + box.x2) / 2),
                        static_cast<int32_t>((int64_t{box.y1} + box.y2) / 2)};
  const POINT at = ScreenPointOf(ctx, centre);
  const POINT top_left{at.x - w / 2, at.y - h / 2};
  SetTextColor(ctx.dc, 0);
  if (ctx.colorDepthDiffers) {
    if (handheld || symbol.imageDib.IsEmpty()) return top_left;
    if (drawn != nullptr) *drawn = RECT{top_left.x, top_left.y, top_left.x + w, top_left.y + h};
    if (symbol.maskDib.IsEmpty()) {
      symbol.imageDib.StretchTo(ctx.dc, top_left.x, top_left.y, w, h, SRCCOPY);
      return top_left;
    }
    // The same three steps as on the screen: clearing under the mask and ORing the image in would tint the
    // background wherever the image is not black outside its mask (the transparent colour of a derived mask).
    symbol.imageDib.StretchTo(ctx.dc, top_left.x, top_left.y, w, h, SRCINVERT);
    symbol.maskDib.StretchTo(ctx.dc, top_left.x, top_left.y, w, h, 0x220326);
    symbol.imageDib.StretchTo(ctx.dc, top_left.x, top_left.y, w, h, SRCINVERT);
    return top_left;
  }
  if (!symbol.imageBitmap || !symbol.maskBitmap) return top_left;
  if (drawn != nullptr) *drawn = RECT{top_left.x, top_left.y, top_left.x + w, top_left.y + h};
  // Image XOR, mask AND NOT, image XOR again: the image where the mask is set, the old picture elsewhere.
  HDC memory = CreateCompatibleDC(ctx.dc);
  HGDIOBJ old = SelectObject(memory, symbol.imageBitmap.Get());
  StretchBlt(ctx.dc, top_left.x, top_left.y, w, h, memory, 0, 0, symbol.width, symbol.height, SRCINVERT);
  SelectObject(memory, symbol.maskBitmap.Get());
  StretchBlt(ctx.dc, top_left.x, top_left.y, w, h, memory, 0, 0, symbol.width, symbol.height, 0x220326);
  SelectObject(memory, symbol.imageBitmap.Get());
  StretchBlt(ctx.dc, top_left.x, top_left.y, w, h, memory, 0, 0, symbol.width, symbol.height, SRCINVERT);
  SelectObject(memory, old);
  DeleteDC(memory);
  return top_left;
}

namespace {

// Cuts a closed outline to `rect` one edge of the rectangle at a time (a closed outline against a half-plane).
// Rounded: the parts outside are replaced by runs along the edge, through the crossings rounded to the nearest
// pixel. Not rounded: a part outside is replaced by the straight edge between its first and last points, which lies
// outside too, and the edges that cross into the rectangle stay as they were. Either way a point inside sees the
// same edges on a ray parallel to the cut edge, so the alternate fill of every inner point is unchanged, even for
// outlines that cross themselves; unrounded, the filled pixels inside are those of the uncut outline to the pixel.
void CutToRect(const std::vector<POINT>& outline, const RECT& rect, bool rounded, std::vector<POINT>& out) {
  thread_local std::vector<POINT> t_input;
  std::vector<POINT>& input = t_input;
  input.assign(outline.begin(), outline.end());
  const auto cut = [&](auto inside, auto cross) {
    out.clear();
    if (input.empty()) return;
    POINT previous = input.back();
    bool previous_in = inside(previous);
    for (const POINT& point : input) {
      const bool in = inside(point);
      if (in != previous_in) {
        if (rounded) {
          out.push_back(cross(previous, point));
        } else if (in) {
          out.push_back(previous);
        }
      }
      if (in || (!rounded && previous_in)) out.push_back(point);
      previous = point;
      previous_in = in;
    }
    input.swap(out);
  };
  // The crossing of a-b with the line x = c (or y = c), rounded to the nearest pixel. The differences are taken in
  // double: a point far outside may lie at either end of the 32-bit range.
  const auto at_x = [](const POINT& a, const POINT& b, LONG c) {
    const double t = (static_cast<double>(c) - a.x) / (static_cast<double>(b.x) - a.x);
    return POINT{c, static_cast<LONG>(std::lround(a.y + t * (static_cast<double>(b.y) - a.y)))};
  };
  const auto at_y = [](const POINT& a, const POINT& b, LONG c) {
    const double t = (static_cast<double>(c) - a.y) / (static_cast<double>(b.y) - a.y);
    return POINT{static_cast<LONG>(std::lround(a.x + t * (static_cast<double>(b.x) - a.x))), c};
  };
  cut([&](const POINT& p) { return p.x >= rect.left; },
      [&](const POINT& a, const POINT& b) { return at_x(a, b, rect.left); });
  cut([&](const POINT& p) { return p.x <= rect.right; },
      [&](const POINT& a, const POINT& b) { return at_x(a, b, rect.right); });
  cut([&](const POINT& p) { return p.y >= rect.top; },
      [&](const POINT& a, const POINT& b) { return at_y(a, b, rect.top); });
  cut([&](const POINT& p) { return p.y <= rect.bottom; },
      [&](const POINT& a, const POINT& b) { return at_y(a, b, rect.bottom); });
  out.swap(input);
}

}  // namespace

void ClipToRect(const std::vector<POINT>& outline, const RECT& rect, std::vector<POINT>& out) {
  CutToRect(outline, rect, true, out);
}

void TrimToRect(const std::vector<POINT>& outline, const RECT& rect, std::vector<POINT>& out) {
  CutToRect(outline, rect, false, out);
}

void ClipAreaOutline(const POINT* points, size_t count, std::vector<POINT>& out) {
  out.clear();
  if (count == 0) return;
  if (out.capacity() < count) out.reserve(count + 1024);
  POINT previous = points[count - 1];
  bool previous_inside = InsideArea(previous);
  for (size_t i = 0; i < count; ++i) {
    const POINT& point = points[i];
    const bool inside = InsideArea(point);
    if (inside != previous_inside) {
      // Where the outline crosses the limit, a point between keeps the crossing's direction; clamped like the
      // points themselves so that it stays inside the range too.
      out.push_back(POINT{ClampToArea(static_cast<int32_t>((int64_t{previous.x} + point.x) / 2)),
                          ClampToArea(static_cast<int32_t>((int64_t{previous.y} + point.y) / 2))});
    }
    out.push_back(POINT{ClampToArea(point.x), ClampToArea(point.y)});
    previous = point;
    previous_inside = inside;
  }
}

void FillArea(const AreaBrush& brush, DrawContext& ctx, const MapObject& object) {
  // All points at once: the record's deltas are decoded in one pass.
  const std::vector<IntPoint> shape = object.Shape();
  if (shape.empty()) return;
  // Only the part within the drawing rectangle can show: the outline is trimmed there (1 pixel beyond it), so an
  // area far larger than the view costs what its visible part costs. The trim moves no edge that reaches into the
  // rectangle: the pixels filled do not depend on where the rectangle lies, so a pan's strip and the picture it
  // keeps hold what a full redraw of the view fills. Only an outline that still reaches beyond the area coordinate
  // range is cut to it, with rounded crossings some 16,000 pixels away.
  const RECT part{ctx.rect.left - 1, ctx.rect.top - 1, ctx.rect.right + 1, ctx.rect.bottom + 1};
  std::vector<POINT>& screen = t_area_screen;
  ProjectForCut(ctx, shape, part, screen);
  TrimToRect(screen, part, t_area_cut);
  if (!std::all_of(t_area_cut.begin(), t_area_cut.end(), InsideArea)) {
    ClipToRect(t_area_cut, RECT{kAreaCoordinateMin, kAreaCoordinateMin, kAreaInsideMax, kAreaInsideMax}, t_area_cut);
  }
  if (t_area_cut.size() < 3) return;
  std::vector<POINT>& buffer = t_area_points;
  ClipAreaOutline(t_area_cut.data(), t_area_cut.size(), buffer);
  HPEN null_pen = CreatePen(PS_NULL, 0, brush.fillColor);
  HGDIOBJ old_pen = SelectObject(ctx.dc, null_pen);
  const bool handheld = ctx.options->flavour == DisplayFlavour::kHandheld;
  if (GetDeviceCaps(ctx.dc, BITSPIXEL) > 1 || GetDeviceCaps(ctx.dc, PLANES) > 1) {
    HGDIOBJ old_brush = SelectObject(ctx.dc, brush.brush.Get());
    if (!handheld) SetPolyFillMode(ctx.dc, ALTERNATE);
    // A monochrome pattern brush draws its 0 bits in the text colour.
    SetTextColor(ctx.dc, brush.fillColor);
    Polygon(ctx.dc, buffer.data(), static_cast<int>(buffer.size()));
    SelectObject(ctx.dc, old_brush);
  } else {
    HBRUSH grey = CreateSolidBrush(MonochromeGrey(brush.fillColor));
    HGDIOBJ old_brush = SelectObject(ctx.dc, grey);
    if (!handheld) SetPolyFillMode(ctx.dc, ALTERNATE);
    Polygon(ctx.dc, buffer.data(), static_cast<int>(buffer.size()));
    SelectObject(ctx.dc, old_brush);
    DeleteObject(grey);
  }
  SelectObject(ctx.dc, old_pen);
  DeleteObject(null_pen);
}
