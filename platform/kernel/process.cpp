// CreateProcess and ShellExecuteEx over posix_spawn with an argument vector, and waitable process handles.

#include "platform/kernel/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/module.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/stream_object.h"
#include "platform/kernel/systime.h"

extern char** environ;

namespace platform {

namespace {

// What ShellExecuteEx puts in hInstApp on success: any value above 32.
constexpr uintptr_t kShellExecuteSuccess = 33;
// Exit code base of a child killed by a signal that TerminateProcess did not send, as shells report it.
constexpr DWORD kSignalExitBase = 128;

HANDLE const kCurrentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// A child process: its exit is observed by a reaper thread. `exited` and `exit_code` are guarded by WaitMutex();
// `terminate_code` and `reaped` by `mutex`, which also keeps TerminateProcess from signalling a pid that has
// been reaped (and might be reused).
struct ChildState {
  pid_t pid = 0;
  bool exited = false;
  DWORD exit_code = STILL_ACTIVE;
  std::mutex mutex;
  std::optional<DWORD> terminate_code;
  bool reaped = false;
  // Set at the start and, with the host's accounting of the reaped child, at its end (guarded by `mutex`).
  FILETIME created{};
  FILETIME ended{};
  struct rusage usage {};
};

class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(std::shared_ptr<ChildState> state) : m_state(std::move(state)) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled() const override { return m_state->exited; }
  const std::shared_ptr<ChildState>& State() const { return m_state; }

