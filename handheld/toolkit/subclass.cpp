// The two subclass registries and their procedures.
#include "handheld/toolkit/subclass.h"

#include <map>
#include <vector>

#include "platform/user/user.h"

namespace {

struct Entry {
  WNDPROC saved;
  SubclassBinding* binding;
};

// Window -> entries in the order made (a multimap keeps equal keys in insertion order).
using Registry = std::multimap<HWND, Entry>;

Registry& RegistryOf(SubclassRegistry which) {
  static Registry own;
  static Registry parent;
  return which == SubclassRegistry::kOwnWindow ? own : parent;
}

WNDPROC ProcedureOf(SubclassRegistry which) {
  return which == SubclassRegistry::kOwnWindow ? &SubclassProc : &ParentSubclassProc;
}

bool IsBound(const Registry& registry, HWND window, const SubclassBinding* binding) {
  const auto [first, last] = registry.equal_range(window);
  for (auto it = first; it != last; ++it) {
    if (it->second.binding == binding) return true;
  }
  return false;
}

// Offers the message to each taking binding of the window in order; a binding removed by an earlier handler is
// passed over. Unhandled messages go to the procedure the window had before its first binding.
LRESULT Walk(SubclassRegistry which, HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  Registry& registry = RegistryOf(which);
  const auto [first, last] = registry.equal_range(window);
  if (first == last) return DefWindowProcW(window, message, w_param, l_param);
  const WNDPROC saved = first->second.saved;
  std::vector<SubclassBinding*> bindings;
  for (auto it = first; it != last; ++it) bindings.push_back(it->second.binding);
  LRESULT result = 0;
  bool handled = false;
  for (SubclassBinding* binding : bindings) {
    if (!IsBound(registry, window, binding) || !binding->Takes(l_param)) continue;
    if (binding->Messages().Dispatch(message, w_param, l_param, &result)) {
      handled = true;
      break;
    }
  }
  if (!handled) result = CallWindowProcW(saved, window, message, w_param, l_param);
  // A destroyed window's handle must not lead a later window to these bindings; their Detach then finds nothing.
  if (message == WM_NCDESTROY) registry.erase(window);
  return result;
}

}  // namespace

bool SubclassWindow(SubclassRegistry which, HWND window, SubclassBinding* binding) {
  if (window == nullptr || binding == nullptr) return false;
  Registry& registry = RegistryOf(which);
  const auto found = registry.find(window);
  WNDPROC saved = nullptr;
  if (found == registry.end()) {
    saved = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (saved == nullptr) return false;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProcedureOf(which)));
  } else {
    saved = found->second.saved;
  }
  registry.emplace(window, Entry{saved, binding});  // after the window's earlier entries
  return true;
}

void UnsubclassWindow(SubclassRegistry which, HWND window, SubclassBinding* binding) {
  Registry& registry = RegistryOf(which);
  const auto [first, last] = registry.equal_range(window);
  for (auto it = first; it != last; ++it) {
    if (it->second.binding != binding) continue;
    const WNDPROC saved = it->second.saved;
    registry.erase(it);
    if (registry.count(window) == 0 && IsWindow(window)) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
    }
    return;
  }
}

size_t SubclassCount(SubclassRegistry which, HWND window) { return RegistryOf(which).count(window); }

LRESULT SubclassProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  return Walk(SubclassRegistry::kOwnWindow, window, message, w_param, l_param);
}

LRESULT ParentSubclassProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  return Walk(SubclassRegistry::kParent, window, message, w_param, l_param);
}

void WindowSubclass::Attach(HWND window) {
  Detach();
  m_window = window;
  if (!SubclassWindow(SubclassRegistry::kOwnWindow, window, this)) m_window = nullptr;
}

void WindowSubclass::Detach() {
  if (m_window == nullptr) return;
  UnsubclassWindow(SubclassRegistry::kOwnWindow, m_window, this);
  m_window = nullptr;
}

void ParentSubclass::Attach(HWND control, HWND parent) {
  Detach();
  m_control = control;
  m_parent = parent;
  if (!SubclassWindow(SubclassRegistry::kParent, parent, this)) m_parent = nullptr;
}

void ParentSubclass::Detach() {
  if (m_parent == nullptr) return;
  UnsubclassWindow(SubclassRegistry::kParent, m_parent, this);
  m_parent = nullptr;
}
