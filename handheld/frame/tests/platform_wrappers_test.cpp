// Counted locks and their guards, events, worker threads and the file object.
#include "handheld/frame/platform_wrappers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/counted_lock.h"
#include "foundation/raw_file.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/testing/temp_folder.h"

namespace {

// Pins down the counts, return codes and file offsets that callers of the wrappers depend on. The
// lock tests read Depth after the steps and count under contention. The worker tests share a
// handshake: the thread function reaches the worker through its parameter and waits on that
// worker's event, which the test signals before it waits for the exit. Two of them compare the
// open handles before and after an inner scope, so the worker must be destroyed before the last
// check.
TEST(CountedLock, EnteredTwiceLeftTwiceReturnsToZero) {
  CountedLock lock;
  lock.Enter();
  lock.Enter();
  EXPECT_EQ(lock.Depth(), 2);
  lock.Leave();
  lock.Leave();
  EXPECT_EQ(lock.Depth(), 0);
}

// The guard must remember whether it holds the lock: the second Unlock leaves Depth at 0, and
// after Lock the destructor has one entry to release.
TEST(CountedLock, GuardLeavesAtScopeEndAndNeverTwice) {
  CountedLock lock;
  {
    CountedLockGuard guard(lock);
    EXPECT_EQ(lock.Depth(), 1);
    guard.Unlock();
    guard.Unlock();
    EXPECT_EQ(lock.Depth(), 0);
    guard.Lock();
  }
  EXPECT_EQ(lock.Depth(), 0);
  ScopedLock scoped(lock);
  EXPECT_FALSE(scoped.IsLocked()) << "a ScopedLock starts unlocked";
  scoped.vLock();
  EXPECT_EQ(lock.Depth(), 1);
  scoped.vUnlock();
  EXPECT_EQ(lock.Depth(), 0);
}

TEST(CountedLock, ExcludesOtherThreads) {
  CountedLock lock;
  // A plain int, so increments lost between threads would show as a total below 4 x 10000.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&]() {
      for (int i = 0; i < 10000; ++i) {
        CountedLockGuard guard(lock);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Event, SetWaitAndReset) {
  Event manual(true, false);
  ASSERT_TRUE(manual.IsValid());
  EXPECT_EQ(manual.Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(manual.Set());
  EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0) << "manual reset stays set";
  EXPECT_TRUE(manual.Reset());
  EXPECT_EQ(manual.Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Event, WaitForAnyEventReportsTheSetOne) {
  Event first(false, false);
  Event second(false, false);
  Event* events[] = {&first, &second};
  second.Set();
  // The result is WAIT_OBJECT_0 plus the index in the array, here 1. The successful wait also
  // resets the event, so the next poll times out.
  EXPECT_EQ(WaitForAnyEvent(2, events, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForAnyEvent(2, events, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "automatic reset";
  EXPECT_EQ(WaitForAnyEvent(0, events, 0), WAIT_FAILED);
}

DWORD WINAPI_Worker(LPVOID parameter) {
  // Exit code 7 tells the test that the wait ended by the signal; 1 would mean that it did not.
  auto* worker = static_cast<WorkerThread*>(parameter);
  // Wait for the owner's go, then finish.
  return worker->WaitEvent(INFINITE) == WAIT_OBJECT_0 ? 7 : 1;
}

TEST(WorkerThread, StartsWaitsForItsEventAndEnds) {
  const size_t handles_before = platform::OpenHandleCount();
  {
    WorkerThread worker;
    EXPECT_EQ(worker.ThreadId(), 0u);
    ASSERT_TRUE(worker.Start(WINAPI_Worker, &worker));
    EXPECT_NE(worker.ThreadId(), 0u);
    // The thread may not have reached its wait yet; the test relies on the signal staying set
    // until it does.
    EXPECT_TRUE(worker.SignalEvent());
    EXPECT_EQ(worker.WaitForExit(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker.ThreadHandle(), &code));
    EXPECT_EQ(code, 7u);
  }
  EXPECT_EQ(platform::OpenHandleCount(), handles_before) << "the worker closes its event and thread handle";
}

// A worker that counts its runs and waits for the owner's go.
struct CountedWorker {
  WorkerThread thread;
  // Atomic, because it is written on the worker's thread and read on the test's.
  std::atomic<int> runs{0};
};

DWORD WINAPI_CountedWorker(LPVOID parameter) {
  auto* worker = static_cast<CountedWorker*>(parameter);
  ++worker->runs;
  return worker->thread.WaitEvent(INFINITE) == WAIT_OBJECT_0 ? 0 : 1;
}

TEST(WorkerThread, RefusesASecondStartWhileItsThreadRunsAndStartsAgainOnceItEnded) {
  const size_t handles_before = platform::OpenHandleCount();
  {
    CountedWorker worker;
    ASSERT_TRUE(worker.thread.Start(WINAPI_CountedWorker, &worker));
    const HANDLE first = worker.thread.ThreadHandle();
    const DWORD first_id = worker.thread.ThreadId();
    // Refused: the running thread keeps its handle, so the owner can still wait for it.
    EXPECT_FALSE(worker.thread.Start(WINAPI_CountedWorker, &worker));
    EXPECT_EQ(worker.thread.ThreadHandle(), first);
    EXPECT_EQ(worker.thread.ThreadId(), first_id);
    // A wait of 0 only polls: the timeout shows that the first thread is still blocked on its
    // event after the refused start.
    EXPECT_EQ(worker.thread.WaitForExit(0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(worker.thread.SignalEvent());
    ASSERT_EQ(worker.thread.WaitForExit(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(worker.runs.load(), 1) << "no second thread ran";

    // The worker still holds the ended thread's handle here; this start must lead to its being
    // closed, or the final count is one too high.
    ASSERT_TRUE(worker.thread.Start(WINAPI_CountedWorker, &worker));
    EXPECT_TRUE(worker.thread.SignalEvent());
    ASSERT_EQ(worker.thread.WaitForExit(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(worker.runs.load(), 2);
  }
  EXPECT_EQ(platform::OpenHandleCount(), handles_before) << "the finished first thread's handle is closed too";
}

TEST(WorkerThread, NotStartedHasNoHandle) {
  WorkerThread worker;
  EXPECT_EQ(worker.ThreadHandle(), nullptr);
  EXPECT_EQ(worker.WaitForExit(0), WAIT_FAILED);
}

TEST(TimeDifference, IsSymmetric) {
  EXPECT_EQ(TimeDifference(10, 3), 7.0);
  // Plain unsigned 32-bit subtraction would wrap to 4294967289 here.
  EXPECT_EQ(TimeDifference(3, 10), 7.0);
  EXPECT_EQ(TimeDifference(0, 0xFFFFFFFFu), 4294967295.0);
}

class RawFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }
  platform::testing::TempFolder m_folder{"raw_file_test"};
};

TEST_F(RawFileTest, SeekWithUnknownOriginStartsFromTheBeginning) {
  File file;
  ASSERT_TRUE(file.Open(PathOf("seek.bin").c_str(), 2, 2, 1, 2));  // read/write, create always
  const char text[] = "0123456789";
  EXPECT_EQ(file.Write(text, 10), 10u);
  // Origin 7 is unknown and counts as the start, giving 4, and the read moves on to 5. Later, 2
  // before the end of 10 bytes is 8, and 1 past that position is 9.
  EXPECT_EQ(file.Seek(4, 7), 4u);
  char c = 0;
  EXPECT_EQ(file.Read(&c, 1), 1u);
  EXPECT_EQ(c, '4');
  EXPECT_EQ(file.Seek(-2, 2), 8u);
  EXPECT_EQ(file.Seek(1, 1), 9u);
}

TEST_F(RawFileTest, TruncateShortensTheFile) {
  Win32RawFile file(PathOf("trunc.bin").c_str(), 2, 2, 1, 2);
  ASSERT_TRUE(file.IsOpen());
  std::vector<char> bytes(300, 'x');
  file.Write(bytes.data(), 300);
  EXPECT_TRUE(file.Truncate(100));
  EXPECT_EQ(file.GetSize(), 100u);
}

TEST_F(RawFileTest, CloseOfAClosedFileSucceedsAndBadIndexesFail) {
  Win32RawFile file;
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Open(PathOf("x.bin").c_str(), 4, 0, 1, 0));
  // Nothing has made missing.bin, and with these indexes the open fails instead of creating it.
  EXPECT_FALSE(file.Open(PathOf("missing.bin").c_str(), 0, 1, 2, 0));
  EXPECT_EQ(file.Read(nullptr, 0), 0u);
  EXPECT_TRUE(file.Close());
}

TEST_F(RawFileTest, CreateNewRefusesAnExistingFile) {
  const std::string path = PathOf("once.bin");
  { Win32RawFile first(path.c_str(), 1, 0, 0, 0); EXPECT_TRUE(first.IsOpen()); }
  // The same arguments succeeded just before, so the refusal comes from the file now being there.
  Win32RawFile second(path.c_str(), 1, 0, 0, 0);
  EXPECT_FALSE(second.IsOpen());
}

}  // namespace
