// The interruptible renderer: the layer loop over one level, the second pass, the overlay and the house numbers.
#include "display/map_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "display/drawing_context.h"
#include "display/map_object_painter.h"
#include "display/polyline_batch.h"
#include "display/render_style.h"
#include "display/street_attribute_overlay.h"
#include "platform/user/user.h"

namespace {

// Objects between two looks at the user's input.
constexpr uint32_t kInputCheckInterval = 10;
// Pixels the query rectangle reaches beyond the drawing rectangle, so that symbols and wide lines whose objects
// lie just outside still reach into the view.
constexpr int32_t kQueryMargin = 8;
constexpr float kArrowScale = 4.0f;
constexpr float kHouseNumberScale = 1.0f;
constexpr int32_t kHouseNumberOffset = 10;

// Whether the user asked to stop: Escape pressed since the last look, or a left button press waiting in the
// queue (it stays there for the window).
bool UserInterrupts(DisplayFlavour flavour) {
  if (GetAsyncKeyState(VK_ESCAPE) & 1) return true;
  MSG msg{};
  if (flavour == DisplayFlavour::kHandheld) {
    return PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE) != FALSE;
  }
  return PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE) != FALSE;
}

// Leaves the stock pen and brush selected, so the style's pens and brushes can be deleted when the style goes.
class SelectionRestorer {
 public:
  explicit SelectionRestorer(HDC dc) : m_dc(dc) {}
  ~SelectionRestorer() {
    SelectObject(m_dc, GetStockObject(BLACK_PEN));
    SelectObject(m_dc, GetStockObject(WHITE_BRUSH));
  }
  SelectionRestorer(const SelectionRestorer&) = delete;
  SelectionRestorer& operator=(const SelectionRestorer&) = delete;

 private:
  HDC m_dc;
};

std::string HouseNumberText(const HouseNumber& number) {
  std::string text = std::to_string(number.number);
  if (number.suffix != 0) text += static_cast<char>(number.suffix);
  return text;
}

void WriteText(DrawContext& ctx, const POINT& at, const std::string& text) {
  if (ctx.options->flavour == DisplayFlavour::kHandheld) {
    const std::u16string wide(text.begin(), text.end());
    ExtTextOutW(ctx.dc, at.x, at.y, 0, nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), static_cast<UINT>(wide.size()),
                nullptr);
  } else {
    TextOutA(ctx.dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
  }
}

// The step from `from` towards `to`, shortened to `factor` when longer than 2 pixels, and the offset to the side
// of it that the numbers of side 2 are written at (side 1 gets the opposite).
void HouseNumberPlacement(const POINT& from, const POINT& to, double factor, POINT& d, POINT& o) {
  d = POINT{to.x - from.x, to.y - from.y};
  if (std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)) > 2.0) {
    d = POINT{static_cast<LONG>(d.x * factor), static_cast<LONG>(d.y * factor)};
  }
  if (d.x == 0) {
    o = POINT{d.y > 0 ? -kHouseNumberOffset : kHouseNumberOffset, 0};
  } else if (std::abs(d.x) < std::abs(d.y)) {
    o = POINT{d.y < 0 ? kHouseNumberOffset : -kHouseNumberOffset, 0};
  } else {
    o = POINT{0, kHouseNumberOffset};
  }
}

void DrawHouseNumbers(MapRetrievalEngine& engine, DrawContext& ctx, const IntRect& rect, float scale) {
  if (!ctx.options->houseNumbers || !engine.IsOpen() || !(scale < kHouseNumberScale) || !engine.HasHouseNumberData()) {
    return;
  }
  for (EntryFilterQuery query(engine, rect); query.IsValid(); query.Step()) {
    HouseNumberInfo info;
    bool found = false;
    {
      ReaderLockGuard guard(engine.Lock(), ReaderLock::Side::kReader);
      found = engine.GetHouseNumbers(query.CurrentId(), info);
    }
    if (!found || (info.left.empty() && info.right.empty())) continue;
    const MapObject& object = *query.Object();
    const uint32_t n = object.PointCount();
    if (n < 2) continue;
    SetBkMode(ctx.dc, TRANSPARENT);
    SetTextColor(ctx.dc, 0);
    POINT d;
    POINT o;
    const POINT p0 = ScreenPointOf(ctx, object.Point(0));
    HouseNumberPlacement(p0, ScreenPointOf(ctx, object.Point(1)), 0.3, d, o);
    if (!info.right.empty()) WriteText(ctx, POINT{p0.x + d.x + o.x, p0.y + d.y + o.y}, HouseNumberText(info.right[0]));
    if (!info.left.empty()) WriteText(ctx, POINT{p0.x + d.x - o.x, p0.y + d.y - o.y}, HouseNumberText(info.left[0]));
    const POINT before_last = ScreenPointOf(ctx, object.Point(n - 2));
    HouseNumberPlacement(before_last, ScreenPointOf(ctx, object.Point(n - 1)), n == 2 ? 0.7 : 0.3, d, o);
    const auto write_end = [&](const HouseNumberArray& side, int sign) {
      const std::string text = HouseNumberEndText(side);
      if (text.empty()) return;
      WriteText(ctx, POINT{before_last.x + d.x + sign * o.x, before_last.y + d.y + sign * o.y}, text);
    };
    write_end(info.right, 1);
    write_end(info.left, -1);
  }
}

}  // namespace

