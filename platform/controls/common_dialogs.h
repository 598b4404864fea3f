// The common dialogs the programs open: the file-open dialog (GetOpenFileName) and the shell's folder browser
// (SHBrowseForFolder with its callback, item lists and the shell allocator). Both are real modal dialogs of the
// dialog manager, so the script driver answers them like any other: type a name into the edit box (id 1152) and
// answer IDOK, or double-click entries of the list (id 1120).
//
// Deliberate differences from Win32:
// - Item lists (PIDLs) are opaque blocks holding one file-system path; only file-system folders can be browsed
//   (BIF_RETURNONLYFSDIRS is always in effect) and the root of the browser is the drive of the start folder.
// - The file-open dialog shows one filter (nFilterIndex, or the first), has no hook, template or multi-select,
//   and lStructSize is not checked (the 32-bit sizes the callers set do not match this build's layout).
// - A name that does not exist under OFN_FILEMUSTEXIST is refused with a message box and the dialog stays open.
#pragma once

#include <string>

#include "platform/controls/control_types.h"
#include "platform/kernel/com_results.h"

// ---- File-open dialog ----
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLEINCLUDENOTIFY = 0x00400000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Controls of the file dialogs (the ids the system dialogs use).
constexpr int kFileDialogListId = 1120;   // lst1: folders ("[name]", "[..]") and matching files
constexpr int kFileDialogEditId = 1152;   // edt1: the file name, or the chosen folder in the folder browser
constexpr int kFileDialogFolderId = 1088; // stc1: the current folder
constexpr int kFileDialogTitleId = 1091;  // stc3: the browser's title or status text

// Non-zero when the user chose a file: its full path is in lpstrFile (nFileOffset and nFileExtension set, the
// name in lpstrFileTitle when given). Zero on cancel (CommDlgExtendedError 0) or failure (its code).
BOOL GetOpenFileNameA(LPOPENFILENAMEA request);
BOOL GetOpenFileNameW(LPOPENFILENAMEW request);
DWORD CommDlgExtendedError();

// ---- Folder browser ----
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND hwnd, UINT message, LPARAM l_param, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using LPBROWSEINFOA = BROWSEINFOA*;
using LPBROWSEINFOW = BROWSEINFOW*;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

// Callback messages (to the callback) and messages the callback sends to the browser window.
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;  // l_param: the selected item list (owned by the browser)
constexpr UINT BFFM_SETSTATUSTEXTA = WM_USER + 100;
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;  // l_param: non-zero enables OK
constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;  // w_param TRUE: l_param is a path
constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;
constexpr UINT BFFM_SETSTATUSTEXTW = WM_USER + 104;

// The chosen folder as a new item list (free it with the shell allocator or CoTaskMemFree); NULL on cancel.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info);
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);
// The item's file-system path (MAX_PATH characters); FALSE for NULL or an item that is no path.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path);
// An item list for an existing folder (NULL when it is none); the browser's selections are made with it.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
void ILFree(PIDLIST_ABSOLUTE item);

// The task allocator and the shell's allocator object over it.
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID block);

struct IMalloc {
  virtual LPVOID Alloc(SIZE_T size) = 0;
  virtual LPVOID Realloc(LPVOID block, SIZE_T size) = 0;
  virtual void Free(LPVOID block) = 0;
  virtual SIZE_T GetSize(LPVOID block) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;
// One process-wide allocator; always succeeds.
HRESULT SHGetMalloc(LPMALLOC* allocator);
