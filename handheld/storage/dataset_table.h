// How the handheld opens and searches its FSR tables (traffic tables, address tables): the static operations of
// server::FsrTable (open from a plain file or from the mounted archives, check the field layout, find records by
// key), DatasetRecord (the counted cursor over the records that match a key) and DatasetTable, a table handle that
// opens its table lazily, once per Close, plain file first, then from the archives.
//
// Everything runs over the storage layer's FsrFile: a plain open reads the header with the platform file object
// and maps the file whole through FilePool::OpenMapped (a scrambled table pages through the pool's ordinary pooled
// file instead); an archived open reads the header through an ArchiveStream
// (ceVxa, UTF-16 paths) and pages through FilePool::OpenArchived with a file of the UTF-16 binding. Paths are
// UTF-16, as on the device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/counted_lock.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_value.h"
#include "foundation/record_set.h"
#include "platform/kernel/types.h"

namespace server {

// The run of records equal to a key, holding its page, file, key and field table by count: it outlives the table
// handle that made it. Valid, Next, Record and GetField are the record set's.
using DatasetRecord = FsrRecordSet;

// One accepted field layout: the type codes of the fields in order.
using FieldTypes = std::vector<int32_t>;

class FsrTable {
 public:
  // Closes `file`, then opens the plain file at `path`. False for a null or empty path, a missing file, a refused
  // header or a file the pool cannot open; the file is closed then and its LastOpenError says why.
  static bool OpenPlain(FsrFile& file, const WCHAR* path);
  // The same for a file inside an archive mounted through the UTF-16 binding (a plain file passes through). False
  // also when the binding cannot be made.
  static bool OpenArchived(FsrFile& file, const WCHAR* path);
  // True when the open file has exactly `count` fields whose type codes equal `types` in order; false when closed.
  static bool HasFieldTypes(const FsrFile& file, const int32_t* types, uint32_t count);
  static bool HasFieldTypes(const FsrFile& file, const FieldTypes& types);
  // The index of the first layout of `layouts` the open file has; layouts.size() when none (or closed).
  static uint32_t MatchLayout(const FsrFile& file, const std::vector<FieldTypes>& layouts);
  // The records whose key begins with the value's bytes (its type's size); `prefix` selects the length-bounded
  // key, which compares a text field only over the text given. Invalid when nothing matches or the file is closed.
  static DatasetRecord FindRecord(const FsrFile& file, const FsrValue& key, bool prefix);
  // The key is the values' bytes concatenated in order.
  static DatasetRecord FindRange(const FsrFile& file, const std::vector<FsrValue>& values, bool prefix);
  // The key is the caller's buffer.
  static DatasetRecord Find(const FsrFile& file, const void* key, uint32_t length, bool prefix);
};

// A table opened on first use and kept until Close. The path comes from the caller's source each time an open is
// tried (the dataset may have moved); the archives are asked only when `archives_mounted` answers true. A file
// whose layout is none of the accepted ones is closed again and the table stays absent until Close.
class DatasetTable {
 public:
  using PathSource = std::function<std::u16string()>;
  using MountedQuery = std::function<bool()>;

  // `layouts`: the accepted field layouts, tried in order; empty accepts any layout.
  DatasetTable(FilePoolPtr pool, PathSource path, MountedQuery archives_mounted, std::vector<FieldTypes> layouts);
  DatasetTable(const DatasetTable&) = delete;
  DatasetTable& operator=(const DatasetTable&) = delete;

  // Tries the open once per Close (two threads asking first open it once) and returns the handle; use the table
  // only when IsAvailable.
  DatasetTable& Open();
  // Closes the file and clears the tried flag. Cursors made before keep their pages.
  void Close();
  bool IsAvailable() const;
  bool WasTried() const;
  // The accepted layout the file matched; the number of layouts when none did (or before a successful open).
  uint32_t Variant() const;
  const FsrFile& File() const { return m_file; }

  DatasetRecord FindRecord(const FsrValue& key, bool prefix) const { return FsrTable::FindRecord(m_file, key, prefix); }
  DatasetRecord FindRange(const std::vector<FsrValue>& values, bool prefix) const {
    return FsrTable::FindRange(m_file, values, prefix);
  }

 private:
  bool Accept();

  FsrFile m_file;
  PathSource m_path;
  MountedQuery m_archives_mounted;
  std::vector<FieldTypes> m_layouts;
  uint32_t m_variant;
  bool m_tried = false;
  mutable CountedLock m_lock;
};

}  // namespace server
