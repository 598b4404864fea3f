// The street attribute overlay: after the layers of a drawing, whole lines whose attribute word carries one of
// three single bits, and short markers where a street with a start or end bit meets other streets, in colours the
// canvas's owner chooses. Off unless a colour is set; drawn only on levels with index tables and at scales below
// 16. The renderer runs it after the layers.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "platform/gdi/gdi_types.h"

class DrawContext;
class MapObject;
struct PaintOptions;

// The five overlay colours; 0 switches a part off.
struct StreetAttributeColors {
  COLORREF a = 0;  // junction groups 1 and 2
  COLORREF b = 0;  // junction group 3
  COLORREF c = 0;  // line bit 0x40000000
  COLORREF d = 0;  // line bit 0x80000
  COLORREF e = 0;  // line bit 0x100000
  bool Any() const { return (a | b | c | d | e) != 0; }
};

// The bits of one junction group: start, end, and the two bits other streets carry at the junction.
struct JunctionGroup {
  uint32_t start;
  uint32_t end;
  uint32_t other_start;
  uint32_t other_end;
};
constexpr JunctionGroup kJunctionGroup1{0x8000, 0x10000, 0x20000, 0x40000};
constexpr JunctionGroup kJunctionGroup2{0x4000000, 0x8000000, 0x10000000, 0x20000000};
constexpr JunctionGroup kJunctionGroup3{0x200000, 0x400000, 0x800000, 0x1000000};
constexpr uint32_t kAttributeLineBitC = 0x40000000;
constexpr uint32_t kAttributeLineBitD = 0x80000;
constexpr uint32_t kAttributeLineBitE = 0x100000;
// The overlay is drawn below this scale.
constexpr float kAttributeOverlayScale = 16.0f;

// The colours the canvas's paint options carry.
StreetAttributeColors AttributeColorsOf(const PaintOptions& options);

// Draws the overlay of the objects of `rect` (map coordinates) on the context.
void DrawStreetAttributes(MapRetrievalEngine& engine, DrawContext& ctx, const IntRect& rect,
                          const StreetAttributeColors& colors);
// The object's points as one line 4 pixels wide, when its attribute word has `bit`.
void AttributeLine(DrawContext& ctx, const MapObject& object, uint32_t bit, COLORREF color);
// The markers at the junction of the object's start (or end) with the streets there.
void JunctionMarkers(MapRetrievalEngine& engine, DrawContext& ctx, const JunctionGroup& group, const MapObject& object,
                     COLORREF color);
// A line from p to q and a dot at q (world points), with the selected pen and brush.
void JunctionMarker(DrawContext& ctx, const IntPoint& p, const IntPoint& q);
