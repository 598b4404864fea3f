/*
 * Carries the program from its language bundle to an orderly end. WinMain builds the App, which
 * loads the bundle, then takes the mutex named by the bundle's title, and either activates the
 * running instance or calls RunInstance. That goes through InitInstance, the message loop and
 * ExitInstance, the loop being skipped when InitInstance returns false. The bundle has to be
 * loaded first, since the title comes from it, and ExitInstance releases what the earlier steps
 * set up in a fixed order.
 */
#include "handheld/app/app.h"

#include <cstdio>
#include <string>
#include <utility>

#include "handheld/app/splash_window.h"
#include "handheld/app/startup_check.h"
#include "handheld/devices/gps_tmc_driver.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/controls.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

// The code "Eng" gives "LangEngCE.dll".
std::u16string LibraryName(const char16_t* code) { return std::u16string(u"Lang") + code + u"CE.dll"; }

void ShowLibraryMissing(const std::u16string& name) {
  const std::u16string text = u"The DLL: " + name + u" could not be loaded!";
  MessageBoxW(nullptr, text.substr(0, 255).c_str(), u"Error", MB_ICONHAND | MB_OK);
}

}  // namespace

const char16_t* LanguageCode(int language) {
  switch (language) {
    case 1: return u"Eng";
    case 3: return u"Fre";
    case 4: return u"Spa";
    case 5: return u"Ita";
    case 6: return u"Dut";
    default: return u"Ger";
  }
}

std::u16string LoadAppTitle() { return LoadResourceString(1, 63); }

App::App(HINSTANCE, NavigationParts parts) : m_parts(std::move(parts)) {
  // A missing entry reads as 0, which LanguageCode maps to German.
  const int language = IniReadInt(u"Properties", u"Language", NavServerIniPath(), 0);
  const std::u16string name = LibraryName(LanguageCode(language));
  m_loaded = true;
  HINSTANCE library = LoadLibraryW(name.c_str());
  if (!library) {
    ShowLibraryMissing(name);
    const std::u16string german = LibraryName(u"Ger");
    library = LoadLibraryW(german.c_str());
    if (!library) {
      ShowLibraryMissing(german);
      m_loaded = false;
      return;
    }
  }
  // From here on resource strings such as the title can be found; ExitInstance frees this handle.
  SetResourceInstance(library);
}

// ExitInstance also runs after a failed InitInstance, so it has to cope with a main window that
// was never made. Its value is the exit code; that of Run is dropped.
int App::RunInstance() {
  if (InitInstance()) Run();
  return ExitInstance();
}

bool App::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = 1;  // ICC_LISTVIEW_CLASSES
  InitCommonControlsEx(&controls);
  LoadIniCache(ScreenDescriptionFile());
  // This stands before the first early return, so the CoUninitialize in ExitInstance has its
  // counterpart on each path.
  CoInitializeEx(nullptr, 0);
  // Damaged data is named once, in plain English, before anything is drawn with it; without a usable screen
  // description no menu the user could leave can be shown.
  if (!RunStartupCheck()) return false;
  if (const auto& open_contacts = m_parts.open_contacts) open_contacts();
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcWait)));
  std::u16string splash_name;
  IniReadString(splash_name, u"Screen", u"Splash", ScreenDescriptionFile(), u"");
  // The splash window stays up while the main window is built and its datasets are looked for, and
  // goes before any of the boxes below appears.
  auto splash = std::make_unique<SplashWindow>(splash_name);
  m_window = std::make_unique<MainWindow>(m_parts);
  HWND window = nullptr;
  const bool datasets = m_window->HasDatasets();
  if (datasets) {
    window = m_window->CreateMainWindow(LoadAppTitle());
    if (window) SetShellFullScreen(window, false);
  }
  splash.reset();
  SetCursor(previous);
  SetForegroundWindow(window);
  if (datasets && !window) {
    // Without a window the loop would wait for ever: say so and end in order.
    MessageBoxW(nullptr, u"The main window could not be created.", u"Error", MB_ICONHAND | MB_OK);
    return false;
  }
  if (datasets) {
    // The notice is shown by default; a nonzero NoWarning skips it.
    if (IniReadInt(u"Perix", u"NoWarning", SettingsIniPath(), 0) != 0) return true;
    MsgBox(1101).DoModal(window);
    return true;
  }
  // With no datasets no main window was created, so the box has no owner, and false keeps Run from
  // waiting for messages.
  NoDatasetsMsgBox().DoModal(nullptr);
  return false;
}

int App::Run() {
  MSG msg;
  BOOL result;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error. A plain truth test would take -1 for a
  // message and dispatch a stale one, hence the check inside the loop.
  while ((result = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (result < 0) break;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(result);
}

// Returning true tells Run that the key was consumed as an accelerator. Keys are left alone while
// the main window is disabled, as it is under a modal dialog it owns, so shortcuts cannot act
// behind the dialog.
bool App::PreTranslateMessage(MSG* msg) {
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !m_window) return false;
  HWND window = m_window->MainWindowHandle();
  if (!window || !IsWindowEnabled(window)) return false;
  return TranslateAcceleratorW(window, m_window->Accelerators(), msg) != 0;
}

int App::ExitInstance() {
  if (m_window) SetShellFullScreen(m_window->MainWindowHandle(), true);
  // The bundle goes before the main window, as the program always did: nothing in the window's end reads it.
  if (HINSTANCE library = ResourceInstance()) FreeLibrary(library);
  // Clearing the handle right after the library is freed keeps later code from loading resources
  // through a stale one.
  SetResourceInstance(nullptr);
  m_window.reset();
  // The process-wide references go while the window and audio layers still exist.
  SetSpeechOutputInstance(guidance::SpeechOutputPtr());
  GpsTmcDriver::ReleaseInstance();
  GpsStatus::Instance().Reset();
  CoUninitialize();
  return 0;
}

SingleInstanceMutex::SingleInstanceMutex(const std::u16string& name) : m_name(name) {
  m_handle = CreateMutexW(nullptr, FALSE, name.c_str());
  // The error is read directly after CreateMutexW, before another call can replace it: an existing
  // mutex still yields a valid handle, and only ERROR_ALREADY_EXISTS tells the two cases apart.
  m_error = GetLastError();
}

SingleInstanceMutex::~SingleInstanceMutex() {
  if (m_handle) CloseHandle(m_handle);
}

void ActivateRunningInstance(const std::u16string& title) {
  HWND window = FindWindowW(nullptr, title.c_str());
  if (!window) return;
  if (!IsWindowEnabled(window)) ShowWindow(window, SW_SHOWNORMAL);
  SendMessageW(window, WM_ACTIVATE, 0x10001, reinterpret_cast<LPARAM>(GetActiveWindow()));
  SetForegroundWindow(window);
}

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int, const NavigationParts& parts) {
  App app(instance, parts);
  if (!app.LanguageLoaded()) return 0;
  const std::u16string title = LoadAppTitle();
  // The mutex object lives until WinMain returns, so the name stays taken during the whole of
  // RunInstance, its cleanup included.
  SingleInstanceMutex mutex(title);
  if (mutex.AlreadyRunning()) {
    ActivateRunningInstance(title);
    return 0;
  }
  return app.RunInstance();
}
