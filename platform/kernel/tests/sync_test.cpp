// Critical sections, events, mutexes (named ones across processes) and interlocked operations.

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"
#include "platform/testing/temp_folder.h"
#include "platform/kernel/threads.h"

// Exercises the Win32-style locking calls of the platform layer with real threads and, for named
// mutexes, a second process. Tests of blocking waits take the count of blocked waiters first and
// then await a higher one, so a signal or clock step is not sent before the waiter is parked.
// Timed waits run on a fake clock that the test advances by hand. The cross-process test starts
// this same binary again with an extra environment variable; a global test environment notices it
// before the tests run, creates the mutex and reports through the exit code. Named-mutex tests
// redirect the runtime folder to a temporary one.
extern char** environ;

namespace {

// Environment variables that turn this test binary into the second process of the named-mutex test.
constexpr const char* kProbeNameVariable = "TRAVONIX_SYNC_TEST_MUTEX_PROBE";
// Exit codes of the probe.
constexpr int kProbeCreated = 10;
// The probe codes stay clear of 0 and 1, which RUN_ALL_TESTS returns, so a child that ran the test
// suite instead of probing cannot be taken for a valid answer.
constexpr int kProbeAlreadyExists = 11;
constexpr int kProbeFailed = 12;

// Runs before any test once all static initialisation is done; in the probe process it creates the mutex,
// reports what it saw and ends the process.
class MutexProbe : public ::testing::Environment {
 public:
  // In an ordinary run the variable is absent and this returns at once. In the probe process it
  // does not return, so the child never reaches a test and cannot start further probes.
  void SetUp() override {
    const char* name = std::getenv(kProbeNameVariable);
    if (name == nullptr) return;
    // Initial ownership is not requested: the probe asks whether the name exists, not whether the
    // mutex is free.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    // Creating and opening both give a non-null handle, so the last error is what tells them
    // apart. It is read before another call can overwrite it.
    const DWORD error = GetLastError();
    // The null handle is tested first, because a failed create may leave some other error. _exit
    // ends the process without static destructors or exit handlers, and the parent reads the code
    // with waitpid.
    _exit(mutex == nullptr ? kProbeFailed : error == ERROR_ALREADY_EXISTS ? kProbeAlreadyExists : kProbeCreated);
  }
};
// Initialising this constant is what registers the environment before main runs. GoogleTest takes
// ownership of the object, so it is not deleted here.
const auto* const kProbe = ::testing::AddGlobalTestEnvironment(new MutexProbe);

// Runs this binary as a second process that creates mutex `name` in `runtime_dir`; returns the probe's exit code.
int RunProbe(const std::string& name, const std::string& runtime_dir) {
  // The strings own the text that the envp pointers refer to, so they have to live until
  // posix_spawn has returned.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  variables.push_back(std::string(kProbeNameVariable) + "=" + name);
  // Gives the child the same folder as the parent; with different folders the two processes would
  // not meet at the same lock file.
  variables.push_back("PLATFORM_RUNTIME_DIR=" + runtime_dir);
  std::vector<char*> envp;
  // Pointers are collected after the last push_back. Growing the vector later could move the
  // strings, and with them the characters of short ones, leaving dangling pointers.
  for (auto& variable : variables) envp.push_back(variable.data());
  // posix_spawn finds the end of the environment by this null entry.
  envp.push_back(nullptr);
  char program[] = "platform_tests";
  char* argv[] = {program, nullptr};
  pid_t pid;
  // The link leads to the running executable, so the test depends neither on the working directory
  // nor on the binary's file name; argv[0] is merely a label.
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  // A child killed by a signal has no exit code. It gives -1 like a failed spawn, which matches
  // none of the probe codes.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using platform::testing::TempFolder;

// Whether another thread can enter the section right now.
bool OtherThreadCanEnter(CRITICAL_SECTION& section) {
  // The try has to come from a different thread, because the owner would simply enter again. It
  // does not block, and a successful entry is undone at once, so the check leaves the section as
  // it was. Joining before the read makes the plain variable safe to share.
  BOOL entered = FALSE;
  std::thread([&] {
    entered = TryEnterCriticalSection(&section);
    if (entered) LeaveCriticalSection(&section);
  }).join();
  return entered != FALSE;
}

// Follows the recursion count from 1 to 3 and back to 0, and checks at the steps between whether
// another thread gets in.
TEST(CriticalSection, OwnerReentersAndOthersWaitUntilFullyLeft) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // A try by the owner counts as a further entry: the count goes from 1 to 2, and the next Enter
  // makes it 3.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  EnterCriticalSection(&section);
  EXPECT_EQ(section.RecursionCount, 3);
  EXPECT_FALSE(OtherThreadCanEnter(section));

  // A stray leave from a thread that does not own it changes nothing.
  std::thread([&] { LeaveCriticalSection(&section); }).join();
  // The count is still 3, so the owner still needs exactly three leaves of its own.
  EXPECT_EQ(section.RecursionCount, 3);

  // Two leaves take the count from 3 to 1. The section is still owned, so the other thread must
  // still be refused.
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  EXPECT_FALSE(OtherThreadCanEnter(section));

  std::atomic<bool> entered{false};
  std::thread blocked([&] {
    EnterCriticalSection(&section);
    entered = true;
    LeaveCriticalSection(&section);
  });
  // This holds whether the new thread is already blocked or has not started yet, because the last
  // level is still held here.
  EXPECT_FALSE(entered.load());
  // The third leave brings the count to 0 and lets the blocked thread in. Joining before this line
  // would deadlock.
  LeaveCriticalSection(&section);
  blocked.join();
  EXPECT_TRUE(entered.load());
  EXPECT_TRUE(OtherThreadCanEnter(section));
  DeleteCriticalSection(&section);
}

TEST(Events, AutoResetReleasesExactlyOneWaiterPerSet) {
  // The second argument selects auto-reset (FALSE) or manual-reset (TRUE); the third is the
  // initial state, here not signalled.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // The test compares against this baseline instead of assuming that nothing else is blocked.
  const size_t blocked_before = platform::BlockedWaiterCount();
  std::atomic<int> released{0};
  auto wait = [&] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
    // Wakes the released.wait(0) of the test thread, which sleeps until the counter has left 0.
    released.notify_all();
  };
  std::thread first(wait), second(wait);
  // Both threads must be parked before the set. Otherwise a late one could find the event already
  // reset, and the test would not show that one of two waiters was chosen.
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 2));

  ASSERT_TRUE(SetEvent(event));
  // Blocks while the counter is 0, so the checks below run after the first waiter has counted
  // itself.
  released.wait(0);
  // The released waiter consumed the signal: a poll finds the event reset and the other waiter still blocked.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(released.load(), 1);

  // EventModify with EVENT_SET acts like SetEvent and frees the remaining waiter. Which of the two
  // threads that is does not matter, as both are joined.
  ASSERT_TRUE(EventModify(event, EVENT_SET));
  first.join();
  second.join();
  EXPECT_EQ(released.load(), 2);
  // The second signal was used up by the second waiter, so nothing is left for a poll.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, ManualResetReleasesEveryWaiterAndStaysSet) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const size_t blocked_before = platform::BlockedWaiterCount();
  std::atomic<int> released{0};
  auto wait = [&] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
  };
  std::thread first(wait), second(wait);
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 2));
  // One set has to free both waiters; if it freed just one, a join below would hang.
  ASSERT_TRUE(SetEvent(event));
  first.join();
  second.join();
  EXPECT_EQ(released.load(), 2);
  // A successful wait does not consume a manual-reset event, so it stays signalled until
  // ResetEvent.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

