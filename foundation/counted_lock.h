// The lock of all shared state above the platform layer: a re-entrant critical section with an entry counter
// (CountedLock) and its scope guards. The file pool and page cache, the signals, the route calculator, the GPS
// queues and the handheld's worker objects all lock through these.
//
// One lock, two guard shapes:
// - CountedLockGuard enters on construction (or later, when made deferred), Unlock leaves early, the destructor
//   leaves when still entered. The storage layer and the route access use it.
// - ScopedLock is the same guard made unlocked, with the two virtual slots vLock/vUnlock through which a signal
//   leaves and re-enters its list lock around receivers (signal.h). The handheld frame uses it.
#pragma once

#include <cstdint>

#include "platform/kernel/sync.h"

class CountedLock {
 public:
  CountedLock() { InitializeCriticalSection(&m_section); }
  ~CountedLock() { DeleteCriticalSection(&m_section); }
  CountedLock(const CountedLock&) = delete;
  CountedLock& operator=(const CountedLock&) = delete;

  // Re-entrant for the owning thread; every Enter is paired with one Leave.
  void Enter() {
    EnterCriticalSection(&m_section);
    ++m_depth;
  }
  void Leave() {
    --m_depth;
    LeaveCriticalSection(&m_section);
  }
  // The owner's nesting depth. Changed only while the section is held; meaningful only to the owner.
  int32_t Depth() const { return m_depth; }

 private:
  int32_t m_depth = 0;
  CRITICAL_SECTION m_section;
};

class CountedLockGuard {
 public:
  struct Deferred {};
  static constexpr Deferred kDeferred{};

  explicit CountedLockGuard(CountedLock& lock) : m_lock(&lock) { Lock(); }
  CountedLockGuard(CountedLock& lock, Deferred) : m_lock(&lock) {}
  ~CountedLockGuard() { Unlock(); }
  CountedLockGuard(const CountedLockGuard&) = delete;
  CountedLockGuard& operator=(const CountedLockGuard&) = delete;

  // Enters unless already entered through this guard.
  void Lock() {
    if (m_locked) return;
    m_lock->Enter();
    m_locked = true;
  }
  // Leaves when entered through this guard; a second Unlock does nothing, so the lock is never left twice.
  void Unlock() {
    if (!m_locked) return;
    m_locked = false;
    m_lock->Leave();
  }
  bool IsLocked() const { return m_locked; }

 private:
  CountedLock* m_lock;
  bool m_locked = false;
};

class ScopedLock : public CountedLockGuard {
 public:
  // Constructed unlocked.
  explicit ScopedLock(CountedLock& lock) : CountedLockGuard(lock, kDeferred) {}
  virtual ~ScopedLock() = default;
  virtual void vLock() { Lock(); }
  virtual void vUnlock() { Unlock(); }
};
