// MemorySource: a compile source over objects held in memory. The base-map builders of tools/ describe a synthetic
// or imported map with it, and the compiler's tests feed the map compiler from it. It answers every question of
// CompileSource exactly as a compiled map's files would: records encoded like the object file stores them, name
// records like the name file stores them, position numbers numbered like a spatial index of today's version.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/int_geometry.h"

// A value that any number of objects may hold at once (a synthetic town repeats the same house-number lists along
// every street): read like std::optional; copies share one value, which never changes.
template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  // Implicit, so that a plain value is assigned as to an optional.
  SharedValue(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
  SharedValue(const std::optional<T>& value) : m_value(value ? std::make_shared<const T>(*value) : nullptr) {}

  bool has_value() const { return m_value != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *m_value; }
  const T* operator->() const { return m_value.get(); }

 private:
  std::shared_ptr<const T> m_value;
};
using SharedHouseNumbers = SharedValue<SourceHouseNumbers>;

// Walks read the source as they go: keep it alive and add nothing while a walk is in use.
class MemorySource : public CompileSource {
 public:
  // What AddObject answers for an object that cannot be stored (unknown letter, too many points, coordinates
  // outside the 24-bit range, a name text longer than 255 bytes).
  static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
  // Entries per virtual index page; position numbers are page * 128 + index, from page 1 on (page 0 of an index
  // is its header), like an index file of the current version.
  static constexpr uint32_t kEntriesPerPage = rid::kMaxEntries;

  // The small fields first, so that a large map's objects carry little padding.
  struct Object {
    // 't' point, 'l' to 'o' segment (the letter is chosen from the two points), 'p' polyline, 'y' area.
    char letter = 'p';
    uint8_t type_byte = 0;         // Layer.
    uint16_t code = 0;             // Type code.
    uint32_t object_word = 0;      // Flags word of the object's own entry.
    std::vector<IntPoint> points;  // Map units.
    std::vector<NameEntry> names;  // Empty: the object has no name.
    int32_t area_id = -1;          // -1: none.
    uint16_t country = 0;
    std::string postal_code;  // Empty: none; at most 16 bytes are kept.
    SharedHouseNumbers house_numbers;
    std::optional<std::pair<float, float>> entry_point;  // Degrees.
  };

  struct Area {
    int32_t id = 0;
    int32_t parent = -1;  // -1: none.
    int level = 0;
    DegreeRect bounds;
    std::string name;
  };

  struct Country {
    uint16_t code = 0;
    uint8_t home_language = 0;
    std::string own_name;
    std::map<int, std::string> names;  // Language 1 to 18 -> the country's name in it.
  };

  // Stores the object and answers its position number, or kNoPosition when it cannot be stored.
  uint32_t AddObject(const Object& object);
  // The same without a copy, for large maps: the source refers to `object` (which must outlive the source and stay
  // unchanged) for its lookups and for ModelObject; `object_word` stands in for the object's flags word.
  uint32_t AddObjectByReference(const Object& object, uint32_t object_word);
  // Room for this many more objects, so that a large map is not held twice while the store grows.
  void Reserve(size_t objects) { m_objects.reserve(m_objects.size() + objects); }
  void AddArea(const Area& area);
  void AddCountry(const Country& country);
  // A place that GetBoundsByName finds by its text and kind (kind 0: a postal code).
  void AddPlace(const std::string& text, int kind, const DegreeRect& bounds);
  // Fixes the map bounds; without them the bounds are the union of the objects' boxes.
  void SetBounds(const DegreeRect& bounds) { m_bounds = bounds; }
  // A source without index data has no per-object lookups (areas, postal codes, countries).
  void SetHasIndexData(bool has) { m_has_index_data = has; }

  size_t ObjectCount() const { return m_objects.size(); }
  // The position numbers of every stored object, in insertion (and index) order.
  std::vector<uint32_t> PositionNumbers() const;
  // The model object with position number `id`; null when there is none.
  const Object* ModelObject(uint32_t id) const;
  // The object's bounding box in map units; false when there is none.
  bool ObjectBounds(uint32_t id, IntRect& bounds) const;

  bool GetBounds(DegreeRect& bounds) override;
  bool HasIndexData() override { return m_has_index_data; }
  bool HasNameIndex() override { return true; }

  std::unique_ptr<SourceWalk> QueryRect(const IntRect& rect) override;
  std::unique_ptr<SourceWalk> QueryRegion(const ClipRegion& region) override;
  std::unique_ptr<SourceWalk> QueryArea(const IntRect& rect, int32_t area_id) override;
  std::unique_ptr<SourceWalk> QueryPostalCode(const IntRect& rect, const PostalCode& code) override;

  bool GetObject(uint32_t id, SourceObject& object) override;
  std::string GetName(uint32_t name_ref, bool record_form) override;

  int32_t GetAreaId(uint32_t id) override;
  bool GetPostalCode(uint32_t id, PostalCode& code) override;
  uint16_t GetCountry(uint32_t id) override;
  bool GetHouseNumbers(uint32_t id, SourceHouseNumbers& numbers) override;
  bool GetEntryPoint(uint32_t id, float& x, float& y) override;

  int32_t GetParentArea(int32_t area_id, int level) override;
  bool GetAreaBounds(int32_t area_id, DegreeRect& bounds) override;
  bool GetBoundsByName(const std::string& text, int kind, DegreeRect& bounds) override;

  bool GetCountryName(uint16_t country, int language, SourceCountryName& name) override;

 private:
  // The object's record bytes are in m_records from entry.object_ref up to the next object's.
  struct Stored {
    const Object* model = nullptr;  // the source's own copy or the caller's object
    rid::OldInfo entry;
    IntRect bounds;
  };
  class Walk;

  const Stored* Find(uint32_t id) const;
  // The stored object's index in m_objects for a position number; false for a number no object carries.
  bool IndexOf(uint32_t id, size_t& index) const;
  static uint32_t PositionOf(size_t index);
  // A walk over the stored objects, in index order, that stops on those `accept` takes.
  std::unique_ptr<SourceWalk> MakeWalk(std::function<bool(const Stored&, uint32_t id)> accept);

  uint32_t Store(const Object& object, const Object* model, uint32_t object_word);

  std::vector<Stored> m_objects;
  std::deque<Object> m_copies;  // the objects added by AddObject (a deque never moves them)
  std::vector<uint8_t> m_records;
  // The virtual name file: record bytes by name reference, and the reference of each distinct record.
  std::map<uint32_t, std::string> m_names;
  std::map<std::string, uint32_t> m_name_refs;
  uint32_t m_next_name_ref = 0;
  std::map<int32_t, Area> m_areas;
  std::map<uint16_t, Country> m_countries;
  std::map<std::pair<std::string, int>, DegreeRect> m_places;
  std::optional<DegreeRect> m_bounds;
  bool m_has_index_data = true;
};