TEST(Events, EventModifyAndInitialStates) {
  struct Step {
    DWORD function;
    BOOL result;
    DWORD signalled_wait;  // WaitForSingleObject(event, 0) afterwards on a manual-reset event.
  };
  // The steps share one event and run in order, so a row's expected state depends on the rows
  // before it. The unknown functions 7 and 0 fail and leave the event set by the earlier
  // EVENT_SET, while the pulse ends with the event reset.
  const Step kSteps[] = {
      {EVENT_SET, TRUE, WAIT_OBJECT_0},  {EVENT_SET, TRUE, WAIT_OBJECT_0},   {EVENT_RESET, TRUE, WAIT_TIMEOUT},
      {EVENT_RESET, TRUE, WAIT_TIMEOUT}, {EVENT_SET, TRUE, WAIT_OBJECT_0},   {7, FALSE, WAIT_OBJECT_0},
      {0, FALSE, WAIT_OBJECT_0},         {EVENT_PULSE, TRUE, WAIT_TIMEOUT},
  };
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.function);
    EXPECT_EQ(EventModify(event, step.function), step.result);
    // The last error is checked just for refused functions.
    if (!step.result) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(WaitForSingleObject(event, 0), step.signalled_wait);
  }
  CloseHandle(event);

  // Initially signalled events: a manual one stays set, an auto one is taken by the first wait.
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(manual);
  CloseHandle(automatic);

  // A handle that is not an event.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  // A handle of the wrong kind gives ERROR_INVALID_HANDLE, whereas an unknown function on a real
  // event gives ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(EventModify(mutex, EVENT_SET));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(mutex);
}

