// What traffic messages use of the map engine: a country's name in a language, the points of the map object of a
// key, and the objects of a rectangle with their attribute word. EngineMapAccess answers over the handheld's
// retrieval engine; tests give a small map of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace traffic {

class TmcMapAccess {
 public:
  virtual ~TmcMapAccess() = default;
  // The country's name in the language; empty when the map has none.
  virtual std::u16string CountryName(uint16_t country, uint16_t language) = 0;
  // The points (x, y in degrees) of the map object of the key, in order; false when there is no such object.
  virtual bool ObjectPoints(int32_t key, std::vector<std::pair<float, float>>& points) = 0;
  // Calls `found` with the identifier and attribute word of each object in the rectangle (degrees) whose type lies
  // in [type_low, type_end): type_end itself is excluded, as in the engine's object query.
  virtual void QueryObjects(float x1, float y1, float x2, float y2, int32_t type_low, int32_t type_end,
                            const std::function<void(uint32_t identifier, uint32_t attributes)>& found) = 0;
};

using TmcMapAccessPtr = std::shared_ptr<TmcMapAccess>;

}  // namespace traffic
