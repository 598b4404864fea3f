// Synchronisation objects: critical sections, events, mutexes (named ones visible to every process of the user)
// and interlocked operations. The engine's locks, worker threads and the single-instance check rely on them.
//
// Not reproduced on purpose:
// - Event names are accepted and ignored: every event is private to its creator (nothing shares events by name).
// - A named mutex is shared by name within the process and its existence is visible to other processes of the
//   same user (ERROR_ALREADY_EXISTS), but ownership and waits work within one process only. Names are
//   case-sensitive. The runtime folder is the "runtime_dir" setting (created if missing, used as given), else
//   $XDG_RUNTIME_DIR, else /tmp/travonix-<uid>, which must be a private folder of the user. A child process
//   started without exec inherits the lock and keeps the name existing while it runs.
// - Security attributes are ignored.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/kernel/types.h"

// A recursive lock owned by the caller. Initialize before use and Delete after, as on Win32; the owner thread
// may enter again and must leave as often as it entered.
struct CRITICAL_SECTION {
  std::mutex Lock;
  std::atomic<DWORD> OwningThread{0};
  LONG RecursionCount = 0;  // Read and written by the owner only.
  DWORD SpinCount = 0;      // Recorded; the host mutex spins on its own.
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section the caller does not own is ignored (Win32 leaves it undefined).
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Events. An auto-reset event releases exactly one waiter and resets; a manual-reset event releases every
// waiter until it is reset.
constexpr DWORD EVENT_PULSE = 1;
constexpr DWORD EVENT_RESET = 2;
constexpr DWORD EVENT_SET = 3;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Approximate, as the wait mechanism does not know which object a blocked thread waits on, and nothing here
// relies on pulses: an auto-reset pulse sets the event when some thread is blocked in a wait (the first waiter
// to test it takes it) and is lost otherwise; a manual-reset pulse sets, wakes and resets, so only a waiter
// that re-tests in between is released. Use SetEvent and ResetEvent instead.
BOOL PulseEvent(HANDLE event);
BOOL EventModify(HANDLE event, DWORD function);

// Mutexes: recursive for the owner thread; a mutex whose owner thread ends while holding it is abandoned and the
// next wait on it returns WAIT_ABANDONED (and owns it).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
// Opens a named mutex that exists in this process; other processes' mutexes cannot be opened.
HANDLE OpenMutexA(DWORD desired_access, BOOL inherit_handle, LPCSTR name);
HANDLE OpenMutexW(DWORD desired_access, BOOL inherit_handle, LPCWSTR name);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

// Interlocked operations on 32-bit values and pointers; all are full barriers.
inline LONG InterlockedIncrement(volatile LONG* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
// Returns the old value.
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Returns the old value.
inline LONG InterlockedExchangeAdd(volatile LONG* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
// Stores `exchange` when *destination equals `comparand`; returns the old value either way.
inline LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

namespace platform {

// Abandons every mutex the calling thread still owns and wakes their waiters. Thread exit calls it; CreateThread's
// threads call it before their handle becomes signalled, so a waiter on the thread sees the mutexes abandoned.
void AbandonMutexesOfThisThread();

// The lock file that stands for a named mutex in the per-user runtime folder (setting "runtime_dir"). Names come
// from outside, so they are escaped into a single file name that cannot leave the folder. Empty on failure.
std::string NamedMutexLockPath(const std::u16string& name);

// Creates `path` (mode 0700) or accepts an existing folder that is no symbolic link, belongs to this user and
// nobody else may enter: a shared folder such as /tmp could otherwise be pre-seeded by another user.
bool EnsurePrivateFolder(const std::string& path);

}  // namespace platform
