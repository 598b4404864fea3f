// Per-thread message queues: posted messages, cross-thread sends, WM_QUIT, timers and the derived WM_PAINT, the
// message loop functions and the window-procedure call with A/W text conversion.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threads.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"
#include "platform/user/paint.h"
#include "platform/user/text_messages.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"
#include "platform/user/window_state.h"

namespace platform {

struct QueuedMessage {
  MSG msg{};
  bool unicode = false;
  std::shared_ptr<void> owned_text;  // The copy a posted WM_SETTEXT points to.
  bool routed_when_taken = false;    // host mouse input: target and client point decided when looked at
  POINT screen{};
  UINT mouse_message = 0;            // the client-area message and key flags of routed mouse input, which
  WPARAM mouse_w_param = 0;          // becomes a WM_NC* message with a hit-test code over the frame
  uint64_t sequence = 0;             // identifies routed input again after the queue was unlocked
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM w_param = 0;
  LPARAM l_param = 0;
  bool unicode = false;
  LRESULT result = 0;
  bool done = false;  // guarded by WaitMutex()
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  uint64_t due;
  TIMERPROC proc;
};

struct MessageQueue {
  DWORD thread_id = 0;
  std::mutex mutex;  // guards the members below but `signal`
  std::deque<QueuedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  bool dead = false;
  UINT_PTR next_thread_timer = 0x7FFF0000;
  DWORD last_time = 0;
  POINT last_pos{};
  bool signal = false;  // guarded by WaitMutex(): something arrived since the owner last looked
};

namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<DWORD, std::weak_ptr<MessageQueue>>& Registry() {
  static std::unordered_map<DWORD, std::weak_ptr<MessageQueue>> registry;
  return registry;
}

void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  {
    std::lock_guard guard(WaitMutex());
    if (sent->done) return;
    sent->result = result;
    sent->done = true;
  }
  NotifyWaiters();
}

// The queue dies with its thread: pending sends are released with 0 so no sender waits forever.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard guard(queue->mutex);
      queue->dead = true;
      pending.swap(queue->sent);
    }
    for (auto& sent : pending) Complete(sent, 0);
    std::lock_guard guard(RegistryMutex());
    Registry().erase(queue->thread_id);
  }
};

thread_local QueueHolder t_queue;

// The cross-thread message this thread is serving now (innermost), for InSendMessage and ReplyMessage.
thread_local std::shared_ptr<SentMessage> t_serving;

// A posted message's copy of its text stays alive until the next message is taken.
struct OwnedText {
  std::shared_ptr<void> holder;
  bool unicode = false;
  LPARAM l_param = 0;  // the copy, which the taken message points to
};
thread_local OwnedText t_owned_text;

uint64_t NowMs() { return CurrentClock().MonotonicMs(); }

std::shared_ptr<MessageQueue> QueueOfWindow(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  return w ? w->queue : nullptr;
}


bool MatchesFilter(HWND msg_hwnd, UINT message, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (msg_hwnd) return false;
  } else if (filter && msg_hwnd != filter && !IsChild(filter, msg_hwnd)) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return message >= min && message <= max;
}

void ServeSends(const std::shared_ptr<MessageQueue>& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard guard(queue->mutex);
      if (queue->sent.empty()) return;
      sent = queue->sent.front();
      queue->sent.pop_front();
    }
    std::shared_ptr<SentMessage> outer = t_serving;
    t_serving = sent;
    LRESULT result = DeliverMessage(sent->hwnd, sent->message, sent->w_param, sent->l_param, sent->unicode);
    t_serving = outer;
    Complete(sent, result);
  }
}

void ClearSignal(const std::shared_ptr<MessageQueue>& queue) {
  std::lock_guard guard(WaitMutex());
  queue->signal = false;
}

