// Event, thread and clock wrappers over the kernel layer.
#include "handheld/frame/platform_wrappers.h"

#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"

// Owns the handles behind events and worker threads, and reads the local clock. A handle lives
// from construction, or for a thread from Start, until the destructor closes it; if creating an
// event fails, the null handle makes Set, Reset and SignalEvent return false. In WorkerThread,
// SignalEvent and WaitEvent work on the object's own event, while WaitForExit waits for the thread
// itself.
Event::Event(bool manual_reset, bool initially_set)
    : m_handle(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, initially_set ? TRUE : FALSE, nullptr)) {}

Event::~Event() {
  if (m_handle != nullptr) CloseHandle(m_handle);
}

bool Event::Set() { return m_handle != nullptr && EventModify(m_handle, EVENT_SET) != FALSE; }

bool Event::Reset() { return m_handle != nullptr && EventModify(m_handle, EVENT_RESET) != FALSE; }

DWORD Event::Wait(DWORD timeout_ms) { return WaitForSingleObject(m_handle, timeout_ms); }

DWORD WaitForAnyEvent(DWORD count, Event* const* events, DWORD timeout_ms) {
  if (events == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  std::vector<HANDLE> handles(count);
  for (DWORD i = 0; i < count; ++i) {
    if (events[i] == nullptr) return WAIT_FAILED;
    handles[i] = events[i]->Handle();
  }
  // FALSE asks for any one event rather than all of them. The result's index matches the caller's
  // array because the handles were copied in the same order.
  return WaitForMultipleObjects(count, handles.data(), FALSE, timeout_ms);
}

// The event resets itself: a signal sent before WaitEvent is kept and releases one wait, and two
// signals with no wait between them count as one.
WorkerThread::WorkerThread() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WorkerThread::~WorkerThread() {
  if (m_event != nullptr) CloseHandle(m_event);
  // The thread handle is closed too, so a finished worker leaves no handle behind.
  if (m_thread != nullptr) CloseHandle(m_thread);
}

bool WorkerThread::Start(LPTHREAD_START_ROUTINE function, LPVOID parameter) {
  // One thread at a time: replacing the handle of a running thread would leave the owner nothing to wait for.
  if (m_thread != nullptr && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) return false;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, function, parameter, 0, &id);
  if (thread == nullptr || id == 0) {
    if (thread != nullptr) CloseHandle(thread);
    return false;
  }
  // The earlier handle is closed only once the new thread exists, so a failed start leaves
  // m_thread and m_thread_id as a matching pair.
  if (m_thread != nullptr) CloseHandle(m_thread);
  m_thread = thread;
  m_thread_id = id;
  return true;
}

DWORD WorkerThread::WaitForExit(DWORD timeout_ms) {
  if (m_thread == nullptr) return WAIT_FAILED;
  return WaitForSingleObject(m_thread, timeout_ms);
}

bool WorkerThread::SignalEvent() { return m_event != nullptr && EventModify(m_event, EVENT_SET) != FALSE; }

DWORD WorkerThread::WaitEvent(DWORD timeout_ms) { return WaitForSingleObject(m_event, timeout_ms); }

namespace {

// Joins the halves into one count of 100 ns units. The high half is widened first because a 32-bit
// value cannot be shifted by 32; high 1 and low 5 give 4294967301.
int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

int64_t CurrentTimeSeconds(uint32_t* low_part) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  FILETIME now_file{};
  SystemTimeToFileTime(&now, &now_file);
  SYSTEMTIME epoch{};
  epoch.wYear = 1970;
  epoch.wMonth = 1;
  epoch.wDay = 1;
  FILETIME epoch_file{};
  SystemTimeToFileTime(&epoch, &epoch_file);
  // Both dates pass through the same conversion, so the subtraction cancels the FILETIME start
  // date. One day is 864000000000 units, which gives 86400 seconds.
  const int64_t seconds = (FileTimeValue(now_file) - FileTimeValue(epoch_file)) / 10000000;
  if (low_part != nullptr) *low_part = static_cast<uint32_t>(seconds);
  return seconds;
}

// Subtracts the smaller from the larger because unsigned subtraction would wrap: 5 and 8 give 3,
// not 4294967293.
double TimeDifference(uint32_t a, uint32_t b) { return a > b ? static_cast<double>(a - b) : static_cast<double>(b - a); }
