// The wait cursor for a scope: shown on construction, the previous cursor back at the end of the scope (or earlier
// with Restore).
#pragma once

#include "platform/user/user.h"

class WaitCursor {
 public:
  WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcWait)))) {}
  ~WaitCursor() { Restore(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  void Restore() {
    if (m_restored) return;
    SetCursor(m_previous);
    m_restored = true;
  }

 private:
  HCURSOR m_previous;
  bool m_restored = false;
};
