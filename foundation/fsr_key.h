// Typed view of FSR and FSX records: the field table of a table file, the per-type field comparators and the key
// descriptor FsrKey that orders records. The FSR writer sorts with it, the readers search pages and page indexes
// with it, and record sets end their runs with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace fsr {

// A range of bytes of a record, a page-index entry or a lookup key.
struct ByteRange {
  const void* data = nullptr;
  size_t size = 0;
};

struct FieldEntry {
  uint32_t type = 0;    // Type code 0 to 15.
  uint32_t size = 0;    // From the type code.
  uint32_t offset = 0;  // Sum of the sizes of the fields before it.
};

// The description of a table's record. Shared, immutable once built, by a table and its cursors.
struct FsrFieldTable {
  std::vector<FieldEntry> fields;
  uint16_t key_field_count = 0;

  // Builds the entries from type codes (all at most 15: callers check). Offsets are running sums.
  static std::shared_ptr<const FsrFieldTable> FromTypes(const uint16_t* types, size_t count,
                                                        uint16_t key_field_count);
  uint32_t RecordSize() const;
  uint32_t KeySize() const;
};

// Compares one field of two records. Each range holds at most the field's size; a text range that ends early is
// read as if a zero byte followed.
class FieldComparator {
 public:
  virtual ~FieldComparator() = default;
  virtual int32_t Compare(ByteRange a, ByteRange b) const = 0;
};

template <typename T>
T LoadAs(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

template <typename T>
int32_t ThreeWay(T x, T y) {
  return x < y ? -1 : (y < x ? 1 : 0);
}

// The comparator of a type code (0 to 15) and collation variant (0 to 3), exact or prefix. Numeric types ignore
// the variant and the prefix flag. The objects live for the whole program.
const FieldComparator& ComparatorFor(uint32_t type, uint32_t variant, bool prefix);

}  // namespace fsr

// Key descriptor: the comparators, offsets and sizes of a table's key fields. Held shared and immutable.
class FsrKey {
 public:
  struct Entry {
    const fsr::FieldComparator* comparator;
    uint32_t offset;
    uint32_t size;
    bool text;
    uint8_t type;  // Numbers are compared inline by type; the comparator object serves texts.
  };

  // The first key_field_count fields of the table, with exact or prefix text comparison. The variant must be 0
  // to 3 and every type at most 15 (the header check guarantees both).
  FsrKey(uint32_t collation_variant, const fsr::FsrFieldTable& fields, bool prefix);

  // Compares a and b (records, page-index entries or lookup keys) field by field in key order and returns the
  // first non-zero result (-1 or 1). A field that does not begin within both ranges ends the comparison with 0,
  // so a lookup key shorter than the full key compares only the key fields that begin within it. A numeric field
  // that begins but does not end within a range also ends the comparison, so no byte outside a range is read.
  int32_t Compare(fsr::ByteRange a, fsr::ByteRange b) const;

  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
};
