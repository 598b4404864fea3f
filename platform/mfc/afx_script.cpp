// The desktop programs' script conditions on their windows and their quit command.
#include "platform/mfc/afx_script.h"

#include <string>

#include "platform/host/script_driver.h"
#include "platform/mfc/afx_app.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

// Adds two conditions that are exact opposites over one title lookup, and a quit command. The
// lambdas capture nothing and look the windows up when they run, so registration may precede the
// first window.
void AfxRegisterScriptCommands(platform::ScriptDriver& driver) {
  driver.RegisterCondition("window", [](const std::string& title) {
    return platform::FindTopLevelWindow(title) != nullptr;
  });
  driver.RegisterCondition("gone", [](const std::string& title) {
    return platform::FindTopLevelWindow(title) == nullptr;
  });
  driver.RegisterCommand("quit", [](const std::string&, std::string& error) {
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || main->m_hWnd == nullptr || !IsWindow(main->m_hWnd)) {
      error = "the program has no main window";
      return false;
    }
    // Posted rather than sent, so the command returns before the window handles its closing.
    PostMessageW(main->m_hWnd, WM_CLOSE, 0, 0);
    return true;
  });
}
