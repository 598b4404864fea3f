// CityRecord: one place found by the city search or by the area lookup of a point object (name, second text,
// country code, place and area id, postal code, bounds); PostalCodeRecord: one postal code found by the postal-code
// search. Destination entry and the engine's users read them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "foundation/refcnt.h"

class CityRecord {
 public:
  CityRecord() = default;
  CityRecord(std::string name, std::string second_text, uint16_t country, int32_t place_id, int32_t area_id,
             const PostalCode& postal_code, const float bounds[4])
      : m_name(std::move(name)),
        m_second_text(std::move(second_text)),
        m_country(country),
        m_place_id(place_id),
        m_area_id(area_id),
        m_postal_code(postal_code) {
    for (int i = 0; i < 4; ++i) m_bounds[i] = bounds[i];
  }
  virtual ~CityRecord() = default;

  // Capitalised 8-bit texts (the second text may be empty).
  virtual const std::string& Name() const { return m_name; }
  virtual const std::string& SecondText() const { return m_second_text; }
  virtual uint16_t CountryCode() const { return m_country; }
  // The cookie of the place's map object.
  virtual int32_t PlaceId() const { return m_place_id; }
  // -1 when the place has no area of its own.
  virtual int32_t AreaId() const { return m_area_id; }
  // 16 bytes, zero-padded; a code of 16 characters has no terminator.
  virtual const char* PostalCodeText() const { return m_postal_code.text; }
  virtual int32_t ObjectId() const { return m_place_id; }
  // Degrees: minimum x, minimum y, maximum x, maximum y.
  virtual void GetBounds(float bounds[4]) const {
    for (int i = 0; i < 4; ++i) bounds[i] = m_bounds[i];
  }
  virtual bool HasArea() const { return m_area_id != -1; }

  const PostalCode& Postal() const { return m_postal_code; }
  // The handheld's texts: converted to UTF-16, then capitalised with the wide case mapping.
  std::u16string WideName() const;
  std::u16string WideSecondText() const;

 private:
  std::string m_name;
  std::string m_second_text;
  uint16_t m_country = 0;
  int32_t m_place_id = 0;
  int32_t m_area_id = -1;
  PostalCode m_postal_code;
  float m_bounds[4] = {0, 0, 0, 0};
};
using CityRecordPtr = six::RefCntPtr<CityRecord, six::PlainModel>;

// One postal code with the bounds of its area (degrees), as the postal-code search finds it.
class PostalCodeRecord {
 public:
  PostalCodeRecord(std::string text, const float bounds[4]) : m_text(std::move(text)) {
    for (int i = 0; i < 4; ++i) m_bounds[i] = bounds[i];
  }
  virtual ~PostalCodeRecord() = default;
  virtual const std::string& Text() const { return m_text; }
  virtual void GetBounds(float bounds[4]) const {
    for (int i = 0; i < 4; ++i) bounds[i] = m_bounds[i];
  }
  std::u16string WideText() const;

 private:
  std::string m_text;
  float m_bounds[4] = {0, 0, 0, 0};
};
using PostalCodeRecordPtr = six::RefCntPtr<PostalCodeRecord, six::PlainModel>;
