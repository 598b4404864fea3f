// Per-thread message queues: posting from any thread, sending in-thread and across threads, the message loop
// functions, WM_QUIT, timers on the layer's clock. The programs' loops, modal loops and worker threads rely on it.
//
// Order in which GetMessage / PeekMessage pick a message: pending cross-thread sends are served first (they are
// never returned), then posted and input messages in arrival order, then WM_QUIT of PostQuitMessage, then
// WM_PAINT for a window with an update region, then WM_TIMER of the earliest due timer. WM_PAINT and WM_TIMER are
// made only when nothing else matches, as on Win32.
//
// Mouse input is routed when the program takes it: to the capture window (client coordinates), else to the window
// under the point, which is asked with WM_NCHITTEST what lies there: over the client area the program gets
// WM_MOUSEMOVE / WM_LBUTTONDOWN ... in client coordinates, over the frame, the menu bar or a scroll bar
// WM_NCMOUSEMOVE / WM_NCLBUTTONDOWN ... with the hit-test code in wParam and screen coordinates. Taking a mouse
// message (not while the mouse is captured) first sends WM_SETCURSOR (the hit-test code, the client-area message)
// to its window, whose default procedure sets the cursor.
//
// Cross-thread SendMessage blocks the sender until the owner thread serves the message. The owner serves it while
// it waits in or calls GetMessage, PeekMessage, WaitMessage, MsgWaitForMultipleObjects or SendMessage (its own
// cross-thread sends). It is not served while the owner blocks in WaitForSingleObject / WaitForMultipleObjects or
// a critical section: a program that sends to a thread blocked that way deadlocks exactly as on Win32.
//
// Timers run on platform::CurrentClock(): with a fake clock, a timer becomes due when the clock is advanced past
// it. A due timer produces one WM_TIMER and is re-armed one interval after the moment it is taken (missed periods
// do not pile up).
#pragma once

#include "platform/user/user_types.h"

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL WaitMessage();
// Waits for one of the handles or, unless wake_mask is 0, for a message in the queue (result WAIT_OBJECT_0 +
// count). Cross-thread sends arriving meanwhile are served. wait_all is not supported (returns WAIT_FAILED).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask);
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_ALLINPUT = 0x04FF;

LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// WM_KEYDOWN of a key that types a character posts WM_CHAR (letters by the Shift state, digits, space, Return 13,
// Backspace 8, Tab 9, Escape 27, the keypad digits and operators). Returns TRUE when it posted.
BOOL TranslateMessage(const MSG* msg);

// Posting copies nothing but the values, except WM_SETTEXT: its text is copied at post time and freed after
// dispatch, because callers post pointers to buffers they overwrite. NULL hwnd posts to the calling thread.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM w_param, LPARAM l_param);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM w_param, LPARAM l_param);
void PostQuitMessage(int exit_code);

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
// Like SendMessage, but a cross-thread send gives up after `timeout` ms (FALSE, ERROR_TIMEOUT); the owner still
// runs the message later and its result is dropped.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, UINT flags, UINT timeout,
                            PDWORD_PTR result);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, UINT flags, UINT timeout,
                            PDWORD_PTR result);
// Posts to a window of another thread and returns at once; in-thread it is SendMessage.
BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
BOOL InSendMessage();  // TRUE while the thread runs a message sent by another thread.
DWORD InSendMessageEx(LPVOID reserved);
BOOL ReplyMessage(LRESULT result);  // Releases the sending thread early with `result`.
DWORD GetQueueStatus(UINT flags);
DWORD GetMessageTime();
DWORD GetMessagePos();

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace platform {

// True when the calling thread has nothing to do right now: no posted or input message, no pending send, no
// window needing paint and no due timer (the script driver's "run until idle").
bool ThreadQueueIsIdle();
// Milliseconds until the calling thread's next timer is due, or INFINITE when it has none.
DWORD NextTimerDueIn();

}  // namespace platform
