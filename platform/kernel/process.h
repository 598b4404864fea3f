// Child processes: CreateProcessA/W and ShellExecuteExW run programs of the program folder with an argument
// vector (never through a shell); process handles are waitable and give the exit code. The desktop programs start
// each other this way, and the handheld starts its help viewer and logbook converter.
//
// Which program runs:
// - A bare name ("dorvane.exe", "peghelp.exe") is the executable of that name without ".exe" (matched without
//   regard to case) in the program folder. The host's PATH is never searched.
// - A name with a separator or a drive ("C:\Tools\Tbn.exe") is mapped through platform::HostPathA/W; again the
//   file without ".exe" is taken when the exact name does not exist.
// - Nothing else is run: a missing or non-executable file fails with ERROR_FILE_NOT_FOUND.
//
// The command line is split into arguments by the Windows rules (blanks separate; "..." groups; 2n backslashes
// before a quote give n backslashes and a quote that toggles grouping, 2n+1 give n backslashes and a literal
// quote; "" inside a group is a literal quote). Shell metacharacters have no meaning. argv[0] is the program's
// host path. With an application name, the first token of the command line is taken as the program's own name
// and dropped only when it names the same file ("peghelp.exe file:x" and "file:x" both pass the one argument
// "file:x").
//
// Deliberately not reproduced: creation flags other than CREATE_UNICODE_ENVIRONMENT (consoles, priorities and
// CREATE_SUSPENDED are accepted and ignored), security attributes, STARTUPINFO window fields (the child has no
// window to show). bInheritHandles does not pass kernel handles: children inherit only standard input, output
// and error (replaced by STARTF_USESTDHANDLES), every other descriptor is closed in the child. A child that dies
// from a signal reports 128 + the signal number as its exit code, unless TerminateProcess gave the code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/threads.h"  // STILL_ACTIVE, CREATE_SUSPENDED, GetCurrentProcessId
#include "platform/kernel/types.h"

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;  // An SW_ show command of the windowing half; children have no window, so it is not used.
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;  // An SW_ show command of the windowing half; children have no window, so it is not used.
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // Waitable like hProcess (signalled when the process ends); close it too.
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// `environment` NULL inherits this process's environment; otherwise it is a block of "name=value" strings ended by
// an empty one (UTF-16 with CREATE_UNICODE_ENVIRONMENT, else Windows-1252). `current_directory` NULL keeps ours;
// otherwise it is a Win32 path. `startup_info` may be NULL. Returns FALSE with the last error set when the program
// cannot be found or started.
BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCSTR current_directory, LPSTARTUPINFOA startup_info,
                    LPPROCESS_INFORMATION process_information);
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                    LPPROCESS_INFORMATION process_information);

// STILL_ACTIVE while the process runs, then its exit code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
// Kills the process; its exit code becomes `exit_code`. FALSE with ERROR_ACCESS_DENIED when it has already ended.
// On GetCurrentProcess() the calling process exits with `exit_code`.
BOOL TerminateProcess(HANDLE process, UINT exit_code);
// The pseudo-handle of the calling process (not in the handle table; CloseHandle of it is refused harmlessly).
HANDLE GetCurrentProcess();
DWORD GetProcessId(HANDLE process);

// What a process used. For GetCurrentProcess() the running totals of the calling process (creation and exit time
// 0). For a child the figures are the host's accounting of it once it has ended: CPU times and the peak are 0 and
// the exit time 0 while it runs. FALSE with ERROR_INVALID_HANDLE for a handle that is no process.
BOOL GetProcessTimes(HANDLE process, LPFILETIME creation_time, LPFILETIME exit_time, LPFILETIME kernel_time,
                     LPFILETIME user_time);
struct PROCESS_MEMORY_COUNTERS {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;  // the peak resident size in bytes
  SIZE_T WorkingSetSize;      // not kept: 0
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};
using PPROCESS_MEMORY_COUNTERS = PROCESS_MEMORY_COUNTERS*;
BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size);
// Only on GetCurrentProcess(): the processors (bit n = processor n) this process and the children it starts
// afterwards may run on. FALSE with ERROR_INVALID_PARAMETER for another process, an empty mask or processors the
// host does not have.
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

// ShellExecuteEx's error values in hInstApp (success gives a value above 32).
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;

// Only the verb "open" (or none) on a program: lpFile is found as CreateProcess finds a program, and lpParameters
// is passed as ONE argument, as it stands (no splitting, no shell). Documents with associations are not opened:
// a file that is not a program fails with ERROR_NO_ASSOCIATION. With SEE_MASK_NOCLOSEPROCESS hProcess receives the
// process handle (the caller closes it). Any other verb fails with ERROR_NO_ASSOCIATION. lpDirectory, when given,
// is the child's current directory (a Win32 path). cbSize must be sizeof(SHELLEXECUTEINFOW) on this host (60 bytes on
// a 32-bit device, more here); another size fails with ERROR_INVALID_PARAMETER.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

namespace platform {

// Splits a command line into arguments by the Windows rules above (exposed for the tests and for programs that
// receive a single command line).
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace platform
