// The records of the name-browser tables (EAreaI.fsr, ETypeI.fsr, PLZes.fsr, AllCitiesByName.fsr,
// AllCitiesByCountry.fsr) and of the builder's temporary city candidates, byte for byte as the files hold them, with
// the FSR field types each table is written with. The name-browser builder writes them; the base-map builder writes
// the same tables from its model; the map engine reads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace name_browser {

// FSR field types of the tables (2 i16, 3 u16, 4 i32, 6 float, 9 text[16], 11 text[64]).
inline constexpr int32_t kAreaFieldTypes[] = {4, 4, 11, 4, 6, 6, 6, 6};
inline constexpr int32_t kTypeFieldTypes[] = {2, 2, 11};
inline constexpr int32_t kPostalFieldTypes[] = {3, 9, 6, 6, 6, 6};
inline constexpr int32_t kCityNameFieldTypes[] = {11, 4, 4, 3};
inline constexpr int32_t kCityCountryFieldTypes[] = {3, 11, 4, 4, 3};

// The tables' common write parameters: 8192-byte pages, collation 3, no scrambling, an empty description.
inline constexpr uint16_t kTablePageSize = 8192;
inline constexpr int16_t kTableCollation = 3;

// The empty box an area starts with before the extract's objects give it an extent.
inline constexpr float kEmptyLow = std::numeric_limits<float>::max();
inline constexpr float kEmptyHigh = -std::numeric_limits<float>::max();

// A box in float degrees that grows by union, each coordinate on its own.
struct FloatBox {
  float x1 = kEmptyLow;
  float y1 = kEmptyLow;
  float x2 = kEmptyHigh;
  float y2 = kEmptyHigh;
  void Unite(const FloatBox& other) {
    if (other.x1 < x1) x1 = other.x1;
    if (other.y1 < y1) y1 = other.y1;
    if (other.x2 > x2) x2 = other.x2;
    if (other.y2 > y2) y2 = other.y2;
  }
  friend bool operator==(const FloatBox&, const FloatBox&) = default;
};

// Copies at most `size` bytes of `text` into a text field: a text of `size` bytes or more keeps no terminator.
inline void CopyText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}
// The text of a field: up to its first zero byte or its end.
inline std::string FieldText(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

#pragma pack(push, 1)

struct AreaRecord {
  int32_t id = 0;
  int32_t parent = -1;
  char name[64] = {};
  int32_t level = 0;
  float x1 = kEmptyLow;
  float y1 = kEmptyLow;
  float x2 = kEmptyHigh;
  float y2 = kEmptyHigh;

  FloatBox Box() const { return {x1, y1, x2, y2}; }
  void SetBox(const FloatBox& box) {
    x1 = box.x1;
    y1 = box.y1;
    x2 = box.x2;
    y2 = box.y2;
  }
};

struct TypeRecord {
  int16_t id = 0;
  int16_t parent = 0;
  char name[64] = {};
};

struct PostalRecord {
  uint16_t country = 0;
  char code[16] = {};
  float x1 = 0;
  float y1 = 0;
  float x2 = 0;
  float y2 = 0;
};

struct CityNameRecord {
  char name[64] = {};
  int32_t area = 0;  // an area id, or the city id when the city is placed by its own extent
  int32_t city = 0;
  uint16_t attribute = 0;
};

struct CityCountryRecord {
  uint16_t country = 0;
  char name[64] = {};
  int32_t area = 0;
  int32_t city = 0;
  uint16_t attribute = 0;
};

// The temporary record of one listing of one name: both table rows and the object type code it was listed with.
struct CityCandidate {
  CityCountryRecord by_country;
  CityNameRecord by_name;
  int32_t type_code = 0;
};

#pragma pack(pop)

static_assert(sizeof(AreaRecord) == 92 && sizeof(TypeRecord) == 68 && sizeof(PostalRecord) == 34);
static_assert(sizeof(CityNameRecord) == 74 && sizeof(CityCountryRecord) == 76 && sizeof(CityCandidate) == 154);

// The key of a postal code: the country as a signed 16-bit value, then the text as unsigned bytes over at most 16
// bytes, stopping at the first zero byte. The text holds at most 15 characters.
struct PostalKey {
  int16_t country = 0;
  char code[16] = {};

  static PostalKey Make(uint16_t country, const std::string& text) {
    PostalKey key;
    key.country = static_cast<int16_t>(country);
    std::memcpy(key.code, text.data(), text.size() < 15 ? text.size() : 15);
    return key;
  }
  friend bool operator<(const PostalKey& a, const PostalKey& b) {
    if (a.country != b.country) return a.country < b.country;
    for (size_t i = 0; i < sizeof(code); ++i) {
      const auto ca = static_cast<unsigned char>(a.code[i]);
      const auto cb = static_cast<unsigned char>(b.code[i]);
      if (ca != cb) return ca < cb;
      if (ca == 0) break;
    }
    return false;
  }
};

}  // namespace name_browser
