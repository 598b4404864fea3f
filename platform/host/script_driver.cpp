// The script driver: synthetic input through the layer's routing, loop running, clock advancing, modal answers
// and screenshots, and the script-text interpreter of the programs' --script option.
#include "platform/host/script_driver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/controls/control_types.h"
#include "platform/controls/tree_view.h"
#include "platform/host/screen_capture.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/threads.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"

namespace platform {
namespace {

constexpr WORD kButtonClicked = 0;

// How often an idle loop looks at an unfinished `wait` again when no message wakes it (real time).
constexpr DWORD kWaitPollMs = 5;
constexpr long kDefaultWaitSeconds = 10;
constexpr int64_t kHandshakeWatchdogMs = 10000;
constexpr long kAdvanceStepMs = 1000;
// Real time a step of the fake clock waits at most for the threads it released (a watchdog: settling ends as soon as
// they wait again), and how often the UI thread and they may hand work back and forth within one step.
constexpr DWORD kSettleWatchdogMs = 5000;
constexpr int kSettleRounds = 1000;

std::atomic<int> g_scripted_input{0};

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool SettingOn(const char* key) {
  std::string value = Setting(key, "");
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "1" || value == "on" || value == "true" || value == "yes";
}

// The text after the first word of a line, leading and trailing blanks removed.
std::string RestOfLine(const std::string& line, const std::string& first_word) {
  size_t start = line.find(first_word);
  start = start == std::string::npos ? line.size() : start + first_word.size();
  std::string rest = line.substr(start);
  rest.erase(0, rest.find_first_not_of(" \t"));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

POINT ToScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 0);
  return end && *end == '\0' && errno != ERANGE;
}

// Script points are screen coordinates a mouse message can carry (16-bit signed, as GET_X_LPARAM reads them). A
// point off the screen is fine (a drag may end outside every window); one beyond this range would wrap around in
// the message and is refused instead.
constexpr long kMinCoordinate = -32768;
constexpr long kMaxCoordinate = 32767;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Keys typed for characters that have one; others go in as WM_CHAR directly.
bool KeyForCharacter(char16_t c, int& vk, bool& shift) {
  shift = false;
  if (c >= u'a' && c <= u'z') {
    vk = 'A' + (c - u'a');
    return true;
  }
  if (c >= u'A' && c <= u'Z') {
    vk = c;
    shift = true;
    return true;
  }
  if (c >= u'0' && c <= u'9') {
    vk = c;
    return true;
  }
  if (c == u' ') {
    vk = VK_SPACE;
    return true;
  }
  return false;
}

}  // namespace

namespace {

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(GetWindowTextW(hwnd, text.data(), length + 1), 0)));
  return text;
}

HWND FindControlIn(HWND parent, int id, bool visible_only) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (visible_only && !IsWindowVisible(child)) continue;
    if (GetDlgCtrlID(child) == id) return child;
  }
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (visible_only && !IsWindowVisible(child)) continue;
    if (HWND found = FindControlIn(child, id, visible_only)) return found;
  }
  return nullptr;
}

}  // namespace

HWND FindControl(HWND parent, int id) {
  // A control the user can see wins over a hidden one of the same id: a frame that switches its panels keeps the
  // hidden ones, whose controls reuse the visible panel's ids.
  if (HWND found = FindControlIn(parent, id, true)) return found;
  return FindControlIn(parent, id, false);
}

HWND FindTopLevelWindow(const std::string& title) {
  const std::u16string wanted = Utf8ToUtf16(title);
  const std::vector<HWND> windows = VisibleTopLevelWindowsBottomUp();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (WindowText(*it) == wanted) return *it;
  }
  return nullptr;
}

namespace {

// An item's text as a script names it: without '&' markers and without the accelerator after a tab.
std::u16string PlainMenuText(HMENU menu, int position) {
  const UINT item = static_cast<UINT>(position);
  const int length = GetMenuStringW(menu, item, nullptr, 0, MF_BYPOSITION);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(GetMenuStringW(menu, item, text.data(), length + 1, MF_BYPOSITION), 0)));
  text = text.substr(0, text.find(u'\t'));
  std::u16string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    plain.push_back(text[i]);
  }
  return plain;
}

// Depth bound: a menu appended to its own sub-menu would otherwise be searched for ever.
constexpr int kMaxMenuDepth = 16;

bool FindMenuId(HMENU menu, UINT id, int depth, std::vector<std::pair<HMENU, int>>& path) {
  if (depth > kMaxMenuDepth) return false;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    path.emplace_back(menu, i);
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (FindMenuId(sub, id, depth + 1, path)) return true;
    } else if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) &&
               GetMenuItemID(menu, i) == id) {
      return true;
    }
    path.pop_back();
  }
  return false;
}

}  // namespace

