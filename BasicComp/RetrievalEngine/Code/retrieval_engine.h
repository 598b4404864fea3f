// The multi-level engine's interface, as every caller that does not draw reaches it: routing, guidance, traffic
// messages, the onboard server, the address database, the optimiser and the export job hold an engine through it.
// The display's level engine (display/level_engine.h) implements it; only the map views and the drawing tools
// need that class itself. The drawing operations keep their slots here but name the display's types by
// declaration only, so this header, and every caller below the map views, stays clear of the renderer.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "foundation/open_error.h"

// The display's drawing target and drawing listener (display/drawing_context.h, display/map_renderer.h).
class DrawContext;
class EngineListener;
class MapRetrievalEngine;

namespace RetrievalEngine {

// The per-map operations in their order, then those of a multi-level engine. The handheld's callers reach the same
// operations (and the two country lookups at the end, which only they use); QueryObjects and the opened and closed
// signals stay on the second interface, ObjectQuerySource, in both builds.
class IRetrievalEngine : public IMapRetrievalEngine {
 public:
  // Draws the view of the context at `scale` through the listener (null: the default listener). True when the
  // drawing ran to its end or the listener ended it at its start; false with no map or no level (nothing drawn),
  // with no usable style (the view cleared to white, the context left without renderer), or when the user
  // interrupted it.
  virtual bool Draw(DrawContext& context, float scale, EngineListener* listener) = 0;
  // The object of the highest layer under a rectangle in degrees, of a type visible at `scale`; empty when none.
  virtual MapObjectHandlePtr PickObject(float x1, float y1, float x2, float y2, float scale) = 0;
  // The per-map engine of the level for `scale` (the caller holds no reference); `level_scale` receives its
  // scale. Null (and `level_scale` untouched) when no map is open.
  virtual MapRetrievalEngine* SelectLevel(float scale, float* level_scale) = 0;
  // The primary or alternate style-set path of the level for `scale`; null when no map is open. The text belongs
  // to the level.
  virtual const char* GetLevelStyleFile(float scale, bool alternate) = 0;
  // Asks for the primary or alternate style variant and loads it into the level for `scale` now (the others when
  // they are next drawn). False when no map is open or the file cannot be loaded.
  virtual bool SetStyleVariant(float scale, bool alternate) = 0;
  // Three operations no program calls: the first answers false, the others do nothing.
  virtual bool ReservedQuery(int32_t value) = 0;
  virtual void ReservedSetting(int32_t value) = 0;
  virtual void ReservedReset() = 0;

  // The country lookups of the handheld's interface, answered from the first level's country table.
  // The country's records in `language` (or its own name where it has none in that language), in code order.
  virtual std::vector<CountryRecordPtr> ListCountries(uint16_t language) = 0;
  // The country's name in `language`, else its own name (the record of language 100 or above); empty when no
  // map is open, the map has no country table or the country has neither name.
  virtual CountryRecordPtr GetCountryRecord(uint16_t country, uint16_t language) = 0;
  // The type codes of the point objects of an area (a city's points of interest) in code order, from the first
  // level: the points inside the area's extent whose area is the area itself or one of the areas it contains.
  // Empty when no map is open or the map does not know the area.
  virtual std::set<int32_t> GetPoiTypeCodes(int32_t area_id) = 0;
  // The name of an area id and of a type code from the first level, in the build's text form (UTF-16 on the
  // handheld); empty when no map is open or the map has no such area or type.
  virtual EngineString GetAreaName(int32_t area_id) = 0;
  virtual EngineString GetTypeText(int32_t type) = 0;

  // Why the last Open failed, naming the file at fault (the level list, a map file or a style set); cleared by
  // each Open. Set too by an Open that succeeds with a list that names no level. Read on the thread that opened.
  virtual const OpenError& LastOpenError() const = 0;

  // The ends of GetObjectByKey(key)'s object; false when there is no such object. By default read through that
  // object; an engine may read them without making it (a shape's points between its ends are not decoded).
  virtual bool GetObjectEndsByKey(int32_t key, ObjectEnds& ends) {
    const MapObjectHandlePtr object = GetObjectByKey(key);
    if (!object) return false;
    ends.count = object->PointCount();
    object->PointDegrees(0, ends.first_x, ends.first_y);
    object->PointDegrees(ends.count - 1, ends.last_x, ends.last_y);
    return true;
  }
  // The area ancestor at `level` of GetObjectByKey(key)'s object (its AreaAncestor); -1 when there is no such object
  // or no such ancestor. By default asked of that object; an engine may look it up without making the object (a
  // listed city's region needs the area of its place, not the place's shape).
  virtual int32_t GetObjectAncestorByKey(int32_t key, int32_t level) {
    const MapObjectHandlePtr object = GetObjectByKey(key);
    return object ? object->AreaAncestor(level) : -1;
  }
};

}  // namespace RetrievalEngine
