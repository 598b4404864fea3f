// What the desktop programs add to the script driver besides its commands over windows and controls: conditions on
// their top-level windows and a command that closes the application. AfxWinMain registers them for every program;
// tests register them on their own driver.
//
//   window TITLE          (condition) a visible top-level window has exactly this title
//   gone TITLE            (condition) none has
//   quit                  WM_CLOSE is posted to the application's main window
#pragma once

namespace platform {
class ScriptDriver;
}

void AfxRegisterScriptCommands(platform::ScriptDriver& driver);