std::string HouseNumberEndText(const HouseNumberArray& side) {
  if (side.size() < 2) return {};
  std::string text = HouseNumberText(side[1]);
  // Equal numbers would only repeat the start of the street.
  if (text == HouseNumberText(side[0])) text.clear();
  return text;
}

void DrawTally::Count(uint32_t type_code) {
  ++objects;
  if (IsPoiTypeCode(static_cast<int32_t>(type_code))) ++pointsOfInterest;
  if (type_code >= kFirstRoadType && type_code < kRoadTypeEnd) ++roads;
}

EngineListener& DefaultEngineListener() {
  static EngineListener listener;
  return listener;
}

EntryFilterQuery::EntryFilterQuery(MapRetrievalEngine& engine, const IntRect& rect, EntryTest test)
    : IndexCursor(engine.Index(), rect, Branches::kOverlapping),
      m_object_file(engine.ObjectFile()),
      m_test(std::move(test)),
      m_query_rect(NormalisedRect(rect)) {
  if (engine.Index().Boxes() && engine.Index().Boxes()->Bind(m_object_file.Get())) m_boxes = engine.Index().Boxes();
  Start();
  Seek();
}

void EntryFilterQuery::Step() {
  m_object.Reset();
  IndexCursor::Next();
  Seek();
}

void EntryFilterQuery::Seek() {
  for (; IsValid(); IndexCursor::Next()) {
    if (m_test && !m_test(Entry())) continue;
    m_object.Reset();
    // Most candidates of a view lie outside it: a known box rejects them without decoding.
    IntRect box;
    const bool known = m_boxes && m_boxes->Find(CurrentId(), box);
    if (known && !box.IntersectsClosed(m_query_rect)) continue;
    m_object = LoadMapObject(m_object_file, Entry(), m_object_page, known ? &box : nullptr);
    if (m_object && m_boxes && !known) m_boxes->Remember(CurrentId(), m_object->Bounds());
    if (m_object && m_object->Bounds().IntersectsClosed(m_query_rect)) return;
  }
  m_object.Reset();
  m_object_page.Reset();
}

IntRect QueryRectangle(const DrawContext& ctx) {
  const int32_t left = ctx.rect.left - kQueryMargin;
  const int32_t top = ctx.rect.top - kQueryMargin;
  const int32_t right = ctx.rect.right + kQueryMargin;
  const int32_t bottom = ctx.rect.bottom + kQueryMargin;
  const int32_t step_x = std::max(1, (right - left) / 2);
  const int32_t step_y = std::max(1, (bottom - top) / 2);
  IntRect result;
  bool first = true;
  for (int64_t x = left; x <= right; x += step_x) {
    for (int64_t y = top; y <= bottom; y += step_y) {
      const IntPoint world = ctx.projection->ScreenToWorld(IntPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)});
      if (first) {
        result = IntRect{world.x, world.y, world.x, world.y};
        first = false;
      } else {
        result = IntRect{std::min(result.x1, world.x), std::min(result.y1, world.y), std::max(result.x2, world.x),
                         std::max(result.y2, world.y)};
      }
    }
  }
  return result;
}

