// Field comparators (numbers by type, texts by collation table, exact and prefix), field tables and FsrKey.
#include "foundation/fsr_key.h"

#include <algorithm>
#include <cstring>

#include "foundation/fsr_collation.h"
#include "foundation/fsr_format.h"

namespace fsr {

namespace {

// LoadAs copies sizeof(T) bytes and the range sizes are ignored here, so a caller must pass
// complete fields. FsrKey::Compare ensures that by ending the comparison at a cut-off number. The
// copy also lets a field start at an unaligned address.
template <typename T>
class IntegerComparator final : public FieldComparator {
 public:
  int32_t Compare(ByteRange a, ByteRange b) const override { return ThreeWay(LoadAs<T>(a.data), LoadAs<T>(b.data)); }
};

// Not-a-number compares as greater in both orders: the tables were sorted this way and must be searched so.
template <typename T>
class RealComparator final : public FieldComparator {
 public:
  int32_t Compare(ByteRange a, ByteRange b) const override {
    const T x = LoadAs<T>(a.data);
    const T y = LoadAs<T>(b.data);
    if (x < y) return -1;
    if (x == y) return 0;
    return 1;
  }
};

// Reading past the end gives 0, so a text cut short behaves like one that is zero-terminated.
uint8_t ByteAt(ByteRange r, size_t i) { return i < r.size ? static_cast<const uint8_t*>(r.data)[i] : 0; }

// Orders texts by the collation table's value for each byte, so two different bytes with the same
// value tie and the next pair decides.
class TextComparator final : public FieldComparator {
 public:
  TextComparator(const CollationTable& table, bool prefix) : m_table(table), m_prefix(prefix) {}

  int32_t Compare(ByteRange a, ByteRange b) const override {
    // The longer range sets the limit so that extra characters still count: "AB" against "ABC"
    // goes on to i = 2 and weighs 0 against 'C'.
    const size_t n = std::max(a.size, b.size);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t x = ByteAt(a, i);
      const uint8_t y = ByteAt(b, i);
      // The first operand is the lookup key: once it ends, every text that begins with it is equal.
      if (m_prefix && x == 0) return 0;
      if (m_table[x] < m_table[y]) return -1;
      if (m_table[x] > m_table[y]) return 1;
      // Whatever follows the terminator in a field is not part of the text and must not decide the
      // order.
      if (x == 0) return 0;
    }
    // Reached when no terminator was met, as with two equal texts that fill their fields
    // completely.
    return 0;
  }

 private:
  // Held by reference, so the table must outlive the comparator.
  const CollationTable& m_table;
  bool m_prefix;
};

struct Comparators {
  IntegerComparator<int8_t> s8;
  IntegerComparator<uint8_t> u8;
  IntegerComparator<int16_t> s16;
  IntegerComparator<uint16_t> u16;
  IntegerComparator<int32_t> s32;
  IntegerComparator<uint32_t> u32;
  RealComparator<float> f32;
  RealComparator<double> f64;
  IntegerComparator<int64_t> s64;
  IntegerComparator<uint64_t> u64;
  TextComparator exact[4] = {{KeyCollation(0), false}, {KeyCollation(1), false}, {KeyCollation(2), false},
                             {KeyCollation(3), false}};
  TextComparator prefix[4] = {{KeyCollation(0), true}, {KeyCollation(1), true}, {KeyCollation(2), true},
                              {KeyCollation(3), true}};
};

// Built on the first call, which C++ makes safe between threads, and never moved, so FsrKey
// entries can keep plain pointers to the members.
const Comparators& AllComparators() {
  static const Comparators comparators;
  return comparators;
}

}  // namespace

const FieldComparator& ComparatorFor(uint32_t type, uint32_t variant, bool prefix) {
  const Comparators& c = AllComparators();
  // Keeps the array index within 0 to 3: variant 7 falls back to 0.
  const uint32_t v = variant <= kMaxCollationVariant ? variant : 0;
  switch (type) {
    case 0: return c.s8;
    case 1: return c.u8;
    case 2: return c.s16;
    case 3: return c.u16;
    case 4: return c.s32;
    case 5: return c.u32;
    case 6: return c.f32;
    case 7: return c.f64;
    case 14: return c.s64;
    case 15: return c.u64;
    default: return prefix ? c.prefix[v] : c.exact[v];
  }
}

// Types {5, 8, 2} have sizes 4, 8 and 2, which gives offsets 0, 4 and 12.
std::shared_ptr<const FsrFieldTable> FsrFieldTable::FromTypes(const uint16_t* types, size_t count,
                                                              uint16_t key_field_count) {
  auto table = std::make_shared<FsrFieldTable>();
  table->key_field_count = key_field_count;
  uint32_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t size = FieldTypeSize(types[i]);
    table->fields.push_back({types[i], size, offset});
    offset += size;
  }
  return table;
}

// Offsets are running sums, so the end of the last field is the total: 12 + 2 = 14 for types {5,
// 8, 2}.
uint32_t FsrFieldTable::RecordSize() const {
  return fields.empty() ? 0 : fields.back().offset + fields.back().size;
}

uint32_t FsrFieldTable::KeySize() const {
  uint32_t size = 0;
  for (size_t i = 0; i < key_field_count && i < fields.size(); ++i) size += fields[i].size;
  return size;
}

}  // namespace fsr

// Copies what it needs from each field, so the field table need not outlive the key.
FsrKey::FsrKey(uint32_t collation_variant, const fsr::FsrFieldTable& fields, bool prefix) {
  const size_t count = std::min<size_t>(fields.key_field_count, fields.fields.size());
  for (size_t i = 0; i < count; ++i) {
    const fsr::FieldEntry& field = fields.fields[i];
    m_entries.push_back({&fsr::ComparatorFor(field.type, collation_variant, prefix), field.offset, field.size,
                         fsr::IsTextType(field.type), static_cast<uint8_t>(field.type)});
  }
}

int32_t FsrKey::Compare(fsr::ByteRange a, fsr::ByteRange b) const {
  for (const Entry& entry : m_entries) {
    // With key fields at offsets 0 and 4, a 4-byte lookup key stops here at the second field and
    // matches every record whose first field is equal.
    if (entry.offset >= a.size || entry.offset >= b.size) return 0;
    // A text may be cut short by the end of its range, so only the bytes present are passed on;
    // ByteAt supplies zeros for the rest.
    const size_t in_a = std::min<size_t>(entry.size, a.size - entry.offset);
    const size_t in_b = std::min<size_t>(entry.size, b.size - entry.offset);
    if (!entry.text && (in_a < entry.size || in_b < entry.size)) return 0;
    const uint8_t* field_a = static_cast<const uint8_t*>(a.data) + entry.offset;
    const uint8_t* field_b = static_cast<const uint8_t*>(b.data) + entry.offset;
    int32_t result;
    // The two key types of the id tables, inline: lookups spend most of their time here.
    if (entry.type == 5) {
      result = fsr::ThreeWay(fsr::LoadAs<uint32_t>(field_a), fsr::LoadAs<uint32_t>(field_b));
    } else if (entry.type == 4) {
      result = fsr::ThreeWay(fsr::LoadAs<int32_t>(field_a), fsr::LoadAs<int32_t>(field_b));
    } else {
      result = entry.comparator->Compare({field_a, in_a}, {field_b, in_b});
    }
    // Later fields only break ties, so the first difference settles the order.
    if (result != 0) return result;
  }
  return 0;
}
