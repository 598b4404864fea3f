// The lookup-table set of a compiled level: owns the five lookup-table writers (C2Area, C2PLZ, C2Country_Code,
// S2C, EntryPoints), hands each record to the writer of its kind and finishes them all. The level finalisation
// creates and feeds it; the record layouts are those of lookup_writers.h.
//
// Calling order: construct; Create (unless the level gets no lookup tables); Writers().Dispatch for every record;
// Writers().AllOk once after the last record; destroy. Destroying a set without AllOk (a cancel) writes no table
// and removes the temporary files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/indexgen/lookup_writers.h"
#include "foundation/file_pool.h"

class TableWriterList {
 public:
  // Gives the record to every listed writer of that kind; a kind no writer has drops the record.
  void Dispatch(const void* record, int kind);
  // Finishes every listed writer, also after one failed. True when all succeeded and the list is complete: a set
  // whose Create failed reports false, since some of its tables are missing. An empty, never created set gives
  // true.
  bool AllOk();

  size_t Count() const { return m_writers.size(); }
  void Append(std::unique_ptr<TableWriter> writer) { m_writers.push_back(std::move(writer)); }
  void MarkIncomplete() { m_incomplete = true; }
  // Deletes the writers in list order (their temporary files go with them).
  void Clear();

 private:
  std::vector<std::unique_ptr<TableWriter>> m_writers;
  bool m_incomplete = false;
};

class LookupTableSet {
 public:
  // `folder` ends in a path separator (one is added when it does not); the tables are named folder + table name.
  LookupTableSet(const std::string& folder, FilePoolPtr pool);
  ~LookupTableSet();
  LookupTableSet(const LookupTableSet&) = delete;
  LookupTableSet& operator=(const LookupTableSet&) = delete;

  // Creates and opens the five writers in kind order; stops at the first that cannot create its temporary file.
  // True when all five are listed.
  bool Create();
  TableWriterList& Writers() { return m_writers; }
  const std::string& Folder() const { return m_folder; }

 private:
  std::string m_folder;
  FilePoolPtr m_pool;
  TableWriterList m_writers;
};
