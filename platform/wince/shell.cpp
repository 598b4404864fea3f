// The simulated handheld shell: task bar, input-panel button, start icon and input panel. Used by the page and
// edit-control wrappers of the handheld program and by their tests.
#include "platform/wince/shell.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/gdi/pictures.h"
#include "platform/kernel/byte_order.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/user/input.h"

namespace {

// Keeps one process-wide record of the simulated shell and answers the handheld shell calls from
// it. Each call that touches the record fetches it through TheShell and holds its mutex while
// reading or changing it; ShellState hands out a copy and ResetShellState puts the defaults back.
// The mutex is not recursive, so code running under it must not call back into these functions.
// The folder and picture calls work on paths and files and leave the record alone.
struct Shell {
  std::mutex mutex;
  platform::ShellStateInfo state;
};

Shell& TheShell() {
  static Shell shell;
  return shell;
}

// Applies one show/hide pair of SHFS_ bits to `shown`; hide wins when both are given.
void ApplyPair(DWORD state, DWORD show_bit, DWORD hide_bit, bool& shown) {
  // With both bits of a pair, as in 0x0003 for the task bar, `shown` turns true here and false on
  // the next line. With neither bit it keeps its value.
  if ((state & show_bit) != 0) shown = true;
  if ((state & hide_bit) != 0) shown = false;
}

void FillSipInfo(SIPINFO& info, bool panel_on) {
  const RECT work = platform::WorkArea();
  // The panel never starts above the work area. With a work area from 0 to 320 it starts at 320 -
  // 80 = 240; with one only 60 high it starts at the top and covers everything.
  const int panel_top = work.bottom - platform::kInputPanelHeight > work.top
                            ? static_cast<int>(work.bottom) - platform::kInputPanelHeight
                            : static_cast<int>(work.top);
  info.fdwFlags = panel_on ? SIPF_ON : SIPF_OFF;
  info.rcSipRect = RECT{work.left, panel_top, work.right, work.bottom};
  info.rcVisibleDesktop = work;
  if (panel_on) info.rcVisibleDesktop.bottom = panel_top;
  info.dwImDataSize = 0;
  info.pvImData = nullptr;
}

constexpr WCHAR kMenuBarClass[] = u"menu_worker";

bool RegisterMenuBarClass() {
  // Registered once on first use, because registering the same class name again would fail. The
  // outcome is kept for the life of the process, a failure included.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kMenuBarClass;
    return RegisterClassW(&wc) != 0;
  }();
  return registered;
}

// The picture's size from its BITMAPINFOHEADER (or the old core header) without decoding it.
bool PictureSize(const std::string& host_path, int64_t& width, int64_t& height) {
  std::ifstream in(host_path, std::ios::binary);
  // 26 bytes are the 14-byte file header plus the 12-byte core header, and also reach the end of
  // the height field in the larger header (offset 22 plus 4). A shorter file is refused.
  uint8_t header[26] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  const uint32_t info_size = platform::LoadU32(header + 14);
  if (info_size == 12) {
    width = platform::LoadU16(header + 18);
    height = platform::LoadU16(header + 20);
    return true;
  }
  width = static_cast<int32_t>(platform::LoadU32(header + 18));
  height = static_cast<int32_t>(platform::LoadU32(header + 22));
  // Negating in 64 bits keeps even the lowest 32-bit value, -2147483648, representable as a
  // positive height.
  if (height < 0) height = -height;  // a top-down picture
  return true;
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info || info->cbSize != sizeof(SHMENUBARINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!info->hwndParent || !IsWindow(info->hwndParent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The bar is made before the shell mutex is taken, since creating a window runs window
  // procedures. Without WS_VISIBLE it stays hidden, and passing the parent to a WS_POPUP window
  // makes that parent its owner.
  HWND bar = RegisterMenuBarClass() ? CreateWindowExW(0, kMenuBarClass, u"", WS_POPUP, 0, 0, 0, 0, info->hwndParent,
                                                      nullptr, nullptr, nullptr)
                                    : nullptr;
  if (!bar) return FALSE;
  info->hwndMB = bar;
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  // Reached only once a bar exists, so refused requests are not counted.
  ++shell.state.menu_bar_calls;
  shell.state.menu_bar = bar;
  shell.state.menu_bar_flags = info->dwFlags;
  return TRUE;
}

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path || csidl != CSIDL_PERSONAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static constexpr WCHAR kPersonal[] = u"\\My Documents";
  // The copied range includes the terminating zero, 14 characters in all. The path is written
  // before any folder is created, so it is filled in even if that creation fails.
  std::copy(std::begin(kPersonal), std::end(kPersonal), path);
  if (create && !CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  return TRUE;
}

HBITMAP SHLoadDIBitmap(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int64_t width = 0;
  int64_t height = 0;
  if (!PictureSize(platform::HostPathW(path), width, height)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The limit itself is accepted: 2048 passes and 2049 is refused. Checking here keeps the decoder
  // from allocating pixels for a size that the header merely claims.
  if (width <= 0 || height <= 0 || width > platform::kMaxShellPicture || height > platform::kMaxShellPicture) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return platform::LoadDibPictureW(path);
}

HRESULT CoInitializeEx(void*, DWORD) {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  ++shell.state.com_initialized;
  return 0;  // S_OK
}

void CoUninitialize() {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  // The count stops at zero, so a surplus call cannot cancel a later CoInitializeEx.
  if (shell.state.com_initialized > 0) --shell.state.com_initialized;
}

BOOL SHFullScreen(HWND hwnd, DWORD state) {
  const bool valid = hwnd != nullptr && IsWindow(hwnd);
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  // Call count and argument are recorded before the handle is judged; the three shown flags change
  // only after it passes.
  ++shell.state.full_screen_calls;
  shell.state.last_full_screen_state = state;
  if (!valid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ApplyPair(state, SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR, shell.state.task_bar_shown);
  ApplyPair(state, SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON, shell.state.sip_button_shown);
  ApplyPair(state, SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON, shell.state.start_icon_shown);
  return TRUE;
}

BOOL SHSipInfo(UINT action, UINT, void* info, UINT) {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  ++shell.state.sip_info_calls;
  auto* sip = static_cast<SIPINFO*>(info);
  // The null test must come first, because cbSize is read through the same pointer.
  if (sip == nullptr || sip->cbSize != sizeof(SIPINFO) || (action != SPI_GETSIPINFO && action != SPI_SETSIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (action == SPI_SETSIPINFO) {
    shell.state.input_panel_on = (sip->fdwFlags & SIPF_ON) != 0;
  } else {
    FillSipInfo(*sip, shell.state.input_panel_on);
  }
  return TRUE;
}

namespace platform {

ShellStateInfo ShellState() {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  return shell.state;
}

void ResetShellState() {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  shell.state = ShellStateInfo{};
}

}  // namespace platform