// Looks for a message without waiting. Serves pending sends first.
bool Fetch(const std::shared_ptr<MessageQueue>& queue, MSG* out, HWND filter, UINT min, UINT max, bool remove,
           bool* owned_unicode) {
  ServeSends(queue);
  for (bool rescan = true; rescan;) {
    rescan = false;
    std::unique_lock lock(queue->mutex);
    for (auto it = queue->posted.begin(); it != queue->posted.end();) {
      if (it->routed_when_taken) {
        // Mouse input goes where capture and hit-testing say at the moment the program looks at it, so a
        // handler that takes the capture receives the moves that follow.
        HWND target = nullptr;
        LPARAM client = 0;
        bool captured = false;
        if (!RouteMouse(it->screen, it->mouse_message, target, client, &captured) || QueueOfWindow(target) != queue) {
          // Input that reaches no window still moves the program's view of the buttons on (a release over no
          // window must not leave GetKeyState saying the button is down).
          if (!target) {
            MSG dropped = it->msg;
            dropped.message = it->mouse_message;
            SyncKeyState(dropped);
          }
          it = queue->posted.erase(it);
          continue;
        }
        LRESULT hit = HTCLIENT;
        if (!captured && it->mouse_message != WM_MOUSEWHEEL) {
          // The window says what lies under the point; its procedure runs with the queue unlocked, and may take
          // messages itself, so the message is looked up again afterwards.
          const uint64_t sequence = it->sequence;
          const POINT screen = it->screen;
          lock.unlock();
          hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
          lock.lock();
          it = std::find_if(queue->posted.begin(), queue->posted.end(),
                            [&](const QueuedMessage& m) { return m.sequence == sequence; });
          if (it == queue->posted.end()) {
            rescan = true;
            break;
          }
        }
        it->msg.hwnd = target;
        if (hit == HTCLIENT || it->mouse_message == WM_MOUSEWHEEL) {
          it->msg.message = it->mouse_message;
          it->msg.wParam = it->mouse_w_param;
          it->msg.lParam = it->mouse_message == WM_MOUSEWHEEL ? it->msg.lParam : client;
        } else {
          it->msg.message = it->mouse_message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
          it->msg.wParam = static_cast<WPARAM>(hit);
          it->msg.lParam = MAKELPARAM(it->screen.x, it->screen.y);
        }
      }
      if (!MatchesFilter(it->msg.hwnd, it->msg.message, filter, min, max)) {
        ++it;
        continue;
      }
      *out = it->msg;
      if (remove) {
        t_owned_text = OwnedText{it->owned_text, it->unicode, it->msg.lParam};
        if (owned_unicode) *owned_unicode = it->unicode;
        queue->posted.erase(it);
        SyncKeyState(*out);
      }
      queue->last_time = out->time;
      queue->last_pos = out->pt;
      return true;
    }
    if (rescan) continue;
    if (queue->quit) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quit_code), 0, static_cast<DWORD>(NowMs()), {}};
      if (remove) queue->quit = false;
      return true;
    }
  }
  if (MatchesFilter(nullptr, WM_PAINT, nullptr, min, max)) {
    if (HWND hwnd = WindowNeedingPaint(queue, filter)) {
      *out = MSG{hwnd, WM_PAINT, 0, 0, static_cast<DWORD>(NowMs()), {}};
      return true;
    }
  }
  if (MatchesFilter(nullptr, WM_TIMER, nullptr, min, max)) {
    std::lock_guard guard(queue->mutex);
    // A loop that pumps between chunks of work looks here thousands of times a second: no clock without a timer.
    if (queue->timers.empty()) return false;
    uint64_t now = NowMs();
    Timer* best = nullptr;
    for (Timer& timer : queue->timers) {
      if (timer.due > now) continue;
      if (filter && timer.hwnd != filter && !IsChild(filter, timer.hwnd)) continue;
      if (!best || timer.due < best->due) best = &timer;
    }
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {}};
      if (remove) best->due = now + std::max<UINT>(best->interval, 1);
      return true;
    }
  }
  return false;
}

DWORD NextDueLocked(MessageQueue& queue) {
  if (queue.timers.empty()) return INFINITE;
  uint64_t now = NowMs();
  uint64_t due = UINT64_MAX;
  for (const Timer& timer : queue.timers) due = std::min(due, timer.due);
  if (due <= now) return 0;
  return static_cast<DWORD>(std::min<uint64_t>(due - now, INFINITE - 1));
}

