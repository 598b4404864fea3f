// The sentence receiver: replays a recorded file, reads an open handle or takes the receiver driver's sentence
// queue, paced to the replay rate, and emits a fix per complete cycle like the serial receiver.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/positioning/gps_receivers.h"
#include "handheld/positioning/receiver_settings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"

using namespace receiver_settings;

// Each listed type gets its own SentenceSet and is fed the recording until one completes. When two
// complete on the same line, the type listed earlier wins. An empty result means that no type
// completed a cycle within the bytes given.
std::u16string RecordedReceiverType(std::u16string_view settings_file, const std::vector<std::u16string>& types,
                                    std::string_view recording) {
  std::vector<SentenceSet> sets(types.size());
  for (size_t i = 0; i < types.size(); ++i) sets[i].ReadSentenceDescription(settings_file, types[i]);
  // Line by line: every set sees the same sentences, so the first to complete is told by the line it completes on.
  for (size_t at = 0; at < recording.size();) {
    size_t end = recording.find('\n', at);
    // The newline belongs to the line it ends. A last line without one is fed as it stands.
    end = end == std::string_view::npos ? recording.size() : end + 1;
    for (size_t i = 0; i < sets.size(); ++i) {
      sets[i].Feed(recording.data() + at, end - at);
      if (sets[i].IsComplete()) return types[i];
    }
    at = end;
  }
  return std::u16string();
}