std::vector<std::pair<HMENU, int>> MenuPathToId(HMENU menu, UINT id) {
  std::vector<std::pair<HMENU, int>> path;
  if (!menu || !FindMenuId(menu, id, 0, path)) path.clear();
  return path;
}

std::vector<std::pair<HMENU, int>> MenuPathToTexts(HMENU menu, const std::vector<std::u16string>& texts) {
  std::vector<std::pair<HMENU, int>> path;
  for (const std::u16string& text : texts) {
    const int count = menu ? GetMenuItemCount(menu) : -1;
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
      if (PlainMenuText(menu, i) == text) found = i;
    }
    if (found < 0) return {};
    path.emplace_back(menu, found);
    menu = GetSubMenu(menu, found);
  }
  return path;
}

int VirtualKeyFromName(const std::string& name) {
  static const std::unordered_map<std::string, int> kNames = {
      {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},     {"ESCAPE", VK_ESCAPE},     {"TAB", VK_TAB},
      {"SPACE", VK_SPACE},   {"LEFT", VK_LEFT},        {"UP", VK_UP},             {"RIGHT", VK_RIGHT},
      {"DOWN", VK_DOWN},     {"BACK", VK_BACK},        {"DELETE", VK_DELETE},     {"ADD", VK_ADD},
      {"SUBTRACT", VK_SUBTRACT}, {"SHIFT", VK_SHIFT},  {"CONTROL", VK_CONTROL},   {"ALT", VK_MENU},
      {"HOME", VK_HOME},     {"END", VK_END},          {"PRIOR", VK_PRIOR},       {"NEXT", VK_NEXT},
      {"F1", VK_F1},         {"F2", VK_F2},            {"F3", VK_F3},             {"F4", VK_F4},
      {"F5", VK_F5},         {"F6", VK_F6},            {"F7", VK_F7},             {"F8", VK_F8},
      {"F9", VK_F9},         {"F10", VK_F10},          {"F11", VK_F11},           {"F12", VK_F12}};
  std::string upper;
  for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  auto it = kNames.find(upper);
  if (it != kNames.end()) return it->second;
  if (upper.size() == 1 && std::isalnum(static_cast<unsigned char>(upper[0]))) return upper[0];
  long value = 0;
  if (ParseNumber(name, value) && value > 0 && value < 256) return static_cast<int>(value);
  return 0;
}

// ---- Commands over windows and controls ---------------------------------------------------------------------------

namespace {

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
  return ToScreen(hwnd, POINT{(client.left + client.right) / 2, (client.top + client.bottom) / 2});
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
  HWND control = active ? FindControl(active, static_cast<int>(id)) : nullptr;
  if (!control) error = "no control " + id_text + " in the active window";
  return control;
}

