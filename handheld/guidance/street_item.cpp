/*
 * Copies street fields between route items and StreetItems, decodes the flags and type codes in
 * them, and reads the matching map objects from the retrieval engine. In EngineObjectSource the
 * lookups by element id go through Handle, which yields an empty handle for id 0 or without an
 * engine; the caller then returns an empty result. Names and sign texts pass through ToUtf16 on
 * the way out, while a signpost's short text is handed on as the engine gives it. The source holds
 * nothing but the engine pointer, so each query asks the engine again.
 */
#include "handheld/guidance/street_item.h"

#include <type_traits>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "platform/kernel/codepage.h"

namespace guidance {

StreetItem StreetItem::From(const RouteItem& item) {
  StreetItem street;
  street.start = item.start;
  street.element_id = item.link_id;
  street.length = item.length;
  street.duration = item.travel_time;
  street.attributes = item.attributes;
  street.type_code = item.type_code;
  return street;
}

// RouteItem fields that StreetItem lacks keep their defaults, so From followed by ToRouteItem does
// not give back the whole item.
RouteItem StreetItem::ToRouteItem() const {
  RouteItem item;
  item.start = start;
  item.link_id = element_id;
  item.length = length;
  item.travel_time = duration;
  item.attributes = attributes;
  item.type_code = type_code;
  return item;
}

namespace {

// A nibble counts only while the other one is zero. For bit 4, 0x40 is true through the high
// nibble and 0x06 through the low one (which also carries bit 2), but 0x24 is false for both bits.
bool ByteFlag(uint8_t byte, uint8_t bit) {
  uint8_t low = byte & 0xF;
  uint8_t high = byte >> 4;
  return (high == 0 && (low & bit) != 0) || (low == 0 && (high & bit) != 0);
}

bool Flag(const StreetItem& item, FlagField field, uint8_t bit) {
  // The priority field is a single nibble, so its bit is tested directly, without the rule that
  // one of two nibbles must be empty.
  if (field == FlagField::kPriority) return (item.PriorityNibble() & bit) != 0;
  return ByteFlag(item.BifurcationByte(), bit);
}

template <class Char>
std::u16string ToUtf16(const std::basic_string<Char>& text) {
  // The engine's string type decides the branch at compile time. The constexpr form is needed
  // because the branch not taken would not compile for the other character type.
  if constexpr (std::is_same_v<Char, char16_t>) {
    return text;
  } else {
    return platform::Cp1252ToUtf16(text);
  }
}

}  // namespace

bool HasStartFlag(const StreetItem& item, FlagField field) { return Flag(item, field, 2); }
bool HasTargetFlag(const StreetItem& item, FlagField field) { return Flag(item, field, 4); }

std::u16string StreetItemDebugText(const StreetItem& item) {
  using namespace street_bits;
  std::u16string text = u"[";
  struct Label {
    bool set;
    std::u16string_view text;
  } labels[] = {
      {item.Has(kFerry), u"+ ferry"},
      {item.Has(kTollRoad), u"+ TollRoad"},
      {item.Has(kServiceRoad), u"+ ServiceRoad"},
      {item.Has(kRoundabout), u"+ RoundAbout"},
      {item.Has(kRestricted), u"+ RestrictStreet"},
      {item.Has(kParkingPlace), u"+ ParkingPlace"},
      {item.Has(kParallelRoad), u"+ ParallelRoad"},
      {item.Has(kSlipRoad), u"+ SlipRoad"},
      {item.Has(kCity), u"+ City"},
      {item.Has(kPluralJunction), u"+ Plural Junction"},
      {item.BifurcationByte() != 0, u"+ Bifurcation"},
      {item.PriorityNibble() != 0, u"+ Priority Manuerve"},
      {item.Has(kSignpostInfo), u"+ Has Signpost Info."},
      {item.Has(kIntersection), u"+ Is part of intersection"},
  };
  // Labels follow the order of the table, not of the bits, and are joined without a separator:
  // attributes 0x3 give "[+ ferry+ City]", and no flags give "[]".
  for (const Label& label : labels) {
    if (label.set) text += label.text;
  }
  text += u"]";
  return text;
}

int32_t SpeedIndexOfType(uint32_t type) {
  // The range test also keeps the unsigned subtraction from wrapping. Type 1040 gives 8 - 30 / 10
  // = 5, while 1045 is no multiple of ten and gives 0.
  if (type >= 1010 && type <= 1080 && type % 10 == 0) return static_cast<int32_t>(8 - (type - 1010) / 10);
  return 0;
}

std::u16string_view CountryName(uint16_t code) {
  switch (code) {
    case 4: return u"Austria";
    case 6: return u"Belgium";
    case 12: return u"Denmark";
    case 15: return u"Finland";
    case 16: return u"France";
    case 17: return u"Germany";
    case 20: return u"Vatican";
    case 23: return u"Ireland";
    case 24: return u"Italy";
    case 26: return u"Liechtenstein";
    case 28: return u"Luxembourg";
    case 32: return u"Monaco";
    case 33: return u"Netherlands";
    case 34: return u"Norway";
    case 36: return u"Portugal";
    case 39: return u"SanMarino";
    case 43: return u"Spain";
    case 44: return u"Sweden";
    case 45: return u"Switzerland";
    case 48: return u"England";
    // A StreetObject that is not present has country 0 and so ends up here too.
    default: return u"Germany";
  }
}

namespace {

class EngineObjectSource final : public StreetObjectSource {
 public:
  explicit EngineObjectSource(RouteEnginePtr engine) : m_engine(std::move(engine)) {}

