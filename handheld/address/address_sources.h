// What an address database and every result it hands out share: the table set, the engine that answers what the
// tables cannot, and the query options. Held by count, so a result taken from the database stays usable after the
// caller released the database (it then answers from what is still open).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/file_pool.h"
#include "foundation/refcnt.h"
#include "handheld/address/address_tables.h"
#include "handheld/storage/dataset_table.h"

namespace server {

// The object index record of a street or place, by meaning (every layout of XO_I.fsr); -1 where the record has
// no value.
struct ObjectIndexRecord {
  int32_t object = -1;  // -1 until a record was read
  int32_t areas[3] = {-1, -1, -1};  // levels 1, 2, 3
  int32_t type = -1;
  int32_t name = -1;
  int32_t postal_code = -1;
};

// An area record (EAreaI.fsr) by meaning: the type -1 and the empty rectangle where the layout has none.
struct AreaIndexRecord {
  int32_t id = -1;
  int32_t parent = -1;
  std::string name;  // 8-bit, as stored
  int32_t type = -1;
  float bounds[4] = {0, 0, 0, 0};
};

// Field sizes of the tables' texts.
constexpr size_t kShortTextSize = 16;
constexpr size_t kLongTextSize = 64;

// A search text in a text field's 8-bit form: converted with the layer's code page, cut to leave room for the
// terminator, zero-padded to `size`.
std::string FieldKeyText(const std::string& text, size_t size);
std::string FieldKeyText(const std::u16string& text, size_t size);

class AddressSources {
 public:
  AddressSources(FilePoolPtr pool, six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine)
      : m_tables(std::move(pool)), m_engine(std::move(engine)) {}
  AddressSources(const AddressSources&) = delete;
  AddressSources& operator=(const AddressSources&) = delete;

  AddressTableSet& Tables() { return m_tables; }
  // The engine to fall back on; null when the database was made without one. Fixed for the object's life.
  RetrievalEngine::IRetrievalEngine* Engine() const { return m_engine.Get(); }
  // Open and the object index there: the database's own molecules, area and type names answer.
  bool HasObjectIndex() { return m_tables.Has(AddressTable::kObjectIndex); }

  // Open and the table there (opened on first use).
  bool Has(AddressTable table) { return m_tables.Has(table); }
  DatasetTable& Table(AddressTable table) { return m_tables.Table(table); }
  // The records of the table whose key begins with `key` (a text field compared over the text given).
  DatasetRecord Find(AddressTable table, const std::string& key, bool prefix = true);

  // The reads of the queries; each answers false (or empty) when the table or the record is not there.
  bool ObjectRecord(uint32_t object, ObjectIndexRecord& record);
  // The EuroName.fsr text of a name id, the unknown-name text for a name marked unknown.
  bool NameText(int32_t name_id, std::string& text);
  bool TypeText(int32_t type, std::string& text);
  bool AreaRecord(int32_t area, AreaIndexRecord& record);
  // The element ids of a street in file order.
  std::vector<uint32_t> ElementsOf(uint32_t object);
  // The street of an element; -1 when none.
  int32_t ObjectOfElement(uint32_t element);
  // The house numbers of an element (the database's side texts and scheme).
  bool HouseNumbersOf(uint32_t element, HouseNumberInfo& info);
  // The shape points of an element in file order (degrees).
  bool StreetPoints(uint32_t element, std::vector<GeoPoint>& points);
  // The unknown-name text in 8-bit form.
  std::string UnknownName8();

  void SetQueryOptions(const QueryOptions& options) {
    std::lock_guard<std::mutex> guard(m_options_lock);
    m_options = options;
  }
  // The stored record itself (callers keep it as the engine's own record).
  const QueryOptions& StoredQueryOptions() const { return m_options; }
  // The type range of the options read as the database reads it: the first and the last area level of the area
  // queries (-1 and -1: the objects by area name, no level). The database takes type_end as a last level, not as
  // the engine's exclusive end; QueryInArea says how.
  void AreaLevels(int32_t& first, int32_t& last) const {
    std::lock_guard<std::mutex> guard(m_options_lock);
    first = m_options.type_low;
    last = m_options.type_end;
  }

 private:
  AddressTableSet m_tables;
  six::IntfPtr<RetrievalEngine::IRetrievalEngine> m_engine;
  mutable std::mutex m_options_lock;
  QueryOptions m_options;
};
using AddressSourcesPtr = six::RefCntPtr<AddressSources>;

}  // namespace server
