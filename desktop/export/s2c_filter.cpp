/*
 * Resolves base-map object keys to extract numbers through a keyed record file, and offers that
 * lookup to the optimiser as an id filter.
 */
#include "desktop/export/s2c_filter.h"

#include "foundation/byte_order.h"

namespace {

constexpr uint32_t kPoolKb = 2048;

}  // namespace

bool S2CTable::Open(const std::string& path) {
  auto table = std::make_unique<FsrFile>(FilePool::Create(kPoolKb));
  // The new table replaces the old one only after both checks, so a failed Open changes nothing.
  if (!table->Open(path.c_str()) || table->RecordSize() < 8) return false;
  m_table = std::move(table);
  return true;
}

bool S2CTable::Lookup(uint32_t key, uint32_t& number) const {
  if (!m_table) return false;
  uint8_t bytes[4];
  StoreU32(bytes, key);
  const FsrCursor cursor = m_table->Find({bytes, sizeof bytes}, false);
  // The record's own key is compared too, so a cursor on a different key counts as not found.
  if (!cursor.IsValid() || LoadU32(cursor.Record()) != key) return false;
  number = LoadU32(cursor.Record() + 4);
  return true;
}

uint32_t S2CIdFilter::Filter(uint32_t id, bool* accepted) {
  uint32_t number = 0;
  const bool found = m_table.Lookup(id, number);
  if (accepted != nullptr) *accepted = found;
  return found ? number : UINT32_MAX;
}
