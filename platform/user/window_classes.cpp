// Window classes: one process-wide table keyed by the case-insensitive name, shared by every module, and the
// class data functions. Windows keep a counted reference to their class so unregistering never dangles.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/kernel/codepage.h"
#include "platform/user/window.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// Keeps the process's window classes in one map from upper-cased name to a shared record, and
// answers registration, lookup and class data calls from it. The A and W entry points turn their
// arguments into UTF-16 and then share one path: Register adds a record, FindClass finds it by
// name or atom, and Unregister erases it. Class data and class name calls start from a window
// handle instead, taking the record from the window through ClassOf, so they don't search the map.
// The map and the atom counter are touched only while UserMutex is held.
std::map<std::u16string, std::shared_ptr<WindowClassRecord>>& Classes() {
  static std::map<std::u16string, std::shared_ptr<WindowClassRecord>> classes;
  return classes;
}

// Register advances this counter under UserMutex. Unregistering doesn't hand an atom back.
ATOM& NextAtom() {
  static ATOM atom = 0xC000;
  return atom;
}

// Insertion, lookup and erasure must all use this key; "Button" and "BUTTON" give the same one and
// so collide on registration.
std::u16string Key(std::u16string_view name) { return Utf16UpperString(name); }

// Spells an atom as text so that atoms and names share one lookup path: 0xC000 becomes "#49152".
std::u16string AtomName(ATOM atom) { return u"#" + Utf8ToUtf16(std::to_string(atom)); }

// Returns the new atom, or 0 with the last error set. Both menu name forms are stored so that
// either flavour of GetClassInfo can hand out a pointer into the record.
ATOM Register(const WNDCLASSW& info, std::u16string name, bool unicode, std::string menu_a, std::u16string menu_w,
              bool menu_is_id) {
  // Each extra size may be 0 to 40000 inclusive.
  if (name.empty() || info.cbWndExtra < 0 || info.cbClsExtra < 0 || info.cbWndExtra > 40000 ||
      info.cbClsExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The lock spans the duplicate check and the insertion, so two threads can't both register the
  // same name.
  std::lock_guard guard(UserMutex());
  auto& classes = Classes();
  if (classes.count(Key(name))) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto record = std::make_shared<WindowClassRecord>();
  record->name = std::move(name);
  record->info = info;
  record->unicode = unicode;
  record->menu_name_a = std::move(menu_a);
  record->menu_name_w = std::move(menu_w);
  record->menu_is_id = menu_is_id;
  // The copied info still holds the caller's string pointers, which may not outlive the call. They
  // are redirected to the record's own strings, after those have been moved into place. A menu id
  // is a number carried in the pointer, so it is kept unchanged.
  record->info.lpszClassName = record->name.c_str();
  record->info.lpszMenuName = menu_is_id ? info.lpszMenuName : record->menu_name_w.c_str();
  record->atom = NextAtom()++;
  // The key comes from record->name because the name parameter has already been moved from.
  classes[Key(record->name)] = record;
  RememberProcFlavour(info.lpfnWndProc, unicode);
  return record->atom;
}

// An atom passed in place of a string pointer becomes its "#number" form. Null would also count as
// an atom here, so callers must rule it out first.
std::u16string NameFromA(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
  return Cp1252ToUtf16(name);
}

std::u16string NameFromW(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
  return name;
}

}  // namespace

// A name starting with '#' is first compared with every record's atom, a linear scan because the
// map is keyed by name. If no atom matches, it is still tried as an ordinary name. Returns null
// when nothing is found and leaves the last error to the caller.
std::shared_ptr<WindowClassRecord> FindClass(std::u16string_view name) {
  std::lock_guard guard(UserMutex());
  auto& classes = Classes();
  if (!name.empty() && name[0] == u'#') {
    for (auto& [key, record] : classes) {
      if (AtomName(record->atom) == name) return record;
    }
  }
  auto it = classes.find(Key(name));
  return it == classes.end() ? nullptr : it->second;
}

std::shared_ptr<WindowClassRecord> FindClassA(LPCSTR name) { return name ? FindClass(NameFromA(name)) : nullptr; }
std::shared_ptr<WindowClassRecord> FindClassW(LPCWSTR name) { return name ? FindClass(NameFromW(name)) : nullptr; }

}  // namespace platform

using platform::FindClassA;
using platform::FindClassW;

ATOM RegisterClassA(const WNDCLASSA* wc) {
  // A class can be looked up by atom but must be registered under a real string.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSW info{wc->style,   wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                 wc->hCursor, wc->hbrBackground, nullptr,       nullptr};
  // Null also satisfies IS_INTRESOURCE, so the null test keeps "no menu" apart from a menu id.
  bool menu_is_id = wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName);
  std::string menu_a = wc->lpszMenuName && !menu_is_id ? wc->lpszMenuName : "";
  if (menu_is_id) info.lpszMenuName = reinterpret_cast<LPCWSTR>(wc->lpszMenuName);
  return platform::Register(info, platform::Cp1252ToUtf16(wc->lpszClassName), false, menu_a,
                            platform::Cp1252ToUtf16(menu_a), menu_is_id);
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool menu_is_id = wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName);
  std::u16string menu_w = wc->lpszMenuName && !menu_is_id ? wc->lpszMenuName : u"";
  // The menu name is also converted to Windows-1252 here, for later GetClassInfoA calls.
  return platform::Register(*wc, wc->lpszClassName, true, platform::Utf16ToCp1252(menu_w), menu_w, menu_is_id);
}

