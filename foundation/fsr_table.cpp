// FsrTable and FsrIndex lookups.
#include "foundation/fsr_table.h"

// Turns typed keys and record indexes into FsrFile lookups, which do the searching; an invalid key
// or index gives an empty set before any records are walked.
FsrRecordSet FsrTable::FindRange(const FsrValue& key, bool prefix) const {
  if (!key.IsValid()) return {};
  return LowerBound(key.Bytes(), prefix);
}

FsrRecordSet FsrTable::GetRecord(int32_t index) const {
  FsrCursor cursor = At(index);
  if (!cursor.IsValid()) return {};
  return FsrRecordSet(std::move(cursor), {}, Fields());
}

FsrIndexResult FsrIndex::Find(int32_t key) const {
  return FsrIndexResult(m_table.LowerBound({&key, sizeof key}, false), m_tag);
}
