// Windows the program did not create with its own class (the custom controls and their parents) join the message
// maps through two process-wide registries, keyed by window, entries of one window in the order made:
// - the own-window registry binds a control's window to a WindowSubclass; SubclassProc offers each message to the
//   bound maps in order, the first that handles it answers;
// - the parent registry binds a control's parent to a ParentSubclass; ParentSubclassProc offers the parent's
//   messages about one control (lParam = the control's handle: WM_CTLCOLOR..., WM_USER+5) to that control's map.
// The first binding of a window saves its procedure and installs the registry's; unhandled messages go to that
// saved procedure; the last binding to go puts it back. Procedures are pointer-sized window longs. UI thread only.
#pragma once

#include <memory>

#include "display/window_base.h"
#include "platform/user/user_types.h"

// What a registry entry is bound to: a map, and which messages it takes.
class SubclassBinding {
 public:
  SubclassBinding() = default;
  virtual ~SubclassBinding() = default;
  SubclassBinding(const SubclassBinding&) = delete;
  SubclassBinding& operator=(const SubclassBinding&) = delete;

  MessageMap& Messages() { return m_messages; }
  // Whether a message with this lParam is offered to the map.
  virtual bool Takes(LPARAM l_param) const = 0;

 private:
  MessageMap m_messages;
};

enum class SubclassRegistry { kOwnWindow, kParent };

// Binds `binding` to `window` in the registry (after the window's earlier bindings). The first binding of a window
// saves its procedure and installs the registry's. False for a null window or binding.
bool SubclassWindow(SubclassRegistry registry, HWND window, SubclassBinding* binding);
// Removes the window's first entry bound to `binding`; the last one to go puts the saved procedure back. Nothing
// happens when there is no such entry.
void UnsubclassWindow(SubclassRegistry registry, HWND window, SubclassBinding* binding);
// How many bindings a window has in the registry.
size_t SubclassCount(SubclassRegistry registry, HWND window);

LRESULT SubclassProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT ParentSubclassProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param);

// A control's own window bound to a map. Destroying it unsubclasses the window before the map goes.
class WindowSubclass : public SubclassBinding {
 public:
  WindowSubclass() = default;
  ~WindowSubclass() override { Detach(); }
  // Binds `window` (a bound window before it is unsubclassed first).
  void Attach(HWND window);
  void Detach();
  HWND Window() const { return m_window; }
  bool Takes(LPARAM) const override { return true; }

 private:
  HWND m_window = nullptr;
};

// A control's parent window bound to the control's map, for the parent's messages about that control.
class ParentSubclass : public SubclassBinding {
 public:
  ParentSubclass() = default;
  ~ParentSubclass() override { Detach(); }
  // Binds `parent` for messages about `control` (a bound parent before it is unsubclassed first).
  void Attach(HWND control, HWND parent);
  void Detach();
  HWND Control() const { return m_control; }
  HWND Parent() const { return m_parent; }
  bool Takes(LPARAM l_param) const override { return l_param == reinterpret_cast<LPARAM>(m_control); }

 private:
  HWND m_control = nullptr;
  HWND m_parent = nullptr;
};
