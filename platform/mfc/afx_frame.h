// CFrameWnd of the MFC subset: a top-level window made from a frame resource id (the title is the string's text
// up to its first '\n', the icon and accelerator table of that id; the layer keeps no menu resources, so menus
// are built in code and set with SetMenu), which deletes itself after its window is
// destroyed. Closing the main frame ends the application's loop. F1 in the frame's accelerator table gives
// ID_HELP, which ends in WinHelp as OnHelpFinder and OnContextHelp do.
#pragma once

#include "platform/mfc/afx_wnd.h"

constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// A menu handle's wrapper: programs take the frame's menu and destroy it.
class CMenu {
 public:
  CMenu() = default;
  explicit CMenu(HMENU menu) : m_hMenu(menu) {}
  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  BOOL DestroyMenu();
  // A wrapper for the handle, per thread, for as long as the handle lives (null for a null handle).
  static CMenu* FromHandle(HMENU menu);
};

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  BOOL Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCTSTR menu_name = nullptr,
              DWORD ex_style = 0, CCreateContext* context = nullptr);
  virtual BOOL LoadFrame(UINT resource_id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  virtual BOOL OnCreateClient(LPCREATESTRUCTA cs, CCreateContext* context);
  BOOL PreTranslateMessage(MSG* msg) override;
  // Commands the frame does not handle go on to the application (ID_APP_EXIT).
  BOOL OnCmdMsg(UINT id, int code, LRESULT* result = nullptr) override;
  void PostNcDestroy() override { delete this; }

  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu != nullptr ? menu->m_hMenu : nullptr); }

  static const CRect rectDefault;
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTA cs);
  afx_msg void OnClose();
  afx_msg void OnHelp() { WinHelp(m_nIDHelp, HELP_CONTEXT); }
  afx_msg void OnHelpFinder() { WinHelp(0, HELP_FINDER); }
  afx_msg void OnContextHelp() { WinHelp(m_nIDHelp, HELP_CONTEXT); }
  DECLARE_MESSAGE_MAP()

 private:
  CCreateContext* m_creating_context = nullptr;
};
