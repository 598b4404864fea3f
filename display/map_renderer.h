// The interruptible renderer: draws one level of a map into a drawing context layer by layer, second pens after
// each layer, then the street attribute overlay and house numbers, and gives up within ten objects when the user
// presses Escape or a mouse button (the caller paints again from the start). The level engine's Draw runs it; a
// listener (the engine-bound canvas) hears of the drawing and its layers and may skip layers, types or objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "display/style_scale_table.h"
#include "platform/gdi/gdi_types.h"

class DrawContext;
class RenderStyle;

// What one drawing drew, counted where it draws: every object handed to the painter for its first drawing, those of
// them that are points of interest and roads, and, when the owner asks for them, the box of every point symbol
// blitted (in the drawing context's coordinates). Integer increments on the drawing path, no calls out: a canvas
// can keep one for every paint at no cost to the moving map.
struct DrawTally {
  struct Symbol {
    uint32_t typeCode = 0;
    RECT box{};
  };
  // The road types, 1005 to 1099.
  static constexpr uint32_t kFirstRoadType = 1005;
  static constexpr uint32_t kRoadTypeEnd = 1100;  // exclusive

  void Clear() {
    objects = 0;
    pointsOfInterest = 0;
    roads = 0;
    symbolBoxes.clear();
  }
  void Count(uint32_t type_code);

  uint32_t objects = 0;
  uint32_t pointsOfInterest = 0;
  uint32_t roads = 0;
  // Off by default: the boxes are only kept for an owner that reads them.
  bool keepSymbolBoxes = false;
  std::vector<Symbol> symbolBoxes;
};

// What the canvas hears of a drawing. Results are bit sets; bit 0 always means skip (or, from BeginDraw, end).
class EngineListener {
 public:
  // BeginDraw bits.
  static constexpr uint32_t kEndDrawing = 1;
  static constexpr uint32_t kWantEndDraw = 2;
  static constexpr uint32_t kWantPasses = 4;
  // BeginPass bits.
  static constexpr uint32_t kSkipLayer = 1;
  static constexpr uint32_t kWantEndPass = 2;
  static constexpr uint32_t kFilterObjects = 8;
  static constexpr uint32_t kFilterTypes = 16;
  // FilterType and FilterObject bit.
  static constexpr uint32_t kSkipObject = 1;
  // The layer info of the call after the last layer: class 3, layer 255.
  static constexpr uint32_t kLastPassInfo = 0x300FF;

  virtual ~EngineListener() = default;
  virtual uint32_t BeginDraw(DrawContext&) { return 0; }
  // `info` is (class << 16) | layer; the listener may set `*source_id` to filter the layer's objects by it.
  virtual uint32_t BeginPass(DrawContext&, uint32_t /*info*/, uint32_t* /*source_id*/) { return 0; }
  virtual uint32_t FilterType(DrawContext&, uint32_t /*type_code*/) { return 0; }
  virtual uint32_t FilterObject(DrawContext&, const MapObjectHandlePtr&) { return 0; }
  virtual void EndPass(DrawContext&, uint32_t /*info*/) {}
  virtual void EndDraw(DrawContext&) {}
  // Where the drawing counts what it draws; null: nothing is counted.
  virtual DrawTally* Tally() { return nullptr; }
};

// The listener a drawing without one uses: the base answers.
EngineListener& DefaultEngineListener();

// The layer class of a type code: 0 below 1000, 1 up to 1999, 2 from 2000.
inline uint32_t LayerClassOf(uint32_t type_code) { return type_code < 1000 ? 0 : type_code < 2000 ? 1 : 2; }

// Whether objects of `type` are drawn at `scale`: its maximum scale is above it. Types beyond the table have no
// style and are never drawn.
inline bool IsTypeVisible(const StyleScaleTable& scales, uint32_t type, float scale) {
  return type < scales.Count() && scales[type].maxScale > scale;
}

// The objects of one level's index entries for a query rectangle: an entry whose box is known and misses the
// rectangle is refused without decoding its record; an object that cannot be made (a record that does not decode,
// or the thread's object pool full) or whose box misses the rectangle (closed test) is null. The object read last
// holds its object-file block, so a run of entries in one block reads it once.
class EntryObjectLoader {
 public:
  EntryObjectLoader(MapRetrievalEngine& engine, const IntRect& rect);
  EntryObjectLoader(const EntryObjectLoader&) = delete;
  EntryObjectLoader& operator=(const EntryObjectLoader&) = delete;

  // The object of `entry` (its 16 bytes) at position `id`, or null.
  MapObjectPtr Load(uint32_t id, const uint8_t* entry);
  // Lets go of the block held.
  void Release() { m_object_page.Reset(); }

 private:
  PagedFilePtr m_object_file;
  ObjectBoxTablePtr m_boxes;  // the index's box table when it serves the object file
  CachedPagePtr m_object_page;
  IntRect m_query_rect;
};

// An index walk over one level that refuses entries by their 16 bytes before any object is made, then yields the
// objects whose boxes meet the rectangle (closed test). An entry whose object cannot be made (a record that does
// not decode, or the thread's object pool full) is passed over.
class EntryFilterQuery : public IndexCursor {
 public:
  using EntryTest = std::function<bool(const uint8_t* entry)>;

  // No test: every entry.
  EntryFilterQuery(MapRetrievalEngine& engine, const IntRect& rect, EntryTest test = nullptr);
  ~EntryFilterQuery() override { m_object.Reset(); }  // The object reads the pages: it goes first.
  EntryFilterQuery(const EntryFilterQuery&) = delete;
  EntryFilterQuery& operator=(const EntryFilterQuery&) = delete;

  // The current object; valid while the query is.
  const MapObjectPtr& Object() const { return m_object; }
  // On to the next passing entry.
  void Step();

 private:
  void Seek();

  EntryObjectLoader m_loader;
  MapObjectPtr m_object;
  EntryTest m_test;
};

// Draws the level whose engine is `engine` with `style` (already the context's renderer, background filled). `first`
// is the first level's engine, which answers country codes for levels without index tables. False when the user
// interrupted the drawing; the polyline batch is then emptied without being drawn.
bool DrawLevel(MapRetrievalEngine& engine, MapRetrievalEngine& first, RenderStyle& style, DrawContext& context,
               float scale, EngineListener* listener);

// The text written at the end of a street side: its second house number when that reads differently from the
// first (number and suffix); empty when the side has fewer than two numbers or both read alike.
std::string HouseNumberEndText(const HouseNumberArray& side);

// The map rectangle the drawing queries: the context's rectangle widened by 8 pixels, sampled at its corners, edge
// midpoints and centre and converted to map coordinates (the projection is not linear).
IntRect QueryRectangle(const DrawContext& context);
