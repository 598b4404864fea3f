// Coordinates files over the platform's file handles, written in blocks.
#include "desktop/optimiser/coordinate_files.h"

#include <cstring>

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threads.h"

namespace {

constexpr size_t kRecordBytes = 8;
// 65536 / 8 = 8192 whole records, so a block never splits a record.
constexpr size_t kWriteBlock = 64 * 1024;
// Enough tries to step past the files of other builds running in the same folder.
constexpr int kNameTries = 1000;

// The sequence number is shared by all levels and objects of the process and moves on after a
// failed try too, so a retry always has a new name. The process number keeps programs running side
// by side apart. `path` is set only on success.
HANDLE CreateUnique(const std::string& folder, int level, std::string& path) {
  static uint32_t sequence = 0;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string candidate = folder + "\\Coords_Sep" + std::to_string(level) + "-" +
                                  std::to_string(GetCurrentProcessId()) + "-" + std::to_string(sequence++) + ".sep";
    const HANDLE file = CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      path = candidate;
      return file;
    }
    // Only a taken name is worth another try; another error, such as a missing folder, would come
    // back for each name.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

CoordinateFiles::~CoordinateFiles() { Remove(); }

bool CoordinateFiles::Open(const std::string& folder) {
  Remove();
  m_files.fill(INVALID_HANDLE_VALUE);
  for (int level = 0; level < kLevels; ++level) {
    m_files[level] = CreateUnique(folder, level, m_paths[level]);
    if (m_files[level] == INVALID_HANDLE_VALUE) {
      // Closes and deletes the levels already created, so a failure at level 2 leaves no files of
      // levels 0 and 1.
      Remove();
      return false;
    }
  }
  m_failed = false;
  return true;
}

bool CoordinateFiles::Append(int level, GeoPoint point) {
  // Null is the state before the first Open, the invalid handle the state after Remove.
  if (m_failed || m_files[level] == nullptr || m_files[level] == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t>& pending = m_pending[level];
  const size_t at = pending.size();
  pending.resize(at + kRecordBytes);
  // The files are read back by this build only, on the same machine: the floats' own bytes suffice.
  std::memcpy(pending.data() + at, &point.x, 4);
  std::memcpy(pending.data() + at + 4, &point.y, 4);
  // Counts records when buffered, not when written, so a record's index is the count before its
  // Append.
  ++m_counts[level];
  if (pending.size() >= kWriteBlock && !Flush(level)) return false;
  return true;
}

// A failure is lasting: the pending bytes are dropped, and Append, Read and Reopen return false
// until a new Open succeeds.
bool CoordinateFiles::Flush(int level) {
  std::vector<uint8_t>& pending = m_pending[level];
  if (pending.empty()) return !m_failed;
  // Read moves the same file pointer, so without this seek a later block could overwrite earlier
  // records.
  if (SetFilePointer(m_files[level], 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) m_failed = true;
  DWORD written = 0;
  if (!m_failed && (!WriteFile(m_files[level], pending.data(), static_cast<DWORD>(pending.size()), &written, nullptr) ||
                    written != pending.size())) {
    m_failed = true;
  }
  pending.clear();
  return !m_failed;
}

bool CoordinateFiles::Reopen() {
  for (int level = 0; level < kLevels; ++level) {
    if (m_files[level] == nullptr || m_files[level] == INVALID_HANDLE_VALUE || !Flush(level)) return false;
  }
  return !m_failed;
}

bool CoordinateFiles::Read(int level, uint32_t index, GeoPoint& point) {
  // Flushing first lets a record still in the buffer be read back.
  if (m_failed || index >= m_counts[level] || !Flush(level)) return false;
  const uint64_t offset = static_cast<uint64_t>(index) * kRecordBytes;
  // An index times 8 can need 35 bits: index 0x20000000 gives offset 0x100000000, passed as high
  // part 1 and low part 0.
  LONG high = static_cast<LONG>(offset >> 32);
  if (SetFilePointer(m_files[level], static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return false;
  }
  uint8_t bytes[kRecordBytes];
  DWORD read = 0;
  if (!ReadFile(m_files[level], bytes, sizeof(bytes), &read, nullptr) || read != sizeof(bytes)) return false;
  std::memcpy(&point.x, bytes, 4);
  std::memcpy(&point.y, bytes + 4, 4);
  return true;
}

// May run repeatedly, as Open and the destructor both call it. Each handle is closed before its
// file is deleted, since a file opened without sharing cannot be deleted while open.
void CoordinateFiles::Remove() {
  for (int level = 0; level < kLevels; ++level) {
    if (m_files[level] != nullptr && m_files[level] != INVALID_HANDLE_VALUE) CloseHandle(m_files[level]);
    m_files[level] = INVALID_HANDLE_VALUE;
    if (!m_paths[level].empty()) DeleteFileA(m_paths[level].c_str());
    m_paths[level].clear();
    m_pending[level].clear();
    m_counts[level] = 0;
  }
}
