// Temporary record arrays of the spatial index writer: records of one size in 2048-byte pages of the writer's file
// pool, each page its u16 record count followed by the records, so the number of objects a level can have is
// bounded by the disk rather than by memory. The writer appends entries and branch records, sorts them by their
// quadtree key in place and reads them back in order; the file is deleted when the array goes.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/file_pool.h"

class TempRecordArray {
 public:
  static constexpr uint32_t kPageSize = 2048;

  // Records of `record_size` bytes, at most `per_page` on a page (both chosen so that a page holds them).
  TempRecordArray(FilePoolPtr pool, uint32_t record_size, uint32_t per_page);
  // Removes the file.
  ~TempRecordArray();
  TempRecordArray(const TempRecordArray&) = delete;
  TempRecordArray& operator=(const TempRecordArray&) = delete;

  // Creates a file of its own in the temporary folder (the current folder when there is none) and opens it
  // through the pool with an empty first page. False when either fails (nothing is left behind).
  bool Create();
  // Appends a record to the last page, or to a new page when the last is full. False when the page cannot be had.
  bool Append(const uint8_t* record);
  uint64_t Count() const { return m_count; }
  // Copies record `index` out or in; false when its page cannot be had or the index is past the end.
  bool Read(uint64_t index, uint8_t* record) const;
  bool Write(uint64_t index, const uint8_t* record);
  // Sorts the records in place by the unsigned 64-bit little-endian key at `key_offset`, ascending; records with
  // equal keys end in no defined order. False when a page cannot be had. Only the records from `first` up to (not
  // including) `end` take part; the others stay where they are.
  bool SortByKey(uint32_t key_offset, uint64_t first = 0, uint64_t end = UINT64_MAX);
  // Drops the file's pages, closes and deletes it.
  void Remove();
  const std::string& Name() const { return m_name; }

 private:
  class PageWindow;

  uint32_t PageOf(uint64_t index) const { return static_cast<uint32_t>(index / m_per_page); }
  uint32_t OffsetOf(uint64_t index) const;

  FilePoolPtr m_pool;
  PagedFilePtr m_file;
  std::string m_name;
  uint32_t m_record_size;
  uint32_t m_per_page;
  uint64_t m_count = 0;
  CachedPagePtr m_last_page;
};
