// Geometry objects: one named thing of a map as the engine hands it to its users (a point of interest, an area,
// or a street: every connected line object that carries one component of a '/'-separated name). The engine's
// GetGeoMolecule and GetGeoMoleculeByKey and the grouped result sets make them; the search dialogs, the route
// planner and the tools ask them for names, addresses, members, cross streets, house-number positions and
// junctions.
//
// A molecule starts with only its id word (object id, "cookie", in bits 0-27, the name component in bits 28-31),
// its name kind and its source; everything else is loaded on first need and kept. An empty name or type text
// counts as not loaded, so an object without a name is asked again on every call that needs it.
//
// The molecule reaches its map through MoleculeSource, which the per-map engine implements; it refers to the
// source without a count, so the engine must outlive its molecules. A molecule is used by one thread at a time
// and is held through a plain-counted pointer. Nothing here throws; page-cache failures of the source pass through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "foundation/int_geometry.h"
#include "foundation/refcnt.h"

class GeoMolecule;
using GeoMoleculePtr = six::RefCntPtr<GeoMolecule, six::PlainModel>;

// The id word of a molecule.
constexpr uint32_t kMoleculeCookieMask = 0x0FFFFFFF;
constexpr uint32_t kMoleculeComponentShift = 28;
// The name kind of a molecule whose name is read as plain text.
constexpr uint16_t kPlainNameKind = 0xFFFF;
// Type codes of streets: only they have cross streets.
constexpr uint32_t kFirstStreetType = 1005;
constexpr uint32_t kLastStreetType = 1090;
// Cross-street names are kept to 63 characters.
constexpr size_t kMaxCrossStreetName = 63;

// An object of a molecule and a point on it (degrees); cookie -1 and (0, 0) when there is none.
struct MoleculePosition {
  int32_t cookie = -1;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const MoleculePosition&, const MoleculePosition&) = default;
};

// What a molecule reads of its map. The per-map engine implements it; operations marked "locked" take the engine's
// reader lock themselves, the others are called with the map kept open by the molecule's user.
class MoleculeSource {
 public:
  // What a molecule reads of an object's spatial-index entry.
  struct Entry {
    uint32_t name_offset = 0xFFFFFFFF;
    uint16_t type_code = 0;
    char type_letter = 0;
  };

  virtual ~MoleculeSource() = default;
  // The index entry of object `id`; false when the id names none.
  virtual bool ObjectEntry(uint32_t id, Entry& entry) = 0;
  // The raw first text of the name record at `name_offset`; false when the map has no name data or no text there.
  virtual bool NameText(uint32_t name_offset, std::string& text) = 0;
  // The keyed read: `text` the first text (without a leading '/'), `second` the text the record holds for `kind`;
  // `kind` updated as the name file's selection does. False as NameText.
  virtual bool NameTextForKind(uint32_t name_offset, std::string& text, std::string& second, uint16_t& kind) = 0;
  virtual bool PostalCodeOf(uint32_t id, PostalCode& code) = 0;
  // Locked: the text of a type code (empty when unknown).
  virtual std::string TypeName(int32_t type_code) = 0;
  // The area id of object `id`; 0 when unknown.
  virtual int32_t AreaIdOf(uint32_t id) = 0;
  // Locked: the area's ancestor at `level`; -1 when there is none.
  virtual int32_t AncestorArea(int32_t area_id, int32_t level) = 0;
  // The object crawler: fills `members` (ascending ids) with the objects of the street of `cookie` named `name`,
  // restricted to level-2 area `area_filter` unless it is -1. Leaves `members` untouched when `name` is empty or
  // the start object does not carry it.
  virtual void CollectMembers(uint32_t cookie, const std::string& name, int32_t area_filter,
                              std::vector<uint32_t>& members) = 0;
  // Locked: the house numbers of object `id` into a fresh `info`; false when it has none.
  virtual bool HouseNumbers(uint32_t id, HouseNumberInfo& info) = 0;
  // Locked: the shape points of object `id` in stored order; false (empty) when the id names no object.
  virtual bool Shape(uint32_t id, std::vector<IntPoint>& points) = 0;
  // The ids of every object whose bounding box contains `point`, in index order.
  virtual std::vector<uint32_t> ObjectsAt(IntPoint point) = 0;
  // The engine's molecule operations (its GetGeoMolecule and GetGeoMoleculeByKey).
  virtual GeoMoleculePtr Molecule(uint32_t id, uint32_t kind) = 0;
  virtual GeoMoleculePtr MoleculeByKey(int32_t key, const std::string& text, int kind) = 0;
  // The plane the house-number positions are measured in: Gauss-Krueger on the desktop, a sphere's tangent plane
  // on the handheld.
  virtual std::unique_ptr<PolylineResampler> MakeResampler() = 0;
};