// Waits until something arrives for the queue, a timer falls due or `limit` ms pass.
void WaitForQueue(const std::shared_ptr<MessageQueue>& queue, DWORD limit) {
  DWORD wait = limit;
  {
    std::lock_guard guard(queue->mutex);
    wait = std::min(wait, NextDueLocked(*queue));
  }
  if (WindowHost* host = CurrentWindowHost()) wait = std::min(wait, host->PollIntervalMs());
  if (wait == 0) return;
  std::unique_lock lock(WaitMutex());
  WaitFor(lock, wait, [&] { return queue->signal; });
}

// Waits in real time (the idle hook's polling interval must pass even on a fake clock, which moves only when told
// to) until something arrives for the queue or `limit` ms pass; the host still polls at its own interval.
void WaitForQueueRealTime(const std::shared_ptr<MessageQueue>& queue, DWORD limit) {
  if (WindowHost* host = CurrentWindowHost()) limit = std::min(limit, host->PollIntervalMs());
  {
    std::lock_guard guard(queue->mutex);
    if (NextDueLocked(*queue) == 0) return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  for (;;) {
    {
      std::lock_guard guard(WaitMutex());
      if (queue->signal) return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                             std::chrono::milliseconds(2)));
  }
}

// Nothing to take: the thread's idle hook (a script driver) may act, else the loop waits as long as it says.
void WaitWhenIdle(const std::shared_ptr<MessageQueue>& queue) {
  const DWORD idle = RunThreadIdleHook();
  if (idle == 0) return;
  // On a fake clock that nobody moves, a host that polls (SDL2) would never be asked again: its events are looked
  // at in real time; the timers keep the fake clock's time.
  Clock& clock = CurrentClock();
  WindowHost* host = CurrentWindowHost();
  const bool host_polls_on_frozen_time = clock.IsFake() && !static_cast<FakeClock&>(clock).AutoAdvance() && host &&
                                         host->PollIntervalMs() != INFINITE;
  if (idle == INFINITE && !host_polls_on_frozen_time) {
    WaitForQueue(queue, INFINITE);
  } else {
    WaitForQueueRealTime(queue, idle);
  }
}

void PollHost() {
  if (WindowHost* host = CurrentWindowHost()) host->PollInput();
}

// Mouse input taken from the queue first asks its window for the cursor, as on Win32 (not while captured).
void AfterTaken(const MSG& msg) {
  if (!msg.hwnd) return;
  // A posted WM_PAINT (a worker thread asking for a repaint) finds no update region: it repaints the whole client
  // area, where BeginPaint would otherwise clip everything away. A derived WM_PAINT always has a region.
  if (msg.message == WM_PAINT) {
    if (!GetUpdateRect(msg.hwnd, nullptr, FALSE)) InvalidateRect(msg.hwnd, nullptr, TRUE);
    return;
  }
  const bool non_client = msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK;
  const bool client = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL;
  if (!non_client && !client) return;
  if (GetCapture()) return;
  const int hit = non_client ? static_cast<int>(msg.wParam) : static_cast<int>(HTCLIENT);
  const UINT mouse = non_client ? msg.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE : msg.message;
  SendMessageW(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
               MAKELPARAM(hit, static_cast<int>(mouse)));
}

