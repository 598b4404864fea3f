// The counted handle of one map object as the per-map engine hands it out (GetObject, GetObjectByKey, MakeObject):
// it keeps the object's spatial-index page and object-file page alive together with the map object built on them,
// and fetches the object's name and postal code on first use. The queries, the compile source over an engine and
// the tools read objects through it.
//
// A handle holds a MapObject of the calling thread's pool: use and release it on the thread that made it. It keeps
// a plain pointer to its engine's opened map (opened_map.h) for the lazy lookups, so it must not outlive the
// engine. The lookups take the engine's reader lock: a handle may be read while another thread reopens the map (its
// own pages stay valid).
//
// Texts the routing and guidance read (NameText, Names, RouteNumbers, Signposts) come in the build's text form
// (engine_flavour.h): 8-bit on the desktop, UTF-16 on the handheld.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/adas_record.h"
#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/map_object.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"
#include "foundation/paged_file.h"
#include "foundation/refcnt.h"

class OpenedMap;

// The pages an object lives in and the object itself, released together.
class ObjectPageHolder {
 public:
  explicit ObjectPageHolder(LoadedObject loaded) : m_loaded(std::move(loaded)) {}
  ~ObjectPageHolder() { m_loaded.object.Reset(); }  // the object reads the pages: release it first

  const MapObjectPtr& Object() const { return m_loaded.object; }

 private:
  LoadedObject m_loaded;
};
using ObjectPageHolderPtr = six::RefCntPtr<ObjectPageHolder, six::PlainModel>;

// The first and the last point of an object's shape in degrees, as its handle's PointDegrees gives them, and its
// number of points (a point object's two ends are its one point).
struct ObjectEnds {
  float first_x = 0;
  float first_y = 0;
  float last_x = 0;
  float last_y = 0;
  uint32_t count = 0;
};

class MapObjectHandle {
 public:
  MapObjectHandle(ObjectPageHolderPtr pages, uint32_t id, OpenedMap* map);
  virtual ~MapObjectHandle() = default;
  MapObjectHandle(const MapObjectHandle&) = delete;
  MapObjectHandle& operator=(const MapObjectHandle&) = delete;

  virtual const ObjectPageHolderPtr& PageHolder() const { return m_pages; }
  // Byte 10 of the index entry: the drawing layer.
  virtual uint8_t Layer() const;
  // 0 point ('t'), 2 area ('y', 'z'), 1 every other letter.
  virtual int Kind() const;
  // The name, capitalised word by word, without one leading '/'; empty when the map has no name file.
  virtual std::string Name();
  virtual DegreeRect BoundsDegrees() const;
  virtual uint32_t PointCount() const;
  // Point `index` in degrees (x, y).
  virtual void PointDegrees(uint32_t index, float& x, float& y) const;
  virtual uint32_t TypeCode() const;
  // The ancestor at `level` of the object's area (the engine's LookupValue); -1 when there is none.
  virtual int32_t AreaAncestor(int32_t level);
  // The postal code (16 bounded bytes); all zero when the map has none.
  virtual const PostalCode& GetPostalCode();
  // The names of the stored text: the primary one (the text before the first '/', none when the text begins with
  // '/') and the alternative ones (the pieces after it); each appends to `list` and answers whether it is non-empty.
  virtual bool PrimaryName(std::vector<std::string>& list);
  virtual bool AlternativeNames(std::vector<std::string>& list);
  // The road attribute word of the index entry's attribute word.
  virtual void RoadAttributes(uint32_t& attributes) const;
  // Empties `list`; when the attribute word marks signposts (bit 25), lists them from the map's signpost table.
  // True when there is one.
  virtual bool Signposts(std::vector<SignpostEntry>& list);
  // Clears `points`, appends every point of the object and answers whether there is one.
  virtual bool ShapeInto(std::vector<IntPoint>& points) const;
  // Whether this object starts a junction of group 0, 1 or 2 together with the object of `key` (the lines meeting
  // at this object's first point, counted through the engine's objects).
  virtual bool IsJunctionStart0(const int32_t* key);
  virtual bool IsJunctionStart1(const int32_t* key);
  virtual bool IsJunctionStart2(const int32_t* key);
  // When the attribute word marks a driver-assistance record (its top bit), the record from the map's table;
  // otherwise, or when the table has none, an empty pointer.
  virtual AdasRecordPtr GetAdasRecord();
  // The object's country code; 0 when the map has none.
  virtual uint16_t Country();

  // The object's area id (the engine's lookup through its index entry); 0 or -1 when the map has none.
  int32_t AreaId();
  // The house numbers of a street element; false when the map has none for it.
  bool GetHouseNumbers(HouseNumberInfo& info);

  // ---- what routing and guidance read of an object ----

  // The first u32 of the spatial-index entry, as stored (not the road attribute word: its bits 20 and 25 become
  // road bits 26 and 24; see RoadAttributes).
  uint32_t IndexEntryWord() const { return Object()->SourceId(); }
  // The object's value of a per-object attribute (code 2: the secondary text's key); 0xFFFFFFFF when the map has
  // no attribute values, as base maps have none.
  virtual uint32_t AttributeValue(int32_t code) const;
  // Clears `points`, appends every point in degrees (x, y) in stored order and answers whether there is one.
  bool ShapePoints(std::vector<std::pair<float, float>>& points) const;
  // Clears `points`, appends the object's entry points in degrees (where a point object is reached from the road)
  // and answers whether there is one.
  bool ReferencePoints(std::vector<std::pair<float, float>>& points);
  // Name in the build's text form.
  EngineString NameText();
  // Empties `list`, then the primary name (Names) or the alternative names, which carry a road's route numbers
  // (RouteNumbers), in the build's text form; true when the list is not empty.
  bool Names(std::vector<EngineString>& list);
  bool RouteNumbers(std::vector<EngineString>& list);

  uint32_t Id() const { return m_id; }
  const MapObjectPtr& Object() const { return m_pages->Object(); }
  // The 16-byte spatial-index entry.
  const uint8_t* Entry() const { return Object()->Entry(); }
  // Object-file bytes of the geometry record.
  uint32_t RecordLength() const { return Object()->RecordLength(); }

 private:
  ObjectPageHolderPtr m_pages;
  std::string m_name = "@";  // "@": not fetched yet
  bool m_postal_code_fetched = false;
  PostalCode m_postal_code;
  uint32_t m_id;
  OpenedMap* m_map;
};
