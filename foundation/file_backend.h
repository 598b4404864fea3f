// Stream backends of the road network store, the optimiser and the route access: one interface over the C
// library, the Win32 file functions, a whole file held in memory, and the archive library (paths inside mounted
// ".vxa" archives are read from the archive). The caller chooses the Win32 or the archive backend at each open.
//
// The archive backend loads "Vxa32.dll" from the program folder on first use and binds five functions by name; a
// missing library or function is reported through the message sink and the backend then behaves as a closed one
// (every operation fails) instead of calling an unbound function. Reads of the memory backend never leave its
// buffer.
//
// Two flavours of one source: the desktop's with 8-bit (Windows-1252) paths and "Vxa32.dll" (FileBackend, ...),
// the handheld's with UTF-16 paths and "ceVxa.dll" (WideFileBackend, ...). Their error texts are the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

template <class Char>
class BasicFileBackend {
 public:
  using String = std::basic_string<Char>;
  // mode 0 read; 1 write (create); 2 read and write (create when missing); 3 read and write (truncate);
  // 4 and 5 as 2 and 3, deleted on close by the Win32 backend.
  virtual bool Open(const Char* path, int mode) = 0;
  // origin 0 beginning, 1 current, 2 end. What it returns differs between backends; callers do not use it.
  virtual long Seek(long offset, int origin) = 0;
  bool Read(void* buffer, uint32_t count) { return ReadBlock(buffer, count); }
  // True only when exactly `count` bytes were read.
  virtual bool ReadBlock(void* buffer, uint32_t count) = 0;
  bool Write(const void* buffer, uint32_t count) { return WriteBlock(buffer, count); }
  virtual bool WriteBlock(const void* buffer, uint32_t count) = 0;
  virtual ~BasicFileBackend() = default;
  virtual bool IsOpen() const = 0;
  virtual long Tell() = 0;
  virtual bool Close() = 0;

  // A new backend (archive or Win32 by the flag) opened on the search path; the caller tests IsOpen.
  static std::unique_ptr<BasicFileBackend> Create(const Char* path, int mode, bool archive);
  // Opens `path`, or else its name part in each folder of the search list ("%s\%s", at most 263 characters).
  bool OpenOnSearchPath(const Char* path, int mode);

  // The process-wide search list (empty unless a program adds folders).
  static void AddSearchFolder(const String& folder);
  static void ClearSearchFolders();
};

template <class Char>
class BasicStdioFileBackend : public BasicFileBackend<Char> {
 public:
  BasicStdioFileBackend() = default;
  ~BasicStdioFileBackend() override;
  bool Open(const Char* path, int mode) override;
  long Seek(long offset, int origin) override;
  bool ReadBlock(void* buffer, uint32_t count) override;
  bool WriteBlock(const void* buffer, uint32_t count) override;
  bool IsOpen() const override { return m_file != nullptr; }
  long Tell() override;
  bool Close() override;

 protected:
  FILE* m_file = nullptr;
};

// The whole file read into memory at open (mode 0 only); writes fail.
template <class Char>
class BasicMemoryFileBackend : public BasicStdioFileBackend<Char> {
 public:
  BasicMemoryFileBackend() = default;
  ~BasicMemoryFileBackend() override;
  bool Open(const Char* path, int mode) override;
  long Seek(long offset, int origin) override;
  // A read that would run past the end copies what is left and fails.
  bool ReadBlock(void* buffer, uint32_t count) override;
  bool WriteBlock(const void* buffer, uint32_t count) override;
  // While the position lies between the start and the end of the buffer, both included.
  bool IsOpen() const override;
  long Tell() override;
  bool Close() override;

 private:
  std::vector<uint8_t> m_buffer;
  bool m_loaded = false;
  int64_t m_position = 0;  // may leave the buffer through Seek; IsOpen then answers false
};

template <class Char>
class BasicWin32FileBackend : public BasicFileBackend<Char> {
 public:
  BasicWin32FileBackend() = default;
  ~BasicWin32FileBackend() override;
  bool Open(const Char* path, int mode) override;
  long Seek(long offset, int origin) override;
  bool ReadBlock(void* buffer, uint32_t count) override;
  bool WriteBlock(const void* buffer, uint32_t count) override;
  bool IsOpen() const override;
  long Tell() override;
  bool Close() override;
  bool AtEnd() const { return m_at_end; }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  bool m_at_end = false;  // a read returned 0 bytes; cleared by Seek
};

template <class Char>
class BasicArchiveFileBackend : public BasicFileBackend<Char> {
 public:
  // Binds the library when no archive backend exists yet (reporting a missing library or function).
  BasicArchiveFileBackend();
  // Releases the library with the last archive backend.
  ~BasicArchiveFileBackend() override;
  BasicArchiveFileBackend(const BasicArchiveFileBackend&) = delete;
  BasicArchiveFileBackend& operator=(const BasicArchiveFileBackend&) = delete;

  bool Open(const Char* path, int mode) override;
  // A seek from the beginning that lands elsewhere than `offset` reports "Seek error" (a relative seek lands
  // elsewhere by design, so only absolute seeks are checked).
  long Seek(long offset, int origin) override;
  bool ReadBlock(void* buffer, uint32_t count) override;
  bool WriteBlock(const void* buffer, uint32_t count) override;
  bool IsOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
  // Always -1: the position of an archived file is not reported.
  long Tell() override { return -1; }
  bool Close() override;

  // Whether the library and its five functions are bound (false also when no archive backend exists).
  static bool LibraryBound();

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

extern template class BasicFileBackend<char>;
extern template class BasicFileBackend<WCHAR>;
extern template class BasicStdioFileBackend<char>;
extern template class BasicStdioFileBackend<WCHAR>;
extern template class BasicMemoryFileBackend<char>;
extern template class BasicMemoryFileBackend<WCHAR>;
extern template class BasicWin32FileBackend<char>;
extern template class BasicWin32FileBackend<WCHAR>;
extern template class BasicArchiveFileBackend<char>;
extern template class BasicArchiveFileBackend<WCHAR>;

// The desktop's backends: 8-bit paths, "Vxa32.dll".
using FileBackend = BasicFileBackend<char>;
using StdioFileBackend = BasicStdioFileBackend<char>;
using MemoryFileBackend = BasicMemoryFileBackend<char>;
using Win32FileBackend = BasicWin32FileBackend<char>;
using ArchiveFileBackend = BasicArchiveFileBackend<char>;
// The handheld's: UTF-16 paths, "ceVxa.dll".
using WideFileBackend = BasicFileBackend<WCHAR>;
using WideStdioFileBackend = BasicStdioFileBackend<WCHAR>;
using WideMemoryFileBackend = BasicMemoryFileBackend<WCHAR>;
using WideWin32FileBackend = BasicWin32FileBackend<WCHAR>;
using WideArchiveFileBackend = BasicArchiveFileBackend<WCHAR>;