BOOL GetMessageCore(LPMSG msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto queue = CurrentQueue();
  for (;;) {
    PollHost();
    ClearSignal(queue);
    if (Fetch(queue, msg, hwnd, min, max, true, nullptr)) {
      AfterTaken(*msg);
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    WaitWhenIdle(queue);
  }
}

BOOL PeekMessageCore(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PollHost();
  if (!Fetch(CurrentQueue(), msg, hwnd, min, max, (remove & PM_REMOVE) != 0, nullptr)) return FALSE;
  if (remove & PM_REMOVE) AfterTaken(*msg);
  return TRUE;
}

void PostTo(const std::shared_ptr<MessageQueue>& queue, QueuedMessage message, bool front = false) {
  {
    std::lock_guard guard(queue->mutex);
    if (front) {
      queue->posted.push_front(std::move(message));
    } else {
      queue->posted.push_back(std::move(message));
    }
  }
  WakeQueue(queue);
}

QueuedMessage MakeQueued(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  QueuedMessage queued;
  POINT pos{};
  GetCursorPos(&pos);
  queued.msg = MSG{hwnd, message, w_param, l_param, static_cast<DWORD>(NowMs()), pos};
  queued.unicode = unicode;
  bool carries_text = message == WM_SETTEXT || (hwnd && ClassTextParam(hwnd, message).kind == TextParam::kInput);
  if (carries_text && l_param) {
    // The caller may overwrite its buffer right after posting: the text travels as a copy.
    if (unicode) {
      auto copy = std::make_shared<std::u16string>(reinterpret_cast<LPCWSTR>(l_param));
      queued.msg.lParam = reinterpret_cast<LPARAM>(copy->c_str());
      queued.owned_text = copy;
    } else {
      auto copy = std::make_shared<std::string>(reinterpret_cast<LPCSTR>(l_param));
      queued.msg.lParam = reinterpret_cast<LPARAM>(copy->c_str());
      queued.owned_text = copy;
    }
  }
  return queued;
}

LRESULT SendCore(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode, DWORD timeout,
                 bool* timed_out) {
  if (timed_out) *timed_out = false;
  auto target = QueueOfWindow(hwnd);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto self = CurrentQueue();
  if (target == self) return DeliverMessage(hwnd, message, w_param, l_param, unicode);
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->w_param = w_param;
  sent->l_param = l_param;
  sent->unicode = unicode;
  {
    std::lock_guard guard(target->mutex);
    if (target->dead) return 0;
    target->sent.push_back(sent);
  }
  WakeQueue(target);
  uint64_t deadline = timeout == INFINITE ? UINT64_MAX : NowMs() + timeout;
  for (;;) {
    {
      std::lock_guard guard(WaitMutex());
      if (sent->done) return sent->result;
      self->signal = false;
    }
    // Sends to this thread are served meanwhile: the target may be sending back to us.
    ServeSends(self);
    uint64_t now = NowMs();
    if (now >= deadline) {
      if (timed_out) *timed_out = true;
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
    DWORD wait = deadline == UINT64_MAX ? INFINITE : static_cast<DWORD>(deadline - now);
    std::unique_lock lock(WaitMutex());
    WaitFor(lock, wait, [&] { return sent->done || self->signal; });
  }
}

// Procedures whose flavour is known (class procedures, installed subclass procedures), for CallWindowProc.
std::unordered_map<void*, bool>& ProcFlavours() {
  static std::unordered_map<void*, bool> flavours;
  return flavours;
}

}  // namespace

std::shared_ptr<MessageQueue> CurrentQueue() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<MessageQueue>();
    queue->thread_id = GetCurrentThreadId();
    t_queue.queue = queue;
    std::lock_guard guard(RegistryMutex());
    Registry()[queue->thread_id] = queue;
  }
  return t_queue.queue;
}

DWORD QueueThreadId(const std::shared_ptr<MessageQueue>& queue) { return queue ? queue->thread_id : 0; }

void WakeQueue(const std::shared_ptr<MessageQueue>& queue) {
  if (!queue) return;
  bool already = false;
  {
    std::lock_guard guard(WaitMutex());
    already = queue->signal;
    queue->signal = true;
  }
  // A signal the owner has not taken yet was notified when it was set (a wait that starts later sees it at once), so
  // a burst of changes (a list filled item by item, each invalidating) wakes the process's waiters once.
  if (!already) NotifyWaiters();
}

