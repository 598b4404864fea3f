// The table reads of the address database: every layout of a table read by meaning.
#include "handheld/address/address_sources.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "handheld/address/house_numbers.h"
#include "platform/kernel/codepage.h"

namespace server {

namespace {

// An EuroName.fsr name beginning with this byte stands for an unknown name.
constexpr unsigned char kUnknownNameMark = 0xA6;

// The key is the value's raw bytes in the machine's own order, four of them, to match a field of
// type code 4 or 5. Negative ids pass through unchanged as their bit pattern.
std::string KeyInt32(int32_t value) {
  std::string key(sizeof value, '\0');
  std::memcpy(key.data(), &value, sizeof value);
  return key;
}

// Two bytes, because the first field of ETypeI.fsr is a short; a four-byte key would run into the
// next field.
std::string KeyInt16(int16_t value) {
  std::string key(sizeof value, '\0');
  std::memcpy(key.data(), &value, sizeof value);
  return key;
}

std::string Text(const DatasetRecord& record, uint32_t field) { return std::string(record.GetField(field).AsText()); }

// Reading through AsInt64 lets one call serve short, unsigned short and int fields, so callers
// need not know which accepted layout the file has.
int32_t Int(const DatasetRecord& record, uint32_t field) {
  return static_cast<int32_t>(record.GetField(field).AsInt64());
}

}  // namespace

// The size must be at least 1, since size - 1 would wrap at zero. With size 16, a text of 20
// characters keeps 15 bytes and the last stays zero. A null inside the text ends it early, and the
// bytes after it stay zero.
std::string FieldKeyText(const std::string& text, size_t size) {
  std::string field(size, '\0');
  const size_t length = std::min(size - 1, strnlen(text.c_str(), text.size()));
  std::memcpy(field.data(), text.data(), length);
  return field;
}

std::string FieldKeyText(const std::u16string& text, size_t size) {
  return FieldKeyText(platform::Utf16ToCp1252(text), size);
}

// An absent table gives an invalid record, the same answer as a missing key, so the reads below
// need to test only IsValid.
DatasetRecord AddressSources::Find(AddressTable table, const std::string& key, bool prefix) {
  if (!Has(table)) return DatasetRecord();
  return FsrTable::Find(Table(table).File(), key.data(), static_cast<uint32_t>(key.size()), prefix);
}

bool AddressSources::ObjectRecord(uint32_t object, ObjectIndexRecord& record) {
  const DatasetRecord found = Find(AddressTable::kObjectIndex, KeyInt32(static_cast<int32_t>(object)), false);
  if (!found.IsValid() || found.FieldCount() < 9) return false;
  // Both layouts keep the fields' places; the second has a 16-bit type code.
  record.object = Int(found, 0);
  // The file stores the area levels deepest first: field 1 is level 3 and field 3 is level 1, so
  // the indexes run backwards here. Fields 6 and 7 are not read.
  record.areas[2] = Int(found, 1);
  record.areas[1] = Int(found, 2);
  record.areas[0] = Int(found, 3);
  record.type = Int(found, 4);
  record.name = Int(found, 5);
  record.postal_code = Int(found, 8);
  return true;
}

std::string AddressSources::UnknownName8() { return platform::Utf16ToCp1252(m_tables.UnknownName()); }

bool AddressSources::NameText(int32_t name_id, std::string& text) {
  const DatasetRecord found = Find(AddressTable::kNames, KeyInt32(name_id), false);
  if (!found.IsValid() || found.FieldCount() < 2) return false;
  text = Text(found, 1);
  // The cast matters where char is signed: the byte 0xA6 would then compare as a negative number
  // and never equal the mark.
  if (!text.empty() && static_cast<unsigned char>(text[0]) == kUnknownNameMark) text = UnknownName8();
  return true;
}

bool AddressSources::TypeText(int32_t type, std::string& text) {
  const DatasetRecord found = Find(AddressTable::kTypes, KeyInt16(static_cast<int16_t>(type)), false);
  if (!found.IsValid() || found.FieldCount() < 3) return false;
  text = Text(found, 2);
  return true;
}

bool AddressSources::AreaRecord(int32_t area, AreaIndexRecord& record) {
  const DatasetRecord found = Find(AddressTable::kAreas, KeyInt32(area), false);
  if (!found.IsValid() || found.FieldCount() < 3) return false;
  // The reset comes after the checks, so a failed read leaves the caller's record alone, and it
  // gives the three-field layout its type of -1.
  record = AreaIndexRecord{};
  record.id = Int(found, 0);
  record.parent = Int(found, 1);
  record.name = Text(found, 2);
  // The longer layout holds the type in field 3 and the four bounds in fields 4 to 7.
  if (found.FieldCount() >= 8) {
    record.type = Int(found, 3);
    for (uint32_t i = 0; i < 4; ++i) record.bounds[i] = static_cast<float>(found.GetField(4 + i).AsDouble());
  } else {
    // No bounds in this layout: the empty rectangle.
    record.bounds[0] = record.bounds[1] = FLT_MAX;
    record.bounds[2] = record.bounds[3] = -FLT_MAX;
  }
  return true;
}

std::vector<uint32_t> AddressSources::ElementsOf(uint32_t object) {
  std::vector<uint32_t> elements;
  // One street can have several records under the same key; Next steps through them and the loop
  // ends when the record turns invalid. A missing table gives an empty list.
  for (DatasetRecord found = Find(AddressTable::kElementsOfObject, KeyInt32(static_cast<int32_t>(object)), false);
       found.IsValid(); found.Next()) {
    elements.push_back(static_cast<uint32_t>(Int(found, 1)));
  }
  return elements;
}

int32_t AddressSources::ObjectOfElement(uint32_t element) {
  const DatasetRecord found =
      Find(AddressTable::kObjectOfElement, KeyInt32(static_cast<int32_t>(element)), false);
  return found.IsValid() ? Int(found, 1) : -1;
}

bool AddressSources::HouseNumbersOf(uint32_t element, HouseNumberInfo& info) {
  const DatasetRecord found = Find(AddressTable::kHouseNumbers, KeyInt32(static_cast<int32_t>(element)), false);
  if (!found.IsValid() || found.FieldCount() < 4) return false;
  std::u16string sides[2];
  for (uint32_t side = 0; side < 2; ++side) {
    sides[side] = platform::Cp1252ToUtf16(found.GetField(2 + side).AsText());
    // The side texts are capitalised before they are parsed into numbers.
    CapitaliseName(sides[side]);
  }
  // The side texts are reduced to their range here: "1 7 15" becomes the two numbers 1 and 15. The
  // caller's info is written only once the record is known to be good.
  info = MakeHouseNumberInfo(static_cast<int32_t>(found.GetField(1).AsUInt64()), sides[0], sides[1]);
  return true;
}

bool AddressSources::StreetPoints(uint32_t element, std::vector<GeoPoint>& points) {
  // Cleared first, so points of an earlier element cannot remain when this one has none.
  points.clear();
  for (DatasetRecord found = Find(AddressTable::kShapePoints, KeyInt32(static_cast<int32_t>(element)), false);
       found.IsValid(); found.Next()) {
    points.push_back(GeoPoint{static_cast<float>(found.GetField(1).AsDouble()),
                              static_cast<float>(found.GetField(2).AsDouble())});
  }
  return !points.empty();
}

}  // namespace server