class GeoMolecule {
 public:
  virtual ~GeoMolecule() = default;
  virtual uint32_t Id() = 0;
  virtual const std::string& Name() = 0;
  virtual const std::string& SecondText() = 0;
  virtual uint16_t NameKind() = 0;
  // Fetched once, on the first call, also when the map has none (then all zero).
  virtual const ::PostalCode& PostalCode() = 0;
  virtual const std::string& TypeText() = 0;
  virtual uint16_t TypeCode() = 0;
  virtual int32_t AreaId() = 0;
  virtual int32_t AncestorArea(int32_t level) = 0;
  // The ids of the objects that make up this molecule, collected on first use.
  virtual const std::vector<uint32_t>& MemberIds() = 0;
  // The ids of the molecules of the streets that start or end at an end point of one of this street's objects,
  // ordered by name (case-insensitively), then by id. Empty for anything but a street.
  virtual std::vector<uint32_t> CrossStreets() = 0;
  virtual bool HasHouseNumbers() = 0;
  virtual bool HasHouseNumber(HouseNumber number) = 0;
  // The member that holds `number` and the point where it lies; without one, a representative member and point.
  virtual MoleculePosition LocateHouseNumber(HouseNumber number) = 0;
  // A member of this street and the point it shares with a member of molecule `other`.
  virtual MoleculePosition FindJunction(uint32_t other) = 0;
};

class GeoMoleculeImpl final : public GeoMolecule {
 public:
  GeoMoleculeImpl(MoleculeSource* source, uint32_t id, uint16_t name_kind)
      : m_id(id), m_name_kind(name_kind), m_source(source) {}

  uint32_t Id() override { return m_id; }
  const std::string& Name() override;
  const std::string& SecondText() override;
  uint16_t NameKind() override;
  const ::PostalCode& PostalCode() override;
  const std::string& TypeText() override;
  uint16_t TypeCode() override;
  int32_t AreaId() override;
  int32_t AncestorArea(int32_t level) override;
  const std::vector<uint32_t>& MemberIds() override;
  std::vector<uint32_t> CrossStreets() override;
  bool HasHouseNumbers() override;
  bool HasHouseNumber(HouseNumber number) override;
  MoleculePosition LocateHouseNumber(HouseNumber number) override;
  MoleculePosition FindJunction(uint32_t other) override;

  // Picks the component of object `cookie`'s name text that `name` is a prefix of (ASCII case folded; an empty
  // name takes component 0), makes it this molecule's name (and second text, for a plain name kind) and returns
  // its index; -1 when none matches.
  int32_t SelectNameComponent(uint32_t cookie, const std::string& name);

  // The geometry result sets name a molecule after the component they found and fill its members by their own
  // crawl, which shares their visit marks.
  void SetName(const std::string& name) {
    m_name = name;
    if (m_name_kind == kPlainNameKind) m_second_text = name;
  }
  std::vector<uint32_t>& Members() { return m_members; }

  uint32_t Cookie() const { return m_id & kMoleculeCookieMask; }
  uint32_t Component() const { return m_id >> kMoleculeComponentShift; }

 private:
  friend GeoMoleculePtr MakeGeoMoleculeForName(MoleculeSource* source, uint32_t cookie, const std::string& text,
                                               int kind);

  // The object's name text by the molecule's name kind (the keyed read updates the second text and the kind).
  bool ReadNameText(uint32_t cookie, std::string& text);
  void LoadNames();
  void CollectMembers();

  uint32_t m_id;
  std::vector<uint32_t> m_members;
  std::string m_name;
  std::string m_second_text;
  std::string m_type_text;
  ::PostalCode m_postal_code;
  bool m_postal_code_fetched = false;
  uint16_t m_name_kind;
  MoleculeSource* m_source;
};

// The engine's molecule factories. Empty for id 0 and -1. The name kind is the low 16 bits of `kind`.
GeoMoleculePtr MakeGeoMolecule(MoleculeSource* source, uint32_t id, uint32_t kind);
// For object `cookie` (the engine has mapped the key) and the name component `text` selects: id word
// cookie | component << 28 and the component as the name. When no component matches, the component bits are all
// set (component 15), so the molecule names nothing and gathers no members.
GeoMoleculePtr MakeGeoMoleculeForName(MoleculeSource* source, uint32_t cookie, const std::string& text, int kind);

// The point (degrees) where objects a and b meet: with index -1 the first of (first of a, first of b), (first of a,
// last of b), (last of a, first of b), (last of a, last of b) whose coordinates are equal; otherwise point `index`
// of a when it is b's first or last point. (0, 0) when there is none: a meeting exactly at (0, 0) counts as none.
GeoPoint CommonEndPoint(MoleculeSource& source, uint32_t a, uint32_t b, int32_t index);

// A stored point in float degrees.
GeoPoint DegreesOf(IntPoint point);
