// CWinThread, CWinApp and the module state.
#include "platform/mfc/afx_app.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/mfc/afx_msgmap.h"
#include "platform/mfc/afx_gdi.h"

namespace {

// Carries a thread object from its start routine through its message loop to its end, and keeps
// the process-wide state that other code reaches through the Afx functions. A new thread enters
// Start, which runs either the plain procedure or InitInstance followed by Run, then deletes
// temporary wrappers and perhaps the object itself. The application's constructor publishes it in
// g_app, and the main window, instance and message box lookups read it from there. Resource
// lookups try the current handle, then a chain of extension modules guarded by g_chain_mutex.
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<HINSTANCE> g_resource_handle{nullptr};
std::mutex g_chain_mutex;
std::vector<HMODULE>& ResourceChain() {
  // Allocated once and never freed, so a CDynLinkLibrary destroyed during process exit still finds
  // a live vector, whatever the order of static destructors.
  static auto* chain = new std::vector<HMODULE>;
  return *chain;
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::~CWinThread() {
  if (m_hThread != nullptr) ::CloseHandle(m_hThread);
}

// Entry point of the new thread. A thread procedure replaces InitInstance and Run altogether. Run
// calls ExitInstance itself, so only the branch where InitInstance fails calls it here.
DWORD CWinThread::Start(LPVOID self) {
  auto* thread = static_cast<CWinThread*>(self);
  DWORD result = 0;
  if (thread->m_pfnThreadProc != nullptr) {
    result = thread->m_pfnThreadProc(thread->m_pThreadParams);
  } else if (thread->InitInstance()) {
    result = static_cast<DWORD>(thread->Run());
  } else {
    result = static_cast<DWORD>(thread->ExitInstance());
  }
  afx_detail::DeleteTemporaryWindows();
  afx_detail::DeleteTemporaryGdiWrappers();
  // Must stay the last use of the object; the exit code was copied to a local so that it can still
  // be returned.
  if (thread->m_bAutoDelete) delete thread;
  return result;
}

BOOL CWinThread::CreateThread(DWORD create_flags, UINT stack_size, LPSECURITY_ATTRIBUTES security) {
  // Started suspended so that m_hThread is set before the thread can end and delete the object.
  m_hThread = ::CreateThread(security, stack_size, &CWinThread::Start, this, create_flags | CREATE_SUSPENDED,
                             &m_nThreadID);
  if (m_hThread == nullptr) return FALSE;
  // Once resumed, the thread may finish and delete this object, so no member may be touched after
  // this call.
  if ((create_flags & CREATE_SUSPENDED) == 0) ::ResumeThread(m_hThread);
  return TRUE;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stack_size, DWORD create_flags,
                           LPSECURITY_ATTRIBUTES security) {
  if (proc == nullptr) return nullptr;
  auto* thread = new CWinThread(proc, param);
  // Suspension is forced here so that CreateThread does not resume the thread before its priority
  // is set. The caller's own flag is tested again below.
  if (!thread->CreateThread(create_flags | CREATE_SUSPENDED, stack_size, security)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if ((create_flags & CREATE_SUSPENDED) == 0) thread->ResumeThread();
  return thread;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  // Without a main window the walk gets a null stop window.
  HWND stop = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr;
  return CWnd::WalkPreTranslateTree(stop, msg);
}

BOOL CWinThread::OnIdle(LONG) {
  afx_detail::DeleteTemporaryWindows();
  afx_detail::DeleteTemporaryGdiWrappers();
  return FALSE;
}

// Takes one message, waiting if there is none. FALSE means WM_QUIT, which stays in m_msgCur so
// that ExitInstance can read the exit code from its wParam. A message that PreTranslateMessage
// consumes is neither translated nor dispatched.
BOOL CWinThread::PumpMessage() {
  if (!::GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

int CWinThread::Run() {
  for (;;) {
    MSG peek;
    // The peek leaves the message in the queue for PumpMessage. OnIdle thus runs once before each
    // blocking wait, always with count 0, and its return value is not used.
    if (!::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) OnIdle(0);
    if (!PumpMessage()) break;
  }
  return ExitInstance();
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR app_name) {
  // Keeps Start from deleting the application object, whose lifetime belongs to whoever created
  // it.
  m_bAutoDelete = FALSE;
  if (app_name != nullptr) m_app_name = app_name;
  // Points into m_app_name, so it has to be set again if that string ever changes.
  m_pszAppName = m_app_name;
  m_hInstance = ::GetModuleHandleA(nullptr);
  m_nThreadID = ::GetCurrentThreadId();
  g_app = this;
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the global only while it still names this object, so a later application stays
  // registered. A failed exchange overwrites its first argument, hence the local copy of this.
  g_app.compare_exchange_strong(self, nullptr);
}

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

void CWinApp::OnAppExit() {
  if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::SetRegistryKey(LPCTSTR key) {
  // A null key empties the string, after which profile reads return their defaults and writes
  // return FALSE.
  m_registry_key = key != nullptr ? key : "";
  m_pszRegistryKey = m_registry_key;
}

namespace {

// HKCU "Software\<key>\<application>\<section>", created when `create`; null without a registry key.
HKEY OpenSection(const CString& registry_key, const CString& app_name, LPCTSTR section, bool create) {
  if (registry_key.IsEmpty() || section == nullptr) return nullptr;
  // Key "Key", application "App" and section "View" give "Software\Key\App\View".
  const CString path = "Software\\" + registry_key + "\\" + app_name + "\\" + section;
  HKEY key = nullptr;
  const LONG result = create ? ::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &key, nullptr)
                             : ::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  return result == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int default_value) {
  HKEY key = OpenSection(m_registry_key, m_app_name, section, false);
  if (key == nullptr) return static_cast<UINT>(default_value);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG result = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  ::RegCloseKey(key);
  // A value of another type or size counts as missing. A default of -1 comes back as 0xFFFFFFFF,
  // which the caller can cast back to int.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(default_value);
  return value;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR default_value) {
  const CString fallback(default_value);
  HKEY key = OpenSection(m_registry_key, m_app_name, section, false);
  if (key == nullptr) return fallback;
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks only for the type and byte count, so that the buffer can be sized.
  if (::RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
    ::RegCloseKey(key);
    return fallback;
  }
  CString value;
  char* buffer = value.GetBufferSetLength(static_cast<int>(size) + 1);
  DWORD read = size + 1;
  const LONG result = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &read);
  ::RegCloseKey(key);
  if (result != ERROR_SUCCESS) return fallback;
  // Registry strings may lack a terminator, so one is added. "abc" stored with its null has size 4
  // and gets a zero at index 4; without it, size 3 and a zero at index 3. The extra byte in the
  // buffer makes room for both.
  buffer[std::min<DWORD>(read, size)] = '\0';
  value.ReleaseBuffer();
  return value;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  HKEY key = OpenSection(m_registry_key, m_app_name, section, true);
  if (key == nullptr) return FALSE;
  const auto data = static_cast<DWORD>(value);
  const LONG result = ::RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  HKEY key = OpenSection(m_registry_key, m_app_name, section, true);
  if (key == nullptr) return FALSE;
  LONG result;
  if (entry == nullptr) {
    ::RegCloseKey(key);
    return FALSE;
  }
  // A null value deletes the entry; deleting one that does not exist returns FALSE.
  if (value == nullptr) {
    result = ::RegDeleteValueA(key, entry);
  } else {
    // The stored size includes the terminating null, as REG_SZ expects.
    result = ::RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                              static_cast<DWORD>(std::char_traits<char>::length(value) + 1));
  }
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

HICON CWinApp::LoadIcon(UINT id) const {
  return ::LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(id), RT_GROUP_ICON), MAKEINTRESOURCEA(id));
}

void CWinApp::DoWaitCursor(int change) {
  const int before = m_wait_count;
  // Calls of +1, +1, -1, -1 give counts 1, 2, 1, 0, so the cursor changes only at the first and
  // last. Surplus End calls stop at 0 and cannot cancel a later Begin.
  m_wait_count = std::max(0, m_wait_count + change);
  if (before == 0 && m_wait_count > 0) {
    m_restore_cursor = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  } else if (before > 0 && m_wait_count == 0) {
    ::SetCursor(m_restore_cursor != nullptr ? m_restore_cursor : ::LoadCursorA(nullptr, IDC_ARROW));
  }
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
  if (m_pMainWnd != nullptr) m_pMainWnd->WinHelp(data, command);
}

std::string CWinApp::ParseProgramArguments(const std::vector<std::string>& args) {
  // Only the first argument is reported, even when several were given.
  return args.empty() ? std::string() : "unknown argument " + args.front();
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() {
  CWinApp* app = g_app;
  return app != nullptr ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = g_app;
  return app != nullptr && app->m_hInstance != nullptr ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
  HINSTANCE handle = g_resource_handle;
  return handle != nullptr ? handle : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE instance) { g_resource_handle = instance; }

HINSTANCE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type) {
  HINSTANCE current = AfxGetResourceHandle();
  if (::FindResourceA(current, name, type) != nullptr) return current;
  // Held for the whole search, so no library can leave the chain while it is being walked.
  std::lock_guard lock(g_chain_mutex);
  for (HMODULE module : ResourceChain()) {
    if (::FindResourceA(module, name, type) != nullptr) return module;
  }
  return current;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  // A second call succeeds but keeps the module from the first one.
  if (state.bInitialized) return TRUE;
  state.hModule = state.hResource = module;
  state.bInitialized = module != nullptr;
  return state.bInitialized;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state) { state.bInitialized = FALSE; }

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state)
    : m_hModule(state.hModule), m_hResource(state.hResource) {
  std::lock_guard lock(g_chain_mutex);
  ResourceChain().push_back(m_hResource);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard lock(g_chain_mutex);
  auto& chain = ResourceChain();
  // Removes one entry only, so a handle registered twice stays in the chain until both objects are
  // gone.
  const auto it = std::find(chain.begin(), chain.end(), m_hResource);
  if (it != chain.end()) chain.erase(it);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  CWnd* main = AfxGetMainWnd();
  return ::MessageBoxA(main != nullptr ? main->m_hWnd : nullptr, text,
                       app != nullptr ? app->m_pszAppName : nullptr, type);
}

int AfxMessageBox(UINT string_id, UINT type, UINT help_id) {
  CString text;
  text.LoadString(string_id);
  return AfxMessageBox(text, type, help_id);
}
