// TemporaryOutput: write under a temporary name, rename over the target on success.
#include "foundation/fsr_temporary_output.h"

#include <atomic>

#include "platform/kernel/files.h"

namespace fsr {

namespace {

// Writes a file under a temporary name and moves it over the target in Commit; without a
// successful Commit the destructor deletes the temporary file. The calls run Create, Write,
// optionally Rewind and Write again, then Commit, which closes the handle. This counter, shared by
// all outputs, lets a test make one chosen write fail.
std::atomic<int> g_writes_until_fault{-1};

// True when the fault seam says this write fails.
bool FaultInjected() {
  // Each write takes one number from the counter. Set to 2, it goes 2, 1, 0, -1: two writes pass,
  // the third fails, and later ones pass again. A lost exchange reloads left and retries.
  int left = g_writes_until_fault.load();
  while (left >= 0) {
    if (g_writes_until_fault.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

}  // namespace

void SetWriteFaultForTesting(int write_number) { g_writes_until_fault.store(write_number); }

TemporaryOutput::TemporaryOutput(std::string target)
    : m_target(std::move(target)), m_temporary(m_target + ".tmp"), m_handle(INVALID_HANDLE_VALUE) {}

TemporaryOutput::~TemporaryOutput() {
  Close();
  if (!m_committed && m_created) DeleteFileA(m_temporary.c_str());
}

bool TemporaryOutput::Create() {
  Close();
  m_handle = CreateFileA(m_temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, CREATE_ALWAYS, FILE_FLAG_RANDOM_ACCESS, nullptr);
  m_created = m_handle != INVALID_HANDLE_VALUE;
  return m_created;
}

bool TemporaryOutput::Write(const void* data, size_t size) {
  if (m_handle == INVALID_HANDLE_VALUE || size > 0xFFFFFFFFu || FaultInjected()) return false;
  DWORD written = 0;
  return WriteFile(m_handle, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool TemporaryOutput::Rewind() {
  return m_handle != INVALID_HANDLE_VALUE && SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN) == 0;
}

bool TemporaryOutput::Commit() {
  if (m_handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(m_handle) != FALSE;
  // The handle was opened without delete sharing, so it must be closed before the rename can
  // succeed.
  Close();
  m_committed = flushed && ReplaceFileWithTemporary(m_temporary.c_str(), m_target.c_str());
  return m_committed;
}

void TemporaryOutput::Close() {
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
}

bool ReplaceFileWithTemporary(const char* temporary, const char* target) {
  // One rename: the old table stays whole until the new one takes its name.
  return MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

}  // namespace fsr