TEST(Events, WaitForMultiplePicksTheLowestSignalledIndex) {
  HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Index 1 is set first on purpose: if the wait went by the order of signalling, it would return
  // 1 instead of 0.
  SetEvent(events[1]);
  SetEvent(events[0]);
  // Both set: the first wins and only it is consumed.
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
  // The first wait reset events[0] and left events[1] set, so this one returns index 1 and the
  // next finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Events, TimedWaitFollowsTheFakeClock) {
  platform::ScopedFakeClock clock(1000);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const size_t blocked_before = platform::BlockedWaiterCount();

  // 999 ms into a 1000 ms wait the waiter is still there to take a signal.
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(event, 1000); });
  // The waiter has to be parked before the clock moves, since its deadline counts from the time it
  // starts waiting: 1000 + 1000 = 2000. Advancing by 999 gives 1999, one short of it.
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 1));
  clock->Advance(999);
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);

  // At the deadline it times out and leaves the event alone.
  std::thread timed_out([&] { result = WaitForSingleObject(event, 1000); });
  // The earlier baseline still fits because the first waiter has been joined. This wait starts at
  // 1999, so its deadline is 2999.
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 1));
  clock->Advance(1000);
  timed_out.join();
  EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  // 1000 + 999 + 1000 = 2999: the waits themselves did not move the clock.
  EXPECT_EQ(clock->MonotonicMs(), 2999u);
  CloseHandle(event);
}

TEST(Events, SettlingAfterAFakeClockStepWaitsForEveryThreadItReleasedInTurn) {
  // A receiver wakes once a second on the fake clock and hands each reading to a dispatcher through an event; the
  // dispatcher is slow. After each step and a settle both have handled exactly that second's reading, every time.
  platform::ScopedFakeClock clock(1000);
  // Manual reset, because one set has to end both threads; an auto-reset event would be used up by
  // whichever saw it first.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE reading = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const size_t blocked_before = platform::BlockedWaiterCount();
  std::atomic<int> read{0};
  std::atomic<int> dispatched{0};
  std::thread receiver([&] {
    // The wait on stop doubles as a one-second timer: a timeout means a reading is due, and a
    // signal ends the loop.
    while (WaitForSingleObject(stop, 1000) == WAIT_TIMEOUT) {
      ++read;
      SetEvent(reading);
    }
  });
  std::thread dispatcher([&] {
    // stop comes first, so it wins when both events are set, and the loop goes on just for index
    // 1, a reading.
    const HANDLE handles[2] = {stop, reading};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // slow work, not synchronisation
      ++dispatched;
    }
  });
  // With both threads parked at 1000, the receiver's first deadline is known to be 2000.
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 2));
  EXPECT_EQ(platform::ReleasedThreadCount(), 0u);
  for (int second = 1; second <= 20; ++second) {
    clock->Advance(1000);
    // Advancing releases the receiver, which in turn releases the dispatcher. Without settling,
    // the counters could be read while the dispatcher is still in its 2 ms of work. The argument
    // is an upper limit, not a delay.
    ASSERT_TRUE(platform::SettleReleasedThreads(5000));
    ASSERT_EQ(read.load(), second);
    ASSERT_EQ(dispatched.load(), second);
  }
  // A step that reaches no deadline releases nobody.
  clock->Advance(500);
  // After twenty steps the clock stood at 21000 and the receiver's next deadline is 22000, so
  // 21500 wakes nobody.
  EXPECT_EQ(platform::ReleasedThreadCount(), 0u);
  SetEvent(stop);
  receiver.join();
  dispatcher.join();
  // Threads that ended are no longer waited for.
  EXPECT_TRUE(platform::SettleReleasedThreads(5000));
  CloseHandle(reading);
  CloseHandle(stop);
}

