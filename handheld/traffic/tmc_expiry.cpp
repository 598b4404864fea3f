// The expiry queue and its timer thread.

#include "handheld/traffic/tmc_expiry.h"

#include <algorithm>

#include "platform/kernel/errors.h"

namespace traffic {

namespace {
// Runs queued actions at whole-second deadlines on one background thread. TmcExpiryQueue keeps its
// entries sorted and hands the earliest deadline to TmcExpiryTimer, whose thread calls back into
// RunDue; the value RunDue returns becomes the timer's next deadline, with 0 meaning none. Callers
// change the entries under the queue lock, leave it and then call Start, so the queue lock and the
// timer lock are not nested. The thread has to end before the queue goes away, since the callback
// holds a bare pointer to the queue.
constexpr DWORD kLongestWaitMs = 60000;
}  // namespace

uint32_t ExpiryNow() {
  uint32_t now = 0;
  CurrentTimeSeconds(&now);
  return now;
}

TmcExpiryTimer::TmcExpiryTimer() = default;

TmcExpiryTimer::~TmcExpiryTimer() {
  StopThread();
  CountedLockGuard guard(m_lock);
  m_action.reset();
}

bool TmcExpiryTimer::IsRunning() { return m_end.Wait(0) != WAIT_OBJECT_0; }

void TmcExpiryTimer::Start(uint32_t deadline, std::shared_ptr<Action> action) {
  CountedLockGuard guard(m_lock);
  m_deadline = deadline;
  m_action = std::move(action);
  ++m_generation;
  if (m_end.Wait(0) == WAIT_OBJECT_0) {
    // m_stop may still be set from an earlier StopThread; left set, it would end the new thread at
    // its first wait.
    m_stop.Reset();
    m_reschedule.Reset();
    StartThread();
  } else {
    m_reschedule.Set();
  }
}

// Start calls this with the timer lock held and m_end set, so StopThread returns at once, leaves
// m_stop clear and just discards the finished thread object.
void TmcExpiryTimer::StartThread() {
  StopThread();
  // Cleared before the thread starts, because clearing it afterwards could wipe out the signal of
  // a thread that had already finished.
  m_end.Reset();
  m_thread = std::make_unique<WorkerThread>();
  if (!m_thread->Start(&TmcExpiryTimer::ThreadEntry, this)) {
    m_thread.reset();
    // Set again after a failed start, so that StopThread does not wait forever and the next Start
    // tries anew.
    m_end.Set();
  }
}

// Do not hold the timer lock here while the thread runs: ThreadBody needs that lock before it gets
// back to the wait that sees m_stop.
void TmcExpiryTimer::StopThread() {
  if (m_end.Wait(0) != WAIT_OBJECT_0) m_stop.Set();
  m_end.Wait(INFINITE);
  m_thread.reset();
}

DWORD TmcExpiryTimer::ThreadEntry(LPVOID self) {
  auto* timer = static_cast<TmcExpiryTimer*>(self);
  timer->ThreadBody();
  timer->m_end.Set();
  return 0;
}

void TmcExpiryTimer::ThreadBody() {
  DWORD wait = 0;
  bool infinite = false;
  Event* const events[] = {&m_stop, &m_reschedule};
  for (;;) {
    if (!infinite) {
      CountedLockGuard guard(m_lock);
      const uint32_t now = ExpiryNow();
      if (m_deadline == 0) {
        infinite = true;
      } else if (static_cast<int32_t>(m_deadline - now) > 0) {
        // With 90 s left this waits 60000 ms, times out, finds 30 s left below and waits 30000 ms.
        // The 64-bit product keeps a far deadline from overflowing before the cap applies.
        wait = static_cast<DWORD>(std::min<uint64_t>(uint64_t{m_deadline - now} * 1000, kLongestWaitMs));
      } else {
        wait = 0;
      }
    }
    const DWORD result = WaitForAnyEvent(2, events, infinite ? INFINITE : wait);
    if (result == WAIT_OBJECT_0) return;
    if (result == WAIT_OBJECT_0 + 1) {
      infinite = false;
      continue;
    }
    if (result != WAIT_TIMEOUT) return;
    std::shared_ptr<Action> action;
    uint64_t generation = 0;
    {
      CountedLockGuard guard(m_lock);
      if (m_deadline == 0 || static_cast<int32_t>(m_deadline - ExpiryNow()) >= 1) {
        infinite = m_deadline == 0;
        continue;
      }
      action = m_action;
      generation = m_generation;
    }
    // The action runs without the timer lock: it takes its owner's lock, whose holder may be starting the timer.
    const uint32_t next = action ? (*action)() : 0;
    CountedLockGuard guard(m_lock);
    // A Start that came while the action ran has raised m_generation; its deadline is newer than
    // the action's result and stays.
    if (m_generation == generation) m_deadline = next;
    infinite = m_deadline == 0;
  }
}

TmcExpiryQueue::TmcExpiryQueue()
    : m_run_due(std::make_shared<TmcExpiryTimer::Action>([this]() { return RunDue(); })) {}

TmcExpiryQueue::~TmcExpiryQueue() { Clear(); }

// Needs the queue lock. Equal deadlines keep their order of insertion: 20 put into 10, 20, 30
// lands after the existing 20.
void TmcExpiryQueue::Insert(Entry entry) {
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry.deadline,
                             [](uint32_t deadline, const Entry& e) { return deadline < e.deadline; });
  m_entries.insert(at, std::move(entry));
}

