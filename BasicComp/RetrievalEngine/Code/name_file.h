// The reader of a map's ".nam" name file: names of the map's objects, addressed by the 32-bit name offset of their
// spatial-index entry. The per-map engine holds one; map-object handles, geometry objects, the index-file set and
// the drawing code fetch names through it.
//
// Format: 8192-byte pages; offset n names byte n & 0x1FFF of page n >> 13, and a record lies inside one page.
// A record is one or more entries {u8 length L, L bytes of 8-bit text, u8 code} followed by '|'. The first text
// may begin with '/'. Offset kNoName (-1) names nothing. Records are walked entry by entry, so a '|' inside a text
// or a code of 124 does not end them.
//
// Reads are const and only fetch pages through the pool: readers may share one name file. Open and Close are the
// owner's (under its writer lock).
//
// Corrupt records: every walk stops at the end of the record's page. A first entry whose text or code would run
// past the page, or a walk that reaches the page end before its '|', answers false (an empty list for the code
// lists) instead of reading on.
//
// The handheld works with UTF-16 texts: the std::u16string overloads give the same texts converted from the
// stored 8-bit text with the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/archive_session.h"
#include "foundation/file_pool.h"
#include "foundation/open_error.h"
#include "foundation/paged_file.h"

class NameFile {
 public:
  static constexpr uint32_t kPageSize = 8192;
  static constexpr uint32_t kNoName = 0xFFFFFFFF;
  static constexpr uint8_t kRecordEnd = '|';

  explicit NameFile(FilePoolPtr pool);
  ~NameFile();
  NameFile(const NameFile&) = delete;
  NameFile& operator=(const NameFile&) = delete;

  // Closes first, then opens base + ".nam" read-only through the pool; when it is not on disk and archives are
  // mounted, from the archives. False when neither works or the file is empty (its writer pads every name file
  // to whole pages); the file stays closed and LastOpenError says why.
  bool Open(const std::string& base);
  // Why the last Open failed; cleared by each Open.
  const OpenError& LastOpenError() const { return m_open_error; }
  bool IsOpen() const { return static_cast<bool>(m_file); }
  // Hands the file back to its pool (FilePool::CloseFile) and drops it.
  void Close();

  // GetText with split false and raw false: the first text without one leading '/'.
  bool GetName(uint32_t offset, std::string& text) const;
  bool GetName(uint32_t offset, std::u16string& text) const;
  // SelectText.
  bool GetNameForCode(uint32_t offset, std::string& selected, std::string& first, uint16_t& code) const;
  bool GetNameForCode(uint32_t offset, std::u16string& selected, std::u16string& first, uint16_t& code) const;
  // GetText with split true: the part of the first text after its first '/'.
  bool GetNameAfterSlash(uint32_t offset, std::string& text) const;
  bool GetNameAfterSlash(uint32_t offset, std::u16string& text) const;
  // GetText with raw true: the first text as stored.
  bool GetRawName(uint32_t offset, std::string& text) const;
  bool GetRawName(uint32_t offset, std::u16string& text) const;

  // whole: the record's bytes up to and including its '|'; otherwise the first entry {L, text, code} (L + 2
  // bytes). False (bytes untouched) for kNoName, a closed file or a record that runs past its page.
  bool GetRecord(uint32_t offset, std::string& bytes, bool whole) const;
  // CollectCodes.
  std::vector<uint16_t> GetCodes(uint32_t offset) const;

  // The first text: as stored when raw; else when split, the bytes after its first '/' (false and the text
  // untouched when it has none); else without one leading '/'.
  bool GetText(uint32_t offset, std::string& text, bool split, bool raw) const;
  bool GetText(uint32_t offset, std::u16string& text, bool split, bool raw) const;

  // Chooses the text of an entry by its code. `first` is the first text without a leading '/'. Code 0, or a code
  // no entry carries: the first text is selected and code becomes the first entry's code + 100. A code carried by
  // the first entry selects it and adds 100; a code carried by a later entry selects that entry's text and stays.
  bool SelectText(uint32_t offset, std::string& selected, std::string& first, uint16_t& code) const;
  bool SelectText(uint32_t offset, std::u16string& selected, std::u16string& first, uint16_t& code) const;

  // The codes of the entries after the first, in record order. Empty for kNoName and for a corrupt record.
  std::vector<uint16_t> CollectCodes(uint32_t offset) const;

 private:
  // The bytes from a name offset to the end of its page, with the page held while they are read.
  struct RecordBytes {
    CachedPagePtr page;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
  };
  bool Fetch(uint32_t offset, RecordBytes& record) const;

  OpenError m_open_error;
  MapArchiveSessionPtr m_archive_session;  // taken at Open: tells whether archives are mounted
  FilePoolPtr m_pool;
  PagedFilePtr m_file;
};
