// What a user does in the place search, as the place-search tests do it on the headless host: typing into a field
// key by key, and choosing the first line of an entry's list that begins with a text, as a click in the list does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "desktop/shell/place_search_dialog.h"
#include "platform/host/script_driver.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"

namespace place_search_test {

inline void Type(platform::ScriptDriver& driver, HWND target, const std::string& text) {
  ::SetFocus(target);
  driver.RunUntilIdle();
  for (char c : text) {
    platform::InjectChar(static_cast<WCHAR>(static_cast<unsigned char>(c)));
    driver.RunUntilIdle();
  }
}

// Types `typed` into the emptied entry and chooses its first line that begins with `line`.
inline void Choose(platform::ScriptDriver& driver, PlaceSearchDialog& dialog, AutoComboBox& entry,
                   const std::string& typed, const std::string& line) {
  const HWND edit = ::GetWindow(entry.m_hWnd, GW_CHILD);
  if (edit != nullptr) ::SetWindowTextA(edit, "");
  Type(driver, edit != nullptr ? edit : entry.m_hWnd, typed);
  int found = -1;
  for (int i = 0; found < 0 && (i < entry.GetCount() || entry.LoadChunk() > 0); ++i) {
    CString text;
    entry.GetLBText(i, text);
    if (std::string(text.Str()).rfind(line, 0) == 0) found = i;
  }
  ASSERT_GE(found, 0) << "no line " << line << " after typing " << typed << ": " << entry.GetCount() << " lines";
  entry.SetCurSel(found);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(entry.GetDlgCtrlID(), CBN_SELCHANGE), reinterpret_cast<LPARAM>(entry.m_hWnd));
  driver.RunUntilIdle();
}

}  // namespace place_search_test
