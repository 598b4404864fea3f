// Random-access files of the storage layer, opened by indexes into four fixed mode tables instead of system flags.
// The FSR and FSX readers read headers through RawFile, the file pool opens its pooled files through the same tables
// (bare-handle functions below), and the handheld frame's `File` is this class (opened with UTF-16 names).
//
// Mode tables (an open names four indexes 0 to 3):
//   index  access                      share                                   creation       flags
//   0      GENERIC_READ                none                                    CREATE_NEW     none
//   1      GENERIC_WRITE               FILE_SHARE_READ                         CREATE_ALWAYS  FILE_FLAG_SEQUENTIAL_SCAN
//   2      GENERIC_READ|GENERIC_WRITE  FILE_SHARE_READ|FILE_SHARE_WRITE        OPEN_EXISTING  FILE_FLAG_RANDOM_ACCESS
//   3      none                        read, write and (desktop only) delete   OPEN_ALWAYS    none
// An index above 3 fails the open. UTF-16 opens are the handheld's and use its share table, whose index 3 has no
// delete sharing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace raw_mode {
DWORD Access(uint32_t index);
DWORD Share(uint32_t index);
DWORD ShareHandheld(uint32_t index);
DWORD Creation(uint32_t index);
DWORD Flags(uint32_t index);
constexpr uint32_t kCount = 4;
}  // namespace raw_mode

class RawFile {
 public:
  virtual ~RawFile() = default;
  virtual bool Open(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) = 0;
  virtual bool IsOpen() const = 0;
  // True when there was nothing to close or the close succeeded.
  virtual bool Close() = 0;
  // Origin 0 beginning, 1 current, 2 end; any other origin counts as 0. Returns the new position
  // (0xFFFFFFFF on failure).
  virtual uint32_t Seek(int32_t offset, uint32_t origin) = 0;
  // Bytes transferred; 0 on failure.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  // Length in bytes (low 32 bits).
  virtual uint32_t Size() = 0;
  virtual bool Truncate(uint32_t length) = 0;
};

// Opens `name` for reading through `file`, reads it whole into `bytes` and closes it. False when it cannot be
// opened; otherwise `bytes` holds what the file delivered and `length` (when given) the length it declared, so a
// file that ends early shows as fewer bytes than its length.
bool ReadWholeRawFile(RawFile& file, const std::string& name, std::vector<uint8_t>& bytes, uint32_t* length = nullptr);

// RawFile over the Win32 file functions. Also the handheld's `File` (see the alias below): its GetSize is Size.
class Win32RawFile : public RawFile {
 public:
  Win32RawFile() = default;
  // Opens at construction (the index generators' form); test IsOpen.
  Win32RawFile(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
    Open(name, access, share, creation, flags);
  }
  ~Win32RawFile() override;
  Win32RawFile(const Win32RawFile&) = delete;
  Win32RawFile& operator=(const Win32RawFile&) = delete;

  bool Open(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) override;
  bool Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags);
  bool IsOpen() const override;
  bool Close() override;
  uint32_t Seek(int32_t offset, uint32_t origin) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  uint32_t Size() override;
  uint32_t GetSize() { return Size(); }
  // Size as the open found it, without asking the host again: for a reader that takes the length right after
  // opening. Writes since, through any handle, are not seen.
  uint32_t SizeAtOpen() const;
  bool Truncate(uint32_t length) override;
  HANDLE Handle() const { return m_handle; }
  // Gives up the open handle without closing it (INVALID_HANDLE_VALUE when closed): its new owner closes it.
  HANDLE Release() {
    const HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The handheld frame's file object is the same class.
using File = Win32RawFile;

// Bare-handle operations for files that keep only a handle (pooled files, the metafile loader).
// INVALID_HANDLE_VALUE when the open fails or an index is out of range.
HANDLE OpenRawHandle(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags);
HANDLE OpenRawHandle(const WCHAR* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags);
// Closes a valid handle and sets it to INVALID_HANDLE_VALUE in every case; true when there was nothing to close or
// the close succeeded.
bool CloseRawHandle(HANDLE& handle);
// SetFilePointer to `length`, then SetEndOfFile; false when either fails.
bool SetRawHandleLength(HANDLE handle, uint32_t length);
