// The interruptible renderer: the layer loop over one level, the second pass, the overlay and the house numbers.
#include "display/map_renderer.h"

#include <algorithm>
#include <array>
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

// A plain walk over the index entries whose branches meet a rectangle, in the index's order.
class IndexWalk : public IndexCursor {
 public:
  IndexWalk(MapRetrievalEngine& engine, const IntRect& rect)
      : IndexCursor(engine.Index(), rect, Branches::kOverlapping) {
    Start();
  }
};

// The entries of a view whose types are drawn at its scale, gathered in one walk of the index and grouped by their
// layer byte, each layer's entries in the walk's order: what a walk per layer, refusing the other layers' entries,
// would yield. A view is drawn in about eight layers; one walk instead of eight tests each entry once.
class LayerEntries {
 public:
  struct Entry {
    uint32_t id;
    std::array<uint8_t, rid::kEntrySize> bytes;
  };

  LayerEntries(MapRetrievalEngine& engine, const IntRect& rect, const StyleScaleTable& scales, float scale) {
    std::vector<std::pair<uint8_t, Entry>> walked;
    for (IndexWalk walk(engine, rect); walk.IsValid(); walk.Next()) {
      const uint8_t* entry = walk.Entry();
      if (!IsTypeVisible(scales, rid::EntryTypeCode(entry), scale)) continue;
      Entry kept{walk.CurrentId(), {}};
      std::copy_n(entry, rid::kEntrySize, kept.bytes.begin());
      walked.emplace_back(rid::EntryTypeByte(entry), kept);
    }
    // Counting sort by layer: stable, so each layer keeps the walk's order.
    std::array<uint32_t, kLayers> counts{};
    for (const auto& [layer, entry] : walked) ++counts[layer];
    uint32_t start = 0;
    for (size_t layer = 0; layer < kLayers; ++layer) {
      m_starts[layer] = start;
      start += counts[layer];
    }
    m_starts[kLayers] = start;
    m_entries.resize(walked.size());
    std::array<uint32_t, kLayers> next{};
    for (size_t layer = 0; layer < kLayers; ++layer) next[layer] = m_starts[layer];
    for (const auto& [layer, entry] : walked) m_entries[next[layer]++] = entry;
  }

  const Entry* Begin(uint32_t layer) const { return m_entries.data() + m_starts[layer]; }
  const Entry* End(uint32_t layer) const { return m_entries.data() + m_starts[layer + 1]; }
  // The lowest layer above `layer` with entries; 255 when there is none.
  uint32_t LowestAbove(uint32_t layer) const {
    for (uint32_t above = layer + 1; above < kLayers; ++above) {
      if (Begin(above) != End(above)) return above;
    }
    return kLayers - 1;
  }
  // The highest layer above `layer` with entries; `layer` itself when there is none.
  uint32_t HighestAbove(uint32_t layer) const {
    for (uint32_t above = kLayers - 1; above > layer; --above) {
      if (Begin(above) != End(above)) return above;
    }
    return layer;
  }

 private:
  static constexpr size_t kLayers = 256;
  std::vector<Entry> m_entries;
  std::array<uint32_t, kLayers + 1> m_starts{};
};

// The objects of one layer's entries in order; entries whose objects are refused (EntryObjectLoader) are passed
// over.
class LayerObjects {
 public:
  LayerObjects(EntryObjectLoader& loader, const LayerEntries::Entry* begin, const LayerEntries::Entry* end)
      : m_loader(loader), m_at(begin), m_end(end) {
    Seek();
  }
  bool IsValid() const { return static_cast<bool>(m_object); }
  const MapObject& Object() const { return *m_object; }
  uint32_t CurrentId() const { return m_at->id; }
  void Step() {
    ++m_at;
    Seek();
  }

 private:
  void Seek() {
    m_object.Reset();
    for (; m_at != m_end; ++m_at) {
      m_object = m_loader.Load(m_at->id, m_at->bytes.data());
      if (m_object) return;
    }
  }

  EntryObjectLoader& m_loader;
  const LayerEntries::Entry* m_at;
  const LayerEntries::Entry* m_end;
  MapObjectPtr m_object;
};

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

EntryObjectLoader::EntryObjectLoader(MapRetrievalEngine& engine, const IntRect& rect)
    : m_object_file(engine.ObjectFile()), m_query_rect(NormalisedRect(rect)) {
  if (engine.Index().Boxes() && engine.Index().Boxes()->Bind(m_object_file.Get())) m_boxes = engine.Index().Boxes();
}

MapObjectPtr EntryObjectLoader::Load(uint32_t id, const uint8_t* entry) {
  // Most candidates of a view lie outside it: a known box rejects them without decoding.
  IntRect box;
  const bool known = m_boxes && m_boxes->Find(id, box);
  if (known && !box.IntersectsClosed(m_query_rect)) return {};
  MapObjectPtr object = LoadMapObject(m_object_file, entry, m_object_page, known ? &box : nullptr);
  if (object && m_boxes && !known) m_boxes->Remember(id, object->Bounds());
  if (object && !object->Bounds().IntersectsClosed(m_query_rect)) object.Reset();
  return object;
}

EntryFilterQuery::EntryFilterQuery(MapRetrievalEngine& engine, const IntRect& rect, EntryTest test)
    : IndexCursor(engine.Index(), rect, Branches::kOverlapping), m_loader(engine, rect), m_test(std::move(test)) {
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
    m_object = m_loader.Load(CurrentId(), Entry());
    if (m_object) return;
  }
  m_object.Reset();
  m_loader.Release();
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
  const LayerEntries entries(engine, rect, style.scaleTable, scale);
  EntryObjectLoader loader(engine, rect);
  do {
    const uint32_t min_above = entries.LowestAbove(layer);
    const uint32_t max_above = entries.HighestAbove(layer);
    uint32_t next = 0;
    LayerObjects query(loader, entries.Begin(layer), entries.End(layer));
    if (!query.IsValid()) {
      if (min_above > max_above || min_above == 0) break;
      next = min_above;
      if (want_passes) hearer.BeginPass(ctx, info, &source_id);
      layer = next;
      continue;
    }
    uint32_t pass_bits = 0;
    if (want_passes) {
      info = LayerClassOf(query.Object().TypeCode()) << 16 | layer;
      source_id = 0;
      pass_bits = hearer.BeginPass(ctx, info, &source_id);
      if (pass_bits & EngineListener::kSkipLayer) {
        layer = layer + 1;
        continue;
      }
    }
    style.selectedPenType = 0;
    for (; query.IsValid(); query.Step()) {
      const MapObject& object = query.Object();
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
