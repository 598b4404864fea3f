// Random-access files over the Win32 file functions, opened through the storage layer's mode tables.
#include "foundation/raw_file.h"

#include "foundation/missing_file_memo.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"

namespace {

// Access index 3 asks for no rights at all. CreateFile still gives a handle then, fit for querying
// the file but not for ReadFile or WriteFile.
constexpr DWORD kAccess[raw_mode::kCount] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
constexpr DWORD kShare[raw_mode::kCount] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
// The handheld has no delete sharing.
constexpr DWORD kShareHandheld[raw_mode::kCount] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE};
// CREATE_NEW fails when the file exists and CREATE_ALWAYS empties an existing one, so only indexes
// 2 and 3 keep old content.
constexpr DWORD kCreation[raw_mode::kCount] = {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS};
constexpr DWORD kFlags[raw_mode::kCount] = {0, FILE_FLAG_SEQUENTIAL_SCAN, FILE_FLAG_RANDOM_ACCESS, 0};

// OpenRawHandle subscripts the tables directly, so all four indexes must pass here first. They are
// unsigned, which makes the upper bound enough.
bool ValidIndexes(uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
  return access < raw_mode::kCount && share < raw_mode::kCount && creation < raw_mode::kCount &&
         flags < raw_mode::kCount;
}

DWORD SeekMethod(uint32_t origin) {
  switch (origin) {
    case 1:
      return FILE_CURRENT;
    case 2:
      return FILE_END;
    default:
      return FILE_BEGIN;
  }
}

}  // namespace

namespace raw_mode {
DWORD Access(uint32_t index) { return index < kCount ? kAccess[index] : 0; }
DWORD Share(uint32_t index) { return index < kCount ? kShare[index] : 0; }
DWORD ShareHandheld(uint32_t index) { return index < kCount ? kShareHandheld[index] : 0; }
// An index out of range gives 0, which is no creation disposition (CREATE_NEW is 1). In the other
// tables 0 is also a regular entry.
DWORD Creation(uint32_t index) { return index < kCount ? kCreation[index] : 0; }
DWORD Flags(uint32_t index) { return index < kCount ? kFlags[index] : 0; }
}  // namespace raw_mode

bool ReadWholeRawFile(RawFile& file, const std::string& name, std::vector<uint8_t>& bytes, uint32_t* length) {
  bytes.clear();
  if (!file.Open(name.c_str(), 0, 1, 2, 0)) return false;  // read access, shared reading, existing file
  const uint32_t size = file.Size();
  bytes.assign(size, 0);
  uint32_t filled = 0;
  // A read may deliver less than asked, so the loop continues behind the bytes already stored.
  while (filled < size) {
    const uint32_t got = file.Read(bytes.data() + filled, size - filled);
    // Zero means end of file or a failed read. Without this exit a file shorter than its declared
    // size would loop forever.
    if (got == 0) break;
    filled += got;
  }
  file.Close();
  // Cuts off the zero filling that was never overwritten: with 100 bytes declared and 60
  // delivered, `bytes` ends with 60 while `length` reports 100.
  bytes.resize(filled);
  if (length != nullptr) *length = size;
  return true;
}

HANDLE OpenRawHandle(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
  if (name == nullptr || !ValidIndexes(access, share, creation, flags)) return INVALID_HANDLE_VALUE;
  return CreateFileA(name, kAccess[access], kShare[share], nullptr, kCreation[creation], kFlags[flags], nullptr);
}

HANDLE OpenRawHandle(const WCHAR* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
  if (name == nullptr || !ValidIndexes(access, share, creation, flags)) return INVALID_HANDLE_VALUE;
  return CreateFileW(name, kAccess[access], kShareHandheld[share], nullptr, kCreation[creation], kFlags[flags],
                     nullptr);
}

