// The reader/writer lock of the map engines: queries and lookups enter as readers, Open and Close as writers. The
// per-map engine and the level engine each own one; GlobalEngineLock is the one process-wide record under which
// every engine's counts change.
//
// Rules: no time-out; readers run concurrently; a writer waits until no reader is inside and excludes readers and
// other writers; a reader that arrives while a writer waits or runs waits for it (writers cannot starve). The
// thread inside as writer may enter again, as writer (the level engine's Open calls its Close) or as reader (an
// implementation that calls another operation); a thread inside as reader may enter again as reader even while a
// writer waits, so nested reader calls cannot deadlock. A reader must not try to become a writer.
//
// While the global flag is clear (after the process-exit destructor has run, or switched off by a test) every step
// does nothing, so engines destroyed late in process exit never touch a dead lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class GlobalEngineLock {
 public:
  static bool IsEnabled();
  // Switches every lock step on or off; the process-exit destructor switches it off.
  static void SetEnabled(bool enabled);
  // Enters the global critical section and counts the entry; Leave undoes both.
  static void Enter();
  static void Leave();
  // Entries now inside the global section (0 whenever no count change is running).
  static int32_t EntryCount();
};

class ReaderLock {
 public:
  enum class Side { kReader, kWriter };

  ReaderLock() = default;
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

  void Enter(Side side);
  // Leaves one entry of `side` (one routine for both sides).
  void Release(Side side);

  int32_t ReaderCount() const;
  int32_t WriterCount() const;
  // Threads now blocked on entering (for diagnostics and tests).
  int32_t WaitingReaders() const;
  int32_t WaitingWriters() const;

 private:
  void EnterReader();
  void EnterWriter();
  // The calling thread's reader entries of this lock.
  int& ThreadReaderDepth();

  // Counts and waits are guarded by the global section's mutex.
  std::condition_variable m_changed;
  int32_t m_readers = 0;
  int32_t m_writers = 0;  // entries of the writing thread (re-entries included)
  int32_t m_waiting_writers = 0;
  int32_t m_waiting_readers = 0;
  std::thread::id m_writer;
};

// Holds one entry of a ReaderLock for a scope: an exception leaving the operation still leaves the lock. Release
// leaves it early (before a signal is emitted) and disarms the guard.
class ReaderLockGuard {
 public:
  ReaderLockGuard(ReaderLock& lock, ReaderLock::Side side) : m_lock(lock), m_side(side) { m_lock.Enter(side); }
  ~ReaderLockGuard() { Release(); }
  ReaderLockGuard(const ReaderLockGuard&) = delete;
  ReaderLockGuard& operator=(const ReaderLockGuard&) = delete;

  void Release() {
    if (!m_armed) return;
    m_armed = false;
    m_lock.Release(m_side);
  }

 private:
  ReaderLock& m_lock;
  ReaderLock::Side m_side;
  bool m_armed = true;
};
