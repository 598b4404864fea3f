// What the map compiler, the spatial index writer and the level finalisation read of the map they compile from:
// bounds, entry walks over a rectangle or a selection, each object's own entry and record, name records and the
// per-object lookups. The per-map engine answers it for an export from a base map; MemorySource answers it over
// objects held in memory (the base-map builders of tools/ and the compiler's tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/int_geometry.h"

class ClipRegion;

// One object as the finalisation copies it: the object's own index entry in the source (its first field is the
// object word with the object's flags), its bounding box in map units, and its record bytes exactly as the
// object file stores them (geometry record).
struct SourceObject {
  rid::OldInfo entry;
  IntRect bounds;
  std::vector<uint8_t> record;
};

// House numbers of one street: the two side codes and the numbers of each side in the order the source keeps
// them (the finalisation takes the first and the last of each side).
struct SourceHouseNumbers {
  uint8_t side1_code = 0;
  uint8_t side2_code = 0;
  std::vector<uint32_t> side1;
  std::vector<uint32_t> side2;
};

// A country's name in one language: index 0 is the country's own name (with the number of its home language),
// 1 to 18 its name in language 1 to 18.
struct SourceCountryName {
  uint8_t home_language = 0;
  std::string name;
};

// A cursor over the source's entries that pass a selection, in the source's index order. It stands on the first
// accepted entry when made, or is exhausted.
class SourceWalk {
 public:
  virtual ~SourceWalk() = default;
  virtual bool IsValid() const = 0;
  // The object's position number in the source (its object id).
  virtual uint32_t CurrentId() const = 0;
  // The 16-byte index entry of the current object, as the source's index holds it.
  virtual rid::OldInfo Entry() const = 0;
  // The current object's bounding box in map units.
  virtual IntRect ObjectBounds() const = 0;
  // Moves to the next accepted entry; exhausted after the last.
  virtual void Next() = 0;
};

class CompileSource {
 public:
  virtual ~CompileSource() = default;

  // The map's bounds in degrees; false when the source holds no map.
  virtual bool GetBounds(DegreeRect& bounds) = 0;
  // Whether the source's per-object lookup tables (areas, postal codes, countries) exist.
  virtual bool HasIndexData() = 0;
  // Whether the source's object ids are position numbers (true for every compiled map).
  virtual bool HasNameIndex() = 0;

  // Entries whose object's box overlaps `rect` (map units, boundaries included).
  virtual std::unique_ptr<SourceWalk> QueryRect(const IntRect& rect) = 0;
  // Entries whose object's box meets the region.
  virtual std::unique_ptr<SourceWalk> QueryRegion(const ClipRegion& region) = 0;
  // Entries overlapping `rect` that lie in the area (or one of its districts) or are areas themselves.
  virtual std::unique_ptr<SourceWalk> QueryArea(const IntRect& rect, int32_t area_id) = 0;
  // Entries overlapping `rect` whose postal code is `code`, and area objects.
  virtual std::unique_ptr<SourceWalk> QueryPostalCode(const IntRect& rect, const PostalCode& code) = 0;

  // The object with position number `id`; false when there is none.
  virtual bool GetObject(uint32_t id, SourceObject& object) = 0;
  // The name at `name_ref` as the name file hands it out: with `record_form` the record bytes up to and including
  // the first '|', otherwise the first entry's length byte, text and code byte. Empty for -1 or no name.
  virtual std::string GetName(uint32_t name_ref, bool record_form) = 0;

  // Per-object lookups by position number: -1, false or 0 when the source has no answer.
  virtual int32_t GetAreaId(uint32_t id) = 0;
  virtual bool GetPostalCode(uint32_t id, PostalCode& code) = 0;
  virtual uint16_t GetCountry(uint32_t id) = 0;
  virtual bool GetHouseNumbers(uint32_t id, SourceHouseNumbers& numbers) = 0;
  // The object's first entry point; false when it has none.
  virtual bool GetEntryPoint(uint32_t id, float& x, float& y) = 0;

  // Areas and places for the area and postal-code selections.
  virtual int32_t GetParentArea(int32_t area_id, int level) = 0;
  virtual bool GetAreaBounds(int32_t area_id, DegreeRect& bounds) = 0;
  virtual bool GetBoundsByName(const std::string& text, int kind, DegreeRect& bounds) = 0;

  // Country names for Countries.fsr; false when the source has no record for that language.
  virtual bool GetCountryName(uint16_t country, int language, SourceCountryName& name) = 0;
};
