/*
 * Carries GPS fixes from a receiver's thread through a locked queue to a dispatch thread, which
 * has them matched to the map and emits the resulting position. One runner serves both the serial
 * and the sentence receiver, so a switch stops the old thread, releases its receiver, then
 * attaches and starts the new one. Two events link the threads: one announces fixes, the other
 * only wakes the dispatcher, which shutdown needs as well. The runner holds a plain pointer to the
 * receiver, which therefore has to outlive its thread.
 */
#include "handheld/positioning/gps_component.h"

#include <cstdio>

#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/threads.h"

namespace {
constexpr const char16_t* kSettingsFile = u"spgps.ini";
}  // namespace

RouteCursorPtr RouteHolder::GetRoute(const RouteResult& result) {
  if (!result.route) return RouteCursorPtr();
  return result.route->Rewind();
}

// ---- ReceiverRunner ----

ReceiverRunner::ReceiverRunner() : m_idle(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

ReceiverRunner::~ReceiverRunner() {
  Stop();
  if (m_thread != nullptr) CloseHandle(m_thread);
  if (m_idle != nullptr) CloseHandle(m_idle);
}

// A poll with zero timeout; the event is manual-reset, so looking does not consume the idle state.
bool ReceiverRunner::IsIdle() const { return WaitForSingleObject(m_idle, 0) == WAIT_OBJECT_0; }

DWORD ReceiverRunner::ThreadMain(LPVOID parameter) {
  auto* runner = static_cast<ReceiverRunner*>(parameter);
  runner->receiver->Run();
  SetEvent(runner->m_idle);
  return 0;
}

void ReceiverRunner::StartThread() {
  Stop();
  if (receiver == nullptr) return;
  // Reset before the thread exists: a receiver that finishes at once would otherwise have its idle
  // signal wiped, and the next Stop would wait forever.
  ResetEvent(m_idle);
  if (m_thread != nullptr) CloseHandle(m_thread);
  DWORD id = 0;
  m_thread = CreateThread(nullptr, 0, &ReceiverRunner::ThreadMain, this, 0, &id);
  // No thread will set the event, so it is restored here to keep Stop from blocking.
  if (m_thread == nullptr) SetEvent(m_idle);
}

void ReceiverRunner::Stop() {
  if (!IsIdle() && receiver != nullptr) receiver->Stop();
  WaitForSingleObject(m_idle, INFINITE);
  if (m_thread != nullptr) {
    // The thread sets the idle event as its last act; its handle tells when it has really gone.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
}

// ---- GpsRecordQueue ----

GpsRecordQueue::GpsRecordQueue()
    : record_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)), state_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

GpsRecordQueue::~GpsRecordQueue() {
  // The thread must end first, because its signals still run Push and SetState, which use the
  // events closed below.
  runner.Stop();
  m_links.Clear();
  if (record_event != nullptr) CloseHandle(record_event);
  if (state_event != nullptr) CloseHandle(state_event);
}

void GpsRecordQueue::Attach(IGpsReceiver* receiver) {
  if (!runner.IsIdle()) return;
  runner.receiver = receiver;
  if (receiver == nullptr) return;
  receiver->record.Connect(this, &GpsRecordQueue::Push);
  receiver->state.Connect(this, &GpsRecordQueue::SetState);
}

// Copies the fix under the lock before signalling. The event is auto-reset, so several pushes can
// merge into one wake-up, which is why the reader takes the whole list.
void GpsRecordQueue::Push(const GpsFix* fix) {
  CountedLockGuard lock(m_lock);
  m_records.push_back(*fix);
  SetEvent(record_event);
}

void GpsRecordQueue::SetState(int state) {
  CountedLockGuard lock(m_lock);
  m_last_state = state;
  SetEvent(state_event);
}

std::vector<GpsFix> GpsRecordQueue::TakeAll() {
  std::list<GpsFix> taken;
  {
    // Only the swap happens under the lock; the receiver thread is not held up while the fixes are
    // copied into the vector.
    CountedLockGuard lock(m_lock);
    taken.swap(m_records);
  }
  return std::vector<GpsFix>(taken.begin(), taken.end());
}

// ---- GpsComponent ----

GpsComponent::GpsComponent(const six::IntfPtr<ObjectQuerySource>& engine) : m_matcher(CreateMapMatcher(engine)) {}

GpsComponent::~GpsComponent() {
  // The exit event comes first, then the state event below: the dispatcher sleeps without a
  // timeout on the queue's events, and once woken it must find the exit event already set.
  SetEvent(m_dispatch.EventHandle());
  m_queue.runner.Stop();
  SetEvent(m_queue.state_event);
  m_dispatch.WaitForExit(INFINITE);
  // Released only after the dispatch thread has ended, since that thread uses the matcher without
  // a lock.
  m_matcher = MapMatcherPtr();
  // The queue (a member) goes after this body; the receivers' connections to it are cut then.
  m_queue.runner.receiver = nullptr;
  m_alternative = SentenceGpsReceiverPtr();
  m_serial = SerialGpsReceiverPtr();
}

