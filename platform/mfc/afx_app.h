// The application and thread objects of the MFC subset: CWinThread and AfxBeginThread over the layer's threads,
// CWinApp with its message loop, its registry profile and wait cursor, and the process-wide module state (the
// application, the instance, the current resource handle and the chain of extension modules whose resources are
// searched after the program's).
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_wnd.h"

using AFX_THREADPROC = UINT (*)(LPVOID param);

namespace platform {
class ScriptDriver;
}

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread() = default;
  CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
  ~CWinThread() override;

  // Starts the thread (suspended with CREATE_SUSPENDED); FALSE when it cannot be made.
  BOOL CreateThread(DWORD create_flags = 0, UINT stack_size = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
  // The priority is accepted and passed on; the layer's threads all run alike.
  BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

  virtual BOOL InitInstance() { return FALSE; }
  // The message loop: each message goes through PreTranslateMessage, then TranslateMessage and DispatchMessage;
  // the idle moments delete the thread's temporary wrappers. Ends with ExitInstance's result after WM_QUIT.
  virtual int Run();
  virtual int ExitInstance();
  // Offers the message to the window chain from its window up to the main window (CWnd::PreTranslateMessage).
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count);
  BOOL PumpMessage();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;  // the object is deleted when its thread ends
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};

  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

 private:
  static DWORD Start(LPVOID self);
};

// Starts `proc(param)` on a new thread; the object deletes itself when the thread ends unless the caller clears
// m_bAutoDelete (start suspended to do so). Null when the thread cannot be made.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stack_size = 0, DWORD create_flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

// The exit command of the application: WM_CLOSE to the main window.
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_HELP = 57670;
constexpr UINT ID_HELP_FINDER = 57667;
constexpr UINT ID_CONTEXT_HELP = 57669;

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  // One application object per process; it becomes AfxGetApp().
  explicit CWinApp(LPCTSTR app_name = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override;

  // Profile functions write below HKCU "Software\<key>\<application name>\<section>" once a key is set.
  void SetRegistryKey(LPCTSTR key);
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int default_value);
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR default_value = nullptr);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);

  // The look of the controls is the layer's; kept for programs that ask for 3-D controls.
  BOOL Enable3dControls() { return TRUE; }
  HICON LoadIcon(UINT id) const;
  HCURSOR LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorA(nullptr, name); }
  // A counted wait cursor: shown from the first Begin to the matching End.
  void BeginWaitCursor() { DoWaitCursor(1); }
  void EndWaitCursor() { DoWaitCursor(-1); }
  virtual void DoWaitCursor(int change);
  int WaitCursorCount() const { return m_wait_count; }

  virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

  // The program's own command-line arguments, those AfxWinMain does not take: empty when they are fine, else the
  // reason of a usage error. The default takes none.
  virtual std::string ParseProgramArguments(const std::vector<std::string>& args);
  // The program's own options for the usage line ("[--map BASE]").
  virtual std::string ProgramUsage() const { return {}; }
  // The program's own script commands and conditions, registered once before InitInstance.
  virtual void RegisterScriptCommands(platform::ScriptDriver&) {}

  const char* m_pszAppName = nullptr;
  const char* m_pszRegistryKey = nullptr;
  HINSTANCE m_hInstance = nullptr;

 protected:
  afx_msg void OnAppExit();
  DECLARE_MESSAGE_MAP()

 private:
  CString m_app_name;
  CString m_registry_key;
  int m_wait_count = 0;
  HCURSOR m_restore_cursor = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The process-wide current resource handle (the program's until set).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
// The module that holds the resource: the current resource handle, then the extension modules in the order
// they were registered; the current handle when none holds it.
HINSTANCE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type);

// Extension modules: a library with resources registers itself when it loads, so the programs find its
// dialogs and pictures through AfxFindResourceHandle.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state);
// Adds the module to the resource chain for the life of the object.
class CDynLinkLibrary : public CCmdTarget {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state);
  ~CDynLinkLibrary() override;
  HMODULE m_hModule;
  HMODULE m_hResource;
};

// A message box owned by the main window, titled with the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT string_id, UINT type = MB_OK, UINT help_id = UINT(-1));
