// The folder browser (folder_browser.h).
#include "desktop/controls/folder_browser.h"

#include <cstring>

#include "platform/user/messages.h"

namespace {

// One start folder for every browser, as the programs expect: a new browser starts where the last one was told.
char g_start_folder[FolderBrowser::kPathSize] = {};

// strncpy writes no terminator when the source fills the limit, so the last byte is set by hand. A
// null source gives an empty string.
void CopyBounded(char* target, const char* source, size_t size) {
  target[0] = '\0';
  if (source == nullptr) return;
  std::strncpy(target, source, size - 1);
  target[size - 1] = '\0';
}

}  // namespace

// m_info points to the title, the path buffer and the object itself, so the browser must not move
// while the dialog runs. The start folder is emptied here: call SetStartFolder after construction
// and before DoModal.
FolderBrowser::FolderBrowser(HWND owner, const char* title, bool new_style, Validator validator)
    : m_validator(validator) {
  CopyBounded(m_title, title, sizeof m_title);
  m_info.hwndOwner = owner;
  m_info.pidlRoot = nullptr;
  m_info.pszDisplayName = m_path;
  m_info.lpszTitle = m_title;
  m_info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | (new_style ? BIF_NEWDIALOGSTYLE : 0);
  m_info.lpfn = &FolderBrowser::BrowseCallback;
  m_info.lParam = reinterpret_cast<LPARAM>(this);
  g_start_folder[0] = '\0';
}

void FolderBrowser::SetStartFolder(const char* path) { CopyBounded(g_start_folder, path, sizeof g_start_folder); }

const char* FolderBrowser::StartFolder() { return g_start_folder; }

bool FolderBrowser::DoModal() {
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK || allocator == nullptr) return false;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&m_info);
  if (item == nullptr) {
    allocator->Release();
    return false;
  }
  const bool converted = SHGetPathFromIDListA(item, m_path) != FALSE;
  if (converted) {
    const size_t length = std::strlen(m_path);
    // Only the last character is tested: "C:\Maps" stays as it is and the drive root "D:\" becomes
    // "D:".
    if (length > 0 && m_path[length - 1] == '\\') m_path[length - 1] = '\0';
  }
  allocator->Free(item);
  allocator->Release();
  return converted;
}

// `data` is the `this` stored in m_info.lParam. Each change of the selection sets the OK button
// again; an item without a file-system path disables it before the validator is asked.
int FolderBrowser::BrowseCallback(HWND hwnd, UINT message, LPARAM l_param, LPARAM data) {
  auto* self = reinterpret_cast<FolderBrowser*>(data);
  if (message == BFFM_INITIALIZED) {
    SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(g_start_folder));
  } else if (message == BFFM_SELCHANGED) {
    char path[kPathSize] = {};
    const bool converted = SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(l_param), path) != FALSE;
    const bool accepted = converted && (self->m_validator == nullptr || self->m_validator(path));
    SendMessageA(hwnd, BFFM_ENABLEOK, 0, accepted ? 1 : 0);
  }
  return 0;
}
