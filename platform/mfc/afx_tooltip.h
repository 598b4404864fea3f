// CToolTipCtrl of the MFC subset: the layer's tool-tip control ("tooltips_class32") owned by a window, with the
// tool of a window's client rectangle and its text.
#pragma once

#include "platform/controls/tool_tips.h"
#include "platform/mfc/afx_wnd.h"

class CToolTipCtrl : public CWnd {
 public:
  // A pop-up owned by `parent`; tips show for inactive windows too when `style` holds TTS_ALWAYSTIP.
  BOOL Create(CWnd* parent, DWORD style = 0) {
    return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                          parent != nullptr ? parent->m_hWnd : nullptr, nullptr);
  }
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
  // The tool `id` of `wnd`: its rectangle (the client area when `rect` is null) and its text.
  BOOL AddTool(CWnd* wnd, LPCTSTR text, const RECT* rect = nullptr, UINT_PTR id = 0) {
    TOOLINFOA info = Info(wnd, id, text);
    if (rect != nullptr) {
      info.rect = *rect;
    } else if (wnd != nullptr) {
      ::GetClientRect(wnd->m_hWnd, &info.rect);
    }
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
  }
  void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0) {
    TOOLINFOA info = Info(wnd, id, text);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
  }
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }

 private:
  static TOOLINFOA Info(CWnd* wnd, UINT_PTR id, LPCTSTR text) {
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = wnd != nullptr ? wnd->m_hWnd : nullptr;
    info.uId = id;
    info.lpszText = const_cast<LPSTR>(text);
    return info;
  }
};
