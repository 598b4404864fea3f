// The file-open dialog and the folder browser: one modal browsing dialog over the layer's file functions, in a
// file mode (folders and matching files, a name box) and a folder mode (sub-folders, the callback protocol).
#include "platform/controls/common_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/wcrt.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

// Lets the user pick a file or a folder by walking through the file system in one modal dialog,
// and offers this through the wide and ANSI Win32 entry points. Those entry points turn the
// request into UTF-16 and a Browser, which RunBrowser hands to the dialog procedure; the answer
// comes back in its chosen field, valid only when the dialog ended with IDOK. A chosen folder is
// returned as a memory block that holds its path, and the item-list functions at the end create,
// read and free such blocks. The error code here is kept per thread and reset by each file
// request.
thread_local DWORD g_last_dialog_error = 0;

// ---- Paths (Win32 form, UTF-16) ----

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// "C:\" and "\" are roots: they keep their separator, every other folder has none at the end.
bool IsRoot(const std::u16string& path) {
  return path == u"\\" || (path.size() == 3 && path[1] == u':' && IsSeparator(path[2]));
}

// Brings a folder path to the one form the rest relies on: "C:\a\" becomes "C:\a", "C:\" stays,
// and a bare "C:" becomes "C:\".
std::u16string TrimFolder(std::u16string path) {
  while (path.size() > 1 && IsSeparator(path.back()) && !IsRoot(path)) path.pop_back();
  if (path.size() == 2 && path[1] == u':') path += u'\\';
  return path;
}

// Adds a separator only where the folder does not end in one, as roots do: "C:\" and "a" give
// "C:\a" without a doubled separator.
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + u"\\" + name;
}

// Cuts after the last separator and trims: "C:\a\b" gives "C:\a", and "C:\a" gives "C:\". A root,
// or a path without any separator, is its own parent, so going up comes to a stop there.
std::u16string Parent(const std::u16string& folder) {
  if (IsRoot(folder)) return folder;
  const size_t cut = folder.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return folder;
  return TrimFolder(folder.substr(0, cut + 1));
}

bool IsAbsolute(const std::u16string& path) {
  // A leading separator or a drive letter with a colon is enough; the text is then not joined to
  // the listed folder.
  return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == u':');
}

// False for a path that does not exist as well as for a file, so the negation alone does not prove
// that there is a file.
bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::u16string CurrentFolder() {
  char16_t buffer[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
  // GetCurrentDirectoryW returns 0 on failure and the needed size when the buffer is too small;
  // both cases fall back to the root.
  if (n == 0 || n > MAX_PATH) return u"\\";
  return TrimFolder(buffer);
}

// Full path of `text` typed relative to `folder`; "." and ".." segments resolved textually.
std::u16string Resolve(const std::u16string& folder, const std::u16string& text) {
  std::u16string path = IsAbsolute(text) ? text : Join(folder, text);
  std::u16string prefix;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == u':') {
    // The drive is set aside so that ".." can never remove it.
    prefix = path.substr(0, 2);
    start = 2;
  }
  std::vector<std::u16string> parts;
  std::u16string part;
  // Runs one step past the end so that the last part, which has no separator after it, is stored
  // too.
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (part == u"..") {
        // From "C:\a\b", the text "..\c.txt" drops b and gives "C:\a\c.txt". Surplus ".." at the
        // root are ignored.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != u".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += path[i];
    }
  }
  // Rebuilt with backslashes only, so a path typed with forward slashes comes out in the same form
  // as the others.
  std::u16string result = prefix + u"\\";
  for (size_t i = 0; i < parts.size(); ++i) result += (i ? u"\\" : u"") + parts[i];
  return TrimFolder(result);
}

struct Entry {
  std::u16string name;
  bool is_folder;
};

