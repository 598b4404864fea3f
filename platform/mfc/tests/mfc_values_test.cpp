// CString, CTime, CTimeSpan, CRect, the run-time classes, and the recursive mutex across AfxBeginThread.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/clock.h"
#include "platform/mfc/afx.h"

namespace {

TEST(CString, PiecesAndSearchesStayInsideTheString) {
  // The literal is split after \xDF because a hex escape swallows the hex digits that follow it,
  // and the e would be one. The nine bytes put e at 5, the space at 6 and "12" at 7 and 8, which
  // the offsets below rely on.
  const CString text("Stra\xDF" "e 12");
  // The results are computed while the table is built, so a crash in one of them comes before the
  // loop has set its trace.
  struct Case {
    const char* what;
    CString got;
    const char* want;
  };
  const Case cases[] = {
      {"Left", text.Left(4), "Stra"},
      {"Left beyond", text.Left(99), "Stra\xDF" "e 12"},
      {"Left negative", text.Left(-3), ""},
      {"Mid", text.Mid(4, 2), "\xDF" "e"},
      {"Mid to end", text.Mid(7), "12"},
      {"Mid beyond", text.Mid(40, 3), ""},
      {"Mid negative count", text.Mid(2, -1), ""},
      {"Right", text.Right(2), "12"},
      {"Right beyond", text.Right(50), "Stra\xDF" "e 12"},
      {"SpanIncluding", CString("0815abc").SpanIncluding("0123456789"), "0815"},
      {"SpanExcluding", CString("name|1").SpanExcluding("|"), "name"},
      {"TrimLeft", CString(" \t x ").TrimLeft(), "x "},
      {"TrimRight", CString(" x \r\n").TrimRight(), " x"},
      {"TrimRight char", CString("a...").TrimRight('.'), "a"},
      {"concatenation", CString("a") + "b" + CString("c") + 'd', "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(text.Find('e'), 5);
  // The start index 6 lies behind the only e, at 5, so the search neither looks back nor wraps
  // round.
  EXPECT_EQ(text.Find('e', 6), -1);
  EXPECT_EQ(text.Find("12"), 7);
  EXPECT_EQ(text.Find('S', 99), -1);
  EXPECT_EQ(text.ReverseFind('2'), 8);
  EXPECT_EQ(text.ReverseFind('x'), -1);
  EXPECT_EQ(text.GetLength(), 9);
  EXPECT_FALSE(text.IsEmpty());
  EXPECT_TRUE(CString().IsEmpty());
  EXPECT_TRUE(CString("abc") == "abc");
  EXPECT_FALSE(CString("abc") == "ABC");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
}

TEST(CString, FormatIsBoundedAndLocaleFree) {
  CString text;
  text.Format("%d km, %.1f h, %s", 12, 2.5, "Ost");
  EXPECT_EQ(text, "12 km, 2.5 h, Ost");
  // The star takes the field width from the arguments. The padding alone would pass the limit by
  // 100 characters, so the result has to be cut to exactly kMaxFormatted.
  text.Format("%*d", CString::kMaxFormatted + 100, 7);
  EXPECT_EQ(text.GetLength(), CString::kMaxFormatted);

  // GetBuffer / ReleaseBuffer: the length is what was written up to the terminator.
  CString buffer;
  char* p = buffer.GetBuffer(16);
  std::snprintf(p, 16, "%s", "abc");
  buffer.ReleaseBuffer();
  EXPECT_EQ(buffer, "abc");
  buffer.GetBuffer(8);
  // With an explicit length no terminator is looked for: two characters of the "abc" that survived
  // GetBuffer(8) are kept.
  buffer.ReleaseBuffer(2);
  EXPECT_EQ(buffer, "ab");
}

TEST(CTimeSpan, FormatsHoursOfTheDayMinutesAndSeconds) {
  struct Case {
    int64_t seconds;
    const char* want;
  };
  // 3725 is 1 * 3600 + 2 * 60 + 5. 90000 is one day and one hour: %H gives the hour within the
  // day, so the day drops out and 01 remains.
  const Case cases[] = {
      {0, "00:00:00"}, {65, "00:01:05"}, {3725, "01:02:05"}, {86399, "23:59:59"}, {90000, "01:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(CTimeSpan(c.seconds).Format("%H:%M:%S"), c.want);
  }
  // 86400 + 7200 + 180 + 4 = 93784, the arguments being days, hours, minutes and seconds.
  EXPECT_EQ(CTimeSpan(1, 2, 3, 4).GetTotalSeconds(), 93784);
  EXPECT_EQ(CTimeSpan(93784).Format("%D %H%%"), "1 02%");
}

TEST(CTime, RunsOnTheLayerClock) {
  // 2026-03-01 12:30:15 UTC as FILETIME, one hour east of UTC.
  const uint64_t unix_seconds = 1772368215;
  // FILETIME counts 100 ns units from 1601, hence the added seconds up to 1970 and the factor of
  // ten million. The bias is in minutes and is what local time lacks to UTC, so -60 makes 12:30:15
  // UTC read as 13:30:15.
  platform::ScopedFakeClock clock(1000000, (unix_seconds + 11644473600ULL) * 10000000ULL, -60);
  const CTime start = CTime::GetCurrentTime();
  EXPECT_EQ(start.GetTime(), static_cast<int64_t>(unix_seconds));
  EXPECT_EQ(start.Format("%Y-%m-%d %H:%M:%S"), "2026-03-01 13:30:15");
  EXPECT_EQ(start.GetDayOfWeek(), 1);  // a Sunday
  (*clock).Advance(3725 * 1000);
  // The clock was advanced in milliseconds, 3725 * 1000, and the difference comes back in seconds.
  const CTimeSpan elapsed = CTime::GetCurrentTime() - start;
  EXPECT_EQ(elapsed.GetTotalSeconds(), 3725);
  // The constructor takes local fields, so 13:30:15 gives the same instant as 12:30:15 UTC.
  // `start` holds the time from before the advance.
  EXPECT_EQ(CTime(2026, 3, 1, 13, 30, 15), start);
}

TEST(CRect, NormalizesAndMeasures) {
  CRect rect(30, 40, 10, 20);
  // Width is right minus left, 10 - 30, and keeps its sign until the rectangle is normalised.
  EXPECT_EQ(rect.Width(), -20);
  rect.NormalizeRect();
  EXPECT_EQ(rect, CRect(10, 20, 30, 40));
  EXPECT_TRUE(rect.PtInRect(CPoint(10, 20)));
  // The left and top edges belong to the rectangle, the right and bottom ones do not: x = 10 is
  // in, x = 30 is out.
  EXPECT_FALSE(rect.PtInRect(CPoint(30, 20)));
  rect.InflateRect(1, 2);
  EXPECT_EQ(rect, CRect(9, 18, 31, 42));
  // MAKELPARAM packs each coordinate into 16 bits. The point must extend the sign again, or -3
  // would come back as 65533.
  EXPECT_EQ(CPoint(MAKELPARAM(-3, 7)), CPoint(-3, 7));
}

// CCircle names CShape as its base and CShape names CObject, which gives IsKindOf a chain of more
// than one step to climb.
class CShape : public CObject {
  DECLARE_DYNCREATE(CShape)
};
IMPLEMENT_DYNCREATE(CShape, CObject)

class CCircle : public CShape {
  DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(CRuntimeClass, CreatesByClassAndKnowsItsBases) {
  CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_STREQ(RUNTIME_CLASS(CCircle)->m_lpszClassName, "CCircle");
  delete made;
  EXPECT_EQ(RUNTIME_CLASS(CCmdTarget)->CreateObject(), nullptr);  // not creatable by name
}

// Shared by the test and its worker thread. The test initialises it by position, so the order of
// the fields matters.
struct LockRun {
  CMutex* mutex;
  std::atomic<int> depth{0};
  HANDLE taken;
  HANDLE release;
};

// Holds both levels from setting `taken` until the test sets `release`, so the test can probe the
// mutex in between. The wait is bounded so that a failed test does not leave the thread hanging.
UINT TakeTwice(LPVOID param) {
  auto* run = static_cast<LockRun*>(param);
  CSingleLock outer(run->mutex, TRUE);
  CSingleLock inner(run->mutex, TRUE);  // the owner takes it again without blocking
  run->depth = outer.IsLocked() + inner.IsLocked();
  SetEvent(run->taken);
  WaitForSingleObject(run->release, 10000);
  return 7;
}

TEST(AfxBeginThread, RecursiveMutexIsTakenTwiceAndReleasedByItsOwner) {
  CMutex mutex;
  // Both events are manual-reset and start unset: once set they stay set, even if the other thread
  // comes to wait later.
  LockRun run{&mutex, {0}, CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  // Started suspended so that m_bAutoDelete can be cleared before the thread runs. Otherwise the
  // object could delete itself at the end of the thread, while the test still needs its handle.
  CWinThread* thread = AfxBeginThread(&TakeTwice, &run, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(run.taken, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(run.depth, 2);
  // Held by the worker: not ours to take.
  CSingleLock busy(&mutex);
  // A timeout of 0 only polls. Taking the mutex again is the owner's privilege, and the owner is
  // the other thread.
  EXPECT_FALSE(busy.Lock(0));
  SetEvent(run.release);
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread->m_hThread, &code);
  EXPECT_EQ(code, 7u);
  // Both levels were released when the worker's locks went out of scope.
  EXPECT_TRUE(busy.Lock(0));
  // With automatic deletion off, the test owns the thread object.
  delete thread;
  CloseHandle(run.taken);
  CloseHandle(run.release);
}

}  // namespace