bool SelectListItem(ScriptDriver& driver, HWND list, const std::u16string& prefix, std::string& error) {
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

bool SelectComboItem(ScriptDriver& driver, HWND combo, const std::u16string& prefix, std::string& error) {
  const int index = FindItem(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, prefix);
  if (index < 0) {
    error = "no item beginning with '" + Utf16ToUtf8(prefix) + "'";
    return false;
  }
  if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) {
    // The drop button lies at the right end of the field.
    RECT client{};
    GetClientRect(combo, &client);
    driver.ClickAt(ToScreen(combo, POINT{client.right - 4, client.bottom / 2}));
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

bool SelectTreePath(ScriptDriver& driver, HWND tree, const std::string& path, std::string& error) {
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
      driver.ClickAt(ToScreen(tree, button));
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

bool Activate(const std::string& title, std::string& error) {
  HWND window = FindTopLevelWindow(title);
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
}

bool Select(ScriptDriver& driver, const std::string& argument, std::string& error) {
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
}

bool Expect(const std::string& argument, std::string& error) {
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
}

// One debug line per descendant of the active window with the id, shown or not: its text and, for a combo box or a
// list of any class (a program's own list classes too), its entries.
bool DumpControl(const std::string& argument, std::string& error) {
  if (argument.size() < 2 || argument[0] != '#') {
    error = "dump takes #ID";
    return false;
  }
  struct Search {
    int id;
    std::vector<HWND> found;
  } search{std::atoi(argument.c_str() + 1), {}};
  EnumChildWindows(
      GetActiveWindow(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        if (GetDlgCtrlID(window) == wanted->id) wanted->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.found.empty()) {
    error = "no control " + argument + " in the active window";
    return false;
  }
  for (HWND window : search.found) {
    const std::string kind = Utf16ToUtf8(ClassName(window));
    std::string line = "control " + std::to_string(search.id) + " " + kind + ": text '" +
                       Utf16ToUtf8(WindowText(window)) + "'";
    std::string upper = kind;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool combo = upper.find("COMBO") != std::string::npos;
    const bool list = !combo && upper.find("LIST") != std::string::npos;
    if (combo || list) {
      const LRESULT count = SendMessageW(window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      line += "; " + std::to_string(count) + " entries:";
      for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
        std::u16string entry(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
        SendMessageW(window, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
        line += (i == 0 ? " " : "|") + Utf16ToUtf8(entry);
      }
    }
    OutputDebugStringW(Utf8ToUtf16(line).c_str());
  }
  return true;
}

bool PasteText(const std::string& argument, std::string& error) {
  HWND focus = GetFocus();
  if (focus == nullptr) {
    error = "paste needs a focused box";
    return false;
  }
  SetWindowTextW(focus, Utf8ToUtf16(argument).c_str());
  // The caret to the end, where a paste leaves it; the key is what tells the box's owner that its text changed (a
  // combo box tells its page on every key).
  SendMessageW(focus, WM_KEYDOWN, VK_END, 0);
  SendMessageW(focus, WM_KEYUP, VK_END, 0);
  return true;
}

// One long step would hand a receiver all the fixes of its span at once, and a position chain matching only the
// newest of a batch would run a trip's distance straight across the corners in between.
bool AdvanceSeconds(ScriptDriver& driver, const std::string& argument, std::string& error) {
  char* end = nullptr;
  const long ms = std::strtol(argument.c_str(), &end, 10);
  if (end == argument.c_str() || ms < 0) {
    error = "advance-seconds takes a number of milliseconds";
    return false;
  }
  for (long done = 0; done < ms; done += kAdvanceStepMs) {
    if (!driver.AdvanceClock(static_cast<uint64_t>(std::min(kAdvanceStepMs, ms - done)))) {
      error = "advance-seconds needs the fake clock";
      return false;
    }
    if (driver.QuitSeen()) {
      error = "the program quit during advance-seconds";
      return false;
    }
  }
  return true;
}

}  // namespace

void ScriptDriver::RegisterControlCommands() {
  RegisterCommand("activate", Activate);
  RegisterCommand("select", [this](const std::string& argument, std::string& error) {
    return Select(*this, argument, error);
  });
  RegisterCommand("expect", Expect);
  RegisterCommand("dump", DumpControl);
  RegisterCommand("paste", PasteText);
  RegisterCommand("advance-seconds", [this](const std::string& argument, std::string& error) {
    return AdvanceSeconds(*this, argument, error);
  });
}

void SetScriptedInputActive(bool active) {
  if (active) {
    ++g_scripted_input;
  } else if (g_scripted_input > 0) {
    --g_scripted_input;
  }
}

bool ScriptedInputActive() { return g_scripted_input > 0; }

ScriptDriver::ScriptDriver() {
  OnModalLoop([this](HWND dialog) { return OnModalIdle(dialog); });
  m_outer_idle_hook = platform::OnThreadIdle([this] { return OnThreadIdle(); });
  const auto logged_since = [](uint64_t mark, const std::string& text) {
    for (const std::string& line : DebugLogSince(mark)) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  RegisterCondition("log", [this, logged_since](const std::string& text) { return logged_since(m_log_mark, text); });
  RegisterCondition("logged", [this, logged_since](const std::string& text) {
    return logged_since(m_previous_log_mark, text);
  });
  // `lines N PATH`: the file (a device path starting with a backslash, else a host path) has at least N lines, e.g.
  // what a helper program the script started has written so far.
  RegisterCondition("lines", [](const std::string& argument) {
    char* end = nullptr;
    const long wanted = std::strtol(argument.c_str(), &end, 10);
    if (end == argument.c_str() || *end != ' ' || wanted < 0) return false;
    std::string path = RestOfLine(argument, argument.substr(0, static_cast<size_t>(end - argument.c_str())));
    if (!path.empty() && path[0] == '\\') path = HostPathW(Utf8ToUtf16(path));
    std::ifstream in(path, std::ios::binary);
    long lines = 0;
    for (std::string line; lines < wanted && std::getline(in, line);) ++lines;
    return lines >= wanted;
  });
  RegisterControlCommands();
}

ScriptDriver::~ScriptDriver() {
  SetRunning(false);
  platform::OnThreadIdle(std::move(m_outer_idle_hook));
  OnModalLoop(nullptr);
}

void ScriptDriver::SetRunning(bool running) {
  if (running == m_running) return;
  m_running = running;
  SetScriptedInputActive(running);
}

void ScriptDriver::RegisterCommand(const std::string& name, Command command) { m_commands[name] = std::move(command); }

void ScriptDriver::RegisterCondition(const std::string& name, Condition condition, bool takes_argument) {
  m_conditions[name] = RegisteredCondition{std::move(condition), takes_argument};
}

bool ScriptDriver::ConditionHolds(const std::string& text, bool& holds, std::string& error) {
  const std::vector<std::string> words = Words(text);
  auto it = words.empty() ? m_conditions.end() : m_conditions.find(words[0]);
  if (it == m_conditions.end()) {
    error = "unknown condition '" + (words.empty() ? std::string() : words[0]) + "'";
    return false;
  }
  holds = it->second.condition(RestOfLine(text, words[0]));
  return true;
}

void ScriptDriver::Click(HWND hwnd, POINT client) { ClickAt(ToScreen(hwnd, client)); }

void ScriptDriver::ClickAt(POINT screen) {
  InjectMouseButton(screen, MouseButton::kLeft, true);
  InjectMouseButton(screen, MouseButton::kLeft, false);
  SettleInput();
}

void ScriptDriver::RightClickAt(POINT screen) {
  InjectMouseButton(screen, MouseButton::kRight, true);
  InjectMouseButton(screen, MouseButton::kRight, false);
  SettleInput();
}

bool ScriptDriver::ClickControl(HWND parent, int id) {
  HWND control = FindControl(parent, id);
  if (!control) return false;
  RECT client;
  GetClientRect(control, &client);
  Click(control, POINT{client.right / 2, client.bottom / 2});
  return true;
}

bool ScriptDriver::ClickControl(HWND parent, int id, POINT client) {
  HWND control = FindControl(parent, id);
  if (!control) return false;
  Click(control, client);
  return true;
}

void ScriptDriver::Drag(HWND hwnd, POINT from, POINT to, int steps) {
  DragAt(ToScreen(hwnd, from), ToScreen(hwnd, to), steps);
}

void ScriptDriver::DragAt(POINT from, POINT to, int steps) {
  steps = std::max(steps, 1);
  // All input goes in before the loop runs: a drag handler may run its own loop until the button comes up.
  InjectMouseButton(from, MouseButton::kLeft, true);
  // In 64 bits: the distance times the step number overflows 32 bits for far-apart points.
  const auto along = [steps](LONG a, LONG b, int i) {
    return static_cast<LONG>(int64_t{a} + (int64_t{b} - int64_t{a}) * i / steps);
  };
  for (int i = 1; i <= steps; ++i) InjectMouseMove(POINT{along(from.x, to.x, i), along(from.y, to.y, i)});
  InjectMouseButton(to, MouseButton::kLeft, false);
  SettleInput();
}

void ScriptDriver::TypeText(const std::u16string& text) {
  for (char16_t c : text) {
    int vk = 0;
    bool shift = false;
    if (KeyForCharacter(c, vk, shift)) {
      if (shift) InjectKey(VK_SHIFT, true);
      InjectKey(vk, true);
      InjectKey(vk, false);
      if (shift) InjectKey(VK_SHIFT, false);
    } else {
      InjectChar(c);
    }
    SettleInput();
  }
}

void ScriptDriver::SettleInput() {
  // Attached, the loop that is idle takes the input itself when the command returns (the program's translation and
  // accelerators, a dialog's keys); the next command runs only once it is idle again.
  if (!m_attached) RunUntilIdle();
}

void ScriptDriver::PressKey(int virtual_key) {
  InjectKey(virtual_key, true);
  InjectKey(virtual_key, false);
  SettleInput();
}

void ScriptDriver::KeyDown(int virtual_key) {
  InjectKey(virtual_key, true);
  SettleInput();
}

void ScriptDriver::KeyUp(int virtual_key) {
  InjectKey(virtual_key, false);
  SettleInput();
}

bool ScriptDriver::RunUntilIdle(int max_messages) {
  for (int i = 0; i < max_messages; ++i) {
    if (ThreadQueueIsIdle()) return true;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
    if (msg.message == WM_QUIT) {
      m_quit_seen = true;
      m_quit_code = static_cast<int>(msg.wParam);
      // Attached to a program, the quit belongs to the program's own loop, which must still see it.
      if (m_attached) PostQuitMessage(m_quit_code);
      return false;
    }
    // Inside a modal loop, the loop's own handling (the dialog keys) comes first, as it would for real input.
    if (m_modal_dialog && IsWindow(m_modal_dialog) && FilterModalMessage(m_modal_dialog, &msg)) continue;
    if (m_filter && m_filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return ThreadQueueIsIdle();
}

bool ScriptDriver::AdvanceClock(uint64_t ms) {
  auto* fake = dynamic_cast<FakeClock*>(&CurrentClock());
  if (!fake) return false;
  // Step from timer to timer so that every period in between is delivered.
  uint64_t left = ms;
  while (left > 0) {
    DWORD next = NextTimerDueIn();
    uint64_t step = next == INFINITE ? left : std::min<uint64_t>(std::max<DWORD>(next, 1), left);
    fake->Advance(step);
    left -= step;
    SettleThreads();
  }
  SettleThreads();
  return true;
}

void ScriptDriver::SettleThreads() {
  // Threads woken by the step (a receiver, a simulator, a worker) post to this thread, which may wake them again;
  // the step is over when they all wait again and this thread is idle.
  for (int round = 0; round < kSettleRounds; ++round) {
    if (!SettleReleasedThreads(kSettleWatchdogMs)) {
      OutputDebugStringA("script: threads still running after a step of the fake clock\n");
      RunUntilIdle();
      return;
    }
    if (!RunUntilIdle() || m_quit_seen) return;
    if (ReleasedThreadCount() == 0) return;
  }
}

void ScriptDriver::AnswerNextModal(int command_id) { m_answers.push_back(command_id); }

bool ScriptDriver::ChooseMenuItem(HWND hwnd, UINT id) { return ClickMenuPath(hwnd, MenuPathToId(GetMenu(hwnd), id)); }

bool ScriptDriver::ChooseMenuPath(HWND hwnd, const std::vector<std::u16string>& texts) {
  return ClickMenuPath(hwnd, MenuPathToTexts(GetMenu(hwnd), texts));
}

bool ScriptDriver::ClickMenuPath(HWND hwnd, const std::vector<std::pair<HMENU, int>>& path) {
  if (path.empty() || MenuLoopActive()) return false;
  const auto outer_steps = std::exchange(m_menu_steps, path);
  const size_t outer_step = std::exchange(m_menu_step, 0);
  HWND outer_window = std::exchange(m_menu_window, hwnd);
  m_menu_failed = false;
  // The bar item is clicked now; the pop-up items are clicked from the menu loop as each pop-up opens.
  const bool started = NextMenuStep();
  if (started) RunUntilIdle();
  const bool done = started && !m_menu_failed && m_menu_step == m_menu_steps.size();
  m_menu_steps = outer_steps;
  m_menu_step = outer_step;
  m_menu_window = outer_window;
  return done;
}

bool ScriptDriver::NextMenuStep() {
  const auto [menu, position] = m_menu_steps[m_menu_step];
  RECT item{};
  if (!GetMenuItemRect(m_menu_window, menu, static_cast<UINT>(position), &item)) {
    m_menu_failed = true;
    return false;
  }
  ++m_menu_step;
  const POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  InjectMouseButton(centre, MouseButton::kLeft, true);
  InjectMouseButton(centre, MouseButton::kLeft, false);
  return true;
}

bool ScriptDriver::OnModalIdle(HWND dialog) {
  if (MenuLoopActive()) {
    if (!m_menu_steps.empty()) {
      if (m_menu_step < m_menu_steps.size() && NextMenuStep()) return true;
      // A pop-up on the way did not open, or the last click chose nothing (a grey item): Alt leaves the menus.
      m_menu_failed = true;
      InjectKey(VK_MENU, true);
      InjectKey(VK_MENU, false);
      return true;
    }
    // Answers wait for the next dialog; the next command runs inside the menu loop.
    m_wake_posted = false;
    if (m_wait.active && !SettleWait()) return false;
    if (LineReady()) {
      RunNextLine();
      EndScriptIfDone();
      return true;
    }
    return false;
  }
  m_wake_posted = false;
  if (m_wait.active && !SettleWait()) return false;
  if (!m_answers.empty()) {
    int id = m_answers.front();
    m_answers.erase(m_answers.begin());
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, kButtonClicked), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return true;
  }
  if (LineReady()) {
    HWND outer = std::exchange(m_modal_dialog, dialog);
    RunNextLine();
    m_modal_dialog = outer;
    EndScriptIfDone();
    return true;
  }
  EndScriptIfDone();
  return false;
}

bool ScriptDriver::LineReady() {
  return m_running && !m_wait.active && m_script_error.empty() && m_next_line < m_lines.size();
}

bool ScriptDriver::SettleWait() {
  bool holds = false;
  std::string error;
  if (!ConditionHolds(m_wait.condition, holds, error)) holds = false;
  if (holds) {
    m_wait.active = false;
    return true;
  }
  if (SteadyMs() < m_wait.deadline_ms) return false;
  // The watchdog ran out inside a nested loop: the script fails here, since the `wait` that started it cannot
  // come back until that loop ends.
  m_wait.active = false;
  m_wait.failed = true;
  if (m_script_error.empty()) {
    m_script_error = "line " + std::to_string(m_wait.line) + ": '" + m_wait.condition + "' did not hold within " +
                     std::to_string(m_wait.seconds) + " s";
  }
  EndScriptIfDone();
  return true;
}

DWORD ScriptDriver::OnThreadIdle() {
  if (!m_running) return INFINITE;
  if (m_wait.active && !SettleWait()) return kWaitPollMs;
  if (!LineReady()) {
    EndScriptIfDone();
    return INFINITE;
  }
  // A modal loop runs the next line itself with its dialog known (keys pass the dialog manager). Wake the loop
  // once so that it gets the chance; when the thread is idle again and no modal loop took the line, this is a
  // loop of the program's own, and the line runs here.
  if (!m_wake_posted) {
    m_wake_posted = true;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    return 0;
  }
  m_wake_posted = false;
  RunNextLine();
  EndScriptIfDone();
  return 0;
}

void ScriptDriver::EndScriptIfDone() {
  if (!m_attached || m_end_reported || !m_running) return;
  const bool failed = !m_script_error.empty();
  if (!failed && (m_wait.active || m_next_line < m_lines.size())) return;
  m_end_reported = true;
  SetRunning(false);
  if (m_on_end) m_on_end(m_script_error);
}

void ScriptDriver::Load(const std::string& text, bool attached) {
  m_lines.clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) m_lines.push_back(line);
  m_next_line = 0;
  m_script_error.clear();
  m_wait = Wait{};
  m_attached = attached;
  SetRunning(true);
}

namespace {

// The whole script file; false with the reason in `error` when it cannot be read.
bool ReadScriptFile(const std::string& host_path, std::string& text, std::string& error) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    error = "cannot read script " + host_path;
    return false;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

}  // namespace

void ScriptDriver::Attach(const std::string& text) {
  m_end_reported = false;
  m_wake_posted = false;
  Load(text, true);
}

bool ScriptDriver::AttachFile(const std::string& host_path, std::string& error) {
  std::string text;
  if (!ReadScriptFile(host_path, text, error)) return false;
  Attach(text);
  return true;
}

void ScriptDriver::OnScriptEnd(std::function<void(const std::string& error)> done) { m_on_end = std::move(done); }

bool ScriptDriver::WaitUntil(const std::string& condition, long seconds, std::string& error) {
  m_wait = Wait{true, false, condition, SteadyMs() + int64_t{seconds} * 1000, seconds, m_next_line};
  for (;;) {
    if (!m_wait.active) break;
    bool holds = false;
    if (!ConditionHolds(condition, holds, error)) {
      m_wait.active = false;
      return false;
    }
    if (holds) {
      m_wait.active = false;
      break;
    }
    if (SteadyMs() >= m_wait.deadline_ms) {
      m_wait.active = false;
      error = "'" + condition + "' did not hold within " + std::to_string(seconds) + " s";
      return false;
    }
    RunUntilIdle();
    if (m_quit_seen) {
      // A wait that held inside a nested loop (a modal dialog's, whose answer then ended the program) is done.
      if (!m_wait.active && !m_wait.failed) break;
      m_wait.active = false;
      error = "the program quit while waiting for '" + condition + "'";
      return false;
    }
    // Nothing to do: the condition may still come true on another thread (a log line, a state).
    if (m_wait.active && ThreadQueueIsIdle()) SleepRealMs(static_cast<int>(kWaitPollMs));
  }
  if (m_wait.failed) {
    error = "'" + condition + "' did not hold within " + std::to_string(seconds) + " s";
    return false;
  }
  return true;
}

bool ScriptDriver::AdvanceUntil(const std::string& condition, long max_ms, std::string& error) {
  if (!dynamic_cast<FakeClock*>(&CurrentClock())) {
    error = "advance-until needs the fake clock";
    return false;
  }
  long advanced = 0;
  for (;;) {
    bool holds = false;
    if (!ConditionHolds(condition, holds, error)) return false;
    if (holds) return true;
    if (advanced >= max_ms) {
      error = "'" + condition + "' did not hold after " + std::to_string(max_ms) + " ms of fake time";
      return false;
    }
    const long step = std::min(kAdvanceStepMs, max_ms - advanced);
    AdvanceClock(static_cast<uint64_t>(step));
    advanced += step;
    if (m_quit_seen) {
      error = "the program quit while advancing until '" + condition + "'";
      return false;
    }
  }
}

bool ScriptDriver::Handshake(const std::string& name, std::string& error) {
  RunUntilIdle();
  if (!SaveScreen(name + ".png")) {
    error = "cannot save the screen to " + name + ".png";
    return false;
  }
  if (!SettingOn("script.handshake")) return true;
  const std::string ready = name + ".ready";
  const std::string done = name + ".done";
  std::error_code ignored;
  std::filesystem::remove(done, ignored);
  {
    std::ofstream out(ready, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot create " + ready;
      return false;
    }
  }
  // A window system shows what the host handed it a little later (a window being mapped): a few more polls
  // before the other side looks. The screen stays as it is meanwhile, but the program goes on taking its messages
  // (the host presents, a worker's post is served), as it would while a user looks.
  for (int i = 0; i < 3; ++i) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    RunUntilIdle();
    SleepRealMs(20);
  }
  const int64_t deadline = SteadyMs() + kHandshakeWatchdogMs;
  while (!std::filesystem::exists(done, ignored)) {
    if (SteadyMs() >= deadline) {
      error = "no " + done + " within " + std::to_string(kHandshakeWatchdogMs / 1000) + " s";
      return false;
    }
    RunUntilIdle();
    SleepRealMs(5);
  }
  std::filesystem::remove(done, ignored);
  std::filesystem::remove(ready, ignored);
  return true;
}

bool ScriptDriver::SaveScreen(const std::string& host_path) { return SaveScreenPng(host_path); }

bool ScriptDriver::SaveWindow(HWND hwnd, const std::string& host_path) { return SaveWindowPng(hwnd, host_path); }

bool ScriptDriver::RunScript(const std::string& text, std::string& error) {
  Load(text, false);
  while (m_next_line < m_lines.size() && m_script_error.empty()) RunNextLine();
  SetRunning(false);
  error = m_script_error;
  return error.empty();
}

void ScriptDriver::RunNextLine() {
  // Lines run from inside a modal or menu loop too: the error names the line wherever it ran.
  const size_t number = m_next_line + 1;
  const std::string line = m_lines[m_next_line++];
  std::string error;
  m_previous_log_mark = m_log_mark;
  m_log_mark = DebugLogWritten();
  if (!RunCommand(line, error) && m_script_error.empty()) {
    m_script_error = "line " + std::to_string(number) + ": " + error;
  }
}

bool ScriptDriver::RunScriptFile(const std::string& host_path, std::string& error) {
  std::string text;
  return ReadScriptFile(host_path, text, error) && RunScript(text, error);
}

bool ScriptDriver::RunCommand(const std::string& raw_line, std::string& error) {
  std::string line = raw_line;
  if (size_t hash = line.find('#'); hash != std::string::npos) {
    // '#' starts a comment unless it names a control ("#12").
    bool control = hash + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[hash + 1]));
    if (!control) line.erase(hash);
  }
  std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  const std::string& command = words[0];
  auto number = [&](size_t index, long& value) {
    if (index >= words.size() || !ParseNumber(words[index], value)) {
      error = "'" + command + "' needs a number as argument " + std::to_string(index);
      return false;
    }
    return true;
  };
  auto coordinate = [&](size_t index, long& value) {
    if (!number(index, value)) return false;
    if (value < kMinCoordinate || value > kMaxCoordinate) {
      error = "'" + command + "' coordinate " + words[index] + " (argument " + std::to_string(index) +
              ") lies outside " + std::to_string(kMinCoordinate) + ".." + std::to_string(kMaxCoordinate);
      return false;
    }
    return true;
  };
  if (command == "type") {
    size_t start = raw_line.find("type") + 4;
    if (start < raw_line.size() && raw_line[start] == ' ') ++start;
    TypeText(Utf8ToUtf16(raw_line.substr(std::min(start, raw_line.size()))));
    return true;
  }
  if (command == "click" || command == "rclick") {
    if (words.size() >= 2 && words[1][0] == '#') {
      long id = 0;
      if (!ParseNumber(words[1].substr(1), id)) {
        error = "bad control id " + words[1];
        return false;
      }
      HWND active = GetActiveWindow();
      HWND control = active ? FindControl(active, static_cast<int>(id)) : nullptr;
      if (!control) {
        error = "no control " + words[1] + " in the active window";
        return false;
      }
      RECT client;
      GetClientRect(control, &client);
      POINT at{client.right / 2, client.bottom / 2};
      long x = 0;
      long y = 0;
      if (words.size() >= 4) {
        if (!coordinate(2, x) || !coordinate(3, y)) return false;
        at = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
      }
      POINT screen = ToScreen(control, at);
      if (command == "click") {
        ClickAt(screen);
      } else {
        RightClickAt(screen);
      }
      return true;
    }
    long x = 0;
    long y = 0;
    if (!coordinate(1, x) || !coordinate(2, y)) return false;
    POINT screen{static_cast<LONG>(x), static_cast<LONG>(y)};
    if (command == "click") {
      ClickAt(screen);
    } else {
      RightClickAt(screen);
    }
    return true;
  }
  if (command == "drag") {
    long x1 = 0;
    long y1 = 0;
    long x2 = 0;
    long y2 = 0;
    long steps = 4;
    if (!coordinate(1, x1) || !coordinate(2, y1) || !coordinate(3, x2) || !coordinate(4, y2)) return false;
    if (words.size() > 5 && !number(5, steps)) return false;
    DragAt(POINT{static_cast<LONG>(x1), static_cast<LONG>(y1)}, POINT{static_cast<LONG>(x2), static_cast<LONG>(y2)},
           static_cast<int>(std::clamp(steps, 1L, 1000L)));
    return true;
  }
  if (command == "key" || command == "keydown" || command == "keyup") {
    int vk = words.size() >= 2 ? VirtualKeyFromName(words[1]) : 0;
    if (!vk) {
      error = "unknown key " + (words.size() >= 2 ? words[1] : std::string());
      return false;
    }
    if (command == "key") {
      PressKey(vk);
    } else if (command == "keydown") {
      KeyDown(vk);
    } else {
      KeyUp(vk);
    }
    return true;
  }
  if (command == "idle") {
    if (!RunUntilIdle() && !m_quit_seen) {
      error = "the message loop does not become idle";
      return false;
    }
    return true;
  }
  if (command == "advance") {
    long ms = 0;
    if (!number(1, ms) || ms < 0) return false;
    if (!AdvanceClock(static_cast<uint64_t>(ms))) {
      error = "advance needs the fake clock";
      return false;
    }
    return true;
  }
  if (command == "answer") {
    long id = 0;
    if (!number(1, id)) return false;
    AnswerNextModal(static_cast<int>(id));
    return true;
  }
  if (command == "menu") {
    HWND window = GetActiveWindow();
    if (!window || !GetMenu(window)) {
      error = "the active window has no menu";
      return false;
    }
    size_t start = raw_line.find("menu") + 4;
    std::string rest = raw_line.substr(std::min(start, raw_line.size()));
    rest.erase(0, rest.find_first_not_of(' '));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
    bool chosen = false;
    long id = 0;
    if (!rest.empty() && rest[0] == '#' && ParseNumber(rest.substr(1), id)) {
      chosen = ChooseMenuItem(window, static_cast<UINT>(id));
    } else {
      std::vector<std::u16string> texts;
      size_t from = 0;
      for (size_t at = rest.find('>'); ; at = rest.find('>', from)) {
        texts.push_back(Utf8ToUtf16(rest.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos) break;
        from = at + 1;
      }
      chosen = !rest.empty() && ChooseMenuPath(window, texts);
    }
    if (!chosen) {
      error = "no menu item " + rest;
      return false;
    }
    return true;
  }
  if (command == "screenshot") {
    if (words.size() < 2 || !SaveScreen(words[1])) {
      error = "cannot save the screen";
      return false;
    }
    return true;
  }
  if (command == "snapshot") {
    if (words.size() < 3) {
      error = "snapshot needs a window and a path";
      return false;
    }
    HWND window = GetActiveWindow();
    if (words[1][0] == '"') {
      // A title may hold blanks: it runs to the next quote, the path follows it.
      const std::string rest = RestOfLine(line, command);
      const size_t close = rest.find('"', 1);
      const std::string path = close == std::string::npos ? std::string() : RestOfLine(rest.substr(close + 1), "");
      if (close == std::string::npos || path.empty() || path.find_first_of(" \t") != std::string::npos) {
        error = "snapshot needs \"TITLE\" PATH";
        return false;
      }
      const std::string title = rest.substr(1, close - 1);
      window = FindTopLevelWindow(title);
      if (!window) {
        error = "no window \"" + title + "\"";
        return false;
      }
      if (!SaveWindow(window, path)) {
        error = "cannot save window \"" + title + "\" to " + path;
        return false;
      }
      return true;
    }
    if (words[1] != "active") {
      long id = 0;
      if (words[1][0] != '#' || !ParseNumber(words[1].substr(1), id) || !window) {
        error = "bad window " + words[1];
        return false;
      }
      window = FindControl(window, static_cast<int>(id));
    }
    if (!window || !SaveWindow(window, words[2])) {
      error = "cannot save window " + words[1];
      return false;
    }
    return true;
  }
  if (command == "wait" || command == "advance-until") {
    std::vector<std::string> condition(words.begin() + 1, words.end());
    long limit = command == "wait" ? kDefaultWaitSeconds : -1;
    auto known = condition.empty() ? m_conditions.end() : m_conditions.find(condition[0]);
    if (known == m_conditions.end()) {
      error = condition.empty() ? "'" + command + "' needs a condition"
                                : "unknown condition '" + condition[0] + "'";
      return false;
    }
    const size_t least = known->second.takes_argument ? 3 : 2;  // name, its argument, the number
    long value = 0;
    if (condition.size() >= least && ParseNumber(condition.back(), value)) {
      limit = value;
      condition.pop_back();
    }
    if (limit < 0 || (command == "wait" && limit == 0)) {
      error = command == "wait" ? "'wait' needs a positive number of seconds"
                                : "'advance-until' needs a condition and a number of milliseconds";
      return false;
    }
    std::string text;
    for (const std::string& word : condition) text += (text.empty() ? "" : " ") + word;
    if (command == "wait") return WaitUntil(text, limit, error);
    return AdvanceUntil(text, limit, error);
  }
  if (command == "handshake") {
    if (words.size() != 2) {
      error = "'handshake' needs one name";
      return false;
    }
    return Handshake(words[1], error);
  }
  if (auto it = m_commands.find(command); it != m_commands.end()) {
    return it->second(RestOfLine(line, command), error);
  }
  error = "unknown command '" + command + "'";
  return false;
}

}  // namespace platform