bool CloseRawHandle(HANDLE& handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    // A null handle becomes INVALID_HANDLE_VALUE too, so closing twice is harmless and the
    // variable has one closed state.
    handle = INVALID_HANDLE_VALUE;
    return true;
  }
  const BOOL closed = CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  return closed != FALSE;
}

bool SetRawHandleLength(HANDLE handle, uint32_t length) {
  // Lengths of 2 GB and more need the high part: without it the position would be read as negative.
  LONG high = 0;
  // INVALID_SET_FILE_POINTER is also the correct low half for length 0xFFFFFFFF, so only the last
  // error tells failure from success.
  if (SetFilePointer(handle, static_cast<LONG>(length), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return false;
  }
  // SetEndOfFile cuts or extends the file at the current position, hence the move before it. The
  // position stays at the new end.
  return SetEndOfFile(handle) != FALSE;
}

Win32RawFile::~Win32RawFile() { Close(); }

bool Win32RawFile::Open(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
  // The old handle goes first, so an object whose reopening fails is closed and not still on its
  // previous file.
  Close();
  // Only a read of an existing file is answered from the memo: any other open may create the file.
  const bool read_existing = name != nullptr && access == 0 && creation == 2;
  if (read_existing && missing_file_memo::KnownMissing(name)) {
    // Callers find the same last error as if the system had looked for the file.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  m_handle = OpenRawHandle(name, access, share, creation, flags);
  if (read_existing && !IsOpen()) {
    // The error is saved before the memo is called and put back afterwards, since that call may
    // change it. Only the two "not found" codes are noted: a sharing violation, for instance, does
    // not show that the file is absent.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) missing_file_memo::NoteMissing(name);
    SetLastError(error);
  }
  return IsOpen();
}

// UTF-16 opens neither ask the missing-file memo nor add to it.
bool Win32RawFile::Open(const WCHAR* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) {
  Close();
  m_handle = OpenRawHandle(name, access, share, creation, flags);
  return IsOpen();
}

bool Win32RawFile::IsOpen() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }

bool Win32RawFile::Close() { return CloseRawHandle(m_handle); }

uint32_t Win32RawFile::Seek(int32_t offset, uint32_t origin) {
  if (!IsOpen()) return INVALID_SET_FILE_POINTER;
  // Without a high part the offset is a signed 32-bit distance: -4 with origin 2 lands four bytes
  // before the end.
  return SetFilePointer(m_handle, offset, nullptr, SeekMethod(origin));
}

uint32_t Win32RawFile::Read(void* buffer, uint32_t count) {
  DWORD done = 0;
  // A failed read and a read at the end of the file both give 0, so the count alone cannot tell
  // them apart.
  if (!IsOpen() || ReadFile(m_handle, buffer, count, &done, nullptr) == FALSE) return 0;
  return done;
}

uint32_t Win32RawFile::Write(const void* buffer, uint32_t count) {
  DWORD done = 0;
  if (!IsOpen() || WriteFile(m_handle, buffer, count, &done, nullptr) == FALSE) return 0;
  return done;
}

uint32_t Win32RawFile::Size() {
  if (!IsOpen()) return 0;
  return GetFileSize(m_handle, nullptr);
}

uint32_t Win32RawFile::SizeAtOpen() const {
  uint64_t size = 0;
  if (!IsOpen() || platform::GetFileSizeAtOpen(m_handle, &size) == FALSE) return 0;
  // Keeps the low 32 bits, as Size does: a 5 GB file reports 1 GB.
  return static_cast<uint32_t>(size);
}

bool Win32RawFile::Truncate(uint32_t length) {
  if (!IsOpen()) return false;
  const DWORD position = SetFilePointer(m_handle, static_cast<LONG>(length), nullptr, FILE_BEGIN);
  // With no high part the length is taken as signed, so this serves lengths below 2 GB. 0x80000000
  // would mean a move to before the start, which fails, and the failure value reads as -1 here.
  if (static_cast<int32_t>(position) < 0) return false;
  return SetEndOfFile(m_handle) != FALSE;
}