// Lists the sub-folders first and then the files, each group sorted by name without regard to
// case. The patterns apply to files alone, so a filter cannot hide a folder the user may want to
// enter. A folder that cannot be read gives an empty list.
std::vector<Entry> List(const std::u16string& folder, const std::vector<std::u16string>& patterns, bool files) {
  std::vector<Entry> folders;
  std::vector<Entry> matches;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(Join(folder, u"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = data.cFileName;
      // In a do-while loop, continue still evaluates the condition, so the search moves on to the
      // next entry.
      if (name == u"." || name == u"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back({name, true});
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  if (files) {
    for (const std::u16string& pattern : patterns) {
      find = FindFirstFileW(Join(folder, pattern).c_str(), &data);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::u16string name = data.cFileName;
        // One file can match several patterns, such as "*.a" and "*", but must be listed once.
        if (std::none_of(matches.begin(), matches.end(), [&](const Entry& e) { return e.name == name; })) {
          matches.push_back({name, false});
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  }
  auto by_name = [](const Entry& a, const Entry& b) {
    return platform::Utf16UpperString(a.name) < platform::Utf16UpperString(b.name);
  };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(matches.begin(), matches.end(), by_name);
  folders.insert(folders.end(), matches.begin(), matches.end());
  return folders;
}

// The patterns of filter entry `index` (1-based; 0 or out of range: the first) of "Text\0*.a;*.b\0...\0\0".
std::vector<std::u16string> FilterPatterns(const std::vector<std::u16string>& filter, DWORD index) {
  std::vector<std::u16string> patterns;
  // Texts and patterns come in pairs; a last text without a pattern is not counted. With no
  // complete pair, every file is shown.
  const size_t pairs = filter.size() / 2;
  if (pairs == 0) return {u"*"};
  // The caller counts from 1: index 2 picks pair 1, whose pattern string is element 3.
  const size_t chosen = (index >= 1 && index <= pairs) ? index - 1 : 0;
  const std::u16string& list = filter[chosen * 2 + 1];
  size_t start = 0;
  // For "*.a; *.b" the first turn takes "*.a" and the second takes " *.b" and strips its space.
  // After the last pattern, start lies beyond the end and the loop stops.
  while (start <= list.size()) {
    size_t end = list.find(u';', start);
    if (end == std::u16string::npos) end = list.size();
    std::u16string pattern = list.substr(start, end - start);
    while (!pattern.empty() && pattern.front() == u' ') pattern.erase(pattern.begin());
    // Win32 callers use "*.*" for all files, including those without a dot, and "*" states that
    // directly.
    if (pattern == u"*.*") pattern = u"*";
    if (!pattern.empty()) patterns.push_back(pattern);
    start = end + 1;
  }
  if (patterns.empty()) patterns.push_back(u"*");
  return patterns;
}

template <class Char>
std::vector<std::u16string> SplitDoubleZero(const Char* text, std::u16string (*convert)(const Char*, size_t)) {
  std::vector<std::u16string> parts;
  if (!text) return parts;
  // A filter list ends at an empty string; bounded so an unterminated list cannot run away.
  for (size_t guard = 0; *text && guard < 256; ++guard) {
    size_t n = 0;
    while (text[n]) ++n;
    parts.push_back(convert(text, n));
    // Steps over the terminator to the next string, or to the extra zero that ends the list.
    text += n + 1;
  }
  return parts;
}

std::u16string FromWide(const char16_t* text, size_t n) { return std::u16string(text, n); }
std::u16string FromAnsi(const char* text, size_t n) { return platform::Cp1252ToUtf16(std::string_view(text, n)); }

// ---- Item lists ----

constexpr uint32_t kItemMagic = 0x44494950;  // "PIID"

// Memory layout behind the item pointers handed to callers. The path array is declared with one
// element but extends to the end of the allocation.
struct ItemBlock {
  uint32_t magic;
  uint32_t length;
  char16_t path[1];
};

// Returns a block owned by the caller and freed through ILFree or CoTaskMemFree, or null when
// memory runs out. For "C:\a" it takes 8 bytes of header and 5 characters of 2 bytes, 18 in all.
PIDLIST_ABSOLUTE MakeItem(const std::u16string& path) {
  const size_t bytes = offsetof(ItemBlock, path) + (path.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<ItemBlock*>(CoTaskMemAlloc(bytes));
  if (!block) return nullptr;
  block->magic = kItemMagic;
  block->length = static_cast<uint32_t>(path.size());
  std::memcpy(block->path, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

// Reads the path back from a block made by MakeItem. For null or a different marker it returns
// false and leaves path untouched.
bool ItemPath(PCIDLIST_ABSOLUTE item, std::u16string& path) {
  if (!item) return false;
  const auto* block = reinterpret_cast<const ItemBlock*>(item);
  if (block->magic != kItemMagic) return false;
  path.assign(block->path, block->length);
  return true;
}

// ---- The browsing dialog ----

struct Browser {
  bool folders_only = false;
  std::u16string title;
  std::u16string folder;    // the folder whose entries are listed
  std::u16string selected;  // folder mode: the folder OK would choose
  std::vector<std::u16string> patterns;
  // Row n of the list box shows entry n, and SelectedEntry relies on this. The two are refilled
  // together in Fill.
  std::vector<Entry> entries;
  bool file_must_exist = false;
  bool path_must_exist = false;
  BFFCALLBACK callback = nullptr;
  LPARAM callback_data = 0;
  // Set just before the dialog ends with IDOK; on cancel it stays empty.
  std::u16string chosen;
  HWND dialog = nullptr;
  // Counts the selection announcements, so that WM_INITDIALOG can tell whether the callback
  // already caused one.
  int selection_notices = 0;
};

std::u16string ListLabel(const Entry& entry) { return entry.is_folder ? u"[" + entry.name + u"]" : entry.name; }

void Notify(Browser& browser, UINT message, LPARAM l_param) {
  if (browser.callback) browser.callback(browser.dialog, message, l_param, browser.callback_data);
}

void NotifySelection(Browser& browser) {
  if (!browser.callback) return;
  ++browser.selection_notices;
  // The item belongs to this method and is freed once the callback returns, so a callback that
  // needs the path later must copy it.
  PIDLIST_ABSOLUTE item = MakeItem(browser.selected);
  Notify(browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item));
  ILFree(item);
}

// Reads the current folder again and rebuilds the list box and the folder line from it. Pointers
// obtained from SelectedEntry are invalid afterwards.
void Fill(Browser& browser) {
  browser.entries = List(browser.folder, browser.patterns, !browser.folders_only);
  // Put in front after sorting, so the way up is always the first row; a root has no parent and
  // gets none.
  if (!IsRoot(browser.folder)) browser.entries.insert(browser.entries.begin(), Entry{u"..", true});
  HWND list = GetDlgItem(browser.dialog, kFileDialogListId);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const Entry& entry : browser.entries) {
    const std::u16string label = ListLabel(entry);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
  }
  SetDlgItemTextW(browser.dialog, kFileDialogFolderId, browser.folder.c_str());
}

// Makes a folder the listed one. In folder mode it also becomes the selection, so OK without a
// further click chooses the folder just entered, and the callback is told.
void Enter(Browser& browser, const std::u16string& folder) {
  browser.folder = TrimFolder(folder);
  Fill(browser);
  if (browser.folders_only) {
    browser.selected = browser.folder;
    SetDlgItemTextW(browser.dialog, kFileDialogEditId, browser.selected.c_str());
    NotifySelection(browser);
  }
}

std::u16string EntryPath(const Browser& browser, const Entry& entry) {
  return entry.name == u".." ? Parent(browser.folder) : Join(browser.folder, entry.name);
}

// Returns null when no row is selected. The result points into entries, so callers take what they
// need from it before anything refills the list.
const Entry* SelectedEntry(const Browser& browser) {
  const LRESULT index = SendDlgItemMessageW(browser.dialog, kFileDialogListId, LB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= browser.entries.size()) return nullptr;
  return &browser.entries[static_cast<size_t>(index)];
}

std::u16string EditText(HWND dialog) {
  char16_t buffer[1024] = {};
  GetDlgItemTextW(dialog, kFileDialogEditId, buffer, 1024);
  return buffer;
}

// Shows why the path was not accepted. The dialog stays open, so the user can correct the text.
void Refuse(Browser& browser, const std::u16string& path, const char16_t* reason) {
  const std::u16string text = path + u"\n" + reason;
  MessageBoxW(browser.dialog, text.c_str(), browser.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// OK in the file mode: a typed folder is entered, a typed or listed file is chosen.
void AcceptFile(Browser& browser) {
  std::u16string text = EditText(browser.dialog);
  // Typed text comes first; the selected row counts only when the box is empty.
  if (text.empty()) {
    const Entry* entry = SelectedEntry(browser);
    if (!entry) return;
    if (entry->is_folder) {
      Enter(browser, EntryPath(browser, *entry));
      return;
    }
    text = entry->name;
  }
  const std::u16string path = Resolve(browser.folder, text);
  // Tested before the file checks, so typing "..", a drive or a folder name navigates even when a
  // file must exist.
  if (IsFolder(path)) {
    Enter(browser, path);
    SetDlgItemTextW(browser.dialog, kFileDialogEditId, u"");
    return;
  }
  // Checked ahead of the file itself, so a mistyped folder gets the message about the path and not
  // the one about the file.
  if (browser.path_must_exist && !IsFolder(Parent(path))) {
    Refuse(browser, path, u"Path does not exist.\nCheck the path and try again.");
    return;
  }
  if (browser.file_must_exist && !IsFile(path)) {
    Refuse(browser, path, u"File not found.\nCheck the file name and try again.");
    return;
  }
  browser.chosen = path;
  EndDialog(browser.dialog, IDOK);
}

// OK in the folder mode: the selected folder, or an existing folder typed into the box.
void AcceptFolder(Browser& browser) {
  // The callback can disable OK through BFFM_ENABLEOK; the command is then ignored even if it
  // arrives by another way than a click.
  if (!IsWindowEnabled(GetDlgItem(browser.dialog, IDOK))) return;
  const std::u16string text = EditText(browser.dialog);
  // Text equal to the selection is not checked again, and an empty box means the selection as it
  // stands.
  if (!text.empty() && text != browser.selected) {
    const std::u16string path = Resolve(browser.folder, text);
    if (!IsFolder(path)) {
      Refuse(browser, path, u"The folder does not exist.");
      return;
    }
    browser.selected = path;
  }
  browser.chosen = browser.selected;
  EndDialog(browser.dialog, IDOK);
}

void OnList(Browser& browser, WORD code) {
  const Entry* entry = SelectedEntry(browser);
  if (!entry) return;
  if (code == LBN_SELCHANGE) {
    if (browser.folders_only) {
      // Selecting a row only marks that folder for OK, and its contents are not listed until a
      // double click enters it. The ".." row stands for the parent.
      browser.selected = EntryPath(browser, *entry);
      SetDlgItemTextW(browser.dialog, kFileDialogEditId, browser.selected.c_str());
      NotifySelection(browser);
    } else if (!entry->is_folder) {
      SetDlgItemTextW(browser.dialog, kFileDialogEditId, entry->name.c_str());
    }
  } else if (code == LBN_DBLCLK) {
    if (entry->is_folder) {
      Enter(browser, EntryPath(browser, *entry));
    } else {
      // AcceptFile takes its text from the box, so the name must be there first. This branch is
      // reached in file mode only, since the folder mode lists no files.
      SetDlgItemTextW(browser.dialog, kFileDialogEditId, entry->name.c_str());
      AcceptFile(browser);
    }
  }
}

// Answers the callback's request to move to a path; one that is not an existing folder is ignored
// and the current selection stays.
void SetSelection(Browser& browser, const std::u16string& path) {
  if (!IsFolder(path)) return;
  Enter(browser, path);
}

INT_PTR BrowserProc(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_INITDIALOG) {
    auto* browser = reinterpret_cast<Browser*>(l_param);
    // Later messages find their state through this pointer, so it is stored before anything here
    // can send one back to the dialog.
    SetWindowLongPtrW(dialog, DWLP_USER, l_param);
    // Fill and the callback use this handle, so it must be set before either runs.
    browser->dialog = dialog;
    Fill(*browser);
    if (browser->folders_only) {
      browser->selected = browser->folder;
      SetDlgItemTextW(dialog, kFileDialogEditId, browser->selected.c_str());
      // The callback usually moves the selection while it handles BFFM_INITIALIZED; the start selection is only
      // announced when it did not.
      const int notices = browser->selection_notices;
      // The box and the selection are already in place, so the callback may answer with a new
      // selection or status text at once.
      Notify(*browser, BFFM_INITIALIZED, 0);
      if (browser->selection_notices == notices) NotifySelection(*browser);
    }
    SetFocus(GetDlgItem(dialog, kFileDialogEditId));
    // FALSE tells the dialog manager to leave the focus where the line above put it.
    return FALSE;
  }
  auto* browser = reinterpret_cast<Browser*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Some messages arrive before WM_INITDIALOG, when there is no state yet.
  if (!browser) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(w_param)) {
        case IDOK:
          browser->folders_only ? AcceptFolder(*browser) : AcceptFile(*browser);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case kFileDialogListId:
          OnList(*browser, HIWORD(w_param));
          return TRUE;
        default:
          return FALSE;
      }
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dialog, IDOK), l_param != 0);
      return TRUE;
    case BFFM_SETSELECTIONW:
      // Acts only when w_param is nonzero, the form in which l_param is a path string; the other
      // form passes an item list and is left without effect.
      if (w_param && l_param) SetSelection(*browser, TrimFolder(reinterpret_cast<LPCWSTR>(l_param)));
      return TRUE;
    case BFFM_SETSELECTIONA:
      if (w_param && l_param) SetSelection(*browser, TrimFolder(FromAnsi(reinterpret_cast<LPCSTR>(l_param),
                                                                         std::strlen(reinterpret_cast<LPCSTR>(l_param)))));
      return TRUE;
    case BFFM_SETSTATUSTEXTW:
      // The status text takes the place of the title line at the top of the dialog.
      SetDlgItemTextW(dialog, kFileDialogTitleId, reinterpret_cast<LPCWSTR>(l_param));
      return TRUE;
    case BFFM_SETSTATUSTEXTA:
      SetDlgItemTextA(dialog, kFileDialogTitleId, reinterpret_cast<LPCSTR>(l_param));
      return TRUE;
    default:
      return FALSE;
  }
}

// Builds the dialog template in memory and runs it until EndDialog. The result is IDOK, IDCANCEL
// or the value DialogBoxIndirectParamW gives on failure, so callers compare with IDOK.
INT_PTR RunBrowser(HWND owner, Browser& browser) {
  constexpr short kWidth = 220;
  constexpr short kHeight = 180;
  platform::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, kWidth,
                                kHeight, browser.title);
  builder.Font(8, u"MS Sans Serif");
  // In file mode the title appears in the caption alone, and this line stays blank.
  builder.Item(kDialogClassStatic, browser.folders_only ? browser.title : u"", kFileDialogTitleId,
               SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 7, 5, kWidth - 14, 10);
  builder.Item(kDialogClassStatic, u"", kFileDialogFolderId, SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 7, 17, kWidth - 14,
               10);
  // No LBS_SORT here: the rows must keep the order of entries, or a selected row would stand for
  // the wrong entry.
  builder.Item(kDialogClassListBox, u"", kFileDialogListId,
               LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE,
               7, 29, kWidth - 14, 104);
  builder.Item(kDialogClassEdit, u"", kFileDialogEditId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 7,
               138, kWidth - 14, 13);
  // Positions are in dialog units. OK spans 106 to 156 and Cancel 163 to 213, which ends at the
  // same right edge as the controls above, 7 + 206.
  builder.Item(kDialogClassButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP,
               kWidth - 114, kHeight - 21, 50, 14);
  builder.Item(kDialogClassButton, u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, kWidth - 57,
               kHeight - 21, 50, 14);
  return DialogBoxIndirectParamW(nullptr, builder.Template(), owner, BrowserProc, reinterpret_cast<LPARAM>(&browser));
}

// Copies `text` with its terminator into `buffer` of `size` characters; false when it does not fit.
template <class Char>
bool CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  // The terminator must fit too: four characters need a size of 5. When the text does not fit,
  // nothing is written.
  if (!buffer || text.size() + 1 > size) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = Char(0);
  return true;
}

// The shared part of both forms: the request in UTF-16, the answer back through `store`.
template <class Request, class Char>
BOOL OpenFile(Request* request, std::u16string (*convert)(const Char*, size_t),
              std::basic_string<Char> (*back)(const std::u16string&)) {
  // Reset first, so after a cancel the caller sees FALSE with an error code of 0 and can tell it
  // from a failure.
  g_last_dialog_error = 0;
  if (!request || !request->lpstrFile || request->nMaxFile == 0) {
    g_last_dialog_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  auto text = [&](const Char* s) { return s ? convert(s, std::char_traits<Char>::length(s)) : std::u16string(); };
  Browser browser;
  browser.title = request->lpstrTitle ? text(request->lpstrTitle) : u"Open";
  browser.patterns = FilterPatterns(SplitDoubleZero<Char>(request->lpstrFilter, convert), request->nFilterIndex);
  browser.file_must_exist = (request->Flags & OFN_FILEMUSTEXIST) != 0;
  // A file that must exist needs an existing folder, so OFN_FILEMUSTEXIST switches on the path
  // check as well.
  browser.path_must_exist = (request->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
  // The start folder: the given one, else the folder of a path already in the buffer, else the current one.
  std::u16string start = text(request->lpstrInitialDir);
  const std::u16string given = text(request->lpstrFile);
  if (start.empty() && !given.empty()) {
    const size_t cut = given.find_last_of(u"\\/");
    // For "C:\x\a.txt" this keeps "C:\x\", and TrimFolder below removes the last separator.
    if (cut != std::u16string::npos) start = given.substr(0, cut + 1);
  }
  // A start folder that does not exist is passed over, so the dialog opens in the current folder.
  browser.folder = (!start.empty() && IsFolder(TrimFolder(start))) ? TrimFolder(start) : CurrentFolder();
  if (RunBrowser(request->hwndOwner, browser) != IDOK) return FALSE;

  const std::basic_string<Char> path = back(browser.chosen);
  if (!CopyOut(path, request->lpstrFile, request->nMaxFile)) {
    // As the system does: the needed size goes into the first two characters.
    if (request->nMaxFile >= 2) {
      request->lpstrFile[0] = static_cast<Char>((path.size() + 1) & 0xFFFF);
      request->lpstrFile[1] = Char(0);
    }
    g_last_dialog_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  // Both offsets count in the caller's character type, after conversion. For "C:\a\b.txt" the name
  // starts at 5 and the extension at 7. Without a separator, npos + 1 wraps to 0.
  const size_t name_start = path.find_last_of(std::basic_string<Char>({Char('\\'), Char('/')})) + 1;
  const size_t dot = path.find_last_of(Char('.'));
  request->nFileOffset = static_cast<WORD>(name_start);
  // A dot in a folder name is no extension: in "C:\a.b\c" the dot at 4 lies before the name at 7,
  // and the offset is 0.
  request->nFileExtension = static_cast<WORD>(dot != std::basic_string<Char>::npos && dot >= name_start ? dot + 1 : 0);
  if (request->lpstrFileTitle) CopyOut(path.substr(name_start), request->lpstrFileTitle, request->nMaxFileTitle);
  return TRUE;
}

std::u16string Utf16Identity(const std::u16string& text) { return text; }
std::string ToAnsi(const std::u16string& text) { return platform::Utf16ToCp1252(text); }

template <class Info, class Char>
PIDLIST_ABSOLUTE BrowseFolder(Info* info, std::u16string (*convert)(const Char*, size_t),
                              std::basic_string<Char> (*back)(const std::u16string&)) {
  if (!info) return nullptr;
  Browser browser;
  browser.folders_only = true;
  browser.title = info->lpszTitle ? convert(info->lpszTitle, std::char_traits<Char>::length(info->lpszTitle))
                                  : u"Browse for Folder";
  browser.callback = info->lpfn;
  browser.callback_data = info->lParam;
  std::u16string root;
  // The root item serves as the folder to start in. If it is null, not readable by ItemPath or no
  // longer a folder, the current folder is used.
  browser.folder = ItemPath(info->pidlRoot, root) && IsFolder(root) ? TrimFolder(root) : CurrentFolder();
  if (RunBrowser(info->hwndOwner, browser) != IDOK) return nullptr;
  if (info->pszDisplayName) {
    const size_t cut = browser.chosen.find_last_of(u"\\/");
    // The display name is the last part of the path, "b" for "C:\a\b"; a root has no such part and
    // is shown whole.
    std::u16string name = IsRoot(browser.chosen) || cut == std::u16string::npos ? browser.chosen
                                                                                : browser.chosen.substr(cut + 1);
    // Leaves room for the terminator, since CopyOut writes nothing at all when the text does not
    // fit.
    if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
    CopyOut(back(name), info->pszDisplayName, MAX_PATH);
  }
  return MakeItem(browser.chosen);
}

// Gives callers the same heap as CoTaskMemAlloc and CoTaskMemFree in the form of an interface, so
// blocks from either can be freed through the other.
class TaskAllocator final : public IMalloc {
 public:
  LPVOID Alloc(SIZE_T size) override { return CoTaskMemAlloc(size); }
  // Works on the malloc heap directly, which holds as long as CoTaskMemAlloc uses malloc. Size 0
  // becomes 1, because realloc with 0 may free the block.
  LPVOID Realloc(LPVOID block, SIZE_T size) override { return std::realloc(block, size ? size : 1); }
  void Free(LPVOID block) override { CoTaskMemFree(block); }
  // The heap functions used here do not report a block's size, and -1 says that it is unknown.
  SIZE_T GetSize(LPVOID) override { return static_cast<SIZE_T>(-1); }
  // The one object is static and never deleted, so the counts are constants and an extra Release
  // does no harm.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

}  // namespace

// The wide form passes text through unchanged, while the ANSI form converts with code page 1252 in
// both directions; everything between works in UTF-16.
BOOL GetOpenFileNameW(LPOPENFILENAMEW request) { return OpenFile<OPENFILENAMEW, char16_t>(request, FromWide, Utf16Identity); }
BOOL GetOpenFileNameA(LPOPENFILENAMEA request) { return OpenFile<OPENFILENAMEA, char>(request, FromAnsi, ToAnsi); }
// Reports the last file request made on the calling thread; the folder functions do not set it.
DWORD CommDlgExtendedError() { return g_last_dialog_error; }

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) { return BrowseFolder<BROWSEINFOW, char16_t>(info, FromWide, Utf16Identity); }
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info) { return BrowseFolder<BROWSEINFOA, char>(info, FromAnsi, ToAnsi); }

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path) {
  std::u16string text;
  if (!path || !ItemPath(item, text)) return FALSE;
  // The function receives no buffer size, so the buffer must hold MAX_PATH characters. A path that
  // does not fit with its terminator gives FALSE and leaves the buffer untouched.
  return CopyOut(text, path, MAX_PATH) ? TRUE : FALSE;
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path) {
  std::u16string text;
  if (!path || !ItemPath(item, text)) return FALSE;
  return CopyOut(platform::Utf16ToCp1252(text), path, MAX_PATH) ? TRUE : FALSE;
}

PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
  if (!path) return nullptr;
  const std::u16string folder = TrimFolder(path);
  // Items are made only for folders that exist now; a file or a missing path gives null. The
  // caller frees the item.
  return IsFolder(folder) ? MakeItem(folder) : nullptr;
}

void ILFree(PIDLIST_ABSOLUTE item) { CoTaskMemFree(item); }

// A request for 0 bytes still gets a block of its own, so null means nothing but failure.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

HRESULT SHGetMalloc(LPMALLOC* allocator) {
  // Created on the first call and shared by all callers, so there is no ownership to hand over.
  static TaskAllocator task_allocator;
  if (!allocator) return E_FAIL;
  *allocator = &task_allocator;
  return S_OK;
}
