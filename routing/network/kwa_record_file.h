// Record page files: fixed-size records (16 or 6 bytes) kept in pages of a scratch file through a writable page
// cache. The optimiser and the node sort arrays keep their large arrays in them. Record n lies in page n / k at
// byte (n mod k) x R, k = page size / R records per page. Records come into existence in order: asking for record
// n first initialises every record up to it.
//
// The file is always created new, exclusively, under a unique name made from the given one (the given name plus
// "." and six characters): a file already at that name, or a symbolic link there, is never reused, truncated or
// followed. A temporary file is deleted when the object is destroyed, without writing its pages back first.
#pragma once

#include <cstdint>
#include <memory>

#include "routing/network/network_flavour.h"
#include "routing/network/page_cache.h"

template <uint32_t kRecordSize>
class KwaRecordFile {
  static_assert(kRecordSize == 16 || kRecordSize == 6, "record page files hold 16- or 6-byte records");

 public:
  static constexpr uint32_t kRecordBytes = kRecordSize;

  // A file that cannot be created is a write failure (thrown on the desktop, reported on the handheld); the object
  // is then not open and answers no records.
  KwaRecordFile(uint32_t page_size, uint16_t page_budget, const NetworkPath& path, bool temporary);
  virtual ~KwaRecordFile();
  KwaRecordFile(const KwaRecordFile&) = delete;
  KwaRecordFile& operator=(const KwaRecordFile&) = delete;

  bool IsOpen() const { return m_open; }
  // The name the file was created under.
  const NetworkPath& Path() const { return m_path; }
  // Records below this number exist.
  uint32_t RecordCount() const { return m_next_record; }
  uint32_t RecordsPerPage() const { return m_records_per_page; }
  RecordPageCache<kRecordSize>& Cache() { return m_cache; }

  // Record n, initialising the records up to it first. Null when the file is not open, when n lies beyond the
  // 65536 pages a file can address, or when no page could be had (handheld). A pointer is valid until the next
  // access to the same file.
  virtual const uint8_t* Record(uint32_t n);
  // As Record, and marks its page dirty.
  virtual uint8_t* RecordForWrite(uint32_t n);

 private:
  RecordPageNode<kRecordSize>* PageOf(uint32_t n);
  bool CreateUp(uint32_t n);

  RecordPageCache<kRecordSize> m_cache;
  uint32_t m_records_per_page;
  uint32_t m_next_record = 0;
  bool m_temporary;
  bool m_open = false;
  NetworkPath m_path;
};

extern template class KwaRecordFile<16>;
extern template class KwaRecordFile<6>;

using KwaRecordFile16 = KwaRecordFile<16>;
using KwaRecordFile6 = KwaRecordFile<6>;
