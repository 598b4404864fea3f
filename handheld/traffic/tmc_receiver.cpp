// The traffic receiver's sources, reader loop and pacing.

#include "handheld/traffic/tmc_receiver.h"

#include <algorithm>

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/systime.h"

namespace traffic {

namespace {
// Feeds chunks of up to eight bytes from a recorded file, a borrowed handle or the receiver driver
// to the decoder and emits the finished records on one reader thread. The setters swap the source
// under m_lock and set m_source_changed; Run looks at the source again on each pass and parks on
// that event while there is none. The lock is held for the read but released before blocking
// waits, decoding and signals. The replay rate has its own lock, so changing it does not wait for
// a read in progress.
constexpr uint32_t kReadChunk = 8;

// Milliseconds between emissions at the rate; 0 without pacing.
DWORD PaceMs(float rate) { return rate > 0 ? static_cast<DWORD>(1000.0 / static_cast<double>(rate)) : 0; }
}  // namespace

TmcReceiverPtr CreateTmcReceiver() { return six::MakeRefCnt<TmcReceiver>(); }

TmcReceiver::TmcReceiver() = default;

TmcReceiver::~TmcReceiver() {
  CountedLockGuard guard(m_lock);
  CloseSource();
  m_tuner.StopThread();
  m_tuner.Reset(six::RefCntPtr<GpsTmcDriver>());
  m_driver = six::RefCntPtr<GpsTmcDriver>();
  m_reader = nullptr;
}

// Callers hold m_lock. A handle given through SetSourceHandle is forgotten without being closed,
// since m_own_handle is false for it.
void TmcReceiver::CloseSource() {
  if (m_handle != INVALID_HANDLE_VALUE && m_own_handle) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  m_own_handle = false;
}

void TmcReceiver::Stop() { m_stop.Set(); }

bool TmcReceiver::StartRawLog(const WCHAR* path) { return m_decoder.StartRawLog(path); }

void TmcReceiver::StopRawLog() { m_decoder.StopRawLog(); }

void TmcReceiver::SetSourceHandle(HANDLE handle) {
  CountedLockGuard guard(m_lock);
  m_tuner.StopThread();
  m_tuner.Reset(six::RefCntPtr<GpsTmcDriver>());
  m_driver = six::RefCntPtr<GpsTmcDriver>();
  m_reader = nullptr;
  CloseSource();
  m_handle = handle;
  m_own_handle = false;
  m_source_changed.Set();
}

bool TmcReceiver::OpenFile(const WCHAR* path) {
  CountedLockGuard guard(m_lock);
  m_tuner.StopThread();
  m_tuner.Reset(six::RefCntPtr<GpsTmcDriver>());
  m_driver = six::RefCntPtr<GpsTmcDriver>();
  m_reader = nullptr;
  CloseSource();
  HANDLE handle = path != nullptr ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr)
                                  : INVALID_HANDLE_VALUE;
  // A null path ends up here too. The old source is already closed, so after a failure the reader
  // finds no source and waits.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    m_handle = INVALID_HANDLE_VALUE;
    guard.Unlock();
    state.Emit(kStateOpenFailed);
    return false;
  }
  m_handle = handle;
  m_own_handle = true;
  m_source_changed.Set();
  return true;
}

void TmcReceiver::Seek(uint32_t position) {
  CountedLockGuard guard(m_lock);
  if (m_handle != INVALID_HANDLE_VALUE) SetFilePointer(m_handle, static_cast<LONG>(position), nullptr, FILE_BEGIN);
}

uint32_t TmcReceiver::Tell() {
  CountedLockGuard guard(m_lock);
  if (m_handle == INVALID_HANDLE_VALUE) return 0;
  return SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT);
}

void TmcReceiver::UseDriver(bool search) { UseDriverBinding(GpsTmcDriver::Instance(), search); }

void TmcReceiver::UseDriverBinding(six::RefCntPtr<GpsTmcDriver> driver, bool search, IGpsTmcDriver* operations) {
  CountedLockGuard guard(m_lock);
  CloseSource();
  // m_reader is a plain pointer. m_driver keeps the driver alive behind it, but a separate
  // `operations` has to be kept alive by the caller while it is the source.
  m_driver = driver;
  m_reader = operations != nullptr ? operations : driver.Get();
  if (search) {
    m_tuner.Reset(driver, operations);
    m_tuner.StartThread();
  } else {
    m_tuner.StopThread();
    m_tuner.Reset(six::RefCntPtr<GpsTmcDriver>());
  }
  m_source_changed.Set();
}

bool TmcReceiver::RestartSearch() { return m_tuner.RestartSearch(); }

void TmcReceiver::SetReplayOnce(bool once) {
  CountedLockGuard guard(m_lock);
  m_once = once;
}