// The event is auto-reset and starts unsignalled, so one SetEvent releases one wait in Run.
SentenceGpsReceiver::SentenceGpsReceiver(std::u16string_view settings_file)
    : IGpsReceiver(settings_file),
      m_data(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_configured(ReadText(m_settings, kDefaultGps, u"GPS", u"NMEA")) {
  m_parser.Load(m_settings, m_configured);
}

SentenceGpsReceiver::~SentenceGpsReceiver() {
  CountedLockGuard lock(m_source_lock);
  if (m_source != INVALID_HANDLE_VALUE) CloseHandle(m_source);
  m_source = INVALID_HANDLE_VALUE;
  ReleaseDriverLocked();
  if (m_data != nullptr) CloseHandle(m_data);
}

void SentenceGpsReceiver::ReleaseDriverLocked() {
  m_reader = nullptr;
  m_driver = six::RefCntPtr<GpsTmcDriver>();
}

// Load also resets the replay rate to the type's input count, so callers set their own rate after
// this call, not before. The caller holds m_source_lock.
void SentenceGpsReceiver::UseTypeLocked(const std::u16string& type) {
  if (m_parser.TypeName() != type) m_parser.Load(m_settings, type);
}

// The receiver takes the handle over: Run closes it after a read error, and the destructor closes
// it otherwise.
void SentenceGpsReceiver::UseHandle(HANDLE handle) {
  CountedLockGuard lock(m_source_lock);
  ReleaseDriverLocked();
  UseTypeLocked(m_configured);
  m_parser.SetReplayRate(2.0f);
  m_source = handle;
  SetEvent(m_data);
}

// The opening bytes decide which receiver type parses the recording. If they can't be read or no
// type completes, the type already loaded stays.
bool SentenceGpsReceiver::OpenFile(std::u16string_view path) {
  bool opened = false;
  {
    CountedLockGuard lock(m_source_lock);
    ReleaseDriverLocked();
    if (m_source != INVALID_HANDLE_VALUE) CloseHandle(m_source);
    const std::u16string name(path);
    m_source = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    opened = m_source != INVALID_HANDLE_VALUE;
    if (opened) {
      std::string opening(kOpeningBytes, '\0');
      DWORD read = 0;
      if (ReadFile(m_source, opening.data(), kOpeningBytes, &read, nullptr)) {
        opening.resize(read);
        const std::u16string type = RecordedReceiverType(m_settings, ListedReceiverTypes(m_settings), opening);
        if (!type.empty()) UseTypeLocked(type);
      }
      // The probe moved the file pointer, so it goes back to the start and Run replays those bytes
      // too.
      SetFilePointer(m_source, 0, nullptr, FILE_BEGIN);
    }
    m_parser.SetReplayRate(2.0f);
    if (opened) SetEvent(m_data);
  }
  // The state is emitted after the block has released m_source_lock, so whoever handles it doesn't
  // run under the lock.
  if (!opened) EmitState(kStateNoReceiver);
  return opened;
}

void SentenceGpsReceiver::UseDriver() {
  CountedLockGuard lock(m_source_lock);
  if (m_source != INVALID_HANDLE_VALUE) CloseHandle(m_source);
  m_source = INVALID_HANDLE_VALUE;
  UseTypeLocked(m_configured);
  m_driver = GpsTmcDriver::Instance();
  m_reader = m_driver.Get();
  // A rate of 0 makes ReplayDelay return 0: live sentences are passed on without pacing.
  m_parser.SetReplayRate(0.0f);
  SetEvent(m_data);
}

bool SentenceGpsReceiver::Seek(uint32_t position) {
  CountedLockGuard lock(m_source_lock);
  if (m_source == INVALID_HANDLE_VALUE) return false;
  return SetFilePointer(m_source, static_cast<LONG>(position), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

// Moving by 0 from the current position changes nothing and returns the offset. Without a source
// the answer is 0, the same as at the start of a file.
uint32_t SentenceGpsReceiver::Tell() {
  CountedLockGuard lock(m_source_lock);
  if (m_source == INVALID_HANDLE_VALUE) return 0;
  return SetFilePointer(m_source, 0, nullptr, FILE_CURRENT);
}

// The delay runs from the previous emission, not from now. With 3 sentences seen at rate 2 it is
// 1500 ms, so if the last fix went out at 10000 and it is now 10400, the wait is 1100 ms.
void SentenceGpsReceiver::ProcessBytes(const char* bytes, int count, uint64_t* pacing, GpsFix* fix, bool* stop) {
  m_parser.WriteLog(bytes, static_cast<size_t>(count));
  m_parser.Feed(bytes, static_cast<size_t>(count));
  if (!m_parser.IsComplete()) return;
  const uint64_t delay = m_parser.ReplayDelay();
  const uint64_t now = NowMs();
  if (*pacing + delay > now) {
    // Waiting on m_stop rather than sleeping lets a stop request cut the pause short. The pending
    // fix is then not emitted.
    if (WaitForSingleObject(m_stop, static_cast<DWORD>(*pacing + delay - now)) == WAIT_OBJECT_0) {
      *stop = true;
      return;
    }
  }
  *pacing = NowMs();
  m_parser.ExtractGpsFields(fix);
  m_parser.ResetCycle();
  EmitRecord(*fix);
}

// Each pass picks its source anew, the driver before the handle, because other calls may switch it
// at any time. The lock is held for the read but not while waiting or in ProcessBytes.
void SentenceGpsReceiver::Run() {
  GpsFix fix;
  uint64_t pacing = NowMs();
  char buffer[32];
  bool stop = false;
  while (!stop) {
    // The driver as the source.
    m_source_lock.Enter();
    if (m_reader != nullptr) {
      const int got = m_reader->ReadSentences(buffer, sizeof buffer);
      if (got < 0) {
        // The driver is not initialised: it stops being the source.
        ReleaseDriverLocked();
        m_source_lock.Leave();
      } else {
        m_source_lock.Leave();
        if (got == 0) {
          // An empty driver queue is polled every 100 ms, and a stop ends the wait at once.
          if (WaitForSingleObject(m_stop, 100) == WAIT_OBJECT_0) break;
          continue;
        }
        ProcessBytes(buffer, got, &pacing, &fix, &stop);
        continue;
      }
    } else {
      m_source_lock.Leave();
    }
    if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0) break;
    m_source_lock.Enter();
    const bool have_source = m_source != INVALID_HANDLE_VALUE;
    m_source_lock.Leave();
    if (!have_source) {
      // m_stop comes first because the wait reports the lowest signalled index, so a stop wins
      // over a new source.
      const HANDLE handles[2] = {m_stop, m_data};
      if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) break;
      m_parser.ResetCycle();
      continue;
    }
    int got = -1;
    bool rewound = false;
    bool failed = false;
    {
      CountedLockGuard lock(m_source_lock);
      // The lock was released since the last check, so the source may have been closed in between.
      if (m_source == INVALID_HANDLE_VALUE) continue;
      DWORD read = 0;
      if (ReadFile(m_source, buffer, sizeof buffer, &read, nullptr)) got = static_cast<int>(read);
      if (got == 0) {
        // The end of a recording: it is replayed from the start, and a cycle cut by the end is dropped.
        const DWORD size = GetFileSize(m_source, nullptr);
        // The size must be above 0, or an empty file would be rewound forever. A handle without a
        // size or a movable pointer counts as failed.
        if (size != INVALID_FILE_SIZE && size > 0 &&
            SetFilePointer(m_source, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
          m_parser.ResetCycle();
          m_parser.DropBuffered();
          rewound = true;
        } else {
          failed = true;
        }
      } else if (got < 0) {
        failed = true;
      }
      if (failed) {
        // With the source gone, the next pass waits on m_data instead of repeating the failed
        // read.
        CloseHandle(m_source);
        m_source = INVALID_HANDLE_VALUE;
      }
    }
    if (failed) {
      EmitState(kStatePortError);
      continue;
    }
    if (rewound) continue;
    ProcessBytes(buffer, got, &pacing, &fix, &stop);
  }
}

SentenceGpsReceiverPtr CreateSentenceGpsReceiver(std::u16string_view settings_file) {
  // If the allocation fails, the pointer returned is null.
  return SentenceGpsReceiverPtr(new (std::nothrow) SentenceGpsReceiver(settings_file));
}
