// The shell's folder browser limited to file-system folders, starting at a folder shared by every browser of the
// process, whose OK button a validator enables only for acceptable folders (a base map, a map folder).
#pragma once

#include "platform/controls/common_dialogs.h"
#include "platform/kernel/types.h"

class FolderBrowser {
 public:
  using Validator = bool (*)(const char* path);
  static constexpr int kPathSize = 260;

  // Clears the shared start folder. `title` (may be null) is cut to 259 characters; a null validator accepts
  // every folder.
  FolderBrowser(HWND owner, const char* title, bool new_style, Validator validator);
  FolderBrowser(const FolderBrowser&) = delete;
  FolderBrowser& operator=(const FolderBrowser&) = delete;

  // The start folder of every browser of the process (at most 259 characters kept).
  static void SetStartFolder(const char* path);
  static const char* StartFolder();
  // True when a folder was chosen and its path read.
  bool DoModal();
  // The chosen path without one trailing "\".
  const char* GetPath() const { return m_path; }
  UINT Flags() const { return m_info.ulFlags; }

 private:
  static int BrowseCallback(HWND hwnd, UINT message, LPARAM l_param, LPARAM data);
  BROWSEINFOA m_info{};
  char m_path[kPathSize] = {};
  char m_title[kPathSize] = {};
  Validator m_validator;
};
