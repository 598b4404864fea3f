// DelayedCallQueue: deadline-ordered calls run on a one-shot timer thread.
#include "handheld/onboard/delayed_call_queue.h"

#include <algorithm>
#include <utility>

#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/threads.h"

namespace server {

namespace {

// Signed distance from `now` to `deadline` on the wrapping 32-bit tick.
int32_t Remaining(uint32_t deadline, uint32_t now) { return static_cast<int32_t>(deadline - now); }

// An overdue deadline waits 0 ms.
DWORD WaitFor(uint32_t deadline, uint32_t now) {
  const int32_t remaining = Remaining(deadline, now);
  return remaining > 0 ? static_cast<DWORD>(remaining) : 0;
}

}  // namespace

DelayedCallQueue::DelayedCallQueue()
    : m_idle(CreateEventW(nullptr, TRUE, TRUE, nullptr)), m_wake(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

DelayedCallQueue::~DelayedCallQueue() {
  Stop();
  if (m_wake != nullptr) CloseHandle(m_wake);
  Stop();
  if (m_idle != nullptr) CloseHandle(m_idle);
}

bool DelayedCallQueue::OnTimerThread() const {
  const DWORD id = m_thread_id.load(std::memory_order_acquire);
  return id != 0 && id == GetCurrentThreadId();
}

void DelayedCallQueue::Reorder() {
  // Deadlines of pending entries lie within 2^31 ms of each other, so their signed differences order them.
  const uint32_t base = m_entries.empty() ? 0 : m_entries.front().deadline;
  std::stable_sort(m_entries.begin(), m_entries.end(), [base](const Entry& a, const Entry& b) {
    return Remaining(a.deadline, base) < Remaining(b.deadline, base);
  });
}

uint32_t DelayedCallQueue::ScheduleCall(uint32_t delay_ms, Call call, uint8_t argument) {
  const bool nested = OnTimerThread();
  if (!nested) Stop();
  const uint32_t now = GetTickCount();
  uint32_t identifier = 0;
  uint32_t deadline = 0;
  {
    std::lock_guard<std::mutex> guard(m_entries_lock);
    identifier = ++m_counter;
    m_entries.push_back(Entry{identifier, now + delay_ms, std::move(call), argument});
    Reorder();
    deadline = m_entries.front().deadline;
  }
  // From a running call the timer thread itself picks up the new front when the call returns.
  if (!nested) StartTimerThread(deadline);
  return identifier;
}

bool DelayedCallQueue::Reschedule(uint32_t identifier, uint32_t delay_ms) {
  const bool nested = OnTimerThread();
  if (!nested) Stop();
  const uint32_t now = GetTickCount();
  bool found = false;
  bool pending = false;
  uint32_t deadline = 0;
  {
    std::lock_guard<std::mutex> guard(m_entries_lock);
    for (Entry& entry : m_entries) {
      if (entry.identifier == identifier) {
        entry.deadline = now + delay_ms;
        found = true;
        break;
      }
    }
    if (found) Reorder();
    pending = !m_entries.empty();
    if (pending) deadline = m_entries.front().deadline;
  }
  if (!nested && pending) StartTimerThread(deadline);
  return found;
}

size_t DelayedCallQueue::PendingCount() const {
  std::lock_guard<std::mutex> guard(m_entries_lock);
  return m_entries.size();
}

bool DelayedCallQueue::IsIdle() const { return m_idle != nullptr && WaitForSingleObject(m_idle, 0) == WAIT_OBJECT_0; }

bool DelayedCallQueue::StartTimerThread(uint32_t deadline) {
  if (m_idle == nullptr || m_wake == nullptr) return false;
  if (WaitForSingleObject(m_idle, 0) != WAIT_OBJECT_0) return false;
  m_wait_until = deadline;
  ResetEvent(m_wake);
  Stop();
  ResetEvent(m_idle);
  m_thread = CreateThread(nullptr, 0, &DelayedCallQueue::ThreadMain, this, 0, nullptr);
  if (m_thread == nullptr) {
    OutputDebugStringA("delayed calls: the timer thread could not be started\n");
    SetEvent(m_idle);
    return false;
  }
  return true;
}

void DelayedCallQueue::Stop() {
  if (m_idle == nullptr) return;
  if (WaitForSingleObject(m_idle, 0) != WAIT_OBJECT_0 && m_wake != nullptr) SetEvent(m_wake);
  WaitForSingleObject(m_idle, INFINITE);
  // The thread has set the idle event as its last step; its handle tells when it has really returned.
  if (m_thread != nullptr) {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
}

DWORD DelayedCallQueue::ThreadMain(LPVOID parameter) {
  auto* queue = static_cast<DelayedCallQueue*>(parameter);
  queue->m_thread_id.store(GetCurrentThreadId(), std::memory_order_release);
  queue->Run();
  queue->m_thread_id.store(0, std::memory_order_release);
  SetEvent(queue->m_idle);
  return 0;
}

void DelayedCallQueue::Run() {
  // Each wait is measured from the moment it starts to an absolute deadline, so a thread that starts late (or a
  // clock moved meanwhile) does not push the calls back.
  uint32_t until = m_wait_until;
  while (WaitForSingleObject(m_wake, WaitFor(until, GetTickCount())) == WAIT_TIMEOUT) {
    if (!RunDue(until)) break;
  }
}

bool DelayedCallQueue::RunDue(uint32_t& next_deadline) {
  for (;;) {
    Entry due;
    {
      std::lock_guard<std::mutex> guard(m_entries_lock);
      if (m_entries.empty()) return false;
      if (Remaining(m_entries.front().deadline, GetTickCount()) > 0) {
        next_deadline = m_entries.front().deadline;
        return true;
      }
      due = std::move(m_entries.front());
      m_entries.pop_front();
    }
    if (due.call) due.call(due.argument);
  }
}

}  // namespace server
