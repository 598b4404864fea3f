// Threads, thread-local storage and Sleep: the workers of the engine, the export pipeline and the GPS reader
// are started and joined through these.
//
// Not reproduced on purpose:
// - Priorities are recorded and read back but not applied to the host thread (a normal user cannot raise them,
//   and nothing depends on scheduling order).
// - Closing a thread handle detaches the thread; there is no TerminateThread and no SuspendThread.
// - A requested stack size larger than the host's default is honoured; smaller ones (and 0) get the default.
#pragma once

#include "platform/kernel/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
// Slots available to TlsAlloc; the system's libraries need one or two each.
constexpr DWORD TLS_MINIMUM_AVAILABLE = 64;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts `start(parameter)` on a new thread. The handle is waitable and becomes signalled when the thread ends;
// `thread_id` (optional) receives a non-zero id, the same GetCurrentThreadId returns on that thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id);
// Starts a thread created with CREATE_SUSPENDED. Returns the previous suspend count, 0xFFFFFFFF on failure.
DWORD ResumeThread(HANDLE thread);
// Ends the calling thread with `exit_code`; destructors of the thread's stack frames run. The unwinding passes
// through catch (...) blocks, which must rethrow it (swallowing it ends the process).
[[noreturn]] void ExitThread(DWORD exit_code);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

DWORD GetCurrentThreadId();
// The pseudo handle standing for the calling thread; it needs no closing and is not waitable.
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();

BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

DWORD TlsAlloc();
// Sets the last error to ERROR_SUCCESS on success, so a stored null can be told from a failure.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
// A freed slot reads as null in every thread when it is handed out again.
BOOL TlsFree(DWORD index);

// Waits `milliseconds` on the layer's clock: with a fake clock the sleeper waits for clock time (in auto-advance
// mode the clock jumps and Sleep returns at once). Sleep(0) yields.
void Sleep(DWORD milliseconds);
