// Critical sections, events and mutexes over the handle table's one wait mechanism; named mutexes announce
// themselves to other processes of the user through flock'ed files in the per-user runtime folder.

#include "platform/kernel/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/threads.h"

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->OwningThread = 0;
  section->RecursionCount = 0;
  section->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count) {
  InitializeCriticalSection(section);
  section->SpinCount = spin_count;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  const DWORD self = GetCurrentThreadId();
  if (section->OwningThread.load() == self) {
    ++section->RecursionCount;
    return;
  }
  section->Lock.lock();
  section->OwningThread = self;
  section->RecursionCount = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  const DWORD self = GetCurrentThreadId();
  if (section->OwningThread.load() == self) {
    ++section->RecursionCount;
    return TRUE;
  }
  if (!section->Lock.try_lock()) return FALSE;
  section->OwningThread = self;
  section->RecursionCount = 1;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (section->OwningThread.load() != GetCurrentThreadId()) return;
  if (--section->RecursionCount > 0) return;
  section->OwningThread = 0;
  section->Lock.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  section->OwningThread = 0;
  section->RecursionCount = 0;
}

namespace platform {

namespace {

class EventObject : public KernelObject {
 public:
  EventObject(bool manual_reset, bool signalled) : m_manual_reset(manual_reset), m_signalled(signalled) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled() const override { return m_signalled; }
  void Acquire() override {
    if (!m_manual_reset) m_signalled = false;
  }

  // Callers hold WaitMutex().
  void SetSignalled(bool on) { m_signalled = on; }
  bool ManualReset() const { return m_manual_reset; }

 private:
  const bool m_manual_reset;
  bool m_signalled;
};

class MutexObject;

// The mutexes the calling thread owns; when the thread ends they are abandoned.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexObject>> mutexes;
  ~OwnedMutexes() { AbandonMutexesOfThisThread(); }
};
thread_local OwnedMutexes t_owned;

// Ownership state is guarded by WaitMutex(), like every signal state.
class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject> {
 public:
  MutexObject(std::u16string name, int lock_fd) : m_name(std::move(name)), m_lock_fd(lock_fd) {}
  ~MutexObject() override;

  bool IsWaitable() const override { return true; }
  bool IsSignalled() const override { return m_owner == 0 || m_owner == GetCurrentThreadId(); }
  bool IsAbandoned() const override { return m_abandoned; }
  void Acquire() override {
    m_abandoned = false;
    if (m_owner == 0) {
      m_owner = GetCurrentThreadId();
      m_count = 1;
      t_owned.mutexes.push_back(weak_from_this());
      return;
    }
    ++m_count;
  }

  bool Release() {
    if (m_owner != GetCurrentThreadId()) return false;
    if (--m_count > 0) return true;
    m_owner = 0;
    auto& owned = t_owned.mutexes;
    // Compared by owner, not by lock(): a temporary shared_ptr could run a destructor under the wait lock.
    const std::weak_ptr<MutexObject> self = weak_from_this();
    std::erase_if(owned, [&self](const std::weak_ptr<MutexObject>& weak) {
      return weak.expired() || (!weak.owner_before(self) && !self.owner_before(weak));
    });
    return true;
  }
  // True when the calling thread owned it.
  bool Abandon() {
    if (m_owner != GetCurrentThreadId()) return false;
    m_owner = 0;
    m_count = 0;
    m_abandoned = true;
    return true;
  }
  bool OwnedBy(DWORD thread) const { return m_owner == thread; }

