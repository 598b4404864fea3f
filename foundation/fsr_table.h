// Typed lookups over FSR tables: FsrTable (record sets by an FsrValue key, and by record index) and FsrIndex (a
// table keyed by a 32-bit id whose lookups return a record set with room for what the walker finds). The index
// tables of the retrieval engine and the lookup tables of the index generators use them.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/fsr_reader.h"
#include "foundation/fsr_value.h"

class FsrTable : public FsrFile {
 public:
  using FsrFile::FsrFile;

  // The records equal to the value (or beginning with it, for a prefix text), with the table's field table.
  FsrRecordSet FindRange(const FsrValue& key, bool prefix) const;
  // The records from `index` to the end of the table; empty when the index is out of range.
  FsrRecordSet GetRecord(int32_t index) const;
};

// The result of FsrIndex::Find: the record set, then what its users fill in while they walk it, set to the values
// that mean unknown.
struct FsrIndexResult : FsrRecordSet {
  explicit FsrIndexResult(FsrRecordSet set, uint32_t index_tag) : FsrRecordSet(std::move(set)), tag(index_tag) {}

  int32_t first_id = -1;
  int32_t second_id = -1;
  char text[64] = {};
  int32_t third_id = -1;
  // An empty box: minima at the largest float, maxima at its negative.
  float box[4] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  const void* pointer = nullptr;
  uint32_t tag;
};

class FsrIndex {
 public:
  FsrIndex(uint32_t tag, FilePoolPtr pool) : m_tag(tag), m_table(std::move(pool)) {}

  bool Open(const char* name) { return m_table.Open(name); }
  void Close() { m_table.Close(); }
  bool IsOpen() const { return m_table.IsOpen(); }
  // The records whose key equals the 32-bit key, exact comparison.
  FsrIndexResult Find(int32_t key) const;
  const FsrTable& Table() const { return m_table; }
  uint32_t Tag() const { return m_tag; }

 private:
  uint32_t m_tag;
  FsrTable m_table;
};
