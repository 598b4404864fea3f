// Handle table, waits, the fake clock, last error and the code page core.

#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/settings.h"

namespace {

// A waitable object whose state the test sets directly.
class TestSignal : public platform::KernelObject {
 public:
  bool IsWaitable() const override { return true; }
  bool IsSignalled() const override { return m_signalled; }
  // Run when a wait takes this object: clearing the flag in auto-reset mode makes one Set satisfy
  // one wait. Without auto-reset the flag stays up until Set(false). It takes no lock of its own,
  // unlike Set.
  void Acquire() override {
    if (m_auto_reset) m_signalled = false;
  }
  // The flag changes under the wait mutex so that a waiter cannot check it, miss the change and
  // then go to sleep. The inner scope releases the mutex before the waiters are notified.
  void Set(bool on) {
    {
      std::lock_guard lock(platform::WaitMutex());
      m_signalled = on;
    }
    platform::NotifyWaiters();
  }
  bool m_auto_reset = false;

 private:
  bool m_signalled = false;
};

TEST(Handles, CloseTwiceFailsWithInvalidHandle) {
  // Counted against the value before the test, so handles held elsewhere in the process do not
  // matter.
  const size_t before = platform::OpenHandleCount();
  HANDLE h = platform::NewHandle(std::make_shared<TestSignal>());
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::OpenHandleCount(), before + 1);
  EXPECT_TRUE(CloseHandle(h));
  // The second close must fail and must not lower the count again.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(platform::OpenHandleCount(), before);
}

TEST(Waits, LowestSignalledIndexWinsAndTimeoutsFollowTheFakeClock) {
  platform::ScopedFakeClock clock(1000);
  auto a = std::make_shared<TestSignal>();
  auto b = std::make_shared<TestSignal>();
  HANDLE handles[2] = {platform::NewHandle(a), platform::NewHandle(b)};

  // A timeout of 0 polls: it returns at once, so the fake clock need not move.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
  b->Set(true);
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  // The signal on b is still up, since nothing here resets it by itself; with both up the lower
  // index is reported.
  a->Set(true);
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0);
  b->Set(false);
  // With TRUE every handle must be signalled, and only a still is.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_TIMEOUT);
  a->Set(false);

  // A timed wait ends when the fake clock passes its deadline, not before.
  std::atomic<DWORD> result{0xDEAD};
  // The clock stands at 1000, so this wait's deadline is 1500.
  std::thread waiter([&] { result = WaitForSingleObject(handles[0], 500); });
  // The waiter must be blocked before the clock moves. If it started later it would count its 500
  // ms from the advanced time, and the join below would hang.
  ASSERT_TRUE(platform::AwaitBlockedWaiters(1));
  clock->Advance(499);
  // Real time, so that a waiter woken too early at 1499 could store its result; 0xDEAD means it
  // has not returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 0xDEADu);
  ASSERT_TRUE(platform::AwaitBlockedWaiters(1));
  clock->Advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);

  // Auto-advance: an unsatisfied timed wait jumps the clock to its deadline.
  clock->SetAutoAdvance(true);
  EXPECT_EQ(WaitForSingleObject(handles[0], 2000), WAIT_TIMEOUT);
  EXPECT_EQ(clock->MonotonicMs(), 1000u + 500 + 2000);

  for (HANDLE h : handles) CloseHandle(h);
}

TEST(Waits, AutoResetSignalReleasesOneWaiter) {
  auto signal = std::make_shared<TestSignal>();
  // Set before the handle is waited on, so the first successful wait already consumes the signal.
  signal->m_auto_reset = true;
  HANDLE h = platform::NewHandle(signal);
  signal->Set(true);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
  CloseHandle(h);
}

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Starts at 1, so the 0 checked below must come from the new thread's own last error.
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(platform::ErrorText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
  EXPECT_STREQ(platform::ErrorText(77777), "Unknown error 77777.");
}

TEST(CodePage, ConversionsRoundTrip) {
  // The literal is split after \xDF because a hex escape would take the following e as another
  // digit. 0x81 has no printable character in Windows-1252 and must still survive the round trip,
  // as U+0081.
  const std::string cp1252 = "Stra\xDF" "e \x80 \x9F \xE4\xF6\xFC \x81";
  const std::u16string utf16 = platform::Cp1252ToUtf16(cp1252);
  EXPECT_EQ(utf16, u"Stra\u00DFe \u20AC \u0178 \u00E4\u00F6\u00FC \u0081");
  EXPECT_EQ(platform::Utf16ToCp1252(utf16), cp1252);
  EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(cp1252)), cp1252);
  EXPECT_EQ(platform::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::Utf16ToCp1252(u"\u4E2D"), "?");
  EXPECT_EQ(platform::Utf8ToUtf16("a\xC3"), u"a\uFFFD");     // truncated sequence
  EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  // A lone surrogate has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePage, OneCaseMapping) {
  struct Case {
    unsigned char lower, upper;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0xE4, 0xC4}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Cp1252Upper(c.lower), c.upper);
    EXPECT_EQ(platform::Cp1252Lower(c.upper), c.lower);
  }
  // Unchanged: division and multiplication signs, sharp s, y-diaeresis, digits.
  for (int same : {0xF7, 0xD7, 0xDF, 0xFF, int('1'), 0x9A}) {
    // The letters 0xFF and 0x9A have capitals in Windows-1252, at 0x9F and 0x8A, yet this mapping
    // leaves them alone.
    EXPECT_EQ(platform::Cp1252Upper(static_cast<unsigned char>(same)), same);
    EXPECT_EQ(platform::Cp1252Lower(static_cast<unsigned char>(same)), same);
  }
  // Sharp s stays one character rather than becoming SS, so the length does not change.
  EXPECT_EQ(platform::Utf16UpperString(u"stra\u00DFe \u00e9t\u00e9"), u"STRA\u00DFE \u00C9T\u00C9");
}

TEST(Settings, CodeOverridesEnvironment) {
  // The key test.key is looked up as PLATFORM_TEST_KEY: upper case, a dot turned into an
  // underscore, with a prefix.
  setenv("PLATFORM_TEST_KEY", "from-env", 1);
  EXPECT_EQ(platform::Setting("test.key", "none"), "from-env");
  {
    // Set under another letter case than it is read with; leaving the scope brings the
    // environment's value back.
    platform::ScopedSetting scoped("Test.Key", "from-code");
    EXPECT_EQ(platform::Setting("test.key", "none"), "from-code");
  }
  EXPECT_EQ(platform::Setting("test.key", "none"), "from-env");
  unsetenv("PLATFORM_TEST_KEY");
  EXPECT_FALSE(platform::Setting("test.key").has_value());
}

}  // namespace
