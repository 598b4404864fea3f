// The hook between modal loops and whoever drives the program from outside (the script driver): a modal loop that
// has nothing left to do calls RunModalLoopHook, and the installed callback may answer the dialog (click one of
// its buttons, type into it) before the loop waits again. The dialog manager's modal loops and message boxes
// call it; without a callback it does nothing.
#pragma once

#include <functional>

#include "platform/user/user_types.h"

namespace platform {

// Returns true when it acted (posted or sent something), so the loop should look at its queue again.
using ModalLoopCallback = std::function<bool(HWND dialog)>;

// Installs the callback (an empty function removes it); returns the previous one so drivers can nest.
ModalLoopCallback OnModalLoop(ModalLoopCallback callback);
// Called by a modal loop on its own thread each time its queue is idle. `dialog` is the modal window.
bool RunModalLoopHook(HWND dialog);

// What a modal loop does with a message it takes before translating and dispatching it (the dialog manager's
// keyboard interface: Enter, Esc, Tab, arrows); true when the message was handled. A callback that pumps messages
// inside the loop passes them through here, so scripted keys reach the dialog as real key input does.
using ModalMessageFilter = BOOL (*)(HWND dialog, LPMSG msg);
void SetModalMessageFilter(ModalMessageFilter filter);
bool FilterModalMessage(HWND dialog, LPMSG msg);  // false without a filter

// The hook of a thread's own message loop (a program's GetMessage loop, or any other loop built on GetMessage or
// WaitMessage): each time the queue of the thread that installed the hook is idle, GetMessage and WaitMessage call
// it before they wait. It answers 0 when it acted (the loop looks at its queue again) or the longest time, in real
// milliseconds whatever the layer's clock, to wait for a message before asking again (INFINITE: until one comes).
// Other threads never call it.
using ThreadIdleCallback = std::function<DWORD()>;
// Installs the callback for the calling thread (an empty function removes it); returns the previous one.
ThreadIdleCallback OnThreadIdle(ThreadIdleCallback callback);
// INFINITE when no callback is installed for the calling thread.
DWORD RunThreadIdleHook();

}  // namespace platform
