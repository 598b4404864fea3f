// The lookup-table writers of a compiled level: the five record layouts (area id, postal code, country, source id
// to position number, entry point), each collected in a temporary paged file of the file pool and written as one
// FSR table sorted by position number. The level finalisation fills the records, the lookup-table set owns the
// writers, the lookup tables generator and the S2C remapping read the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/paged_record.h"

// Record kinds handed to TableWriterList::Dispatch.
enum LookupKind : int {
  kLookupKindArea = 0,
  kLookupKindPostalCode = 1,
  kLookupKindCountry = 2,
  kLookupKindSourceToCookie = 3,
  kLookupKindEntryPoint = 4,
};

// The records, packed as the tables store them. The static members name each table and its FSR field types; they
// take no room in the record. `cookie` is the object's position number in the compiled level.

struct C2AreaRecord {
  static constexpr int kKind = kLookupKindArea;
  static constexpr const char* kTableName = "C2Area";
  static constexpr int32_t kFieldTypes[] = {5, 5};
  uint32_t cookie;
  int32_t area_id;
};

struct C2PlzRecord {
  static constexpr int kKind = kLookupKindPostalCode;
  static constexpr const char* kTableName = "C2PLZ";
  static constexpr int32_t kFieldTypes[] = {5, 9};
  uint32_t cookie;
  char postal_code[16];  // Zero-padded; a code of 16 characters has no terminator.
};

struct C2CountryCodeRecord {
  static constexpr int kKind = kLookupKindCountry;
  static constexpr const char* kTableName = "C2Country_Code";
  static constexpr int32_t kFieldTypes[] = {5, 2, 2};
  uint32_t cookie;
  uint16_t country_code;
  uint16_t reserved;  // Read by nobody; the finalisation leaves it 0.
};

struct S2CRecord {
  static constexpr int kKind = kLookupKindSourceToCookie;
  static constexpr const char* kTableName = "S2C";
  static constexpr int32_t kFieldTypes[] = {5, 5};
  uint32_t source_id;  // The object's position number in the source map: the key.
  uint32_t cookie;
};

struct EntryPointRecord {
  static constexpr int kKind = kLookupKindEntryPoint;
  static constexpr const char* kTableName = "EntryPoints";
  // The key is declared signed here only: position numbers of 2^31 and above sort first in this table.
  static constexpr int32_t kFieldTypes[] = {4, 6, 6};
  uint32_t cookie;
  float first;  // The first entry point's coordinates in the order the source stores them.
  float second;
};

static_assert(sizeof(C2AreaRecord) == 8);
static_assert(sizeof(C2PlzRecord) == 20);
static_assert(sizeof(C2CountryCodeRecord) == 8);
static_assert(sizeof(S2CRecord) == 8);
static_assert(sizeof(EntryPointRecord) == 12);

// One lookup-table writer as the set holds it.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Appends one record laid out as the writer's record type.
  virtual void Add(const void* record) = 0;
  virtual int Kind() const = 0;
  // Writes the table (none when no record came) and removes the temporary file; true on success.
  virtual bool Finish() = 0;
};

// Records of one size appended to a temporary file of the pool in 64 KB pages; no record straddles a page.
class PagedTableFile {
 public:
  static constexpr uint32_t kPageSize = 65536;

  PagedTableFile(FilePoolPtr pool, uint32_t record_size);
  // Removes a temporary file still open.
  ~PagedTableFile();
  PagedTableFile(const PagedTableFile&) = delete;
  PagedTableFile& operator=(const PagedTableFile&) = delete;

  // Creates (truncates) the temporary file `path`, dropping one already open. True when ready for records.
  bool Open(const std::string& path);
  // Closes and deletes the temporary file; nothing when none is open.
  void Reset();
  bool IsOpen() const { return static_cast<bool>(m_file); }
  // Appends one record. False when its page could not be had (the record is then lost and the table is bad).
  bool Append(const void* record);
  uint64_t Count() const { return m_count; }
  const std::string& Name() const { return m_name; }
  // Copies every record, in the order appended, into `out` (Count() * record size bytes). False when a page
  // could not be read back.
  bool ReadAll(uint8_t* out) const;

 private:
  FilePoolPtr m_pool;
  PagedFilePtr m_file;
  PagedRecordCursor m_cursor;
  uint32_t m_record_size;
  uint32_t m_per_page;
  uint32_t m_slot = 0;
  uint64_t m_count = 0;
  std::string m_name;
};

// The writer of one table: records of type Record under folder + Record::kTableName, written as
// folder + Record::kTableName + ".fsr" with 16 KB pages, collation 3, no scrambling, an empty description and the
// first field as the key; records with equal keys keep the order in which they came.
template <typename Record>
class LookupTableWriter : public TableWriter {
 public:
  explicit LookupTableWriter(FilePoolPtr pool) : m_records(std::move(pool), sizeof(Record)) {}
  bool Open(const std::string& folder) { return m_records.Open(folder + Record::kTableName); }
  void Add(const void* record) override;
  int Kind() const override { return Record::kKind; }
  bool Finish() override;
  const int32_t* FieldTypes() const { return Record::kFieldTypes; }
  uint16_t FieldCount() const {
    return static_cast<uint16_t>(sizeof(Record::kFieldTypes) / sizeof(Record::kFieldTypes[0]));
  }

 private:
  PagedTableFile m_records;
  bool m_lost_record = false;
};

using C2AreaWriter = LookupTableWriter<C2AreaRecord>;
using C2PlzWriter = LookupTableWriter<C2PlzRecord>;
using C2CountryCodeWriter = LookupTableWriter<C2CountryCodeRecord>;
using S2CWriter = LookupTableWriter<S2CRecord>;
using EntryPointsWriter = LookupTableWriter<EntryPointRecord>;

extern template class LookupTableWriter<C2AreaRecord>;
extern template class LookupTableWriter<C2PlzRecord>;
extern template class LookupTableWriter<C2CountryCodeRecord>;
extern template class LookupTableWriter<S2CRecord>;
extern template class LookupTableWriter<EntryPointRecord>;