  StreetObject Object(int32_t element_id) override {
    StreetObject object;
    MapObjectHandlePtr handle = Handle(element_id);
    if (!handle) return object;
    // Set only once a handle exists, so an unknown id returns the untouched defaults.
    object.present = true;
    object.type = handle->TypeCode();
    object.country = handle->Country();
    handle->RoadAttributes(object.road_attributes);
    object.bounds = handle->BoundsDegrees();
    std::vector<EngineString> list;
    if (handle->Names(list)) {
      for (const EngineString& name : list) object.names.push_back(ToUtf16(name));
    }
    if (handle->RouteNumbers(list)) {
      for (const EngineString& number : list) object.route_numbers.push_back(ToUtf16(number));
    }
    return object;
  }

  // Replaces the base version, which would build the whole object with its names and route numbers
  // just to read the type.
  uint32_t TypeOf(int32_t element_id) override {
    MapObjectHandlePtr handle = Handle(element_id);
    return handle ? handle->TypeCode() : 0u;
  }

  std::vector<Signpost> Signposts(int32_t element_id) override {
    std::vector<Signpost> signposts;
    MapObjectHandlePtr handle = Handle(element_id);
    std::vector<SignpostEntry> entries;
    if (!handle || !handle->Signposts(entries)) return signposts;
    for (const SignpostEntry& entry : entries) {
      signposts.push_back(Signpost{entry.value, entry.CodeText(), ToUtf16(entry.text)});
    }
    return signposts;
  }

  std::u16string IntersectionObjectName(const DegreeRect& bounds) override {
    if (!m_engine) return {};
    ResultSetIteratorPtr result = m_engine->QueryObjects(bounds, 920, 923);
    if (!result || !result->IsValid()) return {};
    // Only the first hit is looked at: if it has no name the result is empty, even when further
    // objects lie inside the bounds.
    MapObjectHandlePtr handle = Handle(static_cast<int32_t>(result->CurrentId()));
    std::vector<EngineString> names;
    if (!handle || !handle->Names(names) || names.empty()) return {};
    return ToUtf16(names.front());
  }

  std::vector<int32_t> StreetElements(int32_t element_id, const std::u16string& name) override {
    std::vector<int32_t> ids;
    if (!m_engine) return ids;
    // The name goes back to code page 1252 for the engine's key lookup, the reverse of what
    // ToUtf16 does for narrow names.
    GeoMoleculePtr molecule = m_engine->GetGeoMoleculeByKey(element_id, platform::Utf16ToCp1252(name), 0);
    if (!molecule) return ids;
    for (uint32_t id : molecule->MemberIds()) ids.push_back(static_cast<int32_t>(id));
    return ids;
  }

  std::u16string SecondaryText(int32_t element_id) override {
    MapObjectHandlePtr handle = Handle(element_id);
    if (!handle) return {};
    uint32_t value = handle->AttributeValue(2);
    // All bits set means that the object has no such attribute. Any other value is turned into
    // decimal digits and used as the key of the text; m_engine is set here, since Handle gave a
    // handle.
    if (value == 0xFFFFFFFFu) return {};
    return ToUtf16(m_engine->LookupTextByKey(std::to_string(value)));
  }

 private:
  MapObjectHandlePtr Handle(int32_t element_id) {
    if (!m_engine || element_id == 0) return {};
    return m_engine->GetObjectByKey(element_id);
  }

  RouteEnginePtr m_engine;
};

}  // namespace

std::unique_ptr<StreetObjectSource> MakeEngineObjectSource(RouteEnginePtr engine) {
  return std::make_unique<EngineObjectSource>(std::move(engine));
}

}  // namespace guidance
