// The per-map index tables (areas, postal codes, countries, types, cities, house numbers, entry points, signposts)
// as the per-map engine sees them. This is the small form: it records whether it was opened and answers every
// lookup with "absent" (-1, 0, false, an empty text), which is the answer for a map whose index tables were never
// written. The tables themselves come with the index-table readers.
#pragma once

#include <cstdint>
#include <string>

#include "BasicComp/RetrievalEngine/Code/archive_session.h"
#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "foundation/file_pool.h"

class IndexFileSet {
 public:
  explicit IndexFileSet(FilePoolPtr pool) : m_pool(std::move(pool)) {}
  ~IndexFileSet() { Close(); }
  IndexFileSet(const IndexFileSet&) = delete;
  IndexFileSet& operator=(const IndexFileSet&) = delete;

  // Opens the tables beside `base` (every table is optional). Always true.
  bool Open(const std::string& base, bool mode);
  void Close();
  bool IsOpen() const { return m_opened != 0; }

  // An object key is its object id once the set is open; 0 before.
  int32_t MapToCookie(int32_t key) const { return m_opened != 0 ? key : 0; }

  // Per-object lookups by object id; `attributes` is the first word of the object's index entry.
  int32_t GetAreaId(uint32_t id, uint32_t attributes) const;
  bool GetPostalCode(uint32_t id, PostalCode& code) const;
  uint16_t GetCountry(uint32_t id) const;
  // The area's ancestor at `level`; -1 when there is none.
  int32_t GetAncestorArea(int32_t area_id, int32_t level) const;
  bool HasCountryTable() const { return false; }
  bool HasHouseNumbers() const { return false; }

 private:
  FilePoolPtr m_pool;
  MapArchiveSessionPtr m_archive_session;
  uint32_t m_opened = 0;
};