namespace {

// Takes the record already looked up by name or atom.
BOOL Unregister(const std::shared_ptr<platform::WindowClassRecord>& record) {
  if (!record) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::lock_guard guard(platform::UserMutex());
  if (record->window_count > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // Erasing by the record's own name works even when the caller passed an atom. Only the map's
  // reference goes; anyone still holding the shared pointer keeps a valid record.
  platform::Classes().erase(platform::Key(record->name));
  return TRUE;
}

}  // namespace

BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE) { return Unregister(FindClassA(class_name)); }
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) { return Unregister(FindClassW(class_name)); }

BOOL GetClassInfoA(HINSTANCE, LPCSTR class_name, WNDCLASSA* wc) {
  auto record = FindClassA(class_name);
  if (!record || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  const WNDCLASSW& info = record->info;
  *wc = WNDCLASSA{info.style,   info.lpfnWndProc,   info.cbClsExtra, info.cbWndExtra,
                  info.hInstance, info.hIcon,       info.hCursor,    info.hbrBackground,
                  nullptr,      nullptr};
  // The class name is returned as the caller passed it: the record keeps no 8-bit copy that could dangle.
  wc->lpszClassName = class_name;
  // A menu id is returned as the number it is, while a name points into the record and is valid
  // only as long as the record lives. With neither, the pointer stays null.
  if (record->menu_is_id) {
    wc->lpszMenuName = reinterpret_cast<LPCSTR>(info.lpszMenuName);
  } else if (!record->menu_name_a.empty()) {
    wc->lpszMenuName = record->menu_name_a.c_str();
  }
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR class_name, WNDCLASSW* wc) {
  auto record = FindClassW(class_name);
  if (!record || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = record->info;
  // Register stores a missing menu as a pointer to an empty string, so it is turned back into null
  // here.
  if (!record->menu_is_id && record->menu_name_w.empty()) wc->lpszMenuName = nullptr;
  return TRUE;
}

namespace {

// The shared pointer returned keeps the class alive after the lock is released, even if the window
// is destroyed meanwhile.
std::shared_ptr<platform::WindowClassRecord> ClassOf(HWND hwnd) {
  std::lock_guard guard(platform::UserMutex());
  platform::WindowRecord* w = platform::FindRecord(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w ? w->cls : nullptr;
}

// Non-negative indexes address the class's extra slots and negative ones the WNDCLASS fields. A
// result of 0 can be a real value as well as a failure.
ULONG_PTR GetClassValue(HWND hwnd, int index) {
  auto record = ClassOf(hwnd);
  if (!record) return 0;
  std::lock_guard guard(platform::UserMutex());
  const WNDCLASSW& info = record->info;
  if (index >= 0) {
    // A slot must have four bytes left within cbClsExtra: with 8, index 4 passes (4 + 4 = 8) and
    // index 5 fails.
    if (index + 4 > info.cbClsExtra) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    // A slot that was never written reads as 0.
    auto it = record->class_extra.find(index);
    return it == record->class_extra.end() ? 0 : static_cast<ULONG_PTR>(it->second);
  }
  switch (index) {
    case GCL_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(info.hbrBackground);
    case GCL_HCURSOR: return reinterpret_cast<ULONG_PTR>(info.hCursor);
    case GCL_HICON: return reinterpret_cast<ULONG_PTR>(info.hIcon);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(info.cbWndExtra);
    case GCL_WNDPROC: return reinterpret_cast<ULONG_PTR>(info.lpfnWndProc);
    case GCL_STYLE: return info.style;
    case GCL_MENUNAME: return reinterpret_cast<ULONG_PTR>(info.lpszMenuName);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

// Changes the record shared by all windows of the class and returns the previous value.
// GCL_CBWNDEXTRA and GCL_MENUNAME can be read but not set, so they end in the default case.
ULONG_PTR SetClassValue(HWND hwnd, int index, LONG_PTR value) {
  auto record = ClassOf(hwnd);
  if (!record) return 0;
  std::lock_guard guard(platform::UserMutex());
  WNDCLASSW& info = record->info;
  // The old value must be read before the write below. GetClassValue locks UserMutex again while
  // it is held here, so the mutex has to be recursive.
  ULONG_PTR old = GetClassValue(hwnd, index);
  if (index >= 0) {
    if (index + 4 > info.cbClsExtra) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    record->class_extra[index] = value;
    return old;
  }
  switch (index) {
    case GCL_HBRBACKGROUND: info.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: info.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HICON: info.hIcon = reinterpret_cast<HICON>(value); break;
    case GCL_WNDPROC: info.lpfnWndProc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: info.style = static_cast<UINT>(value); break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

}  // namespace

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) { return GetClassValue(hwnd, index); }
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) { return GetClassValue(hwnd, index); }
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return SetClassValue(hwnd, index, value);
}
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return SetClassValue(hwnd, index, value);
}
DWORD GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(GetClassValue(hwnd, index)); }
DWORD GetClassLongW(HWND hwnd, int index) { return static_cast<DWORD>(GetClassValue(hwnd, index)); }
// The 32-bit value is sign-extended on the way in, so -1 fills the whole pointer-sized slot, and
// the previous value is cut to its low 32 bits.
DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  return static_cast<DWORD>(SetClassValue(hwnd, index, value));
}
DWORD SetClassLongW(HWND hwnd, int index, LONG value) {
  return static_cast<DWORD>(SetClassValue(hwnd, index, value));
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  auto record = ClassOf(hwnd);
  if (!record || !buffer || size <= 0) return 0;
  std::string name = platform::Utf16ToCp1252(record->name);
  // One place is reserved for the terminator: "Button" with size 4 yields "But" and returns 3.
  // Size 1 writes just the terminator and returns 0.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  auto record = ClassOf(hwnd);
  if (!record || !buffer || size <= 0) return 0;
  // size counts characters, not bytes, hence the multiplication by sizeof(WCHAR) in the copy.
  size_t n = std::min(record->name.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, record->name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}