 private:
  const std::u16string m_name;
  const int m_lock_fd;  // Holds the shared flock that tells other processes the name exists; -1 when unnamed.
  DWORD m_owner = 0;
  DWORD m_count = 0;
  bool m_abandoned = false;
};

// Named mutexes of this process. Entries are removed by the mutex's destructor, and only if they still point
// to it: a new mutex of the same name may have been registered after the old one's last handle closed.
struct NamedMutexes {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::pair<std::weak_ptr<MutexObject>, MutexObject*>> by_name;
};

NamedMutexes& Named() {
  static NamedMutexes* named = new NamedMutexes;  // Never destroyed: mutexes may die in static destructors.
  return *named;
}

MutexObject::~MutexObject() {
  if (m_name.empty()) return;
  {
    auto& named = Named();
    std::lock_guard lock(named.mutex);
    auto it = named.by_name.find(m_name);
    if (it != named.by_name.end() && it->second.second == this) named.by_name.erase(it);
  }
  if (m_lock_fd >= 0) close(m_lock_fd);
}

std::shared_ptr<EventObject> EventOf(HANDLE handle) {
  auto event = HandleObjectAs<EventObject>(handle);
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

// The per-user folder for named objects. A default folder under /tmp must be ours and private, or anybody
// could pre-create it and see or block our names.
std::string RuntimeFolder() {
  if (auto configured = Setting("runtime_dir"); configured && !configured->empty()) {
    if (mkdir(configured->c_str(), 0700) != 0 && errno != EEXIST) return {};
    return *configured;
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') return xdg;
  const std::string folder = "/tmp/travonix-" + std::to_string(getuid());
  return EnsurePrivateFolder(folder) ? folder : std::string();
}

uint64_t Fnv1a(std::string_view bytes, uint64_t basis) {
  uint64_t hash = basis;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Hex64(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// Keeps letters, digits, '-' and '_'; every other byte of the UTF-8 name becomes %XX, so no name can hold a
// separator or be "." or "..". Long names keep a readable prefix plus two hashes of the whole name.
std::string EscapedName(const std::u16string& name) {
  const std::string utf8 = Utf16ToUtf8(name);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kDigits[c >> 4];
      escaped += kDigits[c & 0xF];
    }
  }
  // 120 characters plus the hashes keep the file name well under the host's 255-byte limit.
  constexpr size_t kMaxEscaped = 120;
  if (escaped.size() > kMaxEscaped) {
    escaped.resize(kMaxEscaped);
    escaped += '~' + Hex64(Fnv1a(utf8, 0xcbf29ce484222325ull)) + Hex64(Fnv1a(utf8, 0x84222325cbf29ce4ull));
  }
  return escaped;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int FlockRetrying(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Takes a shared lock on the name's file and tells whether another process held one already. Every holder keeps
// a shared lock; "exists" means an exclusive probe fails. Probing and downgrading happen under one gate lock for
// all names, so two processes starting together cannot both see the name as new.
bool AnnounceName(const std::string& folder, const std::string& path, int* fd_out, bool* existed) {
  const int gate = OpenLockFile(folder + "/travonix-mutex.gate");
  if (gate < 0) return false;
  const int fd = OpenLockFile(path);
  bool ok = fd >= 0 && FlockRetrying(gate, LOCK_EX) == 0;
  if (ok) {
    *existed = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    ok = FlockRetrying(fd, LOCK_SH) == 0;
  }
  const int saved_errno = errno;
  close(gate);  // Releases the gate lock.
  if (!ok) {
    if (fd >= 0) close(fd);
    errno = saved_errno;
    return false;
  }
  *fd_out = fd;
  return true;
}

HANDLE CreateMutexCommon(BOOL initial_owner, const std::u16string* name) {
  std::shared_ptr<MutexObject> mutex;
  bool existed = false;
  if (name == nullptr || name->empty()) {
    mutex = std::make_shared<MutexObject>(std::u16string(), -1);
  } else {
    auto& named = Named();
    std::lock_guard lock(named.mutex);
    auto it = named.by_name.find(*name);
    if (it != named.by_name.end()) mutex = it->second.first.lock();
    if (mutex) {
      existed = true;
    } else {
      const std::string folder = RuntimeFolder();
      int fd = -1;
      if (folder.empty() || !AnnounceName(folder, folder + "/travonix-mutex-" + EscapedName(*name) + ".lock",
                                          &fd, &existed)) {
        SetLastErrorFromErrno();
        return nullptr;
      }
      mutex = std::make_shared<MutexObject>(*name, fd);
      named.by_name[*name] = {mutex, mutex.get()};
    }
  }
  // An existing mutex is opened as it is: the caller does not become its owner.
  if (initial_owner && !existed) {
    std::lock_guard lock(WaitMutex());
    mutex->Acquire();
  }
  HANDLE handle = NewHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexCommon(const std::u16string& name) {
  auto& named = Named();
  std::shared_ptr<MutexObject> mutex;
  {
    std::lock_guard lock(named.mutex);
    auto it = named.by_name.find(name);
    if (it != named.by_name.end()) mutex = it->second.first.lock();
  }
  if (!mutex) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return NewHandle(mutex);
}

}  // namespace

void AbandonMutexesOfThisThread() {
  // Locked before taking the wait lock: the last reference may go with this list, and a mutex's destructor takes
  // the lock of the name table.
  std::vector<std::shared_ptr<MutexObject>> owned;
  for (auto& weak : t_owned.mutexes) {
    if (auto mutex = weak.lock()) owned.push_back(std::move(mutex));
  }
  t_owned.mutexes.clear();
  bool abandoned = false;
  {
    std::lock_guard lock(WaitMutex());
    for (auto& mutex : owned) abandoned = mutex->Abandon() || abandoned;
  }
  if (abandoned) NotifyWaiters();
}

bool EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

std::string NamedMutexLockPath(const std::u16string& name) {
  const std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty()) return {};
  return folder + "/travonix-mutex-" + EscapedName(name) + ".lock";
}

}  // namespace platform

using platform::EventObject;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR) {
  HANDLE handle = platform::NewHandle(std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR) {
  return CreateEventA(attributes, manual_reset, initial_state, nullptr);
}

BOOL SetEvent(HANDLE event) {
  auto object = platform::EventOf(event);
  if (!object) return FALSE;
  {
    std::lock_guard lock(platform::WaitMutex());
    object->SetSignalled(true);
  }
  platform::NotifyWaiters();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = platform::EventOf(event);
  if (!object) return FALSE;
  std::lock_guard lock(platform::WaitMutex());
  object->SetSignalled(false);
  return TRUE;
}

BOOL PulseEvent(HANDLE event) {
  auto object = platform::EventOf(event);
  if (!object) return FALSE;
  // An auto-reset pulse with nobody blocked is lost; with a blocked thread it stays set until one waiter takes it.
  if (!object->ManualReset()) {
    if (platform::BlockedWaiterCount() == 0) return TRUE;
    return SetEvent(event);
  }
  {
    std::lock_guard lock(platform::WaitMutex());
    object->SetSignalled(true);
  }
  platform::NotifyWaiters();
  std::lock_guard lock(platform::WaitMutex());
  object->SetSignalled(false);
  return TRUE;
}

BOOL EventModify(HANDLE event, DWORD function) {
  switch (function) {
    case EVENT_PULSE:
      return PulseEvent(event);
    case EVENT_RESET:
      return ResetEvent(event);
    case EVENT_SET:
      return SetEvent(event);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  if (name == nullptr) return platform::CreateMutexCommon(initial_owner, nullptr);
  const std::u16string wide = platform::Cp1252ToUtf16(name);
  return platform::CreateMutexCommon(initial_owner, &wide);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  if (name == nullptr) return platform::CreateMutexCommon(initial_owner, nullptr);
  const std::u16string wide(name);
  return platform::CreateMutexCommon(initial_owner, &wide);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::OpenMutexCommon(platform::Cp1252ToUtf16(name));
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::OpenMutexCommon(name);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = platform::HandleObjectAs<platform::MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(platform::WaitMutex());
    if (!object->Release()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
  }
  platform::NotifyWaiters();
  return TRUE;
}
