// The desktop programs' script conditions and commands over windows and controls.
#include "platform/mfc/afx_script.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/tree_view.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/codepage.h"
#include "platform/mfc/afx_app.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(GetWindowTextW(hwnd, text.data(), length + 1), 0)));
  return text;
}

std::u16string ClassName(HWND hwnd) {
  WCHAR name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

bool BeginsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Item texts through the list messages of a list box (LB_GET...) or a combo box (CB_GET...).
std::u16string ItemText(HWND hwnd, UINT length_message, UINT text_message, int index) {
  const LRESULT length = SendMessageW(hwnd, length_message, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT copied = SendMessageW(hwnd, text_message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
  return text;
}

int FindItem(HWND hwnd, UINT count_message, UINT length_message, UINT text_message, const std::u16string& prefix) {
  const LRESULT count = SendMessageW(hwnd, count_message, 0, 0);
  for (int i = 0; i < count; ++i) {
    if (BeginsWith(ItemText(hwnd, length_message, text_message, i), prefix)) return i;
  }
  return -1;
}

POINT CentreOnScreen(HWND hwnd, const RECT& client) {
  POINT centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  ClientToScreen(hwnd, &centre);
  return centre;
}

// "#ID REST": the control of the active window and the rest of the argument.
HWND ControlOfArgument(const std::string& argument, std::string& rest, std::string& error) {
  const size_t blank = argument.find_first_of(" \t");
  const std::string id_text = argument.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : argument.substr(argument.find_first_not_of(" \t", blank));
  char* end = nullptr;
  const long id = id_text.size() > 1 && id_text[0] == '#' ? std::strtol(id_text.c_str() + 1, &end, 0) : 0;
  if (end == nullptr || *end != '\0' || id_text.size() < 2) {
    error = "needs #ID first, not '" + id_text + "'";
    return nullptr;
  }
  HWND active = GetActiveWindow();
  HWND control = active ? platform::FindControl(active, static_cast<int>(id)) : nullptr;
  if (!control) error = "no control " + id_text + " in the active window";
  return control;
}

bool SelectListItem(platform::ScriptDriver& driver, HWND list, const std::u16string& prefix, std::string& error) {
  const int index = FindItem(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, prefix);
  if (index < 0) {
    error = "no item beginning with '" + Utf16ToUtf8(prefix) + "'";
    return false;
  }
  // Scrolled into view first, as a user would before clicking.
  RECT client{};
  GetClientRect(list, &client);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  if (item.top < client.top || item.bottom > client.bottom) {
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  driver.ClickAt(CentreOnScreen(list, item));
  return true;
}

bool SelectComboItem(platform::ScriptDriver& driver, HWND combo, const std::u16string& prefix, std::string& error) {
  const int index = FindItem(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, prefix);
  if (index < 0) {
    error = "no item beginning with '" + Utf16ToUtf8(prefix) + "'";
    return false;
  }
  if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) {
    // The drop button lies at the right end of the field.
    RECT client{};
    GetClientRect(combo, &client);
    POINT button{client.right - 4, client.bottom / 2};
    ClientToScreen(combo, &button);
    driver.ClickAt(button);
    driver.RunUntilIdle();
  }
  // The dropped list holds the capture while it is open.
  HWND list = GetCapture();
  if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) || !list || list == combo) {
    error = "the combo box did not drop down";
    return false;
  }
  return SelectListItem(driver, list, prefix, error);
}

HTREEITEM NextTreeItem(HWND tree, HTREEITEM item, UINT relation) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

TVITEMW TreeItem(HWND tree, HTREEITEM item, std::u16string& text) {
  text.assign(261, u'\0');
  TVITEMW data{};
  data.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
  data.hItem = item;
  data.stateMask = TVIS_EXPANDED;
  data.pszText = text.data();
  data.cchTextMax = static_cast<int>(text.size());
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return data;
}

bool SelectTreePath(platform::ScriptDriver& driver, HWND tree, const std::string& path, std::string& error) {
  std::vector<std::u16string> levels;
  for (size_t from = 0;;) {
    const size_t at = path.find('>', from);
    levels.push_back(Utf8ToUtf16(path.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  HTREEITEM parent = nullptr;
  for (size_t level = 0; level < levels.size(); ++level) {
    HTREEITEM item = parent ? NextTreeItem(tree, parent, TVGN_CHILD) : NextTreeItem(tree, nullptr, TVGN_ROOT);
    std::u16string text;
    for (; item; item = NextTreeItem(tree, item, TVGN_NEXT)) {
      TreeItem(tree, item, text);
      if (text == levels[level]) break;
    }
    if (!item) {
      error = "no tree item '" + Utf16ToUtf8(levels[level]) + "'";
      return false;
    }
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT rect{};
    static_assert(sizeof item <= sizeof rect);
    std::memcpy(&rect, &item, sizeof item);
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) {
      error = "tree item '" + Utf16ToUtf8(levels[level]) + "' is not shown";
      return false;
    }
    if (level + 1 == levels.size()) {
      driver.ClickAt(CentreOnScreen(tree, rect));
      return true;
    }
    const TVITEMW data = TreeItem(tree, item, text);
    if (!(data.state & TVIS_EXPANDED)) {
      // The button sits in the indent left of the item's text.
      const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
      POINT button{rect.left - 2 - indent / 2, (rect.top + rect.bottom) / 2};
      if (button.x < 0 || !(GetWindowLongW(tree, GWL_STYLE) & TVS_HASBUTTONS)) {
        error = "tree item '" + Utf16ToUtf8(levels[level]) + "' has no button";
        return false;
      }
      ClientToScreen(tree, &button);
      driver.ClickAt(button);
      driver.RunUntilIdle();
      if (!(TreeItem(tree, item, text).state & TVIS_EXPANDED)) {
        error = "tree item '" + Utf16ToUtf8(levels[level]) + "' did not expand";
        return false;
      }
    }
    parent = item;
  }
  return true;
}

}  // namespace

void AfxRegisterScriptCommands(platform::ScriptDriver& driver) {
  driver.RegisterCondition("window", [](const std::string& title) {
    return platform::FindTopLevelWindow(title) != nullptr;
  });
  driver.RegisterCondition("gone", [](const std::string& title) {
    return platform::FindTopLevelWindow(title) == nullptr;
  });
  driver.RegisterCommand("activate", [](const std::string& title, std::string& error) {
    HWND window = platform::FindTopLevelWindow(title);
    if (!window) {
      error = "no window \"" + title + "\"";
      return false;
    }
    // A disabled window (the owner of a modal dialog) does not come forward for a click either.
    if (!IsWindowEnabled(window)) {
      error = "window \"" + title + "\" is disabled";
      return false;
    }
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(window);
    return true;
  });
  driver.RegisterCommand("select", [&driver](const std::string& argument, std::string& error) {
    std::string text;
    HWND control = ControlOfArgument(argument, text, error);
    if (!control) return false;
    if (text.empty()) {
      error = "select needs a text after the control";
      return false;
    }
    const std::u16string kind = ClassName(control);
    if (kind == u"ListBox") return SelectListItem(driver, control, Utf8ToUtf16(text), error);
    if (kind == u"ComboBox") return SelectComboItem(driver, control, Utf8ToUtf16(text), error);
    if (kind == u"SysTreeView32") return SelectTreePath(driver, control, text, error);
    error = "control is neither a list, a combo box nor a tree view";
    return false;
  });
  driver.RegisterCommand("expect", [](const std::string& argument, std::string& error) {
    std::string text;
    HWND control = ControlOfArgument(argument, text, error);
    if (!control) return false;
    std::u16string actual = WindowText(control);
    if (ClassName(control) == u"ListBox") {
      const LRESULT selected = SendMessageW(control, LB_GETCURSEL, 0, 0);
      actual = selected >= 0 ? ItemText(control, LB_GETTEXTLEN, LB_GETTEXT, static_cast<int>(selected)) : u"";
    }
    if (!BeginsWith(actual, Utf8ToUtf16(text))) {
      error = "expected '" + text + "', found '" + Utf16ToUtf8(actual) + "'";
      return false;
    }
    return true;
  });
  driver.RegisterCommand("quit", [](const std::string&, std::string& error) {
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || main->m_hWnd == nullptr || !IsWindow(main->m_hWnd)) {
      error = "the program has no main window";
      return false;
    }
    PostMessageW(main->m_hWnd, WM_CLOSE, 0, 0);
    return true;
  });
}
