// Fuzz target of the junction pictures' geometry: segment lists of arbitrary floats (huge, equal, non-finite)
// through ClipSegments, KeepConnected, DrawRoad and DrawArrow into a memory DC. Every point handed to the drawing
// calls is an integer within the screen range; nothing crashes or reads outside a list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "handheld/mapviews/junction_image_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

size_t FuzzSeedCount() { return 2; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  const float values[][5] = {{1, 10, 10, 50, 50}, {1, 50, 50, 90, 10}, {2, 50, 50, -30, 80}, {3, 5, 5, 5, 5}};
  std::vector<uint8_t> input{static_cast<uint8_t>(index * 37)};
  const size_t count = index == 0 ? 4 : 2;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values[k]);
    input.insert(input.end(), bytes, bytes + sizeof values[k]);
  }
  return input;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // Twelve segments are enough to mix every case; the huge polygons of broken lists cost their fill time each.
  if (size < 1 || size > 241) return 0;
  const uint8_t mode = input[0];
  JunctionSegmentList lists[3];
  for (size_t at = 1, k = 0; at + 20 <= size; at += 20, ++k) {
    float values[5];
    std::memcpy(values, input + at, sizeof values);
    uint32_t id = 0;
    std::memcpy(&id, input + at, sizeof id);
    lists[k % 3].push_back(JunctionSegment{static_cast<int32_t>(id % 7), GeoPoint{values[1], values[2]},
                                           GeoPoint{values[3], values[4]}});
  }
  static HDC dc = [] {
    HDC made = CreateCompatibleDC(nullptr);
    std::vector<uint32_t> pixels(240 * 200, 0);
    SelectObject(made, platform::CreateBitmapFromPixels(240, 200, pixels.data()));
    return made;
  }();
  const int32_t left = (mode & 1) != 0 ? -50 : 0;
  const int32_t right = (mode & 2) != 0 ? 0 : 240;
  for (JunctionSegmentList& list : lists) ClipSegments(list, left, 0, right, 200);
  KeepConnected(lists[0], lists[1], lists[2]);

  RouteResult route;
  JunctionImageView view(u"", route, EngineInterfacePtr());
  view.SetAttributes(0xFF00, 0x7B5218, 0xB4FF, 0xB28A12, 0x3535FF, 0x7B5218, 0.05, (mode >> 2) % 40, 40, 10, 10, u"");
  // The unclipped input too: the drawing calls get whatever a broken list could hold.
  for (size_t at = 1; at + 20 <= size; at += 20) {
    float values[5];
    std::memcpy(values, input + at, sizeof values);
    const JunctionSegment segment{1, GeoPoint{values[1], values[2]}, GeoPoint{values[3], values[4]}};
    view.DrawArrow(dc, segment);
    view.DrawRoad(dc, JunctionSegmentList{segment}, (mode >> 2) % 40, 0xFF);
  }
  for (const JunctionSegmentList& list : lists) view.DrawRoad(dc, list, 16, 0xFF00);
  return 0;
}
