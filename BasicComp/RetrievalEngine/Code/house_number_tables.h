// The house-number tables of one map's index files: HouseNumbers.fsr, or the two column files Hn1Byte.dcr and
// Hn2Byte.dcr indexed by cookie. IndexFileSet owns one and forwards its house-number lookup to it; the engine's
// street elements and the compile source read their numbers through it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/index_table_files.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"

class HouseNumberTables {
 public:
  // Every lookup runs under `guard`, which must outlive the tables.
  HouseNumberTables(FilePoolPtr pool, const IndexTableGuard& guard);
  HouseNumberTables(const HouseNumberTables&) = delete;
  HouseNumberTables& operator=(const HouseNumberTables&) = delete;

  // Opens the tables named `prefix` + file name, out of the mounted archives too when `archives`. Column files
  // are used as a pair of the expected page size, or not at all.
  // A table that stays closed adds its open error to `problems` (when given).
  void Open(const std::string& prefix, bool archives, std::vector<OpenError>* problems = nullptr);
  void Close();

  // HouseNumbers.fsr, or both column files.
  bool HasHouseNumbers() const;
  // Appends the street element's numbers; overwrites the scalar fields. False when none were found.
  bool GetHouseNumbers(int32_t cookie, HouseNumberInfo& info) const;

 private:
  template <class Result, class Body>
  Result Guarded(const char* what, Result fallback, Body&& body) const {
    return m_guard.Guarded(what, std::move(fallback), std::forward<Body>(body));
  }

  bool ReadColumnRecord(const PagedFilePtr& file, uint32_t record_size, int32_t cookie, uint8_t* out) const;

  FilePoolPtr m_pool;
  const IndexTableGuard& m_guard;
  FsrFile m_house_numbers;
  PagedFilePtr m_hn_columns[2];  // Hn1Byte.dcr, Hn2Byte.dcr
};