TEST(Events, SettlingGivesUpAfterItsWatchdogWhenAReleasedThreadDoesNotWaitAgain) {
  platform::ScopedFakeClock clock(1000);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const size_t blocked_before = platform::BlockedWaiterCount();
  std::atomic<bool> go_on{false};
  // Once released, this thread spins without entering another wait, so it keeps counting as
  // released until it ends.
  std::thread busy([&] {
    WaitForSingleObject(event, INFINITE);
    while (!go_on) std::this_thread::yield();
  });
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 1));
  SetEvent(event);
  EXPECT_FALSE(platform::SettleReleasedThreads(50));
  EXPECT_EQ(platform::ReleasedThreadCount(), 1u);
  // The flag must be set before the join, or the thread would spin for good. Its end then takes
  // the released count from 1 to 0.
  go_on = true;
  busy.join();
  EXPECT_EQ(platform::ReleasedThreadCount(), 0u);
  CloseHandle(event);
}

TEST(Mutex, RecursiveForTheOwnerAndReleasedOnlyByIt) {
  // Created as owned by this thread, which makes the ownership count 1 from the start.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // Owner again: count 2.

  // Polls the mutex from a fresh thread and hands it back if the poll got it, so a success does
  // not leave it abandoned.
  auto other_thread_wait = [&] {
    DWORD result = 0;
    std::thread([&] {
      result = WaitForSingleObject(mutex, 0);
      if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
    return result;
  };
  EXPECT_EQ(other_thread_wait(), static_cast<DWORD>(WAIT_TIMEOUT));
  BOOL foreign_release = TRUE;
  DWORD foreign_error = 0;
  std::thread([&] {
    // The error is fetched inside the same thread because the last error is kept per thread.
    foreign_release = ReleaseMutex(mutex);
    foreign_error = GetLastError();
  }).join();
  EXPECT_FALSE(foreign_release);
  EXPECT_EQ(foreign_error, ERROR_NOT_OWNER);

  // The first release takes the count from 2 to 1, so others are still shut out; the second takes
  // it to 0.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(other_thread_wait(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(other_thread_wait(), WAIT_OBJECT_0);
  // With no owner at all, a release fails in the same way as one by a foreign thread.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(mutex);
}

TEST(Mutex, OwnerThreadEndingAbandonsIt) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  // The thread takes the mutex and ends without releasing it, which is what makes it abandoned.
  std::thread([&] { ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  // The abandoned wait made this thread the owner; the next wait is an ordinary recursive one.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // The abandoned wait and the recursive one each added a level, so two releases are needed.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(NamedMutex, SecondCreateInTheProcessOpensTheSameMutex) {
  TempFolder folder;
  // Declared after the folder, so it is undone before the folder object is destroyed.
  platform::ScopedSetting runtime("runtime_dir", folder.Path());
  HANDLE first = CreateMutexW(nullptr, TRUE, u"Travonix single instance");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, u"Travonix single instance");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The narrow name must lead to the same mutex as the UTF-16 one used for creating it.
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "Travonix single instance");
  ASSERT_NE(opened, nullptr);
  // One mutex behind all three handles: this thread owns it through any of them.
  EXPECT_TRUE(ReleaseMutex(second));
  // Ownership belongs to the mutex, not the handle: the single level was already given up through
  // second, so nothing is left to release.
  EXPECT_FALSE(ReleaseMutex(opened));

  // Names are case-sensitive, as on Win32.
  HANDLE other = CreateMutexW(nullptr, FALSE, u"TRAVONIX SINGLE INSTANCE");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(other);

  // The name lives as long as some handle does. Once the three are closed, opening fails and
  // creating starts afresh with ERROR_SUCCESS.
  for (HANDLE handle : {first, second, opened}) CloseHandle(handle);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Travonix single instance"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE again = CreateMutexW(nullptr, FALSE, u"Travonix single instance");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
}

TEST(NamedMutex, SeenByASecondProcessWhileHeld) {
  TempFolder folder;
  platform::ScopedSetting runtime("runtime_dir", folder.Path());
  const std::string name = "Travonix Navigator";
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The mutex is open here but not owned, so the probe reports existence and not ownership.
  EXPECT_EQ(RunProbe(name, folder.Path()), kProbeAlreadyExists);
  CloseHandle(mutex);
  // With the parent's handle closed, the name is free again and the probe creates it itself.
  EXPECT_EQ(RunProbe(name, folder.Path()), kProbeCreated);
}

TEST(NamedMutex, NamesCannotLeaveTheRuntimeFolder) {
  TempFolder folder;
  platform::ScopedSetting runtime("runtime_dir", folder.Path());
  // Some names are chosen as near twins: a/b and a%2Fb would collide if escaping were ambiguous,
  // and the two long ones differ after 300 characters, so plain truncation would give them the
  // same file.
  const std::u16string kNames[] = {
      u"..", u"../escape", u"a/b", u"a%2Fb", u"\\Global\\x", u"/etc/passwd", u"M\u00FCller", u".",
      std::u16string(300, u'x'), std::u16string(300, u'x') + u"y", u"line\nbreak",
  };
  std::vector<std::string> paths;
  for (const auto& name : kNames) {
    const std::string path = platform::NamedMutexLockPath(name);
    ASSERT_FALSE(path.empty());
    const std::filesystem::path file(path);
    EXPECT_EQ(file.parent_path().string(), folder.Path()) << path;
    EXPECT_LE(file.filename().string().size(), 200u) << path;
    EXPECT_NE(file.filename().string().find("travonix-mutex-"), std::string::npos);
    // Two names sharing one path would act as one mutex, so each path is compared with those
    // before it.
    for (const auto& earlier : paths) EXPECT_NE(earlier, path);
    paths.push_back(path);

    // Creates the mutex through the public call, to show that the path computed above is the file
    // really used.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr) << path;
    EXPECT_TRUE(std::filesystem::exists(file)) << path;
    CloseHandle(mutex);
  }
  // Only the gate and the lock files, all directly in the folder.
  size_t entries = 0;
  // The walk is recursive so that a file placed in a subfolder would be found and fail the parent
  // check.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
    EXPECT_EQ(entry.path().parent_path().string(), folder.Path());
    ++entries;
  }
  // Eleven names plus the gate make 12 entries, so the lock files stay in the folder after their
  // handles are closed.
  EXPECT_EQ(entries, std::size(kNames) + 1);
}

