// Console control events: SetConsoleCtrlHandler and GenerateConsoleCtrlEvent over the host's interrupt and
// termination signals. The command-line tools use them to put a half-built output away when the user presses
// Ctrl-C, before the process ends.
//
// SIGINT is CTRL_C_EVENT, SIGTERM and SIGHUP are CTRL_CLOSE_EVENT. As on Windows, handlers run on a thread of their
// own, the last added first, until one returns TRUE; when none does the process ends as the signal would have ended
// it. The first handler added blocks those signals in the calling thread and starts the thread that receives them:
// add it before the program starts any other thread, so that every thread inherits the block.
//
// Deliberately not reproduced: a null routine (ignore Ctrl-C), CTRL_BREAK_EVENT, CTRL_LOGOFF_EVENT and
// CTRL_SHUTDOWN_EVENT, and process groups: GenerateConsoleCtrlEvent reaches this process alone.
#pragma once

#include "platform/kernel/types.h"

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_CLOSE_EVENT = 2;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrl_type);

// Adds (`add` TRUE) or removes a handler; FALSE for a null routine or one that is not there to remove.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add);

// Raises CTRL_C_EVENT in this process; `process_group_id` must be 0. FALSE for any other event or group.
BOOL GenerateConsoleCtrlEvent(DWORD ctrl_event, DWORD process_group_id);