void DropWindowFromQueue(HWND hwnd) {
  auto queue = QueueOfWindow(hwnd);
  if (!queue) return;
  std::lock_guard guard(queue->mutex);
  std::erase_if(queue->posted, [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
  std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void RememberProcFlavour(WNDPROC proc, bool unicode) {
  std::lock_guard guard(UserMutex());
  ProcFlavours().emplace(reinterpret_cast<void*>(proc), unicode);
}

bool ProcFlavour(WNDPROC proc, bool fallback) {
  if (proc == DefWindowProcW) return true;
  if (proc == DefWindowProcA) return false;
  std::lock_guard guard(UserMutex());
  auto it = ProcFlavours().find(reinterpret_cast<void*>(proc));
  return it == ProcFlavours().end() ? fallback : it->second;
}

LRESULT CallProc(WNDPROC proc, bool proc_unicode, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param,
                 bool caller_unicode) {
  if (!proc) return 0;
  if (proc_unicode == caller_unicode) return proc(hwnd, message, w_param, l_param);
  switch (message) {
    case WM_SETTEXT: {
      if (!l_param) return proc(hwnd, message, w_param, 0);
      if (proc_unicode) {
        std::u16string text = Cp1252ToUtf16(reinterpret_cast<LPCSTR>(l_param));
        return proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(text.c_str()));
      }
      std::string text = Utf16ToCp1252(reinterpret_cast<LPCWSTR>(l_param));
      return proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT: {
      if (!l_param || w_param == 0) return proc(hwnd, message, w_param, l_param);
      size_t size = w_param;
      if (proc_unicode) {
        std::u16string buffer(size, u'\0');
        proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(buffer.data()));
        buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
        std::string text = Utf16ToCp1252(buffer);
        size_t n = std::min(text.size(), size - 1);
        memcpy(reinterpret_cast<char*>(l_param), text.data(), n);
        reinterpret_cast<char*>(l_param)[n] = 0;
        return static_cast<LRESULT>(n);
      }
      std::string buffer(size, '\0');
      proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(buffer.data()));
      buffer.resize(strlen(buffer.c_str()));
      std::u16string text = Cp1252ToUtf16(buffer);
      size_t n = std::min(text.size(), size - 1);
      memcpy(reinterpret_cast<WCHAR*>(l_param), text.data(), n * sizeof(WCHAR));
      reinterpret_cast<WCHAR*>(l_param)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_NCCREATE:
    case WM_CREATE: {
      if (!l_param) return proc(hwnd, message, w_param, l_param);
      CREATESTRUCTW cs = *reinterpret_cast<const CREATESTRUCTW*>(l_param);
      std::u16string name_w;
      std::u16string class_w;
      std::string name_a;
      std::string class_a;
      if (proc_unicode) {
        if (cs.lpszName) name_w = Cp1252ToUtf16(reinterpret_cast<LPCSTR>(cs.lpszName));
        if (cs.lpszName) cs.lpszName = name_w.c_str();
        if (cs.lpszClass && !IS_INTRESOURCE(cs.lpszClass)) {
          class_w = Cp1252ToUtf16(reinterpret_cast<LPCSTR>(cs.lpszClass));
          cs.lpszClass = class_w.c_str();
        }
      } else {
        if (cs.lpszName) name_a = Utf16ToCp1252(cs.lpszName);
        if (cs.lpszName) cs.lpszName = reinterpret_cast<LPCWSTR>(name_a.c_str());
        if (cs.lpszClass && !IS_INTRESOURCE(cs.lpszClass)) {
          class_a = Utf16ToCp1252(cs.lpszClass);
          cs.lpszClass = reinterpret_cast<LPCWSTR>(class_a.c_str());
        }
      }
      return proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(&cs));
    }
    case WM_CHAR: {
      if (proc_unicode) return proc(hwnd, message, Cp1252ToUnicode(static_cast<unsigned char>(w_param)), l_param);
      int byte = UnicodeToCp1252(static_cast<char32_t>(w_param));
      return proc(hwnd, message, static_cast<WPARAM>(byte < 0 ? '?' : byte), l_param);
    }
    default: return CallProcWithClassText(proc, proc_unicode, hwnd, message, w_param, l_param);
  }
}

LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool caller_unicode) {
  WNDPROC proc = nullptr;
  bool unicode = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return 0;
    proc = w->proc;
    unicode = w->unicode;
  }
  return CallProc(proc, unicode, hwnd, message, w_param, l_param, caller_unicode);
}

