// The guidance tables of one map's index files: the signposts (SignpostInfo.fsx), the driver-assistance records
// (ADAS.fsx) and the sign tables of the map's "adas" folder. IndexFileSet owns one and forwards its signpost and
// driver-assistance lookups to it; the map-object handle and the guidance read them through the set.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/adas_record.h"
#include "BasicComp/RetrievalEngine/Code/index_table_files.h"
#include "BasicComp/RetrievalEngine/Code/sign_tables.h"
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"
#include "foundation/file_pool.h"
#include "foundation/fsx_file.h"

class GuidanceTables {
 public:
  // Every lookup runs under `guard`, which must outlive the tables.
  GuidanceTables(FilePoolPtr pool, const IndexTableGuard& guard);
  GuidanceTables(const GuidanceTables&) = delete;
  GuidanceTables& operator=(const GuidanceTables&) = delete;

  // Opens the tables named `prefix` + file name, out of the mounted archives too when `archives`, and loads the
  // sign tables of the folder `prefix` + "adas". The sign tables stay until the next Open replaces them.
  // A table that stays closed adds its open error to `problems` (when given).
  void Open(const std::string& prefix, bool archives, std::vector<OpenError>* problems = nullptr);
  void Close();

  bool HasSignTables() const { return m_sign_tables_loaded; }
  const FsxFile& SignpostInfo() const { return m_signpost_info; }
  const FsxFile& Adas() const { return m_adas; }
  SignTables& Signs() { return m_sign_tables; }

  // Empties `list`, then lists the object's signposts in file order; true when there is one. A walk cut short by a
  // reported cache failure hands out nothing rather than part of the list.
  bool GetSignposts(int32_t id, std::vector<NarrowSignpostEntry>& list) const;
  bool GetSignposts(int32_t id, std::vector<WideSignpostEntry>& list) const;
  // The object's driver-assistance record, with the object's sign text when the sign tables are loaded; empty
  // without ADAS.fsx or without a record of the id.
  AdasRecordPtr GetAdasRecord(int32_t id);

 private:
  template <class Entry>
  bool SignpostsOf(int32_t id, std::vector<Entry>& list) const;

  const IndexTableGuard& m_guard;
  FsxFile m_signpost_info;
  FsxFile m_adas;
  SignTables m_sign_tables;
  bool m_sign_tables_loaded = false;
};
