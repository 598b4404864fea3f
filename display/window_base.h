// The window-procedure layer of the map windows and the handheld's toolkit: a window record whose messages go to
// handlers of receiver objects (member operations, or free functions given the receiver), entered per message in
// a MessageMap and run in insertion order. The map canvas, the engine-bound canvas and the toolkit's windows and
// subclassed controls rely on it.
#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <string>

#include "display/display_flavour.h"
#include "foundation/link.h"
#include "foundation/signal.h"
#include "platform/user/user.h"

// The handlers of one message: wParam, lParam, the window procedure's answer and the handled flag. A handler that
// sets the flag keeps the default procedure from running, and the answer becomes the window procedure's result.
using MessageHandlers = Signal<WPARAM, LPARAM, LRESULT*, bool*>;

// Message number -> handlers. Every handler is a signal connection, listed in the receiver's HandlerList too, so
// destroying either the map or the receiver cuts it.
class MessageMap {
 public:
  MessageMap() = default;
  MessageMap(const MessageMap&) = delete;
  MessageMap& operator=(const MessageMap&) = delete;

  // Enters receiver->handler for the message, after the handlers entered before.
  template <class R>
  void Connect(UINT message, R* receiver, void (R::*handler)(WPARAM, LPARAM, LRESULT*, bool*)) {
    m_handlers.try_emplace(message).first->second.Connect(receiver, handler);
  }

  // Enters function(receiver, message, wParam, lParam, result, handled) for the message, after the handlers entered
  // before: the kind used where the receiver is not the window's own object (the controls of subclassed windows).
  // Listed in the receiver's HandlerList as a member handler is.
  template <class R>
  void Connect(UINT message, R* receiver, void (*function)(R*, UINT, WPARAM, LPARAM, LRESULT*, bool*)) {
    if (receiver == nullptr || function == nullptr) return;
    MessageHandlers& handlers = m_handlers.try_emplace(message).first->second;
    handlers.Adopt(new (std::nothrow) FunctionHandler<R>(&handlers, receiver, message, function));
  }

  // Runs the message's handlers in insertion order with `result` preset to 0; true when one of them set the
  // handled flag. A message that arrives again while its own handlers run (sent from inside one of them) is left
  // to the default procedure: false. The map may be destroyed by a handler; Dispatch then touches it no more.
  bool Dispatch(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result);

  size_t HandlerCount(UINT message) const;

 private:
  template <class R>
  class FunctionHandler final : public MessageHandlers::Connection {
   public:
    using Function = void (*)(R*, UINT, WPARAM, LPARAM, LRESULT*, bool*);
    FunctionHandler(MessageHandlers* handlers, R* receiver, UINT message, Function function)
        : MessageHandlers::Connection(handlers, &receiver->Links()),
          m_receiver(receiver),
          m_message(message),
          m_function(function) {}
    void Invoke(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) override {
      m_function(m_receiver, m_message, w_param, l_param, result, handled);
    }
    const void* Receiver() const override { return m_receiver; }

   private:
    R* m_receiver;
    UINT m_message;
    Function m_function;
  };

  std::map<UINT, MessageHandlers> m_handlers;
};

// The window record. Its window class is made from a template once per process: the template's procedure (or the
// default one) becomes the class's previous procedure, the extra bytes grow by one pointer-sized slot that holds
// the record, CS_DBLCLKS is added, the cursor defaults to the arrow and the background to the white stock brush,
// and the name is "Pwc" followed by style, cursor, background, icon and menu name as unsigned decimals. Windows
// made from equal templates share the class.
//
// The record attaches to its window at WM_NCCREATE (desktop) or WM_CREATE (handheld; the messages before it go to
// the previous procedure) and detaches at WM_NCDESTROY, when its handle becomes null. The handheld flavour uses
// the UTF-16 window functions.
class WindowBase {
 public:
  // `class_template` null: an all-zero template. `instance` null: the program's module.
  explicit WindowBase(DisplayFlavour flavour = kBuildDisplayFlavour, const WNDCLASSA* class_template = nullptr,
                      HINSTANCE instance = nullptr);
  // Destroys the window (the record is detached first, so no message of the destruction reaches it).
  virtual ~WindowBase();
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  // CreateWindowEx of the record's class, no title, with this record as creation parameter. Null when the window
  // cannot be made or the record already has one.
  HWND Create(DWORD ex_style, DWORD style, const RECT& rect, HWND parent, HMENU menu);
  // DestroyWindow of the record's window; the handle is null afterwards.
  void Destroy();

  HWND Handle() const { return m_hwnd; }
  MessageMap& Messages() { return m_messages; }
  const std::string& ClassName() const { return m_class_name; }
  DisplayFlavour Flavour() const { return m_flavour; }
  // False when the class could not be registered (Create then fails).
  bool HasClass() const { return !m_class_name.empty(); }

  // The class procedure of every record's window.
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);

 private:
  HWND m_hwnd = nullptr;
  MessageMap m_messages;
  DisplayFlavour m_flavour;
  HINSTANCE m_instance = nullptr;
  std::string m_class_name;
};
