// Driver-assistance records of map objects: the record of a map's ADAS.fsx for one object id, with the sign text
// of the object from the map's sign tables. The map-object handle hands it out when the object's attribute word
// says it has one; the guidance reads its values, notes and items.
//
// Record (after its length word): i32 key (object id) at 0; u8 flags at 4 (bit 0: the attribute word A is valid,
// bit 1: a variable part follows); u32 A at 8; u16 length of the variable part at 12; the variable part at 14, a
// sequence of items {u32 W at 0, u16 text length T at 4 (counting a terminating byte), the text at 8}, the next
// item at 8 + T. Fields beyond the record's end read as 0, the variable part ends at the record's end, and an item
// whose 8 header bytes do not fit in the variable part ends the items; an item's text ends there too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/sign_tables.h"
#include "foundation/fsx_file.h"
#include "foundation/refcnt.h"

namespace adas {
inline constexpr uint32_t kFlagsOffset = 4;
inline constexpr uint32_t kWordOffset = 8;
inline constexpr uint32_t kVariableLengthOffset = 12;
inline constexpr uint32_t kVariableOffset = 14;
inline constexpr uint32_t kItemHeaderSize = 8;
inline constexpr uint8_t kWordValid = 0x01;
inline constexpr uint8_t kHasItems = 0x02;
// SignedValue is stored biased by this amount.
inline constexpr int32_t kSignedBias = 100;
}  // namespace adas

// A note of a driver-assistance record: kind (A bits 28-29), flag (A bit 30) and the sign text when A bit 31 is set.
struct AdasNote {
  uint32_t kind = 0;
  bool flag = false;
  std::string text;
};

// One item of the variable part: W bits 0-1, 2-11 and 12-14, and the item's text.
struct AdasItem {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  std::string text;
};

// The counted iterator over a record's items. It keeps the record's page alive.
class AdasItemIterator {
 public:
  // An iterator over the variable part at `offset` (record bytes) of `length` bytes; none when `length` is 0.
  AdasItemIterator(RecordRef ref, uint32_t offset, uint32_t length);
  virtual ~AdasItemIterator() = default;
  // Moves to the next item, then answers IsValid.
  virtual bool Next();
  // The current item; all zero and empty when invalid.
  virtual AdasItem Current() const;
  // True while an item's header lies inside the variable part.
  virtual bool IsValid() const;

 private:
  const uint8_t* ItemBytes() const { return m_ref.Record() + m_begin + m_position; }

  RecordRef m_ref;
  uint32_t m_begin;
  uint32_t m_end;
  uint32_t m_position = 0;  // relative to the variable part
};
using AdasItemIteratorPtr = six::RefCntPtr<AdasItemIterator>;

class AdasRecord {
 public:
  // `ref` must hold a record (the lookup's result); `text` is the object's sign text.
  AdasRecord(RecordRef ref, std::string text);
  virtual ~AdasRecord() = default;
  AdasRecord(const AdasRecord&) = delete;
  AdasRecord& operator=(const AdasRecord&) = delete;

  // Each value is 0 when flag bit 0 is clear.
  virtual uint32_t ValueA() const;           // A bits 0-9
  virtual uint32_t ValueB() const;           // A bits 10-13
  virtual uint32_t ValueC() const;           // A bits 14-15
  virtual uint32_t ValueD() const;           // A bits 16-18
  virtual bool HasSignedValue() const;       // A bit 19
  virtual int32_t SignedValue() const;       // A bits 20-27 minus 100 when A bit 19 is set, else 0
  // At most one note: present when A bits 28-29 are not 0.
  virtual std::vector<AdasNote> Notes() const;
  // The items of the variable part; an invalid iterator when flag bit 1 is clear.
  virtual AdasItemIteratorPtr Items() const;

  const RecordRef& Ref() const { return m_ref; }
  const std::string& Text() const { return m_text; }

 private:
  uint8_t Flags() const;
  // A when flag bit 0 is set, else 0.
  uint32_t Word() const;

  RecordRef m_ref;
  std::string m_text;
};
using AdasRecordPtr = six::RefCntPtr<AdasRecord>;

// The record of the id in `table`, with the sign text of the id from `signs` (none when null: the map's sign tables
// are not loaded); empty when the table is closed or has no record for the id.
AdasRecordPtr ReadAdasRecord(const FsxFile& table, SignTables* signs, int32_t id);
