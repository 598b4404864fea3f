// Internal to platform/controls: the window procedures of the system control classes, registered together by
// RegisterSystemControls.
#pragma once

#include "platform/controls/control_types.h"

namespace platform {

// Private messages between a combo box and its drop-down list. The list asks the combo box to close, accepting
// the highlighted item (wParam TRUE) or not.
constexpr UINT kComboListClose = WM_USER + 0x1000;
// The id of a combo box's edit and list, as on the desktop.
constexpr int kComboEditId = 1001;
constexpr int kComboListId = 1000;

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT StaticProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT EditProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
// The drop-down list of a combo box: a pop-up list box that reports to its combo box.
LRESULT ComboListProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT ProgressBarProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT ToolTipProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);

}  // namespace platform
