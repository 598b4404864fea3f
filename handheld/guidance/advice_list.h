// The advice records of a route in walk order, the lookups of the records ahead of a route cursor, and the advice
// byte format: one record after the other, little-endian, the sentence name as a one-byte code from
// "encode.properties", texts as a 16-bit byte count and Windows-1252 bytes:
//   code(1) FromStreet ToStreet Icon(4) RouteNumber RouteNumberAhead NextDirection StreetType
//   taken-is-destination(1) connecting-highway(1) junction link id(4) next link id(4)
// Advice bytes may come from damaged storage: decoding never reads past the given length, drops a cut last record
// and cuts texts to their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "handheld/guidance/advice_record.h"

namespace guidance {

class AdviceList {
 public:
  static constexpr uint8_t kNoCode = 255;

  void Append(const AdviceRecord& record) { m_records.push_back(record); }
  void Reserve(int32_t count) { m_records.reserve(static_cast<size_t>(count)); }
  bool GetAt(int32_t index, AdviceRecord& record) const;
  void SetAt(int32_t index, const AdviceRecord& record);
  int32_t Count() const { return static_cast<int32_t>(m_records.size()); }
  void Clear() { m_records.clear(); }

  // The first record whose junction element is the cursor's current item and whose next element is the item after
  // it, trying item after item; the cursor is moved past the found junction item (to the end when none is found).
  bool FindAtCursor(RouteCursor& cursor, AdviceRecord& record) const;
  // The record ahead of the cursor and the one after it; true only when both were found.
  bool FindTwoAtCursor(RouteCursor& cursor, AdviceRecord& first, AdviceRecord& second) const;
  // The same look-up by place on the route, without walking it: `first` the index of the first record whose
  // junction item (its junction cursor's index) is route item `item` or one after it, `second` that of the record
  // after it, each -1 when there is none. False, with nothing found, when a record has no junction cursor (records
  // decoded from bytes): the caller then walks.
  bool FindTwoFromItem(int32_t item, int32_t& first, int32_t& second) const;
  // Record `index`, which exists.
  const AdviceRecord& At(int32_t index) const { return m_records[static_cast<size_t>(index)]; }
  AdviceRecord& At(int32_t index) { return m_records[static_cast<size_t>(index)]; }
  bool FindByElements(int32_t junction_element, int32_t next_element, AdviceRecord& record);
  int32_t LastFoundIndex() const { return m_last_index; }
  // Drops the first record when `advice_number` is just past it, every record when it lies further ahead.
  bool DropPassed(int32_t advice_number, bool& cleared);

  // Reads "encode.properties" (Windows-1252 lines "name=number"; lines with '#' or without '=' are ignored) once;
  // false, to be tried again, when the file cannot be opened.
  bool LoadCodes(const std::u16string& path);
  // Adds one code (the first number of a name stays); for tests and tools.
  void AddCode(const std::u16string& name, int32_t number) { m_codes.emplace(name, number); }
  uint8_t CodeOf(const std::u16string& name) const;
  std::u16string NameOf(uint8_t code) const;

  // The encoded size of record `index`; 0 when there is no such record.
  size_t EncodedSize(int32_t index) const;
  // Writes record `index` into `buffer` of `capacity` bytes and answers the bytes written: 0 when there is no such
  // record or the buffer is too small (nothing written), 1 for a null buffer (nothing written).
  size_t Encode(int32_t index, uint8_t* buffer, size_t capacity) const;
  // Appends the records of `length` bytes. A cut last record is dropped. Always true.
  bool Decode(const uint8_t* buffer, size_t length);

 private:
  std::vector<uint8_t> EncodeRecord(const AdviceRecord& record) const;

  std::vector<AdviceRecord> m_records;
  std::map<std::u16string, int32_t> m_codes;
  bool m_codes_loaded = false;
  int32_t m_last_index = -1;
  int32_t m_last_junction = -1;
  int32_t m_last_next = -1;
};

}  // namespace guidance