void TmcExpiryQueue::StartTimer(uint32_t deadline) { m_timer.Start(deadline, m_run_due); }

uint32_t TmcExpiryQueue::Schedule(uint32_t delay_ms, Action action) {
  uint32_t identifier = 0;
  uint32_t deadline = 0;
  bool start = false;
  {
    CountedLockGuard guard(m_lock);
    deadline = ExpiryNow() + delay_ms / 1000;
    identifier = ++m_counter;
    // Read before Insert, which may make the new entry the front. A later deadline needs no
    // wake-up, as RunDue returns it in its turn.
    start = m_entries.empty() || deadline < m_entries.front().deadline;
    auto task = std::make_shared<Task>();
    task->action = std::move(action);
    Insert(Entry{identifier, deadline, std::move(task)});
  }
  if (start) StartTimer(deadline);
  return identifier;
}

bool TmcExpiryQueue::Reschedule(uint32_t identifier, uint32_t delay_ms) {
  uint32_t earliest = 0;
  {
    CountedLockGuard guard(m_lock);
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [identifier](const Entry& e) { return e.identifier == identifier; });
    if (found == m_entries.end()) return false;
    Entry entry = std::move(*found);
    m_entries.erase(found);
    entry.deadline = ExpiryNow() + delay_ms / 1000;
    Insert(std::move(entry));
    earliest = m_entries.front().deadline;
  }
  // Restarting for the earliest deadline is always right; the thread only recomputes its wait.
  StartTimer(earliest);
  return true;
}

void TmcExpiryQueue::Unschedule(uint32_t identifier) {
  uint32_t earliest = 0;
  {
    CountedLockGuard guard(m_lock);
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [identifier](const Entry& e) { return e.identifier == identifier; });
    if (found == m_entries.end()) return;
    // RunFront may already hold this task, and erasing the entry would not reach that copy; the
    // flag does.
    found->task->cancelled = true;
    m_entries.erase(found);
    // The timer keeps its old deadline; when it fires, RunDue finds no entries and returns 0,
    // which puts the thread into an endless wait.
    if (m_entries.empty()) return;
    earliest = m_entries.front().deadline;
  }
  StartTimer(earliest);
}

void TmcExpiryQueue::Clear() {
  m_timer.StopThread();
  CountedLockGuard guard(m_lock);
  for (Entry& entry : m_entries) entry.task->cancelled = true;
  m_entries.clear();
}

void TmcExpiryQueue::RemoveAll() {
  CountedLockGuard guard(m_lock);
  for (Entry& entry : m_entries) entry.task->cancelled = true;
  m_entries.clear();
}

size_t TmcExpiryQueue::Size() {
  CountedLockGuard guard(m_lock);
  return m_entries.size();
}

uint32_t TmcExpiryQueue::DeadlineOf(uint32_t identifier) {
  CountedLockGuard guard(m_lock);
  for (const Entry& entry : m_entries) {
    if (entry.identifier == identifier) return entry.deadline;
  }
  return 0;
}

void TmcExpiryQueue::SetTakenObserver(std::function<void(uint32_t identifier)> observer) {
  CountedLockGuard guard(m_lock);
  m_taken_observer = std::move(observer);
}

// The entry stays in the queue while its action runs, so it still counts in Size. It is looked up
// again by identifier afterwards, because the action may have moved or removed entries.
void TmcExpiryQueue::RunFront() {
  std::shared_ptr<Task> task;
  uint32_t identifier = 0;
  std::function<void(uint32_t)> observer;
  {
    CountedLockGuard guard(m_lock);
    if (m_entries.empty()) return;
    task = m_entries.front().task;
    identifier = m_entries.front().identifier;
    observer = m_taken_observer;
  }
  if (observer) observer(identifier);
  if (!task->cancelled) task->action();
  // Remove the entry that ran, wherever it stands now.
  CountedLockGuard guard(m_lock);
  auto found = std::find_if(m_entries.begin(), m_entries.end(),
                            [identifier](const Entry& e) { return e.identifier == identifier; });
  if (found != m_entries.end()) m_entries.erase(found);
}

// The front is read anew after each action. With deadlines 100, 100 and 105 at second 100, two
// actions run and 105 is returned.
uint32_t TmcExpiryQueue::RunDue() {
  RunFront();
  for (;;) {
    uint32_t deadline = 0;
    {
      CountedLockGuard guard(m_lock);
      if (m_entries.empty()) return 0;
      deadline = m_entries.front().deadline;
      if (static_cast<int32_t>(deadline - ExpiryNow()) > 0) return deadline;
    }
    RunFront();
  }
}

}  // namespace traffic