 private:
  std::shared_ptr<ChildState> m_state;
};

// The thread handle of PROCESS_INFORMATION: the host gives no handle on a child's main thread, so this one
// signals when the whole process ends, which is all a caller can observe of it.
class ProcessThreadObject : public ProcessObject {
 public:
  using ProcessObject::ProcessObject;
};

void Reap(const std::shared_ptr<ChildState>& state) {
  siginfo_t info{};
  int result;
  // WNOWAIT leaves a zombie, so the pid cannot be reused until the state says it was reaped.
  do {
    result = ::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT);
  } while (result != 0 && errno == EINTR);
  DWORD code = 0;
  {
    std::lock_guard lock(state->mutex);
    if (state->terminate_code) {
      code = *state->terminate_code;
    } else if (result == 0 && info.si_code == CLD_EXITED) {
      code = static_cast<DWORD>(info.si_status);
    } else if (result == 0) {
      code = kSignalExitBase + static_cast<DWORD>(info.si_status);
    }
    ::wait4(state->pid, nullptr, 0, &state->usage);
    GetSystemTimeAsFileTime(&state->ended);
    state->reaped = true;
  }
  {
    std::lock_guard lock(WaitMutex());
    state->exit_code = code;
    state->exited = true;
  }
  NotifyWaiters();
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Fold(std::string_view utf8) { return Utf16ToUtf8(Utf16UpperString(Utf8ToUtf16(utf8))); }

std::string WithoutExe(const std::string& name) {
  const std::string folded = Fold(name);
  if (folded.size() > 4 && folded.compare(folded.size() - 4, 4, ".EXE") == 0) return name.substr(0, name.size() - 4);
  return {};
}

std::string MapPath(const std::string& utf8_path, bool wide) {
  return wide ? HostPathW(Utf8ToUtf16(utf8_path)) : HostPathA(Utf8ToCp1252(utf8_path));
}

// The host paths a program name may stand for, the one without ".exe" first (host programs have no extension).
std::vector<std::string> ProgramCandidates(const std::string& name, bool wide) {
  std::vector<std::string> candidates;
  const std::string stem = WithoutExe(name);
  if (name.find_first_of("\\/:") != std::string::npos) {
    if (!stem.empty()) candidates.push_back(MapPath(stem, wide));
    candidates.push_back(MapPath(name, wide));
  } else {
    if (!stem.empty()) candidates.push_back(ProgramFolderFile(stem));
    candidates.push_back(ProgramFolderFile(name));
  }
  return candidates;
}

// The executable a Win32 program name runs, or "" with the last error set.
std::string ResolveProgram(const std::string& name, bool wide) {
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  bool exists = false;
  for (const std::string& candidate : ProgramCandidates(name, wide)) {
    if (IsExecutableFile(candidate)) return candidate;
    exists = exists || IsExistingFile(candidate);
  }
  SetLastError(exists ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
  return {};
}

struct SpawnRequest {
  std::string program;  // Host path.
  std::vector<std::string> arguments;  // Without argv[0].
  std::optional<std::string> directory;  // Host path.
  std::optional<std::vector<std::string>> environment;
  int std_fds[3] = {-1, -1, -1};  // -1: inherit ours.
};

// "name=value" strings of an environment block, ended by an empty string.
template <class Char>
std::vector<std::string> EnvironmentBlock(const Char* block) {
  std::vector<std::string> entries;
  while (*block != 0) {
    const std::basic_string<Char> entry(block);
    if constexpr (sizeof(Char) == 1) {
      entries.push_back(Cp1252ToUtf8(entry));
    } else {
      entries.push_back(Utf16ToUtf8(entry));
    }
    block += entry.size() + 1;
  }
  return entries;
}

// Starts the child and its reaper. Returns null with the last error set on failure.
std::shared_ptr<ChildState> Spawn(const SpawnRequest& request) {
  if (request.directory) {
    struct stat info {};
    if (::stat(request.directory->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return nullptr;
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (request.environment) {
    for (const std::string& entry : *request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.directory) posix_spawn_file_actions_addchdir_np(&actions, request.directory->c_str());
  for (int target = 0; target < 3; ++target) {
    if (request.std_fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, request.std_fds[target], target);
  }
  // Only the standard descriptors reach the child: a file or lock of ours must not live on in it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  sigfillset(&all_signals);
  sigdelset(&all_signals, SIGKILL);
  sigdelset(&all_signals, SIGSTOP);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(),
                                  request.environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    SetLastError(ErrorFromErrno(error));
    return nullptr;
  }
  auto state = std::make_shared<ChildState>();
  state->pid = pid;
  GetSystemTimeAsFileTime(&state->created);
  std::thread([state] { Reap(state); }).detach();
  return state;
}

// The descriptor a STARTUPINFO standard handle stands for: NULL or INVALID_HANDLE_VALUE give no stream (the
// null device), a stream handle its descriptor. -2 for a handle that is no stream.
int StdDescriptor(HANDLE handle, int null_device) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return null_device;
  auto stream = HandleObjectAs<StreamObject>(handle);
  if (!stream || stream->Descriptor() < 0) return -2;
  return stream->Descriptor();
}

bool FillStdHandles(DWORD flags, HANDLE input, HANDLE output, HANDLE error, SpawnRequest* request,
                    int* null_device) {
  if ((flags & STARTF_USESTDHANDLES) == 0) return true;
  const HANDLE handles[3] = {input, output, error};
  for (int i = 0; i < 3; ++i) {
    if ((handles[i] == nullptr || handles[i] == INVALID_HANDLE_VALUE) && *null_device < 0) {
      *null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    request->std_fds[i] = StdDescriptor(handles[i], *null_device);
    if (request->std_fds[i] == -2) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  return true;
}

void FillInformation(const std::shared_ptr<ChildState>& state, PROCESS_INFORMATION* information) {
  information->hProcess = NewHandle(std::make_shared<ProcessObject>(state));
  information->hThread = NewHandle(std::make_shared<ProcessThreadObject>(state));
  information->dwProcessId = static_cast<DWORD>(state->pid);
  // The main thread of a Linux process has the process's id.
  information->dwThreadId = static_cast<DWORD>(state->pid);
}

// The shared part of CreateProcessA/W, texts in UTF-8.
BOOL CreateProcessUtf8(const std::optional<std::string>& application, const std::optional<std::string>& command_line,
                       bool wide, SpawnRequest request, int null_device, PROCESS_INFORMATION* information) {
  auto close_null = [&] {
    if (null_device >= 0) ::close(null_device);
  };
  if (information == nullptr || (!application && !command_line)) {
    close_null();
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> tokens = command_line ? SplitCommandLine(*command_line) : std::vector<std::string>{};
  std::string program_name;
  if (application) {
    program_name = *application;
  } else if (!tokens.empty()) {
    program_name = tokens.front();
    tokens.erase(tokens.begin());
  }
  request.program = ResolveProgram(program_name, wide);
  if (request.program.empty()) {
    close_null();
    return FALSE;
  }
  // A command line that repeats the application's name carries it as its first token; one that does not (the
  // help viewer's "file:..." line) is all arguments.
  if (application && !tokens.empty()) {
    const DWORD saved = GetLastError();
    if (ResolveProgram(tokens.front(), wide) == request.program) tokens.erase(tokens.begin());
    SetLastError(saved);
  }
  request.arguments = std::move(tokens);
  auto state = Spawn(request);
  close_null();
  if (!state) return FALSE;
  FillInformation(state, information);
  return TRUE;
}

std::string TextUtf8(const char* text) { return Cp1252ToUtf8(text); }
std::string TextUtf8(const WCHAR* text) { return Utf16ToUtf8(text); }
std::string HostPathOf(const char* path) { return HostPathA(path); }
std::string HostPathOf(const WCHAR* path) { return HostPathW(path); }

// CreateProcessA and CreateProcessW: 8-bit texts are Windows-1252, wide ones UTF-16.
template <class Char, class StartupInfo>
BOOL CreateProcessText(const Char* application_name, const Char* command_line, DWORD creation_flags,
                       LPVOID environment, const Char* current_directory, StartupInfo* startup_info,
                       PROCESS_INFORMATION* information) {
  SpawnRequest request;
  int null_device = -1;
  if (startup_info != nullptr &&
      !FillStdHandles(startup_info->dwFlags, startup_info->hStdInput, startup_info->hStdOutput,
                      startup_info->hStdError, &request, &null_device)) {
    if (null_device >= 0) ::close(null_device);
    return FALSE;
  }
  if (environment != nullptr) {
    request.environment = (creation_flags & CREATE_UNICODE_ENVIRONMENT)
                              ? EnvironmentBlock(static_cast<const WCHAR*>(environment))
                              : EnvironmentBlock(static_cast<const char*>(environment));
  }
  if (current_directory != nullptr) request.directory = HostPathOf(current_directory);
  std::optional<std::string> application;
  if (application_name != nullptr) application = TextUtf8(application_name);
  std::optional<std::string> line;
  if (command_line != nullptr) line = TextUtf8(command_line);
  return CreateProcessUtf8(application, line, sizeof(Char) == sizeof(WCHAR), std::move(request), null_device,
                           information);
}

std::shared_ptr<ChildState> ChildOf(HANDLE process) {
  auto object = HandleObjectAs<ProcessObject>(process);
  return object ? object->State() : nullptr;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_token = false;
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (in_token) arguments.push_back(std::move(current));
      current.clear();
      in_token = false;
      ++i;
      continue;
    }
    in_token = true;
    if (c == '\\') {
      size_t count = 0;
      while (i < line.size() && line[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (in_token) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace platform

BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD creation_flags, LPVOID environment, LPCSTR current_directory,
                    LPSTARTUPINFOA startup_info, LPPROCESS_INFORMATION process_information) {
  return platform::CreateProcessText(application_name, command_line, creation_flags, environment, current_directory,
                                     startup_info, process_information);
}

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                    LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_information) {
  return platform::CreateProcessText(application_name, command_line, creation_flags, environment, current_directory,
                                     startup_info, process_information);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  if (exit_code == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == platform::kCurrentProcessPseudoHandle) {
    *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  auto state = platform::ChildOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(platform::WaitMutex());
  *exit_code = state->exited ? state->exit_code : STILL_ACTIVE;
  return TRUE;
}

namespace {

FILETIME FileTimeOf(const struct timeval& span) {
  // FILETIME counts 100-nanosecond units.
  const uint64_t units = static_cast<uint64_t>(span.tv_sec) * 10000000u + static_cast<uint64_t>(span.tv_usec) * 10u;
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

// The accounting of the calling process, or of a child once it has been reaped; false with the last error set.
bool ProcessUsage(HANDLE process, struct rusage& usage, FILETIME* created, FILETIME* ended) {
  if (process == platform::kCurrentProcessPseudoHandle) {
    if (::getrusage(RUSAGE_SELF, &usage) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (created != nullptr) *created = FILETIME{};
    if (ended != nullptr) *ended = FILETIME{};
    return true;
  }
  auto state = platform::ChildOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard lock(state->mutex);
  usage = state->reaped ? state->usage : rusage{};
  if (created != nullptr) *created = state->created;
  if (ended != nullptr) *ended = state->reaped ? state->ended : FILETIME{};
  return true;
}

}  // namespace

BOOL GetProcessTimes(HANDLE process, LPFILETIME creation_time, LPFILETIME exit_time, LPFILETIME kernel_time,
                     LPFILETIME user_time) {
  if (creation_time == nullptr || exit_time == nullptr || kernel_time == nullptr || user_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct rusage usage {};
  if (!ProcessUsage(process, usage, creation_time, exit_time)) return FALSE;
  *kernel_time = FileTimeOf(usage.ru_stime);
  *user_time = FileTimeOf(usage.ru_utime);
  return TRUE;
}

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size) {
  if (counters == nullptr || size < sizeof(PROCESS_MEMORY_COUNTERS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct rusage usage {};
  if (!ProcessUsage(process, usage, nullptr, nullptr)) return FALSE;
  *counters = PROCESS_MEMORY_COUNTERS{};
  counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
  // The host keeps the peak resident size in KB.
  counters->PeakWorkingSetSize = static_cast<SIZE_T>(usage.ru_maxrss) * 1024u;
  return TRUE;
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  if (process != platform::kCurrentProcessPseudoHandle || mask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8 && cpu < CPU_SETSIZE; ++cpu) {
    if ((mask >> cpu) & 1u) CPU_SET(cpu, &set);
  }
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  if (process == platform::kCurrentProcessPseudoHandle) {
    std::fflush(nullptr);
    ::_exit(static_cast<int>(exit_code));
  }
  auto state = platform::ChildOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(state->mutex);
  siginfo_t info{};
  // A child that already ended keeps its own exit code, as on Windows.
  if (state->reaped ||
      (::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  state->terminate_code = exit_code;
  if (::kill(state->pid, SIGKILL) != 0) {
    state->terminate_code.reset();
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

HANDLE GetCurrentProcess() { return platform::kCurrentProcessPseudoHandle; }

DWORD GetProcessId(HANDLE process) {
  if (process == platform::kCurrentProcessPseudoHandle) return GetCurrentProcessId();
  auto state = platform::ChildOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(state->pid);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  using namespace platform;
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  const auto fail = [info](DWORD error, INT_PTR code) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(code);
    SetLastError(error);
    return FALSE;
  };
  // The record's size on this host (a device's 60 bytes would be a record laid out for another machine).
  if (info->cbSize != sizeof(SHELLEXECUTEINFOW)) return fail(ERROR_INVALID_PARAMETER, SE_ERR_OOM);
  if (info->lpVerb != nullptr && info->lpVerb[0] != 0 && Fold(Utf16ToUtf8(info->lpVerb)) != "OPEN") {
    return fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
  }
  if (info->lpFile == nullptr || info->lpFile[0] == 0) return fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
  SpawnRequest request;
  request.program = ResolveProgram(Utf16ToUtf8(info->lpFile), true);
  if (request.program.empty()) {
    // A document is not opened with an associated program: only programs run.
    if (GetLastError() == ERROR_ACCESS_DENIED) return fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
    return fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
  }
  if (info->lpParameters != nullptr && info->lpParameters[0] != 0) {
    request.arguments.push_back(Utf16ToUtf8(info->lpParameters));
  }
  if (info->lpDirectory != nullptr && info->lpDirectory[0] != 0) request.directory = HostPathW(info->lpDirectory);
  auto state = Spawn(request);
  if (!state) {
    const DWORD error = GetLastError();
    return fail(error, error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(kShellExecuteSuccess);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = NewHandle(std::make_shared<ProcessObject>(state));
  return TRUE;
}
