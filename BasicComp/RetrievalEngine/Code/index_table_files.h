// What the table groups of one map's index files share (cookie_tables, area_tables, house_number_tables,
// index_guidance_tables, all owned by IndexFileSet): the layout constants, the lock and failure policy every lookup
// runs under (IndexTableGuard), the field readers and the helpers that open a table on disk or out of the mounted
// archives.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsx_file.h"
#include "foundation/id_file.h"
#include "foundation/xlru_cache.h"

namespace index_files {

constexpr int32_t kCountryLevel = 10;
// Area hierarchies are about ten levels deep; a parent chain or list nesting longer than this is corrupt data.
constexpr int kMaxAreaDepth = 256;
// Columns of Cookie2AreaId and slots of Cookie2Plz.
constexpr uint32_t kCookieColumns = 64;
constexpr uint32_t kPostalCodeSize = 16;
// Countries are listed by code 0 to 50.
constexpr uint16_t kCountryCodeCount = 51;
// A Countries.fsr language code of 100 or more marks the country's own name.
constexpr uint16_t kOwnNameLanguage = 100;
// House-number column files.
constexpr uint32_t kColumnPageSize = 8192;
constexpr uint32_t kHn1RecordSize = 5;
constexpr uint32_t kHn2RecordSize = 9;
constexpr uint32_t kCookiesPerIndexPage = 128;

// The layout variants of EAreaI.fsr; kAreaOther for a table whose layout matches no accepted list (its records
// are not read).
enum AreaVariant : int32_t { kAreaPlain = 0, kAreaWithBounds = 1, kAreaOther = 2 };

// Mode-table indexes of the pool's open (raw_file.h).
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kShareRead = 1;

// The size of a fixed text field (names of types, countries and areas).
constexpr uint32_t kTextSize = 64;

DegreeRect ReadBounds(const uint8_t* p);
DegreeRect EmptyBounds();
DegreeRect NodeBounds(const AreaTreeNode& node);

// Search keys of the tables: the value's little-endian bytes.
std::array<uint8_t, 4> KeyBytes(int32_t value);
std::array<uint8_t, 2> KeyBytes16(uint16_t value);

// A fixed-size text field up to its first NUL.
std::string FieldText(const uint8_t* p, size_t size);
std::string Capitalised(const std::string& text);
// A decimal number as atoi reads it (leading blanks, optional sign, digits), saturating instead of overflowing.
int64_t ParseDecimal(const std::string& text);

// The folder of a path and the separator it uses ('\' when it has none of its own).
void SplitFolder(const std::string& path, std::string& folder, char& separator);

// Opens the table on disk; when that fails or its key fields are not `types` (unless null) and `archives`, out of
// the mounted archives. A table that stays closed adds its open error to `problems` (when given).
void OpenTable(FsrFile& table, const std::string& name, const int32_t* types, uint32_t count, bool archives,
               std::vector<OpenError>* problems = nullptr);
// Adds the open error of a table that stayed closed to `problems` (when given).
void NoteClosedTable(const fsr::PagedTableFile& table, std::vector<OpenError>* problems);
// The id file read again out of the archives: the map is cleared first; false when it cannot be opened or a
// record is cut short.
bool ArchiveReadIdFile(const std::string& name, IdFileMap& ids);
bool OpenArchivedFsxTable(FsxFile& table, const std::string& name);
// Closes the pooled file and empties the handle; nothing for an empty handle.
void CloseFile(const FilePoolPtr& pool, PagedFilePtr& file);

}  // namespace index_files

// The lock every lookup of one map's index tables runs under, with the pool's failure policy. The lookups run under
// the engine's reader lock, possibly on several threads, and serialise their table reads on this recursive lock
// (page cursors and pooled files are not safe for concurrent use).
class IndexTableGuard {
 public:
  explicit IndexTableGuard(FilePoolPtr pool) : m_pool(std::move(pool)) {}
  IndexTableGuard(const IndexTableGuard&) = delete;
  IndexTableGuard& operator=(const IndexTableGuard&) = delete;

  // Held from construction to destruction. Recursive; Depth() counts the entries of the threads inside.
  class LockGuard {
   public:
    explicit LockGuard(const IndexTableGuard& guard) : m_guard(guard) {
      m_guard.m_lock.lock();
      ++m_guard.m_depth;
    }
    ~LockGuard() {
      --m_guard.m_depth;
      m_guard.m_lock.unlock();
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    const IndexTableGuard& m_guard;
  };
  int32_t Depth() const { return m_depth.load(); }
  const FilePoolPtr& Pool() const { return m_pool; }

  // Runs `body` under the lock. Under the pool's kReport policy a page-cache failure is reported and turned into
  // `fallback`.
  template <class Result, class Body>
  Result Guarded(const char* what, Result fallback, Body&& body) const;

 private:
  FilePoolPtr m_pool;
  mutable std::atomic<int32_t> m_depth{0};
  mutable std::recursive_mutex m_lock;
};

template <class Result, class Body>
Result IndexTableGuard::Guarded(const char* what, Result fallback, Body&& body) const {
  LockGuard guard(*this);
  if (!m_pool || m_pool->Cache().Policy() == CacheFailurePolicy::kThrow) return body();
  try {
    return body();
  } catch (const six::XLRUCache& failure) {
    RaiseStorageFailure(CacheFailurePolicy::kReport, failure.GetCode(), what);
    return fallback;
  }
}