LRESULT SendMessageFlavour(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  return SendCore(hwnd, message, w_param, l_param, unicode, INFINITE, nullptr);
}

bool PostMessageFlavour(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  if (!hwnd) {
    PostTo(CurrentQueue(), MakeQueued(nullptr, message, w_param, l_param, unicode));
    return true;
  }
  if (hwnd == HWND_BROADCAST) {
    for (HWND top : ChildrenOf(nullptr)) PostMessageFlavour(top, message, w_param, l_param, unicode);
    return true;
  }
  auto queue = QueueOfWindow(hwnd);
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  PostTo(queue, MakeQueued(hwnd, message, w_param, l_param, unicode));
  return true;
}

void PostMouseInput(HWND hwnd, UINT message, WPARAM w_param, POINT screen) {
  std::shared_ptr<MessageQueue> queue;
  if (hwnd) {
    queue = QueueOfWindow(hwnd);
  } else {
    // Input over no window waits where the program takes its input: the active window's thread, else this one.
    HWND active = GetActiveWindow();
    queue = active ? QueueOfWindow(active) : CurrentQueue();
  }
  if (!queue) return;
  static std::atomic<uint64_t> next_sequence{1};
  QueuedMessage queued = MakeQueued(hwnd, message, w_param, MAKELPARAM(screen.x, screen.y), true);
  queued.msg.pt = screen;
  queued.routed_when_taken = true;
  queued.screen = screen;
  queued.mouse_message = message;
  queued.mouse_w_param = w_param;
  queued.sequence = next_sequence++;
  PostTo(queue, std::move(queued));
}

// Input from the host goes through the posted queue of the target window's thread.
void PostInput(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool front) {
  auto queue = QueueOfWindow(hwnd);
  if (!queue) return;
  PostTo(queue, MakeQueued(hwnd, message, w_param, l_param, true), front);
}

bool ThreadQueueIsIdle() {
  auto queue = CurrentQueue();
  {
    std::lock_guard guard(queue->mutex);
    if (!queue->posted.empty() || !queue->sent.empty() || queue->quit) return false;
    if (NextDueLocked(*queue) == 0) return false;
  }
  return WindowNeedingPaint(queue, nullptr) == nullptr;
}

DWORD NextTimerDueIn() {
  auto queue = CurrentQueue();
  std::lock_guard guard(queue->mutex);
  return NextDueLocked(*queue);
}

}  // namespace platform

using platform::CurrentQueue;

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  return platform::GetMessageCore(msg, hwnd, filter_min, filter_max);
}
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  return platform::GetMessageCore(msg, hwnd, filter_min, filter_max);
}
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  return platform::PeekMessageCore(msg, hwnd, filter_min, filter_max, remove);
}
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  return platform::PeekMessageCore(msg, hwnd, filter_min, filter_max, remove);
}

BOOL WaitMessage() {
  auto queue = CurrentQueue();
  platform::PollHost();
  platform::ClearSignal(queue);
  MSG msg;
  if (platform::Fetch(queue, &msg, nullptr, 0, 0, false, nullptr)) return TRUE;
  platform::WaitWhenIdle(queue);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask) {
  if (wait_all || count > MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto queue = CurrentQueue();
  uint64_t start = platform::NowMs();
  for (;;) {
    platform::PollHost();
    platform::ClearSignal(queue);
    if (count) {
      DWORD result = WaitForMultipleObjects(count, handles, FALSE, 0);
      if (result != WAIT_TIMEOUT) return result;
    }
    MSG msg;
    if (wake_mask && platform::Fetch(queue, &msg, nullptr, 0, 0, false, nullptr)) return WAIT_OBJECT_0 + count;
    uint64_t elapsed = platform::NowMs() - start;
    if (milliseconds != INFINITE && elapsed >= milliseconds) return WAIT_TIMEOUT;
    DWORD left = milliseconds == INFINITE ? INFINITE : static_cast<DWORD>(milliseconds - elapsed);
    // Kernel objects signal through the same wait mechanism, so a signal also wakes this wait.
    // The queue's timers are read before the wait lock is taken, as every other wait does: taking the queue's lock
    // under the wait lock would order the two locks against the rest of the layer.
    const DWORD wait = wake_mask ? std::min(left, platform::NextTimerDueIn()) : left;
    std::unique_lock lock(platform::WaitMutex());
    platform::WaitFor(lock, wait, [&] {
      if (queue->signal) return true;
      for (DWORD i = 0; i < count; ++i) {
        auto object = platform::HandleObject(handles[i]);
        if (object && object->IsSignalled()) return true;
      }
      return false;
    });
  }
}

LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

namespace {

LRESULT Dispatch(const MSG* msg, bool unicode) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (platform::t_owned_text.holder && msg->lParam == platform::t_owned_text.l_param) {
    unicode = platform::t_owned_text.unicode;
  }
  return platform::DeliverMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam, unicode);
}

}  // namespace