TEST(NamedMutex, DefaultFolderMustBeAPrivateFolderOfThisUser) {
  TempFolder folder;
  const std::string base = folder.Path();
  ASSERT_EQ(mkdir((base + "/private").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((base + "/open").c_str(), 0700), 0);
  // mkdir's mode is reduced by the umask, so chmod sets 0755 explicitly to make the folder
  // readable by others.
  ASSERT_EQ(chmod((base + "/open").c_str(), 0755), 0);
  // The link points to a folder that is itself accepted, so refusing it shows that the link is not
  // followed.
  ASSERT_EQ(symlink((base + "/private").c_str(), (base + "/link").c_str()), 0);
  std::FILE* plain = std::fopen((base + "/plain").c_str(), "w");
  ASSERT_NE(plain, nullptr);
  std::fclose(plain);
  // A folder that does not exist yet is created, but missing parents are not: /new succeeds and
  // /missing/new fails.
  const struct {
    const char* name;
    bool accepted;
  } kCases[] = {
      {"/new", true}, {"/private", true}, {"/open", false}, {"/link", false}, {"/plain", false},
      {"/missing/new", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::EnsurePrivateFolder(base + c.name), c.accepted);
  }
  struct stat info {};
  // The loop above created this folder; its permission bits must give access to the owner alone.
  ASSERT_EQ(stat((base + "/new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Interlocked, ReturnConventions) {
  // Increment and decrement return the new value, while the exchange calls return the old one. The
  // value runs 5, 6, 5, 15, -1 and finally 7.
  volatile LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 5);
  EXPECT_EQ(value, 15);
  EXPECT_EQ(InterlockedExchange(&value, -1), 15);
  EXPECT_EQ(InterlockedCompareExchange(&value, 7, 0), -1);  // No match: unchanged.
  EXPECT_EQ(value, -1);
  // A returned value equal to the comparand, here -1, is how a caller learns that the swap took
  // place.
  EXPECT_EQ(InterlockedCompareExchange(&value, 7, -1), -1);
  EXPECT_EQ(value, 7);

  int a = 0, b = 0;
  PVOID volatile pointer = &a;
  // The comparand is null but the pointer holds &a, so nothing is stored and the current value
  // comes back.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, nullptr), &a);
  EXPECT_EQ(pointer, &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &a), &a);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, nullptr), &b);
  EXPECT_EQ(pointer, nullptr);

  // Counts from many threads add up.
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  // Each round adds a net 1, so 4 threads of 10000 rounds give 40000. A lost update in either
  // direction would change the total.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
        InterlockedIncrement(&counter);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
