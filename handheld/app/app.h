// The life of the handheld program: the language bundle, one instance per device, the process-wide services, the
// main window, the message loop with its accelerators, and the orderly end. Everything runs on the user-interface
// thread.
#pragma once

#include <memory>
#include <string>

#include "handheld/app/main_window.h"
#include "platform/kernel/types.h"

// The three-letter code of a NavServer.ini language (1 Eng, 2 Ger, 3 Fre, 4 Spa, 5 Ita, 6 Dut, anything else Ger).
const char16_t* LanguageCode(int language);
// String 1 of the language bundle: the window title and the name of the single-instance mutex.
std::u16string LoadAppTitle();

class App {
 public:
  // Loads the language bundle of NavServer.ini's language, falling back to German with a box naming the missing one.
  // `parts` are the navigation's pages the main window is given.
  App(HINSTANCE instance, NavigationParts parts);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  bool LanguageLoaded() const { return m_loaded; }
  int RunInstance();
  bool InitInstance();
  int Run();
  bool PreTranslateMessage(MSG* msg);
  int ExitInstance();
  MainWindow* Window() const { return m_window.get(); }

 private:
  const NavigationParts m_parts;
  std::unique_ptr<MainWindow> m_window;
  bool m_loaded = false;
};

// The named mutex of one running program (per device: the layer's runtime folder belongs to the device).
class SingleInstanceMutex {
 public:
  explicit SingleInstanceMutex(const std::u16string& name);
  ~SingleInstanceMutex();
  SingleInstanceMutex(const SingleInstanceMutex&) = delete;
  SingleInstanceMutex& operator=(const SingleInstanceMutex&) = delete;
  bool AlreadyRunning() const { return m_error == ERROR_ALREADY_EXISTS; }

 private:
  DWORD m_error;
  HANDLE m_handle;
  std::u16string m_name;
};

// Brings the window titled `title` to the front (another process's window is not found: nothing happens).
void ActivateRunningInstance(const std::u16string& title);

// The program, with the navigation's pages main gives it.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show, const NavigationParts& parts);