LRESULT DispatchMessageA(const MSG* msg) { return Dispatch(msg, false); }
LRESULT DispatchMessageW(const MSG* msg) { return Dispatch(msg, true); }

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int vk = static_cast<int>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  int ch = -1;
  if (vk >= 'A' && vk <= 'Z') {
    if (control) {
      ch = vk - 'A' + 1;
    } else {
      ch = (shift != caps) ? vk : vk - 'A' + 'a';
    }
  } else if (vk >= '0' && vk <= '9') {
    static const char kShifted[] = ")!@#$%^&*(";
    ch = shift ? kShifted[vk - '0'] : vk;
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = '0' + (vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_BACK: ch = '\b'; break;
      case VK_TAB: ch = '\t'; break;
      case VK_ESCAPE: ch = 27; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_DIVIDE: ch = '/'; break;
      case VK_DECIMAL: ch = '.'; break;
      case VK_OEM_PLUS: ch = shift ? '+' : '='; break;
      case VK_OEM_MINUS: ch = shift ? '_' : '-'; break;
      case VK_OEM_COMMA: ch = shift ? '<' : ','; break;
      case VK_OEM_PERIOD: ch = shift ? '>' : '.'; break;
      default: break;
    }
  }
  if (ch < 0) return FALSE;
  UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character comes before anything already queued (the key's own WM_KEYUP included), as on Win32.
  platform::PostInput(msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam, true);
  return TRUE;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::PostMessageFlavour(hwnd, message, w_param, l_param, false) ? TRUE : FALSE;
}
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::PostMessageFlavour(hwnd, message, w_param, l_param, true) ? TRUE : FALSE;
}

namespace {

BOOL PostThread(DWORD thread_id, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  std::shared_ptr<platform::MessageQueue> queue;
  {
    std::lock_guard guard(platform::RegistryMutex());
    auto it = platform::Registry().find(thread_id);
    if (it != platform::Registry().end()) queue = it->second.lock();
  }
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::PostTo(queue, platform::MakeQueued(nullptr, message, w_param, l_param, unicode));
  return TRUE;
}

}  // namespace

BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM w_param, LPARAM l_param) {
  return PostThread(thread_id, message, w_param, l_param, false);
}
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM w_param, LPARAM l_param) {
  return PostThread(thread_id, message, w_param, l_param, true);
}

void PostQuitMessage(int exit_code) {
  auto queue = CurrentQueue();
  {
    std::lock_guard guard(queue->mutex);
    queue->quit = true;
    queue->quit_code = exit_code;
  }
  platform::WakeQueue(queue);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::SendCore(hwnd, message, w_param, l_param, false, INFINITE, nullptr);
}
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::SendCore(hwnd, message, w_param, l_param, true, INFINITE, nullptr);
}

namespace {

LRESULT SendTimeout(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, UINT timeout, PDWORD_PTR result,
                    bool unicode) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool timed_out = false;
  LRESULT value = platform::SendCore(hwnd, message, w_param, l_param, unicode, timeout, &timed_out);
  if (timed_out) return 0;
  if (result) *result = static_cast<DWORD_PTR>(value);
  return 1;
}

}  // namespace

LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, UINT, UINT timeout,
                            PDWORD_PTR result) {
  return SendTimeout(hwnd, message, w_param, l_param, timeout, result, false);
}
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, UINT, UINT timeout,
                            PDWORD_PTR result) {
  return SendTimeout(hwnd, message, w_param, l_param, timeout, result, true);
}

namespace {

BOOL SendNotify(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  auto queue = platform::QueueOfWindow(hwnd);
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (queue == CurrentQueue()) {
    platform::DeliverMessage(hwnd, message, w_param, l_param, unicode);
    return TRUE;
  }
  auto sent = std::make_shared<platform::SentMessage>();
  *sent = platform::SentMessage{hwnd, message, w_param, l_param, unicode, 0, false};
  {
    std::lock_guard guard(queue->mutex);
    queue->sent.push_back(sent);
  }
  platform::WakeQueue(queue);
  return TRUE;
}

}  // namespace

BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return SendNotify(hwnd, message, w_param, l_param, false);
}
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return SendNotify(hwnd, message, w_param, l_param, true);
}

BOOL InSendMessage() { return platform::t_serving ? TRUE : FALSE; }

DWORD InSendMessageEx(LPVOID) {
  if (!platform::t_serving) return ISMEX_NOSEND;
  std::lock_guard guard(platform::WaitMutex());
  return ISMEX_SEND | (platform::t_serving->done ? ISMEX_REPLIED : 0);
}

BOOL ReplyMessage(LRESULT result) {
  if (!platform::t_serving) return FALSE;
  platform::Complete(platform::t_serving, result);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  auto queue = CurrentQueue();
  DWORD status = 0;
  {
    std::lock_guard guard(queue->mutex);
    for (const auto& m : queue->posted) {
      UINT message = m.msg.message;
      if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
        status |= QS_KEY;
      } else if (message == WM_MOUSEMOVE) {
        status |= QS_MOUSEMOVE;
      } else if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        status |= QS_MOUSEBUTTON;
      } else {
        status |= QS_POSTMESSAGE;
      }
    }
    if (!queue->sent.empty()) status |= QS_SENDMESSAGE;
    if (platform::NextDueLocked(*queue) == 0) status |= QS_TIMER;
  }
  if (platform::WindowNeedingPaint(queue, nullptr)) status |= QS_PAINT;
  status &= flags;
  return MAKELONG(static_cast<WORD>(status), static_cast<WORD>(status));
}

DWORD GetMessageTime() {
  auto queue = CurrentQueue();
  std::lock_guard guard(queue->mutex);
  return queue->last_time;
}

DWORD GetMessagePos() {
  auto queue = CurrentQueue();
  std::lock_guard guard(queue->mutex);
  return MAKELONG(static_cast<WORD>(queue->last_pos.x), static_cast<WORD>(queue->last_pos.y));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  std::shared_ptr<platform::MessageQueue> queue = hwnd ? platform::QueueOfWindow(hwnd) : CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Win32 clamps the period to at least 10 ms; 0 would make a timer that is always due.
  UINT interval = std::max<UINT>(elapse_ms, 10);
  {
    std::lock_guard guard(queue->mutex);
    if (!hwnd) id = queue->next_thread_timer++;
    uint64_t due = platform::NowMs() + interval;
    bool replaced = false;
    for (auto& timer : queue->timers) {
      if (timer.hwnd == hwnd && timer.id == id) {
        timer = platform::Timer{hwnd, id, interval, due, proc};
        replaced = true;
      }
    }
    if (!replaced) queue->timers.push_back(platform::Timer{hwnd, id, interval, due, proc});
  }
  platform::WakeQueue(queue);
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<platform::MessageQueue> queue = hwnd ? platform::QueueOfWindow(hwnd) : CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard guard(queue->mutex);
  size_t removed = std::erase_if(queue->timers, [&](const platform::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already taken but not dispatched still arrives; nothing of it sits in the posted queue.
  return removed ? TRUE : FALSE;
}
