// WindowBase: the generated window class, the class procedure that hands messages to the record's MessageMap,
// and the record's attachment to its window.
#include "display/window_base.h"

#include <cstdio>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"

namespace {

// What the class procedure needs of a generated class: the procedure the template had and the slot index of the
// record pointer.
struct GeneratedClass {
  WNDPROC previous = nullptr;
  int slot = 0;
  // Registered with the UTF-16 functions: its messages come in UTF-16 form and go on in that form.
  bool unicode = false;
};

// Never destroyed: a window kept by a static (a device driver's hidden window) is destroyed at exit, after the
// statics here.
std::mutex& ClassesMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::map<std::string, GeneratedClass>& Classes() {
  static auto* classes = new std::map<std::string, GeneratedClass>;
  return *classes;
}

bool FindClass(HWND hwnd, GeneratedClass& found) {
  char name[64];
  if (GetClassNameA(hwnd, name, sizeof(name)) <= 0) return false;
  std::lock_guard guard(ClassesMutex());
  const auto it = Classes().find(name);
  if (it == Classes().end()) return false;
  found = it->second;
  return true;
}

unsigned AsUnsigned(const void* value) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(value)); }

std::u16string Widened(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Registers (once per process) the class made from the template; its name, or empty when registration failed.
std::string RegisterGeneratedClass(WNDCLASSA wc, HINSTANCE instance, DisplayFlavour flavour) {
  wc.style |= CS_DBLCLKS;
  if (wc.hCursor == nullptr) wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  if (wc.hbrBackground == nullptr) wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  char name[80];
  std::snprintf(name, sizeof(name), "Pwc%u%u%u%u%u", wc.style, AsUnsigned(wc.hCursor), AsUnsigned(wc.hbrBackground),
                AsUnsigned(wc.hIcon), AsUnsigned(wc.lpszMenuName));
  std::lock_guard guard(ClassesMutex());
  if (Classes().count(name) != 0) return name;
  WNDCLASSA existing{};
  if (GetClassInfoA(instance, name, &existing)) {
    // Registered by someone else under our name: only usable when it is one of ours.
    return existing.lpfnWndProc == &WindowBase::WindowProc ? std::string(name) : std::string();
  }
  GeneratedClass generated;
  generated.previous = wc.lpfnWndProc != nullptr
                           ? wc.lpfnWndProc
                           : (flavour == DisplayFlavour::kHandheld ? &DefWindowProcW : &DefWindowProcA);
  generated.slot = wc.cbWndExtra;
  generated.unicode = flavour == DisplayFlavour::kHandheld;
  // The slot holds a pointer: pointer-sized, not the 4 bytes of a 32-bit build.
  wc.cbWndExtra += static_cast<int>(sizeof(void*));
  wc.lpfnWndProc = &WindowBase::WindowProc;
  wc.hInstance = instance;
  ATOM atom = 0;
  if (flavour == DisplayFlavour::kHandheld) {
    const std::u16string wide = Widened(name);
    WNDCLASSW wide_class{wc.style,   wc.lpfnWndProc,     wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon,
                         wc.hCursor, wc.hbrBackground, nullptr,       wide.c_str()};
    atom = RegisterClassW(&wide_class);
  } else {
    wc.lpszClassName = name;
    atom = RegisterClassA(&wc);
  }
  if (atom == 0) return std::string();
  Classes()[name] = generated;
  return name;
}

void SetSlot(HWND hwnd, int slot, WindowBase* record, DisplayFlavour flavour) {
  const auto value = reinterpret_cast<LONG_PTR>(record);
  if (flavour == DisplayFlavour::kHandheld) {
    SetWindowLongPtrW(hwnd, slot, value);
  } else {
    SetWindowLongPtrA(hwnd, slot, value);
  }
}

}  // namespace

bool MessageMap::Dispatch(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  *result = 0;
  const auto it = m_handlers.find(message);
  if (it == m_handlers.end() || it->second.IsEmitting()) return false;
  bool handled = false;
  it->second.Emit(w_param, l_param, result, &handled);
  return handled;
}

size_t MessageMap::HandlerCount(UINT message) const {
  const auto it = m_handlers.find(message);
  return it == m_handlers.end() ? 0 : it->second.ConnectionCount();
}

WindowBase::WindowBase(DisplayFlavour flavour, const WNDCLASSA* class_template, HINSTANCE instance)
    : m_flavour(flavour), m_instance(instance != nullptr ? instance : GetModuleHandleA(nullptr)) {
  const WNDCLASSA zero{};
  m_class_name = RegisterGeneratedClass(class_template != nullptr ? *class_template : zero, m_instance, flavour);
}

WindowBase::~WindowBase() { Destroy(); }

HWND WindowBase::Create(DWORD ex_style, DWORD style, const RECT& rect, HWND parent, HMENU menu) {
  if (m_hwnd != nullptr || m_class_name.empty()) return nullptr;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HWND hwnd = nullptr;
  if (m_flavour == DisplayFlavour::kHandheld) {
    const std::u16string wide = Widened(m_class_name);
    hwnd = CreateWindowExW(ex_style, wide.c_str(), nullptr, style, rect.left, rect.top, width, height, parent, menu,
                           m_instance, this);
  } else {
    hwnd = CreateWindowExA(ex_style, m_class_name.c_str(), nullptr, style, rect.left, rect.top, width, height, parent,
                           menu, m_instance, this);
  }
  // A window whose creation was refused after the record attached detached it again at WM_NCDESTROY.
  return hwnd != nullptr && m_hwnd == hwnd ? hwnd : nullptr;
}

void WindowBase::Destroy() {
  HWND hwnd = m_hwnd;
  if (hwnd == nullptr) return;
  GeneratedClass generated;
  if (FindClass(hwnd, generated)) SetSlot(hwnd, generated.slot, nullptr, m_flavour);
  m_hwnd = nullptr;
  DestroyWindow(hwnd);
}

LRESULT WindowBase::WindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  GeneratedClass generated;
  if (!FindClass(hwnd, generated)) return DefWindowProcA(hwnd, message, w_param, l_param);
  if (message == WM_NCCREATE || message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l_param);
    auto* record = create != nullptr ? static_cast<WindowBase*>(create->lpCreateParams) : nullptr;
    if (record != nullptr) {
      const UINT attach_at = record->m_flavour == DisplayFlavour::kHandheld ? WM_CREATE : WM_NCCREATE;
      if (message == attach_at && record->m_hwnd == nullptr) {
        SetSlot(hwnd, generated.slot, record, record->m_flavour);
        record->m_hwnd = hwnd;
      }
    }
  }
  auto* record = reinterpret_cast<WindowBase*>(GetWindowLongPtrA(hwnd, generated.slot));
  if (record != nullptr && record->m_hwnd == hwnd) {
    if (message == WM_NCDESTROY) {
      SetSlot(hwnd, generated.slot, nullptr, record->m_flavour);
      record->m_hwnd = nullptr;
    } else {
      LRESULT result = 0;
      // The record may be destroyed by a handler; nothing of it is touched after Dispatch.
      if (record->m_messages.Dispatch(message, w_param, l_param, &result)) return result;
    }
  }
  return generated.unicode ? CallWindowProcW(generated.previous, hwnd, message, w_param, l_param)
                           : CallWindowProcA(generated.previous, hwnd, message, w_param, l_param);
}