void TmcReceiver::SetReplayRate(float rate) {
  CountedLockGuard guard(m_rate_lock);
  m_rate = rate;
}

float TmcReceiver::GetReplayRate() {
  CountedLockGuard guard(m_rate_lock);
  return m_rate;
}

bool TmcReceiver::EmitPaced(uint32_t& last_emission) {
  const DWORD pace = PaceMs(GetReplayRate());
  // Unsigned subtraction gives the right span even when the tick counter wraps. At 2 messages per
  // second the pace is 500 ms, so 120 ms after the last emission the wait is 380 ms. A wait of 0
  // still checks the stop event.
  const DWORD elapsed = GetTickCount() - last_emission;
  const DWORD wait = pace > elapsed ? pace - elapsed : 0;
  if (m_stop.Wait(wait) == WAIT_OBJECT_0) return false;
  last_emission = GetTickCount();
  const RdsTmcMessage record = m_decoder.TakeMessage();
  message.Emit(&record);
  return true;
}

void TmcReceiver::Run() {
  m_decoder.Reset();
  uint32_t last_emission = GetTickCount() - 0x40000000u;  // the first message is not held back
  bool read_since_rewind = true;
  Event* const waits[] = {&m_stop, &m_source_changed};
  uint8_t buffer[kReadChunk];
  for (;;) {
    int32_t got = 0;
    CountedLockGuard guard(m_lock);
    if (m_reader != nullptr) {
      got = m_reader->ReadRdsGroups(reinterpret_cast<char*>(buffer), static_cast<int>(kReadChunk));
      guard.Unlock();
      if (got == 0) {
        if (m_stop.Wait(std::max(PaceMs(GetReplayRate()), kIdleDriverWaitMs)) == WAIT_OBJECT_0) return;
        continue;
      }
      if (got < 0) {
        if (m_stop.Wait(kNoDriverDataWaitMs) == WAIT_OBJECT_0) return;
        continue;
      }
    } else {
      // A chunk need not finish a message, so EmitPaced may not run for a while; this poll lets
      // Stop end file reading regardless.
      if (m_stop.Wait(0) == WAIT_OBJECT_0) return;
      while (m_handle == INVALID_HANDLE_VALUE && m_reader == nullptr) {
        guard.Unlock();
        const DWORD woke = WaitForAnyEvent(2, waits, INFINITE);
        // Index 1 is the source change; a stop or a failed wait ends the loop. A change signalled
        // earlier, during reading, can wake this at once, so the loop tests the source again under
        // the lock.
        if (woke != WAIT_OBJECT_0 + 1) return;
        m_decoder.Reset();
        read_since_rewind = true;
        guard.Lock();
      }
      if (m_reader != nullptr) continue;
      DWORD read = 0;
      got = ReadFile(m_handle, buffer, kReadChunk, &read, nullptr) ? static_cast<int32_t>(read) : -1;
      if (got == 0 && m_once) {
        CloseSource();
        m_decoder.Reset();
        guard.Unlock();
        state.Emit(kStateEndOfSource);
        continue;
      }
      if (got == 0) {
        SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN);
        m_decoder.Reset();
        guard.Unlock();
        // A file that gave nothing since the last rewind (an empty file) is not read again at once.
        if (!read_since_rewind && m_stop.Wait(kEmptyFileWaitMs) == WAIT_OBJECT_0) return;
        // For an empty file the first end rewinds at once, because the flag starts true; from the
        // second end on, each pass waits a second.
        read_since_rewind = false;
        continue;
      }
      if (got < 0) {
        CloseSource();
        guard.Unlock();
        state.Emit(kStateReadFailed);
        continue;
      }
      read_since_rewind = true;
      guard.Unlock();
    }
    m_decoder.LogRaw(buffer, static_cast<size_t>(got));
    size_t offset = 0;
    while (offset < static_cast<size_t>(got)) {
      offset += m_decoder.Decode(buffer + offset, static_cast<size_t>(got) - offset);
      if (m_decoder.IsReady() && !EmitPaced(last_emission)) return;
    }
  }
}

bool TmcReaderThread::Start() {
  if (m_thread) return false;
  m_thread = std::make_unique<WorkerThread>();
  if (!m_thread->Start(&TmcReaderThread::Entry, this)) {
    // Cleared so that Start can be tried again and Stop does not wait for a thread that never ran.
    m_thread.reset();
    return false;
  }
  return true;
}

void TmcReaderThread::Stop() {
  if (!m_thread) return;
  // The event is set before the wait, because Run keeps looping until it sees the stop.
  m_receiver->Stop();
  m_thread->WaitForExit(INFINITE);
  m_thread.reset();
}

DWORD TmcReaderThread::Entry(LPVOID self) {
  static_cast<TmcReaderThread*>(self)->m_receiver->Run();
  return 0;
}

}  // namespace traffic
