// Tests of the engines' reader/writer lock: concurrent readers, writers excluding everyone, waiting writers
// holding back new readers, re-entry, exceptions, and the process-wide switch.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_lock.h"

namespace {

using Side = ReaderLock::Side;

// Waits for a state another thread reaches; the lock's counters are the observable states.
template <class Predicate>
void WaitUntil(Predicate predicate) {
  while (!predicate()) std::this_thread::yield();
}

// The order in which threads got in.
class Journal {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_events;
};

TEST(ReaderLock, ReadersAreInsideTogether) {
  ReaderLock lock;
  std::atomic<bool> leave{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      ReaderLockGuard guard(lock, Side::kReader);
      WaitUntil([&] { return leave.load(); });
    });
  }
  WaitUntil([&] { return lock.ReaderCount() == 3; });
  leave = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(lock.ReaderCount(), 0);
  EXPECT_EQ(GlobalEngineLock::EntryCount(), 0);
}

TEST(ReaderLock, WaitingWriterHoldsBackNewReadersAndGoesFirst) {
  ReaderLock lock;
  Journal journal;
  lock.Enter(Side::kReader);

  std::thread writer([&] {
    ReaderLockGuard guard(lock, Side::kWriter);
    journal.Add("writer in");
    EXPECT_EQ(lock.ReaderCount(), 0);
    journal.Add("writer out");
  });
  WaitUntil([&] { return lock.WaitingWriters() == 1; });

  std::thread reader([&] {
    ReaderLockGuard guard(lock, Side::kReader);
    journal.Add("reader in");
    EXPECT_EQ(lock.WriterCount(), 0);
  });
  WaitUntil([&] { return lock.WaitingReaders() == 1; });

  EXPECT_TRUE(journal.Events().empty());
  lock.Release(Side::kReader);
  writer.join();
  reader.join();
  EXPECT_EQ(journal.Events(), (std::vector<std::string>{"writer in", "writer out", "reader in"}));
  EXPECT_EQ(lock.ReaderCount(), 0);
  EXPECT_EQ(lock.WriterCount(), 0);
}

TEST(ReaderLock, WritersExcludeEachOther) {
  ReaderLock lock;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        ReaderLockGuard guard(lock, Side::kWriter);
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(lock.WriterCount(), 0);
}

TEST(ReaderLock, WriterReentersAsWriterAndAsReader) {
  ReaderLock lock;
  {
    ReaderLockGuard outer(lock, Side::kWriter);
    ReaderLockGuard inner(lock, Side::kWriter);  // Open closing the map first
    ReaderLockGuard read(lock, Side::kReader);
    EXPECT_EQ(lock.WriterCount(), 2);
    EXPECT_EQ(lock.ReaderCount(), 1);
  }
  EXPECT_EQ(lock.WriterCount(), 0);
  EXPECT_EQ(lock.ReaderCount(), 0);
}

TEST(ReaderLock, NestedReaderPassesAWaitingWriter) {
  ReaderLock lock;
  lock.Enter(Side::kReader);
  std::thread writer([&] { ReaderLockGuard guard(lock, Side::kWriter); });
  WaitUntil([&] { return lock.WaitingWriters() == 1; });
  lock.Enter(Side::kReader);  // would deadlock if the waiting writer held it back
  EXPECT_EQ(lock.ReaderCount(), 2);
  lock.Release(Side::kReader);
  lock.Release(Side::kReader);
  writer.join();
  EXPECT_EQ(lock.ReaderCount(), 0);
}

TEST(ReaderLock, ExceptionLeavesTheCountsAsBefore) {
  ReaderLock lock;
  for (const Side side : {Side::kReader, Side::kWriter}) {
    EXPECT_THROW(
        {
          ReaderLockGuard guard(lock, side);
          throw std::runtime_error("query failed");
        },
        std::runtime_error);
    EXPECT_EQ(lock.ReaderCount(), 0);
    EXPECT_EQ(lock.WriterCount(), 0);
  }
  // The lock still works: a writer on another thread gets in.
  std::thread writer([&] { ReaderLockGuard guard(lock, Side::kWriter); });
  writer.join();
}

TEST(ReaderLock, ReleaseDisarmsTheGuard) {
  ReaderLock lock;
  ReaderLockGuard guard(lock, Side::kWriter);
  guard.Release();
  EXPECT_EQ(lock.WriterCount(), 0);
  guard.Release();
  EXPECT_EQ(lock.WriterCount(), 0);
}

TEST(GlobalEngineLock, WhileDisabledEveryStepDoesNothing) {
  ASSERT_TRUE(GlobalEngineLock::IsEnabled());
  ReaderLock lock;
  GlobalEngineLock::SetEnabled(false);
  lock.Enter(Side::kWriter);
  EXPECT_EQ(lock.WriterCount(), 0);
  // A reader on another thread is not held back by the writer that never counted.
  std::thread reader([&] { ReaderLockGuard guard(lock, Side::kReader); });
  reader.join();
  lock.Release(Side::kWriter);
  GlobalEngineLock::SetEnabled(true);

  // An entry made while disabled is not taken back when enabled again.
  EXPECT_EQ(lock.ReaderCount(), 0);
  EXPECT_EQ(lock.WriterCount(), 0);
  ReaderLockGuard guard(lock, Side::kReader);
  EXPECT_EQ(lock.ReaderCount(), 1);
  EXPECT_EQ(GlobalEngineLock::EntryCount(), 0);
}

}  // namespace