std::u16string GpsComponent::GpsLogPath() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char name[96];
  // Numbers are not padded: day 5, month 3 at 07:09 gives "5-3-" and the year, then "7-9". Two
  // logs opened within the same minute get the same name.
  std::snprintf(name, sizeof name, "/Windows/GPS Log %d-%d-%d %d-%d.txt", now.wDay, now.wMonth, now.wYear, now.wHour,
                now.wMinute);
  return platform::Cp1252ToUtf16(name);
}

void GpsComponent::Start(bool log) {
  m_log = log;
  // The running receiver's thread must end before that receiver may go.
  m_queue.runner.Stop();
  m_queue.runner.receiver = nullptr;
  m_serial = CreateSerialGpsReceiver(kSettingsFile);
  if (!m_serial) {
    OutputDebugStringA("GpsComponent: the serial receiver cannot be made; positions carry no receiver data\n");
    // One empty fix makes the dispatcher emit a position even without a receiver. If that thread
    // starts later, the event is still set and the fix still queued.
    const GpsFix empty = EmptyFix();
    m_queue.Push(&empty);
    return;
  }
  m_queue.Attach(m_serial.Get());
  m_queue.runner.StartThread();
  if (log) m_serial->OpenLog(GpsLogPath());
}

SentenceGpsReceiverPtr GpsComponent::UseAlternativeReceiver() {
  if (!m_alternative) {
    m_queue.runner.Stop();
    SetEvent(m_queue.state_event);
    m_queue.runner.receiver = nullptr;
    m_serial = SerialGpsReceiverPtr();
    m_alternative = CreateSentenceGpsReceiver(kSettingsFile);
    // On failure the serial receiver is already gone and no receiver runs; the next call tries
    // again.
    if (!m_alternative) return SentenceGpsReceiverPtr();
    m_queue.Attach(m_alternative.Get());
    m_queue.runner.StartThread();
  }
  return m_alternative;
}

void GpsComponent::DropAlternativeReceiver() {
  // Without this return a running serial receiver would be restarted for nothing.
  if (!m_alternative) return;
  m_queue.runner.Stop();
  SetEvent(m_queue.state_event);
  m_queue.runner.receiver = nullptr;
  m_alternative = SentenceGpsReceiverPtr();
  Start(m_log);
}

bool GpsComponent::DetectPort(int16_t port) {
  if (m_alternative || !m_serial) return false;
  return m_serial->DetectPort(nullptr, port, nullptr, nullptr);
}

void GpsComponent::GetPosition(GpsData* out) {
  if (out == nullptr) return;
  if (!m_matcher) {
    out->Clear();
    return;
  }
  *out = m_matcher->GetPosition();
}

void GpsComponent::SetRoute(const RouteResult& result) {
  // The local holds the cursor's reference until the matcher's call has returned.
  RouteCursorPtr route = RouteHolder::GetRoute(result);
  SetRoute(route.Get());
}

void GpsComponent::SetRoute(RouteIterator* route) {
  if (m_matcher) m_matcher->SetRoute(route);
}

bool GpsComponent::StartDispatchThread() { return m_dispatch.Start(&GpsComponent::DispatchMain, this); }

DWORD GpsComponent::DispatchMain(LPVOID parameter) {
  static_cast<GpsComponent*>(parameter)->Dispatch();
  return 0;
}

void GpsComponent::Dispatch() {
  const HANDLE events[2] = {m_queue.record_event, m_queue.state_event};
  while (WaitForSingleObject(m_dispatch.EventHandle(), 0) != WAIT_OBJECT_0) {
    // When both events are set the lower index wins, so fixes go first and the state event stays
    // set for the next round.
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) {  // a state change only wakes the thread
      m_handled_wakeups.fetch_add(1, std::memory_order_release);
      continue;
    }
    // May be empty: if B is pushed after the wake-up for A but before this call, the batch is A
    // and B, yet B's signal remains and the next round takes nothing and emits again.
    const std::vector<GpsFix> batch = m_queue.TakeAll();
    GpsData data;
    if (m_matcher) {
      m_matcher->Match(batch);
      data = m_matcher->GetPosition();
    }
    position.Emit(&data);
    m_handled_wakeups.fetch_add(1, std::memory_order_release);
  }
}

GpsComponentPtr CreateGpsComponent(const six::IntfPtr<ObjectQuerySource>& engine) {
  // A failed allocation gives an empty pointer instead of an exception.
  return GpsComponentPtr(new (std::nothrow) GpsComponent(engine));
}
