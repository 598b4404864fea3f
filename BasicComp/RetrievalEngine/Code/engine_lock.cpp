// The engines' reader/writer lock and the process-wide record its count changes run under.
#include "BasicComp/RetrievalEngine/Code/engine_lock.h"

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Plain static storage: constant-initialised, so it is valid before any constructor and after every destructor
// of the process has run; only the flag decides whether the steps lock.
struct GlobalRecord {
  std::atomic<int32_t> entries{0};
  std::mutex section;
  std::atomic<bool> enabled{false};
};
constinit GlobalRecord g_global;

// Sets the flag after the section exists and clears it at process exit before anything else goes away.
struct GlobalLifetime {
  GlobalLifetime() { g_global.enabled.store(true, std::memory_order_release); }
  ~GlobalLifetime() { g_global.enabled.store(false, std::memory_order_release); }
};
const GlobalLifetime g_lifetime;

// The reader entries the calling thread holds, per lock.
thread_local std::vector<std::pair<const ReaderLock*, int>> t_reader_depths;

}  // namespace

bool GlobalEngineLock::IsEnabled() { return g_global.enabled.load(std::memory_order_acquire); }

void GlobalEngineLock::SetEnabled(bool enabled) { g_global.enabled.store(enabled, std::memory_order_release); }

void GlobalEngineLock::Enter() {
  g_global.section.lock();
  g_global.entries.fetch_add(1, std::memory_order_relaxed);
}

void GlobalEngineLock::Leave() {
  g_global.entries.fetch_sub(1, std::memory_order_relaxed);
  g_global.section.unlock();
}

int32_t GlobalEngineLock::EntryCount() { return g_global.entries.load(std::memory_order_relaxed); }

namespace {

// The count change of one step: the global section is held (the step's guard), its entry counted around the change.
template <class Change>
void Counted(Change change) {
  g_global.entries.fetch_add(1, std::memory_order_relaxed);
  change();
  g_global.entries.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

int& ReaderLock::ThreadReaderDepth() {
  for (auto& [lock, depth] : t_reader_depths) {
    if (lock == this) return depth;
  }
  t_reader_depths.emplace_back(this, 0);
  return t_reader_depths.back().second;
}

void ReaderLock::Enter(Side side) {
  if (!GlobalEngineLock::IsEnabled()) return;
  if (side == Side::kReader) {
    EnterReader();
  } else {
    EnterWriter();
  }
}

// Every step runs in the global section, whose mutex also guards the waits: a wait releases it, so the waits
// happen outside the section, and a step takes one mutex, not one of its lock and then the global one.
void ReaderLock::EnterReader() {
  int& depth = ThreadReaderDepth();
  std::unique_lock<std::mutex> guard(g_global.section);
  const bool nested = depth > 0 || (m_writers > 0 && m_writer == std::this_thread::get_id());
  if (!nested) {
    ++m_waiting_readers;
    m_changed.wait(guard, [this] { return m_writers == 0 && m_waiting_writers == 0; });
    --m_waiting_readers;
  }
  Counted([this] { ++m_readers; });
  ++depth;
}

void ReaderLock::EnterWriter() {
  std::unique_lock<std::mutex> guard(g_global.section);
  const std::thread::id self = std::this_thread::get_id();
  if (m_writers > 0 && m_writer == self) {
    Counted([this] { ++m_writers; });
    return;
  }
  ++m_waiting_writers;
  m_changed.wait(guard, [this] { return m_readers == 0 && m_writers == 0; });
  --m_waiting_writers;
  m_writer = self;
  Counted([this] { ++m_writers; });
}

void ReaderLock::Release(Side side) {
  if (!GlobalEngineLock::IsEnabled()) return;
  std::unique_lock<std::mutex> guard(g_global.section);
  if (side == Side::kReader) {
    int& depth = ThreadReaderDepth();
    // An entry made while the flag was clear was never counted.
    if (depth == 0 || m_readers == 0) return;
    --depth;
    Counted([this] { --m_readers; });
    if (depth == 0) {
      std::erase_if(t_reader_depths, [this](const auto& entry) { return entry.first == this; });
    }
  } else {
    if (m_writers == 0 || m_writer != std::this_thread::get_id()) return;
    Counted([this] { --m_writers; });
    if (m_writers == 0) m_writer = std::thread::id();
  }
  // Only a waiting thread can be let in by a release.
  if ((m_readers == 0 || m_writers == 0) && (m_waiting_readers > 0 || m_waiting_writers > 0)) m_changed.notify_all();
}

int32_t ReaderLock::ReaderCount() const {
  std::lock_guard<std::mutex> guard(g_global.section);
  return m_readers;
}

int32_t ReaderLock::WriterCount() const {
  std::lock_guard<std::mutex> guard(g_global.section);
  return m_writers;
}

int32_t ReaderLock::WaitingReaders() const {
  std::lock_guard<std::mutex> guard(g_global.section);
  return m_waiting_readers;
}

int32_t ReaderLock::WaitingWriters() const {
  std::lock_guard<std::mutex> guard(g_global.section);
  return m_waiting_writers;
}