bool DrawLevel(MapRetrievalEngine& engine, MapRetrievalEngine& first, RenderStyle& style, DrawContext& ctx, float scale,
               EngineListener* listener) {
  const IntRect rect = QueryRectangle(ctx);
  ctx.nameSource = engine.IsDataOpen() ? engine.NameFileHandle() : six::RefCntPtr<NameFile, six::PlainModel>();
  EngineListener& hearer = listener != nullptr ? *listener : DefaultEngineListener();
  const uint32_t begin = hearer.BeginDraw(ctx);
  if (begin & EngineListener::kEndDrawing) return true;
  const bool want_passes = (begin & EngineListener::kWantPasses) != 0;
  DrawTally* const tally = hearer.Tally();

  SelectionRestorer restorer(ctx.dc);
  PolylineBatch& batch = BatchOf(ctx);
  const bool has_index_tables = engine.IsOpen();
  batch.SetShowArrows(has_index_tables && scale < kArrowScale);
  const DisplayFlavour flavour = ctx.options->flavour;
  // Only a press during the drawing counts: this look clears one made before it.
  GetAsyncKeyState(VK_ESCAPE);

  uint32_t counted = 0;
  const auto interrupted = [&]() { return ++counted % kInputCheckInterval == 0 && UserInterrupts(flavour); };
  uint32_t layer = 0;
  uint32_t info = 0;
  uint32_t source_id = 0;
  std::vector<uint32_t> deferred;
  do {
    uint32_t max_above = layer;
    uint32_t min_above = 255;
    uint32_t next = 0;
    EntryFilterQuery query(engine, rect, [&](const uint8_t* entry) {
      if (!IsTypeVisible(style.scaleTable, rid::EntryTypeCode(entry), scale)) return false;
      const uint32_t entry_layer = rid::EntryTypeByte(entry);
      if (entry_layer > layer) {
        min_above = std::min(min_above, entry_layer);
        max_above = std::max(max_above, entry_layer);
      }
      return entry_layer == layer;
    });
    if (!query.IsValid()) {
      if (min_above > max_above || min_above == 0) break;
      next = min_above;
      if (want_passes) hearer.BeginPass(ctx, info, &source_id);
      layer = next;
      continue;
    }
    uint32_t pass_bits = 0;
    if (want_passes) {
      info = LayerClassOf(query.Object()->TypeCode()) << 16 | layer;
      source_id = 0;
      pass_bits = hearer.BeginPass(ctx, info, &source_id);
      if (pass_bits & EngineListener::kSkipLayer) {
        layer = layer + 1;
        continue;
      }
    }
    style.selectedPenType = 0;
    for (; query.IsValid(); query.Step()) {
      const MapObject& object = *query.Object();
      const uint32_t type = object.TypeCode();
      if ((pass_bits & EngineListener::kFilterTypes) && (hearer.FilterType(ctx, type) & EngineListener::kSkipObject)) {
        continue;
      }
      if ((pass_bits & EngineListener::kFilterObjects) && (source_id == 0 || source_id == object.SourceId()) &&
          (hearer.FilterObject(ctx, engine.GetObject(query.CurrentId())) & EngineListener::kSkipObject)) {
        continue;
      }
      int32_t country = 0;
      if (ctx.options->roadNumbers && LabelScaleOf(style, type) > scale && IsRoadNumberCase(type, scale)) {
        country = has_index_tables ? engine.GetCountry(query.CurrentId()) : first.GetCountry(object.SourceId());
      }
      if (tally != nullptr) tally->Count(type);
      if (DrawMapObject(style, ctx, object, kFirstPass, country, tally)) deferred.push_back(query.CurrentId());
      if (interrupted()) {
        batch.Clear();
        return false;
      }
    }
    batch.Flush(ctx, kFirstPass);
    next = max_above >= min_above ? min_above : 0;
    style.selectedPenType = 0;
    for (const uint32_t id : deferred) {
      const MapObjectHandlePtr handle = engine.MakeObject(id);
      if (handle && handle->Object()) DrawMapObject(style, ctx, *handle->Object(), kSecondPass, 0);
      if (interrupted()) {
        batch.Clear();
        return false;
      }
    }
    batch.Flush(ctx, kSecondPass);
    if (pass_bits & EngineListener::kWantEndPass) hearer.EndPass(ctx, info);
    deferred.clear();
    layer = next;
  } while (layer != 0 && layer != 255);

  DrawStreetAttributes(engine, ctx, rect, AttributeColorsOf(*ctx.options));
  DrawHouseNumbers(engine, ctx, rect, scale);
  if (want_passes) hearer.BeginPass(ctx, EngineListener::kLastPassInfo, &source_id);
  ctx.EndMapDrawing();
  if (begin & EngineListener::kWantEndDraw) hearer.EndDraw(ctx);
  return true;
}
